#include "persist/framework/h/JBResourceCache.h"

#include <utility>

#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"

namespace {
constexpr uint32_t kInitialBuckets = 100;
// Tick counts above this purge (every 129th tick).
constexpr uint32_t kTicksPerPurge = 128;
constexpr uint32_t kMaxPurgePasses = 8;
}  // namespace

cJBResourceCache::cJBResourceCache() { mEntries.reserve(kInitialBuckets); }

cJBResourceCache::~cJBResourceCache() {
    ReleaseAll();
    if (mFilter)
        mFilter->Release();
}

bool cJBResourceCache::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBResourceCache*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBResourceCache});
}

uint32_t cJBResourceCache::AddRef() { return ++mRefCount; }

uint32_t cJBResourceCache::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cJBResourceCache::Reserved3() {}

bool cJBResourceCache::RemoveAll() { return ReleaseAll(); }

bool cJBResourceCache::ReleaseAll() {
    // Releasing may destroy objects that reach back into the cache; the map
    // is emptied first.
    Entries entries;
    entries.swap(mEntries);
    mEntries.reserve(kInitialBuckets);
    for (auto& [key, object] : entries)
        if (object)
            object->Release();
    return true;
}

bool cJBResourceCache::SetFilter(cIJBPersistDBKeyFilter* filter) {
    if (filter)
        filter->AddRef();
    if (cIJBPersistDBKeyFilter* old = std::exchange(mFilter, filter))
        old->Release();
    return true;
}

cIJBPersistDBKeyFilter* cJBResourceCache::GetFilter() { return mFilter; }

bool cJBResourceCache::Find(const cJBResourceKey& key, cIJBPersistResource** out) {
    if (!out)
        return false;
    auto it = mEntries.find(key);
    if (it == mEntries.end() || !it->second)
        return false;
    it->second->AddRef();
    *out = it->second;
    return true;
}

bool cJBResourceCache::Insert(const cJBResourceKey& key, cIJBPersistResource* object) {
    if (!object)
        return false;
    auto [it, added] = mEntries.try_emplace(key, object);
    if (!added)
        return false;
    object->AddRef();
    object->SetKey(key);
    return true;
}

bool cJBResourceCache::Remove(const cJBResourceKey& key) {
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    cIJBPersistResource* object = it->second;
    mEntries.erase(it);
    if (object)
        object->Release();
    return true;
}

bool cJBResourceCache::Contains(const cJBResourceKey& key) { return mEntries.count(key) != 0; }

bool cJBResourceCache::PassesFilter(const cJBResourceKey& key) { return !mFilter || mFilter->Accept(key); }

uint32_t cJBResourceCache::CollectKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* extra) {
    uint32_t count = 0;
    for (auto& [stored, object] : mEntries) {
        if (!object)
            continue;
        cJBResourceKey key;
        object->GetKey(key);
        if ((mFilter && !mFilter->Accept(key)) || (extra && !extra->Accept(key)))
            continue;
        ++count;
        if (out)
            out->push_back(key);
    }
    return count;
}

uint32_t cJBResourceCache::CollectKeysOfType(JBResourceKeyList* out, uint32_t type) {
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(new cJBDBKeyTypeFilter(type));
    return CollectKeys(out, filter.Get());
}

bool cJBResourceCache::Tick() {
    if (mAutoPurge && ++mTicks > kTicksPerPurge) {
        mTicks = 0;
        Purge();
    }
    return true;
}

bool cJBResourceCache::GetAutoPurge() { return mAutoPurge; }
void cJBResourceCache::SetAutoPurge(bool on) { mAutoPurge = on; }

bool cJBResourceCache::PurgeRepeatedly() {
    bool any = false;
    for (uint32_t pass = 0; pass < kMaxPurgePasses; ++pass) {
        if (!Purge())
            break;
        any = true;
    }
    return any;
}

bool cJBResourceCache::Purge() {
    // Objects go after their entries: a destructor may drop the last
    // reference of another cached object, which the next pass then finds.
    std::vector<cIJBPersistResource*, JBAllocator<cIJBPersistResource*>> dropped;
    bool removed = false;
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        cIJBPersistResource* object = it->second;
        if (object && object->GetRefCount() > 1) {
            ++it;
            continue;
        }
        if (object) {
            dropped.push_back(object);
            removed = true;
        }
        it = mEntries.erase(it);
    }
    for (cIJBPersistResource* object : dropped)
        object->Release();
    return removed;
}
