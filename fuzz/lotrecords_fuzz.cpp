// Lot descriptions: any record of any version reads without crashing and
// grows nothing beyond its bytes; what was read clones, hands out its
// corner heights and writes out again.
//
// Input: the description's record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHLotDescription.h"
#include "simulator/sim/h/QHLotDescriptions.h"

using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (size > 0)
        static_cast<cXKOStream&>(*in).Write(data, static_cast<uint32_t>(size));
    cJBRefPtr<cIJBUnknown> made(QHCreateLotDescription());
    cJBRefPtr<cIQHLotDescription> lot;
    Check(made->QueryInterface(kJBIID_cIQHLotDescription, lot.ReceiveInto()));
    if (!lot->GetStreamableInterface()->Read(*in))
        return 0;
    auto copy = cJBRefPtr<cIQHLotDescription>::Adopt(lot->Clone());
    std::vector<float> heights;
    if (copy->GetCornerHeights(heights))
        Check(heights.size() * 4 <= size);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(copy->GetStreamableInterface()->Write(*out));
    return 0;
}
