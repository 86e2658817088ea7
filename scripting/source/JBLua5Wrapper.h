#pragma once
// Inside the scripting library: the wrapper class, the record of a Lua
// universe, and the helpers every part of the bridge shares.

#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>

#include "framework/kernel/h/JBException.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKRandom.h"
#include "framework/system/h/XKSysInfo.h"
#include "scripting/h/JBLua5.h"

class cJBLua5ThreadManager;

// Scripts and the program agree on double precision: when the x87 unit was
// left at single precision, every call into Lua switches it to double for
// its duration. Nests, and costs one control-word read otherwise.
class cJBLua5FPUGuard {
public:
    cJBLua5FPUGuard() : mSwitched(GetFPUPrecision() == 0) {
        if (mSwitched)
            SetFPUPrecision(1);
    }
    ~cJBLua5FPUGuard() {
        if (mSwitched)
            SetFPUPrecision(0);
    }
    cJBLua5FPUGuard(const cJBLua5FPUGuard&) = delete;
    cJBLua5FPUGuard& operator=(const cJBLua5FPUGuard&) = delete;

private:
    bool mSwitched;
};

// The body of a native function the bridge registers, under the precision
// guard and the exception guard.
template <class Body>
int JBLua5Bridge(lua_State* L, Body&& body) {
    cJBLua5FPUGuard fpu;
    return JBLua5Guard(L, body);
}

// As JBLua5GuardCall, for the few functions that must run even once their
// run has ended: collectors, which give back what scripts held, and the
// alert function, which reports.
int JBLua5GuardCallAlways(lua_State* L, int (*call)(void* body), void* body);
template <class Body>
int JBLua5BridgeAlways(lua_State* L, Body&& body) {
    cJBLua5FPUGuard fpu;
    return JBLua5GuardCallAlways(
        L, [](void* b) -> int { return (*static_cast<decltype(&body)>(b))(); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

// The run in progress: an outermost call into scripts with everything it
// calls. depth counts the nested entries; an ended run raises at every
// instruction and at the entry of every native function of ours until its
// outermost entry returns.
struct sJBLua5Run {
    int32_t depth = 0;
    uint64_t used = 0;
    // Allocated bytes not yet worth a unit.
    uint32_t growthRest = 0;
    // Real monotonic time of the first budget check; 0 before it.
    uint64_t startNs = 0;
    bool ended = false;
    // The hooks of the universe's states fire at every instruction.
    bool slowHooks = false;
    std::string endReason;
};

// Everything a universe shares across its states, handed back by Lua from
// any of them (it is the allocator's user data). It lives until lua_close
// has returned: collectors of bound objects still find their wrappers.
struct sJBLua5Universe {
    lua_State* mainState = nullptr;
    cIJBLua5MainState* owner = nullptr;
    cJBLua5ThreadManager* manager = nullptr;
    // The wrapper of each state (one reference each, held by the manager's
    // rules); the main state's apart, so that its look-up needs no hash.
    cIJBLua5* mainSlot = nullptr;
    std::unordered_map<lua_State*, cIJBLua5*> slots;
    std::exception_ptr pending;
    // Set by the panic handler: the universe took an error nobody caught.
    bool unusable = false;
    // The collector threshold of the old interface, in kilobytes; once the
    // bytes in use reach it a full collection is due.
    size_t bytes = 0;
    size_t thresholdBytes = SIZE_MAX;
    int32_t thresholdKB = INT32_MAX;
    bool collectionDue = false;
    // Registry reference of the string "_TRACEBACK".
    int tracebackKey = -2;
    sJBLua5Limits limits;
    sJBLua5Run run;
    // The scripts' own random numbers, so that they neither read nor move
    // the process's generator, and repeat under the virtual clock.
    cXKTwisterRandom random{-1};
};

// The universe L belongs to; null for a state that no universe made.
sJBLua5Universe* JBLua5UniverseOf(lua_State* L);
// The allocator every universe state is made with.
void* JBLua5UniverseAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
// The wrapper in L's slot, or null. The slot's reference is the caller's
// business.
cIJBLua5* JBLua5GetSlot(sJBLua5Universe* universe, lua_State* L);
void JBLua5SetSlot(sJBLua5Universe* universe, lua_State* L, cIJBLua5* wrapper);
// Runs the full collection that the threshold made due.
void JBLua5CollectIfDue(lua_State* L, sJBLua5Universe* universe);

// Lua's statuses as ours; a foreign exception that reached Lua (status -1 of
// the C++ build) is a fault of the program and logged.
int32_t JBLua5Status(int status);
// Tells the owner's error callback, when there is one.
void JBLua5ReportError(cIJBLua5* lua, int32_t kind, const char* message);
// Runs fn(L, data) in lua_cpcall. On failure the status, with the message
// taken off the stack into message.
int32_t JBLua5RunProtected(lua_State* L, void (*fn)(lua_State*, void*), void* data, std::string& message);
// Pushes a formatted message (the number is the only argument).
void JBLua5PushMessage(lua_State* L, const char* format, int32_t number);

// The exception a universe's panic raises.
class cJBLua5Panic final : public cIJBExceptionBase {
public:
    explicit cJBLua5Panic(std::string message) : mMessage(std::move(message)) {}
    const char* GetMessage() const override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

// The tag functions of the old interface, called by the wrapper's tag
// operations.
int JBLua5TagFn(lua_State* L);
int JBLua5SetTagFn(lua_State* L);
int JBLua5GetTagMethodFn(lua_State* L);
int JBLua5SetTagMethodFn(lua_State* L);
int JBLua5NewTagFn(lua_State* L);
int JBLua5CopyTagMethodsFn(lua_State* L);

// Reads a function's dump (the linked Lua's binary chunk layout). Appends
// nothing and answers false on any mismatch.
bool JBLua5ScanFunctionDump(const char* data, size_t size, cJBLua5GlobalRefs& out);

// The wrapper of one state. Classes derived from it keep one reference count
// and one identity; the main-state object is one of them.
class cJBLua5 : public cIJBLua5, public cJBHeapObject {
public:
    cJBLua5() = default;
    virtual ~cJBLua5();
    cJBLua5(const cJBLua5&) = delete;
    cJBLua5& operator=(const cJBLua5&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    cIJBLua5MainState* GetOwner() override;
    lua_State* GetState() override;
    void* GetContext() override;
    void SetContext(void* context) override;
    bool Attach(cIJBLua5MainState* owner, lua_State* L, int32_t threadId) override;
    bool Detach() override;
    void Yield(int32_t nresults) override;
    int32_t GetThreadId() override;
    bool IsValid() override;
    bool DestroyThread() override;
    int32_t GetThreadStatus() override;
    int32_t GetTop() override;
    void SetTop(int32_t i) override;
    void PushValue(int32_t i) override;
    void Remove(int32_t i) override;
    void Insert(int32_t i) override;
    void Pop(int32_t n) override;
    void Replace(int32_t i) override;
    void XMove(lua_State* to, int32_t n) override;
    bool CheckStack(int32_t n) override;
    int32_t AbsIndex(int32_t i) override;
    int32_t Type(int32_t i) override;
    const char* TypeName(int32_t type) override;
    bool IsNumber(int32_t i) override;
    bool IsString(int32_t i) override;
    bool IsCFunction(int32_t i) override;
    bool IsFunction(int32_t i) override;
    bool IsTable(int32_t i) override;
    bool IsUserData(int32_t i) override;
    bool IsLightUserData(int32_t i) override;
    bool IsBoolean(int32_t i) override;
    bool IsNil(int32_t i) override;
    bool IsNone(int32_t i) override;
    bool IsNoneOrNil(int32_t i) override;
    bool Equal(int32_t i, int32_t j) override;
    bool RawEqual(int32_t i, int32_t j) override;
    bool LessThan(int32_t i, int32_t j) override;
    int32_t ToInteger(int32_t i) override;
    int32_t ToNumber(int32_t i) override;
    double ToDouble(int32_t i) override;
    bool ToBoolean(int32_t i) override;
    const char* ToString(int32_t i) override;
    size_t StrLen(int32_t i) override;
    lua_CFunction ToCFunction(int32_t i) override;
    void* ToUserData(int32_t i) override;
    lua_State* ToThread(int32_t i) override;
    const void* ToPointer(int32_t i) override;
    void PushNil() override;
    void PushNumber(double n) override;
    void PushLString(const char* s, size_t len) override;
    void PushString(const char* s) override;
    void PushCClosure(lua_CFunction fn, int32_t n) override;
    void PushBoolean(bool b) override;
    void PushLightUserData(void* p) override;
    void* NewUserData(size_t size) override;
    void NewTable() override;
    void GetTable(int32_t i) override;
    void RawGet(int32_t i) override;
    void RawGetI(int32_t i, int32_t n) override;
    void GetFenv(int32_t i) override;
    int32_t GetMetatable(int32_t i) override;
    void PushRegistry() override;
    void PushGlobals() override;
    void SetTable(int32_t i) override;
    void RawSet(int32_t i) override;
    void RawSetI(int32_t i, int32_t n) override;
    void SetFenv(int32_t i) override;
    void SetMetatable(int32_t i) override;
    void Call(int32_t nargs, int32_t nresults) override;
    int32_t PCall(int32_t nargs, int32_t nresults, int32_t errfunc, bool popError) override;
    int32_t DoFile(const char* path) override;
    int32_t DoString(const char* text) override;
    int32_t DoBuffer(const char* data, size_t size, const char* name) override;
    int32_t Load(lua_Reader reader, void* data, const char* name) override;
    int32_t LoadFile(const char* path) override;
    int32_t LoadString(const char* text) override;
    int32_t LoadBuffer(const char* data, size_t size, const char* name) override;
    bool GetFunctionGlobals(int32_t i, cJBLua5GlobalRefs& out) override;
    [[noreturn]] void Error(const char* message) override;
    int32_t Next(int32_t i) override;
    void Concat(int32_t n) override;
    void RegisterFunction(lua_CFunction fn, const char* name) override;
    int32_t UpvalueIndex(int32_t n) override;
    void SetGlobal(const char* name) override;
    void GetGlobal(const char* name) override;
    int32_t Ref() override;
    void GetRef(int32_t ref) override;
    void Unref(int32_t ref) override;
    int32_t GetTag(int32_t i) override;
    void GetTagMethod(int32_t tag, const char* event) override;
    void SetTagMethod(int32_t tag, const char* event) override;
    int32_t NewTag() override;
    void SetTag(int32_t tag) override;
    int32_t CopyTagMethods(int32_t to, int32_t from) override;
    int32_t NewTagFrom(int32_t from) override;
    void PushTaggedPointer(void* p, int32_t tag) override;
    void* ToBoxedPointer(int32_t i) override;

protected:
    // Keeps counting from deleting the object while its destructor runs.
    void PinForDestruction() { mRefCount = 0x40000000; }

private:
    int32_t DoLoaded(int loaded);
    int32_t RefuseNested(int32_t popped, bool leaveMessage);
    int32_t LoadReport(int loaded);
    void Unmap();

    uint32_t mRefCount = 0;
    int32_t mThreadId = -1;
    lua_State* mState = nullptr;
    cIJBLua5MainState* mOwner = nullptr;
    void* mContext = nullptr;
    sJBLua5Universe* mUniverse = nullptr;
};
