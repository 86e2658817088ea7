#include "persist/framework/h/XKCursorResource.h"

#include "framework/kernel/h/JBCOM.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCursor.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "platform/h/PlatCursor.h"

namespace {

constexpr uint32_t kCursorSide = 32;
// Information header and palette of a two-colour 32 x 32 image beside its
// two masks: what an image must hold at least to be decoded.
constexpr uint32_t kMaskBytes = kCursorSide * kCursorSide / 8;
constexpr uint32_t kLeastImageSize = kCursorSide * kCursorSide / 4 + 8;

cXKCursor* NewCursorObject() {
    void* made = nullptr;
    if (cIJBCOM* com = GetCOM())
        if (com->GetClassObject(kJBCLSID_cXKCursor, kJBIID_cXKCursor, &made) && made)
            return static_cast<cXKCursor*>(static_cast<cIJBUnknown*>(made));
    cXKCursor* cursor = new cXKCursor;
    cursor->AddRef();
    return cursor;
}

class cXKCursorResource final : public cJBPersistResource, public cIJBCursorResource {
public:
    cXKCursorResource() : mCursor(cJBRefPtr<cXKCursor>::Adopt(NewCursorObject())) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return (mCursor && mCursor->QueryInterface(iid, out)) ||
               JBAnswerInterface(static_cast<cIJBCursorResource*>(this), iid, out, {kJBIID_cIJBCursorResource}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool SetCursor(cXKCursor* cursor) override {
        mCursor = cursor;
        return true;
    }
    bool GetCursor(cXKCursor** out) override {
        if (!out)
            return false;
        *out = nullptr;
        void* answer = nullptr;
        if (!mCursor || !mCursor->QueryInterface(kJBIID_cXKCursor, &answer))
            return false;
        *out = static_cast<cXKCursor*>(static_cast<cIJBUnknown*>(answer));
        return true;
    }
    bool QueryCursor(uint32_t iid, void** out) override { return mCursor && mCursor->QueryInterface(iid, out); }

    bool ReadCursorFile(cIJBPersistDBSerialRecord* stream) override {
        if (!mCursor || !stream)
            return false;
        const bool system = mCursor->UsesSystemCursor();
        cJBRefPtr<cIJBSurface> image(mCursor->GetImage());
        if (!system)
            image = cJBRefPtr<cIJBSurface>::Adopt(JBNewImageObject());
        const int decoded = Decode(stream, system, image.Get());
        if (decoded >= 0)
            return decoded > 0;
        // Not decoded: the cursor keeps the image it had (a blank one for a
        // software cursor).
        mCursor->SetImage(image.Get());
        return image.Get() != nullptr;
    }

private:
    ~cXKCursorResource() override = default;

    // 1 or 0: decoded, with that answer; -1: the file was refused or its
    // image is not one of two colours in 32 x 32 pixels.
    int Decode(cIJBPersistDBSerialRecord* stream, bool system, cIJBSurface* image) {
        uint16_t reserved = 0, type = 0, count = 0;
        if (!stream->ReadUint16(reserved) || !stream->ReadUint16(type) || !stream->ReadUint16(count) ||
            reserved != 0 || (type != 1 && type != 2) || count < 1)
            return -1;
        uint8_t width = 0, height = 0, colours = 0, skipped = 0;
        uint16_t hotX = 0, hotY = 0;
        uint32_t size = 0, offset = 0;
        if (!stream->ReadUint8(width) || !stream->ReadUint8(height) || !stream->ReadUint8(colours) ||
            !stream->ReadUint8(skipped) || !stream->ReadUint16(hotX) || !stream->ReadUint16(hotY) ||
            !stream->ReadUint32(size) || !stream->ReadUint32(offset))
            return -1;
        if (type == 1)
            hotX = hotY = 0;  // an icon's words are its planes and bit count
        if (hotX > width)
            hotX = 0;
        if (hotY > height)
            hotY = 0;
        if (offset > stream->GetSize() || !stream->SetPosition(offset))
            return -1;
        uint32_t key = 0;
        if (!system && image && image->Create(width, height, 3, 16)) {
            key = image->MakeColor(255, 0, 255);
            image->SetColorKey(key);
            // Blank means fully transparent.
            if (image->Lock(kJBSurfaceLockDirect)) {
                image->FillRect(key, 0, 0, width, height, 0);
                image->Unlock(kJBSurfaceLockDirect);
            }
        }
        if (colours > 2 || width != kCursorSide || height != kCursorSide || size < kLeastImageSize ||
            uint64_t{size} - kLeastImageSize > uint64_t{stream->GetSize()} - stream->GetPosition() ||
            !stream->SetPosition(stream->GetPosition() + (size - kLeastImageSize)))
            return -1;

        if (system) {
            uint8_t palette[8], xorMask[kMaskBytes], andMask[kMaskBytes];
            if (!stream->Read(palette, sizeof palette) || !ReadRowsTopFirst(stream, xorMask) ||
                !ReadRowsTopFirst(stream, andMask))
                return -1;
            plat::CursorHandle handle = plat::CreateCursor(hotX, hotY, kCursorSide, kCursorSide, andMask, xorMask);
            mCursor->SetHandle(handle);
            mCursor->SetHotSpot(static_cast<int16_t>(hotX), static_cast<int16_t>(hotY));
            return handle ? 1 : 0;
        }
        uint8_t palette[8], xorMask[kMaskBytes], andMask[kMaskBytes];
        if (!image || image->GetBitsPerPixel() != 16 || !stream->Read(palette, sizeof palette) ||
            !ReadRowsTopFirst(stream, xorMask) || !ReadRowsTopFirst(stream, andMask) ||
            !image->Lock(kJBSurfaceLockDirect))
            return -1;
        const cJBColourMaker maker(image);
        const uint32_t colour[2] = {maker.Make(palette[2], palette[1], palette[0]),
                                    maker.Make(palette[6], palette[5], palette[4])};
        for (uint32_t y = 0; y < kCursorSide; ++y) {
            uint8_t* row = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch();
            for (uint32_t x = 0; x < kCursorSide; ++x) {
                const uint32_t bit = 7 - (x & 7);
                uint32_t value = colour[(xorMask[y * 4 + x / 8] >> bit) & 1];
                if ((andMask[y * 4 + x / 8] >> bit) & 1)
                    value = key;
                JBPutPixel(row + x * 2, 2, value);
            }
        }
        image->Unlock(kJBSurfaceLockDirect);
        mCursor->SetImage(image);
        mCursor->SetHotSpot(static_cast<int16_t>(hotX), static_cast<int16_t>(hotY));
        return 1;
    }

    // 32 rows of 4 bytes stored bottom-up, turned over.
    static bool ReadRowsTopFirst(cIJBPersistDBSerialRecord* stream, uint8_t* mask) {
        for (uint32_t row = kCursorSide; row-- > 0;)
            if (!stream->Read(mask + row * 4, 4))
                return false;
        return true;
    }

    cJBRefPtr<cXKCursor> mCursor;
};

cJBRefPtr<cIJBCursorResource> CursorView(cIJBPersistResource* resource) {
    cJBRefPtr<cIJBCursorResource> view;
    if (resource && resource->GetType() == kJBResourceTypeCursor)
        resource->QueryInterface(kJBIID_cIJBCursorResource, view.ReceiveInto());
    return view;
}

class cXKCursorResourceFactory final : public cJBResourceFactory, public cIJBCursorLoader {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBCursorLoader*>(this), iid, out, {kJBIID_cIJBCursorLoader}) ||
               cJBResourceFactory::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBResourceFactory::AddRef(); }
    uint32_t Release() override { return cJBResourceFactory::Release(); }

    bool LoadCursor(cXKCursor** out, cIJBPersistDBSerialRecord* stream) override {
        if (!out)
            return false;
        *out = nullptr;
        cJBRefPtr<cXKCursorResource> resource(new cXKCursorResource);
        return resource->ReadCursorFile(stream) && resource->GetCursor(out);
    }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        if (type != kJBResourceTypeCursor)
            return false;
        cJBRefPtr<cIJBPersistResource> resource(new cXKCursorResource);
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBCursorResource> view = CursorView(resource);
        return view && view->ReadCursorFile(record);
    }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

}  // namespace

cIJBUnknown* JBCreateCursorResourceFactory() {
    return static_cast<cIJBResourceFactory*>(new cXKCursorResourceFactory);
}
