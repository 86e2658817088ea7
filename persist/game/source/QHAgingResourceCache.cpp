#include "persist/game/h/QHAgingResourceCache.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"

const sQHAgingPreset kQHAgingPresets[3] = {
    {1, 100, {1, 2, 4, 8}, {3, 10, 25, 255}},
    {30, 100, {1, 2, 3, 4}, {60, 30, 30, 255}},
    {1, 100, {4, 4, 4, 4}, {6, 3, 4, 255}},
};

namespace {
constexpr std::size_t kInitialBuckets = 100;
constexpr uint32_t kMaxPurgePasses = 8;
}  // namespace

cQHAgingResourceCache::cQHAgingResourceCache() {
    for (Node& list : mLists) {
        list.next = &list;
        list.prev = &list;
        list.object = nullptr;
    }
    mIndex.max_load_factor(1.0f);
    mIndex.reserve(kInitialBuckets);
}

cQHAgingResourceCache::~cQHAgingResourceCache() {
    ReleaseAll();
    if (mFilter)
        mFilter->Release();
}

bool cQHAgingResourceCache::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBResourceCache*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBResourceCache});
}

uint32_t cQHAgingResourceCache::AddRef() { return AtomicAdd(&mRefCount, 1); }

uint32_t cQHAgingResourceCache::Release() {
    uint32_t remaining = 0;
    if (!JBAtomicReleaseIsLast(&mRefCount, remaining))
        return remaining;
    delete this;
    return 0;
}

void cQHAgingResourceCache::Reserved3() {}

// ---------------------------------------------------------------- lists

void cQHAgingResourceCache::Unlink(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
}

void cQHAgingResourceCache::Append(uint32_t level, Node* node) {
    Node& list = mLists[level];
    node->prev = list.prev;
    node->next = &list;
    list.prev->next = node;
    list.prev = node;
}

void cQHAgingResourceCache::Free(Node* node) {
    Unlink(node);
    JBMemFree(node);
    --mCount;
}

void cQHAgingResourceCache::EraseIndexOf(Node* node) {
    if (node->object) {
        cJBResourceKey key;
        node->object->GetKey(key);
        auto it = mIndex.find(key);
        if (it != mIndex.end() && it->second == node) {
            mIndex.erase(it);
            return;
        }
    }
    // The object's key changed since it was cached.
    for (auto it = mIndex.begin(); it != mIndex.end(); ++it) {
        if (it->second == node) {
            mIndex.erase(it);
            return;
        }
    }
}

uint32_t cQHAgingResourceCache::GetListCount(uint32_t level) const {
    if (level >= kQHAgingLevels)
        return 0;
    uint32_t count = 0;
    for (const Node* node = mLists[level].next; node != &mLists[level]; node = node->next)
        ++count;
    return count;
}

// ---------------------------------------------------------------- entries

bool cQHAgingResourceCache::Find(const cJBResourceKey& key, cIJBPersistResource** out) {
    auto it = mIndex.find(key);
    if (it == mIndex.end())
        return false;
    Node* node = it->second;
    if (!node->object) {
        mIndex.erase(it);
        Free(node);
        return false;
    }
    if (!out)
        return false;
    node->stamp = mTick;
    node->referenced = 1;
    Unlink(node);
    Append(node->level, node);
    node->object->AddRef();
    *out = node->object;
    return true;
}

bool cQHAgingResourceCache::Insert(const cJBResourceKey& key, cIJBPersistResource* object) {
    if (!object || mIndex.count(key))
        return false;
    void* place = JBMemAlloc(sizeof(Node));
    if (!place)
        return false;
    auto* node = new (place) Node{nullptr, nullptr, object, 0, 0, 1, mTick};
    mIndex.emplace(key, node);
    object->AddRef();
    object->SetKey(key);
    Append(0, node);
    ++mCount;
    return true;
}

bool cQHAgingResourceCache::Remove(const cJBResourceKey& key) {
    auto it = mIndex.find(key);
    if (it == mIndex.end())
        return false;
    Node* node = it->second;
    mIndex.erase(it);
    cIJBPersistResource* object = std::exchange(node->object, nullptr);
    Free(node);
    if (object)
        object->Release();
    return true;
}

bool cQHAgingResourceCache::Contains(const cJBResourceKey& key) { return mIndex.count(key) != 0; }

bool cQHAgingResourceCache::SetFilter(cIJBPersistDBKeyFilter* filter) {
    if (filter)
        filter->AddRef();
    if (cIJBPersistDBKeyFilter* old = std::exchange(mFilter, filter))
        old->Release();
    return true;
}

cIJBPersistDBKeyFilter* cQHAgingResourceCache::GetFilter() { return mFilter; }

bool cQHAgingResourceCache::PassesFilter(const cJBResourceKey& key) { return !mFilter || mFilter->Accept(key); }

uint32_t cQHAgingResourceCache::CollectKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* extra) {
    uint32_t count = 0;
    for (auto& [stored, node] : mIndex) {
        if (!node->object)
            continue;
        cJBResourceKey key;
        node->object->GetKey(key);
        if (extra && !extra->Accept(key))
            continue;
        ++count;
        if (out)
            out->push_back(key);
    }
    return count;
}

uint32_t cQHAgingResourceCache::CollectKeysOfType(JBResourceKeyList* out, uint32_t type) {
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(new cJBDBKeyTypeFilter(type));
    return CollectKeys(out, filter.Get());
}

bool cQHAgingResourceCache::ReleaseAll() {
    // Objects are released after the lists are gone: a destructor may reach
    // other caches, never a half-walked list.
    std::vector<cIJBPersistResource*, JBAllocator<cIJBPersistResource*>> objects;
    objects.reserve(mCount);
    for (Node& list : mLists) {
        while (list.next != &list) {
            Node* node = list.next;
            if (node->object)
                objects.push_back(node->object);
            Unlink(node);
            JBMemFree(node);
        }
    }
    mIndex.clear();
    mCount = 0;
    for (cIJBPersistResource* object : objects)
        object->Release();
    return true;
}

bool cQHAgingResourceCache::RemoveAll() {
    Purge(kQHAgingLevels, true, kQHPurgeUnlimited);
    return ReleaseAll();
}

// ---------------------------------------------------------------- aging

bool cQHAgingResourceCache::Tick() {
    if (mAutoPurge)
        IdlePurge(false);
    return true;
}

bool cQHAgingResourceCache::GetAutoPurge() { return mAutoPurge; }
void cQHAgingResourceCache::SetAutoPurge(bool on) { mAutoPurge = on; }
void cQHAgingResourceCache::SetSpare(uint32_t value) { mSpare = value; }
void cQHAgingResourceCache::SetSizeLimit(uint32_t n) { mSizeLimit = n; }

void cQHAgingResourceCache::SetMode(uint32_t mode) {
    if (mode < std::size(kQHAgingPresets))
        mTable = &kQHAgingPresets[mode];
}

bool cQHAgingResourceCache::PurgeRepeatedly() {
    ++mTick;
    bool any = false;
    for (uint32_t pass = 0; pass < kMaxPurgePasses; ++pass) {
        if (!Purge(kQHAgingLevels, true, kQHPurgeUnlimited))
            break;
        any = true;
    }
    return any;
}

bool cQHAgingResourceCache::IdlePurge(bool forced) {
    uint32_t level = 0;
    for (; level < kQHAgingLevels; ++level) {
        ++mLevelCounters[level];
        if (mLevelCounters[level] < mTable->levelLimits[level] && (level > 0 || !forced))
            break;
        mLevelCounters[level] = 0;
    }
    return Purge(level + 1, false, mTable->idleBudget);
}

bool cQHAgingResourceCache::Purge(uint32_t levels, bool forced, uint32_t budget) {
    if (!forced && mCount <= mSizeLimit)
        return false;
    levels = std::min(levels, kQHAgingLevels);
    const uint32_t ageLimit = mTable->ageLimit;
    uint32_t released = 0;
    bool stop = false;
    std::vector<Node*, JBAllocator<Node*>> kept;
    for (uint32_t level = 0; level < levels && !stop; ++level) {
        Node& list = mLists[level];
        kept.clear();
        uint32_t examined = 0;
        Node* node = list.next;
        while (node != &list && examined < budget) {
            Node* next = node->next;
            ++examined;
            cIJBPersistResource* object = node->object;
            const uint32_t references = object ? object->GetRefCount() : 0;
            if (references < 2 && node->referenced) {
                node->referenced = 0;
                node->stamp = mTick;
            } else if (references >= 2) {
                node->referenced = 1;
            }
            if (references < 2 && (forced || mTick - node->stamp > ageLimit)) {
                ++released;
                EraseIndexOf(node);
                node->object = nullptr;
                Free(node);
                if (object)
                    object->Release();
                if (!forced && mCount <= mSizeLimit) {
                    stop = true;
                    break;
                }
            } else if (level < kQHAgingLevels - 1 &&
                       ++node->age >= (mTable->promoteAges[level] & 0xFF)) {
                Unlink(node);
                Append(level + 1, node);
                if (object) {
                    cJBResourceKey key;
                    object->GetKey(key);
                    mIndex[key] = node;
                }
                node->age = 0;
                node->level = static_cast<uint8_t>(level + 1);
            } else {
                kept.push_back(node);
            }
            node = next;
        }
        // A purge that ran out of budget continues with the rest next time:
        // the nodes it examined go to the tail, in their order.
        if (!stop && node != &list)
            for (Node* done : kept) {
                Unlink(done);
                Append(level, done);
            }
    }
    ++mTick;
    return released > 0;
}
