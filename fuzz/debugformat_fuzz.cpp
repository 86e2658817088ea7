// The debug window's command text comes from packages and is filled with
// four values: any text must give a bounded line and no sanitizer report.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "simulator/primitives/h/QHDebugCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16)
        return 0;
    int32_t values[4];
    std::memcpy(values, data, sizeof values);
    const std::string line =
        QHFormatDebugCommand(reinterpret_cast<const char*>(data + 16), size - 16, values);
    // Four conversions of at most a million characters each, plus the text.
    k2gfuzz::Check(line.size() <= size + 4 * 2000100);
    const std::string quoted = QHQuoteCheatLabel(std::string(reinterpret_cast<const char*>(data), size));
    k2gfuzz::Check(quoted.find('"') == std::string::npos && quoted.find('\n') == std::string::npos);
    return 0;
}
