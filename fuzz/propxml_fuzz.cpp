// Property XML comes from files the user can edit: any text must give a
// clean yes or no, and whatever was read must write out again and read back
// with the same names and types.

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

// Values are compared by type only: a float goes through ten fraction digits.
bool SameNamesAndTypes(cXKPropertyHolderBase& a, cXKPropertyHolderBase& b) {
    if (a.Count() != b.Count())
        return false;
    std::string name;
    Any* value = nullptr;
    for (bool more = a.First(&name, &value); more; more = a.Next(&name, &value)) {
        Any* other = b.GetProperty(name.c_str());
        if (!other || other->GetTypeId() != value->GetTypeId())
            return false;
    }
    return true;
}

bool Printable(const std::string& text, bool lineBreaks) {
    for (unsigned char c : text)
        if ((c < 0x20 || c >= 0x7F) && !(lineBreaks && (c == '\n' || c == '\t')))
            return false;
    return true;
}

// Names are attribute values, where XML turns line breaks and tabs into
// spaces; strings and set elements are element text, which keeps them.
bool PlainSet(cXKPropertyHolderBase& set) {
    std::string name;
    Any* value = nullptr;
    for (bool more = set.First(&name, &value); more; more = set.Next(&name, &value)) {
        if (!Printable(name, false))
            return false;
        if (value->GetTypeId() == AnyString::kTypeId && !Printable(static_cast<AnyString*>(value)->CStr(), true))
            return false;
        if (value->GetTypeId() == AnyStringSet::kTypeId)
            for (const std::string& s : static_cast<AnyStringSet*>(value)->Strings())
                if (!Printable(s, true))
                    return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIQHPropertySetDocument* doc = QHCreatePropertySetXMLDocument();
    Check(doc != nullptr);
    cJBPropertySetString* set = NewSet();
    {
        cXKMemoryStream in;
        in.Write(data, static_cast<uint32_t>(size));
        doc->Read(in, *set, false);
    }
    cXKMemoryStream out;
    Check(doc->Write(out, *set, false));
    cJBPropertySetString* back = NewSet();
    const bool read = doc->Read(out, *back, false);
    // Names and values of plain text always come back.
    if (PlainSet(*set)) {
        Check(read);
        Check(SameNamesAndTypes(*set, *back));
    }
    back->Release();
    set->Release();
    doc->Release();
    return 0;
}
