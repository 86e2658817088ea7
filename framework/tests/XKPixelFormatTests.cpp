#include "framework/maths/h/XKPixelFormat.h"

#include <gtest/gtest.h>

#include "framework/maths/h/JBSurface.h"
#include "framework/tests/FakeSurface.h"

namespace {

cXKPixelConverter Converter(uint32_t to, uint32_t from) {
    cXKPixelFormat destination, source;
    destination.SetFromCode(to);
    source.SetFromCode(from);
    return cXKPixelConverter(destination, source);
}

TEST(PixelFormat, CodesAndTrailingZeros) {
    cXKPixelFormat format;
    format.SetFromCode(5);
    EXPECT_EQ(format.bitsPerPixel, 16u);
    EXPECT_EQ(format.redMask, 0xF800u);
    format.SetFromCode(9);
    EXPECT_EQ(format.alphaMask, 0xFF000000u);
    format.SetFromCode(3);
    EXPECT_EQ(format.bitsPerPixel + format.alphaMask + format.redMask + format.greenMask + format.blueMask, 0u);
    EXPECT_EQ(CountTrailingZeros(0), 0u);
    EXPECT_EQ(CountTrailingZeros(0x07E0), 5u);
    EXPECT_EQ(CountTrailingZeros(0x80000000u), 31u);
}

TEST(PixelFormat, ConvertsPixelsBetweenCodes) {
    struct Case {
        uint32_t to, from, value, expected;
    };
    const Case cases[] = {
        {9, 5, 0xFFFF, 0xFFFFFFFF},           // missing alpha becomes opaque
        {9, 6, 0x8000, 0xFF000000},
        {7, 9, 0xFF123456, 0xF135},
        {9, 4, 0x7C00, 0xFFFF0000},           // 5-bit 31 spreads over the byte
        {5, 9, 0xFF00FF00, 0x07E0},
        {8, 9, 0x80FFFFFF, 0x00FFFFFF},       // no alpha on the destination
        {9, 8, 0x00102030, 0xFF102030},
        {4, 5, 0xF800, 0x7C00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " " << std::hex << c.value);
        EXPECT_EQ(Converter(c.to, c.from).ConvertPixel(c.value), c.expected);
    }
}

TEST(PixelFormat, IdenticalFormatsReproduceEveryPixel) {
    for (uint32_t code : {4u, 5u, 6u, 7u}) {
        const cXKPixelConverter same = Converter(code, code);
        for (uint32_t v = 0; v < 0x10000; ++v) {
            cXKPixelFormat f;
            f.SetFromCode(code);
            const uint32_t used = v & (f.alphaMask | f.redMask | f.greenMask | f.blueMask);
            ASSERT_EQ(same.ConvertPixel(used), used) << code << " " << v;
        }
    }
    const cXKPixelConverter full = Converter(9, 9);
    for (uint32_t v : {0u, 0x12345678u, 0xFFFFFFFFu, 0x80FF0001u})
        EXPECT_EQ(full.ConvertPixel(v), v);
}

TEST(PixelFormat, UnsupportedSourceGivesOnlyTheFill) {
    const cXKPixelConverter converter = Converter(9, 1);
    EXPECT_EQ(converter.GetTable(0)[0], 0xFFFFFFFFu);
    EXPECT_EQ(converter.GetTable(0)[200], 0xFFFFFFFFu);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(converter.GetTable(k)[255], 0u);
    EXPECT_EQ(converter.GetSourceBytes(), 0u);
    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8}, destination[8] = {};
    converter.ConvertRect(destination, 8, source, 8, 2, 1);
    for (uint8_t b : destination)
        EXPECT_EQ(b, 0);
}

TEST(PixelFormat, ConvertRectHonoursPitchesAndThreeBytePixels) {
    cXKPixelFormat rgb24{24, 0, 0xFF0000, 0xFF00, 0xFF}, argb;
    argb.SetFromCode(9);
    const cXKPixelConverter toFull(argb, rgb24);
    // Two rows of two 3-byte pixels with a padded source pitch of 8.
    const uint8_t source[16] = {0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0xEE, 0xEE,
                                0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xEE, 0xEE};
    uint32_t destination[6] = {};
    toFull.ConvertRect(reinterpret_cast<uint8_t*>(destination), 12, source, 8, 2, 2);
    EXPECT_EQ(destination[0], 0xFF102030u);
    EXPECT_EQ(destination[1], 0xFF010203u);
    EXPECT_EQ(destination[2], 0u);  // outside the row width
    EXPECT_EQ(destination[3], 0xFF0000FFu);
    EXPECT_EQ(destination[4], 0xFF00FF00u);

    const cXKPixelConverter back(rgb24, argb);
    uint8_t packed[6] = {};
    const uint32_t pixels[2] = {0xFF102030, 0x00ABCDEF};
    back.ConvertRect(packed, 6, reinterpret_cast<const uint8_t*>(pixels), 8, 2, 1);
    const uint8_t expected[6] = {0x30, 0x20, 0x10, 0xEF, 0xCD, 0xAB};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(packed[i], expected[i]) << i;
}

TEST(PixelFormat, CopySurfaceConvertedUsesTheOverlap) {
    cFakeSurface* big = cFakeSurface::Make(64, 32, 5, 16);
    cFakeSurface* tall = cFakeSurface::Make(16, 48, 9, 32);
    big->FillRect(0xFFFF, 0, 0, 64, 32, 0);
    EXPECT_TRUE(CopySurfaceConverted(Converter(9, 5), tall, big));
    int converted = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 16; ++x)
            converted += tall->Pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_EQ(converted, 16 * 32);
    EXPECT_EQ(big->depth, 0);
    EXPECT_EQ(tall->depth, 0);

    tall->failLock = true;  // the source is still unlocked
    EXPECT_FALSE(CopySurfaceConverted(Converter(9, 5), tall, big));
    EXPECT_EQ(big->depth, 0);
    big->failLock = true;
    tall->failLock = false;
    const size_t before = tall->locks.size();
    EXPECT_FALSE(CopySurfaceConverted(Converter(9, 5), tall, big));
    EXPECT_EQ(tall->locks.size(), before);
    big->Release();
    tall->Release();
}

TEST(PixelFormat, ConvertSurfaceFormatKeepsPixelsAndColourKey) {
    cFakeSurface* surface = cFakeSurface::Make(4, 3, 9, 32);
    surface->FillRect(0xFF00FF00, 0, 0, 4, 3, 0);
    surface->SetPixel(1, 2, 0xFFFF0000);
    surface->SetColorKey(0xFFFF00FF);
    EXPECT_TRUE(ConvertSurfaceFormat(surface, 9));
    EXPECT_EQ(surface->locks.size(), 0u);

    ASSERT_TRUE(ConvertSurfaceFormat(surface, 5));
    uint32_t code = 0;
    surface->GetFormatCode(code);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(surface->GetBitsPerPixel(), 16u);
    EXPECT_EQ(surface->GetWidth(), 4);
    EXPECT_EQ(surface->Pixel(0, 0), 0x07E0u);
    EXPECT_EQ(surface->Pixel(1, 2), 0xF800u);
    uint32_t key = 0;
    ASSERT_TRUE(surface->GetColorKey(key));
    EXPECT_EQ(key, 0xF81Fu);

    surface->failCreate = true;  // the surface cannot be made again
    EXPECT_FALSE(ConvertSurfaceFormat(surface, 9));
    surface->Release();
}

TEST(PixelFormat, MemorySurfaceComesFromTheClassDirector) {
    cIJBSurface* surface = nullptr;
    ASSERT_TRUE(JBCreateSurfaceObject(&surface));
    EXPECT_FALSE(surface->Create(0, 4, 9, 32));
    EXPECT_FALSE(surface->Lock(kJBSurfaceLockDirect));
    EXPECT_TRUE(surface->Create(2, 2, 9, 32));
    EXPECT_FALSE(surface->Create(2, 2, 9, 32));
    uint32_t r = 0, g = 0, b = 0;
    surface->SplitColor(surface->MakeColor(1, 2, 3), r, g, b);
    EXPECT_EQ(r + 10 * g + 100 * b, 321u);
    // "Best available" without a screen is 5-6-5, whatever bits were asked.
    for (uint32_t code : {1u, 3u}) {
        surface->Destroy();
        ASSERT_TRUE(surface->Create(3, 1, code, 0));
        uint32_t now = 0;
        EXPECT_EQ(*surface->GetFormatCode(now), 5u);
        EXPECT_EQ(surface->GetBitsPerPixel(), 16u);
        EXPECT_EQ(surface->GetPitch(), 8);
    }
    EXPECT_EQ(surface->Release(), 0u);
}

}  // namespace
