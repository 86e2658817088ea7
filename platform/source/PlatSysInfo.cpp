#include "platform/h/PlatSysInfo.h"

#include <pwd.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

#include "platform/h/PlatClock.h"
#include "platform/h/PlatEnv.h"
#include "platform/h/PlatFile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define K2G_X86 1
#endif

namespace plat {

bool HasCpuid() {
#ifdef K2G_X86
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

bool Cpuid(uint32_t leaf, uint32_t regs[4]) {
#ifdef K2G_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The highest leaf of the range the asked one belongs to (basic or
    // extended) bounds what the processor answers meaningfully.
    if (static_cast<uint32_t>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf)
        return false;
    __cpuid_count(leaf, 0, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
#else
    (void)leaf;
    (void)regs;
    return false;
#endif
}

uint64_t ReadTimeStampCounter() {
    if (IsVirtualClock())
        return MonotonicNanoseconds();
#ifdef K2G_X86
    // LFENCE waits for every earlier instruction to finish, which is all the
    // serialisation a counter read needs, at a fraction of CPUID's cost.
    _mm_lfence();
    return __rdtsc();
#else
    return MonotonicNanoseconds();
#endif
}

void YieldThread() {
    sched_yield();
}

bool HasX87ControlWord() {
#ifdef K2G_X86
    return true;
#else
    return false;
#endif
}

void SetX87ControlWord(uint16_t word) {
#ifdef K2G_X86
    __asm__ __volatile__("fldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}

bool GetOSVersion(std::string& name, uint32_t& major, uint32_t& minor) {
    utsname info{};
    if (uname(&info) != 0)
        return false;
    name = info.sysname;
    major = 0;
    minor = 0;
    // The release starts "major.minor" ("6.1.0-13-amd64"); anything else
    // leaves the numbers that could be read.
    const char* p = info.release;
    uint32_t* parts[2] = {&major, &minor};
    for (uint32_t* part : parts) {
        uint64_t value = 0;
        bool any = false;
        while (*p >= '0' && *p <= '9') {
            if (value < 0xFFFFFFFFull)
                value = value * 10 + static_cast<uint64_t>(*p - '0');
            any = true;
            ++p;
        }
        if (!any)
            break;
        *part = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
        if (*p != '.')
            break;
        ++p;
    }
    return true;
}

namespace {

// The MemAvailable line of /proc/meminfo, in bytes; false when absent (old
// kernels, or /proc not mounted).
bool ReadMemAvailable(uint64_t& bytes) {
    FILE* f = fopen("/proc/meminfo", "re");
    if (!f)
        return false;
    char line[256];
    bool found = false;
    while (fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            bytes = kib > (~0ull >> 10) ? ~0ull : kib << 10;
            found = true;
            break;
        }
    }
    fclose(f);
    return found;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? ~0ull : r;
}

}  // namespace

bool GetPhysicalMemory(uint64_t& totalBytes, uint64_t& availableBytes) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return false;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    totalBytes = SaturatingMultiply(info.totalram, unit);
    if (!ReadMemAvailable(availableBytes))
        availableBytes = SaturatingMultiply(info.freeram, unit);
    return true;
}

bool GetUserName(std::string& out) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && found->pw_name[0]) {
        out = found->pw_name;
        return true;
    }
    // Containers often run under a user id without a passwd entry.
    std::string name;
    if ((GetEnv("USER", name) || GetEnv("LOGNAME", name)) && !name.empty()) {
        out = name;
        return true;
    }
    return false;
}

bool GetComputerName(std::string& out) {
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return false;
    name[sizeof name - 1] = 0;
    if (!name[0])
        return false;
    out = name;
    return true;
}

bool IsRunningExecutable(std::string_view path) {
    if (path.empty())
        return false;
    struct stat self {}, other {};
    if (stat("/proc/self/exe", &self) != 0)
        return false;
    if (stat(ToSystemPath(path).c_str(), &other) != 0)
        return false;
    return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

}  // namespace plat
