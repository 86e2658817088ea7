#pragma once
// The interactions a person runs or is offered, as behaviour primitives
// touch them: the interaction object's label and icon, and the interaction
// menu builder's module-wide operations while a check tree runs. The people
// code implements them (completing each in its own slot order).

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectInstance;
class cIQHPersonData;

constexpr uint32_t kJBIID_cIQHInteraction = 0x5ACA6692;

class cIQHInteraction : public cIJBUnknown {
public:
    virtual void SetLabel(const cIJBString& label) = 0;
    virtual void SetIconObject(cIQHObjectInstance* object) = 0;
    virtual void SetIcon(int32_t tableIndex, uint32_t guid) = 0;
    // The priority it was queued with.
    virtual int32_t GetPriority() = 0;

protected:
    ~cIQHInteraction() = default;
};

// The menu builder's operations on the entry under construction.
class cIQHInteractionMenu {
public:
    // True while a check tree of a menu entry runs.
    virtual bool IsCheckingInteraction() = 0;
    // GUID 0 counts as 1; a table index other than 0 sets no icon object.
    virtual void SetCheckedInteractionIcon(int32_t tableIndex, uint32_t guid, cIQHObjectInstance* object) = 0;
    virtual void AddDynamicEntry(const cIJBString& label, const int16_t parameters[4], cIQHPersonData* actor,
                                 bool propagatingDisabled, bool nonPropagatingDisabled) = 0;
    virtual void SetDynamicAdded(bool added) = 0;

protected:
    ~cIQHInteractionMenu() = default;
};
