#pragma once
// The window operations that framework code calls. The window library proper
// lives above the framework; these interfaces are the part of it that the
// framework may name, so that message helpers, window procedures and window
// scripts can talk to any window without linking upward. Operations are
// declared in the window library's slot order; those the framework never
// calls are left out.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

struct cJBWinMessage;
class cIJBVariant;
class cIJBWin;
class cIJBWinManager;
class cIJBWinProc;

constexpr uint32_t kJBIID_cIJBWinGen = 0x5386D516;

// Window flag that stops a bubbled click at this window.
constexpr uint32_t kJBWinFlagStopBubble = 0x1000;

class cIJBWin : public cIJBUnknown {
public:
    // Offers the record to the attached procedures, then handles it; true
    // when handled.
    virtual bool DoMessage(const cJBWinMessage& record) = 0;
    // No reference for the caller; null for a window not registered.
    virtual cIJBWinManager* GetWinManager() = 0;
    virtual cIJBWin* GetParent() = 0;  // no reference added
    // Has the window manager destroy the child.
    virtual void DestroyChild(cIJBWin* child) = 0;
    // The direct child with that id, asked for iid.
    virtual bool GetChildAs(uint32_t id, uint32_t iid, void** out) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    // Adds the window's screen position to the point.
    virtual void ClientToScreen(int32_t& x, int32_t& y) = 0;
    virtual uint32_t GetID() = 0;
    // True when any bit of mask is set.
    virtual bool IsFlagSet(uint32_t mask) = 0;
    virtual void SetFlag(uint32_t bits, bool on) = 0;
    // False when the window has no property under id; else out holds a
    // reference.
    virtual bool GetProperty(uint32_t id, cIJBVariant** out) = 0;
    // Replaces the value under id; a null value only removes it.
    virtual bool SetProperty(uint32_t id, cIJBVariant* value) = 0;

protected:
    ~cIJBWin() = default;
};

class cIJBWinManager : public cIJBUnknown {
public:
    virtual cIJBWin* GetMainWindow() = 0;  // the root window or null; no reference
    // Queues the pair; the manager delivers it later to the window's
    // DoMessage while the window is still registered.
    virtual bool PostMessage(cIJBWin* window, const cJBWinMessage& record) = 0;

protected:
    ~cIJBWinManager() = default;
};

// The generic window's extra operations.
class cIJBWinGen : public cIJBUnknown {
public:
    virtual cIJBWin* GetWindow() = 0;  // no reference added
    virtual bool SetOption(uint32_t bits, bool on) = 0;
    virtual bool SetOwnerProc(cIJBWinProc* proc) = 0;
    // Keeps object (with a reference) under id in place of what was there.
    virtual void SetNamedObject(uint32_t id, cIJBUnknown* object) = 0;
    virtual bool SetByteParams(uint8_t a, uint8_t b) = 0;

protected:
    ~cIJBWinGen() = default;
};
