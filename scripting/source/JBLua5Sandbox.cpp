// The sandbox of a universe: runs with their budget and time, the hook that
// counts instructions, and the base, math and debug functions it replaces
// or removes.
//
// Content scripts come with downloaded objects, so nothing they do may reach
// files, processes or the universe's own anchors, and nothing they do may
// run without bound: every loop runs instructions (counted by the hook) and
// every native function of ours charges the work it does before or while
// doing it.

#include "scripting/source/JBLua5Sandbox.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/h/PlatClock.h"

namespace {

// The key of the registry table in which table.setn keeps the sizes of
// tables without a field "n"; weak in its keys, so sizes go with tables.
char kSizesKey;

void SetHooks(sJBLua5Universe* universe, int count);

void BudgetHook(lua_State* L, lua_Debug*) {
    sJBLua5Universe* universe = JBLua5UniverseOf(L);
    if (!universe || universe->run.depth == 0)
        return;
    sJBLua5Run& run = universe->run;
    if (!run.ended) {
        run.used += kJBLua5HookInterval;
        const uint64_t now = plat::RealMonotonicNs();
        // The clock starts at the first check: reading it at every entry
        // would cost more than a short call into a script.
        if (run.startNs == 0)
            run.startNs = now;
        const bool late = now - run.startNs > static_cast<uint64_t>(universe->limits.runMilliseconds) * 1000000u;
        if (run.used <= universe->limits.runBudget && !late)
            return;
        JBLua5EndRun(universe, kJBLua5BudgetText, sizeof kJBLua5BudgetText - 1);
    }
    // Level 0 is the script function the hook interrupted.
    JBLua5RaiseEnded(L, 0);
}

void SetHooks(sJBLua5Universe* universe, int count) {
    lua_sethook(universe->mainState, &BudgetHook, LUA_MASKCOUNT, count);
    for (const auto& [state, wrapper] : universe->slots)
        lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, count);
}

// ---------------------------------------------------------------- error handlers

// A script's error handler, called with the message. Once the run has ended
// the handler is skipped: the end is raised from the budget hook, where Lua
// runs handlers with hooks off, so a script handler would run unbounded.
int GuardedHandler(lua_State* L) {
    if (JBLua5RunEnded(JBLua5UniverseOf(L))) {
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int XPCall(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checkany(L, 2);
        lua_settop(L, 2);
        JBLua5GuardHandler(L);
        lua_insert(L, 1);
        const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
        lua_pushboolean(L, status == 0);
        lua_replace(L, 1);
        return lua_gettop(L);
    });
}

// ---------------------------------------------------------------- base functions

int LoadString(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        size_t length = 0;
        const char* text = luaL_checklstring(L, 1, &length);
        const char* name = luaL_optstring(L, 2, text);
        int status;
        if (length > 0 && text[0] == '\x1B') {
            lua_pushstring(L, kJBLua5BinaryText);
            status = LUA_ERRSYNTAX;
        } else {
            status = luaL_loadbuffer(L, text, length, name);
        }
        if (status == 0)
            return 1;
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    });
}

// The old form: the argument is the collector threshold in kilobytes (0 when
// absent, which collects at once); options of the newer form are argument
// errors, so scripts cannot stop the collector.
int CollectGarbage(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t limit = JBLua5NumberToInt32(luaL_optnumber(L, 1, 0));
        if (sJBLua5Universe* universe = JBLua5UniverseOf(L))
            JBLua5SetThreshold(L, universe, limit);
        return 0;
    });
}

int GCInfo(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        sJBLua5Universe* universe = JBLua5UniverseOf(L);
        lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0));
        lua_pushnumber(L, universe ? universe->thresholdKB : 0);
        return 2;
    });
}

int Unpack(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checktype(L, 1, LUA_TTABLE);
        const int64_t first = JBLua5OptInteger(L, 2, 1);
        const int64_t last = lua_isnoneornil(L, 3) ? JBLua5GetN(L, 1) : JBLua5CheckInteger(L, 3);
        if (first > last)
            return 0;
        const int64_t n = last - first + 1;
        if (n >= INT_MAX || !lua_checkstack(L, static_cast<int>(n)))
            return luaL_error(L, "too many results to unpack");
        JBLua5Charge(L, static_cast<uint64_t>(n));
        for (int64_t k = first; k <= last; ++k)
            JBLua5RawGetIndex(L, 1, k);
        return static_cast<int>(n);
    });
}

// ---------------------------------------------------------------- math

int32_t IntArgument(lua_State* L, int arg) { return JBLua5NumberToInt32(luaL_checknumber(L, arg)); }

int MathRandom(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        sJBLua5Universe* universe = JBLua5UniverseOf(L);
        const double r = universe ? universe->random.NextUnitFloat() : 0.0;
        switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            break;
        case 1: {
            const int32_t upper = IntArgument(L, 1);
            luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
            lua_pushnumber(L, std::floor(r * upper) + 1);
            break;
        }
        case 2: {
            const int32_t lower = IntArgument(L, 1);
            const int32_t upper = IntArgument(L, 2);
            luaL_argcheck(L, lower <= upper, 2, "interval is empty");
            lua_pushnumber(L, std::floor(r * (static_cast<double>(upper) - lower + 1)) + lower);
            break;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
        }
        return 1;
    });
}

int MathRandomSeed(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        const int32_t seed = IntArgument(L, 1);
        if (sJBLua5Universe* universe = JBLua5UniverseOf(L))
            universe->random = cXKTwisterRandom(seed);
        return 0;
    });
}

// ---------------------------------------------------------------- debug

// The frame of a local's level: its thread (the optional first argument)
// and whether it runs a script function. Native frames hold what our
// functions keep on their stacks (strings they read, the anchors of the
// threads they resume): reading or replacing those would let a script free
// a string a native function is reading.
lua_State* LocalFrame(lua_State* L, int* arg, lua_Debug* frame) {
    lua_State* thread = L;
    *arg = 0;
    if (lua_type(L, 1) == LUA_TTHREAD) {
        thread = lua_tothread(L, 1);
        *arg = 1;
    }
    if (!lua_getstack(thread, IntArgument(L, *arg + 1), frame))
        luaL_argerror(L, *arg + 1, "level out of range");
    lua_getinfo(thread, "S", frame);
    return std::strcmp(frame->what, "C") == 0 ? nullptr : thread;
}

int DebugGetLocal(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        int arg = 0;
        lua_Debug frame;
        lua_State* thread = LocalFrame(L, &arg, &frame);
        const int n = IntArgument(L, arg + 2);
        const char* name = thread ? lua_getlocal(thread, &frame, n) : nullptr;
        if (!name) {
            lua_pushnil(L);
            return 1;
        }
        lua_xmove(thread, L, 1);
        lua_pushstring(L, name);
        lua_insert(L, -2);
        return 2;
    });
}

int DebugSetLocal(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        int arg = 0;
        lua_Debug frame;
        lua_State* thread = LocalFrame(L, &arg, &frame);
        const int n = IntArgument(L, arg + 2);
        luaL_checkany(L, arg + 3);
        lua_settop(L, arg + 3);
        if (!thread || !lua_checkstack(thread, 1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_xmove(L, thread, 1);
        const char* name = lua_setlocal(thread, &frame, n);
        // A name-less slot leaves the value behind.
        if (!name)
            lua_pop(thread, 1);
        lua_pushstring(L, name);
        return 1;
    });
}

int AbsoluteIndex(lua_State* L, int i) { return i > 0 || i <= LUA_REGISTRYINDEX ? i : lua_gettop(L) + i + 1; }

void SetField(lua_State* L, int table, const char* name, lua_CFunction fn) {
    table = AbsoluteIndex(L, table);
    if (fn)
        lua_pushcfunction(L, fn);
    else
        lua_pushnil(L);
    lua_setfield(L, table, name);
}

}  // namespace

void JBLua5GuardHandler(lua_State* L) {
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1))
        return;
    lua_pushcclosure(L, &GuardedHandler, 1);
}

// ---------------------------------------------------------------- runs

void cJBLua5RunScope::Finish(sJBLua5Universe* universe) {
    sJBLua5Run& run = universe->run;
    if (run.slowHooks) {
        SetHooks(universe, kJBLua5HookInterval);
        run.slowHooks = false;
    }
    run.ended = false;
    run.endReason.clear();
}

void JBLua5EndRun(sJBLua5Universe* universe, const char* reason, size_t length) {
    sJBLua5Run& run = universe->run;
    if (run.depth == 0 || run.ended)
        return;
    run.ended = true;
    run.endReason.assign(reason, length);
    // A script's pcall or coroutine.resume must not carry on past the end:
    // every state checks at its next instruction.
    SetHooks(universe, 1);
    run.slowHooks = true;
}

void JBLua5RaiseEnded(lua_State* L, int level) {
    sJBLua5Universe* universe = JBLua5UniverseOf(L);
    luaL_where(L, level);
    if (universe && !universe->run.endReason.empty())
        lua_pushlstring(L, universe->run.endReason.data(), universe->run.endReason.size());
    else
        lua_pushstring(L, kJBLua5BudgetText);
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

void JBLua5ChargeQuietly(sJBLua5Universe* universe, uint64_t units) {
    if (!universe || universe->run.depth == 0)
        return;
    sJBLua5Run& run = universe->run;
    run.used += units;
    if (run.used > universe->limits.runBudget)
        JBLua5EndRun(universe, kJBLua5BudgetText, sizeof kJBLua5BudgetText - 1);
}

void JBLua5Charge(lua_State* L, uint64_t units) {
    sJBLua5Universe* universe = JBLua5UniverseOf(L);
    if (!universe || universe->run.depth == 0)
        return;
    JBLua5ChargeQuietly(universe, units);
    if (universe->run.ended)
        JBLua5RaiseEnded(L, 1);
}

void JBLua5SetThreshold(lua_State* L, sJBLua5Universe* universe, int32_t kilobytes) {
    universe->thresholdKB = kilobytes < 0 ? INT32_MAX : kilobytes;
    universe->thresholdBytes = static_cast<size_t>(universe->thresholdKB) * 1024;
    universe->collectionDue = universe->bytes >= universe->thresholdBytes;
    // A full collection walks everything in use.
    if (universe->collectionDue)
        JBLua5Charge(L, universe->bytes / 1024);
    JBLua5CollectIfDue(L, universe);
}

// ---------------------------------------------------------------- old table sizes

namespace {

// A size as the old library read one: a number (or numeric text), else -1.
// Pops the value.
int64_t ReadSize(lua_State* L) {
    const int64_t n = lua_isnumber(L, -1) ? JBLua5NumberToInt32(lua_tonumber(L, -1)) : -1;
    lua_pop(L, 1);
    return n;
}

void PushSizes(lua_State* L) {
    lua_pushlightuserdata(L, &kSizesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

int64_t JBLua5GetN(lua_State* L, int table) {
    table = AbsoluteIndex(L, table);
    lua_pushliteral(L, "n");
    lua_rawget(L, table);
    int64_t n = ReadSize(L);
    if (n >= 0)
        return n;
    PushSizes(L);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, table);
        lua_rawget(L, -2);
        n = ReadSize(L);
    }
    lua_pop(L, 1);
    if (n >= 0)
        return n;
    cJBLua5Meter meter(L);
    for (n = 1;; ++n) {
        JBLua5RawGetIndex(L, table, n);
        const bool end = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (end)
            break;
        meter.Step();
    }
    meter.Flush();
    return n - 1;
}

void JBLua5SetN(lua_State* L, int table, int64_t n) {
    table = AbsoluteIndex(L, table);
    lua_pushliteral(L, "n");
    lua_rawget(L, table);
    if (ReadSize(L) >= 0) {
        lua_pushliteral(L, "n");
        lua_pushnumber(L, static_cast<lua_Number>(n));
        lua_rawset(L, table);
        return;
    }
    PushSizes(L);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, table);
        lua_pushnumber(L, static_cast<lua_Number>(n));
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

namespace {

// Two of them may be added or subtracted without overflow.
constexpr double kIntegerBound = 4611686018427387904.0;  // 2^62

int64_t SaturatedInteger(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= kIntegerBound)
        return INT64_C(4611686018427387904);
    if (d <= -kIntegerBound)
        return -INT64_C(4611686018427387904);
    return static_cast<int64_t>(d);
}

}  // namespace

int64_t JBLua5CheckInteger(lua_State* L, int arg) { return SaturatedInteger(luaL_checknumber(L, arg)); }

int64_t JBLua5OptInteger(lua_State* L, int arg, int64_t fallback) {
    return lua_isnoneornil(L, arg) ? fallback : JBLua5CheckInteger(L, arg);
}

void JBLua5RawGetIndex(lua_State* L, int table, int64_t k) {
    if (k >= INT_MIN && k <= INT_MAX) {
        lua_rawgeti(L, table, static_cast<int>(k));
        return;
    }
    table = AbsoluteIndex(L, table);
    lua_pushnumber(L, static_cast<lua_Number>(k));
    lua_rawget(L, table);
}

void JBLua5RawSetIndex(lua_State* L, int table, int64_t k) {
    if (k >= INT_MIN && k <= INT_MAX) {
        lua_rawseti(L, table, static_cast<int>(k));
        return;
    }
    table = AbsoluteIndex(L, table);
    lua_pushnumber(L, static_cast<lua_Number>(k));
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// ---------------------------------------------------------------- installation

void JBLua5SetLibraryFunctions(lua_State* L, const char* library, const luaL_Reg* functions, size_t count) {
    lua_getglobal(L, library);
    if (lua_istable(L, -1)) {
        for (size_t i = 0; i < count; ++i)
            SetField(L, -1, functions[i].name, functions[i].func);
    }
    lua_pop(L, 1);
}

void JBLua5InstallSandbox(lua_State* L, uint32_t libraryFlags) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int globals = lua_gettop(L);
    // load reads text or binary chunks from any function; newproxy makes
    // userdata with metatables of the script's choice; the file functions
    // read the file system.
    for (const char* name : {"load", "dofile", "loadfile", "newproxy"})
        SetField(L, globals, name, nullptr);
    SetField(L, globals, "loadstring", &LoadString);
    SetField(L, globals, "collectgarbage", &CollectGarbage);
    SetField(L, globals, "gcinfo", &GCInfo);
    SetField(L, globals, "unpack", &Unpack);
    SetField(L, globals, "xpcall", &XPCall);

    lua_pushlightuserdata(L, &kSizesKey);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    if (libraryFlags & kJBLua5LibString)
        JBLua5InstallStringFunctions(L);
    if (libraryFlags & kJBLua5LibTable)
        JBLua5InstallTableFunctions(L);
    if (libraryFlags & kJBLua5LibMath) {
        const luaL_Reg functions[] = {{"random", &MathRandom}, {"randomseed", &MathRandomSeed}};
        JBLua5SetLibraryFunctions(L, "math", functions, std::size(functions));
    }
    if (libraryFlags & kJBLua5LibDebug) {
        // The hook is the budget's; the registry holds the universe's
        // anchors; upvalues of native closures hold their records; metatables
        // of plain values and userdata are the bridge's; and debug.debug
        // reads standard input.
        const luaL_Reg functions[] = {
            {"sethook", nullptr}, {"getregistry", nullptr}, {"getupvalue", nullptr},
            {"setupvalue", nullptr}, {"setmetatable", nullptr}, {"debug", nullptr},
            {"getlocal", &DebugGetLocal}, {"setlocal", &DebugSetLocal},
        };
        JBLua5SetLibraryFunctions(L, "debug", functions, std::size(functions));
    }
    lua_pop(L, 1);
    // Threads made later inherit it.
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kJBLua5HookInterval);
}
