// The neighbourhood's person records: the first byte picks the reader
// (exchange manifest, exchange id map read into a filled map, person
// description with its format and data version from the input, family tree,
// relation set, person property table); the rest is the record. No crash, no allocation beyond the input's size, and what was
// read writes what reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHFamilyTree.h"
#include "simulator/sim/h/QHPersonPropertyTable.h"
#include "simulator/sim/h/QHPersonRecords.h"

namespace {

using k2gfuzz::Check;

template <class I>
void RoundTrip(cIJBUnknown* (*create)(), uint32_t iid, const std::string& bytes, bool filled) {
    auto object = k2gfuzz::Make<I>(create, iid);
    auto streamable = k2gfuzz::Make<cIJBStreamable>(create, kJBIID_cIJBStreamable);
    cJBRefPtr<cIJBStreamable> target;
    Check(object->QueryInterface(kJBIID_cIJBStreamable, target.ReceiveInto()));
    if (filled) {
        cJBRefPtr<cXKMemoryStream> seed(new cXKMemoryStream);
        const uint32_t words[] = {2, 2, 1, 10, 5, 50};
        static_cast<cXKOStream&>(*seed).Write(words, sizeof words);
        Check(target->Read(*seed));
    }
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(bytes.data(), bytes.size());
    if (!target->Read(*record->GetInputStream()))
        return;
    const std::string written = k2gfuzz::Written(*target);
    cJBRefPtr<cIQHMemoryRecord> back = k2gfuzz::RecordOf(written.data(), written.size());
    Check(streamable->Read(*back->GetInputStream()));
    Check(k2gfuzz::Written(*streamable) == written);
}

void Description(const std::string& rest) {
    // Format and data version come from the input's first two bytes.
    if (rest.size() < 2)
        return;
    const uint32_t format = static_cast<uint8_t>(rest[0]);
    const uint32_t version = static_cast<uint8_t>(rest[1]) % 48;
    std::string bytes(reinterpret_cast<const char*>(&format), 4);
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    bytes += rest.substr(2);
    auto d = k2gfuzz::Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(bytes.data(), bytes.size());
    if (!d->Read(*record->GetInputStream()))
        return;
    const std::string written = k2gfuzz::Written(*d);
    auto again = k2gfuzz::Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
    cJBRefPtr<cIQHMemoryRecord> back = k2gfuzz::RecordOf(written.data(), written.size());
    Check(again->Read(*back->GetInputStream()));
    for (int32_t i = 0; i < kQHPersonDataWordCount; ++i)
        Check(again->GetData(i) == d->GetData(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        RoundTrip<cIQHExchangeManifest>(&QHCreateExchangeManifest, kJBIID_cIQHExchangeManifest, rest, false);
        break;
    case 1:
        RoundTrip<cIQHExchangeIdMap>(&QHCreateExchangeIdMap, kJBIID_cIQHExchangeIdMap, rest, true);
        break;
    case 2:
        Description(rest);
        break;
    case 3:
        RoundTrip<cIQHFamilyTree>(&QHCreateFamilyTree, kJBIID_cIQHFamilyTree, rest, false);
        break;
    case 4:
        RoundTrip<cIQHFamilyTreeEntry>(&QHCreateFamilyTreeEntry, kJBIID_cIQHFamilyTreeEntry, rest, false);
        break;
    default: {
        // Without the persistence system no set can be fetched: the keys'
        // count is checked and the read stops.
        auto table = k2gfuzz::Make<cIQHPersonPropertyTable>(&QHCreatePersonPropertyTable,
                                                            kJBIID_cIQHPersonPropertyTable);
        cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(rest.data(), rest.size());
        table->Read(*record->GetInputStream());
        Check(table->GetCount() == 0);
        break;
    }
    }
    return 0;
}
