#include "platform/h/PlatClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(PlatClock, RealReadersMoveForwardTogether) {
    ASSERT_FALSE(plat::IsVirtualClock());
    const uint64_t ns0 = plat::MonotonicNanoseconds();
    const int64_t ms0 = plat::ProcessMilliseconds();
    const int64_t wall0 = plat::WallSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t ns1 = plat::MonotonicNanoseconds();
    const int64_t ms1 = plat::ProcessMilliseconds();

    EXPECT_GE(ns1 - ns0, 20000000u);
    EXPECT_GE(ms1 - ms0, 19);
    EXPECT_GE(ms0, 0);
    // The tick count is the monotonic clock in milliseconds, cut to 32 bits.
    const uint32_t tick = plat::TickCount();
    EXPECT_LE(static_cast<uint32_t>(tick - static_cast<uint32_t>(ns1 / 1000000u)), 1000u);
    // A plausible calendar time: after 2020, and the local time breaks it down.
    EXPECT_GT(wall0, 1577836800);
    std::tm tm{};
    ASSERT_TRUE(plat::LocalTime(wall0, tm));
    EXPECT_GE(tm.tm_year, 120);
}

TEST(PlatClock, VirtualModeAnswersEveryReaderAndSwitchesBack) {
    {
        plat::ScopedVirtualClock virt;
        EXPECT_TRUE(plat::IsVirtualClock());
        EXPECT_EQ(plat::MonotonicNanoseconds(), 0u);
        EXPECT_EQ(plat::ProcessMilliseconds(), 0);
        EXPECT_EQ(plat::WallSeconds(), 946684800);
        EXPECT_EQ(plat::TimeZoneBias(), 0);
        EXPECT_FALSE(plat::DaylightSavingZone());

        plat::AdvanceVirtualClock(1500000000ull);  // 1.5 s
        EXPECT_EQ(plat::MonotonicNanoseconds(), 1500000000u);
        EXPECT_EQ(plat::PerformanceCounter(), 1500000000u);
        EXPECT_EQ(plat::TickCount(), 1500u);
        EXPECT_EQ(plat::ProcessMilliseconds(), 1500);
        EXPECT_EQ(plat::WallSeconds(), 946684801);

        // Setting the wall time keeps later advances adding to it.
        plat::SetVirtualWallSeconds(1100000000);
        EXPECT_EQ(plat::WallSeconds(), 1100000000);
        plat::AdvanceVirtualClock(600000000ull);  // crosses the next whole second
        EXPECT_EQ(plat::WallSeconds(), 1100000001);
        EXPECT_EQ(plat::ProcessMilliseconds(), 2100);

        // A zone five hours west: local time is UTC minus five hours.
        plat::SetVirtualTimeZone(5 * 3600, true);
        EXPECT_EQ(plat::TimeZoneBias(), 18000);
        EXPECT_TRUE(plat::DaylightSavingZone());
        std::tm tm{};
        ASSERT_TRUE(plat::LocalTime(946684800, tm));  // 2000-01-01 00:00 UTC
        EXPECT_EQ(tm.tm_year, 99);
        EXPECT_EQ(tm.tm_mon, 11);
        EXPECT_EQ(tm.tm_mday, 31);
        EXPECT_EQ(tm.tm_hour, 19);
        EXPECT_EQ(tm.tm_isdst, 0);
    }
    EXPECT_FALSE(plat::IsVirtualClock());
    EXPECT_GT(plat::WallSeconds(), 1577836800);

    // Switching on again starts from the defaults, not from the last run.
    plat::ScopedVirtualClock again;
    EXPECT_EQ(plat::MonotonicNanoseconds(), 0u);
    EXPECT_EQ(plat::WallSeconds(), 946684800);
    EXPECT_EQ(plat::TimeZoneBias(), 0);
}

TEST(PlatClock, VirtualTickCountWraps) {
    plat::ScopedVirtualClock virt;
    plat::AdvanceVirtualClock((0x100000000ull - 2) * 1000000ull);
    EXPECT_EQ(plat::TickCount(), 0xFFFFFFFEu);
    plat::AdvanceVirtualClock(5000000ull);
    EXPECT_EQ(plat::TickCount(), 3u);
    // The wide readers do not wrap.
    EXPECT_EQ(plat::ProcessMilliseconds(), 0x100000003ll);
}

TEST(PlatClock, VirtualAdvancesFromManyThreadsAreNotLost) {
    plat::ScopedVirtualClock virt;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                plat::AdvanceVirtualClock(1000);
                (void)plat::WallSeconds();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(plat::MonotonicNanoseconds(), 40000000u);
}

}  // namespace
