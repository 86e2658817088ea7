#pragma once
// Timed callbacks that must not wait for the main loop. A callback thread is a
// worker that keeps a list of timed callbacks, calls each one when it falls
// due and sleeps until the next. Two exist in a running program: a static one
// for code that runs without a framework, and the one the callback service
// owns. Callback timers put one callback of their own on one of them and
// forward its firing to a function with an argument.
//
// Callbacks always run on the callback thread, never under its lock: they take
// their own locks for the data they touch.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cXKThread;

constexpr uint32_t kJBIID_cXKCallbackThread = 0x276C77C8;
constexpr uint32_t kJBIID_cIJBCallbackService = 0x276C784B;
constexpr uint32_t kJBSID_CallbackService = 0xA76C78E7;
constexpr int32_t kJBCallbackServicePriority = 2999999;

// A timed function; the argument may carry a pointer.
using XKCallbackFunction = void (*)(JBWord argument);

class cXKCallbackThread : public cIJBUnknown, public cJBHeapObject {
public:
    // The worker starts with the first callback; nothing runs before.
    cXKCallbackThread();
    cXKCallbackThread(const cXKCallbackThread&) = delete;
    cXKCallbackThread& operator=(const cXKCallbackThread&) = delete;

    // Ids 1 and kJBIID_cXKCallbackThread.
    bool QueryInterface(uint32_t iid, void** out) override;
    // Both answer 1 and change nothing until SetCounted(true): a static
    // instance must never be deleted by its users.
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Schedules function(argument) every interval milliseconds (once when
    // oneShot), first after interval. A fixed-rate callback keeps its due
    // times interval apart; any other is due interval after the pass that
    // called it. Returns the entry's id (ids are never reused), or 0 once the
    // thread has been stopped.
    virtual int32_t AddCallback(XKCallbackFunction function, JBWord argument, uint32_t interval,
                                bool oneShot, bool fixedRate);
    // False when stopped or when no entry has the id. A callback already
    // taken for the current pass is still called once.
    virtual bool RemoveCallback(int32_t id);
    virtual bool SetThreadPriority(int32_t level);
    virtual int32_t GetThreadPriority();
    // The worker's id; 0 while it does not run.
    virtual uint32_t GetThreadID();
    // Stops the worker and waits for it to end (unless called on it).
    virtual ~cXKCallbackThread();

    void SetCounted(bool counted);

    // Ends the worker for good and waits for it (never when called on the
    // worker itself): the entries are dropped and AddCallback answers 0 from
    // then on. The destructor does the same.
    void Stop();

    struct Impl;

private:
    Impl* mImpl;
};

// The callback thread of code that runs without the callback service: built
// on first use, destroyed at exit.
cXKCallbackThread* GetStaticCallbackThread();

// Stops every callback thread of the process. A process that ends through
// exit() calls it first, so that no worker still runs callbacks while static
// objects are being destroyed.
void StopAllCallbackThreads();

// The callback service's own interface.
class cIJBCallbackService : public cIJBUnknown {
public:
    // No reference is added.
    virtual cXKCallbackThread* GetCallbackThread() = 0;

protected:
    ~cIJBCallbackService() = default;
};

// A new callback service (a system service with its own callback thread) with
// a count of 0, as a class factory makes it.
cIJBUnknown* JBNewCallbackService();

// One timed callback on a callback thread: the service's when there is one,
// else the static thread. Every operation may be called from any thread; the
// callback runs on the callback thread.
class cXKCallbackTimer : public cJBHeapObject {
public:
    // Interval 100 ms, delay 1000 ms, not running.
    cXKCallbackTimer();
    cXKCallbackTimer(const cXKCallbackTimer&) = delete;
    cXKCallbackTimer& operator=(const cXKCallbackTimer&) = delete;

    // Cancels; a firing already under way on the callback thread is ignored
    // once the destructor has begun.
    virtual ~cXKCallbackTimer();
    // The interval is stored and reported; both start operations schedule
    // with the delay. Each setter restarts a running timer in the same mode.
    virtual void SetInterval(uint32_t milliseconds);
    virtual void GetInterval(uint32_t& out);
    virtual void SetDelay(uint32_t milliseconds);
    virtual void GetDelay(uint32_t& out);
    // Fires every delay milliseconds until cancelled; a non-zero period
    // replaces the delay. The target is held while the timer runs. False
    // while running, without a callback, or when the thread refuses.
    virtual bool StartRepeating(uint32_t period, cIJBUnknown* target);
    // Fires once after delay (0: the stored delay, which stays).
    virtual bool StartOnce(uint32_t delay, cIJBUnknown* target);
    // Removes a pending firing and drops the target. True when one was held.
    virtual bool Cancel();
    virtual bool IsRunning();
    virtual void SetCallback(XKCallbackFunction function, JBWord argument);
    virtual void SetCallbackAgain(XKCallbackFunction function, JBWord argument);
    // True: the callback service's thread (false when there is no service,
    // and the static thread stays in use). False: the static thread.
    virtual bool SetThreaded(bool threaded);

    struct Impl;

private:
    Impl* mImpl;
};
