#include "framework/text/h/JBString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

std::string Str(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

// Formats through a data-driven (unchecked) format, as content does.
std::string FormatUnchecked(const char* format, ...) {
    va_list args;
    va_start(args, format);
    cXKString s;
    s.FormatVarArgs(format, args);
    va_end(args);
    return Str(s);
}

int FormatIntoBuffer(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = JBVFormat(buffer, size, format, args);
    va_end(args);
    return n;
}

}  // namespace

TEST(StringCompare, EqualsAndCompareFollowLengthAndCase) {
    cXKString s("abc");
    EXPECT_TRUE(s.EqualsChars("abc", kJBNpos, true));
    EXPECT_TRUE(s.EqualsChars("ABC", 3, false));
    EXPECT_FALSE(s.EqualsChars("ABC", 3, true));
    EXPECT_FALSE(s.EqualsChars("abcd", 4, true));
    EXPECT_FALSE(s.EqualsChars("ab", 2, true));
    EXPECT_TRUE(s.EqualsCStr("aBc", false));
    EXPECT_TRUE(s.EqualsString(cXKString("ABC"), false));
    EXPECT_FALSE(s.EqualsStringRef(cXKString("abcd"), false));

    EXPECT_EQ(s.CompareChars("ab", kJBNpos, true), 1);
    EXPECT_EQ(cXKString("ab").CompareChars("ab", kJBNpos, true), 0);
    EXPECT_LT(cXKString("aa").CompareChars("ab", kJBNpos, true), 0);
    EXPECT_EQ(cXKString("ab").CompareCStr("abcd", true), -2);
    EXPECT_EQ(s.CompareString(cXKString("ABC"), false), 0);
    EXPECT_GT(s.CompareString(cXKString("ABC"), true), 0);
}

TEST(StringCompare, OnlyAsciiLettersFoldCase) {
    // UTF-8 bytes of "É" and "é" differ only in a byte that must not be folded.
    cXKString s("\xC3\x89");
    EXPECT_FALSE(s.EqualsCStr("\xC3\xA9", false));
    s.SetCStr("Zz\xC3\x89");
    s.MakeLower();
    EXPECT_EQ(Str(s), "zz\xC3\x89");
    s.MakeUpper();
    EXPECT_EQ(Str(s), "ZZ\xC3\x89");
}

TEST(StringLifetime, QueryInterfaceAndRelease) {
    cXKString* s = new cXKString("x");
    void* out = nullptr;
    EXPECT_FALSE(s->QueryInterface(0x12345678, &out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(s->QueryInterface(kJBIID_cIJBString, &out));
    EXPECT_EQ(out, static_cast<cIJBString*>(s));
    ASSERT_TRUE(s->QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(s->AddRef(), 3u);
    EXPECT_EQ(s->Release(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);  // count 1: destroyed (ASan checks the free)

    cXKString* t = new cXKString();
    t->AddRef();
    EXPECT_EQ(t->Release(), 0u);
}

TEST(StringEdit, SetResizeAppendInsertReplaceErase) {
    cXKString s("abc");
    s.SetChars(nullptr, 5);
    EXPECT_EQ(s.Length(), 0u);
    s.SetCStr("ab");
    s.Resize(5);
    EXPECT_EQ(Str(s), std::string("ab\0\0\0", 5));
    EXPECT_EQ(s.CStr()[5], '\0');
    s.SetCStr(nullptr);
    EXPECT_EQ(s.Length(), 0u);

    s.SetCStr("hello");
    s.AppendString(s);  // the argument is the string itself
    EXPECT_EQ(Str(s), "hellohello");
    s.SetCStr("ad");
    s.InsertChars(1, "bc", 2);
    EXPECT_EQ(Str(s), "abcd");
    s.InsertString(4, cXKString("!"));
    EXPECT_EQ(Str(s), "abcd!");
    s.ReplaceChars(1, "XYZW", 2);  // two bytes replaced by the whole C string
    EXPECT_EQ(Str(s), "aXYZWd!");
    s.ReplaceString(5, cXKString("123"));  // only two bytes remain at 5
    EXPECT_EQ(Str(s), "aXYZW123");
    s.Erase(1, 4);
    EXPECT_EQ(Str(s), "a123");
    s.Erase(2, kJBNpos);
    EXPECT_EQ(Str(s), "a1");

    EXPECT_THROW(s.InsertChars(3, "x", 1), std::out_of_range);
    EXPECT_THROW(s.Erase(3, 1), std::out_of_range);
    EXPECT_THROW(s.ReplaceChars(3, "x", 1), std::out_of_range);
    EXPECT_THROW(cXKString(s, 3, 1), std::out_of_range);
    EXPECT_EQ(Str(cXKString(s, 1, 10)), "1");
    EXPECT_EQ(Str(cXKString('z', 3)), "zzz");
}

TEST(StringSearch, FindAndReverseFind) {
    struct Case {
        const char* text;
        const char* needle;
        uint32_t pos;
        bool caseSensitive;
        bool reverse;
        uint32_t expected;
    } cases[] = {
        {"abc", "B", 0, false, false, 1},
        {"abc", "B", 0, true, false, kJBNpos},
        {"abca", "a", kJBNpos, true, true, 3},
        {"abca", "a", 2, true, true, 0},
        {"abca", "A", kJBNpos, false, true, 3},
        {"abc", "", 2, true, false, 2},
        {"abc", "", kJBNpos, true, true, 3},
        {"abc", "bc", 2, true, false, kJBNpos},
        {"abcabc", "BC", 2, false, false, 4},
    };
    for (const Case& c : cases) {
        cXKString s(c.text);
        uint32_t got = c.reverse ? s.RFindCStr(c.needle, c.pos, c.caseSensitive)
                                 : s.FindCStr(c.needle, c.pos, c.caseSensitive);
        EXPECT_EQ(got, c.expected) << c.text << " / " << c.needle << " from " << c.pos;
        cXKString needle(c.needle);
        got = c.reverse ? s.RFindString(needle, c.pos, c.caseSensitive)
                        : s.FindString(needle, c.pos, c.caseSensitive);
        EXPECT_EQ(got, c.expected) << c.text << " / " << c.needle << " from " << c.pos;
    }
}

TEST(StringHelpers, TrimSliceAndAffixes) {
    cXKString s(" \tx \t");
    s.Trim();
    EXPECT_EQ(Str(s), "x");
    s.SetCStr("\nx\n");
    s.Trim();
    EXPECT_EQ(Str(s), "\nx\n");
    s.SetCStr("  a ");
    s.TrimLeft();
    EXPECT_EQ(Str(s), "a ");
    s.TrimRight();
    EXPECT_EQ(Str(s), "a");

    cXKString abc("abc");
    EXPECT_EQ(Str(abc.Left(10)), "abc");
    EXPECT_EQ(Str(abc.Left(1)), "a");
    EXPECT_EQ(Str(abc.Right(2)), "bc");
    EXPECT_EQ(Str(abc.Right(10)), "abc");
    EXPECT_EQ(Str(abc.Substring(5, 2)), "");
    EXPECT_EQ(Str(abc.Substring(1, kJBNpos)), "bc");

    EXPECT_TRUE(abc.StartsWith("ab", 2));
    EXPECT_TRUE(abc.StartsWith("", 0));
    EXPECT_FALSE(abc.StartsWith("abcd", 4));
    EXPECT_TRUE(abc.EndsWith("bc", 2));
    EXPECT_FALSE(abc.EndsWith("ab", 2));
    EXPECT_FALSE(abc.EndsWith("xabc", 4));
}

TEST(StringHelpers, SplitOffToken) {
    cXKString s("a, b, c");
    EXPECT_EQ(Str(s.SplitOffToken(", ")), "a");
    EXPECT_EQ(Str(s), "b, c");
    s.SetCStr("abc");
    EXPECT_EQ(Str(s.SplitOffToken(", ")), "");
    EXPECT_EQ(Str(s), "abc");
    EXPECT_EQ(Str(s.SplitOffToken("")), "abc");
    EXPECT_EQ(Str(s.SplitOffToken(nullptr)), "abc");
    EXPECT_EQ(Str(s), "abc");
}

TEST(StringHelpers, CharacterTokens) {
    cXKString s(",,a,,b");
    cXKString out;
    ASSERT_TRUE(XKStringNextToken(s, ',', out));
    EXPECT_EQ(Str(out), "a");
    ASSERT_TRUE(XKStringNextToken(s, ',', out));
    EXPECT_EQ(Str(out), "b");
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_FALSE(XKStringNextToken(s, ',', out));
    s.SetCStr(",,,");
    EXPECT_FALSE(XKStringNextToken(s, ',', out));
    EXPECT_EQ(s.Length(), 0u);

    s.SetCStr("name:value");
    EXPECT_TRUE(XKStringSplitAtChar(s, ':', out));
    EXPECT_EQ(Str(out), "name");
    EXPECT_EQ(Str(s), "value");
    s.SetCStr("name");
    EXPECT_FALSE(XKStringSplitAtChar(s, ':', out));
    EXPECT_EQ(Str(out), "name");
    EXPECT_EQ(Str(s), "");

    s.SetCStr("a/b/c");
    EXPECT_TRUE(XKStringEraseThroughChar(s, '/'));
    EXPECT_EQ(Str(s), "b/c");
    EXPECT_FALSE(XKStringEraseThroughChar(s, ':'));
    EXPECT_EQ(Str(s), "b/c");
}

TEST(StringHelpers, ConversionsKeepBytes) {
    cXKString s(std::string("a\0\xE9", 3));
    EXPECT_EQ(s.Length(), 3u);
    std::string stl;
    CopyXKStringToStl(s, stl);
    EXPECT_EQ(stl, std::string("a\0\xE9", 3));
    cXKString back;
    CopyStlToXKString(stl, back);
    EXPECT_TRUE(back.GetText() == s.GetText());

    std::u16string wide;
    WidenLatinText(s, wide);
    EXPECT_EQ(wide, (std::u16string{u'a', 0, 0xFFE9}));
    NarrowLatinText(std::u16string{0x41, 0xE9}, back);
    EXPECT_EQ(Str(back), "A?");
}

TEST(StringFormat, IntegersStringsAndSizePrefixes) {
    cXKString s;
    s.Format("%d|%5s|%-4d|%04x|%llu|%c|%%", -42, "ab", 7, 255u, 18446744073709551615ull, 'z');
    EXPECT_EQ(Str(s), "-42|   ab|7   |00ff|18446744073709551615|z|%");
    EXPECT_EQ(FormatUnchecked("%I64u %I64x %I64d", 18446744073709551615ull, 0x123456789abcdefull,
                              -5ll),
              "18446744073709551615 123456789abcdef -5");
    EXPECT_EQ(FormatUnchecked("%Iu %I32d %hhd %hu", static_cast<size_t>(1) << 40, -1, 300, 70000),
              "1099511627776 -1 44 4464");
    EXPECT_EQ(FormatUnchecked("%*d|%-*d|%.*s", 4, 1, 3, 2, 2, "xyz"), "   1|2  |xy");
    EXPECT_EQ(FormatUnchecked("%ls|%S", u"h\u00e9", u"\U0001F600"), "h\xC3\xA9|\xF0\x9F\x98\x80");
    int n = 5;
    EXPECT_EQ(FormatUnchecked("a%nb%d", &n, 9), "ab9");
    EXPECT_EQ(n, 5);
}

TEST(StringFormat, FloatingPointShowsAtMostSeventeenDigits) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"%f", 1.5, "1.500000"},
        {"%.2f", 3.14159, "3.14"},
        {"%.0f", 2.5, "3"},  // 5 after the kept digits rounds up
        {"%.3f", 0.0005, "0.001"},
        {"%.2f", 0.004, "0.00"},
        {"%8.3f", -1.0, "  -1.000"},
        {"%-8.1f|", 2.0, "2.0     |"},
        {"%+08.2f", 3.0, "+0003.00"},
        {"% .1f", 1.0, " 1.0"},
        {"%#.0f", 1.0, "1."},
        {"%.20f", 0.1, "0.10000000000000001000"},
        {"%.0f", 1e22, "10000000000000000000000"},
        {"%.0f", 123456789012345678901.0, "123456789012345680000"},
        {"%.25f", 1.0 / 3.0, "0.3333333333333333100000000"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%.2E", 0.000123456, "1.23E-04"},
        {"%.3e", 9.9996, "1.000e+01"},
        {"%.20e", 2.0 / 3.0, "6.66666666666666630000e-01"},
        {"%e", 0.0, "0.000000e+00"},
        {"%e", 1e-300, "1.000000e-300"},
        {"%g", 100000.0, "100000"},
        {"%g", 1000000.0, "1e+06"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%.3g", 9.9996, "10"},
        {"%G", 1.5e-10, "1.5E-10"},
        {"%#g", 1.0, "1.00000"},
        {"%.20g", 0.1, "0.10000000000000001"},
        {"%#.20g", 0.1, "0.10000000000000001000"},
        {"%g", 0.0, "0"},
        {"%f", -0.0, "-0.000000"},
        {"%5.1f", std::numeric_limits<double>::infinity(), "  inf"},
        {"%F", -std::numeric_limits<double>::infinity(), "-INF"},
        {"%f", std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"%05e", std::numeric_limits<double>::infinity(), "  inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatUnchecked(c.format, c.value), c.expected) << c.format << " " << c.value;

    cXKString s;
    s.Format("%.2Lf|%*.*f", 2.125L, 7, 1, 0.25);
    EXPECT_EQ(Str(s), "2.13|    0.3");
}

TEST(StringFormat, AgreesWithLibraryWithinSeventeenDigits) {
    // Where at most 17 significant digits are asked for and no rounding tie is
    // involved, the output matches the C library's.
    const double values[] = {0.1, 123.456, -9876.54321, 6.02214076e13, 1.602e-19, 42.0, 0.7};
    const char* formats[] = {"%f", "%.3f", "%e", "%.10e", "%g", "%.12g", "%12.4f", "%-+12.5e"};
    for (double v : values) {
        for (const char* f : formats) {
            char expected[128];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(FormatUnchecked(f, v), expected) << f << " " << v;
        }
    }
}

TEST(StringFormat, LongOutputsAndSelfArguments) {
    std::string big(300, 'q');
    cXKString s;
    s.Format("%s", big.c_str());
    EXPECT_EQ(Str(s), big);
    s.Format("%s%s", s.CStr(), "!");  // the argument lives in the string's own text
    EXPECT_EQ(Str(s), big + "!");
    s.SetCStr("ab");
    s.Format("<%s>", s.CStr());
    EXPECT_EQ(Str(s), "<ab>");
    s.Format("%.0s", "gone");
    EXPECT_EQ(s.Length(), 0u);
}

TEST(StringFormat, OversizedFieldsFailWithoutHugeAllocations) {
    // A width from data far beyond any real field makes the formatter give up;
    // the grown attempts keep what was written before it, cut at their size.
    std::string out = FormatUnchecked("ab%2000000dcd", 1);
    EXPECT_EQ(std::string(out.c_str()), "ab");
    EXPECT_LT(out.size(), 1000000u);

    char buf[8];
    EXPECT_EQ(FormatIntoBuffer(buf, sizeof buf, "%.2000000f", 1.0), -1);
    EXPECT_EQ(FormatIntoBuffer(buf, sizeof buf, "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123456");
}
