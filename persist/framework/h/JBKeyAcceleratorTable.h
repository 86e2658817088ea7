#pragma once
// The window library's key accelerator table as the resource database sees
// it: the table a keyboard-accelerator resource hands its bindings to. The
// window library implements it; the operations keep the table's own order.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

struct cJBWinMessage;

constexpr uint32_t kJBCLSID_cJBKeyAcceleratorTable = 0x42E967BE;
constexpr uint32_t kJBIID_cIJBKeyAcceleratorTable = 0xE2C1B3C4;

// Key codes: the virtual key in bits 0-15, shift 0x10000, control 0x20000,
// alt 0x40000, and 0x10000000 for a binding that fires when the key goes up.
constexpr uint32_t kJBKeyShift = 0x10000;
constexpr uint32_t kJBKeyControl = 0x20000;
constexpr uint32_t kJBKeyAlt = 0x40000;
constexpr uint32_t kJBKeyRelease = 0x10000000;

class cIJBKeyAcceleratorTable : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // The message record is four 32-bit words, the first the message id. A
    // key code that is bound already keeps its binding.
    virtual bool AddBinding(uint32_t keyCode, const cJBWinMessage* record) = 0;
    virtual bool AddBindingID(uint32_t keyCode, uint32_t messageId) = 0;
    virtual bool RemoveBinding(uint32_t keyCode) = 0;
    virtual bool HasBinding(uint32_t keyCode, bool matchModifiers, bool matchDirection) = 0;
    virtual bool Lookup(uint32_t virtualKey, uint32_t modifiers, bool keyDown, cJBWinMessage* out) = 0;
    virtual bool LookupID(uint32_t virtualKey, uint32_t modifiers, bool keyDown, uint32_t* out) = 0;
    virtual bool LookupMessage(const cJBWinMessage& message, cJBWinMessage* out) = 0;
    virtual bool LookupMessageID(const cJBWinMessage& message, uint32_t* out) = 0;
    // The number of bindings of the message id; their key codes are written
    // until capacity is full, and capacity returns how many were written.
    virtual uint32_t FindKeys(uint32_t messageId, uint32_t* keyCodes, uint32_t& capacity) = 0;
    virtual bool HandleKeyMessage(const cJBWinMessage& message) = 0;

protected:
    virtual ~cIJBKeyAcceleratorTable() = default;
};
