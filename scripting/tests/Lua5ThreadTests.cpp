#include <gtest/gtest.h>

#include <lua.hpp>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "scripting/source/JBLua5ThreadManager.h"
#include "scripting/source/JBLua5Wrapper.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace lua5thread_tests {

cIJBLua5MainState* StartUniverse() {
    cIJBLua5MainState* universe = k2glua::NewUniverse();
    if (!universe)
        return nullptr;
    universe->SetErrorCallback(nullptr, false);
    if (!universe->Init(0x3C)) {
        universe->Release();
        return nullptr;
    }
    return universe;
}

void StopUniverse(cIJBLua5MainState* universe) {
    universe->Shutdown();
    universe->Release();
}

std::string RunChunk(cIJBLua5MainState* universe, const char* chunk) {
    return k2glua::Eval(universe->GetLua(), chunk);
}

struct sScriptCase {
    const char* name;
    const char* chunk;
    const char* expected;
};

// Each case runs in a universe of its own, so thread ids start at 1.
const sScriptCase kCases[] = {
    {"the main thread runs", "return coroutine.status() .. ' ' .. coroutine.id() .. ' ' .. coroutine.parent()",
     "running 0 -1"},
    {"resuming the main thread",
     "local ok, m = coroutine.resume(0) return tostring(ok) .. '|' .. m",
     "false|Lua thread 0 is already running."},
    {"a native function cannot be a thread",
     "local ok, m = pcall(coroutine.create, print) return m",
     "Lua function is expected as the first parameter."},
    {"flags must be text", "return select(2, pcall(coroutine.create, function() end, {}))",
     "bad argument #2 to '?' (string expected, got table)"},
    {"ids must be numbers", "return select(2, pcall(coroutine.status, 'x'))",
     "bad argument #1 to '?' (numeric thread ID expected, got string)"},
    {"scripts make plain wrappers only",
     "return coroutine.create(function() end, nil, '0x2B2810F7') .. ' ' .."
     " coroutine.class(1) .. ' ' .. coroutine.create(function() end, nil, 12)",
     "1 724046071 -1"},
    {"destroying the main thread",
     "local ok, m = coroutine.destroy(0) return tostring(ok) .. '|' .. m",
     "false|Destruction of the main Lua thread is disallowed."},
    {"destroying a bad id",
     "local ok, m = coroutine.destroy(-7) return tostring(ok) .. '|' .. m",
     "false|Bad Lua thread ID: -7"},
    {"ids are never reused",
     "local a = {} for i = 1, 3 do a[i] = coroutine.create(function() end) end\n"
     "for i = 1, 3 do coroutine.destroy(a[i]) end\n"
     "return table.concat(a, ',') .. ',' .. coroutine.create(function() end)",
     "1,2,3,4"},
    {"wrap yields, finishes, then names the id it lost",
     "local f = coroutine.wrap(function() coroutine.yield(1, 2) end)\n"
     "local a, b = f() local c = select('#', f()) local d = f()\n"
     "return a .. ',' .. b .. '|' .. c .. '|' .. d",
     "1,2|0|Resuming Lua thread with invalid ID: 1."},
    {"a finished thread goes unless it lingers",
     "local t = coroutine.create(function() end) coroutine.resume(t)\n"
     "local l = coroutine.create(function() end, 'L') coroutine.resume(l)\n"
     "return tostring(coroutine.valid(t)) .. ',' .. coroutine.status(t) .. ','"
     " .. tostring(coroutine.valid(l)) .. ',' .. coroutine.status(l)",
     "false,invalid,true,dead"},
    {"resume passes values both ways",
     "local t = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
     "local _, x = coroutine.resume(t, 1) local _, y = coroutine.resume(t, 10)\n"
     "return x .. ',' .. y .. ',' .. coroutine.status(t)",
     "2,20,invalid"},
    {"a parent-only thread refuses another resumer",
     "local child\n"
     "local one = coroutine.create(function()\n"
     "  child = coroutine.create(function() return 'ran' end, 'PR')\n"
     "  coroutine.yield()\n"
     "  return select(2, coroutine.resume(child))\n"
     "end)\n"
     "coroutine.resume(one)\n"
     "local two = coroutine.create(function() return coroutine.resume(child) end)\n"
     "local _, ok, m = coroutine.resume(two)\n"
     "local _, ran = coroutine.resume(one)\n"
     "return tostring(ok) .. '|' .. m .. '|' .. ran",
     "false|Lua thread 2 is only resumable by its parent.|ran"},
    {"parent-only without a parent resumes never",
     "local t = coroutine.create(function() end, 'R')\n"
     "local ok, m = coroutine.resume(t) return tostring(ok) .. '|' .. m .. '|' .. coroutine.parent(t)",
     "false|Lua thread 1 is only resumable by its parent.|-1"},
    {"only the thread or its parent destroys a parented thread",
     "local child\n"
     "local one = coroutine.create(function() child = coroutine.create(function() end, 'P') coroutine.yield() end)\n"
     "coroutine.resume(one)\n"
     "local other = coroutine.create(function() return coroutine.destroy(child) end)\n"
     "local _, ok, m = coroutine.resume(other)\n"
     "return tostring(ok) .. '|' .. m .. '|' .. tostring(coroutine.destroy(one)) .. coroutine.status(child)",
     "false|Lua thread 2 can only be killed by itlself or its parent.|trueinvalid"},
    {"a failed thread is gone",
     "local t = coroutine.create(function() error('boom', 0) end)\n"
     "local ok, m = coroutine.resume(t) return tostring(ok) .. '|' .. m .. '|' .. coroutine.status(t)",
     "false|boom|invalid"},
    {"a failed lingering thread is dead for good",
     "local t = coroutine.create(function() local x = 1 error('boom', 0) end, 'L')\n"
     "coroutine.resume(t)\n"
     "local ok, m = coroutine.resume(t)\n"
     "return coroutine.status(t) .. '|' .. tostring(ok) .. '|' .. m",
     "dead|false|cannot resume dead coroutine"},
    {"destroying itself in plain code ends the thread at once",
     "local t = coroutine.create(function() coroutine.destroy() error('went on') end)\n"
     "local ok, r = coroutine.resume(t) return tostring(ok) .. '|' .. tostring(r) .. '|' .. coroutine.status(t)",
     "true|true|invalid"},
    {"destroying itself inside pcall returns and goes on",
     "local seen\n"
     "local t = coroutine.create(function() seen = {pcall(coroutine.destroy)} return 'went on' end)\n"
     "local ok, r = coroutine.resume(t)\n"
     "return tostring(ok) .. '|' .. r .. '|' .. tostring(seen[2]) .. '|' .. coroutine.status(t)",
     "true|went on|true|invalid"},
    {"destroying itself in a gsub callback or an iterator goes on",
     "local t = coroutine.create(function()\n"
     "  local s = string.gsub('a', 'a', function() coroutine.destroy() return 'b' end)\n"
     "  return s\n"
     "end)\n"
     "local u = coroutine.create(function()\n"
     "  local n = 0\n"
     "  for x in function(_, i) if i == nil then coroutine.destroy() return 1 end end do n = n + x end\n"
     "  return n\n"
     "end)\n"
     "return select(2, coroutine.resume(t)) .. select(2, coroutine.resume(u))",
     "b1"},
    {"a thread destroys the thread that resumed it",
     "local a\n"
     "a = coroutine.create(function()\n"
     "  local b = coroutine.create(function()\n"
     "    local r = coroutine.destroy(a) collectgarbage() return r\n"
     "  end)\n"
     "  local ok, r = coroutine.resume(b)\n"
     "  collectgarbage()\n"
     "  return tostring(ok) .. tostring(r) .. coroutine.id()\n"
     "end)\n"
     "local ok, r = coroutine.resume(a)\n"
     "collectgarbage()\n"
     "return tostring(ok) .. '|' .. r .. '|' .. coroutine.status(a)",
     "true|truetrue-1|invalid"},
    {"a destroyed thread is collected",
     "local t = coroutine.create(function() coroutine.destroy() end)\n"
     "coroutine.resume(t) collectgarbage() collectgarbage()\n"
     "return coroutine.status(t)",
     "invalid"},
    {"a thread cannot resume itself",
     "local t t = coroutine.create(function() return coroutine.resume(t) end)\n"
     "local _, ok, m = coroutine.resume(t) return tostring(ok) .. '|' .. m",
     "false|Lua thread 1 is already running."},
    {"a deep chain of resumes ends in a script error",
     "local depth = 0\n"
     "local function nest()\n"
     "  depth = depth + 1\n"
     "  if depth >= 10000 then return 'bottom' end\n"
     "  local ok, r = coroutine.resume(coroutine.create(nest))\n"
     "  if not ok then error(r, 0) end\n"
     "  return r\n"
     "end\n"
     "local ok, r = coroutine.resume(coroutine.create(nest))\n"
     "return tostring(ok) .. '|' .. r .. '|' .. tostring(depth < 250)",
     "false|C stack overflow|true"},
    {"a yield of 500 values",
     "local t = coroutine.create(function() local v = {} for i = 1, 500 do v[i] = i end\n"
     "  coroutine.yield(unpack(v)) end)\n"
     "local r = {coroutine.resume(t)} return #r .. ',' .. r[2] .. ',' .. r[501]",
     "501,1,500"},
};

void PrintTo(const sScriptCase& c, std::ostream* os) { *os << c.name; }

class ThreadScriptTest : public ::testing::TestWithParam<sScriptCase> {};

TEST_P(ThreadScriptTest, Runs) {
    cIJBLua5MainState* universe = StartUniverse();
    ASSERT_NE(universe, nullptr);
    EXPECT_EQ(RunChunk(universe, GetParam().chunk), GetParam().expected);
    // Whatever a script did, the universe agrees with itself.
    EXPECT_EQ(RunChunk(universe,
                       "for id = -1, 12 do\n"
                       "  if coroutine.valid(id) ~= (coroutine.status(id) ~= 'invalid') then return 'disagree ' .. id end\n"
                       "end\n"
                       "return coroutine.status(0)"),
              "running");
    StopUniverse(universe);
}

INSTANTIATE_TEST_SUITE_P(Lua5Threads, ThreadScriptTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<sScriptCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- Parented threads, seen through a wrapper class that counts.

constexpr uint32_t kCountingClass = 0x7E57C0DE;

class cCountingLua5 final : public cJBLua5 {
public:
    static inline std::vector<int32_t> detached;
    static inline int live = 0;
    cCountingLua5() { ++live; }
    ~cCountingLua5() override { --live; }
    bool Detach() override {
        if (GetState())
            detached.push_back(GetThreadId());
        return cJBLua5::Detach();
    }
};

bool NewCountingLua5(uint32_t iid, void** out) {
    auto* lua = new cCountingLua5;
    lua->AddRef();
    const bool ok = lua->QueryInterface(iid, out);
    lua->Release();
    return ok;
}

TEST(Lua5ThreadManager, ParentedChildrenGoFirstTheLastChildFirst) {
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    static cJBPlainDirector director(0x7E57D0C7);
    director.RegisterClassCallback(kCountingClass, &NewCountingLua5);
    GetProgramDirector()->AddDirector(&director);
    cCountingLua5::detached.clear();
    {
        cIJBLua5MainState* universe = StartUniverse();
        ASSERT_NE(universe, nullptr);
        cIJBLua5* main = universe->GetLua();
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(main->GetState());
        ASSERT_NE(manager, nullptr);
        auto pushFunction = [](lua_State* L) { luaL_loadstring(L, "coroutine.yield()"); };

        pushFunction(main->GetState());
        ASSERT_EQ(universe->CreateThread(nullptr, 0, kCountingClass), 1);
        lua_State* parent = manager->GetThreadState(1);
        for (int32_t expected = 2; expected <= 4; ++expected) {
            pushFunction(parent);
            ASSERT_EQ(manager->CreateThread(parent, kJBLua5ThreadParented, kCountingClass), expected);
        }
        pushFunction(manager->GetThreadState(2));
        ASSERT_EQ(manager->CreateThread(manager->GetThreadState(2), kJBLua5ThreadParented, kCountingClass), 5);
        EXPECT_EQ(manager->GetParentId(5), 2);
        EXPECT_EQ(manager->GetWrapperClass(5), kCountingClass);
        EXPECT_EQ(cCountingLua5::live, 5);

        // The host is neither the parent nor the thread: refused.
        EXPECT_FALSE(universe->DestroyThread(3));
        EXPECT_TRUE(universe->DestroyThread(1));
        EXPECT_EQ(cCountingLua5::detached, (std::vector<int32_t>{4, 3, 5, 2, 1}));
        for (int32_t id = 1; id <= 5; ++id)
            EXPECT_FALSE(manager->IsValidThread(id)) << id;
        EXPECT_EQ(cCountingLua5::live, 0);

        // A wrapper destroys its own thread; the manager lets go of the
        // wrapper while it runs.
        pushFunction(main->GetState());
        cIJBLua5* own = nullptr;
        ASSERT_EQ(universe->CreateThread(&own, 0, kCountingClass), 6);
        EXPECT_TRUE(own->DestroyThread());
        EXPECT_EQ(own->GetThreadStatus(), -1);
        own->Release();
        EXPECT_EQ(cCountingLua5::live, 0);

        pushFunction(main->GetState());
        ASSERT_EQ(universe->CreateThread(nullptr, 0, kCountingClass), 7);
        StopUniverse(universe);
        EXPECT_EQ(cCountingLua5::live, 0);
    }
    com.Shutdown();
}

}  // namespace lua5thread_tests
