#include "framework/text/h/JBTextUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(JBTextUtils, StrStrNoCase) {
    const char* text = "Hello World";
    EXPECT_EQ(StrStrNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(StrStrNoCase(text, ""), text);
    EXPECT_EQ(StrStrNoCase(text, "o w"), text + 4);
    EXPECT_EQ(StrStrNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(StrStrNoCase("aAb", "AB"), static_cast<const char*>("aAb") + 1);
    EXPECT_EQ(StrStrNoCase("", "a"), nullptr);
}

TEST(JBTextUtils, TextEqualsNoCase) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"AnyGroup", "anygroup", true}, {"abc", "abcd", false}, {"abcd", "abc", false},
        {"", "", true},                 {"@[", "`{", false},    {nullptr, nullptr, true},
        {nullptr, "", false},           {"", nullptr, false},   {"\xC4", "\xE4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(TextEqualsNoCase(c.a, c.b), c.equal);
    }
    // The counted form compares zeros like any other byte and nothing past n.
    EXPECT_TRUE(TextEqualsNoCase("A\0b!", "a\0B?", 3));
    EXPECT_FALSE(TextEqualsNoCase("A\0b", "a\0c", 3));
    EXPECT_TRUE(TextEqualsNoCase("x", "y", 0));
}

std::vector<std::string> Split(const char* text, char separator, uint32_t capacity, bool* ok) {
    std::vector<cXKString> fields(capacity);
    uint32_t count = capacity;
    *ok = SplitQuotedFields(text, kJBNpos, separator, fields.data(), count);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i)
        out.emplace_back(fields[i].CStr());
    return out;
}

TEST(JBTextUtils, SplitQuotedFields) {
    using Fields = std::vector<std::string>;
    const struct {
        const char* text;
        char separator;
        uint32_t capacity;
        Fields fields;
        bool complete;
    } cases[] = {
        {"  a , \"b,c\" ,  d  ", ',', 8, {"a", "b,c", "d"}, true},
        {"x   \"y z\"", ' ', 8, {"x", "y z"}, true},
        {"a,b,c", ',', 2, {"a", "b"}, false},
        {"a,b,c", ',', 3, {"a", "b", "c"}, true},
        {"a,b,", ',', 2, {"a", "b"}, true},
        {"a,,b", ',', 8, {"a", "", "b"}, true},
        {"a,,", ',', 8, {"a", ""}, true},
        {"", ',', 8, {}, true},
        {" \t ", ',', 8, {}, true},
        {"a", ',', 0, {}, false},
        {"a\tb  \t c", ' ', 8, {"a", "b", "c"}, true},
        {"\"\",\"", ',', 8, {"", ""}, true},       // a lone quote loses only itself
        {"\"a\"\"b\",c", ',', 8, {"a\"\"b", "c"}, true},  // inner quotes stay
        {"\"a\"b\",c", ',', 8, {"\"a\"b\",c"}, true},     // odd count: the comma is quoted
        {"\"a,b", ',', 8, {"\"a,b"}, true},          // an open quote runs to the end
        {"k = v ; w", ';', 8, {"k = v", "w"}, true},
    };
    for (const auto& c : cases) {
        bool ok = !c.complete;
        EXPECT_EQ(Split(c.text, c.separator, c.capacity, &ok), c.fields) << c.text;
        EXPECT_EQ(ok, c.complete) << c.text;
    }
    // The length bounds the text; it need not end with a zero.
    cXKString fields[4];
    uint32_t count = 4;
    EXPECT_TRUE(SplitQuotedFields("a,b,c", 3, ',', fields, count));
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(fields[1].CStr(), "b");
}

TEST(JBTextUtils, EnvironmentVariables) {
    ASSERT_TRUE(SetEnvVar("K2G_TEXTUTILS_VAR", "value"));
    char buffer[16];
    std::memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(GetEnvVar("K2G_TEXTUTILS_VAR", buffer, 6), 5u);
    EXPECT_STREQ(buffer, "value");
    // Too small: the size needed, terminator included, and nothing written.
    std::memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(GetEnvVar("K2G_TEXTUTILS_VAR", buffer, 5), 6u);
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_EQ(GetEnvVar("K2G_TEXTUTILS_VAR", nullptr, 0), 6u);
    ASSERT_TRUE(SetEnvVar("K2G_TEXTUTILS_VAR", nullptr));
    EXPECT_EQ(GetEnvVar("K2G_TEXTUTILS_VAR", buffer, sizeof(buffer)), 0u);
    EXPECT_FALSE(SetEnvVar("K2G=BAD", "x"));
    EXPECT_FALSE(SetEnvVar("", "x"));
}

TEST(JBTextUtils, LocaleRequestsLeaveNumbersAlone) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* result = SetLocaleAndResetCodePage(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
    EXPECT_NE(SetLocaleAndResetCodePage(LC_ALL, ""), nullptr);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
    EXPECT_EQ(SetLocaleAndResetCodePage(-12345, "C"), nullptr);
    EXPECT_EQ(GetAnsiCodePage(), 8);
    EXPECT_EQ(StrToDoubleCrt("1.5"), 1.5);
    char buffer[16];
    ASSERT_TRUE(FormatDoubleFixed(1.5, buffer, sizeof(buffer), 3));
    EXPECT_STREQ(buffer, "1.5");
}

TEST(JBTextUtils, ModulePathNamesThisTestProgram) {
    cXKString path;
    const uint32_t length = GetModulePath(path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, path.Length());
    EXPECT_EQ(path.CStr()[0], '/');
    EXPECT_TRUE(fs::path(path.CStr()).filename().string().ends_with("framework_tests")) << path.CStr();

    std::vector<char> buffer(length + 1, 'X');
    EXPECT_EQ(GetModulePathChars(buffer.data(), length + 1), length);
    EXPECT_STREQ(buffer.data(), path.CStr());
    // Exactly the path without room for the zero does not fit.
    EXPECT_EQ(GetModulePathChars(buffer.data(), length), 0u);
    EXPECT_EQ(GetModulePathChars(buffer.data(), 0), 0u);
}

// A private folder whose path is resolved, because child processes report
// resolved paths.
class JBProgramsTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    JBProgramsTest() : TempFolder("textutils", true) {}
    // An executable script that writes its arguments, one per line, to out
    // (renamed into place so that a reader never sees half of it).
    std::string ArgumentsScript(const std::string& name, const std::string& out) {
        const std::string path = P(name);
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".tmp'\nmv '" << out
                            << ".tmp' '" << out << "'\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    static std::vector<std::string> WaitForLines(const std::string& path) {
        k2gtest::Eventually([&] { return fs::exists(path); }, std::chrono::seconds(10));
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(JBProgramsTest, RunProgramAndWaitReturnsTheExitCode) {
    const char* argv[] = {"sh", "-c", "exit 7", nullptr};
    EXPECT_EQ(RunProgramAndWait("/bin/sh", argv), 7);
    EXPECT_EQ(RunProgramAndWait(P("missing").c_str(), argv), -1);

    const std::string out = P("waited");
    const std::string script = ArgumentsScript("args.sh", out);
    const char* args[] = {script.c_str(), "two words", "\"q\"", nullptr};
    EXPECT_EQ(RunProgramAndWait(script.c_str(), args), 0);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(WaitForLines(out), (Lines{"2", "two words", "\"q\""}));
}

TEST_F(JBProgramsTest, StartDetachedProgramPutsThePathFirstOnce) {
    using Lines = std::vector<std::string>;
    const std::string out = P("detached");
    const std::string script = ArgumentsScript("args.sh", out);
    const char* path = script.c_str();

    EXPECT_EQ(StartDetachedProgram(path, "a b", "\"c\"", nullptr), 0);
    EXPECT_EQ(WaitForLines(out), (Lines{"2", "a b", "\"c\""}));

    fs::remove(out);
    EXPECT_EQ(StartDetachedProgram(path, path, "x", nullptr), 0);
    EXPECT_EQ(WaitForLines(out), (Lines{"1", "x"}));

    fs::remove(out);
    EXPECT_EQ(StartDetachedProgram(path, static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(WaitForLines(out), (Lines{"0"}));

    // At most 32 slots, the program path included.
    fs::remove(out);
    const char* a = "a";
    EXPECT_EQ(StartDetachedProgram(path, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                                   a, a, a, a, a, a, a, a, a, a, a, nullptr),
              0);
    const Lines lines = WaitForLines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "31");

    EXPECT_EQ(StartDetachedProgram(P("missing").c_str(), "x", nullptr), -1);
    EXPECT_EQ(StartDetachedProgram(nullptr, "x", nullptr), -1);
}

TEST_F(JBProgramsTest, FindInSearchPathHonoursThePathLimit) {
    k2gtest::ScopedEnv env;
    env.Keep("PATH");
    // A folder whose full path makes the file's path 260 characters, and one deeper.
    const std::string name = "k2g-probe";
    const std::size_t wanted = 260 - 1 - name.size();
    ASSERT_GT(wanted, P("s").size() + 2) << "temporary folder too deep for this test";
    std::string shortDir = P("s");
    while (shortDir.size() < wanted) {
        const std::size_t rest = wanted - shortDir.size();
        shortDir += rest == 1 ? std::string("x") : "/" + std::string(rest > 101 ? 100 : rest - 1, 'x');
    }
    const std::string longDir = shortDir + "y";
    fs::create_directories(shortDir);
    fs::create_directories(longDir);
    std::ofstream(longDir + "/" + name) << "long";
    const std::string searchPath = longDir + ":" + shortDir;
    ASSERT_TRUE(SetEnvVar("PATH", searchPath.c_str()));

    cXKString found("stale");
    EXPECT_FALSE(FindInSearchPath(name.c_str(), found));
    std::ofstream(shortDir + "/" + name) << "short";
    // The long one is still found first, and still refused.
    EXPECT_FALSE(FindInSearchPath(name.c_str(), found));
    ASSERT_TRUE(SetEnvVar("PATH", shortDir.c_str()));
    ASSERT_TRUE(FindInSearchPath(name.c_str(), found));
    EXPECT_EQ(found.Length(), 260u);
    EXPECT_EQ(std::string(found.CStr()), shortDir + "/" + name);
}

TEST_F(JBProgramsTest, OpenURLInBrowserRefusesOtherSchemes) {
    for (const char* url : {"file:///etc/passwd", "url:http://x", "www.example.com", "javascript:x"})
        EXPECT_FALSE(OpenURLInBrowser(url)) << url;
}

}  // namespace
