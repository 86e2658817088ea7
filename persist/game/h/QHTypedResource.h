#pragma once
// Small classes the game's persistence system is built from:
// - the typed-resource factory: makes the class whose id is the resource
//   type and lets it read and write itself through the record's streams (a
//   typed resource is a cIJBStreamable, id 0xE4FDA3D4, whose class id is
//   its type);
// - the key-list resource: an ordered list of resource keys stored as a
//   resource, its keys mapped through the owning package's key mappers;
// - the scene-graph file namer, which names the files of scene-graph folders
//   by the resources' names;
// - the type key filters of the persistence system's caches.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"
#include "persist/framework/h/JBSerializable.h"

class cIJBPersistDBKeyFilter;
class cIJBPersistDBSegment;

constexpr uint32_t kQHCLSID_cQHTypedResourceFactory = 0xABA91D51;
constexpr uint32_t kQHCLSID_cQHResourceKeyList = 0xAC506764;
constexpr uint32_t kQHResourceKeyListType = 0xAC506764;
constexpr uint32_t kJBIID_cIQHResourceKeyList = 0x6CD04176;
constexpr uint32_t kJBIID_cIJBPersistDBFileNamer = 0x489B753D;

// The stored form begins with this marker and a version.
constexpr uint32_t kQHKeyListMarker = 0xDEADBEEF;
constexpr uint32_t kQHKeyListVersion = 2;

class cIQHResourceKeyList : public cIJBUnknown {
public:
    virtual void Clear() = 0;
    // Saves the list through the persistence system, then flushes the given
    // segment (or the best segment of the list's group).
    virtual bool SaveAndFlush(cIJBPersistDBSegment* segment) = 0;
    virtual cIJBPersistResource* GetResource() = 0;  // no reference added
    virtual JBResourceKeyList& GetKeys() = 0;
    virtual const JBResourceKeyList& GetKeys() const = 0;

protected:
    ~cIQHResourceKeyList() = default;
};

// COM creators (count 0).
cIJBUnknown* QHCreateTypedResourceFactory();
cIJBUnknown* QHCreateResourceKeyList();

// A new scene-graph file namer (count 0).
cIJBUnknown* QHCreateSceneGraphFileNamer();
// How the namer learns the name of a loaded scene-graph resource: the scene
// graph library, which sits above this one, hands it down at start-up.
// Without it, or when it answers false, no file name is made for a key.
using QHSceneGraphNameFn = bool (*)(const cJBResourceKey& key, cIJBString& name);
void QHSetSceneGraphNameLookup(QHSceneGraphNameFn lookup);

// The filters of the persistence system's caches (count 0 when made).
enum class eQHTypeFilter { kDefinitions, kStringTables, kBehaviour };
cIJBPersistDBKeyFilter* QHNewTypeKeyFilter(eQHTypeFilter kind);
