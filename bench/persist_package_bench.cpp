// Package reads and writes, each beside a plain baseline:
// - index lookups with both fallbacks on (the game's setting), hits and
//   misses, in the table form (63 keys), the compact form (1,000 and 50,000
//   keys over 20 type/group pairs) and the writable map, against an
//   unordered_map on the same keys; memory per entry as a counter;
// - opening a package of 10,000 records and reading every one through
//   OpenRecord, Read and Commit, against pread of the same header, index and
//   ranges into the same buffers (uncompressed, compressed, and the records
//   of 512 bytes and less);
// - writing: records written and flushed, then 10 % rewritten and flushed
//   again and again (file growth, holes and compaction included), against
//   the same bytes written in sequence and synced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/source/JBDBPackedIndex.h"
#include "platform/h/PlatFile.h"

namespace {

// ---------------------------------------------------------------- lookups

// Keys as content spreads them: 20 (type, group) pairs, instances scattered.
std::vector<sJBPackedTransferEntry> IndexEntries(uint32_t count) {
    std::vector<sJBPackedTransferEntry> out;
    std::mt19937 random(7);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pair = i % 20;
        const cJBResourceKey key{0x4F424A44u + pair % 5, 0x7F000000u + pair / 5 * 0x1111, static_cast<uint32_t>(random() & ~1u), 0};
        out.push_back({key, {96 + i * 64, 64, 64u | kJBPackedCommittedBit}});
    }
    return out;
}

// Probes: the keys themselves, or the same pairs with odd instances (which
// no key has).
std::vector<cJBResourceKey> Probes(const std::vector<sJBPackedTransferEntry>& entries, bool hits) {
    std::vector<cJBResourceKey> out;
    for (const sJBPackedTransferEntry& t : entries)
        out.push_back(hits ? t.key : cJBResourceKey{t.key.type, t.key.group, t.key.instance | 1, 0});
    std::shuffle(out.begin(), out.end(), std::mt19937(11));
    return out;
}

void BM_IndexFind(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const bool writable = state.range(1) != 0;
    const bool hits = state.range(2) != 0;
    const auto entries = IndexEntries(count);
    std::unique_ptr<cJBDBPackedIndex> index(writable ? JBNewPackedMapIndex() : JBBuildPackedReadIndex(entries));
    if (writable)
        index->LoadTransferEntries(entries.data(), count, nullptr);
    const auto probes = Probes(entries, hits);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const cJBResourceKey& key : probes)
            if (const sJBPackedIndexEntry* e = index->Find(key, true, true))
                sum += e->offset;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["bytes/entry"] = static_cast<double>(index->GetMemoryUsed()) / count;
}
// count, writable map, hits
BENCHMARK(BM_IndexFind)
    ->ArgsProduct({{63, 1000, 50000}, {0, 1}, {1, 0}})
    ->ArgNames({"keys", "map", "hits"});

void BM_IndexFindBaseline(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const bool hits = state.range(1) != 0;
    const auto entries = IndexEntries(count);
    std::unordered_map<cJBResourceKey, sJBPackedIndexEntry, cJBResourceKeyHash> map;
    for (const sJBPackedTransferEntry& t : entries)
        map.emplace(t.key, t.entry);
    const auto probes = Probes(entries, hits);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const cJBResourceKey& key : probes) {
            auto it = map.find(key);
            if (it != map.end())
                sum += it->second.offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    const size_t node = sizeof(std::pair<const cJBResourceKey, sJBPackedIndexEntry>) + 2 * sizeof(void*);
    state.counters["bytes/entry"] =
        static_cast<double>(map.size() * node + map.bucket_count() * sizeof(void*)) / count;
}
BENCHMARK(BM_IndexFindBaseline)->ArgsProduct({{63, 1000, 50000}, {1, 0}})->ArgNames({"keys", "hits"});

// ---------------------------------------------------------------- reading

std::string BenchFolder() {
    const char* base = std::getenv("K2G_TEST_TMP");
    if (!base || !*base)
        base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
}

constexpr uint32_t kRecords = 10000;

// Sizes log-uniform from 64 bytes to 64 KiB.
std::vector<uint32_t> RecordSizes() {
    std::vector<uint32_t> sizes;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> exponent(6.0, 16.0);
    for (uint32_t i = 0; i < kRecords; ++i)
        sizes.push_back(static_cast<uint32_t>(std::pow(2.0, exponent(random))));
    return sizes;
}

std::vector<uint8_t> Content(uint32_t size, uint32_t seed, bool compressible) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = compressible ? static_cast<uint8_t>("abcdefgh"[(x >> 28) & 7]) : static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

cJBRefPtr<cJBDBSegmentPackedFile> OpenPackage(const std::string& path, bool write) {
    cJBRefPtr<cJBDBSegmentPackedFile> p(new cJBDBSegmentPackedFile);
    p->Init();
    cXKString text(path.c_str());
    p->SetPath(text);
    if (!p->Open(true, write))
        return nullptr;
    return p;
}

// The package of the read benchmarks, written once per variant.
const std::string& ReadPackage(bool compressed) {
    static std::string paths[2];
    std::string& path = paths[compressed];
    if (path.empty()) {
        path = BenchFolder() + (compressed ? "/k2g_bench_compressed.package" : "/k2g_bench_plain.package");
        std::remove(path.c_str());
        cJBRefPtr<cJBDBSegmentPackedFile> p = OpenPackage(path, true);
        p->SetCompressAll(compressed);
        const auto sizes = RecordSizes();
        for (uint32_t i = 0; i < kRecords; ++i) {
            const auto bytes = Content(sizes[i], i, compressed);
            p->WriteRecord({0x10 + i % 7, 0x7F000001, i, 0}, bytes.data(), sizes[i]);
        }
        p->Close();
    }
    return path;
}

void BM_OpenAndReadAll(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const uint32_t limit = static_cast<uint32_t>(state.range(1));
    const std::string& path = ReadPackage(compressed);
    const auto sizes = RecordSizes();
    std::vector<uint8_t> buffer(1 << 17);
    uint64_t bytes = 0;
    for (auto _ : state) {
        cJBRefPtr<cJBDBSegmentPackedFile> p = OpenPackage(path, false);
        for (uint32_t i = 0; i < kRecords; ++i) {
            if (sizes[i] > limit)
                continue;
            cIJBPersistDBRecord* record = nullptr;
            if (!p->OpenRecord({0x10 + i % 7, 0x7F000001, i, 0}, &record, kJBRecordAccessRead)) {
                state.SkipWithError("a record did not open");
                return;
            }
            const uint32_t size = record->GetSize();
            record->Read(buffer.data(), size);
            record->Commit();
            record->Release();
            bytes += size;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// compressed, largest record read
BENCHMARK(BM_OpenAndReadAll)->Args({0, 1 << 16})->Args({0, 512})->Args({1, 1 << 16})->Args({1, 512})
    ->ArgNames({"compressed", "upto"})->Unit(benchmark::kMillisecond);

// pread of the same header, index and record ranges into the same buffers.
void BM_OpenAndReadAllBaseline(benchmark::State& state) {
    const uint32_t limit = static_cast<uint32_t>(state.range(0));
    const std::string& path = ReadPackage(false);
    std::vector<uint8_t> buffer(1 << 17);
    uint64_t bytes = 0;
    for (auto _ : state) {
        plat::FileHandle file = plat::CreateFile(path, plat::kGenericRead, plat::kFileShareRead, plat::kOpenExisting);
        uint8_t header[96];
        plat::ReadFileAt(file, header, 96, 0, nullptr);
        uint32_t count, offset, size;
        std::memcpy(&count, header + 36, 4);
        std::memcpy(&offset, header + 40, 4);
        std::memcpy(&size, header + 44, 4);
        std::vector<uint32_t> index(size / 4);
        plat::ReadFileAt(file, index.data(), size, offset, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = index[i * 5 + 3], length = index[i * 5 + 4];
            if (length > limit)
                continue;
            plat::ReadFileAt(file, buffer.data(), length, at, nullptr);
            bytes += length;
        }
        plat::CloseFile(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OpenAndReadAllBaseline)->Arg(1 << 16)->Arg(512)->ArgNames({"upto"})->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- writing

constexpr uint32_t kWriteRecords = 2000;

void BM_WriteAndRewrite(benchmark::State& state) {
    const std::string path = BenchFolder() + "/k2g_bench_write.package";
    const auto sizes = RecordSizes();
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::remove(path.c_str());
        cJBRefPtr<cJBDBSegmentPackedFile> p = OpenPackage(path, true);
        p->SetCompressAll(false);
        for (uint32_t i = 0; i < kWriteRecords; ++i) {
            const auto b = Content(sizes[i], i, false);
            p->WriteRecord({1, 1, i, 0}, b.data(), sizes[i]);
            bytes += sizes[i];
        }
        p->Flush();
        for (uint32_t round = 1; round <= 10; ++round) {
            for (uint32_t i = round; i < kWriteRecords; i += 10) {
                const auto b = Content(sizes[i], i + round, false);
                p->WriteRecord({1, 1, i, 0}, b.data(), sizes[i]);
                bytes += sizes[i];
            }
            p->Flush();
        }
        PackedSegmentStatistics stats;
        p->GetStatistics(stats);
        state.counters["file MB"] = stats.fileLength / 1e6;
        state.counters["free MB"] = (stats.freeTotal + stats.pendingTotal) / 1e6;
        p->Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteAndRewrite)->Unit(benchmark::kMillisecond);

// The same bytes in sequence, synced after each round.
void BM_WriteAndRewriteBaseline(benchmark::State& state) {
    const std::string path = BenchFolder() + "/k2g_bench_write.raw";
    const auto sizes = RecordSizes();
    uint64_t bytes = 0;
    for (auto _ : state) {
        plat::FileHandle file = plat::CreateFile(path, plat::kGenericWrite, 0, plat::kCreateAlways);
        for (uint32_t i = 0; i < kWriteRecords; ++i) {
            const auto b = Content(sizes[i], i, false);
            plat::WriteFile(file, b.data(), sizes[i], nullptr);
            bytes += sizes[i];
        }
        plat::FlushFileBuffers(file);
        for (uint32_t round = 1; round <= 10; ++round) {
            for (uint32_t i = round; i < kWriteRecords; i += 10) {
                const auto b = Content(sizes[i], i + round, false);
                plat::WriteFile(file, b.data(), sizes[i], nullptr);
                bytes += sizes[i];
            }
            plat::FlushFileBuffers(file);
        }
        plat::CloseFile(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteAndRewriteBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
