#include "persist/framework/source/XKImageCodecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "framework/io/h/JBRefPack.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBFontDescription.h"
#include "framework/text/h/JBString.h"

namespace {

using Buffer = std::vector<uint8_t, JBAllocator<uint8_t>>;

constexpr uint32_t kLockWrite = 0x8080;
constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint64_t BytesLeft(cIJBPersistDBSerialRecord* stream) {
    const uint32_t size = stream->GetSize(), at = stream->GetPosition();
    return size > at ? size - at : 0;
}

// Reads n bytes into a buffer, after checking that they are there.
bool ReadBuffer(cIJBPersistDBSerialRecord* stream, uint64_t n, Buffer& out) {
    if (n > BytesLeft(stream))
        return false;
    out.resize(static_cast<size_t>(n));
    return n == 0 || stream->Read(out.data(), static_cast<uint32_t>(n));
}

bool SkipBytes(cIJBPersistDBSerialRecord* stream, uint64_t n) {
    return n <= BytesLeft(stream) && (n == 0 || stream->SetPosition(stream->GetPosition() + static_cast<uint32_t>(n)));
}

// Bytes a made image takes per pixel: codes 1 and 3 resolve to 16 bits.
uint32_t TargetBytes(sJBImageFormat format) {
    if (format.code == 1 || format.code == 3)
        return 2;
    return std::max<uint32_t>(1, format.bits / 8);
}

bool SizeAllowed(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
    return width >= 1 && height >= 1 && width <= kJBImageMaxSide && height <= kJBImageMaxSide &&
           width * height * std::max<uint64_t>(1, bytesPerPixel) <= kJBImageMaxBytes;
}

uint32_t CodeOf(cIJBSurface* image) {
    uint32_t code = 0;
    image->GetFormatCode(code);
    return code;
}

// A lock held for a scope.
class cImageLock {
public:
    cImageLock(cIJBSurface* image, uint32_t mode) : mImage(image), mMode(mode), mHeld(image->Lock(mode)) {}
    ~cImageLock() {
        if (mHeld)
            mImage->Unlock(mMode);
    }
    explicit operator bool() const { return mHeld; }

private:
    cIJBSurface* mImage;
    uint32_t mMode;
    bool mHeld;
};

// ---------------------------------------------------------------- bitmaps

struct sBitmapInfo {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t coloursUsed = 0;
    uint32_t rowBytes = 0;
    uint64_t dataSize = 0;
};

// Reads the 40-byte information header and checks it: bottom-up rows of a
// size the images allow, 4, 8 or 24 bits, and no more colours than the bits
// can index.
bool ParseBitmapInfo(const uint8_t* p, bool allowRle, bool packedRows, sBitmapInfo& out) {
    out.headerSize = Le32(p);
    out.width = static_cast<int32_t>(Le32(p + 4));
    out.height = static_cast<int32_t>(Le32(p + 8));
    out.bits = Le16(p + 14);
    out.compression = Le32(p + 16);
    out.imageSize = Le32(p + 20);
    out.coloursUsed = Le32(p + 32);
    if (out.compression != 0 && !(allowRle && out.compression == 1))
        return false;
    if (out.bits != 4 && out.bits != 8 && out.bits != 24)
        return false;
    if (out.width <= 0 || out.height <= 0 || !SizeAllowed(out.width, out.height, 4))
        return false;
    if (uint64_t{out.coloursUsed} > (uint64_t{1} << out.bits))
        return false;
    const uint64_t w = static_cast<uint64_t>(out.width);
    const uint64_t row = packedRows ? (w * out.bits + 7) / 8 : out.bits == 4 ? (w + 1) / 2 : out.bits / 8 * w;
    out.rowBytes = static_cast<uint32_t>((row + 3) & ~uint64_t{3});
    out.dataSize = uint64_t{out.rowBytes} * static_cast<uint64_t>(out.height);
    return out.dataSize <= kJBImageMaxBytes;
}

// RLE8 into a zeroed buffer of rows: runs, line ends, a delta and literal
// runs, each clamped to the buffer; decoding stops at the end of the input,
// at an end-of-bitmap code, and (when asked) once the lines pass the height.
void DecodeRle8(const uint8_t* in, size_t length, uint8_t* out, size_t size, uint32_t rowBytes, uint64_t height,
                bool stopPastHeight) {
    uint64_t x = 0, y = 0;
    auto put = [&](uint8_t value) {
        const uint64_t at = y * rowBytes + x;
        if (at < size && x < rowBytes)
            out[at] = value;
        ++x;
    };
    size_t i = 0;
    while (i + 1 < length) {
        if (stopPastHeight && y >= height)
            return;
        const uint8_t count = in[i], value = in[i + 1];
        i += 2;
        if (count) {
            for (uint32_t k = 0; k < count && x < rowBytes; ++k)
                put(value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // move right and down
            if (i + 1 >= length)
                return;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {  // literal bytes, padded to an even count
            const size_t n = std::min<size_t>(value, length - i);
            for (size_t k = 0; k < n; ++k)
                put(in[i + k]);
            i += value + (value & 1);
        }
    }
}

// Palette of 4-byte entries (blue, green, red, reserved); always 256 in
// memory, unused ones 0.
using Palette = std::array<uint32_t, 256>;

void ReadPalette(const uint8_t* p, uint64_t available, uint64_t entries, Palette& out) {
    out.fill(0);
    for (uint64_t i = 0; i < entries && i < 256 && (i + 1) * 4 <= available; ++i)
        out[i] = Le32(p + i * 4) & 0xFFFFFF;
}

// Carried-error dithering of true colour into 4-4-4-4: rows top to bottom,
// alternately left to right and right to left; the low four bits of each
// channel go 7/16 ahead, 5/16 below, 3/16 below-behind and 1/16 below-ahead.
// The errors of one pixel are packed in 8-bit fields holding 16 times the
// error (blue, green, red, alpha from the low byte).
template <class RowFn>
void Dither4444(cIJBSurface* image, int32_t width, int32_t height, bool sourceAlpha, RowFn sourceRow) {
    const uint32_t sourceBytes = sourceAlpha ? 4 : 3;
    std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(width + 2u, 0), std::vector<uint32_t>(width + 2u, 0)};
    uint8_t* bits = image->GetBits();
    const int32_t pitch = image->GetPitch();
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t>& current = rows[y & 1];
        std::vector<uint32_t>& next = rows[(y + 1) & 1];
        std::fill(next.begin(), next.end(), 0);
        const int32_t step = (y & 1) ? -1 : 1;
        const uint8_t* source = sourceRow(y);
        uint8_t* target = bits + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t x = step > 0 ? i : width - 1 - i;
            const size_t slot = static_cast<size_t>(x) + 1;
            const uint8_t* s = source + static_cast<size_t>(x) * sourceBytes;
            uint32_t channel[4];
            const uint32_t carried = current[slot];
            for (int c = 0; c < 4; ++c) {
                const uint32_t value = c < 3 ? s[c] : (sourceAlpha ? s[3] : 0xFF);
                channel[c] = std::min<uint32_t>(255, value + ((carried >> (8 * c)) & 0xFF) / 16);
            }
            const uint32_t alpha = sourceAlpha ? channel[3] >> 4 : 0xF;
            const uint32_t pixel = alpha << 12 | (channel[2] >> 4) << 8 | (channel[1] >> 4) << 4 | channel[0] >> 4;
            target[x * 2] = static_cast<uint8_t>(pixel);
            target[x * 2 + 1] = static_cast<uint8_t>(pixel >> 8);
            uint32_t error = (channel[0] & 0xF) | (channel[1] & 0xF) << 8 | (channel[2] & 0xF) << 16;
            if (sourceAlpha)
                error |= (channel[3] & 0xF) << 24;
            current[slot + step] += 7 * error;
            next[slot] += 5 * error;
            next[slot - step] += 3 * error;
            next[slot + step] = error;
        }
    }
}

bool ShouldDither(sJBImageFormat format, cIJBSurface* image) {
    return format.code == 1 && CodeOf(image) == 7 && image->GetBitsPerPixel() == 16;
}

// One stored bitmap row into one row of a locked image, by the conversion
// table. Palette entries are converted when first met.
class cRowConverter {
public:
    cRowConverter(const sBitmapInfo& info, const Palette& palette, cIJBSurface* image, eJBBitmapTable table)
        : mInfo(info), mPalette(palette), mImage(image), mMaker(image), mImageBits(image->GetBitsPerPixel()) {
        const bool resource = table == eJBBitmapTable::kImageResource;
        if (info.bits == 4)
            mSupported = mImageBits == 16;
        else if (info.bits == 8)
            mSupported = mImageBits == 8 || mImageBits == 16 || (mImageBits == 32 && resource);
        else
            mSupported = mImageBits == 16 || (resource && (mImageBits == 24 || mImageBits == 32));
        mSupported = mSupported && image->GetBits() && image->GetWidth() >= info.width &&
                     image->GetHeight() >= info.height;
        if (mSupported && info.bits == 4)
            for (int i = 0; i < 16; ++i)
                Colour(static_cast<uint8_t>(i));
    }
    bool Supported() const { return mSupported; }

    void Convert(const uint8_t* s, int32_t y) {
        uint8_t* t = mImage->GetBits() + static_cast<ptrdiff_t>(y) * mImage->GetPitch();
        const int32_t width = mInfo.width;
        if (mInfo.bits == 4) {
            for (int32_t x = 0; x < width; ++x)
                JBPutPixel(t + x * 2, 2, mColours[(x & 1) ? s[x / 2] & 0xF : s[x / 2] >> 4]);
        } else if (mInfo.bits == 8 && mImageBits == 8) {
            std::memcpy(t, s, static_cast<size_t>(width));
        } else if (mInfo.bits == 8) {
            const uint32_t bytes = mImageBits / 8;
            for (int32_t x = 0; x < width; ++x)
                JBPutPixel(t + static_cast<size_t>(x) * bytes, bytes, Colour(s[x]));
        } else if (mImageBits == 16) {
            for (int32_t x = 0; x < width; ++x, s += 3)
                JBPutPixel(t + x * 2, 2, mMaker.Make(s[2], s[1], s[0]));
        } else if (mImageBits == 24) {
            for (int32_t x = 0; x < width; ++x, s += 3, t += 3) {
                t[0] = s[2];
                t[1] = s[1];
                t[2] = s[0];
            }
        } else {
            // Blue, green and red into the low three bytes, opaque.
            for (int32_t x = 0; x < width; ++x, s += 3, t += 4) {
                t[0] = s[0];
                t[1] = s[1];
                t[2] = s[2];
                t[3] = 0xFF;
            }
        }
    }

private:
    uint32_t Colour(uint8_t index) {
        if (!mDone[index]) {
            const uint32_t c = mPalette[index];
            mColours[index] = mMaker.Make(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
            mDone[index] = true;
        }
        return mColours[index];
    }

    const sBitmapInfo& mInfo;
    const Palette& mPalette;
    cIJBSurface* mImage;
    const cJBColourMaker mMaker;
    const uint32_t mImageBits;
    bool mSupported = false;
    uint32_t mColours[256] = {};
    bool mDone[256] = {};
};

// Creates, locks and fills the image from its stored rows, bottom row first:
// rowAt(r) gives stored row r, read when it is asked for. A 24-bit bitmap
// made for a 4-4-4-4 screen is dithered, which takes the rows top down.
template <class RowAt>
bool FillFromRows(const sBitmapInfo& info, const Palette& palette, cIJBSurface* image, sJBImageFormat format,
                  eJBBitmapTable table, uint32_t lockMode, RowAt rowAt) {
    if (!image->Create(info.width, info.height, format.code, format.bits))
        return false;
    cImageLock lock(image, lockMode);
    if (!lock)
        return false;
    const int32_t height = info.height;
    if (info.bits == 24 && table == eJBBitmapTable::kImageResource && ShouldDither(format, image)) {
        Buffer rows(static_cast<size_t>(info.dataSize));
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* row = rowAt(r);
            if (!row)
                return false;
            std::memcpy(rows.data() + static_cast<size_t>(height - 1 - r) * info.rowBytes, row, info.rowBytes);
        }
        Dither4444(image, info.width, height, false,
                   [&](int32_t y) { return rows.data() + static_cast<size_t>(y) * info.rowBytes; });
        return true;
    }
    cRowConverter convert(info, palette, image, table);
    if (!convert.Supported())
        return false;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = rowAt(r);
        if (!row)
            return false;
        convert.Convert(row, height - 1 - r);
    }
    return true;
}

// The same from rows held in one buffer.
bool FillFromBitmap(const uint8_t* data, const sBitmapInfo& info, const Palette& palette, cIJBSurface* image,
                    sJBImageFormat format, eJBBitmapTable table, uint32_t lockMode) {
    return FillFromRows(info, palette, image, format, table, lockMode,
                        [&](int32_t r) { return data + static_cast<size_t>(r) * info.rowBytes; });
}

// The same from rows read one at a time from a stream (their bytes checked
// to be there before the image is made).
bool FillFromStream(cIJBPersistDBSerialRecord* stream, const sBitmapInfo& info, const Palette& palette,
                    cIJBSurface* image, sJBImageFormat format, eJBBitmapTable table, uint32_t lockMode) {
    if (info.dataSize > BytesLeft(stream))
        return false;
    Buffer row(info.rowBytes);
    return FillFromRows(info, palette, image, format, table, lockMode, [&](int32_t) -> const uint8_t* {
        return stream->Read(row.data(), info.rowBytes) ? row.data() : nullptr;
    });
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

cJBColourMaker::cJBColourMaker(cIJBSurface* image) : mImage(image) {
    const uint32_t code = CodeOf(image);
    if (code >= 4 && code <= 9) {
        cXKPixelFormat target, full;
        target.SetFromCode(code);
        full.SetFromCode(9);
        mConverter.emplace(target, full);
    }
}

uint32_t cJBColourMaker::Make(uint32_t red, uint32_t green, uint32_t blue) const {
    if (mConverter)
        return mConverter->ConvertPixel(0xFF000000u | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
    return mImage->MakeColor(red, green, blue);
}

void JBPutPixel(uint8_t* p, uint32_t bytesPerPixel, uint32_t value) {
    for (uint32_t i = 0; i < bytesPerPixel; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

cIJBSurface* JBNewImageObject() {
    cIJBSurface* image = nullptr;
    if (cIQHAppWindowService* window = GetAppWindowService())
        if (window->CreateSurface(&image) && image)
            return image;
    return JBCreateSurfaceObject(&image) ? image : nullptr;
}

// ---------------------------------------------------------------- bitmap readers

bool JBReadBitmapFile(const cIJBString& path, cIJBSurface* image, sJBImageFormat format) {
    if (!image || path.Length() == 0)
        return false;
    cJBRefPtr<cXKFile> handle(new cXKFile(path));
    cXKFile& file = *handle;
    if (!file.Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return false;
    uint8_t header[14];
    uint8_t info[1064];
    uint32_t got = sizeof info;
    if (!file.ReadExact(header, sizeof header) || Le16(header) != kBitmapMagic || !file.Read(info, got) || got < 40)
        return false;
    sBitmapInfo bitmap;
    if (!ParseBitmapInfo(info, true, false, bitmap))
        return false;
    Palette palette;
    ReadPalette(info + 40, got - 40, bitmap.coloursUsed ? bitmap.coloursUsed : (bitmap.bits <= 8 ? 1u << bitmap.bits : 0),
                palette);
    const uint32_t offset = Le32(header + 10);
    const uint64_t length = file.GetLength();
    if (offset >= length || file.SeekTo(static_cast<int32_t>(offset)) != static_cast<int32_t>(offset))
        return false;
    Buffer data;
    if (bitmap.compression == 1) {
        Buffer packed(static_cast<size_t>(std::min<uint64_t>(2 * bitmap.dataSize, length - offset)));
        uint32_t n = static_cast<uint32_t>(packed.size());
        if (!file.Read(packed.data(), n))
            return false;
        data.assign(static_cast<size_t>(bitmap.dataSize), 0);
        DecodeRle8(packed.data(), n, data.data(), data.size(), bitmap.rowBytes, static_cast<uint64_t>(bitmap.height),
                   false);
    } else {
        if (bitmap.dataSize > length - offset)
            return false;
        data.resize(static_cast<size_t>(bitmap.dataSize));
        if (!file.ReadExact(data.data(), static_cast<uint32_t>(data.size())))
            return false;
    }
    file.Close();
    return FillFromBitmap(data.data(), bitmap, palette, image, format, eJBBitmapTable::kImageResource,
                          kJBSurfaceLockDirect);
}

bool JBReadBitmapStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format) {
    if (!stream || !image)
        return false;
    uint8_t header[54];
    if (BytesLeft(stream) < sizeof header || !stream->Read(header, sizeof header) || Le16(header) != kBitmapMagic)
        return false;
    sBitmapInfo bitmap;
    if (!ParseBitmapInfo(header + 14, true, false, bitmap))
        return false;
    uint64_t entries = bitmap.coloursUsed;
    if (!entries && bitmap.bits <= 8)
        entries = bitmap.compression == 1 ? 256 : uint64_t{1} << bitmap.bits;
    Buffer paletteBytes;
    if (!ReadBuffer(stream, entries * 4, paletteBytes))
        return false;
    Palette palette;
    ReadPalette(paletteBytes.data(), paletteBytes.size(), entries, palette);
    const uint32_t fileSize = Le32(header + 2), offset = Le32(header + 10);
    if (offset < 40)
        return false;
    if (bitmap.compression != 1)
        return FillFromStream(stream, bitmap, palette, image, format, eJBBitmapTable::kImageResource,
                              kJBSurfaceLockDirect);
    const uint64_t packedSize = bitmap.imageSize ? bitmap.imageSize : uint64_t{fileSize} - offset;
    if (offset > fileSize && !bitmap.imageSize)
        return false;
    Buffer packed;
    if (packedSize >= fileSize || !ReadBuffer(stream, packedSize, packed))
        return false;
    Buffer data(static_cast<size_t>(bitmap.dataSize), 0);
    DecodeRle8(packed.data(), packed.size(), data.data(), data.size(), bitmap.rowBytes,
               static_cast<uint64_t>(bitmap.height), true);
    return FillFromBitmap(data.data(), bitmap, palette, image, format, eJBBitmapTable::kImageResource,
                          kJBSurfaceLockDirect);
}

bool JBReadTargaStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format) {
    if (!stream || !image || !stream->SetPosition(0))
        return false;
    uint8_t h[18];
    if (BytesLeft(stream) < sizeof h || !stream->Read(h, sizeof h))
        return false;
    const uint8_t idLength = h[0], type = h[2], entryBits = h[7], depth = h[16], descriptor = h[17];
    const uint16_t mapLength = Le16(h + 5), width = Le16(h + 12), height = Le16(h + 14);
    if (!SkipBytes(stream, uint64_t{mapLength} * ((entryBits + 7u) / 8) + idLength))
        return false;
    if ((type & ~8) != 2)
        return false;
    const uint32_t bytes = (depth + 7u) / 8;
    const uint64_t dataSize = uint64_t{width} * height * bytes;
    if (!SizeAllowed(width, height, std::max({bytes, TargetBytes(format), 1u})))
        return false;
    Buffer data;
    if (type == 10) {
        // A packet covers at most 128 pixels; fewer bytes cannot hold the image.
        const uint64_t pixels = uint64_t{width} * height;
        const uint64_t left = BytesLeft(stream);
        if ((pixels + 127) / 128 * (1 + bytes) > left)
            return false;
        Buffer packed;
        if (!ReadBuffer(stream, left, packed))
            return false;
        data.assign(static_cast<size_t>(dataSize), 0);
        size_t in = 0, out = 0;
        while (out < data.size() && in < packed.size()) {
            const uint8_t head = packed[in++];
            const size_t count = (head & 0x7Fu) + 1;
            if (head & 0x80) {
                if (in + bytes > packed.size())
                    break;
                for (size_t k = 0; k < count && out + bytes <= data.size(); ++k, out += bytes)
                    std::memcpy(data.data() + out, packed.data() + in, bytes);
                in += bytes;
            } else {
                const size_t n = std::min({count * bytes, packed.size() - in, data.size() - out});
                std::memcpy(data.data() + out, packed.data() + in, n);
                in += count * bytes;
                out += n;
            }
        }
    } else if (!ReadBuffer(stream, dataSize, data)) {
        return false;
    }

    if (!image->Create(width, height, format.code, format.bits))
        return false;
    cImageLock lock(image, kLockWrite);
    if (!lock)
        return false;
    const bool topDown = descriptor & 0x20;
    const int32_t rowBytes = static_cast<int32_t>(uint32_t{width} * bytes);
    const uint8_t* first = topDown ? data.data() : data.data() + static_cast<size_t>(height - 1) * rowBytes;
    const int32_t step = topDown ? rowBytes : -rowBytes;
    const uint32_t alphaBits = std::min<uint32_t>(descriptor & 0xF, 8);
    cXKPixelFormat source, target;
    target.SetFromCode(CodeOf(image));
    if (depth == 16) {
        source = {16, alphaBits ? 0x8000u : 0u, 0x7C00, 0x03E0, 0x001F};
    } else if (depth == 24) {
        source = {24, 0, 0xFF0000, 0xFF00, 0xFF};
    } else if (depth == 32) {
        if (ShouldDither(format, image)) {
            Dither4444(image, width, height, true, [&](int32_t y) { return first + static_cast<ptrdiff_t>(y) * step; });
            return true;
        }
        source = {32, alphaBits ? ~(0xFFFFFFFFu >> alphaBits) : 0u, 0xFF0000, 0xFF00, 0xFF};
    } else {
        return true;  // other depths leave the image as made
    }
    cXKPixelConverter(target, source)
        .ConvertRect(image->GetBits(), image->GetPitch(), first, step, width, height);
    return true;
}

bool JBReadBitmapOrTarga(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format) {
    if (!stream || !image)
        return false;
    if (JBReadBitmapStream(stream, image, format))
        return true;
    image->Destroy();
    return stream->SetPosition(0) && JBReadTargaStream(stream, image, format);
}

// ---------------------------------------------------------------- codec service

bool JBReadBitmapInfoStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format) {
    if (!stream || !image)
        return false;
    uint8_t header[40];
    if (BytesLeft(stream) < sizeof header || !stream->Read(header, sizeof header))
        return false;
    sBitmapInfo bitmap;
    if (!ParseBitmapInfo(header, false, true, bitmap) || !SizeAllowed(bitmap.width, bitmap.height, TargetBytes(format)))
        return false;
    Palette palette;
    palette.fill(0);
    if (bitmap.bits <= 8) {
        const uint64_t entries = bitmap.coloursUsed ? bitmap.coloursUsed : uint64_t{1} << bitmap.bits;
        Buffer bytes;
        if (!ReadBuffer(stream, entries * 4, bytes))
            return false;
        ReadPalette(bytes.data(), bytes.size(), entries, palette);
    }
    if (bitmap.dataSize > BytesLeft(stream))
        return false;
    image->Destroy();
    return FillFromStream(stream, bitmap, palette, image, format, eJBBitmapTable::kCodecService, kLockWrite);
}

bool JBWriteBitmap(cIJBPersistDBSerialRecord* stream, cIJBSurface* image) {
    if (!stream || !image || image->GetBitsPerPixel() != 16)
        return false;
    cImageLock lock(image, kJBSurfaceLockDirect);
    if (!lock || !image->GetBits())
        return false;
    const uint32_t width = static_cast<uint32_t>(image->GetWidth()), height = static_cast<uint32_t>(image->GetHeight());
    const uint64_t rowBytes = (uint64_t{width} * 3 + 3) & ~uint64_t{3};
    const uint64_t imageSize = rowBytes * height;
    if (imageSize + 54 > 0xFFFFFFFFull)
        return false;
    uint8_t header[54] = {};
    PutLe16(header, kBitmapMagic);
    PutLe32(header + 2, static_cast<uint32_t>(imageSize + 54));
    PutLe32(header + 10, 54);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, width);
    PutLe32(header + 22, height);
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 34, static_cast<uint32_t>(imageSize));
    if (!stream->Write(header, sizeof header))
        return false;
    // Pixels split by the image's own colour rule, through a table for the
    // formats the framework knows.
    const uint32_t code = CodeOf(image);
    std::optional<cXKPixelConverter> split;
    if (code >= 4 && code <= 9) {
        cXKPixelFormat from, to;
        from.SetFromCode(code);
        to = {24, 0, 0xFF0000, 0xFF00, 0xFF};
        split.emplace(to, from);
    }
    Buffer row(static_cast<size_t>(rowBytes), 0);
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* s = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch();
        if (split) {
            split->ConvertRect(row.data(), 0, s, 0, static_cast<int32_t>(width), 1);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t r = 0, g = 0, b = 0;
                image->SplitColor(static_cast<uint32_t>(s[2 * x] | s[2 * x + 1] << 8), r, g, b);
                row[3 * x] = static_cast<uint8_t>(b);
                row[3 * x + 1] = static_cast<uint8_t>(g);
                row[3 * x + 2] = static_cast<uint8_t>(r);
            }
        }
        if (!stream->Write(row.data(), static_cast<uint32_t>(row.size())))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- native image blocks

bool JBReadImageBlockBody(cIJBPersistDBSerialRecord* stream, uint32_t kind, uint32_t dataSize,
                          cIJBSurface* image) {
    uint32_t width = 0, height = 0;
    int32_t code = 0;
    if (!stream || !image || (kind != kJBImageBlockRaw && kind != kJBImageBlockCompressed) ||
        !stream->ReadUint32(width) || !stream->ReadUint32(height) || !stream->ReadSint32(code))
        return false;
    const uint32_t bits = JBBitsForFormatCode(static_cast<uint32_t>(code));
    const uint32_t bytes = bits / 8;
    if (bytes == 0 || !SizeAllowed(width, height, bytes) || dataSize > BytesLeft(stream))
        return false;
    const uint64_t expected = uint64_t{width} * height * bytes;
    if (kind == kJBImageBlockRaw && dataSize != expected)
        return false;
    Buffer packed;
    if (kind == kJBImageBlockCompressed && !ReadBuffer(stream, dataSize, packed))
        return false;
    image->Destroy();
    if (!image->Create(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<uint32_t>(code), bits))
        return false;
    bool ok = false;
    {
        cImageLock lock(image, kJBSurfaceLockDirect);
        if (!lock || !image->GetBits())
            return false;
        const uint32_t rowBytes = width * bytes;
        const bool direct = image->GetPitch() == static_cast<int32_t>(rowBytes) && image->GetBitsPerPixel() == bits;
        Buffer rows;
        uint8_t* target = image->GetBits();
        if (!direct) {
            rows.resize(static_cast<size_t>(expected));
            target = rows.data();
        }
        if (kind == kJBImageBlockRaw) {
            ok = stream->Read(target, static_cast<uint32_t>(expected));
        } else {
            cXKRefPackCodec codec;
            uint32_t produced = 0;
            ok = codec.Decompress(packed.data(), static_cast<uint32_t>(packed.size()), target,
                                  static_cast<uint32_t>(expected), &produced) &&
                 produced == expected;
        }
        if (ok && !direct) {
            const uint32_t copy = std::min<uint32_t>(rowBytes, static_cast<uint32_t>(image->GetPitch()));
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch(),
                            rows.data() + static_cast<size_t>(y) * rowBytes, copy);
        }
    }
    return ok && ConvertSurfaceFormat(image, static_cast<uint32_t>(code));
}

bool JBReadImagePixelArray(cIJBPersistDBSerialRecord* stream, uint32_t width, uint32_t height, cIJBSurface* image,
                           sJBImageFormat format) {
    if (!stream || !image || !SizeAllowed(width, height, std::max(4u, TargetBytes(format))) ||
        uint64_t{width} * height * 4 > BytesLeft(stream))
        return false;
    image->Destroy();
    if (!image->Create(static_cast<int32_t>(width), static_cast<int32_t>(height), format.code, format.bits))
        return false;
    cImageLock lock(image, kLockWrite);
    if (!lock || !image->GetBits())
        return false;
    cXKPixelFormat target, argb;
    target.SetFromCode(CodeOf(image));
    argb.SetFromCode(9);
    const cXKPixelConverter convert(target, argb);
    const uint32_t bytes = image->GetBitsPerPixel() / 8;
    std::vector<uint32_t, JBAllocator<uint32_t>> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        if (!stream->ReadUint32Array(row.data(), width))
            return false;
        uint8_t* t = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch();
        for (uint32_t x = 0; x < width; ++x)
            JBPutPixel(t + static_cast<size_t>(x) * bytes, bytes, convert.ConvertPixel(row[x]));
    }
    return true;
}

bool JBWriteImageBlock(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, bool compress, bool mustCompress) {
    if (!stream || !image)
        return false;
    cImageLock lock(image, kJBSurfaceLockDirect);
    if (!lock || !image->GetBits())
        return false;
    const uint32_t width = static_cast<uint32_t>(image->GetWidth()), height = static_cast<uint32_t>(image->GetHeight());
    const uint32_t bytes = image->GetBitsPerPixel() / 8;
    const uint32_t code = CodeOf(image);
    const uint64_t rowBytes = uint64_t{width} * bytes, size = rowBytes * height;
    if (size > kJBImageMaxBytes)
        return false;
    const uint8_t* data = image->GetBits();
    Buffer packedRows;
    if (image->GetPitch() != static_cast<int32_t>(rowBytes)) {
        packedRows.resize(static_cast<size_t>(size));
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(packedRows.data() + y * rowBytes, data + static_cast<ptrdiff_t>(y) * image->GetPitch(),
                        static_cast<size_t>(rowBytes));
        data = packedRows.data();
    }
    uint32_t kind = kJBImageBlockRaw, dataSize = static_cast<uint32_t>(size);
    Buffer compressed;
    if (compress) {
        cXKRefPackCodec codec;
        compressed.resize(codec.GetMaxCompressedSize(dataSize));
        uint32_t length = 0;
        if (codec.Compress(data, dataSize, compressed.data(), &length) && length) {
            kind = kJBImageBlockCompressed;
            dataSize = length;
            data = compressed.data();
        } else if (mustCompress) {
            return false;
        }
    }
    return stream->WriteUint32(kind) && stream->WriteUint32(dataSize) && stream->WriteUint32(width) &&
           stream->WriteUint32(height) && stream->WriteSint32(static_cast<int32_t>(code)) &&
           (dataSize == 0 || stream->Write(data, dataSize));
}
