#pragma once
// The simulator's console cheats: money and family funds, the clock, the
// social and menu debug switches, the persons' motives and aspiration lock,
// the check-tree trace and the lot-state dump. The simulator system service
// registers them with the cheat manager when it starts (the testing ones
// only while "testingCheatsEnabled" is on) and removes them when it stops.
// Every cheat looks up what it changes when it runs, so a cheat manager that
// outlives the simulator never reaches a dead one.
//
// A cheat whose component is missing does nothing. A missing or malformed
// argument changes nothing either, and fails the cheat line with a text
// that says what was expected (the cheat manager logs it).

#include <cstdint>

class cIJBString;

// The money cheats send kQHMsgCheatUsed (QHFamilyDirectory.h) with their
// name in the string slot. Funds they set stay within this limit.
constexpr int32_t kQHCheatFundsLimit = 9999999;
// The object whose tree "PlumbBobToggle" runs.
constexpr uint32_t kQHPlumbBobGuid = 0xF37E5AE0;
// The application property "addNeighborToFamilyCheat" sets.
constexpr const char* kQHAddNeighborToFamilyProperty = "bAddNeighborToFamilyCheat";
// The application property "AgeKynsCheat" sets: persons' menus offer the
// age debug entries while it is true.
constexpr const char* kQHAgeKynsCheatProperty = "bAgeKynsCheat";

// One cheat of the table: its name, whether it is a testing cheat, and its
// help text (null: none is shown).
struct sQHSimulatorCheatInfo {
    const char* name;
    bool testing;
    const char* help;
};
// The number of rows and row i (null out of range), in registration order.
int32_t QHSimulatorCheatCount();
const sQHSimulatorCheatInfo* QHSimulatorCheatAt(int32_t index);

// Registers the cheats with the cheat manager; the number registered (0
// without a manager).
int32_t QHRegisterSimulatorCheats();
// Removes every cheat of the table from the cheat manager.
void QHUnregisterSimulatorCheats();

// Writes the lot-state dump ("LotState_<neighbourhood>_t<tick>.txt" in the
// logs folder, replacing an older one); path receives the file's path. False
// when there is no logs folder or the file could not be written.
bool QHWriteLotStateDump(cIJBString* path);
