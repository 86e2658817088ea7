#include "platform/h/PlatDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/h/PlatError.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

class PlatDirTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PlatDirTest() : TempFolder("platdir") {}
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
    Put("b.txt", "12345");
    Put("A.TXT", "");
    Put("c.dat", "x");
    Put(".hidden", "");
    fs::create_directory(P("Sub"));
    chmod(P("c.dat").c_str(), 0444);

    EXPECT_EQ(List(P("*")), (Names{".", "..", ".hidden", "A.TXT", "b.txt", "c.dat", "Sub"}));
    EXPECT_EQ(List(Path() + "\\*.TXT"), (Names{"A.TXT", "b.txt"}));

    plat::FindFile find;
    plat::FindData data;
    std::vector<plat::FindData> all;
    ASSERT_TRUE(find.First(P("*"), data));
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
    Put("a.txt", "");
    plat::FindFile find;
    plat::FindData data;
    EXPECT_FALSE(find.First(P("*.none"), data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(find.First(P("nofolder/*"), data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_FALSE(find.First(P("missing.txt"), data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    EXPECT_FALSE(find.First(P("a.txt/*"), data));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_FALSE(find.IsOpen());
    EXPECT_FALSE(find.Next(data));
}

TEST_F(PlatDirTest, NamesWithoutWildcardAndFoldersAreFoundWithoutCase) {
    fs::create_directories(P("Data/Sims"));
    Put("Data/Sims/Neighbor.INI", "abc");

    plat::FindFile find;
    plat::FindData data;
    ASSERT_TRUE(find.First(Path() + "\\DATA\\sims\\neighbor.ini", data));
    EXPECT_EQ(data.name, "Neighbor.INI");
    EXPECT_EQ(data.size, 3u);
    EXPECT_FALSE(find.Next(data));

    EXPECT_EQ(List(P("data/SIMS/*.ini")), (Names{"Neighbor.INI"}));
    ASSERT_TRUE(find.First(P("data"), data));
    EXPECT_EQ(data.name, "Data");
    EXPECT_TRUE(data.attributes & plat::kAttributeDirectory);
}

TEST_F(PlatDirTest, LinksAreReportedAndRemovedWithoutTouchingTheirTarget) {
    fs::create_directories(P("target/inner"));
    Put("target/keep.txt", "");
    fs::create_directory_symlink(P("target"), P("link"));
    fs::create_symlink(P("nowhere"), P("dangling"));

    plat::FindFile find;
    plat::FindData data;
    ASSERT_TRUE(find.First(P("link"), data));
    EXPECT_EQ(data.attributes & (plat::kAttributeDirectory | plat::kAttributeReparsePoint),
              plat::kAttributeDirectory | plat::kAttributeReparsePoint);
    ASSERT_TRUE(find.First(P("dangling"), data));
    EXPECT_EQ(data.attributes & (plat::kAttributeDirectory | plat::kAttributeReparsePoint),
              plat::kAttributeReparsePoint);

    EXPECT_FALSE(plat::RemoveDirectory(P("dangling")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirectory);
    EXPECT_TRUE(plat::RemoveDirectory(P("link/")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("link"))));
    EXPECT_TRUE(fs::exists(P("target/keep.txt")));
}

TEST_F(PlatDirTest, CreateAndRemoveFolders) {
    EXPECT_TRUE(plat::CreateDirectory(Path() + "\\New\\"));
    EXPECT_TRUE(fs::is_directory(P("New")));
    EXPECT_FALSE(plat::CreateDirectory(P("new")));  // found without case
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    EXPECT_FALSE(plat::CreateDirectory(P("a/b")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);

    Put("New/f", "");
    EXPECT_FALSE(plat::RemoveDirectory(P("New")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirNotEmpty);
    EXPECT_FALSE(plat::RemoveDirectory(P("New/f")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorDirectory);
    fs::remove(P("New/f"));
    EXPECT_TRUE(plat::RemoveDirectory(P("NEW")));
    EXPECT_FALSE(plat::RemoveDirectory(P("New")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
}

TEST_F(PlatDirTest, SpecialFoldersFollowXdgThenHome) {
    k2gtest::ScopedEnv env;
    std::string home = P("home");
    env.Set("HOME", home.c_str());
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR",
                          "XDG_MUSIC_DIR"})
        env.Set(v, nullptr);
    env.Set("XDG_MUSIC_DIR", "relative/music");  // not absolute: ignored
    env.Set("XDG_DOCUMENTS_DIR", (P("docs/")).c_str());

    struct Case {
        plat::SpecialFolder folder;
        std::string expected;
    } cases[] = {
        {plat::SpecialFolder::Documents, P("docs")},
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
    env.Set("XDG_DATA_HOME", (P("data")).c_str());
    std::string out;
    EXPECT_TRUE(plat::GetSpecialFolder(plat::SpecialFolder::Fonts, out));
    EXPECT_EQ(out, P("data/fonts"));

    env.Set("HOME", nullptr);
    EXPECT_FALSE(plat::GetSpecialFolder(plat::SpecialFolder::Desktop, out));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
}

TEST_F(PlatDirTest, VolumeInformationHasNoLabelAndTrustsFolderTimes) {
    plat::VolumeInfo info;
    info.label = "stale";
    ASSERT_TRUE(plat::GetVolumeInformation(Path(), info));
    EXPECT_TRUE(info.label.empty());
    EXPECT_TRUE(info.folderTimesTrusted);
    EXPECT_GT(info.totalBytes, 0u);
    EXPECT_FALSE(plat::GetVolumeInformation(P("missing/x"), info));
}

}  // namespace
