// The table functions of a universe. Sizes follow the old rules the content
// was written for (the field "n", then table.setn's size, then the first
// nil), and every function charges the elements it walks or moves before
// the work, so a call on a huge or hostile table ends its run instead of
// the game's frame.

#include <lua.hpp>

#include <climits>
#include <iterator>

#include "scripting/source/JBLua5Sandbox.h"

namespace {

int GetN(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushnumber(L, static_cast<lua_Number>(JBLua5GetN(L, 1)));
        return 1;
    });
}

int SetN(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        JBLua5SetN(L, 1, JBLua5CheckInteger(L, 2));
        return 0;
    });
}

// insert(t, v) appends; insert(t, pos, v) moves t[pos..n] up by one, and a
// position past the end grows the size to it.
int Insert(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        int value = lua_gettop(L);
        int64_t n = JBLua5GetN(L, 1) + 1;
        int64_t pos = n;
        if (value != 2) {
            pos = JBLua5CheckInteger(L, 2);
            if (pos > n)
                n = pos;
            value = 3;
        }
        if (n > pos)
            JBLua5Charge(L, static_cast<uint64_t>(n - pos));
        JBLua5SetN(L, 1, n);
        for (int64_t k = n - 1; k >= pos; --k) {
            JBLua5RawGetIndex(L, 1, k);
            JBLua5RawSetIndex(L, 1, k + 1);
        }
        lua_pushvalue(L, value);
        JBLua5RawSetIndex(L, 1, pos);
        return 0;
    });
}

int Remove(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        const int64_t n = JBLua5GetN(L, 1);
        int64_t pos = JBLua5OptInteger(L, 2, n);
        if (n <= 0)
            return 0;
        if (n > pos)
            JBLua5Charge(L, static_cast<uint64_t>(n - pos));
        JBLua5SetN(L, 1, n - 1);
        JBLua5RawGetIndex(L, 1, pos);
        for (; pos < n; ++pos) {
            JBLua5RawGetIndex(L, 1, pos + 1);
            JBLua5RawSetIndex(L, 1, pos);
        }
        lua_pushnil(L);
        JBLua5RawSetIndex(L, 1, n);
        return 1;
    });
}

int Concat(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        size_t separatorLength = 0;
        const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
        luaL_checktype(L, 1, LUA_TTABLE);
        int64_t i = JBLua5OptInteger(L, 3, 1);
        const int64_t last = lua_isnoneornil(L, 4) ? JBLua5GetN(L, 1) : JBLua5CheckInteger(L, 4);
        cJBLua5Meter meter(L, 256);
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (; i <= last; ++i) {
            meter.Step();
            JBLua5RawGetIndex(L, 1, i);
            if (!lua_isstring(L, -1))
                return luaL_error(L, "invalid value (at index %f) in table for 'concat'", static_cast<double>(i));
            luaL_addvalue(&b);
            if (i != last)
                luaL_addlstring(&b, separator, separatorLength);
        }
        luaL_pushresult(&b);
        return 1;
    });
}

int MaxN(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        cJBLua5Meter meter(L, 256);
        lua_Number max = 0;
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            meter.Step();
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max)
                max = lua_tonumber(L, -1);
        }
        lua_pushnumber(L, max);
        return 1;
    });
}

int ForEach(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        cJBLua5Meter meter(L, 64);
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            meter.Step();
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -3);
            lua_pushvalue(L, -3);
            lua_call(L, 2, 1);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 2);
        }
        return 0;
    });
}

int ForEachI(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        const int64_t n = JBLua5GetN(L, 1);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        cJBLua5Meter meter(L, 64);
        for (int64_t i = 1; i <= n; ++i) {
            meter.Step();
            lua_pushvalue(L, 2);
            lua_pushnumber(L, static_cast<lua_Number>(i));
            JBLua5RawGetIndex(L, 1, i);
            lua_call(L, 2, 1);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
        }
        return 0;
    });
}

// ---- sort: a heap sort, whose comparisons stay within n log n whatever the
// order of the elements, with the comparator (argument 2) or "<".

bool Less(lua_State* L, int a, int b) {
    if (lua_isnil(L, 2))
        return lua_lessthan(L, a, b) != 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    const bool less = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return less;
}

// Restores the heap below root in t[1..last].
void SiftDown(lua_State* L, int64_t root, int64_t last) {
    JBLua5RawGetIndex(L, 1, root);  // the value being placed
    for (;;) {
        int64_t child = 2 * root;
        if (child > last)
            break;
        JBLua5RawGetIndex(L, 1, child);
        if (child < last) {
            JBLua5RawGetIndex(L, 1, child + 1);
            if (Less(L, -2, -1)) {
                lua_remove(L, -2);
                ++child;
            } else {
                lua_pop(L, 1);
            }
        }
        if (!Less(L, -2, -1)) {
            lua_pop(L, 1);
            break;
        }
        JBLua5RawSetIndex(L, 1, root);
        root = child;
    }
    JBLua5RawSetIndex(L, 1, root);
}

int Sort(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        const int64_t n = JBLua5GetN(L, 1);
        if (!lua_isnoneornil(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        if (n < 2)
            return 0;
        uint64_t log2 = 0;
        while ((uint64_t{1} << log2) < static_cast<uint64_t>(n))
            ++log2;
        JBLua5Charge(L, static_cast<uint64_t>(n) * log2);
        luaL_checkstack(L, 8, "");
        for (int64_t root = n / 2; root >= 1; --root)
            SiftDown(L, root, n);
        for (int64_t last = n; last > 1; --last) {
            JBLua5RawGetIndex(L, 1, 1);
            JBLua5RawGetIndex(L, 1, last);
            JBLua5RawSetIndex(L, 1, 1);
            JBLua5RawSetIndex(L, 1, last);
            SiftDown(L, 1, last - 1);
        }
        return 0;
    });
}

}  // namespace

void JBLua5InstallTableFunctions(lua_State* L) {
    const luaL_Reg functions[] = {
        {"getn", &GetN}, {"setn", &SetN}, {"insert", &Insert}, {"remove", &Remove},
        {"concat", &Concat}, {"maxn", &MaxN}, {"foreach", &ForEach}, {"foreachi", &ForEachI},
        {"sort", &Sort},
    };
    JBLua5SetLibraryFunctions(L, "table", functions, std::size(functions));
}
