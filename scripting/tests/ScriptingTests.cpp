#include <gtest/gtest.h>

#include <lua.hpp>

#include <stdexcept>
#include <string>

#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptBinding.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace {

using LuaFixture = k2glua::ForeignStateTest;
using Lua5Test = LuaFixture;

TEST_F(Lua5Test, WrapperIsFoundFromItsStateUntilDetached) {
    EXPECT_EQ(JBLua5FromState(L), lua);
    EXPECT_TRUE(lua->IsValid());
    lua_State* thread = lua_newthread(L);
    EXPECT_EQ(JBLua5FromState(thread), nullptr);
    lua->Detach();
    EXPECT_EQ(JBLua5FromState(L), nullptr);
    EXPECT_FALSE(lua->IsValid());
    EXPECT_EQ(lua->GetThreadId(), -1);
    lua->Attach(nullptr, L, 0);
}

TEST_F(Lua5Test, StackConversionsAndIndexes) {
    lua->PushNumber(2.9);
    lua->PushNumber(-2.9);
    EXPECT_EQ(lua->ToInteger(1), 2);
    EXPECT_EQ(lua->ToNumber(2), -2);
    EXPECT_DOUBLE_EQ(lua->ToDouble(1), 2.9);
    EXPECT_EQ(lua->AbsIndex(0), 3);
    EXPECT_EQ(lua->AbsIndex(-1), 2);
    EXPECT_EQ(lua->AbsIndex(3), 3);
    EXPECT_EQ(lua->AbsIndex(LUA_GLOBALSINDEX), LUA_GLOBALSINDEX);
    EXPECT_EQ(lua->UpvalueIndex(1), lua_upvalueindex(1));
    lua->PushString(nullptr);
    EXPECT_TRUE(lua->IsNil(-1));
    lua->Pop(1);
    EXPECT_EQ(lua->GetTop(), 2);
    lua->SetTop(0);
}

struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

int RaiseWithLiveObject(lua_State* L) {
    Counted guard;
    std::string text = "boom";
    JBLua5FromState(L)->Error(text.c_str());
    return 0;
}

TEST_F(Lua5Test, ErrorUnwindsLiveCppObjectsAndCarriesPosition) {
    lua->RegisterFunction(RaiseWithLiveObject, "raise");
    EXPECT_EQ(Run("\n raise()"), "[string \"...\"]:2: boom");
    EXPECT_EQ(Counted::live, 0);
}

struct ErrorLog {
    static inline int kind = 0;
    static inline std::string message;
    static void Callback(cIJBLua5*, int32_t k, const char* m) {
        kind = k;
        message = m;
    }
};

// Only the error callback of the owner matters here.
class FakeOwner final : public cIJBLua5MainState {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    cIJBLua5* GetLua() override { return nullptr; }
    bool Init(uint32_t) override { return false; }
    bool Shutdown() override { return true; }
    int32_t CreateThread(cIJBLua5**, uint32_t, uint32_t) override { return -1; }
    bool DestroyThread(int32_t) override { return false; }
    bool ResumeThread(int32_t, int32_t, int32_t*) override { return false; }
    cIJBLua5* GetThread(int32_t) override { return nullptr; }
    int32_t GetGCCount() override { return 0; }
    int32_t GetGCThreshold() override { return 0; }
    void SetGCThreshold(int32_t) override {}
    void SetErrorCallback(JBLua5ErrorCallback, bool) override {}
    JBLua5ErrorCallback GetErrorCallback() override { return ErrorLog::Callback; }
    bool StartDebugServer(int32_t, const char*) override { return false; }
    bool StopDebugServer() override { return false; }
    cIJBLua5DebugServer* GetDebugServer() override { return nullptr; }
    void UpdateDebugServer() override {}
    std::exception_ptr TakePendingException() override { return nullptr; }
    void SetLimits(const sJBLua5Limits&) override {}
    sJBLua5Limits GetLimits() override { return {}; }
    uint32_t refs = 0;
};

TEST_F(Lua5Test, FailuresReachTheOwnersCallbackWithTheirStatus) {
    FakeOwner owner;
    lua->Attach(&owner, L, 0);
    EXPECT_EQ(owner.refs, 1u);
    // Syntax errors of the run-at-once form are reported as run-time errors.
    EXPECT_EQ(lua->DoString("x = = 1"), 3);
    EXPECT_EQ(ErrorLog::kind, 1);
    EXPECT_EQ(lua->GetTop(), 0);
    EXPECT_EQ(lua->LoadString("x = = 1"), 3);
    EXPECT_EQ(ErrorLog::kind, 3);
    lua->Pop(1);
    // Without a traceback handler the failure is reported as itself.
    lua->LoadString("error('x', 0)");
    EXPECT_EQ(lua->PCall(0, 0, 0, true), 1);
    EXPECT_EQ(ErrorLog::kind, 1);
    EXPECT_EQ(ErrorLog::message, "x");
    EXPECT_EQ(lua->GetTop(), 0);
    lua->Detach();
    EXPECT_EQ(owner.refs, 0u);
    lua->Attach(nullptr, L, 0);
}

// A bound class whose objects count themselves.
class cThing : public cJBLuaMethod {
public:
    static inline int live = 0;
    cThing() { ++live; }
    ~cThing() override { --live; }
    bool OnPush(lua_State*) override { return true; }
    bool OnCollect(lua_State*) override { return true; }
    int Value(lua_State* L) {
        lua_pushnumber(L, 42 + lua_gettop(L));
        return 1;
    }
    int Fail(lua_State*) { throw std::runtime_error("no such thing"); }
};

class cOther : public cThing {};

int NewThing(lua_State* L) { return cJBLuaMethod::Invoke(new cThing, "Thing", L); }
int NewOther(lua_State* L) { return cJBLuaMethod::Invoke(new cOther, "Other", L); }
int Twice(lua_State* L) {
    lua_pushnumber(L, 2 * lua_tonumber(L, 1));
    return 1;
}

const sJBLuaClassItem kThingItems[] = {
    JBLuaMethodItem("Value", &cThing::Value),
    JBLuaMethodItem("Fail", &cThing::Fail),
    JBLuaFunctionItem("Twice", Twice),
    JBLuaUIntItem("Big", 4294967295u),
    JBLuaIntItem("Minus", -1),
    JBLuaFloatItem("Half", 0.5f),
    JBLuaBoolItem("On", 1),
    JBLuaBoolItem("Off", 256),
    {6, "Skipped", nullptr, nullptr, 7},
};

class BindingTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        cJBLuaClassBinding::Register(L, NewThing, "Thing", kThingItems, std::size(kThingItems));
        cJBLuaClassBinding::Register(L, NewOther, "Other", kThingItems, std::size(kThingItems));
        EXPECT_EQ(lua_gettop(L), 0);
    }
    void TearDown() override {
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_EQ(cThing::live, 0);
        LuaFixture::TearDown();
    }
};

TEST_F(BindingTest, ClassTableInstancesAndConstants) {
    ASSERT_EQ(Run("t = Thing.new()\n"
                  "v = t:Value(1, 2)\n"
                  "s = tostring(t)\n"
                  "same = getmetatable(t) == Thing and Thing.new == getmetatable(t).new\n"
                  "tw = Thing.Twice(4)\n"
                  "big, minus, half = Thing.Big, Thing.Minus, Thing.Half\n"
                  "on, off, skipped = Thing.On, Thing.Off, Thing.Skipped == nil\n"
                  "missing = t.NoSuchMember == nil"),
              "");
    EXPECT_EQ(Number("v"), 44);
    EXPECT_EQ(Number("tw"), 8);
    EXPECT_EQ(Number("big"), 4294967295.0);
    EXPECT_EQ(Number("minus"), -1);
    EXPECT_EQ(Number("half"), 0.5);
    // A missing name reads as nil on the class and on an instance.
    ASSERT_EQ(Run("assert(s == '' and same and on == true and off == false and skipped and missing)"), "");
    EXPECT_EQ(cThing::live, 1);
    ASSERT_EQ(Run("t = nil"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(cThing::live, 0);
}

TEST_F(BindingTest, MethodCallsOnWrongReceiversFailAsScriptErrors) {
    EXPECT_NE(Run("Thing.Value(1)").find("instead of C++ class instance"), std::string::npos);
    EXPECT_NE(Run("Thing.Value(newproxy())").find("another class"), std::string::npos);
    EXPECT_NE(Run("Thing.Value(Other.new())").find("another class"), std::string::npos);
    EXPECT_NE(Run("Thing.new():Fail()").find("no such thing"), std::string::npos);
    // A userdata too small for an object pointer, wearing the instance
    // metatable: neither the method nor the collector may read it.
    EXPECT_NE(Run("local p = newproxy()\n"
                  "debug.setmetatable(p, debug.getmetatable(Thing.new()))\n"
                  "Thing.Value(p)")
                  .find("another class"),
              std::string::npos);
}

TEST_F(BindingTest, InvokeCountsAndRegistrationReplacesTheGlobal) {
    auto* held = new cThing;
    held->AddRef();
    cJBLuaMethod::Invoke(held, "Thing", L);
    EXPECT_EQ(held->GetRefCount(), 2u);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(held->GetRefCount(), 1u);

    // An unknown class gives a bare userdata and keeps no reference.
    cJBLuaMethod::Invoke(held, "Nowhere", L);
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(lua_getmetatable(L, -1), 0);
    lua_pop(L, 1);
    held->Release();

    ASSERT_EQ(Run("first = Thing"), "");
    cJBLuaClassBinding::Register(L, NewThing, "Thing", kThingItems, 1);
    ASSERT_EQ(Run("assert(first ~= Thing and Thing.Big == nil and Thing.Value)"), "");
}

TEST_F(BindingTest, StaticTablesHoldPlainFunctions) {
    const sJBLuaFunctionItem items[] = {{"Twice", Twice}};
    cJBLuaClassBinding::RegisterStatic(L, "Maths", items, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    ASSERT_EQ(Run("r = Maths.Twice(21)"), "");
    EXPECT_EQ(Number("r"), 42);
}

}  // namespace
