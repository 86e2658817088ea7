// Find Location For: a free place for an object near a reference object,
// along its facing line, at one of its routing slots, or out of the world;
// the object is moved there.
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHRoute.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

using namespace qhprim;

namespace {

constexpr int32_t kOrientationWord = 23;

cJBVector3 PositionFromFixedLoc(int32_t x, int32_t y, int32_t level) {
    return {QHFloatFromFixed(x), QHFloatFromFixed(y), static_cast<float>(level - 1)};
}

// A diagonal facing is refused for multi-tile objects and those whose
// orientation word forbids it; then the lot's placement test decides.
bool PlaceAt(cIQHObjectInstance* placed, const cJBVector3& position, int32_t direction) {
    if ((direction & 1) && (placed->IsDefinitionFlag10() || placed->GetObjectData(kOrientationWord) >= 2))
        return false;
    cIQHLotWorld* world = QHGetLotWorld();
    cPlacementIssueSet issues;
    if (!world || !world->CanPlaceObjectAt(placed, position, direction, issues))
        return false;
    placed->BeginUpdate();
    placed->MoveToPosition(position, 0.0f, true);
    placed->MoveToDirection(direction, 1);
    placed->EndUpdate();
    return true;
}

cIJBUnknown* GlobalRoutingSlot(cQHObjectInstance& me, int32_t index) {
    cIQHObjectManager* objects = me.GetObjectModule();
    auto* slots = static_cast<std::vector<cJBRefPtr<cIJBUnknown>>*>(objects ? objects->GetGlobalRoutingSlots() : nullptr);
    Check(slots && index < static_cast<int32_t>(slots->size()), kBadSlotNumber);
    return (*slots)[static_cast<std::size_t>(index)].Get();
}

// Kinds 5 to 8: the goals of a routing slot of the reference object, tried
// in the route's order with the facings the operand allows.
int32_t AtRoutingSlot(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand,
                      cIQHObjectInstance* placed, cIQHObjectInstance* reference) {
    const uint8_t kind = operand[0];
    const uint8_t byte10 = operand[10];
    cIJBUnknown* slot = nullptr;
    if (kind == 8) {
        slot = GlobalRoutingSlot(me, byte10);
    } else {
        int32_t number = byte10;
        if (kind == 5) {
            Check(byte10 < frame->GetParamCount(), kBadParam);
            number = frame->GetParam(byte10);
        } else if (kind == 6) {
            Check(byte10 < frame->GetLocalCount(), kBadParam);
            number = frame->GetLocal(byte10);
        }
        Check(number >= 0 && number < reference->GetRoutingSlotCount(), kBadSlotNumber);
        slot = reference->GetRoutingSlotEntry(number);
    }
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIQHRoute> route;
    if (!com || !com->GetClassObject(kQHCLSID_cQHRoute, kJBIID_cIQHRoute, route.ReceiveInto()) || !route)
        return kPrimitiveFalse;
    route->Init(placed, reference, reference, slot, false, false, true);
    route->ComputeGoals();
    route->SortGoals();
    const auto allowed = static_cast<uint8_t>(~operand[3]);
    cIQHSimulatorSystem* system = GetKynSystem();
    cXKRandom* random = system ? system->GetRandom() : nullptr;
    const int32_t count = route->GoalCount();
    for (int32_t i = 0; i < count; ++i) {
        const sQHRouteGoal* goal = route->GetGoal(i);
        if (!goal)
            continue;
        const cJBVector3 position = PositionFromFixedLoc(goal->x, goal->y, goal->level);
        const int16_t facing = route->GoalFacing(goal);
        if (facing == -1) {
            const auto b = static_cast<int32_t>(random ? random->NextBelow(8) : 0u);
            for (int32_t step = 0; step < 8; ++step) {
                const int32_t v = (b + step) % 8;
                const int32_t direction = (v + reference->GetRotationIndex()) % 8;
                if (((allowed >> NegateDirection(v)) & 1) && PlaceAt(placed, position, direction))
                    return kPrimitiveTrue;
            }
        } else if (PlaceAt(placed, position, ReflectDirection(facing))) {
            return kPrimitiveTrue;
        }
    }
    return kPrimitiveFalse;
}

// An animated object keeps its transform while the primitive tries places
// for it, so the moves do not fight its animation.
void TellSceneOfTry(cIQHObjectInstance* placed) {
    cIAnimatable* animated = nullptr;
    if (!placed->QueryComponent(kQHCLSID_cQHSceneObject, kJBIID_cIAnimatable, reinterpret_cast<void**>(&animated)) ||
        !animated)
        return;
    const cJBRefPtr<cIAnimatable> held = cJBRefPtr<cIAnimatable>::Adopt(animated);
    animated->BeginPrimitive(true, "OnTryElement");
}

}  // namespace

int32_t cQHPrimitives::FindLocationFor(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t kind = operand[0];
    const uint8_t flags = operand[2];
    cIQHObjectInstance* placed = nullptr;
    cIQHObjectInstance* reference = &me;
    bool givenStart = false;
    if (flags & 8) {
        placed = RawObject(me, me.EvaluateOperand(operand[4], Word16At(operand, 5), nullptr, nullptr, false, true));
        Check(placed != nullptr, kNoObjectReference);
        reference = RawObject(me, me.EvaluateOperand(operand[7], Word16At(operand, 8), nullptr, nullptr, false, true));
        Check(reference != nullptr, kNoObjectReference);
        givenStart = true;
    } else {
        placed = RawObject(me, frame->GetStackObjectId());
        Check(placed != nullptr, kNoStackObject);
        if (flags & 1) {
            Check(operand[1] < frame->GetLocalCount(), kBadLocal);
            reference = RawObject(me, frame->GetLocal(operand[1]));
            Check(reference != nullptr, kNoObjectReference);
            givenStart = true;
        }
    }
    if (IsGone(placed))
        return kPrimitiveFalse;
    TellSceneOfTry(placed);
    if (kind == 1) {
        if (placed->IsDefinitionFlag10()) {
            cIQHMultiTilePartList* parts = nullptr;
            if (placed->QueryInterface(kJBIID_cIQHMultiTilePartList, reinterpret_cast<void**>(&parts)) && parts) {
                cJBRefPtr<cIQHMultiTilePartList> held = cJBRefPtr<cIQHMultiTilePartList>::Adopt(parts);
                if (parts->HasEntryPoint8())
                    parts->Unlink();
            }
        }
        placed->RemoveFromWorld(1, 0);
        return kPrimitiveTrue;
    }
    if (kind >= 5 && kind <= 8)
        return AtRoutingSlot(me, frame, operand, placed, reference);

    sQHSearchRequest request;
    request.useGivenStart = true;
    if (givenStart) {
        const int32_t* location = reference->GetFixedLocation();
        request.start = {location[0], location[1]};
        request.startLevel = reference->GetLevel();
    } else {
        request.start = {65536, 65536};
        request.startLevel = 1;
    }
    const int16_t facing = reference->GetObjectData(kQHDataDirection);
    const bool alongLine = kind == 3 || kind == 4;
    request.lineDirection = kind == 3 ? facing : kind == 4 ? (facing + 2) % 8 : -1;
    request.sameRoom = true;
    request.avoidOccupied = !(flags & 2);
    request.lineOfSight = (flags & 0x80) != 0;
    request.userPlacement = (flags & 4) != 0;
    request.levelGround = (flags & 0x10) != 0;
    request.emptyBorder = (flags & 0x20) != 0;
    request.preferredDirection =
        !alongLine && (flags & 0x40) ? static_cast<int16_t>(facing % 8 + 8) : static_cast<int16_t>(-1);
    request.objectId = reference->GetObjectId();
    request.rotationBase = static_cast<int16_t>(reference->GetRotationIndex());
    request.directionMask = static_cast<uint8_t>(~operand[3]);
    cJBVector3 position;
    int32_t direction = 0;
    bool found = placed->FindLocation(&request, &position, &direction);
    if (!found && !alongLine && kind != 2) {
        request.sameRoom = false;
        found = placed->FindLocation(&request, &position, &direction);
    }
    return found && PlaceAt(placed, position, direction) ? kPrimitiveTrue : kPrimitiveFalse;
}
