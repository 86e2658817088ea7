#include "framework/io/h/XKTextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatFile.h"
#include "testsupport/K2GTestSupport.h"

namespace {

class XKTextFileTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    XKTextFileTest() : TempFolder("xktext") {}
    cJBRefPtr<cXKTextFile> Make(const std::string& rel) {
        return cJBRefPtr<cXKTextFile>(new cXKTextFile(P(rel).c_str()));
    }
    // Every line of a file, read through a closed text file (ReadLine opens it).
    std::vector<std::string> Lines(const std::string& rel) {
        auto file = Make(rel);
        std::vector<std::string> lines;
        cXKString line;
        while (file->ReadLine(line))
            lines.emplace_back(line.Data(), line.Length());
        return lines;
    }
};

using Lines_ = std::vector<std::string>;

TEST_F(XKTextFileTest, LineEndsInEveryCombination) {
    struct Case {
        std::string bytes;
        Lines_ lines;
    } cases[] = {
        {"a\r\r\nb", {"a", "", "b"}},
        {"x\r\ny\n", {"x", "y"}},
        {"x\n\ry", {"x", "y"}},
        {"x\n\ny", {"x", "", "y"}},
        {"x\r\ry\r", {"x", "", "y"}},
        {"\n", {""}},
        {"Z", {"Z"}},
        {"", {}},
        {"tab\there\r\n\r\n", {"tab\there", ""}},
    };
    for (const Case& c : cases) {
        Put("t.txt", c.bytes);
        EXPECT_EQ(Lines("t.txt"), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST_F(XKTextFileTest, ByteOrderMarksSelectSixteenBitLines) {
    Put("w.txt", std::string("\xFF\xFE" "A\0\r\0\n\0B\0\xE9\0", 12));
    auto file = Make("w.txt");
    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead));
    EXPECT_EQ(file->GetCharacterMode(), kJBTextFileWide);
    EXPECT_TRUE(file->HasByteOrderMark());
    EXPECT_EQ(file->GetPosition(), 2);
    cXKString line;
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "A");
    ASSERT_TRUE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "B?");
    EXPECT_FALSE(file->ReadLine(line));
    EXPECT_STREQ(line.CStr(), "");

    // The other byte order also selects 16-bit mode (units stay little-endian).
    Put("be.txt", std::string("\xFE\xFF" "C\0\r\0\r\0D\0", 10));
    EXPECT_EQ(Lines("be.txt"), (Lines_{"C", "", "D"}));

    // No mark: back to the start in 8-bit mode; one byte is never tested.
    for (const char* bytes : {"ab\n", "Q"}) {
        Put("n.txt", bytes);
        auto narrow = Make("n.txt");
        ASSERT_TRUE(narrow->Open(kJBFileAccessRead, kJBFileOpenExisting, 0));
        EXPECT_EQ(narrow->GetCharacterMode(), kJBTextFileNarrow);
        EXPECT_FALSE(narrow->HasByteOrderMark());
        EXPECT_EQ(narrow->GetPosition(), 0);
    }
}

TEST_F(XKTextFileTest, LongLinesAndChunkBoundariesReadWhole) {
    // Lines of many lengths, so that line ends fall on every position of the
    // 128-byte chunks and across the 4096-byte buffer.
    Lines_ expected;
    std::string bytes;
    const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
    for (int i = 0; i < 700; ++i) {
        std::string line(static_cast<size_t>((i * 37) % 300), static_cast<char>('a' + i % 26));
        expected.push_back(line);
        bytes += line;
        bytes += ends[i % 4];
    }
    bytes += std::string(300, 'z');
    expected.push_back(std::string(300, 'z'));
    Put("long.txt", bytes);
    EXPECT_EQ(Lines("long.txt"), expected);

    // Reading line by line stays in the buffer: about one system read per
    // 4096 bytes (a line end just before a refill costs one more), never one
    // per line.
    uint64_t before = plat::GetFileReadCallCount();
    Lines("long.txt");
    EXPECT_LE(plat::GetFileReadCallCount() - before, 2 * (bytes.size() / 4096) + 3);
}

TEST_F(XKTextFileTest, ReadLineIntoABufferCutsToItsLength) {
    Put("b.txt", "abcdef\nxy\n");
    auto file = Make("b.txt");
    char buffer[4];
    uint32_t length = 4;
    ASSERT_TRUE(file->ReadLine(buffer, length));
    EXPECT_EQ(std::string(buffer, length), "abcd");
    length = 4;
    ASSERT_TRUE(file->ReadLine(buffer, length));
    EXPECT_EQ(std::string(buffer, length), "xy");
    length = 4;
    EXPECT_FALSE(file->ReadLine(buffer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(Make("missing.txt")->ReadLine(buffer, length));
}

TEST_F(XKTextFileTest, WritesEndLinesInTheFileMode) {
    auto file = Make("out.txt");
    ASSERT_TRUE(file->Open(kJBFileAccessWrite, kJBFileCreateAlways, 0));
    EXPECT_TRUE(file->WriteLine("one", 3));
    cXKString two("two");
    EXPECT_TRUE(file->WriteLine(two));
    EXPECT_TRUE(file->Printf("%d-%s", 3, "three"));
    std::string exact(1024, 'k');
    EXPECT_TRUE(file->Printf("%s", exact.c_str()));
    std::string largest(65535, 'm');
    EXPECT_TRUE(file->Printf("%s", largest.c_str()));
    std::string tooLong(65536, 'n');
    EXPECT_FALSE(file->Printf("%s", tooLong.c_str()));
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(Get("out.txt"), "one\r\ntwo\r\n3-three\r\n" + exact + "\r\n" + largest + "\r\n");

    // A 16-bit file gets 16-bit line ends; the data bytes pass unchanged.
    Put("w.txt", std::string("\xFF\xFE" "A\0", 4));
    auto wide = Make("w.txt");
    ASSERT_TRUE(wide->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenExisting, 0));
    ASSERT_EQ(wide->GetCharacterMode(), kJBTextFileWide);
    ASSERT_EQ(wide->SeekToEnd(), 4);
    EXPECT_TRUE(wide->WriteLine("B\0", 2));
    EXPECT_TRUE(wide->Close());
    EXPECT_EQ(Get("w.txt"), std::string("\xFF\xFE" "A\0B\0\r\0\n\0", 10));

    // Printf reports a write that cannot happen.
    EXPECT_FALSE(Make("closed.txt")->Printf("x"));
}

}  // namespace
