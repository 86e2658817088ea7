#pragma once
// How program objects and tables of native functions are handed to scripts:
// a class becomes a global table of methods and constants whose metatable is
// shared by its instances; an instance is a full userdata holding one
// pointer to a reference-counted program object.

#include <bit>
#include <cstdint>

#include "framework/system/h/JBRefCount.h"
#include "scripting/h/JBLua5.h"

class cJBLuaMethod;

// A method of a bound class, called with the instance removed from the
// stack; returns the number of results it pushed.
using JBLuaMethodFn = int (cJBLuaMethod::*)(lua_State* L);

enum : uint8_t {
    kJBLuaItemMethod = 0,
    kJBLuaItemFunction = 1,
    kJBLuaItemUInt = 2,
    kJBLuaItemInt = 3,
    kJBLuaItemFloat = 4,
    kJBLuaItemBool = 5,
};

// One entry of a class table. Method closures point at their record, so an
// array of records must outlive every script state that registered it.
// word carries the constants (kinds 2 to 5) as 32 bits.
struct sJBLuaClassItem {
    uint8_t kind = 0;
    const char* name = nullptr;
    JBLuaMethodFn method = nullptr;
    lua_CFunction function = nullptr;
    uint32_t word = 0;
};

template <class T>
constexpr sJBLuaClassItem JBLuaMethodItem(const char* name, int (T::*fn)(lua_State*)) {
    return {kJBLuaItemMethod, name, static_cast<JBLuaMethodFn>(fn), nullptr, 0};
}
constexpr sJBLuaClassItem JBLuaFunctionItem(const char* name, lua_CFunction fn) {
    return {kJBLuaItemFunction, name, nullptr, fn, 0};
}
constexpr sJBLuaClassItem JBLuaUIntItem(const char* name, uint32_t v) {
    return {kJBLuaItemUInt, name, nullptr, nullptr, v};
}
constexpr sJBLuaClassItem JBLuaIntItem(const char* name, int32_t v) {
    return {kJBLuaItemInt, name, nullptr, nullptr, static_cast<uint32_t>(v)};
}
constexpr sJBLuaClassItem JBLuaFloatItem(const char* name, float v) {
    return {kJBLuaItemFloat, name, nullptr, nullptr, std::bit_cast<uint32_t>(v)};
}
constexpr sJBLuaClassItem JBLuaBoolItem(const char* name, uint32_t v) {
    return {kJBLuaItemBool, name, nullptr, nullptr, v};
}

struct sJBLuaFunctionItem {
    const char* name;
    lua_CFunction function;
};

// The base of every program object a script can hold as an instance.
class cJBLuaMethod : public cJBUnknownImpl {
public:
    // Takes construction arguments from the script stack; raises a script
    // error when what they refer to does not exist.
    virtual bool OnPush(lua_State* L) = 0;
    // Drops what the object holds before the script's reference goes.
    virtual bool OnCollect(lua_State* L) = 0;
    virtual void OnNotify(JBWord) {}
    virtual const char* GetName() { return ""; }
    virtual const char* GetTypeName() { return GetName(); }
    // Pushes one table of the object's fields; the base has none.
    virtual int Describe(lua_State* L);

    // Pushes object as an instance of the registered class className and
    // returns 1, the number of results a binding function then returns.
    static int Invoke(cJBLuaMethod* object, const char* className, lua_State* L);
};

class cJBLuaClassBinding {
public:
    // The global className becomes a fresh class table holding "new" and
    // the items; its metatable is the instance metatable. Kinds above the
    // last known one are skipped.
    static void Register(lua_State* L, lua_CFunction constructor, const char* className,
                         const sJBLuaClassItem* items, uint32_t count);
    // The global name becomes a fresh table of plain functions.
    static void RegisterStatic(lua_State* L, const char* name, const sJBLuaFunctionItem* items,
                               uint32_t count);
};
