#pragma once
// Small real objects under the ids of subsystems that are not part of the
// program yet. Each answers as its subsystem does when it has nothing
// loaded, so the start, the run and the shut-down go their whole way; the
// subsystem replaces it when it arrives.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"

class cIJBString;
class cIJBSystemService;

// ---------------------------------------------------------------- game-state controller

// The manager's class id and states come with its interface
// (QHGlobalCallServices.h).

// The quit request; its first data word carries the quit flags.
constexpr uint32_t kQHMsgQuitRequest = 0x4BEB45BB;
// Start request flag: quit where the neighbourhood chooser would be entered.
constexpr uint32_t kQHRequestQuitAtChooser = 0x8000;

// The class factory (a new controller, count 0). Until neighbourhoods exist
// the controller never leaves the start-up state: it answers "nothing
// loaded" to every query, and once initialised it ends the run (the
// framework's Quit with 0) on any quit request and on a start request that
// carries kQHRequestQuitAtChooser. Any other start request brings it to the
// chooser state, where it waits; the first such request also runs the cheat
// setup hook (RunCheatSetupHook), as the neighbourhood manager's start-up
// will.
cIJBUnknown* QHNewGameStateController();

// ---------------------------------------------------------------- services

constexpr uint32_t kQHSID_DialupService = 0x654383C9;
constexpr uint32_t kQHSID_SSLManager = 0x2C805C54;
constexpr int32_t kQHNetServicePriority = 0;
constexpr int32_t kQHWorldDatabasePriority = -1000001;
constexpr int32_t kQHUIServicesPriority = 4000000;

// Each a new service with one reference for the caller. They answer only the
// system-service interface, so the accessors of their subsystems find
// nothing and their callers pass over them.
cIJBSystemService* QHCreateWorldDatabase();  // kJBSID_WorldDatabase, no content
cIJBSystemService* QHCreateDialupService();  // dial-up is never installed
cIJBSystemService* QHCreateSSLManager();
cIJBSystemService* QHCreateUIServices();     // kJBSID_UIServices, with the headless loading screen

// ---------------------------------------------------------------- audio

constexpr uint32_t kQHDirectorID_Audio = 0x9C45C57E;
// The audio director (GetAudioCOMDirector) finds no sound hardware: its
// OnStart logs "No sound hardware is present.\n" under "QHAudio" and answers
// false, and the start goes on without sound.
