#include "platform/h/PlatCodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Decode(unsigned codePage, const std::string& bytes, bool* ok = nullptr) {
    char16_t out[64];
    std::size_t produced = 99;
    const bool done = plat::CodePageToUtf16(codePage, bytes.data(), bytes.size(), out, 64, produced);
    if (ok)
        *ok = done;
    return std::u16string(out, produced);
}

std::string Encode(unsigned codePage, const std::u16string& text, bool* ok = nullptr) {
    char out[64];
    std::size_t produced = 99;
    const bool done = plat::Utf16ToCodePage(codePage, text.data(), text.size(), out, 64, produced);
    if (ok)
        *ok = done;
    return std::string(out, produced);
}

class PlatCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plat::IsCodePageAvailable(1252) || !plat::IsCodePageAvailable(932))
            GTEST_SKIP() << "the C library's converters are not installed";
    }
};

TEST_F(PlatCodePage, RoundTripsSingleAndDoubleByteText) {
    EXPECT_EQ(Decode(1252, "\x80 caf\xE9"), u"\u20AC caf\u00E9");
    EXPECT_EQ(Encode(1252, u"\u20AC caf\u00E9"), "\x80 caf\xE9");
    EXPECT_EQ(Decode(932, "\x93\xFA\x96\x7B" "A"), u"\u65E5\u672CA");
    EXPECT_EQ(Encode(932, u"\u65E5\u672CA"), "\x93\xFA\x96\x7B" "A");
    EXPECT_EQ(Decode(936, "\xD6\xD0"), u"\u4E2D");
    EXPECT_EQ(Decode(949, "\xC7\xD1"), u"\uD55C");
    EXPECT_EQ(Decode(950, "\xA4\xA4"), u"\u4E2D");
}

TEST_F(PlatCodePage, CharactersTheCodePageLacksBecomeOneBlankEach) {
    // A surrogate pair is one character: one blank, not two.
    EXPECT_EQ(Encode(1252, u"a\u4E2Db\U0001F600c"), "a b c");
    // Lone surrogates, including a high one cut off by the end.
    EXPECT_EQ(Encode(1252, u"x\xDC00y\xD800"), "x y ");
}

TEST_F(PlatCodePage, UndecodableBytesBecomeReplacementCharacters) {
    // 0xFF is no character in code page 932; 0x93 alone is a cut character.
    EXPECT_EQ(Decode(932, "A\xFF" "B\x93"), u"A\uFFFDB\uFFFD");
}

TEST_F(PlatCodePage, StatefulCodePageEndsInItsInitialState) {
    if (!plat::IsCodePageAvailable(50220))
        GTEST_SKIP();
    const std::string bytes = Encode(50220, u"\u65E5");
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1B(B");
    EXPECT_EQ(Decode(50220, bytes), u"\u65E5");
}

TEST_F(PlatCodePage, FailsWithoutOutputWhenTooSmallOrUnknown) {
    char16_t wide[2];
    char narrow[2];
    std::size_t produced = 99;
    EXPECT_FALSE(plat::CodePageToUtf16(1252, "abc", 3, wide, 2, produced));
    EXPECT_EQ(produced, 0u);
    produced = 99;
    EXPECT_FALSE(plat::Utf16ToCodePage(932, u"\u65E5\u672C", 2, narrow, 2, produced));
    EXPECT_EQ(produced, 0u);
    EXPECT_FALSE(plat::IsCodePageAvailable(12345));
    produced = 99;
    EXPECT_FALSE(plat::CodePageToUtf16(12345, "abc", 3, wide, 2, produced));
    EXPECT_EQ(produced, 0u);
}

}  // namespace
