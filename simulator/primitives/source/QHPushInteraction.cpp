// Push Interaction (opcode 13): puts an interaction of a target object onto
// the queue of the stack object, which must be a person, after the same
// availability check every road uses.
#include <algorithm>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

enum eErrors : int16_t {
    kBadParameter = 8,
    kOutOfRange = 20,
    kNoStackObject = 21,
    kNoEntry = 22,
    kNoObject = 23,
    kNotAPerson = 28,
    kNoTable = 31,
    kBadPriority = 45,
    kBadLocal = 51,
    kNoNesting = 111,
};

constexpr int32_t kPersonKind = 2;
constexpr int32_t kMostPending = 5;
constexpr int32_t kMostQueued = 7;
constexpr int32_t kDataFoundIndex = 20;
constexpr int32_t kPersonDataFoundTarget = 53;
constexpr int32_t kPersonDataPriority = 33;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

int16_t At(const uint8_t* bytes, int32_t n) {
    return static_cast<int16_t>(bytes[n] | (bytes[n + 1] << 8));
}

cIQHObjectInstance* FindObject(cQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* objects = me.GetObjectModule();
    return objects ? objects->GetObjectById(id) : nullptr;
}

}  // namespace

int32_t cQHPrimitives::PushInteraction(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flagsA = operand[3];
    const uint8_t flagsB = operand[14];
    const bool fromFound = (flagsB & 2) != 0;
    cIQHObjectInstance* stack = FindObject(me, frame->GetStackObjectId());
    Check(stack != nullptr, kNoStackObject);
    cIQHPersonData* person = stack->GetObjectKind() == kPersonKind ? QHPersonDataOf(stack) : nullptr;
    Check(person != nullptr, kNotAPerson);

    int16_t targetId = 0;
    if (flagsA & 2) {
        Check(operand[1] < frame->GetLocalCount(), kBadLocal);
        targetId = frame->GetLocal(operand[1]);
    } else if (fromFound) {
        targetId = person->GetPersonData(kPersonDataFoundTarget);
    } else {
        Check(operand[1] < frame->GetParamCount(), kBadParameter);
        targetId = frame->GetParam(operand[1]);
    }
    cIQHObjectInstance* target = FindObject(me, targetId);
    Check(target != nullptr, kNoObject);
    if (!target->GetObjectDefinition())
        return kPrimitiveFalse;

    int32_t number = operand[0];
    if (flagsA & 0x10)
        number = me.EvaluateOperand(operand[5], At(operand, 6), nullptr, nullptr, false, true);
    else if (fromFound)
        number = stack->GetObjectData(kDataFoundIndex);
    cIQHTreeTable* table = target->GetTreeTable(1);
    Check(table != nullptr, kNoTable);
    cIQHTreeTableEntry* entry = table->FindEntryByIndex(number);
    Check(entry != nullptr, kNoEntry);

    int32_t priority = 0;
    switch (operand[2]) {
    case 0: {
        cIQHPersonData* mine = me.GetObjectKind() == kPersonKind ? QHPersonDataOf(&me) : nullptr;
        if (!mine) {
            priority = 1;
            break;
        }
        priority = mine->GetPersonData(kPersonDataPriority);
        if (priority == 0)
            return kPrimitiveFalse;
        break;
    }
    case 1: priority = 100; break;
    case 2: priority = 20; break;
    case 3: priority = 50; break;
    default: QHRaiseVMError(kBadPriority);
    }

    cJBRefPtr<cIQHInteraction> item = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    item->Init(person, target, number, priority, &me);
    item->SetTakesCurrentLabel((flagsA & 8) != 0);
    if (flagsB & 1) {
        int16_t parameters[4] = {};
        const int32_t n = std::min<int32_t>(4, frame->GetParamCount());
        for (int32_t i = 0; i < n; ++i)
            parameters[i] = frame->GetParam(i);
        item->SetParameters(parameters);
    }
    if (item->GetNested() != 0) {
        cIQHInteraction* current = person->GetCurrentInteraction();
        Check(current && current->GetAllowNested() != 0, kNoNesting);
    }

    cIQHSimulatorSystem* system = GetKynSystem();
    {
        cJBRefPtr<cIQHInteractionMenuBuilder> builder =
            cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
        builder->Init(person, target, fromFound, system && system->IsShowAllMenusOn());
        builder->CheckAvailability(item.Get(), kQHCheckContextMenu, QHGetScratchDefinition(), (flagsA & 0x20) != 0,
                                   0, false);
    }
    if (!item->IsAvailable())
        return kPrimitiveFalse;
    // An entry that runs at once never waits in the queue: no limits.
    const bool runsAtOnce = entry->GetRunImmediate() != 0;
    item->SetInterrupt((flagsA & 4) != 0);
    if (!runsAtOnce) {
        if (item->GetNested() != 0 ? person->GetPendingCount() >= kMostPending
                                   : person->GetQueueCount() >= kMostQueued && !person->HasQueuedBelowPriority(priority))
            return kPrimitiveFalse;
    }

    int32_t iconIndex = (flagsB & 8) ? me.GetTemp(6) : operand[15];
    uint32_t guid = 0;
    if (flagsA & 1) {
        Check(operand[4] < frame->GetLocalCount(), kBadLocal);
        item->SetIconObject(FindObject(me, frame->GetLocal(operand[4])));
    } else if (flagsB & 4) {
        guid = static_cast<uint32_t>(static_cast<uint16_t>(me.GetTemp(5))) << 16 | static_cast<uint16_t>(me.GetTemp(4));
    }
    if (fromFound) {
        int16_t iconObject = 0;
        person->GetFoundIcon(&iconIndex, &guid, &iconObject);
        item->SetIconObject(FindObject(me, iconObject));
        item->SetParameters(person->GetParameterBlock());
        item->SetAutonomyChecked(true);
    }
    item->SetIcon(iconIndex, guid);

    if (flagsA & 0x40) {
        const int16_t linked = me.EvaluateOperand(operand[8], At(operand, 9), nullptr, nullptr, false, true);
        if (cIQHInteraction* other = item->FindByStamp(static_cast<uint16_t>(linked))) {
            if (item->GetStamp() == 0)
                item->TakeStamp();
            item->SetLink(other->GetLink());
            other->SetLink(item->GetStamp());
        }
    }
    if (flagsA & 0x80) {
        if (item->GetStamp() == 0) {
            item->TakeStamp();
            item->SetLink(item->GetStamp());
        }
        cQHShortVarRef ref;
        me.EvaluateOperand(operand[11], At(operand, 12), &ref, nullptr, false, false);
        if (ref.cell)
            Check(ref.SetIfInRange(item->GetStamp()), kOutOfRange);
    }
    if (!fromFound && me.GetObjectKind() == kPersonKind)
        if (cIQHPersonData* mine = QHPersonDataOf(&me))
            if (cIQHInteraction* current = mine->GetCurrentInteraction())
                item->SetAutonomous(current->IsAutonomous());
    return person->EnqueueInteraction(item.Get()) ? kPrimitiveTrue : kPrimitiveFalse;
}
