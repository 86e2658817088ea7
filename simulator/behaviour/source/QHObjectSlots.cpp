// The object's slots: the objects its containment slots hold, the positions
// and facings of its containment, routing and targeting slots in the
// object's frame (slots on a bone of the model ask the scene), and the
// height of a stacked slot.
#include <cmath>
#include <string>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

// Container links followed upwards; a loaded save can hold a cycle.
constexpr int32_t kMaxContainerLinks = 64;
// Word 1 of a slot on a bone; word 2 is then the bone names' entry.
constexpr int32_t kBoneSlot = 0x20000;
constexpr uint32_t kBoneNameList = 144;
constexpr int16_t kErrorBadSlot = 27;
constexpr int16_t kErrorNoBoneTable = 92;
constexpr int16_t kErrorNoBoneName = 93;
constexpr float kEighthTurn = 0.78539816f;

cJBRefPtr<cIQHSlot> Description(cIJBUnknown* description) {
    cJBRefPtr<cIQHSlot> slot;
    if (description)
        description->QueryInterface(kJBIID_cIQHSlot, slot.ReceiveInto());
    return slot;
}

bool IsBoneSlot(cIQHSlot* slot) {
    return slot && (slot->GetWord1() & kBoneSlot) != 0;
}

// v turned about the vertical axis by r eighths of a turn.
cJBVector3 Turned(const cJBVector3& v, int32_t r) {
    const float angle = static_cast<float>(r) * kEighthTurn;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The description of a routing slot entry, and its side flag (bit 0 of the
// slot's word 1, as containment entries report it).
cIQHSlot* RoutingDescription(cIJBUnknown* entry, bool* side) {
    cJBRefPtr<cIQHRoutingSlot> routing;
    if (!entry || !entry->QueryInterface(kJBIID_cIQHRoutingSlot, routing.ReceiveInto()) || !routing)
        return nullptr;
    cIQHSlot* slot = routing->GetSlot();
    *side = slot && (slot->GetWord1() & 1) != 0;
    return slot;
}

cIQHSlot* TargetingDescription(cIJBUnknown* entry) {
    cJBRefPtr<cIQHTargetingSlot> targeting;
    if (!entry || !entry->QueryInterface(kJBIID_cIQHTargetingSlot, targeting.ReceiveInto()) || !targeting)
        return nullptr;
    return targeting->GetSlot();
}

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
    if (!description) {
        out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    return GetSlotPositionForDescription(out, description, 0, 0.0f);
}

cJBVector3& cQHObjectInstance::GetRoutingSlotLocation(cJBVector3& out, int32_t slot, float distance) {
    bool side = false;
    cIQHSlot* description = RoutingDescription(GetRoutingSlotEntry(slot), &side);
    if (!description) {
        out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    return GetSlotPositionForDescription(out, description, 0, side ? -distance : distance);
}

cJBVector3& cQHObjectInstance::GetTargetingSlotLocation(cJBVector3& out, int32_t slot) {
    cIQHSlot* description = TargetingDescription(GetTargetingSlotEntry(slot));
    if (!description) {
        out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    return GetSlotPositionForDescription(out, description, 0, 0.0f);
}

// The offset of a slot that is not on a bone, with the part's own offset.
static cJBVector3& PlainOffset(cQHObjectInstance& object, cJBVector3& out, cIQHSlot* description) {
    if (!description || IsBoneSlot(description)) {
        out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    cJBVector3 part;
    object.GetPartOffset(part);
    out = {description->GetX() + part.x, -description->GetY() + part.y, description->GetZ() + part.z};
    return out;
}

cJBVector3& cQHObjectInstance::GetSlotOffset(cJBVector3& out, int32_t slot) {
    cIQHContainmentSlot* entry = ContainmentSlot(slot);
    return PlainOffset(*this, out, entry ? entry->GetSlot() : nullptr);
}

cJBVector3& cQHObjectInstance::GetRoutingSlotOffset(cJBVector3& out, int32_t slot, float distance) {
    bool side = false;
    cIQHSlot* description = RoutingDescription(GetRoutingSlotEntry(slot), &side);
    PlainOffset(*this, out, description);
    if (description && !IsBoneSlot(description) && distance != 0.0f) {
        const cJBVector3 push = Turned({0.0f, side ? distance : -distance, 0.0f}, GetSlotFacing(description, 0));
        out = {out.x + push.x, out.y + push.y, out.z + push.z};
    }
    return out;
}

cJBVector3& cQHObjectInstance::GetTargetingSlotOffset(cJBVector3& out, int32_t slot) {
    return PlainOffset(*this, out, TargetingDescription(GetTargetingSlotEntry(slot)));
}

cJBVector3& cQHObjectInstance::GetSlotPositionForDescription(cJBVector3& out, cIJBUnknown* description,
                                                            int32_t nameIndex, float distance) {
    out = {0.0f, 0.0f, 0.0f};
    cJBRefPtr<cIQHSlot> slot = Description(description);
    if (!slot)
        return out;
    if (IsBoneSlot(slot.Get())) {
        cXKString bone;
        if (GetSlotName(description, nameIndex, bone, false))
            GetBonePosition(out, bone, distance);
        return out;
    }
    out = {slot->GetX(), -slot->GetY(), slot->GetZ()};
    if (distance != 0.0f) {
        const cJBVector3 push = Turned({0.0f, -distance, 0.0f}, GetSlotFacing(description, nameIndex));
        out = {out.x + push.x, out.y + push.y, out.z + push.z};
    }
    return out;
}

int32_t cQHObjectInstance::GetSlotFacing(cIJBUnknown* description, int32_t nameIndex) {
    cJBRefPtr<cIQHSlot> slot = Description(description);
    if (IsBoneSlot(slot.Get())) {
        cXKString bone;
        return GetSlotName(description, nameIndex, bone, false) ? GetBoneFacing(bone) : 0;
    }
    cJBRefPtr<cIQHRoutingSlot> facing;
    if (description && description->QueryInterface(kJBIID_cIQHRoutingSlot, facing.ReceiveInto()) && facing)
        return ((8 - facing->GetFacing()) % 8 + 8) % 8;
    return 0;
}

bool cQHObjectInstance::LookUpBoneNames(int32_t nameIndex, cIJBString& out) {
    cIQHTreeFinder* source = GetTreeSource();
    if (!source || nameIndex < 0)
        return false;
    const cXKLocalizedString names(kBoneNameList, static_cast<uint32_t>(nameIndex + 1), source->GetPrivateGroup());
    out.AssignString(names);
    return names.IsLoaded();
}

int32_t cQHObjectInstance::CountSlotNames(cIJBUnknown* description, bool raiseErrors) {
    cJBRefPtr<cIQHSlot> slot = Description(description);
    if (!IsBoneSlot(slot.Get()))
        return 0;
    if (!GetObjectDefinition()) {
        if (raiseErrors)
            QHRaiseVMError(kErrorNoBoneTable);
        return 0;
    }
    cXKString names;
    LookUpBoneNames(slot->GetWord2(), names);
    int32_t count = 1;
    for (uint32_t i = 0; i < names.Length(); ++i)
        count += names.Data()[i] == ',' ? 1 : 0;
    return count;
}

bool cQHObjectInstance::GetSlotName(cIJBUnknown* description, int32_t index, cIJBString& out, bool raiseErrors) {
    out.SetCStr("");
    cJBRefPtr<cIQHSlot> slot = Description(description);
    if (!IsBoneSlot(slot.Get())) {
        if (raiseErrors)
            QHRaiseVMError(kErrorBadSlot);
        return false;
    }
    if (!GetObjectDefinition()) {
        if (raiseErrors)
            QHRaiseVMError(kErrorNoBoneTable);
        return false;
    }
    cXKString names;
    LookUpBoneNames(slot->GetWord2(), names);
    const std::string text(names.Data(), names.Length());
    std::size_t start = 0;
    for (int32_t i = 0; i < index && start != std::string::npos; ++i) {
        const std::size_t comma = text.find(',', start);
        start = comma == std::string::npos ? comma : comma + 1;
    }
    if (index < 0 || start == std::string::npos) {
        if (raiseErrors)
            QHRaiseVMError(kErrorNoBoneName);
        return false;
    }
    const std::size_t end = text.find(',', start);
    const std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out.SetChars(name.data(), static_cast<uint32_t>(name.size()));
    return true;
}

cJBVector3& cQHObjectInstance::GetPartOffset(cJBVector3& out) {
    out = {0.0f, 0.0f, 0.0f};
    return out;
}
