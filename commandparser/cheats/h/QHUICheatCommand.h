#pragma once
// The common class of the cheats that act on the game from outside the
// simulation (the user interface's cheats, the console's own cheats and
// vsync): a command with one help text for every level that evaluates its
// arguments with the parser it was registered with.

#include <cstdint>

#include "commandparser/h/JBCommand.h"
#include "framework/system/h/JBMemory.h"

class cQHUICheatCommand : public cIJBCommand, public cJBHeapObject {
public:
    // Both texts are kept as pointers: literals or texts that outlive the
    // command. A null help means none.
    cQHUICheatCommand(const char* name, const char* help);
    cQHUICheatCommand(const cQHUICheatCommand&) = delete;
    cQHUICheatCommand& operator=(const cQHUICheatCommand&) = delete;

    // Answers 1 and kJBIID_cIJBCommand.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count of 0 or 1 destroys the command.
    uint32_t Release() override;
    // Keeps the parser; the context is ignored.
    bool SetParser(cIJBCommandParser* parser, void* context) override;
    const char* GetName() override;
    // GetHelpText for every level.
    const char* GetHelp(int level) override;
    bool WantsSwitchCheck() override;  // false
    int32_t GetConditionalShift() override;  // 0
    virtual ~cQHUICheatCommand();
    virtual const char* GetHelpText();
    virtual cIJBCommandParser* GetParser();

protected:
    cIJBCommandParser* mParser = nullptr;  // not owned
    uint32_t mRefCount = 0;

private:
    const char* mName;
    const char* mHelp;
};
