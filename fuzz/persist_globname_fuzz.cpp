// The semi-global name of a GLOB record and the text of an NREF record come
// from content packages: any bytes must give a name that lies inside them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "persist/game/source/QHObjectFolderClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name;
    if (QHParseSemiGlobalName(data, size, name))
        k2gfuzz::Check(size > 64 && name.size() < size - 64);
    const std::string text = QHParseNameReference(data, size);
    k2gfuzz::Check(text.size() <= size && text.find('\0') == std::string::npos);
    return 0;
}
