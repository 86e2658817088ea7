#pragma once
// A reference to one 16-bit VM variable with its allowed range, filled by
// the evaluation of an operand; a caller that writes stores through it.

#include <cstdint>

struct cQHShortVarRef {
    // The number of elements of the array that holds the variable (0: no
    // cell) and the variable's index in it.
    int16_t count = 0;
    int16_t index = 0;
    // The variable's storage, or null: it then reads 0 and writes go nowhere.
    int16_t* cell = nullptr;
    int16_t minimum = -32768;
    int16_t maximum = 32767;
};
