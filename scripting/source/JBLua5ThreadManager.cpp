// Threads of a Lua universe by id, and the "coroutine" functions that reach
// them from scripts.
//
// A few rules keep a universe sound whatever scripts do with their ids:
// - no record or wrapper pointer is kept across lua_resume: the resumed
//   thread may destroy itself, its children or the thread that resumed it;
// - the resumed thread stays anchored on the caller's stack for the whole
//   resume, since destroying it removes its only other anchor;
// - thread values never reach scripts; ids are the only handles.

#include "scripting/source/JBLua5ThreadManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBTextUtils.h"
#include "scripting/h/JBLua5DebugServer.h"
#include "scripting/source/JBLua5Wrapper.h"

namespace {

constexpr uint32_t kCreationFlags = kJBLua5ThreadLingering | kJBLua5ThreadParented | kJBLua5ThreadParentResume;

// Drops a creation's own reference however the creation is left.
class cCreationReference {
public:
    explicit cCreationReference(cIJBLua5* wrapper) : mWrapper(wrapper) {}
    ~cCreationReference() {
        if (mWrapper)
            mWrapper->Release();
    }
    cCreationReference(const cCreationReference&) = delete;
    cCreationReference& operator=(const cCreationReference&) = delete;

private:
    cIJBLua5* mWrapper;
};

bool IsErrorStatus(int raw) {
    return raw == LUA_ERRRUN || raw == LUA_ERRMEM || raw == LUA_ERRERR || raw == LUA_ERRSYNTAX;
}

}  // namespace

cJBLua5ThreadManager::cJBLua5ThreadManager() { mThreads.reserve(1024); }

cJBLua5ThreadManager::~cJBLua5ThreadManager() {
    if (mOwner)
        mOwner->Release();
}

cJBLua5ThreadManager* cJBLua5ThreadManager::Of(lua_State* L) {
    sJBLua5Universe* universe = L ? JBLua5UniverseOf(L) : nullptr;
    return universe ? universe->manager : nullptr;
}

cJBLua5ThreadManager::Record* cJBLua5ThreadManager::Find(int32_t id) {
    auto it = mThreads.find(id);
    return it == mThreads.end() ? nullptr : &it->second;
}

cJBLua5ThreadManager::Record* cJBLua5ThreadManager::FindByState(lua_State* L, int32_t* id) {
    if (!L || !mUniverse)
        return nullptr;
    cIJBLua5* wrapper = JBLua5GetSlot(mUniverse, L);
    if (!wrapper)
        return nullptr;
    const int32_t own = wrapper->GetThreadId();
    Record* record = Find(own);
    if (!record || record->state != L)
        return nullptr;
    if (id)
        *id = own;
    return record;
}

bool cJBLua5ThreadManager::RegisterMainThread(cIJBLua5MainState* owner, lua_State* L) {
    if (!owner || !L || !mUniverse)
        return false;
    owner->AddRef();
    if (mOwner)
        mOwner->Release();
    mOwner = owner;
    cIJBLua5* wrapper = owner->GetLua();
    const auto id = static_cast<int32_t>(mNextId);
    if (!wrapper || !wrapper->Attach(owner, L, id))
        return false;
    lua_pushlightuserdata(L, L);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    wrapper->AddRef();
    JBLua5SetSlot(mUniverse, L, wrapper);
    Record& record = mThreads[id];
    record.state = L;
    record.flags = kJBLua5ThreadRunningMark;
    ++mNextId;
    return true;
}

int32_t cJBLua5ThreadManager::CreateThread(lua_State* creator, uint32_t flags, uint32_t wrapperClass) {
    if (mClosing || !mOwner || !mUniverse || !creator || lua_type(creator, -1) != LUA_TFUNCTION)
        return -1;
    // Ids are never handed out twice; the live threads besides the main
    // one are capped, since each holds a stack.
    if (mNextId > INT32_MAX || mThreads.size() > static_cast<size_t>(kJBLua5MaxThreads))
        return -1;
    lua_State* parent = nullptr;
    if (flags & kJBLua5ThreadParented) {
        if (!FindByState(creator))
            return -1;
        parent = creator;
    }

    lua_State* T = lua_newthread(creator);
    lua_xmove(creator, T, 2);  // the function, and the thread value that keeps T alive meanwhile

    cIJBLua5* wrapper = nullptr;
    if (cIJBCOM* com = GetCOM()) {
        void* out = nullptr;
        if (com->GetClassObject(wrapperClass, kJBIID_cIJBLua5, &out))
            wrapper = static_cast<cIJBLua5*>(out);
    }
    if (!wrapper && wrapperClass == kJBCLSID_cJBLua5)
        JBLua5Create(&wrapper);
    if (!wrapper)
        return -1;
    cCreationReference creation(wrapper);
    const auto id = static_cast<int32_t>(mNextId);
    if (!wrapper->Attach(mOwner, T, id))
        return -1;

    // Anchored before anything refers to it: a memory error here leaves
    // nothing registered.
    lua_pushlightuserdata(T, T);
    lua_pushvalue(T, 2);
    lua_rawset(T, LUA_REGISTRYINDEX);
    lua_settop(T, 1);

    ++mNextId;
    if (parent) {
        if (Record* p = FindByState(parent))
            p->children.push_back(T);
    }
    Record& record = mThreads[id];
    record.state = T;
    record.parent = parent;
    record.flags = flags & kCreationFlags;
    record.wrapperClass = wrapperClass;
    wrapper->AddRef();
    JBLua5SetSlot(mUniverse, T, wrapper);
    Announce(wrapper, JBLua5GetSlot(mUniverse, creator));
    return id;
}

void cJBLua5ThreadManager::Announce(cIJBLua5* thread, cIJBLua5* creator) {
    if (!mOwner)
        return;
    if (cIJBLua5DebugServer* server = mOwner->GetDebugServer())
        server->OnNewThread(thread, creator);
}

int32_t cJBLua5ThreadManager::StatusOf(const Record& record) {
    if (record.flags & kJBLua5ThreadRunningMark)
        return kJBLua5ThreadRunning;
    lua_State* T = record.state;
    const int status = lua_status(T);
    if (status == LUA_YIELD)
        return kJBLua5ThreadSuspended;
    // The linked Lua keeps a failed thread's frames: it is dead all the same.
    if (status != 0)
        return kJBLua5ThreadDead;
    lua_Debug frame;
    if (lua_getstack(T, 0, &frame) == 0 && lua_gettop(T) > 0)
        return kJBLua5ThreadSuspended;  // not started: it holds its function
    return kJBLua5ThreadDead;
}

int32_t cJBLua5ThreadManager::ResumeThread(lua_State* caller, int32_t id, int32_t nargs) {
    nargs = std::clamp(nargs, 0, lua_gettop(caller));
    // On every refusal the arguments go and one message stays.
    auto refuse = [caller, nargs](const char* format, int32_t number) {
        lua_pop(caller, nargs);
        JBLua5PushMessage(caller, format, number);
        return 1;
    };
    auto refusePlain = [caller, nargs](const char* message) {
        lua_pop(caller, nargs);
        lua_pushstring(caller, message);
        return 1;
    };
    Record* record = Find(id);
    if (!record)
        return refuse("Resuming Lua thread with invalid ID: %d.", id);
    if (record->flags & kJBLua5ThreadRunningMark)
        return refuse("Lua thread %d is already running.", id);
    if ((record->flags & kJBLua5ThreadParentResume) && caller != record->parent)
        return refuse("Lua thread %d is only resumable by its parent.", id);
    // The linked Lua would call whatever lies below a finished thread's stack.
    if (StatusOf(*record) == kJBLua5ThreadDead)
        return refusePlain("cannot resume dead coroutine");
    lua_State* T = record->state;
    const uint32_t flags = record->flags;
    if (!lua_checkstack(T, nargs) || !lua_checkstack(caller, 1))
        return refusePlain("too many arguments to resume");

    JBLua5CollectIfDue(caller, mUniverse);
    // The anchor, below the arguments.
    lua_pushlightuserdata(caller, T);
    lua_rawget(caller, LUA_REGISTRYINDEX);
    lua_insert(caller, -(nargs + 1));
    const int anchor = lua_gettop(caller) - nargs;
    lua_xmove(caller, T, nargs);
    record->flags |= kJBLua5ThreadRunningMark;
    // Nested resumes count toward Lua's limit of nested native calls, so a
    // deep chain ends in a script error instead of the native stack's end.
    lua_setlevel(caller, T);
    const int raw = lua_resume(T, nargs);
    record = nullptr;
    if (Record* after = Find(id))
        after->flags &= ~kJBLua5ThreadRunningMark;

    int32_t status = 0;
    if (raw == 0 || raw == LUA_YIELD) {
        const int n = lua_gettop(T);
        if (lua_checkstack(caller, n + 1)) {
            lua_xmove(T, caller, n);
        } else {
            lua_settop(T, 0);
            lua_pushliteral(caller, "too many results to resume");
            status = 1;
        }
    } else {
        // Only the message moves: the failed frames' values stay behind.
        if (!IsErrorStatus(raw)) {
            lua_pop(T, 1);
            lua_pushliteral(T, "a native exception of unknown type ended the thread");
        }
        lua_xmove(T, caller, 1);
        status = JBLua5Status(raw);
    }
    lua_remove(caller, anchor);

    if (!(flags & kJBLua5ThreadLingering)) {
        Record* after = Find(id);
        if (after && after->state == T && StatusOf(*after) == kJBLua5ThreadDead)
            DestroyThread(T, id);
    }
    return status;
}

bool cJBLua5ThreadManager::DestroyThread(lua_State* caller, int32_t id) {
    // The main thread goes only with the universe.
    if (id == 0)
        return false;
    Record* record = Find(id);
    if (!record)
        return false;
    lua_State* T = record->state;
    if ((record->flags & kJBLua5ThreadParented) && caller && caller != T && caller != record->parent)
        return false;

    // Children before their parent, the last child first, without recursion:
    // a long chain of parents must not exhaust the native stack.
    std::vector<lua_State*> pending{T};
    while (!pending.empty()) {
        lua_State* current = pending.back();
        Record* r = FindByState(current);
        if (!r) {
            pending.pop_back();
            continue;
        }
        if (!r->children.empty()) {
            lua_State* child = r->children.back();
            if (FindByState(child))
                pending.push_back(child);
            else
                r->children.pop_back();  // nothing left of it to destroy
            continue;
        }
        pending.pop_back();
        if (Finish(current))
            continue;
        if (current == T)
            return false;
        // A child that refuses to go is let go of, so that its parent can.
        if (Record* p = FindByState(r->parent)) {
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), current), c.end());
        }
        r->parent = nullptr;
        r->flags &= ~kJBLua5ThreadParented;
    }
    return true;
}

bool cJBLua5ThreadManager::Finish(lua_State* T) {
    int32_t id = -1;
    Record* record = FindByState(T, &id);
    if (!record)
        return false;
    cIJBLua5* wrapper = JBLua5GetSlot(mUniverse, T);
    if (!wrapper || !wrapper->Detach())
        return false;
    if (record->parent) {
        if (Record* p = FindByState(record->parent)) {
            auto& c = p->children;
            auto it = std::find(c.begin(), c.end(), T);
            if (it != c.end()) {
                *it = c.back();
                c.pop_back();
            }
        }
    }
    // Removing a key allocates nothing, so it cannot raise.
    lua_State* S = lua_checkstack(T, 2) ? T : mUniverse->mainState;
    lua_pushlightuserdata(S, T);
    lua_pushnil(S);
    lua_rawset(S, LUA_REGISTRYINDEX);
    JBLua5SetSlot(mUniverse, T, nullptr);
    wrapper->Release();
    mThreads.erase(id);
    return true;
}

int32_t cJBLua5ThreadManager::GetStatus(int32_t id) {
    Record* record = Find(id);
    return record ? StatusOf(*record) : kJBLua5ThreadInvalid;
}

bool cJBLua5ThreadManager::IsValidThread(int32_t id) {
    Record* record = Find(id);
    if (!record || !mUniverse)
        return false;
    cIJBLua5* wrapper = JBLua5GetSlot(mUniverse, record->state);
    return wrapper && wrapper->GetThreadId() == id;
}

int32_t cJBLua5ThreadManager::GetParentId(int32_t id) {
    Record* record = id == -1 ? nullptr : Find(id);
    int32_t parentId = -1;
    if (!record || !record->parent || !FindByState(record->parent, &parentId))
        return -1;
    return parentId;
}

uint32_t cJBLua5ThreadManager::GetWrapperClass(int32_t id) {
    Record* record = Find(id);
    return record ? record->wrapperClass : 0;
}

lua_State* cJBLua5ThreadManager::GetThreadState(int32_t id) {
    Record* record = Find(id);
    return record ? record->state : nullptr;
}

cIJBLua5* cJBLua5ThreadManager::GetWrapper(int32_t id) {
    Record* record = Find(id);
    return record && mUniverse ? JBLua5GetSlot(mUniverse, record->state) : nullptr;
}

std::vector<int32_t> cJBLua5ThreadManager::GetIds() const {
    std::vector<int32_t> ids;
    ids.reserve(mThreads.size());
    for (const auto& [id, record] : mThreads)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void cJBLua5ThreadManager::BeginClose() {
    mClosing = true;
    for (int32_t id : GetIds()) {
        if (cIJBLua5* wrapper = GetWrapper(id)) {
            wrapper->AddRef();
            mPending.push_back(wrapper);
        }
    }
}

void cJBLua5ThreadManager::EndClose() {
    // Only wrappers still in a slot hold the slot's reference: a thread that
    // a collector destroyed during the close gave its own back already.
    std::vector<cIJBLua5*> slotted;
    for (const auto& [id, record] : mThreads) {
        if (cIJBLua5* wrapper = mUniverse ? JBLua5GetSlot(mUniverse, record.state) : nullptr)
            slotted.push_back(wrapper);
    }
    mThreads.clear();
    if (mUniverse) {
        mUniverse->slots.clear();
        mUniverse->mainSlot = nullptr;
    }
    for (auto it = mPending.rbegin(); it != mPending.rend(); ++it) {
        cIJBLua5* wrapper = *it;
        wrapper->Detach();
        if (std::find(slotted.begin(), slotted.end(), wrapper) != slotted.end())
            wrapper->Release();
        wrapper->Release();
    }
    mPending.clear();
    mNextId = 0;
    mClosing = false;
    if (cIJBLua5MainState* owner = mOwner) {
        mOwner = nullptr;
        owner->Release();
    }
}

// ---------------------------------------------------------------- the coroutine functions

namespace {

int32_t OwnId(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    return lua ? lua->GetThreadId() : -1;
}

// The optional id: the last argument when there is any, else the caller's
// own thread.
int32_t IdArgument(lua_State* L) {
    const int n = lua_gettop(L);
    if (n == 0)
        return OwnId(L);
    if (!lua_isnumber(L, n))
        luaL_typerror(L, 1, "numeric thread ID");
    return JBLua5NumberToInt32(lua_tonumber(L, n));
}

[[noreturn]] void Raise(lua_State* L, const char* message) {
    lua_pushstring(L, message);
    lua_error(L);
    __builtin_unreachable();
}

int32_t CreateFromArguments(lua_State* L) {
    const int n = lua_gettop(L);
    if (n == 0 || lua_type(L, 1) != LUA_TFUNCTION || lua_iscfunction(L, 1))
        Raise(L, "Lua function is expected as the first parameter.");
    uint32_t flags = 0;
    if (n >= 2 && !lua_isnil(L, 2)) {
        for (const char* c = luaL_checkstring(L, 2); *c; ++c) {
            switch (*c) {
            case 'L': case 'l': flags |= kJBLua5ThreadLingering; break;
            case 'P': case 'p': flags |= kJBLua5ThreadParented; break;
            case 'R': case 'r': flags |= kJBLua5ThreadParentResume; break;
            default: break;
            }
        }
    }
    uint32_t wrapperClass = kJBCLSID_cJBLua5;
    if (n >= 3 && !lua_isnil(L, 3)) {
        const char* text = lua_tostring(L, 3);
        wrapperClass = text ? StrToUInt32(text) : 0;
    }
    cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
    // Scripts get plain wrappers only: any other class id would let them
    // construct arbitrary components.
    if (!manager || wrapperClass != kJBCLSID_cJBLua5)
        return -1;
    lua_settop(L, 1);
    return manager->CreateThread(L, flags, wrapperClass);
}

// Yielding from "destroy" is safe only when every frame of the calling
// thread above it is a script function entered by a plain call: a frame
// entered by pcall, a metamethod, a gsub callback or a for iterator lies
// behind a native boundary. The thread's bottom frame is entered by resume.
bool CanYieldFromHere(lua_State* L) {
    lua_Debug frame;
    int bottom = 0;
    while (lua_getstack(L, bottom + 1, &frame))
        ++bottom;
    if (bottom < 1)
        return false;
    for (int level = 1; level <= bottom; ++level) {
        lua_getstack(L, level, &frame);
        lua_getinfo(L, "Sn", &frame);
        const bool script = std::strcmp(frame.what, "Lua") == 0 ||
                            (level == bottom && std::strcmp(frame.what, "main") == 0);
        if (!script)
            return false;
        if (level == bottom)
            continue;
        if (!frame.namewhat || !*frame.namewhat)
            return false;
        if (frame.name && std::strncmp(frame.name, "(for ", 5) == 0)
            return false;
    }
    return true;
}

int CoResume(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int n = lua_gettop(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        if (n == 0 || !manager) {
            lua_pushboolean(L, 0);
            return 1;
        }
        const int32_t id = JBLua5NumberToInt32(lua_tonumber(L, 1));
        const int32_t status = manager->ResumeThread(L, id, n - 1);
        lua_pushboolean(L, status == 0);
        lua_replace(L, 1);
        return lua_gettop(L);
    });
}

int CoCreate(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        lua_pushnumber(L, CreateFromArguments(L));
        return 1;
    });
}

// The closure "wrap" makes: resumes its thread with its arguments and
// answers what the resume left, without a status.
int WrapCall(lua_State* L) {
    return JBLua5Guard(L, [L] {
        const int32_t id = JBLua5NumberToInt32(lua_tonumber(L, lua_upvalueindex(1)));
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        if (!manager)
            return 0;
        manager->ResumeThread(L, id, lua_gettop(L));
        return lua_gettop(L);
    });
}

int CoWrap(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        lua_pushnumber(L, CreateFromArguments(L));
        lua_pushcclosure(L, &WrapCall, 1);
        return 1;
    });
}

int CoDestroy(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t own = OwnId(L);
        const int32_t id = IdArgument(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        if (id > 0 && manager && manager->IsValidThread(id)) {
            const bool ok = manager->DestroyThread(L, id);
            lua_pushboolean(L, ok);
            if (ok && id == own && CanYieldFromHere(L))
                return lua_yield(L, 1);  // the destroyed thread never continues
            if (ok)
                return 1;
            JBLua5PushMessage(L, "Lua thread %d can only be killed by itlself or its parent.", id);
            return 2;
        }
        lua_pushboolean(L, 0);
        if (id == 0)
            lua_pushliteral(L, "Destruction of the main Lua thread is disallowed.");
        else
            JBLua5PushMessage(L, "Bad Lua thread ID: %d", id);
        return 2;
    });
}

int CoValid(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t id = IdArgument(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        lua_pushboolean(L, id != -1 && manager && manager->IsValidThread(id));
        return 1;
    });
}

int CoId(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        lua_pushnumber(L, OwnId(L));
        return 1;
    });
}

int CoStatus(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t id = IdArgument(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        switch (manager ? manager->GetStatus(id) : kJBLua5ThreadInvalid) {
        case kJBLua5ThreadDead: lua_pushliteral(L, "dead"); break;
        case kJBLua5ThreadSuspended: lua_pushliteral(L, "suspended"); break;
        case kJBLua5ThreadRunning: lua_pushliteral(L, "running"); break;
        default: lua_pushliteral(L, "invalid"); break;
        }
        return 1;
    });
}

int CoClass(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t id = IdArgument(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        lua_pushnumber(L, manager ? manager->GetWrapperClass(id) : 0);
        return 1;
    });
}

int CoParent(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t id = IdArgument(L);
        cJBLua5ThreadManager* manager = cJBLua5ThreadManager::Of(L);
        lua_pushnumber(L, manager ? manager->GetParentId(id) : -1);
        return 1;
    });
}

}  // namespace

void cJBLua5ThreadManager::InstallCoroutineLibrary(lua_State* L) {
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "coroutine");
    }
    const luaL_Reg functions[] = {
        {"resume", &CoResume}, {"create", &CoCreate}, {"wrap", &CoWrap},
        {"destroy", &CoDestroy}, {"valid", &CoValid}, {"id", &CoId},
        {"status", &CoStatus}, {"class", &CoClass}, {"parent", &CoParent},
    };
    for (const luaL_Reg& f : functions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    // It hands out thread values, which nothing here accepts.
    lua_pushnil(L);
    lua_setfield(L, -2, "running");
    lua_pop(L, 1);
}
