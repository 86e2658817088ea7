// The family directory over stored families: loading a neighbourhood's
// families, new ids, removals, members, lots, the cheat recording and the
// day's snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLotComponent.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"
#include "simulator/sim/h/QHFamilyDirectory.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/PrimitiveServiceFakes.h"

namespace familydirectorytests {

constexpr uint32_t kGroup = 0x6000;
constexpr uint32_t kFAMI = 0x46414D49;

// A family as stored: the real record with the fields the directory reads.
cJBRefPtr<cIQHFamily> Family(int32_t id, int32_t serial, std::vector<int32_t> members, int32_t lot = 0) {
    cJBRefPtr<cIJBUnknown> made(QHCreateFamily());
    cJBRefPtr<cIQHFamily> f;
    made->QueryInterface(kJBIID_cIQHFamily, f.ReceiveInto());
    f->SetFamilyId(id);
    f->SetSequenceNumber(serial);
    for (int32_t member : members)
        f->AddMember(member);
    f->SetLotId(lot);
    f->SetCurrentLotId(lot);
    f->GetResource()->SetKey({kFAMI, kGroup, static_cast<uint32_t>(id), 0});
    return f;
}

cJBResourceKey KeyOf(cIQHFamily* family) {
    cJBResourceKey key;
    family->GetResource()->GetKey(key);
    return key;
}

std::vector<int32_t> Members(cIQHFamily* family) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < family->GetMemberCount(); ++i)
        out.push_back(family->GetMember(i));
    return out;
}

// FAMI records by instance of the group; what the families save and delete
// is logged as "save <type> <instance>" and "delete <type> <instance>".
class cFakePersist final : public cFakePersistSystemBase {
public:
    int32_t GetGroupKeysOfType(JBResourceKeyList& out, uint32_t group, uint32_t type) override {
        for (auto& [id, family] : stored)
            if (group == kGroup && type == kFAMI)
                out.push_back({kFAMI, group, static_cast<uint32_t>(id), 0});
        return static_cast<int32_t>(out.size());
    }
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        auto it = stored.find(static_cast<int32_t>(key.instance));
        return key.type == kFAMI && it != stored.end() && it->second->QueryInterface(iid, out);
    }
    bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment*) override {
        cJBResourceKey key;
        resource->GetKey(key);
        log.push_back("save " + Name(key));
        return false;
    }
    bool DeleteResource(const cJBResourceKey& key) override {
        log.push_back("delete " + Name(key));
        return true;
    }
    static std::string Name(const cJBResourceKey& key) {
        std::string type;
        for (int shift = 24; shift >= 0; shift -= 8)
            type.push_back(static_cast<char>(key.type >> shift));
        return type + " " + std::to_string(key.instance);
    }
    std::map<int32_t, cJBRefPtr<cIQHFamily>> stored;
    std::vector<std::string> log;
};

class cFakeNeighbours final : public cIQHNeighbourRegistry {
public:
    int16_t* GetNeighbourValueCell(int16_t, int32_t) override { return nullptr; }
    cIQHPersonData* GetNeighbourPersonData(int16_t, bool) override { return nullptr; }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t) override { return nullptr; }
    bool HasNeighbour(int16_t id) override { return people.count(id) != 0; }
    bool GetNeighbourName(int16_t, cIJBString&) override { return false; }
    int16_t FirstNeighborId() override { return 0; }
    int16_t NextNeighborId(int16_t) override { return 0; }
    cIQHPersonDescription* GetNeighbor(int16_t id, int32_t) override {
        auto it = people.find(id);
        return it == people.end() ? nullptr : it->second;
    }
    uint32_t GetGroup() override { return kGroup; }
    void Dump(cXKTextOStream&) override {}
    // Every family has the same four friends.
    void RefreshFamilyFriends(cIQHFamily* family) override {
        family->ClearFriends();
        for (int32_t id : {101, 102, 103, 104})
            family->AddFriend(id);
    }
    std::map<int16_t, cIQHPersonDescription*> people;
};

// A neighbour record: its id, the GUID of its person and its data words.
class cFakeNeighbour final : public cStubPersonDescription {
public:
    cFakeNeighbour(int16_t id, uint32_t guid) : mId(id), mGuid(guid) {}
    int16_t GetId() override { return mId; }
    uint32_t GetRecordId() override { return mGuid; }
    int16_t GetData(int32_t i) override { return data[i]; }
    void SetData(int32_t i, int16_t v) override { data[i] = v; }
    std::map<int32_t, int16_t> data;

private:
    int16_t mId;
    uint32_t mGuid;
};

class cFakeManager final : public simfake::cFakeNeighborhoodManager {
public:
    cFakeManager() { SetNeighborhood(1, kGroup); }
    // The neighbourhood's kind (1 main, 2 university).
    void SetKind(int32_t kind) { SetNeighborhood(static_cast<uint32_t>(kind), kGroup); }
    cIQHFamily* GetCurrentLotFamily() override { return lotFamily; }
    int32_t GetCurrentLotId() override { return current ? *current : 0; }
    cIQHFamily* lotFamily = nullptr;
    const int32_t* current = nullptr;
};

class cFakeLot final : public cIQHLotComponent {
public:
    void RefreshFamilies() override { ++refreshes; }
    int32_t GetObjectCount() override { return 31; }
    int32_t GetHouseSquareFeet() override { return 32; }
    int32_t GetHouseSize() override { return 33; }
    int32_t refreshes = 0;
};

class cFakeLotTuning final : public cIQHLotTuning {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    cIQHResourceFile* GetTable() override { return nullptr; }
    int16_t GetCount() override { return 4; }
    bool IsLoaded() override { return true; }
    bool Load() override { return true; }
    bool GetValue(int32_t, float&) override { return false; }  // kind 0 is an integer
    bool GetIntTunable(int32_t index, int32_t& out) override { return index == 0 && (out = 20000, true); }
};

cJBCOMDirector* FamilyDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57FA31) {
            RegisterClassFactory(kQHCLSID_cQHFamily, &QHCreateFamily);
            RegisterClassFactory(kQHCLSID_cQHFamilyHistory, &QHCreateFamilyHistory);
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
    return &director;
}

class FamilyDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        FamilyDirector();
        host.Start();
        ASSERT_TRUE(com.Init());
        host.system->lotTuning = &tuning;
        ASSERT_TRUE(host.frameWork->RegisterService(persist.Get()));
        messages.Start(host.frameWork, {kQHMsgFamilyMembersChanged, kQHMsgFamilyRemoved, kQHMsgFamilyCreated});
        sQHVMComponents c;
        c.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        c.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        c.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&current->neighbours); };
        c.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&current->manager); };
        c.lotComponent = [] { return static_cast<cIQHLotComponent*>(&current->lot); };
        QHSetVMComponents(c);
        manager.current = &currentLot;
        directory = cJBRefPtr<cIQHFamilyDirectory>(static_cast<cIQHFamilyDirectory*>(QHCreateFamilyDirectory()));
        directory->Init();
    }
    void TearDown() override {
        directory->Shutdown();
        directory.Reset();
        QHSetVMComponents({});
        messages.Stop();
        com.Shutdown();
        host.Stop();
        current = nullptr;
    }
    void Load(std::vector<cJBRefPtr<cIQHFamily>> families) {
        for (auto& f : families)
            persist->stored[f->GetFamilyId()] = f;
        for (int16_t id = 1; id < 100; ++id)
            neighbours.people[id] = &anyone;
        ASSERT_TRUE(directory->LoadFamilies(kGroup));
    }
    std::vector<int16_t> Ids() {
        std::vector<int16_t> ids;
        directory->CollectFamilyIds(ids);
        return ids;
    }
    std::vector<std::pair<uint32_t, int32_t>> Seen() {
        GetMessageServer()->DeliverPosted();
        std::vector<std::pair<uint32_t, int32_t>> seen;
        for (auto& m : messages.recorder->seen)
            seen.emplace_back(m->GetType(), static_cast<int32_t>(m->GetData1()));
        messages.recorder->seen.clear();
        return seen;
    }
    void Send(uint32_t type, int32_t data = 0, const char* text = nullptr) {
        cJBRefPtr<cIJBMessage> m;
        ASSERT_TRUE(JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, m.ReceiveInto()));
        m->SetType(type);
        m->SetData1(static_cast<JBWord>(data));
        cJBRefPtr<cXKString> string(new cXKString(text ? text : ""));
        if (text)
            m->SetString(string.Get());
        GetMessageServer()->Send(m.Get());
    }

    static inline FamilyDirectory* current = nullptr;
    behaviourtests::cSimHost host;
    cJBCOM com;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cFakePersist> persist{new cFakePersist};
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cFakeNeighbours neighbours;
    cFakeNeighbour anyone{1, 0};
    cFakeManager manager;
    cFakeLot lot;
    cFakeLotTuning tuning;
    int32_t currentLot = 0;
    cJBRefPtr<cIQHFamilyDirectory> directory;
};

TEST_F(FamilyDirectory, LoadKeepsKnownMembersAndSortsNewestFirst) {
    neighbours.people.clear();
    for (auto& f : {Family(1, 2, {12}), Family(3, 2, {10, 11, 50}), Family(2, 5, {50}), Family(4, 7, {10})})
        persist->stored[f->GetFamilyId()] = f;
    neighbours.people[10] = neighbours.people[11] = neighbours.people[12] = &anyone;
    ASSERT_TRUE(directory->LoadFamilies(kGroup));
    // Family 2 had only an unknown member; the "Default" family is made.
    EXPECT_EQ(Ids(), (std::vector<int16_t>{4, 3, 1, 0}));
    EXPECT_EQ(Members(persist->stored[3].Get()), (std::vector<int32_t>{10, 11}));
    cIQHFamily* fallback = directory->FindFamily(0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName().CStr(), "Default");
    EXPECT_EQ(KeyOf(fallback), (cJBResourceKey{kFAMI, kGroup, 0, 0}));
    EXPECT_EQ(directory->FindFamily(-2), persist->stored[1].Get());
}

TEST_F(FamilyDirectory, CreateTakesTheLowestFreeIdAndTheNewFamilyMoney) {
    Load({Family(1, 3, {1}), Family(2, 1, {1}), Family(3, 2, {1})});
    manager.SetKind(2);
    cIQHFamily* made = nullptr;
    ASSERT_TRUE(directory->CreateFamily(&made, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFamilyId(), 4);
    EXPECT_EQ(made->GetSequenceNumber(), 4);
    EXPECT_EQ(made->GetFunds(), 20000);
    EXPECT_EQ(made->GetLastSavedFunds(), 20000);
    EXPECT_EQ(made->GetNeighborhoodKind(), 2u);
    // What an earlier family 4 left behind is cleared.
    EXPECT_EQ(persist->log, (std::vector<std::string>{"delete STR# 4", "delete FAMh 4"}));
    EXPECT_EQ(KeyOf(made), (cJBResourceKey{kFAMI, kGroup, 4, 0}));
    EXPECT_EQ(Ids().front(), 4);  // the newest sorts first
    ASSERT_TRUE(directory->CreateFamily(nullptr, 32760));  // special ids as asked
    EXPECT_NE(directory->FindFamily(32760), nullptr);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{165, 4}, {165, 32760}}));
    host.system->lotTuning = nullptr;
    ASSERT_TRUE(directory->CreateFamily(&made, 0));
    EXPECT_EQ(made->GetFunds(), 0);
}

TEST_F(FamilyDirectory, RemovalKeepsHomesAndTheDefaultFamily) {
    Load({Family(1, 1, {1}, 7), Family(2, 2, {}), Family(3, 3, {})});
    simulator.SetSimulatorGlobal(9, 2);
    EXPECT_EQ(directory->RemoveFamily(directory->FindFamily(1)), -1);  // has a home
    EXPECT_EQ(directory->RemoveFamily(directory->FindFamily(0)), -1);
    EXPECT_EQ(directory->RemoveFamily(nullptr), -1);
    // Families without members are not loaded; make two empty ones.
    ASSERT_TRUE(directory->CreateFamily(nullptr, 0));
    ASSERT_TRUE(directory->CreateFamily(nullptr, 0));
    Seen();
    Send(kQHMsgRemoveEmptyFamilies);
    EXPECT_EQ(Ids(), (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(simulator.GetSimulatorGlobal(9), 0);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{164, 3}, {164, 2}}));
    persist->log.clear();
    directory->CommitRemovals();
    EXPECT_EQ(persist->log, (std::vector<std::string>{"delete FAMI 3", "delete STR# 3", "delete FAMh 3",
                                                      "delete FAMI 2", "delete STR# 2", "delete FAMh 2",
                                                      "save FAMI 1", "save FAMI 0"}));
}

TEST_F(FamilyDirectory, MembersMoveWithTheirData) {
    Load({Family(1, 1, {1}), Family(2, 2, {1})});
    primfakes::cFakePersonData live;
    struct cLive final : cJBUnknownImpl {
        explicit cLive(primfakes::cFakePersonData& d) : data(d) {}
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid != kJBIID_cIQHPersonData)
                return false;
            *out = static_cast<cIQHPersonData*>(&data);
            return true;
        }
        primfakes::cFakePersonData& data;
    };
    cJBRefPtr<cLive> object(new cLive(live));
    objects.personsByGuid[0x5150] = object.Get();
    cFakeNeighbour person(20, 0x5150);
    person.data[67] = 1;
    cIQHFamily* family = directory->FindFamily(2);
    ASSERT_EQ(directory->AddMember(&person, family, nullptr), 0);
    EXPECT_EQ(directory->AddMember(&person, family, nullptr), -1);  // already a member
    EXPECT_EQ(person.data[61], 2);
    EXPECT_EQ(person.data[67], 0);
    EXPECT_EQ(live.data[61], 2);
    EXPECT_EQ(family->GetFriendsStale(), 1);
    EXPECT_EQ(lot.refreshes, 1);
    ASSERT_EQ(directory->RemoveMember(&person, nullptr), 0);  // the family from data 61
    EXPECT_EQ(person.data[61], 0);
    EXPECT_EQ(live.data[61], 0);
    EXPECT_FALSE(family->HasMember(20));
    EXPECT_EQ(directory->RemoveMember(&person, family), -1);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{148, 2}, {148, 2}}));
}

TEST_F(FamilyDirectory, LotsAreHomeToOneFamily) {
    Load({Family(1, 1, {1}, 5), Family(2, 2, {1})});
    EXPECT_TRUE(directory->SetFamilyLot(9, 6));    // no such family: nothing to do
    EXPECT_FALSE(directory->SetFamilyLot(2, 5));   // family 1 lives there
    EXPECT_FALSE(directory->SetFamilyLot(1, 5));   // already its own
    ASSERT_TRUE(directory->SetFamilyLot(2, 6));
    cIQHFamily* family = directory->FindFamily(2);
    EXPECT_EQ(family->GetLotId(), 6);
    EXPECT_EQ(family->GetCurrentLotId(), 6);
    EXPECT_EQ(family->GetFlag4(), 1);
    std::vector<int16_t> homeless;
    directory->CollectHomelessFamilyIds(homeless);
    EXPECT_TRUE(homeless.empty());
    // A visit ends when the lot it is on goes away.
    family->SetCurrentLotId(5);
    Send(kQHMsgLotRemoving, 5);
    EXPECT_EQ(family->GetCurrentLotId(), 6);
    // No neighbourhood values the home lot: the worth is the money alone.
    family->SetFunds(700);
    EXPECT_EQ(directory->SumOfFamilyValues(family), 700);
}

TEST_F(FamilyDirectory, SnapshotRecordsTheDayAndTheCheatsUsed) {
    Load({Family(1, 1, {10, 11, 12}, 5)});
    primfakes::cFakePersonData adultWoman, boy;
    adultWoman.data[58] = 30;
    adultWoman.data[65] = 1;
    adultWoman.data[56] = 1;
    adultWoman.data[160] = 40;
    boy.data[58] = 8;
    boy.data[160] = -5;
    struct cLive final : cJBUnknownImpl {
        explicit cLive(primfakes::cFakePersonData& d) : data(d) {}
        bool QueryInterface(uint32_t iid, void** out) override {
            return iid == kJBIID_cIQHPersonData && (*out = static_cast<cIQHPersonData*>(&data), true);
        }
        primfakes::cFakePersonData& data;
    };
    cJBRefPtr<cLive> a(new cLive(adultWoman)), b(new cLive(boy));
    cFakeNeighbour n10(10, 0xA), n11(11, 0xB), n12(12, 0xC);
    neighbours.people[10] = &n10;
    neighbours.people[11] = &n11;
    neighbours.people[12] = &n12;  // not on the lot
    objects.personsByGuid[0xA] = a.Get();
    objects.personsByGuid[0xB] = b.Get();
    simulator.funds = 900;
    simulator.worthAB = 5000;
    simulator.ratedCount = 6;
    for (int32_t i = 0; i < 10; ++i)
        simulator.today[i] = (i + 1) * 10;
    simulator.SetSimulatorGlobal(42, 1);

    Send(kQHMsgCheatUsed, 0, "ignored");  // recording is off
    Send(kQHMsgCheatRecordingOn);
    for (int i = 1; i <= 26; ++i)
        Send(kQHMsgCheatUsed, 0, ("cheat" + std::to_string(i)).c_str());
    currentLot = 5;  // no household: found by its home lot
    directory->RecordSnapshot();
    cIQHFamilyHistory* history = persist->stored[1]->GetHistory();
    ASSERT_NE(history, nullptr);
    std::vector<sQHFamilyHistoryRecord> records;
    history->CopyRecords(records);
    ASSERT_EQ(records.size(), 1u);
    const sQHFamilyHistoryRecord& r = records[0];
    EXPECT_EQ(r.lot, 5);
    EXPECT_EQ(r.members, 2);
    EXPECT_EQ(r.adultFemales, 1);
    EXPECT_EQ(r.kidMales, 1);
    EXPECT_EQ(r.adultMales + r.kidFemales, 0);
    EXPECT_EQ(r.workers, 1);
    EXPECT_EQ(r.objects, 31);
    EXPECT_EQ(r.objectsValue, 5000);
    EXPECT_EQ(r.architectureValue, 6);
    EXPECT_EQ(r.houseSquareFeet, 32);
    EXPECT_EQ(std::vector<int32_t>({r.income, r.bills, r.food, r.maintenance, r.objectSpending, r.misc, r.architecture}),
              std::vector<int32_t>({20, 50, 40, 60, 70, 30 + 10, 80}));
    EXPECT_EQ(r.funds, 900);
    EXPECT_EQ(r.maxAspiration, 40);
    EXPECT_EQ(r.minAspiration, -5);
    EXPECT_TRUE(r.agingOn);
    EXPECT_FALSE(r.freeWillOn);
    EXPECT_TRUE(r.onCommunityLot);
    ASSERT_EQ(r.cheatsUsed.size(), 25u);
    EXPECT_EQ(r.cheatsUsed.front(), "cheat2");  // the 26th pushed out the first
    EXPECT_EQ(r.friends, 4);

    manager.lotFamily = persist->stored[1].Get();
    directory->RecordSnapshot();
    records.clear();
    history->CopyRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].cheatsUsed.empty());
    EXPECT_FALSE(records[1].onCommunityLot);
}

}  // namespace familydirectorytests
