#pragma once
// The control block behind every thread handle, and the wait machinery that
// threads, events and sleeps share. Private to the platform library.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/h/PlatSync.h"
#include "platform/h/PlatThread.h"

namespace plat {

// The one lock under which every waitable's state, every control block's
// suspend count and queue of procedures, and every waiter record change.
std::mutex& WaitMutex();

struct QueuedProcedure {
    ApcProcedure procedure;
    std::uintptr_t argument;
};

struct ThreadControl;

// One thread's wait in progress; lives on the waiting thread's stack.
struct Waiter {
    ThreadControl* thread = nullptr;
    Waitable* const* objects = nullptr;
    WaitLink* links = nullptr;  // one per object, same order
    uint32_t count = 0;
    bool waitAll = false;
    bool done = false;
    uint32_t result = kWaitFailed;
};

struct WaitLink {
    Waiter* waiter = nullptr;
    Waitable* object = nullptr;
    WaitLink* prev = nullptr;
    WaitLink* next = nullptr;
};

struct ThreadControl final : public Thread {
    ThreadControl() = default;

    bool IsSignalledLocked() const override { return ended; }
    void WakeWaitersOnEndLocked() { WakeWaitersLocked(); }

    // Set once before the thread runs its procedure, then read-only.
    pthread_t pthread{};
    uint32_t tid = 0;
    bool foreign = false;  // not started through StartThread

    // Guarded by WaitMutex().
    std::condition_variable wake;  // every wait of this thread sleeps on it
    bool ended = false;
    uint32_t exitCode = kStillActive;
    uint32_t suspendCount = 0;
    bool startSuspended = false;
    int32_t priority = 0;
    std::deque<QueuedProcedure> procedures;

    std::atomic<uint32_t> refs{1};

    // Start data of a thread started through StartThread.
    ThreadProcedure procedure = nullptr;
    std::uintptr_t argument = 0;
};

// The calling thread's control block, made on first use for a thread that
// was not started through StartThread.
ThreadControl& CurrentControl();

// The shared wait: count may be 0 (a plain sleep). Runs the queued
// procedures when an alertable wait ends because of them.
uint32_t WaitInternal(Waitable* const* objects, uint32_t count, bool waitAll,
                      uint32_t milliseconds, bool alertable);

// Takes the calling thread's queued procedures, releases the wait lock and
// runs them in the order they were queued.
void RunQueuedProcedures(ThreadControl& self, std::unique_lock<std::mutex>& lock);

}  // namespace plat
