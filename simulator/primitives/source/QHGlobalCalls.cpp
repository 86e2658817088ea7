// The numbered global calls: one primitive that reaches engine services
// with no primitive of their own. Arguments come from me's temps (and, for
// a few calls, the frame's stack object, locals or primitive state); answers
// go back into temps. A service that is missing answers every lookup with
// none, so each call takes its missing-object path.
#include "simulator/primitives/source/QHGlobalCalls.h"

#include <cmath>
#include <limits>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHMainToolbar.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

using namespace qhprim;

enum eGlobalErrors : int16_t {
    kBadMotive = 26,
    kBadGlobalCall = 42,
    kNotEnoughLocals = 124,
    kBadFamilyId = 154,
};

constexpr int32_t kGlobal31 = 31;
constexpr int32_t kToolbarSnapshotMode = 10;
constexpr int32_t kPersonDataNeighbourId = 31;
constexpr int32_t kDefinitionModelIndex = 204;
constexpr int32_t kData9 = 9;

constexpr uint32_t kGoToLotMessage = 0xCBEA26D7;
constexpr uint32_t kNoLotMessage = 0xEBF16AAC;
constexpr uint32_t kShowAmountMessage = 214;
constexpr uint32_t kNotificationA = 0xAD750CAA;
constexpr uint32_t kNotificationPairFirst = 0xCD91ECE9;
constexpr uint32_t kNotificationPairSecond = 0xED9217DE;
constexpr uint32_t kToggleNotification = 0x6CC07514;
constexpr uint32_t kNotificationB = 0x4DD5C36C;

// Seconds a router stays "busy" after its last recorded step.
constexpr double kRouterSettleSeconds = 1.5;
constexpr float kPersonSpacing = 0.6f;
constexpr float kWallClearance = 0.4f;

struct sCall {
    cQHObjectInstance& me;
    cQHTreeStackFrame* frame;
    int32_t result = kPrimitiveTrue;

    int16_t Temp(int32_t n) { return me.GetTemp(n); }
    void SetTemp(int32_t n, int32_t value) { me.SetTemp(n, static_cast<int16_t>(value)); }

    cIQHObjectInstance* Object(int16_t id) { return RawObject(me, id); }
    cIQHObjectInstance* StackObject() {
        cIQHObjectInstance* object = Object(frame->GetStackObjectId());
        Check(object != nullptr, kNoObjectForTemp);
        return object;
    }
    cIQHPersonData* MePerson() {
        cIQHPersonData* person = QHPersonDataOf(&me);
        Check(person != nullptr, kNotAPerson);
        return person;
    }
    // The neighbour table's record of the id (error 55 when missing).
    cIQHPersonDescription* Neighbour(int16_t id) {
        cIQHNeighbourRegistry* table = QHGetNeighbourRegistry();
        cIQHPersonDescription* neighbour = table ? table->GetNeighbor(id, 1) : nullptr;
        Check(neighbour != nullptr, kNoNeighbour);
        return neighbour;
    }
};

// ---------------------------------------------------------------- messages

// Builds and hands over one message; a missing server drops it.
class cOutMessage {
public:
    explicit cOutMessage(uint32_t type) : mMessage(JBNewMessage(type)) {}
    ~cOutMessage() {
        if (mMessage)
            mMessage->Release();
    }
    cOutMessage(const cOutMessage&) = delete;
    cOutMessage& operator=(const cOutMessage&) = delete;
    cIJBMessage* operator->() { return mMessage; }
    explicit operator bool() const { return mMessage != nullptr; }
    void Post() {
        if (cIJBMessageServer* server = GetMessageServer(); server && mMessage)
            server->Post(mMessage, false);
    }
    void Send() {
        if (cIJBMessageServer* server = GetMessageServer(); server && mMessage)
            server->Send(mMessage);
    }

private:
    cIJBMessage* mMessage;
};

void SendWord(uint32_t type, bool hasWord, JBWord word) {
    cOutMessage message(type);
    if (!message)
        return;
    if (hasWord)
        message->SetData1(word);
    message.Send();
}

// Calls 28 and 72: the amount and the centre live here while the message
// is delivered at once; receivers copy them.
void ShowAmount(sCall& c, int32_t amount, int16_t objectId) {
    cIQHObjectInstance* object = c.Object(objectId);
    if (!object)
        return;
    cJBVector3 centre;
    object->GetCentre(centre);
    cOutMessage message(kShowAmountMessage);
    if (!message)
        return;
    message->SetData1Ptr(&amount);
    message->SetData2Ptr(&centre);
    message.Send();
}

// ---------------------------------------------------------------- helpers

cJBVector3 LocationOf(cIQHObjectInstance* object) {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    object->GetLocationVector(&x, &y, &level);
    return cJBVector3{x, y, static_cast<float>(level)};
}

bool PlacementTest(cIQHObjectInstance* object) {
    cIQHLotWorld* world = QHGetLotWorld();
    cPlacementIssueSet issues;
    return world && world->CanPlaceObjectAt(object, LocationOf(object), object->GetRotationIndex(), issues);
}

cIQHRouter* RouterOf(cIQHObjectInstance* object) {
    cIQHRouter* router = nullptr;
    if (!object || !object->QueryComponent(kQHCLSID_cQHRouter, kJBIID_cIQHRouter, reinterpret_cast<void**>(&router)) ||
        !router)
        return nullptr;
    router->Release();  // the object holds its components
    return router;
}

// ---------------------------------------------------------------- calls

void GoToLot(sCall& c) {
    cIQHLotRegistry* lots = QHGetLotRegistry();
    cIJBUnknown* record = lots ? lots->GetLotRecord(static_cast<uint16_t>(c.Temp(0))) : nullptr;
    cOutMessage message(record ? kGoToLotMessage : kNoLotMessage);
    if (!message)
        return;
    message->SetData1(0x40000);
    if (record)
        message->SetInterface(record);
    message.Post();
}

void DumpStack(sCall& c) {
    cXKString text;
    c.me.DumpStackState(text);
    cXKDebugMessage(4, __FILE__, __LINE__).Log("Behaviour", -1, "%s", text.CStr());
}

void SetInteractionIconToStackObject(sCall& c) {
    cIQHObjectInstance* stack = c.StackObject();
    cIQHPersonData* person = c.MePerson();
    cIQHInteraction* interaction = person->GetCurrentInteraction();
    if (!interaction)
        return;
    interaction->SetIconObject(stack);
    interaction->SetIcon(DefinitionField(stack->GetObjectDefinition(), kDefinitionModelIndex), 0);
}

void GetStackObjectDiagonal(sCall& c) {
    uint32_t tile = 0;
    c.StackObject()->GetTileLocation(&tile);
    const auto y = static_cast<int8_t>(tile & 0xFF);
    const auto x = static_cast<int8_t>((tile >> 8) & 0xFF);
    c.SetTemp(0, -(x + y));
}

void ResetOtherPeople(sCall& c) {
    cIQHObjectInstance* stack = c.StackObject();
    cIQHObjectManager* objects = c.me.GetObjectModule();
    const QHPersonList* persons = objects ? objects->GetPersons() : nullptr;
    if (!persons)
        return;
    // Resetting may change the list: walk a copy of the objects.
    std::vector<cIQHObjectInstance*> others;
    for (cIQHPersonData* person : *persons)
        if (cIQHObjectInstance* object = person ? person->GetPerson() : nullptr; object && object != stack)
            others.push_back(object);
    for (cIQHObjectInstance* object : others)
        object->ResetObject(stack, 0);
}

int32_t SetGameSpeed(sCall& c) {
    cIQHMainToolbar* toolbar = GetMainToolbar();
    if (toolbar && toolbar->GetMode() == kToolbarSnapshotMode)
        return kPrimitiveYield;
    cIQHSimulator* simulator = QHGetSimulator();
    if (!simulator)
        return kPrimitiveTrue;
    const int16_t speed = c.Temp(0);
    if (speed > 1)
        simulator->SetSpeed(speed, true);
    else if (speed == 1)
        simulator->Unpause(true);
    else
        simulator->Pause(true);
    return kPrimitiveTrue;
}

void CountLotsInStateOne(sCall& c) {
    int32_t count = 0;
    if (cIQHLotTable* lots = QHGetLotTable()) {
        // Ids are 16-bit: a walk longer than that is a broken table.
        int16_t id = lots->NextLotId(0);
        for (int32_t steps = 0; id != 0 && steps < 0x10000; ++steps, id = lots->NextLotId(id)) {
            int32_t state = 0;
            if (lots->GetLotState(id, state) && state == 1)
                ++count;
        }
    }
    c.SetTemp(0, count);
}

void LotDistance(sCall& c) {
    cIQHLotTable* lots = QHGetLotTable();
    int32_t a[4] = {};
    int32_t b[4] = {};
    if (!lots || !lots->GetLotBounds(c.Temp(0), a) || !lots->GetLotBounds(c.Temp(1), b)) {
        c.SetTemp(2, 0x7FFF);
        return;
    }
    const int64_t dx = (int64_t{a[0]} + a[2]) / 2 - (int64_t{b[0]} + b[2]) / 2;
    const int64_t dy = (int64_t{a[1]} + a[3]) / 2 - (int64_t{b[1]} + b[3]) / 2;
    const double distance = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    c.SetTemp(2, distance >= 32767.0 ? 32767 : static_cast<int32_t>(distance));
}

void GetLotState(sCall& c) {
    cIQHLotTable* lots = QHGetLotTable();
    int32_t state = -1;
    if (!lots || !lots->GetLotState(c.Temp(0), state))
        state = -1;
    c.SetTemp(1, state);
}

int32_t CanPersonStandHere(sCall& c) {
    c.MePerson();
    if (cIQHRouter* router = RouterOf(&c.me)) {
        if (router->HasRouteSteps())
            return kPrimitiveTrue;
        // Without the render clock no settling time can be measured.
        cIQHSGSystem* render = GetRenderServiceShared();
        cIQHAnimationClock* clock = render ? render->GetAnimationClock() : nullptr;
        if (clock && static_cast<double>(static_cast<int64_t>(clock->Now()) - router->GetRecordedTime()) * 0.001 <
                         kRouterSettleSeconds)
            return kPrimitiveTrue;
    }
    const cJBVector3 mine = LocationOf(&c.me);
    cIQHObjectManager* objects = c.me.GetObjectModule();
    if (const QHPersonList* persons = objects ? objects->GetPersons() : nullptr) {
        for (cIQHPersonData* person : *persons) {
            cIQHObjectInstance* other = person ? person->GetPerson() : nullptr;
            if (!other || other == static_cast<cIQHObjectInstance*>(&c.me))
                continue;
            cIQHRouter* router = RouterOf(other);
            if (!router || router->HasRouteSteps() || router->GetTargetObject())
                continue;
            const cJBVector3 theirs = LocationOf(other);
            const float dx = theirs.x - mine.x;
            const float dy = theirs.y - mine.y;
            if (theirs.z == mine.z && std::sqrt(dx * dx + dy * dy) < kPersonSpacing)
                return kPrimitiveFalse;
        }
    }
    cIQHLotWorld* world = QHGetLotWorld();
    if (world && world->IsNearWall(mine, kWallClearance, true, true))
        return kPrimitiveFalse;
    return PlacementTest(&c.me) ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t CanPlaceStackObjectAtLevel(sCall& c) {
    cIQHObjectInstance* stack = c.StackObject();
    const int16_t wanted = c.Temp(0);
    const int16_t before = stack->GetObjectData(kData9);
    if (before == wanted)
        return kPrimitiveTrue;
    stack->SetData9(wanted);
    stack->SetFootprintCached(0);
    const bool fits = PlacementTest(stack);
    stack->SetData9(before);
    stack->SetFootprintCached(0);
    return fits ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t OverrideTreeTable(sCall& c) {
    cIQHObjectInstance* object = c.Object(c.Temp(0));
    Check(object != nullptr, kNoObjectReference);
    if (object->IsData62Positive())
        return kPrimitiveFalse;
    return object->OverrideTreeTable(static_cast<uint8_t>(c.Temp(1)), static_cast<uint8_t>(c.Temp(2)), 1)
               ? kPrimitiveTrue
               : kPrimitiveFalse;
}

// ---------------------------------------------------------------- people

void LinkNeighbours(sCall& c, int32_t kind) {
    c.Neighbour(c.Temp(0));
    c.Neighbour(c.Temp(1));
    cIQHFamilyTreeService* tree = QHGetFamilyTreeService();
    if (!tree)
        return;
    if (kind < 0)
        tree->Unlink(c.Temp(0), c.Temp(1));
    else
        tree->Link(c.Temp(0), c.Temp(1), kind);
}

void SelectPerson(sCall& c) {
    cIQHObjectManager* objects = c.me.GetObjectModule();
    const int16_t id = c.Temp(0);
    if (id == 0) {
        if (objects)
            objects->SetSelectedPerson(nullptr);
        return;
    }
    cIQHObjectInstance* object = c.Object(id);
    Check(object != nullptr, kNoObjectForTemp);
    cIQHPersonData* person = QHPersonDataOf(object);
    Check(person != nullptr, kNotAPerson);
    if (objects)
        objects->SetSelectedPerson(person);
}

void NeighbourTableCall(sCall& c) {
    cIQHNeighbourRegistry* table = QHGetNeighbourRegistry();
    cIQHPersonDescription* neighbour = table ? table->GetNeighbor(c.Temp(0), 1) : nullptr;
    if (neighbour)
        table->NeighbourCall(neighbour, 1);
}

// Counting stops at the largest count instead of wrapping to a negative
// one that no tree could make sense of.
int32_t CountedUp(int32_t count, bool up) {
    return up && count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
}

void WantCount(sCall& c, int32_t which) {
    const int16_t id = c.Temp(0);
    c.Neighbour(id);
    cIQHWantsAndFears* wants = QHGetWantsAndFears();
    if (which == 3) {  // read all three
        int32_t first = 0, second = 0, third = 0;
        if (wants) {
            if (!wants->GetWantCounts(id, first, second)) {
                first = 4;
                second = 3;
            }
            if (!wants->GetThirdWantCount(id, third))
                third = 1;
        }
        c.SetTemp(1, first);
        c.SetTemp(2, second);
        c.SetTemp(3, third);
        return;
    }
    if (!wants)
        return;
    if (which == 4) {  // reset
        wants->SetWantCounts(id, 4, 3);
        wants->SetThirdWantCount(id, 1);
        return;
    }
    if (which == 2) {
        int32_t third = 1;
        if (!wants->GetThirdWantCount(id, third))
            third = 1;
        wants->SetThirdWantCount(id, CountedUp(third, true));
        return;
    }
    int32_t first = 4, second = 3;
    if (!wants->GetWantCounts(id, first, second)) {
        first = 4;
        second = 3;
    }
    wants->SetWantCounts(id, CountedUp(first, which == 0), CountedUp(second, which == 1));
}

void WantAction(sCall& c) {
    const int16_t selector = c.Temp(0);
    int16_t id = 0;
    cIQHPersonDescription* record = nullptr;
    cIQHObjectInstance* person = nullptr;
    int32_t value = 0;
    if (selector >= 10) {
        id = c.Temp(1);
        record = c.Neighbour(id);
        cIQHObjectManager* objects = c.me.GetObjectModule();
        cIJBUnknown* found = objects ? objects->FindPersonByDefinitionGuid(record->GetRecordId()) : nullptr;
        cIQHPersonData* data = nullptr;
        if (found && found->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) && data) {
            person = data->GetPerson();
            data->Release();
        }
        value = c.Temp(2);
    } else {
        cIQHPersonData* me = c.MePerson();
        id = me->GetPersonData(kPersonDataNeighbourId);
        if (cIQHNeighbourRegistry* table = QHGetNeighbourRegistry())
            record = table->GetNeighbor(id, 1);
        person = &c.me;
        value = c.Temp(1);
    }
    const int32_t action = selector < 8 ? selector : selector - 10;
    if (selector < 0 || selector == 8 || selector == 9 || selector > 17)
        return;
    cIQHWantsAndFears* wants = QHGetWantsAndFears();
    if (!wants)
        return;
    switch (action) {
    case 0: wants->SetWantLevel(id, value >= 0 && value <= 3 ? value : 0); break;
    case 1: wants->RefreshWants(id); break;
    case 2:
    case 3: {
        const int32_t v = action == 2 ? value : value * 10;
        const int32_t flags = action == 2 ? 1 : 0;
        if (person)
            wants->AddWantObject(person, v, flags);
        if (record)
            wants->AddWantNeighbour(record, v, flags);
        break;
    }
    case 4: wants->ClearWants(id); break;
    case 5:
        if (value >= 1)
            wants->LockWants(id, value * 3600);
        break;
    case 6: wants->LockFears(id, value * 3600); break;
    case 7: {
        const int32_t a = value == 2 ? 0 : 1;
        const int32_t b = value == 1 || value == 2 ? 0 : 1;
        wants->RerollWants(id, a, b);
        break;
    }
    default: break;
    }
}

void SetMotiveFromPersonData(sCall& c) {
    Check(c.frame->GetLocalCount() >= 4, kNotEnoughLocals);
    const int16_t motive = c.frame->GetLocal(0);
    Check(motive >= 0, kBadMotive);
    const int16_t low = c.frame->GetLocal(1);
    const int16_t high = c.frame->GetLocal(2);
    const int16_t field = c.frame->GetLocal(3);
    cIQHPersonData* person = QHPersonDataOf(&c.me);
    if (low < -1001 || high >= 1002 || !person)
        return;
    const double value = static_cast<double>(person->GetPersonData(field)) * (high - low) * 0.001 + low;
    if (cIQHMotiveVector* motives = person->GetMotiveSet())
        motives->SetCurrent(motive, static_cast<float>(QHRoundedInt32(value)));
}

int32_t RouteNeighbourObject(sCall& c) {
    cIQHPersonDescription* neighbour = c.Neighbour(c.Temp(0));
    cIQHObjectManager* objects = c.me.GetObjectModule();
    cIJBUnknown* found = objects ? objects->FindPersonByDefinitionGuid(neighbour->GetRecordId()) : nullptr;
    cIQHPersonData* person = nullptr;
    Check(found && found->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) && person,
          kNotAPerson);
    cIQHObjectInstance* object = person->GetPerson();
    person->Release();
    cIQHRouter* router = RouterOf(object);
    if (!router || !router->HasRouteSteps())
        return kPrimitiveFalse;
    const int16_t request[4] = {static_cast<int16_t>(c.frame->GetTreeId()), c.Temp(1), c.Temp(2), c.Temp(3)};
    return router->SetPendingRequest(request) ? kPrimitiveTrue : kPrimitiveFalse;
}

}  // namespace

bool QHIsGlobalCallNumber(int32_t call) {
    return call >= 0 && call <= kQHLastGlobalCall && !(call >= 7 && call <= 9) && call != 15 && call != 16;
}

int32_t cQHPrimitives::GlobalCall(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t call = QHOperandWord(operand, 0);
    Check(QHIsGlobalCallNumber(call), kBadGlobalCall);
    sCall c{me, frame};
    switch (call) {
    case 0: GoToLot(c); break;
    case 1:
    case 3: DumpStack(c); break;
    case 2: SetInteractionIconToStackObject(c); break;
    case 10:
        if (cIQHObjectManager* objects = me.GetObjectModule())
            objects->AddWatchedObject(&me);
        break;
    case 11:
        if (cIQHObjectManager* objects = me.GetObjectModule())
            objects->RemoveWatchedObject(&me);
        break;
    case 12: GetStackObjectDiagonal(c); break;
    case 13: ResetOtherPeople(c); break;
    case 14:
        if (cIQHSimulator* simulator = QHGetSimulator())
            simulator->SetSimulatorGlobal(kGlobal31, c.Temp(0));
        break;
    case 18: return SetGameSpeed(c);
    case 21: LinkNeighbours(c, 4); break;
    case 22: LinkNeighbours(c, 2); break;
    case 23: LinkNeighbours(c, -1); break;
    case 25: SelectPerson(c); break;
    case 27: CountLotsInStateOne(c); break;
    case 28: {
        const int32_t multiplier = c.Temp(2) == 0 ? 1 : c.Temp(2);
        ShowAmount(c, c.Temp(0) * multiplier, c.Temp(1));
        break;
    }
    case 33: c.StackObject()->BeginWorldIndexChange(); break;
    case 34: LotDistance(c); break;
    case 35: GetLotState(c); break;
    case 37: SendWord(kNotificationA, false, 0); break;
    case 38: NeighbourTableCall(c); break;
    case 39: WantAction(c); break;
    case 40:
        SendWord(kNotificationPairFirst, true, static_cast<JBWord>(static_cast<intptr_t>(c.Temp(0))));
        SendWord(kNotificationPairSecond, true, static_cast<JBWord>(static_cast<intptr_t>(c.Temp(0))));
        break;
    case 43: return CanPersonStandHere(c);
    case 44: {
        cOutMessage message(kToggleNotification);
        if (message) {
            message->SetData1(c.Temp(0) == 0 ? 1 : 0);
            message->SetData2(1);
            message.Send();
        }
        break;
    }
    case 49: return CanPlaceStackObjectAtLevel(c);
    case 51: {
        cOutMessage message(kNotificationB);
        if (message) {
            message->SetData1(static_cast<JBWord>(static_cast<intptr_t>(c.Temp(0))));
            message.Post();
        }
        break;
    }
    case 54: WantCount(c, 0); break;
    case 55: WantCount(c, 1); break;
    case 56: WantCount(c, 2); break;
    case 57: WantCount(c, 4); break;
    case 58: WantCount(c, 3); break;
    case 63:
        if (cIQHSGSystem* render = GetRenderServiceShared())
            render->SetRenderOption(c.Temp(0));
        break;
    case 64:
        if (cIQHSimulator* simulator = QHGetSimulator())
            simulator->SetDateTime(c.Temp(0), c.Temp(1), c.Temp(2), c.Temp(3), c.Temp(4), c.Temp(5));
        break;
    case 65: me.ApplyDefaultDataFlags(); break;
    case 66: SetMotiveFromPersonData(c); break;
    case 67: return RouteNeighbourObject(c);
    case 68: return PlacementTest(c.StackObject()) ? kPrimitiveTrue : kPrimitiveFalse;
    case 71: return OverrideTreeTable(c);
    case 72: ShowAmount(c, c.Temp(0) * 10000 + c.Temp(1), c.Temp(2)); break;
    case 73:
        if (cIQHObjectInstance* object = c.Object(c.Temp(0)))
            object->UpdateWallAdjacency(true);
        break;
    default: return QHGlobalCallMore(me, frame, call);
    }
    return c.result;
}
