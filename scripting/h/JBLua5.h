#pragma once
// The one door through which program code talks to a Lua state: a
// reference-counted wrapper around one lua_State, one operation per entry of
// the Lua C API plus a few conveniences (global registration, registry
// references, loading with error reports, the globals a function uses and
// the old tag interface), and the Lua universe that owns the states.
//
// Statuses of loads and calls keep their long-standing numbers everywhere:
// 0 success, 1 run-time error, 2 file error, 3 syntax error, 4 memory error,
// 5 error in the error handler.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "framework/kernel/h/JBUnknown.h"

// Every universe runs its scripts in a sandbox: no files, processes or
// binary chunks, a memory cap, a run budget, a nesting cap, and library
// functions whose native work is bounded and charged (see sJBLua5Limits).
//
// The Lua C API's own types, declared identically so that users of the
// wrapper need not include lua.h.
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);
typedef const char* (*lua_Reader)(lua_State* L, void* ud, size_t* sz);

class cIJBLua5;
class cIJBLua5DebugServer;
class cIJBString;
class cJBLua5GlobalRefs;

constexpr uint32_t kJBIID_cIJBLua5 = 0xEB2810F1;
constexpr uint32_t kJBCLSID_cJBLua5 = 0x2B2810F7;
constexpr uint32_t kJBIID_cIJBLua5MainState = 0x6B2811A6;
constexpr uint32_t kJBCLSID_cJBLua5MainState = 0x4B2811AA;

// Library flags of cIJBLua5MainState::Init. The base library and the thread
// functions of the "coroutine" table are always there.
constexpr uint32_t kJBLua5LibIO = 0x02;  // refused: scripts get no files or processes
constexpr uint32_t kJBLua5LibString = 0x04;
constexpr uint32_t kJBLua5LibMath = 0x08;
constexpr uint32_t kJBLua5LibDebug = 0x10;  // also sets the global "_TRACEBACK"
constexpr uint32_t kJBLua5LibTable = 0x20;
constexpr uint32_t kJBLua5LibCompat4 = 0x40;

// Thread flags of CreateThread.
constexpr uint32_t kJBLua5ThreadLingering = 0x1;     // stays, dead, after its end
constexpr uint32_t kJBLua5ThreadParented = 0x10;     // destroyed with its creator
constexpr uint32_t kJBLua5ThreadParentResume = 0x100;  // only its parent resumes it

// Thread statuses.
constexpr int32_t kJBLua5ThreadInvalid = -1;
constexpr int32_t kJBLua5ThreadDead = 0;
constexpr int32_t kJBLua5ThreadSuspended = 1;
constexpr int32_t kJBLua5ThreadRunning = 2;

// What one universe may spend. A run is an outermost call into scripts
// (PCall, Call, the Do forms, the tag operations, the universe's
// ResumeThread); everything it calls belongs to it. The budget counts one
// unit per script instruction, one per 64 bytes allocated and the native
// work of the library functions; the time is real elapsed time, the
// backstop for work the budget cannot see. A spent run raises
// kJBLua5BudgetText and stays ended until it returns.
struct sJBLua5Limits {
    uint64_t memoryBytes = 64ull << 20;
    uint64_t runBudget = 10000000;
    uint32_t runMilliseconds = 2000;
};
constexpr const char kJBLua5BudgetText[] = "script run budget exhausted";
constexpr const char kJBLua5NestingText[] = "script nesting too deep";
constexpr const char kJBLua5BinaryText[] = "binary chunks are not accepted";
// Nested runs a universe takes, and the threads it keeps at once besides its
// main thread.
constexpr int32_t kJBLua5MaxNesting = 32;
constexpr int32_t kJBLua5MaxThreads = 4096;

// Told of every failed load or call: kind is the status (1 to 5).
using JBLua5ErrorCallback = void (*)(cIJBLua5* lua, int32_t kind, const char* message);

// A Lua universe: the main state with its libraries, the threads by id, the
// error callback and the collector. Created through the component object
// (kJBCLSID_cJBLua5MainState). A running universe holds references to its
// own object, so its users call Shutdown before they drop theirs.
class cIJBLua5MainState : public cIJBUnknown {
public:
    // The main state's wrapper (not AddRef'd).
    virtual cIJBLua5* GetLua() = 0;
    // False when a universe runs already, for the io flag, or when the state
    // cannot be made.
    virtual bool Init(uint32_t libraryFlags) = 0;
    virtual bool Shutdown() = 0;
    // Makes a thread of the function on top of the main state's stack; the
    // wrapper (AddRef'd) goes to out when out is given. The id, or -1.
    virtual int32_t CreateThread(cIJBLua5** out, uint32_t flags, uint32_t wrapperClassId) = 0;
    virtual bool DestroyThread(int32_t id) = 0;
    // The top nargs values of the main state are the arguments. What the
    // resume left (results, yielded values or the message) stays on the main
    // state when outCount is given, which receives their number; else it is
    // popped. True when the thread finished or yielded.
    virtual bool ResumeThread(int32_t id, int32_t nargs, int32_t* outCount) = 0;
    // The wrapper of thread id (not AddRef'd), or null.
    virtual cIJBLua5* GetThread(int32_t id) = 0;
    // Kilobytes in use, and the count at which a full collection runs.
    virtual int32_t GetGCCount() = 0;
    virtual int32_t GetGCThreshold() = 0;
    // A negative threshold never collects on its own account.
    virtual void SetGCThreshold(int32_t kilobytes) = 0;
    // A null callback with useDefault gives the default report; a null one
    // without it silences the universe.
    virtual void SetErrorCallback(JBLua5ErrorCallback callback, bool useDefault) = 0;
    virtual JBLua5ErrorCallback GetErrorCallback() = 0;
    // Attaches the optional debug server (an outside component); false when
    // it is not installed or refuses.
    virtual bool StartDebugServer(int32_t option, const char* library) = 0;
    virtual bool StopDebugServer() = 0;
    virtual cIJBLua5DebugServer* GetDebugServer() = 0;
    virtual void UpdateDebugServer() = 0;
    // A framework exception that a native function raised as a script error
    // and that nobody has taken yet; null when there is none.
    virtual std::exception_ptr TakePendingException() = 0;
    // Apply to the running universe and to every later Init; they may change
    // between runs.
    virtual void SetLimits(const sJBLua5Limits& limits) = 0;
    virtual sJBLua5Limits GetLimits() = 0;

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
    // Call as `Yield(n); return -1;` from a native function.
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
    // JBLua5NumberToInt32 of the number at i.
    virtual int32_t ToInteger(int32_t i) = 0;
    virtual int32_t ToNumber(int32_t i) = 0;
    virtual double ToDouble(int32_t i) = 0;
    virtual bool ToBoolean(int32_t i) = 0;
    virtual const char* ToString(int32_t i) = 0;
    // The length of a string or number; 0 for anything else.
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
    // Only tables and full userdata take a metatable; for any other value
    // the metatable on top is dropped and nothing changes.
    virtual void SetMetatable(int32_t i) = 0;
    virtual void Call(int32_t nargs, int32_t nresults) = 0;
    // With errfunc 0 and an error callback, "_TRACEBACK" handles the error.
    // A failure is reported; popError pops its message.
    virtual int32_t PCall(int32_t nargs, int32_t nresults, int32_t errfunc, bool popError) = 0;
    // Load and run at once; every failure is reported as kind 1 and leaves
    // no message.
    virtual int32_t DoFile(const char* path) = 0;
    virtual int32_t DoString(const char* text) = 0;
    virtual int32_t DoBuffer(const char* data, size_t size, const char* name) = 0;
    virtual int32_t Load(lua_Reader reader, void* data, const char* name) = 0;
    // A failure is reported with its status; the message stays on the stack.
    virtual int32_t LoadFile(const char* path) = 0;
    virtual int32_t LoadString(const char* text) = 0;
    virtual int32_t LoadBuffer(const char* data, size_t size, const char* name) = 0;
    // Appends the global reads (kind 1) and writes (kind 2) of the script
    // function at i in code order, then for each nested function one entry
    // of kind 3 and its own entries. False, appending nothing, for anything
    // but a script function.
    virtual bool GetFunctionGlobals(int32_t i, cJBLua5GlobalRefs& out) = 0;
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
    // Tags: numbered metatables shared by the values that carry them, with
    // event names of the old interface mapped onto metamethods. -1 when the
    // value has no tag.
    virtual int32_t GetTag(int32_t i) = 0;
    // Leaves exactly one value: the method, or nil.
    virtual void GetTagMethod(int32_t tag, const char* event) = 0;
    // Consumes the function on top.
    virtual void SetTagMethod(int32_t tag, const char* event) = 0;
    // A new tag number (never reused in the process), or -1.
    virtual int32_t NewTag() = 0;
    // Gives the value on top the tag; the value stays on top.
    virtual void SetTag(int32_t tag) = 0;
    virtual int32_t CopyTagMethods(int32_t to, int32_t from) = 0;
    virtual int32_t NewTagFrom(int32_t from) = 0;
    // Pushes a full userdata holding p, with the tag.
    virtual void PushTaggedPointer(void* p, int32_t tag) = 0;
    // The pointer held by the full userdata at i; null for anything else.
    virtual void* ToBoxedPointer(int32_t i) = 0;

protected:
    ~cIJBLua5() = default;
};

// Creates a detached wrapper with one reference held by the caller.
bool JBLua5Create(cIJBLua5** out);

// The wrapper of L, or null (not AddRef'd).
cIJBLua5* JBLua5FromState(lua_State* L);

// A script number as a 32-bit integer: truncated toward zero, then the low
// 32 bits, so that ids and masks above 2^31 survive a trip through a number
// (4294967295 reads as -1). NaN, infinities and magnitudes of 2^63 or more
// give 0.
int32_t JBLua5NumberToInt32(double d);

// The universe's default report of a script error, composed into out.
void JBLua5FormatDefaultReport(cIJBLua5* lua, int32_t kind, const char* message, cIJBString& out);

// Runs fn(L, data) inside a protected call on lua's state; a failure is
// reported through the error callback. Registrations and globals of a host
// go through here: a memory error outside a protected call would end in the
// universe's panic.
int32_t JBLua5CallProtected(cIJBLua5* lua, void (*fn)(lua_State* L, void* data), void* data);

// Runs the body of a native function called by scripts (a callable taking
// nothing and returning the number of results). A framework exception or a
// standard exception leaving it becomes a script error with its message,
// raised once the exception is gone; a framework exception is also kept as
// the universe's pending exception. Script errors pass through.
int JBLua5GuardCall(lua_State* L, int (*call)(void* body), void* body);
template <class Body>
int JBLua5Guard(lua_State* L, Body&& body) {
    return JBLua5GuardCall(
        L, [](void* b) -> int { return (*static_cast<decltype(&body)>(b))(); },
        const_cast<void*>(static_cast<const void*>(&body)));
}
