#pragma once
// The threads of one Lua universe by id: each with its wrapper, an optional
// parent, behaviour flags and a running mark. Scripts reach it through the
// "coroutine" table, native code through the main-state object and the
// wrappers.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scripting/h/JBLua5.h"

struct sJBLua5Universe;

// The record's running mark; the other flags are the creation flags.
constexpr uint32_t kJBLua5ThreadRunningMark = 0x10000000;

class cJBLua5ThreadManager {
public:
    cJBLua5ThreadManager();
    ~cJBLua5ThreadManager();
    cJBLua5ThreadManager(const cJBLua5ThreadManager&) = delete;
    cJBLua5ThreadManager& operator=(const cJBLua5ThreadManager&) = delete;

    // The manager of L's universe, or null.
    static cJBLua5ThreadManager* Of(lua_State* L);

    void SetUniverse(sJBLua5Universe* universe) { mUniverse = universe; }
    // Attaches the owner's wrapper to L as thread 0, marked running for good.
    bool RegisterMainThread(cIJBLua5MainState* owner, lua_State* L);
    // Makes a thread of the function on top of creator's stack (consumed).
    // The id, or -1.
    int32_t CreateThread(lua_State* creator, uint32_t flags, uint32_t wrapperClass);
    // The arguments are the top nargs values of caller (consumed). Leaves on
    // caller what the thread yielded or returned, or one message; answers
    // the status (0 for a finish or a yield).
    int32_t ResumeThread(lua_State* caller, int32_t id, int32_t nargs);
    // Destroys the thread and, first, its parented children. caller null
    // stands for the host.
    bool DestroyThread(lua_State* caller, int32_t id);
    int32_t GetStatus(int32_t id);
    bool IsValidThread(int32_t id);
    int32_t GetParentId(int32_t id);
    uint32_t GetWrapperClass(int32_t id);
    lua_State* GetThreadState(int32_t id);
    // The wrapper of thread id (not AddRef'd), or null.
    cIJBLua5* GetWrapper(int32_t id);
    // The ids of all threads, ascending.
    std::vector<int32_t> GetIds() const;

    // Closing the universe: every wrapper is held across lua_close, then
    // detached and released, and the manager forgets everything.
    void BeginClose();
    void EndClose();

    // Installs the thread functions into the "coroutine" table of L.
    static void InstallCoroutineLibrary(lua_State* L);

private:
    struct Record {
        lua_State* state = nullptr;
        lua_State* parent = nullptr;
        std::vector<lua_State*> children;
        uint32_t flags = 0;
        uint32_t wrapperClass = 0;
    };

    Record* Find(int32_t id);
    // The record of the thread whose state is L, through its wrapper.
    Record* FindByState(lua_State* L, int32_t* id = nullptr);
    int32_t StatusOf(const Record& record);
    // Detaches and forgets one thread whose children are gone.
    bool Finish(lua_State* T);
    void Announce(cIJBLua5* thread, cIJBLua5* creator);

    std::unordered_map<int32_t, Record> mThreads;
    cIJBLua5MainState* mOwner = nullptr;
    std::vector<cIJBLua5*> mPending;
    int64_t mNextId = 0;
    sJBLua5Universe* mUniverse = nullptr;
    bool mClosing = false;
};
