#include "framework/system/h/XKSysInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "framework/system/source/XKCounters.h"
#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatSysInfo.h"
#include "platform/h/PlatThread.h"
#include "XKVersionBlock.h"

namespace {

// Set once a vendor comparison has found a processor that is not Intel's.
std::atomic<bool> gNonIntel{false};

// {total, available} MiB of the override, packed so one load reads a pair.
std::atomic<uint64_t> gMemoryOverride{0};

constexpr uint32_t kFeatureTimeStampCounter = 1u << 4;
constexpr uint16_t kNonIntelBit = 0x8000;

bool VendorText(char (&vendor)[13]) {
    uint32_t regs[4];
    if (!plat::Cpuid(0, regs))
        return false;
    std::memcpy(vendor + 0, &regs[1], 4);  // EBX
    std::memcpy(vendor + 4, &regs[3], 4);  // EDX
    std::memcpy(vendor + 8, &regs[2], 4);  // ECX
    vendor[12] = 0;
    return true;
}

void NoteVendor() {
    char vendor[13];
    if (!VendorText(vendor) || std::strcmp(vendor, "GenuineIntel") != 0)
        gNonIntel.store(true, std::memory_order_relaxed);
}

uint32_t Saturate32(uint64_t v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

uint64_t ReadPerformanceCounter() {
    return plat::PerformanceCounter();
}

// One 50 ms trial: cycles counted while the performance counter moves on by
// a twentieth of its rate, less half the cost of reading it.
sXKCpuSpeed MeasureCpuSpeedTrial() {
    const uint64_t frequency = plat::kPerformanceFrequency;
    plat::SleepEx(0, false);
    const uint64_t t0 = plat::PerformanceCounter();
    const uint64_t t1 = plat::PerformanceCounter();
    const uint64_t target = t1 + frequency / 20;
    const uint64_t c0 = plat::ReadTimeStampCounter();
    WaitForCounter(ReadPerformanceCounter, target);
    const uint64_t t2 = plat::PerformanceCounter();
    const uint64_t c1 = plat::ReadTimeStampCounter();

    const uint64_t half = (t1 - t0) / 2;
    const uint64_t span = t2 - t1;
    const uint64_t ticks = span > half ? span - half : 0;
    sXKCpuSpeed r;
    r.cycles = Saturate32(c1 > c0 ? c1 - c0 : 0);
    r.ticks = Saturate32(ticks);
    if (r.ticks) {
        const unsigned __int128 mhz = static_cast<unsigned __int128>(r.cycles) * frequency /
                                      (static_cast<unsigned __int128>(r.ticks) * 1000000u);
        r.mhzTruncated = r.mhz = Saturate32(mhz > ~0ull ? ~0ull : static_cast<uint64_t>(mhz));
    }
    return r;
}

sXKCpuSpeed MeasureCpuSpeedRdtsc() {
    sXKCpuSpeed trials[3];
    for (sXKCpuSpeed& t : trials)
        t = MeasureCpuSpeedTrial();
    std::sort(std::begin(trials), std::end(trials),
              [](const sXKCpuSpeed& a, const sXKCpuSpeed& b) { return a.mhz < b.mhz; });
    return trials[1];
}

// A loop of bit scans whose cost per iteration is known for each family.
void BitScanLoop() {
    volatile uint32_t sink = 0;
    uint32_t value = 0x80000000u;
    for (int i = 0; i < 4000; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        uint32_t index;
        __asm__ __volatile__("bsf %1, %0" : "=r"(index) : "r"(value));
#else
        uint32_t index = static_cast<uint32_t>(__builtin_ctz(value));
#endif
        sink = sink + index;
    }
    (void)sink;
}

sXKCpuSpeed MeasureCpuSpeedLoop(uint32_t cycles) {
    uint64_t smallest = ~0ull;
    for (int i = 0; i < 10; ++i) {
        const uint64_t p0 = plat::PerformanceCounter();
        BitScanLoop();
        const uint64_t p1 = plat::PerformanceCounter();
        smallest = std::min(smallest, p1 - p0);
    }
    const uint64_t frequency = plat::kPerformanceFrequency;
    const uint64_t micro = Saturate32((smallest * 1000000u + frequency / 2) / frequency);
    sXKCpuSpeed r;
    r.cycles = cycles;
    r.ticks = static_cast<uint32_t>(micro);
    if (micro) {
        r.mhzTruncated = static_cast<uint32_t>(cycles / micro);
        r.mhz = r.mhzTruncated + ((cycles % micro) * 2 > micro ? 1 : 0);
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------- processor

bool HasCpuid() {
    return plat::HasCpuid();
}

bool GetCpuVendor(char* out, uint32_t size) {
    char vendor[13];
    const bool ok = VendorText(vendor);
    const char* text = ok ? vendor : "Unknown";
    if (out && size) {
        const size_t n = std::min<size_t>(std::strlen(text), size - 1);
        std::memcpy(out, text, n);
        out[n] = 0;
    }
    return ok;
}

bool GetCpuVendor(cIJBString& out) {
    char vendor[256];
    if (!GetCpuVendor(vendor, sizeof vendor)) {
        out.SetCStr("");
        return false;
    }
    out.SetCStr(vendor);
    return true;
}

uint32_t GetCpuSignature(uint32_t words[4]) {
    uint32_t regs[4];
    if (!plat::Cpuid(1, regs))
        return 0;
    std::memcpy(words, regs, sizeof regs);
    return regs[0];
}

uint32_t GetCpuFeatures() {
    NoteVendor();
    uint32_t regs[4];
    return plat::Cpuid(1, regs) ? regs[3] : 0;
}

uint16_t GetCpuFamily() {
    NoteVendor();
    uint32_t regs[4];
    // Without CPUID (not an x86 processor here) there is no family to read.
    const uint16_t family = plat::Cpuid(1, regs) ? static_cast<uint16_t>((regs[0] >> 8) & 0xF) : 0;
    return family | (gNonIntel.load(std::memory_order_relaxed) ? kNonIntelBit : 0);
}

void MeasureCpuSpeed(sXKCpuSpeed* out, int32_t givenClock) {
    static const uint32_t kCyclesPerIteration[12] = {0, 0, 0, 115, 47, 43, 38, 38, 38, 38, 38, 38};
    const uint16_t raw = GetCpuFamily();
    const bool nonIntel = (raw & kNonIntelBit) != 0;
    const uint32_t family = std::min<uint32_t>(raw & ~kNonIntelBit, 11);
    const uint32_t features = GetCpuFeatures();

    const bool given = givenClock > 0;
    const uint32_t cycles = given ? static_cast<uint32_t>(std::min<int32_t>(givenClock, 150)) * 4000
                                  : kCyclesPerIteration[family] * 4000;
    sXKCpuSpeed r;
    if ((features & kFeatureTimeStampCounter) && !given)
        r = MeasureCpuSpeedRdtsc();
    else if (family > 2 || nonIntel)
        r = MeasureCpuSpeedLoop(cycles);
    *out = r;
}

uint32_t MeasureCpuSpeed(int32_t givenClock) {
    sXKCpuSpeed r;
    MeasureCpuSpeed(&r, givenClock);
    return r.mhz;
}

void SetFPUPrecision(int32_t code) {
    uint16_t word = plat::GetX87ControlWord() & ~0x0300;
    if (code == 1)
        word |= 0x0200;
    else if (code == 2)
        word |= 0x0300;
    plat::SetX87ControlWord(word);
}


// ---------------------------------------------------------------- system

bool GetOSVersionText(cIJBString& out) {
    std::string name;
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!plat::GetOSVersion(name, major, minor) || name.empty())
        name = "Unknown";
    out.Format("%s %u.%u", name.c_str(), major, minor);
    return true;
}

bool GetPhysicalMemoryMB(uint32_t* total, uint32_t* available) {
    const uint64_t pair = gMemoryOverride.load(std::memory_order_relaxed);
    uint32_t t = static_cast<uint32_t>(pair >> 32);
    uint32_t a = static_cast<uint32_t>(pair);
    if (t == 0) {
        uint64_t totalBytes = 0;
        uint64_t availableBytes = 0;
        plat::GetPhysicalMemory(totalBytes, availableBytes);
        // Rounded up to a multiple of 4 MiB: memory the firmware keeps back
        // would otherwise show as an odd total.
        auto round = [](uint64_t bytes) {
            uint32_t mib = Saturate32(bytes >> 20);
            return mib ? (((mib - 1) | 3u) == 0xFFFFFFFFu ? mib : ((mib - 1) | 3u) + 1) : 0;
        };
        t = round(totalBytes);
        a = round(availableBytes);
    }
    if (total)
        *total = t;
    if (available)
        *available = a;
    return true;
}

void SetPhysicalMemoryOverride(uint32_t total, uint32_t available) {
    gMemoryOverride.store(static_cast<uint64_t>(total) << 32 | available, std::memory_order_relaxed);
}

bool GetUserNameText(cIJBString& out, const char* fallback) {
    std::string name;
    if (plat::GetUserName(name)) {
        out.SetCStr(name.c_str());
        return true;
    }
    out.SetCStr(fallback ? fallback : "?");
    return false;
}

bool GetComputerNameText(cIJBString& out, const char* fallback) {
    std::string name;
    if (plat::GetComputerName(name)) {
        out.SetCStr(name.c_str());
        return true;
    }
    out.SetCStr(fallback ? fallback : "localhost");
    return false;
}

// ---------------------------------------------------------------- cXKVersionInfo

cXKVersionInfo::cXKVersionInfo() {
    GetModulePath(mPath);
}

cXKVersionInfo::cXKVersionInfo(const char* path) {
    if (path && *path) {
        mPath.SetCStr(path);
        mSelf = false;
    } else {
        GetModulePath(mPath);
    }
}

cXKVersionInfo::~cXKVersionInfo() = default;

bool cXKVersionInfo::LoadVersionBlock() {
    if (!mTried) {
        mTried = true;
        // The block is compiled into the program: another file's block cannot
        // be read here.
        mLoaded = mSelf || plat::IsRunningExecutable(mPath.CStr());
    }
    return mLoaded;
}

bool cXKVersionInfo::GetEntry(const char* name, cIJBString& out) {
    const char* value = nullptr;
    if (LoadVersionBlock()) {
        if (std::strcmp(name, "FileDescription") == 0)
            value = K2G_VERSION_FILE_DESCRIPTION;
        else if (std::strcmp(name, "FileVersion") == 0)
            value = K2G_VERSION_FILE_VERSION;
        else if (std::strcmp(name, "ProductName") == 0)
            value = K2G_VERSION_PRODUCT_NAME;
#ifdef K2G_VERSION_DEBUG_VERSION
        else if (std::strcmp(name, "Debug Version") == 0)
            value = K2G_VERSION_DEBUG_VERSION;
#endif
    }
    out.SetCStr(value ? value : "");
    return value != nullptr;
}

bool cXKVersionInfo::GetFileDescription(cIJBString& out) {
    return GetEntry("FileDescription", out);
}

bool cXKVersionInfo::GetFileVersion(cIJBString& out) {
    return GetEntry("FileVersion", out);
}

bool cXKVersionInfo::GetDebugVersion(cIJBString& out) {
    return GetEntry("Debug Version", out);
}

bool cXKVersionInfo::GetVersionInfoPath(cIJBString& out) {
    out.SetCStr(mPath.CStr());
    return true;
}
