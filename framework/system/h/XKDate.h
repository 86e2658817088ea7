#pragma once
// Calendar dates held as Julian day numbers, and local date-times held as
// seconds since 1901 with their own daylight-saving rule. Time is read from
// the platform clock, so tests can pin "now" and the time zone.

#include <cstdint>

class cIJBString;

// A calendar date. 0 stands for no date.
class cXKDate {
public:
    cXKDate();                                        // today, local time
    cXKDate(int32_t month, int32_t day, int32_t year);  // no date when invalid
    // Day dayNumber of year (1 is 1 January); with year 0, dayNumber days
    // after 31 December 1900.
    cXKDate(int32_t dayNumber, int32_t year);
    cXKDate(const cXKDate& other) = default;
    cXKDate& operator=(const cXKDate& other) = default;
    virtual ~cXKDate() = default;

    // Writes the date in the order of a national style: kinds 0, 1 and -1
    // month/day/year; 3, 4, 10, 11 day.month.year; 7, 8, 14 day-month-year;
    // 9 year.month.day; 15 year/month/day; any other day/month/year.
    virtual void Format(cIJBString& out, int32_t kind) const;

    static cXKDate FromJDN(int32_t jdn);
    int32_t GetJDN() const { return mJDN; }
    int32_t GetMonth() const;
    int32_t GetDay() const;
    int32_t GetYear() const;
    int32_t GetDayOfWeek() const;  // 1 Monday ... 7 Sunday
    cXKDate GetWeekdayOnOrBefore(int32_t weekday) const;

    bool operator==(const cXKDate& other) const { return mJDN == other.mJDN; }

private:
    struct FromDayNumber {};
    cXKDate(FromDayNumber, int32_t jdn) : mJDN(jdn) {}
    void Split(int32_t& month, int32_t& day, int32_t& year) const;

    int32_t mJDN;
};

bool IsValidMonth(int32_t month);
bool IsLeapYear(int32_t year);
bool IsValidDate(int32_t month, int32_t day, int32_t year);
// Julian day number of a date; 0 for an invalid date or one whose number
// does not fit 32 bits.
int32_t DateToJDN(int32_t month, int32_t day, int32_t year);
// Milliseconds since the process started.
uint32_t GetClockTicks();

// A point in time as seconds since 1 January 1901 00:00 UTC. 0 stands for no
// time; uint32 seconds reach to the end of LastDate().
class cXKDateTime {
public:
    cXKDateTime() = default;
    explicit cXKDateTime(uint32_t seconds) : mSeconds(seconds) {}

    static const cXKDate& Epoch();     // 1 January 1901
    static const cXKDate& LastDate();  // the last whole day the seconds can hold

    uint32_t GetSeconds() const { return mSeconds; }
    void SetToNow();
    // Sets a local date and time. False, leaving no time (0), for no date, a
    // time outside the range of the seconds, or a local time that the
    // spring change to daylight saving skips.
    bool Set(const cXKDate& date, int32_t hour, int32_t minute, int32_t second);

    int64_t GetLocalSeconds() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;

    // The daylight-saving rule: from the Sunday on or before 8 April, 2:00
    // (1974: 6 January, 1975: 23 February) to the Sunday on or before
    // 31 October, 1:00; never when the time zone has no daylight saving.
    // Seconds here may lie outside the uint32 range.
    static bool IsDST(int64_t seconds);
    static int64_t DSTStart(int32_t year);
    static int64_t DSTEnd(int32_t year);

private:
    uint32_t mSeconds = 0;
};
