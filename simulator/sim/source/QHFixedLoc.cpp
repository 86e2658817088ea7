#include "simulator/sim/h/QHFixedLoc.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

namespace {

// tan(22.5 degrees) and cos(45 degrees) in single precision.
constexpr float kTan22_5 = 0.41421357f;
constexpr float kCos45 = 0.70710677f;

}  // namespace

int32_t QHFixedFromFloat(float tiles) { return FloatToInt32Saturated(tiles * kQHFixedOne); }

cFixedLoc FixedLocFromFloats(float y, float x) { return {QHFixedFromFloat(x), QHFixedFromFloat(y)}; }

cFixedLoc FixedLocAdd(cFixedLoc a, cFixedLoc b) {
    // Wrap rather than overflow: the sum is defined even for positions no
    // caller should produce.
    return {static_cast<int32_t>(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
            static_cast<int32_t>(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y))};
}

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

cFixedLoc RotateFixedVector(cFixedLoc v, int16_t steps) {
    const int32_t r = steps % 8;
    if (r <= 0)
        return v;
    const float x = QHFloatFromFixed(v.x);
    const float y = QHFloatFromFixed(v.y);
    float rx = 0;
    float ry = 0;
    switch (r) {
        case 1: rx = (x + y) * kCos45; ry = (y - x) * kCos45; break;
        case 2: rx = y; ry = -x; break;
        case 3: rx = (y - x) * kCos45; ry = -(x + y) * kCos45; break;
        case 4: rx = -x; ry = -y; break;
        case 5: rx = -(x + y) * kCos45; ry = (x - y) * kCos45; break;
        case 6: rx = -y; ry = x; break;
        default: rx = (x - y) * kCos45; ry = (x + y) * kCos45; break;
    }
    return {QHFixedFromFloat(rx), QHFixedFromFloat(ry)};
}

uint8_t WidenDirectionMask(uint8_t mask) {
    uint32_t out = 0;
    for (int k = 0; k < 8; ++k) {
        if (mask & (1u << k))
            out |= (1u << ((k + 7) & 7)) | (1u << k) | (1u << ((k + 1) & 7));
    }
    return static_cast<uint8_t>(out);
}
