#pragma once
// The game's persistence system, cQHPersistSystem (service 0x056B906E): the
// one resource manager of the running game. Besides the resource manager's
// operations it answers the game operations of cIQHPersistSystem
// (framework/kernel/h/JBPersistSystem.h), the framework hook and the
// group-name lookup.
//
// This header also holds the interfaces of the classes the persistence
// system calls that other parts of the library supply: resource files, the
// spec loader (reading ahead on a thread), string-table factories and views,
// the resource tracker and resource-event listeners. Until a class is
// registered its creation fails and the persistence system goes on without
// it.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"

class cIJBString;
class cJBCOMDirector;

// ---------------------------------------------------------------- ids

constexpr uint32_t kQHDirectorID_Persistence = 0xA4FBE888;

constexpr uint32_t kQHCLSID_cQHStringTable = 0xDB4CB0F9;
constexpr uint32_t kQHCLSID_cQHStringTableFactory = 0xDB4CB1E8;
constexpr uint32_t kQHCLSID_cQHTableStringFactory = 0xDB5CB1AB;
constexpr uint32_t kQHCLSID_cQHTableCommentFactory = 0xED45F777;
constexpr uint32_t kQHCLSID_cQHStringTableView = 0x5B561442;
constexpr uint32_t kQHCLSID_cQHCatalogTexts = 0xFB7E1E6C;
constexpr uint32_t kQHCLSID_cQHResourceFile = 0x0B54E37D;
constexpr uint32_t kQHCLSID_cQHPersistSpecLoader = 0x8CCF489D;
constexpr uint32_t kQHCLSID_cQHGroupRemapTable = 0xEDBF32A7;
constexpr uint32_t kQHCLSID_cQHResourceTracker = 0x105231D4;

constexpr uint32_t kJBIID_cIQHResourceFile = 0xEB54E473;
constexpr uint32_t kJBIID_cIQHPersistSpecLoader = 0x6CCF488D;
constexpr uint32_t kJBIID_cIQHStringFactory = 0xA56B8E23;
constexpr uint32_t kJBIID_cIQHStringTableView = 0x3B56143A;
constexpr uint32_t kJBIID_cIQHResourceTracker = 0x105231CF;

// Key types of single localised strings and comments of a string table.
constexpr uint32_t kQHTableStringType = 0x2026960B;
constexpr uint32_t kQHTableCommentType = 0x4D45F8E6;

// The sections of a mount pass (MountContent), by their bits in the mask.
constexpr uint32_t kQHMountObjects = 0x0000000F;           // objects, catalog and lots
constexpr uint32_t kQHMountCatalog = 0x000000F0;           // bins, skins, materials, 3D
constexpr uint32_t kQHMountUserData = 0x00000F00;          // the user data folder
constexpr uint32_t kQHMountTextsAndInterface = 0x0000F000;  // texts and interface
constexpr uint32_t kQHMountSound = 0x000F0000;
constexpr uint32_t kQHMountDownloads = 0x00F00000;

// Resource events a listener receives with a key (an all-zero key where no
// resource is meant).
enum eQHPersistEvent : int32_t {
    kQHEventListenerAdded = 0,
    kQHEventListenerRemoved = 1,  // also: the service shuts down
    kQHEventLoadBegin = 2,
    kQHEventLoadEnd = 3,
    kQHEventOpenRecordBegin = 4,
    kQHEventOpenRecordEnd = 5,
    kQHEventCacheLookup = 6,
    kQHEventCacheFound = 7,
    kQHEventCacheMissed = 8,
    kQHEventPurgeBegin = 9,
    kQHEventPurgeEnd = 10,
    kQHEventSaveBegin = 11,
    kQHEventSaveWritten = 12,
    kQHEventSaveFailed = 13,
    kQHEventTypedWriteBegin = 14,
    kQHEventTypedWritten = 15,
    kQHEventTypedWriteFailed = 16,
};

// ---------------------------------------------------------------- the service

// The resource manager interface (0x656B8EFC) as the game's persistence
// system answers it: the framework's operations and four of the game's.
class cIQHResourceManager : public cIJBPersistResourceManager {
public:
    // Tells the spec loader that a segment is about to go.
    virtual void NotifySegmentRemoval() = 0;
    // The stamp of the key's record in the segment that holds it.
    virtual bool FindRecordStamp(const cJBResourceKey& key, uint32_t& stamp) = 0;
    // Called by the director right after creating the service.
    virtual bool OnCreated() = 0;
    // Removes every mounted segment whose lower-cased path begins with the
    // prefix (compared byte for byte).
    virtual void RemoveSegmentsUnderPath(const cIJBString& prefix) = 0;

protected:
    ~cIQHResourceManager() = default;
};

// A resource-event listener. Listeners are handed to AddListener directly;
// nothing asks an object for this interface, so it has no id.
class cIQHPersistListener : public cIJBUnknown {
public:
    // Called on the thread that caused the event, under the listener lock.
    virtual void OnResourceEvent(int32_t event, const cJBResourceKey* key) = 0;

protected:
    ~cIQHPersistListener() = default;
};

// The game's operations of the running persistence system's resource
// manager; null while it is not registered.
cIQHResourceManager* QHGetResourceManager();

// The director of the game's persistence library: its children are the
// resource database's two directors; its OnStart creates and registers the
// persistence system.
cJBCOMDirector* GetPersistenceDirector();

// ---------------------------------------------------------------- resource files

class cIQHMemoryRecord;

// One package as a local group of the persistence system, its resources
// addressed by type and 16-bit id and named by the 64-byte name field every
// record written through it begins with. Codes: 0 success, -1 the file
// existed (CreateFile), -94 no segment can take the resource, -96 not
// writable, -98 not found.
class cIQHResourceFile : public cIJBUnknown {
public:
    virtual int32_t CreateFile(const cIJBString& path) = 0;
    virtual int32_t DeleteFile(const cIJBString& path) = 0;
    virtual int32_t OpenGroup(uint32_t group, uint32_t mode) = 0;
    virtual int32_t Open(const cIJBString& path, uint32_t mode) = 0;
    virtual int32_t Reopen() = 0;
    virtual int32_t Close(bool release) = 0;
    virtual bool IsWritable() = 0;
    virtual uint32_t GetKind() = 0;
    virtual uint32_t GetGroup() = 0;
    virtual int32_t GetFilePath(cIJBString& out) = 0;
    virtual void GetPathWithoutExtension(cIJBString& out) = 0;
    virtual int32_t GetName(cIJBString& out) = 0;
    virtual void SetName(const char* name) = 0;
    virtual bool IsOpen() = 0;
    virtual bool OpenResource(const cJBResourceKey& key, cIQHMemoryRecord** out) = 0;
    virtual bool OpenResourceById(uint32_t type, uint16_t id, cIQHMemoryRecord** out) = 0;
    virtual bool GetResourceName(uint32_t type, uint16_t id, cIJBString& out) = 0;
    virtual bool OpenResourceByName(uint32_t type, const cIJBString& name, cIQHMemoryRecord** out) = 0;
    virtual bool GetResourceId(uint32_t type, const cIJBString& name, uint16_t& out) = 0;
    virtual void GetResourceNameOf(cIQHMemoryRecord* resource, cIJBString& out) = 0;
    virtual int32_t GetResourceIdOf(cIQHMemoryRecord* resource, uint16_t& out) = 0;
    virtual int32_t GetResourceTypeOf(cIQHMemoryRecord* resource, uint32_t& out) = 0;
    virtual void MakeUniqueName(uint32_t type, cIJBString& name) = 0;
    // flag is accepted and not used.
    virtual int32_t WriteResource(cIQHMemoryRecord* data, uint32_t type, uint16_t id, const cIJBString& name,
                                  uint32_t flag) = 0;
    virtual int32_t SaveResource(cIQHMemoryRecord* resource) = 0;
    virtual int32_t DeleteResource(cIQHMemoryRecord* resource) = 0;
    virtual int32_t BindResource(cIQHMemoryRecord* resource, uint32_t type, uint16_t id, const cIJBString& name,
                                 bool save) = 0;

protected:
    ~cIQHResourceFile() = default;
};

// ---------------------------------------------------------------- spec loader

// Reads records ahead on a thread of its own and builds their resources in
// the main thread's tick.
class cIQHPersistSpecLoader : public cIJBUnknown {
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Request(const cJBResourceKey& key, bool isPrivate, bool dependency, uint32_t priority,
                         uint32_t maxWait, uint32_t keep) = 0;
    virtual bool Cancel(const cJBResourceKey& key) = 0;
    virtual bool IsAvailable(const cJBResourceKey& key) = 0;
    virtual bool IsQueued(const cJBResourceKey& key) = 0;
    virtual bool Take(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t optionA, uint32_t optionB,
                      bool* found) = 0;
    virtual bool Tick() = 0;
    // Forgets every request; segments are about to change.
    virtual void Clear() = 0;
    virtual bool GetStatistics(uint32_t counters[4]) = 0;

protected:
    ~cIQHPersistSpecLoader() = default;
};

// ---------------------------------------------------------------- strings

// The factory of single strings (or comments) of string tables, asked for
// keys of the types 0x2026960B and 0x4D45F8E6.
class cIQHStringFactory : public cIJBUnknown {
public:
    virtual bool Reserved3(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) = 0;
    virtual bool Reserved4(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) = 0;
    virtual bool Reserved5(JBWord, JBWord) = 0;
    virtual bool Reserved6(JBWord, JBWord) = 0;
    // Forwards to DoCreateString.
    virtual bool CreateString(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t languageCode,
                              uint32_t spare) = 0;
    virtual bool DoCreateString(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t languageCode,
                                uint32_t spare) = 0;

protected:
    virtual ~cIQHStringFactory() = default;
};

// One string table seen as a resource of its own, numbered from 0.
class cIQHStringTableView : public cIJBUnknown {
public:
    virtual bool Clone(cIQHStringTableView** out) = 0;
    // Binds the table of the group; the resource file's code when that fails.
    virtual int32_t Load(uint32_t group, uint32_t tableId) = 0;
    virtual int32_t Bind(cIQHResourceFile* file, uint32_t tableId) = 0;
    virtual uint32_t GetGroup() = 0;
    virtual uint32_t GetTableId() = 0;
    virtual const cIJBString* GetStringRef(uint32_t index) = 0;  // no reference added
    virtual bool GetString(cIJBString& out, uint32_t index) = 0;
    virtual bool GetComment(cIJBString& out, uint32_t index) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void LowerCase() = 0;
    virtual bool IsLowerCased() = 0;
    virtual cIJBPersistResource* GetResource() = 0;  // no reference added

protected:
    virtual ~cIQHStringTableView() = default;

public:
    virtual bool UsesCurrentLanguage() = 0;
};

// ---------------------------------------------------------------- tracker

// The resources of one context by key, each with a changed flag, a save
// order and category bits.
class cIQHResourceTracker : public cIJBUnknown {
public:
    virtual bool Load(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    virtual bool Add(cIJBPersistResource* resource, uint32_t flags, uint32_t order, uint32_t categories) = 0;
    virtual bool Remove(const cJBResourceKey& key) = 0;
    virtual bool Delete(const cJBResourceKey& key) = 0;
    virtual bool Query(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    virtual bool Has(const cJBResourceKey& key) = 0;
    // Forgets every entry of the group (its segment went away).
    virtual bool RemoveGroup(uint32_t group) = 0;
    virtual bool SetFlags(const cJBResourceKey& key, uint32_t flags) = 0;
    virtual bool GetFlags(const cJBResourceKey& key, uint32_t& out) = 0;
    virtual bool SetCategories(const cJBResourceKey& key, uint32_t categories) = 0;
    virtual bool GetCategories(const cJBResourceKey& key, uint32_t& out) = 0;
    virtual bool SaveChanged(bool force, uint32_t mask) = 0;
    virtual bool Clear() = 0;
    virtual bool ReleaseCategory(uint32_t mask) = 0;

protected:
    ~cIQHResourceTracker() = default;
};
