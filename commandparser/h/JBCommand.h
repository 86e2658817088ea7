#pragma once
// Command objects: everything a command parser can run. A command is a small
// counted object with a name, help texts and an Execute operation; a parser
// (or a command set) registers it and calls it with the argument list of the
// line. Meta commands (conditional and recording blocks) also filter the
// lines that follow them while they are open.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBCommandParser;
class cJBArgumentList;
class cXKString;

constexpr uint32_t kJBIID_cIJBCommand = 0xAADA39C7;
constexpr uint32_t kJBIID_cIJBMetaCommand = 0xCAE872F1;

// A context tells a command who owns it: the address of a record whose first
// 32-bit word is a tag naming the kind of owner, the owner's data after it.
// A parser hands its own record (kJBParserContextTag, JBCommandParser.h) to
// every command registered while no other context is set, so the built-in
// commands reach their parser; a command language with state of its own sets
// a record with its own tag after Init, so only its commands receive it.
// The tag of a context record; 0 for a null one.
inline uint32_t JBCommandContextTag(const void* context) {
    return context ? *static_cast<const uint32_t*>(context) : 0;
}

class cIJBCommand : public cIJBUnknown {
public:
    // Called once when the command is registered with a parser or a set.
    virtual bool SetParser(cIJBCommandParser* parser, void* context) = 0;
    // Token 0 of the list is the command word as written. Failures are thrown
    // (nJBCommandParser::cError or another framework exception).
    virtual void Execute(cJBArgumentList& args) = 0;
    // The word the command is registered under. The text must stay valid and
    // unchanged while the command is registered.
    virtual const char* GetName() = 0;
    // Level 0 the brief help, level 1 the full help; null when there is none.
    // A brief help beginning with '*' hides the command from help listings.
    virtual const char* GetHelp(int level) = 0;
    // True asks the parser to fail the line when a switch was left unread.
    virtual bool WantsSwitchCheck() = 0;
    // How the line moves the conditional level: 0 for ordinary commands, -1
    // for elseif and else, minus the pop count for endif.
    virtual int32_t GetConditionalShift() = 0;

protected:
    ~cIJBCommand() = default;
};

// The base of plain commands. Counted from 0: registration takes the first
// reference, so a creator that keeps no pointer simply hands the object over.
class cJBParserCommand : public cIJBCommand, public cJBHeapObject {
public:
    cJBParserCommand() = default;
    cJBParserCommand(const cJBParserCommand&) = delete;
    cJBParserCommand& operator=(const cJBParserCommand&) = delete;

    // Answers 1 and kJBIID_cIJBCommand.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count of 0 or 1 deletes the command and returns 0.
    uint32_t Release() override;
    // Stores the parser only; commands that work on their owner override it
    // and also keep the context (StoreOwner).
    bool SetParser(cIJBCommandParser* parser, void* context) override;
    const char* GetHelp(int level) override;
    bool WantsSwitchCheck() override;
    int32_t GetConditionalShift() override;
    virtual ~cJBParserCommand();

    cIJBCommandParser* GetParser() const { return mParser; }
    void* GetOwner() const { return mOwner; }

protected:
    void StoreOwner(void* context) { mOwner = context; }

    cIJBCommandParser* mParser = nullptr;  // not owned
    uint32_t mRefCount = 0;
    void* mOwner = nullptr;   // not owned
};

class cIJBMetaCommand : public cIJBCommand {
public:
    // Opens the block: pushes the command on its parser's meta-block stack.
    virtual void BeginMetaBlock() = 0;
    // Called for every non-empty prepared line while this command is the top
    // of the meta-block stack; active is the state of the innermost
    // conditional. True lets the line run, false consumes it.
    virtual bool FilterLine(cXKString& line, bool active) = 0;

protected:
    virtual ~cIJBMetaCommand() = default;
};

// The base of meta commands (if, define). BeginMetaBlock and FilterLine are
// left to the command; SetParser keeps both the parser and the owner so that
// the block can push itself on its parser.
class cJBMetaCommand : public cIJBMetaCommand, public cJBHeapObject {
public:
    cJBMetaCommand() = default;
    cJBMetaCommand(const cJBMetaCommand&) = delete;
    cJBMetaCommand& operator=(const cJBMetaCommand&) = delete;

    // Answers 1, kJBIID_cIJBCommand and kJBIID_cIJBMetaCommand.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool SetParser(cIJBCommandParser* parser, void* context) override;
    const char* GetHelp(int level) override;
    bool WantsSwitchCheck() override;
    int32_t GetConditionalShift() override;
    ~cJBMetaCommand() override;

    cIJBCommandParser* GetParser() const { return mParser; }
    void* GetOwner() const { return mOwner; }

protected:
    uint32_t mRefCount = 0;
    void* mOwner = nullptr;   // not owned
    cIJBCommandParser* mParser = nullptr;  // not owned
};
