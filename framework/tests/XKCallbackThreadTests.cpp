#include "framework/system/h/XKCallbackThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKThread.h"
#include "platform/h/PlatClock.h"
#include "testsupport/K2GTestSupport.h"

namespace {

using k2gtest::Eventually;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kHour = 60 * 60 * 1000;

void Nothing(JBWord) {}

void Count(JBWord argument) { reinterpret_cast<std::atomic<int>*>(argument)->fetch_add(1); }

uint64_t VirtualMilliseconds() { return plat::MonotonicNanoseconds() / 1000000; }

// The virtual times at which one callback ran.
struct Calls {
    std::mutex lock;
    std::vector<uint64_t> at;
    std::atomic<int> count{0};
    std::atomic<uint32_t> threadId{0};

    static void Record(JBWord argument) {
        auto* self = reinterpret_cast<Calls*>(argument);
        std::lock_guard<std::mutex> guard(self->lock);
        self->at.push_back(VirtualMilliseconds());
        uint32_t id = 0;
        self->threadId = GetThreadID(id);
        self->count.fetch_add(1);
    }
    std::vector<uint64_t> Times() {
        std::lock_guard<std::mutex> guard(lock);
        return at;
    }
};

TEST(CallbackThread, IdsCountsAndAStoppedThread) {
    cXKCallbackThread thread;
    void* out = nullptr;
    EXPECT_TRUE(thread.QueryInterface(kJBIID_cXKCallbackThread, &out));
    EXPECT_EQ(out, static_cast<cIJBUnknown*>(&thread));
    EXPECT_FALSE(thread.QueryInterface(0x1234, &out));
    // Not counted: the object cannot be released away.
    EXPECT_EQ(thread.AddRef(), 1u);
    EXPECT_EQ(thread.Release(), 1u);

    EXPECT_EQ(thread.GetThreadID(), 0u);  // nothing runs before the first callback
    EXPECT_EQ(thread.AddCallback(&Nothing, 0, kHour, false, false), 1);
    EXPECT_EQ(thread.AddCallback(&Nothing, 0, kHour, true, false), 2);
    EXPECT_TRUE(thread.RemoveCallback(1));
    EXPECT_FALSE(thread.RemoveCallback(1));
    EXPECT_EQ(thread.AddCallback(&Nothing, 0, kHour, false, true), 3);  // ids are not reused
    EXPECT_NE(thread.GetThreadID(), 0u);
    EXPECT_TRUE(thread.SetThreadPriority(kXKThreadPriorityNormal));
    EXPECT_EQ(thread.GetThreadPriority(), kXKThreadPriorityNormal);

    thread.Stop();
    EXPECT_EQ(thread.AddCallback(&Nothing, 0, 0, true, false), 0);
    EXPECT_FALSE(thread.RemoveCallback(2));
}

TEST(CallbackThread, CountedThreadIsDeletedByItsLastReleaseWhileItsWorkerRuns) {
    std::atomic<int> calls{0};
    auto* thread = new cXKCallbackThread;
    thread->SetCounted(true);
    EXPECT_EQ(thread->AddRef(), 1u);
    EXPECT_EQ(thread->AddRef(), 2u);
    EXPECT_EQ(thread->Release(), 1u);
    thread->AddCallback(&Count, reinterpret_cast<JBWord>(&calls), 1, false, false);
    ASSERT_TRUE(Eventually([&] { return calls.load() >= 3; }));
    // The destructor ends the worker before the object goes.
    EXPECT_EQ(thread->Release(), 0u);
    const int seen = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), seen);
}

TEST(CallbackThread, OneShotOfZeroRunsOnceOnTheWorker) {
    cXKCallbackThread thread;
    Calls once;
    thread.AddCallback(&Calls::Record, reinterpret_cast<JBWord>(&once), 0, true, false);
    ASSERT_TRUE(Eventually([&] { return once.count.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(once.count.load(), 1);
    uint32_t self = 0;
    EXPECT_NE(once.threadId, GetThreadID(self));
    EXPECT_EQ(once.threadId.load(), thread.GetThreadID());
    // The worker, idle again, still takes new work.
    thread.AddCallback(&Calls::Record, reinterpret_cast<JBWord>(&once), 0, true, false);
    EXPECT_TRUE(Eventually([&] { return once.count.load() == 2; }));
}

// Virtual time makes due times exact: a late pass shows the difference
// between the two kinds of repetition.
TEST(CallbackThread, FixedRateKeepsItsScheduleWhileFixedDelayFallsBack) {
    plat::ScopedVirtualClock virtualClock;
    cXKCallbackThread thread;
    Calls rate, delay;
    thread.AddCallback(&Calls::Record, reinterpret_cast<JBWord>(&rate), 100, false, true);
    thread.AddCallback(&Calls::Record, reinterpret_cast<JBWord>(&delay), 100, false, false);

    plat::AdvanceVirtualClock(150 * 1000000ull);  // the first pass is 50 ms late
    ASSERT_TRUE(Eventually([&] { return rate.count.load() == 1 && delay.count.load() == 1; }));
    plat::AdvanceVirtualClock(60 * 1000000ull);  // 210: only the fixed-rate one (due 200)
    ASSERT_TRUE(Eventually([&] { return rate.count.load() == 2; }));
    EXPECT_EQ(delay.count.load(), 1);
    plat::AdvanceVirtualClock(40 * 1000000ull);  // 250: the fixed-delay one
    ASSERT_TRUE(Eventually([&] { return delay.count.load() == 2; }));
    plat::AdvanceVirtualClock(50 * 1000000ull);  // 300: fixed rate again, not 310
    ASSERT_TRUE(Eventually([&] { return rate.count.load() == 3; }));

    EXPECT_EQ(rate.Times(), (std::vector<uint64_t>{150, 210, 300}));
    EXPECT_EQ(delay.Times(), (std::vector<uint64_t>{150, 250}));
    thread.Stop();
}

struct LateCallback {
    std::atomic<int> count{0};
    Clock::time_point endOfFirst;
    Clock::time_point startOfSecond;

    static void Run(JBWord argument) {
        auto* self = reinterpret_cast<LateCallback*>(argument);
        const int n = self->count.load();
        if (n == 1)
            self->startOfSecond = Clock::now();
        if (n == 0) {
            // Takes longer than its interval: the next one is due already.
            plat::AdvanceVirtualClock(150 * 1000000ull);
            self->endOfFirst = Clock::now();
        }
        self->count.fetch_add(1);
    }
};

TEST(CallbackThread, PassThatRanPastTheNextDueTimeStillPauses) {
    plat::ScopedVirtualClock virtualClock;
    cXKCallbackThread thread;
    LateCallback late;
    thread.AddCallback(&LateCallback::Run, reinterpret_cast<JBWord>(&late), 100, false, false);
    plat::AdvanceVirtualClock(100 * 1000000ull);
    ASSERT_TRUE(Eventually([&] { return late.count.load() >= 2; }));
    thread.Stop();
    EXPECT_GE(late.startOfSecond - late.endOfFirst, std::chrono::milliseconds(9));
}

// ---- timers

// A target whose references the tests can see.
class cTarget : public cJBUnknownImpl {};

struct TimerProbe {
    std::atomic<int> count{0};
    cTarget* target = nullptr;
    std::atomic<uint32_t> targetCountDuringCall{0};

    static void Fire(JBWord argument) {
        auto* self = reinterpret_cast<TimerProbe*>(argument);
        if (self->target)
            self->targetCountDuringCall = self->target->GetRefCount();
        self->count.fetch_add(1);
    }
};

TEST(CallbackTimer, OnceFiresOnceHoldingItsTarget) {
    cJBRefPtr<cTarget> target(new cTarget);
    TimerProbe probe;
    probe.target = target.Get();
    cXKCallbackTimer timer;
    uint32_t value = 0;
    timer.GetInterval(value);
    EXPECT_EQ(value, 100u);
    timer.GetDelay(value);
    EXPECT_EQ(value, 1000u);
    EXPECT_FALSE(timer.SetThreaded(true));  // no framework: the static thread
    EXPECT_FALSE(timer.StartOnce(10, target.Get()));  // no callback yet
    EXPECT_EQ(target->GetRefCount(), 1u);

    timer.SetCallback(&TimerProbe::Fire, reinterpret_cast<JBWord>(&probe));
    timer.SetDelay(30000);
    ASSERT_TRUE(timer.StartOnce(0, target.Get()));  // 0 keeps the stored delay
    timer.GetDelay(value);
    EXPECT_EQ(value, 30000u);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(target->GetRefCount(), 2u);
    // A running timer refuses to start and keeps what it had.
    EXPECT_FALSE(timer.StartRepeating(5, nullptr));
    timer.GetDelay(value);
    EXPECT_EQ(value, 30000u);
    EXPECT_EQ(target->GetRefCount(), 2u);

    // A new delay restarts the running timer, in the same mode.
    timer.SetDelay(10);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(Eventually([&] { return probe.count.load() == 1; }));
    EXPECT_EQ(probe.targetCountDuringCall.load(), 2u);
    EXPECT_TRUE(Eventually([&] { return target->GetRefCount() == 1u; }));
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.Cancel());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.count.load(), 1);
}

TEST(CallbackTimer, RepeatingFiresUntilCancelled) {
    cJBRefPtr<cTarget> target(new cTarget);
    TimerProbe probe;
    cXKCallbackTimer timer;
    timer.SetCallback(&TimerProbe::Fire, reinterpret_cast<JBWord>(&probe));
    ASSERT_TRUE(timer.StartRepeating(2, target.Get()));
    uint32_t delay = 0;
    timer.GetDelay(delay);
    EXPECT_EQ(delay, 2u);  // the period replaces the delay
    ASSERT_TRUE(Eventually([&] { return probe.count.load() >= 3; }));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(timer.Cancel());
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(target->GetRefCount(), 1u);
    // A call that had begun may finish; none starts after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int seen = probe.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.count.load(), seen);
}

TEST(CallbackTimer, DestroyingADueTimerIsSafe) {
    std::atomic<int> calls{0};
    for (int i = 0; i < 50; ++i) {
        auto* timer = new cXKCallbackTimer;
        timer->SetCallback(&Count, reinterpret_cast<JBWord>(&calls));
        ASSERT_TRUE(timer->StartRepeating(1, nullptr));
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delete timer;
    }
}

// The callback's argument usually dies with the timer's owner: destruction
// waits for a call already under way, except inside the timer's own callback.
struct SlowCall {
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    cXKCallbackTimer* selfDestroying = nullptr;
    static void Run(JBWord argument) {
        auto* self = reinterpret_cast<SlowCall*>(argument);
        self->inside.fetch_add(1);
        self->calls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        self->inside.fetch_sub(1);
    }
    static void DestroyOwnTimer(JBWord argument) {
        auto* self = reinterpret_cast<SlowCall*>(argument);
        delete self->selfDestroying;
        self->calls.fetch_add(1);
    }
};

TEST(CallbackTimer, DestructionWaitsForARunningCallbackButNotForItsOwn) {
    SlowCall slow;
    auto* timer = new cXKCallbackTimer;
    timer->SetCallback(&SlowCall::Run, reinterpret_cast<JBWord>(&slow));
    ASSERT_TRUE(timer->StartRepeating(1, nullptr));
    ASSERT_TRUE(Eventually([&] { return slow.inside.load() == 1; }));
    delete timer;
    EXPECT_EQ(slow.inside.load(), 0);

    SlowCall own;
    own.selfDestroying = new cXKCallbackTimer;
    own.selfDestroying->SetCallback(&SlowCall::DestroyOwnTimer, reinterpret_cast<JBWord>(&own));
    ASSERT_TRUE(own.selfDestroying->StartOnce(1, nullptr));
    EXPECT_TRUE(Eventually([&] { return own.calls.load() == 1; }));
}

TEST(CallbackTimer, UsesTheServiceThreadWhileTheServiceIsThere) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        cJBRefPtr<cIJBSystemService> service;
        ASSERT_TRUE(JBNewCallbackService()->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
        EXPECT_EQ(service->GetServiceID(), kJBSID_CallbackService);
        EXPECT_EQ(service->GetServicePriority(), kJBCallbackServicePriority);
        ASSERT_TRUE(framework->RegisterService(service.Get()));
        cJBRefPtr<cIJBCallbackService> callbacks;
        ASSERT_TRUE(service->QueryInterface(kJBIID_cIJBCallbackService, callbacks.ReceiveInto()));
        cXKCallbackThread* serviceThread = callbacks->GetCallbackThread();
        ASSERT_NE(serviceThread, GetStaticCallbackThread());

        Calls calls;
        auto timer = std::make_unique<cXKCallbackTimer>();  // threaded from the start
        EXPECT_TRUE(timer->SetThreaded(true));
        timer->SetCallback(&Calls::Record, reinterpret_cast<JBWord>(&calls));
        ASSERT_TRUE(timer->StartRepeating(1, nullptr));
        ASSERT_TRUE(Eventually([&] { return calls.count.load() >= 1; }));
        EXPECT_EQ(calls.threadId.load(), serviceThread->GetThreadID());

        // The timer's own reference keeps the thread beyond the service.
        callbacks.Reset();
        service.Reset();
        EXPECT_TRUE(FrameWorkShutDown());
        delete framework;
        const int seen = calls.count.load();
        ASSERT_TRUE(Eventually([&] { return calls.count.load() > seen; }));

        // Unthreaded, the static thread takes over the running timer.
        EXPECT_FALSE(timer->SetThreaded(false));
        EXPECT_TRUE(timer->IsRunning());
        const int before = calls.count.load();
        ASSERT_TRUE(Eventually([&] { return calls.count.load() > before + 1; }));
        EXPECT_EQ(calls.threadId.load(), GetStaticCallbackThread()->GetThreadID());
        timer.reset();
    }
}

TEST(CallbackThreadDeathTest, AbortiveQuitStopsTheWorkersBeforeExit) {
    // The child starts afresh: a forked copy would carry callback threads
    // whose workers did not come along.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GetStaticCallbackThread();
            // Never deleted, as a service's thread at an abortive quit.
            static cXKCallbackThread* leaked = new cXKCallbackThread;
            static std::atomic<int> calls{0};
            leaked->AddCallback(&Count, reinterpret_cast<JBWord>(&calls), 1, false, false);
            while (calls.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::atexit([] {
                const bool stopped = leaked->AddCallback(&Nothing, 0, 0, true, false) == 0 &&
                                     GetStaticCallbackThread()->AddCallback(&Nothing, 0, 0, true, false) == 0;
                std::fprintf(stderr, stopped ? "workers stopped\n" : "workers running\n");
            });
            cJBFrameWork framework;
            framework.AbortiveQuit(3);
        },
        ::testing::ExitedWithCode(3), "workers stopped");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
