// Images come from packages, files and downloads: bitmaps (three readers),
// Targa images, native image blocks, image-file streams and cursor files.
// None may crash, write outside its buffers, or make an image larger than
// the limits; a native block that reads must write and read back to the
// same pixels.
//
// Input: a selector byte, then the bytes the reader gets.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCursor.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/XKCursorResource.h"
#include "persist/framework/h/XKImageFileCodec.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "persist/tests/PersistTestSupport.h"

namespace {

using k2gfuzz::Check;
using Image = cJBRefPtr<cIJBSurface>;

cJBRefPtr<cJBDBRecordMemoryBlock> Block(const uint8_t* data, size_t size) {
    return cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(k2gpersist::Bytes(data, data + size)));
}

void CheckSize(cIJBSurface* image) {
    if (!image || image->GetWidth() == 0)
        return;
    Check(image->GetWidth() > 0 && image->GetHeight() > 0);
    Check(image->GetWidth() <= static_cast<int32_t>(kJBImageMaxSide) &&
          image->GetHeight() <= static_cast<int32_t>(kJBImageMaxSide));
}

std::vector<uint8_t> Pixels(cIJBSurface* image) {
    std::vector<uint8_t> out;
    Check(image->Lock(kJBSurfaceLockDirect));
    const uint32_t row = static_cast<uint32_t>(image->GetWidth()) * image->GetBitsPerPixel() / 8;
    for (int32_t y = 0; y < image->GetHeight(); ++y) {
        const uint8_t* p = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetPitch();
        out.insert(out.end(), p, p + row);
    }
    image->Unlock(kJBSurfaceLockDirect);
    return out;
}

// A native block read back from what the image writes is the same image.
void RoundTrip(cIJBImageCodec* codec, cIJBSurface* image, bool compress) {
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    Check(codec->WriteImage(image, out.Get(), compress));
    auto back = Block(out->GetBytes().data(), out->GetBytes().size());
    cIJBSurface* read = nullptr;
    Check(codec->ReadImage(&read, back.Get()));
    Image held = Image::Adopt(read);
    Check(Pixels(read) == Pixels(image));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    static const sJBImageFormat kFormats[] = {{1, 0}, {5, 16}, {9, 32}, {2, 8}, {0, 24}, {7, 16}};
    const sJBImageFormat format = kFormats[(selector >> 4) % 6];
    auto record = Block(data, size);
    Image image = Image::Adopt(JBCreateMemorySurface());
    switch (selector % 8) {
    case 0: {
        const std::string path = k2gfuzz::RunFolder("persistimages") + "/in.bmp";
        k2gfuzz::WriteInput(path, data, size);
        JBReadBitmapFile(cXKString(path), image.Get(), format);
        break;
    }
    case 1:
        JBReadBitmapStream(record.Get(), image.Get(), format);
        break;
    case 2:
        if (record->SetPosition(size >= 14 ? 14 : 0))
            JBReadBitmapInfoStream(record.Get(), image.Get(), format);
        break;
    case 3:
        JBReadBitmapOrTarga(record.Get(), image.Get(), format);
        break;
    case 4:
    case 5: {
        cJBRefPtr<cIJBUnknown> factory(JBCreateImageResourceFactory());
        cJBRefPtr<cIJBImageCodec> codec;
        Check(factory->QueryInterface(kJBIID_cIJBImageCodec, codec.ReceiveInto()));
        cIJBSurface* read = nullptr;
        if (codec->ReadImage(&read, record.Get())) {
            Image held = Image::Adopt(read);
            CheckSize(read);
            RoundTrip(codec.Get(), read, selector & 0x40);
        }
        break;
    }
    case 6: {
        cJBRefPtr<cIJBUnknown> service(JBCreateImageFileCodec());
        cJBRefPtr<cIJBImageFileCodec> codec;
        Check(service->QueryInterface(kJBIID_cIJBImageFileCodec, codec.ReceiveInto()));
        codec->SetLoadOptions(format.code, format.bits);
        cIJBSurface* read = nullptr;
        if (codec->ReadImageStream(&read, record.Get())) {
            Image held = Image::Adopt(read);
            CheckSize(read);
        }
        break;
    }
    default: {
        cJBRefPtr<cIJBUnknown> factory(JBCreateCursorResourceFactory());
        cJBRefPtr<cIJBCursorLoader> loader;
        Check(factory->QueryInterface(kJBIID_cIJBCursorLoader, loader.ReceiveInto()));
        cXKCursor* cursor = nullptr;
        if (loader->LoadCursor(&cursor, record.Get()))
            cursor->Release();
        break;
    }
    }
    CheckSize(image.Get());
    return 0;
}
