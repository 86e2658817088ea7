#pragma once
// The image-file codec service: loads and saves image files (bitmaps and
// native image blocks) by path, by stream and from the bitmap resources of a
// module, and makes and reads image-file resources. It keeps a stack of save
// formats so that a caller can switch the format for a while and restore it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

namespace plat {
struct Module;
}

class cIJBPersistDBSerialRecord;
class cIJBString;
class cIJBSurface;

constexpr uint32_t kJBCLSID_cXKImageFileCodec = 0x22B9DA43;
constexpr uint32_t kJBIID_cIJBImageFileCodec = 0xA2C72982;
constexpr uint32_t kJBResourceTypeImageFile = 0x62B9DA24;
constexpr uint32_t kJBIID_cIJBImageFileResource = 0x22B9DA52;

// Save formats: a compressed native image block, or a 24-bit bitmap (made
// from 16-bit images only).
constexpr uint32_t kJBImageFileFormatNative = 2;
constexpr uint32_t kJBImageFileFormatBitmap = 0x55D4FB53;

// The format a load makes its image in.
struct sJBImageLoadOptions {
    uint32_t formatCode = 3;
    uint32_t bitsPerPixel = 16;
};

class cIJBImageFileCodec : public cIJBUnknown {
public:
    // out receives the image with a reference.
    virtual bool LoadImagePath(const cIJBString& path, cIJBSurface** out, sJBImageLoadOptions options) = 0;
    // Makes a new file (an existing one is left alone and the save fails).
    virtual bool SaveImagePath(const cIJBString& path, cIJBSurface* image) = 0;
    virtual bool LoadModuleImage(plat::Module* module, uint32_t resourceId, cIJBSurface** out) = 0;
    virtual bool LoadProgramImage(uint32_t resourceId, cIJBSurface** out, sJBImageLoadOptions options) = 0;
    virtual bool ReadImageStream(cIJBSurface** out, cIJBPersistDBSerialRecord* stream) = 0;
    virtual bool WriteImageStream(cIJBSurface* image, cIJBPersistDBSerialRecord* stream) = 0;
    virtual bool SetLoadOptions(uint32_t formatCode, uint32_t bitsPerPixel) = 0;
    virtual bool PushFormat(uint32_t format) = 0;
    // False, keeping it, for the last format left.
    virtual bool PopFormat() = 0;
    virtual uint32_t GetFormat() = 0;

protected:
    ~cIJBImageFileCodec() = default;
};

// Every id the image answers is answered by it, then this interface's, then
// the resource part's.
class cIJBImageFileResource : public cIJBUnknown {
public:
    virtual bool SetImage(cIJBSurface* image) = 0;
    virtual bool GetImage(cIJBSurface** out) = 0;
    virtual bool QueryImage(uint32_t iid, void** out) = 0;
    // A bitmap file, a raw or compressed native block, or a pixel array.
    virtual bool LoadFromStream(cIJBPersistDBSerialRecord* stream, sJBImageLoadOptions options) = 0;
    virtual bool SaveToStream(cIJBPersistDBSerialRecord* stream, uint32_t format) = 0;

protected:
    ~cIJBImageFileResource() = default;
};

// The service's creator (count 0), answered through its factory interface.
cIJBUnknown* JBCreateImageFileCodec();

// A read-only record over a module's bitmap resource behind a synthesised
// 14-byte bitmap file header (with one reference), or null when the module
// has no such bitmap.
cIJBPersistDBSerialRecord* JBOpenModuleBitmapRecord(plat::Module* module, uint32_t resourceId);
