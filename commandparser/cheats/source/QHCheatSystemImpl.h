#pragma once
// The cheat manager's class: a command parser, a system service and the
// cheat-manager interface in one object with one reference count. Private to
// the library; tools that need to bound its work (the fuzz harness) derive
// from it.

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/kernel/h/JBSystemService.h"

// The parser reaches the base interface virtually and the other two faces
// directly, so a plain conversion to it is ambiguous on purpose: every
// conversion names the face it goes through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"
class cQHCheatSystem : public cJBCommandParser, public cJBSystemService, public cIQHCheatSystem {
public:
    cQHCheatSystem();

    // One count for every face; the parser's own interface id is not
    // answered (GetCommandParser hands it out).
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // The service's Init initialises the parser without letter case; the
    // parser's Init(bool) stays as it is.
    using cJBCommandParser::Init;
    bool Init() override;
    // Serves both the service and the parser: the parser drops every
    // command, cheats included.
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    // Every line, typed or read from a script, loses the underscores of its
    // command word before it runs.
    void ExecuteLine(const char* line) override;

    cIJBCommandParser* GetCommandParser() override;
    bool AddCheat(cIJBCommand* command) override;
    bool RemoveCheat(const char* name) override;
    bool RemoveCheatObject(cIJBCommand* command) override;
    bool ExecuteCheat(const char* line) override;
    bool GetCheatNames(const char* prefix, QHCheatNameList* names) override;

protected:
    ~cQHCheatSystem() override;
};
#pragma GCC diagnostic pop
