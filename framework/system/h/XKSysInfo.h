#pragma once
// What the framework knows about the machine: processor identification and
// speed, the system's version, memory, user and computer names, the x87
// precision switch, and the program's own version block.

#include <cstdint>

#include "framework/text/h/JBString.h"
#include "platform/h/PlatSysInfo.h"

// ---- Processor.

bool HasCpuid();
// The 12-character vendor text ("GenuineIntel", "AuthenticAMD"), or "Unknown"
// (false) without CPUID. size counts the terminator; the text is cut to fit.
bool GetCpuVendor(char* out, uint32_t size);
// The same into a string; emptied when the answer is false.
bool GetCpuVendor(cIJBString& out);
// Leaf 1: EAX, EBX, ECX, EDX into words (unchanged without CPUID); returns EAX.
uint32_t GetCpuSignature(uint32_t words[4]);
// Leaf-1 EDX (bit 4: time-stamp counter); 0 without CPUID.
uint32_t GetCpuFeatures();
// Family bits 8-11 of the signature; bit 15 set on a processor that is not
// "GenuineIntel".
uint16_t GetCpuFamily();

// One measurement of the processor clock.
struct sXKCpuSpeed {
    uint32_t cycles = 0;
    uint32_t ticks = 0;        // counter ticks (or microseconds for the loop method)
    uint32_t mhzTruncated = 0;
    uint32_t mhz = 0;
};
// Measures the clock with the time-stamp counter (three 50 ms trials, the
// middle one kept) or, with a given clock in MHz or without that counter, by
// timing a fixed loop. Under a virtual platform clock the counter method
// reports 1000 MHz.
void MeasureCpuSpeed(sXKCpuSpeed* out, int32_t givenClock);
uint32_t MeasureCpuSpeed(int32_t givenClock = 0);

// ---- x87 precision (this thread). Codes: 0 = 24-bit, 1 = 53-bit, 2 = 64-bit.
// float and double arithmetic uses SSE on x86-64 and is not affected; only
// long double follows it.
void SetFPUPrecision(int32_t code);
// Inline: precision guards read it around every script call.
inline int32_t GetFPUPrecision() {
    switch ((plat::GetX87ControlWord() >> 8) & 3) {
    case 0: return 0;
    case 2: return 1;
    default: return 2;
    }
}

// ---- System.

// "<system> <major>.<minor>", e.g. "Linux 6.1"; true.
bool GetOSVersionText(cIJBString& out);
// Total and available physical memory in MiB, each rounded up to a multiple
// of 4; the override pair instead while its total is not 0. True.
bool GetPhysicalMemoryMB(uint32_t* total, uint32_t* available);
void SetPhysicalMemoryOverride(uint32_t total, uint32_t available);

// The names, or the fallback (when given) else "?" and "localhost", with
// false.
bool GetUserNameText(cIJBString& out, const char* fallback);
bool GetComputerNameText(cIJBString& out, const char* fallback);

// ---- The program's version block: "FileDescription", "FileVersion" and, in
// debug builds, "Debug Version". It is built into the program, so only the
// running program's own path has one.
class cXKVersionInfo {
public:
    cXKVersionInfo();                          // the running program
    explicit cXKVersionInfo(const char* path);  // null or empty: the running program
    virtual ~cXKVersionInfo();
    cXKVersionInfo(const cXKVersionInfo&) = delete;
    cXKVersionInfo& operator=(const cXKVersionInfo&) = delete;

    // Once; false when the path has no version block.
    virtual bool LoadVersionBlock();
    // The entry's text; empty with false when there is no block or entry.
    virtual bool GetFileDescription(cIJBString& out);
    virtual bool GetFileVersion(cIJBString& out);
    virtual bool GetDebugVersion(cIJBString& out);
    virtual bool GetVersionInfoPath(cIJBString& out);

private:
    bool GetEntry(const char* name, cIJBString& out);

    cXKString mPath;
    bool mSelf = true;  // the running program: its block is built in
    bool mTried = false;
    bool mLoaded = false;
};
