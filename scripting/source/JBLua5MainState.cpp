// A Lua universe: the main state with the libraries a host asks for, the
// thread manager, the error callback with its default report, the old
// collector threshold, and the optional debug server.

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBString.h"
#include "scripting/h/JBLua5DebugServer.h"
#include "scripting/source/JBLua5MainState.h"
#include "scripting/source/JBLua5Sandbox.h"
#include "scripting/source/JBLua5ThreadManager.h"
#include "scripting/source/JBLua5Wrapper.h"

namespace {

void DefaultReport(cIJBLua5* lua, int32_t kind, const char* message) {
    cXKString text;
    JBLua5FormatDefaultReport(lua, kind, message, text);
    // The report carries script text: never a format.
    cXKDebugMessage(5, __FILE__, __LINE__).Printf("%s", text.CStr());
}

// An error raised where no protected call catches it. Lua would end the
// process after this returns; the universe is marked unusable instead and
// the host gets a framework exception.
int Panic(lua_State* L) {
    if (sJBLua5Universe* universe = JBLua5UniverseOf(L))
        universe->unusable = true;
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "unknown error";
    std::string text = "cJBLua5MainState: a script error was raised outside any protected call: ";
    text += message;
    cXKDebugMessage(3, __FILE__, __LINE__).Printf("%s\n", text.c_str());
    throw cJBLua5Panic(std::move(text));
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

class cJBLua5MainState final : public cIJBLua5MainState, public cJBLua5 {
public:
    ~cJBLua5MainState() override {
        if (mRecord) {
            // Unreachable while the universe holds its references to this
            // object; a miscounted one still closes its state, and the
            // releases of the close must not delete it a second time.
            PinForDestruction();
            Shutdown();
        }
        if (mDebugServer)
            mDebugServer->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBLua5MainState)
            *out = static_cast<cIJBLua5MainState*>(this);
        else if (iid == kJBIID_cIJBLua5)
            *out = static_cast<cIJBLua5*>(this);
        else if (iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIJBUnknown*>(static_cast<cIJBLua5MainState*>(this));
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBLua5::AddRef(); }
    uint32_t Release() override { return cJBLua5::Release(); }

    using cJBLua5::DestroyThread;
    cIJBLua5* GetLua() override { return this; }
    bool Init(uint32_t libraryFlags) override;
    bool Shutdown() override;
    int32_t CreateThread(cIJBLua5** out, uint32_t flags, uint32_t wrapperClassId) override;
    bool DestroyThread(int32_t id) override;
    bool ResumeThread(int32_t id, int32_t nargs, int32_t* outCount) override;
    cIJBLua5* GetThread(int32_t id) override { return mRecord ? mThreads.GetWrapper(id) : nullptr; }
    int32_t GetGCCount() override;
    int32_t GetGCThreshold() override;
    void SetGCThreshold(int32_t kilobytes) override;
    void SetErrorCallback(JBLua5ErrorCallback callback, bool useDefault) override {
        mCallback = callback ? callback : useDefault ? &DefaultReport : nullptr;
    }
    JBLua5ErrorCallback GetErrorCallback() override { return mCallback; }
    bool StartDebugServer(int32_t option, const char* library) override;
    bool StopDebugServer() override;
    cIJBLua5DebugServer* GetDebugServer() override { return mDebugServer; }
    void UpdateDebugServer() override {
        if (mDebugServer)
            mDebugServer->Update();
    }
    std::exception_ptr TakePendingException() override {
        if (!mRecord)
            return nullptr;
        std::exception_ptr pending;
        pending.swap(mRecord->pending);
        return pending;
    }
    void SetLimits(const sJBLua5Limits& limits) override {
        mLimits = limits;
        if (mRecord)
            mRecord->limits = limits;
    }
    sJBLua5Limits GetLimits() override { return mLimits; }

private:
    struct sOpening {
        cJBLua5MainState* self;
        uint32_t flags;
        bool registered;
    };
    static void Open(lua_State* L, void* data);
    void CloseUniverse();
    lua_State* Main() const { return mRecord ? mRecord->mainState : nullptr; }

    cIJBLua5DebugServer* mDebugServer = nullptr;
    cJBLua5ThreadManager mThreads;
    JBLua5ErrorCallback mCallback = &DefaultReport;
    sJBLua5Limits mLimits;
    std::unique_ptr<sJBLua5Universe> mRecord;
};

// Runs inside one protected call: a memory error while opening is a failed
// Init, not a panic.
void cJBLua5MainState::Open(lua_State* L, void* data) {
    auto* opening = static_cast<sOpening*>(data);
    cJBLua5MainState* self = opening->self;
    if (!self->mThreads.RegisterMainThread(self, L))
        return;
    opening->registered = true;
    lua_pushliteral(L, "_TRACEBACK");
    self->mRecord->tracebackKey = luaL_ref(L, LUA_REGISTRYINDEX);

    const uint32_t flags = opening->flags;
    OpenLibrary(L, luaopen_base, "");
    if (flags & kJBLua5LibString)
        OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    if (flags & kJBLua5LibMath)
        OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    if (flags & kJBLua5LibDebug) {
        OpenLibrary(L, luaopen_debug, LUA_DBLIBNAME);
        // The error handler of protected calls; it stays when a host removes
        // the debug table from scripts.
        lua_getglobal(L, LUA_DBLIBNAME);
        lua_getfield(L, -1, "traceback");
        lua_setglobal(L, "_TRACEBACK");
        lua_pop(L, 1);
    }
    if (flags & kJBLua5LibTable)
        OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    cJBLua5ThreadManager::InstallCoroutineLibrary(L);
    JBLua5InstallSandbox(L, flags);
}

bool cJBLua5MainState::Init(uint32_t libraryFlags) {
    cJBLua5FPUGuard fpu;
    if (mRecord)
        return false;
    if (libraryFlags & kJBLua5LibIO) {
        cXKDebugMessage(3, __FILE__, __LINE__)
            .Printf("cJBLua5MainState::Init: the io and os libraries are not available to scripts.\n");
        return false;
    }
    auto universe = std::make_unique<sJBLua5Universe>();
    universe->limits = mLimits;
    universe->owner = this;
    universe->manager = &mThreads;
    lua_State* L = lua_newstate(&JBLua5UniverseAlloc, universe.get());
    if (!L)
        return false;
    universe->mainState = L;
    lua_atpanic(L, &Panic);
    mRecord = std::move(universe);
    mThreads.SetUniverse(mRecord.get());

    sOpening opening{this, libraryFlags, false};
    std::string message;
    const int32_t status = JBLua5RunProtected(L, &Open, &opening, message);
    if (status != 0 || !opening.registered) {
        if (status != 0 && mCallback)
            mCallback(this, status, message.c_str());
        CloseUniverse();
        return false;
    }
    if (libraryFlags & kJBLua5LibCompat4)
        JBLua5ReportError(this, 1, "Lua 4 compatibility script is not available");
    lua_settop(L, 0);
    // As after a collection: the next full one when the use has doubled.
    SetGCThreshold(0);
    return true;
}

void cJBLua5MainState::CloseUniverse() {
    // The manager holds every wrapper across the close: collectors of bound
    // objects run inside lua_close and still find their wrappers.
    mThreads.BeginClose();
    lua_close(mRecord->mainState);
    mThreads.EndClose();
    if (cJBLua5::GetState())
        cJBLua5::Detach();
    mThreads.SetUniverse(nullptr);
    mRecord.reset();
}

bool cJBLua5MainState::Shutdown() {
    cJBLua5FPUGuard fpu;
    if (!mRecord)
        return true;
    // Closing the state under a running script would pull its stack away.
    if (mRecord->run.depth > 0) {
        cXKDebugMessage(3, __FILE__, __LINE__)
            .Printf("cJBLua5MainState::Shutdown: refused while a script runs.\n");
        return false;
    }
    if (mDebugServer)
        StopDebugServer();
    CloseUniverse();
    return true;
}

int32_t cJBLua5MainState::CreateThread(cIJBLua5** out, uint32_t flags, uint32_t wrapperClassId) {
    cJBLua5FPUGuard fpu;
    if (out)
        *out = nullptr;
    if (!mRecord)
        return -1;
    const int32_t id = mThreads.CreateThread(Main(), flags, wrapperClassId);
    if (id >= 0 && out) {
        *out = mThreads.GetWrapper(id);
        if (*out)
            (*out)->AddRef();
    }
    return id;
}

bool cJBLua5MainState::DestroyThread(int32_t id) {
    cJBLua5FPUGuard fpu;
    return mRecord && mThreads.DestroyThread(Main(), id);
}

bool cJBLua5MainState::ResumeThread(int32_t id, int32_t nargs, int32_t* outCount) {
    cJBLua5FPUGuard fpu;
    if (!mRecord) {
        if (outCount)
            *outCount = 0;
        return false;
    }
    lua_State* L = Main();
    const int32_t base = lua_gettop(L) - std::max(0, std::min(nargs, lua_gettop(L)));
    cJBLua5RunScope run(mRecord.get());
    int32_t status = 1;
    if (run.TooDeep()) {
        lua_settop(L, base);
        lua_pushstring(L, kJBLua5NestingText);
    } else {
        status = mThreads.ResumeThread(L, id, nargs);
    }
    if (status != 0 && mCallback) {
        const int type = lua_type(L, -1);
        const char* text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "<unknown description>";
        mCallback(mThreads.GetWrapper(id), status, text);
    }
    if (outCount)
        *outCount = lua_gettop(L) - base;
    else
        lua_settop(L, base);
    return status == 0;
}

int32_t cJBLua5MainState::GetGCCount() {
    cJBLua5FPUGuard fpu;
    return mRecord ? lua_gc(Main(), LUA_GCCOUNT, 0) : 0;
}

int32_t cJBLua5MainState::GetGCThreshold() {
    cJBLua5FPUGuard fpu;
    return mRecord ? mRecord->thresholdKB : 0;
}

void cJBLua5MainState::SetGCThreshold(int32_t kilobytes) {
    cJBLua5FPUGuard fpu;
    if (!mRecord)
        return;
    // The linked Lua's own incremental collector keeps running; this adds a
    // full collection whenever the use reaches the threshold, which then
    // becomes twice the use.
    JBLua5SetThreshold(Main(), mRecord.get(), kilobytes);
}

bool cJBLua5MainState::StartDebugServer(int32_t option, const char* library) {
    if (!mDebugServer) {
        cIJBCOM* com = GetCOM();
        if (!com)
            return false;
        void* out = nullptr;
        // The library is asked for only when no one offers the class yet.
        if (!com->GetClassObject(kJBCLSID_cJBLua5DebugServer, kJBIID_cIJBLua5DebugServer, &out)) {
            const char* name = library && *library ? library : kJBLua5DebugServerLibrary;
            if (!com->AddLibrary(cXKString(name)) ||
                !com->GetClassObject(kJBCLSID_cJBLua5DebugServer, kJBIID_cIJBLua5DebugServer, &out))
                return false;
        }
        mDebugServer = static_cast<cIJBLua5DebugServer*>(out);
        if (!mDebugServer->Init(this, JBLua5GetAllocator()))
            return false;
        if (mRecord) {
            mDebugServer->OnMainState(GetLua(), option);
            for (int32_t id : mThreads.GetIds()) {
                if (id == 0)
                    continue;
                const int32_t parent = mThreads.GetParentId(id);
                mDebugServer->OnNewThread(mThreads.GetWrapper(id), parent >= 0 ? mThreads.GetWrapper(parent) : nullptr);
            }
        }
    }
    return mDebugServer->GetOwner() == static_cast<cIJBLua5MainState*>(this);
}

bool cJBLua5MainState::StopDebugServer() {
    if (!mDebugServer || mDebugServer->GetOwner() != static_cast<cIJBLua5MainState*>(this))
        return false;
    mDebugServer->Shutdown();
    mDebugServer->Release();
    mDebugServer = nullptr;
    return true;
}

}  // namespace

bool JBLua5CreateMainState(uint32_t iid, void** out) {
    auto* state = new cJBLua5MainState;
    state->AddRef();
    const bool ok = state->QueryInterface(iid, out);
    state->Release();
    return ok;
}

bool JBLua5CreateWrapper(uint32_t iid, void** out) {
    cIJBLua5* lua = nullptr;
    JBLua5Create(&lua);
    const bool ok = lua->QueryInterface(iid, out);
    lua->Release();
    return ok;
}

void JBLua5FormatDefaultReport(cIJBLua5* lua, int32_t kind, const char* message, cIJBString& out) {
    static const char* const kKinds[] = {"Run-time\n", "File-related\n", "Syntax\n", "Allocation\n"};
    const std::string rule(91, '=');
    std::string text = "JBLua5 script error !\n\n  Thread ID :\t";
    if (lua)
        text += std::to_string(lua->GetThreadId()) + "\n";
    else
        text += "Unknown\n";
    text += " Error Type :\t";
    text += kind >= 1 && kind <= 4 ? kKinds[kind - 1] : "Unknown\n";
    text += "\n" + rule + "\n";
    text += message ? message : "";
    text += "\n" + rule + "\n\n";
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}
