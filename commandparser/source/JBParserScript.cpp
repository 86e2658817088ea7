// Reading scripts, preparing lines and running them: the path from a text
// to a command call, and the error context a failure collects on its way out.

#include <cstring>
#include <string>
#include <string_view>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBPathSource.h"
#include "commandparser/source/JBCommandParserState.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFilePath.h"
#include "framework/kernel/h/JBException.h"
#include "framework/text/h/JBString.h"

using nJBCommandParser::cError;

namespace {

constexpr size_t kExpandBufferSize = 2048;

// Returns a line record to the pool however the line ends.
class cLineRecordLease {
public:
    explicit cLineRecordLease(sJBCommandParserState& state) : mState(state) {
        if (state.freeRecords.empty()) {
            mRecord = std::make_unique<cJBLineRecord>();
        } else {
            mRecord = std::move(state.freeRecords.back());
            state.freeRecords.pop_back();
        }
        ++state.busyRecords;
        mRecord->line.SetCStr("");
    }
    ~cLineRecordLease() {
        --mState.busyRecords;
        mState.freeRecords.push_back(std::move(mRecord));
    }
    cLineRecordLease(const cLineRecordLease&) = delete;
    cLineRecordLease& operator=(const cLineRecordLease&) = delete;

    cJBLineRecord& operator*() { return *mRecord; }
    cJBLineRecord* operator->() { return mRecord.get(); }

private:
    sJBCommandParserState& mState;
    std::unique_ptr<cJBLineRecord> mRecord;
};

bool IsNameStart(char c, bool allowColon) { return JBIsLetter(c) || c == '_' || (allowColon && c == ':'); }
bool IsNameChar(char c, bool allowColon) { return JBIsAlnum(c) || c == '_' || (allowColon && c == ':'); }

// Reads the name after a '$' or '&' sigil, bare or in braces, and moves p
// past it. A variable name may hold namespace colons, a parameter name not;
// kind ("variable" or "parameter") names the reference in the errors.
std::string_view ReadReferenceName(const char*& p, bool variable, bool& braced) {
    const char* kind = variable ? "variable" : "parameter";
    braced = *p == '{';
    if (braced)
        ++p;
    if (*p == '\0')
        throw cError("missing %s name", kind);
    if (!IsNameStart(*p, variable))
        throw cError("bad %s name", kind);
    const char* nameStart = p;
    while (IsNameChar(*p, variable))
        ++p;
    std::string_view name(nameStart, static_cast<size_t>(p - nameStart));
    if (braced) {
        if (*p != '}')
            throw cError("missing '}'");
        ++p;
    }
    return name;
}

}  // namespace

// ---------------------------------------------------------------- scripts

void cJBCommandParser::ParseText(char* text, int /*length*/, const char* sourceName) {
    sJBCommandParserState& s = *mState;
    std::string keptSource = s.sourceName;
    int32_t keptLine = s.currentLine;
    s.sourceName = sourceName ? sourceName : "";
    size_t blockDepth = s.blockStack.size();
    size_t metaDepth = s.metaStack.size();

    char* p = text ? text : const_cast<char*>("");
    for (int32_t n = 1;; ++n) {
        // The first CR or LF ends the line. Searching for each separately
        // would scan the rest of a text without CRs once per line.
        char* end = std::strpbrk(p, "\r\n");
        char* next = nullptr;
        if (end) {
            char first = *end;
            *end = '\0';
            next = end + 1;
            if ((first == '\r' && *next == '\n') || (first == '\n' && *next == '\r'))
                ++next;
        }
        s.currentLine = n;
        try {
            ExecuteLine(p);
        } catch (const cIJBExceptionBase&) {
            if (!s.errorPrefixed) {
                cError prefixed("%s(%d): error: %s", s.sourceName.c_str(), n, s.errorMessage.CStr());
                s.errorMessage.SetCStr(prefixed.GetMessage());
            }
            if (!s.ignoreErrors) {
                s.errorPrefixed = true;
                throw cError(cError::PlainText{}, s.errorMessage.CStr());
            }
        }
        if (!next)
            break;
        p = next;
    }

    // An unbalanced script fails as a whole; its open blocks are closed so
    // that the next script does not run inside them (a dangling "if 0"
    // would silently swallow every later line).
    if (s.blockStack.size() != blockDepth) {
        cError error("Unbalanced block command in '%s': too many or two few 'end's.\n", s.sourceName.c_str());
        ResetParseState();
        throw error;
    }
    if (s.metaStack.size() != metaDepth) {
        cError error("Unbalanced meta command in '%s': look for missing close tag (e.g. endif/enddef)\n",
                     s.sourceName.c_str());
        ResetParseState();
        throw error;
    }
    // A finished script hands the position back to the script or line that
    // ran it.
    s.sourceName = keptSource;
    s.currentLine = keptLine;
}

void cJBCommandParser::ParseFile(const char* path, int flags) {
    sJBCommandParserState& s = *mState;
    const char* given = path ? path : "";
    cXKString resolved(given);
    if (flags & kJBParseRelative)
        s.pathSource->ResolvePath(given, s.sourceName.c_str(), resolved);
    if (!s.pathSource->IsSupportedPath(resolved.CStr())) {
        cError error("Path type not supported: %s", given);
        s.errorMessage.SetCStr(error.GetMessage());
        throw error;
    }
    std::vector<char> buffer;
    if (s.pathSource->ReadFile(resolved.CStr(), buffer) && !buffer.empty()) {
        buffer.back() = '\0';
        ParseText(buffer.data(), static_cast<int>(buffer.size() - 1), resolved.CStr());
        return;
    }
    if (flags & kJBParseMissingOk)
        return;
    throw cError("File not found");
}

void cJBCommandParser::ParseFiles(const char* pattern, int flags) {
    sJBCommandParserState& s = *mState;
    const char* given = pattern ? pattern : "";
    cXKString resolved(given);
    if (flags & kJBParseRelative)
        s.pathSource->ResolvePath(given, s.sourceName.c_str(), resolved);
    flags &= ~kJBParseRelative;

    cXKFilePath split(resolved);
    cXKString folder, name;
    split.GetDriveAndDirectory(folder);
    split.GetNameAndExtension(name);
    if (name.Length() == 0)
        name.SetCStr("*");

    XKStringList files;
    cXKDirectory directory(folder, false, false, false);
    directory.SetPattern(name, false);
    if (flags & kJBParseSubfolders) {
        directory.CollectFilesRecursive(folder, files, true);
    } else {
        XKStringList names;
        directory.ListFiles(names);
        for (const cXKString& n : names) {
            cXKString full(folder);
            full.AppendString(n);
            files.push_back(full);
        }
    }

    std::string collected;
    for (const cXKString& file : files) {
        try {
            ParseFile(file.CStr(), flags);
        } catch (const cIJBExceptionBase& e) {
            if (collected.empty())
                collected = "Errors parsing files!\n";
            collected += "\n";
            collected += file.CStr();
            collected += "\n\t";
            collected += e.GetMessage();
        } catch (...) {
            if (collected.empty())
                collected = "Errors parsing files!\n";
            collected += "\n";
            collected += file.CStr();
            collected += "\n\tUnknown exception";
        }
    }
    if (!collected.empty())
        throw cError(cError::PlainText{}, collected.c_str());
}

// ---------------------------------------------------------------- line preparation

bool cJBCommandParser::PreprocessLine(const char* line, cIJBString& out) {
    sJBCommandParserState& s = *mState;
    const char* p = line ? line : "";
    const char* e = p + std::strlen(p);
    if (s.blockCommentDepth == 0) {
        while (p < e && JBIsBlank(*p))
            ++p;
        while (e > p && JBIsBlank(e[-1]))
            --e;
    }
    const char* textEnd = e;
    const char* scan = p;
    for (;;) {
        const char* hash = static_cast<const char*>(std::memchr(scan, '#', static_cast<size_t>(e - scan)));
        if (!hash) {
            textEnd = e;
            break;
        }
        if (hash + 1 == e) {
            textEnd = hash;
            break;
        }
        if (hash[1] == '<') {
            if (s.blockCommentDepth == 0 && p < hash)
                out.AppendChars(p, static_cast<uint32_t>(hash - p));
            ++s.blockCommentDepth;
            scan = hash + 1;
            continue;
        }
        if (hash[1] == '>') {
            if (s.blockCommentDepth == 0)
                throw cError("'#>' without matching '#<'");
            if (--s.blockCommentDepth == 0)
                p = hash + 2;
            scan = hash + 2;
            continue;
        }
        textEnd = hash;
        break;
    }
    if (s.blockCommentDepth == 0 && p < textEnd)
        out.AppendChars(p, static_cast<uint32_t>(textEnd - p));
    return out.Length() != 0;
}

void cJBCommandParser::ExpandVariables(cIJBString& line, bool parenthesise) {
    if (line.Length() == 0 || !std::strchr(line.CStr(), '$'))
        return;
    if (line.Length() >= kExpandBufferSize)
        throw cError("INTERNAL BUFFER OVERFLOW");
    std::string work(line.CStr(), line.Length());
    line.SetCStr("");
    const char* p = work.c_str();
    for (;;) {
        const char* dollar = std::strchr(p, '$');
        if (!dollar) {
            line.AppendChars(p, static_cast<uint32_t>(std::strlen(p)));
            return;
        }
        line.AppendChars(p, static_cast<uint32_t>(dollar - p));
        p = dollar + 1;
        if (*p == '$') {
            line.AppendChars("$", 1);
            ++p;
            continue;
        }
        bool braced = false;
        const std::string name(ReadReferenceName(p, true, braced));
        const char* value = FindVariable(name.c_str());
        if (!value)
            throw cError("Unknown variable: '%s'", name.c_str());
        uint32_t valueLength = static_cast<uint32_t>(std::strlen(value));
        if (!braced && parenthesise) {
            line.AppendChars("(", 1);
            line.AppendChars(value, valueLength);
            line.AppendChars(")", 1);
        } else {
            line.AppendChars(value, valueLength);
        }
    }
}

void cJBCommandParser::SubstituteParameters(cIJBString& line) {
    sJBCommandParserState& s = *mState;
    if (s.instantiations.empty() || line.Length() == 0 || !std::strchr(line.CStr(), '&'))
        return;
    const cJBInstantiationRecord& record = *s.instantiations.back();
    uint32_t parameterCount = 0, valueCount = 0;
    const char* const* parameters = nullptr;
    const char* const* values = nullptr;
    record.definition->parameters.GetArgv(parameterCount, parameters);
    record.values.GetArgv(valueCount, values);

    std::string work(line.CStr(), line.Length());
    std::string result;
    const char* p = work.c_str();
    for (;;) {
        const char* amp = std::strchr(p, '&');
        if (!amp) {
            result += p;
            break;
        }
        result.append(p, static_cast<size_t>(amp - p));
        p = amp + 1;
        if (*p == '&') {
            result += '&';
            ++p;
            continue;
        }
        bool braced = false;
        const std::string_view name = ReadReferenceName(p, false, braced);
        const char* value = nullptr;
        for (uint32_t i = 0; i < parameterCount; ++i) {
            const char* parameter = parameters[i];
            if (name == parameter) {
                value = i < valueCount ? values[i] : nullptr;
                break;
            }
        }
        if (!value)
            throw cError("Unknown parameter: %s", std::string(name).c_str());
        if (!braced) {
            result += '(';
            result += value;
            result += ')';
        } else {
            result += value;
        }
    }
    line.SetChars(result.data(), static_cast<uint32_t>(result.size()));
}

// ---------------------------------------------------------------- running a line

void cJBCommandParser::ExecuteLine(const char* line) {
    sJBCommandParserState& s = *mState;
    const char* given = line ? line : "";
    s.lastConditionalLevel = -1;
    try {
        cLineRecordLease record(s);
        if (s.busyRecords > kJBMaxLineNesting)
            throw cError("Commands nested too deeply (more than %u levels)", kJBMaxLineNesting);
        if (s.instantiations.empty())
            PreprocessLine(given, record->line);
        else
            record->line.SetCStr(given);
        if (record->line.Length() == 0)
            return;
        if (!s.metaStack.empty() && !s.metaStack.back()->FilterLine(record->line, s.conditionals.back().active))
            return;
        ExpandVariables(record->line, true);
        record->arguments.Parse(record->line.CStr(), true, s.caseSensitive);
        if (record->arguments.GetCount() == 0)
            return;
        const char* word = record->arguments.GetArgument(0);
        cIJBCommand* command = FindCommand(word, static_cast<uint32_t>(std::strlen(word)));
        if (!command)
            throw cError("Unknown command");
        s.lastConditionalLevel = command->GetConditionalShift() + static_cast<int32_t>(s.conditionals.size());
        // A command may replace or remove itself (an alias redefined by its
        // own expansion); it stays alive until it returns.
        command->AddRef();
        struct cHold {
            cIJBCommand* command;
            ~cHold() { command->Release(); }
        } hold{command};
        command->Execute(record->arguments);
        if (command->WantsSwitchCheck())
            record->arguments.CheckAllSwitchesUsed();
    } catch (const cError& e) {
        ResetParseState();
        cError wrapped("%s\n      in command '%s'", e.GetMessage(), given);
        s.errorMessage.SetCStr(wrapped.GetMessage());
        throw wrapped;
    } catch (const cIJBExceptionBase& e) {
        ResetParseState();
        cError wrapped("%s (unknown exception type)\n      in command '%s'", e.GetMessage(), given);
        s.errorMessage.SetCStr(wrapped.GetMessage());
        throw wrapped;
    }
}
