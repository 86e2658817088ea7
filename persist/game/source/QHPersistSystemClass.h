#pragma once
// The game's persistence system, cQHPersistSystem. The class is split over
// several sources by subject:
//   QHPersistSystem.cpp          the service: interfaces, start, tick, stop,
//                                listeners, group names, stamp tables
//   QHPersistSystemRecords.cpp   single records and resources, scores, edits
//   QHPersistSystemSegments.cpp  segment configuration, single mounts, the
//                                bookkeeping of adding and removing segments
//   QHPersistSystemMount.cpp     the mount pass over the data folders
//   QHPersistSystemGroups.cpp    the group index, Groups.cache, writability
//                                and the background opener
//
// Locks: the base's segment lock guards the mounted segments and every map
// of the group index (a mount pass holds it throughout); the base's key lock
// is the listener lock and also guards the stamp tables; the group names
// have a lock of their own, since the background opener names groups while
// the main thread looks names up. All three are recursive.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/XKTimer.h"
#include "persist/framework/h/JBPersistService.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHPersistSystem.h"

class cIJBResourceCache;
class cQHAgingResourceCache;
class cQHStampTable;
class cXKThread;

// The start priority: the first band, before most services.
constexpr int32_t kQHPersistSystemPriority = 1750001;
// The first id given to a segment added here.
constexpr uint32_t kQHFirstSegmentId = 5000;
// Groups.cache: version and record.
constexpr uint32_t kQHGroupsCacheVersion = 5;
constexpr cJBResourceKey kQHGroupsCacheKey{0x51485053, 1, 1, 0};  // 'QHPS'
// Stamp tables live in the cache segment under this type.
constexpr uint32_t kQHStampTableRecordType = 0xAD1A6720;
// Name-map records of a segment.
constexpr uint32_t kQHNameMapType = 0x4E6D6150;   // 'NmaP'
constexpr uint32_t kQHNameMapGroup = 0x52737256;  // 'RsrV'

// The names of one name-map record: (group, instance) -> name.
using QHNameMap = std::map<std::pair<uint32_t, uint32_t>, cJBRefPtr<cIJBString>>;
// Reads a name-map record (a count, then group, instance and a string per
// entry) into names. False when the count cannot fit in the bytes left or an
// entry is cut short; the names read before that stay.
bool QHReadNameMapRecord(cIJBPersistDBSerialRecord& record, QHNameMap& names);
// Free space under which CommitEditOfSegments keeps a copy of every package
// it commits.
constexpr uint64_t kQHLowDiskBytes = 104857600;
// Folders of the directory service the persistence system asks for.
constexpr uint32_t kQHDirGameData = 0x4BCFCE5E;  // the root of one content location, by its bit
constexpr uint32_t kQHDirSys = 0xEC43275C;
constexpr uint32_t kQHDirUserData = 0x2BCFCE83;
constexpr uint32_t kQHDirGroupsCache = 0xCD93CB0D;
constexpr uint32_t kQHDirUserNeighborhoods = 0x4C4324C5;
constexpr uint32_t kQHDirDownloads = 0x4E36C5A3;
constexpr uint32_t kQHDirObjects = 0x2BD0234D;
constexpr uint32_t kQHDirObjectScripts = 0x2F46701B;
constexpr uint32_t kQHDirCatalog = 0x2BD051F9;
constexpr uint32_t kQHDirLotTemplates = 0xAC4F3639;
constexpr uint32_t kQHDirGlobalLots = 0x2C891701;
constexpr uint32_t kQHDirBins = 0x8C4F2DBA;
constexpr uint32_t kQHDirSkins = 0xCBE2F142;
constexpr uint32_t kQHDirMaterials = 0xCDD17ED5;
constexpr uint32_t kQHDirTerrain = 0xEE5C0210;
constexpr uint32_t kQHDirEffects = 0xEC9F78AA;
constexpr uint32_t kQHDirLighting = 0x2E5C023E;
constexpr uint32_t kQHDir3D = 0xCC4368F3;
constexpr uint32_t kQHDirText = 0xCC9F6E91;
constexpr uint32_t kQHDirUI = 0x6CBE1CA3;
constexpr uint32_t kQHDirSound = 0xCCBE1C05;
// The walk of a folder tree stops this deep.
constexpr uint32_t kQHMaxMountDepth = 128;

class cQHPersistSystem : public cJBPersistService,
                         public cIQHResourceManager,
                         public cIQHPersistSystem,
                         public cIJBFrameWorkHook,
                         public cIQHGroupNameLookup {
public:
    cQHPersistSystem();

    // ---- cIJBUnknown (every interface)
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // ---- the resource manager: replaced operations
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                     uint32_t option2) override;
    bool GetResourceFromSegment(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                uint32_t option2, cIJBPersistDBSegment* segment) override;
    bool LoadResourceUncached(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                              uint32_t option2) override;
    bool HasRecord(const cJBResourceKey& key) override;
    uint32_t GetRecordKeysOfType(JBResourceKeyList& out, uint32_t type) override;
    bool AddSegment(cIJBPersistDBSegment* segment) override;
    bool AddSegmentFront(cIJBPersistDBSegment* segment) override;
    bool AddSegmentBack(cIJBPersistDBSegment* segment) override;
    bool RemoveSegment(cIJBPersistDBSegment* segment) override;
    bool FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) override;
    bool OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, bool write) override;

    // ---- the resource manager: the base's operations, answered through the
    // game's table as well
    bool CreateResourceOfType(uint32_t type, uint32_t iid, void** out, uint32_t option1,
                              uint32_t option2) override;
    bool CreateResourceWithKey(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                               uint32_t option2) override;
    bool AddResource(cIJBPersistResource* resource) override;
    bool AddResourceWithKey(const cJBResourceKey& key, cIJBPersistResource* resource) override;
    bool ReleaseResource(const cJBResourceKey& key) override;
    bool IsResourceLoaded(const cJBResourceKey& key) override;
    bool SaveResources(const JBResourceKeyList& keys, cIJBPersistDBSegment* segment) override;
    bool SaveResourceByKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) override;
    bool SaveResource(cIJBPersistResource* resource, const cJBResourceKey& key,
                      cIJBPersistDBSegment* segment) override;
    uint32_t GetLoadedResourceKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    uint32_t GetLoadedResourceKeysOfType(JBResourceKeyList& out, uint32_t type) override;
    uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    bool RegisterFactory(uint32_t factoryClassId, uint32_t type, cIJBResourceFactory* factory) override;
    bool UnregisterFactory(uint32_t factoryClassId) override;
    bool GetFactoryForType(uint32_t type, cIJBResourceFactory** out) override;
    bool GetFactoryForKey(const cJBResourceKey& key, cIJBResourceFactory** out) override;
    bool GetFactoryForResource(cIJBPersistResource* resource, cIJBResourceFactory** out) override;
    uint32_t GetFactoryCount() override;
    cIJBResourceFactory* GetFactoryByIndex(uint32_t index) override;
    bool HasSegment(cIJBPersistDBSegment* segment) override;
    bool FlushSegments() override;
    bool FindSegmentByID(uint32_t id, cIJBPersistDBSegment** out) override;
    uint32_t GetSegmentCount() override;
    cIJBPersistDBSegment* GetSegmentByIndex(uint32_t index) override;
    bool ForEachSegment(JBSegmentCallbackFn callback, JBWord user) override;
    uint32_t GetSegments(cIJBPersistDBSegment** segments, uint32_t& count) override;
    bool CloseRecord(const cJBResourceKey& key, cIJBPersistDBRecord*& record) override;
    bool AddCache(cIJBResourceCache* cache) override;
    bool RemoveCache(cIJBResourceCache* cache) override;
    bool GetAutoPurge() override;
    bool SetAutoPurge(bool on) override;
    bool PurgeCaches() override;
    bool SetCacheSegment(cIJBPersistDBSegment* segment) override;
    cIJBPersistDBSegment* GetCacheSegment() override;
    bool FlushCacheSegment() override;

    // ---- the resource manager: the game's operations
    void NotifySegmentRemoval() override;
    bool FindRecordStamp(const cJBResourceKey& key, uint32_t& stamp) override;
    bool OnCreated() override;
    void RemoveSegmentsUnderPath(const cIJBString& prefix) override;

    // ---- cIQHPersistSystem
    cIJBPersistResourceManager* GetResourceManager() override;
    int32_t FetchTypedResource(uint32_t type, cIQHResourceFile* file, uint32_t instance, uint32_t iid,
                               void** out) override;
    bool RequestBackground(const cJBResourceKey& key, uint32_t priority, uint32_t maxWait, bool isPrivate,
                           bool dependency) override;
    bool TakeBackground(const cJBResourceKey& key, uint32_t iid, void** out, bool* found) override;
    bool IsBackgroundAvailable(const cJBResourceKey& key) override;
    bool IsBackgroundQueued(const cJBResourceKey& key) override;
    uint32_t GetLocalGroupId(const char* name) override;
    uint32_t GetLocalGroupIdOfString(const cIJBString& name) override;
    uint32_t HashGroupName(const char* name) override;
    uint32_t HashGroupNameOfSegment(cIJBPersistDBSegment* segment) override;
    void Reserved14(JBWord a, JBWord b) override;
    bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment* segment) override;
    bool DeleteResource(const cJBResourceKey& key) override;
    bool IsFolderMounted(const char* path, const char* name, int32_t kind) override;
    void SetDefaultSegmentKind(int32_t kind) override;
    bool OpenSegment(sQHOpenSegmentRequest request) override;
    bool OpenSegmentWithStrings(uint32_t iid, void** out, uint32_t mountClass, const cIJBString& folder,
                                const cIJBString& name, int32_t kind, bool appendExtension) override;
    bool DeleteGroup(uint32_t group, bool userDataOnly) override;
    bool DeleteGroupOfFile(const cIJBString& path, bool userDataOnly) override;
    void MakeSegmentWritable(cIJBPersistDBSegment* segment) override;
    void MakeFileGroupWritable(const cIJBString& path) override;
    bool IsSegmentWritable(cIJBPersistDBSegment* segment) override;
    void GetWritableSegments(JBSegmentList& out) override;
    bool SegmentHasGroup(cIJBPersistDBSegment* segment, uint32_t group) override;
    bool GetSegmentPath(cIJBPersistDBSegment* segment, cIJBString& out) override;
    int32_t GetSegmentScore(cIJBPersistDBSegment* segment, const cJBResourceKey& key) override;
    bool GetBestSegment(const cJBResourceKey& key, uint32_t iid, void** out) override;
    bool FindBestSegmentInGroup(const cJBResourceKey& key, uint32_t iid, void** out) override;
    int32_t GetGroupKeys(JBResourceKeyList& out, uint32_t group) override;
    int32_t GetGroupKeysOfType(JBResourceKeyList& out, uint32_t group, uint32_t type) override;
    bool CopyRecord(const cJBResourceKey& sourceKey, cIJBPersistDBSegment* source,
                    const cJBResourceKey& destinationKey, cIJBPersistDBSegment* destination) override;
    bool CopySegmentRecords(cIJBPersistDBSegment* destination, cIJBPersistDBSegment* source,
                            cIQHPersistDBKeyMapper* mapper, cIJBPersistDBKeyFilter* filter) override;
    void PurgeGameCaches() override;
    void TrimCaches() override;
    void Reserved38() override;
    void UnmountAll() override;
    bool MountContent(uint32_t mask) override;
    void AddExcludedFolder(uint32_t mask, const char* name) override;
    bool ReindexSegment(cIJBPersistDBSegment* segment) override;
    bool MountPackageFile(const cIJBString& path) override;
    bool MountFolderCollectGroups(const cIJBString& path, std::set<uint32_t>& groups) override;
    void GetGroupSegments(uint32_t group, JBSegmentList& out) override;
    bool BeginEditOfSegments(const JBSegmentList& segments) override;
    bool CommitEditOfSegments(const JBSegmentList& segments, bool guardLowDisk) override;
    bool DiscardEditOfSegments(const JBSegmentList& segments) override;
    bool LockSegmentList() override;
    bool UnlockSegmentList() override;
    bool SetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key, const cIJBString& name) override;
    bool GetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key, cIJBString** out) override;
    bool SaveResourceNames(cIJBPersistDBSegment* segment) override;
    bool NoteRecordWritten(cIJBPersistDBSegment* segment, const cJBResourceKey& key, bool known) override;
    bool GetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, cIJBVariant** out) override;
    bool SetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, const cIJBVariant& value) override;
    bool HasVersionSignature() override;
    void AddListener(cIQHPersistListener* listener) override;
    void RemoveListener(cIQHPersistListener* listener) override;
    void RegisterObject(uint32_t id, cIJBUnknown* object) override;
    cIJBUnknown* GetRegisteredObject(uint32_t id) override;
    void SetAutoFlushInterval(uint32_t milliseconds) override;
    uint32_t GetAutoFlushInterval() override;
    bool StartBackgroundOpen() override;
    void WaitForBackgroundOpen() override;
    bool OpenTypedRecord(cIQHResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid, void** out,
                         int32_t* error) override;
    bool CreateMemoryRecord(uint32_t iid, void** out) override;
    bool AddRecordToResourceFile(cIQHResourceFile* file, cIQHMemoryRecord* record, uint32_t type,
                                 uint32_t instance, const char* name) override;
    int32_t SaveTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance) override;
    int32_t LoadTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance,
                              cIJBUnknown* context) override;
    bool GetStringTable(const cJBResourceKey& key, uint32_t iid, void** out) override;

    // ---- the framework hook
    bool OnFrameWorkStarting() override;
    bool PreAppInit() override;
    bool OnAppStarted() override;
    bool OnShutdownBegin() override;
    bool OnAppShutDown() override;
    bool OnServicesShutDown() override;
    bool OnAbortiveQuit() override;
    bool OnUnused() override;

    // ---- the group-name lookup
    uint32_t GetGroupId(const char* name) override;

    // ---- the system service
    int32_t GetServicePriority() override;
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    // ---- internal operations, public for the tests
    bool MountFolder(uint32_t mountClass, const cIJBString& folder, bool recurse,
                     const std::vector<std::string>* exclusions, JBSegmentList* created,
                     const std::vector<std::string>* skipNames);
    // Lower case, '/' separators, no trailing '/', the user data folder and
    // the game data folders replaced by their placeholders.
    void MakePortablePath(const cIJBString& in, cIJBString& out);
    void ConfigureSegment(const cIJBString& path, const cIJBString& name, uint32_t mountClass, int32_t kind,
                          cIJBPersistDBSegment* segment);
    void ReadGroupsCache();
    // The entries of the cache record of an open segment.
    void ReadGroupsCacheRecord(cIJBPersistDBSegment& cache);
    bool WriteGroupsCache();
    // The groups vector of a segment, taken from the cache or computed; null
    // when the segment's keys cannot be listed.
    using GroupVector = std::shared_ptr<std::vector<uint32_t>>;
    GroupVector IndexSegmentGroups(cIJBPersistDBSegment* segment);
    void InvalidateSegmentGroups(cIJBPersistDBSegment* segment);
    void Notify(int32_t event, const cJBResourceKey& key);
    bool IsMounted(cIJBPersistDBSegment* segment);
    uint32_t GetMountedCount();
    // The number of groups cache entries, and an entry's stamp (0 none).
    uint32_t GetGroupsCacheCount();
    uint32_t GetGroupsCacheStamp(const char* portablePath);
    const std::vector<std::string>* GetExcludedFolders(uint32_t mask);
    uint32_t GetNamedGroupCount();
    // Reads the segment's name-map records into its (emptied) name table;
    // false when a record cannot be opened or read (the names read so far
    // stay).
    bool LoadSegmentNames(cIJBPersistDBSegment* segment);

protected:
    ~cQHPersistSystem() override;

    bool FindCached(const cJBResourceKey& key, uint32_t iid, void** out) override;
    bool CacheResource(const cJBResourceKey& key, cIJBPersistResource* resource) override;
    bool CreateEmptyResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                             uint32_t option2) override;
    bool LoadResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1, uint32_t option2,
                      cIJBPersistDBSegment* segment) override;
    bool LoadFromSegment(const cJBResourceKey& key, cIJBResourceFactory* factory, cIJBPersistDBSegment* segment,
                         uint32_t iid, void** out, uint32_t option1, uint32_t option2) override;

private:
    struct CacheEntry {
        uint32_t stamp = 0;  // 0 not yet known
        uint32_t group = 0;
        GroupVector groups;
        // The stamp was taken at least 2 seconds after the file changed, so
        // a later change shows in the time stamp.
        bool settled = true;
    };
    // Names compare without case up to their first '.'.
    using NameMap = std::unordered_map<std::string, uint32_t>;
    using SegmentRefs = std::vector<cJBRefPtr<cIJBPersistDBSegment>>;
    // The in-memory names of one segment: type -> (group, instance) -> name.
    using NameTable = std::map<uint32_t, QHNameMap>;

    cIQHResourceManager* Manager() { return this; }
    void StoreNamedGroup(const char* name, uint32_t id, bool replace);
    void ReleaseCaches();
    void WriteStampTables();

    // Records and edits (QHPersistSystemRecords.cpp).
    cIJBPersistDBSegment* ChooseBest(const SegmentRefs& segments, const cJBResourceKey& key);
    void RestoreBackup(cIJBPersistDBSegment* segment, const std::vector<uint8_t>& bytes);

    // Segments (QHPersistSystemSegments.cpp).
    bool AddSegmentBookkeeping(cIJBPersistDBSegment* segment);
    void ReadGroupNames(cIJBPersistDBSegment* segment);
    void AddFolderExtensions(const cIJBString& path, cIJBPersistDBSegment* segment);
    bool NewGameSegment(uint32_t classId, cJBRefPtr<cIJBPersistDBSegment>& out,
                        cJBRefPtr<cIQHPersistDBSegment>& game);
    void SetOpenModeFor(cIJBPersistDBSegment* segment);

    // The mount pass (QHPersistSystemMount.cpp).
    void PrepareRemount();
    void RestoreUnseenSegments();
    void WalkDirectory(uint32_t id, bool recurse, uint32_t mountClass, uint32_t exclusionMask);
    void MountFolderAt(uint32_t mountClass, const std::string& folder, bool recurse,
                       const std::vector<std::string>* exclusions, JBSegmentList* created,
                       const std::vector<std::string>* skipNames, uint32_t depth);
    void MakeSegmentFor(int32_t kind, const std::string& path, const std::string& name, uint32_t mountClass,
                        bool writable, JBSegmentList* created, const std::vector<std::string>* skipNames);
    void EnterMounted(cIJBPersistDBSegment* segment);
    std::string PortableKey(const std::string& path);

    // The group index (QHPersistSystemGroups.cpp).
    const SegmentRefs& GroupSegments(uint32_t group);
    GroupVector FindCacheEntry(const cIJBString& path, uint32_t group);
    GroupVector NewCacheEntry(const cIJBString& path, uint32_t group);
    bool SearchGroup(const cJBResourceKey& key, cIJBPersistDBSegment** out);
    static uint32_t OpenResourcesInBackground(JBWord self);

    bool mHasVersionSignature = false;
    uint32_t mSegmentIdCounter = kQHFirstSegmentId;
    cJBRefPtr<cIQHStringFactory> mStringTableFactory;
    cJBRefPtr<cIQHStringFactory> mStringTableFactory2;
    std::vector<cJBRefPtr<cIJBPersistDBSegment>> mMountedSegments;
    std::unordered_set<cIJBPersistDBSegment*> mMountedSet;  // the same segments
    cJBRefPtr<cIJBResourceCache> mCaches[4];
    cQHAgingResourceCache* mAgingCaches[3] = {};  // the first three of mCaches
    int32_t mDefaultSegmentKind = kQHSegmentKindPackage;
    // Key: lower-case path with '\' separators and a trailing '\'.
    std::unordered_multimap<std::string, cIJBPersistDBSegment*> mSegmentsByPath;
    std::unordered_map<uint32_t, SegmentRefs> mGroupIndex;
    std::unordered_map<uint32_t, GroupVector> mSegmentGroups;
    std::unordered_map<std::string, CacheEntry> mGroupsCache;
    bool mMounting = false;
    bool mGroupsCacheRead = false;
    std::unordered_map<std::string, cJBRefPtr<cIJBPersistDBSegment>> mRemountReuse;
    std::unordered_set<std::string> mCreatedThisPass;
    std::map<uint32_t, NameTable> mResourceNames;
    cJBRefPtr<cIQHPersistSpecLoader> mSpecLoader;
    cXKTimer mAutoFlushTimer;
    uint32_t mAutoFlushInterval = 0;
    std::unique_ptr<cXKThread> mBackgroundThread;
    cXKCriticalSection mNamesLock;
    NameMap mNamedGroups;
    uint32_t mLocalGroupCounter = 1;
    std::unordered_map<uint32_t, std::unique_ptr<cQHStampTable>> mStampTables;
    bool mStampTablesDirty = false;
    std::vector<cIQHPersistListener*> mListeners;  // each held
    std::atomic<uint32_t> mListenerCount{0};
    std::map<uint32_t, std::vector<std::string>> mExcludedFolders;
    uint32_t mCreatingThreadId = 0;
    std::unordered_map<uint32_t, cJBRefPtr<cIJBUnknown>> mRegisteredObjects;
    cIJBFrameWork* mFrameWork = nullptr;
};

// ---- helpers shared by the sources

// The name of a path's last component without its extension; a trailing
// separator is passed over first.
std::string QHPathName(const char* path);
// The extension of a path's last component, with its '.', or empty.
std::string QHPathExtension(const char* path);
std::string QHLower(std::string text);
bool QHEqualsNoCase(const std::string& a, const char* b);
// A new key filter (count 0): keys of a type and/or a group, each once when
// unique is set.
cIJBPersistDBKeyFilter* QHNewKeyFilter(uint32_t type, bool byType, uint32_t group, bool byGroup, bool unique);
// Whether the segment is a package file.
bool QHIsPackage(cIJBUnknown* segment);
