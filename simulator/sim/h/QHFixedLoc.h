#pragma once
// Positions on the lot in 16.16 fixed point (65536 is one tile) and the
// eight compass directions between them. Route searches call these for
// every candidate goal, so they are plain value operations that never
// allocate and never fail.
//
// Directions, by their one-tile step: 0 -x; 1 -x +y; 2 +y; 3 +x +y; 4 +x;
// 5 +x -y; 6 -y; 7 -x -y. An object's facing uses the same numbers.

#include <cstdint>

struct cFixedLoc {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const cFixedLoc&, const cFixedLoc&) = default;
};

constexpr float kQHFixedOne = 65536.0f;
constexpr float kQHFixedUnit = 1.0f / 65536.0f;

// A float in tiles to 16.16, truncated toward zero (saturating, NaN gives 0).
// Inline with the other conversions below: the goal search makes several
// per sampled position.
inline int32_t QHFixedFromFloat(float tiles) {
    const float f = tiles * kQHFixedOne;
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}
inline float QHFloatFromFixed(int32_t fixed) { return static_cast<float>(fixed) * kQHFixedUnit; }

// Note the argument order: y first, as the callers hold their coordinates.
inline cFixedLoc FixedLocFromFloats(float y, float x) { return {QHFixedFromFloat(x), QHFixedFromFloat(y)}; }
// Wraps rather than overflows: the sum is defined even for positions no
// caller should produce.
inline cFixedLoc FixedLocAdd(cFixedLoc a, cFixedLoc b) {
    return {static_cast<int32_t>(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
            static_cast<int32_t>(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y))};
}
bool FixedLocsDiffer(cFixedLoc a, cFixedLoc b);
// The compass direction (0..7) from one location towards another: the
// straight directions cover 22.5 degrees on each side of their axis, and a
// ratio exactly on the boundary counts as diagonal. Equal locations give 3.
int32_t DirectionBetweenFixedLocs(cFixedLoc from, cFixedLoc to);
// Turns an offset so that a step in direction d becomes a step in direction
// (d + steps) mod 8. A step count whose signed remainder by 8 is zero or
// negative leaves the offset as it is; callers wanting the inverse turn of d
// pass (8 - d) mod 8.
inline cFixedLoc RotateFixedVector(cFixedLoc v, int16_t steps) {
    constexpr float kCos45 = 0.70710677f;  // cos(45 degrees), single precision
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
// Each set direction bit also sets its two neighbours (mod 8).
uint8_t WidenDirectionMask(uint8_t mask);
