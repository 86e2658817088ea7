// Object definition records: any bytes read without reaching past the
// record; the name survives a round trip, and after the first one writing
// and reading back changes nothing.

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
    // A definition keeps the version it was read in among its fields, and
    // the writer always writes the newest layout; so the first round trip
    // may move those fields, and every later one must change nothing.
    const std::string written = Written(*first);
    auto second = NewDefinition();
    record = k2gfuzz::RecordOf(written.data(), written.size());
    Check(second->Read(*record->GetInputStream()));
    Check(NameOf(*first) == NameOf(*second));
    const std::string rewritten = Written(*second);
    auto third = NewDefinition();
    record = k2gfuzz::RecordOf(rewritten.data(), rewritten.size());
    Check(third->Read(*record->GetInputStream()));
    for (int32_t i = 0; i < kQHObjectDefinitionFieldCount; ++i)
        Check(second->GetFieldValue(i) == third->GetFieldValue(i));
    Check(NameOf(*second) == NameOf(*third));
    Check(Written(*third) == rewritten);
    return 0;
}
