// The object's containment slots: the objects they hold, their positions in
// the object's frame and the height of a stacked slot.
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

// Container links followed upwards; a loaded save can hold a cycle.
constexpr int32_t kMaxContainerLinks = 64;

}  // namespace

cIQHContainmentSlot* cQHObjectInstance::ContainmentSlot(int32_t slot) {
    return slot >= 0 && static_cast<std::size_t>(slot) < mContainerSlots.size()
               ? mContainerSlots[static_cast<std::size_t>(slot)]
               : nullptr;
}

int32_t cQHObjectInstance::GetTargetingSlotCount() {
    return static_cast<int32_t>(mTargetingSlots.size());
}

cIQHObjectInstance* cQHObjectInstance::GetObjectInSlot(int32_t slot) {
    cIQHContainmentSlot* entry = ContainmentSlot(slot);
    const int16_t held = entry ? entry->GetHeldWord() : static_cast<int16_t>(0);
    if (held <= 0 || !mOwnerModule)
        return nullptr;
    return mOwnerModule->GetObjectById(held);
}

float cQHObjectInstance::GetStackedSlotHeight(int32_t slot) {
    cIQHContainmentSlot* entry = ContainmentSlot(slot);
    cIQHSlot* description = entry ? entry->GetSlot() : nullptr;
    if (!description)
        return 0.0f;
    float height = description->GetZ();
    cIQHObjectInstance* held = this;
    for (int32_t link = 0; link < kMaxContainerLinks && held->IsContained(); ++link) {
        cIQHObjectInstance* container = held->GetContainer();
        cIJBUnknown* entry = container ? container->GetSlotEntry(held->GetContainerSlot()) : nullptr;
        cJBRefPtr<cIQHContainmentSlot> below;
        if (entry)
            entry->QueryInterface(kJBIID_cIQHContainmentSlot, below.ReceiveInto());
        cIQHSlot* holding = below ? below->GetSlot() : nullptr;
        if (!holding)
            break;
        height += holding->GetZ();
        held = container;
    }
    return height;
}

cJBVector3& cQHObjectInstance::GetSlotLocation(cJBVector3& out, int32_t slot) {
    cIQHContainmentSlot* entry = ContainmentSlot(slot);
    cIQHSlot* description = entry ? entry->GetSlot() : nullptr;
    out = description ? cJBVector3{description->GetX(), -description->GetY(), description->GetZ()}
                      : cJBVector3{0.0f, 0.0f, 0.0f};
    return out;
}

cJBVector3& cQHObjectInstance::GetSlotOffset(cJBVector3& out, int32_t slot) {
    GetSlotLocation(out, slot);
    if (ContainmentSlot(slot)) {
        cJBVector3 part;
        GetPartOffset(part);
        out = {out.x + part.x, out.y + part.y, out.z + part.z};
    }
    return out;
}

cJBVector3& cQHObjectInstance::GetPartOffset(cJBVector3& out) {
    out = {0.0f, 0.0f, 0.0f};
    return out;
}
