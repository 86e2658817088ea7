#pragma once
// Helpers for commands that scan their own argument text, read typed values
// from script variables, or take a range as one or two numbers.

#include <cstddef>
#include <cstdint>
#include <utility>

class cIJBCommandParser;

// The next word after the separators space, TAB, LF and CR: its start and
// length, or null and 0 when the text holds no more word.
const char* FindTokenSpan(const char* text, size_t& length);
// The number of arguments of an argument text: quoted texts and
// parenthesised groups count as one each. Throws "missing end quote" and
// "unexpected ')'".
int32_t CountArguments(const char* text);

// Read the variable name of parser and evaluate it. False (value and changed
// untouched) when parser is null, the variable does not exist or the value
// has the wrong number of elements; evaluation errors are thrown. changed
// (may be null) tells whether the value differs from the one passed in.
bool ReadVariableBool(cIJBCommandParser* parser, const char* name, bool& value, bool* changed = nullptr);
bool ReadVariableFloat(cIJBCommandParser* parser, const char* name, float& value, bool* changed = nullptr);
bool ReadVariableInt(cIJBCommandParser* parser, const char* name, int32_t& value, bool* changed = nullptr);
// Three or four elements (the fourth is dropped); value points at 3 floats.
bool ReadVariableVector3(cIJBCommandParser* parser, const char* name, float* value, bool* changed = nullptr);

// A minimum with an optional maximum: the first text's value, and the
// second's when count is at least 2, else the first again.
std::pair<float, float> EvaluateFloatPair(cIJBCommandParser* parser, const char* const* arguments, uint32_t count);

// Rounds to the nearest integer, ties to even, the way the language turns
// numbers into integers. NaN gives 0; values beyond the 32-bit range
// saturate.
int32_t JBRoundExpressionInt(float value);
