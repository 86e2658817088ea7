#pragma once
// What the object module asks of a person beyond its data values: whether
// the player may select it, whether it is away or suspended, its flags word
// (bit 2: selected), its periodic updates and the reset of its queued
// actions. A person answers it beside its person data.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;

// Our own id: the person's other interfaces leave these queries out.
constexpr uint32_t kJBIID_cIQHPersonState = 0x4F626A50;

constexpr uint32_t kQHPersonFlagSelected = 4;

class cIQHPersonState : public cIJBUnknown {
public:
    virtual bool IsSelectable() = 0;
    virtual bool IsUnavailable() = 0;
    virtual bool IsSuspended() = 0;
    virtual uint32_t GetPersonFlags() = 0;
    virtual void SetPersonFlags(uint32_t flags) = 0;
    virtual void UpdateMinute() = 0;
    virtual void UpdateHour() = 0;
    // Drops queued actions that involve other (all of them for null).
    virtual void ResetActions(cIQHObjectInstance* other) = 0;
    // Whether routes may leave the person's facing out of their turns; a
    // person that answers false has its facing shape its routes.
    virtual bool IgnoresFacing() = 0;

protected:
    ~cIQHPersonState() = default;
};
