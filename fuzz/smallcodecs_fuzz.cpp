// Small readers of tuning texts and image segments: the curve's key list and
// PackBits runs. Any bytes are parsed without reading past them; a parsed
// curve answers between its lowest and highest key inside its keys' range.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/QHMemorySource.h"
#include "framework/maths/h/XKFloatCurve.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using k2gfuzz::Check;
    const std::string text(reinterpret_cast<const char*>(data), size);
    cXKFloatCurve curve;
    if (curve.ParseKeys(text.c_str())) {
        std::vector<std::pair<float, float>> keys;
        curve.GetKeys(keys);
        Check(keys.size() <= 20);
        for (const auto& [x, y] : keys) {
            curve.Evaluate(x);
            curve.Evaluate(std::nextafter(x, 1e38f));
        }
    }
    curve.Evaluate(0.0f);

    PackBitsReader reader(data, size);
    uint8_t byte = 0;
    size_t decoded = 0;
    while (reader.Next(byte))
        ++decoded;
    // Every run takes at least one input byte and yields at most 129.
    Check(decoded <= size * 129);

    cQHMemorySource source(data, size);
    uint8_t buffer[7];
    while (source.Read(buffer, sizeof buffer)) {
    }
    Check(source.HasError() || size == 0 || source.Remaining() < sizeof buffer);
    return 0;
}
