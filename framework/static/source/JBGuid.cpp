#include "framework/static/h/JBGuid.h"

#include <cstdio>
#include <cstring>

#include "framework/text/h/JBTextUtils.h"

JBGuid& ParseGuidString(JBGuid& out, const char* text) {
    // Built locally and copied at the end, so the call is reentrant and out
    // may be read while text is parsed.
    JBGuid result{};
    if (text) {
        char group[9] = {};
        int length = 0;
        int word = 0;
        for (const char* p = text; *p && word < 4; ++p) {
            if (*p == '-' || *p == '{' || *p == '}')
                continue;
            group[length++] = *p;
            if (length == 8) {
                result.words[word++] = ParseHexUInt32(group);
                length = 0;
            }
        }
    }
    out = result;
    return out;
}

void FormatGuidString(const JBGuid& guid, std::string& out) {
    char buffer[40];
    const uint32_t* w = guid.words;
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%04x-%04x%08x", static_cast<unsigned>(w[0]),
                  static_cast<unsigned>(w[1] >> 16), static_cast<unsigned>(w[1] & 0xFFFF),
                  static_cast<unsigned>(w[2] >> 16), static_cast<unsigned>(w[2] & 0xFFFF),
                  static_cast<unsigned>(w[3]));
    out.assign(buffer, 36);
}

const JBGuid* GetNullGuid() {
    static constexpr JBGuid kNull{};
    return &kNull;
}

bool GuidsDiffer(const JBGuid& a, const JBGuid& b) {
    return std::memcmp(&a, &b, sizeof(JBGuid)) != 0;
}
