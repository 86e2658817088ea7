#pragma once
// The guard that script bindings put around what they need of their
// arguments, and three number helpers for object ids that scripts get as
// global functions. A script run by an object has that object's tree stack
// as its wrapper's context, so a failed check also marks the object's
// error (code 155, whose message is the simulator system's detail text).

#include <cstdint>

class cIJBLua5;
struct lua_State;

// The condition; when it is false, the message (formatted into at most 2047
// bytes) becomes a script error raised through the wrapper, which does not
// return.
bool ScriptCheck(cIJBLua5* lua, bool condition, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The global names the bindings register them under.
constexpr const char* kQHScriptCreateObjectGUID = "CreateObjectGUID";
constexpr const char* kQHScriptSplitObjectGUID = "SplitObjectGUID";
constexpr const char* kQHScriptRoundFloat = "RoundFloat";

// (high, low) -> (high << 16) | (low & 0xFFFF), as a signed 32-bit number.
int32_t QHCreateObjectGUID(int32_t high, int32_t low);
// x rounded to the nearest integer, halves to even, as single-precision
// arithmetic does it (exact for |x| below 4194304).
int32_t QHRoundFloat(float x);

// The script functions themselves.
int QHScriptCreateObjectGUIDFunction(lua_State* L);
int QHScriptSplitObjectGUIDFunction(lua_State* L);
int QHScriptRoundFloatFunction(lua_State* L);
