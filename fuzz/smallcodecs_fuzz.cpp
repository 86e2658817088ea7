// Small readers of tuning texts, image segments and saved lots: the curve's
// key list, PackBits runs and the id remap table. Any bytes are parsed
// without reading past them; a remap table that reads resolves every id it
// holds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/QHMemorySource.h"
#include "framework/maths/h/XKFloatCurve.h"
#include "framework/io/h/XKStream.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHIdRemapTable.h"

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

    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    stream->Write(data, static_cast<uint32_t>(size));
    cJBRefPtr<cQHIdRemapTable> table(new cQHIdRemapTable);
    if (table->Read(*static_cast<cXKIStream*>(stream.Get()))) {
        Check(table->GetPairs().size() * 8 <= size);
        for (const cQHIdRemapTable::sPair& pair : table->GetPairs())
            table->Resolve(pair.from);
    }
    return 0;
}
