#pragma once
// The persistence service: the system's resource manager (service
// 0x056B906E). It keeps the factories by resource type, the ordered list of
// segments in which records are looked up, the caches of loaded resources and
// one cache segment, and hands resources out by key.
//
// The game's persistence system derives from it and replaces some of the
// public operations and the protected steps they run through; every call
// between operations goes through the virtual table so that its versions
// run. Any thread may call the service; four recursive locks guard the
// factory tables, the segment list (and cache segment), the cache list (and
// resource creation as a whole), and the invented-key counter. Where two are
// held the cache lock is taken before the factory lock.

#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKLock.h"

constexpr uint32_t kJBCLSID_cJBPersistService = 0x656B8F27;
constexpr int32_t kJBPersistServicePriority = 1000000;

class cJBPersistService : public cIJBPersistResourceManager, public cJBSystemService {
public:
    // One default cache; no factories, no segments.
    cJBPersistService();
    cJBPersistService(const cJBPersistService&) = delete;
    cJBPersistService& operator=(const cJBPersistService&) = delete;

    // 0x656B8EFC: the resource manager; every other id goes to the service
    // base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                     uint32_t option2) override;
    bool GetResourceFromSegment(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                uint32_t option2, cIJBPersistDBSegment* segment) override;
    bool LoadResourceUncached(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                              uint32_t option2) override;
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
    bool HasRecord(const cJBResourceKey& key) override;
    uint32_t GetLoadedResourceKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    uint32_t GetLoadedResourceKeysOfType(JBResourceKeyList& out, uint32_t type) override;
    uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    uint32_t GetRecordKeysOfType(JBResourceKeyList& out, uint32_t type) override;
    bool RegisterFactory(uint32_t factoryClassId, uint32_t type, cIJBResourceFactory* factory) override;
    bool UnregisterFactory(uint32_t factoryClassId) override;
    bool GetFactoryForType(uint32_t type, cIJBResourceFactory** out) override;
    bool GetFactoryForKey(const cJBResourceKey& key, cIJBResourceFactory** out) override;
    bool GetFactoryForResource(cIJBPersistResource* resource, cIJBResourceFactory** out) override;
    uint32_t GetFactoryCount() override;
    cIJBResourceFactory* GetFactoryByIndex(uint32_t index) override;
    bool AddSegment(cIJBPersistDBSegment* segment) override;
    bool AddSegmentFront(cIJBPersistDBSegment* segment) override;
    bool AddSegmentBack(cIJBPersistDBSegment* segment) override;
    bool RemoveSegment(cIJBPersistDBSegment* segment) override;
    bool HasSegment(cIJBPersistDBSegment* segment) override;
    bool FlushSegments() override;
    bool FindSegmentByID(uint32_t id, cIJBPersistDBSegment** out) override;
    bool FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) override;
    uint32_t GetSegmentCount() override;
    cIJBPersistDBSegment* GetSegmentByIndex(uint32_t index) override;
    bool ForEachSegment(JBSegmentCallbackFn callback, JBWord user) override;
    uint32_t GetSegments(cIJBPersistDBSegment** segments, uint32_t& count) override;
    bool OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, bool write) override;
    bool CloseRecord(const cJBResourceKey& key, cIJBPersistDBRecord*& record) override;
    bool AddCache(cIJBResourceCache* cache) override;
    bool RemoveCache(cIJBResourceCache* cache) override;
    bool GetAutoPurge() override;
    bool SetAutoPurge(bool on) override;
    bool PurgeCaches() override;
    bool SetCacheSegment(cIJBPersistDBSegment* segment) override;
    cIJBPersistDBSegment* GetCacheSegment() override;
    bool FlushCacheSegment() override;

    // System service: Init and OnTick do nothing; OnIdle ticks every cache;
    // Shutdown empties the caches, releases the factories (their types stay
    // mapped, to nothing), then closes, shuts down and releases the segments
    // and last the cache segment.
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    cXKCriticalSection& GetSegmentLock() { return mSegmentLock; }
    cXKCriticalSection& GetCacheLock() { return mCacheLock; }

protected:
    ~cJBPersistService() override;

    bool FindCached(const cJBResourceKey& key, uint32_t iid, void** out) override;
    bool CacheResource(const cJBResourceKey& key, cIJBPersistResource* resource) override;
    bool CreateEmptyResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                             uint32_t option2) override;
    bool LoadResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                      uint32_t option2, cIJBPersistDBSegment* segment) override;
    bool LoadFromSegment(const cJBResourceKey& key, cIJBResourceFactory* factory,
                         cIJBPersistDBSegment* segment, uint32_t iid, void** out, uint32_t option1,
                         uint32_t option2) override;

    // Makes, keys and (when it answers iid) caches a new empty resource.
    bool CreateKeyed(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                     uint32_t option2);
    bool AddSegmentAt(cIJBPersistDBSegment* segment, bool front);

    template <class T>
    using Vector = std::vector<T, JBAllocator<T>>;
    // Duplicates stay in the order they were registered; lookups take the
    // first.
    using FactoryTable = std::unordered_map<uint32_t, Vector<cIJBResourceFactory*>, std::hash<uint32_t>,
                                            std::equal_to<uint32_t>,
                                            JBAllocator<std::pair<const uint32_t, Vector<cIJBResourceFactory*>>>>;
    using TypeTable = std::unordered_map<uint32_t, Vector<uint32_t>, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                         JBAllocator<std::pair<const uint32_t, Vector<uint32_t>>>>;

    cXKCriticalSection mFactoryLock;
    FactoryTable mFactories;  // each held
    TypeTable mTypes;
    cXKCriticalSection mSegmentLock;
    std::deque<cIJBPersistDBSegment*, JBAllocator<cIJBPersistDBSegment*>> mSegments;  // each held
    cIJBPersistDBSegment* mCacheSegment = nullptr;                                   // held
    cXKCriticalSection mCacheLock;
    std::list<cIJBResourceCache*, JBAllocator<cIJBResourceCache*>> mCaches;  // each held
    cXKCriticalSection mKeyLock;
    uint32_t mNextInstance = 0xFFFF;
    uint32_t mInventedGroup = 0;
};

// The COM creator of class 0x656B8F27 (count 0).
cIJBUnknown* JBCreatePersistService();
