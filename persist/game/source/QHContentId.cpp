#include "persist/game/h/QHContentId.h"

#include <cstdio>
#include <cstring>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

std::string ContentIdText(const cQHContentId& id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", id.words[0], id.words[1], id.words[2], id.words[3]);
    return text;
}

void FormatContentId(const cQHContentId& id, cIJBString& out, bool bare) {
    std::string text = ContentIdText(id);
    if (!bare)
        text += ".kyns";
    out.SetCStr(text.c_str());
}

namespace {

uint32_t ParseHexGroup(const char* p, std::size_t n) {
    if (n >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        n -= 2;
    }
    uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = HexDigitValue(p[i]);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return value;
}

}  // namespace

cQHContentId ParseContentIdFromEnd(const char* text, std::size_t length) {
    cQHContentId id;
    if (!text)
        return id;
    std::size_t end = length;
    for (int word = 3; word >= 0 && end > 0; --word) {
        const std::size_t start = end >= 8 ? end - 8 : 0;
        id.words[word] = ParseHexGroup(text + start, end - start);
        end = start;
    }
    return id;
}
