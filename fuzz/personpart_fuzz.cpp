// The person's saved state after its object part: any bytes load at a data
// version without growing beyond what the input holds; a person that loaded
// saves the newest layout, which loads and saves again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimObjectFuzz.h"
#include "simulator/people/h/QHPerson.h"

namespace {

constexpr int32_t kVersions[] = {3, 11, 43, 62, 114, 155, 169, 181, 195};
// Where the nine decay rates (person data 93-101) stand in a saved part:
// after the marker, the format, the two motive arrays and data 0-92.
constexpr size_t kRatesAt = 4 + 4 + 64 + 64 + 93 * 2;
constexpr size_t kRatesBytes = 9 * 2;

std::string Saved(cQHPerson& person) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    k2gfuzz::Check(person.SavePersonPart(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    // The object part is not read: the person part stands alone.
    cJBRefPtr<cQHPerson> person(QHCreatePerson(nullptr, nullptr));
    if (!person->LoadPersonPart(*k2gfuzz::MemoryInput(data + 1, size - 1), version))
        return 0;
    k2gfuzz::Check(static_cast<size_t>(person->GetQueueCount() + person->GetPendingCount() +
                                       person->SuspendedCount()) <= size);
    const std::string bytes = Saved(*person);
    cJBRefPtr<cQHPerson> again(QHCreatePerson(nullptr, nullptr));
    k2gfuzz::Check(again->LoadPersonPart(*k2gfuzz::MemoryInput(bytes.data(), bytes.size()), 195));
    std::string resaved = Saved(*again);
    // A load gives rates that are all 0 their defaults: the only change a
    // second load may make.
    k2gfuzz::Check(resaved.size() == bytes.size() && bytes.size() >= kRatesAt + kRatesBytes);
    if (bytes.compare(kRatesAt, kRatesBytes, std::string(kRatesBytes, '\0')) == 0)
        resaved.replace(kRatesAt, kRatesBytes, bytes, kRatesAt, kRatesBytes);
    k2gfuzz::Check(resaved == bytes);
    return 0;
}
