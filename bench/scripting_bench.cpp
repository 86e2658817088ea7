// A call from the program into a script function and back, through the
// state wrapper (with and without an error callback, which adds the
// traceback handler) beside the same sequence on the raw Lua API in the
// same universe; and thread creation plus a resume to the end through the
// universe's thread library beside the stock coroutine library of a plain
// state.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

void IgnoreReport(cIJBLua5*, int32_t, const char*) {}

// One universe with f defined, shut down when the benchmark ends.
class cUniverse {
public:
    explicit cUniverse(JBLua5ErrorCallback callback) {
        void* out = nullptr;
        GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out);
        mUniverse = static_cast<cIJBLua5MainState*>(out);
        mUniverse->SetErrorCallback(callback, false);
        mUniverse->Init(0x3C);
        mUniverse->GetLua()->DoString("function f(x) return x + 1 end");
    }
    ~cUniverse() {
        mUniverse->Shutdown();
        mUniverse->Release();
    }
    cIJBLua5* Lua() { return mUniverse->GetLua(); }

private:
    cIJBLua5MainState* mUniverse = nullptr;
};

void WrapperCall(benchmark::State& state, JBLua5ErrorCallback callback) {
    cUniverse universe(callback);
    cIJBLua5* lua = universe.Lua();
    double x = 0;
    for (auto _ : state) {
        lua->GetGlobal("f");
        lua->PushNumber(x);
        lua->PCall(1, 1, 0, true);
        x = lua->ToDouble(-1);
        lua->Pop(1);
    }
    benchmark::DoNotOptimize(x);
}

void BM_CallWrapper(benchmark::State& state) { WrapperCall(state, nullptr); }
void BM_CallWrapperWithCallback(benchmark::State& state) { WrapperCall(state, IgnoreReport); }

void BM_CallRawBaseline(benchmark::State& state) {
    cUniverse universe(nullptr);
    lua_State* L = universe.Lua()->GetState();
    double x = 0;
    for (auto _ : state) {
        lua_getglobal(L, "f");
        lua_pushnumber(L, x);
        lua_pcall(L, 1, 1, 0);
        x = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(x);
}

constexpr const char kThreads[] =
    "local f = function(a) return a end\n"
    "for i = 1, 100 do coroutine.resume(coroutine.create(f), i) end";

void BM_ThreadsThroughTheUniverse(benchmark::State& state) {
    cUniverse universe(IgnoreReport);
    cIJBLua5* lua = universe.Lua();
    lua->LoadString(kThreads);
    const int32_t chunk = lua->Ref();
    for (auto _ : state) {
        lua->GetRef(chunk);
        lua->PCall(0, 0, 0, true);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_ThreadsStockBaseline(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, kThreads);
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pcall(L, 0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    lua_close(L);
}

}  // namespace

BENCHMARK(BM_CallRawBaseline);
BENCHMARK(BM_CallWrapper);
BENCHMARK(BM_CallWrapperWithCallback);
BENCHMARK(BM_ThreadsStockBaseline);
BENCHMARK(BM_ThreadsThroughTheUniverse);
