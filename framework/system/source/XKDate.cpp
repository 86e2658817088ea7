#include "framework/system/h/XKDate.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"

namespace {

constexpr int64_t kEpochJDN = 2415386;  // 1 January 1901
constexpr int64_t kLastDayOffset = 49709;
constexpr int64_t kSecondsPerDay = 86400;

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Modulo whose result has the sign of the divisor, so times before the epoch
// still give hours and minutes in range.
int64_t FloorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

int64_t DateToJDN64(int64_t month, int64_t day, int64_t year) {
    const int64_t y = month < 3 ? year - 1 : year;
    return (y / 100) * 146097 / 4 + day + (153 * month - 457 + (month < 3 ? 1836 : 0)) / 5 +
           ((y % 100) * 1461) / 4 + 1721119;
}

// The seconds of a date at an hour, in the time base of the stored values.
int64_t SecondsOf(const cXKDate& date, int32_t hour) {
    return (static_cast<int64_t>(date.GetJDN()) - kEpochJDN) * kSecondsPerDay +
           static_cast<int64_t>(hour) * 3600 + plat::TimeZoneBias();
}

}  // namespace

// ---- free functions

bool IsValidMonth(int32_t month) { return month >= 1 && month <= 12; }

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int32_t month, int32_t day, int32_t year) {
    static const int32_t kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!IsValidMonth(month) || day < 1)
        return false;
    const int32_t length = kLength[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= length;
}

int32_t DateToJDN(int32_t month, int32_t day, int32_t year) {
    if (!IsValidDate(month, day, year))
        return 0;
    const int64_t jdn = DateToJDN64(month, day, year);
    return FitsInt32(jdn) ? static_cast<int32_t>(jdn) : 0;
}

uint32_t GetClockTicks() { return static_cast<uint32_t>(plat::ProcessMilliseconds()); }

// ---- cXKDate

cXKDate::cXKDate() : mJDN(0) {
    std::tm tm{};
    if (plat::LocalTime(plat::WallSeconds(), tm))
        mJDN = DateToJDN(tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

cXKDate::cXKDate(int32_t month, int32_t day, int32_t year) : mJDN(DateToJDN(month, day, year)) {}

cXKDate::cXKDate(int32_t dayNumber, int32_t year) : mJDN(0) {
    int64_t jdn;
    if (year == 0) {
        jdn = static_cast<int64_t>(dayNumber) + kEpochJDN;
    } else {
        // 31 December of the year before is always a valid date.
        jdn = DateToJDN64(12, 31, static_cast<int64_t>(year) - 1) + dayNumber;
    }
    mJDN = FitsInt32(jdn) ? static_cast<int32_t>(jdn) : 0;
}

cXKDate cXKDate::FromJDN(int32_t jdn) { return cXKDate(FromDayNumber{}, jdn); }

void cXKDate::Split(int32_t& month, int32_t& day, int32_t& year) const {
    // Julian day to calendar date; 64-bit so no day number can overflow.
    int64_t j = (static_cast<int64_t>(mJDN) - 1721119) * 4;
    const int64_t century = (j - 1) / 146097;
    j = ((j - century * 146097 - 1) / 4) * 4;
    const int64_t d = (j + 3) / 1461;
    j = ((j - d * 1461 + 7) / 4) * 5;
    int64_t m = (j - 3) / 153;
    const int64_t dd = ((j - 3) % 153 + 5) / 5;
    int64_t y = century * 100 + d;
    if (m > 9) {
        m -= 9;
        ++y;
    } else {
        m += 3;
    }
    month = static_cast<int32_t>(m);
    day = static_cast<int32_t>(dd);
    year = static_cast<int32_t>(y);
}

int32_t cXKDate::GetMonth() const {
    int32_t m, d, y;
    Split(m, d, y);
    return m;
}

int32_t cXKDate::GetDay() const {
    int32_t m, d, y;
    Split(m, d, y);
    return d;
}

int32_t cXKDate::GetYear() const {
    int32_t m, d, y;
    Split(m, d, y);
    return y;
}

int32_t cXKDate::GetDayOfWeek() const {
    return static_cast<int32_t>(((static_cast<int64_t>(mJDN) + 1) % 7 + 6) % 7 + 1);
}

cXKDate cXKDate::GetWeekdayOnOrBefore(int32_t weekday) const {
    const int32_t today = GetDayOfWeek();
    int64_t jdn = static_cast<int64_t>(mJDN) + weekday - today;
    if (today < weekday)
        jdn -= 7;
    return FromJDN(FitsInt32(jdn) ? static_cast<int32_t>(jdn) : 0);
}

void cXKDate::Format(cIJBString& out, int32_t kind) const {
    int32_t m, d, y;
    Split(m, d, y);
    const auto month = static_cast<unsigned>(m);
    const auto day = static_cast<unsigned>(d);
    const auto year = static_cast<unsigned>(y);
    switch (kind) {
    case 0:
    case 1:
    case -1:
        out.Format("%u/%u/%4u", month, day, year);
        break;
    case 3:
    case 4:
    case 10:
    case 11:
        out.Format("%u.%u.%4u", day, month, year);
        break;
    case 7:
    case 8:
    case 14:
        out.Format("%u-%u-%4u", day, month, year);
        break;
    case 9:
        out.Format("%4u.%u.%u", year, month, day);
        break;
    case 15:
        out.Format("%4u/%u/%u", year, month, day);
        break;
    default:
        out.Format("%u/%u/%4u", day, month, year);
        break;
    }
}

// ---- cXKDateTime

const cXKDate& cXKDateTime::Epoch() {
    static const cXKDate epoch = cXKDate::FromJDN(static_cast<int32_t>(kEpochJDN));
    return epoch;
}

const cXKDate& cXKDateTime::LastDate() {
    static const cXKDate last = cXKDate::FromJDN(static_cast<int32_t>(kEpochJDN + kLastDayOffset));
    return last;
}

int64_t cXKDateTime::DSTStart(int32_t year) {
    const cXKDate day = year == 1974   ? cXKDate(1, 6, 1974)
                        : year == 1975 ? cXKDate(2, 23, 1975)
                                       : cXKDate(4, 8, year).GetWeekdayOnOrBefore(7);
    return SecondsOf(day, 2);
}

int64_t cXKDateTime::DSTEnd(int32_t year) {
    return SecondsOf(cXKDate(10, 31, year).GetWeekdayOnOrBefore(7), 1);
}

bool cXKDateTime::IsDST(int64_t seconds) {
    if (!plat::DaylightSavingZone())
        return false;
    // Truncating division, as for every other day count here.
    const int64_t jdn = kEpochJDN + seconds / kSecondsPerDay;
    if (!FitsInt32(jdn))
        return false;
    const int32_t year = cXKDate::FromJDN(static_cast<int32_t>(jdn)).GetYear();
    return DSTStart(year) <= seconds && seconds < DSTEnd(year);
}

bool cXKDateTime::Set(const cXKDate& date, int32_t hour, int32_t minute, int32_t second) {
    mSeconds = 0;
    if (date.GetJDN() == 0)
        return false;
    int64_t c = ((static_cast<int64_t>(date.GetJDN()) - kEpochJDN) * 1440 + static_cast<int64_t>(hour) * 60 +
                 minute - 60) * 60 + second;
    if (c != 0)
        c += plat::TimeZoneBias();

    int64_t value;
    if (IsDST(c)) {
        value = c + 3600;
        if (IsDST(c + 3600))
            value -= 3600;
    } else {
        if (IsDST(c + 3600))
            return false;  // the hour skipped in spring
        value = c + 3600;
    }
    if (value <= 0 || value > static_cast<int64_t>(UINT32_MAX))
        return false;
    mSeconds = static_cast<uint32_t>(value);
    return true;
}

void cXKDateTime::SetToNow() {
    std::tm tm{};
    if (!plat::LocalTime(plat::WallSeconds(), tm)) {
        mSeconds = 0;
        return;
    }
    Set(cXKDate(tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t cXKDateTime::GetLocalSeconds() const {
    const int64_t s = static_cast<int64_t>(mSeconds) - plat::TimeZoneBias();
    return IsDST(s) ? s + 3600 : s;
}

int32_t cXKDateTime::GetHour() const {
    return static_cast<int32_t>(FloorMod(GetLocalSeconds(), kSecondsPerDay) / 3600);
}

int32_t cXKDateTime::GetMinute() const {
    return static_cast<int32_t>(FloorMod(GetLocalSeconds(), 3600) / 60);
}
