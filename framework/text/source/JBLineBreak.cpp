#include "framework/text/h/JBLineBreak.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "framework/text/h/JBTextUtils.h"

namespace {

// Sorted, so membership is a binary search; built at compile time, so there
// is nothing to construct on first use and any thread may ask.
constexpr std::array<char16_t, 197> kNoBreakBefore = {
    0x0021, 0x0025, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00A8, 0x00B0, 0x00B1, 0x00B7, 0x00F7, 0x02C7, 0x02C9, 0x02CD, 0x0394, 0x039B,
    0x2015, 0x2016, 0x2019, 0x201D, 0x2025, 0x2026, 0x2027, 0x2030, 0x2032, 0x2033,
    0x203B, 0x2103, 0x2190, 0x2191, 0x2192, 0x2196, 0x2197, 0x2198, 0x2199, 0x221F,
    0x2220, 0x2225, 0x222B, 0x2234, 0x2235, 0x2236, 0x2252, 0x2266, 0x2267, 0x2295,
    0x2299, 0x22BF, 0x2502, 0x250C, 0x2514, 0x2518, 0x2524, 0x252C, 0x253C, 0x2551,
    0x2552, 0x2553, 0x2554, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x2561,
    0x2562, 0x2563, 0x2565, 0x2566, 0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2570,
    0x2595, 0x25CB, 0x25CF, 0x25E2, 0x25E3, 0x25E4, 0x25E5, 0x2606, 0x2640, 0x2642,
    0x3001, 0x3002, 0x3003, 0x3005, 0x3008, 0x3009, 0x300A, 0x300B, 0x300D, 0x300F,
    0x3011, 0x3015, 0x3017, 0x301D, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063,
    0x3083, 0x3085, 0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6,
    0x30FB, 0x30FC, 0x30FD, 0x30FE, 0x311D, 0x3121, 0x3124, 0xFE31, 0xFE33, 0xFE34,
    0xFE35, 0xFE36, 0xFE37, 0xFE38, 0xFE3D, 0xFE3E, 0xFE3F, 0xFE40, 0xFE4B, 0xFE50,
    0xFE51, 0xFE52, 0xFE54, 0xFE56, 0xFE59, 0xFE5A, 0xFE5B, 0xFE5C, 0xFE5F, 0xFE60,
    0xFE62, 0xFE64, 0xFE65, 0xFE69, 0xFE6A, 0xFE6B, 0xFF01, 0xFF02, 0xFF05, 0xFF07,
    0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF40, 0xFF5C, 0xFF5D,
    0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C,
    0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};

constexpr std::array<char16_t, 28> kNoBreakAfter = {
    0x0024, 0x0028, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5, 0x2018, 0x201C, 0x2035,
    0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x301D, 0xFE5B, 0xFE5D,
    0xFF04, 0xFF08, 0xFF3A, 0xFF3B, 0xFF5B, 0xFF62, 0xFFE1, 0xFFE5,
};

static_assert(std::is_sorted(kNoBreakBefore.begin(), kNoBreakBefore.end()));
static_assert(std::is_sorted(kNoBreakAfter.begin(), kNoBreakAfter.end()));

template <std::size_t N>
bool Contains(const std::array<char16_t, N>& set, char16_t unit) {
    return std::binary_search(set.begin(), set.end(), unit);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool IsBreakingIdeograph(char16_t u) { return IsIdeographic(u) && !IsHangul(u); }

int ResolveCodePage(int codePage) {
    if (codePage == kJBCodePageAnsi)
        return GetAnsiCodePage();
    if (codePage == kJBCodePageFramework)
        return kJBCodePageUtf8;
    return codePage;
}

// Decodes one character of UTF-8 text; size receives its bytes.
char16_t DecodeUtf8At(const unsigned char* p, uint32_t available, uint32_t& size) {
    uint32_t used = available;
    const char16_t unit = DecodeCharAt(p, used, kJBCodePageUtf8);
    // A single byte below 127 leaves the count as it was.
    size = p[0] < 127 ? 1 : used;
    return unit;
}

}  // namespace

bool MayStartLine(char16_t unit) { return !Contains(kNoBreakBefore, unit); }

bool MayEndLine(char16_t unit) { return !Contains(kNoBreakAfter, unit); }

bool IsLineTerminator(char16_t unit) {
    return unit == 0x000A || unit == 0x000D || unit == 0x0085 || unit == 0x2028 ||
           unit == 0x2029;
}

bool IsBreakSpace(char16_t unit) {
    if (unit <= 0x0020)
        return unit != 0x000A && unit != 0x000D;
    switch (unit) {
    case 0x0082:
    case 0x3000:
    case 0x002D:
    case 0x2010:
    case 0x203E:
    case 0x301C:
    case 0xFE31:
    case 0xFE32:
    case 0xFE58:
        return true;
    default:
        return (unit >= 0x2002 && unit <= 0x200B) || (unit >= 0x2012 && unit <= 0x2015);
    }
}

bool IsIdeographic(char16_t unit) {
    return (unit >= 0x2E80 && unit <= 0xE000) || (unit >= 0xF900 && unit <= 0xFAFF) ||
           (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF10 && unit <= 0xFFEE);
}

bool IsHangul(char16_t unit) {
    return (unit >= 0x3130 && unit <= 0x318F) || (unit >= 0xAC00 && unit <= 0xD7A3);
}

bool IsThaiCharacter(char16_t unit) { return unit >= 0x0E00 && unit <= 0x0E7F; }

uint32_t FindLineBreak(const char16_t* text, uint32_t n) {
    if (n == 0 || !text)
        return 0;
    char16_t previous = text[0];
    uint32_t result = 1;
    for (uint32_t i = 1; i < n; ++i) {
        const char16_t current = text[i];
        // The Thai repetition mark ends a word.
        if (previous == 0x0E46)
            return result;
        // The two halves of a surrogate pair are one character.
        const bool pair = IsHighSurrogate(previous) && IsLowSurrogate(current);
        if (!pair) {
            if (IsLineTerminator(previous) || IsLineTerminator(current))
                return result;
            if (MayStartLine(current) && MayEndLine(previous)) {
                if (IsBreakingIdeograph(previous) || IsBreakingIdeograph(current))
                    return result;
                if (IsBreakSpace(previous) && !IsBreakSpace(current))
                    return result;
            }
        }
        ++result;
        previous = current;
    }
    return n;
}

int ThaiCharClass(char16_t u) {
    if (u < 0x0E01 || u > 0x0E5B)
        return 0;
    if (u == 0x0E24 || u == 0x0E26)
        return 5;
    if (u == 0x0E2F || u == 0x0E3F || u == 0x0E46 || u == 0x0E4F || u == 0x0E5A || u == 0x0E5B)
        return 17;
    if (u <= 0x0E2E)
        return 1;  // consonants
    if (u >= 0x0E40 && u <= 0x0E44)
        return 2;
    if (u >= 0x0E48 && u <= 0x0E4B)
        return 9;
    if (u >= 0x0E50 && u <= 0x0E59)
        return 16;
    switch (u) {
    case 0x0E30:
    case 0x0E32:
    case 0x0E33:
        return 3;
    case 0x0E45:
        return 4;
    case 0x0E38:
        return 6;
    case 0x0E39:
        return 7;
    case 0x0E3A:
        return 8;
    case 0x0E4C:
    case 0x0E4D:
        return 10;
    case 0x0E47:
        return 11;
    case 0x0E4E:
        return 12;
    case 0x0E34:
        return 13;
    case 0x0E31:
    case 0x0E36:
        return 14;
    case 0x0E35:
    case 0x0E37:
        return 15;
    default:
        return 0;
    }
}

int ThaiSequenceCheck(char16_t unit, char16_t previous, char16_t next) {
    const int c = ThaiCharClass(unit);
    const int p = ThaiCharClass(previous);
    const bool aboveVowel = p >= 13 && p <= 15;
    if (c >= 6 && c <= 8)
        return p == 1 ? 5 : 0;
    if (c == 9) {
        if (aboveVowel)
            return 2;
        if (p == 1)
            return next == 0x0E33 ? 2 : 3;
        return p == 6 || p == 7 ? 3 : 0;
    }
    if (c == 10 || c == 11) {
        if (p == 1 || p == 6 || p == 7)
            return 3;
        return aboveVowel ? 2 : 0;
    }
    if (c >= 12 && c <= 15)
        return p == 1 ? 3 : 0;
    if (unit == 0x0E33)
        return p == 1 || p == 9 ? 4 : 0;
    return 4;
}

bool IsThaiCombiningMark(char16_t unit) {
    const int c = ThaiCharClass(unit);
    return c >= 6 && c <= 15;
}

uint32_t ThaiClusterLength(const char16_t* text, uint32_t n) {
    if (n == 0 || !text)
        return 0;
    if (n == 1)
        return 1;
    if (text[1] == 0x0E33)
        return 2;
    if (!IsThaiCombiningMark(text[1]))
        return 1;
    if (n == 2)
        return 2;
    if (text[2] == 0x0E33)
        return 3;
    if (!IsThaiCombiningMark(text[2]))
        return 2;
    if (n > 3 && text[3] == 0x0E33)
        return 4;
    return 3;
}

uint32_t ClusterSizeAt(const void* text, uint32_t available, int codePage) {
    if (available == 0 || !text)
        return 0;
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8) {
        const unsigned char* p = static_cast<const unsigned char*>(text);
        if (p[0] < 0x80)
            return 1;
        char16_t units[3];
        uint32_t count = 0;
        uint32_t at = 0;
        while (count < 3 && at < available) {
            uint32_t size = 0;
            units[count++] = DecodeUtf8At(p + at, available - at, size);
            at += size;
        }
        if (IsThaiCharacter(units[0]))
            return CharsToBytesInCodePage(text, ThaiClusterLength(units, count), kJBCodePageUtf8,
                                          available);
        return CharSizeInCodePage(text, available, kJBCodePageUtf8);
    }
    if (codePage == kJBCodePageUtf16) {
        const char16_t* u = static_cast<const char16_t*>(text);
        if (IsThaiCharacter(u[0]))
            return ThaiClusterLength(u, available);
        return available >= 2 && IsHighSurrogate(u[0]) && IsLowSurrogate(u[1]) ? 2 : 1;
    }
    return CharSizeInCodePage(text, available, codePage);
}

uint32_t ClusterSizeBefore(const void* end, uint32_t available, int codePage) {
    if (available == 0 || !end)
        return 0;
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8) {
        const unsigned char* e = static_cast<const unsigned char*>(end);
        if (e[-1] < 0x80)
            return 1;
        // Marks belong to the character before them: step over them to the
        // base of the cluster.
        uint32_t total = 0;
        while (total < available) {
            uint32_t size = available - total;
            const char16_t unit = DecodeCharBefore(e - total, size, kJBCodePageUtf8);
            if (e[-1 - static_cast<std::ptrdiff_t>(total)] < 127)
                size = 1;
            total += size;
            if (!IsThaiCombiningMark(unit))
                break;
        }
        return total;
    }
    if (codePage == kJBCodePageUtf16) {
        const char16_t* e = static_cast<const char16_t*>(end);
        if (e[-1] <= 0x7F)
            return 1;
        if (available >= 2 && IsLowSurrogate(e[-1]) && IsHighSurrogate(e[-2]))
            return 2;
        uint32_t total = 0;
        while (total < available) {
            const char16_t unit = e[-1 - static_cast<std::ptrdiff_t>(total)];
            ++total;
            if (!IsThaiCombiningMark(unit))
                break;
        }
        return total;
    }
    return PrevCharSizeInCodePage(end, available, codePage);
}
