#include "app/shell/h/QHSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

std::vector<std::string> Args(const cIJBCommandLine& line) {
    std::vector<std::string> out;
    for (int i = 0; i < line.GetArgCount(); ++i)
        out.emplace_back(line.GetArg(i));
    return out;
}

TEST(QHSwitches, IniAppendAddsArgumentsThatLaterSwitchReadsSee) {
    k2gtest::TempFolder tmp("k2g-switches");
    tmp.Put("Kyns2.ini",
            "[Directories]\nep0dir = x\n"
            "[CommandLine]\n"
            "Append = -nosound   -jbdebuglevel:1 \"-logDir:/a b/\"\n"
            "[fast-CommandLine]\n"
            "Append = -w\n");
    tmp.Put("NoKey.ini", "[CommandLine]\nOther = -x\n");

    struct Case {
        const char* line;
        const char* file;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"game.exe -r:800x600", "Kyns2.ini",
         {"game.exe", "-r:800x600", "-nosound", "-jbdebuglevel:1", "-logDir:/a b/"}},
        // A context section that has the key wins over the plain one.
        {"game.exe -iniContext:fast", "Kyns2.ini", {"game.exe", "-iniContext:fast", "-w"}},
        {"game.exe -iniContext:other", "Kyns2.ini",
         {"game.exe", "-iniContext:other", "-nosound", "-jbdebuglevel:1", "-logDir:/a b/"}},
        {"game.exe", "NoKey.ini", {"game.exe"}},
        {"game.exe", "Missing.ini", {"game.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.file);
        cJBCommandLine line(c.line);
        const int32_t added = AppendIniCommandLine(line, tmp.P(c.file).c_str());
        EXPECT_EQ(Args(line), c.expected);
        EXPECT_EQ(added, static_cast<int32_t>(c.expected.size()) - cJBCommandLine(c.line).GetArgCount());
    }

    cJBCommandLine line("game.exe");
    AppendIniCommandLine(line, tmp.P("Kyns2.ini").c_str());
    cXKString value;
    EXPECT_TRUE(line.HasSwitch("nosound"));
    ASSERT_TRUE(line.FindSwitch("logDir", value, false));
    EXPECT_STREQ(value.CStr(), "/a b/");
    EXPECT_EQ(AppendIniCommandLine(line, nullptr), 0);
}

TEST(QHSwitches, DebugLevelReadsALeadingNumberFromZeroToTwo) {
    struct Case {
        const char* text;
        int32_t level;
    };
    const Case cases[] = {{"0", 0},    {"2", 2},     {" 1", 1},   {"+1", 1},  {"1x", 1},
                          {"3", -1},   {"-1", -1},   {"", -1},    {"x1", -1}, {"-", -1},
                          {"99999999999999999999", -1}, {"-0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseDebugLevelSwitch(c.text), c.level) << "'" << c.text << "'";
    EXPECT_EQ(ParseDebugLevelSwitch(nullptr), -1);
}

// The console a later subsystem supplies: a service whose output stream the
// log system writes to.
class FakeConsole final : public cJBSystemService {
public:
    FakeConsole() : cJBSystemService(0x67780399, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cXKOStream) {
            mOutput->AddRef();
            *out = static_cast<cXKOStream*>(mOutput.Get());
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    cJBRefPtr<cXKMemoryStream> mOutput{new cXKMemoryStream};
};

struct Observed {
    bool ran = false;
    bool consoleExisted = false;
};
Observed gObserved;
cIJBLogSystem* gLog = nullptr;

cIJBUnknown* MakeConsole() {
    cIJBUnknown* console = static_cast<cIJBSystemService*>(new FakeConsole);
    console->AddRef();
    return console;
}

// Stands in for the log settings scripts: defines the optional reporters,
// disabled, as the scripts would.
void DefineScriptReporters() {
    gObserved.ran = true;
    cXKLogReporter* console = nullptr;
    gObserved.consoleExisted = gLog->GetReporter("AppConsole", &console);
    if (console)
        console->Release();
    for (const char* name : {"AppLoadLog", "AppSessionLoadLog", "AppSessionSaveLog", "AppSessionAllLog"}) {
        cJBRefPtr<cXKLogTitleReporter> reporter(new cXKLogTitleReporter(name));
        gLog->AddReporter(name, reporter.Get());
        gLog->SetReporterEnabled(name, false);
    }
}

class QHLogSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        mEnv.Keep("JBFRAMEWORK_DEBUG_LEVEL");
        ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBLogSystem, reinterpret_cast<void**>(&mLog)));
        cJBRefPtr<cXKLogTitleReporter> debugger(new cXKLogTitleReporter("AppDebugger"));
        mLog->AddReporter("AppDebugger", debugger.Get());
        gLog = mLog;
        gObserved = {};
        // The application's start-up installs the real ones for good.
        SetCheatConsoleFactory(nullptr);
        SetLogSettingsRunner(nullptr);
    }
    void TearDown() override {
        SetCheatConsoleFactory(nullptr);
        SetLogSettingsRunner(nullptr);
        gLog = nullptr;
        cJBRefPtr<cIJBSystemService> service;
        mLog->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto());
        service->Shutdown();
        mLog->Release();
    }

    cJBRefPtr<cXKLogReporter> Reporter(const char* name) {
        cXKLogReporter* r = nullptr;
        mLog->GetReporter(name, &r);
        return cJBRefPtr<cXKLogReporter>::Adopt(r);
    }

    k2gtest::ScopedEnv mEnv;
    cIJBLogSystem* mLog = nullptr;
};

TEST_F(QHLogSwitches, SetUpStreamsReportersConsoleAndLevels) {
    SetCheatConsoleFactory(&MakeConsole);
    SetLogSettingsRunner(&DefineScriptReporters);
    cJBFrameWork framework;
    framework.SetDebugLevel(1);
    cJBCommandLine line("game.exe -jbdebuglevel:0 -logServiceLevel:warning -sessionLog");
    ApplyLogSwitches(framework, line, mLog);

    EXPECT_EQ(framework.GetDebugLevel(), 0);
    auto* out = dynamic_cast<cXKNamedOStream*>(framework.GetStdOut());
    auto* err = dynamic_cast<cXKNamedOStream*>(framework.GetStdErr());
    ASSERT_TRUE(out && err);
    EXPECT_STREQ(out->GetName(), "StdOut");
    EXPECT_STREQ(err->GetName(), "StdErr");

    EXPECT_EQ(Reporter("AppDebugger")->GetGroupLevel("NoGroup"), kJBLogInfo);
    ASSERT_TRUE(Reporter("AppTitleBar"));
    EXPECT_FALSE(Reporter("AppTitleBar")->IsEnabled());

    // The scripts ran after the console's reporter existed.
    EXPECT_TRUE(gObserved.ran);
    EXPECT_TRUE(gObserved.consoleExisted);
    ASSERT_TRUE(Reporter("AppConsole"));
    EXPECT_EQ(Reporter("AppConsole")->GetGroupLevel("NoGroup"), kJBLogAlways);
    EXPECT_TRUE(Reporter("AppConsole")->IsEnabled());
    cJBRefPtr<cIJBSystemService> console;
    EXPECT_TRUE(framework.FindService(0x67780399, kJBIID_cIJBSystemService, console.ReceiveInto()));

    // "warning" names a level: nothing above it passes any more.
    EXPECT_TRUE(mLog->IsEnabled("NoGroup", kJBLogWarning));
    EXPECT_FALSE(mLog->IsEnabled("NoGroup", kJBLogAlways));

    EXPECT_FALSE(Reporter("AppLoadLog")->IsEnabled());
    for (const char* name : {"AppSessionLoadLog", "AppSessionSaveLog", "AppSessionAllLog"})
        EXPECT_TRUE(Reporter(name)->IsEnabled()) << name;
    console.Reset();
    framework.UnregisterService(console.Get());
}

TEST_F(QHLogSwitches, BadValuesChangeNothingAndMissingSeamsAreSkipped) {
    cJBFrameWork framework;
    framework.SetDebugLevel(1);
    cJBCommandLine line("game.exe -jbdebuglevel:3 -logServiceLevel:loud -loadLog");
    ApplyLogSwitches(framework, line, mLog);
    EXPECT_EQ(framework.GetDebugLevel(), 1);
    EXPECT_TRUE(mLog->IsEnabled("NoGroup", kJBLogInfo));
    EXPECT_FALSE(Reporter("AppConsole"));
    // No script defined the load log: enabling it creates nothing.
    EXPECT_FALSE(Reporter("AppLoadLog"));
    ASSERT_TRUE(Reporter("AppTitleBar"));

    // Without a log system only the level and the streams are set.
    cJBFrameWork bare;
    ApplyLogSwitches(bare, cJBCommandLine("game.exe -jbdebuglevel:2"), nullptr);
    EXPECT_EQ(bare.GetDebugLevel(), 2);
    EXPECT_TRUE(dynamic_cast<cXKNamedOStream*>(bare.GetStdErr()));
}

}  // namespace
