#include "platform/h/PlatThread.h"

#include "platform/h/PlatCrash.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/h/PlatError.h"
#include "platform/source/PlatThreadControl.h"

namespace plat {

namespace {

// Thrown by ExitCurrentThread on a thread we started and caught by its start
// routine, so that the stack unwinds with every destructor run.
struct ThreadExitUnwind {
    uint32_t code;
};

// The calling thread's control block; trivially destructible on purpose.
thread_local ThreadControl* tCurrent = nullptr;

// Ends a thread we did not start: its handle is signalled when the thread's
// own thread-local objects are destroyed.
struct ForeignThreadHolder {
    ThreadControl* control = nullptr;
    uint32_t exitCode = 0;
    ~ForeignThreadHolder();
};
thread_local ForeignThreadHolder tForeign;

ThreadControl& ControlOf(Thread& thread) { return static_cast<ThreadControl&>(thread); }
const ThreadControl& ControlOf(const Thread& thread) { return static_cast<const ThreadControl&>(thread); }

void EndThread(ThreadControl& control, uint32_t code) {
    {
        std::lock_guard<std::mutex> lock(WaitMutex());
        control.exitCode = code;
        control.ended = true;
        control.suspendCount = 0;
        control.procedures.clear();
        control.WakeWaitersOnEndLocked();
    }
    tCurrent = nullptr;
    control.Release();
}

ForeignThreadHolder::~ForeignThreadHolder() {
    if (control)
        EndThread(*control, exitCode);
}

void* ThreadEntry(void* parameter) {
    ThreadControl* control = static_cast<ThreadControl*>(parameter);
    tCurrent = control;
    // A stack overflow on this thread is reported like one on the main
    // thread: the fault handler needs a stack of its own to run on.
    CrashPrepareThread();
    {
        std::unique_lock<std::mutex> lock(WaitMutex());
        control->pthread = pthread_self();
        control->tid = static_cast<uint32_t>(gettid());
        control->wake.notify_all();  // the starter waits for the id
        while (control->startSuspended && control->suspendCount > 0)
            control->wake.wait(lock);
        control->startSuspended = false;
    }
    uint32_t code;
    try {
        code = control->procedure(control->argument);
    } catch (const ThreadExitUnwind& exit) {
        code = exit.code;
    }
    EndThread(*control, code);
    return nullptr;
}

// Nice levels for the seven Windows priorities, idle to time critical.
struct PriorityNice {
    int32_t priority;
    int nice;
};
constexpr PriorityNice kPriorityNice[] = {
    {kThreadPriorityIdle, 19},      {kThreadPriorityLowest, 10},  {kThreadPriorityBelowNormal, 5},
    {kThreadPriorityNormal, 0},     {kThreadPriorityAboveNormal, -5}, {kThreadPriorityHighest, -10},
    {kThreadPriorityTimeCritical, -15},
};

}  // namespace

void Thread::AddRef() { ControlOf(*this).refs.fetch_add(1, std::memory_order_relaxed); }

void Thread::Release() {
    ThreadControl& control = ControlOf(*this);
    if (control.refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete &control;
}

uint32_t Thread::Id() const { return ControlOf(*this).tid; }

uint32_t Thread::ExitCode() const {
    std::lock_guard<std::mutex> lock(WaitMutex());
    return ControlOf(*this).exitCode;
}

bool Thread::HasEnded() const {
    std::lock_guard<std::mutex> lock(WaitMutex());
    return ControlOf(*this).ended;
}

ThreadControl& CurrentControl() {
    if (tCurrent)
        return *tCurrent;
    ThreadControl* control = new ThreadControl;
    control->foreign = true;
    control->pthread = pthread_self();
    control->tid = CurrentThreadId();
    tForeign.control = control;
    tCurrent = control;
    return *control;
}

Thread* StartThread(ThreadProcedure procedure, std::uintptr_t argument, bool suspended) {
    if (!procedure) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    ThreadControl* control = new (std::nothrow) ThreadControl;
    if (!control) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    control->refs.store(2, std::memory_order_relaxed);  // the caller's handle and the thread
    control->procedure = procedure;
    control->argument = argument;
    control->startSuspended = suspended;
    control->suspendCount = suspended ? 1 : 0;

    // Detached: the handle, not a join, tells when the thread has ended.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadEntry, control);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete control;
        SetLastErrorFromErrno(rc);
        return nullptr;
    }
    // The id is known to the caller from the moment the handle is.
    std::unique_lock<std::mutex> lock(WaitMutex());
    while (control->tid == 0)
        control->wake.wait(lock);
    return control;
}

Thread& CurrentThread() { return CurrentControl(); }

uint32_t CurrentThreadId() {
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void ExitCurrentThread(uint32_t code) {
    ThreadControl* control = tCurrent;
    if (control && !control->foreign)
        throw ThreadExitUnwind{code};
    tForeign.exitCode = code;
    pthread_exit(nullptr);
}

bool SetThreadName(Thread& thread, const char* name) {
    // The system keeps 15 bytes; never leave half a character behind.
    char cut[16] = {};
    if (name) {
        std::size_t n = std::strlen(name);
        if (n > 15) {
            n = 15;
            while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(cut, name, n);
    }
    ThreadControl& control = ControlOf(thread);
    std::lock_guard<std::mutex> lock(WaitMutex());
    if (control.ended)
        return false;
    return pthread_setname_np(control.pthread, cut) == 0;
}

bool SetThreadPriority(Thread& thread, int32_t priority) {
    const PriorityNice* entry = nullptr;
    for (const PriorityNice& p : kPriorityNice)
        if (p.priority == priority)
            entry = &p;
    if (!entry) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    ThreadControl& control = ControlOf(thread);
    std::lock_guard<std::mutex> lock(WaitMutex());
    if (control.ended) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    control.priority = priority;
    // A thread's nice level is per thread on Linux. Raising it needs a
    // privilege we usually lack; the stored value stands either way. The id
    // is still this thread's: the end is marked under this lock first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(control.tid), entry->nice);
    return true;
}

int32_t GetThreadPriority(Thread& thread) {
    std::lock_guard<std::mutex> lock(WaitMutex());
    return ControlOf(thread).priority;
}

uint32_t SuspendCurrentThread() {
    ThreadControl& self = CurrentControl();
    std::unique_lock<std::mutex> lock(WaitMutex());
    ++self.suspendCount;
    while (self.suspendCount > 0 && self.procedures.empty())
        self.wake.wait(lock);
    if (self.suspendCount == 0)
        return 0;
    self.suspendCount = 0;
    RunQueuedProcedures(self, lock);
    return kWaitIoCompletion;
}

int32_t SuspendThread(Thread& thread) {
    if (thread.Id() == CurrentThreadId()) {
        SuspendCurrentThread();
        return 0;
    }
    std::fprintf(stderr, "plat::SuspendThread: Suspending another thread is not supported.\n");
    SetLastError(kErrorNotSupported);
    return -1;
}

int32_t ResumeThread(Thread& thread) {
    ThreadControl& control = ControlOf(thread);
    std::lock_guard<std::mutex> lock(WaitMutex());
    const uint32_t previous = control.suspendCount;
    if (previous > 0 && --control.suspendCount == 0)
        control.wake.notify_all();
    return static_cast<int32_t>(previous);
}

bool QueueAPC(Thread& thread, ApcProcedure procedure, std::uintptr_t argument) {
    ThreadControl& control = ControlOf(thread);
    std::lock_guard<std::mutex> lock(WaitMutex());
    if (control.ended) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    control.procedures.push_back({procedure, argument});
    control.wake.notify_all();
    return true;
}

uint32_t SleepEx(uint32_t milliseconds, bool alertable) {
    return WaitInternal(nullptr, 0, false, milliseconds, alertable);
}

}  // namespace plat
