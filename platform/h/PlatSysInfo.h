#pragma once
// What the machine is: processor identification and counters, the x87
// control word, the system's name and version, memory, and the user and
// host names.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// ---- Processor.

// True when the processor answers CPUID (every x86-64 processor does).
bool HasCpuid();
// Leaf `leaf` (sub-leaf 0) into regs as EAX, EBX, ECX, EDX; false (regs
// untouched) without CPUID or when the leaf is above the highest one.
bool Cpuid(uint32_t leaf, uint32_t regs[4]);

// The processor's time-stamp counter, read after a serialising instruction so
// that earlier work is not counted. While the platform clock is virtual it is
// the clock's nanosecond count instead, so timers stay deterministic; on
// processors without such a counter it is always that count.
uint64_t ReadTimeStampCounter();

// Gives up the rest of the time slice (the "sleep 0" of busy waits).
void YieldThread();

// ---- x87 floating-point control word (this thread only). SSE arithmetic,
// which float and double use on x86-64, is not affected by it; long double is.

// False on processors without an x87 unit (the functions below then do
// nothing and read 0x037F, the power-on default).
bool HasX87ControlWord();
// Inline: precision guards read it around every script call.
inline uint16_t GetX87ControlWord() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0x037F;
#endif
}
void SetX87ControlWord(uint16_t word);

// ---- System.

// The kernel's name ("Linux") and the first two numbers of its release.
bool GetOSVersion(std::string& name, uint32_t& major, uint32_t& minor);

// Physical memory in bytes: the total, and what is available to programs
// without swapping (MemAvailable, else free memory).
bool GetPhysicalMemory(uint64_t& totalBytes, uint64_t& availableBytes);

// The login name of the effective user; false when none is known.
bool GetUserName(std::string& out);
// The host name; false when the system does not tell.
bool GetComputerName(std::string& out);

// True when path (either separator, case-insensitive fallback) names the
// running program's file.
bool IsRunningExecutable(std::string_view path);

}  // namespace plat
