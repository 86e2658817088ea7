#pragma once
// What the simulator asks of the user interface to show the dialogs that
// objects raise, one at a time: the main toolbar's blocking state, the
// window manager's modal state and the dialog requests themselves. The user
// interface library implements them; headless runs have none of them.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/behaviour/h/QHMainToolbar.h"

class cQHTreeStackFrame;


// Whether the window manager runs a modal window now.
class cIQHModalQuery {
public:
    virtual bool IsModalActive() = 0;

protected:
    ~cIQHModalQuery() = default;
};
// Null: no window manager, so no dialog is shown.
void QHSetModalQuery(cIQHModalQuery* query);
cIQHModalQuery* QHGetModalQuery();

// A dialog request (the dialog window procedure's contract).
constexpr uint32_t kJBIID_cIQHWinProcDialog = 0x0797EA13;
// The class the object module creates for a queued dialog.
constexpr uint32_t kQHCLSID_cQHDialogRequest = 0x3798E2DB;

// States of a request.
constexpr uint32_t kQHDialogReady = 0;
constexpr uint32_t kQHDialogRunning = 1;
constexpr uint32_t kQHDialogAccepted = 2;
constexpr uint32_t kQHDialogCancelled = 4;
constexpr uint32_t kQHDialogClosed = 5;

class cIQHWinProcDialog : public cIJBUnknown {
public:
    virtual void ReservedHookA(JBWord argument) = 0;
    virtual void ReservedHookB(JBWord argument) = 0;
    // Keeps the caller's frame; the state becomes ready.
    virtual void Init(cQHTreeStackFrame* frame) = 0;
    virtual void Setup(cQHTreeStackFrame* frame, const uint8_t* operands) = 0;
    virtual uint32_t GetState() = 0;
    // Shows the dialog modally; true when it ran.
    virtual bool RunModal() = 0;
    // Cancels the dialog's window, then closed.
    virtual void Close() = 0;
    // Closed, without touching the window.
    virtual void MarkClosed() = 0;

protected:
    ~cIQHWinProcDialog() = default;
};

// Our own interface of the queued request class: what it shows.
constexpr uint32_t kJBIID_cIQHQueuedDialog = 0x4F626A51;

class cIQHQueuedDialog : public cIJBUnknown {
public:
    virtual void SetRequest(int32_t kind, cIJBUnknown* data) = 0;

protected:
    ~cIQHQueuedDialog() = default;
};
