// Object definition records: any bytes read without reaching past the
// record; what a read record writes reads back to the same fields and name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/text/h/JBString.h"
#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/sim/h/QHObjectDefinition.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHObjectDefinition> NewDefinition() {
    return k2gfuzz::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
}

std::string Written(cIQHObjectDefinition& definition) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(definition.Write(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

std::string NameOf(cIQHObjectDefinition& definition) {
    cXKString name;
    definition.GetName(name);
    return std::string(name.Data(), name.Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    auto first = NewDefinition();
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(data, size);
    if (!first->Read(*record->GetInputStream()))
        return 0;
    const std::string written = Written(*first);
    auto second = NewDefinition();
    record = k2gfuzz::RecordOf(written.data(), written.size());
    Check(second->Read(*record->GetInputStream()));
    for (int32_t i = 0; i < kQHObjectDefinitionFieldCount; ++i)
        Check(first->GetFieldValue(i) == second->GetFieldValue(i));
    Check(NameOf(*first) == NameOf(*second));
    Check(Written(*second) == written);
    return 0;
}
