// The cheat console service in a running game, with in-memory text controls
// in place of the window library's: its output stream, its cheats, running
// typed lines, the history with its file, browsing and completion.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/cheats/h/QHCheatConsoleControls.h"
#include "app/cheats/source/QHCheatConsoleImpl.h"
#include "app/tests/QHCheatTestSupport.h"
#include "commandparser/cheats/h/QHCheatConsole.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "framework/kernel/h/JBMessage.h"

namespace qhcheatconsole_test {

using qhcheattest::CheatWorld;

class cMemoryControl final : public cJBUnknownImplOf<cIQHConsoleTextControl> {
public:
    void GetText(cIJBString& out) override { out.SetChars(text.data(), static_cast<uint32_t>(text.size())); }
    void SetText(const char* t) override { text = t; }
    void AppendText(const char* t) override { text += t; }
    uint32_t GetLineCount() override { return static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n')) + 1; }
    void DeleteLeadingLines(uint32_t count) override {
        size_t at = 0;
        for (uint32_t i = 0; i < count && at != std::string::npos; ++i) {
            at = text.find('\n', at);
            if (at != std::string::npos)
                ++at;
        }
        text.erase(0, at == std::string::npos ? text.size() : at);
    }
    void SetCaret(uint32_t position) override { caret = position; }
    void SetSelection(uint32_t start, uint32_t end) override { selection = {start, end}; }
    void TakeFocus() override { ++focus; }

    std::string text;
    uint32_t caret = 99;
    std::pair<uint32_t, uint32_t> selection{99, 99};
    int focus = 0;
};

cMemoryControl* gInput = nullptr;
cMemoryControl* gOutput = nullptr;

cIQHConsoleTextControl* MakeMemoryControl(eQHConsoleControl which) {
    auto* control = new cMemoryControl;
    control->AddRef();
    (which == eQHConsoleControl::kInputLine ? gInput : gOutput) = control;
    return control;
}

class cNamedCheat final : public cQHUICheatCommand {
public:
    cNamedCheat(const char* name, const char* help) : cQHUICheatCommand(name, help) {}
    void Execute(cJBArgumentList&) override {}
};

class CheatConsole : public CheatWorld {
protected:
    void SetUp() override {
        SetConsoleControlFactory(&MakeMemoryControl);
        CheatWorld::SetUp();
    }
    void TearDown() override {
        CheatWorld::TearDown();
        mConsoleObject.Reset();
        SetConsoleControlFactory(nullptr);
    }
    void RegisterMore(cJBFrameWork& framework) override {
        mConsoleObject = cJBRefPtr<cIJBUnknown>::Adopt(QHCreateCheatConsole());
        cJBRefPtr<cIJBSystemService> service;
        ASSERT_TRUE(mConsoleObject->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
        ASSERT_TRUE(framework.RegisterService(service.Get()));
        cJBRefPtr<cIQHCheatConsole> console;
        ASSERT_TRUE(mConsoleObject->QueryInterface(kJBIID_cIQHCheatConsole, console.ReceiveInto()));
        mConsole = static_cast<cQHCheatConsole*>(console.Get());
    }

    cQHCheatConsole& Console() { return *mConsole; }
    // Types a line into the input line and presses Enter.
    void Type(const std::string& line) {
        gInput->text = line;
        Console().OnInputLineKey(kQHKeyReturn);
    }
    std::vector<std::string> History() {
        return std::vector<std::string>(Console().GetHistory().begin(), Console().GetHistory().end());
    }

    cJBRefPtr<cIJBUnknown> mConsoleObject;
    cQHCheatConsole* mConsole = nullptr;
};

TEST_F(CheatConsole, ServiceFacesCheatsAndRestarts) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            mConsoleObject.Reset();
            Restart();
        }
        cJBRefPtr<cIJBSystemService> service;
        ASSERT_TRUE(mConsoleObject->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
        EXPECT_EQ(service->GetServiceID(), kQHSID_CheatConsole);
        EXPECT_EQ(service->GetServicePriority(), 0);
        cJBRefPtr<cXKOStream> stream;
        ASSERT_TRUE(mConsoleObject->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()));
        const uint32_t count = stream->AddRef();
        EXPECT_EQ(service->AddRef(), count + 1);
        service->Release();
        stream->Release();

        // Its four cheats join the cheat manager; only expand is offered by
        // name.
        for (const char* cheat : {"clear", "hide", "expand", "history"})
            EXPECT_TRUE(Parser().HasCommand(cheat)) << cheat;
        QHCheatNameList names;
        Cheats().GetCheatNames("", &names);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), std::vector<std::string>{"expand"});
    }

    // No window until the window library builds one: the ready message is
    // taken, but nothing shows.
    cJBRefPtr<cIJBMessage> ready = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgUIReady));
    cJBRefPtr<cIJBMessage> other = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgUIReady + 1));
    EXPECT_TRUE(Console().DoMessage(ready.Get()));
    EXPECT_FALSE(Console().DoMessage(other.Get()));
    EXPECT_FALSE(Console().IsVisible());
    EXPECT_EQ(Console().GetWindow(), nullptr);
    EXPECT_TRUE(Cheats().ExecuteCheat("hide"));
    EXPECT_TRUE(Console().IsHideRequested());
    Console().SetVisible(true);
    EXPECT_TRUE(Console().IsShowRequested());
    EXPECT_TRUE(Cheats().ExecuteCheat("expand"));

    // Its shut-down takes the cheats back.
    Console().Shutdown();
    EXPECT_FALSE(Parser().HasCommand("history"));
    EXPECT_FALSE(Cheats().ExecuteCheat("clear"));
    Console().Init();
    EXPECT_TRUE(Cheats().ExecuteCheat("clear"));
}

TEST_F(CheatConsole, OutputWaitsForTheFlushAndIsCutPastFiveThousandLines) {
    ASSERT_NE(gOutput, nullptr);
    Console().WriteCString("first\n");
    EXPECT_EQ(gOutput->text, "");
    Console().FlushOutput();
    EXPECT_EQ(gOutput->text, "first\n");
    EXPECT_TRUE(Cheats().ExecuteCheat("clear"));
    EXPECT_EQ(gOutput->text, "");

    std::string lines;
    for (int i = 0; i < 5001; ++i)
        lines += "line " + std::to_string(i) + "\n";
    Console().WriteCString(lines.c_str());
    Console().FlushOutput();
    EXPECT_EQ(gOutput->GetLineCount(), 5002u - 1000u);
    EXPECT_EQ(gOutput->text.rfind("line 1000\n", 0), 0u);

    // Any thread may write; nothing is lost on the way.
    gOutput->SetText("");
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i)
            Console().WriteCString("t\n");
    });
    for (int i = 0; i < 200; ++i)
        Console().FlushOutput();
    writer.join();
    Console().FlushOutput();
    EXPECT_EQ(std::count(gOutput->text.begin(), gOutput->text.end(), 't'), 2000);

    // Text written while the console is down is dropped, and a console
    // without controls drops everything.
    Console().Shutdown();
    Console().WriteCString("lost\n");
    SetConsoleControlFactory(nullptr);
    Console().Init();
    Console().WriteCString("lost too\n");
    Console().FlushOutput();
    Console().ClearOutput();
    EXPECT_TRUE(Cheats().ExecuteCheat("clear"));
}

// The console's log reporter survives the time before the console runs:
// dropped text still counts as written.
TEST_F(CheatConsole, LogRecordsReachTheOutputPane) {
    cJBRefPtr<cXKOStream> stream;
    ASSERT_TRUE(mConsoleObject->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()));
    cIJBLogSystem* log = GetLogSystem();
    ASSERT_TRUE(log->AddStreamReporter("AppConsole", stream.Get()));
    log->SetReporterLevel("AppConsole", kJBLogNoGroup, kJBLogAlways);
    log->SetFormatterPreset("AppConsole", kJBLogAll, "OldTimestampOff");

    Console().Shutdown();
    log->LogText(__FILE__, __LINE__, "Early", kJBLogAlways, "dropped\n");
    Console().Init();
    log->LogText(__FILE__, __LINE__, "Later", kJBLogAlways, "shown\n");
    log->LogText(__FILE__, __LINE__, "Later", kJBLogDebug, "filtered\n");
    Console().FlushOutput();
    EXPECT_EQ(gOutput->text, "Later: shown\n");
}

TEST_F(CheatConsole, EnteredLinesRunAndFollowTheHistoryRules) {
    Type("set typed 1");
    EXPECT_STREQ(Parser().FindVariable("typed"), "1");
    Console().FlushOutput();
    EXPECT_EQ(gOutput->text, ">set typed 1\n");
    EXPECT_EQ(gInput->text, "");
    EXPECT_EQ(gInput->caret, 0u);
    EXPECT_EQ(gInput->focus, 1);

    struct Step {
        const char* line;
        std::vector<std::string> history;
    } steps[] = {
        // The newest entry is not repeated in the "dos" style ...
        {"set typed 1", {"set typed 1"}},
        {"", {"set typed 1"}},
        {"no_such_cheat", {"set typed 1", "no_such_cheat"}},
        {"history -unix", {"set typed 1", "no_such_cheat", "history -unix"}},
        // ... but is in the "unix" style.
        {"history -unix", {"set typed 1", "no_such_cheat", "history -unix", "history -unix"}},
        {"history -max 2", {"no_such_cheat", "history -unix", "history -unix", "history -max 2"}},
        {"one", {"history -unix", "history -unix", "history -max 2", "one"}},
        {"history -dos", {"history -unix", "history -max 2", "one", "history -dos"}},
        {"history -dos", {"history -unix", "history -max 2", "one", "history -dos"}},
    };
    for (const Step& s : steps) {
        Type(s.line);
        EXPECT_EQ(History(), s.history) << s.line;
        EXPECT_EQ(Console().GetHistoryCursor(), History().size()) << s.line;
    }

    // Failing lines are logged like any failing cheat.
    EXPECT_EQ(Take("QHCheatSystem").size(), 2u);

    // The history cheat's own errors.
    EXPECT_FALSE(Cheats().ExecuteCheat("history extra"));
    EXPECT_FALSE(Cheats().ExecuteCheat("history -file:h.txt"));
    const std::vector<std::string> errors = Take("QHCheatSystem");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Expecting at most 0 arguments"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Unhandled switches:  file:h.txt"), std::string::npos) << errors[1];
    EXPECT_TRUE(Cheats().ExecuteCheat("history"));
}

TEST_F(CheatConsole, ArrowsBrowseTheHistory) {
    Console().OnInputLineKey(kQHKeyUp);
    EXPECT_EQ(gInput->text, "");
    EXPECT_FALSE(Console().IsBrowsing());
    for (const char* line : {"a1", "b22", "c333"})
        Type(line);

    struct Step {
        uint32_t key;
        const char* shown;
        bool browsing;
    } steps[] = {
        {kQHKeyUp, "c333", true},   {kQHKeyUp, "b22", true},  {kQHKeyUp, "a1", true},
        {kQHKeyUp, "a1", true},     {kQHKeyDown, "b22", true}, {kQHKeyDown, "c333", true},
        {kQHKeyDown, "", false},    {kQHKeyDown, "", false},
    };
    for (const Step& s : steps) {
        Console().OnInputLineKey(s.key);
        EXPECT_EQ(gInput->text, s.shown);
        EXPECT_EQ(gInput->caret, std::string(s.shown).size());
        EXPECT_EQ(Console().IsBrowsing(), s.browsing);
    }
    Console().OnInputLineKey(kQHKeyUp);
    EXPECT_EQ(gInput->selection, std::make_pair(4u, 4u));
    // A typed character ends browsing.
    Console().OnCharacter('x');
    EXPECT_FALSE(Console().IsBrowsing());
    EXPECT_EQ(Console().GetHistoryCursor(), 3u);
}

TEST_F(CheatConsole, TabCyclesThroughTheNamesOfTheTextTypedFirst) {
    for (auto [name, help] : {std::pair{"loadLot", "loads"}, std::pair{"lockView", "locks"},
                              std::pair{"lotSecret", "*hidden"}, std::pair{"LOOK", "looks"}}) {
        Cheats().AddCheat(new cNamedCheat(name, help));
    }
    struct Step {
        bool reverse;
        const char* shown;
    };
    const std::vector<Step> forward = {
        {false, "loadLot"}, {false, "lockView"}, {false, "LOOK"}, {false, "loadLot"}};
    const std::vector<Step> backward = {{true, "LOOK"}, {true, "lockView"}, {true, "loadLot"}, {true, "LOOK"}};
    for (const auto& walk : {forward, backward}) {
        Console().OnOtherKeyDown();
        gInput->text = "lo";
        for (const Step& s : walk) {
            Console().OnTabKey(s.reverse);
            EXPECT_EQ(gInput->text, s.shown);
            EXPECT_EQ(gInput->caret, std::string(s.shown).size());
        }
    }
    // Another key starts over from the text as it stands.
    Console().OnOtherKeyDown();
    Console().OnTabKey(false);
    Console().OnTabKey(false);
    EXPECT_EQ(gInput->text, "LOOK");
    Console().OnOtherKeyDown();
    gInput->text = "zz";
    Console().OnTabKey(false);
    EXPECT_EQ(gInput->text, "zz");
}

TEST_F(CheatConsole, HistoryFilesLoadBothEncodingsAndSaveWhole) {
    Type("before");
    Put("h8.txt", "one\r\n\r\ntwo\ntwo\n");
    Put("h16.txt", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
    Type("history -file " + P("h8.txt"));
    const std::string loadLine = "history -file " + P("h8.txt");
    EXPECT_EQ(History(), (std::vector<std::string>{"before", "one", "", "two", "two", loadLine}));
    Console().SetHistoryFile(P("h16.txt").c_str());
    EXPECT_EQ(History().size(), 8u);
    EXPECT_EQ(History()[6], "a");
    EXPECT_EQ(History()[7], "b");
    Console().SetHistoryFile(P("missing.txt").c_str());
    EXPECT_EQ(History().size(), 8u);

    // The file is written before the new line joins: it lags one line.
    Type("set saved 1");
    EXPECT_EQ(Get("missing.txt"), "before\r\none\r\n\r\ntwo\r\ntwo\r\n" + loadLine + "\r\na\r\nb\r\n");
    Type("set saved 2");
    EXPECT_NE(Get("missing.txt").find("set saved 1\r\n"), std::string::npos);
    // Only the history files are left: the replacement went over the file.
    std::vector<std::string> files = FolderNames();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"h16.txt", "h8.txt", "missing.txt"}));

    // The console saves once more when it goes.
    Restart();
    mConsoleObject.Reset();
    EXPECT_NE(Get("missing.txt").find("set saved 2\r\n"), std::string::npos);
}

TEST_F(CheatConsole, LoadingKeepsTheNewestLinesAndBadFilesAreSkipped) {
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "l" + std::to_string(i) + "\n";
    Put("many.txt", many);
    Console().SetHistoryFile(P("many.txt").c_str());
    ASSERT_EQ(History().size(), 100u);
    EXPECT_EQ(History().front(), "l50");
    EXPECT_EQ(Console().GetHistoryCursor(), 100u);

    // A history file in a folder that does not exist is neither read nor
    // written, and nothing fails.
    Console().SetHistoryFile(P("no/such/folder/h.txt").c_str());
    Type("set kept 1");
    EXPECT_FALSE(std::filesystem::exists(P("no")));
    EXPECT_STREQ(Parser().FindVariable("kept"), "1");
    Console().SetHistoryMax(0);
    Type("after");
    EXPECT_EQ(History().back(), "after");
}

}  // namespace qhcheatconsole_test
