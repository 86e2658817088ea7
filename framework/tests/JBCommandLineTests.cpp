#include "framework/text/h/JBCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ArgsOf(const cIJBCommandLine& cl) {
    std::vector<std::string> out;
    for (int i = 0; i < cl.GetArgCount(); ++i) {
        const cIJBString& s = cl.GetArgString(i);
        out.emplace_back(s.Data(), s.Length());
    }
    return out;
}

std::string TextOf(const cIJBCommandLine& cl) {
    cXKString s;
    EXPECT_TRUE(cl.GetText(s));
    return std::string(s.Data(), s.Length());
}

using Args = std::vector<std::string>;

}  // namespace

TEST(CommandLineSplit, SeparatorsQuotesAndTrimming) {
    struct Case {
        const char* text;
        Args expected;
    } cases[] = {
        {"app.exe  -nosound   /log:\"a b\"", {"app.exe", "-nosound", "/log:\"a b\""}},
        {"\"C:\\My Dir\\x.exe\" -a", {"C:\\My Dir\\x.exe", "-a"}},
        {"a\"b c\"d", {"a\"b c\"d"}},
        {" \t\n x\ty\n\nz \n", {"x", "y", "z"}},
        {"a\rb c", {"a\rb", "c"}},
        {"", {}},
        {" \t\n ", {}},
        {"\"\"", {""}},
        {"\"", {""}},
        {"x \"", {"x", ""}},
        {"\"a b\" \"c", {"a b", "\"c"}},
        {"\"unclosed x y", {"\"unclosed x y"}},
    };
    for (const Case& c : cases) {
        cJBCommandLine cl(c.text);
        EXPECT_EQ(ArgsOf(cl), c.expected) << c.text;
        EXPECT_EQ(TextOf(cl), c.text);  // the text is kept as given
    }
}

TEST(CommandLineLookup, Switches) {
    cJBCommandLine cl("app -nosound /NoSound \\nosound:1 nosoundx --nosound /LOG:x /log: "
                      "/log:\"a b\" -ofile.txt /O -p\"x y\" -q\"\"");
    for (const char* name : {"nosound", "NOSOUND", "log"})
        EXPECT_TRUE(cl.HasSwitch(name)) << name;
    EXPECT_FALSE(cl.HasSwitch("nosoundx"));
    EXPECT_TRUE(cl.HasSwitch("-nosound"));  // "--nosound" is '-' and "-nosound"
    EXPECT_FALSE(cJBCommandLine("a --nosound nosound").HasSwitch("nosound"));
    EXPECT_FALSE(cl.HasSwitch(""));
    EXPECT_EQ(cl.FindSwitchIndex("NOSOUND", 0), 1);
    EXPECT_EQ(cl.FindSwitchIndex("nosound", 2), 2);
    EXPECT_EQ(cl.FindSwitchIndex("nosound", 3), -1);
    EXPECT_EQ(cl.FindSwitchIndex("nosound", -5), 1);
    EXPECT_EQ(cl.FindSwitchIndex("nosound", 1000), -1);

    cXKString v("unchanged");
    EXPECT_TRUE(cl.FindSwitch("log", v, true));
    EXPECT_EQ(std::string(v.CStr()), "x");  // /LOG:x comes first; /log: alone never matches
    EXPECT_TRUE(cl.FindSwitch("nosound", v, false));
    EXPECT_EQ(std::string(v.CStr()), "1");
    cJBCommandLine quotes("/w:'q\"\" /v:'");
    EXPECT_TRUE(quotes.FindSwitch("w", v, true));  // mixed quote characters still strip
    EXPECT_EQ(std::string(v.CStr()), "q\"");
    EXPECT_TRUE(quotes.FindSwitch("w", v, false));
    EXPECT_EQ(std::string(v.CStr()), "'q\"\"");
    EXPECT_TRUE(quotes.FindSwitch("v", v, true));  // a lone quote becomes empty
    EXPECT_EQ(v.Length(), 0u);
    v.SetCStr("unchanged");
    EXPECT_FALSE(cl.FindSwitch("missing", v, true));
    EXPECT_FALSE(cl.FindSwitch("", v, true));
    EXPECT_EQ(std::string(v.CStr()), "unchanged");

    cJBCommandLine quoted("/log:\"a b\" -x");
    EXPECT_TRUE(quoted.FindSwitch("LOG", v, true));
    EXPECT_EQ(std::string(v.CStr()), "a b");

    EXPECT_TRUE(cl.FindSwitchLetter('o', v, true));
    EXPECT_EQ(std::string(v.CStr()), "file.txt");
    v.SetCStr("unchanged");
    cJBCommandLine alone("x /O -ofile");
    EXPECT_TRUE(alone.FindSwitchLetter('o', v, true));
    EXPECT_EQ(std::string(v.CStr()), "unchanged");
    EXPECT_EQ(alone.FindSwitchLetterIndex('o', 0), 1);
    EXPECT_EQ(alone.FindSwitchLetterIndex('O', 2), -1);
    EXPECT_TRUE(cl.FindSwitchLetter('P', v, true));
    EXPECT_EQ(std::string(v.CStr()), "x y");
    EXPECT_TRUE(cl.FindSwitchLetter('p', v, false));
    EXPECT_EQ(std::string(v.CStr()), "\"x y\"");
    EXPECT_TRUE(cl.FindSwitchLetter('q', v, true));
    EXPECT_EQ(v.Length(), 0u);
    EXPECT_FALSE(cl.FindSwitchLetter('z', v, true));
}

TEST(CommandLineLookup, ArgumentsByTextAndIndex) {
    cJBCommandLine cl("Game.exe -Window data/Lot1.iff");
    EXPECT_EQ(cl.FindArg("-window", false), 1);
    EXPECT_EQ(cl.FindArg("-window", true), -1);
    EXPECT_EQ(cl.FindArg("-Win", true), -1);
    EXPECT_EQ(cl.FindArgContaining("LOT1", false), 2);
    EXPECT_EQ(cl.FindArgContaining("LOT1", true), -1);
    EXPECT_STREQ(cl.GetArg(0), "Game.exe");
    EXPECT_STREQ(cl.GetArg(-1), "");
    EXPECT_STREQ(cl.GetArg(3), "");
    EXPECT_EQ(cl.GetArgString(3).Length(), 0u);
    EXPECT_EQ(&cl.GetArgString(-1), &cl.GetArgString(99));
}

TEST(CommandLineEdit, InsertRemoveAndRebuild) {
    cJBCommandLine cl("a b");
    EXPECT_TRUE(cl.InsertArg("my file", 9));
    EXPECT_EQ(ArgsOf(cl), (Args{"a", "b", "my file"}));
    EXPECT_EQ(TextOf(cl), "a b \"my file\"");
    cl.InsertArg("tab\there", -3);
    EXPECT_EQ(TextOf(cl), "\"tab\there\" a b \"my file\"");
    EXPECT_TRUE(cl.RemoveArg(7));  // past the end: the last one goes
    EXPECT_EQ(ArgsOf(cl), (Args{"tab\there", "a", "b"}));
    cl.RemoveArg(-1);
    EXPECT_EQ(cl.GetArgCount(), 3);
    cl.RemoveArg(0);
    cl.RemoveArg(0);
    cl.RemoveArg(0);
    EXPECT_TRUE(cl.RemoveArg(0));
    EXPECT_EQ(cl.GetArgCount(), 0);
    EXPECT_EQ(TextOf(cl), "");
    cl.InsertArg("x", 5);
    EXPECT_EQ(ArgsOf(cl), (Args{"x"}));

    // The rebuilt text splits back into the same arguments.
    cJBCommandLine again(TextOf(cJBCommandLine("p \"a b\" c")).c_str());
    cJBCommandLine edited("p c");
    edited.InsertArg("a b", 1);
    EXPECT_EQ(ArgsOf(cJBCommandLine(TextOf(edited).c_str())), (Args{"p", "a b", "c"}));
}

TEST(CommandLineEdit, CopiesAndArgv) {
    const char* argv[] = {"./Kyns2Game", "-x", "two words"};
    cJBCommandLine cl(3, argv);
    EXPECT_EQ(ArgsOf(cl), (Args{"./Kyns2Game", "-x", "two words"}));
    EXPECT_EQ(TextOf(cl), "./Kyns2Game -x \"two words\"");

    cJBCommandLine viaInterface(static_cast<const cIJBCommandLine&>(cl));
    EXPECT_EQ(ArgsOf(viaInterface), ArgsOf(cl));
    EXPECT_EQ(TextOf(viaInterface), TextOf(cl));
    cJBCommandLine assigned;
    assigned.AssignFrom(cl);
    EXPECT_EQ(ArgsOf(assigned), ArgsOf(cl));
    EXPECT_EQ(TextOf(assigned), TextOf(cl));

    cJBCommandLine* heap = new cJBCommandLine("a");
    void* out = nullptr;
    EXPECT_FALSE(heap->QueryInterface(kJBIID_cIJBString, &out));
    ASSERT_TRUE(heap->QueryInterface(kJBIID_cIJBCommandLine, &out));
    EXPECT_EQ(out, static_cast<cIJBCommandLine*>(heap));
    EXPECT_EQ(heap->AddRef(), 2u);
    EXPECT_EQ(heap->Release(), 1u);
    EXPECT_EQ(heap->Release(), 0u);  // destroyed (ASan checks the free)
}

TEST(CommandLineEdit, ProgramPathFirst) {
    struct Case {
        const char* text;
        const char* path;
        Args expected;
    } cases[] = {
        {"app -x", "C:\\G\\App.exe", {"C:\\G\\App.exe", "-x"}},
        {"-x", "C:\\G\\App.exe", {"C:\\G\\App.exe", "-x"}},
        {"./Kyns2Game -y", "/opt/k2g/Kyns2Game", {"/opt/k2g/Kyns2Game", "-y"}},
        {"D:app.EXE", "c:/x.y/APP", {"c:/x.y/APP"}},
        {"", "/bin/game", {"/bin/game"}},
        {"", "", {}},
        {"other", "", {"other"}},
    };
    for (const Case& c : cases) {
        cJBCommandLine cl(c.text);
        PutProgramPathFirst(cl, c.path);
        EXPECT_EQ(ArgsOf(cl), c.expected) << c.text << " / " << c.path;
    }

    // Without a path the running program's own path goes first.
    cJBCommandLine cl("-z");
    PutProgramPathFirst(cl, nullptr);
    ASSERT_EQ(cl.GetArgCount(), 2);
    EXPECT_NE(std::string(cl.GetArg(0)), "");
    EXPECT_STREQ(cl.GetArg(1), "-z");
}
