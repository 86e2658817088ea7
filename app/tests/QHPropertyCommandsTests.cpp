#include "app/shell/h/QHPropertyCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/h/QHAppProperties.h"
#include "app/tests/QHBoolPropertyListener.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBExpressionParser.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

using nJBCommandParser::cError;

namespace {

class QHPropertyCommands : public ::testing::Test {
protected:
    void SetUp() override {
        mParser = new cJBCommandParser;
        mParser->AddRef();
        ASSERT_TRUE(mParser->Init(false));
        mBuiltinCommands = mParser->GetCommandCount();
        RegisterPropertyCommands(mParser, mProps.Get());
    }
    void TearDown() override { mParser->Release(); }

    // The error of a line, or "" when it ran.
    std::string Line(const char* line) {
        try {
            mParser->ExecuteLine(line);
        } catch (const cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    // The error of an expression, or its value as text.
    std::string Eval(const char* expression) {
        try {
            const cJBExpressionValue v = mParser->GetEvaluator().EvaluateExpression(expression);
            return v.count == 1 ? std::to_string(v.elements[0]) : "count " + std::to_string(v.count);
        } catch (const cError& e) {
            return e.GetMessage();
        }
    }
    std::string Text(const char* name) {
        AnyString v;
        return mProps->CopyPropertyTo(name, v) ? v.CStr() : "<none>";
    }

    cJBRefPtr<cJBPropertySetString> mProps{new cJBPropertySetString};
    cJBCommandParser* mParser = nullptr;
    int mBuiltinCommands = 0;
};

TEST_F(QHPropertyCommands, SettersStoreTypedValues) {
    EXPECT_EQ(mParser->GetCommandCount(), mBuiltinCommands + 8);
    ASSERT_EQ(Line("uintProp u 2.5"), "");
    ASSERT_EQ(Line("intProp i -1"), "");
    ASSERT_EQ(Line("sintProp s -3.7"), "");
    ASSERT_EQ(Line("floatProp f 2.5"), "");
    ASSERT_EQ(Line("boolProp b 1 and 0"), "Expecting at most 2 arguments\n      in command 'boolProp b 1 and 0'");
    ASSERT_EQ(Line("boolProp b (1 and 0)"), "");
    ASSERT_EQ(Line("stringProp t 1+1"), "");

    AnyUint32 u;
    ASSERT_TRUE(mProps->CopyPropertyTo("u", u));
    EXPECT_EQ(u.Get(), 2u);
    ASSERT_TRUE(mProps->CopyPropertyTo("i", u));  // intProp stores unsigned values
    EXPECT_EQ(u.Get(), 4294967295u);
    AnySint32 s;
    ASSERT_TRUE(mProps->CopyPropertyTo("s", s));
    EXPECT_EQ(s.Get(), -3);
    AnyFloat32 f;
    ASSERT_TRUE(mProps->CopyPropertyTo("f", f));
    EXPECT_EQ(f.Get(), 2.5f);
    AnyBoolean b(true);
    ASSERT_TRUE(mProps->CopyPropertyTo("b", b));
    EXPECT_FALSE(b.Get());
    EXPECT_EQ(Text("t"), "1+1");

    // Wrong counts and bad values fail the line and leave the property alone.
    EXPECT_EQ(Line("floatProp f"), "Expecting at least 2 arguments\n      in command 'floatProp f'");
    EXPECT_NE(Line("floatProp f (1+)"), "");
    ASSERT_TRUE(mProps->CopyPropertyTo("f", f));
    EXPECT_EQ(f.Get(), 2.5f);
    // A value of another type is refused without a message.
    EXPECT_EQ(Line("boolProp f 1"), "");
    ASSERT_TRUE(mProps->CopyPropertyTo("f", f));
    EXPECT_EQ(f.Get(), 2.5f);
}

TEST_F(QHPropertyCommands, GettersReadTypedValues) {
    ASSERT_EQ(Line("boolProp useShaders true"), "");
    ASSERT_EQ(Line("uintProp level 7"), "");
    ASSERT_EQ(Line("sintProp offset -2"), "");
    ASSERT_EQ(Line("floatProp gamma 1.25"), "");
    struct Case {
        const char* expression;
        std::string result;
    } cases[] = {
        {"boolProp(useShaders)", std::to_string(1.0f)},
        {"uintProp(level) + intProp( level )", std::to_string(14.0f)},
        {"sintProp(offset)", std::to_string(-2.0f)},
        {"floatProp(gamma) * 2", std::to_string(2.5f)},
        {"propExists(gamma)", std::to_string(1.0f)},
        {"propExists(nothing)", std::to_string(0.0f)},
        {"uintProp(useShaders)", "not an int property 'useShaders'"},
        {"sintProp(level)", "not an int property 'level'"},
        {"boolProp(gamma)", "not a bool property 'gamma'"},
        {"floatProp(level)", "not a float property 'level'"},
        {"floatProp(missing)", "no such property 'missing'"},
        {"floatProp(\"gamma\")", "expected ')'"},
        {"floatProp gamma", "expected '('"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // Conditions of scripts read properties through the parser's evaluator.
    EXPECT_TRUE(mParser->EvaluateBool("floatProp(gamma) > 1 and boolProp(useShaders)"));
}

TEST_F(QHPropertyCommands, ListingsAcceptTheirSwitchesAndWriteNothing) {
    ASSERT_EQ(Line("uintProp a 1"), "");
    EXPECT_EQ(Line("listProps"), "");
    EXPECT_EQ(Line("listProps a* -ints -floats -bools -strings"), "");
    EXPECT_EQ(Line("listProps -ints 3"),
              "Not expecting any arguments for switch 'ints'\n      in command 'listProps -ints 3'");
    EXPECT_EQ(Line("listProps a b"), "Expecting at most 1 arguments\n      in command 'listProps a b'");
    EXPECT_EQ(Line("listPropNames whatever -x"), "");

    // Every command hides from help listings; functions are listed.
    for (int i = mBuiltinCommands; i < mParser->GetCommandCount(); ++i) {
        cIJBCommand* command = mParser->GetCommandAt(i);
        ASSERT_NE(command->GetHelp(0), nullptr);
        EXPECT_EQ(command->GetHelp(0)[0], '*') << command->GetName();
        EXPECT_STREQ(command->GetHelp(0), command->GetHelp(1));
        EXPECT_FALSE(command->WantsSwitchCheck());
    }
}

TEST(QHPropertyCommandsRegistration, NullArgumentsRegisterNothing) {
    cJBCommandParser* parser = new cJBCommandParser;
    parser->AddRef();
    ASSERT_TRUE(parser->Init(false));
    const int before = parser->GetCommandCount();
    RegisterPropertyCommands(parser, nullptr);
    RegisterPropertyCommands(nullptr, nullptr);
    RegisterAppPropertyCommands(parser);  // no framework
    RegisterAppPropertyCommands(nullptr);
    EXPECT_EQ(parser->GetCommandCount(), before);
    parser->Release();
}

TEST(QHPropertyCommandsRegistration, AppPropertiesNotifyTheirListeners) {
    cJBFrameWork* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    cJBRefPtr<cIJBSystemService> service = cJBRefPtr<cIJBSystemService>::Adopt(QHCreatePropertiesService());
    ASSERT_TRUE(framework->RegisterService(service.Get()));
    cIQHPropertyListenerRegistry* listeners = nullptr;
    ASSERT_TRUE(service->QueryInterface(kQHIID_cIQHPropertyListenerRegistry, reinterpret_cast<void**>(&listeners)));
    listeners->Release();
    cQHBoolPropertyListener listener;
    ASSERT_TRUE(listeners->AddPropertyListener(&listener, 0x77, "useShaders", nullptr));

    cJBCommandParser* parser = new cJBCommandParser;
    parser->AddRef();
    ASSERT_TRUE(parser->Init(false));
    RegisterAppPropertyCommands(parser);
    parser->ExecuteLine("boolProp useShaders false");
    parser->ExecuteLine("boolProp useShaders on");
    EXPECT_EQ(listener.heard, (std::vector<bool>{false, true}));
    EXPECT_TRUE(parser->EvaluateBool("boolProp(useShaders)"));
    parser->Release();

    listeners->RemoveListenerEverywhere(&listener);
    service->Shutdown();
    service.Reset();
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
}

}  // namespace
