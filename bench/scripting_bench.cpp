// A call from the program into a script function and back, through the
// state wrapper (with and without an error callback, which adds the
// traceback handler) beside the same sequence on the raw Lua API in the
// same universe; thread creation plus a resume to the end through the
// universe's thread library beside the stock coroutine library of a plain
// state; and the sandbox: a script-heavy loop and pattern matching over a
// 64 KiB text in a universe (budget hook, charged library functions, our
// matcher) beside the same chunks in a plain state with the stock
// libraries.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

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

// About 10^7 instructions: arithmetic, table writes, string building and
// calls of a script function.
constexpr const char kLoop[] =
    "local function add(a, b) return a + b end\n"
    "local t, s = {}, 0\n"
    "for i = 1, 400000 do\n"
    "  s = add(s, i * 2 % 7)\n"
    "  t[i % 1000 + 1] = s\n"
    "  if i % 50 == 0 then t[0] = 'k' .. i end\n"
    "end\n"
    "return s";

// Ordinary patterns over a text of words and numbers.
constexpr const char kPatterns[] =
    "local n = 0\n"
    "for w in string.gmatch(text, '%a+') do n = n + 1 end\n"
    "local s, c = string.gsub(text, '(%w+)=(%d+)', '%2=%1')\n"
    "local a = string.find(text, 'missing%d+')\n"
    "local b = string.find(text, '[%u][%l]+ %d%d%d$')\n"
    "local m = string.match(text, '^(.-)%s')\n"
    "return n + c";

std::string PatternText() {
    std::string text;
    for (int i = 0; text.size() < 65536; ++i)
        text += (i % 7 == 0 ? "Word" : "word") + std::to_string(i % 13) + "=" + std::to_string(i) + " ";
    return text;
}

// Runs chunk in a sandboxed universe with room for the whole loop.
void SandboxedChunk(benchmark::State& state, const char* chunk) {
    void* out = nullptr;
    GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out);
    auto* universe = static_cast<cIJBLua5MainState*>(out);
    universe->SetErrorCallback(IgnoreReport, false);
    sJBLua5Limits limits;
    limits.runBudget = 1000000000;
    limits.runMilliseconds = 60000;
    universe->SetLimits(limits);
    universe->Init(0x3C);
    cIJBLua5* lua = universe->GetLua();
    const std::string text = PatternText();
    lua->PushLString(text.data(), text.size());
    lua->SetGlobal("text");
    lua->LoadString(chunk);
    const int32_t ref = lua->Ref();
    for (auto _ : state) {
        lua->GetRef(ref);
        if (lua->PCall(0, 0, 0, true) != 0)
            state.SkipWithError("the chunk failed");
    }
    universe->Shutdown();
    universe->Release();
}

void PlainChunk(benchmark::State& state, const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string text = PatternText();
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "text");
    luaL_loadstring(L, chunk);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0) != 0)
            state.SkipWithError("the chunk failed");
    }
    lua_close(L);
}

void BM_LoopStockBaseline(benchmark::State& state) { PlainChunk(state, kLoop); }
void BM_LoopSandboxed(benchmark::State& state) { SandboxedChunk(state, kLoop); }
void BM_PatternsStockBaseline(benchmark::State& state) { PlainChunk(state, kPatterns); }
void BM_PatternsSandboxed(benchmark::State& state) { SandboxedChunk(state, kPatterns); }

}  // namespace

BENCHMARK(BM_LoopStockBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopSandboxed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternsStockBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternsSandboxed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallRawBaseline);
BENCHMARK(BM_CallWrapper);
BENCHMARK(BM_CallWrapperWithCallback);
BENCHMARK(BM_ThreadsStockBaseline);
BENCHMARK(BM_ThreadsThroughTheUniverse);
