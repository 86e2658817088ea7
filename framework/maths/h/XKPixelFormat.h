#pragma once
// Pixel layouts described by bits per pixel and four channel masks, and
// table-driven conversion of pixels between any two layouts.

#include <cstdint>

class cIJBSurface;

// A mask of 0 means the channel is absent. Pixels are little-endian.
struct cXKPixelFormat {
    uint32_t bitsPerPixel = 0;
    uint32_t alphaMask = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;

    // Codes 4 to 9 of the 2D surfaces; any other code clears every field.
    void SetFromCode(uint32_t code);
    void SetFromSurface(cIJBSurface* surface);
};

// The number of zero bits below the lowest set bit; 0 for 0.
uint32_t CountTrailingZeros(uint32_t mask);

// Four 256-entry tables, one per source byte, whose sum is the converted
// pixel. Built once per pair of formats; copied by value.
class cXKPixelConverter {
public:
    cXKPixelConverter(const cXKPixelFormat& destination, const cXKPixelFormat& source);

    uint32_t ConvertPixel(uint32_t value) const;
    // Pitches are byte distances between rows. Byte counts other than 2, 3
    // or 4 on either side convert nothing.
    void ConvertRect(uint8_t* destination, int32_t destinationPitch, const uint8_t* source,
                     int32_t sourcePitch, int32_t width, int32_t height) const;

    uint32_t GetSourceBytes() const { return mSourceBytes; }
    uint32_t GetDestinationBytes() const { return mDestinationBytes; }
    const uint32_t* GetTable(int k) const { return mTables[k]; }

private:
    uint32_t mTables[4][256];
    uint32_t mSourceBytes;
    uint32_t mDestinationBytes;
};

// Copies the overlapping top-left rectangle of two surfaces.
bool CopySurfaceConverted(const cXKPixelConverter& converter, cIJBSurface* destination,
                          cIJBSurface* source);
// Changes a surface's pixel format in place, keeping its pixels and colour key.
bool ConvertSurfaceFormat(cIJBSurface* surface, uint32_t code);
// Bits per pixel of a surface format code: 8 for 2, 16 for 3 to 7, 32 for 8
// and 9, else 0.
uint32_t JBBitsForFormatCode(uint32_t code);
