// The object folder's hot paths:
// - FindByGUID over 20,000 object types (18,000 global, 2,000 in the current
//   neighbourhood), hits and misses, beside a plain unordered_map of the same
//   GUIDs;
// - LoadObjects over 5,000 OBJDs in 50 packages, per definition, beside raw
//   reads of the same records through the same segments. It guards against
//   walks that grow with the number of types already filed (the filing and
//   the semi-global registry).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchGame.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"

namespace {

using k2gfolder::cFakeType;
using k2gfolder::MakeType;

constexpr uint32_t kTypes = 20000;
constexpr uint32_t kLocalTypes = 2000;

// GUIDs look random; a bijection of the index keeps them distinct (and never
// 0). GUIDs in arithmetic progression would favour an identity hash.
uint32_t Guid(uint32_t i) {
    uint32_t h = i + 1;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Probes: every type's GUID, or as many GUIDs that no type has, in a fixed
// shuffled order (lookups do not come in the order types were filed).
std::vector<uint32_t> Probes(bool hits) {
    std::vector<uint32_t> probes;
    for (uint32_t i = 0; i < kTypes; ++i)
        probes.push_back(hits ? Guid(i) : Guid(i + kTypes));
    std::mt19937 order(27);
    std::shuffle(probes.begin(), probes.end(), order);
    return probes;
}

void BM_ObjectFolderFindByGUID(benchmark::State& state) {
    const bool hits = state.range(0) != 0;
    std::vector<cJBRefPtr<cFakeType>> types;
    cJBRefPtr<cQHObjectFolder> folder(new cQHObjectFolder);
    folder->MarkLoaded();
    for (uint32_t i = 0; i < kTypes; ++i) {
        types.push_back(MakeType({"type", Guid(i)}));
        folder->FileType(types.back().Get(), i < kTypes - kLocalTypes ? nullptr : "N001");
    }
    folder->SelectNeighbourhood("N001");
    const auto probes = Probes(hits);
    for (auto _ : state) {
        uint32_t found = 0;
        for (uint32_t guid : probes)
            found += folder->FindByGUID(guid) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
    folder->Shutdown();
}
BENCHMARK(BM_ObjectFolderFindByGUID)->Arg(1)->Arg(0)->ArgNames({"hits"});

void BM_GuidMapFindBaseline(benchmark::State& state) {
    const bool hits = state.range(0) != 0;
    std::vector<cJBRefPtr<cFakeType>> types;
    std::unordered_map<uint32_t, cIQHObjectType*> map;
    for (uint32_t i = 0; i < kTypes; ++i) {
        types.push_back(MakeType({"type", Guid(i)}));
        map.emplace(Guid(i), types.back().Get());
    }
    const auto probes = Probes(hits);
    for (auto _ : state) {
        uint32_t found = 0;
        for (uint32_t guid : probes)
            found += map.find(guid) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_GuidMapFindBaseline)->Arg(1)->Arg(0)->ArgNames({"hits"});

// ---------------------------------------------------------------- loading

constexpr uint32_t kPackages = 50;
constexpr uint32_t kPerPackage = 100;

const std::string& ObjectTree() {
    static const std::string root = [] {
        const std::string path = k2gbench::Fresh("k2g_objectfolder_bench");
        EnsureDirectory(cXKString((path + "user").c_str()));
        EnsureDirectory(cXKString((path + "objects").c_str()));
        for (uint32_t p = 0; p < kPackages; ++p) {
            const uint32_t group = 0x7E100000u + p;
            std::vector<std::pair<cJBResourceKey, std::string>> records;
            // Ten semi-global libraries shared by the packages.
            records.push_back({{kQHTypeGLOB, group, 1, 0},
                               k2gfolder::GlobBytes("library" + std::to_string(p % 10))});
            for (uint32_t i = 0; i < kPerPackage; ++i)
                records.push_back({{kQHTypeOBJD, group, i + 1, 0},
                                   k2gfolder::ObjdBytes({"object", Guid(p * kPerPackage + i)})});
            char name[64];
            std::snprintf(name, sizeof name, "objects/o%02u.package", p);
            k2gbench::WritePackageRecords(path + name, records);
        }
        std::atexit([] { RemoveDirectoryTree(cXKString(ObjectTree().c_str()), true); });
        return path;
    }();
    return root;
}

cJBCOMDirector* DoublesDirector() {
    static cJBPlainDirector director(0x7E57D0B2);
    static const bool registered = [] {
        k2gfolder::RegisterFolderDoubles(director);
        return true;
    }();
    (void)registered;
    return &director;
}

// A game over the objects tree, made for one benchmark (one game at a time:
// the one other benchmarks keep goes first).
std::unique_ptr<k2gbench::cGame> LoadGame() {
    k2gbench::GameHolder().reset();
    // The base content is installed: its objects are filed.
    SetContentLocationTest([](uint32_t location) { return location == 0; });
    auto game = std::make_unique<k2gbench::cGame>(ObjectTree() + "user/", ObjectTree() + "objects/",
                                                  DoublesDirector());
    game->system->MountContent(kQHMountObjects);
    return game;
}

void BM_ObjectFolderLoadObjects(benchmark::State& state) {
    const auto game = LoadGame();
    for (auto _ : state) {
        cJBRefPtr<cIQHObjectFolder> folder;
        GetCOM()->GetClassObject(kQHCLSID_cQHObjectFolder, kJBIID_cIQHObjectFolder, folder.ReceiveInto());
        folder->Init();
        state.counters["types"] = folder->GetGlobalCount();
        folder->Shutdown();
    }
    state.SetItemsProcessed(state.iterations() * kPackages * kPerPackage);
}
BENCHMARK(BM_ObjectFolderLoadObjects)->Unit(benchmark::kMillisecond);

void BM_RawObjdReadBaseline(benchmark::State& state) {
    const auto game = LoadGame();
    cQHPersistSystem* system = game->system;
    for (auto _ : state) {
        JBResourceKeyList keys;
        system->GetRecordKeysOfType(keys, kQHTypeOBJD);
        uint64_t bytes = 0;
        for (const cJBResourceKey& key : keys) {
            cIJBPersistDBRecord* record = nullptr;
            if (!system->OpenRecord(key, &record, false) || !record)
                continue;
            std::string data(record->GetSize(), '\0');
            record->Read(data.data(), record->GetSize());
            bytes += data.size();
            system->CloseRecord(key, record);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kPackages * kPerPackage);
}
BENCHMARK(BM_RawObjdReadBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
