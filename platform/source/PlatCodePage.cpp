#include "platform/h/PlatCodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// Converter names for the code page numbers whose "CP<n>" spelling the C
// library does not know.
struct NamedCodePage {
    unsigned number;
    const char* name;
};
constexpr NamedCodePage kNamedCodePages[] = {
    {1200, "UTF-16LE"},       {1201, "UTF-16BE"},     {10000, "MACINTOSH"},
    {20127, "ANSI_X3.4-1968"}, {20866, "KOI8-R"},      {20932, "EUC-JP"},
    {21866, "KOI8-U"},        {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {50220, "ISO-2022-JP"},   {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
    {51932, "EUC-JP"},        {51936, "EUC-CN"},      {51949, "EUC-KR"},
    {54936, "GB18030"},       {65000, "UTF-7"},       {65001, "UTF-8"},
};

void CodePageName(unsigned codePage, char (&name)[32]) {
    for (const NamedCodePage& entry : kNamedCodePages) {
        if (entry.number == codePage) {
            std::snprintf(name, sizeof(name), "%s", entry.name);
            return;
        }
    }
    std::snprintf(name, sizeof(name), "CP%u", codePage);
}

constexpr const char* kUtf16 = "UTF-16LE";

enum class Direction { kToUtf16, kFromUtf16 };

// One converter for one call: iconv descriptors keep state and must not be
// shared between threads.
class Converter {
public:
    Converter(unsigned codePage, Direction direction) {
        char name[32];
        CodePageName(codePage, name);
        mCd = direction == Direction::kToUtf16 ? iconv_open(kUtf16, name) : iconv_open(name, kUtf16);
    }
    ~Converter() {
        if (Valid())
            iconv_close(mCd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return mCd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return mCd; }

private:
    iconv_t mCd;
};

}  // namespace

bool IsCodePageAvailable(unsigned codePage) {
    return Converter(codePage, Direction::kToUtf16).Valid();
}

bool CodePageToUtf16(unsigned codePage, const char* source, std::size_t sourceBytes,
                     char16_t* destination, std::size_t capacity, std::size_t& produced) {
    produced = 0;
    Converter cd(codePage, Direction::kToUtf16);
    if (!cd.Valid())
        return false;
    char* in = const_cast<char*>(source);
    std::size_t inLeft = sourceBytes;
    char* out = reinterpret_cast<char*>(destination);
    std::size_t outLeft = capacity * sizeof(char16_t);
    auto putReplacement = [&]() {
        if (outLeft < sizeof(char16_t))
            return false;
        const char16_t replacement = 0xFFFD;
        std::memcpy(out, &replacement, sizeof(replacement));
        out += sizeof(replacement);
        outLeft -= sizeof(replacement);
        return true;
    };
    while (inLeft > 0) {
        if (iconv(cd.Get(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            return false;
        if (errno == EILSEQ) {
            // An undecodable byte: mark it and go on with the next one.
            if (!putReplacement())
                return false;
            ++in;
            --inLeft;
        } else {
            // EINVAL: the text ends inside a character.
            if (!putReplacement())
                return false;
            inLeft = 0;
        }
    }
    produced = (capacity * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    return true;
}

bool Utf16ToCodePage(unsigned codePage, const char16_t* source, std::size_t sourceUnits,
                     char* destination, std::size_t capacity, std::size_t& produced) {
    produced = 0;
    Converter cd(codePage, Direction::kFromUtf16);
    if (!cd.Valid())
        return false;
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(source));
    std::size_t inLeft = sourceUnits * sizeof(char16_t);
    char* out = destination;
    std::size_t outLeft = capacity;
    while (inLeft > 0) {
        if (iconv(cd.Get(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            return false;
        // A character the code page lacks, a lone surrogate, or a high
        // surrogate cut off by the end: one blank for it.
        std::size_t skip = sizeof(char16_t);
        if (inLeft >= 2 * sizeof(char16_t)) {
            char16_t unit[2];
            std::memcpy(unit, in, sizeof(unit));
            if (unit[0] >= 0xD800 && unit[0] < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000)
                skip = 2 * sizeof(char16_t);
        }
        if (skip > inLeft)
            skip = inLeft;
        // The blank itself goes through the converter, so a stateful code page
        // first shifts back to its single-byte set.
        char16_t blank = u' ';
        char* blankIn = reinterpret_cast<char*>(&blank);
        std::size_t blankLeft = sizeof(blank);
        if (iconv(cd.Get(), &blankIn, &blankLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        in += skip;
        inLeft -= skip;
    }
    // Return a stateful code page to its initial shift state.
    if (iconv(cd.Get(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    produced = capacity - outLeft;
    return true;
}

}  // namespace plat
