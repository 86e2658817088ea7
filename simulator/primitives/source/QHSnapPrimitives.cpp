// Snapping objects in one step, without walking: me to a place the stack
// object defines (a routing slot, its own spot, the tile in front of it, a
// slot record of the lot) or into one of its containment slots, and any
// object into a containment slot of another. The lot's placement tests run
// first; data word 52 of me tells trees why a snap was refused.
#include <cmath>
#include <vector>

#include "framework/maths/h/JBQuaternion.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLocationHelpers.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHFixedLoc.h"
#include "simulator/sim/h/QHSlots.h"

using namespace qhprim;

namespace {

constexpr int32_t kResultWord = 52;
constexpr int32_t kClearedWord = 54;
// An empty issue set reads as code 0.
constexpr int16_t kRefusedWithoutIssue = 2;
constexpr int16_t kRoomsDiffer = 2;
constexpr int16_t kPersonStepsAside = 1;
constexpr int32_t kMaxContainmentDepth = 256;
constexpr int32_t kPersonKind = 2;
// Person data word 68, bit 2: the person may stand close to walls.
constexpr int32_t kPersonPlacementFlags = 68;
constexpr int16_t kMayHugWalls = 4;
constexpr float kWallClearance = 0.3f;
// Slot description word 1: the slot sits on a bone of the model.
constexpr int32_t kBoneSlot = 0x20000;
constexpr float kQuarterPi = 0.78539816f;

// Whether the container is the object or lies inside it at any depth.
bool HoldsOrIs(cIQHObjectInstance* object, cIQHObjectInstance* container) {
    for (int32_t depth = 0; container && depth < kMaxContainmentDepth; ++depth) {
        if (container == object)
            return true;
        container = container->GetContainer();
    }
    return container != nullptr;  // a chain this deep is a cycle: refuse it
}

// v turned about the up axis as a facing d turns: direction 2 is no turn,
// each step lower an eighth turn counter-clockwise.
cJBVector3 TurnedByDirection(cJBVector3 v, int32_t d) {
    const float half = 0.5f * static_cast<float>(static_cast<int16_t>(2 - d)) * kQuarterPi;
    cJBQuaternion q;
    q.z = std::sin(half);
    q.w = std::cos(half);
    return RotateVectorByQuaternion(v, q);
}

cJBVector3 PositionOf(const int32_t* fixed, int32_t level) {
    return {QHFloatFromFixed(fixed[0]), QHFloatFromFixed(fixed[1]), static_cast<float>(level - 1)};
}

cJBVector3 LocationVectorOf(cIQHObjectInstance* object) {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    object->GetLocationVector(&x, &y, &level);
    return {x, y, static_cast<float>(level)};
}

uint32_t TileOf(const cJBVector3& p) {
    return PackTile(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(p.z) + 1);
}

cJBRefPtr<cIQHPersonData> PersonDataOf(cIQHObjectInstance* object) {
    cJBRefPtr<cIQHPersonData> person;
    if (object)
        object->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto());
    return person;
}

cJBRefPtr<cIQHRoutingSlot> RoutingSlotOf(cIJBUnknown* entry) {
    cJBRefPtr<cIQHRoutingSlot> slot;
    if (entry)
        entry->QueryInterface(kJBIID_cIQHRoutingSlot, slot.ReceiveInto());
    return slot;
}

// What one snap asks of the lot. Positions are x and y in tiles and the
// 0-based level.
struct sSnapRequest {
    cJBVector3 start;
    cJBVector3 target;
    cIQHObjectInstance* container = nullptr;
    int32_t slot = 0;
    // From the routing slot: its room-check switch (bit 11) and its
    // wall-line switch (bit 19), the two the route's goal test also reads.
    bool skipRoomCheck = false;
    bool skipDiagonalCheck = false;
    int32_t direction = 0;
    bool testOnly = false;
    cPlacementIssueSet* issues = nullptr;
    int16_t* roomsDiffer = nullptr;
};

// The shared placement step: the wall, room and crossing tests, the lot's
// placement test, then the move inside one update bracket.
bool TrySnapPlace(cIQHObjectInstance* object, const sSnapRequest& r) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return false;
    if (cJBRefPtr<cIQHPersonData> person = PersonDataOf(object)) {
        if (!(person->GetPersonData(kPersonPlacementFlags) & kMayHugWalls) &&
            world->IsNearWall(r.target, kWallClearance, true, false)) {
            r.issues->Add(kQHIssueWall, TileOf(r.target));
            return false;
        }
    }
    if (!r.skipRoomCheck) {
        if (!world->IsValidTile(TileOf(r.target))) {
            r.issues->Add(kQHIssueInvalidTile, TileOf(r.target));
            return false;
        }
        if (world->GetRoomAt(r.start, 2, 1) != world->GetRoomAt(r.target, 2, 1)) {
            *r.roomsDiffer = kRoomsDiffer;
            return false;
        }
    }
    if (!r.skipDiagonalCheck && r.start.z == r.target.z && r.start.x != r.target.x && r.start.y != r.target.y &&
        world->WallCrossingTest(r.start, r.target)) {
        r.issues->Add(kQHIssueWall, TileOf(r.target));
        return false;
    }
    const bool fits = r.container ? world->CanPlaceInContainerSlot(object, r.container, r.slot, *r.issues)
                                  : world->CanPlaceObjectAtPacked(object, r.target, *r.issues);
    if (!fits)
        return false;
    if (r.testOnly)
        return true;
    object->BeginUpdate();
    if (r.container)
        object->PutInSlot(r.container, r.slot, 0);
    else
        object->MoveToPosition(r.target, 0.0f, false);
    int32_t facing = ReflectDirection(r.direction);
    object->MoveToDirection(facing, 0);
    object->EndUpdate();
    return true;
}

// The entry of the slot-record list of the stack object's module.
cIJBUnknown* SlotRecord(cIQHObjectInstance* stack, int32_t index) {
    cIQHObjectManager* objects = stack->GetObjectModule();
    auto* records =
        static_cast<std::vector<cJBRefPtr<cIJBUnknown>>*>(objects ? objects->GetGlobalRoutingSlots() : nullptr);
    Check(records && index >= 0 && index < static_cast<int32_t>(records->size()), kBadSlotNumber);
    return (*records)[static_cast<std::size_t>(index)].Get();
}

// Modes 0, 3 and 4: the target, container and direction a routing slot
// entry names, relative to the stack object.
void FromRoutingEntry(cQHObjectInstance& me, cIQHObjectInstance* stack, cIJBUnknown* entry, const cJBVector3& offset,
                      sSnapRequest& r) {
    cJBRefPtr<cIQHRoutingSlot> slot = RoutingSlotOf(entry);
    const int16_t stackFacing = stack->GetObjectData(kQHDataDirection);
    const int32_t facing = slot ? slot->GetFacing() : -1;
    if (facing >= 0 && facing <= 7) {
        cIQHSlot* description = slot->GetSlot();
        const bool bone = description && (description->GetWord1() & kBoneSlot) != 0;
        const int32_t turn = bone ? NegateDirection(stack->GetSlotFacing(entry, 0)) : facing;
        r.direction = (stackFacing + turn) % 8;
    } else {
        r.direction = me.GetObjectData(kQHDataDirection);
    }
    r.skipRoomCheck = slot && slot->GetFlag11();
    r.skipDiagonalCheck = slot && slot->DropsWallPreference();
    const int32_t containment = slot ? slot->GetTargetSlot() : -1;
    if (containment < 0) {
        cJBVector3 world;
        stack->GetWorldPosition(world);
        const cJBVector3 turned = TurnedByDirection(offset, stackFacing);
        r.target = {world.x + turned.x, world.y + turned.y, static_cast<float>(stack->GetLevel() - 1)};
        return;
    }
    Check(stack->GetSlotEntry(containment) != nullptr, kNoContainmentSlot);
    r.target = PositionOf(stack->GetFixedLocation(), stack->GetLevel());
    r.container = stack;
    r.slot = containment;
}

int32_t CurrentInteractionPriority(cIQHObjectInstance* me) {
    cJBRefPtr<cIQHPersonData> person = PersonDataOf(me);
    cIQHInteraction* interaction = person ? person->GetCurrentInteraction() : nullptr;
    return interaction ? interaction->GetPriority() : 0;
}

// A person in the way is asked through its router to step aside.
bool AskToStepAside(cQHObjectInstance& me, cIQHObjectInstance* blocker) {
    if (!blocker || blocker->GetObjectKind() != kPersonKind)
        return false;
    cJBRefPtr<cIQHRouter> router;
    if (!blocker->QueryComponent(kQHCLSID_cQHRouter, kJBIID_cIQHRouter, router.ReceiveInto()) || !router)
        return false;
    return router->RequestStepAside(CurrentInteractionPriority(&me));
}

}  // namespace

int32_t cQHPrimitives::SnapToSlot(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectInstance* stack = LiveObject(me, frame->GetStackObjectId());
    Check(stack != nullptr, kNoStackObject);
    Check(!IsGone(&me), kNoObjectReference);
    const int16_t number = Word16At(operand, 0);
    const int16_t mode = Word16At(operand, 2);
    const uint8_t flags = operand[4];
    const int16_t fromTemp0 = (flags & 8) ? me.GetTemp(0) : number;
    cPlacementIssueSet issues;
    int16_t roomsDiffer = 0;
    sSnapRequest r;
    r.issues = &issues;
    r.roomsDiffer = &roomsDiffer;
    r.testOnly = (flags & 0x10) != 0;
    switch (mode) {
    case 2: {
        const cFixedLoc step = FixedOffsetFromDirection(stack->GetObjectData(kQHDataDirection));
        const int32_t* at = stack->GetFixedLocation();
        const int32_t ahead[2] = {at[0] + step.x, at[1] + step.y};
        r.target = PositionOf(ahead, stack->GetLevel());
        r.direction = me.GetObjectData(kQHDataDirection);
        break;
    }
    case 1:
        r.target = PositionOf(stack->GetFixedLocation(), stack->GetLevel());
        r.container = stack;
        r.slot = 0;
        r.direction = me.GetObjectData(kQHDataDirection);
        break;
    case 0:
    case 3: {
        int32_t slot = fromTemp0;
        if (mode == 0) {
            Check(number >= 0 && number < frame->GetParamCount(), kBadParam);
            slot = frame->GetParam(number);
        }
        Check(slot >= 0 && slot < stack->GetRoutingSlotCount(), kBadSlotNumber);
        cJBVector3 offset;
        stack->GetRoutingSlotLocation(offset, slot, me.GetSecondPositionValue());
        FromRoutingEntry(me, stack, stack->GetRoutingSlotEntry(slot), offset, r);
        break;
    }
    case 4: {
        cIJBUnknown* record = SlotRecord(stack, fromTemp0);
        cJBRefPtr<cIQHRoutingSlot> slot = RoutingSlotOf(record);
        cIQHSlot* description = slot ? slot->GetSlot() : nullptr;
        const cJBVector3 offset = description
                                      ? cJBVector3{description->GetX(), -description->GetY(), description->GetZ()}
                                      : cJBVector3{0.0f, 0.0f, 0.0f};
        FromRoutingEntry(me, stack, record, offset, r);
        break;
    }
    default: Raise(kBadSnapMode);
    }
    r.start = LocationVectorOf(&me);
    if (Word16At(operand, 8) == 1) {
        const int16_t slot = me.GetTemp(1);
        Check(slot >= 0 && slot < stack->GetRoutingSlotCount(), kBadSlotNumber);
        cJBVector3 offset;
        stack->GetRoutingSlotLocation(offset, slot, me.GetSecondPositionValue());
        const cJBVector3 turned = TurnedByDirection(offset, stack->GetObjectData(kQHDataDirection));
        const cJBVector3 base = LocationVectorOf(stack);
        r.start = {base.x + turned.x, base.y + turned.y, r.start.z};
    }
    const bool placed = TrySnapPlace(&me, r);
    me.SetObjectData(kResultWord, 0);
    if (placed)
        return kPrimitiveTrue;
    if (roomsDiffer) {
        me.SetObjectData(kResultWord, kRoomsDiffer);
        return kPrimitiveFalse;
    }
    const cPlacementIssue first = issues.GetFirstIssue();
    if (first.GetCode() == kQHIssueBlockedByObject && (flags & 2) && AskToStepAside(me, first.object.Get()))
        me.SetObjectData(kResultWord, kPersonStepsAside);
    if (me.GetObjectData(kResultWord) == 0)
        me.SetObjectData(kResultWord, static_cast<int16_t>(first.GetCode() + 2));
    return kPrimitiveFalse;
}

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
    if (flags & 2)
        return kPrimitiveTrue;
    if (!object->PutInSlot(container, slot, 0)) {
        me.SetObjectData(kResultWord, kRefusedWithoutIssue);
        return kPrimitiveFalse;
    }
    if (flags & 4) {
        if (cIQHSceneObject* scene = SceneOf(object))
            scene->ResetRootBones();
    }
    return kPrimitiveTrue;
}
