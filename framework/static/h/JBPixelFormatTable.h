#pragma once
// Static descriptions of the surface formats the graphics device layer may
// meet: code, name, bits per pixel, block size and row bytes, grouped in
// families with their own channel sizes. The descriptions live for the whole
// run; AddRef and Release answer 1 and never delete.

#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kJBIID_cIPixelFormat = 0xBAC3896F;
// Answered by every family whose description has alpha, red, green and
// blue sizes (colour, alpha-luminance, floating point, DXT).
constexpr uint32_t kJBIID_cIPixelFormatChannels = 0x4C96818D;
constexpr uint32_t kJBIID_cIPixelFormatARGB = 0x9AC38991;
constexpr uint32_t kJBIID_cIPixelFormatAL = 0x2CB4C095;
constexpr uint32_t kJBIID_cIPixelFormatABGR = 0x2B3F3457;
constexpr uint32_t kJBIID_cIPixelFormatDepth = 0x5AC389B6;
constexpr uint32_t kJBIID_cIPixelFormatFourCC = 0x9AC3899E;
constexpr uint32_t kJBIID_cIPixelFormatDXT = 0xBAC3F24F;
constexpr uint32_t kJBIID_cIPixelFormatUnknown = 0x5B672736;
// Known codes without support have the common id as their family id.
constexpr uint32_t kJBPixelFormatFamilyUnimplemented = kJBIID_cIPixelFormat;

// A four-character code, first character in the lowest byte.
constexpr uint32_t JBFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

class cIPixelFormat : public cIJBUnknown {
public:
    virtual uint32_t GetFormatCode() = 0;
    virtual const char* GetName() = 0;
    virtual uint32_t GetFamilyId() = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    virtual int32_t GetBlockHeight() = 0;
    virtual int32_t GetBlockWidth() = 0;
    // Bytes of one row of width pixels (of one row of blocks for DXT).
    virtual int32_t GetPitch(uint32_t width) = 0;
    // Orders descriptions by family id, then by the family's own sizes, then
    // by code. With matchOnly, descriptions of one family that agree on
    // their sizes are equal (neither is less).
    virtual bool IsLess(cIPixelFormat* other, bool matchOnly) = 0;

protected:
    ~cIPixelFormat() = default;
};

class cIPixelFormatChannels : public cIPixelFormat {
public:
    virtual int32_t GetAlphaBits() = 0;
    virtual int32_t GetRedBits() = 0;
    virtual int32_t GetGreenBits() = 0;
    virtual int32_t GetBlueBits() = 0;

protected:
    ~cIPixelFormatChannels() = default;
};

class cIPixelFormatARGB : public cIPixelFormatChannels {
public:
    virtual int32_t GetUnusedBits() = 0;
    // bgra: blue, green, red, alpha bytes, each scaled to its channel.
    virtual uint32_t PackColor(const uint8_t* bgra) = 0;
    // Each channel's bits masked out, not scaled back to 8 bits.
    virtual uint8_t* UnpackColor(uint8_t* bgra, uint32_t pixel) = 0;

protected:
    ~cIPixelFormatARGB() = default;
};

class cIPixelFormatAL : public cIPixelFormatChannels {
public:
    // Red, green and blue answer the luminance bits.
    virtual int32_t GetLuminanceBits() = 0;

protected:
    ~cIPixelFormatAL() = default;
};

class cIPixelFormatABGR : public cIPixelFormatChannels {
public:
    // The four channel sizes or-ed together.
    virtual int32_t GetChannelBits() = 0;

protected:
    ~cIPixelFormatABGR() = default;
};

class cIPixelFormatDXT : public cIPixelFormatChannels {
public:
    virtual int32_t GetDXTNumber() = 0;
    // Bytes of one 4x4 block: 8 for DXT1, 16 for the others.
    virtual int32_t GetBlockBytes() = 0;

protected:
    ~cIPixelFormatDXT() = default;
};

class cIPixelFormatDepth : public cIPixelFormat {
public:
    virtual int32_t GetDepthBits() = 0;
    virtual bool IsFloatDepth() = 0;
    virtual int32_t GetStencilBits() = 0;

protected:
    ~cIPixelFormatDepth() = default;
};

class cIPixelFormatFourCC : public cIPixelFormat {
public:
    virtual uint32_t GetFourCC() = 0;

protected:
    ~cIPixelFormatFourCC() = default;
};

// The 56 known descriptions in their fixed table order (constant data).
std::span<cIPixelFormat* const> GetPixelFormatTable();
// The "UNKNOWN" description (code 0).
cIPixelFormat* GetUnknownPixelFormat();
// The table entry of a code, or the "UNKNOWN" description when there is none.
cIPixelFormat* FindPixelFormatByCode(uint32_t code);
