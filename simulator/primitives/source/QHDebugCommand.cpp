#include "simulator/primitives/h/QHDebugCommand.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int64_t kMaxWidth = 1000000;

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

int64_t ReadCount(const char* text, std::size_t length, std::size_t& at) {
    int64_t value = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        if (value <= kMaxWidth)
            value = value * 10 + (text[at] - '0');
        ++at;
    }
    return value;
}

}  // namespace

std::string QHFormatDebugCommand(const char* text, std::size_t length, const int32_t values[4]) {
    std::string out;
    int32_t used = 0;
    std::size_t at = 0;
    while (at < length) {
        if (text[at] != '%') {
            out.push_back(text[at++]);
            continue;
        }
        const std::size_t start = at++;
        if (at < length && text[at] == '%') {
            out.push_back('%');
            ++at;
            continue;
        }
        std::string flags;
        while (at < length && IsFlag(text[at]))
            flags.push_back(text[at++]);
        const bool hasWidth = at < length && text[at] >= '0' && text[at] <= '9';
        const int64_t width = ReadCount(text, length, at);
        bool hasPrecision = false;
        int64_t precision = 0;
        if (at < length && text[at] == '.') {
            ++at;
            hasPrecision = true;
            precision = ReadCount(text, length, at);
        }
        while (at < length && (text[at] == 'h' || text[at] == 'l'))
            ++at;
        if (at >= length) {
            out.append(text + start, length - start);
            break;
        }
        const char conversion = text[at++];
        const bool known = conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' ||
                           conversion == 'X' || conversion == 'o' || conversion == 'c';
        if (!known || used >= 4 || width > kMaxWidth || precision > kMaxWidth) {
            out.append(text + start, at - start);
            continue;
        }
        const int32_t value = values[used++];
        if (conversion == 'c') {
            const auto byte = static_cast<char>(value & 0xFF);
            if (byte != 0)
                out.push_back(byte);
            continue;
        }
        // The format handed to snprintf is rebuilt from the checked pieces.
        std::string format = "%" + flags;
        if (hasWidth)
            format += std::to_string(width);
        if (hasPrecision)
            format += "." + std::to_string(precision);
        format.push_back(conversion);
        std::vector<char> buffer(static_cast<std::size_t>(width + precision) + 32);
        int written;
        if (conversion == 'd' || conversion == 'i')
            written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
        else
            written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<uint32_t>(value));
        if (written > 0)
            out.append(buffer.data(), std::min(static_cast<std::size_t>(written), buffer.size() - 1));
    }
    return out;
}

std::string QHQuoteCheatLabel(const std::string& label) {
    std::string out;
    for (const char c : label) {
        if (c == '"')
            out.push_back('\'');
        else if (c == '\r' || c == '\n' || c == '#')
            out.push_back(' ');
        else if (c == '$')
            out += "$$";
        else
            out.push_back(c);
    }
    return out;
}
