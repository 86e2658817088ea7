// The vocabulary every parser starts with: inclusion, variables, namespaces,
// conditional blocks, macro definitions, traces, version checks, aliases,
// and the script-visible query functions.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBCommandSet.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBOptionEnum.h"
#include "commandparser/h/JBParserFunction.h"
#include "commandparser/h/JBPathSource.h"
#include "commandparser/source/JBCommandParserState.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKStream.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

using nJBCommandParser::cError;

namespace {

cJBCommandParser& ParserOf(void* owner, cIJBCommandParser* parser) {
    if (cJBCommandParser* p = cJBCommandParser::FromContext(owner))
        return *p;
    if (cJBCommandParser* p = dynamic_cast<cJBCommandParser*>(parser))
        return *p;
    throw cError("command is not attached to a parser");
}

// The words a line gives as its first word: up to the first blank, after
// leading blanks.
std::string FirstWord(const char* line) {
    const char* p = JBSkipBlanks(line);
    const char* e = p;
    while (*e && !JBIsBlank(*e))
        ++e;
    return std::string(p, static_cast<size_t>(e - p));
}

void RequireNoArguments(const cJBArgumentList& args) {
    if (args.GetCount() != 1)
        throw cError("Wrong number of arguments");
}

const char* Indent(int times, std::string& buffer) {
    buffer.clear();
    for (int i = 0; i < times; ++i)
        buffer += "   ";
    return buffer.c_str();
}

// ---------------------------------------------------------------- bases

// A plain built-in command: a name, one help text for every level, and its
// parser reached through the owner record it was registered with.
class cBuiltin : public cJBParserCommand {
public:
    cBuiltin(const char* name, const char* help) : mName(name), mHelp(help) {}
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        StoreOwner(context);
        return true;
    }
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }

protected:
    cJBCommandParser& Parser() { return ParserOf(mOwner, mParser); }
    sJBCommandParserState& State() { return Parser().State(); }

    const char* mName;
    const char* mHelp;
};

class cMetaBuiltin : public cJBMetaCommand {
public:
    cMetaBuiltin(const char* name, const char* help) : mName(name), mHelp(help) {}
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        mOwner = context;
        return true;
    }
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }
    void BeginMetaBlock() override { Parser().PushMetaBlock(this); }

protected:
    cJBCommandParser& Parser() { return ParserOf(mOwner, mParser); }
    sJBCommandParserState& State() { return Parser().State(); }

    const char* mName;
    const char* mHelp;
};

// A command whose whole work is a lambda-free function of the parser and the
// argument list; keeps the table of built-ins short.
using BuiltinFn = void (*)(cJBCommandParser& parser, cJBArgumentList& args);

class cSimpleBuiltin final : public cBuiltin {
public:
    cSimpleBuiltin(const char* name, const char* help, BuiltinFn fn) : cBuiltin(name, help), mFn(fn) {}
    void Execute(cJBArgumentList& args) override { mFn(Parser(), args); }

private:
    BuiltinFn mFn;
};

// ---------------------------------------------------------------- plain commands

const char* OneArgument(cJBArgumentList& args) {
    args.CheckAllSwitchesUsed();
    return args.GetDefaultArgumentsExactly(1)[0];
}

const char* const* Arguments(cJBArgumentList& args, uint32_t n) {
    args.CheckAllSwitchesUsed();
    return args.GetDefaultArgumentsExactly(n);
}

void DoInclude(cJBCommandParser& p, cJBArgumentList& args) { p.ParseFile(OneArgument(args), kJBParseRelative); }

void DoSInclude(cJBCommandParser& p, cJBArgumentList& args) {
    p.ParseFile(OneArgument(args), kJBParseRelative | kJBParseMissingOk);
}

void DoWildInclude(cJBCommandParser& p, cJBArgumentList& args) {
    args.CheckAllSwitchesUsed();
    uint32_t count = 0;
    const char* const* a = args.GetDefaultArguments(&count, 1, 2);
    int flags = kJBParseRelative;
    if (count == 2 && cXKString(a[1]).EqualsCStr("subfolders", false))
        flags |= kJBParseSubfolders;
    p.ParseFiles(a[0], flags);
}

void DoEnd(cJBCommandParser& p, cJBArgumentList& args) {
    RequireNoArguments(args);
    auto& blocks = p.State().blockStack;
    if (blocks.empty())
        throw cError("Not inside a block");
    cJBCommandSet* block = blocks.back();
    blocks.pop_back();
    block->EndBlock();
}

void DoIgnoreErrors(cJBCommandParser& p, cJBArgumentList& args) {
    p.State().ignoreErrors = p.EvaluateBool(OneArgument(args));
}

void DoList(cJBCommandParser& p, cJBArgumentList& args) {
    RequireNoArguments(args);
    // Touches every entry the way a listing would; the listing itself is
    // left to the clients that show help.
    for (int i = 0; i < p.GetCommandCount(); ++i) {
        cIJBCommand* command = p.GetCommandAt(i);
        (void)command->GetName();
        (void)command->GetHelp(0);
    }
    for (cIJBParserFunction* function : p.State().functionList) {
        (void)function->GetName();
        (void)function->GetHelp(0);
    }
}

void DoEval(cJBCommandParser& p, cJBArgumentList& args) {
    std::string line = OneArgument(args);
    static_cast<cIJBCommandParser&>(p).ExecuteLine(line.c_str());
}

void DoAssert(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    if (!p.EvaluateBool(a[0]))
        throw cError("Assertion failure: '%s'", a[1]);
}

void DoSet(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    p.SetVariable(a[0], a[1]);
}

void DoSetE(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 3);
    cJBArgumentList words;
    words.Parse(a[2], false, p.IsCaseSensitive());
    uint32_t count = 0;
    const char* const* w = words.GetDefaultArguments(&count, 1, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(w[i], a[1]) == 0) {
            p.SetVariable(a[0], a[1]);
            return;
        }
    }
    throw cError("Unknown enum");
}

void DoSetB(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    p.SetVariable(a[0], p.EvaluateBool(a[1]) ? "1" : "0");
}

void DoSetI(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(p.EvaluateInt(a[1])));
    p.SetVariable(a[0], buffer);
}

void DoSetF(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    char buffer[32];
    if (!FormatDoubleGeneral(p.EvaluateFloat(a[1]), buffer, sizeof buffer, 6))
        throw cError("INTERNAL BUFFER OVERFLOW");
    p.SetVariable(a[0], buffer);
}

// Copies format into a buffer of the given size, replacing every "%x" by the
// next value; fails rather than write past the buffer.
std::string FormatValues(const char* format, const float* values, size_t size) {
    std::string out;
    size_t next = 0;
    for (const char* f = format; *f; ++f) {
        if (*f == '%' && f[1]) {
            char number[64];
            if (!FormatDoubleGeneral(values[next++], number, sizeof number, 6))
                throw cError("INTERNAL BUFFER OVERFLOW");
            out += number;
            ++f;
        } else {
            out += *f;
        }
        if (out.size() + 1 > size)
            throw cError("INTERNAL BUFFER OVERFLOW");
    }
    return out;
}

void DoSetC(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    float v[4];
    p.EvaluateColorRGBA(v, a[1]);
    p.SetVariable(a[0], FormatValues("(%g,%g,%g,%g)", v, 85).c_str());
}

void DoSetV2(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    float v[2];
    p.EvaluateVector2(v, a[1], 1);
    p.SetVariable(a[0], FormatValues("(%g,%g)", v, 44).c_str());
}

void DoSetV3(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    float v[3];
    p.EvaluateVector3(v, a[1], 1);
    p.SetVariable(a[0], FormatValues("(%g,%g,%g)", v, 65).c_str());
}

void DoSetV4(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    float v[4];
    p.EvaluateVector4(v, a[1], 1);
    p.SetVariable(a[0], FormatValues("(%g,%g,%g,%g)", v, 85).c_str());
}

void DoPurge(cJBCommandParser& p, cJBArgumentList& args) {
    const char* path = OneArgument(args);
    size_t length = std::strlen(path);
    if (length <= 1 || path[length - 1] != ':')
        throw cError("Bad scope '%s' specified", path);
    p.PurgeNamespace(path);
}

void DoDump(cJBCommandParser& p, cJBArgumentList& args) {
    sJBCommandParserState& s = p.State();
    if (args.HasSwitch("variables") && s.output)
        s.scopes.WriteVariables(*s.output);
    if (args.HasSwitch("definitions")) {
        for (const cJBScriptDefinition* d : s.definitions) {
            std::string line = d->name + "(";
            uint32_t count = 0;
            const char* const* names = nullptr;
            d->parameters.GetArgv(count, names);
            for (uint32_t i = 0; i < count; ++i) {
                line += ' ';
                line += names[i];
            }
            line += ")\n";
            p.Write(line.c_str());
        }
    }
    if (args.HasSwitch("scope")) {
        std::string line = std::string("'") + p.GetNamespacePrefix() + "'\n";
        p.Write(line.c_str());
    }
    args.CheckAllSwitchesUsed();
}

void DoDebug(cJBCommandParser& p, cJBArgumentList& args) {
    static const struct {
        const char* name;
        eJBParserTrace trace;
    } kSwitches[] = {
        {"varAssignment", kTraceVarAssignment}, {"varLookup", kTraceVarLookup},
        {"scope", kTraceScope},                 {"conditionals", kTraceConditionals},
        {"definitions", kTraceDefinitions},     {"instantiations", kTraceInstantiations},
    };
    for (const auto& entry : kSwitches) {
        if (const char* const* value = args.GetSwitchArgumentsExactly(entry.name, 1))
            p.State().traces[entry.trace] = p.EvaluateBool(value[0]);
    }
    args.CheckAllSwitchesUsed();
}

void DoShowArguments(cJBCommandParser& p, cJBArgumentList& args) {
    uint32_t count = 0;
    const char* const* tokens = nullptr;
    args.GetArgv(count, tokens);
    p.Write("arguments:\n");
    for (uint32_t i = 0; i < count; ++i) {
        std::string line = std::to_string(i) + ": " + tokens[i] + "\n";
        p.Write(line.c_str());
    }
}

void DoDebuggerBreak(cJBCommandParser&, cJBArgumentList& args) {
    // Scripts run unattended here; stopping the process for a debugger that
    // is not there would only end the run.
    RequireNoArguments(args);
}

void DoVersion(cJBCommandParser& p, cJBArgumentList& args) {
    sJBCommandParserState& s = p.State();
    int32_t v = p.EvaluateInt(args.GetDefaultArgumentsExactly(1)[0]);
    s.scriptVersion = v;
    if (s.versionRangeSet) {
        if (v < s.minVersion)
            throw cError("Script version no longer supported: have %d, need at least %d", v, s.minVersion);
        if (v > s.maxVersion)
            throw cError("Script version more recent than code: have %d, can only handle up to %d", v,
                         s.maxVersion);
    }
    args.CheckAllSwitchesUsed();
}

void DoTrace(cJBCommandParser& p, cJBArgumentList& args) {
    std::string line = std::string(OneArgument(args)) + "\n";
    p.Write(line.c_str());
}

void DoLog(cJBCommandParser&, cJBArgumentList& args) {
    static const cJBOptionEnumPair kLevels[] = {
        {"always", 0}, {"error", 1}, {"warning", 2}, {"info", 3}, {"debug", 4}, {nullptr, 0}};
    static const cJBOptionEnum kLevelEnum(kLevels);
    args.CheckAllSwitchesUsed();
    uint32_t count = 0;
    const char* const* a = args.GetDefaultArguments(&count, 1, 3);
    if (count == 3)
        kLevelEnum.ValueFromCString(a[1]);
    else if (count == 2)
        kLevelEnum.ValueFromCString(a[0]);
}

// ---------------------------------------------------------------- namespace

class cNamespaceCommand final : public cJBCommandSet {
public:
    const char* GetName() override { return "namespace"; }
    const char* GetHelp(int) override { return "*Begins a new namespace scope"; }
    void Execute(cJBArgumentList& args) override {
        const char* name = OneArgument(args);
        cJBCommandParser& p = ParserOf(GetContext(), GetParser());
        p.PushBlock(this);
        p.EnterNamespace(name);
    }
    void EndBlock() override { ParserOf(GetContext(), GetParser()).LeaveNamespace(); }
};

// ---------------------------------------------------------------- conditionals

void WriteConditionalTrace(cJBCommandParser& p, int indent, const char* head, bool flag) {
    std::string buffer;
    std::string line = std::string(Indent(indent, buffer)) + head + (flag ? "true" : "false") + "}\n";
    p.Write(line.c_str());
}

class cIfCommand final : public cMetaBuiltin {
public:
    cIfCommand() : cMetaBuiltin("if", "*Start a conditional block") {}

    void Execute(cJBArgumentList& args) override {
        args.CheckAllSwitchesUsed();
        cJBCommandParser& p = Parser();
        sJBCommandParserState& s = p.State();
        p.PushMetaBlock(this);
        bool active = false;
        if (s.conditionals.back().active)
            active = p.EvaluateBool(args.GetDefaultArgumentsExactly(1)[0]);
        s.conditionals.push_back(cJBConditionalEntry{1, active, false});
        if (s.traces[kTraceConditionals])
            WriteConditionalTrace(p, static_cast<int>(s.conditionals.size()) - 2, "if {", active);
    }

    bool FilterLine(cXKString& line, bool) override {
        cJBCommandParser& p = Parser();
        if (p.State().conditionals.back().active)
            return true;
        std::string word = FirstWord(line.CStr());
        if (word == "if" || word == "elseif" || word == "else" || word == "endif")
            return true;
        if (cIJBCommand* command = p.FindCommand(word.c_str(), static_cast<uint32_t>(word.size()))) {
            cIJBMetaCommand* meta = nullptr;
            if (command->QueryInterface(kJBIID_cIJBMetaCommand, reinterpret_cast<void**>(&meta)) && meta) {
                meta->BeginMetaBlock();
                meta->Release();
            }
        }
        return false;
    }
};

class cElseIfCommand final : public cBuiltin {
public:
    cElseIfCommand() : cBuiltin("elseif", "*Elseif clause of conditional block") {}
    int32_t GetConditionalShift() override { return -1; }
    void Execute(cJBArgumentList& args) override {
        args.CheckAllSwitchesUsed();
        cJBCommandParser& p = Parser();
        auto& c = p.State().conditionals;
        if (c.size() == 1)
            throw cError("elseif without matching if/elseif");
        if (c.back().elseSeen)
            throw cError("elseif following else");
        if (c[c.size() - 2].active)
            c.back().active = !c.back().active;
        bool tracing = p.State().traces[kTraceConditionals];
        if (tracing)
            WriteConditionalTrace(p, static_cast<int>(c.size()) - 2, "else {", c.back().active);
        cJBConditionalEntry next{c.back().popCount + 1, false, false};
        if (c.back().active)
            next.active = p.EvaluateBool(args.GetDefaultArgumentsExactly(1)[0]);
        c.push_back(next);
        if (tracing)
            WriteConditionalTrace(p, static_cast<int>(c.size()) - 2, "if {", next.active);
    }
};

class cElseCommand final : public cBuiltin {
public:
    cElseCommand() : cBuiltin("else", "*Else clause of conditional block") {}
    int32_t GetConditionalShift() override { return -1; }
    void Execute(cJBArgumentList& args) override {
        RequireNoArguments(args);
        cJBCommandParser& p = Parser();
        auto& c = p.State().conditionals;
        if (c.size() == 1)
            throw cError("else without matching if/elseif");
        if (c.back().elseSeen)
            throw cError("else following else");
        if (c[c.size() - 2].active)
            c.back().active = !c.back().active;
        c.back().elseSeen = true;
        if (p.State().traces[kTraceConditionals])
            WriteConditionalTrace(p, static_cast<int>(c.size()) - 2, "else {", c.back().active);
    }
};

class cEndIfCommand final : public cBuiltin {
public:
    cEndIfCommand() : cBuiltin("endif", "*End conditional block") {}
    int32_t GetConditionalShift() override { return -State().conditionals.back().popCount; }
    void Execute(cJBArgumentList& args) override {
        RequireNoArguments(args);
        cJBCommandParser& p = Parser();
        auto& c = p.State().conditionals;
        if (c.size() == 1)
            throw cError("endif without matching if/elseif");
        p.PopMetaBlock();
        size_t pop = static_cast<size_t>(c.back().popCount);
        c.resize(pop < c.size() ? c.size() - pop : 1);
        if (p.State().traces[kTraceConditionals]) {
            std::string buffer;
            std::string line = std::string(Indent(static_cast<int>(c.size()) - 1, buffer)) + "endif\n";
            p.Write(line.c_str());
        }
    }
};

// ---------------------------------------------------------------- definitions

class cDefineCommand final : public cMetaBuiltin {
public:
    cDefineCommand() : cMetaBuiltin("define", "*Start a macro definition block") {}

    void Execute(cJBArgumentList& args) override {
        args.CheckAllSwitchesUsed();
        cJBCommandParser& p = Parser();
        sJBCommandParserState& s = p.State();
        if (!s.instantiations.empty())
            throw cError("Nested definition");
        const char* const* a = args.GetDefaultArgumentsExactly(2);
        if (JBFindDefinition(s, a[0]))
            throw cError("Redefinition");
        p.PushMetaBlock(this);
        if (s.traces[kTraceDefinitions]) {
            std::string line = std::string(args.GetArgument(0)) + " " + a[0] + "(" + a[1] + ")\n";
            p.Write(line.c_str());
        }
        cJBScriptDefinition* d = new cJBScriptDefinition;
        d->AddRef();
        try {
            d->name = a[0];
            d->parameters.Parse(a[1], false, true);
        } catch (...) {
            d->Release();
            throw;
        }
        d->sourceName = s.sourceName;
        d->definitionLine = s.currentLine;
        d->tag = s.definitionTag;
        if (s.recording)
            s.recording->Release();
        s.recording = d;
    }

    bool FilterLine(cXKString& line, bool active) override {
        sJBCommandParserState& s = State();
        std::string word = FirstWord(line.CStr());
        if (word == "enddef") {
            if (active)
                return true;
            Parser().PopMetaBlock();
            return false;
        }
        if (!active || word.empty() || !s.recording)
            return false;
        s.recording->lines.push_back(cJBScriptDefinition::Line{s.currentLine, cJBScriptDefinition::kLevelUnknown});
        s.recording->text.insert(s.recording->text.end(), line.CStr(), line.CStr() + line.Length() + 1);
        if (s.traces[kTraceDefinitions]) {
            std::string trace = std::string("   ") + line.CStr() + "\n";
            Parser().Write(trace.c_str());
        }
        return false;
    }
};

void DoEndDef(cJBCommandParser& p, cJBArgumentList& args) {
    RequireNoArguments(args);
    sJBCommandParserState& s = p.State();
    if (!s.recording)
        throw cError("enddef without matching define");
    p.PopMetaBlock();
    cJBScriptDefinition* d = s.recording;
    s.recording = nullptr;
    d->text.shrink_to_fit();
    auto at = std::lower_bound(s.definitions.begin(), s.definitions.end(), d,
                               [](const cJBScriptDefinition* x, const cJBScriptDefinition* y) {
                                   return JBDefinitionNameLess(x->name.data(), x->name.size(), y->name.data(),
                                                               y->name.size());
                               });
    s.definitions.insert(at, d);
    if (s.traces[kTraceDefinitions])
        p.Write("enddef\n");
}

void DoUndefine(cJBCommandParser& p, cJBArgumentList& args) {
    bool silent = args.HasSwitch("silent");
    args.CheckAllSwitchesUsed();
    sJBCommandParserState& s = p.State();
    if (!s.instantiations.empty())
        throw cError("Inside definition");
    const char* name = args.GetDefaultArgumentsExactly(1)[0];
    cJBScriptDefinition* d = JBFindDefinition(s, name);
    if (!d) {
        if (silent)
            return;
        throw cError("Unknown definition %s", name);
    }
    if (s.traces[kTraceDefinitions]) {
        std::string line = std::string(args.GetArgument(0)) + " " + name + "\n";
        p.Write(line.c_str());
    }
    s.definitions.erase(std::find(s.definitions.begin(), s.definitions.end(), d));
    d->Release();
}

// Pops the instantiation record of a run however the run ends.
void PopInstantiation(sJBCommandParserState& s) {
    if (s.instantiations.empty())
        return;
    s.instantiations.back()->definition->Release();
    s.instantiations.pop_back();
}

void DoCreate(cJBCommandParser& p, cJBArgumentList& args) {
    args.CheckAllSwitchesUsed();
    sJBCommandParserState& s = p.State();
    const char* const* a = args.GetDefaultArgumentsExactly(2);
    cJBScriptDefinition* d = JBFindDefinition(s, a[0]);
    if (!d)
        throw cError("Unknown definition: '%s'", a[0]);
    if (s.traces[kTraceInstantiations]) {
        std::string line = std::string(args.GetArgument(0)) + " " + a[0] + "(" + a[1] + ")\n";
        p.Write(line.c_str());
    }
    size_t m0 = s.metaStack.size();
    size_t c0 = s.conditionals.size();

    auto record = std::make_unique<cJBInstantiationRecord>();
    record->values.Parse(a[1], false, true);
    record->definition = d;
    d->AddRef();
    uint32_t parameterCount = 0, valueCount = 0;
    const char* const* unused = nullptr;
    d->parameters.GetArgv(parameterCount, unused);
    record->values.GetArgv(valueCount, unused);
    s.instantiations.push_back(std::move(record));
    if (parameterCount != valueCount) {
        PopInstantiation(s);
        throw cError("Wrong number of arguments");
    }
    // Keep the definition alive while it runs, even if a line undefines it
    // from a nested include.
    d->AddRef();
    struct cHold {
        cJBScriptDefinition* d;
        ~cHold() { d->Release(); }
    } hold{d};

    std::string keptSource = s.sourceName;
    int32_t keptLine = s.currentLine;
    if (d->definitionLine != 0)
        s.sourceName = d->sourceName;

    int32_t failingLine = 0;
    try {
        size_t offset = 0;
        for (size_t k = 0; k < d->lines.size(); ++k) {
            const char* recorded = d->text.data() + offset;
            offset += std::strlen(recorded) + 1;
            cJBScriptDefinition::Line& entry = d->lines[k];
            failingLine = entry.sourceLine;
            // A body line may close a block opened outside the run, so the
            // relative depth can be negative.
            int32_t depth = static_cast<int32_t>(s.conditionals.size()) - static_cast<int32_t>(c0);
            bool runs = s.conditionals.back().active || entry.level < depth;
            if (!runs)
                continue;
            cXKString text(recorded);
            p.SubstituteParameters(text);
            if (s.traces[kTraceInstantiations]) {
                std::string line = "   " + std::to_string(entry.sourceLine - d->definitionLine) + ":" +
                                   text.CStr() + "\n";
                p.Write(line.c_str());
            }
            if (d->definitionLine != 0)
                s.currentLine = entry.sourceLine;
            static_cast<cIJBCommandParser&>(p).ExecuteLine(text.CStr());
            int32_t u = s.lastConditionalLevel;
            if (u >= 0)
                u -= static_cast<int32_t>(c0);
            if (entry.level == cJBScriptDefinition::kLevelUnknown || u >= 0)
                entry.level = u;
        }
        s.sourceName = keptSource;
        s.currentLine = keptLine;
        if (s.metaStack.size() != m0) {
            failingLine = d->lines.empty() ? d->definitionLine : d->lines.back().sourceLine;
            throw cError("Meta command mismatch.  Possible missing endif or enddef tag.");
        }
    } catch (const cError& e) {
        PopInstantiation(s);
        int32_t relative = failingLine - d->definitionLine;
        if (d->definitionLine != 0)
            throw cError("\n%s(%d): %s\n      in definition '%s', line %d", d->sourceName.c_str(), failingLine,
                         e.GetMessage(), d->name.c_str(), relative);
        throw cError("%s\n      in definition '%s', line %d", e.GetMessage(), d->name.c_str(), relative);
    }
    PopInstantiation(s);
}

void DoArrayCreate(cJBCommandParser& p, cJBArgumentList& args) {
    const char* const* a = Arguments(args, 2);
    std::string name = a[0];
    int32_t n = p.EvaluateInt(a[1]);
    for (int32_t i = 0; i < n; ++i) {
        cError line("%s %s(%d %d)", "create", name.c_str(), static_cast<int>(i), static_cast<int>(n));
        static_cast<cIJBCommandParser&>(p).ExecuteLine(line.GetMessage());
    }
}

// ---------------------------------------------------------------- aliases

class cJBAliasCommand final : public cBuiltin {
public:
    cJBAliasCommand(const char* name, const char* replacement, const char* brief, const char* full)
        : cBuiltin(nullptr, nullptr), mNameText(name), mReplacement(replacement), mBrief(brief), mFull(full) {
        mName = mNameText.c_str();
    }
    const char* GetHelp(int level) override {
        if (level == 0)
            return mBrief.c_str();
        if (level == 1)
            return mFull.c_str();
        return nullptr;
    }
    void Execute(cJBArgumentList& args) override {
        std::string text = mReplacement;
        uint32_t count = 0;
        const char* const* tokens = nullptr;
        args.GetArgv(count, tokens);
        for (uint32_t i = 1; i < count; ++i) {
            text += ' ';
            text += tokens[i];
        }
        static_cast<cIJBCommandParser&>(Parser()).ExecuteLine(text.c_str());
    }

private:
    std::string mNameText, mReplacement, mBrief, mFull;
};

class cAliasCommand final : public cBuiltin {
public:
    cAliasCommand()
        : cBuiltin("alias",
                   "*[aliasName] [textToInsertForAlias] [brief help] [full help] Create a simple textual "
                   "replacement alias for a command.") {}
    const char* GetHelp(int level) override {
        if (level == 0)
            return mHelp;
        return "alias <aliasName:string> <textToInsertForAlias:string> [<brief help:string> [<full "
               "help:string>]]\n    Create a simple textual replacement alias for a command.\n";
    }
    void Execute(cJBArgumentList& args) override {
        uint32_t count = 0;
        const char* const* a = args.GetDefaultArguments(&count, 2, 4);
        std::string brief = count >= 3 ? std::string(a[2]) : cError("aliased to %s", a[1]).GetMessage();
        std::string full = count >= 4 ? std::string(a[3])
                                      : cError("%s <arguments>\n    Aliased to '%s <arguments>'\n", a[0], a[1])
                                            .GetMessage();
        cJBAliasCommand* alias = new cJBAliasCommand(a[0], a[1], brief.c_str(), full.c_str());
        alias->AddRef();
        Parser().AddCommand(alias);
        alias->Release();
    }
};

// ---------------------------------------------------------------- functions

using FunctionFn = float (*)(cJBCommandParser& parser, const char*& cursor, cJBExpressionParser& evaluator);

class cBuiltinFunction final : public cJBParserFunction {
public:
    cBuiltinFunction(const char* name, const char* help, FunctionFn fn) : mName(name), mHelp(help), mFn(fn) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        value = cJBExpressionValue::Scalar(mFn(ParserOf(mOwner, mParser), cursor, evaluator));
    }

private:
    const char* mName;
    const char* mHelp;
    FunctionFn mFn;
};

std::string WordArgument(const char*& cursor, cJBExpressionParser& evaluator) {
    evaluator.ExpectChar(cursor, '(');
    cJBTextSpan word = cJBExpressionParser::ReadToken(cursor);
    evaluator.ExpectChar(cursor, ')');
    return std::string(word.text ? word.text : "", word.length);
}

float FnVarExists(cJBCommandParser& p, const char*& cursor, cJBExpressionParser& e) {
    return p.FindVariable(WordArgument(cursor, e).c_str()) ? 1.0f : 0.0f;
}

float FnDefinitionExists(cJBCommandParser& p, const char*& cursor, cJBExpressionParser& e) {
    return p.HasDefinition(WordArgument(cursor, e).c_str()) ? 1.0f : 0.0f;
}

float FnCommandExists(cJBCommandParser& p, const char*& cursor, cJBExpressionParser& e) {
    return p.HasCommand(WordArgument(cursor, e).c_str()) ? 1.0f : 0.0f;
}

float FnMinVersion(cJBCommandParser& p, const char*& cursor, cJBExpressionParser& e) {
    e.ExpectChar(cursor, '(');
    e.ExpectChar(cursor, ')');
    return static_cast<float>(p.State().minVersion);
}

float FnMaxVersion(cJBCommandParser& p, const char*& cursor, cJBExpressionParser& e) {
    e.ExpectChar(cursor, '(');
    e.ExpectChar(cursor, ')');
    return static_cast<float>(p.State().maxVersion);
}

float FnMatch(cJBCommandParser&, const char*& cursor, cJBExpressionParser& e) {
    e.ExpectChar(cursor, '(');
    cJBTextSpan text = e.ParseQuotedString(cursor);
    e.ExpectChar(cursor, ',');
    cJBTextSpan pattern = e.ParseQuotedString(cursor);
    e.ExpectChar(cursor, ')');
    std::string t(text.text ? text.text : "", text.length);
    std::string w(pattern.text ? pattern.text : "", pattern.length);
    return WildcardMatchMaybeNoCase(t.c_str(), w.c_str(), false) ? 1.0f : 0.0f;
}

}  // namespace

void JBRegisterBuiltins(cJBCommandParser& parser) {
    struct sPlain {
        const char* name;
        const char* help;
        BuiltinFn fn;
    };
    auto add = [&parser](cIJBCommand* command) {
        command->AddRef();
        parser.AddCommand(command);
        command->Release();
    };
    auto plain = [&add](const sPlain& c) { add(new cSimpleBuiltin(c.name, c.help, c.fn)); };

    static const sPlain kFirst[] = {
        {"include", "*Includes the given file", DoInclude},
        {"sinclude", "*Includes the given file, with no error if the file does not exist", DoSInclude},
        {"wildInclude",
         "*Includes multiple files matching names with wild cards. Use 'subfolders' option to scan subfolders.",
         DoWildInclude},
        {"end", "*End a block", DoEnd},
        {"ignoreErrors", "*Continue processing after a script error", DoIgnoreErrors},
        {"list", "*List all commands and functions registered with this parser instance", DoList},
        {"eval", "*Parse the given argument as a command", DoEval},
        {"assert", "*Raise a script error if the argument does not evaluate true", DoAssert},
        {"set", "*Set the value of a variable", DoSet},
        {"sete", "*Sets a variable with a value restricted to a set of enumerations", DoSetE},
        {"setb", "*Sets a variable with a boolean value", DoSetB},
        {"seti", "*Sets a variable with an integer value", DoSetI},
        {"setf", "*Sets a variable with a floating point value", DoSetF},
        {"setc", "*Sets a variable with a RGB or ARGB color value", DoSetC},
        {"setv2", "*Sets a variable with a 2 element sequence value", DoSetV2},
        {"setv3", "*Sets a variable with a 3 element sequence value", DoSetV3},
        {"setv4", "*Sets a variable with a 4 element sequence value", DoSetV4},
    };
    for (const sPlain& c : kFirst)
        plain(c);
    add(new cNamespaceCommand);
    plain({"purge", "*Purge variable definitions from the given namespace scope", DoPurge});
    add(new cIfCommand);
    add(new cElseIfCommand);
    add(new cElseCommand);
    add(new cEndIfCommand);
    add(new cDefineCommand);
    static const sPlain kLast[] = {
        {"enddef", "*End a macro definition block", DoEndDef},
        {"undefine", "*Undefine a previously defined macro", DoUndefine},
        {"create", "*Instantiate the given definition", DoCreate},
        {"arrayCreate", "*Instantiate the named definition a given number of times", DoArrayCreate},
        {"dump", "*Dump the internal state of this parser instance", DoDump},
        {"debug", "*Enable parser debugging aids", DoDebug},
        {"showArguments", "*Output the arguments of this command", DoShowArguments},
        {"debuggerBreak", "*Break into the debugger", DoDebuggerBreak},
        {"version", "*Set version of the current script", DoVersion},
        {"trace", "*Output the given string", DoTrace},
        {"log", "*Output a log message", DoLog},
    };
    for (const sPlain& c : kLast)
        plain(c);
    add(new cAliasCommand);

    auto function = [&parser](const char* name, const char* help, FunctionFn fn) {
        cBuiltinFunction* f = new cBuiltinFunction(name, help, fn);
        f->AddRef();
        parser.AddFunction(f);
        f->Release();
    };
    function("varExists", "*Returns true if the given variable exists (has a value)", FnVarExists);
    function("definitionExists", "*Returns true if the given definition exists", FnDefinitionExists);
    function("commandExists", "*Returns true if the given command exists", FnCommandExists);
    function("minVersion", "*Returns the minimum script version the parser will accept.", FnMinVersion);
    function("maxVersion", "*Returns the maximum script version the parser will accept.", FnMaxVersion);
    function("match", "*Returns true on a wildcard match.", FnMatch);
}
