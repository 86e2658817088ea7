#pragma once
// The neighbourhood manager's stepped workers: each is a counted message
// receiver that owns a request message and a step message. A request stores
// what it asks, resets the worker's state counter and delivers the step
// message; each delivery of the step message runs exactly one state, so the
// message pump, the loading screen and every other service keep running
// between steps. When the run ends the worker answers with the reply the
// request carried (data2 = 1 for success).
//
// The workers are created through the component object by class id (each
// worker's class id is its request message id) and answer QueryInterface
// for 1 and cIJBMessageTarget only; their table goes on after DoMessage with
// the deleting destructor, Subscribe and Unsubscribe (cIQHSteppedWorker),
// which the manager calls through QHStartWorker and QHStopWorker.

#include <cstdint>

#include "framework/kernel/h/JBMessage.h"

class cIJBString;
class cJBCOMDirector;

// ---------------------------------------------------------------- messages

// The start-up loader: start (data1 flags, data2 the type of its answer,
// string slot the neighbourhood name), "scripts may run" and its step.
constexpr uint32_t kQHMsgStartupRequest = 0x0CB097E6;
constexpr uint32_t kQHMsgScriptsAllowed = 0x4CE93D2D;
constexpr uint32_t kQHMsgStartupStep = 0xCCB098AC;
// The neighbourhood package loader: request (data1 flags, data2 mode, the
// descriptor in the interface slot, data4 the reply) and its step.
constexpr uint32_t kQHMsgPackageLoaderRequest = 0x8D0D022A;
constexpr uint32_t kQHMsgPackageLoaderStep = 0x8D0D0923;
// The view-transition worker: request (data1 mode, the descriptor in the
// interface slot, data4 the reply) and its step.
constexpr uint32_t kQHMsgViewTransition = 0x8D0D021C;
constexpr uint32_t kQHMsgViewTransitionStep = 0xAD0D0943;
// The lot loader: request (data1 flags, data2, data3, the lot descriptor in
// the interface slot, data4 the reply).
constexpr uint32_t kQHMsgLotLoaderRequest = 0x8CA4EE32;
// The lot save worker: request (data1 flags, data2 the notification, the
// message to post when done in the interface slot).
constexpr uint32_t kQHMsgLotSaveRequest = 0xACFD5984;

// A step or an answer held for the loading screen: data1 1 for an answer,
// the carried message in the interface slot. Sent at once.
constexpr uint32_t kQHMsgLoadingScreenRelay = 0x6DA2A629;
// Sent by the start-up loader when the loading screen may come up; the
// screen answers with kQHMsgScriptsAllowed once it shows.
constexpr uint32_t kQHMsgLoadingScreenUp = 0x6CA3D06E;

// Start-up phase notifications, in the order the loader sends them.
constexpr uint32_t kQHMsgStartupDisplayReady = 200;
constexpr uint32_t kQHMsgStartupContentOpen = 0xCDE2CC2D;
constexpr uint32_t kQHMsgStartupPhase211 = 211;
constexpr uint32_t kQHMsgStartupPhase207 = 207;
constexpr uint32_t kQHMsgStartupPhase202 = 202;
constexpr uint32_t kQHMsgStartupPhase212 = 212;
constexpr uint32_t kQHMsgStartupPhase209 = 209;
constexpr uint32_t kQHMsgStartupPhase205 = 205;  // posted
constexpr uint32_t kQHMsgStartupPhase216 = 216;
// The package loader's "neighbourhood about to load" (the name attached).
constexpr uint32_t kQHMsgNeighborhoodLoading = 197;

// Request flags the workers read.
constexpr uint32_t kQHRequestNameFallback = 0x40;  // the start-up name was empty
constexpr uint32_t kQHRequestInstallOnly = 0x8000;

// Package loader modes (data2): the neighbourhood itself, its persons.
constexpr uint32_t kQHLoadNeighborhoodItself = 1;
constexpr uint32_t kQHLoadNeighborhoodPersons = 2;
// View-transition modes (data1): prepare the neighbourhood view, save every
// record whatever its change flag.
constexpr uint32_t kQHViewPrepare = 1;
constexpr uint32_t kQHViewKeepAll = 2;

// ---------------------------------------------------------------- classes

constexpr uint32_t kQHCLSID_cQHStartupLoader = kQHMsgStartupRequest;
constexpr uint32_t kQHCLSID_cQHNeighborhoodPackageLoader = kQHMsgPackageLoaderRequest;
constexpr uint32_t kQHCLSID_cQHViewTransitionWorker = kQHMsgViewTransition;
constexpr uint32_t kQHCLSID_cQHLotLoader = kQHMsgLotLoaderRequest;
constexpr uint32_t kQHCLSID_cQHLotSaveWorker = kQHMsgLotSaveRequest;

// The worker's table after the message target's slots.
class cIQHSteppedWorker : public cIJBMessageTarget {
public:
    virtual ~cIQHSteppedWorker() = default;
    // Subscribe the worker to its message ids (and back); both true.
    virtual bool Subscribe() = 0;
    virtual bool Unsubscribe() = 0;
};

// A worker's target as QueryInterface gave it (a cIQHSteppedWorker); false
// for null.
bool QHStartWorker(cIJBMessageTarget* worker);
bool QHStopWorker(cIJBMessageTarget* worker);

// New workers with a count of 0, and their registration.
cIJBUnknown* QHCreateStartupLoader();
cIJBUnknown* QHCreateNeighborhoodPackageLoader();
cIJBUnknown* QHCreateViewTransitionWorker();
void QHRegisterNeighborhoodWorkers(cJBCOMDirector& director);

// ---------------------------------------------------------------- delivery

// How every worker delivers its next step or its answer: posted at the back
// of the queue; while the neighbourhood manager holds the window close
// (GetIgnoreWindowClose, a loading screen is up) wrapped in
// kQHMsgLoadingScreenRelay (data1 = isAnswer) and sent at once, so that the
// screen delivers it when its display has advanced.
void QHDeliverWorkerMessage(cIJBMessage* message, bool isAnswer);

// The reply a request carries in its owning data4 word
// (cIJBMessage::SetData4Owned), with a reference for the caller; null when
// the word is missing, is a plain word or holds no message.
cIJBMessage* QHTakeReply(cIJBMessage* request);

// ---------------------------------------------------------------- start-up choice

// The neighbourhood to open first: the requested name, else the property
// "lastLoadedNeighborhood", else "startingNeighborhood". With flags,
// kQHRequestNameFallback is set when the choice is empty and cleared
// otherwise.
void QHChooseStartingNeighborhood(const char* requested, cIJBString& chosen, uint32_t* flags);

// ---------------------------------------------------------------- segments

// The package segments of a neighbourhood (its own and its dependents') and
// of a lot, either may be null. Saves keep the last committed state of
// every package: the segments are attached for editing (Add), and their
// records reach the files only through the commit (Save, one package after
// the other); Remove detaches them with their uncommitted edits dropped.
bool QHAddNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot);
bool QHSaveNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot);
bool QHRemoveNeighborhoodSegments(cIJBUnknown* neighborhood, cIJBUnknown* lot);
