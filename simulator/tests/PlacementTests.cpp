#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cfloat>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/PlacementFakes.h"

namespace placementtests {

using placefakes::cFakeScene;
using placefakes::cPlacedObject;
using placefakes::gTrace;

constexpr uint32_t kTurned = 0xEC2A854D;
constexpr uint32_t kMoved = 0xAC2A8525;
constexpr uint32_t kPut = 0xCC2A8530;
constexpr uint32_t kRemoved = 0xEC2A8551;

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        ASSERT_TRUE(com.Init());
        type = vmbench::NewObjectType(vm, {{58, 8}, {59, 1}, {2, 8}}, nullptr);
        vm.UseLotWorld(&world);
        current = this;
        sQHVMComponents components = QHGetVMComponents();
        components.routingWorldChanges = [] { return static_cast<cIQHRoutingWorldChanges*>(&current->routing); };
        components.areaService = [] { return static_cast<cIQHAreaService*>(&current->areas); };
        QHSetVMComponents(components);
        messages.Start(vm.host.frameWork, {kTurned, kMoved, kPut, kRemoved, 144, 145, 146});
        gTrace.clear();
    }
    void TearDown() override {
        messages.Stop();
        for (int16_t id = 1; id <= 9; ++id)
            vm.objects.Put(id, nullptr);
        objects.clear();
        type = {};
        com.Shutdown();
        vm.Stop();
        gTrace.clear();
    }

    cPlacedObject* Spawn(int16_t id) {
        cJBRefPtr<cPlacedObject> object(new cPlacedObject(type.type.Get(), &vm.objects));
        object->SetObjectId(id);
        object->SetInWorldFlag(true);
        vm.objects.Put(id, object.Get());
        objects.push_back(object);
        return object.Get();
    }
    // Placed at (x, y) on the ground floor, the trace and messages cleared.
    void Place(cPlacedObject* object, float x, float y) {
        object->MoveToPosition({x, y, 0.0f}, 0.0f, true);
        Clear();
    }
    void Clear() {
        gTrace.clear();
        messages.recorder->seen.clear();
        routing.added.clear();
    }
    std::vector<uint32_t> MessageTypes() {
        std::vector<uint32_t> types;
        for (auto& m : messages.recorder->seen)
            types.push_back(m->GetType());
        return types;
    }
    bool Traced(const std::string& line) { return std::find(gTrace.begin(), gTrace.end(), line) != gTrace.end(); }
    int Count(const std::string& line) {
        return static_cast<int>(std::count(gTrace.begin(), gTrace.end(), line));
    }
    // Position of a line's first (last) time in the trace, -1 when missing.
    int At(const std::string& line) {
        auto it = std::find(gTrace.begin(), gTrace.end(), line);
        return it == gTrace.end() ? -1 : static_cast<int>(it - gTrace.begin());
    }
    int Last(const std::string& line) {
        auto it = std::find(gTrace.rbegin(), gTrace.rend(), line);
        return it == gTrace.rend() ? -1 : static_cast<int>(gTrace.rend() - it) - 1;
    }

    vmbench::cVMHost vm;
    cJBCOM com;
    vmbench::sObjectType type;
    placefakes::cRecordingWorld world;
    placefakes::cRecordingRouting routing;
    placefakes::cAreas areas;
    behaviourtests::cMessageHost messages;
    std::vector<cJBRefPtr<cPlacedObject>> objects;
    static inline Placement* current = nullptr;
};

TEST_F(Placement, MovingPlacesTheObjectThroughTheWorldSceneAndEntries) {
    auto* chair = Spawn(1);
    cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
    ASSERT_TRUE(chair->AttachComponent(7, scene.Get()));
    ASSERT_FALSE(chair->AttachComponent(7, scene.Get()));

    chair->MoveToPosition({3.0f, 4.0f, 0.0f}, 0.75f, true);
    EXPECT_TRUE(chair->IsInWorld());
    EXPECT_EQ(chair->GetFixedLocation()[0], 3 << 16);
    EXPECT_EQ(chair->GetLevel(), 1);
    EXPECT_FLOAT_EQ(chair->GetPositionValue(), 0.75f);
    EXPECT_EQ(chair->GetRoom(), 1);
    EXPECT_EQ(chair->GetAreaId(), 10);
    // Leaving first (entry 10), then the scene, the world and entry 9; the
    // outer bracket ends last, once.
    // Leaving turns the scene back to the stored direction.
    EXPECT_EQ(MessageTypes(), (std::vector<uint32_t>{kRemoved, kTurned, kMoved, 144}));
    EXPECT_EQ(messages.recorder->seen[2]->GetData1(), 1);
    EXPECT_LT(At("scene detach"), At("E10@1"));
    EXPECT_LT(At("E10@1"), At("scene place 3,4"));
    EXPECT_LT(At("scene place 3,4"), At("floor+ 1 3,4"));
    EXPECT_LT(At("floor+ 1 3,4"), Last("E9@1"));
    EXPECT_LT(Last("E9@1"), At("end@1"));
    EXPECT_EQ(Count("begin@1"), 1);
    EXPECT_EQ(Count("end@1"), 1);

    int32_t fixed[2] = {};
    int16_t level = 0;
    int16_t container = -5;
    int16_t slot = 0;
    bool placed = false;
    chair->GetPlacement(fixed, &level, &container, &slot, &placed);
    EXPECT_TRUE(placed);
    EXPECT_EQ(fixed[1], 4 << 16);
    EXPECT_EQ(container, 0);

    // Out of the world: unregistered where it stood, nowhere on level 1.
    Clear();
    chair->RemoveFromWorld(1, 0);
    EXPECT_TRUE(Traced("floor- 1 3,4,1"));
    EXPECT_FALSE(chair->IsInWorld());
    chair->GetPlacement(fixed, &level, &container, &slot, &placed);
    EXPECT_FALSE(placed);
    EXPECT_EQ(fixed[0], static_cast<int32_t>(0xFFFF0000u));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(slot, -1);
    // The scene is turned back to where the object faced.
    EXPECT_TRUE(Traced("scene face 2 0"));
    ASSERT_TRUE(chair->DetachComponentById(7));
}

TEST_F(Placement, TurningTurnsEverythingHeldAndReportsTheRotation) {
    auto* table = Spawn(1);
    auto* plate = Spawn(2);
    auto* fork = Spawn(3);
    Place(table, 2.0f, 2.0f);
    table->AddSlot(0);
    plate->AddSlot(0);
    ASSERT_TRUE(plate->PutInSlot(table, 0, 0));
    ASSERT_TRUE(fork->PutInSlot(plate, 0, 0));
    EXPECT_EQ(table->HeldInSlot(0), 2);
    EXPECT_EQ(fork->GetContainer(), static_cast<cIQHObjectInstance*>(plate));
    table->SetObjectData(kQHDataDirection, 2);
    const int16_t plateBefore = plate->GetObjectData(kQHDataDirection);
    const int16_t forkBefore = fork->GetObjectData(kQHDataDirection);
    Clear();

    // Rotation index 0 stores direction 2; index 6 stores 4: +2.
    int32_t r = 6;
    ASSERT_TRUE(table->MoveToDirection(r, 3));
    EXPECT_EQ(table->GetObjectData(kQHDataDirection), 4);
    EXPECT_EQ(table->GetRotationIndex(), 6);
    EXPECT_EQ(plate->GetObjectData(kQHDataDirection), plateBefore + 2);
    EXPECT_EQ(fork->GetObjectData(kQHDataDirection), forkBefore + 2);
    ASSERT_EQ(MessageTypes().front(), kTurned);
    EXPECT_EQ(messages.recorder->seen[0]->GetData1(), 1);
    EXPECT_EQ(messages.recorder->seen[0]->GetData2(), 6);
    // Held objects open and close their brackets with their holder.
    EXPECT_EQ(Count("begin@3"), 1);
    EXPECT_EQ(Count("end@3"), 1);

    // A held object moved elsewhere leaves its container first, and the
    // container hears of it through its entry 9.
    Clear();
    fork->MoveToPosition({6.0f, 6.0f, 0.0f}, 0.0f, false);
    EXPECT_EQ(fork->GetContainerId(), 0);
    EXPECT_EQ(fork->GetContainerSlot(), -1);
    EXPECT_EQ(plate->HeldInSlot(0), 0);
    EXPECT_TRUE(Traced("E9@2"));
    EXPECT_TRUE(fork->IsInWorld());
}

TEST_F(Placement, PuttingInASlotFollowsTheContainerAndRefusesCycles) {
    auto* table = Spawn(1);
    auto* plate = Spawn(2);
    table->AddSlot(0);
    table->AddSlot(0);
    plate->AddSlot(0);
    Place(table, 2.0f, 3.0f);
    table->SetObjectData(kQHDataDirection, 6);

    ASSERT_TRUE(plate->PutInSlot(table, 1, 0));
    // Put where the table stands, the plate's area changed as well.
    ASSERT_EQ(MessageTypes(), (std::vector<uint32_t>{kRemoved, kTurned, kPut, 144}));
    auto& put = messages.recorder->seen[2];
    EXPECT_EQ(put->GetData1(), 2);
    EXPECT_EQ(put->GetData2(), 1);
    EXPECT_EQ(put->GetData3(), 1);
    EXPECT_EQ(table->HeldInSlot(1), 2);
    EXPECT_EQ(plate->GetFixedLocation()[1], 3 << 16);
    EXPECT_EQ(plate->GetObjectData(kQHDataDirection), 6);  // no scene: the container's
    EXPECT_TRUE(Traced("E9@2"));
    EXPECT_TRUE(Traced("E9@1"));
    // Held objects are not on the floor.
    EXPECT_FALSE(Traced("floor+ 2 2,3"));

    // A scene facing wins over the container's direction.
    cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
    scene->facing = 0;
    plate->AttachComponent(1, scene.Get());
    ASSERT_TRUE(plate->PutInSlot(table, 0, 0));
    EXPECT_EQ(table->HeldInSlot(1), 0);
    EXPECT_EQ(table->HeldInSlot(0), 2);
    EXPECT_EQ(plate->GetObjectData(kQHDataDirection), 2);
    plate->DetachComponentById(1);

    // Nothing can hold itself, directly or through what it holds.
    Clear();
    EXPECT_FALSE(plate->PutInSlot(plate, 0, 0));
    EXPECT_FALSE(table->PutInSlot(plate, 0, 0));
    EXPECT_TRUE(gTrace.empty());
    EXPECT_TRUE(messages.recorder->seen.empty());
    EXPECT_EQ(table->GetContainerId(), 0);

    // Keeping: still unregistered, but where it was and with no entries.
    Clear();
    table->RemoveFromWorld(0, 1);
    EXPECT_TRUE(Traced("floor- 1 2,3,1"));
    EXPECT_FALSE(Traced("E10@1"));
    EXPECT_FALSE(Traced("E9@1"));
    EXPECT_EQ(table->GetFixedLocation()[0], 2 << 16);
    EXPECT_EQ(plate->GetContainerId(), 1);
}

TEST_F(Placement, NestedBracketsSettleOnceAtTheOutermostEnd) {
    auto* lamp = Spawn(1);
    lamp->entries = {7};
    Place(lamp, 1.0f, 1.0f);
    lamp->BeginUpdate();
    lamp->BeginUpdate();
    EXPECT_TRUE(lamp->IsInUpdate());
    const int32_t east[2] = {6 << 16, 1 << 16};
    const int32_t west[2] = {2 << 16, 1 << 16};
    lamp->SetLocation(east, 1, 0);
    lamp->SetLocation(west, 1, 0);
    lamp->SetLocation(east, 1, 0);
    lamp->EndUpdate();
    EXPECT_EQ(Count("begin@1"), 1);
    EXPECT_EQ(Count("end@1"), 0);
    EXPECT_EQ(Count("E7@1 by 1"), 0);
    lamp->EndUpdate();
    EXPECT_FALSE(lamp->IsInUpdate());
    EXPECT_EQ(Count("begin@1"), 1);
    EXPECT_EQ(Count("end@1"), 1);
    EXPECT_EQ(Count("E7@1 by 1"), 1);
    // The area moved from 10 to 20: one message with both.
    ASSERT_EQ(MessageTypes(), std::vector<uint32_t>{144});
    EXPECT_EQ(messages.recorder->seen[0]->GetData2(), 10);
    EXPECT_EQ(messages.recorder->seen[0]->GetData3(), 20);
    // An unbalanced end changes nothing.
    lamp->EndUpdate();
    EXPECT_FALSE(lamp->IsInUpdate());

    // Watched words: told once per change, and only on the lot.
    Clear();
    lamp->SetObjectData(kQHDataDisplayValue, 9);
    lamp->CheckChangedData(0, 0);
    lamp->CheckChangedData(0, 0);
    ASSERT_EQ(MessageTypes(), std::vector<uint32_t>{145});
    EXPECT_EQ(messages.recorder->seen[0]->GetData3(), 9);
    lamp->SetInWorldFlag(false);
    lamp->SetObjectData(kQHDataDisplayValue2, 4);
    lamp->CheckChangedData(0, 0);
    EXPECT_EQ(MessageTypes().size(), 1u);
}

TEST_F(Placement, AContainmentCycleFromADamagedSaveEnds) {
    auto* a = Spawn(1);
    auto* b = Spawn(2);
    a->AddSlot(2);
    b->AddSlot(1);
    a->BeginUpdate();
    EXPECT_TRUE(a->IsInUpdate());
    EXPECT_TRUE(b->IsInUpdate());
    a->EndUpdate();
    EXPECT_FALSE(a->IsInUpdate());
    EXPECT_FALSE(b->IsInUpdate());
    const int32_t at[2] = {3 << 16, 3 << 16};
    a->SetLocation(at, 1, 0);
    EXPECT_EQ(b->GetFixedLocation()[0], 3 << 16);
    int32_t r = 4;
    a->MoveToDirection(r, 0);
    EXPECT_EQ(Count("E9@1"), 1);
}

TEST_F(Placement, SceneHooksBroadcastAndTakeTheFirstAnswer) {
    auto* object = Spawn(1);
    cXKString bone;
    bone.SetCStr("hand");
    cJBVector3 v{9.0f, 9.0f, 9.0f};
    // Nobody to ask: the defaults, and the centre comes from the location.
    EXPECT_EQ(object->GetBoneFacing(bone), 2);
    object->GetBonePosition(v, bone, 1.0f);
    EXPECT_FLOAT_EQ(v.x + v.y + v.z, 0.0f);
    int32_t r = -1;
    EXPECT_FALSE(object->GetSceneFacing(&r));
    EXPECT_FLOAT_EQ(object->GetSceneValueA(3), 0.0f);
    Place(object, 2.0f, 3.0f);
    object->GetCentre(v);
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.y, 3.0f);

    cJBRefPtr<cFakeScene> mute(new cFakeScene("mute"));
    cJBRefPtr<cFakeScene> first(new cFakeScene("first"));
    cJBRefPtr<cFakeScene> second(new cFakeScene("second"));
    mute->notifications = mute->queries = mute->values = false;
    second->boneFacing = 6;
    second->hasCentre = true;
    second->centre = {1.0f, 2.0f, 3.0f};
    object->AttachComponent(1, mute.Get());
    object->AttachComponent(2, first.Get());
    object->AttachComponent(3, second.Get());
    Clear();

    EXPECT_EQ(object->GetBoneFacing(bone), 5);
    EXPECT_TRUE(Traced("first bonefacing hand"));
    EXPECT_FALSE(Traced("second bonefacing hand"));
    object->GetCentre(v);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    EXPECT_LT(At("first centre?"), At("second centre?"));
    EXPECT_FLOAT_EQ(object->GetSceneValueB(2), 2.25f);
    object->SetData9(4);
    EXPECT_TRUE(object->GetOwnSceneFootprint(0, 0, 0, 0, 0));
    EXPECT_TRUE(Traced("first footprint 4"));
    object->OnSceneRoomChanged();
    EXPECT_TRUE(Traced("first room") && Traced("second room"));
    EXPECT_FALSE(Traced("mute room"));
    for (uint32_t id : {1u, 2u, 3u})
        object->DetachComponentById(id);
}

TEST_F(Placement, FootprintsTurnAndSnapToTheEighthTileGrid) {
    auto* object = Spawn(1);
    struct Case {
        sQHFootprintRect local;
        float x, y;
        int32_t direction;
        sQHFootprintRect expected;
    } cases[] = {
        {{-0.5f, -0.5f, 0.5f, 0.5f}, 3.0f, 4.0f, 0, {2.51f, 3.51f, 3.49f, 4.49f}},
        {{0.0f, 0.0f, 0.05f, 1.0f}, 0.0f, 0.0f, 1, {0.01f, 0.01f, 0.115f, 0.99f}},
        {{0.0f, 0.0f, 1.0f, 2.0f}, 0.0f, 0.0f, 2, {-1.99f, 0.01f, -0.01f, 0.99f}},
        {{0.0f, 0.0f, 1.0f, 2.0f}, 0.0f, 0.0f, 4, {-0.99f, -1.99f, -0.01f, -0.01f}},
        {{0.0f, 0.0f, 1.0f, 2.0f}, 0.0f, 0.0f, 7, {0.01f, -0.99f, 1.99f, -0.01f}},
    };
    for (const Case& c : cases) {
        world.rects = {c.local};
        object->BeginWorldIndexChange();  // the cached shape is stale
        const sQHFootprint* f = object->GetFootprint(c.x, c.y, c.direction);
        ASSERT_EQ(f->rects.size(), 1u);
        EXPECT_NEAR(f->rects[0].minX, c.expected.minX, 1e-5) << c.direction;
        EXPECT_NEAR(f->rects[0].minY, c.expected.minY, 1e-5) << c.direction;
        EXPECT_NEAR(f->rects[0].maxX, c.expected.maxX, 1e-5) << c.direction;
        EXPECT_NEAR(f->rects[0].maxY, c.expected.maxY, 1e-5) << c.direction;
        EXPECT_FLOAT_EQ(f->bounds.maxY, f->rects[0].maxY);
    }
    // Built once until a change invalidates it.
    const int32_t builds = world.builds;
    object->GetFootprint(1.0f, 1.0f, 0);
    EXPECT_EQ(world.builds, builds);
    world.rects.clear();
    object->BeginWorldIndexChange();
    const sQHFootprint* none = object->GetFootprint(1.0f, 1.0f, 0);
    EXPECT_TRUE(none->rects.empty());
    EXPECT_EQ(none->bounds.minX, FLT_MAX);
}

TEST_F(Placement, RoutingRegistrationFollowsTheCostRule) {
    struct Case {
        int16_t flags8;
        int16_t flags40;
        int16_t penalty;
        bool costTree;
        int32_t expectedMode;  // -1: nothing registered
        float expectedCost;
    } cases[] = {
        {0x04, 0, 0, false, -1, 0.0f},         // passable for free: nothing
        {0x04, 0, 50, false, 0, 1.5f},         // passable at a cost
        {0x00, 0, 0, false, 11, FLT_MAX},      // blocked
        {0x01, 0, 0, false, 9, FLT_MAX},       // blocked, the other kind
        {0x00, 0x1000, 0, false, 9, FLT_MAX},  // blocked through word 40
        {0x00, 0, 0, true, 5, FLT_MAX},        // blocked unless the person's tree lets it pass
        {0x10, 0, 0, true, 0, 1.0f},           // passable, still asked per person
    };
    for (const Case& c : cases) {
        auto* object = Spawn(1);
        cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
        object->AttachComponent(1, scene.Get());
        object->SetObjectData(kQHDataObjectFlags, c.flags8);
        object->SetObjectData(40, c.flags40);
        object->SetObjectData(kQHDataRoutePenalty, c.penalty);
        if (c.costTree)
            object->entries = {5};
        Place(object, 3.0f, 4.0f);
        object->BeginWorldIndexChange();
        object->EndWorldIndexChange();
        EXPECT_EQ(gTrace.front(), "route begin 1");
        EXPECT_EQ(gTrace.back(), "route end 1");
        EXPECT_TRUE(Traced("route remove 1"));
        if (c.expectedMode < 0) {
            EXPECT_TRUE(routing.added.empty());
        } else {
            ASSERT_EQ(routing.added.size(), 1u) << c.flags8;
            const auto& call = routing.added[0];
            EXPECT_EQ(call.mode, c.expectedMode);
            EXPECT_FLOAT_EQ(call.cost, c.expectedCost);
            EXPECT_EQ(call.level, 0);
            EXPECT_EQ(call.flag, 0);
            EXPECT_NEAR(call.rect.minX, 2.51f, 1e-5);
            EXPECT_EQ(call.callback != nullptr, c.costTree);
            EXPECT_EQ(call.context != nullptr, c.costTree);
        }
        object->DetachComponentById(1);
        vm.objects.Put(1, nullptr);
        objects.clear();
    }
}

TEST_F(Placement, TheCostCallbackAsksEntryFiveForThePerson) {
    auto* gate = Spawn(1);
    cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
    gate->AttachComponent(1, scene.Get());
    gate->entries = {5};
    gate->SetObjectData(kQHDataRoutePenalty, 20);
    gate->SetObjectData(98, 1);
    Place(gate, 3.0f, 4.0f);
    gate->BeginWorldIndexChange();
    gate->EndWorldIndexChange();
    // The own tile, then the footprint.
    ASSERT_EQ(routing.added.size(), 2u);
    EXPECT_EQ(routing.added[0].flag, 1);
    EXPECT_EQ(routing.added[0].mode, 0);
    EXPECT_FLOAT_EQ(routing.added[0].rect.maxX, 4.0f);
    const auto& call = routing.added[1];
    ASSERT_NE(call.callback, nullptr);

    const int16_t person[] = {42, 0};
    float first = 7.0f;
    float cost = 0.0f;
    gTrace.clear();
    EXPECT_TRUE(call.callback(&first, &cost, call.context, person));
    EXPECT_TRUE(Traced("E5@1 by 42"));
    EXPECT_FLOAT_EQ(first, 0.0f);
    EXPECT_FLOAT_EQ(cost, 1.2f);
    gate->entryResult = 0;
    EXPECT_FALSE(call.callback(&first, &cost, call.context, person));
    EXPECT_FALSE(call.callback(&first, &cost, call.context, nullptr));
    gate->DetachComponentById(1);
}

TEST_F(Placement, WallsAroundTheTile) {
    world.wallSides = {2, 8};
    EXPECT_EQ(cQHObjectInstance::ComputeWallAdjacency(0, 0), 0x11);
    EXPECT_EQ(cQHObjectInstance::ComputeWallAdjacency(0, 2), 0x44);
    world.wallSides = {16, 32};
    EXPECT_EQ(cQHObjectInstance::ComputeWallAdjacency(0, 3), 0);

    auto* shelf = Spawn(1);
    Place(shelf, 3.0f, 4.0f);
    const uint32_t tile = shelf->GetTileLocation(nullptr);
    world.wallBits[tile] = 0x6;                      // bits 1 and 2 swap places
    world.wallBits[tile + (1u << 16)] = 0x5;         // the floor above: bits 4 and 5
    shelf->SetObjectData(kQHDataWallAdjacency, 0x140);
    shelf->UpdateWallAdjacency(false);               // no entry 6: nothing
    EXPECT_EQ(shelf->GetObjectData(kQHDataWallAdjacency), 0x140);
    EXPECT_TRUE(gTrace.empty());
    shelf->entries = {6};
    shelf->SetObjectData(kQHDataDirection, 6);
    shelf->UpdateWallAdjacency(false);
    EXPECT_EQ(shelf->GetObjectData(kQHDataWallAdjacency), 0x140 | 0x6 | 0x30);
    EXPECT_TRUE(Traced("wallbits 3,4,1 r1"));
    EXPECT_EQ(Count("E6@1"), 1);
    shelf->UpdateWallAdjacency(true);  // unchanged: entry 6 stays quiet
    EXPECT_EQ(Count("E6@1"), 1);
}

TEST_F(Placement, ObjectsFacingATileMarkWhatStandsOnIt) {
    auto* table = Spawn(1);
    auto* chair = Spawn(2);
    table->entries = {25};
    chair->entries = {26};
    Place(table, 3.0f, 4.0f);
    // The chair stands west of the table (direction 0 steps -x) and faces
    // east (direction 4).
    const uint32_t tableTile = table->GetTileLocation(nullptr);
    world.standing[tableTile] = {table};
    chair->SetObjectData(kQHDataDirection, 4);
    Place(chair, 2.0f, 4.0f);
    world.standing[chair->GetTileLocation(nullptr)] = {chair};
    cQHObjectInstance::UpdateFacedTile(tableTile);
    EXPECT_NE(table->GetObjectData(kQHDataObjectFlags) & 0x100, 0);
    EXPECT_EQ(Count("E9@1"), 1);

    // Turned away, the chair clears the mark and the table hears of it.
    Clear();
    int32_t r = 0;  // direction 2
    chair->MoveToDirection(r, 0);
    EXPECT_EQ(table->GetObjectData(kQHDataObjectFlags) & 0x100, 0);
    EXPECT_EQ(Count("E9@1"), 1);
}

TEST_F(Placement, MarkingObjectsMarkAndClearTheirTile) {
    auto* rug = Spawn(1);
    rug->SetObjectData(kQHDataObjectFlags, 1 << 14);
    rug->MoveToPosition({3.0f, 4.0f, 0.0f}, 0.0f, false);
    EXPECT_TRUE(Traced("mark0 3,4,1 q15"));
    Clear();
    world.groundQuarters = {1, 2};
    rug->RemoveFromWorld(1, 0);
    // Ground quarters keep their mark; the others are cleared one by one.
    EXPECT_FALSE(Traced("mark1 3,4,1 q1"));
    EXPECT_TRUE(Traced("mark1 3,4,1 q4"));
    EXPECT_TRUE(Traced("mark1 3,4,1 q8"));

    // Another marking object on the tile keeps every quarter.
    auto* mat = Spawn(2);
    mat->SetObjectData(kQHDataObjectFlags, 1 << 14);
    rug->MoveToPosition({3.0f, 4.0f, 0.0f}, 0.0f, false);
    world.standing[rug->GetTileLocation(nullptr)] = {rug, mat};
    Clear();
    rug->RemoveFromWorld(1, 0);
    EXPECT_EQ(Count("mark1 3,4,1 q4"), 0);
}

TEST_F(Placement, ClearingTheLocationPushesEntryOne) {
    auto* object = Spawn(1);
    Place(object, 3.0f, 4.0f);
    object->SetObjectData(kQHDataObjectFlags, 0x120 | 1);
    object->SetObjectData(62, 5);
    object->ClearLocationAndPushEntry1();
    EXPECT_EQ(object->GetObjectData(kQHDataObjectFlags), 1);
    EXPECT_EQ(object->GetObjectData(62), 0);
    EXPECT_FALSE(object->IsInWorld());
}

using vmbench::ErrorOf;

TEST_F(Placement, SlotPositionsFacingsAndBoneNames) {
    using behaviourtests::Make;
    auto* object = Spawn(1);
    cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
    scene->bonePosition = {1.0f, 2.0f, 3.0f};
    scene->boneFacing = 6;
    object->AttachComponent(1, scene.Get());
    object->boneNames[4] = "hand,arm,head";

    auto bone = Make<cIQHSlot>(&QHCreateTargetingSlot, kJBIID_cIQHSlot);
    bone->SetWord1(0x20000);
    bone->SetWord2(4);
    EXPECT_EQ(object->CountSlotNames(bone.Get(), true), 3);
    cXKString name;
    EXPECT_TRUE(object->GetSlotName(bone.Get(), 2, name, true));
    EXPECT_STREQ(name.CStr(), "head");
    EXPECT_TRUE(object->GetSlotName(bone.Get(), 0, name, false));
    EXPECT_STREQ(name.CStr(), "hand");
    EXPECT_FALSE(object->GetSlotName(bone.Get(), 3, name, false));
    EXPECT_STREQ(name.CStr(), "");
    EXPECT_EQ(ErrorOf([&] { object->GetSlotName(bone.Get(), 3, name, true); }), 93);
    // The bone's place and facing come from the scene.
    cJBVector3 at;
    object->GetSlotPositionForDescription(at, bone.Get(), 1, 0.5f);
    EXPECT_TRUE(Traced("scene bone arm"));
    EXPECT_FLOAT_EQ(at.y, 2.5f);
    EXPECT_EQ(object->GetSlotFacing(bone.Get(), 0), 6);

    auto plain = Make<cIQHSlot>(&QHCreateTargetingSlot, kJBIID_cIQHSlot);
    EXPECT_EQ(object->CountSlotNames(plain.Get(), true), 0);
    EXPECT_EQ(ErrorOf([&] { object->GetSlotName(plain.Get(), 0, name, true); }), 27);
    EXPECT_EQ(object->GetSlotFacing(plain.Get(), 0), 0);

    // A routing slot at (1, 2) facing 2 (slot facing 6): the distance pushes
    // the point along the slot's facing, the other way on the other side.
    auto routing = Make<cIQHRoutingSlot>(&QHCreateRoutingSlot, kJBIID_cIQHRoutingSlot);
    routing->GetSlot()->SetX(1.0f);
    routing->GetSlot()->SetY(2.0f);
    routing->SetFacing(2);
    object->AddRoutingSlotEntry(routing.Get());
    EXPECT_EQ(object->GetSlotFacing(routing->GetSlot(), 0), 6);
    struct Case {
        int32_t word1;
        float x, y;
    } cases[] = {{0, 0.0f, -2.0f}, {1, 2.0f, -2.0f}};
    for (const Case& c : cases) {
        routing->GetSlot()->SetWord1(c.word1);
        object->GetRoutingSlotLocation(at, 0, 1.0f);
        EXPECT_NEAR(at.x, c.x, 1e-5) << c.word1;
        EXPECT_NEAR(at.y, c.y, 1e-5) << c.word1;
        object->GetRoutingSlotOffset(at, 0, 1.0f);
        EXPECT_NEAR(at.x, c.x, 1e-5) << c.word1;
        EXPECT_NEAR(at.y, c.y, 1e-5) << c.word1;
    }
    object->GetRoutingSlotLocation(at, 1, 1.0f);
    EXPECT_FLOAT_EQ(at.x + at.y + at.z, 0.0f);
    object->GetTargetingSlotOffset(at, 0);
    EXPECT_FLOAT_EQ(at.x + at.y + at.z, 0.0f);
    object->DetachComponentById(1);
}

cXKString Str(const char* text) {
    cXKString s;
    s.SetCStr(text);
    return s;
}

TEST_F(Placement, MaterialNamesMatchModelSubsetAndStateEnding) {
    auto* chair = Spawn(1);
    EXPECT_EQ(chair->FindMaterialNameIndex(Str("chair_cres"), Str("seat"), Str("x")), -1);  // no table
    chair->materialNames = {"chair_x_seat_red_lit", "chair_x_seat_red_unlit", "chair_x_seat_blue",
                            "chair_x_back_blue", "other_seat_red"};
    struct Case {
        const char* model;
        const char* subset;
        const char* requested;
        int32_t index;
    } cases[] = {
        {"chair_cres", "seat", "red_unlit", 1},             // never the entries with only _lit
        {"chair_cres", "seat", "red_lit", 0},
        {"chair_cres", "seat", "plain", 2},                 // the last fitting entry
        {"chair", "seat", "plain", 2},
        {"chair_cres", "seat", "chair_x_seat_red_lit", 0},  // the exact name wins at once
        {"chair_cres", "arm", "plain", -1},
        {"chair_cresx", "seat", "plain", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chair->FindMaterialNameIndex(Str(c.model), Str(c.subset), Str(c.requested)), c.index)
            << c.model << " " << c.requested;
}

TEST_F(Placement, MaterialOverridesReplaceSaveAndLoad) {
    using placefakes::cFakeMaterial;
    auto* chair = Spawn(1);
    cJBRefPtr<cFakeMaterial> red(new cFakeMaterial("chair_cres", "seat", "red", 1, 7, 5));
    cJBRefPtr<cFakeMaterial> blue(new cFakeMaterial("chair_cres", "seat", "blue", 2, 8, 5));
    cJBRefPtr<cFakeMaterial> back(new cFakeMaterial("chair_cres", "back", "oak", 3));
    // Nothing shows the material: nothing is kept.
    EXPECT_FALSE(chair->ApplyMaterialOverride(red.Get()));
    EXPECT_EQ(chair->GetMaterialOverrideCount(), 0);

    cJBRefPtr<cFakeScene> scene(new cFakeScene("scene"));
    ASSERT_TRUE(chair->AttachComponent(kQHCLSID_cQHSceneObject, scene.Get()));
    EXPECT_TRUE(chair->ApplyMaterialOverride(red.Get()));
    EXPECT_TRUE(chair->ApplyMaterialOverride(back.Get()));
    EXPECT_TRUE(Traced("scene material seat=red"));
    EXPECT_LT(At("scene hold 1"), At("scene hold 0"));
    EXPECT_TRUE(chair->ApplyMaterialOverride(blue.Get()));  // same subset: replaces
    EXPECT_EQ(chair->GetMaterialOverrideCount(), 2);
    EXPECT_EQ(red->refs, 1u);
    EXPECT_EQ(chair->FindMaterialOverride(Str("seat")), blue.Get());
    EXPECT_EQ(chair->FindMaterialOverride(Str("sea")), nullptr);
    EXPECT_EQ(chair->GetMaterialOverride(0), back.Get());  // "back" sorts first
    EXPECT_EQ(chair->GetMaterialOverride(2), nullptr);
    EXPECT_TRUE(chair->HasEquivalentMaterialOverride(back.Get()));
    EXPECT_FALSE(chair->HasEquivalentMaterialOverride(red.Get()));
    EXPECT_FALSE(chair->HasEquivalentMaterialOverride(nullptr));

    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    ASSERT_TRUE(chair->SaveMaterialOverrides(*stream));
    const std::string saved(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());

    // Without the service every entry is read and dropped.
    auto* copy = Spawn(2);
    cJBRefPtr<cXKMemoryStream> first(new cXKMemoryStream);
    static_cast<cXKOStream&>(*first).Write(saved.data(), static_cast<uint32_t>(saved.size()));
    ASSERT_TRUE(copy->LoadMaterialOverrides(*first));
    EXPECT_EQ(copy->GetMaterialOverrideCount(), 0);

    // With it, an entry finds its material by name, whatever the case;
    // one the service no longer has is dropped. The service names the
    // entry of the material-name table the choice takes.
    cJBRefPtr<placefakes::cFakeMaterialService> service(new placefakes::cFakeMaterialService);
    ASSERT_TRUE(vm.host.frameWork->RegisterService(service.Get()));
    service->materials = {cJBRefPtr<cFakeMaterial>(new cFakeMaterial("chair_cres", "seat", "BLUE", 9))};
    cJBRefPtr<cXKMemoryStream> again(new cXKMemoryStream);
    static_cast<cXKOStream&>(*again).Write(saved.data(), static_cast<uint32_t>(saved.size()));
    ASSERT_TRUE(copy->LoadMaterialOverrides(*again));
    EXPECT_EQ(copy->GetMaterialOverrideCount(), 1);
    ASSERT_NE(copy->FindMaterialOverride(Str("seat")), nullptr);

    chair->materialNames = {"chair_seat_red", "chair_seat_blue"};
    service->materials = {blue, cJBRefPtr<cFakeMaterial>(new cFakeMaterial("chair_cres", "seat", "blue_twin", 4, 8, 5))};
    cJBRefPtr<placefakes::cFakeRenderView> view(new placefakes::cFakeRenderView);
    ASSERT_TRUE(vm.host.frameWork->RegisterService(view.Get()));
    EXPECT_TRUE(chair->ApplyMaterialOverride(blue.Get()));
    EXPECT_EQ(view->invalidations, 1);  // the view is drawn again
    vm.host.frameWork->UnregisterService(view.Get());
    cXKString chosen;
    auto* names = static_cast<cIQHStringTable*>(nullptr);
    cJBRefPtr<cIJBUnknown> list(chair->GetStringList());
    if (list && list->QueryInterface(kJBIID_cIQHStringTable, reinterpret_cast<void**>(&names)) && names) {
        names->GetString(chosen, 2, 0);
        names->Release();
        EXPECT_STREQ(chosen.CStr(), "blue_twin");
    }
    // A cut record fails.
    cJBRefPtr<cXKMemoryStream> cut(new cXKMemoryStream);
    static_cast<cXKOStream&>(*cut).Write(saved.data(), static_cast<uint32_t>(saved.size() - 2));
    EXPECT_FALSE(copy->LoadMaterialOverrides(*cut));
    vm.host.frameWork->UnregisterService(service.Get());
    service->materials.clear();
    chair->DetachComponentById(kQHCLSID_cQHSceneObject);
}

TEST_F(Placement, FloorCoveringsNameTheirSurface) {
    auto type19 = vmbench::NewObjectType(vm, {{9, 19}}, nullptr);
    cJBRefPtr<cPlacedObject> floor(new cPlacedObject(type19.type.Get(), &vm.objects));
    cXKString name;
    for (auto [word, text] : {std::pair<int16_t, const char*>{104, "cment"}, {109, "lino"}, {0, "cpet"}}) {
        floor->SetObjectData(59, word);
        EXPECT_TRUE(floor->GetSurfaceMaterialName(name));
        EXPECT_STREQ(name.CStr(), text);
    }
    EXPECT_FALSE(Spawn(1)->GetSurfaceMaterialName(name));
}

}  // namespace placementtests
