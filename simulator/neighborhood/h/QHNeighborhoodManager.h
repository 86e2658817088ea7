#pragma once
// The neighbourhood manager (class kQHCLSID_cQHNeighborhoodManager,
// interface cIQHNeighborhoodManager in
// simulator/behaviour/h/QHGlobalCallServices.h): the game's top-level state
// machine. Requests arrive as messages; the manager carries each one out as
// a chain of steps posted to its workers (QHNeighborhoodWorkers.h) and to
// itself, and tells the game what happens through notifications.

#include <cstdint>

class cIJBUnknown;

// Request and notification ids others post or listen to.
constexpr uint32_t kQHMsgRequestNeighborhood = 0xCBEA26D7;
constexpr uint32_t kQHMsgRequestLot = 0x2BEA2063;
constexpr uint32_t kQHMsgRequestLotPicked = 0x2F90CE2E;
constexpr uint32_t kQHMsgRequestChooser = 0xEBF16AAC;
constexpr uint32_t kQHMsgRequestQuit = 0x4BEB45BB;
constexpr uint32_t kQHMsgViewLock = 0xCD91ECE9;
constexpr uint32_t kQHMsgSaveLock = 0xED9217DE;
constexpr uint32_t kQHMsgEventRelay = 0xED6C1159;
constexpr uint32_t kQHEventWindowClose = 0xED016522;
constexpr uint32_t kQHMsgCreatingLotTemplateChanged = 0x0C61E46C;
constexpr uint32_t kQHMsgRememberLot = 0x6D338AF6;

// The exit code of a run that ended because a neighbourhood failed to load.
constexpr int32_t kQHExitLoadFailed = 1;

// A new manager with a count of 0.
cIJBUnknown* QHCreateNeighborhoodManager();

// Where Init gets its workers: by default through the component object by
// class id; a replacement (stub workers of a test or a fuzz harness) makes
// the worker of a class id with one reference for the caller, or null.
// Null restores the default.
class cIJBMessageTarget;
using QHNeighborhoodWorkerFactory = cIJBMessageTarget* (*)(uint32_t classId);
void QHSetNeighborhoodWorkerFactory(QHNeighborhoodWorkerFactory factory);

// Whether the name is the character-creation lot's ("BDK!" or "YABDK!",
// in any case).
bool QHIsCharacterCreationLotName(const char* name);
