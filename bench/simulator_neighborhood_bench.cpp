// Opening and saving a neighbourhood reads and writes its NGBH record and
// its lot records: a neighbourhood of 200 lot records, 200 family records
// and 2000 neighbour records of 4 tokens each, plus 200 lot placements,
// read and written back from memory, beside a memcpy of the same bytes and
// a plain loop reading the same count of 32-bit words through the stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"

namespace {

constexpr uint32_t kGuid = 0x11223344;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    made->QueryInterface(iid, out.ReceiveInto());
    return out;
}

// The definition registry knows the tokens' GUID, so reading keeps them.
void KnowGuid() {
    static cJBRefPtr<simfake::cFakeObjectFolder> folder = [] {
        cJBRefPtr<simfake::cFakeObjectFolder> f(new simfake::cFakeObjectFolder);
        auto definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        definition->SetField(kQHFieldGuid, static_cast<int32_t>(kGuid));
        auto type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        type->SetDefinition(definition.Get());
        f->Add(type.Get());
        return f;
    }();
    sQHVMComponents components;
    components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(folder.Get()); };
    QHSetVMComponents(components);
}

struct sRecords {
    std::vector<uint8_t> neighborhood;
    std::vector<std::vector<uint8_t>> lots;
    size_t total = 0;
};

std::vector<uint8_t> Bytes(cXKMemoryStream& s) { return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()); }

const sRecords& Records() {
    static const sRecords records = [] {
        KnowGuid();
        sRecords r;
        auto n = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        for (int32_t i = 1; i <= 200; ++i) {
            n->GetLotRecord(i)->AddNewSingularToken(kGuid, 0);
            n->GetKind2Record(i)->AddNewSingularToken(kGuid, 0);
        }
        for (int32_t i = 1; i <= 2000; ++i)
            for (int t = 0; t < 4; ++t)
                n->GetKind3Record(i)->AddNewSingularToken(kGuid, 0);
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        n->Write(*out);
        r.neighborhood = Bytes(*out);
        r.total = r.neighborhood.size();
        for (int32_t i = 1; i <= 200; ++i) {
            auto lot = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
            lot->SetId(i);
            lot->SetPosition(i, i);
            lot->GetDescription()->SetSize(3, 2);
            lot->GetDescription()->SetName("A lot");
            cJBRefPtr<cXKMemoryStream> lotOut(new cXKMemoryStream);
            lot->GetStreamableInterface()->Write(*lotOut);
            r.lots.push_back(Bytes(*lotOut));
            r.total += r.lots.back().size();
        }
        return r;
    }();
    return records;
}

cJBRefPtr<cXKMemoryStream> Input(const std::vector<uint8_t>& bytes) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    static_cast<cXKOStream&>(*in).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return in;
}

void BM_NeighborhoodReadWrite(benchmark::State& state) {
    const sRecords& r = Records();
    KnowGuid();
    for (auto _ : state) {
        auto n = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        bool ok = n->Read(*Input(r.neighborhood));
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        ok = n->Write(*out) && ok;
        for (const auto& bytes : r.lots) {
            auto lot = Make<cIJBStreamable>(&QHCreateNeighborhoodLot, kJBIID_cIJBStreamable);
            ok = lot->Read(*Input(bytes)) && lot->Write(*out) && ok;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.total));
}
BENCHMARK(BM_NeighborhoodReadWrite);

void BM_NeighborhoodBaselineMemcpy(benchmark::State& state) {
    const sRecords& r = Records();
    std::vector<uint8_t> target(r.total);
    for (auto _ : state) {
        std::memcpy(target.data(), r.neighborhood.data(), r.neighborhood.size());
        size_t at = r.neighborhood.size();
        for (const auto& bytes : r.lots) {
            std::memcpy(target.data() + at, bytes.data(), bytes.size());
            at += bytes.size();
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.total));
}
BENCHMARK(BM_NeighborhoodBaselineMemcpy);

void BM_NeighborhoodBaselineStreamWords(benchmark::State& state) {
    const sRecords& r = Records();
    std::vector<uint8_t> all(r.total);
    for (auto _ : state) {
        auto in = Input(all);
        uint32_t word = 0, sum = 0;
        for (size_t i = 0; i < r.total / 4; ++i) {
            in->ReadUInt32(&word);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.total));
}
BENCHMARK(BM_NeighborhoodBaselineStreamWords);

}  // namespace
