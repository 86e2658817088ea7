#pragma once
// Command sets: a group of commands with a table of its own. A set is
// attached to a parser and either registered with it or opened as a block
// (PushBlock), which makes its commands visible until the matching "end".

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "commandparser/h/JBCommand.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

constexpr uint32_t kJBIID_cIJBCommandSet = 0xCADA39CD;

class cIJBCommandSet : public cIJBCommand {
public:
    // Called by "end" when the set is popped from the block stack.
    virtual void EndBlock() = 0;
    // Registers a command in the set's own table; returns the command's
    // SetParser result.
    virtual bool AddCommand(cIJBCommand* command) = 0;
    // The command of that name in the set's table, or null (no reference
    // added).
    virtual cIJBCommand* FindCommand(const char* name, uint32_t length) = 0;

protected:
    virtual ~cIJBCommandSet() = default;
};

// The base of command sets. Execute and GetName are left to a set that is
// itself a command (like "namespace"). A concrete set overrides Attach: it
// calls this one, then creates its commands and adds them with AddCommand.
class cJBCommandSet : public cIJBCommandSet, public cJBHeapObject {
public:
    // Names of this length or longer are never found in a set that folds
    // case: lookups fold into a fixed buffer of this size.
    static constexpr uint32_t kMaxFoldedLookup = 128;

    cJBCommandSet() = default;
    cJBCommandSet(const cJBCommandSet&) = delete;
    cJBCommandSet& operator=(const cJBCommandSet&) = delete;

    // Answers 1, kJBIID_cIJBCommand and kJBIID_cIJBCommandSet.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count of 0 or 1 deletes the set and returns 0.
    uint32_t Release() override;
    // Attach under the command interface's name.
    bool SetParser(cIJBCommandParser* parser, void* context) final { return Attach(parser, context); }
    const char* GetHelp(int level) override;
    bool WantsSwitchCheck() override;
    int32_t GetConditionalShift() override;
    void EndBlock() override;
    bool AddCommand(cIJBCommand* command) override;
    cIJBCommand* FindCommand(const char* name, uint32_t length) override;
    ~cJBCommandSet() override;

    // Stores the parser and the context handed to the set's commands, and
    // takes the parser's case rule. Always true in the base.
    virtual bool Attach(cIJBCommandParser* parser, void* context);

    cIJBCommandParser* GetParser() const { return mParser; }
    void* GetContext() const { return mContext; }
    bool IsCaseSensitive() const { return mCaseSensitive; }
    // Number of names in the set's table.
    uint32_t GetCommandCount() const { return static_cast<uint32_t>(mCommands.size()); }

protected:
    using Name = std::basic_string<char, std::char_traits<char>, JBAllocator<char>>;
    using Entry = std::pair<const Name, cJBRefPtr<cIJBCommand>>;
    // Ordered by name so listings of a set are stable from run to run.
    using Table = std::map<Name, cJBRefPtr<cIJBCommand>, std::less<>, JBAllocator<Entry>>;

    cIJBCommandParser* mParser = nullptr;  // not owned
    uint32_t mRefCount = 0;
    void* mContext = nullptr;              // not owned
    Table mCommands;
    bool mCaseSensitive = false;
};
