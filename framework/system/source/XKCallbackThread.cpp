#include "framework/system/h/XKCallbackThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "framework/system/h/XKThread.h"
#include "framework/system/h/XKTimer.h"

namespace {

// Due times are 64-bit milliseconds: a 32-bit clock wraps after 49.7 days and
// would turn every entry into "never".
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// The pause after a pass that ran past the next due time, so a callback that
// is always late cannot keep the worker from ever sleeping.
constexpr uint64_t kLatePause = 10;
// Sleeps are cut into pieces no longer than this; the loop simply looks again.
constexpr uint64_t kLongestSleep = 60 * 60 * 1000;

uint64_t DueAfter(uint64_t from, uint32_t interval) {
    return from > kNever - interval ? kNever : from + interval;
}

struct Entry {
    int32_t id;
    XKCallbackFunction function;
    JBWord argument;
    bool oneShot;
    uint32_t interval;
    uint64_t due;
    bool fixedRate;
};

// Every live callback thread, so that a process ending through exit() can
// stop them all first.
std::mutex& LiveMutex() {
    static std::mutex* m = new std::mutex;  // never destroyed: used during exit
    return *m;
}
std::vector<cXKCallbackThread*>& LiveThreads() {
    static auto* v = new std::vector<cXKCallbackThread*>;
    return *v;
}

}  // namespace

struct cXKCallbackThread::Impl final : public cIXKRunnable {
    // Lets the condition variable wait on the framework's recursive lock; the
    // worker holds it exactly once while it waits.
    struct Lockable {
        cXKCriticalSection* cs;
        void lock() { cs->Lock(); }
        void unlock() { cs->Unlock(); }
    };

    std::atomic<bool> running{false};
    std::atomic<bool> counted{false};
    std::atomic<uint32_t> count{0};
    std::vector<Entry, JBAllocator<Entry>> entries;  // guarded by lock
    cXKTimer clock{cXKTimer::kModeMilliseconds};
    cXKThread thread;
    int32_t nextId = 1;     // guarded by lock
    bool wake = false;      // guarded by lock: cuts the current sleep short
    bool started = false;   // guarded by lock
    cXKCriticalSection lock;
    std::condition_variable_any changed;

    uint64_t Now() {
        uint64_t now = 0;
        clock.GetElapsed64(&now);
        return now;
    }

    template <class Pred>
    void WaitFor(uint64_t milliseconds, Pred pred) {
        Lockable l{&lock};
        changed.wait_for(l, std::chrono::milliseconds(std::min(milliseconds, kLongestSleep)), pred);
    }

    uint32_t Run(cXKThread*) override {
        Lockable l{&lock};
        lock.Lock();
        std::vector<Entry, JBAllocator<Entry>> due;
        while (running.load(std::memory_order_acquire)) {
            if (entries.empty()) {
                // Waiting with a predicate: work added before the wait began
                // is seen, never lost.
                changed.wait(l, [&] { return !entries.empty() || !running.load(std::memory_order_acquire); });
                continue;
            }
            const uint64_t now = Now();
            uint64_t wait = kNever;
            due.clear();
            for (auto it = entries.begin(); it != entries.end();) {
                if (now >= it->due) {
                    due.push_back(*it);
                    if (it->oneShot) {
                        it = entries.erase(it);
                        continue;
                    }
                    it->due = DueAfter(it->fixedRate ? it->due : now, it->interval);
                }
                wait = std::min(wait, it->due > now ? it->due - now : 0);
                ++it;
            }
            const bool remain = !entries.empty();
            wake = false;
            lock.Unlock();
            for (const Entry& e : due)
                e.function(e.argument);
            lock.Lock();
            if (!remain || !running.load(std::memory_order_acquire))
                continue;
            const uint64_t now2 = Now();
            const uint64_t elapsed = now2 > now ? now2 - now : 0;
            const uint64_t sleep = elapsed < wait ? wait - elapsed : kLatePause;
            WaitFor(sleep, [&] { return wake || !running.load(std::memory_order_acquire); });
        }
        lock.Unlock();
        return 0;
    }
};

cXKCallbackThread::cXKCallbackThread() : mImpl(new Impl) {
    mImpl->clock.Start();
    mImpl->thread.SetName("cXKCallbackThread");
    mImpl->running.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> guard(LiveMutex());
    LiveThreads().push_back(this);
}

cXKCallbackThread::~cXKCallbackThread() {
    {
        std::lock_guard<std::mutex> guard(LiveMutex());
        auto& live = LiveThreads();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    Stop();
    delete mImpl;
}

void cXKCallbackThread::Stop() {
    {
        ScopedLock guard(mImpl->lock);
        mImpl->running.store(false, std::memory_order_release);
        mImpl->entries.clear();
        mImpl->changed.notify_all();
    }
    // Wait refuses (at once) when called on the worker itself.
    if (mImpl->thread.IsRunning())
        mImpl->thread.Wait(0);
}

bool cXKCallbackThread::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBUnknown*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cXKCallbackThread});
}

uint32_t cXKCallbackThread::AddRef() {
    if (!mImpl->counted.load(std::memory_order_relaxed))
        return 1;
    return mImpl->count.fetch_add(1, std::memory_order_acq_rel) + 1;
}

uint32_t cXKCallbackThread::Release() {
    if (!mImpl->counted.load(std::memory_order_relaxed))
        return 1;
    uint32_t seen = mImpl->count.load(std::memory_order_acquire);
    for (;;) {
        if (seen <= 1) {
            delete this;
            return 0;
        }
        if (mImpl->count.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel))
            return seen - 1;
    }
}

void cXKCallbackThread::SetCounted(bool counted) { mImpl->counted.store(counted, std::memory_order_relaxed); }

int32_t cXKCallbackThread::AddCallback(XKCallbackFunction function, JBWord argument, uint32_t interval,
                                       bool oneShot, bool fixedRate) {
    ScopedLock guard(mImpl->lock);
    if (!mImpl->running.load(std::memory_order_acquire))
        return 0;
    const int32_t id = mImpl->nextId++;
    const uint64_t due = DueAfter(mImpl->Now(), interval);
    mImpl->entries.push_back(Entry{id, function, argument, oneShot, interval, due, fixedRate});
    if (!mImpl->started)
        mImpl->started = mImpl->thread.StartRunnable(mImpl);
    // The worker looks at its list again: an earlier due time shortens its
    // sleep.
    mImpl->wake = true;
    mImpl->changed.notify_all();
    return id;
}

bool cXKCallbackThread::RemoveCallback(int32_t id) {
    ScopedLock guard(mImpl->lock);
    if (!mImpl->running.load(std::memory_order_acquire))
        return false;
    auto& entries = mImpl->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries.end())
        return false;
    entries.erase(it);
    return true;
}

bool cXKCallbackThread::SetThreadPriority(int32_t level) { return mImpl->thread.SetPriority(level); }

int32_t cXKCallbackThread::GetThreadPriority() { return mImpl->thread.GetPriority(); }

uint32_t cXKCallbackThread::GetThreadID() {
    uint32_t id = 0;
    return mImpl->thread.GetThreadID(id) ? id : 0;
}

cXKCallbackThread* GetStaticCallbackThread() {
    static cXKCallbackThread thread;
    return &thread;
}

void StopAllCallbackThreads() {
    std::lock_guard<std::mutex> guard(LiveMutex());
    for (cXKCallbackThread* thread : LiveThreads())
        thread->Stop();
}
