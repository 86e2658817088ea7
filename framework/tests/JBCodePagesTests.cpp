#include "framework/text/h/JBTextUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/text/h/JBString.h"

namespace {

std::u16string ToUtf16(const std::string& utf8, uint32_t* consumed = nullptr, uint32_t capacity = 256) {
    char16_t out[256];
    uint32_t produced = capacity;
    const uint32_t used = ConvertCodePage(utf8.data(), static_cast<uint32_t>(utf8.size()), 8, out, produced, 16);
    if (consumed)
        *consumed = used;
    return std::u16string(out, produced);
}

std::string ToUtf8(const std::u16string& text, uint32_t* consumed = nullptr, uint32_t capacity = 256) {
    char out[256];
    uint32_t produced = capacity;
    const uint32_t used = ConvertCodePage(text.data(), static_cast<uint32_t>(text.size()), 16, out, produced, 8);
    if (consumed)
        *consumed = used;
    return std::string(out, produced);
}

std::string Convert(const std::string& bytes, int from, int to, uint32_t* consumed = nullptr,
                    uint32_t capacity = 256) {
    char out[256];
    uint32_t produced = capacity;
    const uint32_t used = ConvertCodePage(bytes.data(), static_cast<uint32_t>(bytes.size()), from, out, produced, to);
    if (consumed)
        *consumed = used;
    return std::string(out, produced);
}

bool HaveConverters() {
    uint32_t consumed = 0;
    return Convert("\xE2\x82\xAC", 8, 1252, &consumed) == "\x80" && Convert("\xE6\x97\xA5", 8, 932) == "\x93\xFA";
}

TEST(JBCodePages, FixedIds) {
    EXPECT_EQ(GetFrameworkCodePage(), 8);
    EXPECT_EQ(GetAnsiCodePage(), 8);
    EXPECT_EQ(ToUtf16("\xC3\xA9"), u"\u00E9");
    // -1 and -2 both mean UTF-8 here.
    char16_t unit = 0;
    uint32_t produced = 1;
    EXPECT_EQ(ConvertCodePage("\xC3\xA9", 2, -1, &unit, produced, 16), 2u);
    EXPECT_EQ(unit, 0xE9);
    produced = 1;
    EXPECT_EQ(ConvertCodePage("\xC3\xA9", 2, -2, &unit, produced, 16), 2u);
}

TEST(JBCodePages, ByteClasses) {
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        EXPECT_EQ(IsUtf8LeadByte(byte), b >= 0xC0 && b <= 0xFD) << b;
        EXPECT_EQ(IsUtf8TrailByte(byte), b >= 0x80 && b <= 0xBF) << b;
        EXPECT_EQ(IsLeadByteInCodePage(byte, 8), IsUtf8LeadByte(byte)) << b;
        EXPECT_FALSE(IsLeadByteInCodePage(byte, 0)) << b;
        EXPECT_FALSE(IsLeadByteInCodePage(byte, 1252)) << b;
        EXPECT_EQ(TrailByteCountInCodePage(byte, 932), IsDbcsLeadByte(byte, 932) ? 1 : 0) << b;
    }
    const struct {
        uint8_t byte;
        int trails;
    } trails[] = {{0x7F, 0}, {0xC1, 0}, {0xC2, 1}, {0xDF, 1}, {0xE0, 2}, {0xEF, 2}, {0xF0, 3},
                  {0xF7, 3}, {0xF8, 4}, {0xFB, 4}, {0xFC, 5}, {0xFD, 5}, {0xFE, 0}};
    for (const auto& t : trails) {
        EXPECT_EQ(Utf8TrailByteCount(t.byte), t.trails) << int(t.byte);
        EXPECT_EQ(TrailByteCountInCodePage(t.byte, -2), t.trails) << int(t.byte);
    }
    const struct {
        int codePage;
        uint8_t first, last;
    } ranges[] = {{932, 0x81, 0x9F}, {932, 0xE0, 0xFC}, {936, 0xA1, 0xFC}, {949, 0xB0, 0xC8}, {950, 0x81, 0xFE}};
    for (const auto& r : ranges) {
        EXPECT_FALSE(IsDbcsLeadByte(static_cast<uint8_t>(r.first - 1), r.codePage)) << r.codePage;
        EXPECT_TRUE(IsDbcsLeadByte(r.first, r.codePage)) << r.codePage;
        EXPECT_TRUE(IsDbcsLeadByte(r.last, r.codePage)) << r.codePage;
        EXPECT_FALSE(IsDbcsLeadByte(static_cast<uint8_t>(r.last + 1), r.codePage)) << r.codePage;
        EXPECT_FALSE(IsDbcsLeadByte(r.first, 1252));
    }
}

TEST(JBCodePages, IsValidUtf8) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC0\x80", false},  // overlong
        {"\xC1\xBF", false},
        {"\xC2\x80", true},
        {"\xE0\xA0\x80", true},
        {"\xE0\x80\x80", false},
        {"\xED\xA0\x80", true},  // an encoded surrogate is accepted
        {"\xF0\x90\x80\x80", true},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xF8\x88\x80\x80\x80", true},
        {"\xF8\x87\x80\x80\x80", false},
        {"\xFC\x84\x80\x80\x80\x80", true},
        {"\xFC\x83\x80\x80\x80\x80", false},
        {"\xFE", false},
        {"\x80", false},
        {"a\xE4\xB8", false},  // cut by the end
        {"\xE4\x41\xAD", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes, static_cast<uint32_t>(std::strlen(c.bytes))), c.valid) << c.bytes;
}

TEST(JBCodePages, CharacterSizes) {
    const struct {
        const char* text;
        uint32_t available;
        int codePage;
        uint32_t size;
    } at[] = {
        {"\xE4\xB8\xAD", 2, 8, 2},
        {"\xE4\xB8\xAD", 3, 8, 3},
        {"\xE4\xB8\xAD", 3, -1, 3},
        {"\xE4\xB8\xAD", 3, 0, 1},
        {"\xE4\x41", 2, 8, 1},  // no trail byte follows
        {"\xF0\x9F\x98\x80", 4, 8, 4},
        {"\xFC\x84", 2, 8, 2},
        {"\xFE\x80", 2, 8, 1},
        {"\xE4", 1, 8, 1},
        {"a", 0, 8, 0},
        {"\x82\xA0", 2, 932, 2},
        {"\x82\xA0", 1, 932, 1},
        {"\xA0\xA0", 2, 932, 1},
        {"\x82\xA0", 2, 1252, 1},
    };
    for (const auto& c : at)
        EXPECT_EQ(CharSizeInCodePage(c.text, c.available, c.codePage), c.size) << c.text << " cp " << c.codePage;

    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD";
    const char* end = utf8.data() + utf8.size();
    EXPECT_EQ(PrevCharSizeInCodePage(end, 6, 8), 3u);
    EXPECT_EQ(PrevCharSizeInCodePage(end, 2, 8), 2u);  // never more than available
    EXPECT_EQ(PrevCharSizeInCodePage(end - 3, 3, 8), 2u);
    EXPECT_EQ(PrevCharSizeInCodePage(end, 0, 8), 0u);
    // In code page 932 the second half of a pair may look like a lead byte:
    // only the walk from the start tells them apart.
    EXPECT_EQ(PrevCharSizeInCodePage("\x82\x82\x82\x82" + 4, 4, 932), 2u);
    EXPECT_EQ(PrevCharSizeInCodePage("\x82\x82\x82\x82" + 4, 3, 932), 1u);
    EXPECT_EQ(PrevCharSizeInCodePage("A\x82\x82\x82" + 4, 4, 932), 1u);
    EXPECT_EQ(PrevCharSizeInCodePage("\x82\x82" "A" + 3, 3, 932), 1u);

    EXPECT_EQ(CountCharsInCodePage(utf8.data(), 6, 8), 3u);
    EXPECT_EQ(CountCharsInCodePage(utf8.data(), 6, 0), 6u);
    EXPECT_EQ(CountCharsInCodePage("\x82\xA0" "A\x82\xA0", 5, 932), 3u);
    EXPECT_EQ(CountCharsInCodePage(u"abc", 3, 16), 3u);

    EXPECT_EQ(CharsToBytesInCodePage(utf8.c_str(), 2, 8), 3u);
    EXPECT_EQ(CharsToBytesInCodePage(utf8.c_str(), 9, 8), 6u);
    EXPECT_EQ(CharsToBytesInCodePage(utf8.c_str(), 3, 8, 4), 4u);
    // A sequence cut by the terminating zero is not read past it.
    EXPECT_EQ(CharsToBytesInCodePage("x\xE4\xB8", 5, 8), 3u);
    EXPECT_EQ(CharsToBytesInCodePage(u"abcd", 2, 16), 2u);
    EXPECT_EQ(CharsToBytesInCodePage(u"ab", 5, 16), 2u);
    EXPECT_EQ(CharsToBytesInCodePage("\x82\xA0" "A", 2, 932), 3u);
}

TEST(JBCodePages, Utf8ToUtf16) {
    uint32_t consumed = 0;
    EXPECT_EQ(ToUtf16("\xC3\xA9", &consumed), u"\u00E9");
    EXPECT_EQ(consumed, 2u);
    // Characters beyond 16 bits become a surrogate pair, never a cut code point.
    EXPECT_EQ(ToUtf16("a\xF0\x9F\x98\x80z", &consumed), u"a\U0001F600z");
    EXPECT_EQ(consumed, 6u);
    // A pair that no longer fits is not split.
    EXPECT_EQ(ToUtf16("a\xF0\x9F\x98\x80", &consumed, 2), u"a");
    EXPECT_EQ(consumed, 1u);
    // Encoded surrogates pass as single units.
    EXPECT_EQ(ToUtf16("\xED\xA0\xBD", &consumed), std::u16string(1, char16_t(0xD83D)));
    // The longer forms beyond Unicode give one replacement character.
    EXPECT_EQ(ToUtf16("\xF8\x88\x80\x80\x80", &consumed), u"\uFFFD");
    EXPECT_EQ(consumed, 5u);
    // The first malformed or cut sequence ends the conversion.
    EXPECT_EQ(ToUtf16("ab\xC3\xA9\xC0\x80" "cd", &consumed), u"ab\u00E9");
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(ToUtf16("\xC3\xA9\xE4\xB8", &consumed), u"\u00E9");
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(ToUtf16("\xC3\xA9\xC3\xA9", &consumed, 1), u"\u00E9");
    EXPECT_EQ(consumed, 2u);
}

TEST(JBCodePages, Utf16ToUtf8) {
    uint32_t consumed = 0;
    EXPECT_EQ(ToUtf8(u"a\u00E9\u4E2D", &consumed), "a\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(ToUtf8(u"\U0001F600!", &consumed), "\xF0\x9F\x98\x80!");
    EXPECT_EQ(consumed, 3u);
    // Lone surrogates are encoded on their own.
    const char16_t lone[] = {0xDC00, 'x', 0xD83D};
    EXPECT_EQ(ToUtf8(std::u16string(lone, 3), &consumed), "\xED\xB0\x80x\xED\xA0\xBD");
    EXPECT_EQ(consumed, 3u);
    // Conversion stops before a character that no longer fits.
    EXPECT_EQ(ToUtf8(u"a\u00E9", &consumed, 2), "a");
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(ToUtf8(u"a\U0001F600", &consumed, 4), "a");
    EXPECT_EQ(consumed, 1u);
    // Round trip through both directions.
    const std::string text = "x\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    EXPECT_EQ(ToUtf8(ToUtf16(text)), text);
}

TEST(JBCodePages, PlainAndSameCodePageCopies) {
    uint32_t consumed = 0;
    EXPECT_EQ(Convert("abcdef", 8, 8, &consumed, 4), "abcd");
    EXPECT_EQ(consumed, 4u);
    // ASCII-only text needs no converter, whatever the code pages.
    EXPECT_EQ(Convert("abc", 8, 932, &consumed), "abc");
    EXPECT_EQ(Convert("abc", 1252, 936, &consumed), "abc");
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(Convert("\xE9", 0, 8, &consumed), "\xE9");
    uint32_t produced = 9;
    EXPECT_EQ(ConvertCodePage("abc", 0, 8, nullptr, produced, 16), 0u);
    EXPECT_EQ(produced, 0u);

    // UTF-16 to plain keeps low bytes; plain to UTF-16 widens.
    char low[4];
    produced = 4;
    EXPECT_EQ(ConvertCodePage(u"A\u00E9\u4E2D", 3, 16, low, produced, 0), 3u);
    EXPECT_EQ(std::string(low, produced), "A\xE9\x2D");
    char16_t wide[2];
    produced = 2;
    EXPECT_EQ(ConvertCodePage("\xE9\xFFZ", 3, 0, wide, produced, 16), 2u);
    EXPECT_EQ(std::u16string(wide, produced), u"\u00E9\u00FF");

    // In place, both for a copy and for widening.
    char16_t buffer[4] = {'w', 'x', 'y', 'z'};
    produced = 4;
    EXPECT_EQ(ConvertCodePage(buffer, 4, 16, buffer, produced, 16), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), u"wxyz");
    char16_t widened[3];
    std::memcpy(widened, "\xE9\xE8\xE7", 3);
    produced = 3;
    EXPECT_EQ(ConvertCodePage(widened, 3, 0, widened, produced, 16), 3u);
    EXPECT_EQ(std::u16string(widened, 3), u"\u00E9\u00E8\u00E7");
}

TEST(JBCodePages, OtherCodePagesGoThroughUtf16) {
    if (!HaveConverters())
        GTEST_SKIP() << "the C library's converters are not installed";
    uint32_t consumed = 0;
    EXPECT_EQ(Convert("\xE2\x82\xAC caf\xC3\xA9", 8, 1252, &consumed), "\x80 caf\xE9");
    EXPECT_EQ(consumed, 9u);
    EXPECT_EQ(Convert("\x80 caf\xE9", 1252, 8, &consumed), "\xE2\x82\xAC caf\xC3\xA9");
    EXPECT_EQ(consumed, 6u);
    EXPECT_EQ(Convert("\xE6\x97\xA5\xE6\x9C\xAC", 8, 932), "\x93\xFA\x96\x7B");
    EXPECT_EQ(Convert("\x93\xFA\x96\x7B", 932, 8), "\xE6\x97\xA5\xE6\x9C\xAC");
    // Through UTF-16 into plain 8-bit text.
    EXPECT_EQ(Convert("\xC3\xA9", 8, 0, &consumed), "\xE9");
    // Characters the code page lacks become blanks.
    EXPECT_EQ(Convert("a\xE4\xB8\xAD" "b\xF0\x9F\x98\x80", 8, 1252), "a b ");

    char16_t wide[4];
    uint32_t produced = 4;
    EXPECT_EQ(ConvertCodePage("\x93\xFA" "A", 3, 932, wide, produced, 16), 3u);
    EXPECT_EQ(std::u16string(wide, produced), u"\u65E5A");
    char narrow[4];
    produced = 4;
    EXPECT_EQ(ConvertCodePage(u"\u65E5A", 2, 16, narrow, produced, 932), 2u);
    EXPECT_EQ(std::string(narrow, produced), "\x93\xFA" "A");

    // A two-step conversion that cannot finish reports nothing.
    EXPECT_EQ(Convert("\xE6\x97\xA5\xE6\x9C\xAC", 8, 932, &consumed, 3), "");
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(Convert("\xE6\x97\xA5\xC0\x80", 8, 932, &consumed), "");
    EXPECT_EQ(consumed, 0u);
    // Between two code pages neither of which is UTF-8 or UTF-16.
    EXPECT_EQ(Convert("\x93\xFA", 932, 1252, &consumed), "");
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(Convert("\xE9", 8, 12345, &consumed), "");
    EXPECT_EQ(consumed, 0u);
}

TEST(JBCodePages, LongTextsConvert) {
    if (!HaveConverters())
        GTEST_SKIP() << "the C library's converters are not installed";
    std::string utf8;
    for (int i = 0; i < 3000; ++i)
        utf8 += "\xE6\x97\xA5z";
    cXKString source(utf8);
    cXKString dbcs;
    ASSERT_TRUE(ConvertStringCodePage(source, dbcs, 932));
    EXPECT_EQ(dbcs.Length(), 9000u);
    cXKString back;
    ASSERT_TRUE(ConvertStringFromCodePage(dbcs, 932, back));
    EXPECT_STREQ(back.CStr(), utf8.c_str());
    // In place.
    cXKString latin("caf\xE9");
    EXPECT_TRUE(ConvertStringFromCodePage(latin, 1252, latin));
    EXPECT_STREQ(latin.CStr(), "caf\xC3\xA9");
}

TEST(JBCodePages, StringConversions) {
    cXKString out("stale");
    EXPECT_EQ(StringFromCodePageText("\xC3\xA9", 2, 8, out), 2u);
    EXPECT_STREQ(out.CStr(), "\xC3\xA9");
    EXPECT_EQ(StringFromCodePageText(u"\u00E9\U0001F600", 3, 16, out), 3u);
    EXPECT_STREQ(out.CStr(), "\xC3\xA9\xF0\x9F\x98\x80");

    cXKString text("h\xC3\xA9llo");
    char buffer[8];
    uint32_t length = 3;
    EXPECT_EQ(CopyStringToCodePage(text, buffer, length, -2), 3u);
    EXPECT_EQ(std::string(buffer, length), "h\xC3\xA9");
    char16_t wide[8];
    length = 8;
    EXPECT_EQ(CopyStringToCodePage(text, wide, length, 16), 6u);
    EXPECT_EQ(std::u16string(wide, length), u"h\u00E9llo");

    // Code page 16 is refused as a source encoding of a byte string.
    EXPECT_FALSE(ConvertStringFromCodePage(text, 16, out));
    // The framework encoding copies, also onto itself.
    EXPECT_TRUE(ConvertStringFromCodePage(text, 8, out));
    EXPECT_STREQ(out.CStr(), text.CStr());
    EXPECT_TRUE(ConvertStringFromCodePage(out, -2, out));
    EXPECT_STREQ(out.CStr(), text.CStr());
    EXPECT_TRUE(ConvertStringCodePage(text, out, 8));
    EXPECT_STREQ(out.CStr(), text.CStr());

    // Into UTF-16: the string holds the 16-bit units as little-endian bytes.
    EXPECT_TRUE(ConvertStringCodePage(cXKString("A\xC3\xA9"), out, 16));
    EXPECT_EQ(std::string(out.Data(), out.Length()), std::string("A\0\xE9\0", 4));
    // Plain 8-bit text is taken byte for byte.
    cXKString latin("caf\xE9");
    EXPECT_TRUE(ConvertStringFromCodePage(latin, 0, out));
    EXPECT_STREQ(out.CStr(), "caf\xE9");
    // Malformed framework text does not convert completely.
    EXPECT_FALSE(ConvertStringCodePage(cXKString("ab\xC0\x80"), out, 0));
    EXPECT_TRUE(ConvertStringCodePage(cXKString(""), out, 1252));
    EXPECT_EQ(out.Length(), 0u);
}

TEST(JBCodePages, DecodingStepsThroughAnyText) {
    // ASCII, two- and three-byte characters, one beyond 16 bits, a stray
    // trail byte and a cut sequence at the end.
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80z\xE4\xB8";
    const std::u16string forward = u"a\u00E9\u4E2D\uFFFD\uFFFDz\uFFFD";
    std::u16string seen;
    uint32_t pos = 0;
    while (pos < text.size()) {
        uint32_t available = static_cast<uint32_t>(text.size()) - pos;
        const char16_t c = DecodeCharAt(text.data() + pos, available, 8);
        seen += c;
        // A single ASCII byte leaves the count as given.
        pos += c < 127 ? 1 : available;
        ASSERT_LE(seen.size(), text.size());
    }
    EXPECT_EQ(seen, forward);

    uint32_t available = 2;
    EXPECT_EQ(DecodeCharAt("\xC3\xA9", available, 8), 0xE9);
    EXPECT_EQ(available, 2u);
    available = 5;
    EXPECT_EQ(DecodeCharAt("abc", available, 8), u'a');
    EXPECT_EQ(available, 5u);
    available = 4;
    EXPECT_EQ(DecodeCharAt("\xF0\x9F\x98\x80", available, 8), 0xFFFD);
    EXPECT_EQ(available, 4u);
    available = 0;
    EXPECT_EQ(DecodeCharAt("abc", available, 8), 0);
    available = 2;
    EXPECT_EQ(DecodeCharAt(u"\u4E2Dx", available, 16), 0x4E2D);
    EXPECT_EQ(available, 1u);
    available = 1;
    EXPECT_EQ(DecodeCharAt("\xE9", available, 0), 0xE9);
    EXPECT_EQ(available, 1u);

    // Backwards through the same text (the cut sequence at the end reads as
    // one character of two bytes).
    std::u16string back;
    uint32_t end = static_cast<uint32_t>(text.size());
    while (end > 0) {
        uint32_t before = end;
        const char16_t c = DecodeCharBefore(text.data() + end, before, 8);
        back.insert(back.begin(), c);
        end -= c < 127 ? 1 : before;
        ASSERT_LE(back.size(), text.size());
    }
    EXPECT_EQ(back, u"a\u00E9\u4E2D\uFFFDz\uFFFD");
    available = 3;
    EXPECT_EQ(DecodeCharBefore(u"ab\u4E2D" + 3, available, 16), 0x4E2D);
    EXPECT_EQ(available, 1u);
}

TEST(JBCodePages, DecodingDoubleByteText) {
    if (!HaveConverters())
        GTEST_SKIP() << "the C library's converters are not installed";
    const char text[] = "\x93\xFA" "A\x96\x7B";
    uint32_t available = 5;
    EXPECT_EQ(DecodeCharAt(text, available, 932), 0x65E5);
    EXPECT_EQ(available, 2u);
    available = 5;
    EXPECT_EQ(DecodeCharBefore(text + 5, available, 932), 0x672C);
    EXPECT_EQ(available, 2u);
    // The second half of a pair may look like ASCII; it is not a character.
    available = 2;
    EXPECT_EQ(DecodeCharBefore(text + 2, available, 932), 0x65E5);
    EXPECT_EQ(available, 2u);
    available = 3;
    EXPECT_EQ(DecodeCharBefore(text + 3, available, 932), u'A');
    EXPECT_EQ(available, 3u);
    available = 1;
    EXPECT_EQ(DecodeCharAt(text, available, 932), 0xFFFD);
    EXPECT_EQ(available, 1u);
}

}  // namespace
