#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBException.h"
#include "framework/text/h/JBString.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBLua5DebugServer.h"
#include "scripting/h/JBScriptBinding.h"
#include "scripting/h/JBScriptDirector.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace lua5mainstate_tests {

struct Reports {
    static inline std::vector<std::pair<int32_t, std::string>> seen;
    static inline std::vector<cIJBLua5*> from;
    static void Callback(cIJBLua5* lua, int32_t kind, const char* message) {
        seen.emplace_back(kind, message);
        from.push_back(lua);
    }
};

using k2glua::Eval;
using k2glua::NewUniverse;

class UniverseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reports::seen.clear();
        Reports::from.clear();
        universe = NewUniverse();
        ASSERT_NE(universe, nullptr);
        universe->SetErrorCallback(Reports::Callback, false);
    }
    void TearDown() override {
        EXPECT_TRUE(universe->Shutdown());
        universe->Release();
    }
    cIJBLua5* Lua() { return universe->GetLua(); }
    std::string Run(const char* chunk) { return Eval(Lua(), chunk); }
    cIJBLua5MainState* universe = nullptr;
};

// ---- Start and shutdown.

class cCounted : public cJBLuaMethod {
public:
    static inline int live = 0;
    cCounted() { ++live; }
    ~cCounted() override { --live; }
    bool OnPush(lua_State*) override { return true; }
    bool OnCollect(lua_State* L) override {
        // The collector still finds its wrapper while the universe closes.
        collectedWithWrapper += JBLua5FromState(L) != nullptr;
        return true;
    }
    static inline int collectedWithWrapper = 0;
};

int NewCounted(lua_State* L) { return cJBLuaMethod::Invoke(new cCounted, "Counted", L); }

void RegisterCounted(lua_State* L, void*) { cJBLuaClassBinding::Register(L, NewCounted, "Counted", nullptr, 0); }

TEST(Lua5Universe, StartsAndShutsDownThreeTimesWithThreadsAndBoundObjects) {
    for (int round = 0; round < 3; ++round) {
        cCounted::collectedWithWrapper = 0;
        cIJBLua5MainState* universe = NewUniverse();
        ASSERT_NE(universe, nullptr);
        universe->SetErrorCallback(nullptr, false);
        // The same object runs two universes one after the other.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(universe->Init(0x3C));
            cIJBLua5* lua = universe->GetLua();
            EXPECT_EQ(lua->GetThreadId(), 0);
            EXPECT_TRUE(lua->IsValid());
            EXPECT_EQ(JBLua5FromState(lua->GetState()), lua);
            ASSERT_EQ(JBLua5CallProtected(lua, RegisterCounted, nullptr), 0);
            EXPECT_EQ(Eval(lua,
                           "held = Counted.new()\n"
                           "local parent = coroutine.create(function()\n"
                           "  local child = coroutine.create(function() local c = Counted.new() coroutine.yield() end, 'P')\n"
                           "  coroutine.resume(child)\n"
                           "  coroutine.yield()\n"
                           "end)\n"
                           "coroutine.resume(parent)\n"
                           "coroutine.create(function() end)\n"
                           "local dead = coroutine.create(function() end, 'L')\n"
                           "coroutine.resume(dead)\n"
                           "return coroutine.status(parent) .. coroutine.status(2) .. coroutine.status(dead)"),
                      "suspendedsuspendeddead");
            EXPECT_EQ(cCounted::live, 2);
            EXPECT_TRUE(universe->Shutdown());
            EXPECT_EQ(lua->GetState(), nullptr);
            EXPECT_EQ(lua->GetThreadId(), -1);
            EXPECT_EQ(cCounted::live, 0);
        }
        EXPECT_EQ(cCounted::collectedWithWrapper, 4);
        EXPECT_TRUE(universe->Shutdown());
        EXPECT_EQ(universe->Release(), 0u);
    }
}

TEST_F(UniverseTest, LibraryFlagsChooseTheLibraries) {
    const struct {
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {0x00, "nil nil nil nil nil nil nil"},
        {0x3C, "table table table nil nil table function"},
        {0x2C, "table table table nil nil nil nil"},
        {0x04, "table nil nil nil nil nil nil"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(universe->Init(c.flags));
        EXPECT_EQ(Run("return type(string)..' '..type(math)..' '..type(table)..' '..type(io)..' '..type(os)"
                      "..' '..type(debug)..' '..type(_TRACEBACK)"),
                  c.expected)
            << c.flags;
        // The thread functions and Lua's own yield, nothing else.
        EXPECT_EQ(Run("local names = {}\n"
                      "for k in pairs(coroutine) do names[#names + 1] = k end\n"
                      "local sorted = ''\n"
                      "while #names > 0 do\n"
                      "  local m = 1\n"
                      "  for i = 2, #names do if names[i] < names[m] then m = i end end\n"
                      "  sorted = sorted .. names[m] .. ' '\n"
                      "  names[m] = names[#names]; names[#names] = nil\n"
                      "end\n"
                      "return sorted"),
                  "class create destroy id parent resume status valid wrap yield ");
        universe->Shutdown();
    }
}

TEST_F(UniverseTest, TheTracebackHandlerOutlivesTheDebugTable) {
    ASSERT_TRUE(universe->Init(0x3C));
    EXPECT_EQ(Run("debug = nil return type(_TRACEBACK)"), "function");
    EXPECT_NE(Run("error('deep')").find("stack traceback"), std::string::npos);
    ASSERT_EQ(Reports::seen.size(), 1u);
    EXPECT_EQ(Reports::seen[0].first, 1);
    EXPECT_NE(Reports::seen[0].second.find("deep"), std::string::npos);
}

TEST_F(UniverseTest, WithoutTheDebugLibraryErrorsKeepTheirMessage) {
    ASSERT_TRUE(universe->Init(0x04));
    EXPECT_EQ(Run("error('plain', 0)"), "error: plain");
    ASSERT_EQ(Reports::seen.size(), 1u);
    EXPECT_EQ(Reports::seen[0], std::make_pair(1, std::string("plain")));
}

TEST_F(UniverseTest, InitRefusesASecondUniverseAndTheIoLibraries) {
    EXPECT_FALSE(universe->Init(0x02 | 0x04));
    EXPECT_EQ(Lua()->GetState(), nullptr);
    ASSERT_TRUE(universe->Init(0x04));
    EXPECT_EQ(Run("kept = 5 return kept"), "5");
    lua_State* first = Lua()->GetState();
    EXPECT_FALSE(universe->Init(0x3C));
    EXPECT_EQ(Lua()->GetState(), first);
    EXPECT_EQ(Run("return kept .. type(debug)"), "5nil");
    universe->Shutdown();

    // The compatibility option fails the way a failed compatibility script
    // would: reported, without its globals, and the universe runs.
    ASSERT_TRUE(universe->Init(0x7C));
    ASSERT_EQ(Reports::seen.size(), 1u);
    EXPECT_EQ(Reports::seen[0], std::make_pair(1, std::string("Lua 4 compatibility script is not available")));
    EXPECT_EQ(Reports::from[0], Lua());
    EXPECT_EQ(Run("return type(tinsert) .. type(settag)"), "nilnil");
}

TEST(Lua5Universe, DefaultReportText) {
    const std::string rule(91, '=');
    cIJBLua5* thread = nullptr;
    ASSERT_TRUE(JBLua5Create(&thread));
    thread->Attach(nullptr, nullptr, 3);
    const struct {
        cIJBLua5* lua;
        int32_t kind;
        const char* id;
        const char* kindText;
    } cases[] = {
        {thread, 3, "3", "Syntax"},
        {nullptr, 1, "Unknown", "Run-time"},
        {thread, 2, "3", "File-related"},
        {thread, 4, "3", "Allocation"},
        {nullptr, 5, "Unknown", "Unknown"},
        {thread, 9, "3", "Unknown"},
    };
    for (const auto& c : cases) {
        cXKString text;
        JBLua5FormatDefaultReport(c.lua, c.kind, "m %s", text);
        EXPECT_EQ(std::string(text.CStr()), std::string("JBLua5 script error !\n\n  Thread ID :\t") + c.id +
                                                "\n Error Type :\t" + c.kindText + "\n\n" + rule + "\nm %s\n" +
                                                rule + "\n\n");
    }
    thread->Release();
}

TEST_F(UniverseTest, NativeResumesLeaveOrCountWhatTheThreadGaveBack) {
    ASSERT_TRUE(universe->Init(0x3C));
    cIJBLua5* lua = Lua();
    lua->PushString("marker");
    ASSERT_EQ(lua->LoadString("local a, b = ... local c = coroutine.yield(a + b, 'x') return c * 2"), 0);
    cIJBLua5* wrapper = nullptr;
    const int32_t id = universe->CreateThread(&wrapper, 0, kJBCLSID_cJBLua5);
    ASSERT_EQ(id, 1);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(universe->GetThread(id), wrapper);
    EXPECT_EQ(wrapper->GetThreadId(), 1);
    EXPECT_EQ(wrapper->GetOwner(), universe);
    EXPECT_EQ(wrapper->GetThreadStatus(), 1);
    EXPECT_EQ(lua->GetTop(), 1);

    lua->PushNumber(2);
    lua->PushNumber(3);
    EXPECT_TRUE(universe->ResumeThread(id, 2, nullptr));
    EXPECT_EQ(lua->GetTop(), 1);
    EXPECT_EQ(wrapper->GetThreadStatus(), 1);

    lua->PushNumber(21);
    int32_t count = -1;
    EXPECT_TRUE(universe->ResumeThread(id, 1, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(lua->ToInteger(-1), 42);
    lua->Pop(1);
    // Finished without lingering: destroyed, its wrapper detached.
    EXPECT_EQ(universe->GetThread(id), nullptr);
    EXPECT_FALSE(wrapper->IsValid());
    EXPECT_EQ(wrapper->GetThreadStatus(), -1);
    wrapper->Release();

    lua->PushNumber(1);
    EXPECT_FALSE(universe->ResumeThread(id, 1, &count));
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(lua->ToString(-1), "Resuming Lua thread with invalid ID: 1.");
    lua->Pop(1);
    ASSERT_EQ(Reports::seen.size(), 1u);
    EXPECT_EQ(Reports::seen[0], std::make_pair(1, std::string("Resuming Lua thread with invalid ID: 1.")));
    EXPECT_EQ(Reports::from[0], nullptr);
    EXPECT_FALSE(universe->DestroyThread(0));
    EXPECT_EQ(lua->GetTop(), 1);
}

TEST_F(UniverseTest, CollectorThreshold) {
    ASSERT_TRUE(universe->Init(0x3C));
    Run("junk = {} for i = 1, 20000 do junk[i] = {i} end junk = nil");
    universe->SetGCThreshold(0);
    EXPECT_EQ(universe->GetGCThreshold(), 2 * universe->GetGCCount());
    EXPECT_GT(universe->GetGCCount(), 0);
    universe->SetGCThreshold(-5);
    EXPECT_EQ(universe->GetGCThreshold(), INT_MAX);
}

// ---- Native exceptions in native functions.

class cTestFailure final : public cIJBExceptionBase {
public:
    explicit cTestFailure(std::string m) : mMessage(std::move(m)) {}
    const char* GetMessage() const override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

int ThrowFramework(lua_State* L) {
    return JBLua5Guard(L, [L]() -> int { throw cTestFailure(std::string("framework ") + luaL_checkstring(L, 1)); });
}
int ThrowStandard(lua_State* L) {
    return JBLua5Guard(L, []() -> int { throw std::runtime_error("standard"); });
}

TEST_F(UniverseTest, NativeExceptionsBecomeScriptErrorsAndFrameworkOnesWait) {
    ASSERT_TRUE(universe->Init(0x3C));
    Lua()->RegisterFunction(ThrowFramework, "fw");
    Lua()->RegisterFunction(ThrowStandard, "std");
    // A framework exception ends its run: the script's pcall does not carry
    // on after it.
    for (const char* which : {"one", "two"}) {
        const std::string chunk = std::string("local ok, m = pcall(fw, '") + which + "') after = true return m";
        EXPECT_NE(Run(chunk.c_str()).find(std::string("framework ") + which), std::string::npos);
        EXPECT_EQ(Run("return after"), "nil");
    }
    // A newer pending exception replaces one that nobody took.
    std::exception_ptr pending = universe->TakePendingException();
    ASSERT_TRUE(pending);
    try {
        std::rethrow_exception(pending);
    } catch (const cIJBExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "framework two");
    }
    EXPECT_FALSE(universe->TakePendingException());
    EXPECT_EQ(Run("return select(2, pcall(std))"), "standard");
    EXPECT_FALSE(universe->TakePendingException());
    // Script errors raised inside pass through as they are.
    EXPECT_EQ(Run("return select(2, pcall(fw))"), "bad argument #1 to '?' (string expected, got no value)");
    EXPECT_FALSE(universe->TakePendingException());
}

void SetGlobalAnswer(lua_State* L, void*) {
    lua_pushnumber(L, 42);
    lua_setglobal(L, "answer");
}
void RaiseScriptError(lua_State* L, void*) { luaL_error(L, "refused %d", 7); }
void ThrowInside(lua_State*, void*) { throw std::runtime_error("thrown"); }

TEST_F(UniverseTest, ProtectedHostSequencesReportTheirFailures) {
    ASSERT_TRUE(universe->Init(0x3C));
    EXPECT_EQ(JBLua5CallProtected(Lua(), SetGlobalAnswer, nullptr), 0);
    EXPECT_EQ(Run("return answer"), "42");
    EXPECT_EQ(JBLua5CallProtected(Lua(), RaiseScriptError, nullptr), 1);
    EXPECT_EQ(JBLua5CallProtected(Lua(), ThrowInside, nullptr), 1);
    ASSERT_EQ(Reports::seen.size(), 2u);
    EXPECT_EQ(Reports::seen[0].second, "refused 7");
    EXPECT_EQ(Reports::seen[1].second, "thrown");
    EXPECT_EQ(Lua()->GetTop(), 0);
}

TEST_F(UniverseTest, AnErrorOutsideAnyProtectedCallThrowsAndSpoilsTheUniverse) {
    ASSERT_TRUE(universe->Init(0x3C));
    cIJBLua5* lua = Lua();
    ASSERT_EQ(lua->LoadString("error('loose')"), 0);
    try {
        lua->Call(0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const cIJBExceptionBase& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("loose"), std::string::npos);
    }
    EXPECT_FALSE(lua->IsValid());
}

TEST(Lua5Universe, TagsOfTwoUniversesDiffer) {
    cIJBLua5MainState* a = NewUniverse();
    cIJBLua5MainState* b = NewUniverse();
    ASSERT_TRUE(a->Init(0));
    ASSERT_TRUE(b->Init(0));
    const int32_t ta = a->GetLua()->NewTag();
    const int32_t tb = b->GetLua()->NewTag();
    EXPECT_GT(ta, 0);
    EXPECT_GT(tb, 0);
    EXPECT_NE(ta, tb);
    for (cIJBLua5MainState* u : {a, b}) {
        u->Shutdown();
        u->Release();
    }
}

TEST(Lua5Universe, DirectorsAndIdentity) {
    EXPECT_EQ(GetScriptDirector()->GetDirectorID(), 0xAB27E940u);
    EXPECT_EQ(GetScriptDirectorB()->GetDirectorID(), 0xCDE2EEFCu);
    int classes = 0;
    GetScriptDirectorB()->EnumClassObjects([](uint32_t, uint32_t, JBWord user) { ++*reinterpret_cast<int*>(user); },
                                           reinterpret_cast<JBWord>(&classes));
    EXPECT_EQ(classes, 0);

    cIJBLua5MainState* universe = NewUniverse();
    void* asLua = nullptr;
    void* unknownA = nullptr;
    void* unknownB = nullptr;
    ASSERT_TRUE(universe->QueryInterface(kJBIID_cIJBLua5, &asLua));
    EXPECT_EQ(asLua, universe->GetLua());
    ASSERT_TRUE(universe->QueryInterface(kJBIID_cIJBUnknown, &unknownA));
    ASSERT_TRUE(static_cast<cIJBLua5*>(asLua)->QueryInterface(kJBIID_cIJBUnknown, &unknownB));
    EXPECT_EQ(unknownA, unknownB);
    for (void* p : {asLua, unknownA, unknownB})
        static_cast<cIJBUnknown*>(p)->Release();
    EXPECT_EQ(universe->Release(), 0u);

    void* plain = nullptr;
    ASSERT_TRUE(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5, kJBIID_cIJBLua5, &plain));
    EXPECT_EQ(static_cast<cIJBLua5*>(plain)->GetThreadId(), -1);
    EXPECT_FALSE(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5, kJBIID_cIJBLua5MainState, &plain));
    static_cast<cIJBLua5*>(plain)->Release();
}

// ---- The optional debug server.

class cFakeDebugServer final : public cIJBLua5DebugServer {
public:
    static inline std::vector<std::string> log;
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs == 0) {
            log.push_back("released");
            delete this;
            return 0;
        }
        return mRefs;
    }
    bool Init(cIJBLua5MainState* owner, const sJBLua5Allocator* allocator) override {
        mOwner = owner;
        log.push_back(allocator && allocator->reallocate && allocator->release ? "init" : "init without heap");
        return true;
    }
    void Shutdown() override { log.push_back("shutdown"); }
    cIJBLua5MainState* GetOwner() override { return mOwner; }
    void OnNewThread(cIJBLua5* thread, cIJBLua5* creator) override {
        log.push_back("thread " + std::to_string(thread->GetThreadId()) + " from " +
                      (creator ? std::to_string(creator->GetThreadId()) : "none"));
    }
    void OnMainState(cIJBLua5* main, int32_t option) override {
        log.push_back("main " + std::to_string(main->GetThreadId()) + " option " + std::to_string(option));
    }
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Update() override { log.push_back("update"); }

private:
    uint32_t mRefs = 0;
    cIJBLua5MainState* mOwner = nullptr;
};

bool NewFakeDebugServer(uint32_t iid, void** out) {
    if (iid != kJBIID_cIJBLua5DebugServer)
        return false;
    auto* server = new cFakeDebugServer;
    server->AddRef();
    *out = static_cast<cIJBLua5DebugServer*>(server);
    return true;
}

TEST_F(UniverseTest, DebugServerHearsOfEveryThread) {
    ASSERT_TRUE(universe->Init(0x3C));
    EXPECT_FALSE(universe->StartDebugServer(0, nullptr));  // no component object
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    // Not offered, and the component library is not installed.
    EXPECT_FALSE(universe->StartDebugServer(0, nullptr));
    EXPECT_FALSE(universe->StartDebugServer(0, "NoSuchDebugServer.so"));
    static cJBPlainDirector director(0x7E57D1B5);
    director.RegisterClassCallback(kJBCLSID_cJBLua5DebugServer, &NewFakeDebugServer);
    GetProgramDirector()->AddDirector(&director);

    cFakeDebugServer::log.clear();
    EXPECT_EQ(Run("local one = coroutine.create(function()\n"
                  "  local child = coroutine.create(function() end, 'P')\n"
                  "  coroutine.yield()\n"
                  "end)\n"
                  "coroutine.resume(one)\n"
                  "return coroutine.parent(2)"),
              "1");
    ASSERT_TRUE(universe->StartDebugServer(7, nullptr));
    ASSERT_NE(universe->GetDebugServer(), nullptr);
    EXPECT_TRUE(universe->StartDebugServer(7, nullptr));  // attached already
    Run("coroutine.create(function() end)");
    universe->UpdateDebugServer();
    EXPECT_TRUE(universe->StopDebugServer());
    EXPECT_FALSE(universe->StopDebugServer());
    EXPECT_EQ(universe->GetDebugServer(), nullptr);
    ASSERT_TRUE(universe->StartDebugServer(1, nullptr));
    universe->Shutdown();  // stops the server
    EXPECT_EQ(universe->GetDebugServer(), nullptr);
    const std::vector<std::string> expected = {
        "init", "main 0 option 7", "thread 1 from none", "thread 2 from 1", "thread 3 from 0", "update",
        "shutdown", "released", "init", "main 0 option 1", "thread 1 from none", "thread 2 from 1",
        "thread 3 from none", "shutdown", "released",
    };
    EXPECT_EQ(cFakeDebugServer::log, expected);
    com.Shutdown();
}

}  // namespace lua5mainstate_tests
