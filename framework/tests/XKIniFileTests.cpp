#include "framework/io/h/XKIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBMemory.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

class XKIniFileTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    XKIniFileTest() : TempFolder("xkini") {}
    void Put(const std::string& bytes) const { TempFolder::Put("Settings.ini", bytes); }
    std::string Get() const { return TempFolder::Get("Settings.ini"); }
    std::string Value(cXKIniFile& ini, const char* section, const char* key) {
        cXKString out("<none>");
        ini.GetValue(section, key, out);
        return S(out);
    }
    const std::string mPath = P("Settings.ini");
};

TEST_F(XKIniFileTest, ReadingFollowsTheLineRules) {
    // Duplicate sections: the first one wins. The NUL reads as a blank.
    std::string bytes = "; comment\r\n[Main] x\r\n  KEY= value with blanks \t \r\n\r\n\r\nother\t=\tx\r\n;hidden = no\n";
    bytes += std::string("nul = a\0b\n", 10);
    bytes += "noequals\n[]\n[Second]\nkey = second\n[main]\nlate = no\n";
    Put(bytes);

    cXKIniFile ini(mPath.c_str());
    EXPECT_EQ(Value(ini, "main", "key"), "value with blanks");
    EXPECT_EQ(Value(ini, "MAIN", "Other"), "x");
    EXPECT_EQ(Value(ini, "main", "nul"), "a b");
    EXPECT_EQ(Value(ini, "main", "hidden"), "<none>");
    EXPECT_EQ(Value(ini, "main", ";hidden"), "<none>");
    EXPECT_EQ(Value(ini, "main", "late"), "<none>");
    EXPECT_EQ(Value(ini, "second", "key"), "second");
    EXPECT_EQ(Value(ini, "", "key"), "<none>");
    EXPECT_EQ(Value(ini, "main", ""), "<none>");
    EXPECT_EQ(Value(ini, "none", "key"), "<none>");
    EXPECT_TRUE(ini.HasSection("SECOND"));
    EXPECT_FALSE(ini.HasSection(""));

    std::vector<std::pair<std::string, std::string>> seen;
    auto collect = [](const char* k, const char* v, void* user) {
        static_cast<decltype(seen)*>(user)->emplace_back(k, v);
    };
    EXPECT_TRUE(ini.EnumSections(collect, &seen));
    EXPECT_EQ(seen, (decltype(seen){{"Main", ""}, {"Second", ""}}));
    seen.clear();
    EXPECT_TRUE(ini.EnumKeys("Main", collect, &seen));
    EXPECT_EQ(seen, (decltype(seen){{"KEY", "value with blanks"}, {"other", "x"}, {"nul", "a b"}}));
    EXPECT_FALSE(ini.EnumKeys("none", collect, &seen));

    cXKIniFile missing((P("none.ini")).c_str());
    EXPECT_EQ(Value(missing, "main", "key"), "<none>");
    EXPECT_FALSE(missing.HasSection("main"));
    EXPECT_FALSE(fs::exists(P("none.ini")));
}

TEST_F(XKIniFileTest, ReadLineJoinsChunksAndSkipsRunsOfLineEnds) {
    std::string longLine(100, 'x');
    std::string ends(90, '\n');
    Put(longLine + "\r\n" + ends + "[S]\r\nk=" + longLine);
    cXKIniFile ini(mPath.c_str());
    ASSERT_TRUE(ini.Open(false));
    cXKString line;
    ASSERT_TRUE(ini.ReadLine(line));
    EXPECT_EQ(S(line), longLine);
    ASSERT_TRUE(ini.ReadLine(line));
    EXPECT_EQ(S(line), "[S]");
    ASSERT_TRUE(ini.ReadLine(line));
    EXPECT_EQ(S(line), "k=" + longLine);
    EXPECT_FALSE(ini.ReadLine(line));
    EXPECT_EQ(Value(ini, "s", "k"), longLine);
}

TEST_F(XKIniFileTest, EditsKeepTheRestOfTheFileByteForByte) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // A new key lands directly before the next header, after blank lines.
        {"[A]\r\nx = 1\r\n\r\n[B]\r\ny = 2\r\n", "a", "new", "v",
         "[A]\r\nx = 1\r\n\r\nnew = v\r\n[B]\r\ny = 2\r\n"},
        // A changed key keeps its place; a shorter value shortens the file.
        {"[A]\r\nlong = abcdefgh\r\n; keep\r\nz = 3\r\n", "A", "LONG", "ab",
         "[A]\r\nLONG = ab\r\n; keep\r\nz = 3\r\n"},
        // A last line without a line end gets one, then a blank line.
        {"[A]\r\nx = 1", "B", "k", "v", "[A]\r\nx = 1\r\n\r\n[B]\r\nk = v\r\n"},
        {"[A]\r\nx = 1\r\n", "B", "k", "v", "[A]\r\nx = 1\r\n\r\n[B]\r\nk = v\r\n"},
        // At the end of the last section.
        {"[A]\r\nx = 1", "A", "k", "v", "[A]\r\nx = 1\r\nk = v\r\n"},
        {"[A]\n\n", "a", "k", "", "[A]\n\nk = \r\n"},
        // An empty file is not a missing one.
        {"", "S", "k", "v", "\r\n\r\n[S]\r\nk = v\r\n"},
    };
    for (const Case& c : cases) {
        Put(c.before);
        cXKIniFile ini(mPath.c_str());
        EXPECT_TRUE(ini.SetValue(c.section, c.key, c.value)) << c.before;
        EXPECT_EQ(Get(), c.after) << c.before;
        EXPECT_EQ(Value(ini, c.section, c.key), c.value);
    }
    // Nothing is left beside the file.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Settings.ini"}));
}

TEST_F(XKIniFileTest, WritesCreateTheFileAndStayReadableWhileKeptOpen) {
    cXKIniFile ini(mPath.c_str());
    EXPECT_TRUE(ini.SetValue("Video", "Width", "800"));
    EXPECT_EQ(Get(), "[Video]\r\nWidth = 800\r\n");
    EXPECT_EQ(Value(ini, "video", "width"), "800");
    EXPECT_TRUE(ini.GetFile()->IsOpen());  // kept open after a read
    EXPECT_TRUE(ini.SetInteger("Video", "Height", -600));
    EXPECT_TRUE(ini.SetValue("Video", "Width", "1024"));
    EXPECT_TRUE(ini.SetValue("Audio", "On", "1"));
    EXPECT_EQ(Get(), "[Video]\r\nWidth = 1024\r\nHeight = -600\r\n\r\n[Audio]\r\nOn = 1\r\n");
    int32_t height = 0;
    EXPECT_TRUE(ini.GetInteger("video", "height", height));
    EXPECT_EQ(height, -600);

    ini.SetKeepOpen(false);
    EXPECT_EQ(Value(ini, "audio", "on"), "1");
    EXPECT_FALSE(ini.GetFile()->IsOpen());

    EXPECT_FALSE(ini.SetValue("", "k", "v"));
    EXPECT_FALSE(ini.SetValue("s", "", "v"));
    EXPECT_FALSE(ini.SetValue("s", "k", "two\r\n[lines]"));
    EXPECT_FALSE(ini.SetValue("s\n", "k", "v"));
    EXPECT_FALSE(ini.SetInteger("", "k", 1));

    cXKIniFile nowhere((P("no/such/folder.ini")).c_str());
    EXPECT_FALSE(nowhere.SetValue("s", "k", "v"));

    // An edit keeps the file's permissions.
    chmod(mPath.c_str(), 0640);
    EXPECT_TRUE(ini.SetValue("Video", "Width", "1280"));
    struct stat st;
    ASSERT_EQ(stat(mPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A read-only file is not replaced behind its owner's back.
    std::string before = Get();
    chmod(mPath.c_str(), 0444);
    EXPECT_FALSE(ini.SetValue("Video", "Width", "1"));
    EXPECT_EQ(Get(), before);
}

TEST_F(XKIniFileTest, NumbersAndHexadecimalValues) {
    Put("[N]\nplain = 42\nsigned = -12abc\nwide = 4294967297\ntext = x\n"
        "hex = 0aFF\nbad = 0G\nodd = ABC\nempty =\n");
    cXKIniFile ini(mPath.c_str());
    struct IntCase {
        const char* key;
        bool ok;
        int32_t value;
    } ints[] = {{"plain", true, 42}, {"signed", true, -12}, {"wide", true, 1}, {"text", false, 7}, {"none", false, 7}};
    for (const IntCase& c : ints) {
        int32_t v = 7;
        EXPECT_EQ(ini.GetInteger("n", c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }

    uint8_t bytes[4] = {0, 0, 0, 0};
    EXPECT_EQ(ini.GetBinary("n", "hex", bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(ini.GetBinary("n", "hex", bytes, 4), 2u);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(ini.GetBinary("n", "bad", bytes, 4), 0u);
    EXPECT_EQ(ini.GetBinary("n", "odd", bytes, 4), 1u);
    EXPECT_EQ(bytes[0], 0xAB);

    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(ini.GetBinaryAlloc("n", "hex", block), 2u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[1], 0xFF);
    JBMemFree(block);
    EXPECT_EQ(ini.GetBinaryAlloc("n", "bad", block), 0u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(ini.GetBinaryAlloc("n", "empty", block), 0u);
    EXPECT_EQ(block, nullptr);

    const uint8_t data[] = {0x00, 0x7F, 0xAB};
    EXPECT_TRUE(ini.SetBinary("B", "blob", data, 3));
    EXPECT_EQ(Value(ini, "b", "blob"), "007FAB");
    EXPECT_FALSE(ini.SetBinary("B", "", data, 3));
}

TEST_F(XKIniFileTest, PathsAndSharedFiles) {
    Put("[A]\nk = first\n");
    std::string second = P("second.ini");
    std::ofstream(second) << "[A]\nk = second\n";

    cXKIniFile ini(mPath.c_str());
    EXPECT_EQ(Value(ini, "a", "k"), "first");
    ini.SetPath(cXKString(second));
    EXPECT_FALSE(ini.GetFile()->IsOpen());
    EXPECT_EQ(S(ini.GetPath()), second);
    EXPECT_EQ(Value(ini, "a", "k"), "second");

    cXKFile* shared = new cXKFile(mPath.c_str());
    shared->AddRef();
    {
        cXKIniFile onFile(shared);
        EXPECT_EQ(shared->GetRefCount(), 2u);
        EXPECT_EQ(S(onFile.GetPath()), mPath);
        EXPECT_EQ(Value(onFile, "a", "k"), "first");
        EXPECT_TRUE(onFile.SetFile(shared));
        EXPECT_TRUE(onFile.SetFile(nullptr));
        EXPECT_EQ(shared->GetRefCount(), 1u);
        EXPECT_NE(onFile.GetFile(), shared);
        EXPECT_EQ(Value(onFile, "a", "k"), "first");
    }
    shared->Release();
}

}  // namespace
