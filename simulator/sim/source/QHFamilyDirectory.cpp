#include "simulator/sim/h/QHFamilyDirectory.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLotComponent.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

constexpr uint32_t kFamilyType = 0x46414D49;  // FAMI
constexpr int32_t kLastOrdinaryId = 32751;
constexpr int32_t kPersonDataFamily = 61;
constexpr int32_t kPersonDataNewMember = 67;
constexpr int32_t kGlobalSelectedFamily = 9;

bool IsOrdinary(int32_t id) {
    return id >= 1 && id <= kLastOrdinaryId;
}

// The live person of a neighbour record, as its person data; null when the
// person is not on the lot.
cJBRefPtr<cIQHPersonData> LivePerson(cIQHPersonDescription* person) {
    cIQHObjectManager* objects = QHGetObjectManager();
    cIJBUnknown* live = objects && person ? objects->FindPersonByDefinitionGuid(person->GetRecordId()) : nullptr;
    cJBRefPtr<cIQHPersonData> data;
    if (live)
        live->QueryInterface(kJBIID_cIQHPersonData, data.ReceiveInto());
    return data;
}

cJBRefPtr<cIQHPersonData> LivePersonOfMember(int32_t memberId) {
    cIQHNeighbourRegistry* registry = QHGetVMComponents().neighbourRegistry
                                          ? QHGetVMComponents().neighbourRegistry()
                                          : nullptr;
    return LivePerson(registry ? registry->GetNeighbor(static_cast<int16_t>(memberId), 1) : nullptr);
}

void Deliver(uint32_t type, int32_t id, bool post) {
    cIJBMessageServer* server = GetMessageServer();
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(server ? JBNewMessage(type) : nullptr);
    if (!message)
        return;
    message->SetData1(static_cast<JBWord>(static_cast<uint32_t>(id)));
    if (post)
        server->Post(message.Get(), false);
    else
        server->Send(message.Get());
}

void RefreshLotComponent() {
    if (cIQHLotComponent* lot = QHGetLotComponent())
        lot->RefreshFamilies();
}

// "Money for new family" of the lot tuning: an integer tunable.
int32_t StartFunds() {
    cIQHSimulatorSystem* system = GetKynSystem();
    cIQHLotTuning* tuning = system ? system->GetLotTuning() : nullptr;
    int32_t value = 0;
    return tuning && tuning->GetIntTunable(0, value) ? value : 0;
}

const uint32_t kMessages[] = {kQHMsgLotRemoving, kQHMsgCheatRecordingOn, kQHMsgCheatRecordingOff,
                              kQHMsgRemoveEmptyFamilies, kQHMsgCheatUsed};

class cQHFamilyDirectory final : public cJBUnknownImplOf<cIQHFamilyDirectory>,
                                 public cIQHExchangeParticipant,
                                 public cIJBMessageTarget {
public:
    ~cQHFamilyDirectory() override { UnloadAll(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamilyDirectory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHFamilyDirectory}) ||
               JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out,
                                 {kJBIID_cIQHExchangeParticipant});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    // ------------------------------------------------------------ directory

    bool Init() override {
        if (cIJBMessageServer* server = GetMessageServer())
            for (uint32_t type : kMessages)
                server->Subscribe(static_cast<cIJBMessageTarget*>(this), type);
        return true;
    }
    bool Shutdown() override {
        if (cIJBMessageServer* server = GetMessageServer())
            for (uint32_t type : kMessages)
                server->Unsubscribe(static_cast<cIJBMessageTarget*>(this), type);
        return true;
    }

    bool LoadFamilies(uint32_t group) override {
        UnloadAll();
        mGroup = group;
        cIQHNeighbourRegistry* registry =
            QHGetVMComponents().neighbourRegistry ? QHGetVMComponents().neighbourRegistry() : nullptr;
        const bool filter = registry && registry->GetGroup() == group;
        JBResourceKeyList keys;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (persist)
            persist->GetGroupKeysOfType(keys, group, kFamilyType);
        bool hasDefault = false;
        for (const cJBResourceKey& key : keys) {
            cJBRefPtr<cIQHFamily> family;
            if (!persist->GetResource(key, kJBIID_cIQHFamily, family.ReceiveInto(), 0, 0) || !family)
                continue;
            if (filter) {
                std::vector<int32_t> unknown;
                for (int32_t i = 0, n = family->GetMemberCount(); i < n; ++i)
                    if (!registry->HasNeighbour(static_cast<int16_t>(family->GetMember(i))))
                        unknown.push_back(family->GetMember(i));
                for (int32_t id : unknown)
                    family->RemoveMember(id);
            }
            if (family->GetMemberCount() == 0)
                continue;
            hasDefault = hasDefault || family->GetFamilyId() == 0;
            mFamilies.push_back(family);
        }
        if (!hasDefault) {
            cJBRefPtr<cIQHFamily> family =
                cJBRefPtr<cIQHFamily>::Adopt(JBNewThroughCOM<cIQHFamily>(kQHCLSID_cQHFamily, kJBIID_cIQHFamily));
            if (family) {
                family->SetFamilyId(0);
                if (cIJBPersistResource* resource = family->GetResource())
                    resource->SetKey({kFamilyType, group, 0, 0});
                cXKString name("Default");
                family->SetName(name);
                mFamilies.push_back(family);
            }
        }
        Sort();
        return true;
    }

    // Releasing the references unloads the families.
    void UnloadAll() override {
        mFamilies.clear();
        mRemoved.clear();
    }

    bool CommitRemovals() override {
        for (auto& family : mRemoved)
            family->DeleteStoredResources();
        mRemoved.clear();
        for (auto& family : mFamilies) {
            family->SaveNames();
            if (IsOrdinary(family->GetFamilyId()))
                family->SaveInventory(false);
        }
        return true;
    }

    int32_t SumOfFamilyValues(cIQHFamily* family) override {
        return family ? family->GetFunds() + family->GetHomeLotValue() : 0;
    }

    void RecordSnapshot() override;

    cIQHFamily* FindFamilyByLot(int32_t lotId) override {
        for (auto& family : mFamilies)
            if (family->GetLotId() == lotId)
                return family.Get();
        return nullptr;
    }
    cIQHFamily* FindFamily(int32_t id) override {
        cIQHFamily* found = nullptr;
        for (auto& family : mFamilies) {
            const int32_t each = family->GetFamilyId();
            if (id == -2 ? IsOrdinary(each) && (!found || each < found->GetFamilyId()) : each == id) {
                found = family.Get();
                if (id != -2)
                    break;
            }
        }
        return found;
    }

    bool CreateFamily(cIQHFamily** out, int32_t requestedId) override {
        if (out)
            *out = nullptr;
        int32_t id = requestedId;
        if (requestedId <= 32750) {
            id = 1;
            while (FindFamily(id))
                ++id;
            if (id > kLastOrdinaryId)
                return false;
        }
        int32_t serial = 0;
        for (const auto* list : {&mFamilies, &mRemoved})
            for (auto& family : *list)
                serial = std::max(serial, family->GetSequenceNumber());
        cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
        uint32_t neighbourhoodKind = 0, neighbourhoodGroup = 0;
        const bool known = QHGetCurrentNeighborhoodKindAndGroup(manager, neighbourhoodKind, neighbourhoodGroup);
        const uint32_t kind = known && neighbourhoodKind == 2 ? 2 : 1;
        const int32_t funds = StartFunds();
        cJBRefPtr<cIQHFamily> family =
            cJBRefPtr<cIQHFamily>::Adopt(JBNewThroughCOM<cIQHFamily>(kQHCLSID_cQHFamily, kJBIID_cIQHFamily));
        if (!family)
            return false;
        family->SetFamilyId(id);
        family->SetSequenceNumber(serial + 1);
        family->SetFunds(funds);
        family->SetLastSavedFunds(funds);
        family->SetNeighborhoodKind(kind);
        if (cIJBPersistResource* resource = family->GetResource())
            resource->SetKey({kFamilyType, mGroup, static_cast<uint32_t>(id), 0});
        family->DeleteStoredData();
        mFamilies.push_back(family);
        Sort();
        if (out)
            *out = family.Get();
        Deliver(kQHMsgFamilyCreated, id, true);
        return true;
    }

    int32_t RemoveFamily(cIQHFamily* family) override {
        if (!family || family->GetFamilyId() == 0 || family->GetLotId() != 0)
            return -1;
        auto it = std::find_if(mFamilies.begin(), mFamilies.end(), [family](auto& each) { return each.Get() == family; });
        if (it == mFamilies.end())
            return -1;
        const int32_t id = family->GetFamilyId();
        mRemoved.push_back(*it);
        mFamilies.erase(it);
        if (cIQHSimulator* simulator = QHGetSimulator())
            if (simulator->GetSimulatorGlobal(kGlobalSelectedFamily) == id)
                simulator->SetSimulatorGlobal(kGlobalSelectedFamily, 0);
        Deliver(kQHMsgFamilyRemoved, id, false);
        return 0;
    }

    void RemoveEmptyFamilies() override {
        for (;;) {
            auto it = std::find_if(mFamilies.begin(), mFamilies.end(), [](auto& family) {
                return family->GetMemberCount() == 0 && family->GetFamilyId() != 0;
            });
            if (it == mFamilies.end())
                return;
            cJBRefPtr<cIQHFamily> family = *it;
            if (family->GetLotId() != 0)
                family->SetLotId(0);
            if (RemoveFamily(family.Get()) != 0)
                return;
        }
    }

    int32_t GetFamilyCount() override { return static_cast<int32_t>(mFamilies.size()); }

    int32_t AddMember(cIQHPersonDescription* person, cIQHFamily* family, cIQHFamily*) override {
        if (!person || !family || family->HasMember(person->GetId()))
            return -1;
        family->AddMember(person->GetId());
        RefreshLotComponent();
        const int32_t familyId = family->GetFamilyId();
        if (cJBRefPtr<cIQHPersonData> live = LivePerson(person)) {
            live->SetPersonData(kPersonDataFamily, familyId);
            live->SetPersonData(kPersonDataNewMember, 0);
        }
        person->SetData(kPersonDataFamily, static_cast<int16_t>(familyId));
        person->SetData(kPersonDataNewMember, 0);
        family->SetFriendsStale(1);
        Deliver(kQHMsgFamilyMembersChanged, familyId, false);
        return 0;
    }

    int32_t RemoveMember(cIQHPersonDescription* person, cIQHFamily* family) override {
        if (!person)
            return -1;
        if (!family)
            family = FindFamily(person->GetData(kPersonDataFamily));
        if (!family || !family->HasMember(person->GetId()))
            return -1;
        if (cJBRefPtr<cIQHPersonData> live = LivePerson(person))
            live->SetPersonData(kPersonDataFamily, 0);
        person->SetData(kPersonDataFamily, 0);
        family->RemoveMember(person->GetId());
        RefreshLotComponent();
        Deliver(kQHMsgFamilyMembersChanged, family->GetFamilyId(), false);
        return 0;
    }

    void CollectFamilyIds(std::vector<int16_t>& out) override {
        for (auto& family : mFamilies)
            out.push_back(static_cast<int16_t>(family->GetFamilyId()));
    }
    void CollectHomelessFamilyIds(std::vector<int16_t>& out) override {
        for (auto& family : mFamilies)
            if (IsOrdinary(family->GetFamilyId()) && family->GetLotId() <= 0)
                out.push_back(static_cast<int16_t>(family->GetFamilyId()));
    }

    bool SetFamilyLot(int32_t familyId, int32_t lotId) override {
        cIQHFamily* family = FindFamily(familyId);
        if (!family)
            return true;
        if (FindFamilyByLot(lotId))
            return false;
        family->SetLotId(lotId);
        family->SetCurrentLotId(lotId);
        family->SetFlag4(1);
        return true;
    }

    int32_t CountMembers(int32_t familyId, bool) override {
        cIQHFamily* family = FindFamily(familyId);
        return family ? family->GetMemberCount() : 0;
    }

    // ------------------------------------------------------------ exchange

    bool AddRelated(cIQHExchangeResource*) override { return false; }
    bool Export(cIQHExchangeResource*) override { return false; }
    bool Import(cIQHExchangeResource*) override { return false; }

    // ------------------------------------------------------------ messages

    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        switch (message->GetType()) {
        case kQHMsgLotRemoving: {
            const auto lot = static_cast<int32_t>(static_cast<uint32_t>(message->GetData1()));
            for (auto& family : mFamilies)
                if (family->GetCurrentLotId() == lot) {
                    family->SetCurrentLotId(family->GetLotId());
                    break;
                }
            return true;
        }
        case kQHMsgCheatRecordingOn:
        case kQHMsgCheatRecordingOff:
            mRecording = message->GetType() == kQHMsgCheatRecordingOn;
            mCheats.clear();
            return true;
        case kQHMsgRemoveEmptyFamilies:
            RemoveEmptyFamilies();
            return true;
        case kQHMsgCheatUsed: {
            cJBRefPtr<cIJBString> text;
            if (mRecording && message->GetString(kJBIID_cIJBString, text.ReceiveInto()) && text) {
                mCheats.emplace_back(text->CStr() ? text->CStr() : "");
                while (static_cast<int32_t>(mCheats.size()) > kQHRecordedCheatLimit)
                    mCheats.pop_front();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Newest first: serial, then id, both highest first.
    void Sort() {
        std::stable_sort(mFamilies.begin(), mFamilies.end(), [](auto& a, auto& b) {
            if (a->GetSequenceNumber() != b->GetSequenceNumber())
                return a->GetSequenceNumber() > b->GetSequenceNumber();
            return a->GetFamilyId() > b->GetFamilyId();
        });
    }

    uint32_t mGroup = 0;
    std::vector<cJBRefPtr<cIQHFamily>> mFamilies;
    std::vector<cJBRefPtr<cIQHFamily>> mRemoved;
    bool mRecording = false;
    std::deque<std::string> mCheats;
};

int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

void cQHFamilyDirectory::RecordSnapshot() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    const int32_t lot = manager ? manager->GetCurrentLotId() : 0;
    cIQHFamily* family = manager ? manager->GetCurrentLotFamily() : nullptr;
    bool foundByLot = false;
    if (!family) {
        family = FindFamilyByLot(lot);
        foundByLot = family != nullptr;
    }
    cIQHFamilyHistory* history = family ? family->GetHistory() : nullptr;
    if (!history)
        return;
    sQHFamilyHistoryRecord record;
    record.lot = Clamp16(family->GetLotId());
    int16_t highest = INT16_MIN, lowest = INT16_MAX;
    for (int32_t i = 0, n = family->GetMemberCount(); i < n; ++i) {
        cJBRefPtr<cIQHPersonData> person = LivePersonOfMember(family->GetMember(i));
        if (!person)
            continue;
        ++record.members;
        const bool adult = person->GetPersonData(58) >= 18;
        const bool female = person->GetPersonData(65) != 0;
        ++(adult ? (female ? record.adultFemales : record.adultMales) : (female ? record.kidFemales : record.kidMales));
        if (adult && person->GetPersonData(56) != 0)
            ++record.workers;
        highest = std::max(highest, person->GetPersonData(160));
        lowest = std::min(lowest, person->GetPersonData(160));
    }
    if (record.members > 0) {
        record.maxAspiration = highest;
        record.minAspiration = lowest;
    }
    if (cIQHLotComponent* lotComponent = QHGetLotComponent()) {
        record.objects = Clamp16(lotComponent->GetObjectCount());
        record.houseSquareFeet = Clamp16(lotComponent->GetHouseSquareFeet());
        record.houseSize = Clamp16(lotComponent->GetHouseSize());
    }
    if (cIQHSimulator* simulator = QHGetSimulator()) {
        record.objectsValue = simulator->GetWorthAB();
        record.architectureValue = simulator->GetRatedCount();
        cJBRefPtr<cIJBUnknown> made(QHCreateBudget());
        auto* ledger = static_cast<cIQHBudget*>(made.Get());
        simulator->CopyTodayLedger(made.Get());
        record.income = ledger->Get(1);
        record.bills = ledger->Get(4);
        record.food = ledger->Get(3);
        record.maintenance = ledger->Get(5);
        record.objectSpending = ledger->Get(6);
        record.misc = ledger->Get(2) + ledger->Get(0);
        record.architecture = ledger->Get(7);
        record.funds = simulator->GetFunds();
        record.agingOn = simulator->GetSimulatorGlobal(42) != 0;
        record.freeWillOn = simulator->GetSimulatorGlobal(30) != 0;
    }
    record.onCommunityLot = foundByLot;
    record.cheatsUsed.assign(mCheats.begin(), mCheats.end());
    mCheats.clear();
    record.friends = Clamp16(family->GetFriendCount());
    history->AddRecord(record);
}

}  // namespace

cIJBUnknown* QHCreateFamilyDirectory() {
    return static_cast<cIQHFamilyDirectory*>(new cQHFamilyDirectory);
}
