// Behaviour trees read relationship values in every social interaction:
// GetArrayValue on a loaded store of 300 arrays of 16 values, with random
// (id, index) pairs, beside lookups of the same pairs in an unordered map of
// vectors.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/sim/h/QHPersonRecords.h"

namespace {

constexpr int32_t kArrays = 300;
constexpr int32_t kValues = 16;
constexpr int kPairs = 4096;

std::vector<std::pair<int32_t, int32_t>> Pairs() {
    std::mt19937 rng(7);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int i = 0; i < kPairs; ++i)
        pairs.emplace_back(static_cast<int32_t>(rng() % kArrays) * 3, static_cast<int32_t>(rng() % kValues));
    return pairs;
}

void BM_RelationshipStoreGet(benchmark::State& state) {
    cJBRefPtr<cIJBUnknown> holder(QHCreateRelationshipStore());
    cJBRefPtr<cIQHRelationshipStore> store;
    holder->QueryInterface(kJBIID_cIQHRelationshipStore, store.ReceiveInto());
    for (int32_t a = 0; a < kArrays; ++a) {
        store->SetArraySize(1, a * 3, kValues);
        for (int32_t i = 0; i < kValues; ++i)
            store->SetArrayValue(a * 3, i, a + i);
    }
    const auto pairs = Pairs();
    for (auto _ : state)
        for (const auto& [id, index] : pairs)
            benchmark::DoNotOptimize(store->GetArrayValue(id, index));
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_RelationshipStoreGet);

void BM_RelationshipBaselineMap(benchmark::State& state) {
    std::unordered_map<int32_t, std::vector<int32_t>> map;
    for (int32_t a = 0; a < kArrays; ++a)
        for (int32_t i = 0; i < kValues; ++i)
            map[a * 3].push_back(a + i);
    const auto pairs = Pairs();
    for (auto _ : state)
        for (const auto& [id, index] : pairs) {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it == map.end() || index >= static_cast<int32_t>(it->second.size())
                                         ? 0
                                         : it->second[static_cast<size_t>(index)]);
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_RelationshipBaselineMap);

}  // namespace
