#include "platform/h/PlatCrash.h"

#include "platform/h/PlatClock.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>

extern char** environ;

namespace plat {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr std::size_t kAltStackBytes = 256 * 1024;
constexpr std::size_t kPathBytes = 4096;
constexpr uint64_t kPageBytes = 4096;

std::atomic<CrashFilter> gFilter{nullptr};
std::atomic<void*> gFilterUser{nullptr};
std::atomic<bool> gInstalled{false};
struct sigaction gPrevious[kSignalCount];
// The kernel id of the thread running the filter; 0 while nobody does.
std::atomic<uint32_t> gOwner{0};
// Seconds to add to UTC for local time, taken outside signal context.
std::atomic<int64_t> gZoneOffset{0};
// Fallback for reading memory where process_vm_readv is refused: writing
// from an unreadable address into a pipe fails with EFAULT instead of faulting.
std::atomic<int> gProbeRead{-1};
std::atomic<int> gProbeWrite{-1};
std::atomic<bool> gVmReadWorks{true};
std::mutex gInstallMutex;
std::atomic<uint32_t> gAlarmSeconds{30};
struct sigaction gPreviousAlarm;

alignas(16) char gAltStack[kAltStackBytes];

// ---- The module list, double-buffered so that the handler reads one table
// while a refresh fills the other.

constexpr std::size_t kMaxModules = 256;
constexpr std::size_t kMaxSegments = 12;

struct ModuleEntry {
    char path[512];
    uint64_t base;
    uint64_t size;
    uint32_t segmentCount;
    uint64_t segmentStart[kMaxSegments];
    uint64_t segmentEnd[kMaxSegments];
};

struct ModuleTable {
    std::size_t count;
    ModuleEntry modules[kMaxModules];
};

ModuleTable gTables[2];
std::atomic<int> gCurrentTable{0};
std::atomic<bool> gModulesTaken{false};
std::mutex gModulesMutex;

void CopyText(char* to, std::size_t size, const char* from) {
    std::size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = '\0';
}

int CollectModule(dl_phdr_info* info, size_t, void* data) {
    auto* table = static_cast<ModuleTable*>(data);
    if (table->count >= kMaxModules)
        return 1;
    ModuleEntry& m = table->modules[table->count];
    m.segmentCount = 0;
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uint64_t start = info->dlpi_addr + ph.p_vaddr;
        const uint64_t end = start + ph.p_memsz;
        if (m.segmentCount < kMaxSegments) {
            m.segmentStart[m.segmentCount] = start;
            m.segmentEnd[m.segmentCount] = end;
            ++m.segmentCount;
        }
        low = start < low ? start : low;
        high = end > high ? end : high;
    }
    if (m.segmentCount == 0)
        return 0;
    m.base = low;
    m.size = high - low;
    const char* name = info->dlpi_name;
    if (!name || !*name) {
        // The executable itself is listed without a name.
        ssize_t n = readlink("/proc/self/exe", m.path, sizeof(m.path) - 1);
        m.path[n > 0 ? n : 0] = '\0';
    } else {
        CopyText(m.path, sizeof(m.path), name);
    }
    ++table->count;
    return 0;
}

const ModuleTable& CurrentModules() { return gTables[gCurrentTable.load(std::memory_order_acquire)]; }

void EnsureModules() {
    if (!gModulesTaken.load(std::memory_order_acquire))
        CrashRefreshModules();
}

// ---- Small signal-safe pieces.

void WriteStderr(const char* text) {
    std::size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = ::write(2, text, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Copies path into buffer with '\' as '/'; false when it does not fit.
bool SystemPath(const char* path, char* buffer, std::size_t size) {
    if (!path)
        return false;
    std::size_t i = 0;
    for (; path[i]; ++i) {
        if (i + 1 >= size)
            return false;
        buffer[i] = path[i] == '\\' ? '/' : path[i];
    }
    buffer[i] = '\0';
    return true;
}

void RestorePrevious() {
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
}

void FillRegisters([[maybe_unused]] const void* context, CrashRegisters& r) {
#if defined(__x86_64__)
    if (!context)
        return;
    const auto* uc = static_cast<const ucontext_t*>(context);
    const greg_t* g = uc->uc_mcontext.gregs;
    auto u = [](greg_t v) { return static_cast<uint64_t>(v); };
    r.rax = u(g[REG_RAX]);
    r.rbx = u(g[REG_RBX]);
    r.rcx = u(g[REG_RCX]);
    r.rdx = u(g[REG_RDX]);
    r.rsi = u(g[REG_RSI]);
    r.rdi = u(g[REG_RDI]);
    r.rbp = u(g[REG_RBP]);
    r.rsp = u(g[REG_RSP]);
    r.r8 = u(g[REG_R8]);
    r.r9 = u(g[REG_R9]);
    r.r10 = u(g[REG_R10]);
    r.r11 = u(g[REG_R11]);
    r.r12 = u(g[REG_R12]);
    r.r13 = u(g[REG_R13]);
    r.r14 = u(g[REG_R14]);
    r.r15 = u(g[REG_R15]);
    r.rip = u(g[REG_RIP]);
    r.flags = u(g[REG_EFL]);
    // The kernel packs CS, GS, FS and (when it saves it) SS into one word.
    const uint64_t segments = u(g[REG_CSGSFS]);
    r.cs = static_cast<uint16_t>(segments);
    r.gs = static_cast<uint16_t>(segments >> 16);
    r.fs = static_cast<uint16_t>(segments >> 32);
    r.ss = static_cast<uint16_t>(segments >> 48);
    // DS, ES and (on older kernels) SS are not saved; user space never
    // changes them, so the handler's own values are the faulting thread's.
    uint16_t ds = 0, es = 0, ss = 0;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    asm volatile("mov %%ss, %0" : "=r"(ss));
    r.ds = ds;
    r.es = es;
    if (r.ss == 0)
        r.ss = ss;
#endif
}

PLAT_FAULT_PATH void OnCrashAlarm(int) {
    WriteStderr("The crash report did not finish in time.\n");
    CrashExitProcess(kCrashExitStatus);
}

// Whatever the filter waits for, the process ends when the alarm rings. The
// signal is unblocked here because the faulting thread may have blocked it.
void ArmCrashAlarm() {
    struct sigaction action {};
    action.sa_handler = OnCrashAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &gPreviousAlarm);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    const uint32_t seconds = gAlarmSeconds.load(std::memory_order_relaxed);
    alarm(seconds ? seconds : 1);
}

void DisarmCrashAlarm() {
    alarm(0);
    sigaction(SIGALRM, &gPreviousAlarm, nullptr);
}

PLAT_FAULT_PATH void OnFatalSignal(int signal, siginfo_t* si, void* context) {
    const int savedErrno = errno;
    const uint32_t self = CrashThreadId();
    uint32_t expected = 0;
    if (!gOwner.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault while reporting: the report cannot be trusted to finish.
            WriteStderr("Fatal fault while writing a crash report.\n");
            CrashExitProcess(kCrashExitStatus);
        }
        // Another thread is reporting and will end the process (its alarm
        // runs for this thread too).
        for (;;)
            CrashSleepMilliseconds(1000);
    }
    ArmCrashAlarm();

    CrashInfo info;
    info.signal = signal;
    info.signalCode = si ? si->si_code : 0;
    info.threadId = self;
    FillRegisters(context, info.registers);
    info.address = info.registers.rip;
    if (si && (signal == SIGSEGV || signal == SIGBUS))
        info.faultAddress = reinterpret_cast<uint64_t>(si->si_addr);
    info.code = CrashCodeForSignal(signal, info.signalCode, info.faultAddress, info.registers.rsp);

    const CrashFilter filter = gFilter.load(std::memory_order_acquire);
    const int result = filter ? filter(info, gFilterUser.load(std::memory_order_acquire)) : kCrashContinueSearch;
    if (result == kCrashExecuteHandler)
        CrashTerminate();

    // Hand the fault on: with the earlier handlers back, a fault raised by
    // the processor happens again on return and reaches them with its true
    // context; a signal sent by software is sent again.
    DisarmCrashAlarm();
    RestorePrevious();
    gInstalled.store(false, std::memory_order_release);
    gOwner.store(0, std::memory_order_release);
    const bool kernelFault = info.signalCode > 0 && signal != SIGTRAP && signal != SIGABRT;
    if (!kernelFault)
        raise(signal);
    errno = savedErrno;
}

bool SetAltStack(void* memory, std::size_t bytes) {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= bytes)
        return true;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = bytes;
    stack.ss_flags = 0;
    return sigaltstack(&stack, nullptr) == 0;
}

uint64_t ParseKilobytes(const char* text, const char* key) {
    const char* at = strstr(text, key);
    if (!at)
        return 0;
    at += strlen(key);
    while (*at == ' ' || *at == '\t')
        ++at;
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9')
        value = value * 10 + static_cast<uint64_t>(*at++ - '0');
    return value * 1024;
}

// /proc/self/status into buffer; false when it cannot be read.
bool ReadProcStatus(char* buffer, std::size_t size) {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t used = 0;
    while (used + 1 < size) {
        ssize_t n = ::read(fd, buffer + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer[used] = '\0';
    return used > 0;
}

}  // namespace

uint32_t CrashCodeForSignal(int signal, int signalCode, uint64_t faultAddress, uint64_t stackPointer) {
    switch (signal) {
    case SIGSEGV: {
        // A fault just below the stack pointer is a stack running into its
        // guard page.
        const uint64_t kReach = 64 * 1024;
        if (faultAddress != 0 && stackPointer != 0 && faultAddress + kReach >= stackPointer &&
            faultAddress <= stackPointer + kPageBytes)
            return kCrashStackOverflow;
        return kCrashAccessViolation;
    }
    case SIGBUS:
        return signalCode == BUS_ADRALN ? kCrashDatatypeMisalignment : kCrashInPageError;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return kCrashIntDivideByZero;
        case FPE_INTOVF: return kCrashIntOverflow;
        case FPE_FLTDIV: return kCrashFltDivideByZero;
        case FPE_FLTOVF: return kCrashFltOverflow;
        case FPE_FLTUND: return kCrashFltUnderflow;
        case FPE_FLTRES: return kCrashFltInexactResult;
        case FPE_FLTSUB: return kCrashArrayBoundsExceeded;
        default: return kCrashFltInvalidOperation;
        }
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kCrashPrivInstruction
                                                                    : kCrashIllegalInstruction;
    case SIGTRAP:
        return signalCode == TRAP_TRACE ? kCrashSingleStep : kCrashBreakpoint;
    case SIGABRT:
        return kCrashFatalAppExit;
    default:
        return 0;
    }
}

bool CrashInstall(CrashFilter filter, void* user) {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    gFilterUser.store(user, std::memory_order_release);
    gFilter.store(filter, std::memory_order_release);
    if (gInstalled.load(std::memory_order_acquire))
        return true;

    // What the handler must not have to load or allocate later.
    CrashRefreshModules();
    CrashRefreshTimeZone();
    uint64_t warm[4];
    CrashBacktrace(warm, 4);
    if (gProbeRead.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            gProbeRead.store(fds[0]);
            gProbeWrite.store(fds[1]);
        }
    }
    SetAltStack(gAltStack, kAltStackBytes);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_NODEFER lets a second fault inside the handler reach the re-entry
    // guard instead of killing the process silently.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
            for (int j = 0; j < i; ++j)
                sigaction(kSignals[j], &gPrevious[j], nullptr);
            return false;
        }
    }
    gInstalled.store(true, std::memory_order_release);
    return true;
}

void CrashUninstall() {
    if (!gInstalled.exchange(false, std::memory_order_acq_rel))
        return;
    RestorePrevious();
}

bool CrashIsInstalled() { return gInstalled.load(std::memory_order_acquire); }

void CrashSetAlarmSeconds(uint32_t seconds) { gAlarmSeconds.store(seconds, std::memory_order_relaxed); }

namespace {

// A thread's own alternate stack. When the thread ends, the stack it had
// before (a sanitizer runtime gives every thread a small one of its own,
// and frees it itself) is put back before ours goes.
struct ThreadAltStack {
    void* memory = nullptr;
    stack_t previous{};
    bool replaced = false;
    ~ThreadAltStack() {
        if (!memory)
            return;
        stack_t current{};
        if (replaced && sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            if (previous.ss_flags & SS_DISABLE) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                sigaltstack(&previous, nullptr);
            }
        }
        munmap(memory, kAltStackBytes);
    }
};
thread_local ThreadAltStack tAltStack;

}  // namespace

bool CrashPrepareThread() {
    ThreadAltStack& mine = tAltStack;
    stack_t current{};
    if (mine.memory && sigaltstack(nullptr, &current) == 0 && current.ss_sp == mine.memory)
        return true;
    if (!mine.memory) {
        void* memory = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        mine.memory = memory;
    }
    stack_t previous{};
    if (sigaltstack(nullptr, &previous) != 0)
        return false;
    if (!(previous.ss_flags & SS_DISABLE) && previous.ss_size >= kAltStackBytes)
        return true;  // the thread has a large enough one already
    stack_t stack{};
    stack.ss_sp = mine.memory;
    stack.ss_size = kAltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    if (!mine.replaced) {
        mine.previous = previous;
        mine.replaced = true;
    }
    return true;
}

PLAT_FAULT_PATH void CrashTerminate() {
    CrashUninstall();
    CrashExitProcess(kCrashExitStatus);
}

PLAT_FAULT_PATH void CrashExitProcess(int status) {
    // The system call itself: a memory tool's _exit runs its own checks at
    // exit, which may wait for the very lock that ended us here.
    for (;;)
        syscall(SYS_exit_group, status);
}

uint32_t CrashThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void CrashWriteStderr(const char* text) {
    if (text)
        WriteStderr(text);
}

void CrashText::Set(const char* text) {
    const int next = 1 - mCurrent.load(std::memory_order_relaxed);
    CopyText(mBuffers[next], kBytes, text ? text : "");
    mCurrent.store(next, std::memory_order_release);
}

const char* CrashText::Get() const { return mBuffers[mCurrent.load(std::memory_order_acquire)]; }

bool CrashCommand::Set(const char* path, const char* const* argv) {
    const int next = 1 - mCurrent.load(std::memory_order_relaxed);
    Slot& slot = mSlots[next];
    slot.set = false;
    std::size_t used = 0;
    // The path first, then each argument, all in the one text buffer.
    auto add = [&](const char* text, bool slashes) -> char* {
        const std::size_t n = strlen(text);
        if (used + n + 1 > kBytes)
            return nullptr;
        char* at = slot.text + used;
        for (std::size_t i = 0; i < n; ++i)
            at[i] = slashes && text[i] == '\\' ? '/' : text[i];
        at[n] = '\0';
        used += n + 1;
        return at;
    };
    auto fail = [&] {
        mCurrent.store(next, std::memory_order_release);  // no command rather than an old one
        return false;
    };
    if (!path || !*path || !add(path, true))
        return fail();
    std::size_t count = 0;
    for (; argv && argv[count]; ++count) {
        if (count >= kMaxArguments)
            return fail();
        slot.argv[count] = add(argv[count], false);
        if (!slot.argv[count])
            return fail();
    }
    if (count == 0)
        slot.argv[count++] = slot.text;  // argv[0] is the program
    slot.argv[count] = nullptr;
    slot.set = true;
    mCurrent.store(next, std::memory_order_release);
    return true;
}

void CrashCommand::Clear() {
    const int next = 1 - mCurrent.load(std::memory_order_relaxed);
    mSlots[next].set = false;
    mCurrent.store(next, std::memory_order_release);
}

bool CrashCommand::IsSet() const { return mSlots[mCurrent.load(std::memory_order_acquire)].set; }

PLAT_FAULT_PATH int CrashCommand::RunAndWait() const {
    const Slot& slot = mSlots[mCurrent.load(std::memory_order_acquire)];
    if (!slot.set)
        return -1;
    const pid_t pid = _Fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The child leaves this process's state behind at once: nothing of
        // it may be trusted after a fault. The program gets no blocked
        // signals and no pending alarm.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        alarm(0);
        execve(slot.text, slot.argv, environ);
        CrashExitProcess(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CrashRefreshTimeZone() {
    std::tm local{};
    const time_t now = time(nullptr);
    if (localtime_r(&now, &local))
        gZoneOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
}

CrashTime CrashLocalTime() {
    int64_t seconds = WallSeconds();
    if (IsVirtualClock())
        seconds -= TimeZoneBias();
    else
        seconds += gZoneOffset.load(std::memory_order_relaxed);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (days since 1970-01-01), proleptic
    // Gregorian, by eras of 400 years.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    CrashTime t;
    t.year = static_cast<uint32_t>(year);
    t.month = static_cast<uint32_t>(month);
    t.day = static_cast<uint32_t>(day);
    t.hour = static_cast<uint32_t>(rest / 3600);
    t.minute = static_cast<uint32_t>(rest / 60 % 60);
    t.second = static_cast<uint32_t>(rest % 60);
    return t;
}

std::size_t CrashReadMemory(void* destination, uint64_t address, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    std::size_t done = 0;
    // Page by page: a read never splits, so a partly readable range is
    // copied up to its first unreadable page.
    while (done < n) {
        const uint64_t at = address + done;
        if (at < address)
            break;  // wrapped around the address space
        const uint64_t pageLeft = kPageBytes - (at % kPageBytes);
        const std::size_t chunk = static_cast<std::size_t>(pageLeft < n - done ? pageLeft : n - done);
        bool ok = false;
        if (gVmReadWorks.load(std::memory_order_relaxed)) {
            iovec local{out + done, chunk};
            iovec remote{reinterpret_cast<void*>(at), chunk};
            ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
            if (got == static_cast<ssize_t>(chunk))
                ok = true;
            else if (got < 0 && (errno == ENOSYS || errno == EPERM))
                gVmReadWorks.store(false, std::memory_order_relaxed);
            else if (got < 0 && errno != EFAULT)
                gVmReadWorks.store(false, std::memory_order_relaxed);
        }
        if (!ok && !gVmReadWorks.load(std::memory_order_relaxed)) {
            const int wfd = gProbeWrite.load(), rfd = gProbeRead.load();
            if (wfd >= 0 && rfd >= 0 &&
                ::write(wfd, reinterpret_cast<const void*>(at), chunk) == static_cast<ssize_t>(chunk))
                ok = ::read(rfd, out + done, chunk) == static_cast<ssize_t>(chunk);
        }
        if (!ok)
            break;
        done += chunk;
    }
    return done;
}

bool CrashMakeDirectories(const char* path) {
    char buffer[kPathBytes];
    if (!SystemPath(path, buffer, sizeof(buffer)) || !buffer[0])
        return false;
    for (char* p = buffer + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        mkdir(buffer, 0755);
        *p = '/';
    }
    mkdir(buffer, 0755);
    struct stat st {};
    return stat(buffer, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CrashDirectoryExists(const char* path) {
    char buffer[kPathBytes];
    if (!SystemPath(path, buffer, sizeof(buffer)) || !buffer[0])
        return false;
    struct stat st {};
    return stat(buffer, &st) == 0 && S_ISDIR(st.st_mode);
}

int CrashOpenFile(const char* path) {
    char buffer[kPathBytes];
    if (!SystemPath(path, buffer, sizeof(buffer)) || !buffer[0])
        return -1;
    int fd;
    do
        fd = ::open(buffer, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t CrashFileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool CrashWrite(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void CrashClose(int fd) {
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

bool CrashPhysicalMemory(uint64_t& total, uint64_t& available) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return false;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    total = static_cast<uint64_t>(info.totalram) * unit;
    available = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
    return true;
}

void CrashSleepMilliseconds(uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

__attribute__((noinline)) std::size_t CrashBacktrace(uint64_t* out, std::size_t max) {
    constexpr int kMaxFrames = 600;
    void* frames[kMaxFrames + 1];
    const int want = max + 1 < static_cast<std::size_t>(kMaxFrames) ? static_cast<int>(max + 1) : kMaxFrames;
    const int got = backtrace(frames, want);
    // frames[0] lies in this function.
    std::size_t stored = 0;
    for (int i = 1; i < got && stored < max; ++i)
        out[stored++] = reinterpret_cast<uint64_t>(frames[i]);
    asm volatile("" ::: "memory");  // keeps the call above from becoming a tail call
    return stored;
}

bool CrashLocateAddress(uint64_t address, CrashModuleAddress& out) {
    out = CrashModuleAddress();
    // Outside a fault the table may not have been taken yet; inside one it
    // was taken at install time, so this is only an atomic read there.
    EnsureModules();
    const ModuleTable& table = CurrentModules();
    for (std::size_t i = 0; i < table.count; ++i) {
        const ModuleEntry& m = table.modules[i];
        if (address < m.base || address - m.base >= m.size)
            continue;
        out.path = m.path;
        out.base = m.base;
        out.offset = address - m.base;
        for (uint32_t s = 0; s < m.segmentCount; ++s) {
            if (address >= m.segmentStart[s] && address < m.segmentEnd[s]) {
                out.section = s + 1;
                out.offset = address - m.segmentStart[s];
                break;
            }
        }
        return true;
    }
    return false;
}

void CrashRefreshModules() {
    std::lock_guard<std::mutex> lock(gModulesMutex);
    const int next = 1 - gCurrentTable.load(std::memory_order_acquire);
    ModuleTable& table = gTables[next];
    table.count = 0;
    dl_iterate_phdr(CollectModule, &table);
    gCurrentTable.store(next, std::memory_order_release);
    gModulesTaken.store(true, std::memory_order_release);
}

std::size_t CrashModuleCount() {
    EnsureModules();
    return CurrentModules().count;
}

bool CrashModuleAt(std::size_t index, const char*& path, uint64_t& base, uint64_t& size) {
    const ModuleTable& table = CurrentModules();
    if (index >= table.count)
        return false;
    path = table.modules[index].path;
    base = table.modules[index].base;
    size = table.modules[index].size;
    return true;
}

bool CrashSymbolName(uint64_t address, const char*& name, uint64_t& displacement) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_sname || !info.dli_saddr)
        return false;
    name = info.dli_sname;
    displacement = address - reinterpret_cast<uint64_t>(info.dli_saddr);
    return true;
}

std::string DemangleSymbol(const char* name) {
    if (!name)
        return std::string();
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable) {
        free(readable);
        return name;
    }
    std::string result(readable);
    free(readable);
    return result;
}

bool GetProcessMemoryCounters(ProcessMemoryCounters& out) {
    char status[8192];
    if (!ReadProcStatus(status, sizeof(status)))
        return false;
    out.residentBytes = ParseKilobytes(status, "VmRSS:");
    out.peakResidentBytes = ParseKilobytes(status, "VmHWM:");
    out.privateBytes = ParseKilobytes(status, "RssAnon:") + ParseKilobytes(status, "VmSwap:");
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        out.pageFaults = static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
    return true;
}

bool IsDebuggerPresent() {
    char status[8192];
    if (!ReadProcStatus(status, sizeof(status)))
        return false;
    const char* at = strstr(status, "TracerPid:");
    if (!at)
        return false;
    at += strlen("TracerPid:");
    while (*at == ' ' || *at == '\t')
        ++at;
    return *at >= '1' && *at <= '9';
}

}  // namespace plat
