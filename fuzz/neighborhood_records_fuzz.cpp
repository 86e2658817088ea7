// The neighbourhood's records: any input reads without crashing and grows
// nothing beyond what its bytes can describe; what was read writes out and
// reads back the same. The definition registry knows a few GUIDs, so owner
// records keep some tokens and drop others.
//
// Input: byte 0 picks the record (0 the neighbourhood, its enclosing
// version from byte 1; 1 the lot id table; 2 the lot placement; 3 the
// neighbourhood directory); the rest is the record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimObjectFuzz.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHLotIdTable.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodRecords.h"

namespace {

using k2gfuzz::Check;

std::vector<uint8_t> Bytes(cXKMemoryStream& s) { return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()); }

// Reads the input with object, then checks that its written form reads
// into a fresh object and writes the same bytes again.
template <class I>
void RoundTrip(I* first, I* second, cXKIStream& in) {
    if (!first->Read(in))
        return;
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(first->Write(*out));
    const std::vector<uint8_t> once = Bytes(*out);
    cJBRefPtr<cXKMemoryStream> back = k2gfuzz::MemoryInput(once.data(), once.size());
    Check(second->Read(*back));
    cJBRefPtr<cXKMemoryStream> again(new cXKMemoryStream);
    Check(second->Write(*again));
    Check(Bytes(*again) == once);
}

constexpr int32_t kVersions[] = {19, 20, 101, 102, 107, 110, 111, 112, 189, 190, 194};

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    Check(made->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    k2gfuzz::InstallDefinitionRegistry({0x11223344u, 0x0EAA2454u, 0xAFE3C527u});
    if (size < 2 || size > (1u << 16))
        return 0;
    const uint8_t selector = data[0] % 4;
    if (selector == 0) {
        // The header names the version; byte 1 picks one of the known gates
        // and is written over the stored version.
        std::vector<uint8_t> record(data + 2, data + size);
        if (record.size() >= 8) {
            const int32_t v = kVersions[data[1] % std::size(kVersions)];
            for (int i = 0; i < 4; ++i)
                record[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        }
        cJBRefPtr<cXKMemoryStream> in = k2gfuzz::MemoryInput(record.data(), record.size());
        auto a = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        auto b = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        RoundTrip<cIJBStreamable>(a.Get(), b.Get(), *in);
        return 0;
    }
    cJBRefPtr<cXKMemoryStream> in = k2gfuzz::MemoryInput(data + 1, size - 1);
    if (selector == 1) {
        auto a = Make<cIJBStreamable>(&QHCreateLotIdTable, kJBIID_cIJBStreamable);
        auto b = Make<cIJBStreamable>(&QHCreateLotIdTable, kJBIID_cIJBStreamable);
        RoundTrip<cIJBStreamable>(a.Get(), b.Get(), *in);
    } else if (selector == 2) {
        auto a = Make<cIJBStreamable>(&QHCreateNeighborhoodLot, kJBIID_cIJBStreamable);
        auto b = Make<cIJBStreamable>(&QHCreateNeighborhoodLot, kJBIID_cIJBStreamable);
        RoundTrip<cIJBStreamable>(a.Get(), b.Get(), *in);
    } else {
        auto a = Make<cIJBStreamable>(&QHCreateNeighborhoodDirectory, kJBIID_cIJBStreamable);
        auto b = Make<cIJBStreamable>(&QHCreateNeighborhoodDirectory, kJBIID_cIJBStreamable);
        RoundTrip<cIJBStreamable>(a.Get(), b.Get(), *in);
    }
    return 0;
}
