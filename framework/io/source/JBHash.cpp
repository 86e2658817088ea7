#include "framework/io/h/JBHash.h"

namespace {

struct CRCTables {
    uint32_t crc24[256];
    uint32_t crc32[256];

    CRCTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 16;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x800000u) ? (c << 1) ^ 0x1864CFBu : c << 1;
            crc24[i] = c;

            c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            crc32[i] = c;
        }
    }
};

// Built on first use under the language's once-only guard, so hashing from a
// static initialiser of another unit is safe; never freed.
const CRCTables& Tables() {
    static const CRCTables tables;
    return tables;
}

inline uint8_t Fold(uint8_t b, bool lowerCase) {
    return (lowerCase && b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b;
}

}  // namespace

void BuildCRCTables() { Tables(); }

uint32_t HashCRC24(const char* text, bool lowerCase) {
    const uint32_t* table = Tables().crc24;
    uint32_t crc = 0xB704CEu;
    if (text) {
        for (auto p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
            crc = (crc << 8) ^ table[(Fold(*p, lowerCase) ^ (crc >> 16)) & 0xFFu];
    }
    return crc & 0xFFFFFFu;
}

uint32_t HashCRC32(const char* text, bool lowerCase) {
    const uint32_t* table = Tables().crc32;
    uint32_t crc = 0xFFFFFFFFu;
    if (text) {
        for (auto p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
            crc = (crc << 8) ^ table[(Fold(*p, lowerCase) ^ (crc >> 24)) & 0xFFu];
    }
    return crc;
}

uint32_t HashStringTimes33(const char* text) {
    uint32_t h = 0;
    if (text) {
        for (auto p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
            h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    }
    return h;
}
