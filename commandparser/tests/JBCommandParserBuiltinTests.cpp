// The built-in commands and functions, conditional blocks and macros.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/tests/JBCommandParserTestSupport.h"
#include "testsupport/K2GTestSupport.h"

using namespace cmdtest;

namespace {

using Calls = std::vector<std::string>;

TEST_F(ParserTest, ConditionalChainsRunOneBranch) {
    struct Case {
        const char* a;
        const char* b;
        const char* ran;
    } cases[] = {
        {"0", "1", "elseif"}, {"1", "1", "if"}, {"0", "0", "else"}, {"1", "0", "if"},
    };
    for (const Case& c : cases) {
        rec->calls.clear();
        std::string script = std::string("if ") + c.a + "\nrec if\nelseif " + c.b +
                             "\nrec elseif\nelse\nrec else\nendif\nrec after\n";
        EXPECT_EQ(Run(script), "");
        EXPECT_EQ(rec->calls, (Calls{c.ran, "after"})) << c.a << c.b;
    }
    // Nested chains in a branch not taken are never evaluated; unknown words
    // and variables there are not errors.
    rec->calls.clear();
    EXPECT_EQ(Run("if 0\n  if 1+*\n  foo $nothing\n  else\n  rec no\n  endif\nelse\nrec yes\nendif\n"), "");
    EXPECT_EQ(rec->calls, (Calls{"yes"}));
}

TEST_F(ParserTest, ConditionalMisuse) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"if 1\nelse\nelse\n", "else following else"},
        {"if 1\nelse\nelseif 1\n", "elseif following else"},
        {"endif\n", "endif without matching if/elseif"},
        {"else\n", "else without matching if/elseif"},
        {"elseif 1\n", "elseif without matching if/elseif"},
        {"if 1\nendif 2\n", "Wrong number of arguments"},
        {"end\n", "Not inside a block"},
    };
    for (const Case& c : cases) {
        std::string m = Run(c.script);
        EXPECT_NE(m.find(std::string("error: ") + c.message + "\n"), std::string::npos) << c.script << m;
        parser->Clear();
    }
}

TEST_F(ParserTest, ConditionalTraceIndentsNestedBlocks) {
    EXPECT_EQ(Run("debug -conditionals 1\nif 1\nif 0\nendif\nendif\n"), "");
    EXPECT_EQ(out->mText, "if {true}\n   if {false}\n   endif\nendif\n");
}

TEST_F(ParserTest, SetCommandsFormatTheirValues) {
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"seti v 2.5", "2"},
        {"setb v 0.0", "0"},
        {"setb v 3", "1"},
        {"setf v 1/3", "0.333333"},
        {"setf v 2/3", "0.666666"},
        {"setf v 10000000", "1e+7"},
        {"setv2 v 1", "(1,0)"},
        {"setv3 v \"1, 2, 3\"", "(1,2,3)"},
        {"setv4 v (1,2)", "(1,2,0,0)"},
        {"setc v \"1, 0.5, 0\"", "(1,0.5,0,1)"},
        {"sete v fast \"slow fast\"", "fast"},
        {"set v \"two words\"", "two words"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(c.line), "") << c.line;
        EXPECT_EQ(Var("v"), c.value) << c.line;
    }
    EXPECT_EQ(Line("sete v Fast \"slow fast\""), "Unknown enum\n      in command 'sete v Fast \"slow fast\"'");
    EXPECT_NE(Line("set v").find("Expecting at least 2 arguments"), std::string::npos);
    EXPECT_NE(Line("set a b -x").find("Unhandled switches"), std::string::npos);
    EXPECT_EQ(Line("assert 0 \"it broke\""), "Assertion failure: 'it broke'\n      in command 'assert 0 \"it broke\"'");
    EXPECT_EQ(Line("assert 1 fine"), "");
}

TEST_F(ParserTest, NamespacesAndPurge) {
    EXPECT_EQ(Run("set x 1\nnamespace n\nset x 2\nrec $x $n:x $:x\nend\nrec $x $n:x\n"), "");
    EXPECT_EQ(rec->calls, (Calls{"2 2 1", "1 2"}));
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {{"a", false}, {":", false}, {"a:", true}};
    for (const Case& c : cases) {
        std::string m = Line(std::string("purge ") + c.path);
        EXPECT_EQ(m.empty(), c.ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(m.rfind(std::string("Bad scope '") + c.path + "' specified", 0), 0u) << m;
        }
    }
    EXPECT_EQ(Line("purge n:"), "");
    EXPECT_EQ(Var("n:x"), "<none>");
    EXPECT_EQ(Line("dump -scope"), "");
    EXPECT_EQ(out->mText, "''\n");
}

TEST_F(ParserTest, VersionChecks) {
    parser->SetVersionRange(1, 2);
    EXPECT_EQ(Line("version 3"),
              "Script version more recent than code: have 3, can only handle up to 2\n      in command 'version 3'");
    EXPECT_EQ(parser->GetScriptVersion(), 3);
    EXPECT_NE(Line("version 0").find("Script version no longer supported: have 0, need at least 1"),
              std::string::npos);
    EXPECT_EQ(Line("version 2"), "");
    EXPECT_EQ(Line("assert \"minVersion() = 1\" x"), "");
    EXPECT_EQ(Line("assert \"maxVersion() = 2\" x"), "");
}

TEST_F(ParserTest, AliasesAndOutputCommands) {
    EXPECT_EQ(Line("alias a \"set x\""), "");
    EXPECT_EQ(Line("a 5"), "");
    EXPECT_EQ(Var("x"), "5");
    cIJBCommand* alias = parser->FindCommand("a", 1);
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->GetHelp(0), "aliased to set x");
    EXPECT_STREQ(alias->GetHelp(1), "a <arguments>\n    Aliased to 'set x <arguments>'\n");
    EXPECT_EQ(alias->GetHelp(2), nullptr);

    EXPECT_EQ(Line("trace \"hello world\""), "");
    EXPECT_EQ(Line("showArguments a -b"), "");
    EXPECT_EQ(out->mText, "hello world\narguments:\n0: showArguments\n1: a\n2: -b\n");
    out->mText.clear();
    EXPECT_EQ(Line("log info text"), "");
    EXPECT_EQ(Line("log text"), "");  // one argument is the text alone
    EXPECT_EQ(Line("log text more"), "Unknown enum 'text'\n      in command 'log text more'");
    EXPECT_NE(Line("log loud text").find("Unknown enum 'loud'"), std::string::npos);
    EXPECT_EQ(Line("list"), "");
    EXPECT_EQ(Line("eval \"set y 7\""), "");
    EXPECT_EQ(Var("y"), "7");
    EXPECT_EQ(out->mText, "");
}

TEST_F(ParserTest, QueryFunctions) {
    EXPECT_EQ(Run("set v 1\ndefine d(a)\nenddef\n"), "");
    struct Case {
        const char* expression;
        bool value;
    } cases[] = {
        {"varExists(v)", true},           {"varExists(w)", false},
        {"definitionExists(d)", true},    {"definitionExists(e)", false},
        {"commandExists(SETF)", true},    {"commandExists(nothing)", false},
        {"match(\"Hello\", \"h*O\")", true}, {"match(\"Hello\", \"h?\")", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parser->EvaluateBool(c.expression), c.value) << c.expression;
    // Names are read as letters and digits only.
    EXPECT_THROW(parser->EvaluateBool("varExists(a_b)"), nJBCommandParser::cError);
}

// ---- macros

TEST_F(ParserTest, DefinitionsSubstituteParameters) {
    EXPECT_EQ(Run("define box(w h)\n"
                  "  setf a \"&w*&h\"\n"
                  "  setf b \"&{w}*&{h}\"\n"
                  "  rec a&&b &w\n"
                  "enddef\n"),
              "");
    EXPECT_EQ(Line("create box (2 3)"), "");
    EXPECT_EQ(Var("a"), "6");
    EXPECT_EQ(Line("create box (1+1 3)"), "");
    EXPECT_EQ(Var("a"), "6");
    EXPECT_EQ(Var("b"), "4");
    EXPECT_EQ(rec->calls, (Calls{"a&b 2", "a&b 1+1"}));
    EXPECT_EQ(Line("create box (1 2 3)"), "Wrong number of arguments\n      in command 'create box (1 2 3)'");
    EXPECT_EQ(Line("create nothing ()"), "Unknown definition: 'nothing'\n      in command 'create nothing ()'");
}

TEST_F(ParserTest, BadParameterReferencesFailTheInstantiation) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"rec &1", "bad parameter name"},
        {"rec x&", "missing parameter name"},
        {"rec &{w", "missing '}'"},
        {"rec &zz", "Unknown parameter: zz"},
    };
    for (const Case& c : cases) {
        parser->Clear();
        EXPECT_EQ(Run(std::string("define d(w)\n") + c.body + "\nenddef\n"), "") << c.body;
        const std::string error = Line("create d (1)");
        EXPECT_NE(error.find(c.message), std::string::npos) << c.body << ": " << error;
    }
}

TEST_F(ParserTest, LinesRunByADefinitionAreNotPreparedAgain) {
    parser->SetVariable("h", "rec a#b");
    EXPECT_EQ(Run("define d()\neval \"${h}\"\nenddef\n"), "");
    EXPECT_EQ(Line("eval \"${h}\""), "");
    EXPECT_EQ(Line("create d ()"), "");
    EXPECT_EQ(rec->calls, (Calls{"a", "a#b"}));
}

TEST_F(ParserTest, DefinitionErrorsNameTheDefinitionLine) {
    EXPECT_EQ(Run("\ndefine d()\nrec 1\nfoo\nenddef\n", "defs.txt"), "");
    // From a script: the file, the absolute line, then the line in the body.
    EXPECT_EQ(Line("create d ()"),
              "\ndefs.txt(4): Unknown command\n      in command 'foo'\n      in definition 'd', line 2"
              "\n      in command 'create d ()'");
    // Defined from single lines (no script): the body line only.
    parser->Clear();
    EXPECT_EQ(Line("define e()"), "");
    EXPECT_EQ(Line("foo"), "");
    EXPECT_EQ(Line("enddef"), "");
    EXPECT_EQ(Line("create e ()"),
              "Unknown command\n      in command 'foo'\n      in definition 'e', line 0\n      in command 'create e ()'");
}

TEST_F(ParserTest, DefinitionMisuse) {
    EXPECT_EQ(Run("define d(a)\nenddef\ndefine n()\ndefine x()\nenddef\n"), "");
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"define d(a)", "Redefinition"},
        {"create n ()", "Nested definition"},  // n's body holds a define
        {"enddef", "enddef without matching define"},
        {"undefine zz", "Unknown definition zz"},
        {"undefine zz -silent", nullptr},
    };
    for (const Case& c : cases) {
        std::string m = Line(c.line);
        if (!c.message) {
            EXPECT_EQ(m, "") << c.line;
        } else {
            EXPECT_NE(m.find(c.message), std::string::npos) << c.line << ": " << m;
        }
    }
    EXPECT_EQ(Run("define u()\nundefine d\nenddef\n"), "");
    EXPECT_NE(Line("create u ()").find("Inside definition"), std::string::npos);
    EXPECT_TRUE(parser->HasDefinition("d"));
    EXPECT_EQ(Line("undefine d"), "");
    EXPECT_FALSE(parser->HasDefinition("d"));
}

TEST_F(ParserTest, DefinitionsAndConditionals) {
    // A define in a branch not taken defines nothing and swallows its body.
    EXPECT_EQ(Run("if 0\ndefine d()\nif 1\nrec inner\nendif\nenddef\nendif\nrec after\n"), "");
    EXPECT_FALSE(parser->HasDefinition("d"));
    EXPECT_EQ(rec->calls, (Calls{"after"}));

    // Branches inside a body follow the values of each run.
    EXPECT_EQ(Run("define pick(v)\nif &v\nrec yes\nelse\nrec no\nendif\nenddef\n"), "");
    for (const char* v : {"1", "0", "1", "0"})
        EXPECT_EQ(Line(std::string("create pick (") + v + ")"), "");
    EXPECT_EQ(rec->calls, (Calls{"after", "yes", "no", "yes", "no"}));

    EXPECT_EQ(Run("define open()\nif 1\nenddef\n"), "");
    EXPECT_NE(Line("create open ()").find("Meta command mismatch.  Possible missing endif or enddef tag."),
              std::string::npos);
}

TEST_F(ParserTest, ArrayCreateAndDump) {
    EXPECT_EQ(Run("define zz(i n)\nrec &i &n\nenddef\ndefine b()\nenddef\ndefine aaa(x y)\nenddef\n"), "");
    EXPECT_EQ(Line("arrayCreate zz 3"), "");
    EXPECT_EQ(rec->calls, (Calls{"0 3", "1 3", "2 3"}));
    EXPECT_EQ(Line("arrayCreate zz 0"), "");
    EXPECT_EQ(Line("arrayCreate zz -1"), "");
    EXPECT_EQ(rec->calls.size(), 3u);
    EXPECT_EQ(Line("dump -definitions"), "");
    EXPECT_EQ(out->mText, "b()\nzz( i n)\naaa( x y)\n");

    // Definitions tagged alike go together.
    parser->SetDefinitionTag(7);
    EXPECT_EQ(Run("define t()\nenddef\n"), "");
    parser->RemoveDefinitionsByTag(7);
    EXPECT_FALSE(parser->HasDefinition("t"));
    EXPECT_TRUE(parser->HasDefinition("aaa"));
}

TEST_F(ParserTest, IncludedFileInsideDefinitionCarriesEveryContext) {
    k2gtest::TempFolder dir("cmdparser");
    dir.Put("inner.txt", "rec in\nfoo\n");
    std::string script = "define d()\ninclude inner.txt\nenddef\ncreate d ()\n";
    std::string m = Run(script, dir.P("main.txt").c_str());
    // The definition's own file and line lead, then the failing file's prefix.
    EXPECT_EQ(m.rfind("\n" + dir.P("main.txt") + "(2): " + dir.P("inner.txt") + "(2): error: ", 0), 0u) << m;
    EXPECT_NE(m.find("in command 'foo'"), std::string::npos) << m;
    EXPECT_NE(m.find("in command 'include inner.txt'"), std::string::npos) << m;
    EXPECT_NE(m.find("in definition 'd', line 1"), std::string::npos) << m;
    EXPECT_NE(m.find("in command 'create d ()'"), std::string::npos) << m;
}

}  // namespace
