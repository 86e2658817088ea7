// A neighbourhood's household records: any input reads without crashing
// and grows nothing beyond what its bytes can describe; what was read
// writes out, reads back into a fresh object and writes the same bytes
// again (a history compares the newest 256 records it kept).
//
// Input: byte 0 picks the record; the rest is the record.
//   0  the family (FAMI)
//   1  the family's history (FAMh)

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimObjectFuzz.h"
#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"

namespace {

using k2gfuzz::Check;

// Reads the input with first; on success its written form must read into
// second and write the same bytes again.
template <class I>
void RoundTrip(cIJBUnknown* (*create)(), uint32_t iid, cXKIStream& in) {
    cJBRefPtr<I> first = k2gfuzz::Make<I>(create, iid);
    if (!first->Read(in))
        return;
    const std::string once = k2gfuzz::Written(*first);
    cJBRefPtr<cXKMemoryStream> back = k2gfuzz::MemoryInput(once.data(), once.size());
    cJBRefPtr<I> second = k2gfuzz::Make<I>(create, iid);
    Check(second->Read(*back));
    Check(k2gfuzz::Written(*second) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    cJBRefPtr<cXKMemoryStream> in = k2gfuzz::MemoryInput(data + 1, size - 1);
    switch (data[0]) {
        case 0:
            RoundTrip<cIQHFamily>(&QHCreateFamily, kJBIID_cIQHFamily, *in);
            break;
        case 1:
            RoundTrip<cIQHFamilyHistory>(&QHCreateFamilyHistory, kJBIID_cIQHFamilyHistory, *in);
            break;
        default:
            break;
    }
    return 0;
}
