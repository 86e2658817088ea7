#pragma once
// The one door through which program code talks to a Lua state: a
// reference-counted wrapper around one lua_State, one operation per entry of
// the Lua C API plus a few conveniences (global registration, registry
// references, loading with error reports).

#include <cstddef>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

// The Lua C API's own types, declared identically so that users of the
// wrapper need not include lua.h.
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);
typedef const char* (*lua_Reader)(lua_State* L, void* ud, size_t* sz);

class cIJBLua5;

constexpr uint32_t kJBIID_cIJBLua5 = 0xEB2810F1;
constexpr uint32_t kJBCLSID_cJBLua5 = 0x2B2810F7;
constexpr uint32_t kJBIID_cIJBLua5MainState = 0x6B2811A6;

// Told of every failed load or call: kind is the Lua status (1 to 5).
using JBLua5ErrorCallback = void (*)(cIJBLua5* lua, int32_t kind, const char* message);

// The owner of a Lua universe: it creates the main state and its threads and
// holds the universe's error callback.
class cIJBLua5MainState : public cIJBUnknown {
public:
    virtual cIJBLua5* GetLua() = 0;
    virtual bool Init(uint32_t libraryFlags) = 0;
    virtual bool Shutdown() = 0;
    virtual int32_t CreateThread(cIJBLua5** out, uint32_t flags, uint32_t wrapperClassId) = 0;
    virtual bool DestroyThread(int32_t id) = 0;
    virtual bool ResumeThread(int32_t id, int32_t nargs, int32_t* outCount) = 0;
    virtual cIJBLua5* GetThread(int32_t id) = 0;
    virtual int32_t GetGCCount() = 0;
    virtual int32_t GetGCThreshold() = 0;
    virtual void SetGCThreshold(int32_t kilobytes) = 0;
    virtual void SetErrorCallback(JBLua5ErrorCallback callback, bool useDefault) = 0;
    virtual JBLua5ErrorCallback GetErrorCallback() = 0;

protected:
    ~cIJBLua5MainState() = default;
};

// Stack indexes are Lua's own: negative counts from the top, and the
// pseudo-indices are those of the linked Lua (take them from UpvalueIndex,
// PushRegistry and PushGlobals, never from literal numbers).
class cIJBLua5 : public cIJBUnknown {
public:
    virtual cIJBLua5MainState* GetOwner() = 0;
    virtual lua_State* GetState() = 0;
    virtual void* GetContext() = 0;
    virtual void SetContext(void* context) = 0;
    virtual bool Attach(cIJBLua5MainState* owner, lua_State* L, int32_t threadId) = 0;
    virtual bool Detach() = 0;
    virtual void Yield(int32_t nresults) = 0;
    virtual int32_t GetThreadId() = 0;
    virtual bool IsValid() = 0;
    virtual bool DestroyThread() = 0;
    virtual int32_t GetThreadStatus() = 0;
    virtual int32_t GetTop() = 0;
    virtual void SetTop(int32_t i) = 0;
    virtual void PushValue(int32_t i) = 0;
    virtual void Remove(int32_t i) = 0;
    virtual void Insert(int32_t i) = 0;
    virtual void Pop(int32_t n) = 0;
    virtual void Replace(int32_t i) = 0;
    virtual void XMove(lua_State* to, int32_t n) = 0;
    virtual bool CheckStack(int32_t n) = 0;
    virtual int32_t AbsIndex(int32_t i) = 0;
    virtual int32_t Type(int32_t i) = 0;
    virtual const char* TypeName(int32_t type) = 0;
    virtual bool IsNumber(int32_t i) = 0;
    virtual bool IsString(int32_t i) = 0;
    virtual bool IsCFunction(int32_t i) = 0;
    virtual bool IsFunction(int32_t i) = 0;
    virtual bool IsTable(int32_t i) = 0;
    virtual bool IsUserData(int32_t i) = 0;
    virtual bool IsLightUserData(int32_t i) = 0;
    virtual bool IsBoolean(int32_t i) = 0;
    virtual bool IsNil(int32_t i) = 0;
    virtual bool IsNone(int32_t i) = 0;
    virtual bool IsNoneOrNil(int32_t i) = 0;
    virtual bool Equal(int32_t i, int32_t j) = 0;
    virtual bool RawEqual(int32_t i, int32_t j) = 0;
    virtual bool LessThan(int32_t i, int32_t j) = 0;
    virtual int32_t ToInteger(int32_t i) = 0;
    virtual int32_t ToNumber(int32_t i) = 0;
    virtual double ToDouble(int32_t i) = 0;
    virtual bool ToBoolean(int32_t i) = 0;
    virtual const char* ToString(int32_t i) = 0;
    virtual size_t StrLen(int32_t i) = 0;
    virtual lua_CFunction ToCFunction(int32_t i) = 0;
    virtual void* ToUserData(int32_t i) = 0;
    virtual lua_State* ToThread(int32_t i) = 0;
    virtual const void* ToPointer(int32_t i) = 0;
    virtual void PushNil() = 0;
    virtual void PushNumber(double n) = 0;
    virtual void PushLString(const char* s, size_t len) = 0;
    virtual void PushString(const char* s) = 0;
    virtual void PushCClosure(lua_CFunction fn, int32_t n) = 0;
    virtual void PushBoolean(bool b) = 0;
    virtual void PushLightUserData(void* p) = 0;
    virtual void* NewUserData(size_t size) = 0;
    virtual void NewTable() = 0;
    virtual void GetTable(int32_t i) = 0;
    virtual void RawGet(int32_t i) = 0;
    virtual void RawGetI(int32_t i, int32_t n) = 0;
    virtual void GetFenv(int32_t i) = 0;
    virtual int32_t GetMetatable(int32_t i) = 0;
    virtual void PushRegistry() = 0;
    virtual void PushGlobals() = 0;
    virtual void SetTable(int32_t i) = 0;
    virtual void RawSet(int32_t i) = 0;
    virtual void RawSetI(int32_t i, int32_t n) = 0;
    virtual void SetFenv(int32_t i) = 0;
    virtual void SetMetatable(int32_t i) = 0;
    virtual void Call(int32_t nargs, int32_t nresults) = 0;
    virtual int32_t PCall(int32_t nargs, int32_t nresults, int32_t errfunc, bool popError) = 0;
    virtual int32_t DoFile(const char* path) = 0;
    virtual int32_t DoString(const char* text) = 0;
    virtual int32_t DoBuffer(const char* data, size_t size, const char* name) = 0;
    virtual int32_t Load(lua_Reader reader, void* data, const char* name) = 0;
    virtual int32_t LoadFile(const char* path) = 0;
    virtual int32_t LoadString(const char* text) = 0;
    virtual int32_t LoadBuffer(const char* data, size_t size, const char* name) = 0;
    // The static scan of the globals a function reads and writes is not
    // offered yet: the slot is kept so that later entries keep their places.
    virtual bool GetFunctionGlobals(int32_t i, void* out) = 0;
    // Raises a script error whose message is the position of the calling
    // script code followed by message, verbatim. Never returns.
    [[noreturn]] virtual void Error(const char* message) = 0;
    virtual int32_t Next(int32_t i) = 0;
    virtual void Concat(int32_t n) = 0;
    virtual void RegisterFunction(lua_CFunction fn, const char* name) = 0;
    virtual int32_t UpvalueIndex(int32_t n) = 0;
    virtual void SetGlobal(const char* name) = 0;
    virtual void GetGlobal(const char* name) = 0;
    virtual int32_t Ref() = 0;
    virtual void GetRef(int32_t ref) = 0;
    virtual void Unref(int32_t ref) = 0;

protected:
    ~cIJBLua5() = default;
};

// Creates a detached wrapper with one reference held by the caller.
bool JBLua5Create(cIJBLua5** out);

// The wrapper attached to L, or null (not AddRef'd).
cIJBLua5* JBLua5FromState(lua_State* L);
