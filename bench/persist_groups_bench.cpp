// The game's persistence system, started through its director in a small
// framework whose directory service points into a temporary tree:
// - record searches over 500 mounted packages (50 shared groups, one own
//   group each) through the group index, beside the base service's walk over
//   every segment;
// - a cached GetResource through the persistence system with the game's
//   four caches installed;
// - a mount pass over 300 packages and 50 folders of 400 loose files each,
//   without and with Groups.cache (counters: milliseconds per pass);
// - the background opener: how long the main thread waits for the segment
//   lock while the opener's pass runs (counters: milliseconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContentKeys.h"
#include "bench/BenchGame.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr uint32_t kPackages = 500;
constexpr uint32_t kSharedGroups = 50;
constexpr uint32_t kType = 0x0000ABCD;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using k2gbench::cGame;
using k2gbench::Fresh;
using k2gbench::WritePackage;

// 500 packages: package i holds 4 records of its own group 0x7E000000 + i
// and 4 of the shared group 0x7D000000 + i % 50.
const std::string& SearchTree() {
    static const std::string root = [] {
        const std::string path = Fresh("k2g_groups_bench_search");
        EnsureDirectory(cXKString((path + "user").c_str()));
        for (uint32_t i = 0; i < kPackages; ++i) {
            std::vector<cJBResourceKey> keys;
            for (uint32_t r = 0; r < 4; ++r) {
                keys.push_back({kType, 0x7E000000u + i, r, 0});
                keys.push_back({kType, 0x7D000000u + i % kSharedGroups, i * 4 + r, 0});
            }
            char name[64];
            std::snprintf(name, sizeof name, "objects/p%03u.package", i);
            EnsureDirectory(cXKString((path + "objects").c_str()));
            WritePackage(path + name, keys);
        }
        std::atexit([] { RemoveDirectoryTree(cXKString(SearchTree().c_str()), true); });
        return path;
    }();
    return root;
}

// Present and absent keys of own and shared groups.
std::vector<cJBResourceKey> Probes() {
    std::vector<cJBResourceKey> probes;
    for (uint32_t i = 0; i < kPackages; i += 7) {
        probes.push_back({kType, 0x7E000000u + i, 2, 0});
        probes.push_back({kType, 0x7D000000u + i % kSharedGroups, i * 4 + 1, 0});
        probes.push_back({kType, 0x7D000000u + i % kSharedGroups, 9999999, 0});
    }
    return probes;
}

// Made by the first benchmark that needs it, gone before the next game.
std::unique_ptr<cGame>& SearchGameHolder() { return k2gbench::GameHolder(); }

cGame& SearchGame() {
    std::unique_ptr<cGame>& game = SearchGameHolder();
    if (!game) {
        game = std::make_unique<cGame>(SearchTree() + "user/", SearchTree() + "objects/");
        game->system->MountContent(kQHMountObjects);
    }
    return *game;
}

void BM_HasRecordByGroup(benchmark::State& state) {
    cQHPersistSystem* system = SearchGame().system;
    const bool indexed = state.range(0) != 0;
    const auto probes = Probes();
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : probes)
            found += indexed ? system->HasRecord(key) : system->cJBPersistService::HasRecord(key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_HasRecordByGroup)->Arg(1)->Arg(0)->ArgNames({"groupIndex"});

void BM_FindSegmentWithRecordByGroup(benchmark::State& state) {
    cQHPersistSystem* system = SearchGame().system;
    const bool indexed = state.range(0) != 0;
    const auto probes = Probes();
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : probes) {
            cIJBPersistDBSegment* segment = nullptr;
            if (indexed ? system->FindSegmentWithRecord(key, &segment)
                        : system->cJBPersistService::FindSegmentWithRecord(key, &segment)) {
                segment->Release();
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_FindSegmentWithRecordByGroup)->Arg(1)->Arg(0)->ArgNames({"groupIndex"});

// 100,000 loaded resources with content-like keys (30 types, 200 groups,
// small instances), cached by the game's caches; GetResource finds each.
// The plain baseline on the same keys is BM_UnorderedMapFindBaseline/hits:1
// of the cache benchmark.
std::vector<cJBResourceKey> ContentKeys() {
    return k2gbench::ContentKeys(100000);
}

void BM_CachedGetResource(benchmark::State& state) {
    cQHPersistSystem* system = SearchGame().system;
    const auto keys = ContentKeys();
    std::vector<cJBRefPtr<cJBPersistResource>> held;
    for (const cJBResourceKey& key : keys) {
        held.emplace_back(new cJBPersistResource);
        system->AddResourceWithKey(key, held.back().Get());
    }
    for (auto _ : state) {
        uint32_t found = 0;
        for (const cJBResourceKey& key : keys) {
            cIJBPersistResource* resource = nullptr;
            if (system->GetResource(key, kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource), 0, 0)) {
                resource->Release();
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    for (const cJBResourceKey& key : keys)
        system->ReleaseResource(key);
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_CachedGetResource)->Unit(benchmark::kMillisecond);

// 300 packages and 50 folders of 400 loose files each, in the user data
// folder; settled, so that Groups.cache trusts their stamps.
const std::string& MountTree() {
    static const std::string root = [] {
        const std::string path = Fresh("k2g_groups_bench_mount");
        const std::string user = path + "user/";
        EnsureDirectory(cXKString(user.c_str()));
        for (uint32_t i = 0; i < 300; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "set%02u/p%03u.package", i % 30, i);
            EnsureDirectory(cXKString((user + name).substr(0, user.size() + 5).c_str()));
            WritePackage(user + name, {{kType, 0x7D000000u + i % 50, i, 0}, {kType, 0xFFFFFFFF, i, 0}});
            SetFileTimeByPath(cXKString((user + name).c_str()), kJBFileTimeModification, plat::WallSeconds() - 100);
        }
        for (uint32_t f = 0; f < 50; ++f) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "loose%02u.files/", f);
            EnsureDirectory(cXKString((user + folder).c_str()));
            for (uint32_t i = 0; i < 400; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "%08x.%08x", i * 7 + 1, kType);
                plat::CloseFile(plat::CreateFile(user + folder + name, plat::kGenericWrite, 0, plat::kCreateNew));
            }
            SetFileTimeByPath(cXKString((user + folder).c_str()), kJBFileTimeModification,
                              plat::WallSeconds() - 100);
        }
        std::atexit([] { RemoveDirectoryTree(cXKString(MountTree().c_str()), true); });
        return path;
    }();
    return root;
}

void BM_MountPass(benchmark::State& state) {
    SearchGameHolder().reset();
    const bool warm = state.range(0) != 0;
    const std::string user = MountTree() + "user/";
    const cXKString cache((user + "Groups.cache").c_str());
    if (warm) {
        // One pass writes the cache the timed passes read.
        cGame game(user, "");
        game.system->MountContent(kQHMountUserData);
    }
    double total = 0;
    uint32_t segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            DeleteFilePath(cache);
        {
            cGame game(user, "");
            state.ResumeTiming();
            const Clock::time_point start = Clock::now();
            game.system->MountContent(kQHMountUserData);
            total += Milliseconds(Clock::now() - start);
            state.PauseTiming();
            segments = game.system->GetMountedCount();
        }
        state.ResumeTiming();
    }
    state.counters["ms_per_pass"] = total / static_cast<double>(state.iterations());
    state.counters["segments"] = segments;
}
BENCHMARK(BM_MountPass)->Arg(0)->Arg(1)->ArgNames({"groupsCache"})->Iterations(3)->Unit(benchmark::kMillisecond);

// The opener holds the segment lock for its whole pass: a lookup on the
// main thread right after the start waits for it.
void BM_BackgroundOpenBlocksMainThread(benchmark::State& state) {
    const std::string tree = MountTree();
    double blocked = 0;
    double opener = 0;
    for (auto _ : state) {
        cGame game(tree + "elsewhere/", tree + "user/");
        const Clock::time_point start = Clock::now();
        game.system->StartBackgroundOpen();
        plat::SleepEx(1, false);
        const Clock::time_point ask = Clock::now();
        benchmark::DoNotOptimize(game.system->HasRecord({kType, 0x7D000001, 1, 0}));
        blocked += Milliseconds(Clock::now() - ask);
        game.system->WaitForBackgroundOpen();
        opener += Milliseconds(Clock::now() - start);
    }
    state.counters["blocked_ms"] = blocked / static_cast<double>(state.iterations());
    state.counters["opener_ms"] = opener / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BackgroundOpenBlocksMainThread)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
