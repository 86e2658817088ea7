#include <gtest/gtest.h>

#include <lua.hpp>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBException.h"
#include "platform/h/PlatClock.h"
#include "scripting/h/JBLua5.h"
#include "scripting/tests/Lua5TestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace lua5sandbox_tests {

using k2glua::Eval;

struct Reports {
    static inline std::vector<std::pair<int32_t, std::string>> seen;
    static void Callback(cIJBLua5*, int32_t kind, const char* message) { seen.emplace_back(kind, message); }
};

class cHostFailure final : public cIJBExceptionBase {
public:
    const char* GetMessage() const override { return "host failed"; }
};

int ThrowFramework(lua_State* L) {
    return JBLua5Guard(L, []() -> int { throw cHostFailure(); });
}

// Calls the script function "again" through the wrapper: one nested run per
// call, so a script that recurses through it nests runs.
int Reenter(lua_State* L) {
    return JBLua5Guard(L, [L] {
        cIJBLua5* lua = JBLua5FromState(L);
        lua->GetGlobal("again");
        const int32_t status = lua->PCall(0, 0, 0, true);
        lua->PushNumber(status);
        return 1;
    });
}

cIJBLua5MainState* StartUniverse(const sJBLua5Limits& limits = {}, uint32_t flags = 0x3C) {
    cIJBLua5MainState* universe = k2glua::NewUniverse();
    if (!universe)
        return nullptr;
    universe->SetErrorCallback(Reports::Callback, false);
    universe->SetLimits(limits);
    if (!universe->Init(flags)) {
        universe->Release();
        return nullptr;
    }
    universe->GetLua()->RegisterFunction(ThrowFramework, "fail");
    universe->GetLua()->RegisterFunction(Reenter, "reenter");
    return universe;
}

void StopUniverse(cIJBLua5MainState* universe) {
    EXPECT_TRUE(universe->Shutdown());
    universe->Release();
}

// Loads and runs chunk as one run; the status, with the message or the first
// result as text.
std::pair<int32_t, std::string> RunChunk(cIJBLua5* lua, const char* chunk) {
    EXPECT_EQ(lua->LoadString(chunk), 0) << chunk;
    const int32_t status = lua->PCall(0, 1, 0, false);
    const char* text = lua->ToString(-1);
    std::pair<int32_t, std::string> result{status, text ? text : lua->TypeName(lua->Type(-1))};
    lua->Pop(1);
    return result;
}

struct sHostileCase {
    const char* name;
    const char* chunk;
    int32_t status;
    const char* text;  // a part of the message or the result
};

const sHostileCase kHostile[] = {
    {"an endless loop", "while true do end", 1, kJBLua5BudgetText},
    {"an endless loop of pcalls of endless loops",
     "while true do pcall(function() while true do end end) end", 1, kJBLua5BudgetText},
    {"an endless loop of error handlers",
     "while true do xpcall(function() while true do end end, function() while true do end end) end", 1,
     kJBLua5BudgetText},
    {"an endless error handler of protected calls",
     "_TRACEBACK = function(m) while true do end end while true do end", 1, kJBLua5BudgetText},
    {"a resume of an endless thread in a loop",
     "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", 1,
     kJBLua5BudgetText},
    {"a huge repetition", "return string.rep('x', 2^30)", 4, "not enough memory"},
    {"an empty repetition", "return '[' .. string.rep('', 2^50) .. string.rep('x', -3) .. ']'", 0, "[]"},
    {"memory growth", "local t = {} while true do t[#t + 1] = string.rep('x', 2^20 - #t) end", 4,
     "not enough memory"},
    {"doubling a string", "local s = 'x' while true do s = s .. s end", 4, "not enough memory"},
    {"functions that reach past the sandbox",
     "return type(load) .. type(newproxy) .. type(string.dump) .. type(dofile) .. type(loadfile) .."
     " type(io) .. type(os) .. type(package) .. type(require)",
     0, "nilnilnilnilnilnilnilnilnil"},
    {"debug functions that reach past the sandbox",
     "return type(debug.sethook) .. type(debug.getregistry) .. type(debug.getupvalue) .."
     " type(debug.setupvalue) .. type(debug.setmetatable) .. type(debug.debug)",
     0, "nilnilnilnilnilnil"},
    {"debug functions that stay",
     "return type(debug.traceback) .. type(debug.getinfo) .. type(debug.getmetatable) .. type(debug.getlocal)", 0,
     "functionfunctionfunctionfunction"},
    {"a binary chunk through loadstring",
     "local f, m = loadstring('\\27Lua') return tostring(f) .. '|' .. m", 0, "nil|binary chunks are not accepted"},
    {"loadstring of text", "return loadstring('return 6 * 7')()", 0, "42"},
    {"stopping the collector", "collectgarbage('stop')", 1,
     "bad argument #1 to 'collectgarbage' (number expected, got string)"},
    {"a chain of resumes 100000 deep",
     "local function nest(n)\n"
     "  if n == 0 then return 0 end\n"
     "  local ok, r = coroutine.resume(coroutine.create(nest), n - 1)\n"
     "  if not ok then error(r, 0) end\n"
     "  return r\n"
     "end\n"
     "return nest(100000)",
     1, "C stack overflow"},
    {"4097 lingering threads",
     "local ids = {} for i = 1, 4097 do ids[i] = coroutine.create(function() end, 'L') end\n"
     "return ids[4096] .. ' ' .. ids[4097] .. ' ' .. coroutine.wrap(function() end, 'L')()", 0,
     "4096 -1 Resuming Lua thread with invalid ID: -1."},
    {"backtracking without end", "return string.find(('a'):rep(5000), ('a-'):rep(30) .. 'b')", 1,
     kJBLua5BudgetText},
    {"a pattern nested too deep", "return string.find(('a'):rep(100000), ('a?'):rep(100000))", 1,
     "pattern too complex"},
    {"inserting at the front of a large table",
     "local t = {} for i = 1, 100000 do t[i] = i end while true do table.insert(t, 1, 0) end", 1,
     kJBLua5BudgetText},
    {"counting a large table again and again",
     "local t = {} for i = 1, 100000 do t[i] = i end while true do local n = table.getn(t) end", 1,
     kJBLua5BudgetText},
    {"sorting again and again", "local t = {} for i = 1, 1000 do t[i] = -i end while true do table.sort(t) end", 1,
     kJBLua5BudgetText},
    {"a host failure inside pcall", "pcall(fail) after = true while true do end", 1, "host failed"},
    {"too many nested runs",
     "function again() if reenter() ~= 0 then error('a nested run failed', 0) end end again()", 1,
     "a nested run failed"},
};

class HostileTest : public ::testing::TestWithParam<sHostileCase> {};

TEST_P(HostileTest, EndsItsRunAndLeavesTheUniverseUsable) {
    Reports::seen.clear();
    sJBLua5Limits limits;
    limits.memoryBytes = 32u << 20;
    limits.runBudget = 2000000;
    cIJBLua5MainState* universe = StartUniverse(limits);
    ASSERT_NE(universe, nullptr);
    cIJBLua5* lua = universe->GetLua();
    const auto [status, text] = RunChunk(lua, GetParam().chunk);
    EXPECT_EQ(status, GetParam().status) << text;
    EXPECT_NE(text.find(GetParam().text), std::string::npos) << text;
    EXPECT_LE(static_cast<uint64_t>(universe->GetGCCount()) * 1024, limits.memoryBytes);
    // The same universe runs the next script as usual.
    EXPECT_EQ(RunChunk(lua, "return 1"), std::make_pair(0, std::string("1")));
    EXPECT_EQ(lua->GetTop(), 0);
    EXPECT_EQ(Eval(lua, "return tostring(after)"), "nil");
    StopUniverse(universe);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, HostileTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<sHostileCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Concatenating two halves of a string that exists already copies and
// compares it without allocating: only the clock ends such a loop. The clock
// is real, so that a virtual platform clock, which stands still during a
// run, does not keep it going.
TEST(Lua5Sandbox, TheClockEndsWorkTheBudgetCannotSee) {
    sJBLua5Limits limits;
    limits.runMilliseconds = 200;
    cIJBLua5MainState* universe = StartUniverse(limits);
    ASSERT_NE(universe, nullptr);
    const char* chunk =
        "local h = string.rep('x', 2^19) local s = h .. h\n"
        "while true do local t = h .. h end";
    for (bool virtualClock : {false, true}) {
        if (virtualClock)
            plat::SetVirtualClock(true);
        const uint64_t start = plat::RealMonotonicNs();
        const auto [status, text] = RunChunk(universe->GetLua(), chunk);
        const uint64_t elapsedMs = (plat::RealMonotonicNs() - start) / 1000000;
        plat::SetVirtualClock(false);
        EXPECT_EQ(status, 1);
        EXPECT_NE(text.find(kJBLua5BudgetText), std::string::npos) << text;
        EXPECT_GE(elapsedMs, 200u);
        EXPECT_LT(elapsedMs, 5000u);
    }
    EXPECT_EQ(universe->GetLimits().runMilliseconds, 200u);
    StopUniverse(universe);
}

TEST(Lua5Sandbox, NestedRunsStopAtTheLimitAndReportIt) {
    Reports::seen.clear();
    cIJBLua5MainState* universe = StartUniverse();
    ASSERT_NE(universe, nullptr);
    cIJBLua5* lua = universe->GetLua();
    // Every level records the status its nested run answered.
    ASSERT_EQ(lua->DoString("depth = 0 statuses = {}\n"
                            "function again()\n"
                            "  depth = depth + 1\n"
                            "  local d = depth\n"
                            "  statuses[d] = reenter()\n"
                            "end"),
              0);
    EXPECT_EQ(lua->DoString("again()"), 0);
    // The outermost run is the first entry; 32 entries run, the 33rd none.
    EXPECT_EQ(Eval(lua, "return depth .. ' ' .. statuses[32] .. ' ' .. statuses[31]"), "32 1 0");
    ASSERT_FALSE(Reports::seen.empty());
    EXPECT_EQ(Reports::seen[0], std::make_pair(1, std::string(kJBLua5NestingText)));
    EXPECT_EQ(lua->GetTop(), 0);
    StopUniverse(universe);
}

TEST(Lua5Sandbox, LimitsApplyToInitAndBetweenRuns) {
    sJBLua5Limits tiny;
    tiny.memoryBytes = 8 * 1024;
    EXPECT_EQ(StartUniverse(tiny), nullptr);

    sJBLua5Limits limits;
    limits.runBudget = 50000;
    cIJBLua5MainState* universe = StartUniverse(limits);
    ASSERT_NE(universe, nullptr);
    cIJBLua5* lua = universe->GetLua();
    EXPECT_EQ(RunChunk(lua, "for i = 1, 10000 do end return 'done'"), std::make_pair(0, std::string("done")));
    EXPECT_EQ(RunChunk(lua, "for i = 1, 100000 do end return 'done'").first, 1);
    // The budget is per run: the next run starts afresh, and a raised
    // limit lets the longer loop finish.
    EXPECT_EQ(RunChunk(lua, "for i = 1, 10000 do end return 'done'").first, 0);
    limits.runBudget = 1000000;
    universe->SetLimits(limits);
    EXPECT_EQ(RunChunk(lua, "for i = 1, 100000 do end return 'done'").first, 0);
    // A lowered memory limit refuses growth from then on.
    limits.memoryBytes = static_cast<uint64_t>(universe->GetGCCount()) * 1024 + 64 * 1024;
    universe->SetLimits(limits);
    EXPECT_EQ(RunChunk(lua, "return #string.rep('x', 1000000)").first, 4);
    EXPECT_EQ(RunChunk(lua, "return #string.rep('x', 1000)"), std::make_pair(0, std::string("1000")));
    StopUniverse(universe);
}

TEST(Lua5Sandbox, AHostFailureIsHandedBackAfterItsRun) {
    cIJBLua5MainState* universe = StartUniverse();
    ASSERT_NE(universe, nullptr);
    cIJBLua5* lua = universe->GetLua();
    const auto [status, text] = RunChunk(lua, "local ok = pcall(fail) after = true return 'carried on'");
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find("host failed"), std::string::npos);
    std::exception_ptr pending = universe->TakePendingException();
    ASSERT_TRUE(pending);
    EXPECT_THROW(std::rethrow_exception(pending), cHostFailure);
    EXPECT_EQ(Eval(lua, "return tostring(after)"), "nil");
    StopUniverse(universe);
}

TEST(Lua5Sandbox, ShutdownIsRefusedWhileAScriptRuns) {
    cIJBLua5MainState* universe = StartUniverse();
    ASSERT_NE(universe, nullptr);
    static cIJBLua5MainState* running;
    running = universe;
    universe->GetLua()->RegisterFunction(
        [](lua_State* L) {
            lua_pushboolean(L, running->Shutdown());
            return 1;
        },
        "shutdown");
    EXPECT_EQ(Eval(universe->GetLua(), "return tostring(shutdown())"), "false");
    StopUniverse(universe);
}

// ---- Binary chunks: refused through every load path.

int Answer(lua_State* L) {
    lua_pushnumber(L, 42);
    return 1;
}

int DumpWriter(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

std::string DumpOf(const char* chunk) {
    lua_State* L = luaL_newstate();
    std::string dump;
    if (luaL_loadstring(L, chunk) == 0)
        lua_dump(L, DumpWriter, &dump);
    lua_close(L);
    return dump;
}

struct sBlocks {
    const std::string* text;
    size_t at;
};

// Hands out one byte per block.
const char* ByteReader(lua_State*, void* data, size_t* size) {
    auto* blocks = static_cast<sBlocks*>(data);
    if (blocks->at >= blocks->text->size()) {
        *size = 0;
        return nullptr;
    }
    *size = 1;
    return blocks->text->data() + blocks->at++;
}

class LoadPathTest : public ::testing::Test, public k2gtest::TempFolder {
protected:
    LoadPathTest() : TempFolder("k2g-lua-load") {}
    void SetUp() override {
        Reports::seen.clear();
        universe = StartUniverse();
        ASSERT_NE(universe, nullptr);
        lua = universe->GetLua();
        lua->RegisterFunction(Answer, "answer");
        dump = DumpOf("return answer()");
        ASSERT_GT(dump.size(), 4u);
        Put("chunk.luac", dump);
        Put("script.luac", "#!/usr/bin/lua\n" + dump);
    }
    void TearDown() override { StopUniverse(universe); }
    // A load's status, with the message it left (which it pops).
    std::pair<int32_t, std::string> Loaded(int32_t status) {
        EXPECT_EQ(lua->GetTop(), 1);
        std::string message = lua->ToString(-1) ? lua->ToString(-1) : "";
        lua->Pop(1);
        return {status, message};
    }
    cIJBLua5MainState* universe = nullptr;
    cIJBLua5* lua = nullptr;
    std::string dump;
};

TEST_F(LoadPathTest, BinaryChunksAreRefusedEverywhere) {
    const std::string chunk = P("chunk.luac");
    const std::string script = P("script.luac");
    sBlocks blocks{&dump, 0};
    const std::pair<int32_t, std::string> refused{3, kJBLua5BinaryText};
    EXPECT_EQ(Loaded(lua->Load(ByteReader, &blocks, "bytes")), refused);
    EXPECT_EQ(Loaded(lua->LoadString(dump.c_str())), refused);
    EXPECT_EQ(Loaded(lua->LoadBuffer(dump.data(), dump.size(), "buffer")), refused);
    EXPECT_EQ(Loaded(lua->LoadFile(chunk.c_str())), refused);
    EXPECT_EQ(Loaded(lua->LoadFile(script.c_str())), refused);
    // The loads with reports report a syntax error; Load reports nothing.
    ASSERT_EQ(Reports::seen.size(), 4u);
    for (const auto& report : Reports::seen)
        EXPECT_EQ(report, std::make_pair(3, std::string(kJBLua5BinaryText)));

    Reports::seen.clear();
    EXPECT_EQ(lua->DoString(dump.c_str()), 3);
    EXPECT_EQ(lua->DoBuffer(dump.data(), dump.size(), "buffer"), 3);
    EXPECT_EQ(lua->DoFile(chunk.c_str()), 3);
    EXPECT_EQ(lua->DoFile(script.c_str()), 3);
    EXPECT_EQ(lua->GetTop(), 0);
    ASSERT_EQ(Reports::seen.size(), 4u);
    for (const auto& report : Reports::seen)
        EXPECT_EQ(report, std::make_pair(1, std::string(kJBLua5BinaryText)));
}

TEST_F(LoadPathTest, TextLoadsThroughTheSamePaths) {
    const std::string text = "return answer() + 1";
    sBlocks blocks{&text, 0};
    ASSERT_EQ(lua->Load(ByteReader, &blocks, "bytes"), 0);
    ASSERT_EQ(lua->PCall(0, 1, 0, true), 0);
    EXPECT_EQ(lua->ToInteger(-1), 43);
    lua->Pop(1);
    const std::string empty;
    sBlocks none{&empty, 0};
    ASSERT_EQ(lua->Load(ByteReader, &none, "empty"), 0);
    lua->Pop(1);

    // An interpreter line is skipped but keeps its line; a long first line
    // crosses the reader's blocks.
    Put("lines.lua", "#!/usr/bin/lua\nlocal x = 1\nerror('line three')");
    Put("long.lua", "#" + std::string(10000, '!') + "\nreturn answer()");
    EXPECT_EQ(lua->DoFile(P("lines.lua").c_str()), 1);
    ASSERT_FALSE(Reports::seen.empty());
    EXPECT_NE(Reports::seen.back().second.find("lines.lua:3: line three"), std::string::npos)
        << Reports::seen.back().second;
    ASSERT_EQ(lua->LoadFile(P("long.lua").c_str()), 0);
    ASSERT_EQ(lua->PCall(0, 1, 0, true), 0);
    EXPECT_EQ(lua->ToInteger(-1), 42);
    lua->Pop(1);

    EXPECT_EQ(Loaded(lua->LoadFile(P("missing.lua").c_str())), std::make_pair(2, "cannot open " + P("missing.lua")));
}

// ---- The old forms of library functions.

struct sOldFormCase {
    const char* chunk;
    const char* expected;
};

const sOldFormCase kOldForms[] = {
    {"return table.getn({n = 5})", "5"},
    {"return table.getn({1, nil, 3})", "1"},
    {"return table.getn({n = 'x', 7, 8})", "2"},
    {"local t = {n = 2} table.setn(t, 7) return t.n .. ' ' .. table.getn(t)", "7 7"},
    {"local t = {1, 2, 3} table.setn(t, 10) return table.getn(t) .. ' ' .. tostring(t.n)", "10 nil"},
    {"local t = {n = 0} table.insert(t, 'a') table.insert(t, 1, 'b') return t.n .. t[1] .. t[2]", "2ba"},
    {"local t = {} table.insert(t, 3, 'c') return table.getn(t) .. tostring(t[1]) .. t[3]", "3nilc"},
    {"local t = {'a', 'b', 'c', n = 3} local r = table.remove(t, 1)\n"
     "return r .. t.n .. t[1] .. t[2] .. tostring(t[3])",
     "a2bcnil"},
    {"local t = {'a', 'b'} return table.remove(t) .. table.getn(t) .. tostring((table.remove({})))", "b1nil"},
    {"return select('#', unpack({1, 2, n = 4}))", "4"},
    {"return table.concat({unpack({1, 2, 3, 4}, 2, 3)}, ',')", "2,3"},
    {"local s, n = string.gsub('abc', 'b', function() return nil end) return s .. n", "ac1"},
    {"return (string.gsub('abc', '%w', {a = 1, c = true}))", "1"},
    {"local c, t = gcinfo() return type(c) .. type(t)", "numbernumber"},
    {"collectgarbage() local c, t = gcinfo() return tostring(t >= c)", "true"},
    {"collectgarbage(100000) return select(2, gcinfo())", "100000"},
    {"local t = {5, 3, 1, 4, 2} table.sort(t) return table.concat(t, ',')", "1,2,3,4,5"},
    {"local t = {5, 3, 1, 4, 2} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
     "5,4,3,2,1"},
    {"local t = {3, 1, 2, 0, n = 3} table.sort(t) return table.concat(t, ',') .. ' ' .. t[4]", "1,2,3 0"},
    {"return select(2, pcall(table.sort, {1, 'x', 2}))", "attempt to compare"},
    {"return table.concat({1, 2, 3, n = 2}, '-')", "1-2"},
    {"return select(2, pcall(table.concat, {1, {}, 3}))", "invalid value (at index 2) in table for 'concat'"},
    {"return table.maxn({1, 2, [10] = 3, [2.5] = 4, x = 5})", "10"},
    {"local s = '' table.foreachi({'a', 'b', n = 1}, function(i, v) s = s .. i .. v end) return s", "1a"},
    {"return table.foreach({x = 7}, function(k, v) return k .. v end)", "x7"},
    {"return select(2, pcall(math.random, 0))", "interval is empty"},
    {"return select(2, pcall(math.random, 1, 2, 3))", "wrong number of arguments"},
    {"local r = math.random(3, 5) return tostring(r >= 3 and r <= 5 and r == math.floor(r))", "true"},
};

TEST(Lua5Sandbox, OldFormsOfLibraryFunctions) {
    cIJBLua5MainState* universe = StartUniverse();
    ASSERT_NE(universe, nullptr);
    for (const auto& c : kOldForms) {
        const std::string result = Eval(universe->GetLua(), c.chunk);
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.chunk << " gave " << result;
    }
    StopUniverse(universe);
}

TEST(Lua5Sandbox, RandomNumbersBelongToTheUniverse) {
    const std::string draw = "math.randomseed(7) local s = ''\n"
                             "for i = 1, 8 do s = s .. math.random(1000) .. ',' end return s";
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    std::vector<std::string> sequences;
    for (int i = 0; i < 2; ++i) {
        cIJBLua5MainState* universe = StartUniverse();
        ASSERT_NE(universe, nullptr);
        sequences.push_back(Eval(universe->GetLua(), draw.c_str()));
        StopUniverse(universe);
    }
    EXPECT_EQ(sequences[0], sequences[1]);
    // The process's own generator never moved.
    EXPECT_EQ(std::rand(), expected);
}

}  // namespace lua5sandbox_tests
