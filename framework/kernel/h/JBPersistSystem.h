#pragma once
// The game's persistence system as the rest of the program calls it: the one
// resource manager of the running game, reached through GetPersistSystem
// (its game operations) and GetResourceManager (the resource manager's).
// It mounts the game's data folders as segments, knows which segments hold
// which groups, writes resources into the right segment and keeps edits of
// the game's segments apart until they are committed.
//
// The game's segments answer two interfaces of their own besides the
// segment interface: their group, mount class and type ranks, and (packages
// only) the group assignment. Framework code reads them for the owner of
// stored resource keys.
//
// The persistence library implements all of it; the framework only declares
// what it calls.

#include <cstdint>
#include <set>
#include <vector>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"

class cIJBPersistDBKeyFilter;
class cIJBStreamable;
class cIJBString;
class cIJBVariant;
class cIQHMemoryRecord;
class cIQHPersistDBKeyMapper;
class cIQHPersistListener;
class cIQHResourceFile;

constexpr uint32_t kJBIID_cIQHPersistSystem = 0x9AF5E924;
constexpr uint32_t kJBIID_cIQHPersistDBSegment = 0x3B2271BB;
constexpr uint32_t kJBIID_cIQHPersistDBSegmentPackedFile = 0xAD095A01;

// A list of segments; each entry holds a reference.
using JBSegmentList = std::vector<cJBRefPtr<cIJBPersistDBSegment>>;

// Mount classes of the segments the persistence system makes.
constexpr uint32_t kQHMountClassSingle = 0;    // one package mounted by path
constexpr uint32_t kQHMountClassUserData = 1;  // the user data folder
constexpr uint32_t kQHMountClassGameData = 2;  // game data, downloads, loose folders

// Kinds of segment the persistence system opens.
constexpr int32_t kQHSegmentKindAutomatic = 0;
constexpr int32_t kQHSegmentKindPackage = 1;
constexpr int32_t kQHSegmentKindFolder = 2;
constexpr int32_t kQHSegmentKindSceneGraphFolder = 3;

// What OpenSegment is asked for: the segment of a folder and name, made when
// missing, answered under interfaceId.
struct sQHOpenSegmentRequest {
    uint32_t interfaceId = 0;
    void** out = nullptr;
    uint32_t mountClass = kQHMountClassGameData;
    const char* folder = nullptr;
    const char* name = nullptr;  // without extension
    int32_t kind = kQHSegmentKindAutomatic;
    bool appendExtension = false;  // the kind's extension goes after the name
};

// A game segment's own settings, kept for the persistence system.
class cIQHPersistDBSegment : public cIJBUnknown {
public:
    virtual cIJBPersistDBSegment* GetSegment() = 0;  // no reference added
    virtual uint32_t GetDefaultGroup() = 0;
    virtual void SetDefaultGroup(uint32_t group) = 0;
    // Kept for the persistence system; the segment does not use it.
    virtual uint32_t GetMountClass() = 0;
    virtual void SetMountClass(uint32_t mountClass) = 0;
    // Packages only (the folder class ignores them): each list is asked from
    // the mapper added last to the oldest.
    virtual void AddKeyMapperA(cIQHPersistDBKeyMapper* mapper) = 0;
    virtual void AddKeyMapperB(cIQHPersistDBKeyMapper* mapper) = 0;
    // B: the package's own group back to the placeholder group.
    virtual bool MapKeyB(const cJBResourceKey& in, cJBResourceKey& out) = 0;
    // A: the placeholder groups to the package's own group.
    virtual bool MapKeyA(const cJBResourceKey& in, cJBResourceKey& out) = 0;
    // Rank -1 erases the type's rank (false when it had none).
    virtual bool SetTypeRank(uint32_t type, int32_t rank) = 0;
    // -1 for a type without a rank; type 0xFFFFFFFF is an ordinary entry.
    virtual int32_t GetTypeRank(uint32_t type) = 0;

protected:
    ~cIQHPersistDBSegment() = default;
};

// The group assignment a package keeps: 0, a group id, or -1 for a package
// that keeps no group of its own (its local ids stay as they are).
constexpr int32_t kQHNoGroupAssignment = -1;

class cIQHPersistDBSegmentPackedFile : public cIJBUnknown {
public:
    virtual bool MapKeyB(const cJBResourceKey& in, cJBResourceKey& out) = 0;
    virtual bool MapKeyA(const cJBResourceKey& in, cJBResourceKey& out) = 0;
    // Kept for the persistence system: 0, -1 or a group id.
    virtual int32_t GetGroupAssignment() = 0;
    virtual void SetGroupAssignment(int32_t assignment) = 0;

protected:
    ~cIQHPersistDBSegmentPackedFile() = default;
};

// The persistence system's game operations. Typed results: 0 success, -1
// failed, -91 the resource did not read itself, -92 wrong interface, -97
// missing argument, -98 no such record.
class cIQHPersistSystem : public cIJBUnknown {
public:
    // The object's resource manager, no reference added.
    virtual cIJBPersistResourceManager* GetResourceManager() = 0;
    // The resource {type, the file's group, instance & 0xFFFF, 0}.
    virtual int32_t FetchTypedResource(uint32_t type, cIQHResourceFile* file, uint32_t instance, uint32_t iid,
                                       void** out) = 0;
    virtual bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                             uint32_t option2) = 0;
    // Reading ahead on the spec loader's thread.
    virtual bool RequestBackground(const cJBResourceKey& key, uint32_t priority, uint32_t maxWait,
                                   bool isPrivate, bool dependency) = 0;
    virtual bool TakeBackground(const cJBResourceKey& key, uint32_t iid, void** out, bool* found) = 0;
    virtual bool IsBackgroundAvailable(const cJBResourceKey& key) = 0;
    virtual bool IsBackgroundQueued(const cJBResourceKey& key) = 0;
    // Group ids: a named group's id, or a local id (0x6Fxxxxxx) given out
    // once per name and run. Names compare without case up to their first
    // '.'.
    virtual uint32_t GetLocalGroupId(const char* name) = 0;
    virtual uint32_t GetLocalGroupIdOfString(const cIJBString& name) = 0;
    // CRC-24 of the lower-cased name up to its first '.', or-ed with
    // 0x7F000000.
    virtual uint32_t HashGroupName(const char* name) = 0;
    // HashGroupName of the file name of the segment's path.
    virtual uint32_t HashGroupNameOfSegment(cIJBPersistDBSegment* segment) = 0;
    virtual void Reserved14(JBWord a, JBWord b) = 0;
    // Writes the resource under its key into the segment (null: the best
    // segment of the key's group); the save's result.
    virtual bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment* segment) = 0;
    virtual bool DeleteResource(const cJBResourceKey& key) = 0;
    virtual bool IsFolderMounted(const char* path, const char* name, int32_t kind) = 0;
    virtual void SetDefaultSegmentKind(int32_t kind) = 0;
    virtual bool OpenSegment(sQHOpenSegmentRequest request) = 0;
    virtual bool OpenSegmentWithStrings(uint32_t iid, void** out, uint32_t mountClass, const cIJBString& folder,
                                        const cIJBString& name, int32_t kind, bool appendExtension) = 0;
    // Removes the group's segments and deletes their files (only those in
    // the user data folder).
    virtual bool DeleteGroup(uint32_t group, bool userDataOnly) = 0;
    virtual bool DeleteGroupOfFile(const cIJBString& path, bool userDataOnly) = 0;
    virtual void MakeSegmentWritable(cIJBPersistDBSegment* segment) = 0;
    virtual void MakeFileGroupWritable(const cIJBString& path) = 0;
    virtual bool IsSegmentWritable(cIJBPersistDBSegment* segment) = 0;
    virtual void GetWritableSegments(JBSegmentList& out) = 0;
    virtual bool SegmentHasGroup(cIJBPersistDBSegment* segment, uint32_t group) = 0;
    virtual bool GetSegmentPath(cIJBPersistDBSegment* segment, cIJBString& out) = 0;
    virtual int32_t GetSegmentScore(cIJBPersistDBSegment* segment, const cJBResourceKey& key) = 0;
    virtual bool GetBestSegment(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    // The best segment of the key's group, asked for iid.
    virtual bool FindBestSegmentInGroup(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    // The number of keys in out afterwards.
    virtual int32_t GetGroupKeys(JBResourceKeyList& out, uint32_t group) = 0;
    virtual int32_t GetGroupKeysOfType(JBResourceKeyList& out, uint32_t group, uint32_t type) = 0;
    virtual bool CopyRecord(const cJBResourceKey& sourceKey, cIJBPersistDBSegment* source,
                            const cJBResourceKey& destinationKey, cIJBPersistDBSegment* destination) = 0;
    virtual bool CopySegmentRecords(cIJBPersistDBSegment* destination, cIJBPersistDBSegment* source,
                                    cIQHPersistDBKeyMapper* mapper, cIJBPersistDBKeyFilter* filter) = 0;
    virtual void PurgeGameCaches() = 0;
    virtual void TrimCaches() = 0;
    virtual void Reserved38() = 0;
    virtual void UnmountAll() = 0;
    virtual bool MountContent(uint32_t mask) = 0;
    virtual void AddExcludedFolder(uint32_t mask, const char* name) = 0;
    // The segment's groups are looked up again (it is added when it is not
    // mounted yet).
    virtual bool ReindexSegment(cIJBPersistDBSegment* segment) = 0;
    virtual bool MountPackageFile(const cIJBString& path) = 0;
    virtual bool MountFolderCollectGroups(const cIJBString& path, std::set<uint32_t>& groups) = 0;
    virtual void GetGroupSegments(uint32_t group, JBSegmentList& out) = 0;
    virtual bool BeginEditOfSegments(const JBSegmentList& segments) = 0;
    virtual bool CommitEditOfSegments(const JBSegmentList& segments, bool guardLowDisk) = 0;
    virtual bool DiscardEditOfSegments(const JBSegmentList& segments) = 0;
    virtual bool LockSegmentList() = 0;
    virtual bool UnlockSegmentList() = 0;
    virtual bool SetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key,
                                 const cIJBString& name) = 0;
    // On true, out holds a string with a reference for the caller.
    virtual bool GetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key, cIJBString** out) = 0;
    virtual bool SaveResourceNames(cIJBPersistDBSegment* segment) = 0;
    // A record of the segment was written: known says the key's group is one
    // the segment had before.
    virtual bool NoteRecordWritten(cIJBPersistDBSegment* segment, const cJBResourceKey& key, bool known) = 0;
    // Values remembered per key while the key's record keeps its stamp; out
    // gets a reference.
    virtual bool GetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, cIJBVariant** out) = 0;
    virtual bool SetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, const cIJBVariant& value) = 0;
    virtual bool HasVersionSignature() = 0;
    virtual void AddListener(cIQHPersistListener* listener) = 0;
    virtual void RemoveListener(cIQHPersistListener* listener) = 0;
    // Objects told about removed segments; the table holds a reference.
    virtual void RegisterObject(uint32_t id, cIJBUnknown* object) = 0;
    virtual cIJBUnknown* GetRegisteredObject(uint32_t id) = 0;  // no reference added
    virtual void SetAutoFlushInterval(uint32_t milliseconds) = 0;
    virtual uint32_t GetAutoFlushInterval() = 0;
    // Mounts the content and reads every package index on a thread of its own.
    virtual bool StartBackgroundOpen() = 0;
    virtual void WaitForBackgroundOpen() = 0;
    virtual bool OpenTypedRecord(cIQHResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid,
                                 void** out, int32_t* error) = 0;
    virtual bool CreateMemoryRecord(uint32_t iid, void** out) = 0;
    virtual bool AddRecordToResourceFile(cIQHResourceFile* file, cIQHMemoryRecord* record, uint32_t type,
                                         uint32_t instance, const char* name) = 0;
    // A typed resource reads and writes itself; its class id is its type.
    virtual int32_t SaveTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance) = 0;
    virtual int32_t LoadTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance,
                                      cIJBUnknown* context) = 0;
    virtual bool GetStringTable(const cJBResourceKey& key, uint32_t iid, void** out) = 0;

protected:
    ~cIQHPersistSystem() = default;
};
