#pragma once
// The input binding table: turns raw key and mouse window records into
// command ids for a target object.
//
// Key bindings are chosen by key code, modifiers and phase (first press,
// held, released). Mouse bindings are chosen by a mouse state (which buttons
// are held, or the wheel), a phase (begin, move, end) and the modifiers; state
// and modifiers 8 are wildcards. The table keeps the small state machine that
// turns a stream of mouse records into begin, move and end events. Each
// command goes to the target's Query(command id, 0, pointer to a typed data
// record), whose answer says whether it was handled.

#include <cstdint>

#include "framework/kernel/h/JBConnections.h"
#include "framework/kernel/h/JBUnknown.h"

struct cJBWinMessage;
class cIJBAttributeObject;

constexpr uint32_t kJBIID_cIJBInputBindings = 0x9C168262;
constexpr uint32_t kJBTypeID_InputAxisData = 0x5B661BFD;

// Key phases.
constexpr uint32_t kJBKeyPhaseFirstPress = 1;
constexpr uint32_t kJBKeyPhaseDown = 2;
constexpr uint32_t kJBKeyPhaseReleased = 4;

// Mouse phases.
constexpr uint32_t kJBMousePhaseBegin = 1;
constexpr uint32_t kJBMousePhaseMove = 2;
constexpr uint32_t kJBMousePhaseEnd = 3;

// Mouse states: one button alone (0-2), none (3), the wheel (4), two buttons
// (5-7); 8 matches any state (and, as modifiers, any modifiers).
constexpr uint32_t kJBMouseStateButton1 = 0;
constexpr uint32_t kJBMouseStateButton2 = 1;
constexpr uint32_t kJBMouseStateButton3 = 2;
constexpr uint32_t kJBMouseStateNone = 3;
constexpr uint32_t kJBMouseStateWheel = 4;
constexpr uint32_t kJBMouseStateButtons13 = 5;
constexpr uint32_t kJBMouseStateButtons23 = 6;
constexpr uint32_t kJBMouseStateButtons12 = 7;
constexpr uint32_t kJBMouseAny = 8;

constexpr uint32_t JBKeyBindingKey(uint32_t keyCode, uint32_t modifiers, uint32_t phase) {
    return phase + 8 * modifiers + 72 * keyCode;
}
constexpr uint32_t JBMouseBindingKey(uint32_t state, uint32_t phase, uint32_t modifiers) {
    return state + 9 * phase + 36 * modifiers;
}

// What a mouse command carries: the position scaled by the binding.
class cJBInputAxisData final : public cJBTypedData {
public:
    cJBInputAxisData() = default;
    cJBInputAxisData(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    void Assign(const cJBTypedData& other) override {
        if (other.GetTypeID() == kJBTypeID_InputAxisData) {
            const auto& axis = static_cast<const cJBInputAxisData&>(other);
            x = axis.x;
            y = axis.y;
        }
    }
    uint32_t GetTypeID() const override { return kJBTypeID_InputAxisData; }
    uint32_t GetSize() const override { return sizeof(cJBInputAxisData); }
    uint32_t GetDataSize() const override { return 2 * sizeof(int32_t); }
    void CopyTo(void* storage) const override {
        if (storage)
            new (storage) cJBInputAxisData(*this);
    }

    int32_t x = 0;
    int32_t y = 0;
};

class cIJBInputBindings : public cIJBUnknown {
public:
    // Kinds 4-6 go to OnKey, 7-14 to OnMouse; any other kind is false.
    virtual bool DoInput(const cJBWinMessage& record, cIJBAttributeObject* target) = 0;
    virtual void AddKeyBinding(uint32_t keyCode, uint32_t modifiers, uint32_t phase, uint32_t commandId,
                               const cJBTypedData* data) = 0;
    // Stores a copy of data (which must not be null) under key; a key that is
    // bound already keeps its first binding.
    virtual void AddKeyBindingRecord(uint32_t keyCode, uint32_t modifiers, uint32_t phase, uint32_t key,
                                     uint32_t commandId, const cJBTypedData* data) = 0;
    virtual void AddMouseBinding(uint32_t state, uint32_t phase, uint32_t modifiers, uint32_t commandId) = 0;
    virtual void AddMouseBindingRecord(uint32_t state, uint32_t phase, uint32_t modifiers, float scale, uint32_t key,
                                       uint32_t commandId) = 0;
    virtual bool OnKey(cIJBAttributeObject* target, uint32_t kind, uint32_t word1, uint32_t word2,
                       uint32_t word3) = 0;
    virtual bool OnMouse(cIJBAttributeObject* target, uint32_t kind, int32_t x, int32_t y, uint32_t word3) = 0;

protected:
    virtual ~cIJBInputBindings() = default;
};

// The component object's factory: a new empty table with a count of 0.
cIJBUnknown* JBNewInputBindings();
