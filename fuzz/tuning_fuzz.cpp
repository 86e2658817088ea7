// Tuning tables, described records and curve texts: any bytes read without
// growing storage from a stored count; a table that was read writes what
// reads back the same; a curve keeps finite points sorted by x.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/SimRecordFuzz.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

using k2gfuzz::Check;

void Table(const uint8_t* data, size_t size) {
    auto table = k2gfuzz::Make<cIQHTuningTable>(&QHCreateTuningTable, kJBIID_cIQHTuningTable);
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(data, size);
    if (!table->Read(*record->GetInputStream()))
        return;
    const std::string written = k2gfuzz::Written(*table);
    auto again = k2gfuzz::Make<cIQHTuningTable>(&QHCreateTuningTable, kJBIID_cIQHTuningTable);
    record = k2gfuzz::RecordOf(written.data(), written.size());
    Check(again->Read(*record->GetInputStream()));
    Check(k2gfuzz::Written(*again) == written);
}

void Described(const uint8_t* data, size_t size) {
    auto described = k2gfuzz::Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(data, size);
    if (!described->Read(*record->GetInputStream()))
        return;
    k2gfuzz::Written(*described);
}

void Curve(const uint8_t* data, size_t size) {
    auto curve = k2gfuzz::Make<cIQHTuningCurve>(&QHCreateTuningCurve, kJBIID_cIQHTuningCurve);
    const std::string text(reinterpret_cast<const char*>(data), size);
    curve->ParseText(text.c_str());
    // Each pair takes at least four characters: "(x;y", the closing
    // parenthesis being optional.
    Check(static_cast<size_t>(curve->GetCount()) <= size / 4);
    float lastX = -INFINITY;
    for (int32_t i = 0; i < curve->GetCount(); ++i) {
        float x = 0, y = 0;
        curve->GetPoint(i, x, y);
        Check(std::isfinite(x) && std::isfinite(y) && x > lastX);
        lastX = x;
    }
    for (float x : {-1e30f, -1.0f, 0.0f, 0.5f, 3.0f, 1e30f})
        curve->Evaluate(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16))
        return 0;
    switch (data[0] % 3) {
    case 0: Table(data + 1, size - 1); break;
    case 1: Described(data + 1, size - 1); break;
    default: Curve(data + 1, size - 1); break;
    }
    return 0;
}
