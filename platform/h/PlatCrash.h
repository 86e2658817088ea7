#pragma once
// Fatal faults and what a crash report needs to know about them.
//
// The fault handlers catch SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and
// SIGABRT on an alternate signal stack (so that a stack overflow can still be
// reported), describe the fault with a structured-exception code and the
// register block, and hand it to one filter function. Everything marked
// "signal-safe" below allocates nothing and takes no lock, so the filter may
// call it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Marks a function of the fault path. Before every call that never returns
// the address sanitizer runs bookkeeping that may allocate, which must not
// happen in a signal handler: functions so marked are left to themselves.
#define PLAT_FAULT_PATH __attribute__((no_sanitize("address")))

namespace plat {

// Structured-exception codes the signals are mapped to.
constexpr uint32_t kCrashDatatypeMisalignment = 0x80000002;
constexpr uint32_t kCrashBreakpoint = 0x80000003;
constexpr uint32_t kCrashSingleStep = 0x80000004;
constexpr uint32_t kCrashAccessViolation = 0xC0000005;
constexpr uint32_t kCrashInPageError = 0xC0000006;
constexpr uint32_t kCrashIllegalInstruction = 0xC000001D;
constexpr uint32_t kCrashArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kCrashFltDivideByZero = 0xC000008E;
constexpr uint32_t kCrashFltInexactResult = 0xC000008F;
constexpr uint32_t kCrashFltInvalidOperation = 0xC0000090;
constexpr uint32_t kCrashFltOverflow = 0xC0000091;
constexpr uint32_t kCrashFltUnderflow = 0xC0000093;
constexpr uint32_t kCrashIntDivideByZero = 0xC0000094;
constexpr uint32_t kCrashIntOverflow = 0xC0000095;
constexpr uint32_t kCrashPrivInstruction = 0xC0000096;
constexpr uint32_t kCrashStackOverflow = 0xC00000FD;
constexpr uint32_t kCrashFatalAppExit = 0x40000015;  // abort()

// Exit status of a process ended by the crash handling (-1 as 8 bits).
constexpr int kCrashExitStatus = 255;

// The x86-64 register block of the faulting thread.
struct CrashRegisters {
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0;
    uint64_t flags = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
};

struct CrashInfo {
    uint32_t code = 0;          // structured-exception code
    int signal = 0;             // 0 when the record was made by hand
    int signalCode = 0;         // si_code
    uint64_t address = 0;       // where it happened (the instruction pointer)
    uint64_t faultAddress = 0;  // the data address of a memory fault
    uint32_t threadId = 0;
    CrashRegisters registers;
};

// The structured-exception code of a signal and its si_code, the fault
// address and stack pointer telling a stack overflow from another access
// violation. Signal-safe.
uint32_t CrashCodeForSignal(int signal, int signalCode, uint64_t faultAddress, uint64_t stackPointer);

// Answers of the filter: kCrashContinueSearch hands the fault on to the
// handler that was installed before ours (or the system's default, which
// ends the process with the signal); kCrashExecuteHandler ends the process
// with kCrashExitStatus. The process never resumes the faulting code.
constexpr int kCrashContinueSearch = 0;
constexpr int kCrashExecuteHandler = 1;
using CrashFilter = int (*)(const CrashInfo& info, void* user);

// Installs the handlers (keeping those they replace), gives the calling
// thread an alternate signal stack, takes the module list and warms up the
// stack walker so that nothing needs loading at the fault. A second install
// only replaces the filter. A fault while the filter runs on the same thread
// ends the process at once; a fault on another thread meanwhile waits for
// the first to finish.
//
// Before anything else the handler arms an alarm: when the filter has not
// finished by then (it waits for a lock that a thread which will never run
// again holds, say), SIGALRM ends the process with kCrashExitStatus.
bool CrashInstall(CrashFilter filter, void* user);
// Puts the kept handlers back. Signal-safe.
void CrashUninstall();
bool CrashIsInstalled();
// The seconds the filter has before the alarm ends the process (30 unless
// set; 0 is taken as 1).
void CrashSetAlarmSeconds(uint32_t seconds);
// An alternate signal stack for the calling thread, so that it can report
// its own stack overflow; true when it has one. The stack is given back when
// the thread ends. Every thread the platform starts has one.
bool CrashPrepareThread();

// Removes the handlers and ends the process now with kCrashExitStatus,
// running no exit handlers. Signal-safe.
[[noreturn]] void CrashTerminate();
// Ends the process at once with status: no exit handlers, and none of the
// checks a memory tool makes at exit. Signal-safe.
[[noreturn]] void CrashExitProcess(int status);

// ---- Signal-safe helpers for writing the report.

// Writes text to standard error in one write(2), as the headless message
// box shows a box.
void CrashWriteStderr(const char* text);

// A text prepared outside a fault for use inside one. Set copies it (cut to
// fit) into fixed storage and is not signal-safe; Get only reads, without a
// lock, and is. The text being replaced stays readable while Set writes the
// new one, so a fault on another thread never sees half of each.
class CrashText {
public:
    static constexpr std::size_t kBytes = 4096;
    CrashText() = default;
    CrashText(const CrashText&) = delete;
    CrashText& operator=(const CrashText&) = delete;
    void Set(const char* text);
    const char* Get() const;

private:
    char mBuffers[2][kBytes] = {};
    std::atomic<int> mCurrent{0};
};

// A program and its argument vector, prepared outside a fault so that the
// handler can start it without allocating: the child is made with _Fork
// (which runs no fork handlers that could take locks) and runs execve of the
// prepared vector at once; the handler waits for it with waitpid.
class CrashCommand {
public:
    static constexpr std::size_t kBytes = 8192;
    static constexpr std::size_t kMaxArguments = 16;
    CrashCommand() = default;
    CrashCommand(const CrashCommand&) = delete;
    CrashCommand& operator=(const CrashCommand&) = delete;
    // The program's path (`\` taken as `/`) and its arguments, argv[0] first,
    // ended by null. False, leaving no command, when they do not fit.
    bool Set(const char* path, const char* const* argv);
    void Clear();
    bool IsSet() const;
    // Runs the program and waits: its exit status, or -1 when no command is
    // set, it could not start or it did not exit normally. Signal-safe.
    int RunAndWait() const;

private:
    struct Slot {
        char text[kBytes];
        char* argv[kMaxArguments + 1];
        bool set;
    };
    Slot mSlots[2] = {};
    std::atomic<int> mCurrent{0};
};

// The current thread's kernel id.
uint32_t CrashThreadId();
// Local broken-down time of now (platform clock, virtual mode included),
// using the zone offset taken at install time.
struct CrashTime {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
CrashTime CrashLocalTime();
// Refreshes the zone offset used by CrashLocalTime (not signal-safe).
void CrashRefreshTimeZone();
// Copies up to n bytes from address without faulting; the count copied
// (stops at the first unreadable byte).
std::size_t CrashReadMemory(void* destination, uint64_t address, std::size_t n);
// Creates the folder and its parents (`\` taken as `/`); true when it exists.
bool CrashMakeDirectories(const char* path);
bool CrashDirectoryExists(const char* path);
// Opens (creating when missing, 0644) for reading and writing, positioned at
// the end; -1 on failure. `\` is taken as `/`.
int CrashOpenFile(const char* path);
int64_t CrashFileSize(int fd);
bool CrashWrite(int fd, const char* data, std::size_t n);
void CrashClose(int fd);
// Physical memory in bytes.
bool CrashPhysicalMemory(uint64_t& total, uint64_t& available);
// Sleeps for real time, whatever the platform clock's mode.
void CrashSleepMilliseconds(uint32_t milliseconds);
// Return addresses of the calling thread, innermost first, starting inside
// the function that called this one. The count stored.
std::size_t CrashBacktrace(uint64_t* out, std::size_t max);

// Where a code address lies: its module, the load segment (counted from 1)
// and the offset in it; the module's list index or -1. Looked up in the
// module list taken at install or at the last CrashRefreshModules.
// Signal-safe; the path stays valid until the second refresh after.
struct CrashModuleAddress {
    const char* path = "";
    uint32_t section = 0;
    uint64_t offset = 0;
    uint64_t base = 0;
};
bool CrashLocateAddress(uint64_t address, CrashModuleAddress& out);
// Retakes the module list (not signal-safe).
void CrashRefreshModules();
// The modules of the list: count, and each one's path, base and size.
std::size_t CrashModuleCount();
bool CrashModuleAt(std::size_t index, const char*& path, uint64_t& base, uint64_t& size);

// The dynamic symbol nearest below address: its raw (mangled) name and the
// distance to it; false when there is none. Best effort in a signal handler.
bool CrashSymbolName(uint64_t address, const char*& name, uint64_t& displacement);
// A C++ symbol name made readable; the name unchanged when it is not a
// mangled one. Not signal-safe.
std::string DemangleSymbol(const char* name);

// The process's memory counters from /proc: resident set and its peak,
// private (anonymous and swapped) bytes, and the page-fault count.
// Signal-safe.
struct ProcessMemoryCounters {
    uint64_t residentBytes = 0;
    uint64_t peakResidentBytes = 0;
    uint64_t privateBytes = 0;
    uint64_t pageFaults = 0;
};
bool GetProcessMemoryCounters(ProcessMemoryCounters& out);
// True when a tracer (a debugger) is attached now.
bool IsDebuggerPresent();

}  // namespace plat
