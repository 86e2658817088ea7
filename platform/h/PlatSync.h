#pragma once
// Locks and waitable objects shaped like the ones the game code expects.

#include <cstdint>

namespace plat {

// A recursive lock that the owning thread may take again. It never allocates
// from the framework heap: the heap itself is locked with it.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    bool TryEnter();  // false when another thread owns the lock
    void Leave();

private:
    alignas(16) unsigned char mStorage[64];
};

// Wait results and time-outs keep the values the game compares against.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0;           // + index of the object that ended the wait
constexpr uint32_t kWaitIoCompletion = 0xC0;   // an alertable wait ran queued procedures
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kMaximumWaitObjects = 64;

struct WaitLink;
struct WaitEngine;

// Something a thread can wait for. All waitable state is read and changed
// under one process-wide wait lock, so a wait for several objects sees them
// all at one instant and takes them all at once. A signaller hands the object
// to waiting threads in the order they started to wait.
class Waitable {
public:
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    // How many waits for this object are in progress now.
    uint32_t WaiterCount() const;

protected:
    Waitable() = default;
    // Destroying an object that a thread still waits for is the caller's
    // fault; it is not detected.
    virtual ~Waitable() = default;

    // Called with the wait lock held.
    virtual bool IsSignalledLocked() const = 0;
    // Takes the signal for one waiter (an auto-reset event clears itself).
    virtual void ConsumeLocked() {}
    // Ends the waits that the object's new state satisfies.
    void WakeWaitersLocked();

    friend struct WaitEngine;

private:
    WaitLink* mFirstWaiter = nullptr;
    WaitLink* mLastWaiter = nullptr;
};

// An event with the usual manual-reset and auto-reset behaviour.
class Event final : public Waitable {
public:
    Event(bool manualReset, bool initiallySignalled);
    ~Event() override;

    // Signals the event. A manual-reset event ends every wait and stays
    // signalled; an auto-reset one ends one wait, or stays signalled until a
    // thread waits when none waits now.
    bool Set();
    bool Reset();
    // Ends the waits of threads that wait now (all of them for a manual-reset
    // event, at most one for an auto-reset event) and leaves the event not
    // signalled, whether or not any thread was waiting.
    bool Pulse();
    bool IsManualReset() const { return mManualReset; }
    bool IsSignalled() const;

private:
    bool IsSignalledLocked() const override { return mSignalled; }
    void ConsumeLocked() override;

    const bool mManualReset;
    bool mSignalled;
};

// Waits for one object. Returns kWaitObject0, kWaitTimeout, kWaitFailed, or
// kWaitIoCompletion when the wait is alertable and a procedure was queued to
// the calling thread (it has run by the time this returns).
uint32_t WaitForSingle(Waitable& object, uint32_t milliseconds, bool alertable = false);

// Waits for any or all of count objects (1 to kMaximumWaitObjects). Returns
// kWaitObject0 + the lowest index of a signalled object (any), kWaitObject0
// (all), kWaitTimeout, kWaitIoCompletion or kWaitFailed (bad arguments, or the
// same object twice in a wait for all).
uint32_t WaitForMultiple(Waitable* const* objects, uint32_t count, bool waitAll,
                         uint32_t milliseconds, bool alertable = false);

}  // namespace plat
