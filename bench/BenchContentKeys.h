// Resource keys spread as installed content spreads them: 30 types, 200
// groups, small instance numbers. Type ids are four-letter codes and local
// group ids are 0x7F followed by a 24-bit name hash, so both are scattered
// over their range; numbering them 0, 1, 2... instead would make the sums
// that some indexes hash on collide far more often than content ever does.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"

namespace k2gbench {

inline uint32_t Scatter(uint32_t n) {
    n *= 0x9E3779B1u;
    return n ^ (n >> 15);
}

inline std::vector<cJBResourceKey> ContentKeys(uint32_t count, uint32_t instanceOffset = 0) {
    std::vector<cJBResourceKey> keys;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = Scatter(i % 30 + 1);
        const uint32_t group = 0x7F000000u | (Scatter(1000 + (i / 30) % 200) & 0xFFFFFFu);
        keys.push_back({type, group, i / 6000 + instanceOffset, 0});
    }
    return keys;
}

}  // namespace k2gbench
