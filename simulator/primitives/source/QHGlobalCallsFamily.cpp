// The global calls that move neighbours between families, move money
// between families, lots and the running household, and ask the
// neighbourhood for travel to another lot.
#include <cmath>
#include <limits>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/primitives/source/QHGlobalCalls.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

using namespace qhprim;

constexpr int16_t kBadFamilyId = 154;
constexpr int32_t kFamilyField = 61;
constexpr int32_t kLastFamilyId = 0x7FEF;
constexpr int32_t kGlobalCurrentLot = 40;
constexpr int32_t kGlobalSelected = 3;
constexpr int32_t kPersonDataNeighbourId = 31;
constexpr int32_t kAssetsExpense = 2;

constexpr uint32_t kTravelMessage = 0x2BEA2063;
constexpr uint32_t kGoToLotMessage = 0xCBEA26D7;
constexpr uint32_t kLeaveNeighbourhoodView = 0x6D338AF6;
constexpr uint32_t kSameLotMessage = 0x8D338B1C;
constexpr uint32_t kFamilyLotNotice = 0xEC1AAC03;

bool ValidFamilyId(int32_t id) {
    return id >= 1 && id <= kLastFamilyId;
}

// The neighbourhood's families; null without a neighbourhood.
cIQHFamilyDirectory* Families() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    return manager ? manager->GetFamilyDirectory() : nullptr;
}

cIQHFamily* FamilyById(int32_t id) {
    cIQHFamilyDirectory* families = Families();
    return families && id != 0 ? families->FindFamily(id) : nullptr;
}

cIQHPersonDescription* Neighbour(int16_t id) {
    cIQHNeighbourRegistry* table = QHGetNeighbourRegistry();
    cIQHPersonDescription* neighbour = table ? table->GetNeighbor(id, 1) : nullptr;
    Check(neighbour != nullptr, kNoNeighbour);
    return neighbour;
}

// The neighbour's family (error 154 for a bad id or a missing family).
cIQHFamily* FamilyOfNeighbour(cIQHPersonDescription* neighbour) {
    const int16_t id = neighbour->GetData(kFamilyField);
    cIQHFamily* family = id > 0 && id < 0x7FF0 ? FamilyById(id) : nullptr;
    Check(family != nullptr, kBadFamilyId);
    return family;
}

void Deliver(cIJBMessage* message, bool post) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server || !message)
        return;
    if (post)
        server->Post(message, false);
    else
        server->Send(message);
}

void SendPlain(uint32_t type) {
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    Deliver(message.Get(), false);
}

// Asks the neighbourhood to leave for the second lot; true when the
// request was posted.
bool LotTravelRequest(cIQHNeighborhoodManager* manager, int32_t firstLot, int32_t secondLot) {
    bool loaded = false;
    int16_t currentLot = 0;
    if (!QHGetCurrentLotRecord(manager, loaded, currentLot))
        loaded = false;
    const bool view = manager->IsNeighborhoodViewActive();
    JBWord word = 0x3100;
    bool saveFamily = true;
    if (view) {
        word = 0x7900;
        if (!loaded) {
            SendPlain(kLeaveNeighbourhoodView);
            saveFamily = false;
        }
    } else if (!loaded) {
        return false;
    }
    if (saveFamily) {
        cIQHFamilyDirectory* families = Families();
        cIQHFamily* family = families ? families->FindFamilyByLot(currentLot) : nullptr;
        Check(family != nullptr, kBadFamilyId);
        cIQHSimulator* simulator = QHGetSimulator();
        const int32_t funds = simulator ? simulator->GetFunds() : 0;
        family->SetFunds(funds);
        family->SetLastSavedFunds(funds);
        family->SetCurrentLotId(currentLot);
        manager->SaveCurrentNeighborhood(0x40);
        if (loaded && firstLot != 0 && firstLot == currentLot)
            SendPlain(kSameLotMessage);
    }
    cJBRefPtr<cIJBMessage> message =
        cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(firstLot != 0 ? kTravelMessage : kGoToLotMessage));
    if (!message)
        return false;
    message->SetData1(word);
    if (cIQHLotRegistry* lots = QHGetLotRegistry())
        if (cIJBUnknown* record = lots->GetLotRecord(secondLot))
            message->SetInterface(record);
    if (firstLot != 0) {
        message->SetData2(static_cast<JBWord>(-1));
        cJBRefPtr<cXKString> text(new cXKString);
        text->Format("*%d", firstLot);
        message->SetString(text.Get());
    }
    Deliver(message.Get(), true);
    return true;
}

// The four travel calls: temp 2 reports, the result stays true.
void Travel(cQHObjectInstance& me, int16_t call) {
    me.SetTemp(2, -1);
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    if (!manager || !manager->CanChangeView())
        return;
    cIQHSimulator* simulator = QHGetSimulator();
    const int32_t currentLot = simulator ? simulator->GetSimulatorGlobal(kGlobalCurrentLot) : 0;
    int32_t first = 0;
    int32_t second = currentLot;
    switch (call) {
    case 17: first = me.GetTemp(0); break;
    case 19: first = FamilyOfNeighbour(Neighbour(me.GetTemp(0)))->GetLotId(); break;
    case 20: {
        const int16_t id = me.GetTemp(0);
        cIQHFamily* family = ValidFamilyId(id) ? FamilyById(id) : nullptr;
        Check(family != nullptr, kBadFamilyId);
        first = family->GetLotId();
        break;
    }
    default:
        first = me.GetTemp(1);
        second = me.GetTemp(0) == 0 ? currentLot : me.GetTemp(0);
        break;
    }
    if (LotTravelRequest(manager, first, second))
        me.SetTemp(2, 1);
}

// Call 4: joins the neighbour named by the stack object id to a family,
// waiting first while its old family still keeps a lot.
int32_t MoveNeighbourToFamily(cQHObjectInstance& me, cQHTreeStackFrame* frame) {
    cIQHPersonDescription* neighbour = Neighbour(frame->GetStackObjectId());
    cIQHFamilyDirectory* families = Families();
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    const uint32_t state = frame->GetPrimitiveState();
    const int32_t targetId = state != 0 ? static_cast<int32_t>(state) : me.GetTemp(0);
    cIQHFamily* target = nullptr;
    if (targetId != 0) {
        target = FamilyById(targetId);
        if (!target && families) {
            if (!families->CreateFamily(&target, targetId))
                target = nullptr;
            bool loaded = false;
            int16_t lot = 0;
            if (target && QHGetCurrentLotRecord(manager, loaded, lot)) {
                if (me.GetTemp(1) != 0)
                    target->SetStartValue(me.GetTemp(1));
                cXKString name;
                if (cIQHPersonRecord* record = neighbour->GetPersonRecord())
                    record->GetFamilyName(name);
                if (name.Length() == 0)
                    QHGetCurrentLotName(manager, name);
                target->SetName(name);
            }
        }
    } else if (manager) {
        target = FamilyById(QHGetCurrentFamilyId(manager));
    }
    const int16_t oldId = neighbour->GetData(kFamilyField);
    cIQHFamily* old = oldId != 0 ? FamilyById(oldId) : nullptr;
    if (state != 0) {
        if (!old) {
            me.SetTemp(0, 0);
        } else {
            if (old->GetLotId() != 0)
                return kPrimitiveYield;
            me.SetTemp(0, static_cast<int16_t>(old->GetFunds()));
        }
    } else {
        if (!target)
            return kPrimitiveYield;
        frame->SetPrimitiveState(static_cast<uint32_t>(target->GetFamilyId()));
        if (oldId == 0 || (old && (old->GetMemberCount() > 1 || old->GetLotId() == 0))) {
            me.SetTemp(0, 0);
        } else {
            cIQHLotTable* lots = QHGetLotTable();
            if (!old || !lots)
                return kPrimitiveYield;
            cXKString lotName;
            cIQHLotRegistry* registry = QHGetLotRegistry();
            if (!registry || !registry->GetLotName(old->GetLotId(), lotName)) {
                me.SetTemp(0, static_cast<int16_t>(old->GetFunds()));
            } else {
                cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kFamilyLotNotice));
                if (message) {
                    message->SetData1(8);
                    cJBRefPtr<cXKString> text(new cXKString(lotName));
                    message->SetString(text.Get());
                    Deliver(message.Get(), true);
                }
                return kPrimitiveYield;
            }
        }
    }
    // Join.
    int32_t result = kPrimitiveFalse;
    if (families && target && (!old || families->RemoveMember(neighbour, nullptr) == 0) &&
        families->AddMember(neighbour, target, old) == 0)
        result = kPrimitiveTrue;
    if (old && families && old->GetMemberCount() == 0 && ValidFamilyId(old->GetFamilyId())) {
        old->SetLotId(0);
        families->RemoveFamily(old);
    }
    return result;
}

// Call 6: takes the neighbour out of its family and keeps the selection on
// a person who may still be selected.
int32_t RemoveNeighbourFromFamily(cQHObjectInstance& me, cQHTreeStackFrame* frame) {
    const int16_t neighbourId = frame->GetStackObjectId();
    cIQHPersonDescription* neighbour = Neighbour(neighbourId);
    const int16_t familyId = neighbour->GetData(kFamilyField);
    cIQHFamilyDirectory* families = Families();
    cIQHFamily* family = familyId != 0 ? FamilyById(familyId) : nullptr;
    if (!family || !families || families->RemoveMember(neighbour, family) != 0)
        return kPrimitiveFalse;
    QHKeepSelectionAfterRemoval(me, neighbourId, familyId);
    return kPrimitiveTrue;
}

// Call 50: a percentage of the money of the family that counts the
// neighbour, from its lot's saved funds or its assets.
void NeighbourFamilyFundsPercent(cQHObjectInstance& me) {
    cIQHPersonDescription* neighbour = Neighbour(me.GetTemp(1));
    int32_t assets = 0;
    int32_t lotId = 0;
    if (cIQHFamilyDirectory* families = Families()) {
        std::vector<int16_t> ids;
        families->CollectFamilyIds(ids);
        for (int16_t id : ids)
            if (cIQHFamily* family = families->FindFamily(id); family && family->HasMember(neighbour->GetId())) {
                assets = family->GetChargeValue();
                lotId = family->GetLotId();
                break;
            }
    }
    cIQHLotRegistry* lots = QHGetLotRegistry();
    int32_t savedFunds = 0;
    if (!lots || !lots->GetLotRecord(lotId) || !lots->GetSavedLotFunds(lotId, savedFunds))
        return;
    const double base = me.GetTemp(5) != 0 ? assets : savedFunds;
    const int16_t percent = me.GetTemp(2);
    if (percent == 0)
        return;
    const int32_t amount = QHRoundedInt32(base * 0.01 * percent);
    if (me.GetTemp(0) != 0)
        if (cIQHSimulator* simulator = QHGetSimulator())
            simulator->SetFunds(QHRoundedInt32(static_cast<double>(simulator->GetFunds()) + amount));
    me.SetTemp(3, static_cast<int16_t>(amount / 10000));
    me.SetTemp(4, static_cast<int16_t>(amount % 10000));
}

// Call 62: reads or writes a family's funds by a percentage.
void FamilyFundsPercent(cQHObjectInstance& me) {
    cIQHFamily* family = FamilyById(me.GetTemp(0));
    Check(family != nullptr, kBadFamilyId);
    const double percent = me.GetTemp(4) * 0.01;
    if (me.GetTemp(1) == 0) {
        const int32_t amount = QHRoundedInt32(family->GetFunds() * percent);
        me.SetTemp(2, static_cast<int16_t>(amount / 10000));
        me.SetTemp(3, static_cast<int16_t>(amount % 10000));
    } else {
        family->SetFunds(QHRoundedInt32((me.GetTemp(2) * 10000.0 + me.GetTemp(3)) * percent));
    }
}

}  // namespace

int32_t QHGlobalCallFamily(cQHObjectInstance& me, cQHTreeStackFrame* frame, int16_t call) {
    switch (call) {
    case 4: return MoveNeighbourToFamily(me, frame);
    case 5: {
        cIQHFamily* family = FamilyById(me.GetTemp(0));
        if (!family)
            return kPrimitiveFalse;
        if (cIQHSimulator* simulator = QHGetSimulator())
            simulator->Spend(kAssetsExpense, -family->GetChargeValue());
        return kPrimitiveTrue;
    }
    case 6: return RemoveNeighbourFromFamily(me, frame);
    case 17:
    case 19:
    case 20:
    case 26: Travel(me, call); return kPrimitiveTrue;
    case 36: {
        cIQHFamilyDirectory* families = Families();
        cIQHFamily* family = families ? families->FindFamilyByLot(me.GetTemp(0)) : nullptr;
        me.SetTemp(1, family ? static_cast<int16_t>(family->GetFamilyId()) : -1);
        return kPrimitiveTrue;
    }
    case 50: NeighbourFamilyFundsPercent(me); return kPrimitiveTrue;
    case 62: FamilyFundsPercent(me); return kPrimitiveTrue;
    default: return -1;
    }
}
