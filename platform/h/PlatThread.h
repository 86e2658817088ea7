#pragma once
// Threads: start, identity, exit code, name, priority, self-suspension,
// queued procedures and alertable sleep.

#include <cstdint>

#include "platform/h/PlatSync.h"

namespace plat {

// The exit code of a thread that has not ended.
constexpr uint32_t kStillActive = 259;

// Priorities keep their Windows values.
constexpr int32_t kThreadPriorityIdle = -15;
constexpr int32_t kThreadPriorityLowest = -2;
constexpr int32_t kThreadPriorityBelowNormal = -1;
constexpr int32_t kThreadPriorityNormal = 0;
constexpr int32_t kThreadPriorityAboveNormal = 1;
constexpr int32_t kThreadPriorityHighest = 2;
constexpr int32_t kThreadPriorityTimeCritical = 15;

using ThreadProcedure = uint32_t (*)(std::uintptr_t argument);
using ApcProcedure = void (*)(std::uintptr_t argument);

// A thread handle. It is signalled once the thread has ended and is counted,
// so it can outlive both the thread and whoever started it.
class Thread : public Waitable {
public:
    void AddRef();
    void Release();

    uint32_t Id() const;        // the system thread id
    uint32_t ExitCode() const;  // kStillActive while the thread runs
    bool HasEnded() const;

protected:
    Thread() = default;
    ~Thread() override = default;
};

// Starts procedure(argument) on a new thread. The handle comes with one
// reference for the caller, or is null when no thread could be made. A thread
// started suspended waits for one ResumeThread before it calls the procedure.
Thread* StartThread(ThreadProcedure procedure, std::uintptr_t argument, bool suspended = false);

// The calling thread's handle, without a reference added. A thread that was
// not started through StartThread (the main thread, or a library's) gets one
// on first use.
Thread& CurrentThread();
uint32_t CurrentThreadId();

// Ends the calling thread with code. A thread started through StartThread
// unwinds its stack (destructors run) back to its start; do not swallow the
// unwind with catch (...) without rethrowing. Any other thread leaves through
// pthread_exit.
[[noreturn]] void ExitCurrentThread(uint32_t code);

// Names the thread for debuggers and system tools. The system keeps the first
// 15 bytes (cut at a character boundary). False once the thread has ended.
bool SetThreadName(Thread& thread, const char* name);

// Stores a Windows priority value and, as far as the system allows, applies
// it to the thread's nice level; failing to raise it is not an error. False
// for a value that is not one of the seven levels, or once the thread ended.
bool SetThreadPriority(Thread& thread, int32_t priority);
int32_t GetThreadPriority(Thread& thread);  // the stored value; normal by default

// Suspends the calling thread until another thread resumes it. Returns 0
// when resumed, or kWaitIoCompletion when a procedure queued to the thread
// ended the suspension (it has run): so a resume and a wake-up procedure sent
// just before the suspension starts are never lost.
uint32_t SuspendCurrentThread();

// Only self-suspension is supported: suspending another thread at an
// arbitrary point could stop it inside a lock. For the calling thread this
// is SuspendCurrentThread and returns 0; for any other it logs one line and
// returns -1.
int32_t SuspendThread(Thread& thread);

// Lowers the suspend count and wakes the thread when it reaches 0. Returns
// the count before the call (0 when the thread was not suspended).
int32_t ResumeThread(Thread& thread);

// Queues procedure(argument) to run on the thread during its next alertable
// wait, sleep or self-suspension. False once the thread has ended.
bool QueueAPC(Thread& thread, ApcProcedure procedure, std::uintptr_t argument);

// Sleeps for milliseconds (kInfinite: until woken by a procedure when
// alertable). 0 gives up the time slice. Returns 0, or kWaitIoCompletion when
// alertable and ended by queued procedures (they have run).
uint32_t SleepEx(uint32_t milliseconds, bool alertable);

}  // namespace plat
