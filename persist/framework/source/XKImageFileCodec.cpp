#include "persist/framework/h/XKImageFileCodec.h"

#include <cstring>
#include <deque>
#include <vector>

#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBRecordDirectoryFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "platform/h/PlatModule.h"

namespace {

sJBImageFormat FormatOf(sJBImageLoadOptions options) { return {options.formatCode, options.bitsPerPixel}; }

// ---------------------------------------------------------------- module bitmap record

// A record over a bitmap resource of a module: the resource's bytes behind a
// bitmap file header, so that the bitmap readers can take it as a file.
class cXKModuleBitmapRecord final : public cJBDBRecord {
public:
    cXKModuleBitmapRecord() : cJBDBRecord(cJBResourceKey{}, kJBRecordAccessRead) {}

    bool LoadFromModule(plat::Module* module, uint32_t resourceId) {
        if (!mBytes.empty())
            return false;
        std::vector<uint8_t> resource;
        if (!plat::FindBitmapResource(module, resourceId, resource) || resource.empty() ||
            resource.size() > 0xFFFFFFFFu - 14)
            return false;
        const uint32_t size = static_cast<uint32_t>(resource.size()) + 14;
        mBytes.assign(14, 0);
        mBytes[0] = 'B';
        mBytes[1] = 'M';
        for (int i = 0; i < 4; ++i)
            mBytes[2 + i] = static_cast<uint8_t>(size >> (8 * i));
        mBytes[10] = 54;
        mBytes.insert(mBytes.end(), resource.begin(), resource.end());
        return true;
    }

    bool Read(void* buffer, uint32_t n) override {
        if (mBytes.empty() || n > mBytes.size() - mPosition)
            return false;
        if (n)
            std::memcpy(buffer, mBytes.data() + mPosition, n);
        mPosition += n;
        return true;
    }
    bool Write(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return static_cast<uint32_t>(mBytes.size()); }
    bool SetLength(uint32_t) override { return false; }
    uint32_t GetPosition() override { return mPosition; }
    bool SetPosition(uint32_t position) override {
        if (mBytes.empty() || position > mBytes.size())
            return false;
        mPosition = position;
        return true;
    }
    bool Skip(uint32_t n) override {
        if (mBytes.empty() || n > mBytes.size() - mPosition)
            return false;
        mPosition += n;
        return true;
    }
    bool SeekBy(int32_t delta) override {
        const int64_t target = int64_t{mPosition} + delta;
        return target >= 0 && SetPosition(static_cast<uint32_t>(target));
    }

protected:
    ~cXKModuleBitmapRecord() override = default;
    void ReleaseContents() override {
        mBytes.clear();
        mPosition = 0;
    }

private:
    std::vector<uint8_t, JBAllocator<uint8_t>> mBytes;
    uint32_t mPosition = 0;
};

// ---------------------------------------------------------------- resource

class cXKImageFileResource final : public cJBPersistResource, public cIJBImageFileResource {
public:
    cXKImageFileResource() { JBCreateSurfaceObject(reinterpret_cast<cIJBSurface**>(mImage.ReceiveInto())); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return (mImage && mImage->QueryInterface(iid, out)) ||
               JBAnswerInterface(static_cast<cIJBImageFileResource*>(this), iid, out,
                                 {kJBIID_cIJBImageFileResource}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    virtual uint32_t Reserved13() { return 0; }
    virtual uint32_t Reserved14() { return 0; }
    virtual uint32_t Reserved15() { return 0; }

    bool SetImage(cIJBSurface* image) override {
        mImage = image;
        return true;
    }
    bool GetImage(cIJBSurface** out) override {
        if (!out)
            return false;
        *out = nullptr;
        return mImage && mImage->QueryInterface(kJBIID_cIJBSurface, reinterpret_cast<void**>(out));
    }
    bool QueryImage(uint32_t iid, void** out) override { return mImage && mImage->QueryInterface(iid, out); }

    bool LoadFromStream(cIJBPersistDBSerialRecord* stream, sJBImageLoadOptions options) override {
        uint32_t kind = 0, second = 0;
        if (!mImage || !stream || !stream->ReadUint32(kind) || !stream->ReadUint32(second))
            return false;
        if ((kind & 0xFFFF) == 0x4D42) {  // "BM": the rest of a bitmap file header
            uint8_t rest[6];
            return stream->Read(rest, sizeof rest) && JBReadBitmapInfoStream(stream, mImage.Get(), FormatOf(options));
        }
        if (kind == kJBImageBlockRaw || kind == kJBImageBlockCompressed)
            return JBReadImageBlockBody(stream, kind, second, mImage.Get());
        uint32_t height = 0;
        if (kind == kJBResourceTypeImageFile)
            return stream->ReadUint32(height) &&
                   JBReadImagePixelArray(stream, second, height, mImage.Get(), FormatOf(options));
        return false;
    }
    bool SaveToStream(cIJBPersistDBSerialRecord* stream, uint32_t format) override {
        if (!mImage || !mImage->Lock(kJBSurfaceLockDirect))
            return false;
        bool ok = false;
        if (format == kJBImageFileFormatNative)
            ok = JBWriteImageBlock(stream, mImage.Get(), true, true);
        else if (format == kJBImageFileFormatBitmap)
            ok = JBWriteBitmap(stream, mImage.Get());
        mImage->Unlock(kJBSurfaceLockDirect);
        return ok;
    }

private:
    ~cXKImageFileResource() override = default;

    cJBRefPtr<cIJBSurface> mImage;
};

// The image-file view of a resource of the type, or null.
cJBRefPtr<cIJBImageFileResource> ImageFileView(cIJBPersistResource* resource) {
    cJBRefPtr<cIJBImageFileResource> view;
    if (resource && resource->GetType() == kJBResourceTypeImageFile)
        resource->QueryInterface(kJBIID_cIJBImageFileResource, view.ReceiveInto());
    return view;
}

// ---------------------------------------------------------------- codec service

class cXKImageFileCodec final : public cJBResourceFactory, public cIJBImageFileCodec {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBImageFileCodec*>(this), iid, out, {kJBIID_cIJBImageFileCodec}) ||
               cJBResourceFactory::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBResourceFactory::AddRef(); }
    uint32_t Release() override { return cJBResourceFactory::Release(); }

    bool LoadImagePath(const cIJBString& path, cIJBSurface** out, sJBImageLoadOptions options) override {
        if (out)
            *out = nullptr;
        cJBRefPtr<cJBDBRecordDirectoryFile> file(new cJBDBRecordDirectoryFile(nullptr));
        if (!out || !file->Open(cJBResourceKey{}, path, kJBFileRecordRead))
            return false;
        return Load(file.Get(), out, options);
    }
    bool SaveImagePath(const cIJBString& path, cIJBSurface* image) override {
        cJBRefPtr<cJBDBRecordDirectoryFile> file(new cJBDBRecordDirectoryFile(nullptr));
        if (!image || !file->Open(cJBResourceKey{}, path, kJBFileRecordCreate))
            return false;
        if (Save(image, file.Get()))
            return file->CommitFile();
        file->AbortFile();
        return false;
    }
    bool LoadModuleImage(plat::Module* module, uint32_t resourceId, cIJBSurface** out) override {
        if (out)
            *out = nullptr;
        cJBRefPtr<cIJBPersistDBSerialRecord> record =
            cJBRefPtr<cIJBPersistDBSerialRecord>::Adopt(JBOpenModuleBitmapRecord(module, resourceId));
        return out && record && Load(record.Get(), out, mOptions);
    }
    bool LoadProgramImage(uint32_t resourceId, cIJBSurface** out, sJBImageLoadOptions options) override {
        if (out)
            *out = nullptr;
        cJBRefPtr<cIJBPersistDBSerialRecord> record =
            cJBRefPtr<cIJBPersistDBSerialRecord>::Adopt(JBOpenModuleBitmapRecord(plat::GetProgramModule(), resourceId));
        return out && record && Load(record.Get(), out, options);
    }
    bool ReadImageStream(cIJBSurface** out, cIJBPersistDBSerialRecord* stream) override {
        if (out)
            *out = nullptr;
        return out && stream && Load(stream, out, mOptions);
    }
    bool WriteImageStream(cIJBSurface* image, cIJBPersistDBSerialRecord* stream) override {
        return image && stream && Save(image, stream);
    }
    bool SetLoadOptions(uint32_t formatCode, uint32_t bitsPerPixel) override {
        mOptions = {formatCode, bitsPerPixel};
        return true;
    }
    bool PushFormat(uint32_t format) override {
        mFormats.push_back(format);
        return true;
    }
    bool PopFormat() override {
        if (mFormats.size() <= 1)
            return false;
        mFormats.pop_back();
        return true;
    }
    uint32_t GetFormat() override { return mFormats.empty() ? kJBImageFileFormatNative : mFormats.back(); }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        if (type != kJBResourceTypeImageFile)
            return false;
        cJBRefPtr<cIJBPersistResource> resource(new cXKImageFileResource);
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBImageFileResource> view = ImageFileView(resource);
        return view && view->LoadFromStream(record, mOptions);
    }
    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBImageFileResource> view = ImageFileView(resource);
        return view && view->SaveToStream(record, GetFormat());
    }

private:
    // Loads through a temporary resource and answers its image.
    bool Load(cIJBPersistDBSerialRecord* stream, cIJBSurface** out, sJBImageLoadOptions options) {
        cJBRefPtr<cXKImageFileResource> resource(new cXKImageFileResource);
        return resource->LoadFromStream(stream, options) && resource->GetImage(out);
    }
    bool Save(cIJBSurface* image, cIJBPersistDBSerialRecord* stream) {
        cJBRefPtr<cXKImageFileResource> resource(new cXKImageFileResource);
        resource->SetImage(image);
        return resource->SaveToStream(stream, GetFormat());
    }

    sJBImageLoadOptions mOptions;
    std::deque<uint32_t> mFormats{kJBImageFileFormatNative};
};

}  // namespace

cIJBUnknown* JBCreateImageFileCodec() { return static_cast<cIJBResourceFactory*>(new cXKImageFileCodec); }

cIJBPersistDBSerialRecord* JBOpenModuleBitmapRecord(plat::Module* module, uint32_t resourceId) {
    cJBRefPtr<cXKModuleBitmapRecord> record(new cXKModuleBitmapRecord);
    if (!record->LoadFromModule(module, resourceId))
        return nullptr;
    return record.Detach();
}
