#include "framework/diagnostics/h/XKExceptionReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatCrash.h"
#include "platform/h/PlatProcess.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// Records the notifications; adds extra lines or throws where told to.
class Listener final : public cIJBMessageTarget {
public:
    bool QueryInterface(uint32_t, void** out) override {
        *out = nullptr;
        return false;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool DoMessage(cIJBMessage* message) override {
        const uint32_t id = message->GetType();
        seen.push_back(id);
        if (id == kMsgExceptionReportExtraData && writeExtra)
            cXKExceptionReporter::Get()->WriteExtraData("HostName", "testhost");
        if (throws)
            throw std::runtime_error("listener failed");
        return true;
    }
    uint32_t refs = 0;
    bool writeExtra = false;
    bool throws = false;
    std::vector<uint32_t> seen;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

std::string ExecutablePath() {
    std::string exe;
    plat::GetExecutablePath(exe);
    return exe;
}

__attribute__((noinline)) void FaultHere() {
    volatile uintptr_t bad = 16;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

class XKExceptionReporterTest : public ::testing::Test, public k2gtest::TempFolder {
public:
    XKExceptionReporterTest() : TempFolder("xkexception") {}

    // A fault record as the handler would make it, pointing at this frame.
    static plat::CrashInfo MakeInfo(uint64_t rip) {
        plat::CrashInfo info;
        info.code = plat::kCrashAccessViolation;
        info.address = rip;
        info.threadId = plat::CrashThreadId();
        info.registers.rip = rip;
        info.registers.rsp = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
        info.registers.rbp = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
        info.registers.rax = 0x1122334455667788ull;
        return info;
    }

    std::string OnlyReport() {
        const auto names = FolderNames();
        return names.size() == 1 ? Get(names[0]) : std::string();
    }
};

TEST(XKException, CodesHaveTheirNames) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {{0xC0000005, "ACCESS_VIOLATION"}, {0x80000003, "BREAKPOINT"},     {0xC00000FD, "STACK_OVERFLOW"},
                 {0xC0000094, "INT_DIVIDE_BY_ZERO"}, {0x80000001, "GUARD_PAGE"}, {0x40000015, "FATAL_APP_EXIT"},
                 {0x12345678, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, GetExceptionName(c.code)) << std::hex << c.code;
}

TEST_F(XKExceptionReporterTest, OneReporterPerProcessInstalledWhileItLives) {
    EXPECT_EQ(nullptr, cXKExceptionReporter::Get());
    {
        cXKExceptionReporter reporter;
        EXPECT_EQ(&reporter, cXKExceptionReporter::Get());
        EXPECT_TRUE(reporter.IsInstalled());
        EXPECT_TRUE(plat::CrashIsInstalled());
        {
            cXKExceptionReporter second;
            EXPECT_FALSE(second.IsInstalled());
            EXPECT_EQ(&reporter, cXKExceptionReporter::Get());
        }
        EXPECT_TRUE(plat::CrashIsInstalled());
        reporter.Install(false);
        EXPECT_FALSE(reporter.IsInstalled());
        EXPECT_FALSE(plat::CrashIsInstalled());
        reporter.Install(true);
        EXPECT_TRUE(reporter.IsInstalled());
    }
    EXPECT_EQ(nullptr, cXKExceptionReporter::Get());
    EXPECT_FALSE(plat::CrashIsInstalled());
}

TEST_F(XKExceptionReporterTest, FileNamesCarryTheLocalTimeAndFallBackToTheProgramFolder) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(1709647629);  // 2024-03-05 14:07:09 UTC
    cXKExceptionReporter reporter;
    EXPECT_STREQ("Exception Report.txt", reporter.GetReportPath());
    EXPECT_STREQ("Minidump.mdmp", reporter.GetMinidumpPath());

    reporter.SetReportDirectory(P("logs/deeper").c_str());
    EXPECT_STREQ((P("logs/deeper") + "/").c_str(), reporter.GetReportDirectory().CStr());
    reporter.SetFileNames("Kyns2Exception", "Kyns2Dump");
    reporter.BuildReportFileNames();
    EXPECT_EQ(P("logs/deeper/Kyns2Exception 2024.03.05 14.07.09.txt"), reporter.GetReportPath());
    EXPECT_EQ(P("logs/deeper/Kyns2Dump 2024.03.05 14.07.09.mdmp"), reporter.GetMinidumpPath());

    // A folder below a file cannot be made.
    Put("afile", "x");
    reporter.SetReportDirectory(P("afile/sub\\").c_str());
    reporter.BuildReportFileNames();
    const std::string exe = ExecutablePath();
    const std::string exeFolder = exe.substr(0, exe.rfind('/') + 1);
    EXPECT_EQ(exeFolder + "Kyns2Exception 2024.03.05 14.07.09.txt", reporter.GetReportPath());
}

TEST_F(XKExceptionReporterTest, HandledFaultWritesTheReportAndTellsTheListeners) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(1709647629);
    Listener writer, quiet, failing;
    writer.writeExtra = true;
    failing.throws = true;
    std::string report;
    {
        cXKExceptionReporter reporter;
        reporter.SetReportDirectory(Path().c_str());
        reporter.SetReturnHandled(true);
        reporter.SetSettleMilliseconds(0);
        reporter.AddListener(&failing);
        reporter.AddListener(&writer);
        reporter.AddListener(&quiet);
        EXPECT_EQ(1u, writer.refs);
        const plat::CrashInfo info = MakeInfo(reinterpret_cast<uint64_t>(&FaultHere));
        EXPECT_EQ(kXKExceptionExecuteHandler, reporter.HandleException(info));
        report = Get("Exception Report 2024.03.05 14.07.09.txt");
    }
    EXPECT_EQ(0u, writer.refs);  // released with the reporter
    const std::vector<uint32_t> order = {kMsgExceptionReportBegin, kMsgExceptionReportExtraData,
                                         kMsgExceptionReportExtraDataEnd, kMsgExceptionReportEnd};
    EXPECT_EQ(order, failing.seen);
    EXPECT_EQ(order, writer.seen);
    EXPECT_EQ(order, quiet.seen);

    const auto lines = Lines(report);
    ASSERT_GT(lines.size(), 20u) << report;
    EXPECT_EQ("Exception time: 03/05/2024, at 14:07:09.", lines[0]);
    EXPECT_EQ("Exception code: 0xC0000005 (-1073741819) ACCESS_VIOLATION.", lines[1]);
    const uint32_t tid = plat::CrashThreadId();
    char tidLine[64];
    snprintf(tidLine, sizeof(tidLine), "Current thread ID: %u (0x%08x).", tid, tid);
    EXPECT_EQ(tidLine, lines[2]);
    EXPECT_EQ("Version information:", lines[3]);
    EXPECT_EQ("Application/module path: " + ExecutablePath(), lines[4]);
    EXPECT_TRUE(Has(lines, "System memory: "));
    EXPECT_TRUE(Has(lines, "Application/module configuration: ReleaseSRT"));
    // The extra data of the one listener that wrote some, framed once.
    EXPECT_NE(std::string::npos,
              report.find("\r\n\r\nExtra Exception Data:\r\n\r\nHostName: testhost\r\nExtra Exception Data End:\r\n\r\n"));
    EXPECT_EQ(report.find("Extra Exception Data End:"), report.rfind("Extra Exception Data End:"));
    EXPECT_TRUE(Has(lines, "Exception module:  " + ExecutablePath() + "."));
    EXPECT_TRUE(Has(lines, "   RAX: 1122334455667788"));
    EXPECT_TRUE(Has(lines, "DbgHelp.dll load failed. Attempting manual stack walk..."));
    EXPECT_TRUE(Has(lines, "Loaded Modules"));
    EXPECT_TRUE(Has(lines, "Stack data: (RSP is 0x"));
    EXPECT_TRUE(Has(lines, "Instruction data: (RIP is 0x"));
}

TEST_F(XKExceptionReporterTest, UnreadableCodeAndNoExtraData) {
    Listener quiet;
    cXKExceptionReporter reporter;
    reporter.SetReportDirectory(Path().c_str());
    reporter.SetReturnHandled(true);
    reporter.SetSettleMilliseconds(0);
    reporter.AddListener(&quiet);
    plat::CrashInfo info = MakeInfo(16);
    info.registers.rsp = 16;
    EXPECT_EQ(kXKExceptionExecuteHandler, reporter.HandleException(info));
    const std::string report = OnlyReport();
    EXPECT_NE(std::string::npos, report.find("\r\n   Instruction data is not readable -- Unable to get the RIP.\r\n"));
    EXPECT_NE(std::string::npos, report.find("\r\n   Stack data is not readable -- invalid range.\r\n"));
    EXPECT_EQ(std::string::npos, report.find("Instruction data: ("));
    EXPECT_EQ(std::string::npos, report.find("Extra Exception Data"));
    EXPECT_NE(std::string::npos, report.find("Exception module:  .\r\nException address: 0x00000010. Section:Offset: 0x00:0x00000000."));
    EXPECT_EQ(nullptr, strstr(reporter.GetReportPath(), "\\"));
}

// The real thing: a child process faults and leaves a report behind.
TEST_F(XKExceptionReporterTest, RealFaultsLeaveAReportAndEndTheProcess) {
    struct Case {
        const char* name;
        void (*fault)();
        const char* codeLine;
    } cases[] = {
        {"segv", &FaultHere, "Exception code: 0xC0000005 (-1073741819) ACCESS_VIOLATION."},
        {"abort", [] { abort(); }, "Exception code: 0x40000015 (1073741845) FATAL_APP_EXIT."},
    };
    for (const Case& c : cases) {
        const std::string folder = P(c.name);
        EXPECT_EXIT(
            {
                cXKExceptionReporter reporter;
                reporter.SetReportDirectory(folder.c_str());
                reporter.SetSettleMilliseconds(0);
                c.fault();
            },
            ::testing::ExitedWithCode(255), "")
            << c.name;
        std::vector<std::string> files;
        for (const auto& name : FolderNames())
            if (name == c.name)
                for (const auto& e : std::filesystem::directory_iterator(P(c.name)))
                    files.push_back(e.path().filename().string());
        ASSERT_EQ(1u, files.size()) << c.name;
        EXPECT_EQ(0u, files[0].rfind("Exception Report ", 0));
        const std::string report = Get(std::string(c.name) + "/" + files[0]);
        const auto lines = Lines(report);
        ASSERT_GT(lines.size(), 2u) << report;
        EXPECT_EQ(c.codeLine, lines[1]);
        EXPECT_TRUE(Has(lines, "Call stack:")) << report;
        EXPECT_TRUE(Has(lines, "Instruction data: (RIP is 0x")) << report;
        EXPECT_TRUE(Has(lines, "Stack data: (RSP is 0x")) << report;
        if (c.fault == &FaultHere) {
            EXPECT_TRUE(Has(lines, "Exception module:  " + ExecutablePath() + ".")) << report;
            EXPECT_TRUE(Has(lines, "   RAX: ")) << report;
        }
    }
}

TEST(XKStackTracer, CapturesTheCallersStack) {
    cXKStackTracer tracer;
    JBWord frames[16] = {};
    uint32_t count = 16;
    EXPECT_EQ(count, tracer.CaptureCallStack(frames, count));
    ASSERT_GE(count, 2u);
    plat::CrashModuleAddress where;
    plat::CrashRefreshModules();
    ASSERT_TRUE(plat::CrashLocateAddress(frames[0], where));
    EXPECT_EQ(ExecutablePath(), where.path);

    uint32_t few = 1;
    EXPECT_EQ(1u, tracer.CaptureCallStack(frames, few));
    EXPECT_EQ(1u, few);
}

TEST(XKStackTracer, DescribesAddressesAndRemembersThem) {
    cXKStackTracer tracer;
    cXKString text;
    tracer.DescribeAddress(text, reinterpret_cast<JBWord>(&::getppid), true);
    EXPECT_STREQ("unknown.cpp(?\?): getppid", text.CStr());

    const JBWord own = reinterpret_cast<JBWord>(&FaultHere);
    tracer.DescribeAddress(text, own, false);
    const std::string first = text.CStr();
    EXPECT_EQ(0u, first.rfind("unknown.cpp(?\?): ", 0)) << first;
    tracer.DescribeAddress(text, own, false);
    EXPECT_EQ(first, text.CStr());

    std::vector<sXKModuleRecord> modules;
    EXPECT_TRUE(tracer.GetLoadedModules(true, modules));
    ASSERT_FALSE(modules.empty());
    EXPECT_STREQ(ExecutablePath().c_str(), modules[0].path.CStr());
    EXPECT_GT(modules[0].size, 0u);
}

TEST(XKProcessMemoryInfo, CountersAreReadOnDemand) {
    cXKProcessMemoryInfo info;
    EXPECT_GT(info.GetWorkingSet(), 0u);
    sXKProcessMemoryCounters copy;
    ASSERT_TRUE(info.Update(&copy));
    EXPECT_GE(copy.peakWorkingSet, copy.workingSet);
    EXPECT_GE(copy.peakPagefileUsage, copy.pagefileUsage);
    EXPECT_GT(info.GetPageFaultCount(), 0u);
    EXPECT_FALSE(cXKDebugHelp::Get().Init());  // no debug-help library here
}

}  // namespace
