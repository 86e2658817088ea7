#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBIntHash.h"
#include "framework/maths/h/JBNoise.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// A noise object with one reference, asked for its noise interface.
cJBRefPtr<cIJBNoise> MakeNoise(uint32_t dimensions, int32_t seed) {
    cIJBUnknown* base = CreateJBNoise();
    EXPECT_NE(base, nullptr);
    cJBRefPtr<cIJBNoise> noise;
    EXPECT_TRUE(base->QueryInterface(kJBIID_cIJBNoise, noise.ReceiveInto()));
    noise->Init(dimensions, seed);
    return noise;
}

TEST(MathsNoise, ComponentInterfacesAndDirector) {
    cIJBUnknown* base = CreateJBNoise();
    void* out = nullptr;
    EXPECT_FALSE(base->QueryInterface(0x12345678, &out));
    EXPECT_FALSE(base->QueryInterface(kJBIID_cIJBNoise, nullptr));
    ASSERT_TRUE(base->QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, base);
    cIJBNoise* noise = nullptr;
    ASSERT_TRUE(base->QueryInterface(kJBIID_cIJBNoise, reinterpret_cast<void**>(&noise)));
    EXPECT_EQ(noise->AddRef(), 3u);
    EXPECT_EQ(noise->Release(), 2u);
    EXPECT_EQ(noise->Release(), 1u);
    EXPECT_EQ(base->Release(), 0u);  // deleted here; ASan reports a leak otherwise

    cJBCOMDirector* director = GetNoiseDirector();
    EXPECT_EQ(director, GetNoiseDirector());
    EXPECT_EQ(director->GetDirectorID(), kJBDirectorID_Noise);
    cJBRefPtr<cIJBNoise> made;
    ASSERT_TRUE(director->GetClassObject(kJBCLSID_cJBNoise, kJBIID_cIJBNoise, made.ReceiveInto()));
    made->Init(2, 7);
    EXPECT_TRUE(made->SupportsDimensions(2));
    EXPECT_FALSE(made->SupportsDimensions(3));
    void* none = nullptr;
    EXPECT_FALSE(director->GetClassObject(kJBCLSID_cJBNoise, 0x12345678, &none));
}

TEST(MathsNoise, SeedsRepeatAndDimensionsInterleaveTheDraws) {
    auto a = MakeNoise(3, 12345), b = MakeNoise(3, 12345), c = MakeNoise(1, 12345), d = MakeNoise(3, 999);
    bool differsByDims = false, differsBySeed = false;
    for (int i = 0; i < 50; ++i) {
        const float x = 0.37f * i - 5.0f, y = 0.11f * i, z = -0.73f * i;
        EXPECT_EQ(a->Noise1(x), b->Noise1(x));
        EXPECT_EQ(a->Noise2(x, y), b->Noise2(x, y));
        EXPECT_EQ(a->Noise3(x, y, z), b->Noise3(x, y, z));
        differsByDims |= a->Noise1(x) != c->Noise1(x);
        differsBySeed |= a->Noise3(x, y, z) != d->Noise3(x, y, z);
    }
    EXPECT_TRUE(differsByDims);
    EXPECT_TRUE(differsBySeed);
    // Dimensions above 3 build the same tables as 3.
    auto e = MakeNoise(7, 12345);
    EXPECT_EQ(e->Noise3(1.5f, 2.25f, 3.125f), a->Noise3(1.5f, 2.25f, 3.125f));
    EXPECT_TRUE(e->SupportsDimensions(7));
    auto z = MakeNoise(0, 12345);
    EXPECT_EQ(z->Noise1(0.3f), c->Noise1(0.3f));  // only g1 and P: same draws as one dimension
    EXPECT_FALSE(z->SupportsDimensions(1));
}

TEST(MathsNoise, LatticeSplitPeriodAndRange) {
    auto n = MakeNoise(3, 4242);
    for (int i = -300; i <= 300; i += 37) {
        const float f = static_cast<float>(i);
        EXPECT_EQ(n->Noise1(f), 0.0f);
        EXPECT_EQ(n->Noise2(f, -f), 0.0f);
        EXPECT_EQ(n->Noise3(f, 3.0f, -f), 0.0f);
    }
    // floor and fraction, also below zero.
    EXPECT_EQ(n->Noise1(-0.25f), n->Noise1Lattice(static_cast<uint32_t>(-1), 0.75f));
    EXPECT_EQ(n->Noise2(-3.5f, 2.25f), n->Noise2Lattice(static_cast<uint32_t>(-4), 0.5f, 2, 0.25f));
    EXPECT_EQ(n->Noise3(1.5f, -0.5f, 7.75f), n->Noise3Lattice(1, 0.5f, static_cast<uint32_t>(-1), 0.5f, 7, 0.75f));
    // A 256-cell period on every axis.
    for (float x : {0.3f, 17.5f, -4.25f}) {
        EXPECT_NEAR(n->Noise1(x + 256.0f), n->Noise1(x), 1e-4f);
        EXPECT_NEAR(n->Noise2(x + 256.0f, 0.4f), n->Noise2(x, 0.4f), 1e-4f);
        EXPECT_NEAR(n->Noise3(0.2f, x - 256.0f, 0.9f), n->Noise3(0.2f, x, 0.9f), 1e-4f);
    }
    // Bounded, and not flat.
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float v = n->Noise2(i * 0.173f, i * 0.0917f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        EXPECT_LE(std::fabs(n->Noise3(i * 0.31f, i * 0.17f, i * 0.07f)), 1.5f);
    }
    EXPECT_LT(lo, -0.2f);
    EXPECT_GT(hi, 0.2f);
    EXPECT_LE(hi - lo, 2.0f);
    // Coordinates no integer can hold still give defined values.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(n->Noise1(3e9f), 0.0f);
    EXPECT_EQ(n->Noise2(-inf, 1e30f), 0.0f);
    EXPECT_EQ(n->Noise1(std::nanf("")), 0.0f);
}

TEST(MathsNoise, FractalSums) {
    auto n = MakeNoise(3, 31337);
    const float x = 12.3f, y = -4.6f, z = 0.77f;
    EXPECT_EQ(n->FractalNoise2(x, y, 1.0f, 0.5f, 1), n->Noise2(x, y));
    EXPECT_EQ(n->FractalNoise1(x, 2.0f, 0.5f, 0), 0.0f);
    // Octave k samples the doubled coordinate with the amplitude times
    // persistence^k.
    const float expected1 = 0.8f * n->Noise1(x) + 0.8f * 0.3f * n->Noise1(2 * x) + 0.8f * 0.09f * n->Noise1(4 * x);
    EXPECT_NEAR(n->FractalNoise1(x, 0.8f, 0.3f, 3), expected1, 1e-4f);
    const float expected3 = n->Noise3(x, y, z) + 0.5f * n->Noise3(2 * x, 2 * y, 2 * z);
    EXPECT_NEAR(n->FractalNoise3(x, y, z, 1.0f, 0.5f, 2), expected3, 1e-4f);
    EXPECT_NEAR(n->FractalNoise2Lattice(3, 0.25f, 5, 0.75f, 1.0f, 0.5f, 2),
                n->Noise2Lattice(3, 0.25f, 5, 0.75f) + 0.5f * n->Noise2Lattice(6, 0.5f, 11, 0.5f), 1e-6f);
    // Many octaves stay finite: the cell wraps, the fraction keeps its bits.
    EXPECT_TRUE(std::isfinite(n->FractalNoise2(x, y, 1.0f, 0.9f, 64)));
}

TEST(MathsNoise, OctaveCount) {
    auto n = MakeNoise(1, 5);
    struct Case {
        float scale, amplitude, persistence, minScale, minAmplitude;
        uint32_t expected;
    } cases[] = {
        {1, 1, 0.5f, 0, 0.01f, 7},          // ln 100 / ln 2 = 6.64
        {1, 1, 0, 0, 0.01f, 1},             // no persistence: one octave
        {1, 1, 0.5f, 0, 0, 0xFFFFFFFFu},    // no limit at all
        {64, 1, 0.5f, 1, 0.001f, 6},        // the scale limit is tighter: log2 64
        {64, 1, 0.5f, 1, 0.1f, 3},          // the amplitude limit is tighter: 3.32
        {0.5f, 1, 0.5f, 1, 0, 1},           // below the minimum scale: at least one
        {1, 1, 0.5f, -1, 0, 0xFFFFFFFFu},   // no usable limit: saturates
        {1, 1, 2.0f, 0, 0.01f, 1},          // growing amplitude: negative count
    };
    for (const Case& c : cases)
        EXPECT_EQ(n->OctaveCount(c.scale, c.amplitude, c.persistence, c.minScale, c.minAmplitude), c.expected)
            << c.scale << " " << c.persistence << " " << c.minScale << " " << c.minAmplitude;
}

TEST(MathsIntHash, KnownValues) {
    // HashUint32(0) is not 0: its first step makes 0xFFFFFFFF.
    EXPECT_EQ(HashUint32(0), 0x4636B9C9u);
    EXPECT_EQ(HashUint32(1), 0x62BAF5A0u);
    EXPECT_EQ(HashUint32(0x12345678), 0x09237EFDu);
    EXPECT_EQ(HashUint32(0xFFFFFFFF), 0xDC8B039Au);
    EXPECT_EQ(HashUint64(0), 0x9C352659u);
    EXPECT_EQ(HashUint64(1), 0xB09BC659u);  // the high word still takes part
    EXPECT_EQ(HashUint64(0x123456789ABCDEF0ull), 0x307F8328u);
    EXPECT_NE(HashUint64(1), HashUint64(1ull << 32 | 1));
}

TEST(MathsIntHash, ByteHash) {
    EXPECT_EQ(HashBytes(nullptr, 0, 0), JenkinsMix(0x9E3779B9u, 0x9E3779B9u, 0));
    EXPECT_EQ(JenkinsMix(0x9E3779B9u, 0x9E3779B9u, 0), 0xBD49D10Du);
    const char* text = "Four score and seven years ago";
    struct Case {
        const void* data;
        uint32_t length, initial, expected;
    } cases[] = {
        {"a", 1, 0, 0x29EEC818u},
        {text, 30, 0, 0x50F2424Bu},
        {text, 30, 1, 0x89DEAE7Eu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashBytes(c.data, c.length, c.initial), c.expected);
    // Tails of every length around a block boundary, each in a buffer of
    // exactly that size so that a read past the end is caught.
    uint8_t bytes[24];
    for (int i = 0; i < 24; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    const uint32_t expected23 = 0x66DB9D7Fu, expected24 = 0xA2D927A0u;
    for (uint32_t len : {23u, 24u}) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[len]);
        std::memcpy(exact.get(), bytes, len);
        EXPECT_EQ(HashBytes(exact.get(), len, len == 23 ? 0x12345678u : 7u), len == 23 ? expected23 : expected24);
    }
    uint32_t previous = 0;
    for (uint32_t len = 0; len <= 24; ++len) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[len]);
        std::memcpy(exact.get(), bytes, len);
        const uint32_t h = HashBytes(exact.get(), len, 0);
        EXPECT_NE(h, previous) << len;
        previous = h;
    }
}

}  // namespace
