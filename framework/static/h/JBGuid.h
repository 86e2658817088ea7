#pragma once
// 128-bit ids as content files and the user interface carry them: four
// 32-bit words in memory order, written as 8-4-4-4-12 lower-case hex digits.

#include <cstdint>
#include <string>

struct JBGuid {
    uint32_t words[4];
};
static_assert(sizeof(JBGuid) == 16);

// Reads the hex digits of text in groups of eight, skipping '-', '{' and
// '}'; each complete group becomes the next word, w0 first, at most four.
// Words no complete group reaches are 0. A null text gives the null GUID.
// Returns out.
JBGuid& ParseGuidString(JBGuid& out, const char* text);
// out = the 36-character lower-case text of guid.
void FormatGuidString(const JBGuid& guid, std::string& out);
// The same all-zero GUID on every call.
const JBGuid* GetNullGuid();
// True when any of the 16 bytes differs.
bool GuidsDiffer(const JBGuid& a, const JBGuid& b);
