#include "framework/diagnostics/h/JBLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// Collects every text written to it; fails its writes while failing is set.
class cCaptureStream final : public cXKTextOStream {
public:
    bool Flush() override {
        ++flushes;
        return true;
    }
    bool WriteCString(const char* text) override {
        if (failing)
            return false;
        text_ += text;
        return true;
    }
    std::string text_;
    bool failing = false;
    int flushes = 0;
};

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

// The named reporter with a reference, or null.
cJBRefPtr<cXKLogReporter> FindReporter(cIJBLogSystem* log, const char* name) {
    cXKLogReporter* raw = nullptr;
    if (!log->GetReporter(name, &raw))
        return nullptr;
    return cJBRefPtr<cXKLogReporter>::Adopt(raw);
}

class LogTest : public ::testing::Test, public k2gtest::TempFolder {
protected:
    LogTest() : k2gtest::TempFolder("log") {}

    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start() {
        ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBLogSystem, log.ReceiveInto()));
        ASSERT_TRUE(log->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
        service->SetServiceRunning(true);
    }
    void Stop() {
        if (!service)
            return;
        service->SetServiceRunning(false);
        EXPECT_TRUE(service->Shutdown());
        service.Reset();
        log.Reset();
    }

    // A stream reporter named name whose only preset is the given one for all
    // levels, letting every group through up to level.
    cJBRefPtr<cCaptureStream> AddCapture(const char* name, const char* preset = "MessageOnly",
                                         int32_t level = kJBLogAll) {
        cJBRefPtr<cCaptureStream> stream(new cCaptureStream);
        EXPECT_TRUE(log->AddStreamReporter(name, stream.Get()));
        log->SetFormatterPreset(name, kJBLogAll, preset);
        EXPECT_TRUE(log->SetReporterLevel(name, kJBLogNoGroup, level));
        return stream;
    }

    cJBRefPtr<cIJBLogSystem> log;
    cJBRefPtr<cIJBSystemService> service;
};

TEST_F(LogTest, LevelNamesAndParsing) {
    const struct {
        int32_t level;
        const char* name;
    } names[] = {{0, "NONE"}, {1, ""},       {2, "ERROR"}, {3, "WARNING"}, {4, "ALWAYS"},
                 {5, "INFO"}, {6, "DEBUG"},  {7, "ALL"},   {8, ""},        {-1, ""}};
    for (const auto& n : names)
        EXPECT_STREQ(log->GetLevelName(n.level), n.name) << n.level;

    const struct {
        const char* text;
        int32_t level;
    } parses[] = {{"WARNING", 3},   {"debug", 6},        {"All", 7},
                  {"none", 0},      {"ALWAYS WARNING", 3}, {"xxinfoxx", 5},
                  {"loud", -1},     {"", -1},            {nullptr, -1}};
    for (const auto& p : parses)
        EXPECT_EQ(log->ParseLevel(p.text), p.level) << (p.text ? p.text : "<null>");
}

TEST_F(LogTest, FiltersPassGroupsUpToTheirLevel) {
    cJBRefPtr<cCaptureStream> stream(new cCaptureStream);
    ASSERT_TRUE(log->AddStreamReporter("Shader", stream.Get()));
    log->SetFormatterPreset("Shader", kJBLogAll, "ShortTitle");
    // A new reporter's filter passes nothing until a group gets a level.
    for (int32_t level = kJBLogError; level <= kJBLogAll; ++level)
        EXPECT_FALSE(log->IsEnabled("Shader validation", level)) << level;

    EXPECT_TRUE(log->SetFilterLevel("shad*", "Shader validation", kJBLogWarning));
    EXPECT_FALSE(log->SetFilterLevel("Nobody?", "Shader validation", kJBLogWarning));
    EXPECT_TRUE(log->IsEnabled("Shader validation", kJBLogError));
    EXPECT_TRUE(log->IsEnabled("Shader validation", kJBLogWarning));
    EXPECT_FALSE(log->IsEnabled("Shader validation", kJBLogInfo));
    EXPECT_FALSE(log->IsEnabled("Audio", kJBLogError));

    log->LogText(nullptr, 0, "Shader validation", kJBLogError, "bad shader");
    log->LogText(nullptr, 0, "Shader validation", kJBLogInfo, "chatter");
    log->LogText(nullptr, 0, "Audio", kJBLogError, "other group");
    EXPECT_EQ(stream->text_, "ERROR Shader validation bad shader\n");

    // AnyGroup lowers the ceiling of every group instead of adding one.
    EXPECT_TRUE(log->SetReporterLevel("SHADER", kJBLogAnyGroup, kJBLogError));
    EXPECT_FALSE(log->IsEnabled("Shader validation", kJBLogWarning));
    EXPECT_TRUE(log->IsEnabled("Shader validation", kJBLogError));
    std::vector<std::string> groups;
    log->ForEachGroup(reinterpret_cast<JBWord>(&groups), [](JBWord context, const char* group) {
        reinterpret_cast<std::vector<std::string>*>(context)->push_back(group);
    });
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "AnyGroup"), 0);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "Shader validation"), 1);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "Audio"), 1);

    // The service level caps every reporter.
    EXPECT_TRUE(log->SetReporterLevel("Shader", kJBLogAnyGroup, kJBLogAll));
    log->SetMaxLevel(kJBLogError);
    EXPECT_FALSE(log->IsEnabled("Shader validation", kJBLogWarning));
    EXPECT_TRUE(log->IsEnabled("Shader validation", kJBLogError));
}

TEST_F(LogTest, ReporterWithoutFilterTakesAllWithoutFormatterNone) {
    cJBRefPtr<cCaptureStream> stream = AddCapture("Cap", "MessageOnly", kJBLogNone);
    EXPECT_FALSE(log->IsEnabled("Any", kJBLogDebug));
    log->SetReporterFilter("Cap", "no such filter");
    EXPECT_TRUE(log->IsEnabled("Any", kJBLogDebug));
    log->SetReporterFormatter("Cap", "no such formatter");
    EXPECT_FALSE(log->IsEnabled("Any", kJBLogDebug));
    log->SetReporterFormatter("cap", "Cap");
    log->SetReporterEnabled("CAP", false);
    EXPECT_FALSE(log->IsEnabled("Any", kJBLogDebug));
}

TEST_F(LogTest, FormatterTokensAndPresets) {
    plat::ScopedVirtualClock clock;
    Stop();
    Start();
    cJBRefPtr<cCaptureStream> stream = AddCapture("Cap");
    log->SetFrameNumber(42);
    const struct {
        const char* preset;
        int32_t level;
        const char* file;
        const char* message;
        const char* expected;
    } cases[] = {
        {"MessageOnly", kJBLogInfo, nullptr, "one line\n", "one line\n"},
        {"MessageOnly", kJBLogInfo, nullptr, "no end", "no end\n"},
        {"OldDebug", kJBLogWarning, nullptr, "m", "WARNING: G\nm\n"},
        {"DebugFormat", kJBLogError, "a.cpp", "m", "#R 00:00:00:000 42 ERROR G\na.cpp(12)\nm\n"},
        {"ServerFormatNoFilename", kJBLogDebug, "a.cpp", "m",
         "#R 2000/01/01 00:00:00:000 42\nDEBUG G\nm\n"},
        {"SingleLine", kJBLogAlways, nullptr, "two\nlines", "#R 00:00:00:000 00:00:00:000 42 ALWAYS G two lines\n"},
        {"Tokens", kJBLogInfo, nullptr, "x", "100% [0] \t\\q|x"},
        {"Tokens", 1, nullptr, "x", ""},  // a level without a slot formats to nothing
        {"Unknown", kJBLogInfo, nullptr, "x", "100% [0] \t\\q|x"},  // unknown preset: no change
        {"TrailingPercent", kJBLogInfo, nullptr, "x", "x"},
        {"TrailingBackslash", kJBLogInfo, nullptr, "x", "x"},
    };
    log->AddPreset("Tokens", "100%% [%C] \\t\\\\\\q|%M%Z");
    log->AddPreset("TrailingPercent", "%M%");
    log->AddPreset("TrailingBackslash", "%M\\");
    log->AddPreset("Ignored", nullptr);
    uint32_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        log->SetFormatterPreset("Cap", kJBLogAll, c.preset);
        stream->text_.clear();
        log->LogText(c.file, 12, "G", c.level, c.message);
        ++number;
        std::string expected = c.expected;
        if (auto at = expected.find("#R"); at != std::string::npos)
            expected.replace(at, 2, "#" + std::to_string(number));
        EXPECT_EQ(stream->text_, expected);
    }

    // NONE empties every slot; a single level sets only its own slot.
    log->SetFormatterPreset("Cap", kJBLogNone, "MessageOnly");
    log->SetFormatterPreset("Cap", kJBLogError, "MessageOnly");
    stream->text_.clear();
    log->LogText(nullptr, 0, "G", kJBLogWarning, "w");
    log->LogText(nullptr, 0, "G", kJBLogError, "e");
    EXPECT_EQ(stream->text_, "e\n");

    // The call-stack token writes one line per frame of the logging thread.
    log->AddPreset("Stack", "%R");
    log->SetFormatterPreset("Cap", kJBLogAll, "Stack");
    stream->text_.clear();
    log->LogText(nullptr, 0, "G", kJBLogInfo, "s");
    EXPECT_GE(std::count(stream->text_.begin(), stream->text_.end(), '\n'), 2);
}

TEST_F(LogTest, ArgumentsAreExpandedOnlyWhenGiven) {
    cJBRefPtr<cCaptureStream> stream = AddCapture("Cap");
    log->LogText(nullptr, 0, "G", kJBLogInfo, "50%s %d literal");
    log->Log(nullptr, 0, "G", kJBLogInfo, "%s=%d", "n", 7);
    EXPECT_EQ(stream->text_, "50%s %d literal\nn=7\n");

    // Messages longer than the stack buffer come from the heap, cut to the
    // largest buffer.
    const struct {
        std::size_t length;
        std::size_t logged;
    } sizes[] = {{1023, 1023}, {1024, 1024}, {5000, 5000}, {100000, 65535}};
    for (const auto& s : sizes) {
        stream->text_.clear();
        const std::string big(s.length, 'x');
        log->Log(nullptr, 0, "G", kJBLogInfo, "%s", big.c_str());
        EXPECT_EQ(stream->text_.size(), s.logged + 1) << s.length;
    }
}

TEST_F(LogTest, ReportersKeepTheirNamesAndOrder) {
    cJBRefPtr<cCaptureStream> first = AddCapture("First");
    cJBRefPtr<cCaptureStream> other(new cCaptureStream);
    EXPECT_FALSE(log->AddStreamReporter("FIRST", other.Get()));
    cJBRefPtr<cXKLogReporter> found = FindReporter(log.Get(), "first");
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->GetName(), "First");
    EXPECT_TRUE(found->IsEnabled());
    // Its filter and formatter were made under its name from the defaults.
    ASSERT_NE(found->GetFilter(), nullptr);
    EXPECT_STREQ(found->GetFilter()->GetName(), "First");
    EXPECT_STREQ(found->GetFormatter()->GetName(), "First");
    EXPECT_EQ(log->GetOrAddFilter("first"), found->GetFilter());

    log->LogText(nullptr, 0, "G", kJBLogInfo, "m");
    EXPECT_EQ(first->text_, "m\n");
    EXPECT_EQ(other->text_, "");

    EXPECT_TRUE(log->RemoveReporter("FIRST"));
    EXPECT_FALSE(log->RemoveReporter("First"));
    EXPECT_FALSE(FindReporter(log.Get(), "First"));
    cJBRefPtr<cCaptureStream> second = AddCapture("Second");
    log->RemoveAllReporters();
    EXPECT_FALSE(log->IsEnabled("G", kJBLogError));
}

TEST_F(LogTest, FailedWriteDisablesOnlyThatReporter) {
    cJBRefPtr<cCaptureStream> broken = AddCapture("Broken");
    cJBRefPtr<cCaptureStream> good = AddCapture("Good");
    log->SetReporterFlushInterval("Good", 2);
    broken->failing = true;
    for (int i = 0; i < 3; ++i)
        log->LogText(nullptr, 0, "G", kJBLogInfo, "m");
    EXPECT_EQ(good->text_, "m\nm\nm\n");
    cJBRefPtr<cXKLogReporter> r = FindReporter(log.Get(), "Broken");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->IsEnabled());
    // The reporter itself flushes every second write; the creating thread's
    // flush after each record adds one each.
    EXPECT_EQ(good->flushes, 2 + 3);
}

// A reporter that logs while it reports.
class cEchoReporter final : public cXKLogReporter {
public:
    explicit cEchoReporter(cIJBLogSystem* log) : mLog(log) {}
    void Report(const cXKLogRecord& record) override {
        ++reports;
        mLog->LogText(nullptr, 0, "Echo", kJBLogError, record.GetMessage());
    }
    int reports = 0;

private:
    cIJBLogSystem* mLog;
};

TEST_F(LogTest, LoggingInsideAReporterIsDropped) {
    cJBRefPtr<cEchoReporter> echo(new cEchoReporter(log.Get()));
    ASSERT_TRUE(log->AddReporter("Echo", echo.Get()));
    EXPECT_TRUE(log->SetReporterLevel("Echo", kJBLogNoGroup, kJBLogAll));
    log->LogText(nullptr, 0, "G", kJBLogInfo, "once");
    EXPECT_EQ(echo->reports, 1);
    log->LogText(nullptr, 0, "G", kJBLogInfo, "twice");
    EXPECT_EQ(echo->reports, 2);
}

TEST_F(LogTest, RecordNumbersAreUniqueAcrossThreads) {
    cJBRefPtr<cCaptureStream> stream = AddCapture("Cap", "SingleLine");
    log->AddPreset("Number", "%r\n");
    log->SetFormatterPreset("Cap", kJBLogAll, "Number");
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                log->LogText(nullptr, 0, "G", kJBLogInfo, "m");
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> seen(kThreads * kEach + 1, 0);
    std::size_t start = 0;
    int lines = 0;
    while (start < stream->text_.size()) {
        const std::size_t end = stream->text_.find('\n', start);
        const int n = std::stoi(stream->text_.substr(start, end - start));
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kThreads * kEach);
        ++seen[n];
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, kThreads * kEach);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), kThreads * kEach);
}

TEST_F(LogTest, FileReportersOpenTruncateAndAppend) {
    Put("Old.log", "old\n");
    Put("Kept.log", "kept\n");
    ASSERT_TRUE(log->AddFileReporter("Old", P("Old.log").c_str(), false, false));
    ASSERT_TRUE(log->AddFileReporter("Kept", P("Kept.log").c_str(), true, false));
    ASSERT_TRUE(log->AddFileReporter("Late", P("Late.log").c_str(), false, true));
    EXPECT_EQ(Get("Old.log"), "");  // emptied when the reporter was made
    EXPECT_FALSE(std::filesystem::exists(P("Late.log")));
    // A name in use neither replaces the reporter nor touches the file.
    EXPECT_FALSE(log->AddFileReporter("old", P("Kept.log").c_str(), false, false));
    EXPECT_EQ(Get("Kept.log"), "kept\n");

    for (const char* name : {"Old", "Kept", "Late"})
        log->SetFormatterPreset(name, kJBLogAll, "OldTimestampOff");
    EXPECT_TRUE(log->SetFilterLevel("*", "Disk", kJBLogInfo));
    log->LogText(nullptr, 0, "Disk", kJBLogInfo, "written");
    EXPECT_EQ(Get("Old.log"), "Disk: written\n");
    EXPECT_EQ(Get("Kept.log"), "kept\nDisk: written\n");
    EXPECT_EQ(Get("Late.log"), "Disk: written\n");

    // A file that cannot be opened fails its first write and is given up.
    ASSERT_TRUE(log->AddFileReporter("Nowhere", P("missing/x.log").c_str(), false, false));
    EXPECT_TRUE(log->SetReporterLevel("Nowhere", "Disk", kJBLogInfo));
    log->SetFormatterPreset("Nowhere", kJBLogAll, "MessageOnly");
    log->LogText(nullptr, 0, "Disk", kJBLogInfo, "again");
    cJBRefPtr<cXKLogReporter> r = FindReporter(log.Get(), "Nowhere");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->IsEnabled());
    EXPECT_EQ(Get("Old.log"), "Disk: written\nDisk: again\n");
}

TEST(LogTimestamp, FileNamesCarryTheLocalDateAndTime) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(1095196053);  // 2004-09-14 21:07:33 UTC
    cJBRefPtr<cIJBLogSystem> log;
    ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBLogSystem, log.ReceiveInto()));
    plat::AdvanceVirtualClock(125000000);
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Trace.log", "Trace 2004.09.14 21.07.33.125.log"},
        {"Trace", "Trace 2004.09.14 21.07.33.125."},
        {"a.b/Trace", "a.b/Trace 2004.09.14 21.07.33.125."},
        {"dir\\Trace.old.txt", "dir\\Trace.old 2004.09.14 21.07.33.125.txt"},
    };
    for (const auto& c : cases) {
        cXKString name(c.name);
        log->MakeTimestampedFileName(name);
        EXPECT_EQ(S(name), c.expected);
    }
    // An hour west of Greenwich the local time is an hour earlier.
    plat::SetVirtualTimeZone(3600, false);
    cXKString name("T.log");
    log->MakeTimestampedFileName(name);
    EXPECT_EQ(S(name), "T 2004.09.14 20.07.33.125.log");

    cJBRefPtr<cIJBSystemService> service;
    ASSERT_TRUE(log->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
    EXPECT_TRUE(service->Shutdown());
}

TEST_F(LogTest, SettingsAreWrittenAsLogCommands) {
    cJBRefPtr<cCaptureStream> stream = AddCapture("Cap", "MessageOnly", kJBLogWarning);
    log->AddFormatter("Plain");
    log->AddFormatter("PLAIN");  // kept: the name is in use
    log->SetFormatterPreset("Plain", kJBLogError, "OldDebug");
    log->SetReporterFormatter("Cap", "Plain");
    log->SetReporterFlushInterval("Cap", 5);
    log->SetReporterSynch("Cap", true);
    EXPECT_TRUE(log->SetReporterLevel("Cap", "Audio", kJBLogDebug));
    log->GetOrAddFilter("Quiet");
    EXPECT_TRUE(log->SetFilterLevel("Quiet", kJBLogAnyGroup, kJBLogError));
    log->AddPreset("Tabbed", "a\tb\n");

    cJBRefPtr<cCaptureStream> out(new cCaptureStream);
    log->WriteSettings(*out);
    const std::string& text = out->text_;

    EXPECT_EQ(text.find("\n# Group Names --------------\n\n# Audio\n\n# Presets --------------\n\n"), 0u);
    EXPECT_NE(text.find("logPreset OldDebug \"%L: %G\\n%M\\n\"\n"), std::string::npos);
    EXPECT_NE(text.find("logPreset Tabbed \"a\\tb\\n\"\n"), std::string::npos);
    EXPECT_NE(text.find("logPreset NoPreset \"\"\n"), std::string::npos);
    const std::string tail =
        "\n# Formatters --------------\n\n"
        "logFormatter Default\n"
        "logFormatterPreset Default DebugFormatNoFilename DEBUG\n"
        "logFormatterPreset Default DebugFormatNoFilename INFO\n"
        "logFormatterPreset Default DebugFormatNoFilename ALWAYS\n"
        "logFormatterPreset Default DebugFormat WARNING\n"
        "logFormatterPreset Default DebugFormat ERROR\n"
        "logFormatter Cap\n"
        "logFormatterPreset Cap MessageOnly DEBUG\n"
        "logFormatterPreset Cap MessageOnly INFO\n"
        "logFormatterPreset Cap MessageOnly ALWAYS\n"
        "logFormatterPreset Cap MessageOnly WARNING\n"
        "logFormatterPreset Cap MessageOnly ERROR\n"
        "logFormatter Plain\n"
        "logFormatterPreset Plain NoPreset DEBUG\n"
        "logFormatterPreset Plain NoPreset INFO\n"
        "logFormatterPreset Plain NoPreset ALWAYS\n"
        "logFormatterPreset Plain NoPreset WARNING\n"
        "logFormatterPreset Plain OldDebug ERROR\n"
        "\n# Filters --------------\n\n"
        "logFilter Default\n"
        "logFilterLevel Default AnyGroup ALL\n"
        "logFilterLevel Default NoGroup NONE\n"
        "logFilter Cap\n"
        "logFilterLevel Cap AnyGroup ALL\n"
        "logFilterLevel Cap NoGroup WARNING\n"
        "logFilterLevel Cap Audio DEBUG\n"
        "logFilter Quiet\n"
        "logFilterLevel Quiet AnyGroup ERROR\n"
        "logFilterLevel Quiet NoGroup NONE\n"
        "\n# Reporters --------------\n\n"
        "logReporterProp Cap -formatter Plain -filter Cap -flush 5 -synch true -enabled true\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // A reporter without a filter or formatter writes empty quotes.
    log->SetReporterFilter("Cap", nullptr);
    log->SetReporterFormatter("Cap", nullptr);
    log->SetReporterEnabled("Cap", false);
    out->text_.clear();
    log->WriteSettings(*out);
    EXPECT_NE(out->text_.find("logReporterProp Cap -formatter \"\" -filter \"\" -flush 5 -synch true "
                              "-enabled false\n"),
              std::string::npos);
}

TEST(LogTitleReporter, KeepsTheLatestLineCutAndFlat) {
    cJBRefPtr<cIJBLogSystem> log;
    ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBLogSystem, log.ReceiveInto()));
    cJBRefPtr<cIJBSystemService> service;
    ASSERT_TRUE(log->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
    service->SetServiceRunning(true);
    cJBRefPtr<cXKLogTitleReporter> title(new cXKLogTitleReporter);
    ASSERT_TRUE(log->AddReporter("AppTitleBar", title.Get()));
    log->SetFormatterPreset("AppTitleBar", kJBLogAll, "ShortTitle");
    EXPECT_TRUE(log->SetReporterLevel("AppTitleBar", kJBLogNoGroup, kJBLogAll));
    log->LogText(nullptr, 0, "G", kJBLogInfo, "first");
    // The creating thread flushes after each record, which empties the line.
    EXPECT_EQ(S(title->GetLastLine()), "");
    std::string seen;
    std::thread([&] {
        log->LogText(nullptr, 0, "G", kJBLogInfo, ("two\nlines " + std::string(100, 'y')).c_str());
        seen = S(title->GetLastLine());
    }).join();
    EXPECT_EQ(seen, ("INFO G two lines " + std::string(100, 'y')).substr(0, 80));
    EXPECT_TRUE(service->Shutdown());
}

// The service in the framework's life cycle, three times in one process.
TEST(LogLifeCycle, RegisteredServiceLogsNamedStreamsAndStops) {
    cJBFrameWork framework;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cJBRefPtr<cTestApplication> app(new cTestApplication("LogCycle"));
        cJBRefPtr<cCaptureStream> stream(new cCaptureStream);
        app->onCall = [&](cTestApplication& self, const std::string& hook) {
            if (hook != "CreateFrameWorkServices")
                return;
            cJBRefPtr<cIJBSystemService> service;
            ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBSystemService, service.ReceiveInto()));
            EXPECT_EQ(service->GetServiceID(), kJBSID_LogSystem);
            EXPECT_EQ(service->GetServicePriority(), kJBLogSystemPriority);
            EXPECT_TRUE(self.RegisterService(service.Get()));
        };
        cJBRefPtr<cIJBApplication> appInterface;
        ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, appInterface.ReceiveInto()));
        SetGlobalFrameWork(&framework);
        SetGlobalApp(appInterface.Get());
        cJBCommandLine commandLine("");
        ASSERT_TRUE(FrameWorkStartUp(commandLine, false));

        cIJBLogSystem* log = GetLogSystem();
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(log->AddStreamReporter("Console", stream.Get()));
        log->AddPreset("Console", "%f %L %G: %M\n");
        log->SetFormatterPreset("Console", kJBLogAll, "Console");
        EXPECT_TRUE(log->SetReporterLevel("Console", kJBLogNoGroup, kJBLogAlways));
        framework.Tick(17);

        cJBRefPtr<cXKNamedOStream> named(new cXKNamedOStream("Cheat"));
        EXPECT_TRUE(named->WriteCString("typed text\n"));
        named->SetError(1);
        EXPECT_TRUE(named->WriteCString("failed"));
        EXPECT_EQ(stream->text_, "17 ALWAYS Cheat: typed text\n17 ERROR Cheat: failed\n");

        EXPECT_TRUE(FrameWorkRun());
        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_EQ(GetLogSystem(), nullptr);
        EXPECT_FALSE(named->WriteCString("after"));
    }
}

}  // namespace
