#pragma once
// What the scripting tests share: a state of a foreign host with an attached
// wrapper, and universes made through the script director.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace k2glua {

// A fresh state with the standard libraries and an attached wrapper.
class ForeignStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_TRUE(JBLua5Create(&lua));
        lua->Attach(nullptr, L, 0);
    }
    void TearDown() override {
        lua->Detach();
        lua->Release();
        lua_close(L);
    }
    // Runs text in protected mode; returns "" or the error message.
    std::string Run(const char* text) {
        if (luaL_loadstring(L, text) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        return "";
    }
    double Number(const char* global) {
        lua_getglobal(L, global);
        const double d = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return d;
    }
    // Leaves a chunk's first result on the stack.
    void Push(const char* chunk) {
        ASSERT_EQ(luaL_loadstring(L, chunk), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    }
    lua_State* L = nullptr;
    cIJBLua5* lua = nullptr;
};

// A universe object without a state, or null.
inline cIJBLua5MainState* NewUniverse() {
    void* out = nullptr;
    if (!GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out))
        return nullptr;
    return static_cast<cIJBLua5MainState*>(out);
}

// Runs a chunk in the wrapper's state; its first result as text, or the
// error prefixed "error: ".
inline std::string Eval(cIJBLua5* lua, const char* chunk) {
    std::string result;
    if (lua->LoadString(chunk) != 0 || lua->PCall(0, 1, 0, false) != 0)
        result = std::string("error: ") + (lua->ToString(-1) ? lua->ToString(-1) : "?");
    else
        result = lua->ToString(-1) ? lua->ToString(-1) : lua->TypeName(lua->Type(-1));
    lua->Pop(1);
    return result;
}

}  // namespace k2glua
