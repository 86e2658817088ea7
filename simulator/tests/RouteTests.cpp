// The route object: its path lists, its state and saved record, the goal
// test, the goal search around a routing slot, and the find-location
// primitive placing an object at the goals of a real route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/routes/h/QHWaypointList.h"
#include "simulator/routes/source/QHRouteClass.h"
#include "simulator/tests/NullRoutingWorld.h"
#include "simulator/tests/RouteTestSupport.h"

using namespace routeobjecttests;

namespace {

constexpr float kFixed = 65536.0f;

cFixedLoc At(float x, float y) {
    return {static_cast<int32_t>(x * kFixed), static_cast<int32_t>(y * kFixed)};
}

cQHRoute& Impl(cIQHRoute* route) { return *static_cast<cQHRoute*>(route); }

cJBRefPtr<cQHWaypointList> NewPath(std::initializer_list<cQHWaypoint> points) {
    cJBRefPtr<cIJBUnknown> made(QHCreateWaypointList());
    cJBRefPtr<cQHWaypointList> list;
    made->QueryInterface(kJBCLSID_cQHWaypointList, reinterpret_cast<void**>(list.ReceiveInto()));
    for (const cQHWaypoint& point : points)
        list->Append(point);
    return list;
}

cQHWaypoint Point(float x, float y, int32_t kind = kQHWaypointPlain, int16_t code = 0, int16_t flags = 0) {
    const int16_t tag[4] = {code, 0, flags, 0};
    return cQHWaypoint(x, y, 0, kQHNoFacing, 1.0f, 0.0f, kind, tag);
}

}  // namespace

TEST(WaypointList, PathLengthsRecordsAndInterfaces) {
    cJBRefPtr<cQHWaypointList> list = NewPath({Point(0, 0), Point(3, 4), Point(3, 0)});
    list->Get(2)->level = 5;  // levels do not count
    const struct {
        int32_t first, last;
        float length;
    } cases[] = {{0, 100, 9.0f}, {0, 1, 5.0f}, {2, 1, 0.0f}, {1, 2, 4.0f}, {1, 1, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(list->PathLength(c.first, c.last), c.length) << c.first << ".." << c.last;
    // Get hands out the stored record itself.
    list->Get(1)->x = 6.0f;
    EXPECT_FLOAT_EQ(list->Get(1)->x, 6.0f);
    EXPECT_EQ(list->Get(3), nullptr);
    EXPECT_FLOAT_EQ(NewPath({})->PathLength(0, 5), 0.0f);

    const cQHWaypoint plain;
    EXPECT_EQ(plain.facing, kQHNoFacing);
    EXPECT_EQ(plain.weight, 1.0f);
    EXPECT_EQ(plain.tag[0], -1);
    const cQHWaypoint made = Point(2, 3);
    EXPECT_EQ(made.createdX2, 2.0f);
    EXPECT_EQ(made.createdY, 3.0f);

    cJBRefPtr<cIQHWaypointList> view;
    EXPECT_TRUE(list->QueryInterface(kJBIID_cIQHWaypointList, view.ReceiveInto()));
    EXPECT_EQ(view->Count(), 3);
    void* none = nullptr;
    EXPECT_FALSE(list->QueryInterface(kJBIID_cIQHIdPairList, &none));

    cJBRefPtr<cIJBUnknown> pairsMade(QHCreateIdPairList());
    cJBRefPtr<cIQHIdPairList> pairs;
    ASSERT_TRUE(pairsMade->QueryInterface(kJBIID_cIQHIdPairList, pairs.ReceiveInto()));
    pairs->Add(1, 2);
    pairs->Add(3, 4);
    EXPECT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->First(1), 3);
    EXPECT_EQ(pairs->Second(0), 2);
    EXPECT_EQ(pairs->First(2), 0);
}

TEST(WaypointList, TheSimulatorDirectorMakesTheRouteClasses) {
    for (uint32_t id : {kJBCLSID_cQHWaypointList, kJBCLSID_cQHIdPairList, kQHCLSID_cQHRoute}) {
        cJBRefPtr<cIJBUnknown> object;
        EXPECT_TRUE(GetKynCOMDirector()->GetClassObject(id, kJBIID_cIJBUnknown, object.ReceiveInto()))
            << std::hex << id;
    }
}

TEST_F(RouteTest, ANewRouteHoldsNothing) {
    cJBRefPtr<cIQHRoute> fresh = NewRoute();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->HasChosenGoal());
    EXPECT_EQ(fresh->GoalCount(), 0);
    EXPECT_EQ(fresh->WaypointCount(), 0);
    int32_t start = 0, end = 0;
    EXPECT_FALSE(fresh->GetSegmentInfo(&start, &end, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr));
    EXPECT_EQ(fresh->PathLength(), 0.0f);
    EXPECT_FALSE(fresh->NextSegment(&start, &end, true));
    EXPECT_EQ(fresh->GetStartAngle(), -999.0f);
    EXPECT_EQ(fresh->GetRouterFlag0(), 1);
    EXPECT_EQ(fresh->GetChosenSourceTag(), -1);
    EXPECT_EQ(fresh->DefaultTurnAngle(), 3.0f);
    void* out = nullptr;
    EXPECT_FALSE(fresh->QueryInterface(kJBIID_cIQHWaypointList, &out));
}

TEST_F(RouteTest, GoalListChosenGoalAndRouterMap) {
    cIQHRoute* r = RouteTo(MakeSlot({}).Get());
    for (float score : {5.0f, 9.0f, 5.0f}) {
        sQHRouteGoal goal;
        goal.score = score;
        goal.index = static_cast<int16_t>(r->GoalCount());
        r->AddGoal(goal);
    }
    r->DropChosenGoal();  // nothing chosen: nothing changes
    EXPECT_EQ(r->GetGoal(0)->score, 5.0f);
    r->SetChosenGoal(1);
    ASSERT_TRUE(r->HasChosenGoal());
    EXPECT_EQ(r->GetChosenGoal()->score, 9.0f);
    r->DropChosenGoal();
    EXPECT_FALSE(r->HasChosenGoal());
    EXPECT_EQ(r->GetGoal(1)->score, 0.0f);
    // Sorting keeps equal scores in their order.
    r->GetGoal(1)->score = 9.0f;
    r->SortGoals();
    EXPECT_EQ(r->GetGoal(0)->index, 1);
    EXPECT_EQ(r->GetGoal(1)->index, 0);
    EXPECT_EQ(r->GetGoal(2)->index, 2);
    EXPECT_EQ(r->GetGoal(3), nullptr);

    r->SetMapEntry(3, 1, 2);
    r->SetMapEntry(3, 5, 6);
    int32_t a = 0, b = 0;
    ASSERT_TRUE(r->FindMapEntry(3, &a, &b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_FALSE(r->FindMapEntry(4, &a, &b));
    r->Init(mover, mover, target, nullptr, false, false, false);
    EXPECT_FALSE(r->FindMapEntry(3, &a, &b));
}

TEST_F(RouteTest, ChangedSinceLastCheckNeedsAMoverAndAChange) {
    cIQHRoute* r = RouteTo(MakeSlot({}).Get());
    EXPECT_TRUE(r->ChangedSinceLastCheck(1, 2.0f, false));
    EXPECT_FALSE(r->ChangedSinceLastCheck(1, 2.5f, false));
    EXPECT_TRUE(r->ChangedSinceLastCheck(1, 3.6f, false));
    EXPECT_TRUE(r->ChangedSinceLastCheck(1, 3.6f, true));
    EXPECT_TRUE(r->ChangedSinceLastCheck(2, 3.6f, false));
    r->Init(nullptr, mover, target, nullptr, false, false, false);
    EXPECT_FALSE(r->ChangedSinceLastCheck(9, 0.0f, true));
}

TEST_F(RouteTest, SavedRouteKeepsItsInlineSlotAndTheRoutersValues) {
    cJBRefPtr<cIQHRoutingSlot> slot = MakeSlot({.flags = 0x12, .b = 3.5f, .facing = -2});
    cIQHRoute* r = RouteTo(slot.Get());
    r->SetSavedShort(7);
    r->SetFlagsA(1);
    r->SetFlagsB(2);
    r->SetSavedFloat0(1.0f);
    r->SetSavedFloat1(2.0f);
    r->SetSavedFloat2(3.0f);
    r->SetSavedFloat3(4.0f);
    r->SetSavedInt(99);
    r->SetRouterQuad(1, 2, 3, -4);
    r->SetRouterShort0(5);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    ASSERT_TRUE(r->Save(*stream));

    cJBRefPtr<cIQHRoute> loaded = NewRoute();
    ASSERT_TRUE(loaded->Load(*stream));
    EXPECT_EQ(loaded->GetTarget(), target);
    EXPECT_EQ(loaded->GetStartObject(), mover);
    cJBRefPtr<cIQHRoutingSlot> inline_;
    ASSERT_TRUE(loaded->GetSlot() && loaded->GetSlot()->QueryInterface(kJBIID_cIQHRoutingSlot, inline_.ReceiveInto()));
    EXPECT_NE(inline_.Get(), slot.Get());
    for (int32_t d = 0; d < 8; ++d)
        EXPECT_EQ(inline_->HasDirection(d), d == 1 || d == 4) << d;
    EXPECT_EQ(inline_->GetDistanceB(), 3.5f);
    EXPECT_TRUE(inline_->IsFacingModeB());
    EXPECT_EQ(loaded->GetSavedShort(), 7);
    EXPECT_EQ(loaded->GetFlagsA(), 1);
    EXPECT_EQ(loaded->GetFlagsB(), 2);
    EXPECT_EQ(loaded->GetSavedFloat0(), 1.0f);
    EXPECT_EQ(loaded->GetSavedFloat3(), 4.0f);
    EXPECT_EQ(loaded->GetSavedInt(), 99);
    int16_t q[4] = {};
    loaded->GetRouterQuad(&q[0], &q[1], &q[2], &q[3]);
    EXPECT_EQ(q[3], -4);
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(loaded->GetRestored(), 1);
    EXPECT_EQ(loaded->GetRouterShort0(), 0);

    // A record cut short is not loaded.
    cJBRefPtr<cXKMemoryStream> whole(new cXKMemoryStream);
    ASSERT_TRUE(r->Save(*whole));
    cJBRefPtr<cXKMemoryStream> cut(new cXKMemoryStream);
    cut->Write(whole->GetBuffer(), whole->GetSize() - 3);
    EXPECT_FALSE(NewRoute()->Load(*cut));
}

TEST_F(RouteTest, SlotReferencesOwnGlobalAndNone) {
    cJBRefPtr<cIQHRoutingSlot> own = MakeSlot({});
    cJBRefPtr<cIQHRoutingSlot> global = MakeSlot({});
    target->AddRoutingSlotEntry(MakeSlot({}).Get());
    target->AddRoutingSlotEntry(own.Get());
    vm.objects.globalRoutingSlots.push_back(cJBRefPtr<cIJBUnknown>(MakeSlot({}).Get()));
    vm.objects.globalRoutingSlots.push_back(cJBRefPtr<cIJBUnknown>(global.Get()));
    EXPECT_EQ(cQHRoute::SlotIndexFromId(target, own.Get()), 1);
    EXPECT_EQ(cQHRoute::SlotIndexFromId(target, global.Get()), 1001);
    EXPECT_EQ(cQHRoute::SlotIndexFromId(target, nullptr), -1);
    EXPECT_EQ(cQHRoute::SlotIndexFromId(nullptr, own.Get()), -1);
    // A saved global slot comes back as the same slot.
    cIQHRoute* r = RouteTo(global.Get());
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    ASSERT_TRUE(r->Save(*stream));
    cJBRefPtr<cIQHRoute> loaded = NewRoute();
    ASSERT_TRUE(loaded->Load(*stream));
    cJBRefPtr<cIQHRoutingSlot> back;
    ASSERT_TRUE(loaded->GetSlot()->QueryInterface(kJBIID_cIQHRoutingSlot, back.ReceiveInto()));
    EXPECT_EQ(back.Get(), global.Get());
}

TEST(GoalFailureSummary, FoldsTheSeenCodes) {
    const struct {
        std::vector<int32_t> codes;
        bool mark;
        int32_t expected;
    } cases[] = {{{5, 1}, false, 7}, {{2, 5}, false, 9}, {{}, true, 8}, {{5}, true, 10},
                 {{}, false, 0},     {{0, 7}, false, 0}, {{6}, false, 7}, {{4, 3}, false, 9}};
    for (const auto& c : cases) {
        sQHGoalFailureSummary summary;
        summary.Reset(c.mark);
        for (int32_t code : c.codes)
            summary.Record(code, 42);
        EXPECT_EQ(summary.Code(), c.expected) << c.codes.size();
    }
    sQHGoalFailureSummary summary;
    summary.Record(6, 3);
    summary.Record(7, 9);
    EXPECT_EQ(summary.blockerId, 3);
}

TEST_F(RouteTest, GoalFacingRuleByMode) {
    const struct {
        int32_t facing;
        int32_t direction;
        int32_t expected;
    } cases[] = {{-2, 7, 3}, {-2, -1, -1}, {-1, 5, 5}, {-3, 5, -1}, {2, 5, 2}};
    for (const auto& c : cases) {
        cJBRefPtr<cIQHRoutingSlot> slot = MakeSlot({.facing = c.facing});
        EXPECT_EQ(cQHRoute::GoalFacingRule(0, c.direction, target, slot.Get(), 0), c.expected) << c.facing;
    }
    // The target's own facing turns a fixed facing.
    cJBRefPtr<cIQHRoutingSlot> fixed = MakeSlot({.facing = 2});
    EXPECT_EQ(cQHRoute::GoalFacingRule(7, 0, target, fixed.Get(), 0), 1);
}

class RouteGoalTest : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        world.walls.push_back({5.0f, 0.0f, 5.0f, 16.0f, 7, 1});
        slot = MakeSlot({});
        RouteTo(slot.Get());
    }
    int32_t Test(float x, float y, uint32_t flags = 0, cFixedLoc from = {-1, -1}) {
        blocker = 0;
        penalty = 0.0f;
        const cFixedLoc position = At(x, y);
        return Impl(route.Get()).TestGoal(from.x == -1 ? position : from, position, 1, -1, false, &blocker, &penalty,
                                          nullptr, flags);
    }
    cJBRefPtr<cIQHRoutingSlot> slot;
    int16_t blocker = 0;
    float penalty = 0.0f;
};

TEST_F(RouteGoalTest, WallsClearanceRoomsAndHeights) {
    EXPECT_EQ(Test(-0.5f, 3.0f), kQHGoalOffLot);
    EXPECT_EQ(Test(5.35f, 3.5f), kQHGoalUsable);
    EXPECT_EQ(penalty, 10.0f);
    EXPECT_EQ(Test(5.25f, 3.5f), kQHGoalNearWall);
    EXPECT_EQ(Test(5.5f, 3.5f), kQHGoalUsable);
    EXPECT_EQ(penalty, 0.0f);
    EXPECT_EQ(Test(5.5f, 3.5f, 0, At(4.5f, 3.5f)), kQHGoalWall);
    // A hit of kind 8 does not count in the wall layer.
    world.walls.push_back({6.2f, 0.0f, 6.2f, 16.0f, 7, 8});
    EXPECT_EQ(Test(6.5f, 3.5f, 0, At(5.5f, 3.5f)), kQHGoalUsable);
    world.walls.push_back({6.8f, 0.0f, 6.8f, 16.0f, 10, 1});
    EXPECT_EQ(Test(7.5f, 3.5f, 0, At(6.5f, 3.5f)), kQHGoalWall);
    world.rooms[Tile(6, 3)] = 2;
    EXPECT_EQ(Test(6.5f, 3.5f), kQHGoalOtherRoom);
    world.rooms.clear();
    world.heights[Tile(6, 3)] = 0.5f;
    EXPECT_EQ(Test(6.5f, 3.5f), kQHGoalHeight);
    world.heights.clear();
    world.uneven.insert(Tile(6, 3));
    EXPECT_EQ(Test(6.5f, 3.5f), kQHGoalHeight);

    // A slot that keeps no walls lets the wall cost instead.
    cJBRefPtr<cIQHRoutingSlot> lenient = MakeSlot({.flags = 1 << 19});
    route->Init(mover, mover, target, lenient.Get(), true, false, false);
    EXPECT_EQ(Test(5.5f, 3.5f, 0, At(4.5f, 3.5f)), kQHGoalUsable);
    EXPECT_EQ(penalty, 10.0f);

    // Placing only: walls, clearance and heights are not asked; rooms are.
    route->Init(mover, mover, target, slot.Get(), true, false, true);
    EXPECT_EQ(Test(5.25f, 3.5f, 0, At(4.5f, 3.5f)), kQHGoalUsable);
    EXPECT_EQ(Test(6.5f, 3.5f), kQHGoalUsable);
    world.rooms[Tile(6, 3)] = 2;
    EXPECT_EQ(Test(6.5f, 3.5f), kQHGoalOtherRoom);
}

TEST_F(RouteGoalTest, WhoStandsInTheWay) {
    cRouteObject* first = New(3, person);
    cRouteObject* second = New(4, person);
    world.Put(first, 3.5f, 3.5f);
    world.Put(second, 3.5f, 3.5f);
    EXPECT_EQ(Test(3.5f, 3.5f), kQHGoalPerson);
    EXPECT_EQ(blocker, 4);
    cRouteObject* chair = New(5, thing);
    world.Put(chair, 3.5f, 3.5f);
    EXPECT_EQ(Test(3.5f, 3.5f), kQHGoalObject);
    EXPECT_EQ(blocker, 5);
    // An object of the minor kind only costs, when the flags ask for that.
    world.tiles.clear();
    cRouteObject* rug = New(6, minor);
    world.Put(rug, 2.5f, 6.5f);
    EXPECT_EQ(Test(2.5f, 6.5f), kQHGoalObject);
    EXPECT_EQ(Test(2.5f, 6.5f, 2), kQHGoalUsable);
    EXPECT_EQ(penalty, 15.0f);
    world.wallIssues.insert(Tile(2, 7));
    EXPECT_EQ(Test(2.5f, 7.5f), kQHGoalWall);
}

class RouteSearchTest : public RouteTest {
protected:
    cIQHRoute* Search(const sSlotSpec& spec, bool acceptPersonBlocked = false) {
        slot = MakeSlot(spec);
        cIQHRoute* r = RouteTo(slot.Get(), acceptPersonBlocked);
        r->ComputeGoals();
        return r;
    }
    cJBRefPtr<cIQHRoutingSlot> slot;
};

TEST_F(RouteSearchTest, AreaSearchSamplesRingsAroundThePreferredDistance) {
    cIQHRoute* r = Search({.flags = 1, .a = 1.0f, .b = 3.0f, .c = 2.0f, .scale = 0.5f, .w0 = 1});
    ASSERT_GT(r->GoalCount(), 0);
    std::vector<float> rings;
    for (int32_t i = 0; i < r->GoalCount(); ++i) {
        const float distance = 8.5f - QHFloatFromFixed(r->GetGoal(i)->x);
        if (rings.empty() || rings.back() != distance)
            rings.push_back(distance);
        EXPECT_EQ(r->GetGoal(i)->level, 1);
    }
    EXPECT_EQ(rings, (std::vector<float>{2.0f, 1.5f, 2.5f, 1.0f, 3.0f}));
    EXPECT_EQ(r->GetFailureCode(), 0);
}

TEST_F(RouteSearchTest, SearchesThatFindNothingSayWhy) {
    // A preferred distance outside the range searches nothing.
    cIQHRoute* r = Search({.flags = 1, .a = 1.0f, .b = 3.0f, .c = 4.0f, .w0 = 1});
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 0);
    // A target off the lot.
    target->inWorld = false;
    r = Search({.flags = 1, .a = 1.0f, .b = 3.0f, .c = 2.0f, .w0 = 1});
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 6);
    target->inWorld = true;
    // Every candidate on another floor height.
    world.heights[Tile(8, 8)] = 1.0f;
    r = Search({.flags = 0xFF, .a = 1.0f, .b = 3.0f, .c = 2.0f, .w0 = 1});
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 10);
}

TEST_F(RouteSearchTest, APersonInTheWayCostsAndCountsOnlyWhenAccepted) {
    const sSlotSpec single{.flags = 1, .a = 2.0f, .b = 2.0f, .c = 2.0f, .w0 = 1};
    cIQHRoute* r = Search(single);
    ASSERT_EQ(r->GoalCount(), 1);
    const float free = r->GetGoal(0)->score;
    EXPECT_EQ(r->GetGoal(0)->x, At(6.5f, 8.5f).x);
    cRouteObject* other = New(3, person);
    world.Put(other, 6.5f, 8.5f);
    r = Search(single);
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 7);
    EXPECT_EQ(r->GetFailureObjectId(), 3);
    r = Search(single, true);
    ASSERT_EQ(r->GoalCount(), 1);
    EXPECT_FLOAT_EQ(r->GetGoal(0)->score, free - 30.0f);
}

TEST_F(RouteSearchTest, ExactPositionGivesOneGoalOrTheBlocker) {
    cIQHRoute* r = Search({.x = 1.0f});
    ASSERT_EQ(r->GoalCount(), 1);
    EXPECT_EQ(r->GetGoal(0)->x, At(8.5f, 9.5f).x);
    EXPECT_EQ(r->GetGoal(0)->y, At(8.5f, 9.5f).y);
    EXPECT_EQ(r->GetGoal(0)->score, 100.0f);
    cRouteObject* box = New(3, thing);
    world.Put(box, 8.5f, 9.5f);
    r = Search({.x = 1.0f});
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 7);
    EXPECT_EQ(r->GetFailureObjectId(), 3);
}

TEST_F(RouteSearchTest, TheMoversReachMovesTheAreaOut) {
    const sSlotSpec single{.flags = 1, .a = 2.0f, .b = 2.0f, .c = 2.0f, .w0 = 1};
    mover->SetSecondPositionValue(0.5f);
    cIQHRoute* r = Search(single);
    // Half a tile further out the wedge is wide enough for three positions
    // across (two tiles out it holds one).
    ASSERT_EQ(r->GoalCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->GetGoal(i)->x, At(6.0f, 8.5f).x) << i;
        EXPECT_EQ(r->GetGoal(i)->y, At(6.0f, 7.5f + static_cast<float>(i)).y) << i;
    }
}

TEST_F(RouteSearchTest, MultiPositionGoalsStandAtTheNamedBones) {
    target->boneNames[3] = "stand_a,stand_b,stand_c";
    target->bones["stand_a"] = {{0.0f, -1.0f, 0.0f}, 2};  // one tile along +x
    target->bones["stand_b"] = {{0.0f, 0.25f, 0.0f}, 0};  // on the target's own tile
    target->bones["stand_c"] = {{1.0f, 0.0f, 0.0f}, 0};   // one tile along +y, taken
    world.Put(New(3, thing), 8.5f, 9.5f);
    target->SetObjectData(8, 0x0A);
    cIQHRoute* r = Search({.flags = 1, .w0 = 1, .word1 = 0x20000, .word2 = 3});
    ASSERT_EQ(r->GoalCount(), 2);
    const struct {
        float x, y;
        int16_t facing;
    } expected[] = {{9.5f, 8.5f, 6}, {8.25f, 8.5f, 0}};
    for (int32_t i = 0; i < 2; ++i) {
        const sQHRouteGoal* goal = r->GetGoal(i);
        EXPECT_EQ(goal->index, i);
        EXPECT_EQ(goal->x, At(expected[i].x, expected[i].y).x) << i;
        EXPECT_EQ(goal->y, At(expected[i].x, expected[i].y).y) << i;
        EXPECT_EQ(goal->facing, expected[i].facing) << i;
        // Free of walls on every side: the wall preference adds 25.
        EXPECT_FLOAT_EQ(goal->score, 125.0f) << i;
        EXPECT_EQ(goal->objectId, 0);
    }
    EXPECT_EQ(target->GetObjectData(8), 0x0A);
    // Every position taken: the blocker is named.
    world.Put(New(4, thing), 9.5f, 8.5f);
    world.Put(New(5, thing), 8.25f, 8.5f);
    r = Search({.flags = 1, .w0 = 1, .word1 = 0x20000, .word2 = 3});
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 7);
}

// A chair two tiles out along -x, facing the target. Its sitting slot names
// the containment slot "seat", the second of its two; sitting down starts a
// tile in front of it.
class RouteSeatTest : public RouteSearchTest {
protected:
    void SetUp() override {
        RouteSearchTest::SetUp();
        chair = New(4, seat);
        chair->SetObjectData(kQHDataDirection, 4);
        world.Put(chair, 6.5f, 8.5f);
        chair->boneNames = {{7, "seat"}, {8, "tray"}, {9, "left,right"}};
        chair->bones["seat"] = {{0.0f, 1.0f, 0.0f}, 0};
        chair->bones["left"] = {{1.0f, 0.0f, 0.0f}, 0};
        chair->bones["right"] = {{-1.0f, 0.0f, 0.0f}, 0};
        chair->AddContainmentSlot(8);
        chair->AddContainmentSlot(7);
        sit = MakeSlot({.flags = (1 << 21) | (1 << 25), .word1 = 0x20000, .word2 = 7});
        chair->AddRoutingSlotEntry(sit.Get());
    }
    // Only the objects standing in the area count (W1 alone).
    cIQHRoute* SearchNear() { return Search({.flags = 1, .a = 1.0f, .b = 3.0f, .c = 2.0f, .w1 = 1}); }

    cRouteObject* chair = nullptr;
    cJBRefPtr<cIQHRoutingSlot> sit;
};

TEST_F(RouteSeatTest, TheSittingSlotNamesItsContainmentSlotFromOne) {
    EXPECT_EQ(chair->GetLinkedName(sit.Get()), 2);
    // Without bits 21 and 25, or without a name, no slot is named.
    EXPECT_EQ(chair->GetLinkedName(MakeSlot({.flags = 1 << 21, .word1 = 0x20000, .word2 = 7}).Get()), 0);
    EXPECT_EQ(chair->GetLinkedName(MakeSlot({.flags = (1 << 21) | (1 << 25), .word1 = 0x20000, .word2 = 5}).Get()),
              0);
    EXPECT_EQ(chair->GetLinkedName(nullptr), 0);
}

TEST_F(RouteSeatTest, NearObjectSearchOffersTheSeatsOfChairsFacingTheTarget) {
    cIQHRoute* r = SearchNear();
    ASSERT_EQ(r->GoalCount(), 1);
    const sQHRouteGoal* goal = r->GetGoal(0);
    EXPECT_EQ(goal->x, At(7.5f, 8.5f).x);
    EXPECT_EQ(goal->y, At(7.5f, 8.5f).y);
    EXPECT_EQ(goal->matchId, 4);
    EXPECT_EQ(goal->plannerTag, 2);
    EXPECT_FLOAT_EQ(goal->score, 110.0f);

    // A seat taken by someone else blocks, and says by whom.
    world.Put(New(3, person), 0.5f, 0.5f);
    chair->HoldInSlot(0, 3);
    r = SearchNear();
    EXPECT_EQ(r->GoalCount(), 0);
    EXPECT_EQ(r->GetFailureCode(), 7);
    EXPECT_EQ(r->GetFailureObjectId(), 3);
    chair->HoldInSlot(0, 0);

    // A chair turned away, or one that routing passes over, offers nothing.
    const struct {
        int16_t facing;
        int16_t flags;
    } refused[] = {{0, 0}, {4, 0x04}, {4, 0x10}};
    for (const auto& c : refused) {
        chair->SetObjectData(kQHDataDirection, c.facing);
        chair->SetObjectData(8, c.flags);
        r = SearchNear();
        EXPECT_EQ(r->GoalCount(), 0) << c.facing << " " << c.flags;
        EXPECT_EQ(r->GetFailureCode(), 8) << c.facing << " " << c.flags;
    }
}

// The sampling loop skips the exact containment test for samples its quick
// test is sure of: the quick test must never claim a point the exact one
// refuses, whatever the origin's direction, offset or the region's width.
TEST(GoalRegion, TheQuickContainmentTestOnlyClaimsContainedPoints) {
    int32_t sure = 0;
    int32_t missed = 0;
    for (const float width : {0.0f, 1.0f}) {
        for (const cFixedLoc offset : {cFixedLoc{0, 0}, cFixedLoc{19661, -45875}, cFixedLoc{-131072, 7}}) {
            for (int32_t direction = 0; direction < 8; ++direction) {
                sQHGoalRegion region;
                region.origin = At(40.5f, 40.25f);
                region.minDistance = 1.0f;
                region.maxDistance = 6.0f;
                region.width = width;
                region.currentOffset = offset;
                region.currentDirection = direction;
                const cFixedLoc back = RotateFixedVector(offset, static_cast<int16_t>((8 - direction) % 8));
                for (int32_t si = 0; si <= 120; ++si) {
                    for (int32_t j = -60; j <= 60; ++j) {
                        const float localX = -static_cast<float>(si) * 0.0625f - 0.3f;
                        const float localY = static_cast<float>(j) * 0.0625f;
                        const cFixedLoc at = FixedLocAdd(
                            RotateFixedVector(FixedLocFromFloats(localY, localX), static_cast<int16_t>(direction)),
                            region.origin);
                        const bool exact = region.ContainsPoint(at);
                        if (region.SurelyContains(localX - QHFloatFromFixed(back.x),
                                                  localY - QHFloatFromFixed(back.y))) {
                            ++sure;
                            EXPECT_TRUE(exact) << direction << " " << si << " " << j << " " << width;
                        } else if (exact) {
                            ++missed;
                        }
                    }
                }
            }
        }
    }
    // Most contained points are taken by the quick test.
    EXPECT_GT(sure, 10 * missed);
}

TEST_F(RouteTest, ThinningKeepsTheGoalsOfObjects) {
    cIQHRoute* r = RouteTo(MakeSlot({}).Get());
    for (int32_t i = 0; i < 60; ++i) {
        sQHRouteGoal goal;
        goal.index = static_cast<int16_t>(i);
        goal.objectId = i >= 55 ? static_cast<int16_t>(9) : static_cast<int16_t>(0);
        goal.matchId = i == 3 ? static_cast<int16_t>(4) : static_cast<int16_t>(0);
        goal.score = i == 7 ? 0.0f : 50.0f;  // a goal scored 0 is never drawn
        r->AddGoal(goal);
    }
    Impl(r).Thin();
    ASSERT_EQ(r->GoalCount(), 48);
    std::set<int32_t> kept;
    for (int32_t i = 0; i < r->GoalCount(); ++i)
        EXPECT_TRUE(kept.insert(r->GetGoal(i)->index).second) << "twice: " << r->GetGoal(i)->index;
    for (int32_t tied : {3, 55, 56, 57, 58, 59})
        EXPECT_TRUE(kept.count(tied)) << tied;
    EXPECT_FALSE(kept.count(7));
}

TEST_F(RouteTest, AMultiPositionSlotOfATargetWithoutSlotTextsRaisesAndKeepsItsFlags) {
    cJBRefPtr<cRouteObject> bare(new cRouteObject(nullptr, &vm.objects));
    bare->SetObjectId(5);
    vm.objects.Put(5, bare.Get());
    world.Put(bare.Get(), 4.5f, 4.5f);
    world.tiles.clear();
    bare->SetObjectData(8, 0x0A);
    cJBRefPtr<cIQHRoutingSlot> slot = MakeSlot({.flags = 1, .w1 = 1, .word1 = 0x20000});
    cJBRefPtr<cIQHRoute> r = NewRoute();
    r->Init(mover, mover, bare.Get(), slot.Get(), true, false, false);
    int32_t raised = 0;
    try {
        r->ComputeGoals();
    } catch (const cQHVMError& error) {
        raised = error.GetCode();
    }
    EXPECT_EQ(raised, 92);
    EXPECT_EQ(bare->GetObjectData(8), 0x0A);
    vm.objects.Put(5, nullptr);
}

TEST_F(RouteTest, FindLocationForPlacesAnObjectAtTheFirstFreeGoalOfARoutingSlot) {
    // The reference object runs a tree; the object to place is its stack
    // object; the slot looks one to two tiles along -x.
    constexpr int16_t kTree = 0x1000;
    vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 2});
    const int16_t params[2] = {0, 0};
    ASSERT_TRUE(target->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
    target->GetTopFrame()->SetStackObjectId(mover->GetObjectId());
    target->AddRoutingSlotEntry(MakeSlot({.flags = 1, .a = 1.0f, .b = 2.0f, .c = 1.0f, .w0 = 1}).Get());
    // The nearer goal is taken by a box, so the object goes to the farther.
    cRouteObject* box = New(3, thing);
    world.Put(box, 7.5f, 8.5f);
    uint8_t operand[16] = {};
    operand[0] = 7;   // at a routing slot of the reference object
    operand[10] = 0;  // slot 0
    EXPECT_EQ(cQHPrimitives::FindLocationFor(*target, target->GetTopFrame(), operand), kPrimitiveTrue);
    ASSERT_EQ(mover->moves.size(), 1u);
    EXPECT_FLOAT_EQ(mover->moves[0].x, 6.5f);
    EXPECT_FLOAT_EQ(mover->moves[0].y, 8.5f);
    EXPECT_FLOAT_EQ(mover->moves[0].z, 0.0f);
    // Facing the reference object (direction 4, +x) is rotation index 6.
    EXPECT_EQ(mover->rotations, std::vector<int32_t>{6});
    // With both goals taken nothing is placed.
    cRouteObject* crate = New(4, thing);
    world.Put(crate, 6.5f, 8.5f);
    EXPECT_EQ(cQHPrimitives::FindLocationFor(*target, target->GetTopFrame(), operand), kPrimitiveFalse);
    EXPECT_EQ(mover->moves.size(), 1u);
}

namespace {

// A routing world that answers route requests from a script (one answer per
// request; none left: no path) and records what each request carried.
class cScriptedRoutingWorld final : public routetests::cNullRoutingWorld {
public:
    struct sAnswer {
        bool found = false;
        int32_t start = -1;
        int32_t goal = 0;
        std::vector<cQHWaypoint> path;
    };
    struct sRequest {
        int16_t moverId;
        std::vector<sQHRouteStartRecord> starts;
        sQHRoutePoint hint;
        std::vector<sQHRouteGoalRecord> goals;
        bool wantsPath;
        uint32_t flags;
        bool wantsBlockers;
    };
    bool IsReady() override { return true; }
    bool PlanRoute(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts, const sQHRoutePoint& hint,
                   const std::vector<sQHRouteGoalRecord>& goals, cIQHWaypointList** path, int32_t* chosenStart,
                   int32_t* chosenGoal, uint32_t flags, cIQHIdPairList** blockers) override {
        requests.push_back({moverId ? *moverId : static_cast<int16_t>(0), starts, hint, goals, path != nullptr, flags,
                            blockers != nullptr});
        if (blockers) {
            cJBRefPtr<cIJBUnknown> made(QHCreateIdPairList());
            made->QueryInterface(kJBIID_cIQHIdPairList, reinterpret_cast<void**>(blockers));
            (*blockers)->Add(7, 12);
        }
        if (answers.empty())
            return false;
        const sAnswer answer = answers.front();
        answers.erase(answers.begin());
        if (!answer.found)
            return false;
        *chosenStart = answer.start;
        *chosenGoal = answer.goal;
        if (path) {
            cJBRefPtr<cIJBUnknown> made(QHCreateWaypointList());
            cQHWaypointList* list = nullptr;
            made->QueryInterface(kJBCLSID_cQHWaypointList, reinterpret_cast<void**>(&list));
            for (const cQHWaypoint& point : answer.path)
                list->Append(point);
            *path = list;
        }
        return true;
    }
    std::vector<sAnswer> answers;
    std::vector<sRequest> requests;
};

class RoutePlanTest : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        current = this;
        sQHVMComponents components = QHGetVMComponents();
        components.routingWorld = [] { return static_cast<cIJBUnknown*>(&current->planner); };
        QHSetVMComponents(components);
    }
    void TearDown() override {
        current = nullptr;
        RouteTest::TearDown();
    }
    // A slot along -x whose rings 1 and 2 hold one goal each, scored 135
    // and 134; with a third ring, three more around 133.
    cIQHRoute* PlanTo(bool thirdRing = false) {
        slot = MakeSlot({.flags = 1, .a = 1.0f, .b = thirdRing ? 3.0f : 2.0f, .c = 1.0f, .radius = 0.0625f,
                         .w0 = 1});
        return RouteTo(slot.Get());
    }
    static cQHWaypoint Coded(float x, float y, int32_t kind, int16_t code, int16_t object = 0, int16_t slotIndex = 0) {
        const int16_t tag[4] = {code, object, 1, slotIndex};
        return cQHWaypoint(x, y, 0, kQHNoFacing, 1.0f, 0.0f, kind, tag);
    }

    static inline RoutePlanTest* current = nullptr;
    cScriptedRoutingWorld planner;
    cJBRefPtr<cIQHRoutingSlot> slot;
};

}  // namespace

TEST_F(RoutePlanTest, BatchesOfNearlyEqualScoreUntilNoneIsLeft) {
    cIQHRoute* r = PlanTo(true);
    EXPECT_FALSE(r->Plan(mover));
    ASSERT_EQ(planner.requests.size(), 2u);
    const auto& first = planner.requests[0].goals;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FLOAT_EQ(first[0].score, 135.0f);
    EXPECT_FLOAT_EQ(first[1].score, 134.0f);
    EXPECT_EQ(first[0].angle, -999.0f);
    // The planner sees the lot transposed: y first.
    EXPECT_FLOAT_EQ(first[0].y, 8.5f);
    EXPECT_FLOAT_EQ(first[0].x, 7.5f);
    EXPECT_EQ(first[0].level, 0);
    // Two goals: the hint is their mean.
    EXPECT_FLOAT_EQ(planner.requests[0].hint.x, 7.0f);
    const auto& second = planner.requests[1].goals;
    EXPECT_EQ(second.size(), 3u);
    for (const sQHRouteGoalRecord& goal : second)
        EXPECT_LT(goal.score, 133.5f);
    EXPECT_EQ(r->GetFailureCode(), 2);
    EXPECT_FALSE(r->HasChosenGoal());
    EXPECT_EQ(r->PickBestGoalIndex(), -1);
    // Without a reference object nothing is planned.
    EXPECT_FALSE(r->Plan(nullptr));
    EXPECT_EQ(planner.requests.size(), 2u);
}

TEST_F(RoutePlanTest, StartWeightsAndTheChosenGoal) {
    const struct {
        float weight;
        float expected;
    } cases[] = {{0.65f, 0.5f}, {2.0f, 1.0f}, {1.3f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        cIQHRoute* r = PlanTo();
        r->SetStartWeight(c.weight);
        r->SetStartAngle(0.5f);
        planner.requests.clear();
        planner.answers = {{.found = true, .start = 0, .goal = 1, .path = {}}};
        ASSERT_TRUE(r->Plan(mover));
        ASSERT_EQ(planner.requests.size(), 1u);
        const sQHRouteStartRecord& start = planner.requests[0].starts.at(0);
        EXPECT_NEAR(start.weight, c.expected, 1e-6f) << c.weight;
        EXPECT_FLOAT_EQ(start.x, 2.5f);
        EXPECT_EQ(start.angle, 0.5f);
        EXPECT_EQ(start.containerTag, 0);
        EXPECT_EQ(planner.requests[0].moverId, 1);
        EXPECT_TRUE(planner.requests[0].wantsPath);
        EXPECT_FALSE(planner.requests[0].wantsBlockers);
        // The planner's goal index names a record of the batch.
        ASSERT_TRUE(r->HasChosenGoal());
        EXPECT_EQ(r->GetChosenGoal()->x, At(6.5f, 8.5f).x);
        EXPECT_EQ(r->GetChosenSourceTag(), -1);
        EXPECT_EQ(r->GetChosenSourceObject(), 0);
    }
}

TEST_F(RoutePlanTest, AHeldMoverStartsFromItsContainersPortalOrItsSeatGoals) {
    cRouteObject* chair = New(4, seat);
    chair->SetObjectData(kQHDataDirection, 4);
    world.Put(chair, 4.5f, 4.5f);
    world.tiles.clear();
    chair->boneNames[9] = "left,right";
    chair->bones["left"] = {{1.0f, 0.0f, 0.0f}, 0};
    chair->bones["right"] = {{-1.0f, 0.0f, 0.0f}, 0};
    cJBRefPtr<cIQHRoutingSlot> getUp = MakeSlot({.flags = 1, .word1 = 0x20000, .word2 = 9});
    chair->AddRoutingSlotEntry(getUp.Get());
    mover->SetObjectData(kQHDataContainerId, 4);
    mover->SetObjectData(3, 1);

    // A container with portal links: one start, tagged with the container
    // and the mover's slot in it.
    chair->portalLinks = true;
    cIQHRoute* r = PlanTo();
    planner.answers = {{.found = true, .start = 0, .goal = 0, .path = {}}};
    ASSERT_TRUE(r->Plan(mover));
    ASSERT_EQ(planner.requests.back().starts.size(), 1u);
    EXPECT_EQ(planner.requests.back().starts[0].containerTag, (4 << 16) | 2);
    EXPECT_EQ(r->GetChosenSourceObject(), 4);

    // Otherwise the chair's own slot goals, one start each.
    chair->portalLinks = false;
    r = PlanTo();
    planner.answers = {{.found = true, .start = 1, .goal = 0, .path = {}}};
    ASSERT_TRUE(r->Plan(mover));
    const auto& starts = planner.requests.back().starts;
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_FLOAT_EQ(starts[0].x, 4.5f);
    EXPECT_FLOAT_EQ(starts[0].y, 3.5f);
    EXPECT_FLOAT_EQ(starts[1].y, 5.5f);
    EXPECT_EQ(starts[1].containerTag, 0);
    EXPECT_EQ(starts[1].startTag, 1);
    EXPECT_EQ(r->GetChosenSourceTag(), 1);
    EXPECT_EQ(r->GetChosenSourceObject(), 4);
    mover->SetObjectData(kQHDataContainerId, 0);
}

TEST_F(RoutePlanTest, QuietPlansKeepNoPathButTheBlockers) {
    cIQHRoute* r = PlanTo();
    planner.answers = {{.found = true, .start = -1, .goal = 0, .path = {Point(1, 1), Point(1, 3)}}};
    ASSERT_TRUE(r->PlanQuiet(mover, true));
    EXPECT_EQ(r->WaypointCount(), 0);
    EXPECT_EQ(planner.requests[0].flags & 0x1B, 0x1Bu);
    EXPECT_FALSE(planner.requests[0].wantsPath);
    ASSERT_TRUE(r->GetBlockers());
    EXPECT_EQ(r->GetBlockers()->Second(0), 12);
    r->ClearPath();
    EXPECT_EQ(r->GetBlockers(), nullptr);
    // A found path whose goal is -1 is no path.
    planner.answers = {{.found = true, .start = -1, .goal = -1, .path = {}}};
    EXPECT_FALSE(r->Plan(mover));
    EXPECT_EQ(r->GetFailureCode(), 0);
}

TEST_F(RoutePlanTest, FollowingThePathSegmentBySegment) {
    cIQHRoute* r = PlanTo();
    planner.answers = {{.found = true,
                        .start = 0,
                        .goal = 0,
                        .path = {Point(0, 0), Point(0, 1), Coded(0, 2, kQHWaypointConnectorEntry, 5, 9, 2),
                                 Coded(0, 3, kQHWaypointConnectorExit, 5, 9, 3), Point(0, 4)}}};
    ASSERT_TRUE(r->Plan(mover));
    ASSERT_EQ(r->WaypointCount(), 5);
    EXPECT_FLOAT_EQ(r->PathLength(), 4.0f);
    int32_t start = -1, end = -1;
    ASSERT_TRUE(r->NextSegment(&start, &end, true));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    int16_t object = 0, slotIndex = 0;
    ASSERT_TRUE(r->GetCurrentSegmentTarget(&object, &slotIndex));
    EXPECT_EQ(object, 9);
    EXPECT_EQ(slotIndex, 2);
    EXPECT_TRUE(r->IsWaypointKind1Coded(0));
    EXPECT_TRUE(r->IsWaypointFlagA(0));
    EXPECT_FALSE(r->IsWaypointFlagB(0));
    sQHWaypointSummary entry, exit;
    ASSERT_TRUE(r->GetWaypointPair(0, &entry, &exit));
    EXPECT_EQ(entry.kind, kQHWaypointConnectorEntry);
    EXPECT_EQ(exit.kind, kQHWaypointConnectorExit);
    // The planner's x is the lot's y.
    EXPECT_EQ(entry.x, 2 * 65536);
    EXPECT_EQ(entry.y, 0);
    EXPECT_EQ(entry.level, 1);
    EXPECT_EQ(exit.objectId, 9);
    int32_t code = 0, flags = 0;
    ASSERT_TRUE(r->GetCurrentWaypointCode(&code, &flags));
    EXPECT_EQ(code, 5 | (9 << 16));
    EXPECT_EQ(flags, 1 | (2 << 16));
    r->NextWaypoint();
    EXPECT_TRUE(r->IsCurrentWaypointKind2Coded());
    r->NextWaypoint();
    ASSERT_TRUE(r->NextSegment(&start, &end, true));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 4);

    // Half way along the only segment of a path of length 4, 2 is left.
    cIQHRoute* two = PlanTo();
    planner.answers = {{.found = true, .start = 0, .goal = 0, .path = {Point(0, 0), Point(0, 4)}}};
    ASSERT_TRUE(two->Plan(mover));
    ASSERT_TRUE(two->NextSegment(&start, &end, false));
    two->SetSegmentProgress(0.5f);
    EXPECT_FLOAT_EQ(two->RemainingPathLength(), 2.0f);
    EXPECT_TRUE(two->HasWaypointsLeft(0, 1));
    EXPECT_FALSE(two->HasWaypointsLeft(0, 2));
    ASSERT_TRUE(two->GetCurrentSegmentTarget(&object, &slotIndex));
    EXPECT_EQ(object, target->GetObjectId());
    EXPECT_EQ(slotIndex, -1);  // the slot is not one of the target's
}

TEST_F(RoutePlanTest, NextSegmentFromTheStartOfFiveWaypoints) {
    cIQHRoute* r = PlanTo();
    planner.answers = {{.found = true,
                        .start = 0,
                        .goal = 0,
                        .path = {Point(0, 0), Point(0, 1), Coded(0, 2, kQHWaypointConnectorEntry, 1), Point(0, 3),
                                 Point(0, 4)}}};
    ASSERT_TRUE(r->Plan(mover));
    int32_t start = -1, end = -1;
    ASSERT_TRUE(r->NextSegment(&start, &end, true));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    ASSERT_TRUE(r->NextSegment(&start, &end, true));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_FALSE(r->StartsWithKind1Code3());
}
