#pragma once
// The image readers and writers behind the image resources: Windows bitmaps
// (file and stream readers of the image resource, the codec service's
// stream reader, the 24-bit writer), Targa images, and the native image
// block in its raw, compressed and pixel-array kinds.
//
// Every reader takes bytes users and downloads supply: sizes are checked
// against the bytes there before an image is made, images are at most
// 16,384 pixels a side and 64 MiB decoded, and the run-length decoders never
// write outside their buffer nor read past their input.

#include <cstdint>
#include <optional>

#include "framework/maths/h/XKPixelFormat.h"

class cIJBPersistDBSerialRecord;
class cIJBString;
class cIJBSurface;

constexpr uint32_t kJBImageMaxSide = 16384;
constexpr uint64_t kJBImageMaxBytes = 64ull << 20;

// Native image block kinds.
constexpr uint32_t kJBImageBlockRaw = 1;
constexpr uint32_t kJBImageBlockCompressed = 2;

// The format an image is made in: a pixel format code and its bits. Made
// with code 1, a reader may dither true colour into a 4-4-4-4 image.
struct sJBImageFormat {
    uint32_t code = 0;
    uint32_t bits = 0;
};

// Which conversions a bitmap reader offers.
enum class eJBBitmapTable {
    kImageResource,  // 4->16, 8->8/16/32, 24->16/24/32
    kCodecService,   // 4->16, 8->8/16, 24->16
};

// ---- Image resource readers. Each creates the given (uncreated) image.

// A bitmap file by path: compression 0 or RLE8.
bool JBReadBitmapFile(const cIJBString& path, cIJBSurface* image, sJBImageFormat format);
// A bitmap from a stream at its file header; pixels follow the palette.
bool JBReadBitmapStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format);
// A Targa image of type 2 or 10 from the stream's start.
bool JBReadTargaStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format);
// A bitmap, or else a Targa image read from the stream's start.
bool JBReadBitmapOrTarga(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format);

// ---- Codec service.

// A bitmap from its information header on (the 14-byte file header read
// already): compression 0, made in the given format after a reset.
bool JBReadBitmapInfoStream(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, sJBImageFormat format);
// A 24-bit bitmap file from a 16-bit image; false for other images.
bool JBWriteBitmap(cIJBPersistDBSerialRecord* stream, cIJBSurface* image);

// ---- Native image blocks.

// The body of a raw or compressed block after its kind word and data size:
// width, height, format code and the data. The image is reset, made in the
// stored format and left in it.
bool JBReadImageBlockBody(cIJBPersistDBSerialRecord* stream, uint32_t kind, uint32_t dataSize,
                          cIJBSurface* image);
// The pixels of a pixel-array block after width and height: 32-bit ARGB
// values, top row first, set into an image made (after a reset) in format.
bool JBReadImagePixelArray(cIJBPersistDBSerialRecord* stream, uint32_t width, uint32_t height,
                           cIJBSurface* image, sJBImageFormat format);
// A raw block, or a compressed one when compress is set and compression
// works; with mustCompress a failed compression fails the write.
bool JBWriteImageBlock(cIJBPersistDBSerialRecord* stream, cIJBSurface* image, bool compress, bool mustCompress);

// ---- Helpers shared with the cursor reader.

// A new, uncreated image: from the application window service when there is
// one, else a memory surface. Null when neither can be made.
cIJBSurface* JBNewImageObject();
// The pixel value of red, green and blue in the image's format.
class cJBColourMaker {
public:
    explicit cJBColourMaker(cIJBSurface* image);
    uint32_t Make(uint32_t red, uint32_t green, uint32_t blue) const;

private:
    cIJBSurface* mImage;
    // For the formats the framework knows, the image's own colour rule as a
    // table; other images are asked pixel by pixel.
    std::optional<cXKPixelConverter> mConverter;
};
// Stores value in the low bytes of the pixel at p.
void JBPutPixel(uint8_t* p, uint32_t bytesPerPixel, uint32_t value);
