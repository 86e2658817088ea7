// The Lua state wrapper. The linked Lua is 5.1, built as C++ so that script
// errors unwind as exceptions; the differences from the interface's older
// semantics (status numbers, integer conversion, string lengths, metatables
// of plain values) are settled here and nowhere else.
//
// A state that a universe made finds its wrapper through the universe record
// that Lua keeps as its allocator's user data. A state made elsewhere (a
// foreign host, a test) finds it through a process-wide map that Attach
// fills.

#include "scripting/source/JBLua5Wrapper.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/XKLock.h"
#include "scripting/h/JBLua5DebugServer.h"
#include "scripting/h/JBLua5Globals.h"
#include "scripting/source/JBLua5Sandbox.h"
#include "scripting/source/JBLua5ThreadManager.h"

namespace {

cXKCriticalSection& MapLock() {
    static cXKCriticalSection lock;
    return lock;
}

std::unordered_map<lua_State*, cIJBLua5*>& StateMap() {
    static std::unordered_map<lua_State*, cIJBLua5*> map;
    return map;
}

void* HeapReallocate(void* block, size_t bytes) { return std::realloc(block, bytes); }
void HeapRelease(void* block) { std::free(block); }
const sJBLua5Allocator kAllocator = {&HeapReallocate, &HeapRelease};

// The cost of one report: error callbacks write logs.
constexpr uint64_t kAlertUnits = 1000;

// Scripts may call _ALERT themselves with a message; it reaches the error
// callback as a run-time error.
int AlertFunction(lua_State* L) {
    return JBLua5BridgeAlways(L, [L] {
        cIJBLua5* lua = JBLua5FromState(L);
        if (lua && lua_type(L, -1) == LUA_TSTRING) {
            JBLua5ChargeQuietly(JBLua5UniverseOf(L), kAlertUnits);
            JBLua5ReportError(lua, 1, lua_tostring(L, -1));
        }
        return 0;
    });
}

struct sProtectedCall {
    void (*fn)(lua_State*, void*);
    void* data;
};

// Host sequences run even inside an ended run: what they call of scripts
// stops at its first instruction.
int ProtectedTrampoline(lua_State* L) {
    auto* call = static_cast<sProtectedCall*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    auto body = [L, call] {
        call->fn(L, call->data);
        return 0;
    };
    return JBLua5GuardCallAlways(
        L, [](void* b) -> int { return (*static_cast<decltype(body)*>(b))(); }, &body);
}

int DumpWriter(lua_State*, const void* p, size_t size, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

const sJBLua5Allocator* JBLua5GetAllocator() { return &kAllocator; }

// Growth beyond the universe's memory limit, any block above the largest
// one, and (once a run has ended) any larger growth are refused, which Lua
// raises as its memory error. Shrinking and freeing always succeed.
void* JBLua5UniverseAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* universe = static_cast<sJBLua5Universe*>(ud);
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        kAllocator.release(block);
        universe->bytes -= old;
        return nullptr;
    }
    if (newSize > old) {
        const size_t growth = newSize - old;
        if (newSize > kJBLua5MaxBlock || universe->bytes + growth > universe->limits.memoryBytes)
            return nullptr;
        if (universe->run.depth > 0) {
            if (universe->run.ended && growth > kJBLua5EndedGrowth)
                return nullptr;
            JBLua5ChargeGrowth(universe, growth);
        }
    }
    void* p = kAllocator.reallocate(block, newSize);
    if (!p)
        return nullptr;
    universe->bytes += newSize - old;
    if (universe->bytes >= universe->thresholdBytes)
        universe->collectionDue = true;
    return p;
}

sJBLua5Universe* JBLua5UniverseOf(lua_State* L) {
    void* ud = nullptr;
    return lua_getallocf(L, &ud) == &JBLua5UniverseAlloc ? static_cast<sJBLua5Universe*>(ud) : nullptr;
}

cIJBLua5* JBLua5GetSlot(sJBLua5Universe* universe, lua_State* L) {
    if (L == universe->mainState)
        return universe->mainSlot;
    auto it = universe->slots.find(L);
    return it == universe->slots.end() ? nullptr : it->second;
}

void JBLua5SetSlot(sJBLua5Universe* universe, lua_State* L, cIJBLua5* wrapper) {
    if (L == universe->mainState)
        universe->mainSlot = wrapper;
    else if (wrapper)
        universe->slots[L] = wrapper;
    else
        universe->slots.erase(L);
}

void JBLua5CollectIfDue(lua_State* L, sJBLua5Universe* universe) {
    if (!universe || !universe->collectionDue)
        return;
    universe->collectionDue = false;
    std::string message;
    const int32_t status = JBLua5RunProtected(
        L, [](lua_State* S, void*) { lua_gc(S, LUA_GCCOLLECT, 0); }, nullptr, message);
    if (status != 0 && universe->mainSlot)
        JBLua5ReportError(universe->mainSlot, status, message.c_str());
    const int64_t next = 2 * static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0));
    universe->thresholdKB = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    universe->thresholdBytes = static_cast<size_t>(universe->thresholdKB) * 1024;
    universe->collectionDue = universe->bytes >= universe->thresholdBytes;
}

int32_t JBLua5Status(int status) {
    switch (status) {
    case 0: return 0;
    case LUA_YIELD: return 0;
    case LUA_ERRRUN: return 1;
    case LUA_ERRFILE: return 2;
    case LUA_ERRSYNTAX: return 3;
    case LUA_ERRMEM: return 4;
    case LUA_ERRERR: return 5;
    default:
        cXKDebugMessage(3, __FILE__, __LINE__)
            .Printf("JBLua5: a native exception of unknown type reached a script call (status %d).\n", status);
        return 1;
    }
}

void JBLua5ReportError(cIJBLua5* lua, int32_t kind, const char* message) {
    cIJBLua5MainState* owner = lua ? lua->GetOwner() : nullptr;
    if (!owner)
        return;
    if (JBLua5ErrorCallback callback = owner->GetErrorCallback())
        callback(lua, kind, message ? message : "");
}

int32_t JBLua5RunProtected(lua_State* L, void (*fn)(lua_State*, void*), void* data, std::string& message) {
    // lua_cpcall takes two slots it does not ask for.
    if (!lua_checkstack(L, 2)) {
        message = "stack overflow";
        return 1;
    }
    sProtectedCall call{fn, data};
    const int raw = lua_cpcall(L, &ProtectedTrampoline, &call);
    if (raw == 0)
        return 0;
    const int32_t status = JBLua5Status(raw);
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    message = text ? text : "unknown error";
    lua_pop(L, 1);
    return status;
}

void JBLua5PushMessage(lua_State* L, const char* format, int32_t number) {
    char text[160];
    std::snprintf(text, sizeof text, format, number);
    lua_pushstring(L, text);
}

int32_t JBLua5NumberToInt32(double d) {
    // Also false for NaN.
    if (!(std::fabs(d) < 9223372036854775808.0))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

int32_t JBLua5CallProtected(cIJBLua5* lua, void (*fn)(lua_State*, void*), void* data) {
    if (!lua || !lua->GetState() || !fn)
        return 1;
    cJBLua5FPUGuard fpu;
    lua_State* L = lua->GetState();
    // A host sequence may call scripts: it is a run of its own.
    cJBLua5RunScope run(JBLua5UniverseOf(L));
    if (run.TooDeep()) {
        JBLua5ReportError(lua, 1, kJBLua5NestingText);
        return 1;
    }
    std::string message;
    const int32_t status = JBLua5RunProtected(L, fn, data, message);
    if (status != 0)
        JBLua5ReportError(lua, status, message.c_str());
    return status;
}

int JBLua5GuardCall(lua_State* L, int (*call)(void*), void* body) {
    // An ended run does no more native work.
    if (JBLua5RunEnded(JBLua5UniverseOf(L)))
        JBLua5RaiseEnded(L, 1);
    return JBLua5GuardCallAlways(L, call, body);
}

int JBLua5GuardCallAlways(lua_State* L, int (*call)(void*), void* body) {
    std::string message;
    try {
        return call(body);
    } catch (const cIJBExceptionBase& e) {
        message = e.GetMessage() ? e.GetMessage() : "";
        // The host learns what failed when the script call returns; a newer
        // failure replaces one that nobody took. The run ends with it, so
        // that no script's pcall carries on as if the host had not failed.
        if (sJBLua5Universe* universe = JBLua5UniverseOf(L)) {
            universe->pending = std::current_exception();
            JBLua5EndRun(universe, message.data(), message.size());
        }
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Raised here, with the exception gone: the script error unwinds through
    // Lua's own frames as Lua's exception alone. The failed body's values
    // go, so that the message has room.
    lua_settop(L, 0);
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

// ---------------------------------------------------------------- the wrapper

#define JB_FPU_GUARD cJBLua5FPUGuard fpuGuard_

cJBLua5::~cJBLua5() {
    Unmap();
    if (mOwner)
        mOwner->Release();
}

bool cJBLua5::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown)
        *out = static_cast<cIJBUnknown*>(this);
    else if (iid == kJBIID_cIJBLua5)
        *out = static_cast<cIJBLua5*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cJBLua5::AddRef() { return ++mRefCount; }

uint32_t cJBLua5::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

cIJBLua5MainState* cJBLua5::GetOwner() {
    JB_FPU_GUARD;
    return mOwner;
}
lua_State* cJBLua5::GetState() {
    JB_FPU_GUARD;
    return mState;
}
void* cJBLua5::GetContext() {
    JB_FPU_GUARD;
    return mContext;
}
void cJBLua5::SetContext(void* context) {
    JB_FPU_GUARD;
    mContext = context;
}

bool cJBLua5::Attach(cIJBLua5MainState* owner, lua_State* L, int32_t threadId) {
    JB_FPU_GUARD;
    if (owner)
        owner->AddRef();
    if (mOwner)
        mOwner->Release();
    mOwner = owner;
    Unmap();
    mState = L;
    mThreadId = threadId;
    mUniverse = L ? JBLua5UniverseOf(L) : nullptr;
    if (L) {
        if (!mUniverse) {
            ScopedLock hold(MapLock());
            StateMap()[L] = this;
        }
        // Threads share the main state's globals: the function is set once.
        lua_pushliteral(L, "_ALERT");
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool present = lua_tocfunction(L, -1) == &AlertFunction;
        lua_pop(L, 1);
        if (!present) {
            lua_pushstring(L, "_ALERT");
            lua_pushcfunction(L, AlertFunction);
            lua_settable(L, LUA_GLOBALSINDEX);
        }
    }
    return true;
}

bool cJBLua5::Detach() {
    JB_FPU_GUARD;
    Unmap();
    mState = nullptr;
    mUniverse = nullptr;
    if (mOwner)
        mOwner->Release();
    mOwner = nullptr;
    mThreadId = -1;
    return true;
}

void cJBLua5::Yield(int32_t nresults) {
    JB_FPU_GUARD;
    lua_yield(mState, nresults);
}

int32_t cJBLua5::GetThreadId() {
    JB_FPU_GUARD;
    return mThreadId;
}

bool cJBLua5::IsValid() {
    JB_FPU_GUARD;
    if (!mState || mThreadId == -1 || JBLua5FromState(mState) != this)
        return false;
    return !(mUniverse && mUniverse->unusable);
}

bool cJBLua5::DestroyThread() {
    JB_FPU_GUARD;
    if (!mState || !mUniverse || !mUniverse->manager)
        return false;
    // The manager releases the wrapper of the thread it destroys: this one.
    AddRef();
    const bool ok = mUniverse->manager->DestroyThread(mState, mThreadId);
    Release();
    return ok;
}

int32_t cJBLua5::GetThreadStatus() {
    JB_FPU_GUARD;
    if (!mState || mThreadId == -1 || !mUniverse || !mUniverse->manager)
        return kJBLua5ThreadInvalid;
    return mUniverse->manager->GetStatus(mThreadId);
}

int32_t cJBLua5::GetTop() {
    JB_FPU_GUARD;
    return lua_gettop(mState);
}
void cJBLua5::SetTop(int32_t i) {
    JB_FPU_GUARD;
    lua_settop(mState, i);
}
void cJBLua5::PushValue(int32_t i) {
    JB_FPU_GUARD;
    lua_pushvalue(mState, i);
}
void cJBLua5::Remove(int32_t i) {
    JB_FPU_GUARD;
    lua_remove(mState, i);
}
void cJBLua5::Insert(int32_t i) {
    JB_FPU_GUARD;
    lua_insert(mState, i);
}
void cJBLua5::Pop(int32_t n) {
    JB_FPU_GUARD;
    lua_settop(mState, -n - 1);
}
void cJBLua5::Replace(int32_t i) {
    JB_FPU_GUARD;
    lua_replace(mState, i);
}
void cJBLua5::XMove(lua_State* to, int32_t n) {
    JB_FPU_GUARD;
    lua_xmove(mState, to, n);
}
bool cJBLua5::CheckStack(int32_t n) {
    JB_FPU_GUARD;
    return lua_checkstack(mState, n) != 0;
}
int32_t cJBLua5::AbsIndex(int32_t i) {
    JB_FPU_GUARD;
    if (i <= 0 && i > LUA_REGISTRYINDEX)
        return lua_gettop(mState) + i + 1;
    return i;
}
int32_t cJBLua5::Type(int32_t i) {
    JB_FPU_GUARD;
    return lua_type(mState, i);
}
const char* cJBLua5::TypeName(int32_t type) {
    JB_FPU_GUARD;
    return lua_typename(mState, type);
}
bool cJBLua5::IsNumber(int32_t i) {
    JB_FPU_GUARD;
    return lua_isnumber(mState, i) != 0;
}
bool cJBLua5::IsString(int32_t i) {
    JB_FPU_GUARD;
    return lua_isstring(mState, i) != 0;
}
bool cJBLua5::IsCFunction(int32_t i) {
    JB_FPU_GUARD;
    return lua_iscfunction(mState, i) != 0;
}
bool cJBLua5::IsFunction(int32_t i) { return Type(i) == LUA_TFUNCTION; }
bool cJBLua5::IsTable(int32_t i) { return Type(i) == LUA_TTABLE; }
bool cJBLua5::IsUserData(int32_t i) {
    JB_FPU_GUARD;
    return lua_isuserdata(mState, i) != 0;
}
bool cJBLua5::IsLightUserData(int32_t i) { return Type(i) == LUA_TLIGHTUSERDATA; }
bool cJBLua5::IsBoolean(int32_t i) { return Type(i) == LUA_TBOOLEAN; }
bool cJBLua5::IsNil(int32_t i) { return Type(i) == LUA_TNIL; }
bool cJBLua5::IsNone(int32_t i) { return Type(i) == LUA_TNONE; }
bool cJBLua5::IsNoneOrNil(int32_t i) { return Type(i) <= LUA_TNIL; }
bool cJBLua5::Equal(int32_t i, int32_t j) {
    JB_FPU_GUARD;
    return lua_equal(mState, i, j) != 0;
}
bool cJBLua5::RawEqual(int32_t i, int32_t j) {
    JB_FPU_GUARD;
    return lua_rawequal(mState, i, j) != 0;
}
bool cJBLua5::LessThan(int32_t i, int32_t j) {
    JB_FPU_GUARD;
    return lua_lessthan(mState, i, j) != 0;
}
int32_t cJBLua5::ToInteger(int32_t i) {
    JB_FPU_GUARD;
    return JBLua5NumberToInt32(lua_tonumber(mState, i));
}
int32_t cJBLua5::ToNumber(int32_t i) { return ToInteger(i); }
double cJBLua5::ToDouble(int32_t i) {
    JB_FPU_GUARD;
    return lua_tonumber(mState, i);
}
bool cJBLua5::ToBoolean(int32_t i) {
    JB_FPU_GUARD;
    return lua_toboolean(mState, i) != 0;
}
const char* cJBLua5::ToString(int32_t i) {
    JB_FPU_GUARD;
    return lua_tostring(mState, i);
}
size_t cJBLua5::StrLen(int32_t i) {
    JB_FPU_GUARD;
    // The linked Lua would also count tables and userdata.
    return lua_isstring(mState, i) ? lua_objlen(mState, i) : 0;
}
lua_CFunction cJBLua5::ToCFunction(int32_t i) {
    JB_FPU_GUARD;
    return lua_tocfunction(mState, i);
}
void* cJBLua5::ToUserData(int32_t i) {
    JB_FPU_GUARD;
    return lua_touserdata(mState, i);
}
lua_State* cJBLua5::ToThread(int32_t i) {
    JB_FPU_GUARD;
    return lua_tothread(mState, i);
}
const void* cJBLua5::ToPointer(int32_t i) {
    JB_FPU_GUARD;
    return lua_topointer(mState, i);
}
void cJBLua5::PushNil() {
    JB_FPU_GUARD;
    lua_pushnil(mState);
}
void cJBLua5::PushNumber(double n) {
    JB_FPU_GUARD;
    lua_pushnumber(mState, n);
}
void cJBLua5::PushLString(const char* s, size_t len) {
    JB_FPU_GUARD;
    lua_pushlstring(mState, s, len);
}
void cJBLua5::PushString(const char* s) {
    JB_FPU_GUARD;
    if (s)
        lua_pushstring(mState, s);
    else
        lua_pushnil(mState);
}
void cJBLua5::PushCClosure(lua_CFunction fn, int32_t n) {
    JB_FPU_GUARD;
    lua_pushcclosure(mState, fn, n);
}
void cJBLua5::PushBoolean(bool b) {
    JB_FPU_GUARD;
    lua_pushboolean(mState, b ? 1 : 0);
}
void cJBLua5::PushLightUserData(void* p) {
    JB_FPU_GUARD;
    lua_pushlightuserdata(mState, p);
}
void* cJBLua5::NewUserData(size_t size) {
    JB_FPU_GUARD;
    return lua_newuserdata(mState, size);
}
void cJBLua5::NewTable() {
    JB_FPU_GUARD;
    lua_newtable(mState);
}
void cJBLua5::GetTable(int32_t i) {
    JB_FPU_GUARD;
    lua_gettable(mState, i);
}
void cJBLua5::RawGet(int32_t i) {
    JB_FPU_GUARD;
    lua_rawget(mState, i);
}
void cJBLua5::RawGetI(int32_t i, int32_t n) {
    JB_FPU_GUARD;
    lua_rawgeti(mState, i, n);
}
void cJBLua5::GetFenv(int32_t i) {
    JB_FPU_GUARD;
    lua_getfenv(mState, i);
}
int32_t cJBLua5::GetMetatable(int32_t i) {
    JB_FPU_GUARD;
    return lua_getmetatable(mState, i);
}
void cJBLua5::PushRegistry() {
    JB_FPU_GUARD;
    lua_pushvalue(mState, LUA_REGISTRYINDEX);
}
void cJBLua5::PushGlobals() {
    JB_FPU_GUARD;
    lua_pushvalue(mState, LUA_GLOBALSINDEX);
}
void cJBLua5::SetTable(int32_t i) {
    JB_FPU_GUARD;
    lua_settable(mState, i);
}
void cJBLua5::RawSet(int32_t i) {
    JB_FPU_GUARD;
    lua_rawset(mState, i);
}
void cJBLua5::RawSetI(int32_t i, int32_t n) {
    JB_FPU_GUARD;
    lua_rawseti(mState, i, n);
}
void cJBLua5::SetFenv(int32_t i) {
    JB_FPU_GUARD;
    lua_setfenv(mState, i);
}
void cJBLua5::SetMetatable(int32_t i) {
    JB_FPU_GUARD;
    // The linked Lua would give every number, boolean or string one shared
    // metatable; only tables and full userdata carry their own.
    const int type = lua_type(mState, i);
    if (type == LUA_TTABLE || type == LUA_TUSERDATA)
        lua_setmetatable(mState, i);
    else
        lua_pop(mState, 1);
}
void cJBLua5::Call(int32_t nargs, int32_t nresults) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep())
        luaL_error(mState, "%s", kJBLua5NestingText);
    JBLua5CollectIfDue(mState, mUniverse);
    lua_call(mState, nargs, nresults);
}

// One entry too many runs nothing: the function and its arguments go, and
// the failure is reported like any other.
int32_t cJBLua5::RefuseNested(int32_t popped, bool leaveMessage) {
    lua_pop(mState, std::clamp(popped, 0, lua_gettop(mState)));
    JBLua5ReportError(this, 1, kJBLua5NestingText);
    if (leaveMessage)
        lua_pushstring(mState, kJBLua5NestingText);
    return 1;
}

int32_t cJBLua5::PCall(int32_t nargs, int32_t nresults, int32_t errfunc, bool popError) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep())
        return RefuseNested(nargs + 1, !popError);
    JBLua5CollectIfDue(mState, mUniverse);
    int32_t status;
    bool handled = false;
    if (errfunc == 0 && mOwner && mOwner->GetErrorCallback()) {
        // The script's own traceback handler, placed below the function.
        const int32_t f = lua_gettop(mState) - nargs;
        if (mUniverse && mUniverse->tracebackKey > 0)
            lua_rawgeti(mState, LUA_REGISTRYINDEX, mUniverse->tracebackKey);
        else
            lua_pushliteral(mState, "_TRACEBACK");
        lua_rawget(mState, LUA_GLOBALSINDEX);
        // Without one (no debug library) Lua would answer every error with
        // "error in error handling" and lose the message. The usual handler
        // is native and needs no guard: one check on the common path.
        const bool native = lua_tocfunction(mState, -1) != nullptr;
        if (native || lua_type(mState, -1) == LUA_TFUNCTION) {
            if (!native && mUniverse)
                JBLua5GuardHandler(mState);
            lua_insert(mState, f);
            status = JBLua5Status(lua_pcall(mState, nargs, nresults, f));
            lua_remove(mState, f);
            handled = true;
        } else {
            lua_pop(mState, 1);
        }
    }
    if (!handled)
        status = JBLua5Status(lua_pcall(mState, nargs, nresults, errfunc));
    if (status != 0) {
        JBLua5ReportError(this, status, lua_tostring(mState, -1));
        if (popError)
            lua_pop(mState, 1);
    }
    return status;
}

// Every failure of the run-at-once forms reaches the callback as a run-time
// error and leaves no message on the stack.
int32_t cJBLua5::DoLoaded(int loaded) {
    int32_t status = JBLua5Status(loaded);
    if (status == 0) {
        JBLua5CollectIfDue(mState, mUniverse);
        status = JBLua5Status(lua_pcall(mState, 0, LUA_MULTRET, 0));
    }
    if (status != 0) {
        if (lua_type(mState, -1) == LUA_TSTRING)
            JBLua5ReportError(this, 1, lua_tostring(mState, -1));
        lua_pop(mState, 1);
    }
    return status;
}

namespace {

// A missing path would make Lua read its standard input; a missing text has
// nothing to read. Both fail like the loads they stand for.
int RefuseMissing(lua_State* L, int status, const char* what) {
    lua_pushstring(L, what);
    return status;
}

// Binary chunks skip the compiler's checks: a crafted one reads and writes
// outside the interpreter's memory. Refused like text that does not compile.
int RefuseBinary(lua_State* L) { return RefuseMissing(L, LUA_ERRSYNTAX, kJBLua5BinaryText); }

bool IsBinary(const char* data, size_t size) { return size > 0 && data[0] == '\x1B'; }

// Reads a script file through the framework's files, a block at a time. A
// first line starting with '#' (an interpreter line) is skipped, its line
// end kept so that line numbers stay right.
class cFileSource {
public:
    cFileSource() = default;
    cFileSource(const cFileSource&) = delete;
    cFileSource& operator=(const cFileSource&) = delete;
    ~cFileSource() {
        if (mFile)
            mFile->Release();
    }
    // Opens path and looks at the chunk's first byte: 0, or the status of
    // the failure with its message pushed.
    int Open(lua_State* L, const char* path) {
        mFile = new cXKFile(path);
        mFile->AddRef();
        if (!mFile->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
            return Fail(L, "open", path);
        if (!Fill())
            return Fail(L, "read", path);
        if (mSize > 0 && mBlock[0] == '#') {
            for (;;) {
                if (const void* end = std::memchr(mBlock + mStart, '\n', mSize - mStart)) {
                    mStart = static_cast<size_t>(static_cast<const char*>(end) - mBlock) + 1;
                    mLineEnd = true;
                    break;
                }
                if (!Fill())
                    return Fail(L, "read", path);
                if (mSize == 0)
                    break;
            }
            if (mStart >= mSize && mSize > 0 && !Fill())
                return Fail(L, "read", path);
        }
        return IsBinary(mBlock + mStart, mSize - mStart) ? RefuseBinary(L) : 0;
    }
    static const char* Read(lua_State*, void* data, size_t* size) {
        auto* self = static_cast<cFileSource*>(data);
        *size = 0;
        if (self->mLineEnd) {
            self->mLineEnd = false;
            *size = 1;
            return "\n";
        }
        if (self->mStart >= self->mSize && !self->Fill()) {
            self->mFailed = true;
            return nullptr;
        }
        if (self->mSize == 0)
            return nullptr;
        *size = self->mSize - self->mStart;
        const char* block = self->mBlock + self->mStart;
        self->mStart = self->mSize;
        return block;
    }
    bool Failed() const { return mFailed; }

private:
    bool Fill() {
        uint32_t n = sizeof mBlock;
        mStart = 0;
        mSize = 0;
        if (!mFile->Read(mBlock, n))
            return false;
        mSize = n;
        return true;
    }
    static int Fail(lua_State* L, const char* what, const char* path) {
        lua_pushfstring(L, "cannot %s %s", what, path);
        return LUA_ERRFILE;
    }

    cIJBFile* mFile = nullptr;
    char mBlock[4096];
    size_t mStart = 0;
    size_t mSize = 0;
    bool mLineEnd = false;
    bool mFailed = false;
};

int LoadPath(lua_State* L, const char* path) {
    if (!path)
        return RefuseMissing(L, LUA_ERRFILE, "cannot open a file without a name");
    cFileSource source;
    if (const int failed = source.Open(L, path))
        return failed;
    const std::string name = std::string("@") + path;
    const int status = lua_load(L, &cFileSource::Read, &source, name.c_str());
    if (source.Failed()) {
        lua_pop(L, 1);
        lua_pushfstring(L, "cannot read %s", path);
        return LUA_ERRFILE;
    }
    return status;
}

int LoadText(lua_State* L, const char* text) {
    if (!text)
        return RefuseMissing(L, LUA_ERRSYNTAX, "no script text");
    const size_t size = std::strlen(text);
    return IsBinary(text, size) ? RefuseBinary(L) : luaL_loadbuffer(L, text, size, text);
}

int LoadBytes(lua_State* L, const char* data, size_t size, const char* name) {
    if (!data && size != 0)
        return RefuseMissing(L, LUA_ERRSYNTAX, "no script text");
    return IsBinary(data, size) ? RefuseBinary(L) : luaL_loadbuffer(L, data ? data : "", size, name ? name : "?");
}

// Hands the block read ahead of the load back first, then reads on.
struct sPeekedReader {
    lua_Reader reader;
    void* data;
    const char* first;
    size_t firstSize;
    bool handedFirst;
    bool ended;
};

const char* PeekedRead(lua_State* L, void* data, size_t* size) {
    auto* peeked = static_cast<sPeekedReader*>(data);
    if (!peeked->handedFirst) {
        peeked->handedFirst = true;
        *size = peeked->firstSize;
        return peeked->first;
    }
    if (peeked->ended) {
        *size = 0;
        return nullptr;
    }
    return peeked->reader(L, peeked->data, size);
}

}  // namespace

int32_t cJBLua5::DoFile(const char* path) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep())
        return RefuseNested(0, false);
    return DoLoaded(LoadPath(mState, path));
}
int32_t cJBLua5::DoString(const char* text) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep())
        return RefuseNested(0, false);
    return DoLoaded(LoadText(mState, text));
}
int32_t cJBLua5::DoBuffer(const char* data, size_t size, const char* name) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep())
        return RefuseNested(0, false);
    return DoLoaded(LoadBytes(mState, data, size, name));
}
int32_t cJBLua5::Load(lua_Reader reader, void* data, const char* name) {
    JB_FPU_GUARD;
    if (!reader)
        return JBLua5Status(RefuseMissing(mState, LUA_ERRSYNTAX, "no script text"));
    // The first block decides whether the chunk is binary; an empty one ends
    // the chunk, as it does for the compiler.
    sPeekedReader peeked{reader, data, nullptr, 0, false, false};
    peeked.first = reader(mState, data, &peeked.firstSize);
    if (!peeked.first || peeked.firstSize == 0) {
        peeked.first = nullptr;
        peeked.firstSize = 0;
        peeked.ended = true;
    } else if (IsBinary(peeked.first, peeked.firstSize)) {
        return JBLua5Status(RefuseBinary(mState));
    }
    return JBLua5Status(lua_load(mState, &PeekedRead, &peeked, name ? name : "?"));
}
int32_t cJBLua5::LoadReport(int loaded) {
    const int32_t status = JBLua5Status(loaded);
    if (status != 0 && lua_type(mState, -1) == LUA_TSTRING)
        JBLua5ReportError(this, status, lua_tostring(mState, -1));
    return status;
}
int32_t cJBLua5::LoadFile(const char* path) {
    JB_FPU_GUARD;
    return LoadReport(LoadPath(mState, path));
}
int32_t cJBLua5::LoadString(const char* text) {
    JB_FPU_GUARD;
    return LoadReport(LoadText(mState, text));
}
int32_t cJBLua5::LoadBuffer(const char* data, size_t size, const char* name) {
    JB_FPU_GUARD;
    return LoadReport(LoadBytes(mState, data, size, name));
}

bool cJBLua5::GetFunctionGlobals(int32_t i, cJBLua5GlobalRefs& out) {
    JB_FPU_GUARD;
    if (lua_type(mState, i) != LUA_TFUNCTION || lua_iscfunction(mState, i))
        return false;
    // The linked Lua ships no internal headers: its prototypes are read from
    // the function's binary dump.
    std::string dump;
    lua_pushvalue(mState, i);
    const int failed = lua_dump(mState, &DumpWriter, &dump);
    lua_pop(mState, 1);
    return failed == 0 && JBLua5ScanFunctionDump(dump.data(), dump.size(), out);
}

void cJBLua5::Error(const char* message) {
    JB_FPU_GUARD;
    luaL_where(mState, 1);
    lua_pushstring(mState, message ? message : "");
    lua_concat(mState, 2);
    lua_error(mState);
    __builtin_unreachable();
}
int32_t cJBLua5::Next(int32_t i) {
    JB_FPU_GUARD;
    return lua_next(mState, i);
}
void cJBLua5::Concat(int32_t n) {
    JB_FPU_GUARD;
    lua_concat(mState, n);
}
void cJBLua5::RegisterFunction(lua_CFunction fn, const char* name) {
    JB_FPU_GUARD;
    lua_pushstring(mState, name);
    lua_pushcfunction(mState, fn);
    lua_settable(mState, LUA_GLOBALSINDEX);
}
int32_t cJBLua5::UpvalueIndex(int32_t n) {
    JB_FPU_GUARD;
    return lua_upvalueindex(n);
}
void cJBLua5::SetGlobal(const char* name) {
    JB_FPU_GUARD;
    lua_pushstring(mState, name);
    lua_insert(mState, -2);
    lua_settable(mState, LUA_GLOBALSINDEX);
}
void cJBLua5::GetGlobal(const char* name) {
    JB_FPU_GUARD;
    lua_pushstring(mState, name);
    lua_gettable(mState, LUA_GLOBALSINDEX);
}
int32_t cJBLua5::Ref() {
    JB_FPU_GUARD;
    return luaL_ref(mState, LUA_REGISTRYINDEX);
}
void cJBLua5::GetRef(int32_t ref) {
    JB_FPU_GUARD;
    lua_rawgeti(mState, LUA_REGISTRYINDEX, ref);
}
void cJBLua5::Unref(int32_t ref) { luaL_unref(mState, LUA_REGISTRYINDEX, ref); }

// ---- Tags: the tag functions run protected, and a failure is reported.

int32_t cJBLua5::GetTag(int32_t i) {
    JB_FPU_GUARD;
    const int32_t at = AbsIndex(i);
    lua_pushcfunction(mState, JBLua5TagFn);
    lua_pushvalue(mState, at);
    if (PCall(1, 1, 0, true) != 0)
        return -1;
    const int32_t tag = JBLua5NumberToInt32(lua_tonumber(mState, -1));
    lua_pop(mState, 1);
    return tag == 0 ? -1 : tag;
}

void cJBLua5::GetTagMethod(int32_t tag, const char* event) {
    JB_FPU_GUARD;
    lua_pushcfunction(mState, JBLua5GetTagMethodFn);
    lua_pushnumber(mState, tag);
    PushString(event);
    if (PCall(2, 1, 0, true) != 0)
        lua_pushnil(mState);
}

void cJBLua5::SetTagMethod(int32_t tag, const char* event) {
    JB_FPU_GUARD;
    const int32_t f = lua_gettop(mState);
    lua_pushcfunction(mState, JBLua5SetTagMethodFn);
    lua_pushnumber(mState, tag);
    PushString(event);
    lua_pushvalue(mState, f);
    PCall(3, 0, 0, true);
    lua_pop(mState, 1);
}

int32_t cJBLua5::NewTag() {
    JB_FPU_GUARD;
    lua_pushcfunction(mState, JBLua5NewTagFn);
    if (PCall(0, 1, 0, true) != 0)
        return -1;
    const int32_t tag = JBLua5NumberToInt32(lua_tonumber(mState, -1));
    lua_pop(mState, 1);
    return tag < 1 ? -1 : tag;
}

void cJBLua5::SetTag(int32_t tag) {
    JB_FPU_GUARD;
    cJBLua5RunScope run(mUniverse);
    if (run.TooDeep()) {
        JBLua5ReportError(this, 1, kJBLua5NestingText);
        return;
    }
    lua_pushcfunction(mState, JBLua5SetTagFn);
    lua_pushvalue(mState, -2);
    lua_pushnumber(mState, tag);
    if (lua_pcall(mState, 2, 0, 0) != 0)
        lua_pop(mState, 1);
}

int32_t cJBLua5::CopyTagMethods(int32_t to, int32_t from) {
    JB_FPU_GUARD;
    lua_pushcfunction(mState, JBLua5CopyTagMethodsFn);
    lua_pushnumber(mState, to);
    lua_pushnumber(mState, from);
    PCall(2, 0, 0, true);
    return to;
}

int32_t cJBLua5::NewTagFrom(int32_t from) {
    JB_FPU_GUARD;
    const int32_t tag = NewTag();
    CopyTagMethods(tag, from);
    return tag;
}

void cJBLua5::PushTaggedPointer(void* p, int32_t tag) {
    JB_FPU_GUARD;
    *static_cast<void**>(lua_newuserdata(mState, sizeof(void*))) = p;
    SetTag(tag);
}

void* cJBLua5::ToBoxedPointer(int32_t i) {
    JB_FPU_GUARD;
    // A smaller userdata would be read past its end.
    if (lua_type(mState, i) != LUA_TUSERDATA || lua_objlen(mState, i) < sizeof(void*))
        return nullptr;
    return *static_cast<void**>(lua_touserdata(mState, i));
}

void cJBLua5::Unmap() {
    if (!mState || mUniverse)
        return;
    ScopedLock hold(MapLock());
    auto it = StateMap().find(mState);
    if (it != StateMap().end() && it->second == this)
        StateMap().erase(it);
}

bool JBLua5Create(cIJBLua5** out) {
    if (!out)
        return false;
    auto* lua = new cJBLua5;
    lua->AddRef();
    *out = lua;
    return true;
}

cIJBLua5* JBLua5FromState(lua_State* L) {
    if (!L)
        return nullptr;
    if (sJBLua5Universe* universe = JBLua5UniverseOf(L))
        return JBLua5GetSlot(universe, L);
    ScopedLock hold(MapLock());
    auto it = StateMap().find(L);
    return it == StateMap().end() ? nullptr : it->second;
}
