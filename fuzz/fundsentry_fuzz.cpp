// Funds history entries: any record reads without crashing; what was read
// merges into a second entry and writes out as a whole record.
//
// Input: the entry's record.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/sim/h/QHBusiness.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHFundsHistoryEntry> NewEntry() {
    cJBRefPtr<cIJBUnknown> made(QHCreateFundsHistoryEntry());
    cJBRefPtr<cIQHFundsHistoryEntry> entry;
    Check(made->QueryInterface(kJBIID_cIQHFundsHistoryEntry, entry.ReceiveInto()));
    return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (size > 0)
        static_cast<cXKOStream&>(*in).Write(data, static_cast<uint32_t>(size));
    auto entry = NewEntry();
    cJBRefPtr<cIJBStreamable> stream;
    Check(entry->QueryInterface(kJBIID_cIJBStreamable, stream.ReceiveInto()));
    if (!stream->Read(*in))
        return 0;
    auto total = NewEntry();
    total->MergeFrom(entry.Get());
    for (int32_t i = 0; i < 10; ++i)
        Check(total->GetAmount(i) == entry->GetAmount(i));
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(stream->Write(*out) && out->GetSize() == 68);
    return 0;
}
