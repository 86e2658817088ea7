#pragma once
// What GetFunctionGlobals reports: the globals a script function reads and
// writes, and where its nested functions begin.

#include <cstdint>
#include <vector>

#include "framework/text/h/JBString.h"

constexpr int32_t kJBLua5GlobalRead = 1;
constexpr int32_t kJBLua5GlobalWrite = 2;
constexpr int32_t kJBLua5NestedFunction = 3;

struct sJBLua5GlobalRef {
    int32_t kind = 0;
    // The source line of the access, or the first line of a nested function;
    // 0 when the function carries no line information.
    int32_t line = 0;
    // The global's name; empty for a nested function.
    cXKString name;
};

class cJBLua5GlobalRefs : public std::vector<sJBLua5GlobalRef> {};
