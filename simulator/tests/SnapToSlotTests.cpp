// Snap To Slot on the flat lot: me (the mover) goes to a place the stack
// object (a table) defines, after the room, wall and placement tests; data
// word 52 of me tells why a snap was refused.
#include <functional>
#include <vector>

#include "simulator/people/h/QHInteraction.h"
#include "simulator/tests/FakeRouter.h"
#include "simulator/tests/ObjectPrimitiveTestSupport.h"
#include "simulator/tests/PersonDataTestBase.h"
#include "simulator/tests/RouteGridWorld.h"

namespace snaptoslottests {

using namespace objectprimitivetests;
using routeobjecttests::MakeSlot;
using routeobjecttests::sSlotSpec;

constexpr uint8_t kAskPersonToMove = 0x02;
constexpr uint8_t kSlotFromTemp0 = 0x08;
constexpr uint8_t kTestOnly = 0x10;
// Routing slot switches: no room check (bit 11), no wall-line check (19).
constexpr int32_t kSkipRoom = 1 << 11;
constexpr int32_t kSkipWallLine = 1 << 19;

// A person standing in the way; its router answers step-aside requests.
class cBlocker final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    bool QueryComponent(uint32_t id, uint32_t iid, void** out) override {
        if (out && id == kQHCLSID_cQHRouter && iid == kJBIID_cIQHRouter) {
            *out = static_cast<cIQHRouter*>(&router);
            return true;
        }
        return cQHObjectInstance::QueryComponent(id, iid, out);
    }
    simfake::cFakeRouter router;
};

// A person who snaps: its placement flags (person data 68) and its current
// interaction's priority matter; its moves are only recorded.
class cPersonMover final : public cQHObjectInstance, public cTestPersonDataBase {
public:
    cPersonMover(cIQHObjectType* type, cIQHObjectManager* owner) : cQHObjectInstance(type, owner) { person = this; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            cQHObjectInstance::AddRef();
            *out = static_cast<cIQHPersonData*>(this);
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cQHObjectInstance::AddRef(); }
    uint32_t Release() override { return cQHObjectInstance::Release(); }
    cIQHInteraction* GetCurrentInteraction() override { return interaction.Get(); }
    bool MoveToPosition(const cJBVector3& position, float, bool) override {
        moves.push_back(position);
        return true;
    }
    cJBRefPtr<cIQHInteraction> interaction = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    std::vector<cJBVector3> moves;
};

Bytes Mode(int16_t mode, int16_t number = 0, uint8_t flags = 0) {
    return Bytes().At(0, number).At(2, mode).Byte(4, flags);
}

class SnapToSlot : public ObjectPrimitives {
protected:
    void SetUp() override {
        ObjectPrimitives::SetUp();
        mover = Plain(3, lamp);
        const int16_t params[2] = {1, 7};
        ASSERT_TRUE(mover->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
        mover->GetTopFrame()->SetStackObjectId(4);
        mover->SetObjectData(kQHDataDirection, 2);
        Place(mover, 4, 2, 1);
        table = Plain(4, chair);
        Place(table, 4, 4, 1);
        table->SetObjectData(kQHDataDirection, 2);
        // Slot 0 one tile along +x, slot 1 one along +y with its own facing.
        AddSlot({.x = 1.0f});
        AddSlot({.y = -1.0f, .facing = 2});
    }
    void TearDown() override {
        slots.clear();
        vm.objects.globalRoutingSlots.clear();
        ObjectPrimitives::TearDown();
    }
    void AddSlot(const sSlotSpec& spec) {
        slots.push_back(MakeSlot(spec));
        table->AddRoutingSlotEntry(slots.back().Get());
    }
    int32_t Snap(const Bytes& bytes) {
        try {
            return cQHPrimitives::SnapToSlot(*mover, mover->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return E(e.GetCode());
        }
    }
    int16_t Result() { return mover->GetObjectData(52); }

    cPlainObject* mover = nullptr;
    cPlainObject* table = nullptr;
    std::vector<cJBRefPtr<cIQHRoutingSlot>> slots;
};

TEST_F(SnapToSlot, EachModeMovesMeToItsPlaceAndFacing) {
    struct Case {
        const char* what;
        Bytes bytes;
        int16_t tableFacing;
        float x, y;
        int16_t facing;  // my data word 1 afterwards
    };
    const Case cases[] = {
        // Facings are stored reflected: (10 - d) mod 8.
        {"the tile in front of the table", Mode(2), 2, 4.0f, 5.0f, 0},
        {"a routing slot without a facing keeps mine", Mode(3, 0), 2, 5.0f, 4.0f, 0},
        {"the slot's facing turns with the table", Mode(3, 1), 2, 4.0f, 5.0f, 6},
        {"the slot number from temp 0", Mode(3, 9, kSlotFromTemp0), 2, 4.0f, 5.0f, 6},
        {"mode 0 reads the slot from parameter 0", Mode(0, 0), 2, 4.0f, 5.0f, 6},
        {"the offset turns with the table", Mode(3, 0), 0, 4.0f, 5.0f, 0},
        {"a slot record of the lot", Mode(4, 0), 2, 4.0f, 6.0f, 0},
    };
    vm.objects.globalRoutingSlots.push_back(cJBRefPtr<cIJBUnknown>(MakeSlot({.y = -2.0f}).Get()));
    mover->SetTemp(0, 1);
    for (const Case& c : cases) {
        Place(mover, 4, 2, 1);
        mover->moves.clear();
        mover->SetObjectData(kQHDataDirection, 2);
        table->SetObjectData(kQHDataDirection, c.tableFacing);
        EXPECT_EQ(Snap(c.bytes), 1) << c.what;
        ASSERT_EQ(mover->moves.size(), 1u) << c.what;
        EXPECT_NEAR(mover->moves[0].x, c.x, 1e-5) << c.what;
        EXPECT_NEAR(mover->moves[0].y, c.y, 1e-5) << c.what;
        EXPECT_EQ(mover->moves[0].z, 0.0f) << c.what;
        EXPECT_EQ(mover->GetObjectData(kQHDataDirection), c.facing) << c.what;
        EXPECT_EQ(Result(), 0) << c.what;
    }
    // Mode 1 puts me into containment slot 0 of the table.
    EXPECT_EQ(Snap(Mode(1)), 1);
    EXPECT_EQ(mover->puts, (std::vector<std::pair<int16_t, int32_t>>{{4, 0}}));
}

TEST_F(SnapToSlot, RefusalsLeaveMeWhereIWasAndSayWhyInWord52) {
    cPlainObject* crate = Plain(5, chair);
    const sObjectType personType = NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
    cJBRefPtr<cBlocker> person(new cBlocker(personType.type.Get(), &vm.objects));
    person->SetObjectId(6);
    vm.objects.Put(6, person.Get());
    AddSlot({.x = 1.0f, .flags = kSkipRoom});      // 2
    AddSlot({.x = 1.0f, .flags = kSkipWallLine});  // 3
    AddSlot({.x = 9.0f});                          // 4: off the lot
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Bytes bytes;
        int32_t result;
        int16_t word52;
    };
    const Case cases[] = {
        {"a test only moves nothing", [] {}, Mode(3, 0, kTestOnly), 1, 0},
        {"the target in another room", [&] { world.rooms[Tile(5, 4)] = 3; }, Mode(3, 0), 0, 2},
        {"a slot that skips the room check", [&] { world.rooms[Tile(5, 4)] = 3; }, Mode(3, 2), 1, 0},
        {"a target off the lot", [] {}, Mode(3, 4), 0, 4},
        {"a wall between start and a diagonal target",
         [&] { world.crossings.insert({Tile(4, 2), Tile(5, 4)}); }, Mode(3, 0), 0, 10},
        {"a slot that skips the wall line", [&] { world.crossings.insert({Tile(4, 2), Tile(5, 4)}); },
         Mode(3, 3), 1, 0},
        {"straight ahead no line is tested", [&] { world.crossings.insert({Tile(4, 2), Tile(4, 5)}); }, Mode(2), 1,
         0},
        {"the lot's placement issue", [&] { world.refusals[Tile(5, 4)] = {5, nullptr}; }, Mode(3, 0), 0, 7},
        {"an object in the way", [&] { world.refusals[Tile(5, 4)] = {12, crate}; },
         Mode(3, 0, kAskPersonToMove), 0, 14},
        {"a person in the way who steps aside", [&] { world.refusals[Tile(5, 4)] = {12, person.Get()}; },
         Mode(3, 0, kAskPersonToMove), 0, 1},
        {"a person in the way, not asked", [&] { world.refusals[Tile(5, 4)] = {12, person.Get()}; }, Mode(3, 0), 0,
         14},
        {"a person in the way who stays",
         [&] {
             world.refusals[Tile(5, 4)] = {12, person.Get()};
             person->router.stepsAside = false;
         },
         Mode(3, 0, kAskPersonToMove), 0, 14},
    };
    for (const Case& c : cases) {
        world.rooms.clear();
        world.crossings.clear();
        world.refusals.clear();
        person->router.stepsAside = true;
        Place(mover, 4, 2, 1);
        mover->moves.clear();
        mover->SetObjectData(52, 99);
        c.arrange();
        EXPECT_EQ(Snap(c.bytes), c.result) << c.what;
        EXPECT_EQ(Result(), c.word52) << c.what;
        if (c.result == 0 || (c.bytes.b[4] & kTestOnly)) {
            EXPECT_TRUE(mover->moves.empty()) << c.what;
        }
    }
    // The request carried my priority: I am no person, so 0.
    EXPECT_EQ(person->router.stepAsides, (std::vector<int32_t>{0, 0}));
    vm.objects.Put(6, nullptr);
}

TEST_F(SnapToSlot, APersonKeepsClearOfWallsAndAsksWithItsInteractionsPriority) {
    cJBRefPtr<cPersonMover> walker(new cPersonMover(lamp.type.Get(), &vm.objects));
    walker->SetObjectId(7);
    vm.objects.Put(7, walker.Get());
    const int16_t params[2] = {0, 0};
    ASSERT_TRUE(walker->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
    walker->GetTopFrame()->SetStackObjectId(4);
    Place(walker.Get(), 5, 2, 1);
    auto snap = [&](const Bytes& bytes) {
        try {
            return cQHPrimitives::SnapToSlot(*walker, walker->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return E(e.GetCode());
        }
    };
    world.nearWall.insert(Tile(5, 4));
    EXPECT_EQ(snap(Mode(3, 0)), 0);
    EXPECT_EQ(walker->GetObjectData(52), 10);
    // Placement flag bit 2 lets the person stand by the wall.
    walker->data[68] = 4;
    EXPECT_EQ(snap(Mode(3, 0)), 1);
    ASSERT_EQ(walker->moves.size(), 1u);
    // A person in the way is asked with my interaction's priority.
    const sObjectType personType = NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
    cJBRefPtr<cBlocker> blocker(new cBlocker(personType.type.Get(), &vm.objects));
    world.refusals[Tile(5, 4)] = {12, blocker.Get()};
    walker->interaction->Init(nullptr, nullptr, 0, 30, nullptr);
    EXPECT_EQ(snap(Mode(3, 0, kAskPersonToMove)), 0);
    EXPECT_EQ(walker->GetObjectData(52), 1);
    EXPECT_EQ(blocker->router.stepAsides, std::vector<int32_t>{30});
    vm.objects.Put(7, nullptr);
}

TEST_F(SnapToSlot, TheMoveCanBeMeasuredFromARoutingSlotOfTheTable) {
    // I stand in room 0; slot 1's spot, like the target, is in room 3.
    world.rooms[Tile(5, 4)] = 3;
    world.rooms[Tile(4, 5)] = 3;
    EXPECT_EQ(Snap(Mode(3, 0)), 0);
    mover->SetTemp(1, 1);
    EXPECT_EQ(Snap(Mode(3, 0).At(8, 1)), 1);
    mover->SetTemp(1, 2);
    EXPECT_EQ(Snap(Mode(3, 0).At(8, 1)), E(27));
}

TEST_F(SnapToSlot, Errors) {
    AddSlot({.x = 1.0f, .target = 0});  // 2: names a containment slot the table lacks
    vm.objects.globalRoutingSlots.push_back(cJBRefPtr<cIJBUnknown>(MakeSlot({}).Get()));
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t error;
    };
    const Case cases[] = {
        {"mode 5", Mode(5), E(36)},
        {"mode -1", Mode(-1), E(36)},
        {"parameter number at the count", Mode(0, 2), E(8)},
        {"negative parameter number", Mode(0, -1), E(8)},
        {"slot number at the count", Mode(3, 3), E(27)},
        {"negative slot number in temp 0", Mode(3, 0, kSlotFromTemp0), E(27)},
        {"record index past the list", Mode(4, 1), E(27)},
        {"a missing containment slot", Mode(3, 2), E(32)},
    };
    mover->SetTemp(0, -1);
    for (const Case& c : cases)
        EXPECT_EQ(Snap(c.bytes), c.error) << c.what;
    // Mode 0 takes parameter 1 (7) as a slot number: out of range.
    EXPECT_EQ(Snap(Mode(0, 1)), E(27));
    mover->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Snap(Mode(2)), E(23));
    mover->ChangeStateFlags(kQHStateRemoved, false);
    mover->GetTopFrame()->SetStackObjectId(40);
    EXPECT_EQ(Snap(Mode(2)), E(21));
    EXPECT_TRUE(mover->moves.empty());
}

TEST_F(SnapToSlot, DescribeTexts) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {Mode(3, 4), "(\"3\" 4)"},
        {Mode(0, 1, kSlotFromTemp0 | kTestOnly), "(\"0\" to slot in temp 0, TEST ONLY)"},
        {Mode(2, 5, kAskPersonToMove).At(8, 1), "(\"2\", from slot in temp 1, ask person to move)"},
        {Mode(9), "(\"9\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(46, c.bytes), c.text);
}

}  // namespace snaptoslottests
