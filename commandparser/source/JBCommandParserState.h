#pragma once
// The parser's working state, shared by the parser core and its built-in
// commands (both in this library).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBVariableScope.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

class cIJBCommand;
class cIJBParserFunction;
class cIJBMetaCommand;
class cJBCommandSet;
class cXKOStream;
class cIJBPathSource;

// One entry of the conditional stack.
struct cJBConditionalEntry {
    int32_t popCount = 0;  // entries endif removes (1 for if, +1 per elseif)
    bool active = true;
    bool elseSeen = false;
};

// A recorded macro: its parameter names and its prepared lines.
class cJBScriptDefinition final : public cXKRefCount {
public:
    // A line's level before it has ever run.
    static constexpr int32_t kLevelUnknown = -1000;
    struct Line {
        int32_t sourceLine = 0;
        int32_t level = kLevelUnknown;
    };

    std::string name;
    cJBArgumentList parameters;
    std::vector<char> text;  // the lines, each followed by its NUL
    std::vector<Line> lines;
    uint32_t tag = 0;
    std::string sourceName;
    int32_t definitionLine = 0;
};

struct cJBInstantiationRecord {
    cJBScriptDefinition* definition = nullptr;  // one reference
    cJBArgumentList values;
};

// The work record of one running line; pooled so nested lines each get one.
struct cJBLineRecord {
    cXKString line;
    cJBArgumentList arguments;
};

enum eJBParserTrace {
    kTraceScope,
    kTraceVarAssignment,
    kTraceVarLookup,
    kTraceConditionals,
    kTraceDefinitions,
    kTraceInstantiations,
    kTraceCount
};

struct sJBCommandParserState {
    bool initialized = false;
    bool caseSensitive = false;
    cXKOStream* output = nullptr;
    cIJBUnknown* handler = nullptr;
    cIJBPathSource* pathSource = nullptr;
    cJBExpressionParser evaluator;
    std::unordered_map<std::string, cIJBCommand*> commandTable;  // one reference per entry
    bool versionRangeSet = false;
    int32_t minVersion = -1;
    int32_t maxVersion = -1;
    void* commandContext = nullptr;
    std::vector<cJBScriptDefinition*> definitions;  // sorted, one reference each
    cJBScopeStack scopes;
    std::string sourceName;
    int32_t currentLine = 0;
    int32_t lastConditionalLevel = -1;
    bool ignoreErrors = false;
    bool traces[kTraceCount] = {};
    int32_t scriptVersion = -1;
    int32_t blockCommentDepth = 0;
    std::vector<cIJBMetaCommand*> metaStack;
    std::vector<cJBCommandSet*> blockStack;
    std::vector<cJBConditionalEntry> conditionals{cJBConditionalEntry{}};
    std::vector<std::unique_ptr<cJBInstantiationRecord>> instantiations;
    uint32_t definitionTag = 0;
    cJBScriptDefinition* recording = nullptr;
    std::vector<cIJBCommand*> commandList;         // one reference each
    std::vector<cIJBParserFunction*> functionList;  // one reference each
    cXKString errorMessage;
    bool errorPrefixed = false;
    std::vector<std::unique_ptr<cJBLineRecord>> freeRecords;
    uint32_t busyRecords = 0;

    // The stream for a trace, or null when that trace is off.
    cXKOStream* Trace(eJBParserTrace which) const { return traces[which] ? output : nullptr; }
};

// How deep lines may run lines (include, eval, alias, create); deeper
// nesting is a script fault (a script including itself, an alias naming
// itself) and fails instead of exhausting the stack.
constexpr uint32_t kJBMaxLineNesting = 64;

// Definition order: shorter names first, equal lengths compared from the
// last character to the first as signed bytes.
bool JBDefinitionNameLess(const char* a, size_t aLength, const char* b, size_t bLength);
// The definition of that exact name, or null.
cJBScriptDefinition* JBFindDefinition(sJBCommandParserState& state, const char* name);

// Creates and registers the built-in commands and functions.
void JBRegisterBuiltins(cJBCommandParser& parser);
