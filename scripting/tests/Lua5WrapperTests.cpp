#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "framework/system/h/XKSysInfo.h"
#include "platform/h/PlatSysInfo.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBLua5Globals.h"
#include "scripting/source/JBLua5Wrapper.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace lua5wrapper_tests {

using WrapperTest = k2glua::ForeignStateTest;

TEST_F(WrapperTest, NumbersBecomeIntegersByTruncationAndTheLow32Bits) {
    const struct {
        double number;
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {4294967295.0, -1},
        {4294967296.0 + 5, 5},
        {-2147483649.0, 2147483647},
        {9223372036854774784.0, -1024},  // the largest double below 2^63
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e300, 0},
    };
    for (const auto& c : cases) {
        lua->PushNumber(c.number);
        EXPECT_EQ(lua->ToInteger(-1), c.expected) << c.number;
        EXPECT_EQ(lua->ToNumber(-1), c.expected) << c.number;
        lua->Pop(1);
    }
}

TEST_F(WrapperTest, StrLenCountsOnlyStringsAndNumbers) {
    lua->PushString("abc");
    EXPECT_EQ(lua->StrLen(-1), 3u);
    lua->PushNumber(12.5);
    EXPECT_EQ(lua->StrLen(-1), 4u);
    lua->NewTable();
    lua->PushNumber(1);
    lua->RawSetI(-2, 1);
    EXPECT_EQ(lua->StrLen(-1), 0u);
    lua->NewUserData(16);
    EXPECT_EQ(lua->StrLen(-1), 0u);
    lua->SetTop(0);
}

TEST_F(WrapperTest, OnlyTablesAndUserdataTakeAMetatable) {
    lua->PushNumber(7);
    lua->NewTable();
    lua->SetMetatable(-2);
    EXPECT_EQ(lua->GetTop(), 1);
    EXPECT_EQ(lua->GetMetatable(-1), 0);
    // The old tag interface behaves the same way on a number.
    const int32_t tag = lua->NewTag();
    lua->SetTag(tag);
    EXPECT_EQ(lua->GetTop(), 1);
    EXPECT_EQ(lua->GetTag(-1), -1);
    lua->NewTable();
    lua->NewTable();
    lua->SetMetatable(-2);
    EXPECT_EQ(lua->GetMetatable(-1), 1);
    lua->SetTop(0);
}

// ---- The globals a function uses.

std::string Describe(const cJBLua5GlobalRefs& refs) {
    std::string text;
    for (const auto& r : refs)
        text += std::to_string(r.kind) + ":" + std::to_string(r.line) + ":" + r.name.CStr() + " ";
    return text;
}

TEST_F(WrapperTest, FunctionGlobalsInCodeOrderThenNestedFunctions) {
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"x = y", "1:1:y 2:1:x "},
        {"local a = b\n"
         "function f()\n"
         "  c = d\n"
         "  local g = function() return e end\n"
         "end\n"
         "h = 1",
         "1:1:b 2:2:f 2:6:h 3:2: 1:3:d 2:3:c 3:4: 1:4:e "},
        {"local x = 1 return x", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadstring(L, c.chunk), 0);
        cJBLua5GlobalRefs refs;
        EXPECT_TRUE(lua->GetFunctionGlobals(-1, refs));
        EXPECT_EQ(Describe(refs), c.expected) << c.chunk;
        lua->Pop(1);
    }
    // Nothing is appended for anything but a script function.
    cJBLua5GlobalRefs refs;
    refs.resize(1);
    lua->GetGlobal("print");
    lua->PushNumber(3);
    EXPECT_FALSE(lua->GetFunctionGlobals(-2, refs));
    EXPECT_FALSE(lua->GetFunctionGlobals(-1, refs));
    EXPECT_EQ(refs.size(), 1u);
    lua->SetTop(0);
}

int Writer(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

TEST_F(WrapperTest, DamagedFunctionDumpsGiveNothing) {
    ASSERT_EQ(luaL_loadstring(L, "a = b\nlocal function f() return c end\nreturn f"), 0);
    std::string dump;
    ASSERT_EQ(lua_dump(L, Writer, &dump), 0);
    lua_pop(L, 1);
    cJBLua5GlobalRefs whole;
    ASSERT_TRUE(JBLua5ScanFunctionDump(dump.data(), dump.size(), whole));
    ASSERT_EQ(whole.size(), 4u);
    // Every cut, and a count made huge at every position, is refused
    // without reading past the end (the sanitizer watches).
    for (size_t cut = 0; cut < dump.size(); ++cut) {
        cJBLua5GlobalRefs refs;
        EXPECT_FALSE(JBLua5ScanFunctionDump(dump.data(), cut, refs)) << cut;
        EXPECT_TRUE(refs.empty());
    }
    for (size_t at = 12; at + 4 <= dump.size(); ++at) {
        std::string bad = dump;
        bad.replace(at, 4, "\xff\xff\xff\x7f", 4);
        cJBLua5GlobalRefs refs;
        if (!JBLua5ScanFunctionDump(bad.data(), bad.size(), refs)) {
            EXPECT_TRUE(refs.empty());
        }
    }
}

// ---- Tags.

TEST_F(WrapperTest, TagsMapEventsOntoMetamethodsOfASharedTable) {
    const int32_t tag = lua->NewTag();
    ASSERT_GT(tag, 0);
    EXPECT_GT(lua->NewTag(), tag);

    Push("return function(t, k) return 'via ' .. k end");
    lua->SetTagMethod(tag, "gettable");
    EXPECT_EQ(lua->GetTop(), 0);
    lua->NewTable();
    lua->SetTag(tag);
    EXPECT_EQ(lua->GetTag(-1), tag);
    lua->SetGlobal("tagged");
    Push("return tagged.name");
    EXPECT_STREQ(lua->ToString(-1), "via name");
    lua->Pop(1);

    lua->GetTagMethod(tag, "index");
    EXPECT_TRUE(lua->IsFunction(-1));
    lua->GetTagMethod(tag, "nosuchevent");
    EXPECT_TRUE(lua->IsNil(-1));
    lua->GetTagMethod(lua->NewTag(), "index");  // a tag without a table yet
    EXPECT_TRUE(lua->IsNil(-1));
    EXPECT_EQ(lua->GetTop(), 3);
    lua->SetTop(0);

    // A metatable that is not a tag table has no tag.
    Push("return setmetatable({}, {})");
    EXPECT_EQ(lua->GetTag(-1), -1);
    lua->Pop(1);

    // Only the methods are copied: the copy keeps its own number.
    Push("return function() end");
    lua->SetTagMethod(tag, "add");
    const int32_t copy = lua->NewTagFrom(tag);
    EXPECT_EQ(lua->CopyTagMethods(copy, tag), copy);
    lua->NewTable();
    lua->SetTag(copy);
    EXPECT_EQ(lua->GetTag(-1), copy);
    lua->GetTagMethod(copy, "add");
    EXPECT_TRUE(lua->IsFunction(-1));
    lua->GetTagMethod(copy, "gettable");
    EXPECT_TRUE(lua->IsFunction(-1));
    lua->SetTop(0);
}

TEST_F(WrapperTest, BoxedPointersNeedAFullUserdataOfPointerSize) {
    int target = 0;
    const int32_t tag = lua->NewTag();
    lua->PushTaggedPointer(&target, tag);
    EXPECT_EQ(lua->ToBoxedPointer(-1), &target);
    EXPECT_EQ(lua->GetTag(-1), tag);
    lua->NewUserData(sizeof(void*) - 1);
    EXPECT_EQ(lua->ToBoxedPointer(-1), nullptr);
    lua->PushLightUserData(&target);
    EXPECT_EQ(lua->ToBoxedPointer(-1), nullptr);
    lua->PushNumber(1);
    EXPECT_EQ(lua->ToBoxedPointer(-1), nullptr);
    lua->SetTop(0);
}

// ---- The precision guard.

int gSeenPrecision = -1;
int SeePrecision(lua_State*) {
    gSeenPrecision = GetFPUPrecision();
    return 0;
}

TEST_F(WrapperTest, CallsRunAtDoublePrecisionAndLeaveTheCallersPrecision) {
    if (!plat::HasX87ControlWord())
        GTEST_SKIP() << "no x87 unit";
    const int32_t original = GetFPUPrecision();
    for (int32_t entered : {0, 1, 2}) {
        SetFPUPrecision(entered);
        gSeenPrecision = -1;
        lua->PushCClosure(SeePrecision, 0);
        EXPECT_EQ(lua->PCall(0, 0, 0, true), 0);
        EXPECT_EQ(gSeenPrecision, entered == 0 ? 1 : entered);
        EXPECT_EQ(GetFPUPrecision(), entered);
    }
    SetFPUPrecision(original);
}

}  // namespace lua5wrapper_tests
