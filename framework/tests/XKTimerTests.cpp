#include "framework/system/h/XKTimer.h"

#include <gtest/gtest.h>

#include "platform/h/PlatClock.h"

namespace {

constexpr uint64_t kMs = 1000000ull;  // virtual clock nanoseconds

TEST(Timer, RunningStoppedAndRestarted) {
    plat::ScopedVirtualClock clock;
    cXKTimer t(cXKTimer::kModeMilliseconds);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetElapsed(), 0u);

    // The virtual clock reads 0 here: the timer still knows it runs.
    t.Start();
    EXPECT_TRUE(t.IsRunning());
    cXKTimer ticks(cXKTimer::kModeTicks);
    ticks.Start();
    EXPECT_EQ(ticks.GetElapsed(), 1u);  // at least one tick right after Start

    plat::AdvanceVirtualClock(40 * kMs);
    EXPECT_EQ(t.GetElapsed(), 40u);
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    plat::AdvanceVirtualClock(100 * kMs);
    EXPECT_EQ(t.GetElapsed(), 40u);  // stopped: the accumulated count
    t.Stop();                        // no effect when stopped
    EXPECT_EQ(t.GetElapsed(), 40u);

    t.Start();  // keeps what was accumulated
    plat::AdvanceVirtualClock(10 * kMs);
    EXPECT_EQ(t.GetElapsed(), 50u);
    t.Restart();
    plat::AdvanceVirtualClock(5 * kMs);
    EXPECT_EQ(t.GetElapsed(), 5u);
    t.Reset();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetElapsed(), 0u);
}

TEST(Timer, ModesScaleTheSameInterval) {
    plat::ScopedVirtualClock clock;
    const uint64_t interval = 90ull * 1000 * kMs + 999;  // 90 s and 999 ns
    struct Case {
        int32_t mode;
        uint64_t elapsed64;
        float elapsedFloat;
    };
    const Case cases[] = {
        {cXKTimer::kModeCycles, interval, static_cast<float>(interval)},
        {cXKTimer::kModeTicks, interval, static_cast<float>(interval)},
        {cXKTimer::kModeNanoseconds, interval, 90e9f},
        {cXKTimer::kModeMicroseconds, 90000000u, 90e6f},
        {cXKTimer::kModeMilliseconds, 90000u, 90000.0f},
        {cXKTimer::kModeSeconds, 90u, 90.0f},
        {cXKTimer::kModeMinutes, 1u, 1.5f},
        {7, 0u, 0.0f},
        {-1, 0u, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        cXKTimer t(c.mode);
        t.Start();
        plat::AdvanceVirtualClock(interval);
        t.Stop();
        uint64_t e64 = 0;
        t.GetElapsed64(&e64);
        EXPECT_EQ(e64, c.elapsed64);
        EXPECT_EQ(t.GetElapsed(), static_cast<uint32_t>(c.elapsed64));  // the low 32 bits
        float f = -1;
        t.GetElapsedFloat(&f);
        EXPECT_NEAR(f, c.elapsedFloat, c.elapsedFloat * 1e-6f);
    }
}

TEST(Timer, SetElapsedAndSpinWait) {
    plat::ScopedVirtualClock clock;
    cXKTimer t(cXKTimer::kModeMilliseconds);
    t.SetElapsed(250);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_GE(t.GetElapsed(), 250u);
    plat::AdvanceVirtualClock(kMs);
    EXPECT_EQ(t.GetElapsed(), 251u);

    cXKTimer minutes(cXKTimer::kModeMinutes);
    minutes.SetElapsed(3);
    plat::AdvanceVirtualClock(30000 * kMs);
    float f = 0;
    minutes.GetElapsedFloat(&f);
    EXPECT_FLOAT_EQ(f, 3.5f);

    // With the clock virtual, the wait moves it on.
    const uint64_t before = plat::MonotonicNanoseconds();
    EXPECT_GE(t.SpinWait(1000), 1000u);
    EXPECT_GE(plat::MonotonicNanoseconds() - before, 1000 * kMs);
    cXKTimer cycles(cXKTimer::kModeCycles);
    EXPECT_GE(cycles.SpinWait(12345), 12345u);
    cXKTimer odd(9);
    EXPECT_EQ(odd.SpinWait(5), 0u);  // never counts, so it does not wait
}

TEST(Timer, RealClockCounts) {
    cXKTimer ms(cXKTimer::kModeMilliseconds);
    EXPECT_GE(ms.SpinWait(20), 20u);

    cXKTimer cycles(cXKTimer::kModeCycles);
    cycles.Start();
    uint64_t a = 0, b = 0;
    cycles.GetElapsed64(&a);
    cXKTimer(cXKTimer::kModeMicroseconds).SpinWait(200);
    cycles.GetElapsed64(&b);
    EXPECT_GE(a, 1u);
    EXPECT_GT(b, a);
}

TEST(Timer, CounterFrequencies) {
    {
        plat::ScopedVirtualClock clock;
        uint64_t perf = 0, tsc = 0;
        MeasureCounterFrequencies(&perf, &tsc);
        EXPECT_EQ(perf, plat::kPerformanceFrequency);
        EXPECT_EQ(tsc, perf);
    }
    uint64_t perf = 0, tsc = 0;
    MeasureCounterFrequencies(&perf, &tsc);
    EXPECT_EQ(perf, plat::kPerformanceFrequency);
    EXPECT_GT(tsc, 1000000u);
    // The second calibration reuses the first one's rate.
    const uint64_t start = plat::MonotonicNanoseconds();
    uint64_t again = 0;
    MeasureCounterFrequencies(nullptr, &again);
    EXPECT_EQ(again, tsc);
    EXPECT_LT(plat::MonotonicNanoseconds() - start, 100 * kMs);
}

}  // namespace
