// Command lines come from the user and from shortcuts written by others: any
// byte string must split, answer lookups and survive edits without faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/text/h/JBCommandLine.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        __builtin_trap();
    }
    (void)what;
}

// The rebuild is exact when no argument is empty and none holds a double
// quote: then the quoting it adds is undone by the split.
bool RoundTrips(const cJBCommandLine::ArgList& args) {
    for (const cXKString& a : args) {
        if (a.Length() == 0 || a.GetText().find('"') != cXKString::Text::npos)
            return false;
    }
    return true;
}

void CheckRebuild(const cJBCommandLine& cl) {
    cXKString text;
    cl.GetText(text);
    cJBCommandLine again(text.Data(), text.Length());
    if (RoundTrips(cl.Args())) {
        Check(again.GetArgCount() == cl.GetArgCount(), "round-trip count");
        for (int i = 0; i < cl.GetArgCount(); ++i)
            Check(again.GetArgString(i).EqualsString(cl.GetArgString(i), true), "round-trip arg");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    cJBCommandLine cl(text, static_cast<uint32_t>(size));

    int count = cl.GetArgCount();
    cXKString kept;
    cl.GetText(kept);
    Check(kept.Length() == size && std::memcmp(kept.Data(), text, size) == 0, "text kept");
    for (int i = 0; i < count; ++i) {
        const cIJBString& arg = cl.GetArgString(i);
        Check(arg.CStr()[arg.Length()] == '\0', "terminated");
        Check(std::strcmp(cl.GetArg(i), arg.CStr()) == 0, "GetArg");
    }
    Check(cl.GetArgString(count).Length() == 0 && cl.GetArg(-1)[0] == '\0', "outside");

    // Lookups with names and letters taken from the input itself.
    std::string name = count > 0 ? std::string(cl.GetArg(count - 1)) : std::string("x");
    if (!name.empty() && (name[0] == '/' || name[0] == '-' || name[0] == '\\'))
        name.erase(0, 1);
    std::size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.resize(colon);
    cXKString value("unchanged");
    bool found = cl.FindSwitch(name.c_str(), value, size % 2 == 0);
    Check(found || value.EqualsCStr("unchanged", true), "FindSwitch leaves out alone");
    bool has = cl.HasSwitch(name.c_str());
    Check(!found || has, "HasSwitch covers FindSwitch");
    int at = cl.FindSwitchIndex(name.c_str(), static_cast<int>(size % 5) - 2);
    Check(at >= -1 && at < count, "FindSwitchIndex range");
    Check(at < 0 || has, "HasSwitch covers FindSwitchIndex");

    char letter = size > 0 ? static_cast<char>(data[size / 2]) : 'o';
    found = cl.FindSwitchLetter(letter, value, size % 3 == 0);
    int letterAt = cl.FindSwitchLetterIndex(letter, 0);
    Check(letterAt < 0 || found, "letter index implies letter");
    Check(letterAt >= -1 && letterAt < count, "FindSwitchLetterIndex range");
    int arg = cl.FindArg(name.c_str(), false);
    Check(arg >= -1 && arg < count, "FindArg range");
    int containing = cl.FindArgContaining(name.c_str(), false);
    Check(containing >= -1 && containing < count, "FindArgContaining range");
    if (arg >= 0)
        Check(containing >= 0 && containing <= arg, "equal implies containing");

    CheckRebuild(cl);

    // Edits: the inserted argument lands where asked (clamped), removal shrinks
    // the list, and each edit leaves a text that splits as the rules say.
    int pos = size > 0 ? static_cast<int>(data[0]) - 8 : 0;
    std::string inserted = name.empty() ? std::string("a b") : name;
    cl.InsertArg(inserted.c_str(), pos);
    Check(cl.GetArgCount() == count + 1, "insert count");
    int expectAt = pos < 0 ? 0 : (pos > count ? count : pos);
    Check(std::strcmp(cl.GetArg(expectAt), inserted.c_str()) == 0, "insert position");
    CheckRebuild(cl);

    cl.RemoveArg(size > 1 ? static_cast<int>(data[1]) - 4 : 0);
    int after = cl.GetArgCount();
    Check(after == count || after == count + 1, "remove count");
    CheckRebuild(cl);

    PutProgramPathFirst(cl, "/opt/k2g/Kyns2Game");
    Check(std::strcmp(cl.GetArg(0), "/opt/k2g/Kyns2Game") == 0, "program path first");
    CheckRebuild(cl);

    cJBCommandLine copy(static_cast<const cIJBCommandLine&>(cl));
    Check(copy.GetArgCount() == cl.GetArgCount(), "copy count");
    return 0;
}
