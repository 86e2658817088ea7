// The primitives that treat other objects as wholes and relate them in
// space: type tests, running a stack object's function tree, creating an
// object, distance and direction.
#include <cmath>
#include <vector>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHAuxRecords.h"
#include "simulator/behaviour/h/QHLocationHelpers.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHFixedLoc.h"

using namespace qhprim;

namespace {

constexpr uint32_t kTokenGuid = 0x4C7CAB2B;
constexpr int16_t kRunKindCalled = 4;
// Autonomy tunables while the tuning holder gives no value of its own.
constexpr float kFloorToFloorCost = 10.0f;

// The definition it was derived from, when there is one.
cIQHObjectType* OriginalOf(cIQHObjectType* type) {
    const int32_t source = DefinitionField(type, kQHFieldTemplateGuid);
    return source != 0 && source != -1 ? DefinitionByGuid(static_cast<uint32_t>(source)) : nullptr;
}

// The GUID test of Test Object Type: the definition's own GUID (or that of
// its original) or the GUID of the definition it is linked to.
bool Matches(cIQHObjectType* type, uint32_t guid, bool original) {
    uint32_t own = type->Field202();
    if (original)
        if (cIQHObjectType* source = OriginalOf(type))
            own = source->Field202();
    if (own == guid)
        return true;
    cIQHObjectType* linked = type->GetRelatedType();
    return linked && linked->Field202() == guid;
}

cIQHObjectType* NeighbourDefinition(int16_t id, int32_t flag) {
    cIQHNeighbourRegistry* neighbours = QHGetNeighbourRegistry();
    cIQHPersonDescription* record = neighbours ? neighbours->GetNeighbor(id, flag) : nullptr;
    return record ? DefinitionByGuid(record->GetRecordId()) : nullptr;
}

// The function-table entry of each Run Object Tree selector; -1 for none.
constexpr int8_t kSelectorEntries[27] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 14, 28, 16, 17,
                                         29, 31, 32, 36, 37, 38, 39, 40, 41, 42, -1, 44, 46};

// The other object of Distance and Direction: an operand, else my data
// word 11.
int16_t OtherId(cQHObjectInstance& me, bool fromOperand, uint8_t owner, int16_t index) {
    return fromOperand ? me.EvaluateOperand(owner, index, nullptr, nullptr, false, true)
                       : me.GetObjectData(kQHDataOwnId);
}

cFixedLoc FixedOf(cIQHObjectInstance* object) {
    const int32_t* location = object->GetFixedLocation();
    return {location[0], location[1]};
}

}  // namespace

int32_t cQHPrimitives::TestObjectType(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const int16_t id = me.EvaluateOperand(operand[6], QHOperandWord(operand, 2), nullptr, nullptr, false, true);
    uint32_t guid = Guid32(operand, 0);
    if (guid == kTokenGuid) {
        const int16_t* words = me.GetExtraWords();
        guid = GuidFromWords(words[6], words[5]);
    }
    const uint8_t flags = operand[7];
    if (flags & 4) {
        if (!DefinitionByGuid(guid))
            return kPrimitiveFalse;
        me.SetTemp(1, static_cast<int16_t>(guid >> 16));
        me.SetTemp(0, static_cast<int16_t>(guid & 0xFFFF));
        return kPrimitiveTrue;
    }
    cIQHObjectType* type = nullptr;
    if (flags & 2) {
        type = NeighbourDefinition(id, 0);
    } else if (cIQHObjectInstance* object = RawObject(me, id)) {
        type = object->GetObjectDefinition();
    }
    if (!type)
        return kPrimitiveFalse;
    return Matches(type, guid, (flags & 1) != 0) ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t cQHPrimitives::RunObjectTree(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId());
    Check(stackObject != nullptr, kNoStackObject);
    const int16_t selector = QHOperandWord(operand, 0);
    if (selector < 0 || selector > 26 || kSelectorEntries[selector] < 0)
        return kPrimitiveFalse;
    const int32_t entry = kSelectorEntries[selector];
    const uint8_t flags = operand[2];
    const int16_t tree =
        (flags & 4) ? stackObject->GetFunctionTableValue9(entry) : stackObject->GetFunctionTableValue8(entry);
    if (tree == 0)
        return kPrimitiveFalse;
    const int16_t* parameters = (flags & 2) && frame->GetParamCount() ? frame->GetParamRef(0) : nullptr;
    return me.PushInteractionTree2(stackObject, parameters, static_cast<uint16_t>(tree), (flags & 1) != 0,
                                   kRunKindCalled)
               ? kPrimitiveContinue
               : kPrimitiveFalse;
}

int32_t cQHPrimitives::Distance(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t temp = QHOperandWord(operand, 0);
    Check(temp >= 0 && temp < kQHObjectTempCount, kTempOutOfRange);
    const int16_t otherId = OtherId(me, operand[2] & 1, operand[3], Word16At(operand, 4));
    cIQHObjectInstance* other = RawObject(me, otherId);
    Check(other != nullptr, kNoObjectReference);
    cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId());
    Check(stackObject != nullptr, kNoObjectReference);
    float d = other->DistanceTo(stackObject, kFloorToFloorCost);
    if (operand[6] & 2)
        d *= 100.0f;
    me.SetTemp(temp, Truncated16(d));
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::DirectionToStackObject(cQHObjectInstance& me, cQHTreeStackFrame* frame,
                                              const uint8_t* operand) {
    cQHShortVarRef target;
    me.EvaluateOperand(QHOperandWord(operand, 1), QHOperandWord(operand, 0), &target, nullptr, false, false);
    const int16_t otherId = OtherId(me, operand[4] & 1, operand[5], QHOperandWord(operand, 3));
    cIQHObjectInstance* other = RawObject(me, otherId);
    Check(other != nullptr, kNoObjectReference);
    cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId());
    Check(stackObject != nullptr, kNoStackObject);
    const cFixedLoc from = FixedOf(other);
    const cFixedLoc to = FixedOf(stackObject);
    int32_t result;
    if (operand[8] & 2) {
        const float dx = QHFloatFromFixed(to.x) - QHFloatFromFixed(from.x);
        const float dy = QHFloatFromFixed(to.y) - QHFloatFromFixed(from.y);
        const float a = std::atan2(dx, dy);
        result = (static_cast<int32_t>(std::trunc(a * 360.0f / 6.2831855f + 90.0f)) + 360) % 360;
    } else {
        result = (DirectionBetweenFixedLocs(from, to) + 8) % 8;
    }
    Check(target.cell != nullptr, kValueOutOfRange);
    Check(target.SetIfInRange(result), kValueOutOfRange);
    return kPrimitiveTrue;
}

namespace {

// Where Create Object puts the new object.
struct sPlacement {
    cFixedLoc location;
    int16_t level = 1;
    int16_t requiredRoom = -1;
    bool placed = true;
    cIQHObjectInstance* slotOwner = nullptr;
    int32_t slot = 0;
    int32_t wallFacing = -1;  // kind 9: the facing whose wall refuses the tile
};

cFixedLoc StepFrom(cIQHObjectInstance* object, int32_t direction) {
    return FixedLocAdd(FixedOf(object), FixedOffsetFromDirection(direction));
}

// The definition Create Object makes an instance of; null: none.
cIQHObjectType* CreationDefinition(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flags = operand[5];
    if (flags & 4)
        return NeighbourDefinition(frame->GetStackObjectId(), 0);
    if (flags & 0x40) {
        const int16_t* words = me.GetExtraWords();
        cIQHObjectType* token = DefinitionByGuid(GuidFromWords(words[5], words[4]));
        cIQHObjectType* linked = token ? token->GetRelatedType() : nullptr;
        return linked ? linked : token;
    }
    if (flags & 0x80)
        return DefinitionByGuid(GuidFromWords(me.GetTemp(1), me.GetTemp(0)));
    return DefinitionByGuid(Guid32(operand, 0));
}

// Fills the placement of the kind; false: the false exit (a missing object).
bool PlacementOf(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand, sPlacement& p) {
    p.location = FixedOf(&me);
    p.level = me.GetLevel();
    const int16_t direction = me.GetObjectData(kQHDataDirection);
    auto at = [&p](cIQHObjectInstance* object) {
        p.location = FixedOf(object);
        p.level = object->GetLevel();
    };
    cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId());
    switch (operand[4]) {
    case 0: p.location = StepFrom(&me, direction); break;
    case 1:
    case 2:
        p.slotOwner = &me;
        p.slot = 0;
        break;
    case 3:
        if (!stackObject)
            return false;
        p.location = StepFrom(stackObject, stackObject->GetObjectData(kQHDataDirection));
        p.level = stackObject->GetLevel();
        p.requiredRoom = stackObject->GetRoom();
        break;
    case 4:
    case 10: {
        cIQHObjectInstance* owner = operand[4] == 4 ? stackObject : RawObject(me, me.GetTemp(0));
        if (!owner)
            return false;
        at(owner);
        p.slotOwner = owner;
        p.slot = operand[9];
        p.requiredRoom = owner->GetRoom();
        break;
    }
    case 6:
        p.location = {-65536, -65536};
        p.level = 1;
        p.placed = false;
        break;
    case 7: {
        Check(frame->GetParamCount() > 0, kBadParam);
        cIQHObjectInstance* object = RawObject(me, frame->GetParam(0));
        if (!object)
            return false;
        at(object);
        break;
    }
    case 8: {
        const auto local = static_cast<int8_t>(operand[6]);
        Check(local >= 0 && local < frame->GetLocalCount(), kBadParam);
        cIQHObjectInstance* object = RawObject(me, frame->GetLocal(local));
        if (!object)
            return false;
        at(object);
        break;
    }
    case 9: {
        const int32_t value = frame->GetLocal(operand[6]);
        const int32_t d = (value + direction) % 8;
        if (d % 2 == 0)
            p.location = StepFrom(&me, d);
        p.wallFacing = (((direction + value + 4) % 8) + 8) % 8;
        break;
    }
    default: break;
    }
    return true;
}

bool TileRefuses(cIQHLotWorld* world, cIQHObjectType* type, const uint8_t* operand, const sPlacement& p,
                 const cJBVector3& position) {
    const uint32_t tile = PackTile(static_cast<int32_t>(position.x), static_cast<int32_t>(position.y), p.level);
    const uint8_t flags = operand[5];
    if (flags & 9) {
        std::vector<cIQHObjectInstance*> here;
        if (world)
            world->GetObjectsOnTile(tile, here);
        for (cIQHObjectInstance* o : here)
            if (o && ((flags & 8) || o->GetObjectDefinition() == type))
                return true;
    }
    if (p.placed && (!world || !world->IsValidTile(tile)))
        return true;
    if (p.requiredRoom >= 0 && (!world || world->GetRoomAt(position, 2, 1) != p.requiredRoom))
        return true;
    return p.wallFacing >= 0 && world && (world->GetWallBits(tile, 0) & (1u << p.wallFacing)) != 0;
}

}  // namespace

int32_t cQHPrimitives::CreateObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flags = operand[5];
    // Both passing values are refused before anything exists, so that no
    // object is left on the lot that nothing refers to.
    Check((flags & 0x12) != 0x12, kTwoPassingValues);
    cIQHObjectType* type = CreationDefinition(me, frame, operand);
    if (!type)
        return kPrimitiveFalse;
    const int32_t kind = DefinitionField(type, kQHFieldObjectType);
    Check(kind != 16, kTemplateObject);
    if (kind == 17)
        return kPrimitiveFalse;
    sPlacement p;
    if (!PlacementOf(me, frame, operand, p))
        return kPrimitiveFalse;
    const cJBVector3 position{QHFloatFromFixed(p.location.x), QHFloatFromFixed(p.location.y),
                              static_cast<float>(p.level - 1)};
    cIQHLotWorld* world = QHGetLotWorld();
    if (TileRefuses(world, type, operand, p, position))
        return kPrimitiveFalse;
    cIQHObjectManager* objects = me.GetObjectModule();
    const int16_t id = objects ? objects->CreateObject(type, operand[10] & 1, nullptr, false) : 0;
    cIQHObjectInstance* created = id ? objects->GetObjectById(id) : nullptr;
    if (!created)
        return kPrimitiveFalse;
    cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId());
    if ((flags & 0x20) && stackObject &&
        stackObject->GetObjectData(kQHDataDirection) != created->GetObjectData(kQHDataDirection)) {
        int32_t facing = (10 - stackObject->GetObjectData(kQHDataDirection)) & 7;
        created->MoveToDirection(facing, 1);
    }
    if (p.placed) {
        cPlacementIssueSet issues;
        const bool fits =
            world && (p.slotOwner ? world->CanPlaceMultiTileObject(created, p.slotOwner, p.slot, issues)
                                  : world->CanPlaceObjectAt(created, position, created->GetRotationIndex(), issues));
        if (!fits) {
            objects->DeleteObject(id);
            return kPrimitiveFalse;
        }
        if (p.slotOwner)
            created->PutInSlot(p.slotOwner, p.slot, 1);
        else
            created->MoveToPosition(position, 0.0f, true);
        SendKind5TileMessage(created, position, 1);
    }
    cQHTreeStack* stack = created->GetTreeStack();
    cQHTreeStackFrame* first = stack && stack->GetFrameCount() > 0 ? stack->GetFrame(0) : nullptr;
    if (first && (flags & 0x12) && first->GetParamCount() > 0)
        first->SetParam(0, (flags & 2) ? me.GetObjectId() : me.GetTemp(0));
    if (first && (flags & 2))
        first->SetStackObjectId(frame->GetStackObjectId());
    if (operand[10] & 2) {
        cIQHObjectInstance* source = RawObject(me, me.GetTemp(5));
        Check(source != nullptr, kNoObjectForTemp);
        created->ApplyMaterialOverrides(source);
    }
    frame->SetStackObjectId(id);
    return kPrimitiveTrue;
}
