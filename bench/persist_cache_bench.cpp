// Resource cache lookups on 100,000 keys spread as content spreads them (30
// types, 200 groups, small instance numbers): the cache's Find beside a plain
// unordered_map find with the same AddRef and Release; a cached GetResource
// through the resource manager with the game's four caches installed; and
// the idle purge of an aging cache of 100,000 entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/BenchContentKeys.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBPersistService.h"
#include "persist/framework/h/JBResourceCache.h"
#include "persist/game/h/QHAgingResourceCache.h"

namespace {

constexpr uint32_t kKeys = 100000;

std::vector<cJBResourceKey> Keys(uint32_t instanceOffset = 0) {
    return k2gbench::ContentKeys(kKeys, instanceOffset);
}

// Resources held by the benchmark as well, so that no purge drops them.
std::vector<cJBRefPtr<cJBPersistResource>> Resources() {
    std::vector<cJBRefPtr<cJBPersistResource>> out;
    out.reserve(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i)
        out.emplace_back(new cJBPersistResource);
    return out;
}

void BM_CacheFind(benchmark::State& state) {
    const bool hits = state.range(0) != 0;
    const auto keys = Keys();
    const auto probes = Keys(hits ? 0 : 1000);
    auto resources = Resources();
    cJBRefPtr<cJBResourceCache> cache(new cJBResourceCache);
    for (uint32_t i = 0; i < kKeys; ++i)
        cache->Insert(keys[i], resources[i].Get());
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : probes) {
            cIJBPersistResource* resource = nullptr;
            if (cache->Find(key, &resource)) {
                resource->Release();
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_CacheFind)->Arg(1)->Arg(0)->ArgNames({"hits"});

void BM_UnorderedMapFindBaseline(benchmark::State& state) {
    const bool hits = state.range(0) != 0;
    const auto keys = Keys();
    const auto probes = Keys(hits ? 0 : 1000);
    auto resources = Resources();
    std::unordered_map<cJBResourceKey, cIJBPersistResource*, cJBResourceKeyHash> map;
    map.reserve(100);
    for (uint32_t i = 0; i < kKeys; ++i)
        map.emplace(keys[i], resources[i].Get());
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : probes) {
            auto it = map.find(key);
            if (it != map.end()) {
                it->second->AddRef();
                it->second->Release();
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapFindBaseline)->Arg(1)->Arg(0)->ArgNames({"hits"});

// Accepts a few types.
class cTypesFilter final : public cIJBPersistDBKeyFilter, public cJBHeapObject {
public:
    explicit cTypesFilter(std::vector<uint32_t> types) : mTypes(std::move(types)) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool Accept(const cJBResourceKey& key) override {
        for (uint32_t type : mTypes)
            if (key.type == type)
                return true;
        return false;
    }

private:
    std::vector<uint32_t> mTypes;
    uint32_t mRefCount = 0;
};

void BM_ManagerGetCached(benchmark::State& state) {
    cJBRefPtr<cJBPersistService> service(new cJBPersistService);
    // The game's caches, in the order it hands them over.
    cJBRefPtr<cQHAgingResourceCache> general(new cQHAgingResourceCache);
    cJBRefPtr<cQHAgingResourceCache> objects(new cQHAgingResourceCache);
    objects->SetMode(2);
    objects->SetFilter(cJBRefPtr<cIJBPersistDBKeyFilter>(
                           new cTypesFilter({0xEBCF3E27, 0xFBA4DA51, 0x5B12BF90, 0x4C697E5A, 0x4F424A44}))
                           .Get());
    cJBRefPtr<cQHAgingResourceCache> strings(new cQHAgingResourceCache);
    strings->SetFilter(cJBRefPtr<cIJBPersistDBKeyFilter>(new cTypesFilter({0x53545223})).Get());
    strings->SetSizeLimit(100);
    strings->SetMode(1);
    cJBRefPtr<cJBResourceCache> behaviour(new cJBResourceCache);
    behaviour->SetFilter(
        cJBRefPtr<cIJBPersistDBKeyFilter>(new cTypesFilter({0x42434F4E, 0x42484156, 0x54544142})).Get());
    for (cIJBResourceCache* cache : std::initializer_list<cIJBResourceCache*>{
             general.Get(), objects.Get(), strings.Get(), behaviour.Get()})
        service->AddCache(cache);

    const auto keys = Keys();
    auto resources = Resources();
    for (uint32_t i = 0; i < kKeys; ++i)
        service->AddResourceWithKey(keys[i], resources[i].Get());
    for (auto _ : state) {
        for (uint32_t i = 0; i < kKeys; i += 97) {
            cIJBPersistResource* resource = nullptr;
            service->GetResource(keys[i], kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource), 0, 0);
            resource->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * (kKeys / 97 + 1));
    service->Shutdown();
}
BENCHMARK(BM_ManagerGetCached);

void BM_AgingIdlePurge(benchmark::State& state) {
    const auto keys = Keys();
    auto resources = Resources();
    cJBRefPtr<cQHAgingResourceCache> cache(new cQHAgingResourceCache);
    for (uint32_t i = 0; i < kKeys; ++i)
        cache->Insert(keys[i], resources[i].Get());
    for (auto _ : state)
        cache->IdlePurge(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AgingIdlePurge);

}  // namespace
