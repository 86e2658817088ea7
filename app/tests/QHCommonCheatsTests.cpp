// The common cheats on the cheat manager of a running game, the start-up
// cheat scripts and the hook that sets both up once.

#include "app/cheats/h/QHCommonCheats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/h/QHStandIns.h"
#include "app/shell/h/QHUserDirectories.h"
#include "app/tests/QHCheatTestSupport.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "framework/kernel/h/JBMessage.h"
#include "platform/h/PlatMessageQueue.h"

namespace qhcommoncheats_test {

using qhcheattest::CheatWorld;

// A cheat of another owner, with one help text for every level.
class cOwnedCheat final : public cQHUICheatCommand {
public:
    cOwnedCheat(const char* name, const char* help) : cQHUICheatCommand(name, help) {}
    void Execute(cJBArgumentList&) override { ++runs; }
    int runs = 0;
};

std::string Record(const char* name, const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "%-20s: %s\n", name, text);
    return line;
}

constexpr const char* kHelpBrief = "[wildcard] [-all]  Logs this help output.";
constexpr const char* kVsyncHelp =
    "[on|off] Enables/disables vertical sync - can improve performance, but will sometimes cause visual artifacts "
    "if off";

class CommonCheats : public CheatWorld {
protected:
    void SetUp() override {
        CheatWorld::SetUp();
        RegisterCommonCheats(&Parser());
        for (auto [name, help] : {std::pair{"zoom", "Zooms the camera."},
                                  std::pair{"pause", "Pauses the game."}, std::pair{"Pan", "Pans the camera."},
                                  std::pair{"pause", "Pauses the game again."}}) {
            Cheats().AddCheat(new cOwnedCheat(name, help));
        }
        mReporter->lines.clear();
    }
};

TEST_F(CommonCheats, HelpListsVisibleCheatsByNameWithTheChosenHelp) {
    const std::string brief[] = {Record("help", kHelpBrief), Record("Pan", "Pans the camera."),
                                 Record("pause", "Pauses the game."), Record("pause", "Pauses the game again."),
                                 Record("vsync", kVsyncHelp),           Record("zoom", "Zooms the camera.")};
    struct Case {
        const char* line;
        std::vector<std::string> records;
        const char* error;
    } cases[] = {
        // Ascending names without case; equal names keep their order; run,
        // gameVersion, the placeholders and the built-ins are absent.
        {"help", {brief[0], brief[1], brief[2], brief[3], brief[4], brief[5]}, ""},
        {"help p*", {brief[1], brief[2], brief[3]}, ""},
        {"HELP V?YNC", {brief[4]}, ""},
        // One match alone asks the full help: help's own is longer, vsync's
        // is the same at every level.
        {"help he*",
         {Record("help", "help [<nameOrPattern:string>]\n   Return help for all cheats, or all cheats matching the "
                         "given pattern, or the\n   cheat with the given name. Options:\n   -all\n      Include "
                         "the base parser commands as well as cheats.")},
         ""},
        // Level 2 has no text of help's own.
        {"help he* -html", {Record("help", "no description")}, ""},
        {"help vsync -html", {brief[4]}, ""},
        {"help a b", {}, "Expecting at most 1 arguments\n      in command 'help a b'"},
        // The switches are looked at only when something is listed.
        {"help nothing* -all", {}, "Unhandled switches:  all\n      in command 'help nothing* -all'"},
        {"help -all vsync", {}, "Not expecting any arguments for switch 'all'\n      in command 'help -all vsync'"},
        // An unknown switch fails the line after the listing.
        {"help -bogus", {brief[0], brief[1], brief[2], brief[3], brief[4], brief[5]},
         "Unhandled switches:  bogus\n      in command 'help -bogus'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(c.line), c.error) << c.line;
        EXPECT_EQ(Take("QHCheatSystem"), c.records) << c.line;
    }
    // Listings are records of level ALWAYS.
    Line("help pan");
    ASSERT_EQ(mReporter->lines.size(), 1u);
    EXPECT_EQ(mReporter->lines[0].level, kJBLogAlways);
}

TEST_F(CommonCheats, ReservedNamesAndHiddenCheatsRunSilently) {
    for (const char* line : {"perfLog on", "assertResponse -dialog", "perf_scope_v_tune_enable 1 2 3", "PITextCvt",
                             "metricsReportHtml -x y"}) {
        EXPECT_TRUE(Cheats().ExecuteCheat(line)) << line;
    }
    EXPECT_TRUE(mReporter->lines.empty());
    QHCheatNameList names;
    Cheats().GetCheatNames("", &names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"help", "vsync", "zoom", "pause", "Pan", "pause"}));
    // Property and log commands are registered too.
    EXPECT_TRUE(Cheats().ExecuteCheat("boolProp testingCheatsEnabled true"));
    EXPECT_TRUE(Cheats().ExecuteCheat("logFilter fromCheats"));
}

TEST_F(CommonCheats, GameVersionLogsTheVersionBlock) {
    EXPECT_TRUE(Cheats().ExecuteCheat("game_version ignored words"));
    const std::vector<std::string> records = Take("GameVersion");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(" v0."), std::string::npos) << records[0];
    EXPECT_NE(records[0].find(" [ReleaseSRT Configuration "), std::string::npos) << records[0];
    EXPECT_EQ(records[0].back(), '\n');
}

TEST_F(CommonCheats, RunParsesTheFileAsCheatLines) {
    Put("ok.cheat", "set_by_script x\n  vsync on\n");
    Put("bad.cheat", "vsync 1\nno_such_cheat\nvsync 2\n");
    Put("self.cheat", "run " + P("self.cheat") + "\n");
    Cheats().AddCheat(new cOwnedCheat("setByScript", "sets"));
    struct Case {
        std::string line;
        bool ok;
        const char* errorPart;
    } cases[] = {
        {"run " + P("ok.cheat"), true, nullptr},
        {"run " + P("ok.cheat") + " extra", true, nullptr},  // any other count does nothing
        {"run", true, nullptr},
        {"run " + P("missing.cheat"), false, "File not found"},
        {"run relative.cheat", false, "Path type not supported"},
        {"run " + P("bad.cheat"), false, "bad.cheat(2): error: Unknown command"},
        // A script that runs itself ends with an error, never a crash.
        {"run " + P("self.cheat"), false, "nested too deeply"},
    };
    for (const Case& c : cases) {
        mReporter->lines.clear();
        EXPECT_EQ(Cheats().ExecuteCheat(c.line.c_str()), c.ok) << c.line;
        const std::vector<std::string> errors = Take("QHCheatSystem");
        if (c.errorPart) {
            ASSERT_EQ(errors.size(), 1u) << c.line;
            EXPECT_NE(errors[0].find(c.errorPart), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << c.line;
        }
    }
}

class StartupScripts : public CheatWorld {
protected:
    void SetUp() override {
        mDirectories->folders[0x8BD04049] = {P("game/Config/globalStartup.cheat")};
        mDirectories->folders[0x4BD040BC] = {P("user/Config/userStartup.cheat")};
        CheatWorld::SetUp();
        RegisterCommonCheats(&Parser());
        mReporter->lines.clear();
    }
};

TEST_F(StartupScripts, EachScriptRunsWhenPresentAndAFailureSparesTheOther) {
    struct Case {
        const char* label;
        const char* global;  // null: no file
        const char* user;
        std::string variables;
        size_t errors;
    } cases[] = {
        {"none", nullptr, nullptr, "", 0},
        {"user only", nullptr, "set u 1\n", "u", 0},
        {"both", "set g 1\n", "set u 1\n", "gu", 0},
        {"global fails", "set g 1\nbogus_line\n", "set u 1\n", "gu", 1},
        {"user fails", "set g 1\n", "set u 1\nif 1\n", "gu", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        RegisterCommonCheats(&Parser());
        mReporter->lines.clear();
        std::filesystem::remove_all(P("game"));
        std::filesystem::remove_all(P("user"));
        if (c.global)
            Put("game/Config/globalStartup.cheat", c.global);
        if (c.user)
            Put("user/Config/userStartup.cheat", c.user);
        RunStartupCheatScripts();
        std::string set;
        for (const char* name : {"g", "u"})
            if (Parser().FindVariable(name))
                set += name;
        EXPECT_EQ(set, c.variables);
        EXPECT_EQ(Take("QHCheatSystem").size(), c.errors);
    }
}

// The neighbourhood manager's stand-in sets the cheats up once, on the
// first start request that goes on to the chooser.
TEST_F(StartupScripts, TheStartRequestSetsTheCheatsUpOnce) {
    Restart();
    Put("user/Config/userStartup.cheat", "setf started \"$started + 1\"\n");
    Parser().SetVariableExpanded("started", "0");
    QHInstallCheatHooks();
    auto request = [](cIJBUnknown* controller, uint32_t flags) {
        cJBRefPtr<cIJBMessageTarget> target;
        ASSERT_TRUE(controller->QueryInterface(kJBIID_cIJBMessageTarget, target.ReceiveInto()));
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(0xEBF16AAC));
        message->SetData1(flags);
        target->DoMessage(message.Get());
    };
    // An install-only run quits where the chooser would come.
    cJBRefPtr<cIJBUnknown> installer(QHNewGameStateController());
    request(installer.Get(), kQHRequestQuitAtChooser);
    EXPECT_FALSE(Parser().HasCommand("gameVersion"));
    plat::Message quit;
    while (plat::PeekMessage(quit, 0, 0, 0, plat::kPmRemove)) {
    }

    cJBRefPtr<cIJBUnknown> controller(QHNewGameStateController());
    request(controller.Get(), 0);
    request(controller.Get(), 0);
    EXPECT_TRUE(Parser().HasCommand("gameVersion"));
    EXPECT_STREQ(Parser().FindVariable("started"), "1");
    SetCheatSetupHook(nullptr);
}

}  // namespace qhcommoncheats_test
