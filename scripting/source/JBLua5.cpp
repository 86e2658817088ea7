// The Lua state wrapper. Lua 5.1 keeps no word of ours ahead of each state,
// so the wrapper of a state is found through a process-wide map that Attach
// fills and Detach (or destruction) empties.

#include "scripting/h/JBLua5.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"

namespace {

cXKCriticalSection& MapLock() {
    static cXKCriticalSection lock;
    return lock;
}

std::unordered_map<lua_State*, cIJBLua5*>& StateMap() {
    static std::unordered_map<lua_State*, cIJBLua5*> map;
    return map;
}

// NaN gives 0; values beyond the 32-bit range saturate.
int32_t TruncateToInt32(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// The statuses we hand out keep their long-standing numbers (1 run-time,
// 2 file, 3 syntax, 4 memory, 5 error handler); the linked Lua numbers some
// of them differently, so every status passes through here.
int32_t Status(int s) {
    switch (s) {
    case 0: return 0;
    case LUA_ERRRUN: return 1;
    case LUA_ERRFILE: return 2;
    case LUA_ERRSYNTAX: return 3;
    case LUA_ERRMEM: return 4;
    case LUA_ERRERR: return 5;
    default: return 1;
    }
}

void ReportError(cIJBLua5* lua, int32_t kind, const char* message) {
    cIJBLua5MainState* owner = lua->GetOwner();
    if (!owner)
        return;
    if (JBLua5ErrorCallback callback = owner->GetErrorCallback())
        callback(lua, kind, message ? message : "");
}

// Scripts may call _ALERT themselves with a message; it reaches the error
// callback as a run-time error.
int AlertFunction(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (lua && lua_type(L, -1) == LUA_TSTRING)
        ReportError(lua, 1, lua_tostring(L, -1));
    return 0;
}

class cJBLua5 final : public cIJBLua5, public cJBHeapObject {
public:
    ~cJBLua5() {
        Unmap();
        if (mOwner)
            mOwner->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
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
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    cIJBLua5MainState* GetOwner() override { return mOwner; }
    lua_State* GetState() override { return mState; }
    void* GetContext() override { return mContext; }
    void SetContext(void* context) override { mContext = context; }

    bool Attach(cIJBLua5MainState* owner, lua_State* L, int32_t threadId) override {
        if (owner)
            owner->AddRef();
        if (mOwner)
            mOwner->Release();
        mOwner = owner;
        Unmap();
        mState = L;
        mThreadId = threadId;
        if (L) {
            {
                ScopedLock hold(MapLock());
                StateMap()[L] = this;
            }
            lua_pushstring(L, "_ALERT");
            lua_pushcfunction(L, AlertFunction);
            lua_settable(L, LUA_GLOBALSINDEX);
        }
        return true;
    }
    bool Detach() override {
        Unmap();
        mState = nullptr;
        if (mOwner)
            mOwner->Release();
        mOwner = nullptr;
        mThreadId = -1;
        return true;
    }
    void Yield(int32_t nresults) override { lua_yield(mState, nresults); }
    int32_t GetThreadId() override { return mThreadId; }
    bool IsValid() override { return mState && mThreadId != -1 && JBLua5FromState(mState) == this; }
    // Threads come with the universe's thread manager; without one there is
    // nothing to destroy and no status to give.
    bool DestroyThread() override { return false; }
    int32_t GetThreadStatus() override { return -1; }

    int32_t GetTop() override { return lua_gettop(mState); }
    void SetTop(int32_t i) override { lua_settop(mState, i); }
    void PushValue(int32_t i) override { lua_pushvalue(mState, i); }
    void Remove(int32_t i) override { lua_remove(mState, i); }
    void Insert(int32_t i) override { lua_insert(mState, i); }
    void Pop(int32_t n) override { lua_settop(mState, -n - 1); }
    void Replace(int32_t i) override { lua_replace(mState, i); }
    void XMove(lua_State* to, int32_t n) override { lua_xmove(mState, to, n); }
    bool CheckStack(int32_t n) override { return lua_checkstack(mState, n) != 0; }
    int32_t AbsIndex(int32_t i) override {
        if (i <= 0 && i > LUA_REGISTRYINDEX)
            return GetTop() + i + 1;
        return i;
    }
    int32_t Type(int32_t i) override { return lua_type(mState, i); }
    const char* TypeName(int32_t type) override { return lua_typename(mState, type); }
    bool IsNumber(int32_t i) override { return lua_isnumber(mState, i) != 0; }
    bool IsString(int32_t i) override { return lua_isstring(mState, i) != 0; }
    bool IsCFunction(int32_t i) override { return lua_iscfunction(mState, i) != 0; }
    bool IsFunction(int32_t i) override { return Type(i) == LUA_TFUNCTION; }
    bool IsTable(int32_t i) override { return Type(i) == LUA_TTABLE; }
    bool IsUserData(int32_t i) override { return lua_isuserdata(mState, i) != 0; }
    bool IsLightUserData(int32_t i) override { return Type(i) == LUA_TLIGHTUSERDATA; }
    bool IsBoolean(int32_t i) override { return Type(i) == LUA_TBOOLEAN; }
    bool IsNil(int32_t i) override { return Type(i) == LUA_TNIL; }
    bool IsNone(int32_t i) override { return Type(i) == LUA_TNONE; }
    bool IsNoneOrNil(int32_t i) override { return Type(i) <= LUA_TNIL; }
    bool Equal(int32_t i, int32_t j) override { return lua_equal(mState, i, j) != 0; }
    bool RawEqual(int32_t i, int32_t j) override { return lua_rawequal(mState, i, j) != 0; }
    bool LessThan(int32_t i, int32_t j) override { return lua_lessthan(mState, i, j) != 0; }
    int32_t ToInteger(int32_t i) override { return TruncateToInt32(lua_tonumber(mState, i)); }
    int32_t ToNumber(int32_t i) override { return ToInteger(i); }
    double ToDouble(int32_t i) override { return lua_tonumber(mState, i); }
    bool ToBoolean(int32_t i) override { return lua_toboolean(mState, i) != 0; }
    const char* ToString(int32_t i) override { return lua_tostring(mState, i); }
    size_t StrLen(int32_t i) override { return lua_objlen(mState, i); }
    lua_CFunction ToCFunction(int32_t i) override { return lua_tocfunction(mState, i); }
    void* ToUserData(int32_t i) override { return lua_touserdata(mState, i); }
    lua_State* ToThread(int32_t i) override { return lua_tothread(mState, i); }
    const void* ToPointer(int32_t i) override { return lua_topointer(mState, i); }
    void PushNil() override { lua_pushnil(mState); }
    void PushNumber(double n) override { lua_pushnumber(mState, n); }
    void PushLString(const char* s, size_t len) override { lua_pushlstring(mState, s, len); }
    void PushString(const char* s) override {
        if (s)
            lua_pushstring(mState, s);
        else
            lua_pushnil(mState);
    }
    void PushCClosure(lua_CFunction fn, int32_t n) override { lua_pushcclosure(mState, fn, n); }
    void PushBoolean(bool b) override { lua_pushboolean(mState, b ? 1 : 0); }
    void PushLightUserData(void* p) override { lua_pushlightuserdata(mState, p); }
    void* NewUserData(size_t size) override { return lua_newuserdata(mState, size); }
    void NewTable() override { lua_newtable(mState); }
    void GetTable(int32_t i) override { lua_gettable(mState, i); }
    void RawGet(int32_t i) override { lua_rawget(mState, i); }
    void RawGetI(int32_t i, int32_t n) override { lua_rawgeti(mState, i, n); }
    void GetFenv(int32_t i) override { lua_getfenv(mState, i); }
    int32_t GetMetatable(int32_t i) override { return lua_getmetatable(mState, i); }
    void PushRegistry() override { lua_pushvalue(mState, LUA_REGISTRYINDEX); }
    void PushGlobals() override { lua_pushvalue(mState, LUA_GLOBALSINDEX); }
    void SetTable(int32_t i) override { lua_settable(mState, i); }
    void RawSet(int32_t i) override { lua_rawset(mState, i); }
    void RawSetI(int32_t i, int32_t n) override { lua_rawseti(mState, i, n); }
    void SetFenv(int32_t i) override { lua_setfenv(mState, i); }
    void SetMetatable(int32_t i) override { lua_setmetatable(mState, i); }
    void Call(int32_t nargs, int32_t nresults) override { lua_call(mState, nargs, nresults); }

    int32_t PCall(int32_t nargs, int32_t nresults, int32_t errfunc, bool popError) override {
        int32_t status;
        if (errfunc == 0 && mOwner && mOwner->GetErrorCallback()) {
            // The script's own traceback handler, placed below the function.
            const int32_t f = GetTop() - nargs;
            lua_pushstring(mState, "_TRACEBACK");
            lua_rawget(mState, LUA_GLOBALSINDEX);
            lua_insert(mState, f);
            status = Status(lua_pcall(mState, nargs, nresults, f));
            lua_remove(mState, f);
        } else {
            status = Status(lua_pcall(mState, nargs, nresults, errfunc));
        }
        if (status != 0) {
            ReportError(this, status, lua_tostring(mState, -1));
            if (popError)
                Pop(1);
        }
        return status;
    }

    // Every failure of the run-at-once forms reaches the callback as a
    // run-time error and leaves no message on the stack.
    int32_t DoLoaded(int loaded) {
        int32_t status = Status(loaded);
        if (status == 0)
            status = Status(lua_pcall(mState, 0, LUA_MULTRET, 0));
        if (status != 0) {
            if (lua_type(mState, -1) == LUA_TSTRING)
                ReportError(this, 1, lua_tostring(mState, -1));
            Pop(1);
        }
        return status;
    }
    int32_t DoFile(const char* path) override { return DoLoaded(luaL_loadfile(mState, path)); }
    int32_t DoString(const char* text) override {
        return DoLoaded(luaL_loadbuffer(mState, text, std::strlen(text), text));
    }
    int32_t DoBuffer(const char* data, size_t size, const char* name) override {
        return DoLoaded(luaL_loadbuffer(mState, data, size, name));
    }
    int32_t Load(lua_Reader reader, void* data, const char* name) override {
        return Status(lua_load(mState, reader, data, name ? name : "?"));
    }
    int32_t LoadReport(int loaded) {
        const int32_t status = Status(loaded);
        if (status != 0 && lua_type(mState, -1) == LUA_TSTRING)
            ReportError(this, status, lua_tostring(mState, -1));
        return status;
    }
    int32_t LoadFile(const char* path) override { return LoadReport(luaL_loadfile(mState, path)); }
    int32_t LoadString(const char* text) override {
        return LoadReport(luaL_loadbuffer(mState, text, std::strlen(text), text));
    }
    int32_t LoadBuffer(const char* data, size_t size, const char* name) override {
        return LoadReport(luaL_loadbuffer(mState, data, size, name));
    }
    bool GetFunctionGlobals(int32_t, void*) override { return false; }

    [[noreturn]] void Error(const char* message) override {
        luaL_where(mState, 1);
        lua_pushstring(mState, message ? message : "");
        lua_concat(mState, 2);
        lua_error(mState);
        __builtin_unreachable();
    }
    int32_t Next(int32_t i) override { return lua_next(mState, i); }
    void Concat(int32_t n) override { lua_concat(mState, n); }
    void RegisterFunction(lua_CFunction fn, const char* name) override {
        lua_pushstring(mState, name);
        lua_pushcfunction(mState, fn);
        lua_settable(mState, LUA_GLOBALSINDEX);
    }
    int32_t UpvalueIndex(int32_t n) override { return lua_upvalueindex(n); }
    void SetGlobal(const char* name) override {
        lua_pushstring(mState, name);
        lua_insert(mState, -2);
        lua_settable(mState, LUA_GLOBALSINDEX);
    }
    void GetGlobal(const char* name) override {
        lua_pushstring(mState, name);
        lua_gettable(mState, LUA_GLOBALSINDEX);
    }
    int32_t Ref() override { return luaL_ref(mState, LUA_REGISTRYINDEX); }
    void GetRef(int32_t ref) override { lua_rawgeti(mState, LUA_REGISTRYINDEX, ref); }
    void Unref(int32_t ref) override { luaL_unref(mState, LUA_REGISTRYINDEX, ref); }

private:
    void Unmap() {
        if (!mState)
            return;
        ScopedLock hold(MapLock());
        auto it = StateMap().find(mState);
        if (it != StateMap().end() && it->second == this)
            StateMap().erase(it);
    }

    uint32_t mRefCount = 0;
    int32_t mThreadId = -1;
    lua_State* mState = nullptr;
    cIJBLua5MainState* mOwner = nullptr;
    void* mContext = nullptr;
};

}  // namespace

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
    ScopedLock hold(MapLock());
    auto it = StateMap().find(L);
    return it == StateMap().end() ? nullptr : it->second;
}
