#include "commandparser/h/JBOptionEnum.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "commandparser/h/JBArgumentHelpers.h"
#include "commandparser/h/JBCommandParserError.h"

using nJBCommandParser::cError;

namespace {

std::string ErrorOf(auto&& call) {
    try {
        call();
    } catch (const cError& e) {
        return e.GetMessage();
    }
    return "(no error)";
}

}  // namespace

TEST(JBOptionEnum, LooksUpExactNames) {
    const cJBOptionEnumPair lights[] = {{"linear", 0}, {"point", 1}, {"spot", 2}, {"ambient", 7}, {nullptr, 99}};
    const cJBOptionEnum table(lights);
    ASSERT_EQ(table.GetCount(), 4u);
    // Shorter names first; equal lengths by their last characters.
    EXPECT_STREQ(table.GetName(0), "spot");
    EXPECT_STREQ(table.GetName(3), "ambient");
    EXPECT_EQ(table.ValueFromCString("spot"), 2);
    EXPECT_EQ(table.ValueFromCString("linear"), 0);
    EXPECT_EQ(table.ValueFromCString("ambient"), 7);
    EXPECT_EQ(table.ValueFromName("spot light", 4), 2);
    EXPECT_EQ(ErrorOf([&] { table.ValueFromCString("Spot"); }), "Unknown enum 'Spot'");
    EXPECT_EQ(ErrorOf([&] { table.ValueFromName("lamp post", 4); }), "Unknown enum 'lamp'");
    EXPECT_EQ(ErrorOf([&] { table.ValueFromCString(""); }), "Unknown enum ''");

    int32_t value = -5;
    EXPECT_FALSE(table.HasName("spots", value));
    EXPECT_EQ(value, -5);
    EXPECT_TRUE(table.HasName("point", value));
    EXPECT_EQ(value, 1);

    // Every name of a larger table is found through the ordered search.
    const cJBOptionEnumPair many[] = {{"a", 1}, {"ba", 2}, {"ab", 3}, {"zz", 4}, {"\xE9t", 5},
                                      {"abc", 6}, {"cba", 7}, {"x", 8}, {nullptr, 0}};
    const cJBOptionEnum big(many);
    for (const cJBOptionEnumPair* p = many; p->name; ++p)
        EXPECT_EQ(big.ValueFromCString(p->name), p->value) << p->name;
}

TEST(JBOptionEnum, FoldNameCaseClearsBitFive) {
    char a[] = "set", b[] = "SET", c[] = "x{", d[] = "x[", digits[] = "09";
    FoldNameCase(a, 3);
    FoldNameCase(b, 3);
    FoldNameCase(c, 2);
    FoldNameCase(d, 2);
    FoldNameCase(digits, 2);
    EXPECT_STREQ(a, "SET");
    EXPECT_STREQ(a, b);
    EXPECT_STREQ(c, d);
    EXPECT_EQ(digits[0], '\x10');
    EXPECT_EQ(digits[1], '\x19');
}

TEST(JBNameArena, CopiesIntoBlocks) {
    cJBNameArena arena;
    const std::string big(4000, 'a');
    char* first = arena.Add(big.data(), big.size());
    char* second = arena.Add("hello", 5);
    EXPECT_EQ(second, first + 4000);  // still fits in the first block
    char* third = arena.Add(big.data(), 100);
    EXPECT_NE(third, second + 5);  // a new block starts
    EXPECT_EQ(std::memcmp(second, "hello", 5), 0);
    EXPECT_EQ(std::memcmp(first, big.data(), big.size()), 0);
    EXPECT_NE(arena.Add("", 0), nullptr);
    const std::string tooLong(4097, 'b');
    EXPECT_EQ(ErrorOf([&] { arena.Add(tooLong.data(), tooLong.size()); }), "name too long");
    EXPECT_NE(arena.Add(tooLong.data(), 4096), nullptr);
    arena.Clear();
    EXPECT_NE(arena.Add("x", 1), nullptr);
}

TEST(JBArgumentHelpers, FindTokenSpanAndCountArguments) {
    size_t length = 99;
    const char* text = " \t\r\nword rest";
    const char* token = FindTokenSpan(text, length);
    EXPECT_EQ(std::string(token, length), "word");
    EXPECT_EQ(FindTokenSpan(" \n ", length), nullptr);
    EXPECT_EQ(length, 0u);

    struct Case {
        const char* text;
        int32_t count;
    } cases[] = {
        {"", 0},       {"  \t ", 0},          {"a \"b c\" (x y)", 3}, {"f(1)", 2},       {"ab\"cd\"ef", 3},
        {"((a) b) c", 2}, {"(\"a)\" b) c", 2}, {"\"(\" x", 2},          {"(open group", 1}, {"a b (c", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountArguments(c.text), c.count) << c.text;
    EXPECT_EQ(ErrorOf([] { CountArguments("a)"); }), "unexpected ')'");
    EXPECT_EQ(ErrorOf([] { CountArguments("a \"b"); }), "missing end quote");
}

TEST(JBArgumentHelpers, RoundsTiesToEven) {
    struct Case {
        float value;
        int32_t rounded;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {0.49f, 0}, {-7.6f, -8}, {4194303.0f, 4194303},
                   {4194304.5f, 4194304}, {8388609.0f, 8388609}, {1e10f, INT32_MAX}, {-1e10f, INT32_MIN},
                   {std::nanf(""), 0}, {-std::numeric_limits<float>::infinity(), INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(JBRoundExpressionInt(c.value), c.rounded) << c.value;
}
