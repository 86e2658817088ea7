#include "commandparser/h/JBOptionSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"

namespace {

const cJBOptionEnumPair kLights[] = {{"linear", 0}, {"point", 1}, {"spot", 2}, {nullptr, 0}};

struct ParserHolder {
    ParserHolder() : parser(new cJBCommandParser) { parser->Init(false); }
    ~ParserHolder() { parser->Shutdown(); }
    cJBRefPtr<cJBCommandParser> parser;
};

// Parses a command line (token 0 the command name) into args and returns the
// result; cstr destinations point into args.
int Parse(cJBOptionSet& set, cJBArgumentList& args, const char* line, cIJBCommandParser* evaluator = nullptr) {
    args.Parse(line, true, false);
    uint32_t count = 0;
    const char* const* tokens = nullptr;
    args.GetArgv(count, tokens);
    return set.ParseArgumentVector(count, tokens, evaluator);
}

int Parse(cJBOptionSet& set, const char* line, cIJBCommandParser* evaluator = nullptr) {
    cJBArgumentList args;
    return Parse(set, args, line, evaluator);
}

}  // namespace

TEST(JBOptionSet, DefineReportsGrammarFaultsAndKeepsWhatCameBefore) {
    int a = 0, b = 0;
    struct Case {
        const char* declaration;
        int expected;
        size_t records;  // declared before the fault, or all
    } cases[] = {
        {"<a:int> <b:int>", cJBOptionSet::kDefineOk, 2},
        {"[<a:int> [<b:int>]]", cJBOptionSet::kDefineOk, 2},
        {"<a:int> ... <b:int>", cJBOptionSet::kDefineMisplacedEllipsis, 1},
        {"[<a:int> <b:int>", cJBOptionSet::kDefineUnbalanced, 2},
        {"<a:int>] <b:int>", cJBOptionSet::kDefineUnbalanced, 2},
    };
    for (const Case& c : cases) {
        cJBOptionSet set;
        EXPECT_EQ(set.Define("brief", c.declaration, &a, &b, "description", nullptr), c.expected) << c.declaration;
        EXPECT_EQ(set.GetPositional().size(), c.records) << c.declaration;
    }

    // "..." needs a record before it, in the same list.
    cJBOptionSet set;
    EXPECT_EQ(set.Define("brief", "...", "d", nullptr), cJBOptionSet::kDefineMisplacedEllipsis);
    EXPECT_EQ(set.Define("brief", "-opt ...", "d", nullptr), cJBOptionSet::kDefineMisplacedEllipsis);

    // Items after a fault are ignored; a later Define starts afresh.
    EXPECT_EQ(set.Define("brief", "<a:int>", &a, "one", "[<b:int>", &b, "two", "-x", "three", nullptr),
              cJBOptionSet::kDefineUnbalanced);
    EXPECT_EQ(set.GetPositional().size(), 2u);
    EXPECT_TRUE(set.GetOptions().empty());
    EXPECT_EQ(set.Define("other", "-x <int>", &a, "d", nullptr), cJBOptionSet::kDefineOk);
    EXPECT_TRUE(set.GetPositional().empty());
    ASSERT_EQ(set.GetOptions().size(), 1u);
    EXPECT_STREQ(set.GetMessage(), "no error");
}

TEST(JBOptionSet, TypeNamesAndCodes) {
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", ":Light", kLights, ":Other", kLights, nullptr), 0);
    struct Case {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"INT", kJBOptionTypeInt},
        {"cstring", kJBOptionTypeCStr},
        {"colorargb", kJBOptionTypeColorARGB},
        {"float[]", kJBOptionTypeFloat | kJBOptionListFlag},
        {"light", kJBOptionTypeFirstEnum},
        {"Other[]", (kJBOptionTypeFirstEnum + 1) | kJBOptionListFlag},
        {"%d", kJBOptionTypeInvalid},  // printf forms only as whole tokens
        {"integer", kJBOptionTypeInvalid},
        {"integer[]", kJBOptionTypeInvalid},
        {"", kJBOptionTypeInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.TypeCodeFromName(c.name), c.code) << c.name;

    struct Name {
        uint32_t code;
        const char* name;
    } names[] = {
        {0, "invalid"}, {5, "string"}, {6, "string"}, {10, "rgb"}, {12, "rgba"},
        {13, "Light"},  {14, "Other"}, {15, "unknown"}, {300, "unknown"}, {2 | kJBOptionListFlag, "int"},
    };
    for (const Name& n : names)
        EXPECT_STREQ(set.TypeName(n.code), n.name) << n.code;
}

TEST(JBOptionSet, PositionalArgumentsExamineOnlyTheFirstUnfilledRecord) {
    int a = -1, b = -1;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", "[<a:int>] <b:int>", &a, &b, "", nullptr), 0);
    struct Case {
        const char* line;
        int result;
        const char* message;
    } cases[] = {
        {"cmd", 0, "no error"},
        {"cmd 1", 2, "Not enough arguments"},
        {"cmd 1 2", 0, "no error"},
        {"cmd 1 2 3", 3, "Too many default arguments (expecting at most 2)\n"},
        {"cmd -5 --x", 0, "no error"},  // a minus before a digit or a minus is a value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(set, c.line), c.result) << c.line;
        EXPECT_STREQ(set.GetMessage(), c.message) << c.line;
    }
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, 0);  // "--x" converts as a decimal number without an evaluator
}

TEST(JBOptionSet, OptionArgumentsWithOptionalGroupsAndBits) {
    float latitude = 0, longitude = 0;
    int i1 = 0, i2 = 0, i3 = 0;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", "-latlong^ <latitude:float> <long:float> [<int>^ [<int>^ <int>]]", 0, &latitude,
                         &longitude, &i1, 1, &i2, 34, &i3, "where", nullptr),
              0);
    struct Case {
        const char* line;
        int result;
        uint32_t bits;
    } cases[] = {
        {"cmd -latlong 1.5 2", 0, 0x1},
        {"cmd -LatLong 1 2 3", 0, 0x3},
        {"cmd -latlong 1 2 3 4", 2, 0x7},
        {"cmd -latlong 1 2 3 4 5", 0, 0x7},
        {"cmd", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(set, c.line), c.result) << c.line;
        EXPECT_EQ(set.mBits, c.bits) << c.line;
    }
    Parse(set, "cmd -latlong 1 2 3 4");
    EXPECT_STREQ(set.GetMessage(), "Not enough arguments: expecting at least 1 more in -latlong");
    Parse(set, "cmd -latlong 1.5 -2.25 7 8 9");
    EXPECT_FLOAT_EQ(latitude, 1.5f);
    EXPECT_FLOAT_EQ(longitude, -2.25f);
    EXPECT_EQ(i1 * 100 + i2 * 10 + i3, 789);
}

TEST(JBOptionSet, OptionNamesHelpAndUnknownWords) {
    int first = 0, second = 0;
    cJBOptionSet helpful(true), plain(false);
    for (cJBOptionSet* set : {&helpful, &plain})
        ASSERT_EQ(set->Define("brief", "-v^ <int>", 4, &first, "one", "-V^ <int>", 5, &second, "two", nullptr), 0);

    // Names match without case; the first declared wins.
    EXPECT_EQ(Parse(plain, "cmd -V 7"), 0);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(plain.mBits, 1u << 4);

    EXPECT_EQ(Parse(helpful, "cmd -HELP"), cJBOptionSet::kResultHelp);
    EXPECT_STREQ(helpful.GetMessage(), helpful.GetHelpText("cmd", 1));
    EXPECT_EQ(Parse(helpful, "cmd -h"), cJBOptionSet::kResultHelp);
    EXPECT_EQ(Parse(plain, "cmd -HELP"), cJBOptionSet::kResultUnknownOption);
    EXPECT_STREQ(plain.GetMessage(), "Unknown option 'HELP'");

    // The thrown error carries the message as text, never as a format.
    cJBArgumentList args;
    args.Parse("cmd -a%sb", true, false);
    try {
        plain.ParseArguments(args, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const nJBCommandParser::cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Unknown option 'a%sb'");
    }
    args.Parse("cmd -v 3", true, false);
    plain.ParseArguments(args, nullptr);  // success returns normally
    EXPECT_EQ(first, 3);
}

TEST(JBOptionSet, ListsRepeatsAndRepeatedOptions) {
    cJBOptionList<int32_t> rates, each;
    int32_t plain = 0;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", "-rates <rates:int[]>", &rates, "a list in one word", "-each <rate:int> ...", &each,
                         "every following word", "-plain <int>", &plain, "one value", nullptr),
              0);
    EXPECT_EQ(Parse(set, "cmd -rates (1 2 3) -rates \"4 5\" -plain 1 -plain 2"), 0);
    EXPECT_EQ(rates, (cJBOptionList<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(plain, 2);

    EXPECT_EQ(Parse(set, "cmd -each 1 2 3 -plain 9 -each 4"), 0);
    EXPECT_EQ(each, (cJBOptionList<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(plain, 9);

    EXPECT_EQ(Parse(set, "cmd -each -plain 3"), cJBOptionSet::kResultNotEnough);
    EXPECT_STREQ(set.GetMessage(), "Not enough arguments: expecting at least 1 more in -each");

    // A malformed list word passes the argument list's error through.
    EXPECT_THROW(Parse(set, "cmd -rates \"(1 2\""), nJBCommandParser::cError);

    // Text elements split from one word stay readable after the parse.
    cJBOptionList<const char*> names;
    cJBOptionSet texts;
    ASSERT_EQ(texts.Define("brief", "<names:cstr[]>", &names, "", nullptr), 0);
    cJBArgumentList args;
    EXPECT_EQ(Parse(texts, args, "cmd (first \"second one\")"), 0);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], "first");
    EXPECT_STREQ(names[1], "second one");
}

TEST(JBOptionSet, EnumerationsAndInvalidTypes) {
    int32_t kind = -1;
    cJBOptionList<int32_t> kinds;
    int32_t unused = 0;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", ":Light", kLights, "<kind:Light>", &kind, "", "-many <Light[]>", &kinds, "",
                         "-bad <n:integer>", &unused, "", nullptr),
              0);
    EXPECT_EQ(Parse(set, "cmd spot"), 0);
    EXPECT_EQ(kind, 2);
    struct Case {
        const char* line;
        int result;
        const char* message;
    } cases[] = {
        {"cmd Spot", 6, "Unknown enum 'Spot' of type Light"},
        {"cmd -many (point spot)", 4, "Unknown vector arg type 16397 in -many"},
        {"cmd -bad 3", 4, "Unknown arg type 0 in -bad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(set, c.line), c.result) << c.line;
        EXPECT_STREQ(set.GetMessage(), c.message) << c.line;
    }
    EXPECT_EQ(kind, 2);
    EXPECT_NE(std::string(set.GetHelpText("cmd", 1)).find("-bad <n:invalid>"), std::string::npos);
}

TEST(JBOptionSet, ValuesConvertThroughTheEvaluatorOrPlainDecimals) {
    bool flag = false;
    int32_t count = 0;
    float scale = 0;
    double precise = 0;
    const char* word = nullptr;
    cXKString copy;
    float position[3] = {9, 9, 9};
    float rgba[4] = {0, 0, 0, 0};
    float argb[4] = {0, 0, 0, 0};
    cJBOptionList<cJBVector2> points;
    cJBOptionList<bool> flags;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("brief", "%b %d %f <double> %s <string> [<vector3> <colorRGBA> <colorARGB>]", &flag, &count,
                         &scale, &precise, &word, &copy, position, rgba, argb, "",
                         "-points <vector2[]>", &points, "", "-flags <bool[]>", &flags, "", nullptr),
              0);
    ParserHolder holder;
    const char* line =
        "cmd (1 > 0) 2+3 1/4 0.5*3 first second (1, 2) (0.5, 0.5, 0.5) (1, 2, 3, 4) "
        "-points ((1, 2) (3, 4)) -flags (0 1)";
    cJBArgumentList args;
    ASSERT_EQ(Parse(set, args, line, holder.parser.Get()), 0) << set.GetMessage();
    EXPECT_TRUE(flag);
    EXPECT_EQ(count, 5);
    EXPECT_FLOAT_EQ(scale, 0.25f);
    EXPECT_DOUBLE_EQ(precise, 1.5);
    EXPECT_STREQ(word, "first");
    EXPECT_STREQ(copy.CStr(), "second");
    EXPECT_EQ((std::vector<float>(position, position + 3)), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ((std::vector<float>(rgba, rgba + 4)), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ((std::vector<float>(argb, argb + 4)), (std::vector<float>{4, 1, 2, 3}));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x + points[1].y, 7.0f);
    EXPECT_EQ(flags, (cJBOptionList<bool>{false, true}));

    // Without an evaluator numbers are plain decimals and vectors are skipped.
    position[0] = 9;
    points.clear();
    ASSERT_EQ(Parse(set, args, "cmd 0 7 2.5 -1e3 a b (1,2) x y -points ((1, 2))"), 0);
    EXPECT_STREQ(word, "a");
    EXPECT_FALSE(flag);
    EXPECT_EQ(count, 7);
    EXPECT_FLOAT_EQ(scale, 2.5f);
    EXPECT_DOUBLE_EQ(precise, -1000.0);
    EXPECT_EQ(position[0], 9.0f);
    EXPECT_TRUE(points.empty());

    // Evaluator failures pass through unchanged.
    EXPECT_THROW(Parse(set, "cmd 1 (1, 2)", holder.parser.Get()), nJBCommandParser::cError);
}

TEST(JBOptionSet, HelpInItsThreeForms) {
    cXKString name;
    int32_t kind = 0;
    cJBOptionList<cJBVector3> positions;
    cJBOptionSet set;
    ASSERT_EQ(set.Define("Places a light", ":Light", kLights, "<name:string> [<kind:Light>]", &name, &kind,
                         "Places the named light.\n", "", "Second line.", "-pos^ <vector3> ...", 3, &positions,
                         "Positions\nof the light", nullptr),
              0);
    EXPECT_STREQ(set.GetHelpText("light", 0), "light, Places a light");
    EXPECT_STREQ(set.GetHelpText("light", 1),
                 "light <name:string> [<kind:Light>]\n"
                 "    Places the named light.\n"
                 "    Second line.\n"
                 "\n    Options:\n"
                 "    -pos <vector3> ...\n"
                 "        Positions\n"
                 "        of the light\n"
                 "\n"
                 "    Light:\n"
                 "       linear\n"
                 "       point\n"
                 "       spot\n");
    EXPECT_STREQ(set.GetHelpText("light", 2),
                 "<tr><td><a name=\"light\"></a><b>light</b> <i>&lt;name:string&gt; [&lt;kind:Light&gt;]</i>\n"
                 "<br><blockquote><p>Places the named light.\nSecond line.\n Options:</p>"
                 "<b>-pos</b> <i>&lt;vector3&gt; ...</i>\n<br><blockquote>Positions\nof the light\n</blockquote>"
                 "\n<p>Types:</p>\n<p><b>Light</b></p><blockquote><i>linear</br>\npoint</br>\nspot</br>\n"
                 "</i></blockquote></blockquote></td></tr>");
    // A level outside 0 to 2 is plain text.
    std::string plain = set.GetHelpText("light", 1);
    EXPECT_EQ(set.GetHelpText("light", 7), plain);

    // No options: the heading stays; an empty description is one bare line.
    cJBOptionList<int32_t> rates;
    cJBOptionSet bare;
    ASSERT_EQ(bare.Define("Rates", "[<rates:int[]> [%d]]", &rates, nullptr, "", nullptr), 0);
    EXPECT_STREQ(bare.GetHelpText("r", 1), "r [<rates:int[]> [<int>]]\n    \n\n    Options:\n");
}
