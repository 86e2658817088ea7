// A surface whose pixels live in the framework heap. It has what the
// framework's own pixel code needs (creation, locking, fills, lines, colour
// keys and converting copies) and nothing of a display device.

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/maths/h/XKPixelFormat.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

namespace {

class cJBMemorySurface final : public cJBUnknownImplOf<cIJBSurface> {
public:
    ~cJBMemorySurface() override { Destroy(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBSurface*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBSurface});
    }
    bool Create(int32_t width, int32_t height, uint32_t code, uint32_t bits) override {
        if (mPixels || width <= 0 || height <= 0)
            return false;
        // Codes 1 and 3 ask for the best format available; without a screen
        // to match that is 5-6-5.
        if (code == 1 || code == 3) {
            code = 5;
            bits = 16;
        }
        const uint32_t bytes = bits == 24 ? 3 : bits / 8;
        if (bytes == 0 || bytes > 4)
            return false;
        const uint64_t pitch = (static_cast<uint64_t>(width) * bytes + 3) & ~uint64_t{3};
        const uint64_t size = pitch * static_cast<uint64_t>(height);
        if (size > (uint64_t{1} << 30))
            return false;
        mPixels = static_cast<uint8_t*>(JBMemAlloc(static_cast<size_t>(size)));
        if (!mPixels)
            return false;
        std::memset(mPixels, 0, static_cast<size_t>(size));
        mBounds = {0, 0, width, height};
        mCode = code;
        mBytes = bytes;
        mPitch = static_cast<int32_t>(pitch);
        return true;
    }
    void Destroy() override {
        if (mPixels)
            JBMemFree(mPixels);
        mPixels = nullptr;
        mBounds = {0, 0, 0, 0};
        mCode = 0;
        mBytes = 0;
        mPitch = 0;
        mLocks = 0;
    }
    bool Lock(uint32_t) override {
        if (!mPixels)
            return false;
        ++mLocks;
        return true;
    }
    void Unlock(uint32_t) override {
        if (mLocks > 0)
            --mLocks;
    }
    int32_t GetWidth() override { return mBounds.right; }
    int32_t GetHeight() override { return mBounds.bottom; }
    const sJBSurfaceRect* GetBounds() override { return &mBounds; }
    uint32_t* GetFormatCode(uint32_t& out) override {
        out = mCode;
        return &out;
    }
    uint32_t GetBitsPerPixel() override { return mBytes * 8; }
    bool FillRect(uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t) override {
        if (!mPixels)
            return false;
        Clip(left, top, right, bottom);
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                Put(x, y, colour);
        return true;
    }
    void SetColorKey(uint32_t colour) override {
        mKey = colour;
        mKeyed = true;
    }
    bool GetColorKey(uint32_t& out) override {
        if (mKeyed)
            out = mKey;
        return mKeyed;
    }
    void ClearColorKey() override { mKeyed = false; }
    // Lines are drawn with a square pen of the given width whose top-left
    // corner follows the line, so that horizontal and vertical frame lines
    // cover exactly the rectangle they bound.
    bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t width) override {
        if (!mPixels)
            return false;
        if (width < 1)
            width = 1;
        const int64_t dx = std::llabs(int64_t{x1} - x0), dy = -std::llabs(int64_t{y1} - y0);
        const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int64_t error = dx + dy;
        int64_t x = x0, y = y0;
        for (;;) {
            FillRect(colour, static_cast<int32_t>(x), static_cast<int32_t>(y),
                     static_cast<int32_t>(x + width), static_cast<int32_t>(y + width), 0);
            if (x == x1 && y == y1)
                break;
            const int64_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += sx;
            }
            if (twice <= dx) {
                error += dx;
                y += sy;
            }
        }
        return true;
    }
    bool CopyFrom(cIJBSurface* source, const sJBSurfaceRect* rect) override {
        if (!mPixels || !source || !source->Lock(kJBSurfaceLockDirect))
            return false;
        sJBSurfaceRect area = rect ? *rect : mBounds;
        Clip(area.left, area.top, area.right, area.bottom);
        const sJBSurfaceRect sourceBounds = *source->GetBounds();
        int32_t width = area.right - area.left, height = area.bottom - area.top;
        if (width > sourceBounds.right - sourceBounds.left)
            width = sourceBounds.right - sourceBounds.left;
        if (height > sourceBounds.bottom - sourceBounds.top)
            height = sourceBounds.bottom - sourceBounds.top;
        uint32_t sourceCode = 0;
        source->GetFormatCode(sourceCode);
        const uint8_t* from = source->GetBits();
        uint8_t* to = mPixels + static_cast<ptrdiff_t>(area.top) * mPitch +
                      static_cast<ptrdiff_t>(area.left) * mBytes;
        if (from && width > 0 && height > 0) {
            if (sourceCode == mCode && source->GetBitsPerPixel() == mBytes * 8) {
                for (int32_t y = 0; y < height; ++y)
                    std::memcpy(to + static_cast<ptrdiff_t>(y) * mPitch,
                                from + static_cast<ptrdiff_t>(y) * source->GetPitch(),
                                static_cast<size_t>(width) * mBytes);
            } else {
                cXKPixelFormat destination, origin;
                destination.SetFromCode(mCode);
                origin.SetFromCode(sourceCode);
                cXKPixelConverter(destination, origin)
                    .ConvertRect(to, mPitch, from, source->GetPitch(), width, height);
            }
        }
        source->Unlock(kJBSurfaceLockDirect);
        return true;
    }
    uint32_t MakeColor(uint32_t red, uint32_t green, uint32_t blue) override {
        cXKPixelFormat destination, full;
        destination.SetFromCode(mCode);
        full.SetFromCode(9);
        return cXKPixelConverter(destination, full)
            .ConvertPixel(0xFF000000u | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
    }
    void SplitColor(uint32_t colour, uint32_t& red, uint32_t& green, uint32_t& blue) override {
        cXKPixelFormat full, origin;
        full.SetFromCode(9);
        origin.SetFromCode(mCode);
        const uint32_t value = cXKPixelConverter(full, origin).ConvertPixel(colour);
        red = (value >> 16) & 0xFF;
        green = (value >> 8) & 0xFF;
        blue = value & 0xFF;
    }
    uint8_t* GetBits() override { return mPixels; }
    int32_t GetPitch() override { return mPitch; }

private:
    void Clip(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
        if (left < 0)
            left = 0;
        if (top < 0)
            top = 0;
        if (right > mBounds.right)
            right = mBounds.right;
        if (bottom > mBounds.bottom)
            bottom = mBounds.bottom;
    }
    void Put(int32_t x, int32_t y, uint32_t colour) {
        uint8_t* p = mPixels + static_cast<ptrdiff_t>(y) * mPitch + static_cast<ptrdiff_t>(x) * mBytes;
        for (uint32_t i = 0; i < mBytes; ++i)
            p[i] = static_cast<uint8_t>(colour >> (8 * i));
    }

    uint8_t* mPixels = nullptr;
    sJBSurfaceRect mBounds{0, 0, 0, 0};
    uint32_t mCode = 0;
    uint32_t mBytes = 0;
    int32_t mPitch = 0;
    int32_t mLocks = 0;
    uint32_t mKey = 0;
    bool mKeyed = false;
};

cIJBUnknown* CreateMemorySurface() {
    try {
        return static_cast<cIJBSurface*>(new cJBMemorySurface);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

cIJBSurface* JBCreateMemorySurface() {
    cIJBSurface* surface = new cJBMemorySurface;
    surface->AddRef();
    return surface;
}

bool JBCreateSurfaceObject(cIJBSurface** out) {
    if (!out)
        return false;
    *out = nullptr;
    void* object = nullptr;
    bool ok = false;
    if (cIJBCOM* com = GetCOM())
        ok = com->GetClassObject(kJBCLSID_cJBMemorySurface, kJBIID_cIJBSurface, &object);
    else if (cJBCOMDirector* director = GetFrameWorkClassDirector())
        ok = director->GetClassObject(kJBCLSID_cJBMemorySurface, kJBIID_cIJBSurface, &object);
    if (!ok || !object)
        return false;
    *out = static_cast<cIJBSurface*>(object);
    return true;
}

void JBRegisterSurfaceClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cJBMemorySurface, &CreateMemorySurface);
}
