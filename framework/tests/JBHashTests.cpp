#include "framework/io/h/JBHash.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Bit-by-bit CRCs with no table, to check the tables against.
uint32_t SlowCRC(const std::string& text, int width, uint32_t poly, uint32_t init) {
    const uint32_t top = 1u << (width - 1);
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    uint32_t crc = init;
    for (unsigned char b : text) {
        crc ^= static_cast<uint32_t>(b) << (width - 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & top) ? ((crc << 1) ^ poly) & mask : (crc << 1) & mask;
    }
    return crc;
}

struct HashCase {
    const char* text;
    bool lowerCase;
    uint32_t crc24;
    uint32_t crc32;
};

TEST(JBHash, KnownValues) {
    const HashCase cases[] = {
        {"123456789", false, 0x21CF02u, 0x0376E6E7u},
        {"", false, 0xB704CEu, 0xFFFFFFFFu},
        {"", true, 0xB704CEu, 0xFFFFFFFFu},
        {"abc", false, 0xBA1C7Bu, 0x9B73448Cu},
        {"ABC", true, 0xBA1C7Bu, 0x9B73448Cu},
        {"ABC", false, 0xF13723u, SlowCRC("ABC", 32, 0x04C11DB7u, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HashCRC24(c.text, c.lowerCase), c.crc24);
        EXPECT_EQ(HashCRC32(c.text, c.lowerCase), c.crc32);
    }
    EXPECT_EQ(HashStringTimes33("abc"), 108966u);
    EXPECT_EQ(HashStringTimes33(""), 0u);
}

TEST(JBHash, TablesMatchBitwiseCRCOverEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (size_t len : {size_t{1}, size_t{2}, size_t{7}, all.size()}) {
        // Rotate so every byte value leads some text.
        for (size_t start = 0; start < all.size(); start += 17) {
            std::string s = (all.substr(start) + all).substr(0, len);
            EXPECT_EQ(HashCRC24(s.c_str(), false), SlowCRC(s, 24, 0x864CFBu, 0xB704CEu)) << start << "/" << len;
            EXPECT_EQ(HashCRC32(s.c_str(), false), SlowCRC(s, 32, 0x04C11DB7u, 0xFFFFFFFFu)) << start << "/" << len;
        }
    }
}

TEST(JBHash, LowerCaseFoldsAsciiCapitalsOnly) {
    // Only 'A'..'Z' fold: neighbours of the range and Latin-1 capitals do not.
    const char* unchanged[] = {"@", "[", "\xC9", "a\xC9z", "0_9"};
    for (const char* s : unchanged) {
        EXPECT_EQ(HashCRC24(s, true), HashCRC24(s, false)) << s;
        EXPECT_EQ(HashCRC32(s, true), HashCRC32(s, false)) << s;
    }
    EXPECT_EQ(HashCRC32("Sim/Objects/Chair", true), HashCRC32("sim/objects/chair", false));
    EXPECT_NE(HashCRC32("Sim/Objects/Chair", false), HashCRC32("sim/objects/chair", false));
}

TEST(JBHash, Times33TakesHighBytesAsNegative) {
    // 0xFF adds -1; 0x80 adds -128; arithmetic wraps at 32 bits.
    EXPECT_EQ(HashStringTimes33("\xFF"), 0xFFFFFFFFu);
    EXPECT_EQ(HashStringTimes33("a\x80"), 97u * 33u - 128u);
    std::string longText(64, 'z');
    uint32_t h = 0;
    for (char c : longText)
        h = h * 33u + static_cast<uint32_t>(c);
    EXPECT_EQ(HashStringTimes33(longText.c_str()), h);
}

TEST(JBHash, NameIdConvention) {
    EXPECT_EQ(HashCRC24("abc", true) | 0xFF000000u, 0xFFBA1C7Bu);
    EXPECT_EQ(HashCRC24("ABC", true) | 0x7F000000u, 0x7FBA1C7Bu);
}

TEST(JBHash, FirstUseFromManyThreadsAgrees) {
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = HashCRC32("123456789", false); });
    for (auto& t : threads)
        t.join();
    BuildCRCTables();
    for (uint32_t r : results)
        EXPECT_EQ(r, 0x0376E6E7u);
}

}  // namespace
