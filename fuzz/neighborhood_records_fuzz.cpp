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
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHObjectType> NewType(uint32_t guid) {
    cJBRefPtr<cIJBUnknown> madeDefinition(QHCreateObjectDefinition());
    cJBRefPtr<cIQHObjectDefinition> definition;
    Check(madeDefinition->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
    cJBRefPtr<cIQHObjectType> type;
    Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
    type->SetDefinition(definition.Get());
    return type;
}

struct sWorld {
    sWorld() {
        world = this;
        for (uint32_t guid : {0x11223344u, 0x0EAA2454u, 0xAFE3C527u})
            folder->Add(NewType(guid).Get());
        sQHVMComponents components;
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(world->folder.Get()); };
        QHSetVMComponents(components);
    }
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    static inline sWorld* world = nullptr;
};

cJBRefPtr<cXKMemoryStream> Input(const uint8_t* data, size_t size) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (size > 0)
        static_cast<cXKOStream&>(*in).Write(data, static_cast<uint32_t>(size));
    return in;
}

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
    cJBRefPtr<cXKMemoryStream> back = Input(once.data(), once.size());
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
    if (!sWorld::world)
        new sWorld;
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
        cJBRefPtr<cXKMemoryStream> in = Input(record.data(), record.size());
        auto a = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        auto b = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        RoundTrip<cIJBStreamable>(a.Get(), b.Get(), *in);
        return 0;
    }
    cJBRefPtr<cXKMemoryStream> in = Input(data + 1, size - 1);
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
