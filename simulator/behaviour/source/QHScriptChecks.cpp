#include "simulator/behaviour/h/QHScriptChecks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scripting/h/JBLua5.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMError.h"

bool ScriptCheck(cIJBLua5* lua, bool condition, const char* format, ...) {
    if (condition)
        return condition;
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    if (!lua)
        return condition;
    if (auto* treeStack = static_cast<cQHTreeStack*>(lua->GetContext()))
        treeStack->SetError(kQHVMErrorScriptCheck);
    lua->Error(message);
    return condition;  // Error does not come back
}

int32_t QHCreateObjectGUID(int32_t high, int32_t low) {
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

int32_t QHRoundFloat(float x) {
    // Adding 1.5 * 2^23 pushes the fraction out of the mantissa, so the
    // float unit rounds (to even) and the low bits hold the integer.
    const float kept = x + 12582912.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &kept, sizeof bits);
    return static_cast<int32_t>(bits - 0x4B400000u);
}

int QHScriptCreateObjectGUIDFunction(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return 0;
    lua->PushNumber(QHCreateObjectGUID(lua->ToInteger(1), lua->ToInteger(2)));
    return 1;
}

int QHScriptSplitObjectGUIDFunction(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return 0;
    const uint32_t value = static_cast<uint32_t>(lua->ToInteger(1));
    lua->PushNumber((value >> 16) & 0xFFFFu);
    lua->PushNumber(value & 0xFFFFu);
    return 2;
}

int QHScriptRoundFloatFunction(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return 0;
    lua->PushNumber(QHRoundFloat(static_cast<float>(lua->ToDouble(1))));
    return 1;
}
