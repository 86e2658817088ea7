#pragma once
// A 2D pixel surface of the drawing layer: the operations that pixel-format
// conversion, span filling and cursor images call on it, in slot order. The
// drawing library implements the full surface; the framework carries a
// memory-backed one (class kJBCLSID_cJBMemorySurface) so that format changes
// and headless runs have a surface to work on.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kJBIID_cIJBSurface = 0x20732180;
constexpr uint32_t kJBCLSID_cJBMemorySurface = 0xC470D325;

// Lock modes.
constexpr uint32_t kJBSurfaceLockFill = 0x8001;
constexpr uint32_t kJBSurfaceLockCopy = 0x8010;
constexpr uint32_t kJBSurfaceLockDirect = 0x8040;

struct sJBSurfaceRect {
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
};

class cIJBSurface : public cIJBUnknown {
public:
    // False when already created or when width or height is not positive.
    // Codes 1 and 3 ("best available") become code 5 with 16 bits.
    virtual bool Create(int32_t width, int32_t height, uint32_t formatCode, uint32_t bitsPerPixel) = 0;
    // Frees the pixels; the surface can be created again.
    virtual void Destroy() = 0;
    // Locks nest; false while the surface has no pixels.
    virtual bool Lock(uint32_t mode) = 0;
    virtual void Unlock(uint32_t mode) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual const sJBSurfaceRect* GetBounds() = 0;
    virtual uint32_t* GetFormatCode(uint32_t& out) = 0;
    virtual uint32_t GetBitsPerPixel() = 0;
    virtual bool FillRect(uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t flags) = 0;
    // Marks the surface as keyed with a native colour value.
    virtual void SetColorKey(uint32_t colour) = 0;
    // False when the surface has no colour key.
    virtual bool GetColorKey(uint32_t& out) = 0;
    virtual void ClearColorKey() = 0;
    virtual bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                          int32_t width) = 0;
    // Copies the source's pixels over the rectangle (the whole surface for
    // null), converting between the two pixel formats.
    virtual bool CopyFrom(cIJBSurface* source, const sJBSurfaceRect* rect) = 0;
    virtual uint32_t MakeColor(uint32_t red, uint32_t green, uint32_t blue) = 0;
    virtual void SplitColor(uint32_t colour, uint32_t& red, uint32_t& green, uint32_t& blue) = 0;
    // The first pixel row; valid while locked.
    virtual uint8_t* GetBits() = 0;
    virtual int32_t GetPitch() = 0;

protected:
    ~cIJBSurface() = default;
};

// A new memory surface with one reference for the caller (never null).
cIJBSurface* JBCreateMemorySurface();
// Creates a plain surface through the component object, or through the
// framework's class director when no component object is set up.
bool JBCreateSurfaceObject(cIJBSurface** out);

class cJBCOMDirector;
// Registers the memory surface's class with a director.
void JBRegisterSurfaceClasses(cJBCOMDirector& director);
