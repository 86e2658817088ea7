#include "platform/h/PlatNamedMutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testsupport/K2GTestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A fresh folder per test, under K2G_TEST_TMP when set.
class PlatNamedMutexTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PlatNamedMutexTest() : TempFolder("namedmutex") {}
    void SetUp() override { plat::SetNamedObjectFolder(Path().c_str()); }
    void TearDown() override { plat::SetNamedObjectFolder(nullptr); }

    // Runs body in a forked child and returns its exit status.
    template <class Body>
    static int InChild(Body body) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(PlatNamedObjectFileName, KeepsEveryNameInsideTheFolderAndApart) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Kyns2Game_Instance-1", "Kyns2Game_Instance-1.lock"},
        {"..", "%2E%2E.lock"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.lock"},
        {"Global\\Name", "Global%5CName.lock"},
        {"a b%", "a%20b%25.lock"},
        {"\xC3\xA9", "%C3%A9.lock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::NamedObjectFileName(c.name), c.file) << c.name;
    EXPECT_NE(plat::NamedObjectFileName("a/b"), plat::NamedObjectFileName("a_b"));

    const std::string longA(300, 'x');
    const std::string longB = longA + "y";
    const std::string longEscaped(300, '/');
    for (const std::string& name : {longA, longB, longEscaped}) {
        const std::string file = plat::NamedObjectFileName(name.c_str());
        EXPECT_LE(file.size(), 210u);
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
    EXPECT_NE(plat::NamedObjectFileName(longA.c_str()), plat::NamedObjectFileName(longB.c_str()));
}

TEST_F(PlatNamedMutexTest, OwnershipIsPerThreadAndRecursiveAcrossHandlesOfOneName) {
    plat::NamedMutex first("Kyns2GameTest");
    plat::NamedMutex second("Kyns2GameTest");
    plat::NamedMutex other("SomethingElse");
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_TRUE(fs::exists(P("Kyns2GameTest.lock")));

    auto tryFromAnotherThread = [](plat::NamedMutex& m) {
        bool got = false;
        std::thread([&] {
            got = m.TryLock();
            if (got)
                m.Unlock();
        }).join();
        return got;
    };

    EXPECT_TRUE(first.TryLock());
    EXPECT_TRUE(second.Lock());  // same mutex, same owner: recursion
    EXPECT_FALSE(tryFromAnotherThread(second));
    EXPECT_TRUE(tryFromAnotherThread(other));
    EXPECT_TRUE(first.Unlock());
    EXPECT_FALSE(tryFromAnotherThread(first));
    EXPECT_TRUE(second.Unlock());
    EXPECT_FALSE(second.Unlock());  // no longer owned
    EXPECT_TRUE(tryFromAnotherThread(first));
}

TEST_F(PlatNamedMutexTest, UnlockByANonOwnerFailsAndLockWaitsForTheOwner) {
    plat::NamedMutex mutex("Waiting");
    ASSERT_TRUE(mutex.Lock());
    bool unlockedByOther = true;
    std::thread([&] { unlockedByOther = mutex.Unlock(); }).join();
    EXPECT_FALSE(unlockedByOther);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        taken = mutex.Lock();
        mutex.Unlock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(taken.load());
    EXPECT_TRUE(mutex.Unlock());
    waiter.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(PlatNamedMutexTest, AThreadThatEndsOwningItAbandonsIt) {
    plat::NamedMutex mutex("Abandoned");
    std::thread([&] { EXPECT_TRUE(mutex.TryLock()); }).join();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.Unlock());
    std::thread([&] { EXPECT_TRUE(mutex.Lock()); }).join();
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Unlock());
}

TEST_F(PlatNamedMutexTest, AnotherProcessIsExcludedUntilTheOwnerUnlocksOrDies) {
    plat::NamedMutex mutex("SingleInstance");
    ASSERT_TRUE(mutex.TryLock());
    auto childTries = [] {
        plat::NamedMutex mine("SingleInstance");
        if (!mine.IsValid())
            return 2;
        return mine.TryLock() ? 1 : 0;
    };
    EXPECT_EQ(InChild(childTries), 0);
    ASSERT_TRUE(mutex.Unlock());
    EXPECT_EQ(InChild(childTries), 1);

    // A child that dies holding the lock releases it.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        plat::NamedMutex mine("SingleInstance");
        char c = mine.TryLock() ? 'y' : 'n';
        if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1)
            _exit(3);
        _exit(0);  // still owning it
    }
    char reply = 0;
    ASSERT_EQ(read(toParent[0], &reply, 1), 1);
    EXPECT_EQ(reply, 'y');
    EXPECT_FALSE(mutex.TryLock());
    ASSERT_EQ(write(toChild[1], &reply, 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.Unlock());
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

TEST_F(PlatNamedMutexTest, AnUnnamedMutexIsPrivateToItsObject) {
    plat::NamedMutex a(nullptr), b("");
    ASSERT_TRUE(a.IsValid());
    EXPECT_TRUE(a.TryLock());
    bool got = false;
    std::thread([&] {
        got = b.TryLock();
        if (got)
            b.Unlock();
    }).join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(a.Unlock());
    EXPECT_TRUE(fs::is_empty(Path()));
}

TEST_F(PlatNamedMutexTest, FolderComesFromTheCallThenTheEnvironment) {
    std::string chosen;
    ASSERT_TRUE(plat::NamedObjectFolder(chosen));
    EXPECT_EQ(chosen, Path());

    k2gtest::ScopedEnv env;
    const std::string fromEnv = P("env");
    plat::SetNamedObjectFolder(nullptr);
    env.Set("K2G_LOCK_DIR", fromEnv.c_str());
    ASSERT_TRUE(plat::NamedObjectFolder(chosen));
    EXPECT_EQ(chosen, fromEnv);
    EXPECT_TRUE(fs::is_directory(fromEnv));
    {
        plat::NamedMutex m("FromEnv");
        EXPECT_TRUE(m.IsValid());
        EXPECT_TRUE(fs::exists(fromEnv + "/FromEnv.lock"));
    }
}

TEST_F(PlatNamedMutexTest, PrivateFolderRefusesWhatIsNotOurs) {
    const std::string fresh = P("fresh");
    ASSERT_TRUE(plat::EnsurePrivateFolder(fresh));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string loose = P("loose");
    ASSERT_EQ(mkdir(loose.c_str(), 0777), 0);
    ASSERT_EQ(chmod(loose.c_str(), 0777), 0);
    EXPECT_TRUE(plat::EnsurePrivateFolder(loose));
    ASSERT_EQ(stat(loose.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string link = P("link");
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE(plat::EnsurePrivateFolder(link));

    const std::string file = P("file");
    close(creat(file.c_str(), 0600));
    EXPECT_FALSE(plat::EnsurePrivateFolder(file));

    const std::string foreign = P("foreign");
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    if (chown(foreign.c_str(), 65534, 65534) == 0) {  // only when we may give it away
        EXPECT_FALSE(plat::EnsurePrivateFolder(foreign));
    }

    // A lock file that is a symbolic link is not followed.
    ASSERT_EQ(symlink(file.c_str(), P("Linked.lock").c_str()), 0);
    plat::NamedMutex linked("Linked");
    EXPECT_FALSE(linked.IsValid());
    EXPECT_FALSE(linked.TryLock());
}

}  // namespace
