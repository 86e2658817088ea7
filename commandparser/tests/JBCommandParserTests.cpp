// The parser object: registry, life cycle, evaluation wrappers, dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commandparser/h/JBPathSource.h"
#include "commandparser/tests/JBCommandParserTestSupport.h"
#include "framework/kernel/h/JBCOMDirector.h"

using namespace cmdtest;

namespace {

const char kUnknownFoo[] = "Unknown command\n      in command 'foo'";

TEST_F(ParserTest, CommandNamesFoldOnlyWhenCaseInsensitive) {
    struct Case {
        bool caseSensitive;
        const char* spelling;
        bool found;
    } cases[] = {
        {false, "MixedName", true}, {false, "mixedname", true}, {false, "MIXEDNAME", true},
        {true, "MixedName", true},  {true, "mixedname", false}, {true, "MIXEDNAME", false},
    };
    for (const Case& c : cases) {
        Stop();
        Start(c.caseSensitive);
        auto* cmd = new RecordCommand("MixedName");
        parser->AddCommand(cmd);
        EXPECT_EQ(Line(std::string(c.spelling) + " 1").empty(), c.found) << c.spelling << " " << c.caseSensitive;
        // HasCommand ignores case whatever the flag.
        EXPECT_TRUE(parser->HasCommand("SET"));
        EXPECT_TRUE(parser->HasCommand("mixedNAME"));
    }
    // A lookup name of 128 characters or more is never found when folding.
    EXPECT_EQ(parser->FindCommand(std::string(128, 'a').c_str(), 128), nullptr);
    EXPECT_FALSE(parser->RemoveCommand(std::string(200, 'a').c_str()));
}

TEST_F(ParserTest, ReplacedCommandStaysListedAfterRemoval) {
    int before = parser->GetCommandCount();
    auto* second = new RecordCommand("trace");
    second->AddRef();
    parser->AddCommand(second);
    EXPECT_EQ(parser->GetCommandCount(), before + 1);
    EXPECT_EQ(Line("trace hello"), "");
    EXPECT_EQ(second->calls.size(), 1u);
    EXPECT_EQ(out->mText, "");  // the built-in trace did not run

    EXPECT_TRUE(parser->RemoveCommand("trace"));
    EXPECT_EQ(Line("trace hello"), "Unknown command\n      in command 'trace hello'");
    EXPECT_TRUE(parser->HasCommand("trace"));  // the first object is still listed
    EXPECT_FALSE(parser->RemoveCommand("trace"));
    second->Release();
}

TEST_F(ParserTest, EvaluationWrappers) {
    EXPECT_EQ(parser->EvaluateInt("2.5"), 2);
    EXPECT_EQ(parser->EvaluateInt("3.5"), 4);
    EXPECT_EQ(parser->EvaluateInt("-0.5"), 0);
    EXPECT_TRUE(parser->EvaluateBool("0.5"));
    EXPECT_FALSE(parser->EvaluateBool("0"));

    float v[4] = {9, 9, 9, 9};
    parser->EvaluateVector3(v, "1, 2", 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 0.0f);
    parser->EvaluateColorRGBA(v, "0.1, 0.2, 0.3");
    EXPECT_EQ(v[3], 1.0f);
    parser->EvaluateColorARGB(v, "1, 2, 3, 4");
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[3], 3.0f);

    struct Failure {
        std::function<void()> call;
        const char* message;
    } failures[] = {
        {[&] { parser->EvaluateBool("1, 2"); }, "not a scalar expression"},
        {[&] { parser->EvaluateInt("1, 2"); }, "not a scalar expression"},
        {[&] { parser->EvaluateVector3(v, "1, 2", 3); }, "too few elements in expression"},
        {[&] { parser->EvaluateVector2(v, "1, 2, 3", 1); }, "too many elements in expression"},
        {[&] { parser->EvaluateColor(v, "1, 2"); }, "not a 3 or 4 element float expression"},
        {[&] { parser->EvaluateColorRGBA(v, "1"); }, "not a 3 or 4 element float expression"},
        {[&] { parser->PopMetaBlock(); }, "Not in a meta command parse block"},
    };
    for (const Failure& f : failures) {
        try {
            f.call();
            ADD_FAILURE() << "no error for " << f.message;
        } catch (const nJBCommandParser::cError& e) {
            EXPECT_STREQ(e.GetMessage(), f.message);
        }
    }
}

TEST_F(ParserTest, LifeCycleAndAttachedObjects) {
    int count = parser->GetCommandCount();
    EXPECT_FALSE(parser->Init(false));
    EXPECT_EQ(parser->GetCommandCount(), count);

    // Null installs fresh defaults instead of leaving nothing attached.
    cIJBPathSource* first = parser->GetPathSource();
    first->AddRef();
    parser->SetPathSource(nullptr);
    EXPECT_NE(parser->GetPathSource(), nullptr);
    EXPECT_NE(parser->GetPathSource(), first);
    first->Release();
    parser->SetOutputStream(nullptr);
    EXPECT_NE(parser->GetOutputStream(), nullptr);
    EXPECT_NE(parser->GetOutputStream(), out);

    EXPECT_EQ(Run("set x 1\n"), "");
    EXPECT_EQ(parser->GetSourceName(), nullptr);  // no line running

    // Clear drops variables but keeps the commands.
    parser->Clear();
    EXPECT_EQ(Var("x"), "<none>");
    EXPECT_EQ(parser->GetCommandCount(), count);

    EXPECT_TRUE(parser->Shutdown());
    EXPECT_FALSE(parser->Shutdown());
    EXPECT_EQ(parser->GetCommandCount(), 0);
    EXPECT_TRUE(parser->Init(true));  // a parser may be started again
    EXPECT_TRUE(parser->IsCaseSensitive());
}

TEST(CommandParserLifeCycle, StartsAndStopsRepeatedly) {
    cJBCommandParser* parser = new cJBCommandParser;
    parser->AddRef();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(parser->Init(round % 2 == 0));
        char script[] = "define d(a)\nseti v &a\nenddef\ncreate d (4)\nalias s set\nnamespace n\ns w 1\nend\n";
        parser->ParseText(script, 0, "x");
        EXPECT_STREQ(parser->FindVariable("v"), "4");
        EXPECT_STREQ(parser->FindVariable("n:w"), "1");
        EXPECT_TRUE(parser->Shutdown());
        EXPECT_EQ(parser->FindVariable("v"), nullptr);
        EXPECT_FALSE(parser->HasDefinition("d"));
    }
    parser->Release();
}

TEST(CommandParserComponent, FactoryAnswersItsInterfaces) {
    cJBPlainDirector director(0x12345678);
    JBRegisterCommandParserClass(director);
    cIJBCommandParser* parser = nullptr;
    ASSERT_TRUE(director.GetClassObject(kJBCLSID_cJBCommandParser, kJBIID_cIJBCommandParser,
                                        reinterpret_cast<void**>(&parser)));
    ASSERT_NE(parser, nullptr);
    cIJBUnknown* base = nullptr;
    EXPECT_TRUE(parser->QueryInterface(kJBIID_cIJBUnknown, reinterpret_cast<void**>(&base)));
    void* other = nullptr;
    EXPECT_FALSE(parser->QueryInterface(0x1234, &other));
    EXPECT_TRUE(parser->Init(false));
    EXPECT_TRUE(parser->HasCommand("include"));
    base->Release();
    parser->Release();
}

// ---- dispatch

TEST_F(ParserTest, BlankAndCommentLinesRunNothing) {
    EXPECT_EQ(Run("\n   \n# foo\n  #< foo #>\nrec a\n"), "");
    EXPECT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(Line(""), "");
}

TEST_F(ParserTest, FailuresNameTheLine) {
    EXPECT_EQ(Line("foo"), kUnknownFoo);
    EXPECT_STREQ(parser->GetErrorMessage(), kUnknownFoo);
    // The first word is the command word even when it is a switch.
    EXPECT_EQ(Line("-rec a"), "Unknown command\n      in command '-rec a'");
    // A quoted command word is found like the plain one.
    EXPECT_EQ(Line("\"rec\" a"), "");
    // Argument splitting errors are wrapped the same way.
    EXPECT_EQ(Line("rec \"a"), "missing end quote\n      in command 'rec \"a'");
    // A "%" in a line is text, not a format.
    EXPECT_EQ(Line("%s%n"), "Unknown command\n      in command '%s%n'");
}

TEST_F(ParserTest, SwitchCheckRunsAfterTheCommand) {
    auto* checked = new RecordCommand("checked", true);
    checked->AddRef();
    parser->AddCommand(checked);
    EXPECT_EQ(Line("rec a -x"), "");  // no check: the switch is ignored
    std::string message = Line("checked a -x");
    EXPECT_EQ(message.rfind("Unhandled switches:", 0), 0u) << message;
    EXPECT_EQ(checked->calls.size(), 1u);  // it ran before the check failed
    checked->Release();
}

TEST_F(ParserTest, FailureInsideABlockResetsTheParseState) {
    EXPECT_NE(Run("if 1\nnamespace n\nfoo\n"), "");
    // The next script runs outside any block, namespace or condition.
    EXPECT_EQ(Run("set x 1\n"), "");
    EXPECT_EQ(Var(":x"), "1");
    EXPECT_STREQ(parser->GetNamespacePrefix(), "");
    EXPECT_EQ(Line("endif"), "endif without matching if/elseif\n      in command 'endif'");
    EXPECT_EQ(Line("end"), "Not inside a block\n      in command 'end'");
}

TEST_F(ParserTest, RunawayNestingFailsInsteadOfOverflowing) {
    // An alias that expands to itself, and a macro that creates itself.
    std::string message = Line("alias loop loop");
    EXPECT_EQ(message, "");
    message = Line("loop");
    EXPECT_NE(message.find("nested too deeply"), std::string::npos);
    EXPECT_EQ(Run("define self()\ncreate self ()\nenddef\n"), "");
    message = Line("create self ()");
    EXPECT_NE(message.find("nested too deeply"), std::string::npos);
    EXPECT_LT(message.size(), 2048u);
    // The parser still works afterwards.
    EXPECT_EQ(Line("rec ok"), "");
}

}  // namespace
