#pragma once
// The global calls' shared pieces: which call numbers exist, and the calls
// on families, travel and appearance that live beside the main table.

#include <cmath>
#include <cstdint>
#include <limits>

#include "simulator/primitives/h/QHPrimitives.h"

constexpr int32_t kQHLastGlobalCall = 76;

// Whether the number selects a call (0..76 but 7, 8, 9, 15 and 16).
bool QHIsGlobalCallNumber(int32_t call);

// The calls the main table hands on; a primitive result.
int32_t QHGlobalCallMore(cQHObjectInstance& me, cQHTreeStackFrame* frame, int16_t call);
// The family, money and travel calls; -1 for a call they do not hold.
int32_t QHGlobalCallFamily(cQHObjectInstance& me, cQHTreeStackFrame* frame, int16_t call);

// The character files' age bit of an age value (-1 for every age) and
// gender bit of a gender value (-1 for both).
int32_t QHAgeFlag(int32_t age);
int32_t QHGenderFlag(int32_t gender);

// After a neighbour left its family: the selected person, when it is that
// neighbour, gives way to the first available person of the family.
void QHKeepSelectionAfterRemoval(cQHObjectInstance& me, int16_t neighbourId, int16_t familyId);

// Rounds half away from zero, then converts by the project rule: NaN gives
// 0, anything else saturates to 32 bits.
inline int32_t QHRoundedInt32(double value) {
    if (std::isnan(value))
        return 0;
    value = std::round(value);
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
