#include "simulator/sim/h/QHFixedLoc.h"

#include <cmath>

namespace {

// tan(22.5 degrees) in single precision.
constexpr float kTan22_5 = 0.41421357f;

}  // namespace

bool FixedLocsDiffer(cFixedLoc a, cFixedLoc b) { return a.x != b.x || a.y != b.y; }

int32_t DirectionBetweenFixedLocs(cFixedLoc from, cFixedLoc to) {
    const double unit = kQHFixedUnit;
    const float dx = static_cast<float>(to.x * unit - from.x * unit);
    const double dy = to.y * unit - from.y * unit;
    const double ax = std::fabs(static_cast<double>(dx));
    const double ay = std::fabs(dy);
    if (ax < kTan22_5 * ay)
        return dy >= 0 ? 2 : 6;
    if (ay < kTan22_5 * ax)
        return dx >= 0 ? 4 : 0;
    if (dx >= 0)
        return dy >= 0 ? 3 : 5;
    return dy >= 0 ? 1 : 7;
}

uint8_t WidenDirectionMask(uint8_t mask) {
    uint32_t out = 0;
    for (int k = 0; k < 8; ++k) {
        if (mask & (1u << k))
            out |= (1u << ((k + 7) & 7)) | (1u << k) | (1u << ((k + 1) & 7));
    }
    return static_cast<uint8_t>(out);
}
