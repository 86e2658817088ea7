#pragma once
// The parser the command-language harnesses drive: the full built-in
// vocabulary over scripts served from memory, with a work budget per input
// so that scripts that multiply their own work (macros creating themselves
// twice per line, values doubling through "$" substitution) end with an
// error instead of running for hours or filling memory.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBOptionSet.h"
#include "commandparser/h/JBPathSource.h"
#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace k2gfuzz {

// Serves a fixed set of scripts; every other path is missing.
class MemoryPathSource final : public cJBUnknownImplOf<cIJBPathSource> {
public:
    std::map<std::string, std::string> files;

    bool IsSupportedPath(const char* path) override { return path && path[0] == '/'; }
    bool Exists(const char* path) override { return files.count(path) != 0; }
    bool ReadFile(const char* path, std::vector<char>& out) override {
        auto it = files.find(path);
        if (it == files.end())
            return false;
        out.assign(it->second.begin(), it->second.end());
        out.push_back('\0');
        return true;
    }
    void ResolvePath(const char* path, const char* relativeTo, cIJBString& out) override {
        std::string p = path;
        std::string base = relativeTo ? relativeTo : "";
        if (!p.empty() && p[0] != '/' && !base.empty())
            p = base.substr(0, base.rfind('/') + 1) + p;
        out.SetCStr(p.c_str());
    }
    bool NormalizePath(const char* path, cIJBString& out) override {
        out.SetCStr(path);
        return true;
    }
};

class NullText final : public cXKTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char*) override { return true; }
};

// A command with typed options, as the derived command languages declare
// them; its results land in variables so later lines can use them.
class OptionCommand final : public cJBParserCommand {
public:
    OptionCommand() {
        static const cJBOptionEnumPair kKinds[] = {{"linear", 0}, {"point", 1}, {nullptr, 0}};
        mOptions.Define("*Typed options", ":Kind", kKinds, "<name:string> [<v:vector3>]", &mName, mV, "main\n",
                        "-kind <k:Kind>", &mKind, "kind", "-scale <float>", &mScale, "scale",
                        "-tags <string[]>", &mTags, "tags", nullptr);
    }
    const char* GetName() override { return "opt"; }
    const char* GetHelp(int level) override { return mOptions.GetHelpText("opt", level); }
    void Execute(cJBArgumentList& args) override {
        mTags.clear();
        mOptions.ParseArguments(args, GetParser());
        auto* owner = cJBCommandParser::FromContext(GetOwner());
        if (owner)
            owner->SetVariable("optName", mName.CStr());
    }
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        StoreOwner(context);
        return true;
    }

private:
    cJBOptionSet mOptions;
    cXKString mName;
    float mV[3] = {};
    int32_t mKind = 0;
    float mScale = 0;
    cJBOptionList<cXKString> mTags;
};

class BudgetParser final : public cJBCommandParser {
public:
    static constexpr int kMaxLines = 20000;
    static constexpr uint32_t kMaxExpandedLength = 1u << 16;

    void ExecuteLine(const char* line) override {
        if (++mLines > kMaxLines)
            throw nJBCommandParser::cError("fuzz budget: too many lines");
        cJBCommandParser::ExecuteLine(line);
    }
    void ExpandVariables(cIJBString& line, bool parenthesise) override {
        cJBCommandParser::ExpandVariables(line, parenthesise);
        if (line.Length() > kMaxExpandedLength)
            throw nJBCommandParser::cError("fuzz budget: line too long");
    }
    void StartInput() { mLines = 0; }

private:
    int mLines = 0;
};

// A fresh parser for one input; scripts "/f/lib.txt" and, when given,
// "/f/input.txt" (the input itself, so it can include itself) are served.
inline BudgetParser* NewParser(const std::string& input) {
    auto* parser = new BudgetParser;
    parser->AddRef();
    parser->Init(false);
    // The wildcard include lists real folders; a fuzzer must not walk the
    // file system.
    parser->RemoveCommand("wildInclude");
    parser->AddCommand(new OptionCommand);
    auto* out = new NullText;
    parser->SetOutputStream(out);
    auto* source = new MemoryPathSource;
    source->files["/f/input.txt"] = input;
    source->files["/f/lib.txt"] =
        "define box(w h)\nsetf area \"&w*&h\"\nif &w > 1\nset big 1\nelse\nset big 0\nendif\nenddef\n"
        "alias sq \"create box\"\nnamespace lib\nset x 1\nend\n";
    parser->SetPathSource(source);
    parser->SetVersionRange(1, 3);
    parser->StartInput();
    return parser;
}

}  // namespace k2gfuzz
