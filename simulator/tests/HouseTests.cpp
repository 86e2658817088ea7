// The house of the loaded lot: its record versions, the values it gives the
// simulator and the household, the new-person mark of message 143 and the
// house summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHHouse.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/PrimitiveServiceFakes.h"

namespace housetests {

using primfakes::cPersonObject;
using vmbench::cTestObject;

cJBRefPtr<cIQHHouse> NewHouse() {
    return behaviourtests::Make<cIQHHouse>(&QHCreateHouse, kJBIID_cIQHHouse);
}

struct cBytes {
    std::string b;
    cBytes& u32(uint32_t v) { return b.append(reinterpret_cast<const char*>(&v), 4), *this; }
    cBytes& raw(const std::string& s) { return b.append(s), *this; }
};

// Reads the bytes through a record stream, which old names need.
bool ReadThroughRecord(cIQHHouse& house, const std::string& bytes) {
    cJBRefPtr<cIJBUnknown> made(QHCreateMemoryRecord());
    cJBRefPtr<cIQHMemoryRecord> record;
    EXPECT_TRUE(made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto()));
    record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return house.Read(*record->GetInputStream());
}

TEST(HouseRecord, WritesVersion81AndReadsEveryVersion) {
    auto house = NewHouse();
    cXKString name("Oak House");
    house->SetName(name);
    const std::string bytes = behaviourtests::WriteBytes(*house);
    EXPECT_EQ(bytes, cBytes().u32(0x484F5553).u32(81).u32(0).raw("\x09Oak House").b);
    EXPECT_EQ(house->GetClassId(), 0x484F5553u);

    const std::string twelve(48, '\x07');
    struct sCase {
        const char* name;
        std::string bytes;
        const char* expected;
        bool viaRecord;
    };
    for (const sCase& c : {
             sCase{"72: a plain name, no values", cBytes().u32(0x484F5553).u32(72).u32(0).raw("\x03" "Elm").b, "Elm",
                   false},
             {"63 of another type: the legacy text",
              cBytes().u32(7).u32(63).u32(0).raw(std::string("Ash\0", 4)).raw(twelve).b, "Ash", true},
             {"50: legacy text and twelve dropped values",
              cBytes().u32(0x484F5553).u32(50).u32(0).raw(std::string("Fir\0", 4)).raw(twelve).b, "Fir", true},
             {"50 without the legacy interface keeps the name",
              cBytes().u32(0x484F5553).u32(50).u32(0).raw(twelve).b, "Old", false},
             {"18: nothing but the header", cBytes().u32(0x484F5553).u32(18).u32(0).b, "Old", false},
         }) {
        auto read = NewHouse();
        cXKString old("Old");
        read->SetName(old);
        const bool ok = c.viaRecord ? ReadThroughRecord(*read, c.bytes) : behaviourtests::ReadBytes(*read, c.bytes);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_STREQ(read->GetName().CStr(), c.expected) << c.name;
    }
    // Version 50 without its twelve values is short.
    auto shortRead = NewHouse();
    EXPECT_FALSE(ReadThroughRecord(*shortRead, cBytes().u32(0x484F5553).u32(50).u32(0).raw(std::string("F\0", 2)).b));
    EXPECT_FALSE(behaviourtests::ReadBytes(*shortRead, bytes.substr(0, bytes.size() - 2)));
}

TEST(HouseRecord, LotPriceRoundsHalvesToEven) {
    EXPECT_EQ(QHLotPriceOfBounds(0, 0, 3, 2), 2900);
    // 1 by 1: 10 x 10 x 6.5% = 6.5, which rounds to 6; 3 by 3 gives 58.5.
    EXPECT_EQ(QHLotPriceOfBounds(4, 4, 5, 5), -400);
    EXPECT_EQ(QHLotPriceOfBounds(0, 0, 3, 3), 4800);
    EXPECT_EQ(QHLotPriceOfBounds(0, 0, 0, 0), -1000);
}

class cWorld final : public vmbench::cLotWorldStub {
public:
    bool ComputeArchitectureValue(int32_t& out) override { return answers && (out = architecture, true); }
    bool HasBuiltStructure(bool& out) override { return answers && (out = structure, true); }
    bool GetLevelCount(int32_t& out) override { return answers && (out = levels, true); }
    bool GetTileCountX(int32_t& out) override { return answers && (out = tiles, true); }
    bool GetWorldExtentX(float& out) override { return answers && (out = extent, true); }
    bool answers = true, structure = false;
    int32_t architecture = 0, levels = 1, tiles = 40;
    float extent = 40.9f;
};

class cFamily final : public cStubFamily {
public:
    void SetFlag1(uint8_t v) override { flags[0] = v; }
    void SetFlag2(uint8_t v) override { flags[1] = v; }
    void SetFlag8(uint8_t v) override { flags[2] = v; }
    int32_t GetMemberCount() override { return 3; }
    int flags[3] = {-1, -1, -1};
};

class cLot final : public cIQHLot {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    cIQHLotDescription* GetDescription() override { return nullptr; }
    void SetFileName(const cIJBString&) override {}
    const char* GetName() override { return ""; }
    void GetBounds(sQHLotBounds& out) override { out = bounds; }
    void SetId(int32_t) override {}
    int32_t GetId() override { return 1; }
    sQHLotBounds bounds{0, 0, 3, 2};
};

class cManager final : public simfake::cFakeNeighborhoodManager {
public:
    cIQHFamily* GetCurrentLotFamily() override { return family; }
    cIQHLot* GetCurrentLot() override { return lot; }
    bool HasRememberedLot() override { return remembered; }
    cIQHFamily* family = nullptr;
    cIQHLot* lot = nullptr;
    int32_t moveIns = 0;
    bool remembered = false;
};

// Counts the asks for the current neighbourhood: the house asks only to
// finish a move-in.
class cMoveInLots final : public cIQHLotRegistry {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    cIQHNeighborhood* GetCurrent() override { return ++*moveIns, nullptr; }
    cIJBUnknown* GetLotRecord(int32_t) override { return nullptr; }
    bool GetLotName(int32_t, cIJBString&) override { return false; }
    bool GetSavedLotFunds(int32_t, int32_t&) override { return false; }
    int32_t* moveIns = nullptr;
};

class House : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        vm.Start();
        vm.UseLotWorld(&world);
        sQHVMComponents c = QHGetVMComponents();
        c.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&current->manager); };
        c.lotRegistry = [] { return static_cast<cIQHLotRegistry*>(&current->lots); };
        QHSetVMComponents(c);
        lots.moveIns = &manager.moveIns;
        manager.family = family.Get();
        manager.lot = &lot;
        house = NewHouse();
        ASSERT_TRUE(house->Subscribe());
        personType = vmbench::NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
        objectType = vmbench::NewObjectType(vm, {{kQHFieldObjectType, 4}}, nullptr);
    }
    void TearDown() override {
        house->Unsubscribe();
        house.Reset();
        persons.clear();
        objects.clear();
        vm.Stop();
        current = nullptr;
    }
    void Send(uint32_t type, int32_t data = 0) {
        cJBRefPtr<cIJBMessage> m;
        ASSERT_TRUE(JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, m.ReceiveInto()));
        m->SetType(type);
        m->SetData1(static_cast<JBWord>(data));
        cIJBMessageTarget* target = nullptr;
        ASSERT_TRUE(house->QueryInterface(kJBIID_cIJBMessageTarget, reinterpret_cast<void**>(&target)));
        handled = target->DoMessage(m.Get());
        target->Release();
    }
    int32_t Global(int32_t i) { return vm.simulator.GetSimulatorGlobal(i); }

    static inline House* current = nullptr;
    vmbench::cVMHost vm;
    cWorld world;
    cJBRefPtr<cFamily> family{new cFamily};
    cLot lot;
    cManager manager;
    cMoveInLots lots;
    cJBRefPtr<cIQHHouse> house;
    vmbench::sObjectType personType, objectType;
    std::vector<cJBRefPtr<cPersonObject>> persons;
    std::vector<cJBRefPtr<cTestObject>> objects;
    bool handled = false;
};

TEST_F(House, UpdateGivesTheSimulatorTheLotValuesAndMarksTheHousehold) {
    vm.objects.lotSums[0] = 1200;
    vm.objects.lotSums[1] = 300;
    vm.objects.lotMarks[0] = true;
    vm.objects.lotMarks[2] = true;
    world.architecture = 777;
    for (uint32_t message : {kQHMsgDayPassed, kQHMsgLiveModeBegun, kQHMsgLotAboutToSave}) {
        vm.simulator.setWorth[0] = vm.simulator.setWorth[3] = -1;
        Send(message);
        EXPECT_TRUE(handled);
        EXPECT_EQ(vm.simulator.setWorth[1], 1200) << message;
        EXPECT_EQ(vm.simulator.setWorth[0], 300) << message;
        EXPECT_EQ(vm.simulator.setWorth[2], 777);
        EXPECT_EQ(vm.simulator.setWorth[3], 2900);
    }
    EXPECT_EQ(Global(23), 40);
    EXPECT_EQ(Global(22), 0);
    EXPECT_EQ(std::vector<int>(family->flags, family->flags + 3), (std::vector<int>{1, 0, 1}));

    // A built structure or the object manager's flag makes it a house.
    world.structure = true;
    house->UpdateHouseValues();
    EXPECT_EQ(Global(22), 1);
    world.structure = false;
    vm.objects.lotMarks[3] = true;
    house->UpdateHouseValues();
    EXPECT_EQ(Global(22), 1);

    Send(12345);
    EXPECT_FALSE(handled);
}

TEST_F(House, WithoutAHouseholdOrWithARememberedLotTheFlagsStay) {
    vm.objects.lotMarks[0] = true;
    for (bool remembered : {false, true}) {
        manager.family = remembered ? family.Get() : nullptr;
        manager.remembered = remembered;
        vm.simulator.setWorth[3] = -1;
        house->UpdateHouseValues();
        EXPECT_EQ(family->flags[0], -1);
        EXPECT_EQ(vm.simulator.setWorth[3], 2900);  // the simulator still hears
    }
    // A world that cannot tell leaves the architecture value and the width.
    world.answers = false;
    manager.lot = nullptr;
    vm.simulator.setWorth[2] = vm.simulator.setWorth[3] = -1;
    vm.simulator.SetSimulatorGlobal(23, 9);
    house->UpdateHouseValues();
    EXPECT_EQ(vm.simulator.setWorth[2], -1);
    EXPECT_EQ(vm.simulator.setWorth[3], -1);
    EXPECT_EQ(Global(23), 9);
}

TEST_F(House, ANewPersonIsMarkedUnlessItAlreadyIs) {
    auto person = [&](int16_t id, int16_t mark) {
        persons.emplace_back(new cPersonObject(personType.type.Get(), &vm.objects));
        persons.back()->SetObjectId(id);
        persons.back()->personData.data[kQHPersonDataNewOnLotMark] = mark;
        vm.objects.Put(id, persons.back().Get());
        return persons.back().Get();
    };
    cPersonObject* fresh = person(5, 0);
    cPersonObject* marked = person(6, 7);
    objects.emplace_back(new cTestObject(objectType.type.Get(), &vm.objects));
    objects.back()->SetObjectId(8);
    vm.objects.Put(8, objects.back().Get());

    Send(kQHMsgObjectCreatedOnLot, 5);
    EXPECT_TRUE(handled);
    EXPECT_EQ(fresh->personData.data[kQHPersonDataNewOnLotMark], 1);
    EXPECT_EQ(manager.moveIns, 1);
    Send(kQHMsgObjectCreatedOnLot, 6);
    EXPECT_EQ(marked->personData.data[kQHPersonDataNewOnLotMark], 7);
    EXPECT_EQ(manager.moveIns, 2);
    // Another object, or an unknown id, changes nothing.
    Send(kQHMsgObjectCreatedOnLot, 8);
    Send(kQHMsgObjectCreatedOnLot, 99);
    EXPECT_TRUE(handled);
    EXPECT_EQ(manager.moveIns, 2);
}

TEST_F(House, SummarySizeClassesFollowTheLotWidth) {
    vm.objects.lotCounters = [](cIJBUnknown* record) {
        cJBRefPtr<cIQHHouseSummary> summary;
        ASSERT_TRUE(record->QueryInterface(kJBIID_cIQHHouseSummary, summary.ReceiveInto()));
        summary->SetG(summary->GetG() + 50);
        summary->SetH(summary->GetH() + 2);
    };
    world.levels = 2;
    for (auto [tiles, sizeClass] : {std::pair{39, 0}, {40, 1}, {49, 1}, {50, 2}}) {
        world.tiles = tiles;
        cIQHHouseSummary* summary = nullptr;
        ASSERT_TRUE(house->CreateSummary(&summary));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->GetF(), sizeClass) << tiles;
        EXPECT_EQ(summary->GetE(), 2);
        EXPECT_EQ(summary->GetB(), 3);
        EXPECT_EQ(summary->GetG(), 50);
        EXPECT_EQ(summary->GetH(), 2);
        EXPECT_EQ(summary->GetA() | summary->GetC() | summary->GetD(), 0);
        summary->Release();
    }
    manager.family = nullptr;
    cIQHHouseSummary* summary = nullptr;
    ASSERT_TRUE(house->CreateSummary(&summary));
    EXPECT_EQ(summary->GetB(), 0);
    summary->Release();
}

}  // namespace housetests
