// The command parser: its registry of commands and functions, its life
// cycle, and the evaluation wrappers the commands use.

#include "commandparser/h/JBCommandParser.h"

#include <algorithm>
#include <cstring>

#include "commandparser/h/JBArgumentHelpers.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBCommandSet.h"
#include "commandparser/h/JBOptionEnum.h"
#include "commandparser/h/JBParserFunction.h"
#include "commandparser/h/JBPathSource.h"
#include "commandparser/source/JBCommandParserState.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"

using nJBCommandParser::cError;

namespace {

// Lookups fold into a buffer of this size; longer names are never found.
constexpr size_t kMaxLookupName = 127;

template <class T>
void ReleaseAll(std::vector<T*>& list) {
    std::vector<T*> taken;
    taken.swap(list);
    for (T* object : taken)
        object->Release();
}

// Closes every open block, condition, recording and instantiation: what a
// full reset and the reset after a failed line have in common.
void DropOpenBlocks(sJBCommandParserState& s) {
    s.metaStack.clear();
    s.blockStack.clear();
    s.conditionals.resize(1);
    if (s.recording) {
        s.recording->Release();
        s.recording = nullptr;
    }
    while (!s.instantiations.empty()) {
        s.instantiations.back()->definition->Release();
        s.instantiations.pop_back();
    }
}

}  // namespace

cJBCommandParser::cJBCommandParser() : mState(std::make_unique<sJBCommandParserState>()) {
    mOwnContext.parser = this;
    mState->pathSource = JBCreateFilePathSource();
    mState->pathSource->AddRef();
}

cJBCommandParser::~cJBCommandParser() {
    if (mState->initialized)
        cJBCommandParser::Shutdown();
    sJBCommandParserState& s = *mState;
    for (auto& entry : s.commandTable)
        entry.second->Release();
    s.commandTable.clear();
    ReleaseAll(s.commandList);
    for (cIJBParserFunction* function : s.functionList)
        s.evaluator.RemoveFunction(function->GetEvaluationPart());
    ReleaseAll(s.functionList);
    ReleaseAll(s.definitions);
    if (s.recording)
        s.recording->Release();
    for (auto& record : s.instantiations)
        record->definition->Release();
    if (s.output)
        s.output->Release();
    if (s.handler)
        s.handler->Release();
    if (s.pathSource)
        s.pathSource->Release();
}

bool cJBCommandParser::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown) {
        *out = static_cast<cIJBUnknown*>(static_cast<cIJBCommandParser*>(this));
    } else if (iid == kJBIID_cIJBCommandParser) {
        *out = static_cast<cIJBCommandParser*>(this);
    } else {
        return false;
    }
    AddRef();
    return true;
}

uint32_t cJBCommandParser::AddRef() { return ++mRefCount; }

uint32_t cJBCommandParser::Release() {
    if (mRefCount <= 1) {
        mRefCount = 0;
        delete this;
        return 0;
    }
    return --mRefCount;
}

// ---------------------------------------------------------------- life cycle

bool cJBCommandParser::Init(bool caseSensitive) {
    if (mState->initialized)
        return false;
    mState->initialized = true;
    Reset();
    mState->caseSensitive = caseSensitive;
    SetOutputStream(nullptr);
    JBRegisterBuiltins(*this);
    return true;
}

bool cJBCommandParser::Shutdown() {
    sJBCommandParserState& s = *mState;
    if (!s.initialized)
        return false;
    s.initialized = false;
    {
        auto table = std::move(s.commandTable);
        s.commandTable.clear();
        for (auto& entry : table)
            entry.second->Release();
    }
    Clear();
    if (s.handler) {
        cIJBUnknown* handler = s.handler;
        s.handler = nullptr;
        handler->Release();
    }
    ReleaseAll(s.commandList);
    for (cIJBParserFunction* function : s.functionList)
        s.evaluator.RemoveFunction(function->GetEvaluationPart());
    ReleaseAll(s.functionList);
    return true;
}

void cJBCommandParser::Reset() { Clear(); }

void cJBCommandParser::Clear() {
    sJBCommandParserState& s = *mState;
    s.blockCommentDepth = 0;
    s.definitionTag = 0;
    ReleaseAll(s.definitions);
    DropOpenBlocks(s);
    s.scopes.Clear();
    s.errorMessage.SetCStr("");
    s.errorPrefixed = false;
    s.ignoreErrors = false;
    s.sourceName.clear();
    s.currentLine = 0;
    std::fill(std::begin(s.traces), std::end(s.traces), false);
    s.scriptVersion = -1;
}

void cJBCommandParser::ResetParseState() {
    sJBCommandParserState& s = *mState;
    DropOpenBlocks(s);
    s.scopes.LeaveAll();
    s.blockCommentDepth = 0;
}

void cJBCommandParser::DerivedHook() {}

void cJBCommandParser::SetVersionRange(int32_t minimum, int32_t maximum) {
    mState->minVersion = minimum;
    mState->maxVersion = maximum;
    mState->versionRangeSet = true;
}

void cJBCommandParser::SetCommandContext(void* context) { mState->commandContext = context; }

cJBCommandParser* cJBCommandParser::FromContext(const void* context) {
    if (JBCommandContextTag(context) != kJBParserContextTag)
        return nullptr;
    return static_cast<const sJBParserContext*>(context)->parser;
}

// ---------------------------------------------------------------- registry

namespace {

// The table key of a name: folded when the parser ignores case. False when
// a folded lookup name is too long to be found.
bool NormalizeName(const char* name, size_t length, bool caseSensitive, bool forLookup, std::string& key) {
    key.assign(name, length);
    if (caseSensitive)
        return true;
    if (forLookup && length > kMaxLookupName)
        return false;
    FoldNameCase(key.data(), key.size());
    return true;
}

}  // namespace

bool cJBCommandParser::AddCommand(cIJBCommand* command) {
    if (!command)
        return false;
    sJBCommandParserState& s = *mState;
    const char* name = command->GetName();
    std::string key;
    NormalizeName(name ? name : "", name ? std::strlen(name) : 0, s.caseSensitive, false, key);
    cIJBCommand*& slot = s.commandTable[key];
    if (slot != command) {
        command->AddRef();
        cIJBCommand* old = slot;
        slot = command;
        if (old)
            old->Release();
    }
    command->AddRef();
    s.commandList.push_back(command);
    void* context = s.commandContext ? s.commandContext : static_cast<void*>(&mOwnContext);
    return command->SetParser(this, context);
}

bool cJBCommandParser::RemoveCommand(const char* name) {
    if (!name)
        return false;
    sJBCommandParserState& s = *mState;
    std::string key;
    if (!NormalizeName(name, std::strlen(name), s.caseSensitive, true, key))
        return false;
    auto it = s.commandTable.find(key);
    if (it == s.commandTable.end())
        return false;
    cIJBCommand* command = it->second;
    auto listIt = std::find(s.commandList.begin(), s.commandList.end(), command);
    if (listIt == s.commandList.end())
        return false;
    s.commandTable.erase(it);
    s.commandList.erase(listIt);
    command->Release();
    command->Release();
    return true;
}

bool cJBCommandParser::RemoveCommandObject(cIJBCommand* command) {
    return command && RemoveCommand(command->GetName());
}

void cJBCommandParser::AddFunction(cIJBParserFunction* function) {
    if (!function)
        return;
    sJBCommandParserState& s = *mState;
    void* context = s.commandContext ? s.commandContext : static_cast<void*>(&mOwnContext);
    function->SetParser(this, context);
    function->AddRef();
    s.functionList.push_back(function);
    s.evaluator.AddFunction(function->GetName(), function->GetEvaluationPart());
}

cIJBCommand* cJBCommandParser::FindCommand(const char* name, uint32_t length) {
    sJBCommandParserState& s = *mState;
    for (auto it = s.blockStack.rbegin(); it != s.blockStack.rend(); ++it)
        if (cIJBCommand* found = (*it)->FindCommand(name, length))
            return found;
    std::string key;
    if (!NormalizeName(name, length, s.caseSensitive, true, key))
        return nullptr;
    auto it = s.commandTable.find(key);
    return it == s.commandTable.end() ? nullptr : it->second;
}

bool cJBCommandParser::HasCommand(const char* name) {
    if (!name)
        return false;
    size_t length = std::strlen(name);
    for (cIJBCommand* command : mState->commandList) {
        const char* other = command->GetName();
        if (!other || std::strlen(other) != length)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i) {
            char a = name[i], b = other[i];
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 32);
            same = a == b;
        }
        if (same)
            return true;
    }
    return false;
}

int cJBCommandParser::GetCommandCount() { return static_cast<int>(mState->commandList.size()); }

cIJBCommand* cJBCommandParser::GetCommandAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= mState->commandList.size())
        return nullptr;
    return mState->commandList[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- blocks

void cJBCommandParser::PushBlock(cJBCommandSet* block) {
    if (block)
        mState->blockStack.push_back(block);
}

void cJBCommandParser::PushMetaBlock(cIJBMetaCommand* meta) {
    if (meta)
        mState->metaStack.push_back(meta);
}

void cJBCommandParser::PopMetaBlock() {
    if (mState->metaStack.empty())
        throw cError("Not in a meta command parse block");
    mState->metaStack.pop_back();
}

// ---------------------------------------------------------------- attached objects

cXKOStream* cJBCommandParser::GetOutputStream() { return mState->output; }

void cJBCommandParser::Write(const char* text) {
    if (mState->output && text)
        mState->output->WriteCString(text);
}

void cJBCommandParser::SetOutputStream(cXKOStream* stream) {
    if (!stream)
        stream = new cXKDebugOStream;
    stream->AddRef();
    cXKOStream* old = mState->output;
    mState->output = stream;
    if (old)
        old->Release();
}

void cJBCommandParser::SetHandler(cIJBUnknown* handler) {
    if (handler)
        handler->AddRef();
    cIJBUnknown* old = mState->handler;
    mState->handler = handler;
    if (old)
        old->Release();
}

void cJBCommandParser::SetPathSource(cIJBPathSource* source) {
    if (!source)
        source = JBCreateFilePathSource();
    source->AddRef();
    cIJBPathSource* old = mState->pathSource;
    mState->pathSource = source;
    if (old)
        old->Release();
}

cIJBPathSource* cJBCommandParser::GetPathSource() { return mState->pathSource; }

cJBExpressionParser& cJBCommandParser::GetEvaluator() { return mState->evaluator; }

// ---------------------------------------------------------------- variables

const char* cJBCommandParser::FindVariable(const char* name) {
    return mState->scopes.FindVariable(name ? name : "", mState->Trace(kTraceVarLookup));
}

void cJBCommandParser::SetVariable(const char* name, const char* value) {
    mState->scopes.SetVariable(name ? name : "", value ? value : "", mState->Trace(kTraceVarAssignment));
}

void cJBCommandParser::SetVariableExpanded(const char* name, const char* value) {
    cXKString expanded(value ? value : "");
    ExpandVariables(expanded, false);
    SetVariable(name, expanded.CStr());
}

void cJBCommandParser::EnterNamespace(const char* name) {
    mState->scopes.EnterNamespace(name ? name : "", mState->Trace(kTraceScope));
}

void cJBCommandParser::LeaveNamespace() { mState->scopes.LeaveNamespace(mState->Trace(kTraceScope)); }

void cJBCommandParser::PurgeNamespace(const char* scopePath) {
    mState->scopes.PurgeNamespace(scopePath ? scopePath : "", mState->Trace(kTraceScope));
}

const char* cJBCommandParser::GetNamespacePrefix() { return mState->scopes.GetNamespacePrefix(); }

// ---------------------------------------------------------------- evaluation

namespace {

cJBExpressionValue EvaluateScalar(cJBExpressionParser& evaluator, const char* expression) {
    cJBExpressionValue v = evaluator.EvaluateExpression(expression ? expression : "");
    if (v.count != 1)
        throw cError("not a scalar expression");
    return v;
}

void EvaluateVector(cJBExpressionParser& evaluator, float* out, int size, const char* expression,
                    int minimumCount) {
    cJBExpressionValue v = evaluator.EvaluateExpression(expression ? expression : "");
    if (v.count > size)
        throw cError("too many elements in expression");
    if (v.count < minimumCount)
        throw cError("too few elements in expression");
    for (int i = 0; i < size; ++i)
        out[i] = v.elements[i];
}

}  // namespace

bool cJBCommandParser::EvaluateBool(const char* expression) {
    // NaN compares unequal to zero, so it counts as true.
    return EvaluateScalar(mState->evaluator, expression).elements[0] != 0.0f;
}

float cJBCommandParser::EvaluateFloat(const char* expression) {
    return EvaluateScalar(mState->evaluator, expression).elements[0];
}

int32_t cJBCommandParser::EvaluateInt(const char* expression) {
    return JBRoundExpressionInt(EvaluateScalar(mState->evaluator, expression).elements[0]);
}

uint32_t cJBCommandParser::EvaluateUint(const char* expression) {
    return static_cast<uint32_t>(EvaluateInt(expression));
}

void cJBCommandParser::EvaluateVector2(float out[2], const char* expression, int minimumCount) {
    EvaluateVector(mState->evaluator, out, 2, expression, minimumCount);
}

void cJBCommandParser::EvaluateVector3(float out[3], const char* expression, int minimumCount) {
    EvaluateVector(mState->evaluator, out, 3, expression, minimumCount);
}

void cJBCommandParser::EvaluateVector4(float out[4], const char* expression, int minimumCount) {
    EvaluateVector(mState->evaluator, out, 4, expression, minimumCount);
}

void cJBCommandParser::EvaluateColorRGBA(float out[4], const char* expression) {
    cJBExpressionValue v = mState->evaluator.EvaluateExpression(expression ? expression : "");
    if (v.count != 3 && v.count != 4)
        throw cError("not a 3 or 4 element float expression");
    for (int i = 0; i < 3; ++i)
        out[i] = v.elements[i];
    out[3] = v.count == 4 ? v.elements[3] : 1.0f;
}

void cJBCommandParser::EvaluateColorARGB(float out[4], const char* expression) {
    float rgba[4];
    EvaluateColorRGBA(rgba, expression);
    out[0] = rgba[3];
    out[1] = rgba[0];
    out[2] = rgba[1];
    out[3] = rgba[2];
}

void cJBCommandParser::EvaluateColor(float out[3], const char* expression) {
    cJBExpressionValue v = mState->evaluator.EvaluateExpression(expression ? expression : "");
    if (v.count != 3 && v.count != 4)
        throw cError("not a 3 or 4 element float expression");
    for (int i = 0; i < 3; ++i)
        out[i] = v.elements[i];
}

// ---------------------------------------------------------------- queries

bool cJBCommandParser::IsInitialized() { return mState->initialized; }

bool cJBCommandParser::IsCaseSensitive() { return mState->caseSensitive; }

const char* cJBCommandParser::GetErrorMessage() { return mState->errorMessage.CStr(); }

int32_t cJBCommandParser::GetScriptVersion() { return mState->scriptVersion; }

const char* cJBCommandParser::GetSourceName() {
    if (mState->sourceName.empty() || mState->currentLine == 0)
        return nullptr;
    return mState->sourceName.c_str();
}

int32_t cJBCommandParser::GetCurrentLine() { return mState->currentLine; }

// ---------------------------------------------------------------- definitions

bool JBDefinitionNameLess(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return aLength < bLength;
    for (size_t i = aLength; i-- > 0;) {
        signed char x = static_cast<signed char>(a[i]);
        signed char y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

cJBScriptDefinition* JBFindDefinition(sJBCommandParserState& state, const char* name) {
    size_t length = std::strlen(name);
    auto it = std::lower_bound(state.definitions.begin(), state.definitions.end(), name,
                               [length](const cJBScriptDefinition* d, const char* n) {
                                   return JBDefinitionNameLess(d->name.data(), d->name.size(), n, length);
                               });
    if (it != state.definitions.end() && (*it)->name.size() == length &&
        std::memcmp((*it)->name.data(), name, length) == 0)
        return *it;
    return nullptr;
}

bool cJBCommandParser::HasDefinition(const char* name) { return name && JBFindDefinition(*mState, name); }

void cJBCommandParser::SetDefinitionTag(uint32_t tag) { mState->definitionTag = tag; }

uint32_t cJBCommandParser::GetDefinitionTag() { return mState->definitionTag; }

void cJBCommandParser::RemoveDefinitionsByTag(uint32_t tag) {
    std::vector<cJBScriptDefinition*> removed;
    auto& list = mState->definitions;
    auto keep = std::stable_partition(list.begin(), list.end(),
                                      [tag](const cJBScriptDefinition* d) { return d->tag != tag; });
    removed.assign(keep, list.end());
    list.erase(keep, list.end());
    for (cJBScriptDefinition* d : removed)
        d->Release();
}

// ---------------------------------------------------------------- the component

namespace {

cIJBUnknown* CreateCommandParser() {
    cJBCommandParser* parser = new cJBCommandParser;
    return static_cast<cIJBCommandParser*>(parser);
}

}  // namespace

void JBRegisterCommandParserClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cJBCommandParser, &CreateCommandParser);
}
