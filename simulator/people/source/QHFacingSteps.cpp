#include "simulator/people/h/QHFacingSteps.h"

#include <cmath>

// This file is compiled with contraction off and without fast math: the
// stepping below must round exactly as single precision does, so that a
// difference on a band boundary falls on the same side everywhere.

namespace {

constexpr float kHalfTurn = 3.14159274f;   // 0x40490FDB
constexpr float kFullTurn = 6.28318548f;   // 0x40C90FDB
constexpr float kOneDegree = 0.0174532924f;  // 0x3C8EFA35
// Products of the single-precision degree, each rounded to single precision
// (the band limit is 0x3F32B8C2).
constexpr float kBandLimit = 40.0f * kOneDegree;
constexpr float kStep = 45.0f * kOneDegree;
// Beyond this many turns the difference is first reduced by a remainder:
// one turn at a time would take too long, and at large magnitudes adding a
// turn no longer changes the value at all.
constexpr float kReduceAbove = 32.0f * kFullTurn;

}  // namespace

int32_t CountFacingSteps(float first, float second) {
    float d = second - first;
    if (!std::isfinite(d))
        return 0;
    if (std::fabs(d) > kReduceAbove)
        d = std::fmod(d, kFullTurn);
    while (d > kHalfTurn)
        d = d - kFullTurn;
    while (d < -kHalfTurn)
        d = d + kFullTurn;
    int32_t count = 0;
    while (d < -kBandLimit) {
        d = d + kStep;
        --count;
    }
    while (d > kBandLimit) {
        d = d - kStep;
        ++count;
    }
    return count;
}
