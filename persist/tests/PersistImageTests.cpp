#include "persist/framework/h/XKImageResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCursor.h"
#include "framework/tests/FakeUIServices.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/XKCursorResource.h"
#include "persist/framework/h/XKImageFileCodec.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "persist/tests/PersistImageTestSupport.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatCursor.h"
#include "platform/h/PlatModule.h"
#include "testsupport/K2GTestSupport.h"

namespace persist_image_tests {

using namespace k2gpersist;
using namespace k2gimages;
using Image = cJBRefPtr<cIJBSurface>;
using Record = cJBRefPtr<cJBDBRecordMemoryBlock>;

Image NewImage() { return Image::Adopt(JBCreateMemorySurface()); }
Record RecordOf(const Bytes& bytes, const cJBResourceKey& key = {}) { return Record::Adopt(NewBlockRecord(bytes, key)); }

uint32_t Code(cIJBSurface* image) {
    uint32_t code = 0;
    image->GetFormatCode(code);
    return code;
}

// The pixel at (x, y) as its stored value.
uint32_t Pixel(cIJBSurface* image, int32_t x, int32_t y) {
    const uint32_t bytes = image->GetBitsPerPixel() / 8;
    EXPECT_TRUE(image->Lock(kJBSurfaceLockDirect));
    const uint8_t* p = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch() + x * bytes;
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    image->Unlock(kJBSurfaceLockDirect);
    return value;
}

// A 5-6-5 value of a colour.
uint32_t Rgb565(uint32_t rgb) {
    return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}

class PersistImageFiles : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PersistImageFiles() : TempFolder("persistimages") {}
    std::string File(const std::string& name, const Bytes& bytes) {
        Put(name, std::string(bytes.begin(), bytes.end()));
        return P(name);
    }
};

// The three ways an image resource and the codec service read bitmaps.
enum class eReader { kFile, kStream, kService };

TEST_F(PersistImageFiles, BitmapsOfEachDepthConvertByTheirTables) {
    // 24-bit 2 x 2: the bottom file row becomes the top image row.
    const std::vector<uint32_t> colours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const Bytes truecolour = Bitmap(BitmapSpec().Size(2, 2).Pixels(Rows24(2, 2, colours)));
    // 4-bit, odd width: rows of (3 + 1) / 2 bytes before padding.
    const Bytes nibbles = Bitmap(
        BitmapSpec().Size(3, 1).Bits(4).Colours(2, {0x000000, 0xFF0000}).Pixels({0x10, 0x1F, 0, 0}));
    const Bytes indexed = Bitmap(
        BitmapSpec().Size(2, 1).Bits(8).Colours(3, {0x000000, 0x00FF00, 0x0000FF}).Pixels({2, 1, 0, 0}));
    struct Case {
        const char* what;
        const Bytes& file;
        sJBImageFormat format;
        bool resourceOnly;  // conversions the codec service does not offer
        std::vector<uint32_t> expected;  // top-down stored pixel values
    };
    const Case cases[] = {
        {"24 into 32", truecolour, {9, 32}, true, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}},
        {"24 into 16", truecolour, {5, 16}, false,
         {Rgb565(0x102030), Rgb565(0x405060), Rgb565(0x708090), Rgb565(0xA0B0C0)}},
        {"24 into 24", truecolour, {0, 24}, true, {0x302010, 0x605040, 0x908070, 0xC0B0A0}},
        {"4 into 16", nibbles, {5, 16}, false, {0xF800, 0, 0xF800}},
        {"8 into 8", indexed, {2, 8}, false, {2, 1}},
        {"8 into 16", indexed, {5, 16}, false, {0x001F, 0x07E0}},
        {"8 into 32", indexed, {9, 32}, true, {0xFF0000FF, 0xFF00FF00}},
    };
    for (const Case& c : cases) {
        for (eReader reader : {eReader::kFile, eReader::kStream, eReader::kService}) {
            SCOPED_TRACE(std::string(c.what) + " reader " + std::to_string(static_cast<int>(reader)));
            Image image = NewImage();
            bool ok = false;
            if (reader == eReader::kFile) {
                ok = JBReadBitmapFile(cXKString(File("in.bmp", c.file)), image.Get(), c.format);
            } else {
                Record record = RecordOf(c.file);
                if (reader == eReader::kStream)
                    ok = JBReadBitmapStream(record.Get(), image.Get(), c.format);
                else
                    ok = record->SetPosition(14) && JBReadBitmapInfoStream(record.Get(), image.Get(), c.format);
            }
            ASSERT_EQ(ok, !(c.resourceOnly && reader == eReader::kService));
            if (!ok)
                continue;
            const int32_t width = image->GetWidth();
            ASSERT_EQ(static_cast<size_t>(width * image->GetHeight()), c.expected.size());
            for (size_t i = 0; i < c.expected.size(); ++i)
                EXPECT_EQ(Pixel(image.Get(), static_cast<int32_t>(i) % width, static_cast<int32_t>(i) / width),
                          c.expected[i])
                    << i;
        }
    }
}

TEST_F(PersistImageFiles, MalformedBitmapsAreRefusedBeforeAnImageIsMade) {
    const Bytes pixels = Rows24(1, 1, {0x112233});
    struct Case {
        const char* what;
        BitmapSpec spec;
        bool fileReads = false;  // the file reader takes the palette that is there
    };
    const Case cases[] = {
        {"height 0", BitmapSpec().Size(1, 0).Pixels(pixels)},
        {"top-down", BitmapSpec().Size(1, -1).Pixels(pixels)},
        {"too wide", BitmapSpec().Size(16385, 1).Pixels(pixels)},
        {"too large", BitmapSpec().Size(16384, 16384).Pixels(pixels)},
        {"16 bits", BitmapSpec().Bits(16).Pixels(pixels)},
        {"compression 2", BitmapSpec().Compression(2).Pixels(pixels)},
        {"more colours than 8 bits index", BitmapSpec().Bits(8).Colours(257, {}).Pixels(pixels)},
        {"rows cut short", BitmapSpec().Size(4, 4).Pixels(pixels)},
        {"palette cut short", BitmapSpec().Bits(8).Colours(200, {}).Pixels({1, 0, 0, 0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Bitmap(c.spec);
        Image a = NewImage(), b = NewImage(), d = NewImage();
        EXPECT_EQ(JBReadBitmapFile(cXKString(File("bad.bmp", file)), a.Get(), {9, 32}), c.fileReads);
        Record record = RecordOf(file);
        EXPECT_FALSE(JBReadBitmapStream(record.Get(), b.Get(), {9, 32}));
        Record info = RecordOf(file);
        EXPECT_FALSE(info->SetPosition(14) && JBReadBitmapInfoStream(info.Get(), d.Get(), {5, 16}));
        EXPECT_EQ(b->GetWidth() + d->GetWidth(), 0);
    }
    Bytes wrongMagic = Bitmap(BitmapSpec().Pixels(pixels));
    wrongMagic[0] = 'X';
    Image image = NewImage();
    EXPECT_FALSE(JBReadBitmapFile(cXKString(File("magic.bmp", wrongMagic)), image.Get(), {9, 32}));
    EXPECT_FALSE(JBReadBitmapFile(cXKString(""), image.Get(), {9, 32}));
    EXPECT_FALSE(JBReadBitmapFile(cXKString(P("missing.bmp")), image.Get(), {9, 32}));
}

TEST_F(PersistImageFiles, RunLengthBitmapsDecodeRunsLiteralsMovesAndEndsWithinTheirRows) {
    // 4 x 3, 8 bits: the bottom row a run of one and a padded literal of
    // three; the next row begins one to the right with a run of 200 clamped
    // to the row; then the end of the bitmap, so the top row stays 0.
    const Bytes rle = {1, 7, 0, 3, 8, 9, 6, 0, 0, 0, 0, 2, 1, 0, 200, 4, 0, 1};
    const BitmapSpec spec =
        BitmapSpec().Size(4, 3).Bits(8).Compression(1).Colours(10, std::vector<uint32_t>(10, 0)).Pixels(rle);
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile);
        Image image = NewImage();
        const Bytes file = Bitmap(spec);
        Record record = RecordOf(file);
        ASSERT_TRUE(fromFile ? JBReadBitmapFile(cXKString(File("rle.bmp", file)), image.Get(), {2, 8})
                             : JBReadBitmapStream(record.Get(), image.Get(), {2, 8}));
        const std::vector<uint32_t> top = {0, 0, 0, 0};
        const std::vector<uint32_t> middle = {0, 4, 4, 4};
        const std::vector<uint32_t> bottom = {7, 8, 9, 6};
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(image.Get(), x, 0), top[x]) << x;
            EXPECT_EQ(Pixel(image.Get(), x, 1), middle[x]) << x;
            EXPECT_EQ(Pixel(image.Get(), x, 2), bottom[x]) << x;
        }
    }
    // A compressed size that is not below the file size is refused.
    BitmapSpec big = spec;
    big.imageSize = 1000;
    Image image = NewImage();
    Record record = RecordOf(Bitmap(big));
    EXPECT_FALSE(JBReadBitmapStream(record.Get(), image.Get(), {2, 8}));
}

TEST(PersistImages, TargaImagesKeepTheirOrderExpandRunsAndTakeTheirAlpha) {
    const Bytes twoRows = {1, 2, 3, 4, 5, 6};  // 1 x 2, 24-bit: (b, g, r) per row
    struct Case {
        const char* what;
        Bytes file;
        sJBImageFormat format;
        std::vector<uint32_t> expected;  // top-down
    };
    const Case cases[] = {
        {"bottom-up", Targa(2, 1, 2, 24, 0, twoRows, {9, 9}), {9, 32}, {0xFF060504, 0xFF030201}},
        {"top-down", Targa(2, 1, 2, 24, 0x20, twoRows), {9, 32}, {0xFF030201, 0xFF060504}},
        {"run of four", Targa(10, 4, 1, 24, 0x20, {0x83, 1, 2, 3}), {9, 32},
         {0xFF030201, 0xFF030201, 0xFF030201, 0xFF030201}},
        {"raw packet then run", Targa(10, 3, 1, 24, 0x20, {0x00, 9, 9, 9, 0x81, 1, 2, 3}), {9, 32},
         {0xFF090909, 0xFF030201, 0xFF030201}},
        {"run cut short", Targa(10, 3, 1, 24, 0x20, {0x00, 9, 9, 9, 0x00}), {9, 32},
         {0xFF090909, 0xFF000000, 0xFF000000}},
        {"16-bit with alpha", Targa(2, 1, 1, 16, 0x21, {0x1F, 0x80}), {9, 32}, {0xFF0000FF}},
        {"16-bit without alpha", Targa(2, 1, 1, 16, 0x20, {0x1F, 0x00}), {9, 32}, {0xFF0000FF}},
        {"32-bit with 8 alpha bits", Targa(2, 1, 1, 32, 0x28, {1, 2, 3, 0x40}), {9, 32}, {0x40030201}},
        {"alpha bits above 8 count as 8", Targa(2, 1, 1, 32, 0x2F, {1, 2, 3, 0x40}), {9, 32}, {0x40030201}},
        {"32-bit into 16", Targa(2, 1, 1, 32, 0x20, {0xFF, 0, 0xFF, 0}), {5, 16}, {0xF81F}},
        {"8-bit is made but left blank", Targa(2, 1, 1, 8, 0x20, {7}), {9, 32}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = NewImage();
        Record record = RecordOf(c.file);
        ASSERT_TRUE(JBReadTargaStream(record.Get(), image.Get(), c.format));
        ASSERT_EQ(static_cast<size_t>(image->GetWidth() * image->GetHeight()), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Pixel(image.Get(), static_cast<int32_t>(i) % image->GetWidth(),
                            static_cast<int32_t>(i) / image->GetWidth()),
                      c.expected[i])
                << i;
    }
    for (const Bytes& bad : {Targa(1, 1, 1, 24, 0, {1, 2, 3}), Targa(2, 0, 1, 24, 0, {}),
                             Targa(2, 2, 2, 24, 0, {1, 2, 3}), Targa(10, 1000, 1000, 24, 0, {0xFF, 1, 2, 3}),
                             Bytes{0, 0, 2}}) {
        Image image = NewImage();
        Record record = RecordOf(bad);
        EXPECT_FALSE(JBReadTargaStream(record.Get(), image.Get(), {9, 32}));
    }
    // Read as the image resource does: a Targa is tried once the bitmap fails.
    Image image = NewImage();
    Record record = RecordOf(cases[0].file);
    ASSERT_TRUE(JBReadBitmapOrTarga(record.Get(), image.Get(), {9, 32}));
    EXPECT_EQ(Pixel(image.Get(), 0, 0), 0xFF060504u);
}

// A surface that reports 4-4-4-4 when made with code 1, as the screen format
// of a display might.
class cScreenSurface final : public cJBUnknownImplOf<cIJBSurface> {
public:
    cScreenSurface() : mInner(JBCreateMemorySurface()) {}
    ~cScreenSurface() override { mInner->Release(); }
    bool Create(int32_t w, int32_t h, uint32_t code, uint32_t bits) override {
        return mInner->Create(w, h, code == 1 ? 7 : code, code == 1 ? 16 : bits);
    }
    void Destroy() override { mInner->Destroy(); }
    bool Lock(uint32_t m) override { return mInner->Lock(m); }
    void Unlock(uint32_t m) override { mInner->Unlock(m); }
    int32_t GetWidth() override { return mInner->GetWidth(); }
    int32_t GetHeight() override { return mInner->GetHeight(); }
    const sJBSurfaceRect* GetBounds() override { return mInner->GetBounds(); }
    uint32_t* GetFormatCode(uint32_t& out) override { return mInner->GetFormatCode(out); }
    uint32_t GetBitsPerPixel() override { return mInner->GetBitsPerPixel(); }
    bool FillRect(uint32_t c, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t f) override {
        return mInner->FillRect(c, l, t, r, b, f);
    }
    void SetColorKey(uint32_t c) override { mInner->SetColorKey(c); }
    bool GetColorKey(uint32_t& out) override { return mInner->GetColorKey(out); }
    void ClearColorKey() override { mInner->ClearColorKey(); }
    bool DrawLine(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) override { return false; }
    bool CopyFrom(cIJBSurface* s, const sJBSurfaceRect* r) override { return mInner->CopyFrom(s, r); }
    uint32_t MakeColor(uint32_t r, uint32_t g, uint32_t b) override { return mInner->MakeColor(r, g, b); }
    void SplitColor(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) override { mInner->SplitColor(c, r, g, b); }
    uint8_t* GetBits() override { return mInner->GetBits(); }
    int32_t GetPitch() override { return mInner->GetPitch(); }

private:
    cIJBSurface* mInner;
};

TEST(PersistImages, TrueColourDithersIntoFourBitsPerChannelOnlyWhenMadeForTheScreen) {
    // A flat grey of 0x18 lies between the 4-bit levels 1 and 2: carried
    // errors mix both, at about the grey's own level, with opaque alpha.
    const int32_t side = 16;
    const Bytes grey = Rows24(side, side, std::vector<uint32_t>(side * side, 0x181818));
    for (bool targa : {false, true}) {
        SCOPED_TRACE(targa);
        cJBRefPtr<cIJBSurface> image(new cScreenSurface);
        Bytes file;
        if (targa) {
            Bytes pixels;
            for (int i = 0; i < side * side; ++i)
                pixels.insert(pixels.end(), {0x18, 0x18, 0x18, 0xFF});
            file = Targa(2, side, side, 32, 0x28, pixels);
        } else {
            file = Bitmap(BitmapSpec().Size(side, side).Pixels(grey));
        }
        Record record = RecordOf(file);
        ASSERT_TRUE(JBReadBitmapOrTarga(record.Get(), image.Get(), {1, 0}));
        ASSERT_EQ(Code(image.Get()), 7u);
        int levels[16] = {};
        int total = 0;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                const uint32_t p = Pixel(image.Get(), x, y);
                EXPECT_EQ(p >> 12, 0xFu);
                EXPECT_EQ(p & 0xF, (p >> 4) & 0xF);
                ++levels[p & 0xF];
                total += static_cast<int>(p & 0xF);
            }
        EXPECT_GT(levels[1], 0);
        EXPECT_GT(levels[2], 0);
        EXPECT_EQ(levels[1] + levels[2], side * side);
        EXPECT_NEAR(total / double(side * side), 0x18 / 16.0, 0.15);
        // Without code 1 the same image is converted plainly.
        cJBRefPtr<cIJBSurface> plain(new cScreenSurface);
        Record again = RecordOf(file);
        ASSERT_TRUE(JBReadBitmapOrTarga(again.Get(), plain.Get(), {7, 16}));
        EXPECT_EQ(Pixel(plain.Get(), 3, 3) & 0xFFF, 0x111u);
    }
}

// ---------------------------------------------------------------- native image blocks

// A 5-6-5 image of width x height with pixel (x, y) = y * 256 + x.
Image Numbered(int32_t width, int32_t height) {
    Image image = NewImage();
    EXPECT_TRUE(image->Create(width, height, 5, 16));
    image->Lock(kJBSurfaceLockDirect);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            JBPutPixel(image->GetBits() + y * image->GetPitch() + x * 2, 2, static_cast<uint32_t>(y * 256 + x));
    image->Unlock(kJBSurfaceLockDirect);
    return image;
}

cJBRefPtr<cIJBImageCodec> NewImageCodec() {
    cJBRefPtr<cIJBUnknown> factory(JBCreateImageResourceFactory());
    cJBRefPtr<cIJBImageCodec> codec;
    EXPECT_TRUE(factory->QueryInterface(kJBIID_cIJBImageCodec, codec.ReceiveInto()));
    return codec;
}

TEST(PersistImageBlocks, BlocksPackRowsAndReadBackExactly) {
    auto codec = NewImageCodec();
    // 3 x 2 at 16 bits has a pitch of 8 bytes; the block holds 12 bytes.
    Image image = Numbered(3, 2);
    ASSERT_EQ(image->GetPitch(), 8);
    cJBRefPtr<cJBDBRecordWriteBuffer> raw = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    ASSERT_TRUE(codec->WriteImage(image.Get(), raw.Get(), false));
    Bytes expected;
    for (uint32_t v : {1u, 12u, 3u, 2u, 5u})
        Put32(expected, v);
    for (uint16_t v : {0, 1, 2, 256, 257, 258})
        Put16(expected, v);
    EXPECT_EQ(ContentOf(*raw), expected);

    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        Image big = Numbered(40, 30);
        cJBRefPtr<cJBDBRecordWriteBuffer> record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
        ASSERT_TRUE(codec->WriteImage(big.Get(), record.Get(), compress));
        const Bytes stored = ContentOf(*record);
        EXPECT_EQ(stored[0], compress ? 2 : 1);
        Record back = RecordOf(stored);
        cIJBSurface* read = nullptr;
        ASSERT_TRUE(codec->ReadImage(&read, back.Get()));
        Image held = Image::Adopt(read);
        EXPECT_EQ(Code(read), 5u);
        EXPECT_EQ(Pixel(read, 39, 29), 29u * 256 + 39);
        EXPECT_EQ(Pixel(read, 7, 11), 11u * 256 + 7);
    }
}

TEST(PersistImageBlocks, BlocksThatDoNotHoldTheirImageFail) {
    auto codec = NewImageCodec();
    Image image = Numbered(8, 8);
    cJBRefPtr<cJBDBRecordWriteBuffer> record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    ASSERT_TRUE(codec->WriteImage(image.Get(), record.Get(), true));
    const Bytes compressed = ContentOf(*record);
    ASSERT_EQ(compressed[0], 2);
    // One pixel row less than the header says: the expansion is too short.
    Bytes shortBlock = compressed;
    shortBlock[12] = 7;  // height 7 for a block that expands to 8 rows
    Bytes wrongCode = compressed;
    wrongCode[16] = 11;
    auto raw = [](uint32_t size, uint32_t w, uint32_t h, int32_t code, size_t bytes) {
        Bytes b;
        Put32(b, 1);
        Put32(b, size);
        Put32(b, w);
        Put32(b, h);
        Put32(b, static_cast<uint32_t>(code));
        b.resize(b.size() + bytes, 0);
        return b;
    };
    const Bytes cases[] = {
        shortBlock,
        wrongCode,
        raw(11, 3, 2, 5, 11),           // data size not width x height x 2
        raw(12, 3, 2, 5, 11),           // fewer bytes than the data size
        raw(12, 3, 2, 1, 12),           // code 1 has no size of its own
        raw(0, 0, 2, 5, 0),             // width 0
        raw(0x7FFFFFFF, 16385, 1, 9, 4),
        Bytes{3, 0, 0, 0},              // unknown kind
    };
    for (const Bytes& bytes : cases) {
        Record back = RecordOf(bytes);
        cIJBSurface* read = reinterpret_cast<cIJBSurface*>(&record);
        EXPECT_FALSE(codec->ReadImage(&read, back.Get()));
        EXPECT_EQ(read, nullptr);
    }
    // An image that has no pixels is not written.
    Image empty = NewImage();
    EXPECT_FALSE(codec->WriteImage(empty.Get(), record.Get(), false));
}

TEST(PersistImageBlocks, PixelArraysSetArgbValuesIntoTheImageFormat) {
    auto codec = NewImageCodec();
    Bytes block;
    for (uint32_t v : {kJBResourceTypeImage, 2u, 1u, 0xFFFF0000u, 0xFF0000FFu})
        Put32(block, v);
    Record record = RecordOf(block);
    cIJBSurface* read = nullptr;
    ASSERT_TRUE(codec->ReadImage(&read, record.Get()));
    Image held = Image::Adopt(read);
    EXPECT_EQ(Code(read), 5u);  // code 3, the best format without a screen
    EXPECT_EQ(Pixel(read, 0, 0), 0xF800u);
    EXPECT_EQ(Pixel(read, 1, 0), 0x001Fu);
    block.pop_back();  // one byte short of the values
    Record cut = RecordOf(block);
    EXPECT_FALSE(codec->ReadImage(&read, cut.Get()));
}

// ---------------------------------------------------------------- image resources

class PersistImageResources : public PersistImageFiles {};

TEST_F(PersistImageResources, FactoryMakesImageResourcesAndReadsBitmapsAndTargas) {
    cJBRefPtr<cIJBResourceFactory> factory(static_cast<cIJBResourceFactory*>(JBCreateImageResourceFactory()));
    void* none = &none;
    EXPECT_FALSE(factory->CreateResource(0x1234, kJBIID_cIJBPersistResource, &none, 0, 0));
    EXPECT_EQ(none, nullptr);

    const Bytes bitmap = Bitmap(BitmapSpec().Size(2, 1).Pixels(Rows24(2, 1, {0xFF0000, 0x0000FF})));
    const Bytes targa = Targa(2, 2, 1, 24, 0x20, {0, 0, 0xFF, 0xFF, 0, 0});
    for (const Bytes* bytes : {&bitmap, &targa}) {
        Record record = RecordOf(*bytes, Key(kJBResourceTypeImage, 0, 1));
        cJBRefPtr<cIJBImageResource> resource;
        // Made with code 9 (option a): the image takes the loaded format.
        ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIJBImageResource,
                                              resource.ReceiveInto(), 9, 0));
        Image image = Image::Adopt(resource->GetImage());
        ASSERT_TRUE(image);
        EXPECT_EQ(Code(image.Get()), 9u);
        EXPECT_EQ(Pixel(image.Get(), 0, 0), 0xFFFF0000u);
        EXPECT_EQ(Pixel(image.Get(), 1, 0), 0xFF0000FFu);
        // The resource answers the image's own id with the held image.
        void* asked = nullptr;
        ASSERT_TRUE(resource->QueryInterface(kJBIID_cIJBSurface, &asked));
        EXPECT_EQ(asked, image.Get());
        static_cast<cIJBSurface*>(asked)->Release();
        cJBRefPtr<cIJBPersistResource> part;
        ASSERT_TRUE(resource->QueryInterface(kJBIID_cIJBPersistResource, part.ReceiveInto()));
        EXPECT_EQ(part->GetInstance(), 1u);
        EXPECT_FALSE(factory->WriteResource(part.Get(), record->GetRecord()));
    }
    // The default format (code 1) resolves to 5-6-5.
    Record record = RecordOf(bitmap, Key(kJBResourceTypeImage, 0, 2));
    cJBRefPtr<cIJBImageResource> resource;
    ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIJBImageResource, resource.ReceiveInto()));
    Image image = Image::Adopt(resource->GetImage());
    EXPECT_EQ(Code(image.Get()), 5u);
    EXPECT_EQ(Pixel(image.Get(), 0, 0), 0xF800u);
    Record junk = RecordOf(Bytes(30, 0x55), Key(kJBResourceTypeImage, 0, 3));
    EXPECT_FALSE(factory->CreateFromRecord(junk->GetRecord(), kJBIID_cIJBImageResource, resource.ReceiveInto()));

    // Files by path and the program's own bitmaps through the codec.
    cJBRefPtr<cIJBImageCodec> codec;
    ASSERT_TRUE(factory->QueryInterface(kJBIID_cIJBImageCodec, codec.ReceiveInto()));
    cIJBSurface* loaded = nullptr;
    ASSERT_TRUE(codec->LoadImageFile(cXKString(File("a.bmp", bitmap)), &loaded, 9, 32));
    Image held = Image::Adopt(loaded);
    EXPECT_EQ(Pixel(loaded, 1, 0), 0xFF0000FFu);
    EXPECT_FALSE(codec->LoadImageFile(cXKString(""), &loaded, 9, 32));

    BitmapSpec dib = BitmapSpec().Size(2, 1).Pixels(Rows24(2, 1, {0x00FF00, 0xFFFFFF})).NoFileHeader();
    const Bytes resource24 = Bitmap(dib);
    dib.bits = 8;
    dib.coloursUsed = 1;
    dib.palette = {0};
    dib.pixels = {0, 0, 0, 0};
    const Bytes resource8 = Bitmap(dib);
    plat::RegisterBitmapResource(plat::GetProgramModule(), 9101, resource24.data(), resource24.size());
    plat::RegisterBitmapResource(plat::GetProgramModule(), 9102, resource8.data(), resource8.size());
    ASSERT_TRUE(codec->LoadModuleBitmap(9101, &loaded, 5, 16, 0, 0));
    Image module = Image::Adopt(loaded);
    EXPECT_EQ(Pixel(loaded, 0, 0), 0x07E0u);
    EXPECT_EQ(Pixel(loaded, 1, 0), 0xFFFFu);
    EXPECT_FALSE(codec->LoadModuleBitmap(9101, &loaded, 9, 32, 0, 0));  // only into 16 bits
    EXPECT_FALSE(codec->LoadModuleBitmap(9102, &loaded, 5, 16, 0, 0));  // only from 24 bits
    EXPECT_FALSE(codec->LoadModuleBitmap(9103, &loaded, 5, 16, 0, 0));
    plat::UnregisterBitmapResource(plat::GetProgramModule(), 9101);
    plat::UnregisterBitmapResource(plat::GetProgramModule(), 9102);
}

// ---------------------------------------------------------------- image-file codec

cJBRefPtr<cIJBImageFileCodec> NewFileCodec() {
    cJBRefPtr<cIJBUnknown> service(JBCreateImageFileCodec());
    cJBRefPtr<cIJBImageFileCodec> codec;
    EXPECT_TRUE(service->QueryInterface(kJBIID_cIJBImageFileCodec, codec.ReceiveInto()));
    return codec;
}

TEST_F(PersistImageResources, TheCodecServiceSavesInTheFormatOnTopOfItsStack) {
    auto codec = NewFileCodec();
    EXPECT_EQ(codec->GetFormat(), kJBImageFileFormatNative);
    EXPECT_TRUE(codec->PushFormat(kJBImageFileFormatBitmap));
    EXPECT_EQ(codec->GetFormat(), kJBImageFileFormatBitmap);
    EXPECT_TRUE(codec->PopFormat());
    EXPECT_FALSE(codec->PopFormat());
    EXPECT_EQ(codec->GetFormat(), kJBImageFileFormatNative);

    Image image = Numbered(5, 3);
    for (uint32_t format : {kJBImageFileFormatNative, kJBImageFileFormatBitmap}) {
        SCOPED_TRACE(format);
        codec->PushFormat(format);
        const std::string path = P("saved" + std::to_string(format));
        ASSERT_TRUE(codec->SaveImagePath(cXKString(path), image.Get()));
        EXPECT_FALSE(codec->SaveImagePath(cXKString(path), image.Get()));  // never over a file
        const std::string bytes = Get(path.substr(Path().size() + 1));
        EXPECT_EQ(bytes.substr(0, 2), format == kJBImageFileFormatNative ? std::string("\x02\x00", 2) : "BM");
        cIJBSurface* read = nullptr;
        ASSERT_TRUE(codec->LoadImagePath(cXKString(path), &read, {5, 16}));
        Image held = Image::Adopt(read);
        // A bitmap keeps the colours 5-6-5 can show, which reads back to them.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(Pixel(read, x, y), Pixel(image.Get(), x, y)) << x << "," << y;
        codec->PopFormat();
    }
    cIJBSurface* read = nullptr;
    EXPECT_FALSE(codec->LoadImagePath(cXKString(P("missing")), &read, {5, 16}));

    // Bitmaps come from 16-bit images only.
    Image wide = NewImage();
    wide->Create(2, 2, 9, 32);
    codec->PushFormat(kJBImageFileFormatBitmap);
    cJBRefPtr<cJBDBRecordWriteBuffer> out = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    EXPECT_FALSE(codec->WriteImageStream(wide.Get(), out.Get()));
    codec->PushFormat(0x1234);
    EXPECT_FALSE(codec->WriteImageStream(image.Get(), out.Get()));
}

TEST(PersistImageFileCodec, ModuleBitmapsPixelArraysAndResources) {
    auto codec = NewFileCodec();
    // A bitmap resource of 100 bytes behind its synthesised file header.
    const BitmapSpec dib =
        BitmapSpec().Size(4, 4).Bits(8).Colours(2, {0x000000, 0x0000FF}).Pixels(Bytes(52, 1)).NoFileHeader();
    const Bytes resource = Bitmap(dib);
    ASSERT_EQ(resource.size(), 100u);
    plat::RegisterBitmapResource(plat::GetProgramModule(), 9201, resource.data(), resource.size());
    cJBRefPtr<cIJBPersistDBSerialRecord> record =
        cJBRefPtr<cIJBPersistDBSerialRecord>::Adopt(JBOpenModuleBitmapRecord(plat::GetProgramModule(), 9201));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->GetSize(), 114u);
    uint8_t header[14];
    ASSERT_TRUE(record->Read(header, 14));
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(header[1], 'M');
    EXPECT_EQ(header[2], 114);
    EXPECT_EQ(header[10], 54);
    EXPECT_EQ(JBOpenModuleBitmapRecord(plat::GetProgramModule(), 9299), nullptr);

    cIJBSurface* read = nullptr;
    ASSERT_TRUE(codec->LoadProgramImage(9201, &read, {5, 16}));
    Image program = Image::Adopt(read);
    EXPECT_EQ(Pixel(read, 3, 3), 0x001Fu);
    codec->SetLoadOptions(2, 8);
    ASSERT_TRUE(codec->LoadModuleImage(plat::GetProgramModule(), 9201, &read));
    Image indexed = Image::Adopt(read);
    EXPECT_EQ(Pixel(read, 0, 0), 1u);
    plat::UnregisterBitmapResource(plat::GetProgramModule(), 9201);
    EXPECT_FALSE(codec->LoadProgramImage(9201, &read, {5, 16}));

    // A pixel array made in the load format.
    codec->SetLoadOptions(9, 32);
    Bytes array;
    for (uint32_t v : {kJBResourceTypeImageFile, 2u, 1u, 0x11223344u, 0x55667788u})
        Put32(array, v);
    Record stream = RecordOf(array);
    ASSERT_TRUE(codec->ReadImageStream(&read, stream.Get()));
    Image pixels = Image::Adopt(read);
    EXPECT_EQ(Pixel(read, 0, 0), 0x11223344u);
    EXPECT_EQ(Pixel(read, 1, 0), 0x55667788u);

    // The service as a factory: only its own type.
    cJBRefPtr<cIJBResourceFactory> factory;
    ASSERT_TRUE(codec->QueryInterface(kJBIID_cIJBResourceFactory, factory.ReceiveInto()));
    void* none = nullptr;
    EXPECT_FALSE(factory->CreateResource(kJBResourceTypeImage, kJBIID_cIJBPersistResource, &none, 0, 0));
    Record stored = RecordOf(array, Key(kJBResourceTypeImageFile, 0, 1));
    cJBRefPtr<cIJBImageFileResource> file;
    ASSERT_TRUE(factory->CreateFromRecord(stored->GetRecord(), kJBIID_cIJBImageFileResource, file.ReceiveInto()));
    cIJBSurface* image = nullptr;
    ASSERT_TRUE(file->GetImage(&image));
    Image held = Image::Adopt(image);
    EXPECT_EQ(Pixel(image, 1, 0), 0x55667788u);
    // Ids the image answers come from the image.
    void* asked = nullptr;
    ASSERT_TRUE(file->QueryInterface(kJBIID_cIJBSurface, &asked));
    EXPECT_EQ(asked, image);
    static_cast<cIJBSurface*>(asked)->Release();
    // Saving writes a compressed native block.
    cJBRefPtr<cIJBPersistResource> part;
    ASSERT_TRUE(file->QueryInterface(kJBIID_cIJBPersistResource, part.ReceiveInto()));
    cJBRefPtr<cJBDBRecordWriteBuffer> out = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    ASSERT_TRUE(factory->WriteResource(part.Get(), out->GetRecord()));
    EXPECT_EQ(ContentOf(*out)[0], 2);
}

// ---------------------------------------------------------------- cursors

class PersistCursors : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetCursorAndKeysForTest(); }
    void TearDown() override {
        if (mFrameWork) {
            FrameWorkShutDown();
            delete mFrameWork;
            SetGlobalFrameWork(nullptr);
        }
        plat::ResetCursorAndKeysForTest();
    }
    // Cursors made from now on are software cursors.
    void SoftwareCursors() {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        auto* window = new cFakeAppWindowService;
        window->systemCursors = false;
        EXPECT_TRUE(mFrameWork->RegisterService(window));
    }
    static cJBRefPtr<cIJBCursorLoader> Loader() {
        cJBRefPtr<cIJBUnknown> factory(JBCreateCursorResourceFactory());
        cJBRefPtr<cIJBCursorLoader> loader;
        EXPECT_TRUE(factory->QueryInterface(kJBIID_cIJBCursorLoader, loader.ReceiveInto()));
        return loader;
    }
    static cJBRefPtr<cXKCursor> Load(const Bytes& file, bool expected = true) {
        Record record = RecordOf(file);
        cXKCursor* cursor = nullptr;
        EXPECT_EQ(Loader()->LoadCursor(&cursor, record.Get()), expected);
        return cJBRefPtr<cXKCursor>::Adopt(cursor);
    }
    cJBFrameWork* mFrameWork = nullptr;
};

TEST_F(PersistCursors, SystemCursorsTakeTheMasksTopRowFirstAndAHotSpotInside) {
    CursorSpec spec;
    spec.hotX = 40;  // beyond the width
    spec.hotY = 3;
    spec.xorMask[0] = 0x80;    // top row, leftmost pixel
    spec.andMask[127] = 0x01;  // bottom row, rightmost pixel
    spec.gap = 6;
    cJBRefPtr<cXKCursor> cursor = Load(Cursor(spec));
    ASSERT_TRUE(cursor);
    plat::CursorMasks masks;
    ASSERT_TRUE(plat::GetCursorMasks(cursor->GetHandle(), masks));
    EXPECT_EQ(masks.hotX, 0);
    EXPECT_EQ(masks.hotY, 3);
    EXPECT_EQ(masks.xorMask, spec.xorMask);
    EXPECT_EQ(masks.andMask, spec.andMask);

    // An icon: hot spot 0, 0 whatever its words say; its image at its offset.
    spec.type = 1;
    spec.hotX = 5;
    spec.hotY = 5;
    cursor = Load(Cursor(spec));
    ASSERT_TRUE(plat::GetCursorMasks(cursor->GetHandle(), masks));
    EXPECT_EQ(masks.hotX + masks.hotY, 0);
    EXPECT_EQ(masks.xorMask, spec.xorMask);

    struct Refused {
        const char* what;
        std::function<void(CursorSpec&)> change;
    };
    const Refused refused[] = {
        {"reserved word", [](CursorSpec& s) { s.reserved = 1; }},
        {"type 3", [](CursorSpec& s) { s.type = 3; }},
        {"no images", [](CursorSpec& s) { s.count = 0; }},
        {"image size below the masks", [](CursorSpec& s) { s.size = 263; }},
        {"offset outside the file", [](CursorSpec& s) { s.offset = 100000; }},
        {"16 colours", [](CursorSpec& s) { s.colours = 16; }},
        {"16 x 16", [](CursorSpec& s) { s.width = s.height = 16; }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        CursorSpec bad;
        r.change(bad);
        cJBRefPtr<cXKCursor> none = Load(Cursor(bad), false);
        EXPECT_FALSE(none);
    }
}

TEST_F(PersistCursors, SoftwareCursorsDrawTheirPaletteAndKeyTheAndMask) {
    SoftwareCursors();
    CursorSpec spec;
    spec.colour0 = 0x0000FF;
    spec.colour1 = 0xFF0000;
    spec.xorMask[0] = 0xC0;   // pixels 0 and 1 of the top row: colour 1
    spec.andMask[0] = 0x40;   // pixel 1 is transparent whatever its XOR bit
    spec.andMask[4] = 0x80;   // pixel 0 of row 1 too
    cJBRefPtr<cXKCursor> cursor = Load(Cursor(spec));
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(cursor->UsesSystemCursor());
    cIJBSurface* image = cursor->GetImage();
    ASSERT_NE(image, nullptr);
    uint32_t key = 0;
    ASSERT_TRUE(image->GetColorKey(key));
    EXPECT_EQ(key, 0xF81Fu);  // magenta
    EXPECT_EQ(Pixel(image, 0, 0), 0xF800u);
    EXPECT_EQ(Pixel(image, 1, 0), key);
    EXPECT_EQ(Pixel(image, 2, 0), 0x001Fu);
    EXPECT_EQ(Pixel(image, 0, 1), key);
    int16_t x = -1, y = -1;
    cursor->GetHotSpot(x, y);
    EXPECT_EQ(x + y, 0);

    // An image of more than two colours loads as a blank, transparent cursor.
    spec.colours = 4;
    cursor = Load(Cursor(spec));
    ASSERT_TRUE(cursor);
    image = cursor->GetImage();
    ASSERT_NE(image, nullptr);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(Pixel(image, i, 31 - i), 0xF81Fu);
}

TEST_F(PersistCursors, TheFactoryMakesAndReadsOnlyCursorResources) {
    cJBRefPtr<cIJBResourceFactory> factory(static_cast<cIJBResourceFactory*>(JBCreateCursorResourceFactory()));
    Record record = RecordOf(Cursor(CursorSpec{}), Key(kJBResourceTypeCursor, 0, 1));
    cJBRefPtr<cIJBCursorResource> resource;
    ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIJBCursorResource, resource.ReceiveInto()));
    cXKCursor* cursor = nullptr;
    ASSERT_TRUE(resource->GetCursor(&cursor));
    cJBRefPtr<cXKCursor> held = cJBRefPtr<cXKCursor>::Adopt(cursor);
    EXPECT_NE(cursor->GetHandle(), nullptr);
    // The cursor object answers first, then the resource.
    void* asked = nullptr;
    ASSERT_TRUE(resource->QueryInterface(kJBIID_cXKCursor, &asked));
    EXPECT_EQ(asked, static_cast<cIJBUnknown*>(cursor));
    static_cast<cIJBUnknown*>(asked)->Release();
    cJBRefPtr<cIJBPersistResource> part;
    ASSERT_TRUE(resource->QueryInterface(kJBIID_cIJBPersistResource, part.ReceiveInto()));
    EXPECT_FALSE(factory->WriteResource(part.Get(), record->GetRecord()));
    void* none = nullptr;
    EXPECT_FALSE(factory->CreateResource(kJBResourceTypeImage, kJBIID_cIJBPersistResource, &none, 0, 0));
}

}  // namespace persist_image_tests
