// The global calls on families, money and lot travel, over fakes of the
// family manager, the neighbourhood manager and the lot registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace globalcallfamilytests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;
constexpr int32_t kError = 100000;

class cFamily final : public cStubFamily {
public:
    explicit cFamily(int32_t familyId) : id(familyId) {}
    int32_t GetMemberCount() override { return static_cast<int32_t>(members.size()); }
    int32_t GetMember(int32_t i) override { return members.at(static_cast<std::size_t>(i)); }
    bool HasMember(int32_t n) override { return std::find(members.begin(), members.end(), n) != members.end(); }
    int32_t GetFamilyId() override { return id; }
    void SetLotId(int32_t value) override { lot = value; }
    int32_t GetLotId() override { return lot; }
    int32_t GetFunds() override { return funds; }
    void SetFunds(int32_t value) override { funds = value; }
    void SetLastSavedFunds(int32_t value) override { savedFunds = value; }
    void SetCurrentLotId(int32_t value) override { currentLot = value; }
    int32_t GetChargeValue() override { return charge; }
    void SetStartValue(int32_t value) override { startValue = value; }
    void SetName(const cIJBString& value) override {
        name = value.CStr();
        mName.SetCStr(name.c_str());
    }

    int32_t id;
    int32_t lot = 0;
    int32_t funds = 0;
    int32_t savedFunds = 0;
    int32_t currentLot = 0;
    int32_t charge = 0;
    int32_t startValue = 0;
    std::string name;
    std::vector<int32_t> members;
};

class cFamilies final : public cStubFamilyDirectory {
public:
    cIQHFamily* FindFamilyByLot(int32_t lot) override {
        for (auto& [id, family] : families)
            if (family->lot == lot && lot != 0)
                return family.get();
        return nullptr;
    }
    cIQHFamily* FindFamily(int32_t id) override { return Find(id); }
    bool CreateFamily(cIQHFamily** out, int32_t id) override {
        log.push_back("create " + std::to_string(id));
        cFamily* family = Add(id);
        if (out)
            *out = family;
        return true;
    }
    int32_t RemoveFamily(cIQHFamily* family) override {
        const int32_t id = family->GetFamilyId();
        log.push_back("remove family " + std::to_string(id));
        families.erase(id);
        return 0;
    }
    int32_t AddMember(cIQHPersonDescription* n, cIQHFamily* family, cIQHFamily*) override {
        static_cast<cFamily*>(family)->members.push_back(n->GetId());
        n->SetData(61, static_cast<int16_t>(family->GetFamilyId()));
        log.push_back("add " + std::to_string(n->GetId()) + " to " + std::to_string(family->GetFamilyId()));
        return 0;
    }
    int32_t RemoveMember(cIQHPersonDescription* n, cIQHFamily* family) override {
        cFamily* f = family ? static_cast<cFamily*>(family) : Find(n->GetData(61));
        if (!f || refuseRemoval)
            return -1;
        f->members.erase(std::remove(f->members.begin(), f->members.end(), n->GetId()), f->members.end());
        log.push_back("remove " + std::to_string(n->GetId()) + " from " + std::to_string(f->GetFamilyId()));
        return 0;
    }
    void CollectFamilyIds(std::vector<int16_t>& out) override {
        for (auto& [id, family] : families)
            out.push_back(static_cast<int16_t>(id));
    }
    cFamily* Find(int32_t id) {
        auto it = families.find(id);
        return it == families.end() ? nullptr : it->second.get();
    }
    cFamily* Add(int32_t id) {
        families[id] = std::make_unique<cFamily>(id);
        return families[id].get();
    }

    std::map<int32_t, std::unique_ptr<cFamily>> families;
    std::vector<std::string> log;
    bool refuseRemoval = false;
};

class cManager final : public simfake::cFakeNeighborhoodManager {
public:
    cManager() { SetLot(5, "Lot Name"); }
    bool CanChangeView() override { return canTravel; }
    bool IsNeighborhoodViewActive() override { return view; }
    void SaveCurrentNeighborhood(uint32_t flags) override { saves.push_back(flags); }
    cIQHFamily* GetCurrentLotFamily() override {
        return directory && currentFamily != 0 ? directory->FindFamily(currentFamily) : nullptr;
    }
    cIQHFamilyDirectory* GetFamilyDirectory() override { return directory; }
    // Whether a lot is loaded (lot 5) or only the empty lot.
    void SetLoaded(bool loaded) { loaded ? SetLot(5, "Lot Name") : SetLot(-1); }
    cIQHFamilyDirectory* directory = nullptr;
    bool canTravel = true;
    bool view = false;
    int32_t currentFamily = 0;
    std::vector<uint32_t> saves;
};

class cLots final : public cIQHLotRegistry, public cIQHLotTable {
public:
    // Lives inside the test's world: no counting.
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIJBUnknown* GetLotRecord(int32_t id) override { return names.count(id) ? &record : nullptr; }
    bool GetLotName(int32_t id, cIJBString& out) override {
        auto it = names.find(id);
        if (it == names.end())
            return false;
        out.SetCStr(it->second.c_str());
        return true;
    }
    bool GetSavedLotFunds(int32_t id, int32_t& funds) override {
        auto it = saved.find(id);
        if (it == saved.end())
            return false;
        funds = it->second;
        return true;
    }
    int16_t NextLotId(int16_t) override { return 0; }
    struct cRecord final : cIJBUnknown {
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } record;
    std::map<int32_t, std::string> names;
    std::map<int32_t, int32_t> saved;
};

using cNeighbours = cFakeNeighbourRegistry;

struct sSeen {
    uint32_t type;
    JBWord data1;
    JBWord data2;
    std::string text;
    bool hasInterface;
};

class cTarget final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(cIJBMessage* m) override {
        std::string text;
        cIJBString* s = nullptr;
        if (m->HasString() && m->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(&s)) && s) {
            text = s->CStr();
            s->Release();
        }
        seen.push_back({m->GetType(), m->HasData1() ? m->GetData1() : 0, m->HasData2() ? m->GetData2() : 0, text,
                        m->HasInterface()});
        return true;
    }
    std::vector<sSeen> seen;
};

constexpr uint32_t kTypes[] = {0x2BEA2063, 0xCBEA26D7, 0x6D338AF6, 0x8D338B1C, 0xEC1AAC03};

class FamilyCalls : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        now = this;
        sQHVMComponents components = QHGetVMComponents();
        components.neighbourhoodManager = [] {
            return now->managerOn ? static_cast<cIQHNeighborhoodManager*>(&now->manager) : nullptr;
        };
        components.lotRegistry = [] { return static_cast<cIQHLotRegistry*>(&now->lots); };
        components.lotTable = [] { return static_cast<cIQHLotTable*>(&now->lots); };
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&now->neighbours); };
        QHSetVMComponents(components);
        manager.directory = &families;
        messages.Start(vm.host.frameWork, {});
        for (uint32_t type : kTypes)
            GetMessageServer()->Subscribe(target.Get(), type);
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 4});
        type = NewObjectType(vm, {}, nullptr);
        me = new cTestObject(type.type.Get(), &vm.objects);
        me->SetObjectId(1);
        vm.objects.Put(1, me.Get());
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 2, 1));
        for (int16_t id : {10, 20, 30}) {
            records.emplace(id, new persontests::cFakeRecord(0x50000000u + static_cast<uint32_t>(id)));
            cJBRefPtr<cIQHPersonDescription> d =
                behaviourtests::Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
            d->Init(id, records.at(id).get());
            neighbours.records[id] = d;
        }
    }
    void TearDown() override {
        for (uint32_t type : kTypes)
            GetMessageServer()->Unsubscribe(target.Get(), type);
        messages.Stop();
        neighbours.records.clear();
        me = nullptr;
        vm.Stop();
        now = nullptr;
    }
    int32_t Call(int16_t n, std::initializer_list<int16_t> temps = {}) {
        int i = 0;
        for (int16_t t : temps)
            me->SetTemp(i++, t);
        uint8_t bytes[16] = {static_cast<uint8_t>(n), static_cast<uint8_t>(static_cast<uint16_t>(n) >> 8)};
        try {
            return cQHPrimitives::GlobalCall(*me, me->GetTopFrame(), bytes);
        } catch (const cQHVMError& e) {
            return kError + e.GetCode();
        }
    }
    std::vector<sSeen>& Seen() {
        GetMessageServer()->DeliverPosted();
        return target->seen;
    }
    void JoinFamily(int16_t neighbour, cFamily* family) {
        family->members.push_back(neighbour);
        neighbours.records.at(neighbour)->SetData(61, static_cast<int16_t>(family->id));
    }

    static inline FamilyCalls* now = nullptr;
    cVMHost vm;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cTarget> target{new cTarget};
    sObjectType type;
    cJBRefPtr<cTestObject> me;
    cFamilies families;
    cManager manager;
    bool managerOn = true;
    cLots lots;
    cNeighbours neighbours;
    std::map<int16_t, std::unique_ptr<persontests::cFakeRecord>> records;
};

TEST_F(FamilyCalls, TravelReportsThroughTemp2) {
    cFamily* home = families.Add(3);
    home->lot = 5;
    JoinFamily(10, home);
    lots.names[8] = "Eight";
    vm.simulator.funds = 1234;
    vm.simulator.globals[40] = 8;
    // Call 17 from a loaded lot: the household's money is stored first.
    EXPECT_EQ(Call(17, {7, 0, 0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 1);
    EXPECT_EQ(home->funds, 1234);
    EXPECT_EQ(home->savedFunds, 1234);
    EXPECT_EQ(home->currentLot, 5);
    EXPECT_EQ(manager.saves, std::vector<uint32_t>{0x40});
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].type, 0x2BEA2063u);
    EXPECT_EQ(Seen()[0].data1, 0x3100u);
    EXPECT_EQ(Seen()[0].data2, static_cast<JBWord>(-1));
    EXPECT_EQ(Seen()[0].text, "*7");
    EXPECT_TRUE(Seen()[0].hasInterface);
    target->seen.clear();
    // Travelling to the lot already loaded announces it at once.
    EXPECT_EQ(Call(17, {5}), kPrimitiveTrue);
    EXPECT_EQ(Seen()[0].type, 0x8D338B1Cu);
    EXPECT_EQ(Seen()[1].type, 0x2BEA2063u);
    target->seen.clear();
    // From the neighbourhood view with no lot: leave the view, go.
    manager.view = true;
    manager.SetLoaded(false);
    EXPECT_EQ(Call(26, {0, 0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 1);
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].type, 0x6D338AF6u);
    EXPECT_EQ(Seen()[1].type, 0xCBEA26D7u);
    EXPECT_EQ(Seen()[1].data1, 0x7900u);
    target->seen.clear();
    // No view and no lot: nothing is asked.
    manager.view = false;
    EXPECT_EQ(Call(17, {7}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), -1);
    EXPECT_TRUE(Seen().empty());
    // Travel refused, or no manager: temp 2 = -1 and no argument checks.
    manager.SetLoaded(true);
    manager.canTravel = false;
    EXPECT_EQ(Call(20, {0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), -1);
    managerOn = false;
    EXPECT_EQ(Call(19, {99}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), -1);
    managerOn = true;
    manager.canTravel = true;
    // The home calls check their family.
    EXPECT_EQ(Call(19, {99}), kError + 55);
    EXPECT_EQ(Call(19, {20}), kError + 154);
    EXPECT_EQ(Call(20, {0}), kError + 154);
    EXPECT_EQ(Call(20, {0x7FF0}), kError + 154);
    EXPECT_EQ(Call(19, {10}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 1);
    // A loaded lot without a family is a bad family.
    home->lot = 0;
    EXPECT_EQ(Call(20, {3}), kError + 154);
}

TEST_F(FamilyCalls, FamilyOfLotAndAssets) {
    cFamily* family = families.Add(4);
    family->lot = 9;
    family->charge = 300;
    vm.simulator.funds = 1000;
    EXPECT_EQ(Call(36, {9}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(1), 4);
    EXPECT_EQ(Call(36, {2}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(1), -1);
    EXPECT_EQ(Call(5, {4}), kPrimitiveTrue);
    EXPECT_EQ(vm.simulator.funds, 1300);
    EXPECT_EQ(Call(5, {5}), kPrimitiveFalse);
    manager.directory = nullptr;
    EXPECT_EQ(Call(5, {4}), kPrimitiveFalse);
}

TEST_F(FamilyCalls, FamilyFundsPercent) {
    cFamily* family = families.Add(4);
    family->funds = 123456;
    EXPECT_EQ(Call(62, {4, 0, 0, 0, 50}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 6);
    EXPECT_EQ(me->GetTemp(3), 1728);
    EXPECT_EQ(Call(62, {4, 1, 2, 5, 150}), kPrimitiveTrue);  // 20005 * 1.5
    EXPECT_EQ(family->funds, 30008);
    family->funds = -3;
    EXPECT_EQ(Call(62, {4, 0, 0, 0, 50}), kPrimitiveTrue);  // -1.5 rounds away from zero
    EXPECT_EQ(me->GetTemp(3), -2);
    EXPECT_EQ(Call(62, {9}), kError + 154);
}

TEST_F(FamilyCalls, NeighbourFamilyFundsPercent) {
    cFamily* family = families.Add(4);
    family->lot = 9;
    family->charge = 40000;
    JoinFamily(10, family);
    lots.names[9] = "Nine";
    lots.saved[9] = 250001;
    vm.simulator.funds = 100;
    // temps: pay, neighbour, percent, -, -, which money
    EXPECT_EQ(Call(50, {1, 10, 10, 0, 0, 0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(3), 2);
    EXPECT_EQ(me->GetTemp(4), 5000);
    EXPECT_EQ(vm.simulator.funds, 25100);
    EXPECT_EQ(Call(50, {0, 10, 50, 0, 0, 1}), kPrimitiveTrue);  // the assets, not paid
    EXPECT_EQ(me->GetTemp(3), 2);
    EXPECT_EQ(me->GetTemp(4), 0);
    EXPECT_EQ(vm.simulator.funds, 25100);
    // Percent 0: no temp and no money changes.
    EXPECT_EQ(Call(50, {1, 10, 0, 7, 7, 0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(3), 7);
    EXPECT_EQ(vm.simulator.funds, 25100);
    // A neighbour in no family has no lot: nothing happens.
    EXPECT_EQ(Call(50, {1, 20, 10, 7, 7, 0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(3), 7);
    EXPECT_EQ(Call(50, {1, 99, 10}), kError + 55);
}

TEST_F(FamilyCalls, MoveNeighbourWaitsForTheOldLot) {
    cFamily* old = families.Add(3);
    old->lot = 6;
    old->funds = 777;
    JoinFamily(10, old);
    lots.names[6] = "Old House";
    me->GetTopFrame()->SetStackObjectId(10);
    records.at(10)->family = "Smith";
    // First run: the new family is made, named, and the notice posted.
    EXPECT_EQ(Call(4, {8, 42}), kPrimitiveYield);
    ASSERT_NE(families.Find(8), nullptr);
    EXPECT_EQ(families.families[8]->name, "Smith");
    EXPECT_EQ(families.families[8]->startValue, 42);
    EXPECT_EQ(me->GetTopFrame()->GetPrimitiveState(), 8u);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].type, 0xEC1AAC03u);
    EXPECT_EQ(Seen()[0].data1, 8u);
    EXPECT_EQ(Seen()[0].text, "Old House");
    // While the old family keeps its lot the node waits.
    EXPECT_EQ(Call(4, {0}), kPrimitiveYield);
    old->lot = 0;
    EXPECT_EQ(Call(4, {0}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 777);
    EXPECT_EQ(families.log, (std::vector<std::string>{"create 8", "remove 10 from 3", "add 10 to 8",
                                                      "remove family 3"}));
    EXPECT_EQ(Seen().size(), 1u);
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Call(4), kError + 55);
}

TEST_F(FamilyCalls, MoveNeighbourFromASharedFamilyJoinsAtOnce) {
    cFamily* old = families.Add(3);
    old->lot = 6;
    JoinFamily(10, old);
    JoinFamily(20, old);
    cFamily* target = families.Add(5);
    me->GetTopFrame()->SetStackObjectId(10);
    EXPECT_EQ(Call(4, {5}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 0);
    EXPECT_EQ(target->members, std::vector<int32_t>{10});
    EXPECT_EQ(old->members, std::vector<int32_t>{20});
    // The current family of the neighbourhood with id 0.
    manager.currentFamily = 3;
    me->GetTopFrame()->SetPrimitiveState(0);
    EXPECT_EQ(Call(4, {0}), kPrimitiveTrue);
    EXPECT_EQ(old->members, (std::vector<int32_t>{20, 10}));
    // No target family and none can be made: wait.
    manager.directory = nullptr;
    me->GetTopFrame()->SetPrimitiveState(0);
    EXPECT_EQ(Call(4, {6}), kPrimitiveYield);
}

TEST_F(FamilyCalls, RemoveNeighbourFromFamily) {
    cFamily* family = families.Add(3);
    JoinFamily(10, family);
    me->GetTopFrame()->SetStackObjectId(20);
    EXPECT_EQ(Call(6), kPrimitiveFalse);  // in no family
    me->GetTopFrame()->SetStackObjectId(10);
    families.refuseRemoval = true;
    EXPECT_EQ(Call(6), kPrimitiveFalse);
    families.refuseRemoval = false;
    EXPECT_EQ(Call(6), kPrimitiveTrue);
    EXPECT_TRUE(family->members.empty());
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Call(6), kError + 55);
}

}  // namespace globalcallfamilytests
