#include "framework/static/h/JBTextTokenNames.h"

#include <cstdint>
#include <limits>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads ":<digits>" at pos; on success stores the number and moves pos.
bool ReadNumber(std::string_view text, uint32_t& pos, int32_t& number) {
    if (pos + 1 >= text.size() || text[pos] != ':' || !IsDigit(text[pos + 1]))
        return false;
    int64_t value = 0;
    uint32_t at = pos + 1;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();
    }
    number = static_cast<int32_t>(value);
    pos = at;
    return true;
}

}  // namespace

int32_t FindTextToken(std::string_view text, std::string_view token, uint32_t start) {
    if (token.empty() || start > text.size() || text.size() - start < token.size())
        return -1;
    const std::size_t last = text.size() - token.size();
    for (std::size_t at = start; at <= last; ++at) {
        std::size_t i = 0;
        while (i < token.size() && FoldAscii(text[at + i]) == FoldAscii(token[i]))
            ++i;
        if (i == token.size())
            return static_cast<int32_t>(at);
    }
    return -1;
}

sJBTokenArguments ReadTokenArguments(std::string_view text, uint32_t tokenEnd) {
    sJBTokenArguments args;
    uint32_t pos = tokenEnd < text.size() ? tokenEnd : static_cast<uint32_t>(text.size());
    if (ReadNumber(text, pos, args.first))
        ReadNumber(text, pos, args.second);
    args.end = pos;
    return args;
}
