#include "framework/static/h/JBPixelFormatTable.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

// Names are built at compile time, so every description is constant
// initialised: no code runs for them at start and nothing at exit.
struct FormatName {
    char text[24] = {};
    int length = 0;

    constexpr void Add(char c) {
        if (length + 1 < static_cast<int>(sizeof text))
            text[length++] = c;
    }
    constexpr void Add(const char* s) {
        while (*s)
            Add(*s++);
    }
    constexpr void AddNumber(uint32_t n) {
        char digits[10] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (count)
            Add(digits[--count]);
    }
    // The letter and its count, only when the count is not 0.
    constexpr void AddChannel(char letter, uint32_t bits) {
        if (bits) {
            Add(letter);
            AddNumber(bits);
        }
    }
};

int32_t SaturatedBytes(uint64_t bytes) {
    return bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

int32_t RowBytes(uint32_t width, uint32_t bitsPerPixel) {
    return SaturatedBytes((static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8);
}

// The part of the ordering shared by every family: family id first; within
// one family, equal when matching, else by code.
bool BaseLess(cIPixelFormat* self, cIPixelFormat* other, bool matchOnly) {
    const uint32_t a = self->GetFamilyId();
    const uint32_t b = other->GetFamilyId();
    if (a != b)
        return a < b;
    if (matchOnly)
        return false;
    return self->GetFormatCode() < other->GetFormatCode();
}

// Compares size lists; the first that differs decides, and equal lists fall
// back to the code unless matching.
bool SizesLess(std::initializer_list<int64_t> mine, std::initializer_list<int64_t> theirs, cIPixelFormat* self,
               cIPixelFormat* other, bool matchOnly) {
    const auto* t = theirs.begin();
    for (int64_t m : mine) {
        if (m != *t)
            return m < *t;
        ++t;
    }
    return matchOnly ? false : self->GetFormatCode() < other->GetFormatCode();
}

// The family interface of other, or null when other is of another family.
// Descriptions are static, so the reference QueryInterface adds is not
// released.
template <class Family>
Family* AsFamily(cIPixelFormat* other, uint32_t iid) {
    void* out = nullptr;
    if (!other || other->GetFamilyId() != iid || !other->QueryInterface(iid, &out))
        return nullptr;
    return static_cast<Family*>(out);
}

// Common part of every description. Interface is the family interface;
// ChannelsToo says whether it also answers the channel interface.
template <class Interface, uint32_t FamilyId, bool ChannelsToo>
class cDescription : public Interface {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIPixelFormat)
            *out = static_cast<cIPixelFormat*>(this);
        else if (iid == FamilyId)
            *out = static_cast<Interface*>(this);
        else if (ChannelsToo && iid == kJBIID_cIPixelFormatChannels)
            *out = static_cast<Interface*>(this);
        else
            return false;
        return true;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t GetFormatCode() override { return mCode; }
    const char* GetName() override { return mName.text; }
    uint32_t GetFamilyId() override { return FamilyId; }
    int32_t GetBlockHeight() override { return 1; }
    int32_t GetBlockWidth() override { return 1; }

protected:
    constexpr explicit cDescription(uint32_t code) : mCode(code) {}
    ~cDescription() = default;

    uint32_t mCode;
    FormatName mName;
};

class cUnknownFormat final : public cDescription<cIPixelFormat, kJBIID_cIPixelFormatUnknown, false> {
public:
    constexpr cUnknownFormat() : cDescription(0) { mName.Add("UNKNOWN"); }
    int32_t GetBitsPerPixel() override { return 0; }
    int32_t GetBlockHeight() override { return 0; }
    int32_t GetBlockWidth() override { return 0; }
    int32_t GetPitch(uint32_t) override { return 0; }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override { return BaseLess(this, other, matchOnly); }
};

class cUnimplementedFormat final : public cDescription<cIPixelFormat, kJBPixelFormatFamilyUnimplemented, false> {
public:
    constexpr explicit cUnimplementedFormat(uint32_t code) : cDescription(code) {
        mName.Add("Unimplemented:");
        mName.AddNumber(code);
    }
    int32_t GetBitsPerPixel() override { return 1; }
    int32_t GetPitch(uint32_t width) override { return SaturatedBytes(width); }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override { return BaseLess(this, other, matchOnly); }
};

class cARGBFormat final : public cDescription<cIPixelFormatARGB, kJBIID_cIPixelFormatARGB, true> {
public:
    constexpr cARGBFormat(uint32_t code, uint32_t bpp, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
        : cDescription(code), mBpp(bpp), mA(a), mR(r), mG(g), mB(b) {
        mName.Add("BPP");
        mName.AddNumber(bpp);
        mName.AddChannel('A', a);
        mName.AddChannel('R', r);
        mName.AddChannel('G', g);
        mName.AddChannel('B', b);
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mBpp); }
    int32_t GetPitch(uint32_t width) override { return RowBytes(width, mBpp); }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        auto* o = AsFamily<cIPixelFormatARGB>(other, kJBIID_cIPixelFormatARGB);
        if (!o)
            return BaseLess(this, other, matchOnly);
        return SizesLess({mBpp, mA, mR, mG, mB, GetUnusedBits()},
                         {o->GetBitsPerPixel(), o->GetAlphaBits(), o->GetRedBits(), o->GetGreenBits(),
                          o->GetBlueBits(), o->GetUnusedBits()},
                         this, other, matchOnly);
    }
    int32_t GetAlphaBits() override { return static_cast<int32_t>(mA); }
    int32_t GetRedBits() override { return static_cast<int32_t>(mR); }
    int32_t GetGreenBits() override { return static_cast<int32_t>(mG); }
    int32_t GetBlueBits() override { return static_cast<int32_t>(mB); }
    int32_t GetUnusedBits() override { return static_cast<int32_t>(mBpp - mA - mR - mG - mB); }

    uint32_t PackColor(const uint8_t* bgra) override {
        uint32_t pixel = 0;
        uint32_t shift = 0;
        const uint32_t bits[4] = {mB, mG, mR, mA};
        for (int i = 0; i < 4; ++i) {
            if (bits[i]) {
                const uint32_t max = (1u << bits[i]) - 1;
                pixel |= ((bgra[i] * max + 127) / 255) << shift;
            }
            shift += bits[i];
        }
        return pixel;
    }
    uint8_t* UnpackColor(uint8_t* bgra, uint32_t pixel) override {
        uint32_t shift = 0;
        const uint32_t bits[4] = {mB, mG, mR, mA};
        for (int i = 0; i < 4; ++i) {
            const uint32_t mask = bits[i] ? (1u << bits[i]) - 1 : 0;
            bgra[i] = static_cast<uint8_t>(shift < 32 ? (pixel >> shift) & mask : 0);
            shift += bits[i];
        }
        return bgra;
    }

private:
    uint32_t mBpp, mA, mR, mG, mB;
};

class cALFormat final : public cDescription<cIPixelFormatAL, kJBIID_cIPixelFormatAL, true> {
public:
    constexpr cALFormat(uint32_t code, uint32_t bpp, uint32_t a, uint32_t l)
        : cDescription(code), mBpp(bpp), mA(a), mL(l) {
        mName.Add("BPP");
        mName.AddNumber(bpp);
        mName.AddChannel('A', a);
        mName.AddChannel('L', l);
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mBpp); }
    int32_t GetPitch(uint32_t width) override { return RowBytes(width, mBpp); }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        auto* o = AsFamily<cIPixelFormatAL>(other, kJBIID_cIPixelFormatAL);
        if (!o)
            return BaseLess(this, other, matchOnly);
        return SizesLess({mBpp, mA, mL}, {o->GetBitsPerPixel(), o->GetAlphaBits(), o->GetLuminanceBits()}, this,
                         other, matchOnly);
    }
    int32_t GetAlphaBits() override { return static_cast<int32_t>(mA); }
    int32_t GetRedBits() override { return static_cast<int32_t>(mL); }
    int32_t GetGreenBits() override { return static_cast<int32_t>(mL); }
    int32_t GetBlueBits() override { return static_cast<int32_t>(mL); }
    int32_t GetLuminanceBits() override { return static_cast<int32_t>(mL); }

private:
    uint32_t mBpp, mA, mL;
};

class cABGRFormat final : public cDescription<cIPixelFormatABGR, kJBIID_cIPixelFormatABGR, true> {
public:
    constexpr cABGRFormat(uint32_t code, uint32_t a, uint32_t b, uint32_t g, uint32_t r)
        : cDescription(code), mA(a), mB(b), mG(g), mR(r) {
        mName.AddChannel('A', a);
        mName.AddChannel('B', b);
        mName.AddChannel('G', g);
        mName.AddChannel('R', r);
        mName.Add('F');
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mA + mB + mG + mR); }
    int32_t GetPitch(uint32_t width) override { return RowBytes(width, mA + mB + mG + mR); }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        auto* o = AsFamily<cIPixelFormatABGR>(other, kJBIID_cIPixelFormatABGR);
        if (!o)
            return BaseLess(this, other, matchOnly);
        return SizesLess({mA, mB, mG, mR}, {o->GetAlphaBits(), o->GetBlueBits(), o->GetGreenBits(), o->GetRedBits()},
                         this, other, matchOnly);
    }
    int32_t GetAlphaBits() override { return static_cast<int32_t>(mA); }
    int32_t GetRedBits() override { return static_cast<int32_t>(mR); }
    int32_t GetGreenBits() override { return static_cast<int32_t>(mG); }
    int32_t GetBlueBits() override { return static_cast<int32_t>(mB); }
    int32_t GetChannelBits() override { return static_cast<int32_t>(mA | mB | mG | mR); }

private:
    uint32_t mA, mB, mG, mR;
};

class cDXTFormat final : public cDescription<cIPixelFormatDXT, kJBIID_cIPixelFormatDXT, true> {
public:
    constexpr explicit cDXTFormat(uint32_t number)
        : cDescription(JBFourCC('D', 'X', 'T', static_cast<char>('0' + number))),
          mNumber(number),
          mBpp(number == 1 ? 4 : 8),
          mAlpha(number == 1 ? 1 : number <= 3 ? 4 : 8) {
        mName.Add("DXT");
        mName.AddNumber(number);
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mBpp); }
    int32_t GetBlockHeight() override { return 4; }
    int32_t GetBlockWidth() override { return 4; }
    int32_t GetPitch(uint32_t width) override {
        return SaturatedBytes((static_cast<uint64_t>(width) + 3) / 4 * mBpp * 2);
    }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        auto* o = AsFamily<cIPixelFormatDXT>(other, kJBIID_cIPixelFormatDXT);
        if (!o)
            return BaseLess(this, other, matchOnly);
        return static_cast<int32_t>(mNumber) < o->GetDXTNumber();
    }
    int32_t GetAlphaBits() override { return static_cast<int32_t>(mAlpha); }
    int32_t GetRedBits() override { return 8; }
    int32_t GetGreenBits() override { return 8; }
    int32_t GetBlueBits() override { return 8; }
    int32_t GetDXTNumber() override { return static_cast<int32_t>(mNumber); }
    int32_t GetBlockBytes() override { return static_cast<int32_t>(mBpp * 2); }

private:
    uint32_t mNumber, mBpp, mAlpha;
};

class cDepthFormat final : public cDescription<cIPixelFormatDepth, kJBIID_cIPixelFormatDepth, false> {
public:
    constexpr cDepthFormat(uint32_t code, uint32_t bpp, uint32_t depth, uint32_t stencil, bool floatDepth)
        : cDescription(code), mBpp(bpp), mDepth(depth), mStencil(stencil), mFloat(floatDepth) {
        mName.AddChannel('D', depth);
        if (floatDepth)
            mName.Add('F');
        mName.AddChannel('S', stencil);
        mName.AddChannel('X', bpp - depth - stencil);
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mBpp); }
    int32_t GetPitch(uint32_t width) override { return RowBytes(width, mBpp); }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        auto* o = AsFamily<cIPixelFormatDepth>(other, kJBIID_cIPixelFormatDepth);
        if (!o)
            return BaseLess(this, other, matchOnly);
        return SizesLess({mFloat, mBpp, mDepth, mStencil},
                         {o->IsFloatDepth(), o->GetBitsPerPixel(), o->GetDepthBits(), o->GetStencilBits()}, this,
                         other, matchOnly);
    }
    int32_t GetDepthBits() override { return static_cast<int32_t>(mDepth); }
    bool IsFloatDepth() override { return mFloat; }
    int32_t GetStencilBits() override { return static_cast<int32_t>(mStencil); }

private:
    uint32_t mBpp, mDepth, mStencil;
    bool mFloat;
};

class cFourCCFormat final : public cDescription<cIPixelFormatFourCC, kJBIID_cIPixelFormatFourCC, false> {
public:
    constexpr cFourCCFormat(char a, char b, char c, char d) : cDescription(JBFourCC(a, b, c, d)) {
        mName.Add(a);
        mName.Add(b);
        mName.Add(c);
        mName.Add(d);
        // The packed 4:2:2 video formats; any other code counts as one bit.
        mBpp = (mCode == JBFourCC('U', 'Y', 'V', 'Y') || mCode == JBFourCC('Y', 'U', 'Y', '2')) ? 16 : 1;
    }
    int32_t GetBitsPerPixel() override { return static_cast<int32_t>(mBpp); }
    // Two pixels share their chroma, so a block is two pixels wide.
    int32_t GetBlockWidth() override { return 2; }
    int32_t GetPitch(uint32_t width) override {
        return SaturatedBytes((static_cast<uint64_t>(width) + 1) / 2 * 2 * mBpp / 8);
    }
    bool IsLess(cIPixelFormat* other, bool matchOnly) override {
        if (!AsFamily<cIPixelFormatFourCC>(other, kJBIID_cIPixelFormatFourCC))
            return BaseLess(this, other, matchOnly);
        return mCode < other->GetFormatCode();
    }
    uint32_t GetFourCC() override { return mCode; }

private:
    uint32_t mBpp = 0;
};

// Built in family order; only the table order below is seen by readers.
constinit cARGBFormat gR8G8B8(20, 24, 0, 8, 8, 8);
constinit cARGBFormat gA8R8G8B8(21, 32, 8, 8, 8, 8);
constinit cARGBFormat gX8R8G8B8(22, 32, 0, 8, 8, 8);
constinit cARGBFormat gR5G6B5(23, 16, 0, 5, 6, 5);
constinit cARGBFormat gX1R5G5B5(24, 16, 0, 5, 5, 5);
constinit cARGBFormat gA1R5G5B5(25, 16, 1, 5, 5, 5);
constinit cARGBFormat gA4R4G4B4(26, 16, 4, 4, 4, 4);
constinit cARGBFormat gR3G3B2(27, 8, 0, 3, 3, 2);
constinit cARGBFormat gA8(28, 8, 8, 0, 0, 0);
constinit cARGBFormat gA8R3G3B2(29, 16, 8, 3, 3, 2);
constinit cARGBFormat gX4R4G4B4(30, 16, 0, 4, 4, 4);
constinit cARGBFormat gA2R10G10B10(35, 32, 2, 10, 10, 10);
constinit cALFormat gL8(50, 8, 0, 8);
constinit cALFormat gA8L8(51, 16, 8, 8);
constinit cALFormat gA4L4(52, 8, 4, 4);
constinit cALFormat gL16(81, 16, 0, 16);
constinit cABGRFormat gR16F(111, 0, 0, 0, 16);
constinit cABGRFormat gG16R16F(112, 0, 0, 16, 16);
constinit cABGRFormat gA16B16G16R16F(113, 16, 16, 16, 16);
constinit cABGRFormat gR32F(114, 0, 0, 0, 32);
constinit cABGRFormat gG32R32F(115, 0, 0, 32, 32);
constinit cABGRFormat gA32B32G32R32F(116, 32, 32, 32, 32);
constinit cFourCCFormat gUYVY('U', 'Y', 'V', 'Y');
constinit cFourCCFormat gYUY2('Y', 'U', 'Y', '2');
constinit cDXTFormat gDXT1(1);
constinit cDXTFormat gDXT2(2);
constinit cDXTFormat gDXT3(3);
constinit cDXTFormat gDXT4(4);
constinit cDXTFormat gDXT5(5);
constinit cDepthFormat gD32(71, 32, 32, 0, false);
constinit cDepthFormat gD15S1(73, 16, 15, 1, false);
constinit cDepthFormat gD24S8(75, 32, 24, 8, false);
constinit cDepthFormat gD24X8(77, 32, 24, 0, false);
constinit cDepthFormat gD24X4S4(79, 32, 24, 4, false);
constinit cDepthFormat gD16(80, 16, 16, 0, false);
constinit cDepthFormat gD24FS8(83, 32, 24, 8, true);
constinit cUnimplementedFormat gA2B10G10R10(31);
constinit cUnimplementedFormat gA8B8G8R8(32);
constinit cUnimplementedFormat gX8B8G8R8(33);
constinit cUnimplementedFormat gG16R16(34);
constinit cUnimplementedFormat gA16B16G16R16(36);
constinit cUnimplementedFormat gA8P8(40);
constinit cUnimplementedFormat gP8(41);
constinit cUnimplementedFormat gV8U8(60);
constinit cUnimplementedFormat gL6V5U5(61);
constinit cUnimplementedFormat gX8L8V8U8(62);
constinit cUnimplementedFormat gQ8W8V8U8(63);
constinit cUnimplementedFormat gV16U16(64);
constinit cUnimplementedFormat gA2W10V10U10(67);
constinit cUnimplementedFormat gR8G8_B8G8(JBFourCC('R', 'G', 'B', 'G'));
constinit cUnimplementedFormat gG8R8_G8B8(JBFourCC('G', 'R', 'G', 'B'));
constinit cUnimplementedFormat gD16_LOCKABLE(70);
constinit cUnimplementedFormat gD32F_LOCKABLE(82);
constinit cUnimplementedFormat gQ16W16V16U16(110);
constinit cUnimplementedFormat gMULTI2_ARGB8(JBFourCC('M', 'E', 'T', '1'));
constinit cUnimplementedFormat gCxV8U8(117);
constinit cUnknownFormat gUnknown;

cIPixelFormat* const kTable[] = {
    &gR8G8B8,       &gA8R8G8B8,     &gX8R8G8B8,      &gR5G6B5,        &gX1R5G5B5,         &gA1R5G5B5,
    &gA4R4G4B4,     &gR3G3B2,       &gA8,            &gA8R3G3B2,      &gX4R4G4B4,         &gA2B10G10R10,
    &gA8B8G8R8,     &gX8B8G8R8,     &gG16R16,        &gA2R10G10B10,   &gA16B16G16R16,     &gA8P8,
    &gP8,           &gL8,           &gA8L8,          &gA4L4,          &gV8U8,             &gL6V5U5,
    &gX8L8V8U8,     &gQ8W8V8U8,     &gV16U16,        &gA2W10V10U10,   &gUYVY,             &gR8G8_B8G8,
    &gYUY2,         &gG8R8_G8B8,    &gDXT1,          &gDXT2,          &gDXT3,             &gDXT4,
    &gDXT5,         &gD16_LOCKABLE, &gD32,           &gD15S1,         &gD24S8,            &gD24X8,
    &gD24X4S4,      &gD16,          &gD32F_LOCKABLE, &gD24FS8,        &gL16,              &gQ16W16V16U16,
    &gMULTI2_ARGB8, &gR16F,         &gG16R16F,       &gA16B16G16R16F, &gR32F,             &gG32R32F,
    &gA32B32G32R32F, &gCxV8U8,
};
static_assert(std::size(kTable) == 56);

}  // namespace

std::span<cIPixelFormat* const> GetPixelFormatTable() {
    return kTable;
}

cIPixelFormat* GetUnknownPixelFormat() {
    return &gUnknown;
}

cIPixelFormat* FindPixelFormatByCode(uint32_t code) {
    const auto* end = std::end(kTable);
    const auto* found =
        std::find_if(std::begin(kTable), end, [code](cIPixelFormat* f) { return f->GetFormatCode() == code; });
    return found == end ? &gUnknown : *found;
}
