// File names found in the lot catalog's folders come from the user's disk:
// any bytes must go through the catalog-number parser and the
// character-package matcher without a crash, and whatever parses must format
// back to the digits it was read from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHLotCatalogFiles.h"

using k2gfuzz::Check;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input into a lot name and a file name.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : std::min<std::size_t>(data[0], size - 1);
    const std::string_view lot = all.substr(size == 0 ? 0 : 1, cut);
    const std::string_view file = all.substr(size == 0 ? 0 : 1 + cut);

    int32_t number = 0;
    if (QHParseCatalogLotNumber(file, number)) {
        Check(number >= 0 && number <= kQHMaxCatalogLotNumber);
        const std::string back = QHCatalogLotName(number);
        Check(back.size() == 11 && back.compare(3, 8, file.substr(3)) == 0);
    }
    uint32_t id = 0;
    if (QHParseCharacterPackageName(file, lot, id)) {
        const std::string back = QHCharacterPackageName(lot, id);
        const std::string_view digits = file.substr(file.size() - 8);
        for (std::size_t i = 0; i < 8; ++i)
            Check(back[back.size() - 8 + i] == Lower(digits[i]));
        // The name made for the id is matched again with the same id.
        uint32_t again = 0;
        Check(QHParseCharacterPackageName(back, lot, again) && again == id);
    }
    return 0;
}
