#pragma once
// Scalar helpers of the maths layer: float constants, the tolerance test in
// units in the last place, and angle wrapping.

#include <cstdint>

constexpr float kJBPi = 3.1415927f;
constexpr float kJBTwoPi = 6.2831855f;
constexpr float kJBHalfPi = 1.5707964f;

// Below this magnitude a value counts as zero (the float 0x2F03126F).
constexpr float kJBNearlyZero = 1.1920930e-10f;
// Squared-length threshold under which two directions count as opposite.
constexpr float kJBFloatEpsilon = 1.1920929e-7f;

// A float's ordered image: its bits as a signed integer when the sign is
// clear, minus its magnitude bits when it is set. Neighbouring floats have
// neighbouring images, and +0 and -0 both map to 0.
int32_t FloatOrderedImage(float f);

// True when image(a) - image(b), in wrapping 32-bit arithmetic, lies in
// [-32, 31]. The window is deliberately one wider below than above.
bool FloatsEqualUlp(float a, float b);
inline bool FloatsDifferUlp(float a, float b) { return !FloatsEqualUlp(a, b); }

// |x| <= kJBNearlyZero.
bool IsNearlyZero(float x);
// 1 for x > 0, -1 for x < 0, else 0 (also for NaN).
float Sign(float x);

// The angle wrapped into [0, 2*pi). A non-finite angle comes back unchanged;
// large angles are reduced by a remainder so the call always ends.
float NormalizeAngle(float angle);
// b - a wrapped into [-pi, pi); non-finite differences come back unchanged.
float WrapAngleDifference(float a, float b);

// (2^n - 1) * 2^-22 for n in 0..23; other n are clamped into that range.
float Epsilon(int n);

// Float to integer with defined results: NaN gives 0, out-of-range values
// saturate.
int32_t FloatToInt32Saturated(float f);
uint32_t FloatToUint32Saturated(float f);
