// A folder segment of 20,000 loose files with both instance-high options on
// (the game's setting): key lookups at the level of the key table beside a
// plain unordered_map find on the same keys, the public (locked) HasRecord,
// and Open from the folder listing and from a valid key-list record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatFile.h"

namespace {

constexpr uint32_t kFiles = 20000;
constexpr uint32_t kType = 0x0000ABCD;

// The folder, made once per run and removed at exit.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::string path = plat::GetTempPath() + "k2g_folders_bench";
        RemoveDirectoryTree(cXKString(path.c_str()), true);
        EnsureDirectory(cXKString(path.c_str()));
        for (uint32_t i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%08x.%08x", i * 7 + 1, kType);
            plat::CloseFile(plat::CreateFile(path + name, plat::kGenericWrite, 0, plat::kCreateNew));
        }
        // Settled, so that its listing may be cached.
        SetFileTimeByPath(cXKString(path.c_str()), kJBFileTimeModification, plat::WallSeconds() - 100);
        // Kept in plain storage: the handler runs after the string is gone.
        static char created[4096];
        std::snprintf(created, sizeof created, "%s", path.c_str());
        std::atexit([] { RemoveDirectoryTree(cXKString(created), true); });
        return path;
    }();
    return folder;
}

std::vector<cJBResourceKey> Keys() {
    std::vector<cJBResourceKey> keys;
    for (uint32_t i = 0; i < kFiles; ++i)
        keys.push_back({kType, 0, i * 7 + 1, 0});
    return keys;
}

cJBRefPtr<cJBDBSegmentDirectoryFiles> OpenSegment(cIJBPersistDBSegment* cache = nullptr) {
    cJBRefPtr<cJBDBSegmentDirectoryFiles> segment(new cJBDBSegmentDirectoryFiles);
    segment->Init();
    segment->SetMatchWithoutInstanceHigh(true);
    segment->SetFallBackToInstanceLow(true);
    segment->SetCacheSegment(cache);
    segment->SetPath(cXKString(Folder().c_str()));
    segment->Open(true, false);
    return segment;
}

void BM_FolderKeyTableFind(benchmark::State& state) {
    auto segment = OpenSegment();
    const auto keys = Keys();
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : keys)
            found += segment->FindKey(key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    segment->Shutdown();
}
BENCHMARK(BM_FolderKeyTableFind);

void BM_FolderKeyUnorderedMapBaseline(benchmark::State& state) {
    const auto keys = Keys();
    std::unordered_map<cJBResourceKey, std::string, cJBResourceKeyHash> map;
    for (const cJBResourceKey& key : keys)
        map.emplace(key, "00000000.0000abcd");
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : keys)
            found += map.find(key) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FolderKeyUnorderedMapBaseline);

void BM_FolderHasRecord(benchmark::State& state) {
    auto segment = OpenSegment();
    const auto keys = Keys();
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : keys)
            found += segment->HasRecord(key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    segment->Shutdown();
}
BENCHMARK(BM_FolderHasRecord);

void BM_FolderOpen(benchmark::State& state) {
    const bool fromKeyList = state.range(0) != 0;
    auto cache = k2gpersist::NewSegment();
    if (fromKeyList)
        OpenSegment(cache.Get())->Shutdown();  // writes the key list
    for (auto _ : state) {
        auto segment = OpenSegment(fromKeyList ? cache.Get() : nullptr);
        if (segment->OpenedFromKeyList() != fromKeyList)
            state.SkipWithError("the key list was not used as expected");
        state.PauseTiming();
        segment->Shutdown();
        segment.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FolderOpen)->Arg(0)->Arg(1)->ArgNames({"keylist"})->Unit(benchmark::kMillisecond);

}  // namespace
