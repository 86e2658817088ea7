#include <set>
#include <thread>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCallbackThread.h"
#include "framework/system/h/XKLock.h"

namespace {

// One lock for every timer: the callback thread's trampoline reads a timer
// under it, and a timer leaves the live set under it before it goes away, so
// a firing that was already taken for a pass finds it gone and does nothing.
// Both are never destroyed: timers may be static objects too.
cXKCriticalSection& TimerLock() {
    static auto* lock = new cXKCriticalSection;
    return *lock;
}
std::set<const cXKCallbackTimer*>& LiveTimers() {
    static auto* live = new std::set<const cXKCallbackTimer*>;
    return *live;
}
// Timers whose callback is running now, once per running call: a timer being
// destroyed waits until its calls have returned, since the callback's
// argument usually dies with the timer's owner.
std::multiset<const cXKCallbackTimer*>& FiringTimers() {
    static auto* firing = new std::multiset<const cXKCallbackTimer*>;
    return *firing;
}
// The timer whose callback this thread is running: a callback that destroys
// its own timer must not wait for itself.
thread_local const cXKCallbackTimer* tFiring = nullptr;

}  // namespace

struct cXKCallbackTimer::Impl {
    explicit Impl(cXKCallbackTimer* owner) : self(owner) {}

    cXKCallbackTimer* self;
    bool threaded = false;
    XKCallbackFunction function = nullptr;
    JBWord argument = 0;
    uint32_t interval = 100;
    uint32_t delay = 1000;
    bool running = false;
    bool oneShot = false;
    int32_t id = 0;
    // The static thread's counts do nothing, so one kind of holder serves both.
    cJBRefPtr<cXKCallbackThread> thread;
    cJBRefPtr<cIJBUnknown> target;

    // All below run with TimerLock held; what they drop comes back in
    // dropped, to be released after the lock.
    bool Start(bool once, uint32_t milliseconds, cIJBUnknown* newTarget, cJBRefPtr<cIJBUnknown>& dropped) {
        if (running || !function)
            return false;
        if (milliseconds != 0)
            delay = milliseconds;
        target = newTarget;
        running = true;
        oneShot = once;
        id = thread->AddCallback(&Fire, reinterpret_cast<JBWord>(self), delay, once, false);
        if (id != 0)
            return true;
        running = oneShot = false;
        dropped = std::move(target);
        return false;
    }

    bool Cancel(cJBRefPtr<cIJBUnknown>& dropped) {
        if (id == 0)
            return false;
        thread->RemoveCallback(id);
        dropped = std::move(target);
        id = 0;
        running = oneShot = false;
        return true;
    }

    // Starts a running timer again in the same mode, for a changed setting
    // or thread.
    void Restart(cXKCallbackThread* newThread, cJBRefPtr<cIJBUnknown>& dropped) {
        if (!running) {
            if (newThread)
                thread = newThread;
            return;
        }
        const bool once = oneShot;
        cJBRefPtr<cIJBUnknown> keep = target;
        Cancel(dropped);
        if (newThread)
            thread = newThread;
        // keep lets go under the lock, but never of the last reference: the
        // timer or dropped holds another.
        Start(once, 0, keep.Get(), dropped);
    }

    // Runs on the callback thread.
    static void Fire(JBWord argument) {
        const auto* timer = reinterpret_cast<const cXKCallbackTimer*>(argument);
        XKCallbackFunction function;
        JBWord functionArgument;
        cJBRefPtr<cIJBUnknown> held;
        {
            ScopedLock guard(TimerLock());
            // Gone, or cancelled after this firing was taken for the pass.
            if (!LiveTimers().count(timer) || !timer->mImpl->running)
                return;
            Impl& m = *timer->mImpl;
            function = m.function;
            functionArgument = m.argument;
            held = m.target;
            if (m.oneShot) {
                // It has fired: the reference taken above keeps the target
                // for the call.
                m.target.Reset();
                m.id = 0;
                m.running = m.oneShot = false;
            }
            if (!function)
                return;
            FiringTimers().insert(timer);
        }
        const cXKCallbackTimer* outer = tFiring;
        tFiring = timer;
        function(functionArgument);
        tFiring = outer;
        // Only the pointer's value is used from here: the timer may be gone.
        ScopedLock guard(TimerLock());
        FiringTimers().erase(FiringTimers().find(timer));
    }
};

cXKCallbackTimer::cXKCallbackTimer() : mImpl(new Impl(this)) {
    mImpl->thread = GetStaticCallbackThread();
    {
        ScopedLock guard(TimerLock());
        LiveTimers().insert(this);
    }
    SetThreaded(true);
}

cXKCallbackTimer::~cXKCallbackTimer() {
    {
        ScopedLock guard(TimerLock());
        LiveTimers().erase(this);
    }
    Cancel();
    // No firing starts now (the timer has left the live set); wait for those
    // already calling out, except the one this thread is inside.
    const size_t own = tFiring == this ? 1 : 0;
    for (;;) {
        {
            ScopedLock guard(TimerLock());
            if (FiringTimers().count(this) <= own)
                break;
        }
        std::this_thread::yield();
    }
    delete mImpl;
}

void cXKCallbackTimer::SetInterval(uint32_t milliseconds) {
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    mImpl->interval = milliseconds;
    mImpl->Restart(nullptr, dropped);
}

void cXKCallbackTimer::GetInterval(uint32_t& out) {
    ScopedLock guard(TimerLock());
    out = mImpl->interval;
}

void cXKCallbackTimer::SetDelay(uint32_t milliseconds) {
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    mImpl->delay = milliseconds;
    mImpl->Restart(nullptr, dropped);
}

void cXKCallbackTimer::GetDelay(uint32_t& out) {
    ScopedLock guard(TimerLock());
    out = mImpl->delay;
}

bool cXKCallbackTimer::StartRepeating(uint32_t period, cIJBUnknown* target) {
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    return mImpl->Start(false, period, target, dropped);
}

bool cXKCallbackTimer::StartOnce(uint32_t delay, cIJBUnknown* target) {
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    return mImpl->Start(true, delay, target, dropped);
}

bool cXKCallbackTimer::Cancel() {
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    return mImpl->Cancel(dropped);
}

bool cXKCallbackTimer::IsRunning() {
    ScopedLock guard(TimerLock());
    return mImpl->running;
}

void cXKCallbackTimer::SetCallback(XKCallbackFunction function, JBWord argument) {
    ScopedLock guard(TimerLock());
    mImpl->function = function;
    mImpl->argument = argument;
}

void cXKCallbackTimer::SetCallbackAgain(XKCallbackFunction function, JBWord argument) {
    SetCallback(function, argument);
}

bool cXKCallbackTimer::SetThreaded(bool threaded) {
    // Asked before the timer lock, since the look-up takes the framework's
    // lock; the holder keeps the service (and its thread) until the timer
    // holds the thread itself. Id 0 finds nothing.
    cJBServiceHolder holder(threaded ? kJBSID_CallbackService : 0, kJBIID_cIJBCallbackService);
    cXKCallbackThread* serviceThread =
        holder.Get() ? holder.As<cIJBCallbackService>()->GetCallbackThread() : nullptr;

    // A thread whose last reference goes ends its worker, which may be
    // waiting for the timer lock: it is let go after the lock.
    cJBRefPtr<cXKCallbackThread> previous;
    cJBRefPtr<cIJBUnknown> dropped;
    ScopedLock guard(TimerLock());
    previous = mImpl->thread;
    cXKCallbackThread* next = serviceThread ? serviceThread : GetStaticCallbackThread();
    mImpl->threaded = serviceThread != nullptr;
    if (next != mImpl->thread.Get())
        mImpl->Restart(next, dropped);
    return mImpl->threaded;
}
