#pragma once
// A surface for tests: the framework's memory surface underneath, with every
// lock, fill and line counted and any of them made to fail on demand.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"

class cFakeSurface final : public cJBUnknownImplOf<cIJBSurface> {
public:
    cFakeSurface() : mInner(JBCreateMemorySurface()) {}
    ~cFakeSurface() override { mInner->Release(); }

    // A new fake with one reference, already created.
    static cFakeSurface* Make(int32_t width, int32_t height, uint32_t code, uint32_t bits) {
        auto* surface = new cFakeSurface;
        surface->AddRef();
        surface->Create(width, height, code, bits);
        return surface;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBSurface*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBSurface});
    }
    bool Create(int32_t w, int32_t h, uint32_t code, uint32_t bits) override {
        return !failCreate && mInner->Create(w, h, code, bits);
    }
    void Destroy() override { mInner->Destroy(); }
    bool Lock(uint32_t mode) override {
        if (failLock || !mInner->Lock(mode))
            return false;
        locks.push_back(mode);
        ++depth;
        return true;
    }
    void Unlock(uint32_t mode) override {
        unlocks.push_back(mode);
        --depth;
        mInner->Unlock(mode);
    }
    int32_t GetWidth() override { return mInner->GetWidth(); }
    int32_t GetHeight() override { return mInner->GetHeight(); }
    const sJBSurfaceRect* GetBounds() override { return mInner->GetBounds(); }
    uint32_t* GetFormatCode(uint32_t& out) override { return mInner->GetFormatCode(out); }
    uint32_t GetBitsPerPixel() override { return mInner->GetBitsPerPixel(); }
    bool FillRect(uint32_t colour, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t flags) override {
        fills.push_back({l, t, r, b});
        return mInner->FillRect(colour, l, t, r, b, flags);
    }
    void SetColorKey(uint32_t colour) override { mInner->SetColorKey(colour); }
    bool GetColorKey(uint32_t& out) override { return mInner->GetColorKey(out); }
    void ClearColorKey() override { mInner->ClearColorKey(); }
    bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t width) override {
        lines.push_back({x0, y0, x1, y1});
        if (failLineAt >= 0 && static_cast<int>(lines.size()) - 1 == failLineAt)
            return false;
        return mInner->DrawLine(x0, y0, x1, y1, colour, width);
    }
    bool CopyFrom(cIJBSurface* source, const sJBSurfaceRect* rect) override {
        return mInner->CopyFrom(source, rect);
    }
    uint32_t MakeColor(uint32_t r, uint32_t g, uint32_t b) override { return mInner->MakeColor(r, g, b); }
    void SplitColor(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) override {
        mInner->SplitColor(c, r, g, b);
    }
    uint8_t* GetBits() override { return mInner->GetBits(); }
    int32_t GetPitch() override { return mInner->GetPitch(); }

    // Pixel access for checks (no lock needed: the memory stays put).
    uint32_t Pixel(int32_t x, int32_t y) {
        const uint32_t bytes = GetBitsPerPixel() / 8;
        const uint8_t* p = GetBits() + y * GetPitch() + x * static_cast<int32_t>(bytes);
        uint32_t value = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(p[i]) << (8 * i);
        return value;
    }
    void SetPixel(int32_t x, int32_t y, uint32_t value) {
        const uint32_t bytes = GetBitsPerPixel() / 8;
        uint8_t* p = GetBits() + y * GetPitch() + x * static_cast<int32_t>(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // The covered pixels as rows of '#' and '.', for shape checks.
    std::string Picture(uint32_t background = 0) {
        std::string out;
        for (int32_t y = 0; y < GetHeight(); ++y) {
            for (int32_t x = 0; x < GetWidth(); ++x)
                out += Pixel(x, y) == background ? '.' : '#';
            out += '\n';
        }
        return out;
    }

    struct Rect {
        int32_t a, b, c, d;
    };
    std::vector<uint32_t> locks, unlocks;
    std::vector<Rect> fills, lines;
    int depth = 0;
    bool failLock = false;
    bool failCreate = false;
    int failLineAt = -1;

private:
    cIJBSurface* mInner;
};
