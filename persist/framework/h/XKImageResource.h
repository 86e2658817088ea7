#pragma once
// Image resources: a resource that holds one 2D image, read from a bitmap or
// a Targa record, and the factory that makes them. The factory is also an
// image codec: it loads bitmap files and the program's bitmap resources, and
// reads and writes the native image block (raw or RefPack-compressed rows,
// or a pixel array of 32-bit ARGB values).

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSerialRecord;
class cIJBString;
class cIJBSurface;

constexpr uint32_t kJBResourceTypeImage = 0x856DDBAC;
constexpr uint32_t kJBCLSID_cXKImageResourceFactory = 0x656DDC30;
constexpr uint32_t kJBIID_cIJBImageCodec = 0x656DDC26;
constexpr uint32_t kJBIID_cIJBImageResource = 0x06F1568E;
// The preferred image class of the drawing library and the interface through
// which its images learn the resource that owns them.
constexpr uint32_t kJBCLSID_cJBPreferredSurface = 0xC470D326;
constexpr uint32_t kJBIID_cIJBSurfaceOwnerLink = 303;

class cIJBImageResource : public cIJBUnknown {
public:
    // With a reference added; null without an image.
    virtual cIJBSurface* GetImage() = 0;
    // The image's answer for iid; false without an image.
    virtual bool QueryImage(uint32_t iid, void** out) = 0;
    virtual void SetImage(cIJBSurface* image) = 0;

protected:
    ~cIJBImageResource() = default;
};

class cIJBImageCodec : public cIJBUnknown {
public:
    // A bitmap file read into a new image made in the format (code and bits);
    // out receives it with a reference.
    virtual bool LoadImageFile(const cIJBString& path, cIJBSurface** out, uint32_t formatCode,
                               uint32_t bitsPerPixel) = 0;
    virtual bool Reserved4() = 0;
    // A 24-bit bitmap resource of the program into a new 16-bit image; other
    // depths fail. The two last arguments are not used.
    virtual bool LoadModuleBitmap(uint32_t resourceId, cIJBSurface** out, uint32_t formatCode,
                                  uint32_t bitsPerPixel, uint32_t unusedA, uint32_t unusedB) = 0;
    virtual bool ReadImage(cIJBSurface** out, cIJBPersistDBSerialRecord* stream) = 0;
    virtual bool WriteImage(cIJBSurface* image, cIJBPersistDBSerialRecord* stream, bool compress) = 0;
    // The format DoCreateResource makes images in, and a second value kept
    // beside it.
    virtual bool SetDefaults(uint32_t formatCode, uint32_t second) = 0;

protected:
    ~cIJBImageCodec() = default;
};

// The factory's creator (count 0), answered through its factory interface.
cIJBUnknown* JBCreateImageResourceFactory();
