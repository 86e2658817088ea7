#include "platform/h/PlatFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "platform/h/PlatEnv.h"
#include "platform/h/PlatError.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

class PlatFileTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PlatFileTest() : TempFolder("platfile") {}
};

TEST(PlatError, ErrnoValuesMapToSystemCodesAndLastErrorIsPerThread) {
    struct Case {
        int err;
        uint32_t code;
    } cases[] = {
        {0, plat::kErrorSuccess},          {ENOENT, plat::kErrorFileNotFound},
        {ENOTDIR, plat::kErrorPathNotFound}, {EACCES, plat::kErrorAccessDenied},
        {EEXIST, plat::kErrorAlreadyExists}, {ENOTEMPTY, plat::kErrorDirNotEmpty},
        {EXDEV, plat::kErrorNotSameDevice},  {ENOSPC, plat::kErrorDiskFull},
        {ENAMETOOLONG, plat::kErrorFilenameExcedRange}, {EBADF, plat::kErrorInvalidHandle},
        {EHWPOISON, plat::kErrorGenFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ErrorFromErrno(c.err), c.code) << c.err;

    plat::SetLastError(1234);
    uint32_t other = 0;
    std::thread([&] { other = plat::GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(plat::GetLastError(), 1234u);
    EXPECT_EQ(plat::SetLastErrorFromErrno(EACCES), plat::kErrorAccessDenied);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
}

TEST_F(PlatFileTest, SystemPathsTurnBackslashesAndFindNamesWithoutCase) {
    fs::create_directories(P("Data/Sub"));
    Put("Data/Sub/File.TXT", "x");
    Put("Data/Sub/same.txt", "lower");
    Put("Data/Sub/Same.txt", "upper");

    EXPECT_EQ(plat::ToSystemPath(Path() + "\\Data\\Sub\\File.TXT"), P("Data/Sub/File.TXT"));
    EXPECT_EQ(plat::ToSystemPath(Path() + "/data/SUB/file.txt"), P("Data/Sub/File.TXT"));
    // The exact name wins over other spellings; otherwise the smallest does.
    EXPECT_EQ(plat::ToSystemPath(Path() + "/data/sub/same.txt"), P("Data/Sub/same.txt"));
    EXPECT_EQ(plat::ToSystemPath(Path() + "/data/sub/SAME.txt"), P("Data/Sub/Same.txt"));
    // A name about to be created keeps its spelling below the matched folders.
    EXPECT_EQ(plat::ToSystemPath(Path() + "\\DATA\\sub\\New\\One.txt"), P("Data/Sub/New/One.txt"));
    EXPECT_EQ(plat::ToSystemPath(Path() + "/data/./sub/../sub//file.txt"), P("Data/./Sub/../Sub//File.TXT"));
    EXPECT_EQ(plat::ToSystemPath(""), "");
}

TEST_F(PlatFileTest, CreationDispositionsOnPresentAndMissingFiles) {
    struct Case {
        uint32_t disposition;
        bool present;
        bool opens;
        uint32_t error;
        const char* contentAfter;  // null: no file
    } cases[] = {
        {plat::kCreateNew, false, true, plat::kErrorSuccess, ""},
        {plat::kCreateNew, true, false, plat::kErrorFileExists, "old"},
        {plat::kCreateAlways, false, true, plat::kErrorSuccess, ""},
        {plat::kCreateAlways, true, true, plat::kErrorAlreadyExists, ""},
        {plat::kOpenExisting, false, false, plat::kErrorFileNotFound, nullptr},
        {plat::kOpenExisting, true, true, plat::kErrorSuccess, "old"},
        {plat::kOpenAlways, false, true, plat::kErrorSuccess, ""},
        {plat::kOpenAlways, true, true, plat::kErrorAlreadyExists, "old"},
        {plat::kTruncateExisting, false, false, plat::kErrorFileNotFound, nullptr},
        {plat::kTruncateExisting, true, true, plat::kErrorSuccess, ""},
        {0, true, false, plat::kErrorInvalidParameter, "old"},
        {6, false, false, plat::kErrorInvalidParameter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disposition << (c.present ? " present" : " missing"));
        fs::remove(P("f.bin"));
        if (c.present)
            Put("f.bin", "old");
        plat::SetLastError(999);
        plat::FileHandle h = plat::CreateFile(P("f.bin"), plat::kGenericRead | plat::kGenericWrite,
                                              plat::kFileShareRead, c.disposition);
        EXPECT_EQ(h != plat::kInvalidFileHandle, c.opens);
        EXPECT_EQ(plat::GetLastError(), c.error);
        if (h != plat::kInvalidFileHandle) {
            EXPECT_TRUE(plat::CloseFile(h));
        }
        EXPECT_EQ(fs::exists(P("f.bin")), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(Get("f.bin"), c.contentAfter);
        }
    }
}

TEST_F(PlatFileTest, OpenFailuresNameTheirCause) {
    fs::create_directories(P("dir"));
    Put("ro.txt", "keep");
    fs::permissions(P("ro.txt"), fs::perms::owner_read);

    struct Case {
        std::string path;
        uint32_t access;
        uint32_t disposition;
        uint32_t error;
    } cases[] = {
        {P("missing.txt"), plat::kGenericRead, plat::kOpenExisting, plat::kErrorFileNotFound},
        {P("nodir/missing.txt"), plat::kGenericRead, plat::kOpenExisting, plat::kErrorPathNotFound},
        {P("nodir/new.txt"), plat::kGenericWrite, plat::kCreateAlways, plat::kErrorPathNotFound},
        {P("dir"), plat::kGenericRead, plat::kOpenExisting, plat::kErrorAccessDenied},
        {P("dir"), plat::kGenericRead, plat::kOpenAlways, plat::kErrorAccessDenied},
        // Refused even to root: read-only is the owner write bit.
        {P("ro.txt"), plat::kGenericWrite, plat::kOpenExisting, plat::kErrorAccessDenied},
        {P("ro.txt"), plat::kGenericRead, plat::kCreateAlways, plat::kErrorAccessDenied},
        {P("ro.txt"), plat::kGenericRead, plat::kTruncateExisting, plat::kErrorAccessDenied},
        {"", plat::kGenericRead, plat::kOpenExisting, plat::kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(plat::CreateFile(c.path, c.access, 0, c.disposition), plat::kInvalidFileHandle);
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    EXPECT_EQ(Get("ro.txt"), "keep");
    plat::FileHandle h = plat::CreateFile(P("RO.TXT"), plat::kGenericRead, 0, plat::kOpenExisting);
    ASSERT_NE(h, plat::kInvalidFileHandle);
    EXPECT_TRUE(plat::CloseFile(h));
}

TEST_F(PlatFileTest, HandlesReadWriteSeekAndTruncate) {
    plat::FileHandle h = plat::CreateFile(P("rw.bin"), plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateNew);
    ASSERT_NE(h, plat::kInvalidFileHandle);
    uint32_t n = 0;
    ASSERT_TRUE(plat::WriteFile(h, "0123456789", 10, &n));
    EXPECT_EQ(n, 10u);

    int64_t pos = -1;
    ASSERT_TRUE(plat::SetFilePointer(h, -4, plat::kFileEnd, &pos));
    EXPECT_EQ(pos, 6);
    char buf[16] = {};
    uint64_t before = plat::GetFileReadCallCount();
    ASSERT_TRUE(plat::ReadFile(h, buf, sizeof buf, &n));
    EXPECT_EQ(plat::GetFileReadCallCount(), before + 1);
    EXPECT_EQ(std::string(buf, n), "6789");
    // At the end a read succeeds with nothing.
    ASSERT_TRUE(plat::ReadFile(h, buf, 4, &n));
    EXPECT_EQ(n, 0u);

    // A seek before the start fails and leaves the position.
    EXPECT_FALSE(plat::SetFilePointer(h, -11, plat::kFileEnd, &pos));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNegativeSeek);
    ASSERT_TRUE(plat::SetFilePointer(h, 0, plat::kFileCurrent, &pos));
    EXPECT_EQ(pos, 10);
    EXPECT_FALSE(plat::SetFilePointer(h, 0, 7, &pos));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);

    ASSERT_TRUE(plat::SetFilePointer(h, 3, plat::kFileBegin, nullptr));
    ASSERT_TRUE(plat::SetEndOfFile(h));
    uint64_t size = 0;
    ASSERT_TRUE(plat::GetFileSize(h, &size));
    EXPECT_EQ(size, 3u);
    // Growing past the end leaves a zero-filled gap.
    ASSERT_TRUE(plat::SetFilePointer(h, 5, plat::kFileBegin, nullptr));
    ASSERT_TRUE(plat::WriteFile(h, "Z", 1, nullptr));
    EXPECT_TRUE(plat::FlushFileBuffers(h));
    EXPECT_TRUE(plat::CloseFile(h));
    EXPECT_EQ(Get("rw.bin"), std::string("012\0\0Z", 6));

    EXPECT_FALSE(plat::ReadFile(plat::kInvalidFileHandle, buf, 1, &n));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidHandle);
    EXPECT_FALSE(plat::CloseFile(plat::kInvalidFileHandle));
}

TEST_F(PlatFileTest, PositionalReadsLeaveThePositionAndFoldersFlush) {
    Put("at.bin", "0123456789");
    plat::FileHandle h = plat::CreateFile(P("at.bin"), plat::kGenericRead, 0, plat::kOpenExisting);
    ASSERT_NE(h, plat::kInvalidFileHandle);
    ASSERT_TRUE(plat::SetFilePointer(h, 2, plat::kFileBegin, nullptr));
    char buf[8] = {};
    uint32_t n = 0;
    ASSERT_TRUE(plat::ReadFileAt(h, buf, 8, 6, &n));
    EXPECT_EQ(std::string(buf, n), "6789");
    ASSERT_TRUE(plat::ReadFile(h, buf, 2, &n));
    EXPECT_EQ(std::string(buf, n), "23");
    EXPECT_TRUE(plat::CloseFile(h));

    EXPECT_TRUE(plat::FlushFolder(Path()));
    EXPECT_FALSE(plat::FlushFolder(P("missing")));
    EXPECT_FALSE(plat::FlushFolder(P("at.bin")));
}

// The fault switch lets exactly the armed number of bytes through: the write
// that would cross the limit lands not at all, and from the limit on nothing
// that changes the disk succeeds until it is disarmed.
TEST_F(PlatFileTest, ArmedWriteFaultStopsEverythingAtItsLimit) {
    plat::FileHandle h = plat::CreateFile(P("f.bin"), plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateNew);
    ASSERT_NE(h, plat::kInvalidFileHandle);
    Put("other.bin", "x");
    plat::ArmWriteFault(5);
    EXPECT_TRUE(plat::WriteFile(h, "abc", 3, nullptr));
    EXPECT_TRUE(plat::FlushFileBuffers(h));
    EXPECT_FALSE(plat::WriteFaultTripped());
    EXPECT_FALSE(plat::WriteFile(h, "def", 3, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorIoDevice);
    EXPECT_TRUE(plat::WriteFaultTripped());
    EXPECT_FALSE(plat::WriteFile(h, "g", 1, nullptr));
    EXPECT_FALSE(plat::SetEndOfFile(h));
    EXPECT_FALSE(plat::FlushFileBuffers(h));
    EXPECT_FALSE(plat::FlushFolder(Path()));
    EXPECT_FALSE(plat::MoveFile(P("other.bin"), P("moved.bin"), 0));
    EXPECT_FALSE(plat::DeleteFile(P("other.bin")));
    EXPECT_EQ(plat::CreateFile(P("new.bin"), plat::kGenericWrite, 0, plat::kCreateAlways), plat::kInvalidFileHandle);
    // Reading goes on.
    plat::FileHandle r = plat::CreateFile(P("other.bin"), plat::kGenericRead, 0, plat::kOpenExisting);
    EXPECT_NE(r, plat::kInvalidFileHandle);
    plat::CloseFile(r);
    plat::DisarmWriteFault();
    EXPECT_FALSE(plat::WriteFaultTripped());
    EXPECT_TRUE(plat::WriteFile(h, "h", 1, nullptr));
    EXPECT_TRUE(plat::CloseFile(h));
    EXPECT_EQ(Get("f.bin"), "abch");

    // A limit of 0 refuses the first write and flush.
    h = plat::CreateFile(P("f.bin"), plat::kGenericWrite, 0, plat::kOpenExisting);
    plat::ArmWriteFault(0);
    EXPECT_FALSE(plat::FlushFileBuffers(h));
    plat::DisarmWriteFault();
    plat::CloseFile(h);
}

TEST_F(PlatFileTest, AttributesFollowPermissionsNamesAndKinds) {
    fs::create_directories(P("dir"));
    Put("plain.txt", "abc");
    Put(".hidden", "");
    fs::create_symlink(P("dir"), P("link"));
    fs::create_symlink(P("gone"), P("dangling"));

    EXPECT_EQ(plat::GetFileAttributes(P("plain.txt")), plat::kFileAttributeArchive);
    EXPECT_EQ(plat::GetFileAttributes(P("dir")), plat::kFileAttributeDirectory);
    EXPECT_EQ(plat::GetFileAttributes(P("dir/")), plat::kFileAttributeDirectory);
    EXPECT_EQ(plat::GetFileAttributes(P(".hidden")), plat::kFileAttributeArchive | plat::kFileAttributeHidden);
    EXPECT_EQ(plat::GetFileAttributes(P("link")), plat::kFileAttributeDirectory | plat::kFileAttributeReparsePoint);
    EXPECT_NE(plat::GetFileAttributes(P("dangling")) & plat::kFileAttributeReparsePoint, 0u);
    EXPECT_EQ(plat::GetFileAttributes(P("nothing")), plat::kInvalidFileAttributes);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);

    ASSERT_TRUE(plat::SetFileAttributes(P("PLAIN.txt"), plat::kFileAttributeReadonly));
    EXPECT_EQ(plat::GetFileAttributes(P("plain.txt")), plat::kFileAttributeArchive | plat::kFileAttributeReadonly);
    EXPECT_EQ(fs::status(P("plain.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_FALSE(plat::DeleteFile(P("plain.txt")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    ASSERT_TRUE(plat::SetFileAttributes(P("plain.txt"), plat::kFileAttributeNormal));
    EXPECT_EQ(plat::GetFileAttributes(P("plain.txt")), plat::kFileAttributeArchive);

    plat::FileInformation info;
    ASSERT_TRUE(plat::GetFileInformation(P("plain.txt"), info));
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(info.attributes, plat::kFileAttributeArchive);
    EXPECT_GT(info.modificationTime, 1577836800);
    EXPECT_FALSE(plat::GetFileInformation(P("no/such"), info));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
}

TEST_F(PlatFileTest, DeleteRemovesFilesAndLinksButNotFolders) {
    fs::create_directories(P("dir"));
    Put("target.txt", "t");
    fs::create_symlink(P("target.txt"), P("link"));

    EXPECT_TRUE(plat::DeleteFile(P("LINK")));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(P("link"))));
    EXPECT_EQ(Get("target.txt"), "t");
    EXPECT_FALSE(plat::DeleteFile(P("dir")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_FALSE(plat::DeleteFile(P("missing")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_TRUE(plat::DeleteFile(Path() + "\\Target.TXT"));
    EXPECT_FALSE(fs::exists(P("target.txt")));
}

TEST_F(PlatFileTest, MoveNeverReplacesUnlessAsked) {
    Put("a.txt", "A");
    Put("b.txt", "B");
    fs::create_directories(P("dir"));

    EXPECT_FALSE(plat::MoveFile(P("a.txt"), P("b.txt"), plat::kMoveFileCopyAllowed));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    EXPECT_EQ(Get("a.txt"), "A");
    EXPECT_EQ(Get("b.txt"), "B");

    EXPECT_TRUE(plat::MoveFile(P("A.TXT"), P("b.txt"), plat::kMoveFileReplaceExisting));
    EXPECT_FALSE(fs::exists(P("a.txt")));
    EXPECT_EQ(Get("b.txt"), "A");

    EXPECT_TRUE(plat::MoveFile(P("b.txt"), P("DIR\\c.txt"), 0));
    EXPECT_EQ(Get("dir/c.txt"), "A");
    EXPECT_TRUE(plat::MoveFile(P("dir"), P("dir2"), 0));
    EXPECT_EQ(Get("dir2/c.txt"), "A");

    EXPECT_FALSE(plat::MoveFile(P("missing"), P("x"), 0));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(plat::MoveFile(P("dir2/c.txt"), P("nodir/c.txt"), 0));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
}

TEST_F(PlatFileTest, CopyGoesThroughATemporaryFileAndKeepsModeAndTime) {
    std::string big(300000, 'q');
    Put("src.bin", big);
    fs::permissions(P("src.bin"), fs::perms::owner_read | fs::perms::group_read);
    int64_t when = 1000000000;
    ASSERT_TRUE(plat::SetFileTimes(P("src.bin"), &when, nullptr));
    Put("dst.bin", "old");

    EXPECT_FALSE(plat::CopyFile(P("src.bin"), P("dst.bin"), true));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileExists);
    EXPECT_EQ(Get("dst.bin"), "old");

    ASSERT_TRUE(plat::CopyFile(P("SRC.bin"), P("dst.bin"), false));
    EXPECT_EQ(Get("dst.bin"), big);
    EXPECT_EQ(fs::status(P("dst.bin")).permissions(), fs::perms::owner_read | fs::perms::group_read);
    int64_t mtime = 0;
    ASSERT_TRUE(plat::GetFileTimes(P("dst.bin"), nullptr, &mtime, nullptr));
    EXPECT_EQ(mtime, when);

    // A read-only target is not replaced, nor is anything copied from a
    // missing source or a folder.
    EXPECT_FALSE(plat::CopyFile(P("src.bin"), P("dst.bin"), false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_FALSE(plat::CopyFile(P("missing"), P("new.bin"), false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(plat::CopyFile(Path(), P("new.bin"), false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_FALSE(plat::CopyFile(P("src.bin"), P("nodir/new.bin"), false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);

    ASSERT_TRUE(plat::CopyFile(P("src.bin"), P("fresh.bin"), true));
    std::vector<std::string> names = FolderNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dst.bin", "fresh.bin", "src.bin"}));
}

TEST_F(PlatFileTest, TimesTempFolderAndFreeSpace) {
    Put("t.txt", "");
    int64_t mod = 1200000000, acc = 1300000000;
    ASSERT_TRUE(plat::SetFileTimes(P("t.txt"), &mod, &acc));
    int64_t newMod = 1250000000;
    ASSERT_TRUE(plat::SetFileTimes(P("T.TXT"), &newMod, nullptr));
    int64_t c = 0, m = 0, a = 0;
    ASSERT_TRUE(plat::GetFileTimes(P("t.txt"), &c, &m, &a));
    EXPECT_EQ(m, newMod);
    EXPECT_EQ(a, acc);
    EXPECT_GT(c, 1577836800);
    EXPECT_FALSE(plat::GetFileTimes(P("none"), &c, &m, &a));
    EXPECT_FALSE(plat::SetFileTimes(P("none"), &mod, nullptr));

    {
        k2gtest::ScopedEnv env;
        env.Keep("TMPDIR");
        ASSERT_TRUE(plat::SetEnv("TMPDIR", Path().c_str()));
        EXPECT_EQ(plat::GetTempPath(), Path() + "/");
        ASSERT_TRUE(plat::SetEnv("TMPDIR", ""));
        EXPECT_EQ(plat::GetTempPath(), "/tmp/");
    }

    uint64_t freeBytes = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(plat::GetDiskFreeSpace(Path() + "\\", &freeBytes, &total, &totalFree));
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, totalFree);
    EXPECT_LE(totalFree, total);
    EXPECT_FALSE(plat::GetDiskFreeSpace(P("no/such"), &freeBytes, nullptr, nullptr));
}

}  // namespace
