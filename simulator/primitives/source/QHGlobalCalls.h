#pragma once
// The global calls' shared pieces: which call numbers exist, and the calls
// on families, travel and appearance that live beside the main table.

#include <cstdint>

#include "simulator/primitives/h/QHPrimitives.h"

constexpr int32_t kQHLastGlobalCall = 76;

// Whether the number selects a call (0..76 but 7, 8, 9, 15 and 16).
bool QHIsGlobalCallNumber(int32_t call);

// The calls the main table hands on; a primitive result.
int32_t QHGlobalCallMore(cQHObjectInstance& me, cQHTreeStackFrame* frame, int16_t call);

// The character files' age bit of an age value (-1 for every age) and
// gender bit of a gender value (-1 for both).
int32_t QHAgeFlag(int32_t age);
int32_t QHGenderFlag(int32_t gender);
