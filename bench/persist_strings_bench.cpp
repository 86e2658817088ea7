// Text tables and the background loader's completion.
//
// A string table of 2,000 strings in 5 languages (the form every language
// shares) read in one language, beside a plain loop that splits the same
// bytes into a vector of std::string for that language.
//
// 1,000 records read ahead and waiting on the spec loader's finished list,
// built in one Tick with the budget lifted (the virtual clock stands still),
// beside calling the same factory on the same records in a loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKDate.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSpecLoader.h"
#include "persist/game/h/QHStringTable.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatFile.h"

namespace {

constexpr uint32_t kStrings = 2000;
constexpr uint32_t kLanguages = 5;
constexpr uint8_t kAskedLanguage = 2;

// Name field, form, count, then for each string its five languages.
const std::string& TableBytes() {
    static const std::string bytes = [] {
        std::string out(kQHRecordNameFieldSize, '\0');
        const uint16_t head[2] = {kQHStringFormLanguages, static_cast<uint16_t>(kStrings * kLanguages)};
        out.append(reinterpret_cast<const char*>(head), sizeof head);
        char text[64];
        for (uint32_t i = 0; i < kStrings; ++i) {
            for (uint32_t l = 0; l < kLanguages; ++l) {
                out.push_back(static_cast<char>(l + 1));
                std::snprintf(text, sizeof text, "Catalog text number %u in language %u", i, l);
                out.append(text, std::strlen(text) + 1);
                out.append(l == 0 ? "comment" : "", l == 0 ? 8 : 1);
            }
        }
        return out;
    }();
    return bytes;
}

void BM_StringTableReadLanguage(benchmark::State& state) {
    cJBRefPtr<cIQHMemoryRecord> record;
    cIJBUnknown* made = QHCreateMemoryRecord();
    made->AddRef();
    made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
    made->Release();
    const std::string& bytes = TableBytes();
    record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (auto _ : state) {
        auto table = cJBRefPtr<cIQHStringTable>::Adopt(QHCreateStringTableOver(record.Get()));
        benchmark::DoNotOptimize(table->GetCount(kAskedLanguage));
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_StringTableReadLanguage);

void BM_SplitLanguageBaseline(benchmark::State& state) {
    const std::string& bytes = TableBytes();
    for (auto _ : state) {
        std::vector<std::string> values;
        const char* at = bytes.data() + kQHRecordNameFieldSize + 4;
        const char* end = bytes.data() + bytes.size();
        while (at < end) {
            const uint8_t code = static_cast<uint8_t>(*at++);
            const char* value = at;
            at += std::strlen(at) + 1;
            at += std::strlen(at) + 1;
            if (code == kAskedLanguage + 1)
                values.emplace_back(value);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_SplitLanguageBaseline);

// ---------------------------------------------------------------- loader

constexpr uint32_t kRecords = 1000;
constexpr uint32_t kType = 0x7E570B10;
constexpr uint32_t kGroup = 0x7F000321;
constexpr uint32_t kFactoryClass = 0x7E570B1F;

class cBlob final : public cJBPersistResource {
public:
    std::vector<uint8_t> bytes;
};

// Reads the record's bytes into a new blob.
class cBlobFactory final : public cJBResourceFactory {
public:
    using cJBResourceFactory::CreateFromRecord;
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t, uint32_t) override {
        cJBRefPtr<cIJBPersistDBSerialRecord> serial;
        if (!record || !record->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto()))
            return false;
        cJBRefPtr<cBlob> blob(new cBlob);
        blob->bytes.resize(serial->GetSize());
        if (!serial->ReadBytes(blob->bytes.data(), static_cast<uint32_t>(blob->bytes.size())))
            return false;
        return blob->QueryInterface(iid, out);
    }

protected:
    bool DoCreateResource(uint32_t, uint32_t, void**) override { return false; }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

cJBResourceKey RecordKey(uint32_t i) { return {kType, kGroup, i, 0}; }

// Bytes that do not compress: the package stores them as they are, and the
// loader builds them without expanding anything.
std::string RecordBytes(uint32_t i) {
    std::string bytes(200 + i % 64, '\0');
    uint32_t state = i * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A game with one package of the records mounted and the factory registered.
struct sLoaderGame {
    std::string root;
    std::unique_ptr<k2gbench::cGame> game;
    cJBRefPtr<cBlobFactory> factory{new cBlobFactory};

    sLoaderGame() {
        k2gbench::GameHolder().reset();
        root = plat::GetTempPath() + "k2g_strings_bench/";
        RemoveDirectoryTree(cXKString(root.c_str()), true);
        EnsureDirectory(cXKString((root + "user").c_str()));
        const std::string path = root + "loads.package";
        plat::CloseFile(plat::CreateFile(path, plat::kGenericWrite, 0, plat::kCreateAlways));
        cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
        package->Init();
        package->SetPath(cXKString(path.c_str()));
        package->Open(true, true);
        for (uint32_t i = 0; i < kRecords; ++i) {
            const std::string bytes = RecordBytes(i);
            package->WriteRecord(RecordKey(i), bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        package->Flush();
        package->Close();
        package->Shutdown();
        game = std::make_unique<k2gbench::cGame>(root + "user/", "");
        game->system->MountPackageFile(cXKString(path.c_str()));
        game->system->RegisterFactory(kFactoryClass, kType, factory.Get());
    }
    ~sLoaderGame() {
        game.reset();
        RemoveDirectoryTree(cXKString(root.c_str()), true);
    }
    sLoaderGame(const sLoaderGame&) = delete;
    sLoaderGame& operator=(const sLoaderGame&) = delete;
};

void BM_SpecLoaderTick(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    sLoaderGame game;
    cIQHPersistSpecLoader* made = nullptr;
    QHCreatePersistSpecLoader()->QueryInterface(kJBIID_cIQHPersistSpecLoader, reinterpret_cast<void**>(&made));
    auto loader = cJBRefPtr<cIQHPersistSpecLoader>::Adopt(made);
    for (auto _ : state) {
        state.PauseTiming();
        // Private: kept by the loader alone, so each run reads them again.
        for (uint32_t i = 0; i < kRecords; ++i)
            loader->Request(RecordKey(i), true, false, 0, 60000, 60000);
        QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
        state.ResumeTiming();
        loader->Tick();
        state.PauseTiming();
        loader->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SpecLoaderTick)->Unit(benchmark::kMillisecond);

// The records are read afresh for every run, as the loader reads them, and
// let go of once built, as the loader does.
void BM_FactoryLoopBaseline(benchmark::State& state) {
    sLoaderGame game;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<cJBRefPtr<cJBDBRecordMemoryBlock>> records;
        for (uint32_t i = 0; i < kRecords; ++i) {
            const std::string bytes = RecordBytes(i);
            cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(static_cast<uint32_t>(bytes.size()));
            std::memcpy(block->Data(), bytes.data(), bytes.size());
            records.emplace_back(new cJBDBRecordMemoryBlock(RecordKey(i), block));
            block->Release();
        }
        std::vector<cJBRefPtr<cIJBPersistResource>> built;
        built.reserve(kRecords);
        state.ResumeTiming();
        for (auto& record : records) {
            cJBRefPtr<cIJBPersistResource> resource;
            if (game.factory->CreateFromRecord(record->GetRecord(), kJBIID_cIJBPersistResource,
                                               resource.ReceiveInto(), 0, 0)) {
                resource->SetKey(*record->GetKey());
                built.push_back(std::move(resource));
            }
            record.Reset();  // the loader lets go of a record once it is built
        }
        benchmark::DoNotOptimize(built.data());
        state.PauseTiming();
        built.clear();
        records.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FactoryLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
