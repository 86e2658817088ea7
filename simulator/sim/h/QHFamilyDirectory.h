#pragma once
// The family directory of the loaded neighbourhood (interface
// cIQHFamilyDirectory in persist/game/h/QHNeighbourhoodObjects.h). It also
// answers the exchange participant interface and receives five messages:
// cheat recording on and off, the cheat-used message, removal of empty
// families and the removal of a lot.

#include <cstdint>

#include "persist/game/h/QHNeighborhood.h"  // the family and lot removal messages

class cIJBUnknown;
class cJBCOMDirector;

// Messages the directory sends or receives.
constexpr uint32_t kQHMsgFamilyMembersChanged = 148;
constexpr uint32_t kQHMsgFamilyCreated = 165;
constexpr uint32_t kQHMsgCheatRecordingOn = 178;
constexpr uint32_t kQHMsgCheatRecordingOff = 181;
constexpr uint32_t kQHMsgRemoveEmptyFamilies = 182;
constexpr uint32_t kQHMsgCheatUsed = 0xCDED7B51;

// The most cheat names a snapshot keeps.
constexpr int32_t kQHRecordedCheatLimit = 25;

// A new directory with no reference yet.
cIJBUnknown* QHCreateFamilyDirectory();
