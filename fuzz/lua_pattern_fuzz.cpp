// The universe's pattern matcher against the stock string library of a
// plain state. The first byte gives the subject's length (at most 255
// bytes), the subject follows, the rest is the pattern. find, match and gsub
// must give the same results or the same errors. The stock matcher has no
// bounds, so it runs only when ours finished within its budget (it follows
// the same steps); otherwise ours must have ended with "pattern too complex"
// or the budget.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

void IgnoreReport(cIJBLua5*, int32_t, const char*) {}

struct sCall {
    const char* function;
    const char* replacement;  // gsub's third argument, else null
};

const sCall kCalls[] = {
    {"find", nullptr},
    {"match", nullptr},
    {"gsub", "<%0>"},
    {"gsub", "%1-"},
};

// The status and every value the call left, as text.
std::string Describe(lua_State* L, int status, int base) {
    std::string out = std::to_string(status);
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        out += '|';
        out += lua_typename(L, lua_type(L, i));
        size_t length = 0;
        if (const char* text = lua_tolstring(L, i, &length))
            out.append(text, length);
    }
    lua_settop(L, base);
    return out;
}

void PushCall(lua_State* L, const sCall& call, const std::string& subject, const std::string& pattern) {
    lua_getglobal(L, "string");
    lua_getfield(L, -1, call.function);
    lua_remove(L, -2);
    lua_pushlstring(L, subject.data(), subject.size());
    lua_pushlstring(L, pattern.data(), pattern.size());
    if (call.replacement)
        lua_pushstring(L, call.replacement);
}

}  // namespace

// Both states live for the whole run and close at exit, so that the leak
// check sees nothing of them.
struct sStates {
    lua_State* stock = nullptr;
    cIJBLua5MainState* universe = nullptr;
    sStates() {
        stock = luaL_newstate();
        luaL_openlibs(stock);
        void* out = nullptr;
        k2gfuzz::Check(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out));
        universe = static_cast<cIJBLua5MainState*>(out);
        universe->SetErrorCallback(IgnoreReport, false);
        sJBLua5Limits limits;
        limits.runBudget = 100000;
        universe->SetLimits(limits);
        k2gfuzz::Check(universe->Init(0x04));
    }
    ~sStates() {
        lua_close(stock);
        universe->Shutdown();
        universe->Release();
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sStates states;
    lua_State* stock = states.stock;
    cIJBLua5MainState* universe = states.universe;
    if (size == 0)
        return 0;
    const size_t subjectLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string subject(reinterpret_cast<const char*>(data + 1), subjectLength);
    const std::string pattern(reinterpret_cast<const char*>(data + 1 + subjectLength), size - 1 - subjectLength);

    cIJBLua5* lua = universe->GetLua();
    lua_State* L = lua->GetState();
    for (const sCall& call : kCalls) {
        PushCall(L, call, subject, pattern);
        const int32_t status = lua->PCall(call.replacement ? 3 : 2, LUA_MULTRET, 0, false);
        if (status != 0) {
            const char* message = lua_tostring(L, -1);
            const std::string text = message ? message : "";
            if (text.find("pattern too complex") != std::string::npos ||
                text.find(kJBLua5BudgetText) != std::string::npos) {
                lua_settop(L, 0);
                continue;
            }
        }
        const std::string ours = Describe(L, status, 0);
        PushCall(stock, call, subject, pattern);
        const int raw = lua_pcall(stock, call.replacement ? 3 : 2, LUA_MULTRET, 0);
        const std::string theirs = Describe(stock, raw == 0 ? 0 : 1, 0);
        if (ours != theirs)
            std::fprintf(stderr, "%s differs:\n ours:   %s\n stock:  %s\n", call.function, ours.c_str(), theirs.c_str());
        k2gfuzz::Check(ours == theirs);
    }
    return 0;
}
