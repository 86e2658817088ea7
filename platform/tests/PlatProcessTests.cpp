#include "platform/h/PlatProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/h/PlatEnv.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A private folder whose path is resolved, because child processes report
// resolved paths.
class PlatProcessTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PlatProcessTest() : TempFolder("platprocess", true) {}
    void TearDown() override { plat::SetUrlOpenerForTesting(nullptr); }
    // An executable shell script.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = P(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // Waits for a file that a detached child writes last (by renaming it into place).
    static std::string WaitForFile(const std::string& path) {
        k2gtest::Eventually([&] { return fs::exists(path); }, std::chrono::seconds(10));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(PlatProcessTest, RunAndWaitPassesEachArgumentAsItStands) {
    const std::string out = P("args");
    const std::string script = Script("args.sh", "printf '[%s]' \"$@\" > \"$K2G_OUT\"");
    ASSERT_TRUE(plat::SetEnv("K2G_OUT", out.c_str()));
    const char* argv[] = {"args.sh", "a b", "\"quoted\"", "", "$HOME;*", nullptr};
    EXPECT_EQ(plat::RunAndWait(script.c_str(), argv), 0);
    plat::SetEnv("K2G_OUT", nullptr);
    EXPECT_EQ(WaitForFile(out), "[a b][\"quoted\"][][$HOME;*]");
}

TEST_F(PlatProcessTest, RunAndWaitReportsExitStatusSignalsAndFailure) {
    const char* exit3[] = {"sh", "-c", "exit 3", nullptr};
    EXPECT_EQ(plat::RunAndWait("/bin/sh", exit3), 3);
    // Backslashes are folder separators.
    EXPECT_EQ(plat::RunAndWait("\\bin\\sh", exit3), 3);
    const char* killed[] = {"sh", "-c", "kill -TERM $$", nullptr};
    EXPECT_EQ(plat::RunAndWait("/bin/sh", killed), 128 + SIGTERM);
    EXPECT_EQ(plat::RunAndWait(P("missing").c_str(), nullptr), -1);
    EXPECT_EQ(plat::RunAndWait("", nullptr), -1);
    EXPECT_EQ(plat::RunAndWait(nullptr, nullptr), -1);
    // A file that is not executable.
    std::ofstream(P("plain")) << "text";
    EXPECT_EQ(plat::RunAndWait(P("plain").c_str(), nullptr), -1);
}

TEST_F(PlatProcessTest, DetachedChildRunsInItsOwnSessionAndIsReaped) {
    const std::string out = P("detached");
    const std::string script = Script(
        "detached.sh",
        "read -r ignored\n"  // stdin is /dev/null: returns at once
        "echo $$ $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0) \"$1\" > \"$2.tmp\"\n"
        "mv \"$2.tmp\" \"$2\"");
    const char* argv[] = {script.c_str(), "one arg", out.c_str(), nullptr};
    ASSERT_TRUE(plat::StartDetached(script.c_str(), argv));
    std::istringstream fields(WaitForFile(out));
    int pid = 0;
    int session = 0;
    std::string input;
    std::string first;
    fields >> pid >> session >> input;
    std::getline(fields >> std::ws, first);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(session, pid);
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(first, "one arg");
    // Once it ends, nothing is left of it: no zombie waits for us.
    const std::string proc = "/proc/" + std::to_string(pid);
    k2gtest::Eventually([&] { return !fs::exists(proc); }, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(proc));

    EXPECT_FALSE(plat::StartDetached(P("missing").c_str(), nullptr));
    EXPECT_FALSE(plat::StartDetached(nullptr, nullptr));
}

TEST_F(PlatProcessTest, OpenUrlHandsOnlyWebAndMailAddressesToTheOpener) {
    const std::string out = P("opened");
    const std::string opener =
        Script("opener.sh", "printf '[%s]' \"$@\" > \"" + out + ".tmp\"; mv \"" + out + ".tmp\" \"" + out + "\"");
    plat::SetUrlOpenerForTesting(opener.c_str());
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", "", "www.example.com",
                                "http", "ftp://example.com"}) {
        EXPECT_FALSE(plat::OpenUrl(refused)) << refused;
    }
    EXPECT_FALSE(plat::OpenUrl(nullptr));
    EXPECT_FALSE(fs::exists(out));

    struct Case {
        const char* url;
    } cases[] = {{"HTTPS://example.com/a b?x=1&y=\"2\""}, {"http://example.com/"}, {"mailto:someone@example.com"}};
    for (const Case& c : cases) {
        fs::remove(out);
        ASSERT_TRUE(plat::OpenUrl(c.url)) << c.url;
        EXPECT_EQ(WaitForFile(out), std::string("[") + c.url + "]");
    }
    plat::SetUrlOpenerForTesting(P("missing").c_str());
    EXPECT_FALSE(plat::OpenUrl("http://example.com/"));
}

TEST(PlatProcess, ExecutablePathNamesThisTestProgram) {
    std::string path;
    ASSERT_TRUE(plat::GetExecutablePath(path));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_TRUE(fs::path(path).filename().string().ends_with("platform_tests")) << path;
    EXPECT_TRUE(fs::is_regular_file(path));
}

// Changes the current folder and PATH for one test and puts them back.
class PlatSearchPathTest : public PlatProcessTest {
protected:
    void SetUp() override {
        mEnv.Keep("PATH");
        mOldCwd = fs::current_path();
        for (const char* dir : {"cwd", "a", "b", "c"})
            fs::create_directory(P(dir));
    }
    void TearDown() override {
        fs::current_path(mOldCwd);
        PlatProcessTest::TearDown();
    }
    k2gtest::ScopedEnv mEnv;
    fs::path mOldCwd;
};

TEST_F(PlatSearchPathTest, CurrentFolderFirstThenPathInOrder) {
    std::ofstream(P("b/tool")) << "b";
    std::ofstream(P("c/tool")) << "c";
    fs::create_directory(P("a/tool"));  // a folder of that name does not count
    fs::current_path(P("cwd"));
    // Empty and relative entries: the empty one is the current folder, the
    // relative one is taken from it.
    const std::string path = "::" + P("a") + ":../b:" + P("c");
    ASSERT_TRUE(plat::SetEnv("PATH", path.c_str()));

    std::string found;
    ASSERT_TRUE(plat::FindInSearchPath("tool", found));
    EXPECT_EQ(fs::canonical(found), fs::canonical(P("b/tool")));
    EXPECT_EQ(found[0], '/');

    std::ofstream(P("cwd/tool")) << "cwd";
    ASSERT_TRUE(plat::FindInSearchPath("tool", found));
    EXPECT_EQ(found, P("cwd/tool"));

    ASSERT_TRUE(plat::FindInSearchPath(P("c/tool").c_str(), found));
    EXPECT_EQ(found, P("c/tool"));
    ASSERT_TRUE(plat::FindInSearchPath("..\\c\\tool", found));
    EXPECT_EQ(fs::canonical(found), fs::canonical(P("c/tool")));

    EXPECT_FALSE(plat::FindInSearchPath("absent", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(plat::FindInSearchPath("", found));
    ASSERT_TRUE(plat::SetEnv("PATH", nullptr));
    EXPECT_FALSE(plat::FindInSearchPath("absent", found));
}

}  // namespace
