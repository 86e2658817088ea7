#pragma once
// The one clock every reader of time goes through. A virtual mode, switched
// on and advanced by hand, makes runs and their tests deterministic: while it
// is on, every reader below answers from the virtual values.

#include <cstdint>
#include <ctime>

namespace plat {

// Ticks per second of PerformanceCounter.
constexpr uint64_t kPerformanceFrequency = 1000000000ull;

uint64_t MonotonicNanoseconds();           // never goes back; origin unspecified
// The system's monotonic clock even while the clock is virtual: for limits
// on real elapsed time (a script that runs too long), which a stopped
// virtual clock would never end.
uint64_t RealMonotonicNs();
inline uint64_t PerformanceCounter() { return MonotonicNanoseconds(); }
uint32_t TickCount();                      // milliseconds, wraps after ~49.7 days
int64_t ProcessMilliseconds();             // wall milliseconds since process start (not CPU time)
int64_t WallSeconds();                     // seconds since 1970-01-01 UTC
// Local time of a wall-clock second count; false when it cannot be broken down.
bool LocalTime(int64_t wallSeconds, std::tm& out);
// Seconds to add to local standard time to get UTC (positive west of
// Greenwich), and whether the zone has a daylight-saving rule at all.
int32_t TimeZoneBias();
bool DaylightSavingZone();
// Kernel and user processor time of the whole process so far, in 100 ns
// units; false when it cannot be read. Both read 0 while the clock is virtual,
// which keeps logged stamps reproducible.
bool ProcessCpuTimes(uint64_t& kernel100ns, uint64_t& user100ns);

// Virtual mode. Switching it on resets the virtual values to fixed defaults:
// monotonic 0 ns, process 0 ms, wall 2000-01-01 00:00:00 UTC, bias 0, no
// daylight saving. Local time under it is standard time (bias applied, never
// a daylight shift).
void SetVirtualClock(bool on);
bool IsVirtualClock();
void AdvanceVirtualClock(uint64_t nanoseconds);  // moves monotonic, process and wall time
void SetVirtualWallSeconds(int64_t wallSeconds);
void SetVirtualTimeZone(int32_t bias, bool daylight);

// Turns the virtual mode on for a scope.
struct ScopedVirtualClock {
    ScopedVirtualClock() { SetVirtualClock(true); }
    ~ScopedVirtualClock() { SetVirtualClock(false); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};

}  // namespace plat
