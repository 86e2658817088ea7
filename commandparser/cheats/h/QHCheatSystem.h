#pragma once
// The cheat manager: the one command parser of the running game in which
// cheats live. It is also a system service, so any component finds it by
// service id to add or remove its cheats, run a typed cheat line or run a
// cheat script through its parser. Cheats are ordinary command objects; the
// command word of a cheat line may be written with underscores and in any
// letter case (move_OBJECTS runs moveObjects).

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBCommand;
class cIJBCommandParser;
class cIJBSystemService;
class cJBCOMDirector;

constexpr uint32_t kJBIID_cIQHCheatSystem = 0x4A490E00;
constexpr uint32_t kJBCLSID_cQHCheatSystem = 0x2A490DDA;
// The service id is kJBSID_CheatManager (JBSystemService.h).
constexpr int32_t kQHCheatSystemPriority = 4000000;

// The group failing cheat lines and the cheat listings are logged under.
constexpr const char* kQHCheatLogGroup = "QHCheatSystem";

// Names handed out by GetCheatNames: the commands' own name texts, valid
// while the commands stay registered.
using QHCheatNameList = std::vector<const char*>;

class cIQHCheatSystem : public cIJBUnknown {
public:
    // The manager's own parser; no reference is added.
    virtual cIJBCommandParser* GetCommandParser() = 0;
    // Registers the command under its case-folded name (a same-named one
    // loses its table entry but stays listed); returns the command's
    // SetParser answer.
    virtual bool AddCheat(cIJBCommand* command) = 0;
    // True when a command of that name was registered and is removed.
    virtual bool RemoveCheat(const char* name) = 0;
    // RemoveCheat with the command's own name.
    virtual bool RemoveCheatObject(cIJBCommand* command) = 0;
    // Runs one line; a failure is logged and answered false.
    virtual bool ExecuteCheat(const char* line) = 0;
    // Appends, in registration order, the names of the visible commands
    // that begin with prefix (no letter case; empty matches all). False only
    // without a list.
    virtual bool GetCheatNames(const char* prefix, QHCheatNameList* names) = 0;

protected:
    ~cIQHCheatSystem() = default;
};

// Registers the manager's factory (a new manager, count 0) under
// kJBCLSID_cQHCheatSystem with a director.
void JBRegisterCheatSystemClass(cJBCOMDirector& director);
// A new manager's service face with one reference for the caller.
cIJBSystemService* QHCreateCheatSystem();

// Holds one reference to the registered cheat manager for its lifetime;
// null when there is none.
class AcquireCheatSystem {
public:
    AcquireCheatSystem();
    ~AcquireCheatSystem();
    AcquireCheatSystem(const AcquireCheatSystem&) = delete;
    AcquireCheatSystem& operator=(const AcquireCheatSystem&) = delete;

    cIQHCheatSystem* Get() const { return mCheats; }
    cIQHCheatSystem* operator->() const { return mCheats; }
    explicit operator bool() const { return mCheats != nullptr; }

private:
    cIQHCheatSystem* mCheats = nullptr;
};

// Whether the application property "testingCheatsEnabled" exists and is
// true right now.
bool QHTestingCheatsEnabled();

// Adds the command to the registered manager. Without a manager the command
// is not kept: a command nobody else holds is destroyed. True when added.
bool RegisterCheat(cIJBCommand* command);
// The same, but only while the application property "testingCheatsEnabled"
// exists and is true at this moment; otherwise the command is dropped as
// above. Changing the property later adds or removes nothing.
bool RegisterTestingCheat(cIJBCommand* command);
// Removes the named cheat under the same test.
bool UnregisterTestingCheat(const char* name);

// The scripts' load hooks: when the cheat manager's parser has the
// definition "onNeighborhoodLoaded" (or "onLotLoaded"), it is created as one
// cheat line (the lot's id as its argument). False when the line failed;
// true when it ran or there was nothing to run.
bool RunNeighborhoodLoadedCheatHook();
bool RunLotLoadedCheatHook(int32_t lotId);

// The common cheats and the start-up cheat scripts belong to the application,
// above this library; the application installs how they are set up, and the
// neighbourhood manager's start-up runs it once. Nothing runs while none is
// installed.
using QHCheatSetupHook = void (*)();
void SetCheatSetupHook(QHCheatSetupHook hook);
// True when a hook was installed and ran.
bool RunCheatSetupHook();
