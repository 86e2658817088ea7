#include "persist/framework/h/JBResourceCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHAgingResourceCache.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_cache_tests {

using k2gpersist::Key;

// Counts how often a cache looked at its count, and may hold another
// resource (so that releasing it drops that one's count).
class cProbe final : public cJBPersistResource {
public:
    explicit cProbe(bool* destroyed = nullptr, cIJBPersistResource* holds = nullptr)
        : mDestroyed(destroyed), mHolds(holds) {
        if (mHolds)
            mHolds->AddRef();
    }
    uint32_t GetRefCount() override {
        ++looks;
        return cJBPersistResource::GetRefCount();
    }
    int looks = 0;

private:
    ~cProbe() override {
        if (mHolds)
            mHolds->Release();
        if (mDestroyed)
            *mDestroyed = true;
    }
    bool* mDestroyed;
    cIJBPersistResource* mHolds;
};

// Inserts a new probe held only by the cache.
cProbe* Cached(cIJBResourceCache& cache, const cJBResourceKey& key, bool* destroyed = nullptr,
               cIJBPersistResource* holds = nullptr) {
    cJBRefPtr<cProbe> probe(new cProbe(destroyed, holds));
    EXPECT_TRUE(cache.Insert(key, probe.Get()));
    return probe.Get();
}

// ---------------------------------------------------------------- plain cache

TEST(PersistResourceCache, InsertFindAndPurgeByWhoElseHolds) {
    cJBRefPtr<cJBResourceCache> cache(new cJBResourceCache);
    cJBRefPtr<cProbe> kept(new cProbe);
    bool dropped = false;
    ASSERT_TRUE(cache->Insert(Key(1, 0, 1), kept.Get()));
    EXPECT_FALSE(cache->Insert(Key(1, 0, 1), cJBRefPtr<cProbe>(new cProbe).Get()));  // the first stays
    Cached(*cache, Key(2, 0, 1), &dropped);
    cJBResourceKey key;
    kept->GetKey(key);
    EXPECT_EQ(key, Key(1, 0, 1));  // the cache keys what it takes

    cIJBPersistResource* found = nullptr;
    ASSERT_TRUE(cache->Find(Key(1, 0, 1), &found));
    EXPECT_EQ(found, kept.Get());
    found->Release();
    EXPECT_FALSE(cache->Find(Key(1, 0, 2), &found));

    EXPECT_TRUE(cache->Purge());
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(cache->Contains(Key(1, 0, 1)));
    EXPECT_FALSE(cache->Purge());

    JBResourceKeyList keys;
    EXPECT_EQ(cache->CollectKeys(nullptr, nullptr), 1u);
    EXPECT_EQ(cache->CollectKeysOfType(&keys, 2), 0u);
    EXPECT_EQ(cache->CollectKeysOfType(&keys, 1), 1u);
    EXPECT_EQ(keys, (JBResourceKeyList{Key(1, 0, 1)}));
    EXPECT_TRUE(cache->Remove(Key(1, 0, 1)));
    EXPECT_FALSE(cache->Remove(Key(1, 0, 1)));
    EXPECT_EQ(kept->GetRefCount(), 1u);
}

TEST(PersistResourceCache, EveryHundredAndTwentyNinthTickPurgesAndPurgesChain) {
    cJBRefPtr<cJBResourceCache> cache(new cJBResourceCache);
    bool dropped = false;
    Cached(*cache, Key(1, 0, 1), &dropped);
    for (int i = 0; i < 200; ++i)
        cache->Tick();  // auto-purge is off
    EXPECT_FALSE(dropped);
    cache->SetAutoPurge(true);
    for (int i = 0; i < 128; ++i)
        cache->Tick();
    EXPECT_FALSE(dropped);
    cache->Tick();
    EXPECT_TRUE(dropped);

    // Each object holds the one before: only a pass after a pass frees the
    // next, whatever order the entries are visited in.
    bool gone[4] = {};
    cIJBPersistResource* previous = nullptr;
    for (uint32_t i = 0; i < 4; ++i)
        previous = Cached(*cache, Key(3, 0, i), &gone[i], previous);
    EXPECT_TRUE(cache->PurgeRepeatedly());
    EXPECT_TRUE(gone[0] && gone[1] && gone[2] && gone[3]);
    EXPECT_EQ(cache->GetCount(), 0u);
    EXPECT_FALSE(cache->PurgeRepeatedly());
}

// ---------------------------------------------------------------- aging cache

TEST(PersistAgingCache, ObjectsOnlyTheCacheHoldsAgeOutAfterTheirLimit) {
    cJBRefPtr<cQHAgingResourceCache> cache(new cQHAgingResourceCache);
    bool dropped = false;
    Cached(*cache, Key(1, 0, 1), &dropped);
    EXPECT_FALSE(cache->Insert(Key(1, 0, 1), cJBRefPtr<cProbe>(new cProbe).Get()));
    // Preset 0: kept while fewer than two ticks passed since last seen used.
    EXPECT_FALSE(cache->Purge(4, false, kQHPurgeUnlimited));
    EXPECT_FALSE(cache->Purge(4, false, kQHPurgeUnlimited));
    EXPECT_FALSE(dropped);
    // Using it counts as being seen held.
    cIJBPersistResource* found = nullptr;
    ASSERT_TRUE(cache->Find(Key(1, 0, 1), &found));
    found->Release();
    EXPECT_FALSE(cache->Purge(4, false, kQHPurgeUnlimited));
    EXPECT_FALSE(cache->Purge(4, false, kQHPurgeUnlimited));
    EXPECT_TRUE(cache->Purge(4, false, kQHPurgeUnlimited));
    EXPECT_TRUE(dropped);

    // Preset 1 keeps such objects for thirty ticks; an unknown mode keeps it.
    cache->SetMode(1);
    cache->SetMode(5);
    bool patient = false;
    Cached(*cache, Key(1, 0, 2), &patient);
    for (int i = 0; i < 31; ++i)
        cache->Purge(1, false, kQHPurgeUnlimited);
    EXPECT_FALSE(patient);
    cache->Purge(1, false, kQHPurgeUnlimited);
    EXPECT_TRUE(patient);
}

TEST(PersistAgingCache, ObjectsHeldElsewhereStayAndMoveUpTheLists) {
    cJBRefPtr<cQHAgingResourceCache> cache(new cQHAgingResourceCache);
    cJBRefPtr<cProbe> held(new cProbe);
    ASSERT_TRUE(cache->Insert(Key(1, 0, 1), held.Get()));
    for (int i = 0; i < 2; ++i)
        cache->Purge(1, false, kQHPurgeUnlimited);
    EXPECT_EQ(cache->GetListCount(0), 1u);
    cache->Purge(1, false, kQHPurgeUnlimited);  // the third purge of list 0
    EXPECT_EQ(cache->GetListCount(0), 0u);
    EXPECT_EQ(cache->GetListCount(1), 1u);
    EXPECT_TRUE(cache->Contains(Key(1, 0, 1)));
    for (int i = 0; i < 100; ++i)
        cache->Purge(4, false, kQHPurgeUnlimited);
    EXPECT_EQ(cache->GetListCount(3), 1u);
    EXPECT_EQ(held->GetRefCount(), 2u);
    // RemoveAll drops what nobody else holds and then the rest as well.
    bool dropped = false;
    Cached(*cache, Key(2, 0, 1), &dropped);
    EXPECT_TRUE(cache->RemoveAll());
    EXPECT_TRUE(dropped);
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(cache->GetCount(), 0u);
}

TEST(PersistAgingCache, AnUnforcedPurgeStopsAtTheSizeLimit) {
    struct Case {
        uint32_t objects, remaining;
    };
    for (const Case& c : {Case{80, 80}, Case{120, 100}}) {
        cJBRefPtr<cQHAgingResourceCache> cache(new cQHAgingResourceCache);
        cache->SetSizeLimit(100);
        for (uint32_t i = 0; i < c.objects; ++i)
            Cached(*cache, Key(1, 0, i));
        for (int i = 0; i < 5; ++i)
            cache->Purge(4, false, kQHPurgeUnlimited);
        EXPECT_EQ(cache->GetCount(), c.remaining);
        // Forced purges ignore the limit.
        EXPECT_TRUE(cache->PurgeRepeatedly());
        EXPECT_EQ(cache->GetCount(), 0u);
    }
}

TEST(PersistAgingCache, ABudgetedPurgeGoesOnWhereTheLastOneStopped) {
    cJBRefPtr<cQHAgingResourceCache> cache(new cQHAgingResourceCache);
    cache->SetMode(1);  // slow to promote: everything stays in list 0
    std::vector<cJBRefPtr<cProbe>> probes;
    for (uint32_t i = 0; i < 5; ++i) {
        probes.emplace_back(new cProbe);
        cache->Insert(Key(1, 0, i), probes.back().Get());
    }
    auto looks = [&] {
        std::vector<int> out;
        for (auto& probe : probes)
            out.push_back(probe->looks);
        return out;
    };
    cache->Purge(1, false, 2);
    EXPECT_EQ(looks(), (std::vector<int>{1, 1, 0, 0, 0}));
    cache->Purge(1, false, 2);
    EXPECT_EQ(looks(), (std::vector<int>{1, 1, 1, 1, 0}));
    cache->Purge(1, false, 2);
    EXPECT_EQ(looks(), (std::vector<int>{2, 1, 1, 1, 1}));
}

// Records which levels each purge was asked to examine.
class cScheduleCache final : public cQHAgingResourceCache {
public:
    std::vector<uint32_t> levels;
    bool Purge(uint32_t count, bool forced, uint32_t budget) override {
        levels.push_back(count);
        EXPECT_EQ(budget, 100u);
        return cQHAgingResourceCache::Purge(count, forced, budget);
    }
};

TEST(PersistAgingCache, IdlePurgesVisitTheHigherListsLessOften) {
    cJBRefPtr<cScheduleCache> cache(new cScheduleCache);
    for (int i = 0; i < 16; ++i)
        cache->Tick();
    EXPECT_EQ(cache->levels, (std::vector<uint32_t>{2, 3, 2, 3, 2, 3, 2, 4, 2, 3, 2, 3, 2, 3, 2, 4}));

    // Preset 2 counts level 0 to four first; a forced idle purge carries it.
    cJBRefPtr<cScheduleCache> even(new cScheduleCache);
    even->SetMode(2);
    even->IdlePurge(false);
    even->IdlePurge(true);
    EXPECT_EQ(even->levels, (std::vector<uint32_t>{1, 2}));
    even->SetAutoPurge(false);
    even->Tick();
    EXPECT_EQ(even->levels.size(), 2u);
}

}  // namespace persist_cache_tests
