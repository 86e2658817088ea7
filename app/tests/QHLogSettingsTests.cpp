// The log configuration commands against a real log system and a temporary
// log folder, and the log settings scripts of the configuration folders.

#include "app/cheats/h/QHLogSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/h/QHUserDirectories.h"
#include "app/tests/QHCheatTestSupport.h"

namespace qhlogsettings_test {

using qhcheattest::CheatWorld;

// Notes the property changes the log system makes on it.
class cSpyReporter final : public cXKLogReporter {
public:
    void Report(const cXKLogRecord&) override {}
    void SetEnabled(bool enabled) override {
        calls.push_back(std::string("enabled ") + (enabled ? "1" : "0"));
        cXKLogReporter::SetEnabled(enabled);
    }
    void SetFilter(cXKLogFilter* filter) override {
        calls.push_back(std::string("filter ") + (filter ? filter->GetName() : "none"));
        cXKLogReporter::SetFilter(filter);
    }
    void SetFormatter(cXKLogFormatter* formatter) override {
        calls.push_back(std::string("formatter ") + (formatter ? formatter->GetName() : "none"));
        cXKLogReporter::SetFormatter(formatter);
    }
    void SetFlushInterval(int32_t interval) override {
        calls.push_back("flush " + std::to_string(interval));
        cXKLogReporter::SetFlushInterval(interval);
    }
    void SetSynch(bool synch) override {
        calls.push_back(std::string("synch ") + (synch ? "1" : "0"));
        cXKLogReporter::SetSynch(synch);
    }
    std::vector<std::string> calls;
};

// The optional log-window service an in-house library may register.
class cLogWindows final : public cJBSystemService, public cIJBLogWindowService {
public:
    cLogWindows() : cJBSystemService(kQHSID_LogWindowService, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBLogWindowService*>(this), iid, out, {kJBIID_cIJBLogWindowService}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cXKLogReporter* CreateReporterWindow(const char* name) override {
        auto* window = new cXKLogTitleReporter(name);
        window->AddRef();
        made.push_back(window);
        return window;
    }
    std::vector<cXKLogReporter*> made;
};

class LogCommands : public CheatWorld {
protected:
    void SetUp() override {
        mDirectories->folders[kDirLogs] = {P("logs/")};
        Put("logs/.keep");
        CheatWorld::SetUp();
        AddLogCommands(&Parser());
    }
    cJBRefPtr<cXKLogReporter> Reporter(const char* name) {
        cXKLogReporter* reporter = nullptr;
        GetLogSystem()->GetReporter(name, &reporter);
        return cJBRefPtr<cXKLogReporter>::Adopt(reporter);
    }
    bool Exists(const std::string& rel) { return std::filesystem::exists(P(rel)); }
};

TEST_F(LogCommands, LogFileResolvesNamesAndReadsItsSwitches) {
    Put("logs/kept.txt", "earlier\n");
    Put("abs/.keep");
    struct Case {
        std::string line;
        const char* reporter;
        const char* file;  // relative to the test folder; null: none made
    } cases[] = {
        {"logFile plain plain.txt", "plain", "logs/plain.txt"},
        {"logFile absolute " + P("abs/a.txt"), "absolute", "abs/a.txt"},
        {"logFile late late.txt -openOnFirstEntry true", "late", nullptr},
        {"logFile kept kept.txt -append 1", "kept", "logs/kept.txt"},
        // Only "timestamp" is read: the spelling of the help passes unread.
        {"logFile named named.txt -timestampFilename true", "named", "logs/named.txt"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Line(c.line), "") << c.line;
        EXPECT_TRUE(Reporter(c.reporter)) << c.line;
        if (c.file) {
            EXPECT_TRUE(Exists(c.file)) << c.line;
        }
    }
    EXPECT_FALSE(Exists("logs/late.txt"));
    EXPECT_EQ(Get("logs/kept.txt"), "earlier\n");

    // A second reporter of the same name changes nothing.
    ASSERT_EQ(Line("logFile plain other.txt -timestamp true"), "");
    EXPECT_FALSE(Exists("logs/other.txt"));

    ASSERT_EQ(Line("logFile stamped stamped.txt -timestamp true"), "");
    std::vector<std::string> stamped;
    for (const auto& entry : std::filesystem::directory_iterator(P("logs"))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("stamped ", 0) == 0 && name.size() > 12 && name.substr(name.size() - 4) == ".txt")
            stamped.push_back(name);
    }
    EXPECT_EQ(stamped.size(), 1u);
    EXPECT_FALSE(Exists("logs/stamped.txt"));
}

TEST_F(LogCommands, BadArgumentsFailTheLine) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"logFilterLevel f grp WARNING", ""},
        {"logFilterLevel f grp loud", "unknown log level loud"},
        {"logReporterLevel r grp quiet", "unknown log level quiet"},
        {"logFormatterPreset Default NoPreset noisy", "unknown log level noisy"},
        {"logServiceLevel error warning", "Expecting at most 1 arguments"},
        {"logFile onlyName", "Expecting at least 2 arguments"},
        {"logReporterProp r -flush", "Expecting at least 1 arguments for switch 'flush'"},
        {"logFile x x.txt -append (1+", "missing ')'"},
        {"logFile x x.txt -append 1+", "expected '('"},
    };
    for (const Case& c : cases) {
        const std::string error = Line(c.line);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.line;
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.line << ": " << error;
        }
    }
    EXPECT_FALSE(Exists("logs/x.txt"));
}

TEST_F(LogCommands, SettingsDumpShowsWhatTheCommandsSet) {
    Put("logs/dump.txt", "an old dump that goes\n");
    for (const char* line : {"logPreset Mine \"%G: %M\"", "logFormatter Mine", "logFormatter Mine",
                             "logFormatterPreset Mine Mine error", "logFilter Quiet",
                             "logFilterLevel Q* sound WARNING", "logFile r r.txt",
                             "logReporterLevel r sound DEBUG", "logSettings dump.txt"}) {
        ASSERT_EQ(Line(line), "") << line;
    }
    const std::string dump = Get("logs/dump.txt");
    for (const char* expected : {"logPreset Mine \"%G: %M\"", "logFormatter Mine\n",
                                 "logFormatterPreset Mine Mine ERROR", "logFilter Quiet\n",
                                 "logFilterLevel Quiet sound WARNING", "logFilterLevel r sound DEBUG"}) {
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    }
    EXPECT_EQ(dump.find("an old dump"), std::string::npos);
    EXPECT_EQ(dump.find("logFormatter Mine\nlogFormatter Mine\n"), std::string::npos);

    ASSERT_EQ(Line("logServiceLevel WARNING"), "");
    EXPECT_TRUE(GetLogSystem()->IsEnabled("NoGroup", kJBLogWarning));
    EXPECT_FALSE(GetLogSystem()->IsEnabled("NoGroup", kJBLogAlways));
}

TEST_F(LogCommands, ReporterPropertiesSwitchOffFirstAndOnLast) {
    cJBRefPtr<cSpyReporter> spy(new cSpyReporter);
    GetLogSystem()->AddReporter("spy", spy.Get());
    ASSERT_EQ(Line("logFilter f"), "");
    ASSERT_EQ(Line("logFormatter fmt"), "");
    struct Case {
        const char* line;
        std::vector<std::string> calls;
    } cases[] = {
        {"logReporterProp spy -enabled false -filter f", {"enabled 0", "filter f"}},
        {"logReporterProp spy -synch 1 -enabled (1) -flush 3 -formatter fmt",
         {"formatter fmt", "flush 3", "synch 1", "enabled 1"}},
        {"logReporterProp spy -bogus 1", {}},
    };
    for (const Case& c : cases) {
        spy->calls.clear();
        ASSERT_EQ(Line(c.line), "") << c.line;
        EXPECT_EQ(spy->calls, c.calls) << c.line;
    }
    EXPECT_TRUE(spy->IsEnabled());
    EXPECT_EQ(spy->GetFlushInterval(), 3);
}

TEST_F(LogCommands, LogWindowNeedsTheOptionalService) {
    ASSERT_EQ(Line("logWindow shown"), "");
    EXPECT_FALSE(Reporter("shown"));

    cJBRefPtr<cLogWindows> windows(new cLogWindows);
    ASSERT_TRUE(mFrameWork->RegisterService(windows.Get()));
    ASSERT_EQ(Line("logWindow shown"), "");
    ASSERT_EQ(windows->made.size(), 1u);
    EXPECT_EQ(Reporter("shown").Get(), windows->made[0]);
    // A second window replaces the first reporter of that name.
    ASSERT_EQ(Line("logWindow shown"), "");
    ASSERT_EQ(windows->made.size(), 2u);
    EXPECT_EQ(Reporter("shown").Get(), windows->made[1]);
    mFrameWork->UnregisterService(windows.Get());
}

class LogSettingsScripts : public LogCommands {
protected:
    void SetUp() override {
        mDirectories->folders[kDirConfig] = {P("c1/"), P("c2/"), P("c3/")};
        LogCommands::SetUp();
    }
    std::string Dump() {
        EXPECT_EQ(Line("logSettings dump.txt"), "");
        return Get("logs/dump.txt");
    }
};

TEST_F(LogSettingsScripts, TheFirstFileOfEachNameRuns) {
    Put("c2/LogSettings.cheat", "logFilter fromC2\nif 1\nlogFilter insideIf\nendif\n");
    Put("c3/LogSettings.cheat", "logFilter fromC3\n");
    Put("c1/UserLogSettings.cheat", "logFilter fromC1User\n");
    Put("c3/UserLogSettings.cheat", "logFilter fromC3User\n");
    RunLogSettingsScripts();
    const std::string dump = Dump();
    for (const char* name : {"fromC2\n", "insideIf\n", "fromC1User\n"})
        EXPECT_NE(dump.find(name), std::string::npos) << name;
    for (const char* name : {"fromC3\n", "fromC3User\n"})
        EXPECT_EQ(dump.find(name), std::string::npos) << name;
    EXPECT_TRUE(Take("QHCheatSystem").empty());
}

TEST_F(LogSettingsScripts, AFailingScriptIsLoggedAndEndsAtItsFault) {
    Put("c1/LogSettings.cheat", "logFilter beforeFault\nlogFilterLevel beforeFault g loud\nlogFilter afterFault\n");
    Put("c1/UserLogSettings.cheat", "logFilter userRuns\n");
    RunLogSettingsScripts();
    const std::vector<std::string> errors = Take("QHCheatSystem");
    ASSERT_EQ(errors.size(), 1u);
    // The parser lives for the whole run, and only its first failure gets
    // the file and line in front.
    EXPECT_NE(errors[0].find("unknown log level loud"), std::string::npos) << errors[0];
    const std::string dump = Dump();
    EXPECT_NE(dump.find("beforeFault\n"), std::string::npos);
    EXPECT_EQ(dump.find("afterFault\n"), std::string::npos);
    EXPECT_NE(dump.find("userRuns\n"), std::string::npos);

    // With no script anywhere nothing runs and nothing is logged.
    std::filesystem::remove_all(P("c1"));
    RunLogSettingsScripts();
    EXPECT_TRUE(Take("QHCheatSystem").empty());
}

}  // namespace qhlogsettings_test
