#pragma once
// The command-language interpreter: a line-based script language of commands
// with arguments, variables with "$" substitution, namespaces, expressions,
// conditional blocks, block comments and macro definitions. Every command
// language of the game is a parser derived from cJBCommandParser that adds
// its own commands after the base Init.

#include <cstdint>
#include <memory>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBString;
class cXKOStream;
class cIJBCommand;
class cIJBParserFunction;
class cIJBMetaCommand;
class cJBCommandSet;
class cJBExpressionParser;
class cIJBPathSource;
class cJBCommandParser;
class cJBCOMDirector;

constexpr uint32_t kJBIID_cIJBCommandParser = 0x095035F4;
constexpr uint32_t kJBCLSID_cJBCommandParser = 0xEAAAD987;

// The tag of the parser's own context record: commands registered while no
// command context is set receive the address of this record and reach the
// parser that registered them through it.
constexpr uint32_t kJBParserContextTag = 0x8BA83ACB;
struct sJBParserContext {
    uint32_t tag = kJBParserContextTag;
    cJBCommandParser* parser = nullptr;
};

class cIJBCommandParser : public virtual cIJBUnknown {
public:
    // False when already initialised.
    virtual bool Init(bool caseSensitive) = 0;
    // False when not initialised.
    virtual bool Shutdown() = 0;
    virtual void SetVersionRange(int32_t minimum, int32_t maximum) = 0;
    // The context handed to commands registered from now on; null hands the
    // parser's own record.
    virtual void SetCommandContext(void* context) = 0;
    // Returns the command's SetParser result.
    virtual bool AddCommand(cIJBCommand* command) = 0;
    virtual bool RemoveCommand(const char* name) = 0;
    virtual bool RemoveCommandObject(cIJBCommand* command) = 0;
    virtual void AddFunction(cIJBParserFunction* function) = 0;
    virtual void Reset() = 0;
    virtual void Clear() = 0;
    virtual void ResetParseState() = 0;
    virtual void DerivedHook() = 0;
    virtual void ParseFile(const char* path, int flags) = 0;
    virtual void ParseFiles(const char* pattern, int flags) = 0;
    // The text is changed in place (line ends become NUL); length is unused.
    virtual void ParseText(char* text, int length, const char* sourceName) = 0;
    virtual void ExecuteLine(const char* line) = 0;
    virtual void PushBlock(cJBCommandSet* block) = 0;
    virtual void PushMetaBlock(cIJBMetaCommand* meta) = 0;
    virtual void PopMetaBlock() = 0;
    virtual void SetVariableExpanded(const char* name, const char* value) = 0;
    virtual void EnterNamespace(const char* name) = 0;
    virtual void LeaveNamespace() = 0;
    virtual void PurgeNamespace(const char* scopePath) = 0;
    virtual cJBExpressionParser& GetEvaluator() = 0;
    virtual void SetOutputStream(cXKOStream* stream) = 0;
    virtual void SetHandler(cIJBUnknown* handler) = 0;
    virtual void SetPathSource(cIJBPathSource* source) = 0;
    virtual const char* FindVariable(const char* name) = 0;
    virtual const char* GetNamespacePrefix() = 0;
    virtual void ExpandVariables(cIJBString& line, bool parenthesise) = 0;
    virtual bool EvaluateBool(const char* expression) = 0;
    virtual float EvaluateFloat(const char* expression) = 0;
    virtual int32_t EvaluateInt(const char* expression) = 0;
    virtual uint32_t EvaluateUint(const char* expression) = 0;
    virtual void EvaluateVector2(float out[2], const char* expression, int minimumCount) = 0;
    virtual void EvaluateVector3(float out[3], const char* expression, int minimumCount) = 0;
    virtual void EvaluateVector4(float out[4], const char* expression, int minimumCount) = 0;
    virtual void EvaluateColorRGBA(float out[4], const char* expression) = 0;
    virtual void EvaluateColorARGB(float out[4], const char* expression) = 0;
    virtual void EvaluateColor(float out[3], const char* expression) = 0;
    virtual int GetCommandCount() = 0;
    virtual cIJBCommand* GetCommandAt(int index) = 0;  // no reference added
    virtual bool IsInitialized() = 0;
    virtual bool IsCaseSensitive() = 0;
    virtual const char* GetErrorMessage() = 0;
    virtual int32_t GetScriptVersion() = 0;
    // Null unless a source name is set and a line is running.
    virtual const char* GetSourceName() = 0;
    virtual int32_t GetCurrentLine() = 0;
    virtual bool HasDefinition(const char* name) = 0;
    // Compared without ASCII case, whatever the parser's case flag.
    virtual bool HasCommand(const char* name) = 0;
    virtual cIJBPathSource* GetPathSource() = 0;  // no reference added

protected:
    ~cIJBCommandParser() = default;
};

struct sJBCommandParserState;

class cJBCommandParser : public virtual cIJBCommandParser, public cJBHeapObject {
public:
    cJBCommandParser();
    cJBCommandParser(const cJBCommandParser&) = delete;
    cJBCommandParser& operator=(const cJBCommandParser&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool Init(bool caseSensitive) override;
    bool Shutdown() override;
    void SetVersionRange(int32_t minimum, int32_t maximum) override;
    void SetCommandContext(void* context) override;
    bool AddCommand(cIJBCommand* command) override;
    bool RemoveCommand(const char* name) override;
    bool RemoveCommandObject(cIJBCommand* command) override;
    void AddFunction(cIJBParserFunction* function) override;
    void Reset() override;
    void Clear() override;
    void ResetParseState() override;
    void DerivedHook() override;
    void ParseFile(const char* path, int flags) override;
    void ParseFiles(const char* pattern, int flags) override;
    void ParseText(char* text, int length, const char* sourceName) override;
    void ExecuteLine(const char* line) override;
    void PushBlock(cJBCommandSet* block) override;
    void PushMetaBlock(cIJBMetaCommand* meta) override;
    void PopMetaBlock() override;
    void SetVariableExpanded(const char* name, const char* value) override;
    void EnterNamespace(const char* name) override;
    void LeaveNamespace() override;
    void PurgeNamespace(const char* scopePath) override;
    cJBExpressionParser& GetEvaluator() override;
    void SetOutputStream(cXKOStream* stream) override;
    void SetHandler(cIJBUnknown* handler) override;
    void SetPathSource(cIJBPathSource* source) override;
    const char* FindVariable(const char* name) override;
    const char* GetNamespacePrefix() override;
    void ExpandVariables(cIJBString& line, bool parenthesise) override;
    bool EvaluateBool(const char* expression) override;
    float EvaluateFloat(const char* expression) override;
    int32_t EvaluateInt(const char* expression) override;
    uint32_t EvaluateUint(const char* expression) override;
    void EvaluateVector2(float out[2], const char* expression, int minimumCount) override;
    void EvaluateVector3(float out[3], const char* expression, int minimumCount) override;
    void EvaluateVector4(float out[4], const char* expression, int minimumCount) override;
    void EvaluateColorRGBA(float out[4], const char* expression) override;
    void EvaluateColorARGB(float out[4], const char* expression) override;
    void EvaluateColor(float out[3], const char* expression) override;
    int GetCommandCount() override;
    cIJBCommand* GetCommandAt(int index) override;
    bool IsInitialized() override;
    bool IsCaseSensitive() override;
    const char* GetErrorMessage() override;
    int32_t GetScriptVersion() override;
    const char* GetSourceName() override;
    int32_t GetCurrentLine() override;
    bool HasDefinition(const char* name) override;
    bool HasCommand(const char* name) override;
    cIJBPathSource* GetPathSource() override;

    virtual ~cJBCommandParser();
    virtual void SetVariable(const char* name, const char* value);
    virtual void SetDefinitionTag(uint32_t tag);
    virtual uint32_t GetDefinitionTag();
    virtual void RemoveDefinitionsByTag(uint32_t tag);

    // Open blocks shadow the parser's own table; null when unknown.
    cIJBCommand* FindCommand(const char* name, uint32_t length);
    // Appends the line without blanks and comments to out; true when out is
    // not empty afterwards.
    bool PreprocessLine(const char* line, cIJBString& out);
    // Replaces "&name" references by the values of the running definition.
    void SubstituteParameters(cIJBString& line);

    // Where traces and the output commands write; never null after Init.
    cXKOStream* GetOutputStream();
    // The record that commands registered without a context receive.
    sJBParserContext* GetOwnContext() { return &mOwnContext; }
    // Writes a text to the output stream (nothing when there is none).
    void Write(const char* text);

    // Internal state, for the built-in commands of this library.
    sJBCommandParserState& State() { return *mState; }

    // The parser of a context record that carries the parser tag, else null.
    static cJBCommandParser* FromContext(const void* context);

    // Evaluations that fail with a cError when the value lies outside
    // [minimum, maximum].
    static float EvaluateFloatInRange(cIJBCommandParser* parser, const char* text, float minimum, float maximum);
    static int32_t EvaluateIntInRange(cIJBCommandParser* parser, const char* text, int32_t minimum,
                                      int32_t maximum);
    static void EvaluateVector3InRange(cIJBCommandParser* parser, float* out3, const char* text, float minimum,
                                       float maximum);

private:
    sJBParserContext mOwnContext;
    uint32_t mRefCount = 0;
    std::unique_ptr<sJBCommandParserState> mState;
};

// Registers the parser's factory under kJBCLSID_cJBCommandParser with a
// director; the factory hands out a new parser's base interface.
void JBRegisterCommandParserClass(cJBCOMDirector& director);
