// Text from files, packages and the network reaches the number readers, the
// code-page converters and the field splitter: any byte string must be read
// without faults, conversions must keep their counts inside the buffers, and
// well-formed UTF-8 must come back unchanged from a trip through UTF-16.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Only code points of Unicode proper survive a trip through UTF-16 exactly.
bool IsUnicodeUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF8)
            return false;
        if (c == 0xF4 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x90)
            return false;
        if (c >= 0xF5)
            return false;
        if (c == 0xED && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
            return false;  // an encoded surrogate pair would be joined on the way back
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* z = text.c_str();  // stops at the first zero byte
    const uint32_t n = static_cast<uint32_t>(size);

    (void)StrToInt64(z);
    (void)StrToUInt32(z);
    (void)ParseHexUInt64(z);
    (void)StrToDoubleCrt(z);
    const char* end = nullptr;
    (void)ParseDouble(z, &end);
    Check(end >= z && end <= z + std::strlen(z));

    const double value = StrToDoubleCrt(z);
    char number[64];
    FormatDoubleFixed(value, number, sizeof(number), size > 0 ? data[0] % 40 : 6);
    Check(std::strlen(number) < sizeof(number));
    FormatDoubleGeneral(value, number, sizeof(number), size > 1 ? data[1] % 20 : 6);
    Check(std::strlen(number) < sizeof(number));

    // UTF-8 to UTF-16 and back.
    std::vector<char16_t> wide(2 * size + 1);
    uint32_t produced = static_cast<uint32_t>(wide.size());
    const uint32_t consumed = ConvertCodePage(data, n, 8, wide.data(), produced, 16);
    Check(consumed <= n && produced <= wide.size());
    std::vector<char> narrow(3 * static_cast<std::size_t>(produced) + 1);
    uint32_t back = static_cast<uint32_t>(narrow.size());
    Check(ConvertCodePage(wide.data(), produced, 16, narrow.data(), back, 8) == produced);
    if (IsValidUtf8(data, n) && IsUnicodeUtf8(text)) {
        Check(consumed == n);
        Check(std::string(narrow.data(), back) == text);
    }

    // Stepping through the text one character at a time always advances.
    for (int codePage : {8, 932, 0}) {
        uint32_t pos = 0;
        while (pos < n) {
            uint32_t available = n - pos;
            const char16_t c = DecodeCharAt(data + pos, available, codePage);
            const uint32_t step = c < 127 && data[pos] < 127 ? 1 : available;
            Check(step >= 1 && step <= n - pos);
            pos += step;
        }
        Check(CharsToBytesInCodePage(data, n, codePage, n) <= n);
        Check(CountCharsInCodePage(data, n, codePage) <= n);
    }

    cXKString fields[8];
    uint32_t count = 8;
    SplitQuotedFields(text.data(), n, size > 0 ? static_cast<char>(data[0] % 2 ? ',' : ' ') : ',', fields, count);
    Check(count <= 8);
    return 0;
}
