// Tags of the old script interface over metatables: a tag is a number, its
// table (kept in a registry table by number) is the metatable of every value
// that carries the tag, and its tag methods are that table's metamethods.

#include <lua.hpp>

#include <atomic>
#include <cstring>

#include "scripting/source/JBLua5Wrapper.h"

namespace {

// Number keys, as the interface has always used them.
constexpr lua_Number kTagRegistryKey = 1262289877;
constexpr lua_Number kTagNumberKey = 187693250;

// Shared by every universe of the process and never reset, so tags from two
// universes never meet by accident.
std::atomic<int32_t> gNextTag{1};

const char* MetamethodOf(const char* event) {
    static const struct {
        const char* event;
        const char* method;
    } kEvents[] = {
        {"index", "__index"}, {"gettable", "__index"}, {"newindex", "__newindex"},
        {"settable", "__newindex"}, {"gc", "__gc"}, {"add", "__add"}, {"sub", "__sub"},
        {"mul", "__mul"}, {"div", "__div"}, {"pow", "__pow"}, {"unm", "__unm"},
        {"le", "__le"}, {"concat", "__concat"}, {"function", "__call"},
    };
    if (!event)
        return nullptr;
    for (const auto& e : kEvents) {
        if (std::strcmp(e.event, event) == 0)
            return e.method;
    }
    return nullptr;
}

int32_t TagArgument(lua_State* L, int index) { return JBLua5NumberToInt32(lua_tonumber(L, index)); }

// Pushes the tag registry, made on first use.
void PushTagRegistry(lua_State* L) {
    lua_pushnumber(L, kTagRegistryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushnumber(L, kTagRegistryKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the table of tag; without create, false and nothing pushed when it
// does not exist yet.
bool PushTagTable(lua_State* L, int32_t tag, bool create) {
    PushTagRegistry(L);
    lua_pushnumber(L, tag);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 1);
    if (!create) {
        lua_pop(L, 1);
        return false;
    }
    lua_newtable(L);
    lua_pushnumber(L, kTagNumberKey);
    lua_pushnumber(L, tag);
    lua_rawset(L, -3);
    lua_pushnumber(L, tag);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
    return true;
}

}  // namespace

int JBLua5NewTagFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        lua_settop(L, 0);
        lua_pushnumber(L, gNextTag.fetch_add(1, std::memory_order_relaxed));
        return 1;
    });
}

int JBLua5TagFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        if (!lua_getmetatable(L, 1)) {
            lua_pushnumber(L, -1);
            return 1;
        }
        lua_pushnumber(L, kTagNumberKey);
        lua_rawget(L, -2);
        if (lua_type(L, -1) != LUA_TNUMBER) {
            lua_pop(L, 1);
            lua_pushnumber(L, -1);
        }
        return 1;
    });
}

int JBLua5SetTagFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t tag = TagArgument(L, 2);
        lua_settop(L, 1);
        // Numbers, strings and booleans would all share one metatable.
        const int type = lua_type(L, 1);
        if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
            PushTagTable(L, tag, true);
            lua_setmetatable(L, 1);
        }
        return 1;
    });
}

int JBLua5GetTagMethodFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t tag = TagArgument(L, 1);
        const char* method = lua_isnil(L, 2) ? nullptr : MetamethodOf(lua_tostring(L, 2));
        if (!method || !PushTagTable(L, tag, false)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushstring(L, method);
        lua_rawget(L, -2);
        return 1;
    });
}

int JBLua5SetTagMethodFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        lua_settop(L, 3);
        const int32_t tag = TagArgument(L, 1);
        const char* method = MetamethodOf(lua_tostring(L, 2));
        PushTagTable(L, tag, true);  // 4
        if (method)
            lua_pushstring(L, method);
        else
            lua_pushnil(L);  // 5: an event without a metamethod fails as a nil index
        lua_pushvalue(L, 5);
        lua_rawget(L, 4);  // 6: the previous method
        lua_pushvalue(L, 5);
        lua_pushvalue(L, 3);
        lua_rawset(L, 4);
        return 1;
    });
}

int JBLua5CopyTagMethodsFn(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t to = TagArgument(L, 1);
        const int32_t from = TagArgument(L, 2);
        lua_settop(L, 0);
        PushTagTable(L, to, true);    // 1
        PushTagTable(L, from, true);  // 2
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            // Only the methods: the tag's own number stays its own.
            if (lua_type(L, -2) == LUA_TSTRING) {
                lua_pushvalue(L, -2);
                lua_pushvalue(L, -2);
                lua_rawset(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pushnumber(L, to);
        return 1;
    });
}
