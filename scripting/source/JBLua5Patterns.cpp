// The string functions of a universe that match patterns (find, match,
// gmatch, gfind, gsub), and rep.
//
// Patterns follow the rules of the language's reference manual: single
// character classes (%a %c %d %l %p %s %u %w %x %z, their upper-case
// complements, '.', sets with ranges and classes, '^' complements), the
// repetitions '*', '+', '-' and '?', anchors, captures with position
// captures and back-references, %b balances and %f frontiers. The pattern
// ends at its first zero byte.
//
// The matcher is our own so that it can be bounded: backtracking counts one
// step per item tried and per character examined, charged to the run, and
// nesting deeper than kJBLua5MaxPatternDepth raises "pattern too complex"
// instead of running off the native stack. A plain search takes linear time.

#include <lua.hpp>

#include <cstring>
#include <iterator>

#include "scripting/source/JBLua5Sandbox.h"

namespace {

constexpr char kEscape = '%';
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
constexpr int kMaxCaptures = 32;
constexpr const char kSpecials[] = "^$*+?.([%-";

// ASCII character classes, the same in every locale.
enum : uint16_t {
    kAlpha = 1,
    kControl = 2,
    kDigit = 4,
    kLower = 8,
    kPunct = 16,
    kSpace = 32,
    kUpper = 64,
    kHex = 128,
};

struct ClassTable {
    uint16_t bits[256] = {};
    constexpr ClassTable() {
        for (int c = 0; c < 256; ++c) {
            uint16_t b = 0;
            if (c >= 'a' && c <= 'z')
                b |= kAlpha | kLower;
            if (c >= 'A' && c <= 'Z')
                b |= kAlpha | kUpper;
            if (c < 32 || c == 127)
                b |= kControl;
            if (c >= '0' && c <= '9')
                b |= kDigit | kHex;
            if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                b |= kHex;
            if (c == ' ' || (c >= 9 && c <= 13))
                b |= kSpace;
            if (c > 32 && c < 127 && !(b & (kAlpha | kDigit)))
                b |= kPunct;
            bits[c] = b;
        }
    }
};
constexpr ClassTable kClasses;

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

bool MatchClass(int c, int cl) {
    const bool upper = cl >= 'A' && cl <= 'Z';
    const uint16_t bits = kClasses.bits[c];
    bool result;
    switch (upper ? cl + ('a' - 'A') : cl) {
    case 'a': result = bits & kAlpha; break;
    case 'c': result = bits & kControl; break;
    case 'd': result = bits & kDigit; break;
    case 'l': result = bits & kLower; break;
    case 'p': result = bits & kPunct; break;
    case 's': result = bits & kSpace; break;
    case 'u': result = bits & kUpper; break;
    case 'w': result = bits & (kAlpha | kDigit); break;
    case 'x': result = bits & kHex; break;
    case 'z': result = c == 0; break;
    default: return cl == c;
    }
    return upper ? !result : result;
}

struct Capture {
    const char* init;
    ptrdiff_t len;
};

class cMatcher {
public:
    cMatcher(lua_State* L, const char* subject, size_t length)
        : mL(L), mInit(subject), mEnd(subject + length), mMeter(L) {}

    // The end of the match of p at s, or null.
    const char* Match(const char* s, const char* p);
    void Reset() {
        mLevel = 0;
        mDepth = 0;
    }
    // Pushes capture i, or the whole match s..e when there are none.
    void PushCapture(int i, const char* s, const char* e);
    // Pushes every capture (the whole match when there are none and s is
    // given); answers their number.
    int PushCaptures(const char* s, const char* e);
    int Level() const { return mLevel; }
    const char* SubjectEnd() const { return mEnd; }
    cJBLua5Meter& Meter() { return mMeter; }

private:
    const char* ClassEnd(const char* p);
    bool MatchBracket(int c, const char* p, const char* ec);
    bool SingleMatch(const char* s, const char* p, const char* ep);
    const char* MaxExpand(const char* s, const char* p, const char* ep);
    const char* MinExpand(const char* s, const char* p, const char* ep);
    const char* StartCapture(const char* s, const char* p, ptrdiff_t what);
    const char* EndCapture(const char* s, const char* p);
    const char* MatchBalance(const char* s, const char* p);
    const char* MatchBackReference(const char* s, int l);
    const char* MatchItems(const char* s, const char* p);

    lua_State* mL;
    const char* mInit;
    const char* mEnd;
    cJBLua5Meter mMeter;
    int mLevel = 0;
    int mDepth = 0;
    Capture mCaptures[kMaxCaptures];
};

const char* cMatcher::ClassEnd(const char* p) {
    const char* start = p;
    switch (*p++) {
    case kEscape:
        if (*p == '\0')
            luaL_error(mL, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            ++p;
        // The first character of a set is never its end.
        do {
            if (*p == '\0')
                luaL_error(mL, "malformed pattern (missing ']')");
            if (*p++ == kEscape && *p != '\0')
                ++p;
        } while (*p != ']');
        mMeter.Step(static_cast<uint64_t>(p - start) / 8);
        return p + 1;
    default:
        return p;
    }
}

// p is the '[' of the set, ec its ']'.
bool cMatcher::MatchBracket(int c, const char* p, const char* ec) {
    bool match = true;
    mMeter.Step(static_cast<uint64_t>(ec - p) / 8);
    if (p[1] == '^') {
        match = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (MatchClass(c, U(*p)))
                return match;
        } else if (p[1] == '-' && p + 2 < ec) {
            p += 2;
            if (U(p[-2]) <= c && c <= U(*p))
                return match;
        } else if (U(*p) == c) {
            return match;
        }
    }
    return !match;
}

bool cMatcher::SingleMatch(const char* s, const char* p, const char* ep) {
    if (s >= mEnd)
        return false;
    const int c = U(*s);
    switch (*p) {
    case '.': return true;
    case kEscape: return MatchClass(c, U(p[1]));
    case '[': return MatchBracket(c, p, ep - 1);
    default: return U(*p) == c;
    }
}

const char* cMatcher::MaxExpand(const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (SingleMatch(s + i, p, ep)) {
        ++i;
        mMeter.Step();
    }
    // Longest first, then shorter ones.
    for (; i >= 0; --i) {
        if (const char* result = Match(s + i, ep + 1))
            return result;
    }
    return nullptr;
}

const char* cMatcher::MinExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* result = Match(s, ep + 1))
            return result;
        if (!SingleMatch(s, p, ep))
            return nullptr;
        ++s;
    }
}

const char* cMatcher::StartCapture(const char* s, const char* p, ptrdiff_t what) {
    if (mLevel >= kMaxCaptures)
        luaL_error(mL, "too many captures");
    mCaptures[mLevel].init = s;
    mCaptures[mLevel].len = what;
    ++mLevel;
    const char* result = Match(s, p);
    if (!result)
        --mLevel;
    return result;
}

const char* cMatcher::EndCapture(const char* s, const char* p) {
    int open = mLevel - 1;
    while (open >= 0 && mCaptures[open].len != kCaptureUnfinished)
        --open;
    if (open < 0)
        luaL_error(mL, "invalid pattern capture");
    mCaptures[open].len = s - mCaptures[open].init;
    const char* result = Match(s, p);
    if (!result)
        mCaptures[open].len = kCaptureUnfinished;
    return result;
}

// p holds the opening and the closing character.
const char* cMatcher::MatchBalance(const char* s, const char* p) {
    if (p[0] == '\0' || p[1] == '\0')
        luaL_error(mL, "unbalanced pattern");
    if (s >= mEnd || *s != p[0])
        return nullptr;
    const char* start = s;
    int open = 1;
    const char* result = nullptr;
    while (++s < mEnd) {
        if (*s == p[1]) {
            if (--open == 0) {
                result = s + 1;
                break;
            }
        } else if (*s == p[0]) {
            ++open;
        }
    }
    mMeter.Step(static_cast<uint64_t>(s - start));
    return result;
}

// l is the digit after the escape.
const char* cMatcher::MatchBackReference(const char* s, int l) {
    l -= '1';
    if (l < 0 || l >= mLevel || mCaptures[l].len == kCaptureUnfinished)
        luaL_error(mL, "invalid capture index");
    // A position capture has no text, and matches nothing.
    const auto length = static_cast<size_t>(mCaptures[l].len);
    mMeter.Step(length / 64);
    if (static_cast<size_t>(mEnd - s) >= length && std::memcmp(mCaptures[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

const char* cMatcher::Match(const char* s, const char* p) {
    if (++mDepth > kJBLua5MaxPatternDepth)
        luaL_error(mL, "pattern too complex");
    const char* result = MatchItems(s, p);
    --mDepth;
    return result;
}

// Items that need no choice go round the loop; choices recurse.
const char* cMatcher::MatchItems(const char* s, const char* p) {
    for (;;) {
        mMeter.Step();
        switch (*p) {
        case '(':
            if (p[1] == ')')
                return StartCapture(s, p + 2, kCapturePosition);
            return StartCapture(s, p + 1, kCaptureUnfinished);
        case ')':
            return EndCapture(s, p + 1);
        case '\0':
            return s;
        case '$':
            if (p[1] == '\0')
                return s == mEnd ? s : nullptr;
            break;
        case kEscape:
            if (p[1] == 'b') {
                s = MatchBalance(s, p + 2);
                if (!s)
                    return nullptr;
                p += 4;
                continue;
            }
            if (p[1] == 'f') {
                p += 2;
                if (*p != '[')
                    luaL_error(mL, "missing '[' after '%%f' in pattern");
                const char* ep = ClassEnd(p);
                const int previous = s == mInit ? 0 : U(s[-1]);
                const int current = s < mEnd ? U(*s) : 0;
                if (MatchBracket(previous, p, ep - 1) || !MatchBracket(current, p, ep - 1))
                    return nullptr;
                p = ep;
                continue;
            }
            if (p[1] >= '0' && p[1] <= '9') {
                s = MatchBackReference(s, U(p[1]));
                if (!s)
                    return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A single character class with its repetition.
        const char* ep = ClassEnd(p);
        const bool matched = SingleMatch(s, p, ep);
        switch (*ep) {
        case '?':
            if (matched) {
                if (const char* result = Match(s + 1, ep + 1))
                    return result;
            }
            p = ep + 1;
            continue;
        case '*':
            return MaxExpand(s, p, ep);
        case '+':
            return matched ? MaxExpand(s + 1, p, ep) : nullptr;
        case '-':
            return MinExpand(s, p, ep);
        default:
            if (!matched)
                return nullptr;
            ++s;
            p = ep;
            continue;
        }
    }
}

void cMatcher::PushCapture(int i, const char* s, const char* e) {
    if (i >= mLevel) {
        if (i != 0)
            luaL_error(mL, "invalid capture index");
        lua_pushlstring(mL, s, static_cast<size_t>(e - s));
        return;
    }
    const ptrdiff_t len = mCaptures[i].len;
    if (len == kCaptureUnfinished)
        luaL_error(mL, "unfinished capture");
    if (len == kCapturePosition)
        lua_pushinteger(mL, mCaptures[i].init - mInit + 1);
    else
        lua_pushlstring(mL, mCaptures[i].init, static_cast<size_t>(len));
}

int cMatcher::PushCaptures(const char* s, const char* e) {
    const int n = mLevel == 0 && s ? 1 : mLevel;
    luaL_checkstack(mL, n, "too many captures");
    for (int i = 0; i < n; ++i)
        PushCapture(i, s, e);
    return n;
}

// ---------------------------------------------------------------- the functions

// A position counted from the end when negative, as an offset from 0.
int64_t StartOffset(lua_State* L, int arg, size_t length) {
    int64_t pos = JBLua5OptInteger(L, arg, 1);
    if (pos < 0)
        pos += static_cast<int64_t>(length) + 1;
    if (pos < 0)
        pos = 0;
    int64_t offset = pos - 1;
    if (offset < 0)
        offset = 0;
    else if (offset > static_cast<int64_t>(length))
        offset = static_cast<int64_t>(length);
    return offset;
}

// Searches in linear time; one unit per 64 bytes looked at.
const char* PlainFind(lua_State* L, const char* s, size_t length, const char* p, size_t plength) {
    const auto* found = static_cast<const char*>(memmem(s, length, p, plength));
    const size_t scanned = found ? static_cast<size_t>(found - s) + plength : length;
    JBLua5Charge(L, scanned / 64 + 1);
    return found;
}

int FindOrMatch(lua_State* L, bool find) {
    size_t length = 0;
    size_t plength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &plength);
    const int64_t init = StartOffset(L, 3, length);
    if (find && (lua_toboolean(L, 4) || !std::strpbrk(p, kSpecials))) {
        if (const char* found = PlainFind(L, s + init, length - static_cast<size_t>(init), p, plength)) {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(found - s + plength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    cMatcher matcher(L, s, length);
    const bool anchor = *p == '^';
    if (anchor)
        ++p;
    const char* start = s + init;
    do {
        matcher.Reset();
        if (const char* end = matcher.Match(start, p)) {
            matcher.Meter().Flush();
            if (!find)
                return matcher.PushCaptures(start, end);
            lua_pushinteger(L, start - s + 1);
            lua_pushinteger(L, end - s);
            return matcher.PushCaptures(nullptr, nullptr) + 2;
        }
    } while (start++ < matcher.SubjectEnd() && !anchor);
    matcher.Meter().Flush();
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L) {
    return JBLua5Bridge(L, [L] { return FindOrMatch(L, true); });
}

int MatchFn(lua_State* L) {
    return JBLua5Bridge(L, [L] { return FindOrMatch(L, false); });
}

// The iterator of gmatch: upvalues subject, pattern and the next offset. A
// '^' is an ordinary character here.
int GMatchNext(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        size_t length = 0;
        const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
        const char* p = lua_tostring(L, lua_upvalueindex(2));
        const lua_Integer offset = lua_tointeger(L, lua_upvalueindex(3));
        if (!s || !p || offset < 0)
            return 0;
        cMatcher matcher(L, s, length);
        for (const char* start = s + offset; start <= matcher.SubjectEnd(); ++start) {
            matcher.Reset();
            if (const char* end = matcher.Match(start, p)) {
                lua_Integer next = end - s;
                // An empty match moves on by one.
                if (end == start)
                    ++next;
                matcher.Meter().Flush();
                lua_pushinteger(L, next);
                lua_replace(L, lua_upvalueindex(3));
                return matcher.PushCaptures(start, end);
            }
        }
        matcher.Meter().Flush();
        return 0;
    });
}

int GMatch(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        luaL_checkstring(L, 1);
        luaL_checkstring(L, 2);
        lua_settop(L, 2);
        lua_pushinteger(L, 0);
        lua_pushcclosure(L, &GMatchNext, 3);
        return 1;
    });
}

// The replacement text: %0 the whole match, %1 to %9 the captures, % and any
// other character that character.
void AddText(cMatcher& matcher, lua_State* L, luaL_Buffer* b, const char* s, const char* e) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    matcher.Meter().Step(1 + length / 64);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != kEscape) {
            luaL_addchar(b, text[i]);
            continue;
        }
        ++i;
        // An escape at the very end takes the string's terminating zero.
        const char c = text[i];
        if (c < '0' || c > '9') {
            luaL_addchar(b, c);
        } else if (c == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            matcher.PushCapture(c - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

// A function's or table's answer replaces the match when it is a string or
// a number; any other answer removes the match.
void AddValue(cMatcher& matcher, lua_State* L, luaL_Buffer* b, const char* s, const char* e) {
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddText(matcher, L, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = matcher.PushCaptures(s, e);
        lua_call(L, n, 1);
        break;
    }
    default:
        matcher.PushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    }
    if (lua_isstring(L, -1))
        luaL_addvalue(b);
    else
        lua_pop(L, 1);
}

int GSub(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        size_t length = 0;
        const char* src = luaL_checklstring(L, 1, &length);
        const char* p = luaL_checkstring(L, 2);
        const int type = lua_type(L, 3);
        const int64_t max = JBLua5OptInteger(L, 4, static_cast<int64_t>(length) + 1);
        luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE,
                      3, "string/function/table expected");
        const bool anchor = *p == '^';
        if (anchor)
            ++p;
        cMatcher matcher(L, src, length);
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        int64_t n = 0;
        while (n < max) {
            matcher.Reset();
            const char* e = matcher.Match(src, p);
            if (e) {
                ++n;
                AddValue(matcher, L, &b, src, e);
            }
            if (e && e > src)
                src = e;
            else if (src < matcher.SubjectEnd())
                luaL_addchar(&b, *src++);
            else
                break;
            if (anchor)
                break;
        }
        matcher.Meter().Flush();
        luaL_addlstring(&b, src, static_cast<size_t>(matcher.SubjectEnd() - src));
        luaL_pushresult(&b);
        lua_pushinteger(L, static_cast<lua_Integer>(n));
        return 2;
    });
}

// An empty text or a count below one gives "" at once; a result that no
// allocation could hold fails as a memory error before any work.
int Rep(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        size_t length = 0;
        const char* s = luaL_checklstring(L, 1, &length);
        const int64_t count = JBLua5CheckInteger(L, 2);
        if (length == 0 || count < 1) {
            lua_pushliteral(L, "");
            return 1;
        }
        if (static_cast<uint64_t>(count) > kJBLua5MaxBlock / length) {
            lua_newuserdata(L, kJBLua5MaxBlock + 1);  // refused: a memory error
            return 0;
        }
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (int64_t i = 0; i < count; ++i)
            luaL_addlstring(&b, s, length);
        luaL_pushresult(&b);
        return 1;
    });
}

}  // namespace

void JBLua5InstallStringFunctions(lua_State* L) {
    const luaL_Reg functions[] = {
        {"find", &Find}, {"match", &MatchFn}, {"gmatch", &GMatch}, {"gfind", &GMatch},
        {"gsub", &GSub}, {"rep", &Rep},
        // It makes binary chunks, which nothing here loads.
        {"dump", nullptr},
    };
    JBLua5SetLibraryFunctions(L, "string", functions, std::size(functions));
}
