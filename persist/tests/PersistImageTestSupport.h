#pragma once
// Byte writers of the image formats the persistence tests, fuzzers and
// benchmarks feed the readers: Windows bitmaps, Targa images and cursor
// files, all built here from plain numbers.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace k2gimages {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A bitmap file: the 14-byte header, the 40-byte information header, the
// palette (0x00RRGGBB entries) and the pixel bytes as given (rows bottom-up,
// padded by the caller). Fields can be overridden for malformed files.
struct BitmapSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;
    Bytes pixels;
    uint32_t imageSize = 0;        // 0: the pixel bytes' size
    int64_t dataOffset = -1;       // -1: right after the palette
    int64_t fileSize = -1;         // -1: the whole file
    bool fileHeader = true;

    BitmapSpec& Size(int32_t w, int32_t h) {
        width = w;
        height = h;
        return *this;
    }
    BitmapSpec& Bits(uint16_t b) {
        bits = b;
        return *this;
    }
    BitmapSpec& Compression(uint32_t c) {
        compression = c;
        return *this;
    }
    // Colours-used and the entries written.
    BitmapSpec& Colours(uint32_t used, std::vector<uint32_t> entries) {
        coloursUsed = used;
        palette = std::move(entries);
        return *this;
    }
    BitmapSpec& Pixels(Bytes bytes) {
        pixels = std::move(bytes);
        return *this;
    }
    BitmapSpec& NoFileHeader() {
        fileHeader = false;
        return *this;
    }
};

inline Bytes Bitmap(const BitmapSpec& s) {
    Bytes b;
    const uint32_t offset = s.dataOffset >= 0 ? static_cast<uint32_t>(s.dataOffset)
                                              : static_cast<uint32_t>(54 + 4 * s.palette.size());
    const uint32_t total = static_cast<uint32_t>(54 + 4 * s.palette.size() + s.pixels.size());
    if (s.fileHeader) {
        b.push_back('B');
        b.push_back('M');
        Put32(b, s.fileSize >= 0 ? static_cast<uint32_t>(s.fileSize) : total);
        Put32(b, 0);
        Put32(b, offset);
    }
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
    Put32(b, s.compression);
    Put32(b, s.imageSize ? s.imageSize : static_cast<uint32_t>(s.pixels.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.coloursUsed);
    Put32(b, 0);
    for (uint32_t c : s.palette)
        Put32(b, c);
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// 24-bit rows, bottom-up, from top-down 0xRRGGBB values.
inline Bytes Rows24(int32_t width, int32_t height, const std::vector<uint32_t>& topDown) {
    Bytes b;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    for (int32_t y = height - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = topDown[static_cast<size_t>(y) * width + x];
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
        }
        b.resize(start + row, 0);
    }
    return b;
}

// A Targa file of the given type, depth and descriptor; data as given.
inline Bytes Targa(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                   const Bytes& data, const Bytes& id = {}) {
    Bytes b = {static_cast<uint8_t>(id.size()), 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(depth);
    b.push_back(descriptor);
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A cursor (type 2) or icon (type 1) file of one 32 x 32 two-colour image
// whose masks are given top row first (128 bytes each).
struct CursorSpec {
    uint16_t reserved = 0;
    uint16_t type = 2;
    uint16_t count = 1;
    uint8_t width = 32;
    uint8_t height = 32;
    uint8_t colours = 2;
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    uint32_t colour0 = 0x000000;  // 0xRRGGBB
    uint32_t colour1 = 0xFFFFFF;
    Bytes xorMask = Bytes(128, 0);
    Bytes andMask = Bytes(128, 0);
    uint32_t gap = 0;       // bytes between the directory and the image
    int64_t size = -1;      // -1: the image's real size
    int64_t offset = -1;    // -1: where the image is
};

inline Bytes Cursor(const CursorSpec& s) {
    Bytes b;
    Put16(b, s.reserved);
    Put16(b, s.type);
    Put16(b, s.count);
    b.push_back(s.width);
    b.push_back(s.height);
    b.push_back(s.colours);
    b.push_back(0);
    Put16(b, s.hotX);
    Put16(b, s.hotY);
    const uint32_t imageSize = 40 + 8 + 128 + 128;
    Put32(b, s.size >= 0 ? static_cast<uint32_t>(s.size) : imageSize);
    Put32(b, s.offset >= 0 ? static_cast<uint32_t>(s.offset) : 22 + s.gap);
    b.resize(b.size() + s.gap, 0xEE);
    Put32(b, 40);
    Put32(b, 32);
    Put32(b, 64);
    Put16(b, 1);
    Put16(b, 1);
    b.resize(b.size() + 24, 0);
    Put32(b, s.colour0);
    Put32(b, s.colour1);
    for (int row = 31; row >= 0; --row)
        b.insert(b.end(), s.xorMask.begin() + row * 4, s.xorMask.begin() + row * 4 + 4);
    for (int row = 31; row >= 0; --row)
        b.insert(b.end(), s.andMask.begin() + row * 4, s.andMask.begin() + row * 4 + 4);
    return b;
}

}  // namespace k2gimages
