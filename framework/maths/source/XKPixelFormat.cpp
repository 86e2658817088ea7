#include "framework/maths/h/XKPixelFormat.h"

#include <cstring>

#include "framework/maths/h/JBSurface.h"

void cXKPixelFormat::SetFromCode(uint32_t code) {
    struct Row {
        uint32_t bits, a, r, g, b;
    };
    static constexpr Row kRows[] = {
        {16, 0, 0x7C00, 0x03E0, 0x001F},                 // 4: 1-5-5-5 without alpha
        {16, 0, 0xF800, 0x07E0, 0x001F},                 // 5: 5-6-5
        {16, 0x8000, 0x7C00, 0x03E0, 0x001F},            // 6: 1-5-5-5
        {16, 0xF000, 0x0F00, 0x00F0, 0x000F},            // 7: 4-4-4-4
        {32, 0, 0xFF0000, 0xFF00, 0xFF},                 // 8: 8-8-8 in 32 bits
        {32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF},       // 9: 8-8-8-8
    };
    Row row{0, 0, 0, 0, 0};
    if (code >= 4 && code <= 9)
        row = kRows[code - 4];
    bitsPerPixel = row.bits;
    alphaMask = row.a;
    redMask = row.r;
    greenMask = row.g;
    blueMask = row.b;
}

void cXKPixelFormat::SetFromSurface(cIJBSurface* surface) {
    uint32_t code = 0;
    if (surface)
        surface->GetFormatCode(code);
    SetFromCode(code);
}

uint32_t CountTrailingZeros(uint32_t mask) {
    return mask == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(mask));
}

uint32_t JBBitsForFormatCode(uint32_t code) {
    if (code == 2)
        return 8;
    if (code >= 3 && code <= 7)
        return 16;
    if (code == 8 || code == 9)
        return 32;
    return 0;
}

cXKPixelConverter::cXKPixelConverter(const cXKPixelFormat& destination, const cXKPixelFormat& source) {
    const uint32_t sourceMasks[4] = {source.alphaMask, source.redMask, source.greenMask, source.blueMask};
    const uint32_t destMasks[4] = {destination.alphaMask, destination.redMask, destination.greenMask,
                                   destination.blueMask};
    uint32_t shift[4], multiplier[4], destShift[4];
    uint32_t fill = 0;
    for (int c = 0; c < 4; ++c) {
        shift[c] = CountTrailingZeros(sourceMasks[c]);
        const uint32_t max = sourceMasks[c] >> shift[c];
        multiplier[c] = max == 0 ? 0 : 0xFFFFFFFFu / max;
        destShift[c] = destMasks[c] == 0 ? 0 : static_cast<uint32_t>(__builtin_clz(destMasks[c]));
        if (sourceMasks[c] == 0)
            fill += destMasks[c];
    }
    for (int k = 0; k < 4; ++k) {
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t w = v << (8 * k);
            uint32_t value = k == 0 ? fill : 0;
            for (int c = 0; c < 4; ++c)
                value += ((multiplier[c] * ((w & sourceMasks[c]) >> shift[c])) >> destShift[c]) &
                         destMasks[c];
            mTables[k][v] = value;
        }
    }
    mSourceBytes = source.bitsPerPixel / 8;
    mDestinationBytes = destination.bitsPerPixel / 8;
}

uint32_t cXKPixelConverter::ConvertPixel(uint32_t value) const {
    return mTables[0][value & 0xFF] + mTables[1][(value >> 8) & 0xFF] +
           mTables[2][(value >> 16) & 0xFF] + mTables[3][value >> 24];
}

void cXKPixelConverter::ConvertRect(uint8_t* destination, int32_t destinationPitch,
                                    const uint8_t* source, int32_t sourcePitch, int32_t width,
                                    int32_t height) const {
    const uint32_t sb = mSourceBytes, db = mDestinationBytes;
    if (sb < 2 || sb > 4 || db < 2 || db > 4 || width <= 0 || height <= 0)
        return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + static_cast<std::ptrdiff_t>(y) * sourcePitch;
        uint8_t* d = destination + static_cast<std::ptrdiff_t>(y) * destinationPitch;
        for (int32_t x = 0; x < width; ++x, s += sb, d += db) {
            uint32_t value = mTables[0][s[0]] + mTables[1][s[1]];
            if (sb >= 3)
                value += mTables[2][s[2]];
            if (sb == 4)
                value += mTables[3][s[3]];
            for (uint32_t i = 0; i < db; ++i)
                d[i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
}

bool CopySurfaceConverted(const cXKPixelConverter& converter, cIJBSurface* destination,
                          cIJBSurface* source) {
    if (!destination || !source || !source->Lock(kJBSurfaceLockDirect))
        return false;
    bool ok = false;
    if (destination->Lock(kJBSurfaceLockDirect)) {
        const sJBSurfaceRect d = *destination->GetBounds();
        const sJBSurfaceRect s = *source->GetBounds();
        const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
        const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
        const int32_t width = dw < sw ? dw : sw;
        const int32_t height = dh < sh ? dh : sh;
        converter.ConvertRect(destination->GetBits(), destination->GetPitch(), source->GetBits(),
                              source->GetPitch(), width, height);
        destination->Unlock(kJBSurfaceLockDirect);
        ok = true;
    }
    source->Unlock(kJBSurfaceLockDirect);
    return ok;
}

bool ConvertSurfaceFormat(cIJBSurface* surface, uint32_t code) {
    if (!surface)
        return false;
    uint32_t current = 0;
    surface->GetFormatCode(current);
    if (current == code)
        return true;
    const int32_t width = surface->GetWidth();
    const int32_t height = surface->GetHeight();
    uint32_t key = 0;
    const bool keyed = surface->GetColorKey(key);
    surface->ClearColorKey();
    uint32_t red = 0, green = 0, blue = 0;
    if (keyed)
        surface->SplitColor(key, red, green, blue);

    cIJBSurface* temporary = nullptr;
    if (!JBCreateSurfaceObject(&temporary) || !temporary)
        return false;
    const uint32_t bits = JBBitsForFormatCode(code);
    if (!temporary->Create(width, height, code, bits)) {
        temporary->Release();
        return false;
    }
    if (temporary->Lock(kJBSurfaceLockCopy)) {
        temporary->CopyFrom(surface, nullptr);
        temporary->Unlock(kJBSurfaceLockCopy);
    }
    surface->Destroy();
    if (!surface->Create(width, height, code, bits)) {
        temporary->Release();
        return false;
    }
    if (surface->Lock(kJBSurfaceLockCopy)) {
        surface->CopyFrom(temporary, nullptr);
        surface->Unlock(kJBSurfaceLockCopy);
    }
    if (keyed)
        surface->SetColorKey(surface->MakeColor(red, green, blue));
    temporary->Release();
    return true;
}
