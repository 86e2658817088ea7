// The primitives that act on persons: the relationship variables between
// two persons or objects, fulfilled wants, and pushing an interaction onto
// a person's queue.
#include "simulator/primitives/h/QHPrimitives.h"

#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/wants/h/QHWantInterfaces.h"
#include "simulator/wants/h/QHWantServices.h"

namespace {

enum eErrors : int16_t {
    kNoWantDefinition = 7,
    kReadOnlyArea = 19,
    kValueOutOfRange = 20,
    kNoObjectReference = 23,
    kNotAPerson = 28,
    kNoRelationshipTable = 104,
};

constexpr int32_t kPersonKind = 2;
constexpr int32_t kPersonWordNeighbourId = 31;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

int16_t At(const uint8_t* bytes, int32_t n) {
    return static_cast<int16_t>(bytes[n] | (bytes[n + 1] << 8));
}

int16_t Value(cQHObjectInstance& me, const uint8_t* bytes, int32_t ownerByte) {
    return me.EvaluateOperand(bytes[ownerByte], At(bytes, ownerByte + 1), nullptr, nullptr, false, false);
}

cIQHObjectInstance* FindObject(cQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* objects = me.GetObjectModule();
    return objects ? objects->GetObjectById(id) : nullptr;
}

cIQHPersonDescription* Neighbour(int16_t id) {
    cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
    return registry ? registry->GetNeighbor(id, 1) : nullptr;
}

cIQHRelationshipStore* OwnTable(cIQHObjectInstance* object) {
    cIJBUnknown* binding = object->GetSceneBinding2();
    cIQHRelationshipStore* store = nullptr;
    if (!binding || !binding->QueryInterface(kJBIID_cIQHRelationshipStore, reinterpret_cast<void**>(&store)) ||
        !store)
        return nullptr;
    store->Release();  // the object keeps it
    return store;
}

// The neighbour id of an object id (its person's), or the id itself when
// it names a neighbour; 0 for none.
int16_t ToNeighbourId(cQHObjectInstance& me, int16_t id, bool isNeighbourId) {
    if (isNeighbourId)
        return Neighbour(id) ? id : static_cast<int16_t>(0);
    cIQHObjectInstance* object = FindObject(me, id);
    Check(object != nullptr, kNoObjectReference);
    cIQHPersonData* person = QHPersonDataOf(object);
    return person ? person->GetPersonData(kPersonWordNeighbourId) : static_cast<int16_t>(0);
}

// The GUID of an object's definition, or of the definition it links to.
uint32_t LinkedGuid(cIQHObjectInstance* object) {
    cIQHObjectType* definition = object ? object->GetObjectDefinition() : nullptr;
    if (!definition)
        return 0;
    cIQHObjectType* linked = definition->GetRelatedType();
    return (linked ? linked : definition)->Field202();
}

}  // namespace

int32_t cQHPrimitives::AccessVariableBetween(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const int16_t first = Value(me, operand, 2);
    const int16_t second = Value(me, operand, 5);
    const uint8_t flags = operand[1];
    cIQHRelationshipStore* table = nullptr;
    int16_t owner = first;
    int16_t key = second;
    if (flags & 2) {
        cIQHPersonDescription* one = Neighbour(first);
        Check(one && Neighbour(second), kNotAPerson);
        table = one->GetRelationshipStore();
    } else if (flags & 8) {
        cIQHObjectInstance* object = FindObject(me, first);
        Check(object != nullptr, kNoObjectReference);
        table = OwnTable(object);
    } else {
        cIQHObjectInstance* one = FindObject(me, first);
        cIQHObjectInstance* two = FindObject(me, second);
        Check(one && two, kNoObjectReference);
        cIQHPersonData* personOne = QHPersonDataOf(one);
        cIQHPersonData* personTwo = QHPersonDataOf(two);
        if (personOne && personTwo && one->GetObjectKind() == kPersonKind && two->GetObjectKind() == kPersonKind) {
            owner = personOne->GetPersonData(kPersonWordNeighbourId);
            key = personTwo->GetPersonData(kPersonWordNeighbourId);
            cIQHPersonDescription* neighbour = Neighbour(owner);
            table = neighbour && Neighbour(key) ? neighbour->GetRelationshipStore() : nullptr;
        } else {
            table = OwnTable(one);
        }
    }
    Check(table != nullptr, kNoRelationshipTable);
    const int32_t variable = operand[0];
    if (variable >= table->GetArraySize(key)) {
        if (flags & 1)
            return kPrimitiveFalse;
        table->SetArraySize(owner, key, variable + 1);
        if (variable >= table->GetArraySize(key))
            return kPrimitiveFalse;
    }
    cQHShortVarRef ref;
    me.EvaluateOperand(operand[8], At(operand, 9), &ref, nullptr, false, false);
    if (flags & 4) {
        Check(table->SetArrayValue(key, variable, ref.GetValue()), kValueOutOfRange);
        return kPrimitiveTrue;
    }
    Check(ref.cell != nullptr, kReadOnlyArea);
    Check(ref.SetIfInRange(table->GetArrayValue(key, variable)), kValueOutOfRange);
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::SatisfyWant(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const uint8_t flags = operand[13];
    const int16_t neighbour = ToNeighbourId(me, Value(me, operand, 0), (flags & 1) != 0);
    Check(neighbour != 0, kNotAPerson);
    const uint32_t wantId = static_cast<uint32_t>(operand[3]) | (static_cast<uint32_t>(operand[4]) << 8) |
                            (static_cast<uint32_t>(operand[5]) << 16) | (static_cast<uint32_t>(operand[6]) << 24);
    cIQHWantServices& wants = QHGetWantServices();
    cIQHWantDefinition* definition = wants.GetWantDefinition(wantId);
    Check(definition != nullptr, kNoWantDefinition);
    const int16_t one = Value(me, operand, 7);
    const int16_t two = Value(me, operand, 10);
    sQHWantRecord record;
    record.type = definition->GetObjectType();
    int16_t object = 0;
    switch (record.type) {
    case 0: record.b = one; break;
    case 1:
        record.a = ToNeighbourId(me, one, (flags & 2) != 0);
        Check(record.a != 0, kNotAPerson);
        record.b = two;
        break;
    case 2:
    case 3:
        record.type = 2;
        if (one != 0) {
            record.a = static_cast<int32_t>(LinkedGuid(FindObject(me, one)));
            Check(record.a != 0, kNoObjectReference);
            object = one;
        }
        record.b = two;
        break;
    case 4:
        record.a = one;
        record.b = two;
        break;
    case 5:
    case 6: {
        cIQHObjectInstance* target = FindObject(me, one);
        Check(target != nullptr, kNoObjectReference);
        cIQHObjectType* type = target->GetObjectDefinition();
        record.a = static_cast<int32_t>(type ? type->Field202() : 0);
        record.b = two;
        break;
    }
    default: break;
    }
    return wants.SatisfyWantFor(neighbour, wantId, record, object) ? kPrimitiveTrue : kPrimitiveFalse;
}
