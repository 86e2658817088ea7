#include "platform/h/PlatDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/h/PlatEnv.h"
#include "platform/h/PlatError.h"

namespace {

namespace fs = std::filesystem;

// A private folder below K2G_TEST_TMP (or /tmp), removed afterwards.
class PlatDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("K2G_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        fs::create_directories(root);
        std::string pattern = root + "/platdir-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        mDir = buffer.data();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(mDir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(mDir, ec);
    }
    void Write(const std::string& rel, const std::string& bytes) {
        std::ofstream(mDir + "/" + rel, std::ios::binary) << bytes;
    }
    std::vector<std::string> List(const std::string& pattern) {
        std::vector<std::string> names;
        plat::FindFile find;
        plat::FindData data;
        if (!find.First(pattern, data))
            return names;
        do
            names.push_back(data.name);
        while (find.Next(data));
        EXPECT_EQ(plat::GetLastError(), plat::kErrorNoMoreFiles);
        return names;
    }
    std::string mDir;
};

using Names = std::vector<std::string>;

TEST(PlatDirMatch, WildcardsIgnoreCaseAndStarDotStarTakesEverything) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"readme.TXT", "*.txt", true},     {"readme.txt", "READ??.*", true},
        {"readme", "*.*", true},           {"readme", "read*.t*", false},
        {"a.b.c", "*.c", true},            {"abc", "a?", false},
        {"", "*", true},                   {"x", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::MatchFileName(c.name, c.pattern), c.match) << c.name << " vs " << c.pattern;
}

TEST_F(PlatDirTest, ListingIsSortedWithDotEntriesFirstAndAttributes) {
    Write("b.txt", "12345");
    Write("A.TXT", "");
    Write("c.dat", "x");
    Write(".hidden", "");
    fs::create_directory(mDir + "/Sub");
    chmod((mDir + "/c.dat").c_str(), 0444);

    EXPECT_EQ(List(mDir + "/*"), (Names{".", "..", ".hidden", "A.TXT", "b.txt", "c.dat", "Sub"}));
    EXPECT_EQ(List(mDir + "\\*.TXT"), (Names{"A.TXT", "b.txt"}));

    plat::FindFile find;
    plat::FindData data;
    std::vector<plat::FindData> all;
    ASSERT_TRUE(find.First(mDir + "/*", data));
    do
        all.push_back(data);
    while (find.Next(data));
    auto get = [&](const std::string& name) {
        for (const auto& d : all)
            if (d.name == name)
                return d;
        ADD_FAILURE() << name;
        return plat::FindData{};
    };
    EXPECT_EQ(get("b.txt").size, 5u);
    EXPECT_EQ(get("b.txt").attributes, plat::kAttributeArchive);
    EXPECT_EQ(get("c.dat").attributes, plat::kAttributeArchive | plat::kAttributeReadOnly);
    EXPECT_EQ(get(".hidden").attributes, plat::kAttributeArchive | plat::kAttributeHidden);
    EXPECT_EQ(get("Sub").attributes & plat::kAttributeDirectory, plat::kAttributeDirectory);
    EXPECT_EQ(get(".").attributes & (plat::kAttributeDirectory | plat::kAttributeHidden),
              plat::kAttributeDirectory);
    EXPECT_GT(get("b.txt").modificationTime, 0);
}

TEST_F(PlatDirTest, FailuresTellMissingNameFromMissingFolder) {
    Write("a.txt", "");
    plat::FindFile find;
    plat::FindData data;
    EXPECT_FALSE(find.First(mDir + "/*.none", data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(find.First(mDir + "/nofolder/*", data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_FALSE(find.First(mDir + "/missing.txt", data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(find.First(mDir + "/a.txt/*", data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_FALSE(find.IsOpen());
    EXPECT_FALSE(find.Next(data));
}

TEST_F(PlatDirTest, NamesWithoutWildcardAndFoldersAreFoundWithoutCase) {
    fs::create_directories(mDir + "/Data/Sims");
    Write("Data/Sims/Neighbor.INI", "abc");

    plat::FindFile find;
    plat::FindData data;
    ASSERT_TRUE(find.First(mDir + "\\DATA\\sims\\neighbor.ini", data));
    EXPECT_EQ(data.name, "Neighbor.INI");
    EXPECT_EQ(data.size, 3u);
    EXPECT_FALSE(find.Next(data));

    EXPECT_EQ(List(mDir + "/data/SIMS/*.ini"), (Names{"Neighbor.INI"}));
    ASSERT_TRUE(find.First(mDir + "/data", data));
    EXPECT_EQ(data.name, "Data");
    EXPECT_TRUE(data.attributes & plat::kAttributeDirectory);
}

TEST_F(PlatDirTest, LinksAreReportedAndRemovedWithoutTouchingTheirTarget) {
    fs::create_directories(mDir + "/target/inner");
    Write("target/keep.txt", "");
    fs::create_directory_symlink(mDir + "/target", mDir + "/link");
    fs::create_symlink(mDir + "/nowhere", mDir + "/dangling");

    plat::FindFile find;
    plat::FindData data;
    ASSERT_TRUE(find.First(mDir + "/link", data));
    EXPECT_EQ(data.attributes & (plat::kAttributeDirectory | plat::kAttributeReparsePoint),
              plat::kAttributeDirectory | plat::kAttributeReparsePoint);
    ASSERT_TRUE(find.First(mDir + "/dangling", data));
    EXPECT_EQ(data.attributes & (plat::kAttributeDirectory | plat::kAttributeReparsePoint),
              plat::kAttributeReparsePoint);

    EXPECT_FALSE(plat::RemoveDirectory(mDir + "/dangling"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirectory);
    EXPECT_TRUE(plat::RemoveDirectory(mDir + "/link/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mDir + "/link")));
    EXPECT_TRUE(fs::exists(mDir + "/target/keep.txt"));
}

TEST_F(PlatDirTest, CreateAndRemoveFolders) {
    EXPECT_TRUE(plat::CreateDirectory(mDir + "\\New\\"));
    EXPECT_TRUE(fs::is_directory(mDir + "/New"));
    EXPECT_FALSE(plat::CreateDirectory(mDir + "/new"));  // found without case
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    EXPECT_FALSE(plat::CreateDirectory(mDir + "/a/b"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);

    Write("New/f", "");
    EXPECT_FALSE(plat::RemoveDirectory(mDir + "/New"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirNotEmpty);
    EXPECT_FALSE(plat::RemoveDirectory(mDir + "/New/f"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirectory);
    fs::remove(mDir + "/New/f");
    EXPECT_TRUE(plat::RemoveDirectory(mDir + "/NEW"));
    EXPECT_FALSE(plat::RemoveDirectory(mDir + "/New"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const char* value) {
        std::string old;
        bool had = plat::GetEnv(name, old);
        mSaved.push_back({name, old, had});
        plat::SetEnv(name, value);
    }
    ~ScopedEnv() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
            plat::SetEnv(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> mSaved;
};

TEST_F(PlatDirTest, SpecialFoldersFollowXdgThenHome) {
    ScopedEnv env;
    std::string home = mDir + "/home";
    env.Set("HOME", home.c_str());
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR",
                          "XDG_MUSIC_DIR"})
        env.Set(v, nullptr);
    env.Set("XDG_MUSIC_DIR", "relative/music");  // not absolute: ignored
    env.Set("XDG_DOCUMENTS_DIR", (mDir + "/docs/").c_str());

    struct Case {
        plat::SpecialFolder folder;
        std::string expected;
    } cases[] = {
        {plat::SpecialFolder::Documents, mDir + "/docs"},
        {plat::SpecialFolder::Desktop, home + "/Desktop"},
        {plat::SpecialFolder::Music, home + "/Music"},
        {plat::SpecialFolder::ApplicationData, home + "/.local/share"},
        {plat::SpecialFolder::LocalApplicationData, home + "/.config"},
        {plat::SpecialFolder::Fonts, home + "/.local/share/fonts"},
        {plat::SpecialFolder::Trash, home + "/.local/share/Trash"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(plat::GetSpecialFolder(c.folder, out));
        EXPECT_EQ(out, c.expected);
    }
    env.Set("XDG_DATA_HOME", (mDir + "/data").c_str());
    std::string out;
    EXPECT_TRUE(plat::GetSpecialFolder(plat::SpecialFolder::Fonts, out));
    EXPECT_EQ(out, mDir + "/data/fonts");

    env.Set("HOME", nullptr);
    EXPECT_FALSE(plat::GetSpecialFolder(plat::SpecialFolder::Desktop, out));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
}

TEST_F(PlatDirTest, VolumeInformationHasNoLabelAndTrustsFolderTimes) {
    plat::VolumeInfo info;
    info.label = "stale";
    ASSERT_TRUE(plat::GetVolumeInformation(mDir, info));
    EXPECT_TRUE(info.label.empty());
    EXPECT_TRUE(info.folderTimesTrusted);
    EXPECT_GT(info.totalBytes, 0u);
    EXPECT_FALSE(plat::GetVolumeInformation(mDir + "/missing/x", info));
}

}  // namespace
