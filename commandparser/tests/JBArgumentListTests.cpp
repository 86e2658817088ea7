#include "commandparser/h/JBArgumentList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/h/JBCommandParserError.h"

using nJBCommandParser::cError;

namespace {

std::vector<std::string> Tokens(const cJBArgumentList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetArgument(i));
    return out;
}

std::string ParseError(const char* text) {
    cJBArgumentList list;
    try {
        list.Parse(text, false, false);
    } catch (const cError& e) {
        return e.GetMessage();
    }
    return "(no error)";
}

}  // namespace

TEST(JBArgumentList, SplitsWordsQuotesGroupsAndSwitches) {
    cJBArgumentList list;
    list.Parse(" a \"b c\" (d (e) \"f)\") -g h ", false, false);
    EXPECT_EQ(Tokens(list), (std::vector<std::string>{"a", "b c", "d (e) \"f)\"", "-g", "h"}));
    EXPECT_EQ(list.GetDefaultCount(), 3u);
    EXPECT_EQ(list.GetSwitchCount(), 1u);
    EXPECT_EQ(list.GetArgumentLength(2), 10u);
    uint32_t n = 0;
    const char* const* args = list.GetSwitchArguments("g", &n, 0, 5);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(args[0], "h");

    struct Case {
        const char* text;
        std::vector<std::string> tokens;
        uint32_t defaults;
        uint32_t switches;
    } cases[] = {
        {"ab\"cd\"ef", {"ab", "cd", "ef"}, 3, 0},
        {"f(1)", {"f", "1"}, 2, 0},
        {"\"\" ()", {"", ""}, 2, 0},
        {"\"(x\" y", {"(x", "y"}, 2, 0},
        // Only "-" and a letter make a switch; grouped words never do.
        {"-1 --x \"-a\" (-b) -c", {"-1", "--x", "-a", "-b", "-c"}, 4, 1},
        {"", {}, 0, 0},
        {" \t\r\n", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.Parse(c.text, false, true);
        EXPECT_EQ(Tokens(list), c.tokens);
        EXPECT_EQ(list.GetDefaultCount(), c.defaults);
        EXPECT_EQ(list.GetSwitchCount(), c.switches);
    }
}

TEST(JBArgumentList, MalformedLinesFailWithTheirMessages) {
    EXPECT_EQ(ParseError("a (b"), "missing ')'");
    EXPECT_EQ(ParseError("a \"b"), "missing end quote");
    EXPECT_EQ(ParseError("(a \"b)"), "missing end quote");
    EXPECT_EQ(ParseError("a)"), "unexpected ')'");
    EXPECT_EQ(ParseError("x - y"), "illegal switch string");

    // What was read before the fault stays.
    cJBArgumentList list;
    EXPECT_THROW(list.Parse("a -s b )", false, false), cError);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_STREQ(list.GetArgument(2), "b");
}

TEST(JBArgumentList, DefaultArgumentsWithCommandName) {
    cJBArgumentList list;
    list.Parse("cmd", true, false);
    uint32_t n = 99;
    EXPECT_EQ(list.GetDefaultCount(), 0u);
    EXPECT_EQ(list.GetDefaultArguments(&n, 0, 3), nullptr);
    EXPECT_EQ(n, 0u);

    list.Parse("cmd one two -s x", true, false);
    const char* const* args = list.GetDefaultArguments(&n, 0, 3);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(args[0], "one");
    EXPECT_STREQ(args[1], "two");
    EXPECT_EQ(list.GetDefaultArgumentsExactly(2), args);

    try {
        list.GetDefaultArguments(&n, 3, 5);
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Expecting at least 3 arguments");
    }
    try {
        list.GetDefaultArgumentsExactly(1);
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Expecting at most 1 arguments");
    }
}

TEST(JBArgumentList, SwitchesAreHandedOutOncePerOccurrence) {
    cJBArgumentList list;
    list.Parse("cmd -v -b 1 -v -a 2 3", true, false);
    EXPECT_EQ(list.CountUnusedSwitches(), 4u);
    std::vector<std::string> names{"stale"};
    list.GetUnusedSwitches(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "v", "v"}));

    EXPECT_TRUE(list.HasSwitch("v"));
    EXPECT_TRUE(list.IsSwitchPresent("v"));
    try {
        list.CheckAllSwitchesUsed();
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Unhandled switches:  a b v");
    }
    EXPECT_TRUE(list.HasSwitch("V"));  // names compare without case here
    EXPECT_FALSE(list.HasSwitch("v"));
    EXPECT_FALSE(list.IsSwitchPresent("v"));

    // A failed count check leaves the occurrence unused.
    try {
        list.HasSwitch("a");
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Not expecting any arguments for switch 'a'");
    }
    try {
        list.GetSwitchArgumentsExactly("a", 1);
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Expecting at most 1 arguments for switch 'a'");
    }
    try {
        list.GetSwitchArguments("b", nullptr, 2, 4);
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Expecting at least 2 arguments for switch 'b'");
    }
    EXPECT_EQ(list.CountUnusedSwitches(), 2u);
    uint32_t n = 0;
    const char* const* a = list.GetSwitchArguments("a", &n, 0, 9);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(a[1], "3");
    EXPECT_STREQ(list.GetSwitchArgumentsExactly("b", 1)[0], "1");
    EXPECT_NO_THROW(list.CheckAllSwitchesUsed());
    EXPECT_EQ(list.GetSwitchArguments("missing", &n, 0, 1), nullptr);

    list.Parse("-v", false, true);
    EXPECT_FALSE(list.IsSwitchPresent("V"));
    EXPECT_TRUE(list.HasSwitch("v"));
}

TEST(JBArgumentList, CopiesOwnTheirTextAndKeepConsumedMarks) {
    cJBArgumentList copy;
    {
        cJBArgumentList list;
        list.Parse("cmd x -a -b y", true, false);
        EXPECT_TRUE(list.HasSwitch("a"));
        copy = list;
        list.Parse("something else entirely", false, false);
    }
    EXPECT_EQ(Tokens(copy), (std::vector<std::string>{"cmd", "x", "-a", "-b", "y"}));
    EXPECT_FALSE(copy.IsSwitchPresent("a"));
    cJBArgumentList second(copy);
    uint32_t count = 0;
    const char* const* table = nullptr;
    second.GetArgv(count, table);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(table[4], "y");
    EXPECT_STREQ(second.GetSwitchArgumentsExactly("b", 1)[0], "y");
}

TEST(JBArgumentList, ReparsingItsOwnTokenAndReadingPastTheEnd) {
    // Splitting one of the list's own tokens again must not read the buffer
    // it is overwriting.
    cJBArgumentList list;
    list.Parse("cmd (alpha beta (gamma delta))", true, false);
    list.Parse(list.GetArgument(1), false, false);
    EXPECT_EQ(Tokens(list), (std::vector<std::string>{"alpha", "beta", "gamma delta"}));

    EXPECT_STREQ(list.GetArgument(3), "");
    EXPECT_STREQ(list.GetArgument(1000), "");
    EXPECT_EQ(list.GetArgumentLength(1000), 0u);
    EXPECT_EQ(list.GetArgumentLength(2), 11u);
}
