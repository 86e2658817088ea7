#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBException.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "framework/text/h/JBVariantMap.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBLua5CommandTable.h"
#include "scripting/h/JBScriptDirector.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace lua5commandtable_tests {

using k2glua::Eval;

class cHandlerFailure final : public cIJBExceptionBase {
public:
    const char* GetMessage() const override { return "handler failed"; }
};

// Echoes its arguments as results and adds what a test asks for.
class cEchoHandler final : public cIJBLua5CommandHandler {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool AttachTable(cIJBLua5CommandTable*) override {
        ++attached;
        return accept;
    }
    bool DetachTable(cIJBLua5CommandTable*) override {
        ++detached;
        return detachAnswer;
    }
    int32_t Execute(uint32_t commandId, cIJBVariantMap* arguments, cIJBVariantMap* results) override {
        calls.push_back(commandId);
        if (fail)
            throw cHandlerFailure();
        types.clear();
        for (uint32_t key = arguments->FirstKey(); key != kJBVariantMapEnd; key = arguments->NextKey(key)) {
            types.push_back(arguments->Get(key)->GetType());
            results->Set(key, *arguments->Get(key));
        }
        for (uint32_t i = 0; i < extraResults; ++i)
            results->Set(1000 + i, cJBVariant(int32_t(i)));
        results->Set(kJBLua5CommandReservedKey, cJBVariant("hidden"));
        return answer;
    }

    uint32_t refs = 0;
    bool accept = true;
    bool detachAnswer = true;
    bool fail = false;
    int attached = 0;
    int detached = 0;
    int32_t answer = 0;
    uint32_t extraResults = 0;
    std::vector<uint32_t> calls;
    std::vector<uint16_t> types;
};

cIJBLua5CommandTableSetup* NewCommandTable() {
    void* out = nullptr;
    if (!GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5CommandTable, kJBIID_cIJBLua5CommandTableSetup, &out))
        return nullptr;
    return static_cast<cIJBLua5CommandTableSetup*>(out);
}

class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        universe = k2glua::NewUniverse();
        ASSERT_NE(universe, nullptr);
        universe->SetErrorCallback(nullptr, false);
        ASSERT_TRUE(universe->Init(0x3C));
        setup = NewCommandTable();
        ASSERT_NE(setup, nullptr);
        table = setup->GetCommandTable();
    }
    void TearDown() override {
        if (setup)
            setup->Release();
        universe->Shutdown();
        universe->Release();
        EXPECT_EQ(handler.refs, 0u);
    }
    bool Add(uint32_t id, const char* name) {
        const cXKString text(name);
        const cXKString description("a command");
        return table->AddCommand(id, &text, &description);
    }
    std::string Run(const char* chunk) { return Eval(universe->GetLua(), chunk); }

    cIJBLua5MainState* universe = nullptr;
    cIJBLua5CommandTableSetup* setup = nullptr;
    cIJBLua5CommandTable* table = nullptr;
    cEchoHandler handler;
    const cXKString name{"Commands"};
};

TEST_F(CommandTableTest, InitBindsOneGlobalTable) {
    const cXKString empty;
    EXPECT_FALSE(setup->Init(nullptr, universe, &name));
    EXPECT_FALSE(setup->Init(&handler, nullptr, &name));
    EXPECT_FALSE(setup->Init(&handler, universe, nullptr));
    EXPECT_FALSE(setup->Init(&handler, universe, &empty));
    EXPECT_EQ(handler.attached, 0);
    EXPECT_FALSE(table->Reserved3());

    // A global of another type is left alone, and the handler let go.
    Run("Commands = 'taken'");
    EXPECT_FALSE(setup->Init(&handler, universe, &name));
    EXPECT_EQ(handler.attached, 1);
    EXPECT_EQ(handler.detached, 1);
    EXPECT_EQ(Run("return Commands"), "taken");
    // A handler that refuses.
    handler.accept = false;
    Run("Commands = nil");
    EXPECT_FALSE(setup->Init(&handler, universe, &name));
    EXPECT_EQ(Run("return type(Commands)"), "nil");
    handler.accept = true;

    // An existing table is used as it is; a missing one is made.
    Run("Commands = {kept = 1}");
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    EXPECT_EQ(Run("return Commands.kept"), "1");
    EXPECT_EQ(handler.refs, 1u);
    ASSERT_TRUE(Add(1, "One"));
    EXPECT_EQ(Run("return type(Commands.One)"), "function");
    EXPECT_TRUE(table->Shutdown());
    Run("Commands = nil");
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    EXPECT_EQ(Run("return type(Commands) .. type(Commands.One)"), "tablenil");

    void* asTable = nullptr;
    void* asUnknown = nullptr;
    ASSERT_TRUE(setup->QueryInterface(kJBIID_cIJBLua5CommandTable, &asTable));
    ASSERT_TRUE(setup->QueryInterface(kJBIID_cIJBUnknown, &asUnknown));
    EXPECT_EQ(asTable, table);
    EXPECT_EQ(asUnknown, static_cast<cIJBUnknown*>(table));
    table->Release();
    table->Release();
    handler.detachAnswer = false;
    EXPECT_FALSE(table->Shutdown());
    EXPECT_EQ(handler.refs, 0u);
}

TEST_F(CommandTableTest, CallsHandArgumentsAndResultsThrough) {
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    ASSERT_TRUE(Add(7, "Echo"));
    handler.answer = -3;
    EXPECT_EQ(Run("local r = {Commands.Echo(true, 2.5, 'a\\0b', {}, false)}\n"
                  "return #r .. '|' .. r[1] .. '|' .. tostring(r[2]) .. '|' .. r[3] .. '|' .. #r[4] .. '|'"
                  " .. r[5] .. '|' .. tostring(r[6])"),
              "6|-3|true|2.5|3|0|false");
    EXPECT_EQ(handler.calls, std::vector<uint32_t>{7});
    EXPECT_EQ(handler.types,
              (std::vector<uint16_t>{kJBVarBool, kJBVarFloat64, kJBVarString, kJBVarFloat64, kJBVarBool}));
    // Numeric kinds arrive as numbers, anything else as its text; the
    // reserved key is never handed over.
    handler.extraResults = 2;
    EXPECT_EQ(Run("local r = {Commands.Echo('x')} return #r .. r[2] .. r[3] .. r[4]"), "4x01");
    // The stack takes what it can; the rest is dropped.
    handler.extraResults = 9000;
    EXPECT_EQ(Run("local n = select('#', Commands.Echo()) return tostring(n > 100 and n < 9001)"), "true");
}

TEST_F(CommandTableTest, RecordsGrowAndKnownIdsChangeNothing) {
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    // Past the first block of twenty records and the second.
    for (uint32_t id = 100; id < 145; ++id)
        ASSERT_TRUE(Add(id, ("C" + std::to_string(id)).c_str()));
    EXPECT_EQ(Run("return Commands.C100() .. Commands.C144()"), "00");
    EXPECT_EQ(handler.calls, (std::vector<uint32_t>{100, 144}));
    Run("first = Commands.C100");
    EXPECT_TRUE(Add(100, "C100"));
    EXPECT_FALSE(Add(100, "Other"));
    EXPECT_EQ(Run("return tostring(rawequal(first, Commands.C100)) .. type(Commands.Other)"), "truenil");

    EXPECT_FALSE(table->RemoveCommand(99));
    EXPECT_TRUE(table->RemoveCommand(144));
    EXPECT_FALSE(table->RemoveCommand(144));
    EXPECT_EQ(Run("return type(Commands.C144)"), "nil");
}

TEST_F(CommandTableTest, KeptFunctionsAnswerGoneWithoutCallingTheHandler) {
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    for (uint32_t id = 1; id <= 20; ++id)
        ASSERT_TRUE(Add(id, ("C" + std::to_string(id)).c_str()));
    // A removed command's record goes to the next command added.
    Run("removed = Commands.C5");
    ASSERT_TRUE(table->RemoveCommand(5));
    ASSERT_TRUE(Add(50, "Fifty"));
    EXPECT_EQ(Run("return select('#', removed()) .. removed()"), "12");
    EXPECT_EQ(Run("return Commands.Fifty()"), "0");
    EXPECT_EQ(handler.calls, std::vector<uint32_t>{50});

    // Across a shutdown, and a new binding of the same object.
    Run("kept = Commands.C1");
    EXPECT_TRUE(table->Shutdown());
    EXPECT_EQ(handler.detached, 1);
    EXPECT_EQ(Run("return kept() .. type(Commands.C1)"), "2function");
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    ASSERT_TRUE(Add(1, "C1"));
    EXPECT_EQ(Run("return kept() .. Commands.C1()"), "20");

    // Across the end of the object.
    Run("kept = Commands.C1");
    setup->Release();
    setup = nullptr;
    EXPECT_EQ(Run("return kept()"), "2");
    EXPECT_EQ(handler.calls, (std::vector<uint32_t>{50, 1}));
}

TEST_F(CommandTableTest, AFailingHandlerIsAScriptError) {
    ASSERT_TRUE(setup->Init(&handler, universe, &name));
    ASSERT_TRUE(Add(3, "Fail"));
    handler.fail = true;
    EXPECT_NE(Run("return select(2, pcall(Commands.Fail))").find("handler failed"), std::string::npos);
    EXPECT_TRUE(universe->TakePendingException());
}

}  // namespace lua5commandtable_tests
