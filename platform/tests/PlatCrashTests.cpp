#include "platform/h/PlatCrash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/h/PlatClock.h"
#include "platform/h/PlatProcess.h"
#include "platform/h/PlatSync.h"
#include "platform/h/PlatThread.h"
#include "testsupport/K2GTestSupport.h"

namespace {

TEST(PlatCrash, SignalsMapToExceptionCodes) {
    const uint64_t sp = 0x7ffd00100000;
    struct Case {
        int signal, code;
        uint64_t fault;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 16, plat::kCrashAccessViolation},
        {SIGSEGV, SEGV_ACCERR, sp - 8, plat::kCrashStackOverflow},  // just below the stack pointer
        {SIGSEGV, SEGV_MAPERR, sp - 1024 * 1024, plat::kCrashAccessViolation},
        {SIGBUS, BUS_ADRALN, 3, plat::kCrashDatatypeMisalignment},
        {SIGBUS, BUS_ADRERR, 4096, plat::kCrashInPageError},
        {SIGFPE, FPE_INTDIV, 0, plat::kCrashIntDivideByZero},
        {SIGFPE, FPE_INTOVF, 0, plat::kCrashIntOverflow},
        {SIGFPE, FPE_FLTDIV, 0, plat::kCrashFltDivideByZero},
        {SIGFPE, FPE_FLTINV, 0, plat::kCrashFltInvalidOperation},
        {SIGFPE, FPE_FLTUND, 0, plat::kCrashFltUnderflow},
        {SIGILL, ILL_ILLOPC, 0, plat::kCrashIllegalInstruction},
        {SIGILL, ILL_PRVOPC, 0, plat::kCrashPrivInstruction},
        {SIGTRAP, TRAP_BRKPT, 0, plat::kCrashBreakpoint},
        {SIGTRAP, TRAP_TRACE, 0, plat::kCrashSingleStep},
        {SIGABRT, SI_TKILL, 0, plat::kCrashFatalAppExit},
        {SIGUSR1, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, plat::CrashCodeForSignal(c.signal, c.code, c.fault, sp))
            << "signal " << c.signal << " code " << c.code;
}

TEST(PlatCrash, ReadMemoryStopsAtTheFirstUnreadablePage) {
    const long page = sysconf(_SC_PAGESIZE);
    auto* area = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, area);
    memset(area, 'x', page);
    ASSERT_EQ(0, mprotect(area + page, page, PROT_NONE));
    char copy[64] = {};
    const uint64_t nearEnd = reinterpret_cast<uint64_t>(area + page - 10);
    EXPECT_EQ(10u, plat::CrashReadMemory(copy, nearEnd, sizeof(copy)));
    EXPECT_EQ(std::string(10, 'x'), std::string(copy, 10));
    EXPECT_EQ(0u, plat::CrashReadMemory(copy, reinterpret_cast<uint64_t>(area + page), 4));
    EXPECT_EQ(0u, plat::CrashReadMemory(copy, 16, 4));
    munmap(area, 2 * page);
}

TEST(PlatCrash, LocalTimeFollowsTheVirtualClockAndZone) {
    plat::ScopedVirtualClock clock;
    struct Case {
        int64_t wall;
        int32_t bias;
        plat::CrashTime expected;
    } cases[] = {
        {946684800, 0, {2000, 1, 1, 0, 0, 0}},
        {951782400 + 3599, 0, {2000, 2, 29, 0, 59, 59}},  // leap day
        {1709647629, -3600, {2024, 3, 5, 15, 7, 9}},      // an hour east of Greenwich
        {946684800, 3600, {1999, 12, 31, 23, 0, 0}},      // west, across the year
    };
    for (const Case& c : cases) {
        plat::SetVirtualWallSeconds(c.wall);
        plat::SetVirtualTimeZone(c.bias, false);
        const plat::CrashTime t = plat::CrashLocalTime();
        EXPECT_EQ(c.expected.year, t.year) << c.wall;
        EXPECT_EQ(c.expected.month, t.month) << c.wall;
        EXPECT_EQ(c.expected.day, t.day) << c.wall;
        EXPECT_EQ(c.expected.hour, t.hour) << c.wall;
        EXPECT_EQ(c.expected.minute, t.minute) << c.wall;
        EXPECT_EQ(c.expected.second, t.second) << c.wall;
    }
}

TEST(PlatCrash, AddressesAreFoundInTheirModules) {
    plat::CrashRefreshModules();
    std::string exe;
    ASSERT_TRUE(plat::GetExecutablePath(exe));
    plat::CrashModuleAddress where;
    ASSERT_TRUE(plat::CrashLocateAddress(reinterpret_cast<uint64_t>(&plat::CrashLocalTime), where));
    EXPECT_EQ(exe, where.path);
    EXPECT_GE(where.section, 1u);
    EXPECT_FALSE(plat::CrashLocateAddress(16, where));
    EXPECT_STREQ("", where.path);
    EXPECT_GT(plat::CrashModuleCount(), 1u);  // the program and at least the C library
}

TEST(PlatCrash, SymbolsAreNamedAndDemangled) {
    const char* name = nullptr;
    uint64_t displacement = 0;
    ASSERT_TRUE(plat::CrashSymbolName(reinterpret_cast<uint64_t>(&::getppid) + 1, name, displacement));
    EXPECT_STREQ("getppid", name);
    EXPECT_EQ(1u, displacement);
    EXPECT_EQ("plat::CrashTerminate()", plat::DemangleSymbol("_ZN4plat14CrashTerminateEv"));
    EXPECT_EQ("plain_c_name", plat::DemangleSymbol("plain_c_name"));
}

TEST(PlatCrash, BacktraceStartsInTheCaller) {
    uint64_t frames[8] = {};
    const std::size_t n = plat::CrashBacktrace(frames, 8);
    ASSERT_GE(n, 2u);
    plat::CrashModuleAddress where;
    std::string exe;
    ASSERT_TRUE(plat::GetExecutablePath(exe));
    ASSERT_TRUE(plat::CrashLocateAddress(frames[0], where));
    EXPECT_EQ(exe, where.path);
    EXPECT_EQ(1u, plat::CrashBacktrace(frames, 1));
}

// ---- Real faults, each in a child process.


// Writes what the handler saw to a file, as a filter must: with write(2) only.
int RecordingFilter(const plat::CrashInfo& info, void* user) {
    const int fd = plat::CrashOpenFile(static_cast<const char*>(user));
    char line[128];
    const int n = snprintf(line, sizeof(line), "code=%08x signal=%d fault=%llx rip=%d\n", info.code, info.signal,
                           static_cast<unsigned long long>(info.faultAddress), info.registers.rip != 0);
    plat::CrashWrite(fd, line, static_cast<std::size_t>(n));
    plat::CrashClose(fd);
    return plat::kCrashExecuteHandler;
}

int FaultingFilter(const plat::CrashInfo&, void*) {
    volatile uintptr_t bad = 24;
    *reinterpret_cast<volatile int*>(bad) = 1;
    return plat::kCrashExecuteHandler;
}

int PassingFilter(const plat::CrashInfo&, void*) { return plat::kCrashContinueSearch; }

void WriteToAddress16() {
    volatile uintptr_t bad = 16;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

// Runs into the stack's guard page; the volatile buffer keeps each frame
// large and the recursion from becoming a loop.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return Recurse(depth + 1) + frame[0];
}

class PlatCrashChild : public ::testing::Test, public k2gtest::TempFolder {
public:
    PlatCrashChild() : TempFolder("platcrash") {}
};

TEST_F(PlatCrashChild, AFaultReachesTheFilterAndEndsTheProcess) {
    const std::string out = P("seen.txt");
    EXPECT_EXIT(
        {
            plat::CrashInstall(&RecordingFilter, const_cast<char*>(out.c_str()));
            WriteToAddress16();
        },
        ::testing::ExitedWithCode(plat::kCrashExitStatus), "");
    EXPECT_EQ("code=c0000005 signal=11 fault=10 rip=1\n", Get("seen.txt"));

    EXPECT_EXIT(
        {
            plat::CrashInstall(&RecordingFilter, const_cast<char*>(out.c_str()));
            abort();
        },
        ::testing::ExitedWithCode(plat::kCrashExitStatus), "");
    EXPECT_EQ("code=c0000005 signal=11 fault=10 rip=1\ncode=40000015 signal=6 fault=0 rip=1\n", Get("seen.txt"));
}

TEST_F(PlatCrashChild, ContinueSearchHandsTheFaultToThePreviousHandler) {
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL);
            plat::CrashInstall(&PassingFilter, nullptr);
            WriteToAddress16();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(PlatCrashChild, AFaultInsideTheFilterEndsTheProcess) {
    EXPECT_EXIT(
        {
            plat::CrashInstall(&FaultingFilter, nullptr);
            WriteToAddress16();
        },
        ::testing::ExitedWithCode(plat::kCrashExitStatus), "Fatal fault while writing a crash report");
}

// A filter that never returns (a lock that will not be released) still
// ends the process, with the crash status, once the alarm rings.
TEST_F(PlatCrashChild, AHangingFilterEndsWhenTheAlarmRings) {
    EXPECT_EXIT(
        {
            plat::CrashSetAlarmSeconds(1);
            plat::CrashInstall([](const plat::CrashInfo&, void*) -> int {
                for (;;)
                    pause();
            }, nullptr);
            WriteToAddress16();
        },
        ::testing::ExitedWithCode(plat::kCrashExitStatus), "did not finish in time");
}

// A thread the platform starts reports its own stack overflow: it runs the
// handler on a stack of its own.
TEST_F(PlatCrashChild, AStackOverflowOnAWorkerThreadIsReported) {
    const std::string out = P("seen.txt");
    EXPECT_EXIT(
        {
            plat::CrashInstall(&RecordingFilter, const_cast<char*>(out.c_str()));
            plat::Thread* thread = plat::StartThread(
                [](std::uintptr_t) -> uint32_t {
                    Recurse(0);
                    return 0;
                },
                0);
            plat::WaitForSingle(*thread, plat::kInfinite);
        },
        ::testing::ExitedWithCode(plat::kCrashExitStatus), "");
    EXPECT_EQ(0u, Get("seen.txt").rfind("code=c00000fd signal=11", 0)) << Get("seen.txt");
}

TEST(PlatCrash, ThreadsKeepTheirOwnAlternateStack) {
    std::atomic<bool> same{true};
    std::thread worker([&] {
        stack_t before{};
        sigaltstack(nullptr, &before);
        ASSERT_TRUE(plat::CrashPrepareThread());
        stack_t mine{};
        sigaltstack(nullptr, &mine);
        EXPECT_FALSE(mine.ss_flags & SS_DISABLE);
        EXPECT_GE(mine.ss_size, 64u * 1024);
        ASSERT_TRUE(plat::CrashPrepareThread());  // a second call keeps it
        stack_t again{};
        sigaltstack(nullptr, &again);
        same = again.ss_sp == mine.ss_sp;
    });
    worker.join();
    EXPECT_TRUE(same);
}

// Prepared texts and commands: what the fault handler may use.
TEST_F(PlatCrashChild, PreparedTextsAndCommands) {
    plat::CrashText text;
    EXPECT_STREQ("", text.Get());
    text.Set("first");
    const char* first = text.Get();
    text.Set("second");
    EXPECT_STREQ("first", first);  // the old one stays readable meanwhile
    EXPECT_STREQ("second", text.Get());
    text.Set(std::string(plat::CrashText::kBytes + 10, 'x').c_str());
    EXPECT_EQ(plat::CrashText::kBytes - 1, std::strlen(text.Get()));

    Put("prog/run.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$2\"\nexit 7\n");
    ASSERT_EQ(0, chmod(P("prog/run.sh").c_str(), 0755));
    plat::CrashCommand command;
    EXPECT_FALSE(command.IsSet());
    EXPECT_EQ(-1, command.RunAndWait());
    const std::string script = P("prog/run.sh");
    const std::string marker = P("args.txt");
    const char* argv[] = {"uploader", "a b", marker.c_str(), nullptr};
    ASSERT_TRUE(command.Set(script.c_str(), argv));
    EXPECT_EQ(7, command.RunAndWait());
    EXPECT_EQ("a b|" + marker + "|", Get("args.txt"));

    const std::string huge(plat::CrashCommand::kBytes, 'y');
    const char* tooLong[] = {"u", huge.c_str(), nullptr};
    EXPECT_FALSE(command.Set(script.c_str(), tooLong));
    EXPECT_FALSE(command.IsSet());
    const char* missing[] = {"u", nullptr};
    ASSERT_TRUE(command.Set(P("prog/none").c_str(), missing));
    EXPECT_EQ(127, command.RunAndWait());
    command.Clear();
    EXPECT_FALSE(command.IsSet());
}

TEST(PlatCrash, InstallAndUninstallRestoreTheHandlers) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    ASSERT_TRUE(plat::CrashInstall(&PassingFilter, nullptr));
    EXPECT_TRUE(plat::CrashIsInstalled());
    struct sigaction during {};
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(reinterpret_cast<void*>(before.sa_sigaction), reinterpret_cast<void*>(during.sa_sigaction));
    plat::CrashUninstall();
    EXPECT_FALSE(plat::CrashIsInstalled());
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(before.sa_sigaction), reinterpret_cast<void*>(after.sa_sigaction));
}

TEST(PlatCrash, ProcessMemoryCountersAreRead) {
    plat::ProcessMemoryCounters counters;
    ASSERT_TRUE(plat::GetProcessMemoryCounters(counters));
    EXPECT_GT(counters.residentBytes, 0u);
    EXPECT_GE(counters.peakResidentBytes, counters.residentBytes);
    EXPECT_GT(counters.privateBytes, 0u);
    EXPECT_GT(counters.pageFaults, 0u);
}

}  // namespace
