// The primitives that hand work to services outside the interpreter: the
// household's money, the live camera, the audio focus, messages to other
// objects and object scripts; and the ranking of a person's motives.
#include "simulator/primitives/h/QHPrimitives.h"

#include <algorithm>
#include <cmath>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

enum eErrors : int16_t {
    kNoPersonForMotives = 10,
    kNoObjectReference = 23,
    kBadSearchType = 30,
    kBadExpenseType = 56,
};

constexpr int32_t kPersonKind = 2;
constexpr int32_t kGlobalCameraTimeout = 52;
constexpr int32_t kGlobalCameraShow = 11;
constexpr int32_t kCameraSpeed = 2;
constexpr uint32_t kAudioFocusCommand = 0x2DCAE8EF;
constexpr uint32_t kAudioFocusObjectKey = 0xAC5B5B4F;
constexpr int32_t kPersonWordClass = 32;
constexpr int32_t kMessageRecordWords = 6;
// The receiver's parameter block is eight words; the record fills six.
constexpr int32_t kMessageBlockWords = 8;
constexpr int32_t kHighestExpenseType = 10;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

int16_t At(const uint8_t* bytes, int32_t n) {
    return static_cast<int16_t>(bytes[n] | (bytes[n + 1] << 8));
}

int16_t Value(cQHObjectInstance& me, uint8_t owner, int16_t index) {
    return me.EvaluateOperand(owner, index, nullptr, nullptr, false, false);
}

cIQHObjectInstance* FindObject(cQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* objects = me.GetObjectModule();
    return objects ? objects->GetObjectById(id) : nullptr;
}

}  // namespace

cIQHPersonData* QHPersonDataOf(cIQHObjectInstance* object) {
    cIQHPersonData* person = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) || !person)
        return nullptr;
    person->Release();  // a person answers with a part of itself
    return person;
}

int32_t cQHPrimitives::ChangeFunds(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const uint8_t expense = operand[6];
    Check(expense <= kHighestExpenseType, kBadExpenseType);
    const uint8_t flags = operand[4];
    int32_t amount;
    if (flags & 8) {
        amount = me.GetTemp(2) * 10000 + me.GetTemp(3);
    } else {
        static constexpr uint8_t kOwnerOfSource[] = {7, 9, 25};
        const uint8_t owner = operand[0] <= 2 ? kOwnerOfSource[operand[0]] : operand[1];
        const int32_t value = Value(me, owner, QHOperandWord(operand, 1));
        int32_t multiplier = (flags & 4) ? me.GetTemp(2) : At(operand, 7);
        if (multiplier == 0)
            multiplier = 1;
        amount = value * multiplier;  // two 16-bit values: no overflow
    }
    if (flags & 2)
        amount = -amount;
    cIQHSimulator* simulator = QHGetSimulator();
    if (amount >= 0 && (!simulator || simulator->GetFunds() < amount))
        return kPrimitiveFalse;
    if (flags & 1)
        return kPrimitiveTrue;
    if (simulator)
        simulator->Spend(expense, amount);
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::CameraShowObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHSimulator* simulator = QHGetSimulator();
    const uint8_t flags = operand[4];
    switch (frame->GetPrimitiveState()) {
    case 0:
        if (!simulator || simulator->GetSimulatorGlobal(kGlobalCameraTimeout) != 0)
            return kPrimitiveTrue;
        simulator->SetSimulatorGlobal(kGlobalCameraTimeout,
                                      (flags & 0x20) ? me.GetTemp(0) : static_cast<uint16_t>(QHOperandWord(operand, 0)));
        simulator->SetSimulatorGlobal(kGlobalCameraShow, 1);
        frame->SetPrimitiveState(1);
        return kPrimitiveYield;
    case 1: break;
    default: return kPrimitiveTrue;
    }
    frame->SetPrimitiveState(2);
    cIQHObjectInstance* shown = FindObject(me, frame->GetStackObjectId());
    Check(shown != nullptr, kNoObjectReference);
    if (!(flags & 0x40) && simulator && simulator->GetSpeed() != kCameraSpeed)
        simulator->SetSpeed(kCameraSpeed, false);
    if (cIQHMainToolbar* toolbar = GetMainToolbar()) {
        if (!shown->IsInWorld()) {
            toolbar->FollowObject(0);
            return kPrimitiveTrue;
        }
        if (flags & 8) {
            toolbar->CenterCameraOnObject(shown->GetObjectId());
        } else if (flags & 1) {
            toolbar->FollowObject(shown->GetObjectId());
            return kPrimitiveYield;
        } else {
            toolbar->FollowObject(0);
        }
    }
    cIQHCameraZoomControl* zoom = nullptr;
    cIQHSGSystem* render = GetRenderServiceShared();
    if (render && render->QueryInterface(kJBIID_cIQHCameraZoomControl, reinterpret_cast<void**>(&zoom)) && zoom) {
        const int32_t levels = zoom->GetZoomLevelCount();
        if (levels > 0) {
            const uint8_t wanted = operand[3];
            zoom->SelectZoomLevel(wanted == 1 ? 0 : wanted == 2 ? levels / 2 : levels - 1);
        }
        zoom->Release();
    }
    return kPrimitiveYield;
}

int32_t cQHPrimitives::SetAudioFocus(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t id = QHOperandWord(operand, 0) != 0 ? frame->GetStackObjectId() : me.GetObjectId();
    if (!FindObject(me, id))
        return kPrimitiveTrue;
    cIQHAudioService* audio = GetService23CECBA0();
    cIJBCOM* com = GetCOM();
    cIQHAudioCommand* command = nullptr;
    if (!audio || !com ||
        !com->GetClassObject(kQHCLSID_cQHAudioCommand, kJBIID_cIQHAudioCommand, reinterpret_cast<void**>(&command)) ||
        !command)
        return kPrimitiveTrue;
    command->SetCommandId(kAudioFocusCommand);
    command->SetIntArgument(kAudioFocusObjectKey, id);
    audio->PostAudioCommand(command);
    command->Release();
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::SendMessage(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    int16_t record[kMessageBlockWords] = {};
    record[0] = Value(me, operand[15], At(operand, 1));
    record[1] = frame->GetStackObjectId();
    record[2] = operand[8];
    record[3] = Value(me, operand[9], At(operand, 10));
    record[4] = Value(me, operand[12], At(operand, 13));
    record[5] = me.GetTemp(0);
    static_assert(kMessageRecordWords <= kMessageBlockWords);
    const uint8_t flags = operand[4];
    if (flags & 2) {
        cIQHObjectInstance* target = FindObject(me, Value(me, operand[5], At(operand, 6)));
        Check(target != nullptr, kNoObjectReference);
        me.RunTreeOnOther(target, record);
        return kPrimitiveTrue;
    }
    const int16_t level = me.GetLevel();
    const int16_t room = (flags & 1) ? Value(me, operand[5], At(operand, 6)) : me.GetRoom();
    const uint8_t filter = operand[0];
    auto passes = [&](cIQHObjectInstance* object) {
        switch (filter) {
        case 0: return object->GetRoom() == room;
        case 1: return object->GetLevel() == level;
        case 3:
        case 4: {
            cIQHLotWorld* world = QHGetLotWorld();
            float x = 0.0f, y = 0.0f;
            int32_t z = 0;
            object->GetLocationVector(&x, &y, &z);
            const cJBVector3 centre{std::floor(x) + 0.5f, std::floor(y) + 0.5f, static_cast<float>(z)};
            const int16_t found = world ? world->GetRoomAt(centre, 0, 0) : 0;
            return filter == 3 ? found != 0 : found == 0;
        }
        default: return true;
        }
    };
    // Receivers may change the lists: collect the ids first.
    std::vector<int16_t> ids;
    cIQHObjectManager* objects = me.GetObjectModule();
    const uint8_t group = operand[3];
    if (objects && (group == 6 || group == 7)) {
        if (const QHObjectRunList* all = objects->GetRunList())
            for (cIQHObjectInstance* object : *all)
                if (object && (group == 7 || !QHPersonDataOf(object)))
                    ids.push_back(object->GetObjectId());
    } else if (objects) {
        if (const QHPersonList* persons = objects->GetPersons())
            for (cIQHPersonData* person : *persons) {
                cIQHObjectInstance* object = person ? person->GetPerson() : nullptr;
                if (!object)
                    continue;
                const int16_t kind = person->GetPersonData(kPersonWordClass);
                bool taken;
                switch (group) {
                case 0: taken = kind == 0; break;
                case 2:
                case 4: taken = kind == 2; break;
                case 1:
                case 3:
                case 5: taken = true; break;
                default: taken = false; break;
                }
                if (taken)
                    ids.push_back(object->GetObjectId());
            }
    }
    bool sent = false;
    for (int16_t id : ids) {
        cIQHObjectInstance* object = FindObject(me, id);
        if (object && passes(object)) {
            me.RunTreeOnOther(object, record);
            sent = true;
        }
    }
    return sent ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t cQHPrimitives::RunLuaScript(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHSimulatorSystem* system = GetKynSystem();
    cIQHObjectScriptRuntime* runtime = system ? system->GetObjectScriptRuntime() : nullptr;
    if (!runtime)
        return kPrimitiveFalse;
    return runtime->RunScriptPrimitive(&me, frame, operand);
}

int32_t cQHPrimitives::FindFiveLowest(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t whose = QHOperandWord(operand, 2);
    Check(whose != 2, kNoPersonForMotives);
    cIQHObjectInstance* object = whose == 1 ? FindObject(me, frame->GetStackObjectId()) : &me;
    cIQHPersonData* person = QHPersonDataOf(object);
    Check(person && person->GetPerson() && person->GetPerson()->GetObjectKind() == kPersonKind, kNoPersonForMotives);
    const int16_t search = QHOperandWord(operand, 3);
    Check(search >= 0 && search <= 2, kBadSearchType);
    // Exact values with a stable sort: a tolerance comparison is not a
    // strict weak order, and values that close may come out either way.
    int16_t motives[] = {5, 6, 7, 8, 9, 13, 14, 15};
    float values[16] = {};
    for (int16_t m : motives)
        values[m] = person->GetMotive(m);
    std::stable_sort(std::begin(motives), std::end(motives),
                     [&](int16_t a, int16_t b) { return values[a] < values[b]; });
    for (int32_t i = 0; i < 5; ++i)
        me.SetTemp(i, motives[i]);
    return kPrimitiveTrue;
}
