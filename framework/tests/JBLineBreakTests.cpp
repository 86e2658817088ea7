#include "framework/text/h/JBLineBreak.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/text/h/JBTextUtils.h"

namespace {

uint32_t Break(const std::u16string& text) {
    return FindLineBreak(text.data(), static_cast<uint32_t>(text.size()));
}

TEST(JBLineBreak, FindsTheFirstUnbreakableSegment) {
    struct Case {
        const char* what;
        std::u16string text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"empty", u"", 0},
        {"after the blank", u"ab cd", 3},
        {"no break", u"abc", 3},
        {"blanks stay together", u"a  b", 3},
        {"hyphen is a break space", u"co-op", 3},
        {"between ideographs", u"\u4E00\u4E8C", 1},
        {"full stop may not start a line", u"\u4E00\u3002\u4E8C", 2},
        {"leading line feed", u"\nab", 1},
        {"before carriage return", u"ab\r", 2},
        {"line separator", u"a\u2028b", 1},
        {"parenthesis may not end a line", u"(\u4E00\u4E8C", 2},
        {"closing bracket after blank", u"a ]b", 4},
        {"hangul is not ideographic", u"\uAC00\uAC01 x", 3},
        {"Thai repetition mark", u"\u0E01\u0E46\u0E02", 2},
        {"ideograph after latin", u"ab\u4E00", 2},
        {"control unit is a break space", u"a\tb", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Break(c.text), c.expected);
    }
}

TEST(JBLineBreak, KeepsSurrogatePairsWhole) {
    // U+20000 and U+20001: each pair is one ideograph.
    EXPECT_EQ(Break(u"\U00020000\U00020001"), 2u);
    EXPECT_EQ(Break(u"\U00020000"), 2u);
    EXPECT_EQ(Break(u"ab\U0001F600"), 2u);
    EXPECT_EQ(ClusterSizeAt(u"\U0001F600x", 3, kJBCodePageUtf16), 2u);
    const std::u16string pair = u"x\U0001F600";
    EXPECT_EQ(ClusterSizeBefore(pair.data() + 3, 3, kJBCodePageUtf16), 2u);
    EXPECT_EQ(ClusterSizeBefore(pair.data() + 3, 1, kJBCodePageUtf16), 1u);
}

TEST(JBLineBreak, CharacterSets) {
    EXPECT_FALSE(MayStartLine(u'!'));
    EXPECT_FALSE(MayStartLine(0xFFE0));
    EXPECT_FALSE(MayStartLine(0x3008));  // in both sets
    EXPECT_TRUE(MayStartLine(u'('));
    EXPECT_FALSE(MayEndLine(0x3008));
    EXPECT_FALSE(MayEndLine(0xFFE5));
    EXPECT_TRUE(MayEndLine(u')'));
    int before = 0;
    int after = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        before += !MayStartLine(static_cast<char16_t>(u));
        after += !MayEndLine(static_cast<char16_t>(u));
    }
    EXPECT_EQ(before, 197);
    EXPECT_EQ(after, 28);

    for (char16_t u : {0x000Au, 0x000Du, 0x0085u, 0x2028u, 0x2029u})
        EXPECT_TRUE(IsLineTerminator(u));
    EXPECT_FALSE(IsLineTerminator(0x000B));
    for (char16_t u : {0x0000u, 0x0009u, 0x0020u, 0x0082u, 0x2002u, 0x200Bu, 0x3000u, 0x002Du,
                       0x2015u, 0x203Eu, 0xFE58u})
        EXPECT_TRUE(IsBreakSpace(u)) << std::hex << static_cast<int>(u);
    for (char16_t u : {0x000Au, 0x000Du, 0x0021u, 0x2011u, 0x200Cu})
        EXPECT_FALSE(IsBreakSpace(u)) << std::hex << static_cast<int>(u);

    EXPECT_TRUE(IsIdeographic(0x2E80));
    EXPECT_TRUE(IsIdeographic(0xE000));
    EXPECT_FALSE(IsIdeographic(0xE001));
    EXPECT_TRUE(IsIdeographic(0xFFEE));
    EXPECT_FALSE(IsIdeographic(0xFFEF));
    EXPECT_TRUE(IsHangul(0x3130));
    EXPECT_TRUE(IsHangul(0xD7A3));
    EXPECT_FALSE(IsHangul(0xD7A4));
    EXPECT_TRUE(IsThaiCharacter(0x0E7F));
    EXPECT_FALSE(IsThaiCharacter(0x0E80));
}

TEST(JBThai, ClassesAndCombiningMarks) {
    struct Case {
        char16_t unit;
        int cls;
    };
    const Case cases[] = {
        {0x0E01, 1},  {0x0E23, 1},  {0x0E24, 5},  {0x0E25, 1},  {0x0E26, 5},  {0x0E2E, 1},
        {0x0E2F, 17}, {0x0E30, 3},  {0x0E31, 14}, {0x0E33, 3},  {0x0E34, 13}, {0x0E35, 15},
        {0x0E36, 14}, {0x0E37, 15}, {0x0E38, 6},  {0x0E39, 7},  {0x0E3A, 8},  {0x0E3B, 0},
        {0x0E3F, 17}, {0x0E40, 2},  {0x0E44, 2},  {0x0E45, 4},  {0x0E46, 17}, {0x0E47, 11},
        {0x0E48, 9},  {0x0E4B, 9},  {0x0E4C, 10}, {0x0E4D, 10}, {0x0E4E, 12}, {0x0E4F, 17},
        {0x0E50, 16}, {0x0E59, 16}, {0x0E5A, 17}, {0x0E5B, 17}, {0x0E5C, 0},  {0x0E00, 0},
        {u'a', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThaiCharClass(c.unit), c.cls) << std::hex << static_cast<int>(c.unit);
    int marks = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u)
        marks += IsThaiCombiningMark(static_cast<char16_t>(u));
    EXPECT_EQ(marks, 16);  // 0E31, 0E34-0E3A, 0E47-0E4E
    EXPECT_TRUE(IsThaiCombiningMark(0x0E31));
    EXPECT_FALSE(IsThaiCombiningMark(0x0E33));
}

TEST(JBThai, SequenceCheck) {
    struct Case {
        char16_t unit, previous, next;
        int expected;
    };
    const Case cases[] = {
        {0x0E48, 0x0E01, 0, 3},       // tone on consonant
        {0x0E48, 0x0E01, 0x0E33, 2},  // tone before sara am
        {0x0E48, 0x0E34, 0, 2},       // tone on above vowel
        {0x0E48, 0x0E38, 0, 3},       // tone on below vowel
        {0x0E48, 0x0E40, 0, 0},
        {0x0E38, 0x0E01, 0, 5},
        {0x0E38, 0x0E40, 0, 0},
        {0x0E3A, 0x0E01, 0, 5},
        {0x0E4C, 0x0E01, 0, 3},
        {0x0E47, 0x0E39, 0, 3},
        {0x0E4D, 0x0E35, 0, 2},
        {0x0E4C, 0x0E40, 0, 0},
        {0x0E34, 0x0E01, 0, 3},
        {0x0E4E, 0x0E02, 0, 3},
        {0x0E31, 0x0E31, 0, 0},
        {0x0E33, 0x0E01, 0, 4},
        {0x0E33, 0x0E48, 0, 4},
        {0x0E33, 0x0E40, 0, 0},
        {0x0E01, 0x0E48, 0, 4},
        {u'a', 0x0E38, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThaiSequenceCheck(c.unit, c.previous, c.next), c.expected)
            << std::hex << static_cast<int>(c.unit) << " after " << static_cast<int>(c.previous);
    }
}

TEST(JBThai, ClusterLength) {
    struct Case {
        std::u16string text;
        uint32_t n;
        uint32_t expected;
    };
    const Case cases[] = {
        {u"", 0, 0},
        {u"\u0E01", 1, 1},
        {u"\u0E01\u0E35\u0E48", 3, 3},
        {u"\u0E01\u0E33", 2, 2},
        {u"\u0E01\u0E02", 2, 1},
        {u"\u0E01\u0E35", 2, 2},
        {u"\u0E01\u0E35\u0E02", 3, 2},
        {u"\u0E01\u0E48\u0E33", 3, 3},
        {u"\u0E01\u0E35\u0E48\u0E33", 4, 4},
        {u"\u0E01\u0E35\u0E48\u0E02", 4, 3},
        {u"\u0E01\u0E35\u0E48\u0E33", 3, 3},  // the limit is respected
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThaiClusterLength(c.text.data(), c.n), c.expected);
}

TEST(JBThai, ClusterSizesInUtf8AndUtf16) {
    // ko kai, sara ii, mai ek, then ko khai: a 3-unit cluster and a base.
    const std::u16string wide = u"\u0E01\u0E35\u0E48\u0E02";
    const std::string narrow = "\xE0\xB8\x81\xE0\xB8\xB5\xE0\xB9\x88\xE0\xB8\x82";
    const uint32_t wn = static_cast<uint32_t>(wide.size());
    const uint32_t nn = static_cast<uint32_t>(narrow.size());

    EXPECT_EQ(ClusterSizeAt(wide.data(), wn, kJBCodePageUtf16), 3u);
    EXPECT_EQ(ClusterSizeAt(wide.data(), 2, kJBCodePageUtf16), 2u);
    EXPECT_EQ(ClusterSizeAt(wide.data() + 3, 1, kJBCodePageUtf16), 1u);
    EXPECT_EQ(ClusterSizeAt(narrow.data(), nn, kJBCodePageUtf8), 9u);
    EXPECT_EQ(ClusterSizeAt(narrow.data(), nn, kJBCodePageFramework), 9u);
    EXPECT_EQ(ClusterSizeAt(narrow.data(), 6, kJBCodePageUtf8), 6u);
    EXPECT_EQ(ClusterSizeAt(narrow.data() + 9, 3, kJBCodePageUtf8), 3u);
    EXPECT_EQ(ClusterSizeAt("\xC3\xA9x", 3, kJBCodePageUtf8), 2u);
    EXPECT_EQ(ClusterSizeAt("ab", 2, kJBCodePageUtf8), 1u);
    EXPECT_EQ(ClusterSizeAt("ab", 0, kJBCodePageUtf8), 0u);
    EXPECT_EQ(ClusterSizeAt("\x81\x40", 2, 932), 2u);

    // Ending after the tone mark: the whole cluster; after the last base: 1.
    EXPECT_EQ(ClusterSizeBefore(wide.data() + 3, 3, kJBCodePageUtf16), 3u);
    EXPECT_EQ(ClusterSizeBefore(wide.data() + 3, 2, kJBCodePageUtf16), 2u);
    EXPECT_EQ(ClusterSizeBefore(wide.data() + 4, 4, kJBCodePageUtf16), 1u);
    EXPECT_EQ(ClusterSizeBefore(narrow.data() + 9, 9, kJBCodePageUtf8), 9u);
    EXPECT_EQ(ClusterSizeBefore(narrow.data() + 9, 6, kJBCodePageUtf8), 6u);
    EXPECT_EQ(ClusterSizeBefore(narrow.data() + 12, 12, kJBCodePageUtf8), 3u);
    // A mark after a plain letter steps back onto the letter.
    const std::string marked = "a\xE0\xB8\xB5";
    EXPECT_EQ(ClusterSizeBefore(marked.data() + 4, 4, kJBCodePageUtf8), 4u);
    EXPECT_EQ(ClusterSizeBefore("ab" + 2, 2, kJBCodePageUtf8), 1u);
    EXPECT_EQ(ClusterSizeBefore("ab" + 2, 0, kJBCodePageUtf8), 0u);

    // Walking a whole text cluster by cluster in both directions agrees.
    uint32_t forward = 0, steps = 0;
    while (forward < nn) {
        forward += ClusterSizeAt(narrow.data() + forward, nn - forward, kJBCodePageUtf8);
        ++steps;
    }
    EXPECT_EQ(steps, 2u);
    uint32_t back = nn;
    while (back > 0)
        back -= ClusterSizeBefore(narrow.data() + back, back, kJBCodePageUtf8);
    EXPECT_EQ(back, 0u);
}

}  // namespace
