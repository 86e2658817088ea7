#pragma once
// Script-visible expression functions: an object with two parts, the
// evaluation part the expression evaluator calls and the registration part a
// command parser holds. The parser registers the evaluation part with its
// evaluator under the function's name.

#include <cstdint>

#include "commandparser/h/JBExpressionParser.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBCommandParser;

constexpr uint32_t kJBIID_cIJBParserFunction = 0xCC1D5DA0;

class cIJBParserFunction : public cIJBUnknown {
public:
    // Called once when the function is registered with a parser.
    virtual bool SetParser(cIJBCommandParser* parser, void* context) = 0;
    virtual cIJBExpressionFunction* GetEvaluationPart() = 0;
    // The name in expressions; must stay valid while registered.
    virtual const char* GetName() = 0;
    virtual const char* GetHelp(int level) = 0;

protected:
    ~cIJBParserFunction() = default;
};

// The base of script-visible functions; Evaluate and GetName are left to the
// function. Counted from 0 like commands: registration takes the first
// reference.
class cJBParserFunction : public cIJBExpressionFunction, public cIJBParserFunction, public cJBHeapObject {
public:
    cJBParserFunction() = default;
    cJBParserFunction(const cJBParserFunction&) = delete;
    cJBParserFunction& operator=(const cJBParserFunction&) = delete;

    // Answers 1 and kJBIID_cIJBParserFunction with the registration part.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count of 0 or 1 deletes the function and returns 0.
    uint32_t Release() override;
    // Keeps the parser and the owner context.
    bool SetParser(cIJBCommandParser* parser, void* context) override;
    cIJBExpressionFunction* GetEvaluationPart() override { return this; }
    const char* GetHelp(int level) override;
    virtual ~cJBParserFunction();

    cIJBCommandParser* GetParser() const { return mParser; }
    void* GetOwner() const { return mOwner; }

protected:
    uint32_t mRefCount = 0;
    void* mOwner = nullptr;                // not owned
    cIJBCommandParser* mParser = nullptr;  // not owned
};
