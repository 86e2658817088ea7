// Interaction records: any bytes read at an older data version without
// growing beyond what the input holds; a record that was read writes the
// newest layout, which reads back to the same fields.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimObjectFuzz.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/people/h/QHInteraction.h"

namespace {

constexpr int32_t kVersions[] = {59, 61, 62, 111, 124, 151, 187};

std::string Written(cIQHInteraction& x) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    k2gfuzz::Check(x.Write(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    auto x = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    auto in = k2gfuzz::MemoryInput(data + 1, size - 1);
    bool read = false;
    {
        cQHVersionScope scope(static_cast<cXKIStream&>(*in), version);
        read = x->Read(*in);
    }
    k2gfuzz::Check(x->GetLabel().Length() <= size);
    if (!read)
        return 0;
    const std::string bytes = Written(*x);
    auto y = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    auto again = k2gfuzz::MemoryInput(bytes.data(), bytes.size());
    cQHVersionScope scope(static_cast<cXKIStream&>(*again), 195);
    k2gfuzz::Check(y->Read(*again));
    k2gfuzz::Check(Written(*y) == bytes);
    return 0;
}
