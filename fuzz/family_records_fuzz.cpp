// The stored records of a neighbourhood's households and people: any record
// reads without crashing or reading past its bytes, and what was read
// writes out and reads back the same.
//
// Input: a selector byte, then the record. Selectors: 0 the family (FAMI),
// 1 the family's history (FAMh; a history compares the newest 256 records
// it kept), 2 the house record, 3
// the house record through the record stream (old records keep their name
// there), 4 the business record (the next byte picks its version 0 to 4,
// written before the rest), 5 the neighbour registry's record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "simulator/neighborhood/h/QHBusinessInfo.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"
#include "simulator/neighborhood/h/QHHouse.h"
#include "simulator/neighborhood/h/QHNeighborRegistry.h"

namespace {

using k2gfuzz::Check;
using k2gfuzz::Make;
using k2gfuzz::RecordOf;
using k2gfuzz::Written;

cJBRefPtr<cXKMemoryStream> StreamOf(const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (!bytes.empty())
        static_cast<cXKOStream&>(*in).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return in;
}

// A record that read writes out, reads back and writes the same bytes.
void CheckRoundTrip(cIJBStreamable& read, cIJBStreamable& fresh) {
    const std::string once = Written(read);
    Check(fresh.Read(*StreamOf(once)));
    Check(Written(fresh) == once);
}

// A family or its history: what reads must round-trip.
template <class I>
void Household(cIJBUnknown* (*create)(), uint32_t iid, const uint8_t* data, size_t size) {
    auto record = Make<I>(create, iid);
    if (!record->Read(*StreamOf(std::string(reinterpret_cast<const char*>(data), size))))
        return;
    auto back = Make<I>(create, iid);
    CheckRoundTrip(*record, *back);
}

void House(const uint8_t* data, size_t size, bool throughRecord) {
    auto house = Make<cIQHHouse>(&QHCreateHouse, kJBIID_cIQHHouse);
    bool ok = false;
    if (throughRecord) {
        cJBRefPtr<cIQHMemoryRecord> record = RecordOf(data, size);
        ok = house->Read(*record->GetInputStream());
    } else {
        ok = house->Read(*StreamOf(std::string(reinterpret_cast<const char*>(data), size)));
    }
    if (!ok)
        return;
    auto back = Make<cIQHHouse>(&QHCreateHouse, kJBIID_cIQHHouse);
    CheckRoundTrip(*house, *back);
    Check(std::string(back->GetName().CStr()) == house->GetName().CStr());
}

cIJBStreamable& Streamable(cIQHBusinessInfo* record) {
    cIJBStreamable* s = nullptr;
    Check(record->QueryInterface(kJBIID_cIJBStreamable, reinterpret_cast<void**>(&s)) && s);
    s->Release();
    return *s;
}

void Business(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const uint32_t version = data[0] % 5;
    std::string bytes(reinterpret_cast<const char*>(&version), 4);
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    auto record = Make<cIQHBusinessInfo>(&QHCreateBusinessInfo, kJBIID_cIQHBusinessInfo);
    if (!Streamable(record.Get()).Read(*StreamOf(bytes)))
        return;
    Check(record->IsDirty() == 0);
    Check(record->GetPeriodCount() >= 0);
    auto back = Make<cIQHBusinessInfo>(&QHCreateBusinessInfo, kJBIID_cIQHBusinessInfo);
    CheckRoundTrip(Streamable(record.Get()), Streamable(back.Get()));
    Check(back->GetTotal(2, kQHAllPeriods) == record->GetTotal(2, kQHAllPeriods));
}

void Registry(const uint8_t* data, size_t size) {
    auto registry = Make<cIQHNeighborRegistry>(&QHCreateNeighborRegistry, kJBIID_cIQHNeighborRegistry);
    if (!registry->Read(*StreamOf(std::string(reinterpret_cast<const char*>(data), size))))
        return;
    Check(registry->GetLastRecordId() == 0);
    auto back = Make<cIQHNeighborRegistry>(&QHCreateNeighborRegistry, kJBIID_cIQHNeighborRegistry);
    CheckRoundTrip(*registry, *back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192)
        return 0;
    const uint8_t* record = data + 1;
    const size_t length = size - 1;
    switch (data[0]) {
    case 0: Household<cIQHFamily>(&QHCreateFamily, kJBIID_cIQHFamily, record, length); break;
    case 1: Household<cIQHFamilyHistory>(&QHCreateFamilyHistory, kJBIID_cIQHFamilyHistory, record, length); break;
    case 2: House(record, length, false); break;
    case 3: House(record, length, true); break;
    case 4: Business(record, length); break;
    case 5: Registry(record, length); break;
    default: break;
    }
    return 0;
}
