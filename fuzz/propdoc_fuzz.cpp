// Binary property documents come from files and packages: any bytes must
// give a clean yes or no, and whatever was read must write out again and
// read back as the same properties.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "fuzz/FuzzSupport.h"

using k2gfuzz::Check;

namespace {

cJBPropertySetString* NewSet() {
    auto* set = new cJBPropertySetString();
    set->AddRef();
    return set;
}

// Same names, and values that compare equal (a NaN float equals itself).
bool SameProperties(cXKPropertyHolderBase& a, cXKPropertyHolderBase& b) {
    if (a.Count() != b.Count())
        return false;
    std::string name;
    Any* value = nullptr;
    for (bool more = a.First(&name, &value); more; more = a.Next(&name, &value)) {
        Any* other = b.GetProperty(name.c_str());
        if (!other || value->Compare(*other) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the byte order, as a stream's owner would.
    const bool native = size == 0 || (data[0] & 1) == 0;
    if (size)
        ++data, --size;
    cIQHPropertySetDocument* doc = QHCreatePropertySetBinaryDocument();
    Check(doc != nullptr);
    cJBPropertySetString* set = NewSet();
    {
        cXKMemoryStream in(native);
        in.Write(data, static_cast<uint32_t>(size));
        doc->Read(in, *set, false);
    }
    cXKMemoryStream out(native);
    Check(doc->Write(out, *set, false));
    cJBPropertySetString* back = NewSet();
    Check(doc->Read(out, *back, false));
    Check(SameProperties(*set, *back));
    back->Release();
    set->Release();
    doc->Release();
    return 0;
}
