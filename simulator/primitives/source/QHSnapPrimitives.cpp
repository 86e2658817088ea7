// Snapping objects into containment slots in one step, after the lot's
// placement test; data word 52 of me tells trees why a snap was refused.
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"

using namespace qhprim;

namespace {

constexpr int32_t kResultWord = 52;
constexpr int32_t kClearedWord = 54;
// An empty issue set reads as code 0.
constexpr int16_t kRefusedWithoutIssue = 2;
constexpr int32_t kMaxContainmentDepth = 256;

// Whether the container is the object or lies inside it at any depth.
bool HoldsOrIs(cIQHObjectInstance* object, cIQHObjectInstance* container) {
    for (int32_t depth = 0; container && depth < kMaxContainmentDepth; ++depth) {
        if (container == object)
            return true;
        container = container->GetContainer();
    }
    return container != nullptr;  // a chain this deep is a cycle: refuse it
}

}  // namespace

int32_t cQHPrimitives::SnapInto(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const uint8_t flags = operand[9];
    const int32_t slot = (flags & 1) ? me.GetTemp(0) : operand[6];
    me.SetObjectData(kResultWord, 0);
    me.SetObjectData(kClearedWord, 0);
    cIQHObjectInstance* container =
        LiveObject(me, me.EvaluateOperand(operand[3], Word16At(operand, 4), nullptr, nullptr, false, true));
    Check(container != nullptr, kNoObjectReference);
    cIQHObjectInstance* object =
        LiveObject(me, me.EvaluateOperand(operand[0], Word16At(operand, 1), nullptr, nullptr, false, true));
    Check(object != nullptr, kNoObjectReference);
    // An object put into itself or into something it holds would make a
    // containment cycle: refused like any placement, nothing moves.
    if (HoldsOrIs(object, container)) {
        me.SetObjectData(kResultWord, kRefusedWithoutIssue);
        return kPrimitiveFalse;
    }
    cPlacementIssueSet issues;
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world || !world->CanPlaceInContainerSlot(object, container, slot, issues)) {
        me.SetObjectData(kResultWord, static_cast<int16_t>(issues.GetFirstIssue().GetCode() + 2));
        return kPrimitiveFalse;
    }
    if (!(flags & 2) && !object->PutInSlot(container, slot, 0)) {
        me.SetObjectData(kResultWord, kRefusedWithoutIssue);
        return kPrimitiveFalse;
    }
    return kPrimitiveTrue;
}
