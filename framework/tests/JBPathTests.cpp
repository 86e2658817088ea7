#include "framework/io/h/JBPath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(JBPathText, SplitTakesTheExtensionOnlyFromTheLastComponent) {
    const SplitCase cases[] = {
        {"C:\\dir\\sub.d\\file.txt", "C:", "\\dir\\sub.d\\", "file", ".txt"},
        {"dir.x/name", "", "dir.x/", "name", ""},
        {"/usr/lib/x.so.1", "", "/usr/lib/", "x.so", ".1"},
        {"file.", "", "", "file", "."},
        {".bashrc", "", "", "", ".bashrc"},
        {"C:", "C:", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        char drive[kJBPathDriveBytes], dir[kJBPathPartBytes], name[kJBPathPartBytes], ext[kJBPathPartBytes];
        SplitPathParts(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;

        cXKString sd("?"), sn("?"), sx("?");
        cXKString path(c.path);
        SplitPath(path, nullptr, &sd, &sn, &sx);
        EXPECT_EQ(S(sd), c.dir);
        EXPECT_EQ(S(sn), c.name);
        EXPECT_EQ(S(sx), c.ext);
    }
    // A part longer than its buffer is cut, never overrun.
    std::string longName(400, 'n');
    char name[kJBPathPartBytes];
    SplitPathParts(("/x/" + longName).c_str(), nullptr, nullptr, name, nullptr);
    EXPECT_EQ(std::strlen(name), kJBPathPartBytes - 1);
    // The output may be the input.
    cXKString same("/a/b.c");
    SplitPath(same, nullptr, nullptr, &same, nullptr);
    EXPECT_EQ(S(same), "b");
}

TEST(JBPathText, MakeAndPartGetters) {
    char buffer[kJBPathBufferBytes];
    MakePathParts(buffer, "c", "dir", "name", "txt");
    EXPECT_STREQ(buffer, "c:dir\\name.txt");
    MakePathParts(buffer, nullptr, "a/", "b", ".c");
    EXPECT_STREQ(buffer, "a/b.c");
    MakePathParts(buffer, "", "", "n", nullptr);
    EXPECT_STREQ(buffer, "n");
    char small[6];
    MakePathParts(small, "C", "\\folder\\", "x", nullptr, sizeof small);
    EXPECT_STREQ(small, "C:\\fo");

    cXKString out, d("D"), dir("x"), n("y"), e("z");
    MakePath(out, &d, &dir, &n, &e);
    EXPECT_EQ(S(out), "D:x\\y.z");

    cXKString path("C:\\a\\b.txt");
    EXPECT_TRUE(GetPathDirectory(path, out));
    EXPECT_EQ(S(out), "C:\\a\\");
    EXPECT_TRUE(GetPathFileName(path, out, true));
    EXPECT_EQ(S(out), "b.txt");
    EXPECT_TRUE(GetPathFileName(path, out, false));
    EXPECT_EQ(S(out), "b");
    EXPECT_TRUE(GetPathExtension(path, out));
    EXPECT_EQ(S(out), ".txt");
    EXPECT_TRUE(GetDriveRoot(path, out));
    EXPECT_EQ(S(out), "C:\\");
    cXKString bare("/a/b");
    EXPECT_FALSE(GetDriveRoot(bare, out));
    EXPECT_FALSE(GetPathExtension(bare, out));
    cXKString name("name");
    EXPECT_FALSE(GetPathDirectory(name, out));
}

TEST(JBPathText, SplitComponentsFromTheEnd) {
    struct Case {
        const char* path;
        uint32_t slots;
        std::vector<std::string> expected;  // empty: failure
    } cases[] = {
        {"C:\\a\\b\\c\\", 10, {"c\\", "b\\", "a\\", "C:\\"}},
        {"C:\\a\\b\\c", 2, {"c\\", "C:\\a\\b\\"}},
        {"name", 3, {"name\\"}},
        {"/usr/x", 5, {"x\\", "usr/", "/"}},
        {"\\\\srv\\share", 5, {"share\\", "srv\\", "\\\\"}},
        {"a\\\\b", 5, {}},
        {"", 5, {}},
        {"x", 0, {}},
    };
    for (const Case& c : cases) {
        JBPathComponent slots[10];
        uint32_t count = c.slots;
        bool ok = SplitPathComponents(c.path, slots, count);
        EXPECT_EQ(ok, !c.expected.empty()) << c.path;
        ASSERT_EQ(count, c.expected.size()) << c.path;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(slots[i], c.expected[i]) << c.path;
    }
    JBPathComponent slots[4];
    uint32_t count = 4;
    std::string tooLong = "/x/" + std::string(255, 'y');
    EXPECT_FALSE(SplitPathComponents(tooLong.c_str(), slots, count));
    EXPECT_EQ(count, 0u);
    count = 4;
    std::string fits = "/x/" + std::string(254, 'y');
    EXPECT_TRUE(SplitPathComponents(fits.c_str(), slots, count));
}

TEST(JBPathText, ResolveFoldsDotsAndRefusesToClimbAboveARoot) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;  // null: failure
    } cases[] = {
        {"C:\\x\\y", "..\\b\\.\\c\\", "C:\\x\\b\\c\\"},
        {"C:\\", "..", nullptr},
        {"", "a\\..\\..", nullptr},
        {"/home/u", "../v/./w", "/home/v/w"},
        {"/", "..", nullptr},
        {"C:", "x", "C:\\x"},
        {"", "C:\\x\\..", "C:\\"},
        {"/a", ".", "/a"},
        {"", "/", "/"},
        {"base", "", "base"},
        {nullptr, "a/b/", "a/b\\"},
    };
    for (const Case& c : cases) {
        char out[kJBPathBufferBytes];
        char* r = ResolvePathAgainstBase(out, c.path, sizeof out, c.base);
        if (!c.expected) {
            EXPECT_EQ(r, nullptr) << c.base << " + " << c.path;
            continue;
        }
        ASSERT_EQ(r, out) << c.base << " + " << c.path;
        EXPECT_STREQ(out, c.expected) << c.base << " + " << c.path;
    }
    EXPECT_EQ(ResolvePathAgainstBase(nullptr, nullptr, 0, ""), nullptr);
    char tiny[4];
    EXPECT_EQ(ResolvePathAgainstBase(tiny, "abcd", sizeof tiny, ""), nullptr);
    EXPECT_EQ(ResolvePathAgainstBase(tiny, "abc", sizeof tiny, ""), tiny);
    char* block = ResolvePathAgainstBase(nullptr, "q/./r", 0, "/p");
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "/p\\q/r");
    JBMemFree(block);

    std::string longPath(kJBMaxPathLength + 1, 'a');
    EXPECT_EQ(ResolvePathAgainstBase(nullptr, longPath.c_str(), 0, ""), nullptr);
    EXPECT_EQ(ResolvePathAgainstBase(nullptr, "b", 0, longPath.c_str()), nullptr);
}

TEST(JBPathText, FullPathsAndAbsoluteCleanPaths) {
    char out[kJBPathBufferBytes];
    EXPECT_STREQ(GetFullPathText(out, "/a/b/../c", sizeof out), "/a/c");
    EXPECT_STREQ(GetFullPathText(out, "\\\\srv\\share\\..\\x", sizeof out), "\\\\srv\\x");
    EXPECT_STREQ(GetFullPathText(out, "c:\\x\\.\\y", sizeof out), "C:\\x\\y");
    EXPECT_EQ(GetFullPathText(out, "d:relative", sizeof out), nullptr);
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(std::string(GetFullPathText(out, "sub/./f.txt", sizeof out)), cwd + "\\sub/f.txt");

    cXKString result;
    cXKString clean("/a/b");
    EXPECT_TRUE(MakeAbsolutePath(result, clean, nullptr));
    EXPECT_EQ(S(result), "/a/b");
    cXKString dotted("/a/./b/../c");
    EXPECT_TRUE(MakeAbsolutePath(result, dotted, nullptr));
    EXPECT_EQ(S(result), "/a/c");
    cXKString relative("x/y"), base("/base");
    EXPECT_TRUE(MakeAbsolutePath(result, relative, &base));
    EXPECT_EQ(S(result), "/base\\x/y");
    cXKString empty;
    EXPECT_TRUE(MakeAbsolutePath(result, relative, &empty));
    EXPECT_EQ(S(result), cwd + "\\x/y");
    EXPECT_TRUE(ResolvePathToString(result, relative, nullptr));
    EXPECT_EQ(S(result), "x/y");

    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {"C:\\x", true},         {"c:/x", true},          {"\\\\srv\\x", true},
        {"/home/u/.config/x", true}, {"/.hidden", true},  {"/", true},
        {"/a/./b", false},       {"/a/../b", false},      {"/a/..", false},
        {"C:\\x\\.", false},     {"rel/x", false},        {"C:x", false},
        {"", false},             {"./x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteCleanPath(c.path), c.expected) << c.path;
        EXPECT_EQ(IsAbsoluteCleanPath(cXKString(c.path)), c.expected) << c.path;
    }
    EXPECT_FALSE(IsAbsoluteCleanPath(static_cast<const char*>(nullptr)));
}

TEST(JBPathText, NameCharactersPrefixesAndWildcards) {
    std::string refused;
    for (int c = 0; c < 256; ++c)
        if (!IsValidFileNameChar(static_cast<char>(c)))
            refused += static_cast<char>(c);
    EXPECT_EQ(refused, "\"*/:<>?\\|");

    struct Prefix {
        const char* prefix;
        const char* path;
        bool expected;
    } prefixes[] = {
        {"C:/Data", "c:\\data\\x", true},    {"C:\\Data", "C:\\Database", false},
        {"C:\\Data\\", "C:\\Database", false}, {"C:\\Data", "c:/DATA", true},
        {"C:\\Data\\", "c:/data", false},    {"", "anything", true},
        {"/home/", "/home/u", true},         {"/home", "/homes", false},
    };
    for (const Prefix& p : prefixes)
        EXPECT_EQ(PathStartsWith(p.prefix, p.path), p.expected) << p.prefix << " / " << p.path;
    EXPECT_TRUE(PathStartsWith(cXKString("a\\b"), cXKString("A/B/c")));

    struct Wild {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
    } wilds[] = {
        {"readme.txt", "*.t?t", true, true},  {"readme.txt", "*.TXT", true, false},
        {"readme.txt", "*.TXT", false, true}, {"abc", "a*", true, true},
        {"abc", "*", true, true},             {"", "*", true, true},
        {"abc", "a?", true, false},           {"a.b.c", "*.c", true, true},
        {"abc", "", true, false},             {"", "", true, true},
        {"mississippi", "m*ss*pi", true, true}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", true, false},
    };
    for (const Wild& w : wilds) {
        EXPECT_EQ(WildcardMatchMaybeNoCase(w.text, w.pattern, w.caseSensitive), w.expected)
            << w.text << " ~ " << w.pattern;
        EXPECT_EQ(WildcardMatchMaybeNoCase(cXKString(w.text), cXKString(w.pattern), w.caseSensitive), w.expected);
        if (w.caseSensitive) {
            EXPECT_EQ(WildcardMatch(w.text, w.pattern), w.expected);
        }
    }
}

TEST(JBPathText, DirectoryPathsAndByteTruncation) {
    cXKString s;
    MakeDirectoryPath(s, '/');
    EXPECT_EQ(S(s), "/");
    s.SetCStr("a\\b/c");
    MakeDirectoryPath(s, '\\');
    EXPECT_EQ(S(s), "a\\b\\c\\");
    s.SetCStr("x\\");
    MakeDirectoryPath(s, '/');
    EXPECT_EQ(S(s), "x/");

    struct Case {
        const char* text;
        uint32_t max;
        const char* expected;
    } cases[] = {
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xE2\x82\xAC", 0, ""},
        {"plain", 4, "plai"},
    };
    for (const Case& c : cases) {
        cXKString t(c.text);
        TruncateTextBytes(t, c.max);
        EXPECT_EQ(S(t), c.expected);
    }
}

// ---- The file system ---------------------------------------------------------

class JBPathFiles : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    JBPathFiles() : TempFolder("jbpath") {}
    cXKString X(const std::string& rel) const { return cXKString(P(rel)); }
};

TEST_F(JBPathFiles, ExistSizeDeleteMoveAndCopy) {
    Put("a.txt", "12345");
    Put("b.txt", "xy");
    EXPECT_TRUE(PathExists(X("a.txt")));
    EXPECT_TRUE(PathExists(cXKString(Path() + "\\A.TXT")));  // found without case
    EXPECT_FALSE(PathExists(X("none")));
    EXPECT_EQ(GetFileSizeByPath(X("a.txt")), 5);
    EXPECT_EQ(GetFileSizeByPath(X("b*")), 2);
    EXPECT_EQ(GetFileSizeByPath(X("none")), -1);

    EXPECT_FALSE(MoveFilePath(X("a.txt"), X("b.txt")));  // never replaces
    EXPECT_EQ(Get("b.txt"), "xy");
    EXPECT_TRUE(MoveFilePath(X("a.txt"), X("c.txt")));
    EXPECT_FALSE(fs::exists(P("a.txt")));

    EXPECT_FALSE(CopyFilePath(X("c.txt"), X("b.txt"), false));
    EXPECT_EQ(Get("b.txt"), "xy");
    EXPECT_TRUE(CopyFilePath(X("c.txt"), X("b.txt"), true));
    EXPECT_EQ(Get("b.txt"), "12345");

    EXPECT_TRUE(DeleteFilePath(X("b.txt")));
    EXPECT_FALSE(DeleteFilePath(X("b.txt")));
}

TEST_F(JBPathFiles, AttributeTestsAndChanges) {
    Put("f", "");
    Put(".hidden", "");
    fs::create_directory(P("d"));

    EXPECT_TRUE(PathMatchesAttributes(X("f"), kJBPathWritable | kJBPathArchive));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathDirectory));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathReadOnly));
    EXPECT_TRUE(PathMatchesAttributes(X("d"), kJBPathDirectory));
    EXPECT_TRUE(PathMatchesAttributes(X(".hidden"), kJBPathHidden));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathHidden));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathShortcut));
    EXPECT_TRUE(PathMatchesAttributes(X("f"), kJBPathShortcut | kJBPathNoShortcutCheck));
    EXPECT_FALSE(PathMatchesAttributes(X("missing"), 0));

    EXPECT_TRUE(FileAttributeOp(X("f"), kJBPathWritable, false));
    EXPECT_TRUE(PathMatchesAttributes(X("f"), kJBPathReadOnly));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathWritable));
    EXPECT_TRUE(FileAttributeOp(X("f"), kJBPathReadOnly, false));
    EXPECT_TRUE(PathMatchesAttributes(X("f"), kJBPathWritable));
    EXPECT_TRUE(FileAttributeOp(X("f"), kJBPathReadOnly, true));
    EXPECT_FALSE(PathMatchesAttributes(X("f"), kJBPathWritable));
    EXPECT_TRUE(FileAttributeOp(X("f"), kJBPathWritable, true));
    EXPECT_TRUE(FileAttributeOp(X("f"), kJBPathArchive, true));  // already set: nothing to do
    EXPECT_FALSE(FileAttributeOp(X("f"), kJBPathDirectory, true));
    EXPECT_FALSE(FileAttributeOp(X("f"), kJBPathShortcut, false));
    EXPECT_FALSE(FileAttributeOp(X("missing"), kJBPathWritable, true));
}

TEST_F(JBPathFiles, TruncateTimesAndWriteTests) {
    EXPECT_TRUE(TruncateFileByPath(X("new"), false));
    EXPECT_TRUE(fs::exists(P("new")));
    Put("full", "abc");
    EXPECT_TRUE(TruncateFileByPath(X("full"), false));
    EXPECT_EQ(Get("full"), "abc");
    EXPECT_TRUE(TruncateFileByPath(X("full"), true));
    EXPECT_EQ(Get("full"), "");
    EXPECT_FALSE(TruncateFileByPath(X("no/dir"), false));

    EXPECT_TRUE(SetFileTimeByPath(X("full"), kJBFileTimeModification, 1000000000));
    EXPECT_TRUE(SetFileTimeByPath(X("full"), kJBFileTimeAccess, 1100000000));
    EXPECT_EQ(GetFileTimeByPath(X("full"), kJBFileTimeModification), 1000000000);
    EXPECT_EQ(GetFileTimeByPath(X("full"), kJBFileTimeAccess), 1100000000);
    EXPECT_GT(GetFileTimeByPath(X("full"), kJBFileTimeCreation), 0);
    EXPECT_EQ(GetFileTimeByPath(X("full"), 4), 0);
    EXPECT_FALSE(SetFileTimeByPath(X("full"), kJBFileTimeCreation, 5));
    EXPECT_EQ(GetFileTimeByPath(X("missing"), kJBFileTimeModification), 0);

    EXPECT_TRUE(CanWriteFile(X("full")));
    EXPECT_TRUE(CanWriteFile(X("probe")));
    EXPECT_FALSE(fs::exists(P("probe")));  // created and removed again
    EXPECT_FALSE(CanWriteFile(X("no/dir/probe")));
    chmod(P("full").c_str(), 0444);
    EXPECT_FALSE(CanWriteFile(X("full")));
}

TEST_F(JBPathFiles, TemporaryNamesCountDownFromTheTime) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(1234567890);
    cXKString dir(Path() + "/");
    cXKString prefix;
    ASSERT_TRUE(MakeTempFilePathIn(dir, prefix, nullptr));
    EXPECT_EQ(S(prefix), Path() + "/XK_1234567890.tmp");
    EXPECT_TRUE(fs::exists(S(prefix)));
    EXPECT_EQ(fs::file_size(S(prefix)), 0u);

    cXKString again, ext(".dat");
    ASSERT_TRUE(MakeTempFilePathIn(dir, again, nullptr));
    EXPECT_EQ(S(again), Path() + "/XK_1234567889.tmp");
    cXKString named("save");
    ASSERT_TRUE(MakeTempFilePathIn(dir, named, &ext));
    EXPECT_EQ(S(named), Path() + "/save1234567890.dat");

    cXKString missing(Path() + "/nowhere/"), p;
    EXPECT_FALSE(MakeTempFilePathIn(missing, p, nullptr));

    // The temporary folder comes from the environment.
    cXKString temp, fromTemp;
    {
        k2gtest::ScopedEnv env;
        env.Set("TMPDIR", Path().c_str());
        EXPECT_TRUE(GetTempDirectory(temp));
        EXPECT_TRUE(MakeTempFilePath(fromTemp, nullptr));
    }
    EXPECT_EQ(S(temp), Path() + "/");
    EXPECT_EQ(S(fromTemp), Path() + "/XK_1234567888.tmp");
}

TEST_F(JBPathFiles, ShortcutsVolumesAndFreeSpace) {
    char out[8] = "keep";
    EXPECT_EQ(ResolveShortcut("a.txt", out, sizeof out), 0);
    EXPECT_EQ(ResolveShortcut("Game.LNK", out, sizeof out), -1);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(ResolveShortcut(nullptr, nullptr, 0), 0);
    char16_t wide[4] = {};
    EXPECT_FALSE(ResolveShortcutWide(u"x.lnk", wide, 4));

    cXKString label;
    EXPECT_FALSE(GetVolumeLabel(X(""), label));
    EXPECT_GT(GetDiskFreeSpaceByPath(X("not/yet/made.txt")), 0u);
    EXPECT_GT(GetDiskFreeSpaceByPath(cXKString("C:\\")), 0u);
}

}  // namespace
