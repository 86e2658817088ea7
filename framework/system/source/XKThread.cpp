#include "framework/system/h/XKThread.h"

#include <atomic>
#include <cstdio>

#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatNamedMutex.h"
#include "platform/h/PlatSync.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr int32_t kNoStoredLevel = 0x12345678;

// The framework's priority levels 0-6 as platform priorities.
constexpr int32_t kLevelPriority[] = {
    plat::kThreadPriorityIdle,        plat::kThreadPriorityLowest,  plat::kThreadPriorityBelowNormal,
    plat::kThreadPriorityNormal,      plat::kThreadPriorityAboveNormal, plat::kThreadPriorityHighest,
    plat::kThreadPriorityTimeCritical,
};

uint32_t MillisecondsRoundedUp(uint32_t microseconds) {
    return static_cast<uint32_t>((static_cast<uint64_t>(microseconds) + 999) / 1000);
}

void EmptyProcedure(std::uintptr_t) {}

}  // namespace

// Shared by the thread object and its running thread; whichever lets go last
// frees it, so the exit code survives the object.
struct cXKThread::State {
    std::atomic<uint32_t> exitCode{0};
    plat::Thread* handle = nullptr;  // counted; guarded by lock
    std::atomic<uint32_t> threadId{0};
    int32_t priorityLevel = kNoStoredLevel;  // guarded by lock
    cXKString name;                          // guarded by lock
    uint32_t count = 1;                      // guarded by lock
    cXKCriticalSection lock;
};

namespace {

using State = cXKThread::State;

struct StartRecord {
    XKThreadProcedure procedure;
    JBWord argument;
    cIXKRunnable* runnable;
    cXKThread* thread;
    State* state;
};

void ReleaseState(State* state) {
    state->lock.Lock();
    if (state->count > 1) {
        --state->count;
        state->lock.Unlock();
        return;
    }
    state->lock.Unlock();
    if (state->handle)
        state->handle->Release();
    delete state;
}

void FinishThread(State* state, uint32_t code) {
    state->exitCode.store(code, std::memory_order_relaxed);
    state->threadId.store(0, std::memory_order_relaxed);
    ReleaseState(state);
}

uint32_t ThreadEntry(std::uintptr_t parameter) {
    StartRecord* record = reinterpret_cast<StartRecord*>(parameter);
    const StartRecord start = *record;
    delete record;
    const uint32_t code = start.runnable ? start.runnable->Run(start.thread) : start.procedure(start.argument);
    FinishThread(start.state, code);
    return code;
}

// A counted reference to the handle, so that IsRunning on another thread
// cannot close it under the caller.
plat::Thread* AcquireHandle(State* state) {
    ScopedLock hold(state->lock);
    if (state->handle)
        state->handle->AddRef();
    return state->handle;
}

struct HandleRef {
    explicit HandleRef(State* state) : handle(AcquireHandle(state)) {}
    ~HandleRef() {
        if (handle)
            handle->Release();
    }
    HandleRef(const HandleRef&) = delete;
    HandleRef& operator=(const HandleRef&) = delete;
    plat::Thread* handle;
};

bool StartWith(cXKThread& thread, State* state, StartRecord* record) {
    ScopedLock hold(state->lock);
    if (thread.IsRunning()) {
        delete record;
        return false;
    }
    record->thread = &thread;
    record->state = state;
    ++state->count;
    // Started suspended, so the id is in place before the thread can clear it.
    plat::Thread* handle =
        plat::StartThread(ThreadEntry, reinterpret_cast<std::uintptr_t>(record), true);
    if (!handle) {
        --state->count;
        delete record;
        return false;
    }
    state->handle = handle;
    state->threadId.store(handle->Id(), std::memory_order_relaxed);
    // A name given before the start is worth having in debuggers too.
    if (state->name.Length() > 0)
        plat::SetThreadName(*handle, state->name.CStr());
    plat::ResumeThread(*handle);
    return true;
}

}  // namespace

cXKThread::cXKThread() : mState(new State) {}

cXKThread::~cXKThread() { ReleaseState(mState); }

int32_t cXKThread::Delete() {
    delete this;
    return 0;
}

bool cXKThread::StartRunnable(cIXKRunnable* runnable) {
    if (!runnable)
        return false;
    return StartWith(*this, mState, new StartRecord{nullptr, 0, runnable, nullptr, nullptr});
}

bool cXKThread::Start(XKThreadProcedure procedure, JBWord argument) {
    if (!procedure)
        return false;
    return StartWith(*this, mState, new StartRecord{procedure, argument, nullptr, nullptr, nullptr});
}

void cXKThread::ExitThread(uint32_t code) {
    // Ending whichever thread happens to call would take down a stranger.
    const uint32_t id = mState->threadId.load(std::memory_order_relaxed);
    if (id == 0 || id != plat::CurrentThreadId()) {
        std::fprintf(stderr, "cXKThread::ExitThread: Not called on the object's own thread; ignored.\n");
        return;
    }
    FinishThread(mState, code);  // may free the state and this object's view of it
    plat::ExitCurrentThread(code);
}

int32_t cXKThread::Suspend() {
    HandleRef ref(mState);
    return ref.handle ? plat::SuspendThread(*ref.handle) : -1;
}

int32_t cXKThread::Resume() {
    HandleRef ref(mState);
    return ref.handle ? plat::ResumeThread(*ref.handle) : -1;
}

uint32_t cXKThread::Sleep(uint32_t microseconds) {
    return plat::SleepEx(MillisecondsRoundedUp(microseconds), true);
}

bool cXKThread::QueueAPC() {
    HandleRef ref(mState);
    return ref.handle && plat::QueueAPC(*ref.handle, EmptyProcedure, 0);
}

int32_t cXKThread::Wait(uint32_t) {
    const uint32_t id = mState->threadId.load(std::memory_order_relaxed);
    if (id != 0 && id == plat::CurrentThreadId())
        return 0;  // a thread waiting for its own end would never wake
    HandleRef ref(mState);
    if (!ref.handle)
        return 0;
    return plat::WaitForSingle(*ref.handle, plat::kInfinite) == plat::kWaitObject0 ? 1 : 0;
}

int32_t cXKThread::GetPriority() {
    HandleRef ref(mState);
    if (ref.handle) {
        const int32_t priority = plat::GetThreadPriority(*ref.handle);
        for (int32_t level = 0; level < 7; ++level)
            if (kLevelPriority[level] == priority)
                return level;
        return kXKThreadPriorityNormal;
    }
    ScopedLock hold(mState->lock);
    return mState->priorityLevel == kNoStoredLevel ? kXKThreadPriorityNormal : mState->priorityLevel;
}

bool cXKThread::SetPriority(int32_t level) {
    if (level < 0 || level > 6)
        return false;
    HandleRef ref(mState);
    if (ref.handle)
        return plat::SetThreadPriority(*ref.handle, kLevelPriority[level]);
    ScopedLock hold(mState->lock);
    mState->priorityLevel = level;
    return true;
}

bool cXKThread::IsRunning() {
    ScopedLock hold(mState->lock);
    if (!mState->handle)
        return false;
    if (!mState->handle->HasEnded())
        return true;
    mState->handle->Release();
    mState->handle = nullptr;
    return false;
}

bool cXKThread::SetName(const char* name) {
    ScopedLock hold(mState->lock);
    mState->name.SetCStr(name ? name : "");
    if (!mState->handle || mState->threadId.load(std::memory_order_relaxed) == 0)
        return false;
    return plat::SetThreadName(*mState->handle, mState->name.CStr());
}

bool cXKThread::GetExitCode(uint32_t& out) {
    out = mState->exitCode.load(std::memory_order_relaxed);
    return !IsRunning();
}

bool cXKThread::GetThreadID(uint32_t& out) {
    out = mState->threadId.load(std::memory_order_relaxed);
    return IsRunning();
}

bool cXKThread::GetHandle(plat::Thread*& out) {
    ScopedLock hold(mState->lock);
    out = mState->handle;
    return true;
}

struct cXKEvent::Record {
    explicit Record(bool manual) : event(manual, false), manualReset(manual) {}
    plat::Event event;
    bool manualReset;
};

cXKEvent::cXKEvent(bool manualReset) : mRecord(new Record(manualReset)) {}

cXKEvent::~cXKEvent() { delete mRecord; }

int32_t cXKEvent::Delete() {
    delete this;
    return 0;
}

bool cXKEvent::Set() { return mRecord->manualReset ? mRecord->event.Set() : mRecord->event.Pulse(); }

bool cXKEvent::Pulse() { return mRecord->event.Pulse(); }

int32_t cXKEvent::Wait(uint32_t microseconds) {
    const uint32_t milliseconds = microseconds == kForever ? plat::kInfinite : microseconds / 1000;
    const uint32_t result = plat::WaitForSingle(mRecord->event, milliseconds);
    if (result == plat::kWaitObject0)
        return 1;
    return result == plat::kWaitTimeout ? 2 : 0;
}

bool cXKEvent::IsValid() { return mRecord != nullptr; }

bool cXKEvent::Reset() { return mRecord->event.Reset(); }

bool cXKEvent::GetHandle(plat::Event*& out) {
    out = &mRecord->event;
    return true;
}

struct cXKMutex::Record {
    explicit Record(const cIJBString& text) : name(text), mutex(name.CStr()) {}
    cXKString name;
    plat::NamedMutex mutex;
};

cXKMutex::cXKMutex(const cIJBString& name) : mRecord(new Record(name)) {}

cXKMutex::~cXKMutex() { delete mRecord; }

int32_t cXKMutex::Delete() {
    delete this;
    return 0;
}

bool cXKMutex::Lock() { return mRecord->mutex.Lock(); }

bool cXKMutex::Unlock() { return mRecord->mutex.Unlock(); }

bool cXKMutex::TryLock() { return mRecord->mutex.TryLock(); }

bool cXKMutex::IsValid() { return mRecord->mutex.IsValid(); }

bool cXKMutex::GetHandle(plat::NamedMutex*& out) {
    out = &mRecord->mutex;
    return true;
}

void SleepMicroseconds(uint32_t microseconds) { plat::SleepEx(MillisecondsRoundedUp(microseconds), true); }

void SuspendCurrentThread() { plat::SuspendCurrentThread(); }

uint32_t GetThreadID(uint32_t& out) {
    out = plat::CurrentThreadId();
    return out;
}
