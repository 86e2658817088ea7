#include "platform/h/PlatProcess.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/h/PlatEnv.h"

namespace {

namespace fs = std::filesystem;

// A private folder below K2G_TEST_TMP (or /tmp), removed afterwards.
class PlatProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("K2G_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        fs::create_directories(root);
        std::string pattern = root + "/platprocess-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        mDir = fs::canonical(buffer.data()).string();
    }
    void TearDown() override {
        plat::SetUrlOpenerForTesting(nullptr);
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    std::string Path(const std::string& name) const { return mDir + "/" + name; }
    // An executable shell script.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = Path(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // Waits for a file that a detached child writes last (by renaming it into place).
    static std::string WaitForFile(const std::string& path) {
        for (int i = 0; i < 1000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string mDir;
};

TEST_F(PlatProcessTest, RunAndWaitPassesEachArgumentAsItStands) {
    const std::string out = Path("args");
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
    EXPECT_EQ(plat::RunAndWait(Path("missing").c_str(), nullptr), -1);
    EXPECT_EQ(plat::RunAndWait("", nullptr), -1);
    EXPECT_EQ(plat::RunAndWait(nullptr, nullptr), -1);
    // A file that is not executable.
    std::ofstream(Path("plain")) << "text";
    EXPECT_EQ(plat::RunAndWait(Path("plain").c_str(), nullptr), -1);
}

TEST_F(PlatProcessTest, DetachedChildRunsInItsOwnSessionAndIsReaped) {
    const std::string out = Path("detached");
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
    for (int i = 0; i < 1000 && fs::exists(proc); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(proc));

    EXPECT_FALSE(plat::StartDetached(Path("missing").c_str(), nullptr));
    EXPECT_FALSE(plat::StartDetached(nullptr, nullptr));
}

TEST_F(PlatProcessTest, OpenUrlHandsOnlyWebAndMailAddressesToTheOpener) {
    const std::string out = Path("opened");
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
    plat::SetUrlOpenerForTesting(Path("missing").c_str());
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
        PlatProcessTest::SetUp();
        mHadPath = plat::GetEnv("PATH", mOldPath);
        mOldCwd = fs::current_path();
        for (const char* dir : {"cwd", "a", "b", "c"})
            fs::create_directory(Path(dir));
    }
    void TearDown() override {
        fs::current_path(mOldCwd);
        plat::SetEnv("PATH", mHadPath ? mOldPath.c_str() : nullptr);
        PlatProcessTest::TearDown();
    }
    bool mHadPath = false;
    std::string mOldPath;
    fs::path mOldCwd;
};

TEST_F(PlatSearchPathTest, CurrentFolderFirstThenPathInOrder) {
    std::ofstream(Path("b/tool")) << "b";
    std::ofstream(Path("c/tool")) << "c";
    fs::create_directory(Path("a/tool"));  // a folder of that name does not count
    fs::current_path(Path("cwd"));
    // Empty and relative entries: the empty one is the current folder, the
    // relative one is taken from it.
    const std::string path = "::" + Path("a") + ":../b:" + Path("c");
    ASSERT_TRUE(plat::SetEnv("PATH", path.c_str()));

    std::string found;
    ASSERT_TRUE(plat::FindInSearchPath("tool", found));
    EXPECT_EQ(fs::canonical(found), fs::canonical(Path("b/tool")));
    EXPECT_EQ(found[0], '/');

    std::ofstream(Path("cwd/tool")) << "cwd";
    ASSERT_TRUE(plat::FindInSearchPath("tool", found));
    EXPECT_EQ(found, Path("cwd/tool"));

    ASSERT_TRUE(plat::FindInSearchPath(Path("c/tool").c_str(), found));
    EXPECT_EQ(found, Path("c/tool"));
    ASSERT_TRUE(plat::FindInSearchPath("..\\c\\tool", found));
    EXPECT_EQ(fs::canonical(found), fs::canonical(Path("c/tool")));

    EXPECT_FALSE(plat::FindInSearchPath("absent", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(plat::FindInSearchPath("", found));
    ASSERT_TRUE(plat::SetEnv("PATH", nullptr));
    EXPECT_FALSE(plat::FindInSearchPath("absent", found));
}

}  // namespace
