#pragma once
// Threads, events and named mutexes of the framework, and the free functions
// for sleeping, self-suspension and the current thread id. Their records come
// from malloc, not from the framework heap, which is locked with these objects.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

namespace plat {
class Event;
class NamedMutex;
class Thread;
}  // namespace plat

class cIJBString;
class cXKThread;

// A thread body: Run gets the thread object that runs it, and its result is
// the thread's exit code.
class cIXKRunnable {
public:
    virtual uint32_t Run(cXKThread* thread) = 0;

protected:
    ~cIXKRunnable() = default;
};

using XKThreadProcedure = uint32_t (*)(JBWord argument);

// Priority levels of the framework's scale: 0 idle, 1 lowest, 2 below normal,
// 3 normal, 4 above normal, 5 highest, 6 time critical.
constexpr int32_t kXKThreadPriorityNormal = 3;

// One thread at a time, started from a procedure or a runnable object. The
// thread shares a counted state with the object, so deleting the object while
// its thread runs leaves the thread running and its exit code recorded.
class cXKThread {
public:
    struct State;

    cXKThread();
    cXKThread(const cXKThread&) = delete;
    cXKThread& operator=(const cXKThread&) = delete;

    virtual int32_t Delete();
    // False while a thread of this object still runs, or when none could start.
    virtual bool StartRunnable(cIXKRunnable* runnable);
    virtual bool Start(XKThreadProcedure procedure, JBWord argument);
    // Ends the calling thread with code; only the object's own thread may
    // call it (others are refused and logged).
    virtual void ExitThread(uint32_t code);
    // Only the object's own thread can be suspended, by itself; returns the
    // previous suspend count, or -1 (refused, or no thread).
    virtual int32_t Suspend();
    virtual int32_t Resume();  // the previous suspend count, or -1 without a thread
    // Sleeps the calling thread, alertably, for whole milliseconds (rounded up).
    virtual uint32_t Sleep(uint32_t microseconds);
    // Ends an alertable sleep or wait (or self-suspension) of the thread.
    virtual bool QueueAPC();
    // Waits without limit (timeout is not used) for the thread to end: 1 when
    // it has, 0 on failure, without a thread, or when called on the thread
    // itself.
    virtual int32_t Wait(uint32_t timeout);
    virtual int32_t GetPriority();
    virtual bool SetPriority(int32_t level);
    virtual bool IsRunning();
    // Stores the name (null: empty) and gives it to the running thread; false
    // when no thread runs.
    virtual bool SetName(const char* name);
    virtual ~cXKThread();
    virtual bool GetExitCode(uint32_t& out);  // true when no thread runs
    virtual bool GetThreadID(uint32_t& out);  // true while the thread runs
    virtual bool GetHandle(plat::Thread*& out);

private:
    State* mState;
};

// An unnamed event, not signalled at first.
class cXKEvent {
public:
    // Wait time meaning "without limit".
    static constexpr uint32_t kForever = 0xFFFFFFFFu;

    explicit cXKEvent(bool manualReset);
    cXKEvent(const cXKEvent&) = delete;
    cXKEvent& operator=(const cXKEvent&) = delete;

    virtual int32_t Delete();
    // A manual-reset event becomes signalled. An auto-reset one wakes one
    // thread that waits now and keeps nothing when none does.
    virtual bool Set();
    virtual bool Pulse();
    // microseconds / 1000 whole milliseconds, or kForever. Returns 1 when
    // signalled, 2 on time-out, 0 when the wait failed.
    virtual int32_t Wait(uint32_t microseconds);
    virtual bool IsValid();
    virtual ~cXKEvent();
    virtual bool Reset();
    virtual bool GetHandle(plat::Event*& out);

private:
    struct Record;
    Record* mRecord;
};

// A named mutex shared with every process of the user: the application's
// single-instance guard. Opening an existing name is not an error.
class cXKMutex {
public:
    explicit cXKMutex(const cIJBString& name);
    cXKMutex(const cXKMutex&) = delete;
    cXKMutex& operator=(const cXKMutex&) = delete;

    virtual int32_t Delete();
    virtual bool Lock();     // waits without limit
    virtual bool Unlock();
    virtual bool TryLock();  // true when taken (also from an owner that ended)
    virtual bool IsValid();
    virtual ~cXKMutex();
    virtual bool GetHandle(plat::NamedMutex*& out);

private:
    struct Record;
    Record* mRecord;
};

// Sleeps alertably for the microseconds rounded up to whole milliseconds.
void SleepMicroseconds(uint32_t microseconds);
// Suspends the calling thread until another thread resumes it (or queues it
// a procedure).
void SuspendCurrentThread();
// Stores the calling thread's id in out and returns it.
uint32_t GetThreadID(uint32_t& out);
