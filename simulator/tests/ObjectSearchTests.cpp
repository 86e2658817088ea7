// Set To Next over lot objects and tiles, Create Object, Snap Into and Find
// Best Object on the flat lot.
#include "simulator/tests/FakeSceneModel.h"
#include "simulator/tests/ObjectPrimitiveTestSupport.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/PlacementFakes.h"

namespace objectsearchtests {

using namespace objectprimitivetests;

// Set To Next with the default target (my frame's stack object id) or an
// explicit one, and the filter flags.
Bytes Next(uint8_t kind, uint8_t flags = 0) {
    return Bytes().Byte(4, kind).Byte(8, flags);
}

class SetToNextSearch : public ObjectPrimitives {
protected:
    void SetUp() override {
        ObjectPrimitives::SetUp();
        // Objects 3..7 in run order after me and the chair.
        for (int16_t id = 3; id <= 7; ++id)
            lot.push_back(Plain(id, id % 2 ? lamp : chair));
        vm.objects.runList = {me, other, lot[0], lot[1], lot[2], lot[3], lot[4]};
    }
    int16_t Target() { return me->GetTopFrame()->GetStackObjectId(); }
    void SetTarget(int16_t id) { me->GetTopFrame()->SetStackObjectId(id); }
    // Runs until the false exit; the targets of the true exits.
    std::vector<int16_t> Walk(const Bytes& bytes, int16_t from = 0) {
        SetTarget(from);
        std::vector<int16_t> seen;
        for (int i = 0; i < 20; ++i) {
            const int32_t result = Run(&cQHPrimitives::SetToNext, bytes);
            if (result != 1) {
                EXPECT_EQ(result, 0);
                break;
            }
            seen.push_back(Target());
        }
        return seen;
    }

    std::vector<cPlainObject*> lot;
};

TEST_F(SetToNextSearch, ListKindsWalkTheRunListOnceWithTheFilter) {
    using Ids = std::vector<int16_t>;
    lot[1]->SetObjectData(56, 1);                   // 4 disabled
    lot[2]->SetObjectData(107, 3);                  // 5 in use
    lot[3]->ChangeStateFlags(kQHStateRemoved, true);  // 6 being removed
    EXPECT_EQ(Walk(Next(0)), (Ids{1, 2, 3, 7}));
    EXPECT_EQ(Target(), 7);  // the false exit keeps the last
    EXPECT_EQ(Walk(Next(0, 1 | 4)), (Ids{1, 2, 3, 4, 5, 7}));
    // The where-test on data word 59, and a label with bit 15 set is off.
    lot[0]->SetObjectData(59, 9);
    lot[4]->SetObjectData(59, 9);
    EXPECT_EQ(Walk(Next(0, 2).At(9, 59).At(11, 9)), (Ids{3, 7}));
    EXPECT_EQ(Walk(Next(0, 2).At(9, -59).At(11, 9)), (Ids{1, 2, 3, 7}));
    // Kind-specific tests.
    me->SetTemp(0, 9);
    EXPECT_EQ(Walk(Next(12)), (Ids{3, 7}));
    EXPECT_EQ(Walk(Next(6)), Ids{});  // parameter 0 is 4
    lot[0]->SetObjectData(59, 4);
    EXPECT_EQ(Walk(Next(6)), Ids{3});
    other->SetObjectData(77, 1);
    EXPECT_EQ(Walk(Next(27)), Ids{2});
    // A target that is no longer in the list starts at the front again.
    EXPECT_EQ(Walk(Next(0), 42), (Ids{1, 2, 3, 7}));
    // Kind 10 never finds anything; kinds 40 and above are error 30.
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(10)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(40)), E(30));
}

// An object whose binding is a store of arrays of its own.
class cBoundObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    cIJBUnknown* GetSceneBinding2() override { return store.Get(); }
    cJBRefPtr<objfakes::cFakeRelationshipStore> store{new objfakes::cFakeRelationshipStore};
};

TEST_F(SetToNextSearch, BindingEntriesUpToTheBoundInTemp1) {
    using Ids = std::vector<int16_t>;
    cJBRefPtr<cBoundObject> bound(new cBoundObject(lamp.type.Get(), &vm.objects));
    bound->SetObjectId(8);
    vm.objects.Put(8, bound.Get());
    // Entries by id: {type, property 1}. Type 1 and below never stop.
    auto& arrays = bound->store->arrays;
    arrays[3] = {2, 10};
    arrays[5] = {1, 50};
    arrays[9] = {4, 30};
    arrays[12] = {7, -1};
    me->SetTemp(0, 8);
    me->SetTemp(1, 20);
    EXPECT_EQ(Walk(Next(32)), (Ids{9, 12}));
    EXPECT_EQ(Target(), -1);
    me->SetTemp(1, 0);
    EXPECT_EQ(Walk(Next(32)), (Ids{3, 9, 12}));
    // Compared unsigned: a negative bound is met only by the largest values.
    me->SetTemp(1, -5);
    EXPECT_EQ(Walk(Next(32)), (Ids{12}));
    // An entry id the target cannot hold.
    arrays[40000] = {2, 0};
    SetTarget(12);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(32)), E(20));
    me->SetTemp(0, 60);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(32)), 0);
    me->SetTemp(0, 8);
    bound->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(32)), E(23));
    vm.objects.Put(8, nullptr);
}

TEST_F(SetToNextSearch, ExplicitTargetsAndTheirChecks) {
    using Ids = std::vector<int16_t>;
    // Temp 3 as the target; owner 10 index 0 is the default itself.
    me->SetTemp(3, 0);
    Bytes explicitTemp = Next(0x80).Byte(5, 8).Byte(7, 3);
    ASSERT_EQ(Run(&cQHPrimitives::SetToNext, explicitTemp), 1);
    EXPECT_EQ(me->GetTemp(3), 1);
    EXPECT_EQ(Walk(Next(0x80).Byte(5, 10).Byte(7, 0)), (Ids{1, 2, 3, 4, 5, 6, 7}));
    // A literal has no cell.
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(0x80).Byte(5, 7).Byte(7, 3)), E(19));
}

TEST_F(SetToNextSearch, VectorKindsSkipPastTheTarget) {
    using Ids = std::vector<int16_t>;
    vm.objects.ofDefinition[lamp.type.Get()] = {lot[0], lot[2], lot[4]};
    EXPECT_EQ(Walk(Next(4).Guid(0, kLampGuid)), (Ids{3, 5, 7}));
    SetTarget(99);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(4).Guid(0, kLampGuid)), 0);
    EXPECT_EQ(Target(), 0);  // a target not in the vector gives 0
    SetTarget(5);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(4).Guid(0, 0x0BADF00D)), 0);
    EXPECT_EQ(Target(), 5);  // unknown GUID: not written
    me->SetTemp(1, static_cast<int16_t>(kLampGuid >> 16));
    me->SetTemp(0, static_cast<int16_t>(kLampGuid & 0xFFFF));
    lot[2]->ChangeStateFlags(kQHStateBeingDeleted, true);
    EXPECT_EQ(Walk(Next(18)), (Ids{3, 7}));
    vm.objects.kind13And18 = {lot[2], lot[1]};
    EXPECT_EQ(Walk(Next(16)), Ids{4});  // not filtered but the removal bits
}

TEST_F(SetToNextSearch, TileKindsVisitNeighboursInTheirOrder) {
    using Ids = std::vector<int16_t>;
    // The centre (local 1 of my frame) on (3, 3) with 3 and 4 beside it.
    me->GetTopFrame()->SetLocal(1, 3);
    world.Put(lot[0], 3, 3);
    world.Put(lot[1], 4, 3);  // +x
    world.Put(lot[2], 3, 4);  // +y
    world.Put(lot[3], 2, 2);  // diagonal
    world.Put(lot[4], 3, 3);  // sharing the centre's tile
    // Kind 9: +y (dy = +1) first in packed terms, then +x, -y, -x.
    EXPECT_EQ(Walk(Next(9).Byte(6, 1)), (Ids{5, 4}));
    // From a diagonal target (dy = -1, dx = -1) it continues with (0, -1).
    EXPECT_EQ(Walk(Next(9).Byte(6, 1), 6), Ids{});
    // A room differing from the centre's hides the tile.
    lot[2]->SetObjectData(kQHDataRoom, 2);
    EXPECT_EQ(Walk(Next(9).Byte(6, 1)), Ids{4});
    lot[2]->SetObjectData(kQHDataRoom, 0);
    // Kind 34: the eight tiles, then the centre's own tile.
    EXPECT_EQ(Walk(Next(34).Byte(6, 1)), (Ids{5, 4, 6, 7}));
    // Errors of the centre.
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(9).Byte(6, 2)), E(8));
    me->GetTopFrame()->SetLocal(1, 30);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(34).Byte(6, 1)), E(10));
    me->GetTopFrame()->SetLocal(1, 3);
    lot[0]->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(9).Byte(6, 1)), E(23));
}

TEST_F(SetToNextSearch, SameTileCyclesAndStops) {
    world.Put(lot[0], 1, 1);
    SetTarget(3);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(8)), 1);  // alone: itself
    EXPECT_EQ(Target(), 3);
    world.Put(lot[1], 1, 1);
    world.Put(lot[2], 1, 1);
    lot[1]->SetObjectData(56, 1);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(8)), 1);
    EXPECT_EQ(Target(), 5);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(8)), 1);
    EXPECT_EQ(Target(), 3);  // cycled round
    lot[0]->SetObjectData(kQHDataObjectFlags3, 0x2000);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(8)), E(23));
    SetTarget(0);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(8)), 0);
}

TEST_F(SetToNextSearch, TestsAndRegisteredLists) {
    using Ids = std::vector<int16_t>;
    SetTarget(3);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(26)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(30)), 0);  // not a person
    lot[0]->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(26)), 0);
    EXPECT_EQ(Target(), 3);
    // Registered lists by the custom value of the object in temp 0.
    vm.objects.groups[4] = {5, 6, 7};
    lot[1]->SetCustomValue(4);
    me->SetTemp(0, 4);
    lot[3]->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Walk(Next(19)), (Ids{5, 7}));
    EXPECT_EQ(Walk(Next(20)), (Ids{7, 5}));
    SetTarget(9);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(19)), 1);  // not found: unchanged
    EXPECT_EQ(Target(), 9);
    me->SetTemp(0, 99);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(19)), 0);
    EXPECT_EQ(Target(), 0);
}

// A person's walks over the objects it knows and those near it, from lists.
class cWalks final : public cIQHPersonAutonomy {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    bool CollectReachableRooms(std::set<int16_t>&, int16_t) override { return false; }
    float GetAutonomyWeight(cIQHObjectInstance*, int32_t) override { return 1.0f; }
    float GetAttractionBonus(cIQHObjectInstance*) override { return 0.0f; }
    bool PrepareFindBest(int32_t) override { return true; }
    bool GetNextClosePerson(int16_t* cell, float* distance, float* angle) override {
        *distance = 2.7f;
        *angle = turn;
        return Next(known, cell);
    }
    bool NextNearbyObject(int16_t* cell, int32_t radius) override {
        lastRadius = radius;
        return Next(nearby, cell);
    }

    std::vector<int16_t> known;
    std::vector<int16_t> nearby;
    float turn = 0.0f;
    int32_t lastRadius = -1;
    uint32_t refs = 0;

private:
    static bool Next(const std::vector<int16_t>& ids, int16_t* cell) {
        auto it = *cell == 0 ? ids.begin() : std::find(ids.begin(), ids.end(), *cell);
        if (*cell != 0 && it != ids.end())
            ++it;
        if (it == ids.end())
            return false;
        *cell = *it;
        return true;
    }
};

TEST_F(SetToNextSearch, PersonWalksOfKnownAndNearbyObjects) {
    cWalks walks;
    walks.known = {3, 4, 5};
    walks.turn = -1.5707964f;  // a quarter turn back: octant 2
    cPlainObject* person = Plain(9, chair);
    person->autonomy = &walks;
    lot[1]->SetObjectData(56, 1);  // 4 disabled
    me->SetTemp(0, 9);
    EXPECT_EQ(Walk(Next(13)), (std::vector<int16_t>{3, 5}));
    SetTarget(0);
    ASSERT_EQ(Run(&cQHPrimitives::SetToNext, Next(13)), 1);
    EXPECT_EQ(me->GetTemp(4), 2);
    EXPECT_EQ(me->GetTemp(5), 2);
    walks.known = {77};
    SetTarget(0);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(13)), 0);  // no such object
    me->SetTemp(0, 2);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(13)), E(28));
    me->SetTemp(0, 99);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(13)), E(23));
    // Kind 24 walks around the running person within radius temp 0.
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Next(24)), E(28));
    walks.nearby = {3, 4};
    ASSERT_TRUE(person->PushTree(vm.finder.Get(), nullptr, 0, kCalled, 0, 9, 0, 1));
    person->SetTemp(0, 5);
    cQHTreeStackFrame* frame = person->GetTopFrame();
    frame->SetStackObjectId(0);
    EXPECT_EQ(cQHPrimitives::SetToNext(*person, frame, Next(24).b), 1);
    EXPECT_EQ(frame->GetStackObjectId(), 3);
    EXPECT_EQ(walks.lastRadius, 5);
    EXPECT_EQ(cQHPrimitives::SetToNext(*person, frame, Next(24).b), 0);  // 4 fails the filter, then none
    person->Clear();
}

TEST_F(ObjectPrimitives, CreateObjectPlacesOrDeletesTheNewObject) {
    std::vector<cPlainObject*> made;
    vm.objects.create = [&](cIQHObjectType* type, int32_t) -> int16_t {
        made.push_back(Plain(static_cast<int16_t>(10 + made.size()), type == lamp.type.Get() ? lamp : chair));
        return made.back()->GetObjectId();
    };
    Place(me, 2, 2, 1);
    me->SetObjectData(kQHDataDirection, 4);  // +x
    Place(other, 5, 5, 1);
    Bytes lampHere = Bytes().Guid(0, kLampGuid);
    // Kind 0: the tile in front of me.
    ASSERT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 0)), 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(me->GetTopFrame()->GetStackObjectId(), 10);
    ASSERT_EQ(made[0]->moves.size(), 1u);
    EXPECT_EQ(made[0]->moves[0].x, 3.0f);
    EXPECT_EQ(made[0]->moves[0].y, 2.0f);
    // Kind 4 into the stack object's slot 2, in its room.
    me->GetTopFrame()->SetStackObjectId(2);
    ASSERT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 4).Byte(9, 2)), 1);
    EXPECT_EQ(made[1]->puts, (std::vector<std::pair<int16_t, int32_t>>{{2, 2}}));
    // A refused placement deletes the object again.
    world.refusals[Tile(3, 2)] = {12, nullptr};
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 0)), 0);
    EXPECT_EQ(vm.objects.deleted, std::vector<int16_t>{12});
    // Kind 6 never needs room; kind 7 needs parameters.
    world.size = 0;
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 6)), 1);
    EXPECT_TRUE(made.back()->moves.empty());
    world.size = 8;
    // Passing both values is refused before anything is made.
    const std::size_t before = made.size();
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(5, 0x12)), E(54));
    EXPECT_EQ(made.size(), before);
    // Unknown definition; template kinds.
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes().Guid(0, 0x0BADF00D)), 0);
    lamp.definition->SetField(kQHFieldObjectType, 16);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, lampHere), E(144));
    lamp.definition->SetField(kQHFieldObjectType, 17);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, lampHere), 0);
    EXPECT_EQ(made.size(), before);
}

TEST_F(ObjectPrimitives, CreateObjectTileChecksAndPassedValues) {
    std::vector<cPlainObject*> made;
    vm.objects.create = [&](cIQHObjectType*, int32_t) -> int16_t {
        made.push_back(Plain(static_cast<int16_t>(20 + made.size()), lamp));
        made.back()->PushTree(vm.finder.Get(), nullptr, 0, kCalled, 0, 0, 0, 1);
        return made.back()->GetObjectId();
    };
    Place(me, 2, 2, 1);
    me->SetObjectData(kQHDataDirection, 2);  // +y: (2, 3)
    Bytes lampHere = Bytes().Guid(0, kLampGuid);
    cPlainObject* standing = Plain(9, chair);
    world.Put(standing, 2, 3);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(5, 8)), 0);  // not empty
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(5, 1)), 1);  // no lamp there
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes().Guid(0, kChairGuid).Byte(5, 1)), 0);
    // Passing my id to the new object's main tree with my stack object.
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(5, 2)), 1);
    cQHTreeStackFrame* main = made.back()->GetFrame(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetParam(0), 1);
    EXPECT_EQ(main->GetStackObjectId(), 20);  // my stack object: the one made before
    me->SetTemp(0, 77);
    ASSERT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(5, 0x10)), 1);
    EXPECT_EQ(made.back()->GetFrame(0)->GetParam(0), 77);
    // Materials from the object in temp 5.
    me->SetTemp(5, 9);
    ASSERT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(10, 2)), 1);
    EXPECT_EQ(made.back()->materialsFrom, 9);
    me->SetTemp(5, 99);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(10, 2)), E(10));
    // A required room, and kind 8's local checks.
    me->GetTopFrame()->SetStackObjectId(9);
    standing->SetObjectData(kQHDataRoom, 5);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 3)), 0);
    world.rooms[Tile(1, 3)] = 5;  // in front of it: direction 0 is -x
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 3)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 8).Byte(6, 2)), E(8));
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 8).Byte(6, 0xFF)), E(8));
    EXPECT_EQ(Run(&cQHPrimitives::CreateObject, Bytes(lampHere).Byte(4, 7)), 0);  // parameter 0 names nothing
}

TEST_F(ObjectPrimitives, SnapIntoReportsWhyItWasRefused) {
    cPlainObject* box = Plain(3, chair);
    cPlainObject* ball = Plain(4, lamp);
    auto snap = [](int16_t object, int16_t container, uint8_t slot, uint8_t flags) {
        return Bytes().Byte(0, 7).At(1, object).Byte(3, 7).At(4, container).Byte(6, slot).Byte(9, flags);
    };
    me->SetObjectData(54, 9);
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 1, 0)), 1);
    EXPECT_EQ(ball->puts, (std::vector<std::pair<int16_t, int32_t>>{{3, 1}}));
    EXPECT_EQ(me->GetObjectData(52), 0);
    EXPECT_EQ(me->GetObjectData(54), 0);
    // Test only moves nothing; the slot may come from temp 0.
    me->SetTemp(0, 5);
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 1, 3)), 1);
    EXPECT_EQ(ball->puts.size(), 1u);
    world.slotRefusals[5] = 12;
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 1, 1)), 0);
    EXPECT_EQ(me->GetObjectData(52), 14);
    // Into itself, or into what it holds.
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 4, 0, 0)), 0);
    EXPECT_EQ(me->GetObjectData(52), 2);
    box->SetObjectData(kQHDataContainerId, 4);
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 0, 0)), 0);
    EXPECT_EQ(me->GetObjectData(52), 2);
    EXPECT_EQ(ball->puts.size(), 1u);
    // Reset root bones asks the moved object's scene, after a real move only.
    cJBRefPtr<placefakes::cFakeScene> scene(new placefakes::cFakeScene("ball"));
    ASSERT_TRUE(ball->AttachComponent(kQHCLSID_cQHSceneObject, scene.Get()));
    placefakes::gTrace.clear();
    box->SetObjectData(kQHDataContainerId, 0);
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 0, 6)), 1);
    EXPECT_TRUE(placefakes::gTrace.empty());
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 3, 0, 4)), 1);
    EXPECT_EQ(placefakes::gTrace, std::vector<std::string>{"ball reset bones"});
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(4, 9, 0, 0)), E(23));
    EXPECT_EQ(Run(&cQHPrimitives::SnapInto, snap(9, 3, 0, 0)), E(23));
}

constexpr int16_t kGuardFalse = 0x1003;

class FindBest : public ObjectPrimitives {
protected:
    void SetUp() override {
        ObjectPrimitives::SetUp();
        table->EntryAt(18)->SetActionTree(kCalled);
        for (int16_t id = 3; id <= 6; ++id) {
            cPlainObject* o = Plain(id, lamp);
            o->SetObjectData(31, 10);
            candidates.push_back(o);
            vm.objects.entryPoints[18].entries[id] = {};
        }
        Place(me, 0, 0, 1);
        for (int i = 0; i < 4; ++i)
            Place(candidates[static_cast<std::size_t>(i)], 5.0f * static_cast<float>(i + 1), 0, 1);
    }
    int16_t Chosen() { return me->GetTopFrame()->GetStackObjectId(); }

    std::vector<cPlainObject*> candidates;
};

TEST_F(FindBest, TheNearestAppealWinsAndFiltersRemoveCandidates) {
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0)), 1);
    EXPECT_EQ(Chosen(), 3);
    // Distance halves the score at 5 tiles: 16 at 10 tiles beats 10 at 5.
    candidates[1]->SetObjectData(31, 16);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0)), 1);
    EXPECT_EQ(Chosen(), 4);
    // An equal score keeps the candidate reached first.
    candidates[1]->SetObjectData(31, 10);
    Place(candidates[1], 0, 5, 1);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0)), 1);
    EXPECT_EQ(Chosen(), 3);
    // Locked, disabled and in-use candidates drop out; lockout can be ignored.
    candidates[0]->SetObjectData(25, 1);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0)), 1);
    EXPECT_EQ(Chosen(), 4);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x40)), 1);
    EXPECT_EQ(Chosen(), 3);
    candidates[0]->SetObjectData(25, 0);
    candidates[0]->SetObjectData(56, 1);
    candidates[1]->SetObjectData(107, 1);
    candidates[2]->SetObjectData(31, 0);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0)), 1);
    EXPECT_EQ(Chosen(), 6);
    // Line of sight hides the last one: nothing left, the stack object stays.
    world.lineOfSight = true;
    world.hidden.insert(Tile(20, 0));
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x10)), 0);
    EXPECT_EQ(Chosen(), 6);
}

TEST_F(FindBest, CriteriaRoomsAndTheRelativeObject) {
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 4)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, -1)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 26)), 0);
    EXPECT_EQ(Chosen(), 2);
    // Relative to the object in temp 2 (at 20, 0): the farthest is nearest.
    me->SetTemp(2, 6);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x08).Byte(3, 8).At(4, 2)), 1);
    EXPECT_EQ(Chosen(), 6);
    me->SetTemp(2, 60);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x08).Byte(3, 8).At(4, 2)), E(23));
    // In the reference room only, and outside only.
    candidates[2]->SetObjectData(kQHDataRoom, 3);
    me->SetObjectData(kQHDataRoom, 3);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x04)), 1);
    EXPECT_EQ(Chosen(), 5);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x20)), 1);
    EXPECT_EQ(Chosen(), 3);
    world.rooms[Tile(5, 0)] = 1;
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x01)), 1);
    EXPECT_EQ(Chosen(), 4);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 0).Byte(2, 0x02)), 1);
    EXPECT_EQ(Chosen(), 3);
    // A guard tree that fails vetoes its candidate; a fixed appeal of 50.
    vm.Put(kGuardFalse, {{10, kQHExitReturnFalse, kQHExitReturnFalse}});
    table->EntryAt(31)->SetGuardTree(kGuardFalse);
    vm.objects.entryPoints[31].entries[3] = {};
    candidates[0]->SetObjectData(107, 0x200);
    EXPECT_EQ(Run(&cQHPrimitives::FindBestObject, Bytes().Word(0, 15)), 0);
    EXPECT_EQ(me->GetObjectData(66), 50);
}

TEST_F(ObjectPrimitives, FindLocationForSearchesAndPlaces) {
    cPlainObject* placed = Plain(3, lamp);
    me->GetTopFrame()->SetStackObjectId(3);
    // Kind 0: the same room first, then anywhere.
    placed->answers = {{false, {}, 0}, {true, {4, 4, 0}, 2}};
    ASSERT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes()), 1);
    ASSERT_EQ(placed->requests.size(), 2u);
    EXPECT_TRUE(placed->requests[0].sameRoom);
    EXPECT_FALSE(placed->requests[1].sameRoom);
    EXPECT_EQ(placed->requests[0].start, (cFixedLoc{65536, 65536}));
    EXPECT_EQ(placed->requests[0].lineDirection, -1);
    EXPECT_EQ(placed->requests[0].objectId, 1);
    ASSERT_EQ(placed->moves.size(), 1u);
    EXPECT_EQ(placed->moves[0].x, 4.0f);
    EXPECT_EQ(placed->GetObjectData(kQHDataDirection), 2);
    // Kind 2 tries once.
    placed->requests.clear();
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 2)), 0);
    EXPECT_EQ(placed->requests.size(), 1u);
    // Kinds 3 and 4 search along the line of the reference in local 1.
    cPlainObject* reference = Plain(4, chair);
    world.Put(reference, 2, 5);
    reference->SetObjectData(kQHDataDirection, 6);
    me->GetTopFrame()->SetLocal(1, 4);
    placed->requests.clear();
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 3).Byte(1, 1).Byte(2, 0x41).Byte(3, 0x0F)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 4).Byte(1, 1).Byte(2, 0x03)), 0);
    ASSERT_EQ(placed->requests.size(), 2u);
    EXPECT_EQ(placed->requests[0].lineDirection, 6);
    EXPECT_EQ(placed->requests[0].start, (cFixedLoc{2 * 65536, 5 * 65536}));
    EXPECT_EQ(placed->requests[0].directionMask, 0xF0);
    EXPECT_EQ(placed->requests[0].preferredDirection, -1);
    EXPECT_TRUE(placed->requests[0].avoidOccupied);
    EXPECT_EQ(placed->requests[1].lineDirection, 0);
    EXPECT_FALSE(placed->requests[1].avoidOccupied);
    // The relaxed kinds begin in front of the reference with flag 0x40.
    placed->requests.clear();
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(1, 1).Byte(2, 0x41)), 0);
    EXPECT_EQ(placed->requests[0].preferredDirection, 14);
    // A diagonal facing is refused for an object with orientation word 2.
    placed->SetObjectData(23, 2);
    placed->answers = {{true, {5, 5, 0}, 3}};
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 2)), 0);
    // A refused placement takes the false exit.
    placed->SetObjectData(23, 0);
    world.refusals[Tile(5, 5)] = {3, nullptr};
    placed->answers = {{true, {5, 5, 0}, 4}};
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 2)), 0);
    EXPECT_EQ(placed->moves.size(), 1u);
}

TEST_F(ObjectPrimitives, FindLocationForOutOfWorldSlotsAndErrors) {
    cPlainObject* placed = Plain(3, lamp);
    me->GetTopFrame()->SetStackObjectId(3);
    placed->inWorld = false;
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 1)), 1);
    EXPECT_EQ(placed->removals, 1);
    // Routing slots of me: none, so every number is out of range.
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 7)), E(27));
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 8)), E(27));
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 5).Byte(10, 2)), E(8));
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 6).Byte(10, 2)), E(8));
    me->GetTopFrame()->SetParam(1, -1);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 5).Byte(10, 1)), E(27));
    // A slot without a route class gives no goals.
    cJBRefPtr<cCountingComponent> entry(new cCountingComponent);
    me->AddRoutingSlotEntry(entry.Get());
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 7)), 0);
    // Objects being removed are never placed.
    placed->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 1)), 0);
    EXPECT_EQ(placed->removals, 1);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(2, 1).Byte(1, 2)), E(51));
    me->GetTopFrame()->SetLocal(1, 40);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(2, 1).Byte(1, 1)), E(23));
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(2, 8).Byte(4, 7).At(5, 40).Byte(7, 7).At(8, 1)),
              E(23));
    me->GetTopFrame()->SetStackObjectId(40);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes()), E(21));
}

TEST_F(ObjectPrimitives, FindLocationForTellsAnAnimatedSceneOfTheTry) {
    cPlainObject* placed = Plain(3, lamp);
    me->GetTopFrame()->SetStackObjectId(3);
    cJBRefPtr<scenefakes::cFakeSceneModel> scene(new scenefakes::cFakeSceneModel);
    ASSERT_TRUE(placed->AttachComponent(kQHCLSID_cQHSceneObject, scene.Get()));
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 1)), 1);
    EXPECT_TRUE(scene->begun.empty()) << "a scene object that does not animate is not told";
    scene->animated = true;
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 1)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 2)), 0) << "told even when no place is found";
    const std::vector<std::pair<bool, std::string>> told(2, {true, "OnTryElement"});
    EXPECT_EQ(scene->begun, told);
    placed->ChangeStateFlags(kQHStateRemoved, true);
    EXPECT_EQ(Run(&cQHPrimitives::FindLocationFor, Bytes().Byte(0, 1)), 0);
    EXPECT_EQ(scene->begun, told) << "an object being removed is not tried";
}

TEST_F(ObjectPrimitives, DescribeTextsOfSearchesAndCreation) {
    struct Case {
        uint16_t opcode;
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {31, Bytes().Byte(4, 0x84).Byte(5, 8).Byte(7, 2).Guid(0, 0xABCDEF01).Byte(8, 3).At(9, 7).At(11, -2),
         "(owner 8 2 := next \"4\" unknown[ABCDEF01] where \"7\" := -2 [including disabled objects])"},
        {31, Bytes().Byte(4, 0x89).Byte(5, 10).Byte(6, 1), "(\"9\" owner 25 1)"},
        {42, Bytes().Guid(0, kLampGuid).Byte(4, 4).Byte(9, 3).Byte(5, 0x0B).Byte(10, 3),
         "(unknown[11112222], place in stack objs slot 3 , pass object ids to main, do not duplicate, fail if tile "
         "is non-empty, Moving in a new Kyn, copying design mode materials from object in temp5)"},
        {42, Bytes().Byte(5, 0x80).Byte(4, 9).Byte(6, 1), "(from GUID in temp0/1, place \"9\" owner 25 1)"},
        {113, Bytes().Byte(0, 8).At(1, 1).Byte(3, 7).At(4, 3).Byte(6, 2).Byte(9, 6),
         "(Snap Object in owner 8 1 into Object in 3,using slot number 2, TEST ONLY, Reset root bones)"},
        {14, Bytes().Word(0, 3).Byte(2, 0x5F).Byte(3, 8).At(4, 1),
         "(\"3\", Outside Only, In Line Of Site, Ignoring Lockout, Relative to object in owner 8 1)"},
        {16, Bytes().Byte(0, 7).Byte(2, 0x0A).Byte(4, 8).At(5, 1).Byte(7, 7).At(8, 2).Byte(10, 3).Byte(3, 0xFA),
         "(\"7\", find location for object in owner 8 1relative to object in 2, literal routing slot 3, facing N "
         "E)"},
        {16, Bytes().Byte(2, 0xF5).Byte(1, 2),
         "(start at owner 25 2, user editable, prefer empty, on level ground, with empty border, begin in front of "
         "refobj, with line of site to center)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.opcode, c.bytes), c.text) << c.opcode;
}

}  // namespace objectsearchtests
