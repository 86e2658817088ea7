#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "scripting/h/JBLua5.h"
#include "scripting/tests/Lua5TestSupport.h"

namespace lua5pattern_tests {

// Every result of a call as "type:value|...", so that two states compare as
// text.
constexpr const char kShow[] =
    "function show(...)\n"
    "  local out = {}\n"
    "  for i = 1, select('#', ...) do\n"
    "    local v = select(i, ...)\n"
    "    out[i] = type(v) .. ':' .. tostring(v)\n"
    "  end\n"
    "  return table.concat(out, '|')\n"
    "end\n"
    "function each(s, p)\n"
    "  local out = {}\n"
    "  for a, b in string.gmatch(s, p) do out[#out + 1] = tostring(a) .. ',' .. tostring(b) end\n"
    "  return table.concat(out, ';')\n"
    "end";

// Ordinary uses of the pattern functions, each a call inside pcall so that
// errors compare too.
const char* const kCalls[] = {
    // find: plain text, anchors, positions.
    "string.find('hello world', 'o w')",
    "string.find('hello', 'l+')",
    "string.find('hello', '^h')",
    "string.find('hello', '^e')",
    "string.find('hello', 'o$')",
    "string.find('a$b', '$b')",
    "string.find('hello', 'l', -2)",
    "string.find('hello', 'l', -100)",
    "string.find('hello', 'l', 10)",
    "string.find('hello', '', 10)",
    "string.find('hello', '', 3)",
    "string.find('a.b', '.', 1, true)",
    "string.find('a+b', '+', 1, true)",
    "string.find('a+b', 'a+', 1)",
    "string.find('a\\0b', '\\0b', 1, true)",
    // classes and sets
    "string.find('x = 42', '(%w+)%s*=%s*(%d+)')",
    "string.find('THE (quick) fox', '%((%a+)%)')",
    "string.find('[[x]]', '%[(.-)%]')",
    "string.find('a\\0b', '%z')",
    "string.find('abc1', '%A')",
    "string.find('..a1_', '[%w_]+')",
    "string.find('zabc-def', '[a-c%-]+')",
    "string.find('x]y', '[]]')",
    "string.find('hello', '[^aeiou]+', 2)",
    "string.find('0x1F!', '%x+', 3)",
    "string.find('Tab\\there', '%c')",
    "string.find('a,b;c', '%p+')",
    "string.find('abcDEF', '%u+')",
    "string.find('abcDEF', '%l+%u')",
    "string.find('  x', '%S')",
    "string.find('a-z', '[%a-]+')",
    "string.find('hello', '[l-]+')",
    // balances, frontiers, captures
    "string.find('f(a(b)c)d', '%b()')",
    "string.find('f(a(b)c', '%b()')",
    "string.find('THE quick', '%f[%a]%a+', 5)",
    "string.find('hello', '%f[%z]')",
    "string.find('hello', '()ll()')",
    "string.find('abcabc', '(abc)%1')",
    "string.find('xyzxz', '(x)(y?)z%2')",
    "string.find('aaa', 'a-')",
    "string.find('aaa', 'a-$')",
    "string.find('aaab', 'a*b')",
    "string.find('b', 'a*b')",
    "string.find('aab', 'a?ab')",
    "string.find('ab', 'a+?')",
    // malformed patterns
    "string.find('a', '%')",
    "string.find('a', '[a')",
    "string.find('a', '[^')",
    "string.find('a', '(a')",
    "string.find('a', 'a)')",
    "string.find('a', '%1')",
    "string.find('a', '%b')",
    "string.find('a', '%bx')",
    "string.find('a', '%fx')",
    "string.find('ab', '(()')",
    // match
    "string.match('key = value', '(%w+) = (%w+)')",
    "string.match('2024-01-15', '(%d+)-(%d+)-(%d+)')",
    "string.match('hello', '.-(l+)(.*)')",
    "string.match('hello', 'xyz')",
    "string.match('hello', '()')",
    "string.match('abc', '^(a)(b)(c)$')",
    "string.match('  trim me  ', '^%s*(.-)%s*$')",
    "string.match('hello', 'l', 4)",
    "string.match(12345, '%d%d')",
    // gsub
    "string.gsub('hello world', 'o', '0')",
    "string.gsub('hello world', '(%w+)', '<%1>')",
    "string.gsub('hello', '', '-')",
    "string.gsub('abc', '%w', '%0%0')",
    "string.gsub('abc', 'b', '%%')",
    "string.gsub('abc', 'b', 'x%')",
    "string.gsub('abc', 'b', '%q')",
    "string.gsub('hello world', 'o', 'O', 1)",
    "string.gsub('hello world', 'o', 'O', 0)",
    "string.gsub('aaa', '^a', 'X')",
    "string.gsub('$name is $age', '%$(%w+)', {name = 'Bob', age = 42})",
    "string.gsub('hello', '(l)(l)', function(a, b) return b .. a .. 1 end)",
    "string.gsub('abc', '.', {a = '1', b = 2, c = '3'})",
    "string.gsub('abc', '%w', 5)",
    "string.gsub('abc', '(', 'x')",
    "string.gsub('abc', 'b', '%2')",
    "string.gsub('abc', '()', '%1')",
    "string.gsub('abc', 'b', true)",
    "string.gsub('one two', '(%w+) (%w+)', '%2 %1')",
};

const char* const kIterations[] = {
    "each('one two  three', '%a+')",
    "each('k1=v1, k2=v2', '(%w+)=(%w+)')",
    "each('abc', '')",
    "each('^a^a', '^a')",
    "each('hello', '()l')",
    "each('aXbXc', '[^X]*')",
    "each('', '.')",
};

std::string RunIn(lua_State* L, const std::string& chunk) {
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string message = std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return result;
}

class PatternTest : public ::testing::Test {
protected:
    void SetUp() override {
        stock = luaL_newstate();
        luaL_openlibs(stock);
        ASSERT_EQ(RunIn(stock, kShow), "?");
        universe = k2glua::NewUniverse();
        ASSERT_NE(universe, nullptr);
        universe->SetErrorCallback(nullptr, false);
        ASSERT_TRUE(universe->Init(0x3C));
        ASSERT_EQ(universe->GetLua()->DoString(kShow), 0);
    }
    void TearDown() override {
        lua_close(stock);
        universe->Shutdown();
        universe->Release();
    }
    // The chunk in both states, through the wrapper for ours so that it is
    // a run with a budget.
    void Compare(const std::string& chunk) {
        cIJBLua5* lua = universe->GetLua();
        ASSERT_EQ(lua->LoadString(chunk.c_str()), 0) << chunk;
        std::string ours;
        if (lua->PCall(0, 1, 0, false) != 0)
            ours = std::string("error: ") + lua->ToString(-1);
        else
            ours = lua->ToString(-1) ? lua->ToString(-1) : "?";
        lua->Pop(1);
        EXPECT_EQ(ours, RunIn(stock, chunk)) << chunk;
    }
    lua_State* stock = nullptr;
    cIJBLua5MainState* universe = nullptr;
};

TEST_F(PatternTest, OrdinaryPatternsMatchAsTheStockLibraryDoes) {
    for (const char* call : kCalls) {
        // "f(a, b)" runs as "pcall(f, a, b)".
        std::string protectedCall = call;
        protectedCall.replace(protectedCall.find('('), 1, ", ");
        Compare("return show(pcall(" + protectedCall + ")");
    }
}

TEST_F(PatternTest, IteratorsMatchAsTheStockLibraryDoes) {
    for (const char* call : kIterations)
        Compare(std::string("return ") + call);
}

}  // namespace lua5pattern_tests
