#pragma once
// Inside the scripting library: the sandbox every universe runs in. Runs with
// their budget, time and nesting, the hook that counts instructions, the
// charge of native work, and the replacements of library functions whose
// native work would otherwise be unbounded or whose meaning changed since
// the scripts were written.

#include <cstddef>
#include <cstdint>

#include "scripting/source/JBLua5Wrapper.h"

struct luaL_Reg;

// No single allocation above this: one instruction never copies more.
constexpr size_t kJBLua5MaxBlock = size_t{16} << 20;
// What an allocation may still grow by once its run has ended: enough for
// error messages and tracebacks, not for work.
constexpr size_t kJBLua5EndedGrowth = 4096;
// Instructions between two budget checks.
constexpr int kJBLua5HookInterval = 1000;
// Nested pattern matching deeper than this fails.
constexpr int kJBLua5MaxPatternDepth = 200;

// Starts and finishes the bookkeeping of a run; nested entries only count.
// A null universe (a state no universe made) is left alone.
// Inline: every call into a script passes here.
class cJBLua5RunScope {
public:
    explicit cJBLua5RunScope(sJBLua5Universe* universe) : mUniverse(universe) {
        if (universe && universe->run.depth++ == 0) {
            universe->run.used = 0;
            universe->run.growthRest = 0;
            universe->run.startNs = 0;
        }
    }
    ~cJBLua5RunScope() {
        if (mUniverse && --mUniverse->run.depth == 0 && (mUniverse->run.ended || mUniverse->run.slowHooks))
            Finish(mUniverse);
    }
    cJBLua5RunScope(const cJBLua5RunScope&) = delete;
    cJBLua5RunScope& operator=(const cJBLua5RunScope&) = delete;
    // The entry is one too many: it must run nothing.
    bool TooDeep() const { return mUniverse && mUniverse->run.depth > kJBLua5MaxNesting; }

private:
    // Clears an ended run when its outermost entry returns.
    static void Finish(sJBLua5Universe* universe);

    sJBLua5Universe* mUniverse;
};

// Ends the running run: every state of the universe checks at every
// instruction from now on, and reason is what they raise.
void JBLua5EndRun(sJBLua5Universe* universe, const char* reason, size_t length);
// True while L's universe is inside a run that has ended.
inline bool JBLua5RunEnded(sJBLua5Universe* universe) {
    return universe && universe->run.ended && universe->run.depth > 0;
}
// Raises the reason of the ended run, with the position of the script code
// at level.
[[noreturn]] void JBLua5RaiseEnded(lua_State* L, int level);
// Replaces the error handler on top of L's stack by one that runs it only
// while the run has not ended; native handlers (the traceback) stay as they
// are, and so does anything that is not a function.
void JBLua5GuardHandler(lua_State* L);
// Adds units of native work to the running run; raises when that spends it.
// Nothing outside runs and for states no universe made.
void JBLua5Charge(lua_State* L, uint64_t units);
// As JBLua5Charge, for work that must not raise: a spent budget ends the run
// and the next check raises.
void JBLua5ChargeQuietly(sJBLua5Universe* universe, uint64_t units);
// The allocator's part: bytes of growth during a run.
inline void JBLua5ChargeGrowth(sJBLua5Universe* universe, size_t bytes) {
    sJBLua5Run& run = universe->run;
    const uint64_t total = run.growthRest + static_cast<uint64_t>(bytes);
    run.used += total >> 6;
    run.growthRest = static_cast<uint32_t>(total & 63);
}

// Counts native work in batches: Step is cheap, and every interval the
// units go to the run at once.
class cJBLua5Meter {
public:
    explicit cJBLua5Meter(lua_State* L, uint64_t interval = 1024) : mL(L), mInterval(interval), mNext(interval) {}
    void Step(uint64_t units = 1) {
        mCount += units;
        if (mCount >= mNext)
            Flush();
    }
    void Flush() {
        JBLua5Charge(mL, mCount - mCharged);
        mCharged = mCount;
        mNext = mCount + mInterval;
    }
    uint64_t Count() const { return mCount; }

private:
    lua_State* mL;
    uint64_t mInterval;
    uint64_t mNext;
    uint64_t mCount = 0;
    uint64_t mCharged = 0;
};

// Sets the old collector threshold (kilobytes, negative for never) and runs
// the collection it makes due.
void JBLua5SetThreshold(lua_State* L, sJBLua5Universe* universe, int32_t kilobytes);

// Installs the sandbox into a universe's main state whose libraries of
// libraryFlags are open: removals, replacements and the budget hook. Runs
// inside a protected call.
void JBLua5InstallSandbox(lua_State* L, uint32_t libraryFlags);
// Sets the functions of the global table library (a null function removes
// the name); nothing when the library is not open.
void JBLua5SetLibraryFunctions(lua_State* L, const char* library, const luaL_Reg* functions, size_t count);
// The replacements of the string and table libraries.
void JBLua5InstallStringFunctions(lua_State* L);
void JBLua5InstallTableFunctions(lua_State* L);
// The old table size: the field "n", else the size table.setn kept, else
// one less than the first index whose value is nil (charged per element).
int64_t JBLua5GetN(lua_State* L, int table);
void JBLua5SetN(lua_State* L, int table, int64_t n);

// The integer argument of a library function, saturated to 64 bits (NaN
// gives 0); optional ones take fallback when absent or nil.
int64_t JBLua5CheckInteger(lua_State* L, int arg);
int64_t JBLua5OptInteger(lua_State* L, int arg, int64_t fallback);
// t[k] for any 64-bit k, raw.
void JBLua5RawGetIndex(lua_State* L, int table, int64_t k);
void JBLua5RawSetIndex(lua_State* L, int table, int64_t k);
