#include "framework/system/h/XKTimer.h"

#include <atomic>

#include "framework/system/source/XKCounters.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatSysInfo.h"
#include "platform/h/PlatThread.h"

namespace {

// Units per second of the scaled modes, as a fraction num / den, so that
// scaling is exact integer arithmetic rather than a float factor (which
// would lose precision after 2^24 ticks, a mere 16 ms of nanoseconds).
struct Unit {
    uint64_t num;
    uint64_t den;
};

bool UnitOf(int32_t mode, Unit& unit) {
    switch (mode) {
    case cXKTimer::kModeNanoseconds: unit = {1000000000ull, 1}; return true;
    case cXKTimer::kModeMicroseconds: unit = {1000000ull, 1}; return true;
    case cXKTimer::kModeMilliseconds: unit = {1000ull, 1}; return true;
    case cXKTimer::kModeSeconds: unit = {1, 1}; return true;
    case cXKTimer::kModeMinutes: unit = {1, 60}; return true;
    default: return false;
    }
}

uint64_t Saturate(unsigned __int128 v) {
    return v > ~0ull ? ~0ull : static_cast<uint64_t>(v);
}

// Ticks to units, truncated.
uint64_t TicksToUnits(uint64_t ticks, const Unit& unit) {
    const unsigned __int128 den = static_cast<unsigned __int128>(plat::kPerformanceFrequency) * unit.den;
    return Saturate(static_cast<unsigned __int128>(ticks) * unit.num / den);
}

// Units to ticks, truncated.
uint64_t UnitsToTicks(uint64_t units, const Unit& unit) {
    const unsigned __int128 ticks =
        static_cast<unsigned __int128>(units) * plat::kPerformanceFrequency * unit.den / unit.num;
    return Saturate(ticks);
}

// The smallest difference of two back-to-back readings over 8 tries.
template <class Read>
uint64_t MeasureReadOverhead(Read read) {
    uint64_t best = ~0ull;
    for (int i = 0; i < 8; ++i) {
        const uint64_t a = read();
        const uint64_t b = read();
        if (b >= a && b - a < best)
            best = b - a;
    }
    return best == ~0ull ? 0 : best;
}

struct Overheads {
    uint64_t performance;
    uint64_t timeStamp;
};

// Measured on first use, outside any static initialisation, and only against
// the real clock: a virtual clock reads without cost.
const Overheads& RealOverheads() {
    static const Overheads overheads{
        MeasureReadOverhead([] { return plat::PerformanceCounter(); }),
        MeasureReadOverhead([] { return plat::ReadTimeStampCounter(); }),
    };
    return overheads;
}

// The process's measured time-stamp rate (0 until measured). Within one
// process a plain value does what a named shared section would: a second
// calibration reuses the first one's result.
std::atomic<uint64_t> gTimeStampFrequency{0};

}  // namespace

uint64_t ReadCounterOverhead(bool timeStamp) {
    if (plat::IsVirtualClock())
        return 0;
    const Overheads& o = RealOverheads();
    return timeStamp ? o.timeStamp : o.performance;
}

void WaitForCounter(uint64_t (*read)(), uint64_t target) {
    for (;;) {
        const uint64_t now = read();
        if (now >= target)
            return;
        if (plat::IsVirtualClock())
            plat::AdvanceVirtualClock(target - now);
        else
            plat::YieldThread();
    }
}

// ---------------------------------------------------------------- cXKTimer

void cXKTimer::SetMode(int32_t mode) {
    mMode = mode;
    Reset();
}

void cXKTimer::Reset() {
    mStart = 0;
    mAccumulated = 0;
    mRunning = false;
}

void cXKTimer::Start() {
    mStart = ReadCounter();
    mRunning = true;
}

void cXKTimer::Restart() {
    mAccumulated = 0;
    Start();
}

void cXKTimer::Stop() {
    if (!mRunning)
        return;
    mAccumulated = ElapsedCount();
    mStart = 0;
    mRunning = false;
}

uint64_t cXKTimer::ReadCounter() const {
    return mMode == kModeCycles ? plat::ReadTimeStampCounter() : plat::PerformanceCounter();
}

// The cost of reading the counter is taken off a running interval, so short
// intervals are not inflated; an interval no longer than that cost counts as
// one tick, so a running timer never reads as if it had not started.
uint64_t cXKTimer::ElapsedCount() const {
    if (!mRunning)
        return mAccumulated;
    const uint64_t now = ReadCounter();
    const uint64_t overhead = ReadCounterOverhead(mMode == kModeCycles);
    const uint64_t interval = now > mStart ? now - mStart : 0;
    const uint64_t add = interval > overhead ? interval - overhead : 1;
    return mAccumulated + add < mAccumulated ? ~0ull : mAccumulated + add;
}

uint64_t cXKTimer::Scaled(uint64_t count) const {
    if (mMode == kModeCycles || mMode == kModeTicks)
        return count;
    Unit unit{};
    return UnitOf(mMode, unit) ? TicksToUnits(count, unit) : 0;
}

uint32_t cXKTimer::GetElapsed() const {
    return static_cast<uint32_t>(Scaled(ElapsedCount()));
}

void cXKTimer::GetElapsed64(uint64_t* out) const {
    *out = Scaled(ElapsedCount());
}

void cXKTimer::GetElapsedFloat(float* out) const {
    const uint64_t count = ElapsedCount();
    if (mMode == kModeCycles || mMode == kModeTicks) {
        *out = static_cast<float>(count);
        return;
    }
    Unit unit{};
    if (!UnitOf(mMode, unit)) {
        *out = 0.0f;
        return;
    }
    const double seconds = static_cast<double>(count) / static_cast<double>(plat::kPerformanceFrequency);
    *out = static_cast<float>(seconds * static_cast<double>(unit.num) / static_cast<double>(unit.den));
}

void cXKTimer::SetElapsed(uint64_t amount) {
    Unit unit{};
    mAccumulated = UnitOf(mMode, unit) ? UnitsToTicks(amount, unit) : amount;
    Start();
}

uint32_t cXKTimer::SpinWait(uint32_t amount) const {
    Unit unit{};
    const bool scaled = UnitOf(mMode, unit);
    if (!scaled && mMode != kModeCycles && mMode != kModeTicks)
        return 0;  // such a timer never counts: nothing to wait for
    cXKTimer timer(mMode);
    timer.Start();
    for (;;) {
        uint64_t reached = 0;
        timer.GetElapsed64(&reached);
        if (reached >= amount)
            return static_cast<uint32_t>(reached);
        if (plat::IsVirtualClock()) {
            // Cycles follow the clock's nanoseconds while it is virtual.
            const uint64_t missing = amount - reached;
            plat::AdvanceVirtualClock(scaled ? UnitsToTicks(missing, unit) + 1 : missing);
        } else {
            plat::YieldThread();
        }
    }
}

// ---------------------------------------------------------------- calibration

void MeasureCounterFrequencies(uint64_t* performanceFrequency, uint64_t* timeStampFrequency) {
    const uint64_t performance = plat::kPerformanceFrequency;
    uint64_t timeStamp = 0;
    if (plat::IsVirtualClock()) {
        timeStamp = performance;
    } else {
        timeStamp = gTimeStampFrequency.load(std::memory_order_relaxed);
        // When the performance counter is the time-stamp counter itself, the
        // two read nearly alike and share one rate.
        for (int i = 0; i < 5; ++i) {
            const uint64_t p = plat::PerformanceCounter();
            const uint64_t t = plat::ReadTimeStampCounter();
            if (p == 0)
                continue;
            const double ratio = static_cast<double>(t) / static_cast<double>(p);
            if (ratio > 0.98 && ratio < 1.02) {
                timeStamp = performance;
                break;
            }
        }
        if (timeStamp == 0) {
            const uint64_t p0 = plat::PerformanceCounter();
            const uint64_t t0 = plat::ReadTimeStampCounter();
            uint64_t p1 = p0;
            uint64_t t1 = t0;
            // A third of a second keeps the error well under a per mille.
            const uint64_t span = performance / 3 + performance / 300;
            do {
                plat::SleepEx(100, true);
                // A clock turned virtual meanwhile would never get there.
                if (plat::IsVirtualClock())
                    break;
                p1 = plat::PerformanceCounter();
                t1 = plat::ReadTimeStampCounter();
            } while (p1 - p0 < span);
            if (p1 > p0 && t1 > t0) {
                const double seconds = static_cast<double>(p1 - p0) / static_cast<double>(performance);
                timeStamp = static_cast<uint64_t>(static_cast<double>(t1 - t0) / seconds);
            }
            if (timeStamp == 0)
                timeStamp = performance;
        }
        gTimeStampFrequency.store(timeStamp, std::memory_order_relaxed);
    }
    if (performanceFrequency)
        *performanceFrequency = performance;
    if (timeStampFrequency)
        *timeStampFrequency = timeStamp;
}
