#include "framework/system/h/XKDate.h"

#include <gtest/gtest.h>

#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"

namespace {

constexpr int64_t kY2K = 3124137600;  // 2000-01-01 00:00 UTC, in seconds since 1901

TEST(XKDate, KnownDayNumbersAndValidity) {
    struct Case {
        int32_t month, day, year, jdn;
    } cases[] = {
        {1, 1, 2000, 2451545}, {1, 1, 1901, 2415386}, {2, 29, 2000, 2451604}, {3, 1, 2000, 2451605},
        {2, 29, 1900, 0},      {2, 29, 2001, 0},       {2, 28, 2001, 2451969}, {13, 1, 2000, 0},
        {0, 1, 2000, 0},       {4, 31, 2000, 0},       {4, 0, 2000, 0},        {12, 31, 1600, 2305813},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        EXPECT_EQ(DateToJDN(c.month, c.day, c.year), c.jdn);
        EXPECT_EQ(IsValidDate(c.month, c.day, c.year), c.jdn != 0);
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2001));
    // Years so large the day number would not fit 32 bits give no date.
    EXPECT_EQ(DateToJDN(1, 1, 2000000000), 0);
}

TEST(XKDate, DayNumbersRoundTripDayByDay) {
    // Walk four centuries day by day: every day number splits into a valid
    // date that maps back to it, and the dates follow each other.
    cXKDate prev = cXKDate(12, 31, 1799);
    for (int32_t jdn = prev.GetJDN() + 1; jdn < DateToJDN(1, 1, 2201); ++jdn) {
        const cXKDate d = cXKDate::FromJDN(jdn);
        const int32_t m = d.GetMonth(), day = d.GetDay(), y = d.GetYear();
        ASSERT_EQ(DateToJDN(m, day, y), jdn) << m << "/" << day << "/" << y;
        const bool newMonth = day == 1;
        ASSERT_EQ(newMonth ? (m == 1 ? prev.GetYear() + 1 : prev.GetYear()) : prev.GetYear(), y);
        ASSERT_EQ((prev.GetDayOfWeek() % 7) + 1, d.GetDayOfWeek());
        prev = d;
    }
}

TEST(XKDate, WeekdaysAndOtherConstructors) {
    EXPECT_EQ(cXKDate(1, 1, 2000).GetDayOfWeek(), 6);   // Saturday
    EXPECT_EQ(cXKDate(12, 25, 2004).GetDayOfWeek(), 6);
    EXPECT_EQ(cXKDate(4, 8, 2001).GetDayOfWeek(), 7);   // Sunday

    const cXKDate wed(3, 10, 2004);
    EXPECT_EQ(wed.GetDayOfWeek(), 3);
    EXPECT_EQ(wed.GetWeekdayOnOrBefore(3), wed);
    EXPECT_EQ(wed.GetWeekdayOnOrBefore(1), cXKDate(3, 8, 2004));
    EXPECT_EQ(wed.GetWeekdayOnOrBefore(7), cXKDate(3, 7, 2004));
    EXPECT_EQ(wed.GetWeekdayOnOrBefore(4), cXKDate(3, 4, 2004));

    EXPECT_EQ(cXKDate(1, 2004), cXKDate(1, 1, 2004));
    EXPECT_EQ(cXKDate(366, 2004), cXKDate(12, 31, 2004));
    EXPECT_EQ(cXKDate(60, 2004), cXKDate(2, 29, 2004));
    EXPECT_EQ(cXKDate(0, 0), cXKDateTime::Epoch());
    EXPECT_EQ(cXKDate(49709, 0), cXKDateTime::LastDate());
    EXPECT_EQ(cXKDateTime::LastDate(), cXKDate(2, 5, 2037));
    EXPECT_EQ(cXKDate(2, 30, 2004).GetJDN(), 0);
}

TEST(XKDate, FormatOrders) {
    struct Case {
        int32_t kind;
        const char* text;
    } cases[] = {
        {0, "12/25/2004"}, {1, "12/25/2004"},  {-1, "12/25/2004"}, {3, "25.12.2004"},
        {4, "25.12.2004"}, {10, "25.12.2004"}, {11, "25.12.2004"}, {7, "25-12-2004"},
        {8, "25-12-2004"}, {14, "25-12-2004"}, {9, "2004.12.25"},  {15, "2004/12/25"},
        {2, "25/12/2004"}, {5, "25/12/2004"},  {99, "25/12/2004"},
    };
    const cXKDate christmas(12, 25, 2004);
    for (const auto& c : cases) {
        cXKString s("old text");
        christmas.Format(s, c.kind);
        EXPECT_STREQ(s.CStr(), c.text) << c.kind;
    }
    // Years are padded to four places, other fields are not.
    cXKString s;
    cXKDate(1, 5, 812).Format(s, 9);
    EXPECT_STREQ(s.CStr(), " 812.1.5");
}

TEST(XKDate, TodayComesFromThePlatformClock) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(946684800 + 3600);  // 2000-01-01 01:00 UTC
    EXPECT_EQ(cXKDate(), cXKDate(1, 1, 2000));
    plat::SetVirtualTimeZone(5 * 3600, false);  // local is 31 December 1999, 20:00
    EXPECT_EQ(cXKDate(), cXKDate(12, 31, 1999));

    plat::AdvanceVirtualClock(1234000000ull);
    EXPECT_EQ(GetClockTicks(), 1234u);
}

TEST(XKDateTime, SetAndReadBackWithoutDaylightSaving) {
    plat::ScopedVirtualClock clock;
    cXKDateTime t;
    ASSERT_TRUE(t.Set(cXKDate(1, 1, 2000), 0, 0, 0));
    EXPECT_EQ(t.GetSeconds(), kY2K);
    ASSERT_TRUE(t.Set(cXKDate(1, 1, 2000), 13, 45, 30));
    EXPECT_EQ(t.GetSeconds(), kY2K + 13 * 3600 + 45 * 60 + 30);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 45);

    // The stored value is in the time base of the zone: five hours west,
    // the same local time is five hours later.
    plat::SetVirtualTimeZone(5 * 3600, false);
    ASSERT_TRUE(t.Set(cXKDate(1, 1, 2000), 13, 45, 30));
    EXPECT_EQ(t.GetSeconds(), kY2K + 18 * 3600 + 45 * 60 + 30);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetLocalSeconds(), kY2K + 13 * 3600 + 45 * 60 + 30);

    // Now: 2000-01-01 00:00 UTC, 31 December 1999 19:00 local.
    t.SetToNow();
    EXPECT_EQ(t.GetSeconds(), kY2K);
    EXPECT_EQ(t.GetHour(), 19);
    EXPECT_EQ(t.GetMinute(), 0);
}

TEST(XKDateTime, TimesOutsideTheSecondsGiveNoTime) {
    plat::ScopedVirtualClock clock;
    cXKDateTime t(123);
    EXPECT_FALSE(t.Set(cXKDate(2, 30, 2000), 12, 0, 0));  // no date
    EXPECT_EQ(t.GetSeconds(), 0u);

    const cXKDate last = cXKDateTime::LastDate();
    const cXKDate after = cXKDate::FromJDN(last.GetJDN() + 1);
    ASSERT_TRUE(t.Set(last, 23, 59, 59));
    EXPECT_EQ(t.GetSeconds(), 4294943999u);
    ASSERT_TRUE(t.Set(after, 6, 28, 15));
    EXPECT_EQ(t.GetSeconds(), 0xFFFFFFFFu);
    EXPECT_FALSE(t.Set(after, 6, 28, 16));
    EXPECT_EQ(t.GetSeconds(), 0u);
    EXPECT_FALSE(t.Set(cXKDate(1, 1, 2100), 0, 0, 0));
    EXPECT_FALSE(t.Set(cXKDate(12, 31, 1900), 12, 0, 0));
    EXPECT_FALSE(t.Set(cXKDate(1, 1, -5000000), 0, 0, 0));
    // Midnight of the epoch itself is the "no time" value.
    EXPECT_FALSE(t.Set(cXKDateTime::Epoch(), 0, 0, 0));
    ASSERT_TRUE(t.Set(cXKDateTime::Epoch(), 0, 0, 1));
    EXPECT_EQ(t.GetSeconds(), 1u);

    // A zone west of Greenwich moves the end of the range earlier.
    plat::SetVirtualTimeZone(5 * 3600, false);
    EXPECT_FALSE(t.Set(after, 2, 0, 0));
    // Hours and minutes stay in range for times whose local value is negative.
    cXKDateTime early(100);
    EXPECT_EQ(early.GetHour(), 19);
    EXPECT_EQ(early.GetMinute(), 1);
}

int64_t SecondsAt(const cXKDate& d, int hour, int bias) {
    return (static_cast<int64_t>(d.GetJDN()) - 2415386) * 86400 + hour * 3600 + bias;
}

TEST(XKDateTime, DaylightSavingRule) {
    plat::ScopedVirtualClock clock;
    const int bias = 5 * 3600;
    plat::SetVirtualTimeZone(bias, true);

    struct Case {
        int32_t year;
        cXKDate start, end;
    } cases[] = {
        {2001, cXKDate(4, 8, 2001), cXKDate(10, 28, 2001)},  // 1 April 2001 is a Sunday
        {2004, cXKDate(4, 4, 2004), cXKDate(10, 31, 2004)},
        {1974, cXKDate(1, 6, 1974), cXKDate(10, 27, 1974)},
        {1975, cXKDate(2, 23, 1975), cXKDate(10, 26, 1975)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        const int64_t start = SecondsAt(c.start, 2, bias);
        const int64_t end = SecondsAt(c.end, 1, bias);
        EXPECT_EQ(cXKDateTime::DSTStart(c.year), start);
        EXPECT_EQ(cXKDateTime::DSTEnd(c.year), end);
        EXPECT_FALSE(cXKDateTime::IsDST(start - 1));
        EXPECT_TRUE(cXKDateTime::IsDST(start));
        EXPECT_TRUE(cXKDateTime::IsDST(end - 1));
        EXPECT_FALSE(cXKDateTime::IsDST(end));
    }

    cXKDateTime t;
    // Summer: local noon is 16:00 UTC; winter: 17:00 UTC. Both read back as noon.
    ASSERT_TRUE(t.Set(cXKDate(7, 1, 2001), 12, 0, 0));
    EXPECT_EQ(t.GetSeconds(), SecondsAt(cXKDate(7, 1, 2001), 16, 0));
    EXPECT_EQ(t.GetHour(), 12);
    ASSERT_TRUE(t.Set(cXKDate(1, 15, 2001), 12, 30, 0));
    EXPECT_EQ(t.GetSeconds(), SecondsAt(cXKDate(1, 15, 2001), 17, 0) + 1800);
    EXPECT_EQ(t.GetHour(), 12);
    EXPECT_EQ(t.GetMinute(), 30);

    // The spring change skips the hour from 2:00; 3:30 is daylight time.
    EXPECT_FALSE(t.Set(cXKDate(4, 8, 2001), 2, 30, 0));
    EXPECT_EQ(t.GetSeconds(), 0u);
    ASSERT_TRUE(t.Set(cXKDate(4, 8, 2001), 3, 30, 0));
    EXPECT_EQ(t.GetSeconds(), SecondsAt(cXKDate(4, 8, 2001), 7, 0) + 1800);
    ASSERT_TRUE(t.Set(cXKDate(4, 8, 2001), 12, 30, 0));
    EXPECT_EQ(t.GetSeconds(), SecondsAt(cXKDate(4, 8, 2001), 16, 0) + 1800);
    EXPECT_EQ(t.GetHour(), 12);
    ASSERT_TRUE(t.Set(cXKDate(4, 8, 2001), 1, 30, 0));
    EXPECT_EQ(t.GetHour(), 1);

    // Without daylight saving in the zone nothing is ever daylight time.
    plat::SetVirtualTimeZone(bias, false);
    EXPECT_FALSE(cXKDateTime::IsDST(SecondsAt(cXKDate(7, 1, 2001), 12, bias)));
    ASSERT_TRUE(t.Set(cXKDate(4, 8, 2001), 2, 30, 0));
    EXPECT_EQ(t.GetHour(), 2);
}

}  // namespace
