#include "framework/maths/h/JBFloat.h"

#include <bit>
#include <cmath>

int32_t FloatOrderedImage(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    if (bits & 0x80000000u)
        return -static_cast<int32_t>(bits & 0x7FFFFFFFu);
    return static_cast<int32_t>(bits);
}

bool FloatsEqualUlp(float a, float b) {
    // The images span the whole 32-bit range, so the difference is taken in
    // wrapping unsigned arithmetic and only then read as signed.
    const uint32_t d = static_cast<uint32_t>(FloatOrderedImage(a)) - static_cast<uint32_t>(FloatOrderedImage(b));
    const int32_t diff = static_cast<int32_t>(d);
    return diff >= -32 && diff <= 31;
}

bool IsNearlyZero(float x) { return std::fabs(x) <= kJBNearlyZero; }

float Sign(float x) {
    if (x > 0.0f)
        return 1.0f;
    if (x < 0.0f)
        return -1.0f;
    return 0.0f;
}

namespace {

// Beyond a few turns the stepping loops below would take long (and forever
// once adding the period no longer changes the value), so far-out angles are
// first brought near the range with a remainder.
constexpr float kStepLimit = 64.0f * kJBTwoPi;

}  // namespace

float NormalizeAngle(float angle) {
    if (!std::isfinite(angle))
        return angle;
    if (std::fabs(angle) > kStepLimit)
        angle = std::fmod(angle, kJBTwoPi);
    while (angle < 0.0f)
        angle += kJBTwoPi;
    while (angle >= kJBTwoPi)
        angle -= kJBTwoPi;
    return angle;
}

float WrapAngleDifference(float a, float b) {
    float d = b - a;
    if (!std::isfinite(d))
        return d;
    if (std::fabs(d) > kStepLimit)
        d = std::fmod(d, kJBTwoPi);
    while (d < -kJBPi)
        d += kJBTwoPi;
    while (d >= kJBPi)
        d -= kJBTwoPi;
    return d;
}

float Epsilon(int n) {
    if (n < 0)
        n = 0;
    if (n > 23)
        n = 23;
    return std::ldexp(static_cast<float>((1u << n) - 1u), -22);
}

int32_t FloatToInt32Saturated(float f) {
    if (std::isnan(f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

uint32_t FloatToUint32Saturated(float f) {
    if (std::isnan(f) || f <= 0.0f)
        return 0;
    if (f >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(f);
}
