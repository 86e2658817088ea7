#include "platform/h/PlatSync.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <new>

#include "platform/h/PlatError.h"
#include "platform/source/PlatThreadControl.h"

namespace plat {

static_assert(sizeof(pthread_mutex_t) <= 64, "CriticalSection storage is too small");

static pthread_mutex_t* AsMutex(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (mStorage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(AsMutex(mStorage)); }

void CriticalSection::Enter() { pthread_mutex_lock(AsMutex(mStorage)); }

bool CriticalSection::TryEnter() { return pthread_mutex_trylock(AsMutex(mStorage)) == 0; }

void CriticalSection::Leave() { pthread_mutex_unlock(AsMutex(mStorage)); }

// Constant-initialised, so it exists before any static constructor runs and
// is never destroyed while a late thread may still wait.
constinit std::mutex gWaitMutex;

std::mutex& WaitMutex() { return gWaitMutex; }

// Everything below runs with the wait lock held.
struct WaitEngine {
    static void Link(Waiter& w) {
        for (uint32_t i = 0; i < w.count; ++i) {
            Waitable* object = w.objects[i];
            WaitLink& link = w.links[i];
            link.waiter = &w;
            link.object = object;
            link.next = nullptr;
            link.prev = object->mLastWaiter;
            if (object->mLastWaiter)
                object->mLastWaiter->next = &link;
            else
                object->mFirstWaiter = &link;
            object->mLastWaiter = &link;
        }
    }

    static void Unlink(Waiter& w) {
        for (uint32_t i = 0; i < w.count; ++i) {
            WaitLink& link = w.links[i];
            Waitable* object = link.object;
            if (link.prev)
                link.prev->next = link.next;
            else
                object->mFirstWaiter = link.next;
            if (link.next)
                link.next->prev = link.prev;
            else
                object->mLastWaiter = link.prev;
            link.prev = link.next = nullptr;
        }
    }

    // Ends the wait when the objects' state allows it, taking the signals.
    static bool TryComplete(Waiter& w) {
        if (w.waitAll) {
            for (uint32_t i = 0; i < w.count; ++i)
                if (!w.objects[i]->IsSignalledLocked())
                    return false;
            for (uint32_t i = 0; i < w.count; ++i)
                w.objects[i]->ConsumeLocked();
            w.result = kWaitObject0;
        } else {
            uint32_t i = 0;
            while (i < w.count && !w.objects[i]->IsSignalledLocked())
                ++i;
            if (i == w.count)
                return false;
            w.objects[i]->ConsumeLocked();
            w.result = kWaitObject0 + i;
        }
        w.done = true;
        return true;
    }

    static void WakeWaiters(Waitable& object) {
        // Oldest waiter first. Ending a wait unlinks it from every list, so
        // the walk starts again after each one; lists are short.
        bool again = true;
        while (again && object.IsSignalledLocked()) {
            again = false;
            for (WaitLink* link = object.mFirstWaiter; link; link = link->next) {
                Waiter& w = *link->waiter;
                if (TryComplete(w)) {
                    Unlink(w);
                    w.thread->wake.notify_all();
                    again = true;
                    break;
                }
            }
        }
    }
};

void Waitable::WakeWaitersLocked() { WaitEngine::WakeWaiters(*this); }

uint32_t Waitable::WaiterCount() const {
    std::lock_guard<std::mutex> lock(WaitMutex());
    uint32_t n = 0;
    for (const WaitLink* link = mFirstWaiter; link; link = link->next)
        ++n;
    return n;
}

void RunQueuedProcedures(ThreadControl& self, std::unique_lock<std::mutex>& lock) {
    std::deque<QueuedProcedure> queued;
    queued.swap(self.procedures);
    lock.unlock();
    for (const QueuedProcedure& p : queued)
        if (p.procedure)
            p.procedure(p.argument);
}

uint32_t WaitInternal(Waitable* const* objects, uint32_t count, bool waitAll,
                      uint32_t milliseconds, bool alertable) {
    ThreadControl& self = CurrentControl();
    std::unique_lock<std::mutex> lock(WaitMutex());

    // Procedures queued before the wait are delivered first, as they would be
    // to a thread that was already waiting.
    if (alertable && !self.procedures.empty()) {
        RunQueuedProcedures(self, lock);
        return kWaitIoCompletion;
    }

    Waiter w;
    w.thread = &self;
    w.objects = objects;
    w.count = count;
    w.waitAll = waitAll;
    if (count > 0 && WaitEngine::TryComplete(w))
        return w.result;

    if (milliseconds == 0) {
        if (count > 0)
            return kWaitTimeout;
        lock.unlock();
        sched_yield();
        return 0;
    }

    WaitLink links[kMaximumWaitObjects];
    w.links = links;
    WaitEngine::Link(w);

    const bool limited = milliseconds != kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (w.done)
            return w.result;
        if (alertable && !self.procedures.empty()) {
            WaitEngine::Unlink(w);
            RunQueuedProcedures(self, lock);
            return kWaitIoCompletion;
        }
        if (!limited) {
            self.wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            WaitEngine::Unlink(w);
            return count > 0 ? kWaitTimeout : 0;
        }
        self.wake.wait_until(lock, deadline);
    }
}

uint32_t WaitForSingle(Waitable& object, uint32_t milliseconds, bool alertable) {
    Waitable* objects[1] = {&object};
    return WaitInternal(objects, 1, false, milliseconds, alertable);
}

uint32_t WaitForMultiple(Waitable* const* objects, uint32_t count, bool waitAll,
                         uint32_t milliseconds, bool alertable) {
    if (!objects || count == 0 || count > kMaximumWaitObjects) {
        SetLastError(kErrorInvalidParameter);
        return kWaitFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!objects[i]) {
            SetLastError(kErrorInvalidHandle);
            return kWaitFailed;
        }
        // Waiting for all of a list that names one object twice could never
        // take both signals of an auto-reset object at once.
        for (uint32_t j = 0; waitAll && j < i; ++j) {
            if (objects[j] == objects[i]) {
                SetLastError(kErrorInvalidParameter);
                return kWaitFailed;
            }
        }
    }
    return WaitInternal(objects, count, waitAll, milliseconds, alertable);
}

Event::Event(bool manualReset, bool initiallySignalled)
    : mManualReset(manualReset), mSignalled(initiallySignalled) {}

Event::~Event() = default;

bool Event::Set() {
    std::lock_guard<std::mutex> lock(WaitMutex());
    mSignalled = true;
    WakeWaitersLocked();
    return true;
}

bool Event::Reset() {
    std::lock_guard<std::mutex> lock(WaitMutex());
    mSignalled = false;
    return true;
}

bool Event::Pulse() {
    std::lock_guard<std::mutex> lock(WaitMutex());
    mSignalled = true;
    WakeWaitersLocked();
    mSignalled = false;
    return true;
}

bool Event::IsSignalled() const {
    std::lock_guard<std::mutex> lock(WaitMutex());
    return mSignalled;
}

void Event::ConsumeLocked() {
    if (!mManualReset)
        mSignalled = false;
}

}  // namespace plat
