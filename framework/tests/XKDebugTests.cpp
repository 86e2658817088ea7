#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "platform/h/PlatMessageBox.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// Keeps what the debug messages write.
class cCaptureStream final : public cXKTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        if (!accept)
            return false;
        written += text;
        return true;
    }
    std::string written;
    bool accept = true;
};

// A log system that only records what reaches it.
class cRecordingLog final : public cJBSystemService, public cIJBLogSystem {
public:
    cRecordingLog() : cJBSystemService(kJBSID_LogSystem, kJBLogSystemPriority) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBLogSystem) {
            *out = static_cast<cIJBLogSystem*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    struct Entry {
        std::string file, group, text;
        int32_t line, level;
    };
    std::vector<Entry> entries;

    void LogV(const char* file, int32_t line, const char* group, int32_t level, const char* format,
              va_list* args) override {
        char text[1024];
        if (args)
            std::vsnprintf(text, sizeof text, format, *args);
        else
            std::snprintf(text, sizeof text, "%s", format);
        entries.push_back({file ? file : "", group ? group : "", text, line, level});
    }

    const char* GetLevelName(int32_t) override { return ""; }
    int32_t ParseLevel(const char*) override { return -1; }
    void AddPreset(const char*, const char*) override {}
    void AddFormatter(const char*) override {}
    void SetFormatterPreset(const char*, int32_t, const char*) override {}
    void SetMaxLevel(int32_t) override {}
    bool SetFilterLevel(const char*, const char*, int32_t) override { return false; }
    cXKLogFilter* GetOrAddFilter(const char*) override { return nullptr; }
    bool AddReporter(const char*, cXKLogReporter*) override { return false; }
    bool GetReporter(const char*, cXKLogReporter**) override { return false; }
    bool RemoveReporter(const char*) override { return false; }
    void RemoveAllReporters() override {}
    void SetReporterEnabled(const char*, bool) override {}
    void SetReporterFilter(const char*, const char*) override {}
    void SetReporterFormatter(const char*, const char*) override {}
    void SetReporterFlushInterval(const char*, int32_t) override {}
    void SetReporterSynch(const char*, bool) override {}
    bool SetReporterLevel(const char*, const char*, int32_t) override { return false; }
    bool AddStreamReporter(const char*, cXKOStream*) override { return false; }
    bool AddFileReporter(const char*, const char*, bool, bool) override { return false; }
    void MakeTimestampedFileName(cIJBString&) override {}
    void WriteSettings(cXKOStream&) override {}
    void ForEachGroup(JBWord, JBLogGroupCallback) override {}
    void SetFrameNumber(uint32_t) override {}
    bool IsEnabled(const char*, int32_t) override { return true; }
    void FlushAll() override {}
};

// Restores the headless box answer and the process-wide debug level.
class DebugTestBase : public ::testing::Test, public k2gtest::TempFolder {
protected:
    DebugTestBase() : k2gtest::TempFolder("xkdebug") {}
    void SetUp() override {
        mSavedLevel = XKGetDebugLevel();
        mEnv.Set("JBFRAMEWORK_DEBUG_LEVEL", nullptr);
        mEnv.Set("XKSTD_OUTPUT_FILE_PATH", P("out.txt").c_str());
        mEnv.Set("XKSTD_OUTPUT_PREFIX", nullptr);
    }
    void TearDown() override {
        plat::SetMessageBoxAnswer(0);
        XKSetDebugLevel(mSavedLevel);
    }
    std::string Output() const { return Get("out.txt"); }

    k2gtest::ScopedEnv mEnv;
    int32_t mSavedLevel = 0;
};

using DebugMessageTest = DebugTestBase;

TEST_F(DebugMessageTest, KindsGiveTheirFlagsAndLevels) {
    using M = cXKDebugMessage;
    struct Case {
        int32_t kind;
        uint32_t flags;
        int32_t level;
    } cases[] = {
        {0, M::kShowBox | M::kWriteText | M::kWithLocation, 2},
        {1, M::kShowBox | M::kWriteText | M::kWithLocation, 2},
        {2, M::kShowBox | M::kWriteText | M::kWithLocation, 2},
        {3, M::kWriteText | M::kWithLocation, 3},
        {4, M::kWriteText | M::kUseFirstStream, 6},
        {5, M::kWriteText | M::kUseFirstStream, 5},
        {6, M::kShowBox | M::kWriteText | M::kWithLocation, 2},
        {7, M::kWriteText | M::kUseFirstStream | M::kWithLocation, 5},
        {8, M::kWriteText | M::kWithLocation, -1},
        {15, M::kWriteText | M::kWithLocation, -1},
        {0x13, M::kWriteText | M::kWithLocation, 3},  // only the low four bits count
    };
    for (const Case& c : cases) {
        cXKDebugMessage message(c.kind, "f.cpp", 1);
        EXPECT_EQ(message.GetFlags(), static_cast<uint32_t>(c.kind & 0xF) << 4 | c.flags) << c.kind;
        EXPECT_EQ(message.GetKind(), c.kind & 0xF);
        EXPECT_EQ(XKDebugKindLevel(c.kind), c.level) << c.kind;
    }
}

TEST_F(DebugMessageTest, ReportWithoutFrameworkFollowsTheEnvironmentLevel) {
    const uint32_t boxes = plat::MessageBoxCount();
    // "1": written with the location, no box.
    mEnv.Set("JBFRAMEWORK_DEBUG_LEVEL", "1");
    cXKDebugMessage site(0, "game/x.cpp", 42);
    EXPECT_EQ(site.Report("bad value\n"), kXKAssertContinue);
    EXPECT_EQ(Output(), "game/x.cpp (42): bad value\n");
    EXPECT_EQ(plat::MessageBoxCount(), boxes);
    EXPECT_EQ(XKGetDebugLevel(), 1);

    // "2" leaves the stored level as it was: still no box.
    mEnv.Set("JBFRAMEWORK_DEBUG_LEVEL", "2");
    EXPECT_EQ(site.Report("again\n"), kXKAssertContinue);
    EXPECT_EQ(XKGetDebugLevel(), 1);
    EXPECT_EQ(plat::MessageBoxCount(), boxes);

    // A value that does not fit its 16-byte buffer is ignored too.
    mEnv.Set("JBFRAMEWORK_DEBUG_LEVEL", "0000000000000000");
    site.Report("third\n");
    EXPECT_EQ(XKGetDebugLevel(), 1);

    // "0": silent, while Log still writes.
    mEnv.Set("JBFRAMEWORK_DEBUG_LEVEL", "0");
    const std::string before = Output();
    EXPECT_EQ(site.Report("quiet\n"), kXKAssertContinue);
    EXPECT_EQ(Output(), before);
    EXPECT_EQ(site.Log("Chan", 3, "n=%d\n", 7), 0);
    EXPECT_EQ(Output(), before + "game/x.cpp (42): n=7\n");
}

TEST_F(DebugMessageTest, NothingToReportWritesNothing) {
    XKSetDebugLevel(2);
    const uint32_t boxes = plat::MessageBoxCount();
    cXKDebugMessage site(0, "a.cpp", 1);
    EXPECT_EQ(site.Report(nullptr), 0);
    EXPECT_EQ(site.Printf(nullptr), 0);
    EXPECT_EQ(site.Log("C", 2, nullptr), 0);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(plat::MessageBoxCount(), boxes);
}

TEST_F(DebugMessageTest, BoxAnswersAndIgnoreSilencesTheSite) {
    XKSetDebugLevel(2);
    struct Case {
        int32_t answer;
        int expected;
    } cases[] = {
        {plat::kIdRetry, kXKAssertContinue},
        {plat::kIdAbort, kXKAssertAbort},
        {plat::kIdOk, kXKAssertAbort},  // anything unexpected breaks
        {plat::kIdIgnore, kXKAssertIgnore},
    };
    for (const Case& c : cases) {
        plat::SetMessageBoxAnswer(c.answer);
        cXKDebugMessage site(1, "s.cpp", 9);
        const uint32_t boxes = plat::MessageBoxCount();
        EXPECT_EQ(site.Printf("v=%d\n", 5), c.expected) << c.answer;
        EXPECT_EQ(plat::MessageBoxCount(), boxes + 1);
        if (c.answer != plat::kIdIgnore)
            continue;
        // Ignored for good: no text, no box, whatever the box would say now.
        plat::SetMessageBoxAnswer(plat::kIdAbort);
        const std::string before = Output();
        EXPECT_EQ(site.Report("later\n"), 0);
        EXPECT_EQ(Output(), before);
        EXPECT_EQ(plat::MessageBoxCount(), boxes + 1);
        EXPECT_EQ(site.GetFlags() & (cXKDebugMessage::kShowBox | cXKDebugMessage::kWriteText), 0u);
    }
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += "s.cpp (9): v=5\n";
    EXPECT_EQ(Output(), expected);
}

TEST_F(DebugMessageTest, OutputFileNeedsAFittingPathAndTakesThePrefix) {
    XKSetDebugLevel(1);
    cXKDebugMessage info(5, "i.cpp", 3);
    // Kind 5 carries no location in Report.
    mEnv.Set("XKSTD_OUTPUT_PREFIX", "");
    info.Report("plain\n");
    EXPECT_EQ(Output(), "plain\n");

    mEnv.Set("XKSTD_OUTPUT_PREFIX", "[p] ");
    info.Report("prefixed\n");
    EXPECT_EQ(Output(), "plain\n[p] prefixed\n");

    // The prefix is cut to 127 characters.
    const std::string longPrefix(200, 'x');
    mEnv.Set("XKSTD_OUTPUT_PREFIX", longPrefix.c_str());
    info.Report("cut\n");
    EXPECT_EQ(Output(), "plain\n[p] prefixed\n" + std::string(127, 'x') + "cut\n");

    // A 512-character path names no file.
    std::string longPath = Path() + "/";
    longPath += std::string(512 - longPath.size(), 'q');
    ASSERT_EQ(longPath.size(), 512u);
    mEnv.Set("XKSTD_OUTPUT_FILE_PATH", longPath.c_str());
    mEnv.Set("XKSTD_OUTPUT_PREFIX", nullptr);
    info.Report("nowhere\n");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"out.txt"});

    // Long texts are cut to 1023 characters.
    mEnv.Set("XKSTD_OUTPUT_FILE_PATH", P("long.txt").c_str());
    cXKDebugMessage located(8, "l.cpp", 1);
    located.Log("C", 2, "%s", std::string(2000, 'z').c_str());
    EXPECT_EQ(Get("long.txt").size(), 1023u);
    EXPECT_EQ(Get("long.txt").substr(0, 12), "l.cpp (1): z");
}

TEST_F(DebugMessageTest, WriteDebugTextFallsBackWhenTheStreamFails) {
    cJBRefPtr<cCaptureStream> stream(new cCaptureStream);
    WriteDebugText(stream.Get(), "one\n", "w.cpp", 2);
    EXPECT_EQ(stream->written, "w.cpp (2): one\n");
    EXPECT_EQ(Output(), "");
    stream->accept = false;
    WriteDebugText(stream.Get(), "two\n", nullptr, 0);
    EXPECT_EQ(Output(), "two\n");
}

TEST_F(DebugMessageTest, AssertMacroReportsOncePerSiteAfterIgnore) {
    XKSetDebugLevel(2);
    plat::SetMessageBoxAnswer(plat::kIdIgnore);
    const uint32_t boxes = plat::MessageBoxCount();
    for (int i = 0; i < 3; ++i)
        XK_ASSERT(i < 0);
    EXPECT_EQ(plat::MessageBoxCount(), boxes + 1);
    EXPECT_NE(Output().find("i < 0\n"), std::string::npos);
}

// With a framework: its level, its streams and its log system.
class DebugFrameWorkTest : public DebugTestBase {
protected:
    void SetUp() override {
        DebugTestBase::SetUp();
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        mErr = new cCaptureStream;
        mOut = new cCaptureStream;
        ASSERT_TRUE(mFrameWork->SetStdStream(kJBStdErr, mErr.Get()));
        ASSERT_TRUE(mFrameWork->SetStdStream(kJBStdOut, mOut.Get()));
    }
    void TearDown() override {
        FrameWorkShutDown();
        delete mFrameWork;
        DebugTestBase::TearDown();
    }
    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cCaptureStream> mErr;
    cJBRefPtr<cCaptureStream> mOut;
};

TEST_F(DebugFrameWorkTest, FrameworkLevelAndStreamsDecide) {
    mEnv.Keep("JBFRAMEWORK_DEBUG_LEVEL");
    const uint32_t boxes = plat::MessageBoxCount();
    mFrameWork->SetDebugLevel(1);
    cXKDebugMessage error(0, "e.cpp", 4);
    EXPECT_EQ(error.Report("broken\n"), 0);
    EXPECT_EQ(mErr->written, "e.cpp (4): broken\n");
    EXPECT_EQ(XKGetDebugLevel(), 1);
    EXPECT_EQ(plat::MessageBoxCount(), boxes);

    mFrameWork->SetDebugLevel(2);
    EXPECT_EQ(error.Report("boxed\n"), 0);  // headless Retry
    EXPECT_EQ(plat::MessageBoxCount(), boxes + 1);

    cXKDebugMessage info(7, "i.cpp", 8);
    info.Report("to out\n");
    EXPECT_EQ(mOut->written, "i.cpp (8): to out\n");
    info.Log("Chan", 5, "x%d\n", 1);
    EXPECT_EQ(mOut->written, "i.cpp (8): to out\ni.cpp (8): x1\n");

    mFrameWork->SetDebugLevel(0);
    error.Report("silent\n");
    EXPECT_EQ(mErr->written, "e.cpp (4): broken\ne.cpp (4): boxed\n");
    EXPECT_EQ(Output(), "");
}

TEST_F(DebugFrameWorkTest, RunningLogSystemTakesTheMessages) {
    cJBRefPtr<cRecordingLog> log(new cRecordingLog);
    ASSERT_TRUE(mFrameWork->RegisterService(log.Get()));
    mFrameWork->SetDebugLevel(1);

    // Not running yet: the streams get the text.
    cXKDebugMessage(8, "a.cpp", 1).Log("Net", 3, "lost %s\n", "link");
    EXPECT_EQ(mErr->written, "a.cpp (1): lost link\n");
    EXPECT_TRUE(log->entries.empty());

    log->SetServiceRunning(true);
    cXKDebugMessage(8, "a.cpp", 2).Log("Net", 4, "id %d\n", 12);
    cXKDebugMessage(8, "b.cpp", 3).Log("Net", -1, "no level\n");
    cXKDebugMessage(5, "c.cpp", 4).Report("info %d\n");  // literal: never a format
    cXKDebugMessage(0, "d.cpp", 5).Log("Gfx", -1, "err\n");
    EXPECT_EQ(mErr->written, "a.cpp (1): lost link\n");
    EXPECT_EQ(mOut->written, "");
    EXPECT_EQ(Output(), "");
    ASSERT_EQ(log->entries.size(), 4u);
    struct Want {
        const char* file;
        int32_t line;
        const char* group;
        int32_t level;
        const char* text;
    } want[] = {
        {"a.cpp", 2, "Net", 4, "id 12\n"},
        {"b.cpp", 3, "Net", -1, "no level\n"},
        {"c.cpp", 4, "ASSERT", 5, "info %d\n"},
        {"d.cpp", 5, "Gfx", 2, "err\n"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log->entries[i].file, want[i].file);
        EXPECT_EQ(log->entries[i].line, want[i].line);
        EXPECT_EQ(log->entries[i].group, want[i].group);
        EXPECT_EQ(log->entries[i].level, want[i].level) << i;
        EXPECT_EQ(log->entries[i].text, want[i].text);
    }
    log->SetServiceRunning(false);
    ASSERT_TRUE(mFrameWork->UnregisterService(log.Get()));
}

// Announces the assert box around it.
class cBoxWatcher final : public cIJBWinMessageTarget {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(const cJBWinMessage& record) override {
        kinds.push_back(record.kind);
        return true;
    }
    std::vector<uint32_t> kinds;
};

TEST_F(DebugFrameWorkTest, FrameworkBoxIsAnnouncedAndOwnedOnlyByThisThreadsWindow) {
    void* made = nullptr;
    ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBSystemService, &made));
    auto server = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(made));
    ASSERT_TRUE(mFrameWork->RegisterService(server.Get()));
    void* face = nullptr;
    ASSERT_TRUE(server->QueryInterface(kJBIID_cIJBWinMessageServer, &face));
    auto messages = cJBRefPtr<cIJBWinMessageServer>::Adopt(static_cast<cIJBWinMessageServer*>(face));
    cBoxWatcher watcher;
    messages->Subscribe(&watcher, kMsgAssertBoxOpening);
    messages->Subscribe(&watcher, kMsgAssertBoxClosed);

    static JBWord sAsked = 0;
    XKSetWindowOfThisThreadCheck([](JBWord window) {
        sAsked = window;
        return false;
    });
    mFrameWork->SetMainWindow(0x5150);
    EXPECT_EQ(ShowAssertBoxLocked(mFrameWork, "t\n", "f.cpp", 1), kXKAssertContinue);
    XKSetWindowOfThisThreadCheck(nullptr);
    EXPECT_EQ(sAsked, 0x5150u);
    EXPECT_EQ(watcher.kinds, (std::vector<uint32_t>{kMsgAssertBoxOpening, kMsgAssertBoxClosed}));

    messages->Unsubscribe(&watcher, kMsgAssertBoxOpening);
    messages->Unsubscribe(&watcher, kMsgAssertBoxClosed);
    ASSERT_TRUE(mFrameWork->UnregisterService(server.Get()));
}

}  // namespace
