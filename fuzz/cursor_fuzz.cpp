// Cursor files come from content packs and user folders: any bytes must read
// or be refused, and an image that reads must have every pixel it claims.

#include <cstddef>
#include <cstdint>

#include "framework/system/h/XKCursor.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sJBCursorImage image;
    if (JBReadCursorFile(data, size, image)) {
        k2gfuzz::Check(image.width > 0 && image.width <= 256 && image.height > 0 && image.height <= 256);
        k2gfuzz::Check(image.pixels.size() == static_cast<size_t>(image.width) * image.height);
        for (uint32_t p : image.pixels)
            k2gfuzz::Check(p == 0 || (p >> 24) == 0xFF);
    }
    return 0;
}
