// Content ids: the table-driven CRC-128 against its bitwise definition on
// the same 1 MiB buffer, and the registries' lookup of an id (six
// registries holding 10,000 ids between them) against one
// std::unordered_set of the same ids. BM_ContentCrcVsBitwise and
// BM_FindRegistryVsSet report "speedup" (above 1: the registry code is
// faster than the baseline); the targets are 8 and 0.8.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "persist/game/h/QHContentRegistry.h"
#include "persist/game/source/QHContentIdIndex.h"

namespace {

std::vector<uint8_t> Buffer() {
    std::vector<uint8_t> bytes(1 << 20);
    uint32_t x = 7;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

template <class Fn>
double Seconds(Fn fn, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ContentCrcVsBitwise(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = Buffer();
    uint8_t crc[16];
    double table = 0, bitwise = 0;
    for (auto _ : state) {
        table += Seconds([&] { QHUpdateContentCrc(crc, bytes.data(), bytes.size(), false); }, 8);
        benchmark::DoNotOptimize(crc);
        bitwise += Seconds([&] { QHUpdateContentCrcBitwise(crc, bytes.data(), bytes.size(), false); }, 1) * 8;
        benchmark::DoNotOptimize(crc);
    }
    state.counters["speedup"] = bitwise / table;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 8 * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ContentCrcVsBitwise)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<cQHContentId> Ids(uint32_t seed, int n) {
    std::vector<cQHContentId> ids(static_cast<std::size_t>(n));
    uint64_t x = seed;
    for (cQHContentId& id : ids)
        for (uint32_t& w : id.words) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            w = static_cast<uint32_t>(x >> 32);
        }
    return ids;
}

void BM_FindRegistryVsSet(benchmark::State& state) {
    const std::vector<cQHContentId> ids = Ids(1, 10000);
    const std::vector<cQHContentId> misses = Ids(2, 2000);
    cQHContentIdIndex index;
    std::unordered_set<cQHContentId, sQHContentIdHash> set;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        index.Insert(static_cast<uint16_t>(i % 6), ids[i]);
        set.insert(ids[i]);
    }
    // Every id once and a share of misses, as the catalog asks.
    std::vector<cQHContentId> queries = ids;
    queries.insert(queries.end(), misses.begin(), misses.end());
    double registries = 0, baseline = 0;
    for (auto _ : state) {
        uint32_t found = 0;
        registries += Seconds(
            [&] {
                for (const cQHContentId& id : queries) {
                    uint16_t r = 0;
                    found += index.Find(id, r) ? r + 1u : 0u;
                }
            },
            20);
        baseline += Seconds(
            [&] {
                for (const cQHContentId& id : queries)
                    found += static_cast<uint32_t>(set.count(id));
            },
            20);
        benchmark::DoNotOptimize(found);
    }
    state.counters["speedup"] = baseline / registries;
}
BENCHMARK(BM_FindRegistryVsSet)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
