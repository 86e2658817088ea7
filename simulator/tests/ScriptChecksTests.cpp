#include "simulator/behaviour/h/QHScriptChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/tests/TreeStackTestSupport.h"

namespace scriptcheckstests {

// Fails with "wanted a number" unless its first argument is a number.
int NeedsNumber(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    ScriptCheck(lua, lua->IsNumber(1), "wanted a %s, got %s", "number", lua->TypeName(lua->Type(1)));
    lua->PushNumber(1);
    return 1;
}

class ScriptChecks : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        stack = new vmbench::cScriptedStack;
        void* out = nullptr;
        ASSERT_TRUE(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out));
        universe = static_cast<cIJBLua5MainState*>(out);
        universe->SetErrorCallback(nullptr, false);
        ASSERT_TRUE(universe->Init(0x3C));
        cIJBLua5* lua = universe->GetLua();
        lua->RegisterFunction(&QHScriptCreateObjectGUIDFunction, kQHScriptCreateObjectGUID);
        lua->RegisterFunction(&QHScriptSplitObjectGUIDFunction, kQHScriptSplitObjectGUID);
        lua->RegisterFunction(&QHScriptRoundFloatFunction, kQHScriptRoundFloat);
        lua->RegisterFunction(&NeedsNumber, "NeedsNumber");
    }
    void TearDown() override {
        if (universe) {
            universe->Shutdown();
            universe->Release();
        }
        delete stack;
        vm.Stop();
    }
    // The chunk's first result as text, or "error: " and the message.
    std::string Eval(const char* chunk) {
        cIJBLua5* lua = universe->GetLua();
        std::string result;
        if (lua->LoadString(chunk) != 0 || lua->PCall(0, 1, 0, false) != 0)
            result = std::string("error: ") + (lua->ToString(-1) ? lua->ToString(-1) : "?");
        else
            result = lua->ToString(-1) ? lua->ToString(-1) : "nil";
        lua->Pop(1);
        return result;
    }

    vmbench::cVMHost vm;
    vmbench::cScriptedStack* stack = nullptr;
    cIJBLua5MainState* universe = nullptr;
};

TEST_F(ScriptChecks, NumberHelpers) {
    const struct {
        const char* chunk;
        const char* result;
    } cases[] = {
        {"return CreateObjectGUID(1, 2)", "65538"},
        {"return CreateObjectGUID(-1, -1)", "-1"},
        {"return CreateObjectGUID(0x7FFF, 0x12345)", "2147427141"},
        {"local a, b = SplitObjectGUID(-1) return a .. ',' .. b", "65535,65535"},
        {"local a, b = SplitObjectGUID(65538) return a .. ',' .. b", "1,2"},
        {"return RoundFloat(2.5)", "2"},
        {"return RoundFloat(3.5)", "4"},
        {"return RoundFloat(-2.5)", "-2"},
        {"return RoundFloat(-1.6)", "-2"},
        {"return RoundFloat(0.49)", "0"},
        {"return RoundFloat(1000000.5)", "1000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.chunk), c.result) << c.chunk;
}

TEST_F(ScriptChecks, AFailedCheckIsAScriptErrorAndMarksTheObject) {
    universe->GetLua()->SetContext(static_cast<cQHTreeStack*>(stack));
    EXPECT_EQ(Eval("return NeedsNumber(3)"), "1");
    EXPECT_TRUE(stack->errors.empty());
    const std::string failed = Eval("return NeedsNumber('x')");
    EXPECT_EQ(failed.rfind("error: ", 0), 0u) << failed;
    EXPECT_NE(failed.find("wanted a number, got string"), std::string::npos) << failed;
    EXPECT_EQ(stack->errors, std::vector<int16_t>{kQHVMErrorScriptCheck});

    // Without an object the check still fails the script.
    universe->GetLua()->SetContext(nullptr);
    EXPECT_EQ(Eval("return NeedsNumber({})").rfind("error: ", 0), 0u);
    EXPECT_EQ(stack->errors.size(), 1u);
}

TEST(ScriptCheckText, LongMessagesAreCut) {
    // A message beyond the buffer must not overrun it; with no wrapper the
    // check only answers.
    const std::string longText(5000, 'a');
    EXPECT_FALSE(ScriptCheck(nullptr, false, "%s", longText.c_str()));
    EXPECT_TRUE(ScriptCheck(nullptr, true, "%s", "unused"));
}

}  // namespace scriptcheckstests
