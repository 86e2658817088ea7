#include "persist/framework/h/JBPersistService.h"

#include <utility>

#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBResourceCache.h"

namespace {
constexpr std::size_t kInitialTableSize = 100;
}  // namespace

cJBPersistService::cJBPersistService() : cJBSystemService(kJBSID_Persist, kJBPersistServicePriority) {
    mFactories.reserve(kInitialTableSize);
    mTypes.reserve(kInitialTableSize);
    auto* cache = new cJBResourceCache;
    cache->AddRef();
    mCaches.push_back(cache);
}

cJBPersistService::~cJBPersistService() {
    for (cIJBResourceCache* cache : mCaches) {
        cache->RemoveAll();
        cache->Release();
    }
    for (auto& [classId, factories] : mFactories)
        for (cIJBResourceFactory* factory : factories)
            factory->Release();
    for (cIJBPersistDBSegment* segment : mSegments)
        segment->Release();
    if (mCacheSegment)
        mCacheSegment->Release();
}

bool cJBPersistService::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kJBIID_cIJBPersistResourceManager) {
        *out = static_cast<cIJBPersistResourceManager*>(this);
        AddRef();
        return true;
    }
    return cJBSystemService::QueryInterface(iid, out);
}

uint32_t cJBPersistService::AddRef() { return cJBSystemService::AddRef(); }
uint32_t cJBPersistService::Release() { return cJBSystemService::Release(); }

// ---------------------------------------------------------------- resources

bool cJBPersistService::GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                    uint32_t option2) {
    return GetResourceFromSegment(key, iid, out, option1, option2, nullptr);
}

bool cJBPersistService::GetResourceFromSegment(const cJBResourceKey& key, uint32_t iid, void** out,
                                               uint32_t option1, uint32_t option2,
                                               cIJBPersistDBSegment* segment) {
    if (FindCached(key, iid, out))
        return true;
    // Two threads that miss together both load: the first to reach a cache
    // keeps its copy there, the other caller keeps an uncached one.
    cIJBPersistResource* resource = nullptr;
    if (!LoadResource(key, kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource), option1, option2,
                      segment) ||
        !resource)
        return false;
    CacheResource(key, resource);
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

bool cJBPersistService::LoadResourceUncached(const cJBResourceKey& key, uint32_t iid, void** out,
                                             uint32_t option1, uint32_t option2) {
    return LoadResource(key, iid, out, option1, option2, nullptr);
}

bool cJBPersistService::CreateKeyed(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                    uint32_t option2) {
    cIJBPersistResource* resource = nullptr;
    if (!CreateEmptyResource(key, kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource), option1,
                             option2) ||
        !resource)
        return false;
    resource->SetKey(key);
    const bool ok = resource->QueryInterface(iid, out);
    if (ok)
        CacheResource(key, resource);
    resource->Release();
    return ok;
}

bool cJBPersistService::CreateResourceOfType(uint32_t type, uint32_t iid, void** out, uint32_t option1,
                                             uint32_t option2) {
    ScopedLock hold(mCacheLock);
    cJBResourceKey key;
    key.type = type;
    {
        ScopedLock keys(mKeyLock);
        key.instance = mNextInstance++;
        key.group = mInventedGroup;
    }
    return CreateKeyed(key, iid, out, option1, option2);
}

bool cJBPersistService::CreateResourceWithKey(const cJBResourceKey& key, uint32_t iid, void** out,
                                              uint32_t option1, uint32_t option2) {
    ScopedLock hold(mCacheLock);
    return CreateKeyed(key, iid, out, option1, option2);
}

bool cJBPersistService::AddResource(cIJBPersistResource* resource) {
    if (!resource)
        return false;
    ScopedLock hold(mCacheLock);
    cJBResourceKey key;
    resource->GetKey(key);
    for (cIJBResourceCache* cache : mCaches)
        if (cache->Contains(key))
            return true;
    return CacheResource(key, resource);
}

bool cJBPersistService::AddResourceWithKey(const cJBResourceKey& key, cIJBPersistResource* resource) {
    if (!resource)
        return false;
    resource->SetKey(key);
    return AddResource(resource);
}

bool cJBPersistService::ReleaseResource(const cJBResourceKey& key) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches)
        if (cache->Contains(key))
            return cache->Remove(key);
    return false;
}

bool cJBPersistService::IsResourceLoaded(const cJBResourceKey& key) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches)
        if (cache->Contains(key))
            return true;
    return false;
}

bool cJBPersistService::SaveResources(const JBResourceKeyList& keys, cIJBPersistDBSegment* segment) {
    bool all = true;
    for (const cJBResourceKey& key : keys)
        all = SaveResourceByKey(key, segment) && all;
    return all;
}

bool cJBPersistService::SaveResourceByKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) {
    cJBRefPtr<cIJBPersistResource> resource;
    if (!GetResource(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0) || !resource)
        return false;
    return SaveResource(resource.Get(), key, segment);
}

bool cJBPersistService::SaveResource(cIJBPersistResource* resource, const cJBResourceKey& key,
                                     cIJBPersistDBSegment* segment) {
    if (!resource || !segment)
        return false;
    cJBResourceKey own;
    resource->GetKey(own);
    cIJBPersistDBRecord* record = nullptr;
    if (segment->HasRecord(own)) {
        if (segment->OpenRecord(own, &record, kJBRecordAccessReadWrite) && record)
            record->SetLength(0);
    } else {
        segment->OpenRecordCreate(key, &record);
    }
    if (!record)
        return false;
    bool ok = false;
    cIJBResourceFactory* factory = nullptr;
    if (GetFactoryForResource(resource, &factory) && factory) {
        if (factory->WriteResource(resource, record) && segment->CloseRecord(record)) {
            record->Release();
            record = nullptr;
            ok = true;
        }
        factory->Release();
    }
    if (record) {
        segment->AbortRecord(record);
        record->Release();
    }
    return ok;
}

uint32_t cJBPersistService::GetLoadedResourceKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    ScopedLock hold(mCacheLock);
    uint32_t count = 0;
    for (cIJBResourceCache* cache : mCaches)
        count += cache->CollectKeys(&out, filter);
    return count;
}

uint32_t cJBPersistService::GetLoadedResourceKeysOfType(JBResourceKeyList& out, uint32_t type) {
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(new cJBDBKeyTypeFilter(type));
    return GetLoadedResourceKeys(out, filter.Get());
}

// ---------------------------------------------------------------- segments

bool cJBPersistService::HasRecord(const cJBResourceKey& key) {
    ScopedLock hold(mSegmentLock);
    for (cIJBPersistDBSegment* segment : mSegments)
        if (segment->HasRecord(key))
            return true;
    return false;
}

uint32_t cJBPersistService::GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    ScopedLock hold(mSegmentLock);
    uint32_t count = 0;
    for (cIJBPersistDBSegment* segment : mSegments)
        count += segment->GetRecordKeys(out, filter);
    return count;
}

uint32_t cJBPersistService::GetRecordKeysOfType(JBResourceKeyList& out, uint32_t type) {
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(new cJBDBKeyTypeFilter(type));
    return GetRecordKeys(out, filter.Get());
}

bool cJBPersistService::AddSegment(cIJBPersistDBSegment* segment) { return AddSegmentFront(segment); }
bool cJBPersistService::AddSegmentFront(cIJBPersistDBSegment* segment) { return AddSegmentAt(segment, true); }
bool cJBPersistService::AddSegmentBack(cIJBPersistDBSegment* segment) { return AddSegmentAt(segment, false); }

bool cJBPersistService::AddSegmentAt(cIJBPersistDBSegment* segment, bool front) {
    if (!segment)
        return false;
    ScopedLock hold(mSegmentLock);
    segment->AddRef();
    // A segment is listed once: an earlier place goes first.
    RemoveSegment(segment);
    if (front)
        mSegments.push_front(segment);
    else
        mSegments.push_back(segment);
    return true;
}

bool cJBPersistService::RemoveSegment(cIJBPersistDBSegment* segment) {
    ScopedLock hold(mSegmentLock);
    for (auto it = mSegments.begin(); it != mSegments.end(); ++it) {
        if (*it == segment) {
            mSegments.erase(it);
            segment->Release();
            return true;
        }
    }
    return false;
}

bool cJBPersistService::HasSegment(cIJBPersistDBSegment* segment) {
    ScopedLock hold(mSegmentLock);
    for (cIJBPersistDBSegment* listed : mSegments)
        if (listed == segment)
            return true;
    return false;
}

bool cJBPersistService::FlushSegments() {
    ScopedLock hold(mSegmentLock);
    bool all = true;
    for (cIJBPersistDBSegment* segment : mSegments)
        all = segment->Flush() && all;
    return all;
}

bool cJBPersistService::FindSegmentByID(uint32_t id, cIJBPersistDBSegment** out) {
    if (!out)
        return false;
    ScopedLock hold(mSegmentLock);
    for (cIJBPersistDBSegment* segment : mSegments) {
        if (segment->GetSegmentID() == id) {
            segment->AddRef();
            *out = segment;
            return true;
        }
    }
    return false;
}

bool cJBPersistService::FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) {
    if (!out)
        return false;
    ScopedLock hold(mSegmentLock);
    for (cIJBPersistDBSegment* segment : mSegments) {
        if (segment->HasRecord(key)) {
            segment->AddRef();
            *out = segment;
            return true;
        }
    }
    return false;
}

uint32_t cJBPersistService::GetSegmentCount() {
    ScopedLock hold(mSegmentLock);
    return static_cast<uint32_t>(mSegments.size());
}

cIJBPersistDBSegment* cJBPersistService::GetSegmentByIndex(uint32_t index) {
    ScopedLock hold(mSegmentLock);
    return index < mSegments.size() ? mSegments[index] : nullptr;
}

bool cJBPersistService::ForEachSegment(JBSegmentCallbackFn callback, JBWord user) {
    if (!callback)
        return false;
    // The background opener may add segments meanwhile: the walk holds the
    // lock, and goes over a copy so that a callback may change the list.
    ScopedLock hold(mSegmentLock);
    Vector<cJBRefPtr<cIJBPersistDBSegment>> segments(mSegments.begin(), mSegments.end());
    for (auto& segment : segments)
        if (!callback(segment.Get(), user))
            return false;
    return true;
}

uint32_t cJBPersistService::GetSegments(cIJBPersistDBSegment** segments, uint32_t& count) {
    ScopedLock hold(mSegmentLock);
    const uint32_t total = static_cast<uint32_t>(mSegments.size());
    if (segments) {
        uint32_t filled = 0;
        for (; filled < count && filled < total; ++filled) {
            mSegments[filled]->AddRef();
            segments[filled] = mSegments[filled];
        }
        count = filled;
    }
    return total;
}

bool cJBPersistService::OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, bool write) {
    if (!out)
        return false;
    ScopedLock hold(mSegmentLock);
    cIJBPersistDBSegment* segment = nullptr;
    if (!FindSegmentWithRecord(key, &segment) || !segment)
        return false;
    const bool ok = segment->OpenRecord(key, out, write ? kJBRecordAccessReadWrite : kJBRecordAccessRead);
    segment->Release();
    return ok;
}

bool cJBPersistService::CloseRecord(const cJBResourceKey&, cIJBPersistDBRecord*& record) {
    cIJBPersistDBRecord* held = std::exchange(record, nullptr);
    if (!held)
        return false;
    const bool ok = held->Commit();
    held->Release();
    return ok;
}

bool cJBPersistService::SetCacheSegment(cIJBPersistDBSegment* segment) {
    ScopedLock hold(mSegmentLock);
    if (segment)
        segment->AddRef();
    if (cIJBPersistDBSegment* old = std::exchange(mCacheSegment, segment))
        old->Release();
    return true;
}

cIJBPersistDBSegment* cJBPersistService::GetCacheSegment() {
    ScopedLock hold(mSegmentLock);
    return mCacheSegment;
}

bool cJBPersistService::FlushCacheSegment() {
    ScopedLock hold(mSegmentLock);
    return !mCacheSegment || mCacheSegment->Flush();
}

// ---------------------------------------------------------------- factories

bool cJBPersistService::RegisterFactory(uint32_t factoryClassId, uint32_t type, cIJBResourceFactory* factory) {
    cJBRefPtr<cIJBResourceFactory> held(factory);
    if (!held) {
        cIJBCOM* com = GetCOM();
        if (!com || !com->GetClassObject(factoryClassId, kJBIID_cIJBResourceFactory, held.ReceiveInto()) ||
            !held)
            return false;
    }
    ScopedLock hold(mFactoryLock);
    mFactories[factoryClassId].push_back(held.Detach());
    mTypes[type].push_back(factoryClassId);
    return true;
}

bool cJBPersistService::UnregisterFactory(uint32_t factoryClassId) {
    ScopedLock hold(mFactoryLock);
    auto it = mFactories.find(factoryClassId);
    if (it == mFactories.end())
        return false;
    Vector<cIJBResourceFactory*> factories = std::move(it->second);
    mFactories.erase(it);
    for (auto type = mTypes.begin(); type != mTypes.end();) {
        auto& classes = type->second;
        std::erase(classes, factoryClassId);
        type = classes.empty() ? mTypes.erase(type) : std::next(type);
    }
    for (cIJBResourceFactory* factory : factories)
        factory->Release();
    return true;
}

bool cJBPersistService::GetFactoryForType(uint32_t type, cIJBResourceFactory** out) {
    if (!out)
        return false;
    ScopedLock hold(mFactoryLock);
    auto classes = mTypes.find(type);
    if (classes == mTypes.end() || classes->second.empty())
        return false;
    auto factories = mFactories.find(classes->second.front());
    if (factories == mFactories.end() || factories->second.empty())
        return false;
    cIJBResourceFactory* factory = factories->second.front();
    factory->AddRef();
    *out = factory;
    return true;
}

bool cJBPersistService::GetFactoryForKey(const cJBResourceKey& key, cIJBResourceFactory** out) {
    return GetFactoryForType(key.type, out);
}

bool cJBPersistService::GetFactoryForResource(cIJBPersistResource* resource, cIJBResourceFactory** out) {
    return resource && GetFactoryForType(resource->GetType(), out);
}

uint32_t cJBPersistService::GetFactoryCount() {
    ScopedLock hold(mFactoryLock);
    std::size_t count = 0;
    for (auto& [classId, factories] : mFactories)
        count += factories.size();
    return static_cast<uint32_t>(count);
}

cIJBResourceFactory* cJBPersistService::GetFactoryByIndex(uint32_t index) {
    ScopedLock hold(mFactoryLock);
    for (auto& [classId, factories] : mFactories) {
        if (index < factories.size())
            return factories[index];
        index -= static_cast<uint32_t>(factories.size());
    }
    return nullptr;
}

// ---------------------------------------------------------------- caches

bool cJBPersistService::AddCache(cIJBResourceCache* cache) {
    if (!cache)
        return false;
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* listed : mCaches)
        if (listed == cache)
            return false;
    cache->AddRef();
    mCaches.push_front(cache);
    return true;
}

bool cJBPersistService::RemoveCache(cIJBResourceCache* cache) {
    ScopedLock hold(mCacheLock);
    for (auto it = mCaches.begin(); it != mCaches.end(); ++it) {
        if (*it == cache) {
            mCaches.erase(it);
            cache->Release();
            return true;
        }
    }
    return false;
}

bool cJBPersistService::GetAutoPurge() {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches)
        if (cache->GetAutoPurge())
            return true;
    return false;
}

bool cJBPersistService::SetAutoPurge(bool on) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches)
        cache->SetAutoPurge(on);
    return true;
}

bool cJBPersistService::PurgeCaches() {
    ScopedLock hold(mCacheLock);
    bool any = false;
    for (cIJBResourceCache* cache : mCaches)
        any = cache->PurgeRepeatedly() || any;
    return any;
}

bool cJBPersistService::FindCached(const cJBResourceKey& key, uint32_t iid, void** out) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches) {
        cIJBPersistResource* resource = nullptr;
        if (cache->Find(key, &resource) && resource) {
            const bool ok = resource->QueryInterface(iid, out);
            resource->Release();
            return ok;
        }
    }
    return false;
}

bool cJBPersistService::CacheResource(const cJBResourceKey& key, cIJBPersistResource* resource) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches) {
        if (cache->PassesFilter(key)) {
            cache->Insert(key, resource);
            return true;
        }
    }
    return false;
}

bool cJBPersistService::CreateEmptyResource(const cJBResourceKey& key, uint32_t iid, void** out,
                                            uint32_t option1, uint32_t option2) {
    cIJBResourceFactory* factory = nullptr;
    if (!GetFactoryForKey(key, &factory) || !factory)
        return false;
    const bool ok = factory->CreateResource(key.type, iid, out, option1, option2);
    factory->Release();
    return ok;
}

bool cJBPersistService::LoadResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                     uint32_t option2, cIJBPersistDBSegment* segment) {
    cIJBResourceFactory* factory = nullptr;
    if (!GetFactoryForKey(key, &factory) || !factory)
        return false;
    cIJBPersistDBSegment* found = nullptr;
    if (!segment) {
        if (!FindSegmentWithRecord(key, &found) || !found) {
            factory->Release();
            return false;
        }
        segment = found;
    }
    const bool ok = LoadFromSegment(key, factory, segment, iid, out, option1, option2);
    if (found)
        found->Release();
    factory->Release();
    return ok;
}

bool cJBPersistService::LoadFromSegment(const cJBResourceKey& key, cIJBResourceFactory* factory,
                                        cIJBPersistDBSegment* segment, uint32_t iid, void** out,
                                        uint32_t option1, uint32_t option2) {
    if (!factory || !segment)
        return false;
    cIJBPersistDBRecord* record = nullptr;
    if (!segment->OpenRecord(key, &record, kJBRecordAccessRead) || !record) {
        if (record) {
            segment->AbortRecord(record);
            record->Release();
        }
        return false;
    }
    cIJBPersistResource* resource = nullptr;
    if (!factory->CreateFromRecord(record, kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource),
                                   option1, option2) ||
        !resource) {
        segment->AbortRecord(record);
        record->Release();
        return false;
    }
    resource->SetKey(key);
    const bool ok = resource->QueryInterface(iid, out);
    segment->CloseRecord(record);
    resource->Release();
    record->Release();
    return ok;
}

// ---------------------------------------------------------------- service

bool cJBPersistService::Init() { return true; }
bool cJBPersistService::OnTick(uint32_t) { return true; }

bool cJBPersistService::OnIdle(int32_t) {
    ScopedLock hold(mCacheLock);
    for (cIJBResourceCache* cache : mCaches)
        cache->Tick();
    return true;
}

bool cJBPersistService::Shutdown() {
    {
        ScopedLock hold(mCacheLock);
        for (cIJBResourceCache* cache : mCaches)
            cache->RemoveAll();
        auto caches = std::move(mCaches);
        mCaches.clear();
        for (cIJBResourceCache* cache : caches)
            cache->Release();
    }
    {
        // The type table keeps its entries: every type then finds nothing.
        ScopedLock hold(mFactoryLock);
        auto factories = std::move(mFactories);
        mFactories.clear();
        for (auto& [classId, list] : factories)
            for (cIJBResourceFactory* factory : list)
                factory->Release();
    }
    {
        ScopedLock hold(mSegmentLock);
        auto segments = std::move(mSegments);
        mSegments.clear();
        for (cIJBPersistDBSegment* segment : segments) {
            segment->Close();
            segment->Shutdown();
            segment->Release();
        }
        if (cIJBPersistDBSegment* cacheSegment = std::exchange(mCacheSegment, nullptr)) {
            cacheSegment->Flush();
            cacheSegment->Close();
            cacheSegment->Shutdown();
            cacheSegment->Release();
        }
    }
    return true;
}

cIJBUnknown* JBCreatePersistService() {
    return static_cast<cIJBPersistResourceManager*>(new cJBPersistService);
}
