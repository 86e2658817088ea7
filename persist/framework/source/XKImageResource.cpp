#include "persist/framework/h/XKImageResource.h"

#include "framework/kernel/h/JBCOM.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/maths/h/XKPixelFormat.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "platform/h/PlatModule.h"

namespace {

// What the resource gives the preferred image class of the drawing library:
// the image interface of the resource that owns the image (null when the
// resource goes). The drawing library defines the interface; this is the
// part the resource calls.
class cIJBSurfaceOwnerLink : public cIJBUnknown {
public:
    virtual bool InnerQueryInterface(uint32_t iid, void** out) = 0;
    virtual void SetOuter(cIJBUnknown* owner) = 0;

protected:
    ~cIJBSurfaceOwnerLink() = default;
};

class cLN3Buffer final : public cJBPersistResource, public cIJBImageResource {
public:
    cLN3Buffer(uint32_t formatCode, uint32_t bits) : mFormat{formatCode, bits} {
        void* made = nullptr;
        cIJBCOM* com = GetCOM();
        if (com && com->GetClassObject(kJBCLSID_cJBPreferredSurface, kJBIID_cIJBSurface, &made) && made) {
            mImage = cJBRefPtr<cIJBSurface>::Adopt(static_cast<cIJBSurface*>(made));
            void* link = nullptr;
            if (mImage->QueryInterface(kJBIID_cIJBSurfaceOwnerLink, &link) && link) {
                mLink = static_cast<cIJBSurfaceOwnerLink*>(link);
                mLink->SetOuter(static_cast<cIJBImageResource*>(this));
            }
        } else {
            JBCreateSurfaceObject(reinterpret_cast<cIJBSurface**>(mImage.ReceiveInto()));
        }
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIJBImageResource*>(this), iid, out, {kJBIID_cIJBImageResource}) ||
            cJBPersistResource::QueryInterface(iid, out))
            return true;
        if (mLink)
            return mLink->QueryInterface(iid, out);
        return mImage && mImage->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // The slots after the resource's.
    virtual uint32_t Reserved13() { return 0; }
    // The class name diagnostics print.
    virtual bool GetDiagnosticName(cIJBString& out) {
        out.SetCStr("cLN3Buffer : ");
        return true;
    }
    virtual uint32_t Reserved15() { return 0; }

    cIJBSurface* GetImage() override { return cJBRefPtr<cIJBSurface>(mImage).Detach(); }
    bool QueryImage(uint32_t iid, void** out) override { return mImage && mImage->QueryInterface(iid, out); }
    void SetImage(cIJBSurface* image) override { mImage = image; }

    sJBImageFormat GetFormat() const { return mFormat; }
    cIJBSurface* Image() const { return mImage.Get(); }

private:
    ~cLN3Buffer() override {
        if (mLink) {
            mLink->SetOuter(nullptr);
            mLink->Release();
        }
    }

    sJBImageFormat mFormat;
    cJBRefPtr<cIJBSurface> mImage;
    cIJBSurfaceOwnerLink* mLink = nullptr;
};

// The resource's own object behind its image interface, when it is one of
// ours.
cLN3Buffer* BufferOf(cIJBPersistResource* resource) {
    cJBRefPtr<cIJBImageResource> image;
    if (!resource || !resource->QueryInterface(kJBIID_cIJBImageResource, image.ReceiveInto()))
        return nullptr;
    return dynamic_cast<cLN3Buffer*>(image.Get());
}

class cXKImageResourceFactory final : public cJBResourceFactory, public cIJBImageCodec {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBImageCodec*>(this), iid, out, {kJBIID_cIJBImageCodec}) ||
               cJBResourceFactory::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBResourceFactory::AddRef(); }
    uint32_t Release() override { return cJBResourceFactory::Release(); }

    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t formatCode, uint32_t) override {
        if (!out)
            return false;
        *out = nullptr;
        if (type != kJBResourceTypeImage)
            return false;
        cJBRefPtr<cIJBPersistResource> buffer(new cLN3Buffer(formatCode, JBBitsForFormatCode(formatCode)));
        return buffer->QueryInterface(iid, out);
    }

    bool LoadImageFile(const cIJBString& path, cIJBSurface** out, uint32_t formatCode, uint32_t bits) override {
        if (!out)
            return false;
        *out = nullptr;
        cJBRefPtr<cIJBSurface> image;
        if (path.Length() == 0 || !JBCreateSurfaceObject(reinterpret_cast<cIJBSurface**>(image.ReceiveInto())) ||
            !JBReadBitmapFile(path, image.Get(), {formatCode, bits}))
            return false;
        *out = image.Detach();
        return true;
    }
    bool Reserved4() override { return false; }
    bool LoadModuleBitmap(uint32_t resourceId, cIJBSurface** out, uint32_t formatCode, uint32_t bits, uint32_t,
                          uint32_t) override {
        if (!out)
            return false;
        *out = nullptr;
        plat::BitmapSection section;
        if (!plat::LoadBitmapSection(plat::GetProgramModule(), resourceId, section) || section.bitsPerPixel != 24 ||
            bits != 16 || section.width > static_cast<int32_t>(kJBImageMaxSide) ||
            section.height > static_cast<int32_t>(kJBImageMaxSide))
            return false;
        cJBRefPtr<cIJBSurface> image;
        if (!JBCreateSurfaceObject(reinterpret_cast<cIJBSurface**>(image.ReceiveInto())) ||
            !image->Create(section.width, section.height, formatCode, bits) ||
            image->GetBitsPerPixel() != 16 || !image->Lock(kJBSurfaceLockDirect))
            return false;
        const cJBColourMaker maker(image.Get());
        for (int32_t y = 0; y < section.height; ++y) {
            const uint8_t* s = section.rows.data() + static_cast<size_t>(section.height - 1 - y) * section.rowBytes;
            uint8_t* t = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch();
            for (int32_t x = 0; x < section.width; ++x, s += 3)
                JBPutPixel(t + x * 2, 2, maker.Make(s[2], s[1], s[0]));
        }
        image->Unlock(kJBSurfaceLockDirect);
        *out = image.Detach();
        return true;
    }
    bool ReadImage(cIJBSurface** out, cIJBPersistDBSerialRecord* stream) override {
        if (!out)
            return false;
        *out = nullptr;
        uint32_t kind = 0;
        if (!stream || !stream->ReadUint32(kind))
            return false;
        cJBRefPtr<cIJBSurface> image = cJBRefPtr<cIJBSurface>::Adopt(JBNewImageObject());
        if (!image)
            return false;
        bool ok = false;
        if (kind == kJBImageBlockRaw || kind == kJBImageBlockCompressed) {
            uint32_t dataSize = 0;
            ok = stream->ReadUint32(dataSize) && JBReadImageBlockBody(stream, kind, dataSize, image.Get());
        } else if (kind == kJBResourceTypeImage) {
            uint32_t width = 0, height = 0;
            ok = stream->ReadUint32(width) && stream->ReadUint32(height) &&
                 JBReadImagePixelArray(stream, width, height, image.Get(), {3, 16});
        }
        if (ok)
            *out = image.Detach();
        return ok;
    }
    bool WriteImage(cIJBSurface* image, cIJBPersistDBSerialRecord* stream, bool compress) override {
        return JBWriteImageBlock(stream, image, compress, false);
    }
    bool SetDefaults(uint32_t formatCode, uint32_t second) override {
        mDefaultCode = formatCode;
        mDefaultSecond = second;
        return true;
    }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        return CreateResource(type, iid, out, mDefaultCode, 0);
    }
    // The record is read as a bitmap, else as a Targa image, in the
    // resource's format; the resource's image then takes the pixels.
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cLN3Buffer* buffer = BufferOf(resource);
        if (!buffer || !record || resource->GetType() != kJBResourceTypeImage || !buffer->Image())
            return false;
        const sJBImageFormat format = buffer->GetFormat();
        cJBRefPtr<cLN3Buffer> loaded(new cLN3Buffer(format.code, format.bits));
        cIJBSurface* source = loaded->Image();
        if (!source || !JBReadBitmapOrTarga(record, source, format))
            return false;
        cIJBSurface* target = buffer->Image();
        uint32_t code = 0;
        source->GetFormatCode(code);
        target->Destroy();
        if (!target->Create(source->GetWidth(), source->GetHeight(), code, source->GetBitsPerPixel()) ||
            !target->Lock(kJBSurfaceLockCopy))
            return false;
        const bool copied = target->CopyFrom(source, nullptr);
        target->Unlock(kJBSurfaceLockCopy);
        return copied;
    }
    // Image resources are never written back through the factory.
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }

private:
    uint32_t mDefaultCode = 1;
    uint32_t mDefaultSecond = 0;
};

}  // namespace

cIJBUnknown* JBCreateImageResourceFactory() {
    return static_cast<cIJBResourceFactory*>(new cXKImageResourceFactory);
}
