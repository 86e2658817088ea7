#include "framework/io/h/XKFilePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

TEST(XKFilePath, ANameAloneTakesTheCurrentFolder) {
    cXKFilePath path("name.txt");
    cXKString out;
    path.GetDirectory(out);
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(S(out), cwd + "\\");
    path.GetName(out);
    EXPECT_EQ(S(out), "name");
    path.GetExtension(out);
    EXPECT_EQ(S(out), ".txt");
    path.GetDrive(out);
    EXPECT_EQ(S(out), "");
    path.GetFullPath(out);
    EXPECT_EQ(S(out), cwd + "\\name.txt");
}

TEST(XKFilePath, PartsAreNormalisedAndRebuilt) {
    cXKFilePath path(cXKString("C:\\x\\y.z"));
    cXKString out;
    EXPECT_EQ(S(path.StoredFullPath()), "C:\\x\\y.z");
    EXPECT_TRUE(path.SetDirectory("data"));
    EXPECT_TRUE(path.SetExtension("bak"));
    path.GetDirectory(out);
    EXPECT_EQ(S(out), "\\data\\");
    path.GetFullPath(out);
    EXPECT_EQ(S(out), "C:\\data\\y.bak");
    EXPECT_EQ(S(path.StoredFullPath()), "C:\\data\\y.bak");

    path.GetDriveAndDirectory(out);
    EXPECT_EQ(S(out), "C:\\data\\");
    path.GetNameAndExtension(out);
    EXPECT_EQ(S(out), "y.bak");
    EXPECT_EQ(S(path.StoredFullPath()), "C:\\data\\y.bak");  // partial masks leave it

    path.ReplaceDriveAndDirectory("1:/other/dir/file.x");
    path.GetDrive(out);
    EXPECT_EQ(S(out), "C:");  // a drive that is no letter reads as C
    EXPECT_EQ(S(path.RebuildFull()), "C:/other/dir/y.bak");

    EXPECT_TRUE(path.SetName("/a/b/other.ext", true));
    EXPECT_TRUE(path.SetExtension("/a/b/other.ext", true));
    EXPECT_EQ(S(path.RebuildFull()), "C:/other/dir/other.ext");

    path.ReplaceNameAndExtension("noext");
    path.GetExtension(out);
    EXPECT_EQ(S(out), "");
    // The stored full path still has the old extension: resplitting an empty
    // part takes it from there.
    path.GetExtension(out, true);
    EXPECT_EQ(S(out), ".ext");
    EXPECT_EQ(S(path.Name()), "noext");
}

TEST(XKFilePath, ComparisonsTreatSeparatorsAndCaseAsDocumented) {
    struct Case {
        const char* a;
        const char* b;
        bool partwise;
        bool equal;
    } cases[] = {
        {"C:\\a\\b.txt", "c:\\A\\B.TXT", false, true},
        {"/a/b.txt", "\\a\\b.txt", false, true},
        {"/a/b.txt", "/a/c.txt", false, false},
        {"/a/b.TXT", "/a/B.txt", true, true},
        {"/a/b.txt", "/A/b.txt", true, false},  // one kind of separator: folders keep case
        {"/a/b.txt", "\\A\\b.txt", true, true}, // mixed kinds: without case
        {"C:\\a\\b", "D:\\a\\b", true, false},
    };
    for (const Case& c : cases) {
        cXKFilePath a(c.a), b(c.b);
        EXPECT_EQ(a.Compare(b, c.partwise) == 0, c.equal) << c.a << " vs " << c.b;
    }
    cXKFilePath x("/a/b.txt"), y("/a/c.txt"), z("/A/c.txt");
    EXPECT_LT(x.Compare(y, false), 0);
    EXPECT_GT(y.Compare(x, true), 0);
    EXPECT_EQ(x.CompareDirectory(y, true), 0);
    EXPECT_NE(x.CompareDirectory(z, true), 0);
    EXPECT_EQ(x.CompareDirectory(z, false), 0);
    cXKFilePath shorter("/a/b"), longer("/a/bc");
    EXPECT_LT(shorter.Compare(longer, false), 0);
}

TEST(XKFilePath, ExistenceTests) {
    k2gtest::TempFolder temp("xkfilepath");
    const std::string& dir = temp.Path();
    temp.Put("File.INI", "x");

    cXKFilePath file((dir + "/file.ini").c_str());
    EXPECT_TRUE(file.NamesAbsoluteFile());
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.ExistsAny());
    EXPECT_FALSE(file.FolderExists());

    cXKFilePath folder((dir + "/").c_str());
    EXPECT_FALSE(folder.NamesAbsoluteFile());
    EXPECT_TRUE(folder.FolderExists());
    EXPECT_TRUE(folder.ExistsAny());

    cXKFilePath missing((dir + "/none.ini").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.ExistsAny());
}

}  // namespace
