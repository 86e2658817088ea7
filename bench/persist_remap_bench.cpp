// The group remap table's MapKey, the call CopySegmentRecords makes for
// every copied record: 100,000 keys over 1,000 mapped groups, each batch
// with hits, misses and (in the default-group case) misses answered by the
// default group, beside a plain std::unordered_map find over the same
// groups.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHPersistDBSegment.h"

namespace {

constexpr uint32_t kKeys = 100000;
constexpr uint32_t kGroups = 1000;

struct RemapData {
    std::vector<cJBResourceKey> keys;  // three in four hit a mapped group
    std::unordered_map<uint32_t, uint32_t> plain;
    RemapData() {
        std::mt19937 random(28);
        std::vector<uint32_t> groups(kGroups);
        for (uint32_t i = 0; i < kGroups; ++i) {
            groups[i] = 0x6F000000u | static_cast<uint32_t>(random() & 0x00FFFFFFu);
            plain[groups[i]] = 0x7F000000u | i;
        }
        keys.resize(kKeys);
        for (uint32_t i = 0; i < kKeys; ++i) {
            const bool hit = (random() & 3) != 0;
            const uint32_t type = static_cast<uint32_t>(random());
            const uint32_t group = hit ? groups[random() % kGroups] : 0x5E000000u | static_cast<uint32_t>(random() & 0xFFFF);
            keys[i] = {type, group, static_cast<uint32_t>(random() & 0xFFFF), 0};
        }
    }
};

const RemapData& Data() {
    static const RemapData data;
    return data;
}

void BM_RemapTableMapKey(benchmark::State& state) {
    const RemapData& data = Data();
    cJBRefPtr<cIQHGroupRemapTable> table;
    cJBRefPtr<cIJBUnknown> object(QHCreateGroupRemapTable());
    object->QueryInterface(kJBIID_cIQHGroupRemapTable, table.ReceiveInto());
    for (const auto& [from, to] : data.plain)
        table->SetGroupMapping(from, to);
    if (state.range(0) != 0)
        table->SetDefaultGroup(0x6FFFFFFF);
    cIQHPersistDBKeyMapper* mapper = table->GetKeyMapper();
    for (auto _ : state) {
        uint32_t mapped = 0;
        cJBResourceKey out;
        for (const cJBResourceKey& key : data.keys) {
            mapped += mapper->MapKey(key, out) ? 1 : 0;
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(mapped);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeys);
}
BENCHMARK(BM_RemapTableMapKey)->Arg(0)->Arg(1)->ArgName("default");

void BM_RemapBaselineUnorderedMap(benchmark::State& state) {
    const RemapData& data = Data();
    const uint32_t fallback = state.range(0) != 0 ? 0x6FFFFFFF : 0;
    for (auto _ : state) {
        uint32_t mapped = 0;
        cJBResourceKey out;
        for (const cJBResourceKey& key : data.keys) {
            out = key;
            if (auto it = data.plain.find(key.group); it != data.plain.end()) {
                out.group = it->second;
                ++mapped;
            } else if (fallback != 0) {
                out.group = fallback;
                ++mapped;
            }
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(mapped);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeys);
}
BENCHMARK(BM_RemapBaselineUnorderedMap)->Arg(0)->Arg(1)->ArgName("default");

}  // namespace
