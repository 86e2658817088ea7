#include "platform/h/PlatClock.h"

#include <sys/resource.h>
#include <time.h>

#include <atomic>

namespace plat {
namespace {

constexpr int64_t kVirtualWallDefault = 946684800;  // 2000-01-01 00:00:00 UTC

std::atomic<bool> gVirtual{false};
std::atomic<uint64_t> gVirtualNs{0};
std::atomic<int64_t> gVirtualWallBase{kVirtualWallDefault};
std::atomic<int32_t> gVirtualBias{0};
std::atomic<bool> gVirtualDaylight{false};

uint64_t ReadMonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The first reading taken, as early as static initialisation gets to it; a
// call made before that (from another unit's initialiser) takes it instead.
uint64_t ProcessStartNs() {
    static const uint64_t start = ReadMonotonicNs();
    return start;
}
[[maybe_unused]] const uint64_t gTouchStart = ProcessStartNs();

struct ZoneInfo {
    int32_t bias;
    bool daylight;
};

const ZoneInfo& RealZone() {
    static const ZoneInfo zone = [] {
        tzset();
        return ZoneInfo{static_cast<int32_t>(timezone), daylight != 0};
    }();
    return zone;
}

bool Virtual() { return gVirtual.load(std::memory_order_acquire); }

}  // namespace

uint64_t RealMonotonicNs() { return ReadMonotonicNs(); }

uint64_t MonotonicNanoseconds() {
    if (Virtual())
        return gVirtualNs.load(std::memory_order_relaxed);
    return RealMonotonicNs();
}

uint32_t TickCount() {
    return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000ull);
}

int64_t ProcessMilliseconds() {
    if (Virtual())
        return static_cast<int64_t>(gVirtualNs.load(std::memory_order_relaxed) / 1000000ull);
    return static_cast<int64_t>((RealMonotonicNs() - ProcessStartNs()) / 1000000ull);
}

int64_t WallSeconds() {
    if (Virtual()) {
        return gVirtualWallBase.load(std::memory_order_relaxed) +
               static_cast<int64_t>(gVirtualNs.load(std::memory_order_relaxed) / 1000000000ull);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

bool LocalTime(int64_t wallSeconds, std::tm& out) {
    if (Virtual()) {
        time_t t = static_cast<time_t>(wallSeconds - gVirtualBias.load(std::memory_order_relaxed));
        if (!gmtime_r(&t, &out))
            return false;
        out.tm_isdst = 0;
        return true;
    }
    RealZone();  // localtime_r need not call tzset itself
    time_t t = static_cast<time_t>(wallSeconds);
    return localtime_r(&t, &out) != nullptr;
}

int32_t TimeZoneBias() {
    if (Virtual())
        return gVirtualBias.load(std::memory_order_relaxed);
    return RealZone().bias;
}

bool DaylightSavingZone() {
    if (Virtual())
        return gVirtualDaylight.load(std::memory_order_relaxed);
    return RealZone().daylight;
}

void SetVirtualClock(bool on) {
    if (on) {
        gVirtualNs.store(0, std::memory_order_relaxed);
        gVirtualWallBase.store(kVirtualWallDefault, std::memory_order_relaxed);
        gVirtualBias.store(0, std::memory_order_relaxed);
        gVirtualDaylight.store(false, std::memory_order_relaxed);
    }
    gVirtual.store(on, std::memory_order_release);
}

bool IsVirtualClock() { return Virtual(); }

void AdvanceVirtualClock(uint64_t nanoseconds) {
    gVirtualNs.fetch_add(nanoseconds, std::memory_order_relaxed);
}

void SetVirtualWallSeconds(int64_t wallSeconds) {
    const auto elapsed = static_cast<int64_t>(gVirtualNs.load(std::memory_order_relaxed) / 1000000000ull);
    gVirtualWallBase.store(wallSeconds - elapsed, std::memory_order_relaxed);
}

void SetVirtualTimeZone(int32_t bias, bool daylight) {
    gVirtualBias.store(bias, std::memory_order_relaxed);
    gVirtualDaylight.store(daylight, std::memory_order_relaxed);
}

bool ProcessCpuTimes(uint64_t& kernel100ns, uint64_t& user100ns) {
    kernel100ns = 0;
    user100ns = 0;
    if (Virtual())
        return true;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    auto units = [](const timeval& tv) {
        return static_cast<uint64_t>(tv.tv_sec) * 10000000ull + static_cast<uint64_t>(tv.tv_usec) * 10ull;
    };
    kernel100ns = units(usage.ru_stime);
    user100ns = units(usage.ru_utime);
    return true;
}

}  // namespace plat
