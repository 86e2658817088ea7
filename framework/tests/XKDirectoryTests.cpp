#include "framework/io/h/XKDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

std::vector<std::string> Strings(const XKStringList& list) {
    std::vector<std::string> r;
    for (const cXKString& s : list)
        r.push_back(S(s));
    return r;
}

using Names = std::vector<std::string>;

class XKDirectoryTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    XKDirectoryTest() : TempFolder("xkdir") {}
    cXKString X(const std::string& rel) const { return cXKString(P(rel)); }
    Names Entries(cXKDirectory& dir) {
        Names r;
        for (uint32_t i = 0; i < dir.GetEntryCount(); ++i) {
            const sXKDirectoryEntry* e = dir.GetEntry(i);
            r.push_back(S(e->name) + (e->kind == kXKDirEntryFolder ? "/" : ""));
        }
        return r;
    }
};

TEST_F(XKDirectoryTest, ListingWithPatternsAndDotEntries) {
    Put("b.txt");
    Put("a.dat");
    fs::create_directory(P("Sub"));

    cXKDirectory all(cXKString(Path()), true, true, true);
    EXPECT_EQ(S(all.GetPath()), Path() + "\\");
    EXPECT_EQ(Entries(all), (Names{"./", "../", "a.dat", "b.txt", "Sub/"}));
    EXPECT_EQ(all.GetEntry(all.GetEntryCount()), nullptr);

    cXKDirectory plain(cXKString(Path()), true, false, false);
    EXPECT_EQ(Entries(plain), (Names{"a.dat", "b.txt", "Sub/"}));
    plain.SetPattern(cXKString("*.TXT"), true);
    EXPECT_EQ(Entries(plain), (Names{"b.txt"}));
    plain.SetPattern(cXKString(""), true);
    EXPECT_EQ(S(plain.GetPattern()), "*");
    plain.SetPattern(cXKString("*.none"), false);
    EXPECT_FALSE(plain.Rescan());
    EXPECT_EQ(plain.GetEntryCount(), 0u);

    cXKString path;
    cXKDirectory::GetEntryPath(*all.GetEntry(3), path);
    EXPECT_EQ(S(path), Path() + "\\b.txt");
    sXKDirectoryEntry orphan;
    orphan.name.SetCStr("lone");
    cXKDirectory::GetEntryPath(orphan, path);
    EXPECT_EQ(S(path), "lone");
}

TEST_F(XKDirectoryTest, DotEntriesAreAddedAtTheRootButOnlyForTheStarPattern) {
    // The root lists no "." or ".." of its own.
    cXKDirectory root("/", true, true, true);
    ASSERT_GE(root.GetEntryCount(), 2u);
    EXPECT_EQ(S(root.GetEntry(0)->name), ".");
    EXPECT_EQ(S(root.GetEntry(1)->name), "..");
    EXPECT_EQ(root.GetEntry(1)->kind, kXKDirEntryFolder);
    int dots = 0;
    for (uint32_t i = 0; i < root.GetEntryCount(); ++i)
        dots += S(root.GetEntry(i)->name) == "." || S(root.GetEntry(i)->name) == "..";
    EXPECT_EQ(dots, 2);

    XKStringList names;
    EXPECT_TRUE(root.ListDirectories(names, kXKDirListDot | kXKDirListDotDot));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(S(names[0]), ".");
    EXPECT_EQ(S(names[1]), "..");

    root.SetPattern(cXKString("?"), true);  // no name of one letter at the root
    for (uint32_t i = 0; i < root.GetEntryCount(); ++i)
        EXPECT_NE(S(root.GetEntry(i)->name), ".");
}

TEST_F(XKDirectoryTest, GetEntryWalksFromTheCursorInEitherDirection) {
    for (int i = 0; i < 20; ++i)
        Put("f" + std::string(1, static_cast<char>('a' + i)));
    cXKDirectory dir(cXKString(Path()), true, false, false);
    ASSERT_EQ(dir.GetEntryCount(), 20u);
    std::vector<uint32_t> order = {0, 1, 2, 19, 18, 5, 5, 4, 0, 7};
    for (uint32_t i : order)
        EXPECT_EQ(S(dir.GetEntry(i)->name), "f" + std::string(1, static_cast<char>('a' + i)));
}

TEST_F(XKDirectoryTest, NameListsAndRecursiveCollection) {
    Put("top.txt");
    Put("top.dat");
    Put("A/one.txt");
    Put("A/B/two.txt");
    Put("A/B/skip.dat");
    Put("C/three.TXT");
    fs::create_directory_symlink(P("A"), P("loop"));  // must not be followed

    cXKDirectory dir(cXKString(Path()), false, false, false);
    XKStringList names;
    EXPECT_TRUE(dir.ListFiles(names));
    EXPECT_EQ(Strings(names), (Names{"top.dat", "top.txt"}));
    names.clear();
    EXPECT_TRUE(dir.ListDirectories(names, 0));
    EXPECT_EQ(Strings(names), (Names{"A", "C", "loop"}));
    names.clear();
    EXPECT_TRUE(dir.ListNames(names, kXKDirListDot | kXKDirListFiles));
    EXPECT_EQ(Strings(names), (Names{".", "top.dat", "top.txt"}));

    dir.SetPattern(cXKString("*.txt"), false);
    XKStringList files;
    EXPECT_TRUE(dir.CollectFilesRecursive(cXKString(Path()), files, true));
    EXPECT_EQ(Strings(files), (Names{Path() + "\\top.txt", Path() + "\\A\\one.txt", Path() + "\\A\\B\\two.txt",
                                     Path() + "\\C\\three.TXT"}));
    EXPECT_EQ(S(dir.GetPattern()), "*.txt");
    files.clear();
    EXPECT_TRUE(dir.CollectFilesRecursive(cXKString(Path()), files, false));
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(XKDirectoryTest, CreateAndRemoveTrees) {
    EXPECT_FALSE(DirectoryExists(X("a")));
    EXPECT_TRUE(CreateDirectoryTree(cXKString(Path() + "\\a\\b/c")));
    EXPECT_TRUE(fs::is_directory(P("a/b/c")));
    EXPECT_TRUE(DirectoryExists(X("a/b")));
    EXPECT_TRUE(EnsureDirectory(X("a/b/c")));
    EXPECT_TRUE(EnsureDirectory(X("a/x")));
    EXPECT_FALSE(CreateDirectoryTree(cXKString("")));
    EXPECT_FALSE(CreateDirectoryTree(cXKString("C:\\Games")));

    Put("a/b/c/file.txt", "x");
    EXPECT_FALSE(RemoveDirectoryTree(X("a"), false));
    EXPECT_TRUE(fs::exists(P("a/b/c/file.txt")));
    EXPECT_TRUE(RemoveDirectoryTree(X("a"), true));
    EXPECT_FALSE(fs::exists(P("a")));
    EXPECT_FALSE(RemoveDirectoryTree(X("a"), true));
    EXPECT_FALSE(RemoveDirectoryTree(cXKString("/"), true));
    EXPECT_FALSE(RemoveDirectoryTree(cXKString(""), true));
}

TEST_F(XKDirectoryTest, CreateUndoesItsOwnFoldersOnFailure) {
    // The first level is new; the second cannot be made (its name is too
    // long for the file system), so the first goes again.
    fs::create_directory(P("old"));
    std::string tooLong(300, 'x');
    EXPECT_FALSE(CreateDirectoryTree(X("old/new/" + tooLong)));
    EXPECT_FALSE(fs::exists(P("old/new")));
    EXPECT_TRUE(fs::is_directory(P("old")));

    // A file in the way fails without touching the file.
    Put("exists/blk");
    EXPECT_FALSE(CreateDirectoryTree(X("exists/blk/deeper")));
    EXPECT_TRUE(fs::is_regular_file(P("exists/blk")));
}

TEST_F(XKDirectoryTest, RemovingATreeUnlinksLinksInsteadOfEnteringThem) {
    Put("target/precious.txt", "keep");
    Put("tree/sub/f.txt");
    fs::create_directory_symlink(P("target"), P("tree/sub/link"));
    fs::create_symlink(P("target/precious.txt"), P("tree/filelink"));
    EXPECT_TRUE(RemoveDirectoryTree(X("tree"), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("tree"))));
    EXPECT_TRUE(fs::exists(P("target/precious.txt")));
}

TEST_F(XKDirectoryTest, CopyTreesAndTreeAttributes) {
    Put("src/a.txt", "A");
    Put("src/d/b.txt", "B");
    fs::create_directory(P("src/empty"));
    Put("dst/a.txt", "old");

    EXPECT_FALSE(CopyDirectoryTree(X("src"), X("dst"), false));  // a.txt exists
    EXPECT_TRUE(fs::exists(P("dst/d/b.txt")));                  // the others were copied
    EXPECT_FALSE(fs::exists(P("dst/empty")));                   // an empty folder creates nothing
    std::ifstream old(P("dst/a.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_TRUE(CopyDirectoryTree(X("src"), X("dst"), true));
    std::ifstream now(P("dst/a.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "A");
    EXPECT_FALSE(CopyDirectoryTree(X("nothing"), X("dst2"), true));

    EXPECT_TRUE(SetTreeFileAttributes(X("src"), kJBPathWritable, false));
    EXPECT_TRUE(PathMatchesAttributes(X("src/d/b.txt"), kJBPathReadOnly));
    EXPECT_TRUE(PathMatchesAttributes(X("src/a.txt"), kJBPathReadOnly));
    EXPECT_TRUE(SetTreeFileAttributes(X("src"), kJBPathWritable, true));
    EXPECT_TRUE(PathMatchesAttributes(X("src/d/b.txt"), kJBPathWritable));
    EXPECT_FALSE(SetTreeFileAttributes(X("src"), kJBPathDirectory, true));
}

TEST_F(XKDirectoryTest, SpecialFoldersAndDrives) {
    k2gtest::ScopedEnv env;
    env.Set("HOME", P("home").c_str());
    env.Set("XDG_DOCUMENTS_DIR", P("docs").c_str());
    env.Set("XDG_DATA_HOME", nullptr);

    cXKString out;
    EXPECT_TRUE(GetSpecialFolderPath(kXKFolderDocuments, out, false));
    EXPECT_EQ(S(out), P("docs") + "\\");
    EXPECT_FALSE(fs::exists(P("docs")));
    EXPECT_TRUE(GetSpecialFolderPath(kXKFolderCommonDocuments, out, true));
    EXPECT_TRUE(fs::is_directory(P("docs")));
    EXPECT_TRUE(GetSpecialFolderPath(kXKFolderAppData, out, false));
    EXPECT_EQ(S(out), P("home") + "/.local/share\\");
    EXPECT_TRUE(GetSpecialFolderPath(kXKFolderFonts, out, false));
    EXPECT_EQ(S(out), P("home") + "/.local/share/fonts\\");
    EXPECT_TRUE(GetSpecialFolderPath(kXKFolderProgram, out, false));
    EXPECT_TRUE(out.Length() > 0);
    EXPECT_FALSE(GetSpecialFolderPath(kXKFolderWindows, out, false));
    EXPECT_FALSE(GetSpecialFolderPath(14, out, false));
    EXPECT_FALSE(GetSpecialFolderPath(-1, out, false));

    XKStringList roots;
    roots.emplace_back("stale");
    std::vector<uint32_t> kinds;
    EXPECT_TRUE(ListLogicalDrives(roots, kinds));
    EXPECT_EQ(Strings(roots), (Names{"/"}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kXKDriveFixed}));
}

}  // namespace
