// Code pages: character sizes in multi-byte text and conversion between code
// pages. UTF-8 and UTF-16 are handled here; other Windows code pages go
// through the platform's converters.

#include "framework/text/h/JBTextUtils.h"

#include "framework/text/h/JBString.h"
#include "framework/text/source/JBTempBuffer.h"
#include "platform/h/PlatCodePage.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <iterator>

namespace {

// The system's ANSI code page, read once; 0 until then.
std::atomic<int> gAnsiCodePage{0};

int ResolveCodePage(int codePage) {
    if (codePage == kJBCodePageAnsi)
        return GetAnsiCodePage();
    if (codePage == kJBCodePageFramework)
        return kJBCodePageUtf8;
    return codePage;
}

// UTF-16 units may sit at any address inside byte strings: always go through
// memcpy.
char16_t LoadUnit(const void* base, std::size_t index) {
    char16_t u;
    std::memcpy(&u, static_cast<const unsigned char*>(base) + index * sizeof(u), sizeof(u));
    return u;
}

void StoreUnit(void* base, std::size_t index, char16_t u) {
    std::memcpy(static_cast<unsigned char*>(base) + index * sizeof(u), &u, sizeof(u));
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

// One well-formed sequence at b (a lead byte 0xC2-0xFD with its trail bytes,
// shortest forms only; encoded surrogates are accepted). Returns its length,
// or 0 when the sequence is malformed or cut by the end.
uint32_t DecodeUtf8Sequence(const unsigned char* b, uint32_t available, uint32_t& codePoint) {
    const unsigned char lead = b[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Per lead-byte range: the trail bytes, the value bits of the lead, and
    // the smallest second byte after the range's first lead (anything
    // smaller there would be an overlong form).
    static constexpr struct {
        unsigned char first, last;
        uint32_t trails;
        uint32_t mask;
        unsigned char minSecond;
    } kLeads[] = {
        {0xC2, 0xDF, 1, 0x1F, 0x80}, {0xE0, 0xEF, 2, 0x0F, 0xA0}, {0xF0, 0xF7, 3, 0x07, 0x90},
        {0xF8, 0xFB, 4, 0x03, 0x88}, {0xFC, 0xFD, 5, 0x01, 0x84},
    };
    const auto* rule = std::find_if(std::begin(kLeads), std::end(kLeads),
                                    [lead](const auto& r) { return lead >= r.first && lead <= r.last; });
    if (rule == std::end(kLeads))
        return 0;
    const uint32_t trails = rule->trails;
    const unsigned char minSecond = lead == rule->first ? rule->minSecond : 0x80;
    uint32_t value = lead & rule->mask;
    if (available < trails + 1)
        return 0;
    for (uint32_t i = 1; i <= trails; ++i) {
        const unsigned char t = b[i];
        if (t < (i == 1 ? minSecond : 0x80) || t > 0xBF)
            return 0;
        value = (value << 6) | (t & 0x3Fu);
    }
    codePoint = value;
    return trails + 1;
}

bool AllBelow0x80(const void* source, uint32_t count) {
    const unsigned char* b = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i)
        if (b[i] >= 0x80)
            return false;
    return true;
}

// Each unit on its own, except that a high surrogate followed by a low one
// becomes one four-byte sequence. Stops before a character that no longer
// fits. Returns the units consumed.
uint32_t Utf16ToUtf8(const void* source, uint32_t count, void* destination, uint32_t capacity,
                     uint32_t& produced) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    uint32_t i = 0;
    uint32_t o = 0;
    while (i < count) {
        uint32_t c = LoadUnit(source, i);
        uint32_t units = 1;
        if (IsHighSurrogate(c) && i + 1 < count) {
            const uint32_t low = LoadUnit(source, i + 1);
            if (IsLowSurrogate(low)) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                units = 2;
            }
        }
        const uint32_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (capacity - o < need)
            break;
        switch (need) {
        case 1:
            out[o] = static_cast<unsigned char>(c);
            break;
        case 2:
            out[o] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[o + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        case 3:
            out[o] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[o + 2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        default:
            out[o] = static_cast<unsigned char>(0xF0 | (c >> 18));
            out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            out[o + 2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[o + 3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        }
        o += need;
        i += units;
    }
    produced = o;
    return i;
}

// One unit per character, a surrogate pair for U+10000-U+10FFFF and U+FFFD
// for the longer forms beyond Unicode. The first malformed or cut sequence, or
// a full destination, ends the conversion. Returns the bytes consumed.
uint32_t Utf8ToUtf16(const void* source, uint32_t count, void* destination, uint32_t capacity,
                     uint32_t& produced) {
    const unsigned char* b = static_cast<const unsigned char*>(source);
    uint32_t i = 0;
    uint32_t o = 0;
    while (i < count) {
        uint32_t c = 0;
        const uint32_t length = DecodeUtf8Sequence(b + i, count - i, c);
        if (length == 0)
            break;
        if (c > 0x10FFFF)
            c = 0xFFFD;
        const uint32_t units = c >= 0x10000 ? 2 : 1;
        if (capacity - o < units)
            break;
        if (units == 2) {
            StoreUnit(destination, o, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            StoreUnit(destination, o + 1, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            StoreUnit(destination, o, static_cast<char16_t>(c));
        }
        o += units;
        i += length;
    }
    produced = o;
    return i;
}

uint32_t Fail(uint32_t& destinationCount) {
    destinationCount = 0;
    return 0;
}

uint32_t UnitSize(int codePage) { return codePage == kJBCodePageUtf16 ? 2u : 1u; }

// Room for any conversion into UTF-8: a source unit never needs more than six
// bytes.
std::size_t Utf8Room(uint32_t sourceUnits) { return static_cast<std::size_t>(sourceUnits) * 6; }

uint32_t ClampCount(std::size_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n); }

// One character of `size` units at text, as a UTF-16 unit. Anything that is
// not exactly one character of the 16-bit range becomes U+FFFD; the units
// count as used either way so that a caller stepping through text advances.
char16_t DecodeOne(const void* text, uint32_t size, int codePage) {
    if (codePage == kJBCodePageUtf16)
        return LoadUnit(text, 0);
    const unsigned char* b = static_cast<const unsigned char*>(text);
    if (codePage == kJBCodePagePlain)
        return b[0];
    if (codePage == kJBCodePageUtf8) {
        uint32_t c = 0;
        if (DecodeUtf8Sequence(b, size, c) != size || c > 0xFFFF)
            return 0xFFFD;
        return static_cast<char16_t>(c);
    }
    char16_t unit = 0;
    uint32_t produced = 1;
    if (ConvertCodePage(text, size, codePage, &unit, produced, kJBCodePageUtf16) != size ||
        produced != 1)
        return 0xFFFD;
    return unit;
}

uint32_t TextLength(const void* text, int codePage) {
    if (codePage == kJBCodePageUtf16) {
        std::size_t n = 0;
        while (LoadUnit(text, n) != 0)
            ++n;
        return ClampCount(n);
    }
    return ClampCount(std::strlen(static_cast<const char*>(text)));
}

}  // namespace

int GetAnsiCodePage() {
    int cp = gAnsiCodePage.load(std::memory_order_relaxed);
    if (cp == 0) {
        // The system's narrow encoding is UTF-8 on this platform.
        cp = kJBCodePageUtf8;
        gAnsiCodePage.store(cp, std::memory_order_relaxed);
    }
    return cp;
}

int GetFrameworkCodePage() { return kJBCodePageUtf8; }

const char* SetLocaleAndResetCodePage(int category, const char* locale) {
    (void)locale;
    gAnsiCodePage.store(0, std::memory_order_relaxed);
    // The process locale is shared by every thread, setting it races with
    // every locale-dependent call elsewhere, and numbers must keep '.' as
    // their separator: it is only asked, never changed.
    switch (category) {
    case LC_ALL:
    case LC_COLLATE:
    case LC_CTYPE:
    case LC_MONETARY:
    case LC_NUMERIC:
    case LC_TIME:
        return std::setlocale(category, nullptr);
    default:
        return nullptr;
    }
}

bool IsDbcsLeadByte(uint8_t byte, int codePage) {
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
        return byte >= 0xA1 && byte <= 0xFC;
    case 949:
        return byte >= 0xB0 && byte <= 0xC8;
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

bool IsUtf8LeadByte(uint8_t byte) { return byte >= 0xC0 && byte <= 0xFD; }

bool IsUtf8TrailByte(uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

int Utf8TrailByteCount(uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF)
        return 1;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 2;
    if (byte >= 0xF0 && byte <= 0xF7)
        return 3;
    if (byte >= 0xF8 && byte <= 0xFB)
        return 4;
    if (byte >= 0xFC && byte <= 0xFD)
        return 5;
    return 0;
}

bool IsValidUtf8(const void* bytes, uint32_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    uint32_t i = 0;
    while (i < n) {
        uint32_t c = 0;
        const uint32_t length = DecodeUtf8Sequence(b + i, n - i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

uint32_t CharSizeInCodePage(const void* text, uint32_t available, int codePage) {
    if (available == 0)
        return 0;
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePagePlain || codePage == kJBCodePageUtf16)
        return 1;
    const unsigned char* b = static_cast<const unsigned char*>(text);
    if (codePage == kJBCodePageUtf8) {
        const unsigned char c = b[0];
        if (c < 0xC0 || c > 0xFD || available == 1 || !IsUtf8TrailByte(b[1]))
            return 1;
        const uint32_t size = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c <= 0xF7 ? 4 : c <= 0xFB ? 5 : 6;
        return size < available ? size : available;
    }
    return available >= 2 && IsDbcsLeadByte(b[0], codePage) ? 2 : 1;
}

uint32_t PrevCharSizeInCodePage(const void* end, uint32_t available, int codePage) {
    if (available == 0)
        return 0;
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePagePlain || codePage == kJBCodePageUtf16)
        return 1;
    const unsigned char* e = static_cast<const unsigned char*>(end);
    if (codePage == kJBCodePageUtf8) {
        uint32_t trails = 0;
        while (trails < available && IsUtf8TrailByte(e[-1 - static_cast<std::ptrdiff_t>(trails)]))
            ++trails;
        return trails + 1 < available ? trails + 1 : available;
    }
    // Only a walk from the start tells whether the last byte is the second
    // half of a pair: second halves overlap the lead-byte range.
    const unsigned char* b = e - available;
    bool afterLead = false;
    bool lastIsSecondHalf = false;
    for (uint32_t i = 0; i < available; ++i) {
        lastIsSecondHalf = afterLead;
        afterLead = !lastIsSecondHalf && IsDbcsLeadByte(b[i], codePage);
    }
    return lastIsSecondHalf ? 2 : 1;
}

uint32_t CountCharsInCodePage(const void* text, uint32_t length, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePagePlain || codePage == kJBCodePageUtf16)
        return length;
    const unsigned char* b = static_cast<const unsigned char*>(text);
    uint32_t count = 0;
    if (codePage == kJBCodePageUtf8) {
        for (uint32_t i = 0; i < length; ++i)
            if (!IsUtf8TrailByte(b[i]))
                ++count;
        return count;
    }
    for (uint32_t i = 0; i < length; ++count)
        i += IsDbcsLeadByte(b[i], codePage) ? 2 : 1;
    return count;
}

uint32_t CharsToBytesInCodePage(const void* text, uint32_t n, int codePage, uint32_t available) {
    codePage = ResolveCodePage(codePage);
    if (available == 0xFFFFFFFFu)
        available = TextLength(text, codePage);
    const unsigned char* p = static_cast<const unsigned char*>(text);
    uint32_t total = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t size = CharSizeInCodePage(p, available - total, codePage);
        if (size == 0)
            break;
        total += size;
        p += static_cast<std::size_t>(size) * UnitSize(codePage);
    }
    return total;
}

bool IsLeadByteInCodePage(uint8_t byte, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8)
        return IsUtf8LeadByte(byte);
    if (codePage < 100)
        return false;
    return IsDbcsLeadByte(byte, codePage);
}

int TrailByteCountInCodePage(uint8_t byte, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8)
        return Utf8TrailByteCount(byte);
    if (codePage < 100)
        return 0;
    return IsDbcsLeadByte(byte, codePage) ? 1 : 0;
}

uint32_t ConvertCodePage(const void* source, uint32_t sourceCount, int sourceCodePage,
                         void* destination, uint32_t& destinationCount,
                         int destinationCodePage) {
    const uint32_t capacity = destinationCount;
    if (sourceCount == 0)
        return Fail(destinationCount);
    int from = ResolveCodePage(sourceCodePage);
    const int to = ResolveCodePage(destinationCodePage);
    if (from != kJBCodePageUtf16 && AllBelow0x80(source, sourceCount))
        from = kJBCodePagePlain;

    if (from == to || (from == kJBCodePagePlain && to != kJBCodePageUtf16)) {
        const uint32_t n = sourceCount < capacity ? sourceCount : capacity;
        if (source != destination)
            std::memmove(destination, source, static_cast<std::size_t>(n) * UnitSize(from));
        destinationCount = n;
        return n;
    }
    if (from == kJBCodePageUtf16 && to == kJBCodePagePlain) {
        const uint32_t n = sourceCount < capacity ? sourceCount : capacity;
        unsigned char* out = static_cast<unsigned char*>(destination);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(LoadUnit(source, i) & 0xFF);
        destinationCount = n;
        return n;
    }
    if (from == kJBCodePagePlain && to == kJBCodePageUtf16) {
        const uint32_t n = sourceCount < capacity ? sourceCount : capacity;
        const unsigned char* in = static_cast<const unsigned char*>(source);
        // Backwards, so that converting in place does not overwrite unread bytes.
        for (uint32_t i = n; i-- > 0;)
            StoreUnit(destination, i, in[i]);
        destinationCount = n;
        return n;
    }
    if (from == kJBCodePageUtf16 && to == kJBCodePageUtf8)
        return Utf16ToUtf8(source, sourceCount, destination, capacity, destinationCount);
    if (from == kJBCodePageUtf8 && to == kJBCodePageUtf16)
        return Utf8ToUtf16(source, sourceCount, destination, capacity, destinationCount);

    if (from == kJBCodePageUtf8 || to == kJBCodePageUtf8) {
        // Two steps through UTF-16; both must finish or nothing is reported.
        const std::size_t units = 2 * static_cast<std::size_t>(sourceCount) + 4;
        cJBTempBuffer<char16_t, 256> temp(units);
        uint32_t tempCount = ClampCount(units);
        if (ConvertCodePage(source, sourceCount, from, temp.Get(), tempCount, kJBCodePageUtf16) !=
            sourceCount)
            return Fail(destinationCount);
        destinationCount = capacity;
        if (ConvertCodePage(temp.Get(), tempCount, kJBCodePageUtf16, destination,
                            destinationCount, to) != tempCount)
            return Fail(destinationCount);
        return sourceCount;
    }
    if (from == kJBCodePageUtf16 && to > 0) {
        cJBTempBuffer<char16_t, 256> units(sourceCount);
        for (uint32_t i = 0; i < sourceCount; ++i)
            units.Get()[i] = LoadUnit(source, i);
        std::size_t produced = 0;
        if (!plat::Utf16ToCodePage(static_cast<unsigned>(to), units.Get(), sourceCount,
                                   static_cast<char*>(destination), capacity, produced))
            return Fail(destinationCount);
        destinationCount = ClampCount(produced);
        return sourceCount;
    }
    if (to == kJBCodePageUtf16 && from > 0) {
        // No byte yields more than one unit, so the source count bounds the room.
        const uint32_t room = capacity < sourceCount ? capacity : sourceCount;
        cJBTempBuffer<char16_t, 256> units(room);
        std::size_t produced = 0;
        if (!plat::CodePageToUtf16(static_cast<unsigned>(from), static_cast<const char*>(source),
                                   sourceCount, units.Get(), room, produced))
            return Fail(destinationCount);
        for (std::size_t i = 0; i < produced; ++i)
            StoreUnit(destination, i, units.Get()[i]);
        destinationCount = ClampCount(produced);
        return sourceCount;
    }
    // Between two code pages that are neither UTF-8 nor UTF-16.
    return Fail(destinationCount);
}

uint32_t StringFromCodePageText(const void* text, uint32_t count, int codePage, cIJBString& out) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8) {
        out.SetChars(static_cast<const char*>(text), count);
        return count;
    }
    const std::size_t room = Utf8Room(count);
    cJBTempBuffer<char, 511> buffer(room);
    uint32_t produced = ClampCount(room);
    const uint32_t consumed = ConvertCodePage(text, count, codePage, buffer.Get(), produced,
                                              kJBCodePageUtf8);
    out.SetChars(buffer.Get(), produced);
    return consumed;
}

uint32_t CopyStringToCodePage(const cIJBString& s, void* buffer, uint32_t& length, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf8) {
        const uint32_t n = s.Length() < length ? s.Length() : length;
        std::memcpy(buffer, s.Data(), n);
        length = n;
        return n;
    }
    return ConvertCodePage(s.Data(), s.Length(), kJBCodePageUtf8, buffer, length, codePage);
}

namespace {

// A whole string between UTF-8 and another code page, in either direction,
// through a buffer on the stack; source and out may be the same string.
// True when every unit of the source was converted.
bool ConvertWholeString(const cIJBString& source, int from, cIJBString& out, int to) {
    if (from == to) {
        if (&source != &out)
            out.SetChars(source.Data(), source.Length());
        return true;
    }
    const uint32_t length = source.Length();
    if (length == 0) {
        out.SetChars("", 0);
        return true;
    }
    const std::size_t room = Utf8Room(length);
    cJBTempBuffer<char, 511> buffer(room);
    const uint32_t unit = UnitSize(to);
    uint32_t produced = ClampCount(room / unit);
    const uint32_t consumed = ConvertCodePage(source.Data(), length, from, buffer.Get(), produced, to);
    out.SetChars(buffer.Get(), produced * unit);
    return consumed == length;
}

}  // namespace

bool ConvertStringFromCodePage(const cIJBString& source, int codePage, cIJBString& out) {
    codePage = ResolveCodePage(codePage);
    if (codePage == kJBCodePageUtf16)
        return false;
    return ConvertWholeString(source, codePage, out, kJBCodePageUtf8);
}

bool ConvertStringCodePage(const cIJBString& source, cIJBString& out, int codePage) {
    return ConvertWholeString(source, kJBCodePageUtf8, out, ResolveCodePage(codePage));
}

char16_t DecodeCharAt(const void* text, uint32_t& available, int codePage) {
    if (available == 0)
        return 0;
    codePage = ResolveCodePage(codePage);
    if (codePage != kJBCodePageUtf16) {
        const unsigned char first = *static_cast<const unsigned char*>(text);
        if (first < 127)
            return first;
    }
    const uint32_t size = CharSizeInCodePage(text, available, codePage);
    available = size;
    return DecodeOne(text, size, codePage);
}

char16_t DecodeCharBefore(const void* end, uint32_t& available, int codePage) {
    if (available == 0)
        return 0;
    codePage = ResolveCodePage(codePage);
    const unsigned char* e = static_cast<const unsigned char*>(end);
    if (codePage != kJBCodePageUtf16 && e[-1] < 127) {
        // In a double-byte code page the byte may be the second half of a
        // pair (932 uses 0x40-0x7E there): only a character of its own is
        // returned as it stands.
        if (codePage == kJBCodePageUtf8 || codePage == kJBCodePagePlain ||
            PrevCharSizeInCodePage(end, available, codePage) == 1)
            return e[-1];
    }
    const uint32_t size = PrevCharSizeInCodePage(end, available, codePage);
    available = size;
    return DecodeOne(e - static_cast<std::size_t>(size) * UnitSize(codePage), size, codePage);
}
