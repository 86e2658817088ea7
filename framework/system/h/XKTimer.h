#pragma once
// The high-resolution stopwatch. It counts ticks of the platform clock (or
// processor cycles in mode 0) and scales them to units when read; every
// reading goes through the platform clock, so the clock's virtual mode makes
// timers deterministic.

#include <cstdint>

class cXKTimer {
public:
    enum : int32_t {
        kModeCycles = 0,        // raw time-stamp-counter cycles
        kModeTicks = 1,         // raw performance-counter ticks
        kModeNanoseconds = 2,
        kModeMicroseconds = 3,
        kModeMilliseconds = 4,
        kModeSeconds = 5,
        kModeMinutes = 6,
        // any other mode reads as 0
    };

    explicit cXKTimer(int32_t mode = kModeMilliseconds) : mMode(mode) {}

    // Changing the mode clears the counts and stops the timer.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return mMode; }

    bool IsRunning() const { return mRunning; }
    void Reset();    // counts cleared, stopped
    void Start();    // runs on, keeping what was accumulated
    void Restart();  // runs from 0
    void Stop();     // adds the running interval to the accumulated count

    // Elapsed time in the mode's unit, truncated. A running timer reports at
    // least one tick more than it had accumulated.
    uint32_t GetElapsed() const;  // the low 32 bits
    void GetElapsed64(uint64_t* out) const;
    void GetElapsedFloat(float* out) const;  // not truncated
    // Makes the elapsed time amount (in the mode's unit) and runs on from it.
    void SetElapsed(uint64_t amount);
    // Waits, yielding between readings, until a fresh timer of this mode has
    // counted amount units; returns its reading. While the platform clock is
    // virtual nothing else moves it, so the wait advances it instead.
    uint32_t SpinWait(uint32_t amount) const;

private:
    uint64_t ReadCounter() const;
    uint64_t ElapsedCount() const;
    uint64_t Scaled(uint64_t count) const;

    int32_t mMode;
    uint64_t mStart = 0;
    uint64_t mAccumulated = 0;
    // Kept apart from the start count: a virtual clock may well read 0.
    bool mRunning = false;
};

// Ticks per second of the performance counter and cycles per second of the
// time-stamp counter. The cycle rate is measured on the first call (about a
// third of a second, sleeping) and kept for the process; while the platform
// clock is virtual both are the clock's rate.
void MeasureCounterFrequencies(uint64_t* performanceFrequency, uint64_t* timeStampFrequency);
