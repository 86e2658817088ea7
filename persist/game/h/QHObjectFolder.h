#pragma once
// The object folder: the game's catalog of object types. Every OBJD of the
// mounted content becomes one object type, filed globally by GUID or, for
// the characters of a neighbourhood, under that neighbourhood; one
// neighbourhood at a time is current and seen by the queries. The folder
// also keeps the semi-global behaviour libraries, inventories the custom
// content of the user data folder, and keeps the object table that saved
// lots store object references through.
//
// It is a plain component (class 0x9B14358F): the start-up sequence creates
// it, stores it in the application service (member 21) and calls Init.
// Everything runs on the main thread.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSegment;
class cIJBString;
class cIQHCodeRegistry;
class cIQHObjectType;
class cIQHPackageObjectEntry;
class cIQHResourceFile;
class cIQHTreeFinder;
class cJBCOMDirector;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHObjectFolder = 0x9B14358F;
constexpr uint32_t kJBIID_cIQHObjectFolder = 0x9B14358E;
constexpr uint32_t kJBIID_cIQHObjectDefinitionBinder = 0x1B26949E;

// Messages the folder sends.
constexpr uint32_t kQHMsgObjectFolderChanged = 142;
constexpr uint32_t kQHMsgObjectTypeRemoved = 168;       // data 1: the GUID
constexpr uint32_t kQHMsgObjectTypesReloading = 171;
constexpr uint32_t kQHMsgObjectTypesRefreshed = 172;
// Messages it receives.
constexpr uint32_t kQHMsgTreeFinderChanged = 162;       // interface: the finder
constexpr uint32_t kQHMsgResourcesReloaded = 181;       // data 1: 0
constexpr uint32_t kQHMsgNeighbourhoodAnnounced = 195;  // string: the name
constexpr uint32_t kQHMsgNeighbourhoodUnloaded = 196;
constexpr uint32_t kQHMsgNeighbourhoodSelected = 197;
constexpr uint32_t kQHMsgResourceFileChanged = 0x7C26430F;  // interface: the file
constexpr uint32_t kQHMsgCatalogRebuilt = 0x8ECC1B6D;

// Record types the folder reads.
constexpr uint32_t kQHTypeOBJD = 0x4F424A44;
constexpr uint32_t kQHTypeGLOB = 0x474C4F42;
constexpr uint32_t kQHTypeNREF = 0x4E524546;
constexpr uint32_t kQHTypeObjectTable = 0x6F626A74;  // objt
constexpr uint32_t kQHObjectTableVersion = 81;

using JBObjectTypeSet = std::set<cIQHObjectType*>;

// One OBJD of a custom package, as the content inventory lists it.
struct sQHInventoryObject {
    int32_t type = 0;
    int32_t value42 = 0;
    std::string name;
    std::string catalogText1;
    std::string catalogText2;
};

// One custom package (a segment mounted from the user data folder).
struct sQHInventoryPackage {
    std::string path;
    bool specialGroup = false;  // holds a resource of the named group "global"
    std::vector<std::string> interactionTables;
    std::vector<std::string> constantTables;
    std::vector<std::string> behaviours;
    std::vector<std::string> semiGlobals;
    std::vector<sQHInventoryObject> objects;
};
using JBInventory = std::vector<sQHInventoryPackage>;

// Binds object types to their behaviour and reads and writes the object
// references of saved data.
class cIQHObjectDefinitionBinder : public cIJBUnknown {
public:
    // One int16: the object-table index of the type the tree finder's
    // describer is bound to, -1 for none.
    virtual bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) = 0;
    // out: the tree finder of the referenced type, or null.
    virtual bool ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) = 0;

protected:
    virtual ~cIQHObjectDefinitionBinder() = default;

public:
    virtual void ResetDefinition(cIQHObjectType* type) = 0;
    virtual void RebindDefinition(cIQHObjectType* type) = 0;
    virtual void LinkToTemplate(cIQHObjectType* type) = 0;
};

// Lookups hand types out without a reference and answer null (0, false)
// while the folder is not loaded.
class cIQHObjectFolder : public cIJBUnknown {
public:
    virtual cIQHObjectDefinitionBinder* GetBinder() = 0;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual cIQHResourceFile* GetGlobalResourceFile() = 0;
    // The semi-global source of the current neighbourhood's first character.
    virtual cIQHResourceFile* GetLocalCharacterValue() = 0;
    virtual bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) = 0;
    virtual bool ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) = 0;
    virtual int32_t GetGlobalCount() = 0;
    // Global types followed by the current neighbourhood's.
    virtual int32_t GetCount() = 0;
    virtual int32_t GetSemiGlobalCount() = 0;
    virtual cIQHObjectType* GetAt(int32_t index) = 0;
    virtual cIQHObjectType* FindByGUID(uint32_t guid) = 0;
    virtual cIQHObjectType* FindByScopeTable(cIQHTreeFinder* finder) = 0;
    virtual cIQHObjectType* FindByName(const char* name) = 0;
    virtual cIQHObjectType* FindByTableIndex(int32_t index) = 0;
    virtual cIQHObjectType* GetGlobalDefinition() = 0;
    virtual cIQHObjectType* GetGlobalAt(int32_t index) = 0;
    virtual cIQHObjectType* FindMultiTilePart(cIQHObjectType* type, int32_t x, int32_t y, int32_t level) = 0;
    virtual cIQHObjectType* FindMultiTileLead(cIQHObjectType* type) = 0;
    virtual cIQHObjectType* FindMultiTileMaster(cIQHObjectType* type) = 0;
    virtual cIQHObjectType* FindMultiTileSubPart(cIQHObjectType* type, int32_t n) = 0;
    virtual void LoadObjects() = 0;
    virtual bool LoadGroupObjects(uint32_t group, JBObjectTypeSet* out, bool notify) = 0;
    virtual bool LoadSegmentObjects(cIJBPersistDBSegment* segment, JBObjectTypeSet* out) = 0;
    virtual bool RemoveDefinition(cIQHObjectType* type) = 0;
    virtual void ReloadDefinition(cIQHObjectType* type) = 0;
    virtual void RefreshDefinition(cIQHObjectType* type) = 0;
    virtual void ReloadAllDefinitions() = 0;
    virtual void RefreshAllDefinitions() = 0;
    virtual void LoadObjectTable(cIQHResourceFile* file) = 0;
    virtual void SaveObjectTable(cIQHResourceFile* file) = 0;
    virtual bool HasUnresolvedObjects() = 0;
    virtual cIQHPackageObjectEntry* FindMissingObject(int32_t value) = 0;
    virtual cIQHObjectType* GetDefinition3C08965F() = 0;
    virtual cIQHObjectType* GetDefinition7FD96B54() = 0;
    virtual cIQHObjectType* GetDefinition4C859106() = 0;
    virtual cIQHObjectType* GetDefinitionACC53DFF() = 0;
    virtual cIQHObjectType* GetDefinitionEC85F0F3() = 0;
    virtual cIQHObjectType* GetDefinition7FD96B54B() = 0;
    virtual bool IsFixedDefinitionA(cIQHObjectType* type) = 0;
    virtual cIQHObjectType* GetDefinition000007C4() = 0;
    virtual cIQHObjectType* GetDefinitionECFEDB37() = 0;
    virtual cIQHObjectType* GetDefinition6CD4A8BC() = 0;
    virtual bool IsFixedDefinitionB(cIQHObjectType* type) = 0;
    virtual bool IsFixedDefinitionC(cIQHObjectType* type) = 0;
    virtual bool ClonePackage(uint32_t iid, void** out, uint32_t mountClass, cIQHObjectType* type,
                              const cIJBString& folder, const cIJBString& newName, const cIJBString* displayName,
                              bool edit, bool keepOrigin, uint32_t guid) = 0;
    virtual bool CloneDefinition(cIQHObjectType* type, const cIJBString& newName) = 0;
    // Hands a (GUID, code) pair to the receiver for every type with a code;
    // GetCount.
    virtual int32_t RegisterDefinitionCodes(cIQHCodeRegistry* receiver) = 0;
    virtual void CollectPackageGroupDefinitions(uint32_t packageGroup, JBObjectTypeSet& out) = 0;
    virtual uint32_t GetRebuildCount() = 0;
    virtual JBInventory& GetInventory(JBInventory& out) = 0;
    // The type whose tables a person's type falls back on: the template
    // (type 16) its definition names by GUID; null for any other type.
    virtual cIQHObjectType* GetRelatedType(cIQHObjectType* type) = 0;

protected:
    ~cIQHObjectFolder() = default;
};

// Registers the folder's class with a director (the simulator's director
// does at start-up).
void QHRegisterObjectFolderClass(cJBCOMDirector& director);

// The simulator system's three calls the folder makes: the simulator hands
// them down when it starts; without them the calls do nothing.
struct sQHObjectFolderSimulatorCalls {
    void (*loadBreakpoints)(const cIJBString& path);
    void (*dropBehaviourState)();
    void (*preloadResources)(uint32_t type, uint32_t flags);
};
// The table must outlive its use; null removes it.
void QHSetObjectFolderSimulatorCalls(const sQHObjectFolderSimulatorCalls* calls);

// The machine's physical memory in MiB, as the folder's preloading decides
// by it; tests replace it (null restores the machine's figure).
using QHPhysicalMemoryFn = uint32_t (*)();
void QHSetObjectFolderMemorySource(QHPhysicalMemoryFn source);

// The content inventory is built once per process; tests that run the
// folder more than once reset that.
void QHResetObjectFolderInventory();
