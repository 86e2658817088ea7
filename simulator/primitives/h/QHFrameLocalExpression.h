#pragma once
// The most common Expression nodes, answered where the dispatch stands
// without a call: a temp, or a parameter or local of the top frame,
// compared with, or set from, a literal or another such variable.

#include <cstdint>

#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/primitives/h/QHPrimitives.h"

// The primitive result, or -1 for every other expression (other owners,
// indexes outside their arrays, other operators), which the general
// Expression then takes from the start: nothing is written before the
// answer is known, and the outcome is the general path's.
inline int32_t QHFrameLocalExpression(cQHObjectInstance& me, const uint8_t* operand) {
    const uint8_t op = operand[5];
    if (!(op <= 5 || (op >= 14 && op <= 16)))
        return -1;
    int16_t* left = me.FrameLocalCell(operand[6], QHOperandWord(operand, 0));
    if (!left)
        return -1;
    int16_t R = QHOperandWord(operand, 1);
    if (operand[7] != kQHOwnerLiteral) {
        const int16_t* right = me.FrameLocalCell(operand[7], R);
        if (!right)
            return -1;
        R = *right;
    }
    const int16_t L = *left;
    bool result = true;
    switch (op) {
    case 0: result = L > R; break;
    case 1: result = L < R; break;
    case 2: result = L == R; break;
    // Stores wrap to 16 bits; a temp, parameter or local takes any value.
    case 3: *left = static_cast<int16_t>(L + R); break;
    case 4: *left = static_cast<int16_t>(L - R); break;
    case 5: *left = R; break;
    case 14: result = L >= R; break;
    case 15: result = L <= R; break;
    default: result = L != R; break;
    }
    return result ? kPrimitiveTrue : kPrimitiveFalse;
}
