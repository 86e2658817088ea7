// Reading scripts: line ends, comments, variable substitution, error
// prefixes, files and wildcard inclusion.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commandparser/h/JBPathSource.h"
#include "commandparser/tests/JBCommandParserTestSupport.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

using namespace cmdtest;

namespace {

TEST_F(ParserTest, LineEndsNumberLinesAlike) {
    struct Case {
        const char* text;
        std::vector<int> lines;
    } cases[] = {
        {"rec a\r\nrec b\r\n\r\nrec c", {1, 2, 4}},
        {"rec a\nrec b\n\nrec c", {1, 2, 4}},
        {"rec a\n\rrec b\n\r\n\rrec c", {1, 2, 4}},
        {"rec a\r\rrec b", {1, 3}},
        {"rec a\rrec b\n", {1, 2}},
    };
    for (const Case& c : cases) {
        rec->lines.clear();
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(rec->lines, c.lines) << c.text;
    }
}

TEST_F(ParserTest, LinePreparation) {
    struct Case {
        const char* line;
        const char* prepared;
    } cases[] = {
        {"  \trec x 1  \t# comment", "rec x 1  \t"},  // the splitter drops those blanks
        {"x #< y #> z", "x  z"},
        {"#< a #< b #> c #>", ""},
        {"abc #", "abc "},
        {"rec \"a # b\"", "rec \"a "},  // quotes do not protect '#'
        {"#", ""},
    };
    for (const Case& c : cases) {
        cXKString out;
        parser->PreprocessLine(c.line, out);
        EXPECT_STREQ(out.CStr(), c.prepared) << c.line;
    }
    cXKString out;
    EXPECT_THROW(parser->PreprocessLine("a #> b", out), nJBCommandParser::cError);
    EXPECT_EQ(Line("#>"), "'#>' without matching '#<'\n      in command '#>'");

    // Block comments span lines; a '#' inside one hides a '#>' behind it.
    EXPECT_EQ(Run("rec 1\n#<\nrec 2\nrec 3 # #>\nrec 4\n#>\nrec 5"), "");
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"1", "5"}));
}

TEST_F(ParserTest, VariableExpansion) {
    parser->SetVariable("a", "1+1");
    parser->SetVariable("n:b", "x");
    struct Case {
        const char* in;
        const char* out;  // null: fails with message
        const char* message;
    } cases[] = {
        {"$a*2", "(1+1)*2", nullptr},
        {"${a}*2", "1+1*2", nullptr},
        {"$$a", "$a", nullptr},
        {"$n:b.", "(x).", nullptr},
        {"no dollar", "no dollar", nullptr},
        {"$1", nullptr, "bad variable name"},
        {"x $", nullptr, "missing variable name"},
        {"${a", nullptr, "missing '}'"},
        {"$zz", nullptr, "Unknown variable: 'zz'"},
    };
    for (const Case& c : cases) {
        cXKString s(c.in);
        try {
            parser->ExpandVariables(s, true);
            EXPECT_TRUE(c.out) << c.in;
            if (c.out) {
                EXPECT_STREQ(s.CStr(), c.out);
            }
        } catch (const nJBCommandParser::cError& e) {
            EXPECT_FALSE(c.out) << c.in;
            if (c.message) {
                EXPECT_STREQ(e.GetMessage(), c.message);
            }
        }
    }
    // The work buffer holds 2047 characters and its terminator.
    cXKString fits((std::string(2046, 'x') + "$").c_str());
    EXPECT_THROW(parser->ExpandVariables(fits, true), nJBCommandParser::cError);  // missing name, not overflow
    cXKString longest((std::string(2045, 'x') + "$a").c_str());
    parser->ExpandVariables(longest, false);
    EXPECT_EQ(longest.Length(), 2048u);
    cXKString tooLong((std::string(2046, 'x') + "$a").c_str());
    try {
        parser->ExpandVariables(tooLong, true);
        ADD_FAILURE();
    } catch (const nJBCommandParser::cError& e) {
        EXPECT_STREQ(e.GetMessage(), "INTERNAL BUFFER OVERFLOW");
    }
    // Values are inserted as they are, never expanded again.
    parser->SetVariableExpanded("v", "$$a ${a}");
    EXPECT_EQ(Var("v"), "$a 1+1");
}

TEST_F(ParserTest, UnbalancedBlocksFailAtTheEnd) {
    EXPECT_EQ(Run("namespace n\nset x 1\n", "s.txt"),
              "Unbalanced block command in 's.txt': too many or two few 'end's.\n");
    EXPECT_EQ(Run("if 0\n", "s.txt"),
              "Unbalanced meta command in 's.txt': look for missing close tag (e.g. endif/enddef)\n");
    // The failed script's blocks are closed: the next line runs at top level.
    EXPECT_EQ(Line("rec next"), "");
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"next"}));
    EXPECT_STREQ(parser->GetNamespacePrefix(), "");
}

TEST_F(ParserTest, IgnoreErrorsSkipsFailingLines) {
    EXPECT_EQ(Run("ignoreErrors 1\nfoo\nrec after\n"), "");
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"after"}));
    EXPECT_EQ(std::string(parser->GetErrorMessage()).rfind("test.txt(2): error: Unknown command", 0), 0u);
}

class ParserFileTest : public ParserTest {
protected:
    k2gtest::TempFolder dir{"cmdparser"};
};

TEST_F(ParserFileTest, IncludedFileErrorsCarryOnePrefix) {
    dir.Put("inc.txt", "rec 1\n\n\n\n\n\nfoo\n");
    dir.Put("main.txt", "rec 0\ninclude inc.txt\n");
    try {
        parser->ParseFile(dir.P("main.txt").c_str(), 0);
        FAIL();
    } catch (const nJBCommandParser::cError& e) {
        EXPECT_EQ(std::string(e.GetMessage()), dir.P("inc.txt") +
                                                   "(7): error: Unknown command\n      in command 'foo'"
                                                   "\n      in command 'include inc.txt'");
    }
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"0", "1"}));
}

TEST_F(ParserFileTest, FinishedScriptHandsBackItsPosition) {
    // A definition typed line by line has no line numbers of its own: its
    // lines report the line that runs it, also after an include ran its own.
    dir.Put("five.txt", "\n\n\n\nset a 1");
    for (const char* line : {"define d()", "include five.txt", "rec after", "enddef"})
        EXPECT_EQ(Line(line), "") << line;
    EXPECT_EQ(Run("\n\ncreate d ()\n", dir.P("main.txt").c_str()), "");
    EXPECT_EQ(rec->lines, (std::vector<int>{3}));
    EXPECT_EQ(parser->GetCurrentLine(), 0);
    EXPECT_EQ(parser->GetSourceName(), nullptr);
}

TEST_F(ParserFileTest, FileAccessErrors) {
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {"include missing.txt", "File not found\n      in command 'include missing.txt'"},
        {"sinclude missing.txt", ""},
        {"rec before", ""},
    };
    dir.Put("main.txt", "");
    for (const Case& c : cases) {
        std::string script = c.line + "\n";
        std::vector<char> text(script.begin(), script.end());
        text.push_back(0);
        std::string message;
        try {
            parser->ParseText(text.data(), 0, dir.P("main.txt").c_str());
        } catch (const nJBCommandParser::cError& e) {
            message = e.GetMessage();
        }
        if (c.message.empty()) {
            EXPECT_EQ(message, "") << c.line;
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
        parser->Clear();
    }
    try {
        parser->ParseFile("relative.txt", 0);
        FAIL();
    } catch (const nJBCommandParser::cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Path type not supported: relative.txt");
    }
}

TEST_F(ParserFileTest, SelfIncludingScriptFails) {
    dir.Put("self.txt", "include self.txt\n");
    EXPECT_THROW(parser->ParseFile(dir.P("self.txt").c_str(), 0), nJBCommandParser::cError);
    EXPECT_NE(std::string(parser->GetErrorMessage()).find("nested too deeply"), std::string::npos);
}

TEST_F(ParserFileTest, WildcardInclusionCollectsFailures) {
    dir.Put("a1.txt", "rec a1\n");
    dir.Put("a2.txt", "foo\n");
    dir.Put("a3.txt", "rec a3\n");
    dir.Put("sub/a4.txt", "rec a4\n");
    try {
        parser->ParseFiles(dir.P("a*.txt").c_str(), 0);
        FAIL();
    } catch (const nJBCommandParser::cError& e) {
        std::string m = e.GetMessage();
        EXPECT_EQ(m.rfind("Errors parsing files!\n\n", 0), 0u) << m;
        EXPECT_NE(m.find("a2.txt\n\t"), std::string::npos) << m;
        EXPECT_EQ(m.find("a1.txt"), std::string::npos) << m;
    }
    std::sort(rec->calls.begin(), rec->calls.end());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"a1", "a3"}));

    // Option words: "subfolders" (any case) scans below, others are ignored.
    rec->calls.clear();
    parser->Clear();
    dir.Put("main.txt", "wildInclude a3.txt other\nwildInclude a4.txt SubFolders\n");
    EXPECT_NO_THROW(parser->ParseFile(dir.P("main.txt").c_str(), 0));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"a3", "a4"}));
}

TEST(FilePathSource, ResolvesAgainstTheScriptFolder) {
    cIJBPathSource* source = JBCreateFilePathSource();
    source->AddRef();
    struct Case {
        const char* path;
        const char* relativeTo;
        const char* resolved;
    } cases[] = {
        {"b.txt", "/x/y/a.txt", "/x/y/b.txt"},
        {"/abs/b.txt", "/x/y/a.txt", "/abs/b.txt"},
        {"b.txt", "", "b.txt"},
    };
    for (const Case& c : cases) {
        cXKString out;
        source->ResolvePath(c.path, c.relativeTo, out);
        std::string got = out.CStr();
        std::replace(got.begin(), got.end(), '\\', '/');
        EXPECT_EQ(got, c.resolved) << c.path;
    }
    EXPECT_TRUE(source->IsSupportedPath("/x/y.txt"));
    EXPECT_FALSE(source->IsSupportedPath("y.txt"));
    EXPECT_FALSE(source->IsSupportedPath("/x/./y.txt"));
    source->Release();
}

}  // namespace
