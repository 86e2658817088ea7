#include "framework/io/h/JBRefPack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(std::size_t n, uint32_t seed) {
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

Bytes TextBytes(std::size_t n) {
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ",
                                  "lazy ", "dog ", "and ", "then ", "sleeps.\n"};
    Bytes out;
    uint32_t x = 7;
    while (out.size() < n) {
        x = x * 1664525u + 1013904223u;
        const char* w = words[(x >> 16) % 11];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

Bytes CompressBlock(const Bytes& data, uint32_t option) {
    cXKRefPackCodec codec;
    Bytes out(codec.GetMaxCompressedSize(static_cast<uint32_t>(data.size())));
    const uint32_t n =
        RefPackCompressBlock(data.data(), static_cast<uint32_t>(data.size()), out.data(), option);
    out.resize(n);
    return out;
}

// Decodes into a buffer of exactly the header's size, so ASan sees any
// write past it.
bool DecodeExact(const Bytes& block, Bytes& out, uint32_t* consumed = nullptr) {
    const uint32_t length = static_cast<uint32_t>(block.size());
    const uint32_t size = RefPackDecompressedSize(block.data(), length);
    out.assign(size, 0xEE);
    const int32_t r = RefPackDecompress(block.data(), length, consumed, out.data(), size);
    return r == static_cast<int32_t>(size);
}

TEST(JBRefPack, SmallInputsEncodeAsDocumented) {
    EXPECT_EQ(CompressBlock({}, 0), (Bytes{0x10, 0xFB, 0, 0, 0, 0xFC}));
    EXPECT_EQ(CompressBlock({'a', 'a', 'a', 'a', 'a'}, 0),
              (Bytes{0x10, 0xFB, 0, 0, 5, 0x05, 0x00, 'a', 0xFC}));
    // Too short to match: the end code carries the last three literals.
    EXPECT_EQ(CompressBlock({'x', 'y', 'z'}, 0), (Bytes{0x10, 0xFB, 0, 0, 3, 0xFF, 'x', 'y', 'z'}));
    // Seven unmatched bytes: a run of four, then three on the end code.
    EXPECT_EQ(CompressBlock({1, 2, 3, 4, 5, 6, 7}, 1),
              (Bytes{0x10, 0xFB, 0, 0, 7, 0xE0, 1, 2, 3, 4, 0xFF, 5, 6, 7}));
}

TEST(JBRefPack, DecodesEveryCodeForm) {
    // Hand-assembled: a literal run, a 2-byte, a 3-byte and a 4-byte code
    // (each with its own literals) and an end code with three literals.
    const Bytes block = {0x10, 0xFB, 0, 0, 22,
                         0xE0, 'a', 'b', 'c', 'd',       // abcd
                         0x00, 0x03,                     // copy 3 from 4 back: abc
                         0x80, 0x40, 0x06, 'x',          // x, copy 4 from 7 back: bcda
                         0xC2, 0x00, 0x0B, 0x00, 'y', 'z',  // yz, copy 5 from 12 back: cdabc
                         0xFF, '1', '2', '3'};
    Bytes out;
    uint32_t consumed = 0;
    ASSERT_TRUE(DecodeExact(block, out, &consumed));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcxbcdayzcdabc123");
    EXPECT_EQ(consumed, block.size());

    // The long header reads past three bytes of compressed size.
    Bytes longForm = {0x11, 0xFB, 0x12, 0x34, 0x56};
    longForm.insert(longForm.end(), block.begin() + 2, block.end());
    ASSERT_TRUE(DecodeExact(longForm, out, &consumed));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcxbcdayzcdabc123");
    EXPECT_EQ(consumed, longForm.size());

    // An offset of 1 repeats the last byte through an overlapping copy.
    ASSERT_TRUE(DecodeExact({0x10, 0xFB, 0, 0, 11, 0x1D, 0x00, 'q', 0xFC}, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "qqqqqqqqqqq");
}

TEST(JBRefPack, MalformedBlocksFailWithoutTouchingOutsideBytes) {
    struct Case {
        const char* what;
        Bytes block;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"empty", {}, 16},
        {"magic only", {0x10, 0xFB}, 16},
        {"long header cut", {0x11, 0xFB, 0, 0, 0, 0}, 16},
        {"no end code", {0x10, 0xFB, 0, 0, 2, 0xE0, 'a', 'b', 'c', 'd'}, 16},
        {"literals past the input", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b'}, 16},
        {"code cut", {0x10, 0xFB, 0, 0, 9, 0xC0, 0x00}, 16},
        {"copy before start", {0x10, 0xFB, 0, 0, 4, 0x01, 0x01, 'a', 0xFC}, 16},
        {"one byte too small", {0x10, 0xFB, 0, 0, 5, 0x05, 0x00, 'a', 0xFC}, 4},
        {"end literals do not fit", {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}, 2},
        {"shorter than header says", {0x10, 0xFB, 0, 0, 9, 0x05, 0x00, 'a', 0xFC}, 16},
        {"longer than header says", {0x10, 0xFB, 0, 0, 2, 0x05, 0x00, 'a', 0xFC}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.capacity + 8, 0xEE);
        uint32_t consumed = 12345;
        EXPECT_EQ(RefPackDecompress(c.block.data(), static_cast<uint32_t>(c.block.size()),
                                    &consumed, out.data(), c.capacity),
                  -1);
        EXPECT_EQ(consumed, 12345u);
        for (std::size_t i = c.capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE);
    }
    // The sized form takes its room from the header and answers 0 for null.
    EXPECT_EQ(RefPackDecompressSized(nullptr, 10, nullptr), 0);
    const Bytes ok = {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'};
    char three[3];
    EXPECT_EQ(RefPackDecompressSized(ok.data(), static_cast<uint32_t>(ok.size()), three), 3);
    EXPECT_EQ(std::string(three, 3), "abc");
    EXPECT_EQ(RefPackDecompressSized(ok.data(), 8, three), -1);
}

TEST(JBRefPack, RoundTripsInBothModes) {
    Bytes runs(5000, 'r');  // matches longer than the longest code
    runs.insert(runs.end(), 3, 's');
    Bytes mixed = TextBytes(40000);
    const Bytes noise = RandomBytes(30000, 3);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Bytes text = TextBytes(100000);
    struct Case {
        const char* what;
        Bytes data;
        double maxRatio;  // compressed / original, thorough mode
    };
    const Case cases[] = {
        {"one byte", {42}, 7.0},
        {"four bytes", {1, 2, 1, 2}, 3.0},
        {"runs", runs, 0.02},
        {"text", text, 0.35},
        {"random", RandomBytes(70000, 1), 1.02},
        {"text then random", mixed, 0.75},
    };
    for (const Case& c : cases) {
        for (uint32_t option : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.what) + (option ? " fast" : " thorough"));
            const Bytes block = CompressBlock(c.data, option);
            ASSERT_GT(block.size(), 5u);
            EXPECT_EQ(RefPackIsCompressed(block.data(), 2), kRefPackCompressed);
            EXPECT_EQ(RefPackDecompressedSize(block.data(), 5), c.data.size());
            Bytes out;
            uint32_t consumed = 0;
            ASSERT_TRUE(DecodeExact(block, out, &consumed));
            EXPECT_EQ(consumed, block.size());
            EXPECT_TRUE(out == c.data);
            if (option == 0) {
                EXPECT_LE(static_cast<double>(block.size()), c.maxRatio * c.data.size() + 6);
            }
        }
    }
}

// Inputs of four kinds (text, noise, records, runs) made by a fixed
// generator.
Bytes Generated(int kind, uint32_t n) {
    Bytes v(n);
    uint32_t x = 7 + kind;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 16;
    };
    static const char* words[] = {"the ", "kyn ", "walks ", "to ", "kitchen ", "and ", "cooks ", "a ", "meal.\n"};
    std::size_t i = 0;
    while (i < n) {
        if (kind == 0) {
            for (const char* p = words[next() % 9]; *p && i < n; ++p)
                v[i++] = static_cast<uint8_t>(*p);
        } else if (kind == 1) {
            v[i++] = static_cast<uint8_t>(next() >> 8);
        } else if (kind == 2) {
            const uint32_t record[4] = {static_cast<uint32_t>(i), next() % 7, 0x3F800000u, next() & 3};
            for (int k = 0; k < 16 && i < n; ++k)
                v[i++] = reinterpret_cast<const uint8_t*>(record)[k];
        } else {
            const uint8_t b = static_cast<uint8_t>((i / 3000) & 1 ? 'a' : (next() % 4));
            v[i++] = b;
        }
    }
    return v;
}

// The bytes the encoders write are part of the format's contract with the
// packages already written: a faster encoder must write exactly the same
// codes. Short inputs (a head table sized to them), long ones and inputs
// longer than the window, in both modes.
TEST(JBRefPack, EncodersWriteTheSameBytesAsEver) {
    const struct {
        int kind;
        uint32_t size;
        uint32_t option;
        uint32_t packed;
        uint64_t hash;  // FNV-1a of the block
    } cases[] = {
        {0, 257, 0, 116, 0x96d8f7433873ca20ull},    {0, 257, 1, 124, 0xc2acad3f7a38ca92ull},
        {0, 5000, 0, 1154, 0x9f7ada28e98e883full},  {0, 5000, 1, 1334, 0x5b892fe449bdb71bull},
        {1, 1000, 0, 1015, 0xcfffba41468c8f77ull},  {2, 70000, 0, 21384, 0x50a8494266ac1c24ull},
        {2, 70000, 1, 22365, 0xeec2957838e5bbffull}, {3, 300000, 0, 65019, 0xbba22d0a00cf8bc9ull},
        {3, 300000, 1, 78944, 0x78e202e6a58e5126ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.size << " " << c.option);
        const Bytes block = CompressBlock(Generated(c.kind, c.size), c.option);
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t b : block) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
        EXPECT_EQ(block.size(), c.packed);
        EXPECT_EQ(hash, c.hash);
    }
}

TEST(JBRefPack, FastModeTradesRatioForSpeed) {
    // Repeats of a phrase at a distance that only the positions inside an
    // earlier match can offer.
    const Bytes text = TextBytes(200000);
    const Bytes thorough = CompressBlock(text, 0);
    const Bytes fast = CompressBlock(text, 1);
    EXPECT_LT(thorough.size(), fast.size());
}

TEST(JBRefPack, WindowReachesBack131071Bytes) {
    // A random chunk repeated at a chosen distance: only the distance inside
    // the window makes it a match.
    const Bytes chunk = RandomBytes(2000, 9);
    auto build = [&](uint32_t distance) {
        Bytes data = chunk;
        const Bytes filler = RandomBytes(distance - chunk.size(), 10);
        data.insert(data.end(), filler.begin(), filler.end());
        data.insert(data.end(), chunk.begin(), chunk.end());
        return data;
    };
    const Bytes inReach = build(0x1FFFF);
    const Bytes outOfReach = build(0x20000);
    const Bytes a = CompressBlock(inReach, 0);
    const Bytes b = CompressBlock(outOfReach, 0);
    EXPECT_LT(a.size() + 1900, b.size());
    Bytes out;
    ASSERT_TRUE(DecodeExact(a, out));
    EXPECT_TRUE(out == inReach);
    ASSERT_TRUE(DecodeExact(b, out));
    EXPECT_TRUE(out == outOfReach);
}

TEST(JBRefPack, BigEndianHelpersAndSizeQueries) {
    uint8_t buffer[8] = {};
    EXPECT_EQ(WriteBigEndian(buffer, 0x12345678, 4), buffer + 4);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[3], 0x78);
    EXPECT_EQ(ReadBigEndian(buffer, 3), 0x123456u);
    EXPECT_EQ(WriteBigEndian(buffer, 0xABCDEF, 3), buffer + 3);
    EXPECT_EQ(ReadBigEndian(buffer, 3), 0xABCDEFu);

    const uint8_t shortForm[] = {0x10, 0xFB, 0x01, 0x02, 0x03};
    const uint8_t longForm[] = {0x11, 0xFB, 0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
    const uint8_t other[] = {0x10, 0xFA, 0, 0, 0};
    EXPECT_EQ(RefPackDecompressedSize(shortForm, 5), 0x010203u);
    EXPECT_EQ(RefPackDecompressedSize(longForm, 8), 0x010203u);
    EXPECT_EQ(RefPackDecompressedSize(longForm, 7), 0u);
    EXPECT_EQ(RefPackIsCompressed(longForm, 8), kRefPackCompressed);
    EXPECT_EQ(RefPackIsCompressed(other, 5), 0);
    EXPECT_EQ(RefPackIsCompressed(shortForm, 1), 0);
    // The encoder refuses what the 3-byte size cannot carry.
    uint8_t out[16];
    EXPECT_EQ(RefPackCompressBlock(shortForm, kRefPackMaxLength + 1, out, 0), 0u);
}

TEST(JBRefPackCodec, RecordsRoundTripThroughTheInterface) {
    cIJBUnknown* object = CreateRefPackCodec();
    cIJBCodec* codec = nullptr;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBCodec, reinterpret_cast<void**>(&codec)));
    void* unknown = nullptr;
    ASSERT_TRUE(codec->QueryInterface(kJBIID_cIJBUnknown, &unknown));
    EXPECT_FALSE(codec->QueryInterface(0x12345678, &unknown));
    EXPECT_EQ(codec->Release(), 1u);

    EXPECT_EQ(codec->GetMaxCompressedSize(1000), 2524u);
    EXPECT_EQ(codec->GetMaxCompressedSize(0xFFFFFFFFu), 0xFFFFFFFFu);
    cXKString version;
    EXPECT_TRUE(codec->GetVersion(version));
    EXPECT_STREQ(version.CStr(), "0.90");

    const Bytes data = TextBytes(5000);
    Bytes record(codec->GetMaxCompressedSize(5000));
    uint32_t size = 0;
    ASSERT_TRUE(codec->Compress(data.data(), 5000, record.data(), &size));
    record.resize(size);
    EXPECT_EQ(record[0] | (record[1] << 8) | (record[2] << 16) | (record[3] << 24),
              static_cast<int>(size));
    EXPECT_EQ(record[4], 0x10);
    EXPECT_EQ(record[5], 0xFB);
    EXPECT_EQ(codec->GetCompressedSize(record.data(), size), size);
    EXPECT_EQ(codec->GetCompressedSize(record.data(), 3), 0u);
    EXPECT_EQ(codec->GetDecompressedSize(record.data(), size), 5000u);
    EXPECT_EQ(codec->GetDecompressedSize(record.data(), 8), 0u);

    Bytes out(5000);
    uint32_t produced = 0;
    ASSERT_TRUE(codec->Decompress(record.data(), size, out.data(), 5000, &produced));
    EXPECT_EQ(produced, 5000u);
    EXPECT_TRUE(out == data);
    EXPECT_FALSE(codec->Decompress(record.data(), size, out.data(), 4999, &produced));
    EXPECT_EQ(produced, 0u);
    EXPECT_FALSE(codec->Decompress(record.data(), size - 1, out.data(), 5000, &produced));
    EXPECT_FALSE(codec->Decompress(record.data(), 3, out.data(), 5000, &produced));
    EXPECT_FALSE(codec->Compress(data.data(), 10, nullptr, &size));
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(codec->Release(), 0u);
}

TEST(JBRefPackCodec, CanDecompressChecksHeaderAndSizes) {
    struct Case {
        const char* what;
        Bytes record;
        bool expected;
    };
    const Case cases[] = {
        {"short header", {10, 0, 0, 0, 0x10, 0xFB, 0, 0, 1}, true},
        {"long header", {13, 0, 0, 0, 0x11, 0xFB, 0, 0, 9, 0, 0, 1}, true},
        {"six bytes", {6, 0, 0, 0, 0x10, 0xFB}, false},
        {"size cut", {7, 0, 0, 0, 0x10, 0xFB, 0}, false},
        {"wrong magic", {10, 0, 0, 0, 0x10, 0xFC, 0, 0, 1}, false},
        {"16 MiB", {10, 0, 0, 0, 0x10, 0xFB, 0xFF, 0xFF, 0xFF}, true},
        {"record too big", {1, 0, 0, 1, 0x10, 0xFB, 0, 0, 1}, false},
        {"record at limit", {0, 0, 0, 1, 0x10, 0xFB, 0, 0, 1}, true},
    };
    cXKRefPackCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec.CanDecompress(c.record.data(), static_cast<uint32_t>(c.record.size())),
                  c.expected);
    }
    codec.SetOption(1);
    EXPECT_EQ(codec.GetOption(), 1u);
}

}  // namespace
