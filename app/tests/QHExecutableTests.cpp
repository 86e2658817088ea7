// The game executable run as a child process, with every folder it writes in
// a temporary folder and single-instance locks of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/h/PlatNamedMutex.h"
#include "platform/h/PlatProcess.h"
#include "testsupport/K2GTestSupport.h"

namespace {

constexpr const char* kGame = K2G_GAME_EXECUTABLE;
constexpr const char* kGameLock = "Global\\The Kyns 2";
constexpr const char* kToolLock = "Global\\The Kyns 2 Formwright";

struct RunResult {
    int status = -1;
    std::string errors;  // what the program wrote to its standard error
};

class Executable : public ::testing::Test, public k2gtest::TempFolder {
protected:
    Executable() : k2gtest::TempFolder("exe") {}

    void SetUp() override {
        // The child takes its lock folder from the environment, this process
        // from the platform; both point at the test's own folder.
        mEnv.Set("K2G_LOCK_DIR", P("locks").c_str());
        mEnv.Set("XDG_DOCUMENTS_DIR", P("docs").c_str());
        mEnv.Set("HOME", P("home").c_str());
        mEnv.Set("XKSTD_OUTPUT_FILE_PATH", nullptr);
        Put("locks/.keep");
        plat::SetNamedObjectFolder(P("locks").c_str());
    }
    void TearDown() override { plat::SetNamedObjectFolder(nullptr); }

    // Runs the game with the folders switches pointing into the test folder.
    // A shell only redirects the child's standard error into a file; a time
    // limit keeps a program that never quits from stalling the suite.
    RunResult Run(std::vector<std::string> switches) {
        return RunShell("err=$1; shift; exec timeout 120 \"$@\" 2>\"$err\"", {}, std::move(switches));
    }

    // Runs the game until the file ready appears, then interrupts it as a
    // console's Ctrl-C does. The shell becomes the game (exec), so the
    // signal is not one that a background job ignores; a helper waits for
    // the file, sends SIGINT, and kills the game should it not end.
    RunResult RunAndInterrupt(std::vector<std::string> switches, const std::string& ready) {
        static constexpr const char* kScript =
            "err=$1; ready=$2; shift 2; me=$$\n"
            "( i=0; while [ ! -e \"$ready\" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n"
            "  kill -INT $me\n"
            "  i=0; while kill -0 $me 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
            "  kill -KILL $me 2>/dev/null ) &\n"
            "exec \"$@\" 2>\"$err\"\n";
        return RunShell(kScript, {ready}, std::move(switches));
    }

    // The shell script gets the errors file, the extra arguments, then the
    // game with its switches.
    RunResult RunShell(const char* script, const std::vector<std::string>& extra,
                       std::vector<std::string> switches) {
        switches.push_back("-activeUserDataDir:" + P("user"));
        switches.push_back("-activeAllUsersDataDir:" + P("allusers"));
        switches.push_back("-logDir:" + P("logs"));
        std::vector<std::string> args = {"/bin/sh", "-c", script, "sh", P("stderr.txt")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(kGame);
        args.insert(args.end(), switches.begin(), switches.end());
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        RunResult result;
        result.status = plat::RunAndWait("/bin/sh", argv.data());
        result.errors = Get("stderr.txt");
        return result;
    }

    k2gtest::ScopedEnv mEnv;
};

// A user-data installation starts everything, shuts it all down and ends
// with 0, three times over the same folders (the second run finds what the
// first left).
TEST_F(Executable, InstallUserDataRunsAFullStartAndShutdown) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const RunResult result = Run({"-installUserData", "-nosound"});
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_TRUE(std::filesystem::is_directory(P("user"))) << result.errors;
        EXPECT_TRUE(std::filesystem::is_directory(P("logs"))) << result.errors;
        // Every folder the run writes was given to it: nothing lands in $HOME.
        EXPECT_FALSE(std::filesystem::exists(P("home"))) << result.errors;
    }
}

// Without sound hardware the audio director fails its start and the game
// goes on; "-nosound" leaves the director out, so it never tries.
TEST_F(Executable, NoSoundLeavesTheAudioDirectorOut) {
    constexpr const char* kAudioFailure = "No sound hardware is present.";
    const RunResult withSound = Run({"-installUserData"});
    EXPECT_EQ(withSound.status, 0) << withSound.errors;
    EXPECT_NE(withSound.errors.find(kAudioFailure), std::string::npos) << withSound.errors;

    const RunResult silent = Run({"-installUserData", "-nosound"});
    EXPECT_EQ(silent.status, 0) << silent.errors;
    EXPECT_EQ(silent.errors.find(kAudioFailure), std::string::npos) << silent.errors;
}

// The sample data's log settings define the load and session logs switched
// off; "-sessionLog" switches the session logs on, and the version record of
// the start opens their files in the log folder.
TEST_F(Executable, SessionLogSwitchWritesTheSessionLogFiles) {
    const RunResult logged = Run({"-installUserData", "-nosound", "-sessionLog"});
    EXPECT_EQ(logged.status, 0) << logged.errors;
    const std::string all = Get("logs/SessionAllLog.txt");
    EXPECT_NE(all.find("GameVersion"), std::string::npos) << all << logged.errors;
    EXPECT_NE(all.find("[ReleaseSRT Configuration"), std::string::npos) << all;
    EXPECT_FALSE(std::filesystem::exists(P("logs/LoadLog.txt")));

    std::filesystem::remove_all(P("logs"));
    const RunResult plain = Run({"-installUserData", "-nosound"});
    EXPECT_EQ(plain.status, 0) << plain.errors;
    ASSERT_TRUE(std::filesystem::is_directory(P("logs"))) << plain.errors;
    EXPECT_TRUE(std::filesystem::is_empty(P("logs"))) << plain.errors;
}

// Without a usable base data folder the start is refused with a box and
// status 255; the folder given must exist and hold something.
TEST_F(Executable, MissingOrEmptyDataFolderRefusesTheStart) {
    Put("empty/QHData/.keep");
    std::filesystem::remove(P("empty/QHData/.keep"));
    const std::string folders[] = {P("absent/"), P("empty/")};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const RunResult result = Run({"-installUserData", "-nosound", "-ep0dir:" + folder});
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find("The Kyns 2: "), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("data folder is missing or empty"), std::string::npos) << result.errors;
    }
}

// A normal start runs until it is interrupted: Ctrl-C ends it as a close
// request does, with the services stopped, the logs closed and the status
// of a normal quit. The user's settings are saved on the way out, into the
// Config folder that a fresh installation does not make.
TEST_F(Executable, AnInterruptEndsARunCleanlyAndKeepsTheUsersSettings) {
    namespace fs = std::filesystem;
    const RunResult install = Run({"-installUserData", "-nosound"});
    ASSERT_EQ(install.status, 0) << install.errors;
    fs::remove_all(P("logs"));

    // A saved setting that differs from the shipped one.
    Put("props.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cJBPropertySetString>\n"
        "  <AnyUint32 key=\"onTickSleepTime\" type=\"0xeb61e4f7\">3</AnyUint32>\n</cJBPropertySetString>\n");
    const std::string lock = P("locks/Global%5CThe%20Kyns%202.lock");
    fs::remove(lock);
    const RunResult run = RunAndInterrupt({"-nosound", "-sessionLog", "-propertyList:" + P("props.xml")}, lock);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("Termination requested (signal 2)"), std::string::npos) << run.errors;

    const std::string saved = Get("user/Config/userProps.xml");
    EXPECT_NE(saved.find("key=\"onTickSleepTime\" type=\"0xeb61e4f7\">3<"), std::string::npos) << saved;
    EXPECT_NE(saved.find("</cJBPropertySetString>"), std::string::npos) << saved;
    // The logs were flushed and closed: the session logs end with the
    // request's line, which only a log system shut down in order writes out.
    const std::string session = Get("logs/SessionAllLog.txt");
    EXPECT_NE(session.find("Termination requested (signal 2); quitting."), std::string::npos) << session;
}

// While another instance holds the game's lock (or the character tool its
// own), a normal start is refused; a user-data installation checks neither.
TEST_F(Executable, SecondInstanceIsRefusedWhileTheFirstRuns) {
    struct Case {
        const char* lock;
        std::vector<std::string> switches;
        int status;
        const char* text;
    } cases[] = {
        {kGameLock, {"-nosound"}, 255, "already running"},
        {kToolLock, {"-nosound"}, 255, "not running"},
        {kGameLock, {"-installUserData", "-nosound"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        plat::NamedMutex held(c.lock);
        ASSERT_TRUE(held.TryLock());
        const RunResult result = Run(c.switches);
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (c.text) {
            EXPECT_NE(result.errors.find(c.text), std::string::npos) << result.errors;
        }
        held.Unlock();
    }
}

}  // namespace
