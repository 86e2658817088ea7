// Variants are read from settings files, scripts and markup attributes: any
// text must read into every kind, and convert and print, without faults.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // The first bytes choose the type code, the element count (kept small:
    // the count is the caller's, not the text's) and the separator.
    const uint16_t kind = data[0] % 18;
    const uint16_t type = (data[0] & 0x80) ? static_cast<uint16_t>(kJBVarArray | (kind % 16)) : kind;
    const uint32_t count = data[1] % 8;
    const char separator = static_cast<char>(data[2]);
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    cJBVariant v;
    const bool ok = v.SetValFromText(text.c_str(), type, count, separator);
    k2gfuzz::Check(ok || v.IsEmpty());
    if (ok && (type & kJBVarArray) && type != kJBVarString)
        k2gfuzz::Check(v.GetType() == type && (count == 0 || v.GetCount() == count || v.GetCount() == 0));

    cXKString out;
    v.GetValString(out, 3, ',');
    // A copy is equal, except where the kind never compares equal (raw data)
    // or may hold a NaN.
    cJBVariant copy(v);
    k2gfuzz::Check(copy.Equals(v) || v.GetType() == kJBVarRawData || v.GetType() == kJBVarFloat32 ||
                   v.GetType() == kJBVarFloat64);
    (void)copy.GetValUint64();
    (void)copy.GetValSint8();
    (void)copy.GetValFloat32();
    (void)copy.GetValVoidPtr();
    (void)copy.GetValBool();
    return 0;
}
