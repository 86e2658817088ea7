#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "framework/kernel/h/JBMessage.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/routes/h/QHRouteFacing.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/routes/h/QHRoutingPayloads.h"
#include "simulator/routes/h/QHRoutingWorldService.h"
#include "simulator/tests/GridRoutingLot.h"
#include "simulator/tests/NullRoutingWorld.h"
#include "simulator/tests/RecordingPlanner.h"

namespace routingworldtests {

using namespace routetests;

constexpr float kTwoPi = 6.2831855f;
constexpr float kM = 0.12499f;

// A payload answering one interface id with the data the routing world reads.
class cPayload final : public cIQHWallSegmentPayload, public cIQHObjectPlacePayload {
public:
    explicit cPayload(uint32_t iid) : mIid(iid) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != mIid)
            return false;
        if (iid == kJBIID_cIQHWallAddedPayload || iid == kJBIID_cIQHWallRemovedPayload)
            *out = static_cast<cIQHWallSegmentPayload*>(this);
        else
            *out = static_cast<cIQHObjectPlacePayload*>(this);
        ++refs;
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    cLotSegment GetSegment() override { return segment; }
    int16_t GetObjectId() override { return objectId; }
    cLotPosition GetLocation() override { return location; }
    sQHLotRect GetRect() override { return rect; }

    cIJBUnknown* Unknown() { return static_cast<cIQHWallSegmentPayload*>(this); }

    uint32_t refs = 1;
    cLotSegment segment;
    int16_t objectId = 0;
    cLotPosition location;
    sQHLotRect rect;

private:
    uint32_t mIid;
};

class RoutingWorld : public ::testing::Test {
protected:
    void SetUp() override { world = QHCreateRoutingWorld(&planner, &lot); }
    void TearDown() override {
        world->Shutdown();
        world->Release();
        EXPECT_EQ(planner.refs, 1u);
        EXPECT_EQ(lot.refs, 1u);
    }
    void Send(uint32_t type, cIJBUnknown* payload = nullptr) {
        cIJBMessage* message = JBNewMessage(type);
        ASSERT_NE(message, nullptr);
        if (payload)
            message->SetInterface(payload);
        world->DoMessage(message);
        message->Release();
    }
    void Load() { Send(kQHMsgLotLoaded); }
    std::set<uint32_t> Ids(int32_t layer) const {
        std::set<uint32_t> ids;
        for (const auto& o : planner.Obstacles(layer))
            ids.insert(o.id);
        return ids;
    }

    cGridRoutingLot lot;
    cRecordingPlanner planner;
    cIQHRoutingWorld* world = nullptr;
};

// ---- The tile price.

TEST_F(RoutingWorld, TileCostPricesFloorsAndBlocksSteepOrWalledGround) {
    static const struct {
        const char* name;
        void (*setup)(cGridRoutingLot&);
        int32_t level;
        int32_t code;
        float cost;
    } kCases[] = {
        {"floor cost clamped", [](cGridRoutingLot& l) { l.floorCosts[{2, 2, 0}] = 20.0f; }, 0, 0, 10.0f},
        {"no floor item", [](cGridRoutingLot&) {}, 0, 0, 2.0f},
        {"steepness 0.75", [](cGridRoutingLot& l) { l.heights[{3, 2}] = 0.75f; }, 0, 0, 5.0f},
        {"steepness 1.0", [](cGridRoutingLot& l) { l.heights[{3, 3}] = 1.0f; }, 0, 13, FLT_MAX},
        {"walled sides", [](cGridRoutingLot& l) { l.blockedSides.insert({2, 2, 0}); }, 0, 13, FLT_MAX},
        {"unwalkable and steep",
         [](cGridRoutingLot& l) {
             l.unwalkable.insert({2, 2, 0});
             l.heights[{2, 3}] = 1.0f;
         },
         0, 13, FLT_MAX},
        {"unwalkable and gentle",
         [](cGridRoutingLot& l) {
             l.unwalkable.insert({2, 2, 0});
             l.heights[{2, 3}] = 0.75f;
         },
         0, 7, FLT_MAX},
        {"upper level",
         [](cGridRoutingLot& l) {
             l.floorCosts[{2, 2, 1}] = 3.0f;
             l.blockedSides.insert({2, 2, 1});
             l.heights[{3, 3}] = 5.0f;
         },
         1, 0, 3.0f},
    };
    for (const auto& c : kCases) {
        cGridRoutingLot fresh;
        fresh.highLevel = 1;
        c.setup(fresh);
        cIQHRoutingWorld* w = QHCreateRoutingWorld(&planner, &fresh);
        int32_t code = -1;
        float cost = 0.0f;
        w->TileCost({2, 2, c.level}, &code, &cost);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_FLOAT_EQ(cost, c.cost) << c.name;
        w->Shutdown();
        w->Release();
    }
}

// ---- Readiness.

TEST_F(RoutingWorld, NothingReachesThePlannerBeforeTheLotIsLoaded) {
    const int16_t mover = 4;
    EXPECT_FALSE(world->IsReady());
    EXPECT_FALSE(world->PlanRoute(&mover, {sQHRouteStartRecord{}}, {}, {sQHRouteGoalRecord{}}, nullptr, nullptr,
                                  nullptr, 0, nullptr));
    EXPECT_FALSE(world->AddRampedObstacle(3, 0, 0, 1, 1, 0, 1.0f, 0, nullptr, nullptr, 0));
    EXPECT_FALSE(world->AddObstacle103(3, 0, 0, 1, 1, 0, 1.0f, 0));
    EXPECT_EQ(world->AddPortal(3, 0, 0, {}, 1, 1, {}, 1.0f, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(world->AddLink(3, {}, {}, 1.0f, 0, 0, nullptr));
    world->AddPendingObject(3);
    EXPECT_FALSE(world->IsObjectPending(3));
    EXPECT_FALSE(world->Update());
    EXPECT_TRUE(planner.calls.empty());

    Load();
    EXPECT_TRUE(world->IsReady());
    Send(kQHMsgLotClosing);
    EXPECT_FALSE(world->IsReady());
    Load();
    Send(kQHMsgLotUnloaded);
    EXPECT_FALSE(world->IsReady());
    EXPECT_EQ(planner.calls.back(), "Clear");
}

TEST_F(RoutingWorld, ALotTooLargeForTheObstacleIdsIsRefused) {
    for (auto grow : {+[](cGridRoutingLot& l) { l.maxY = 64; }, +[](cGridRoutingLot& l) { l.maxX = 1023; },
                      +[](cGridRoutingLot& l) { l.highLevel = 64; }}) {
        cGridRoutingLot big;
        grow(big);
        cIQHRoutingWorld* w = QHCreateRoutingWorld(&planner, &big);
        cIJBMessage* message = JBNewMessage(kQHMsgLotLoaded);
        w->DoMessage(message);
        message->Release();
        EXPECT_FALSE(w->IsReady());
        w->Shutdown();
        w->Release();
    }
    EXPECT_TRUE(planner.Calls("Init").empty());
}

// ---- Requests.

TEST_F(RoutingWorld, PlanRouteTurnsStartAnglesAndRefreshesNothingWithoutObjects) {
    lot.maxX = lot.maxY = 1;
    Load();
    planner.answers.push_back({true, 1, 2});
    std::vector<sQHRouteStartRecord> starts(3);
    starts[0].angle = 0.5f;
    starts[1].angle = 7.0f;
    starts[2].angle = -999.0f;
    const int16_t mover = 12;
    int32_t chosenStart = -1;
    int32_t chosenGoal = -1;
    EXPECT_TRUE(world->PlanRoute(&mover, starts, {}, {sQHRouteGoalRecord{}}, nullptr, &chosenStart, &chosenGoal, 0x1B,
                                 nullptr));
    EXPECT_EQ(chosenStart, 1);
    EXPECT_EQ(chosenGoal, 2);
    ASSERT_EQ(planner.findPaths.size(), 1u);
    const auto& call = planner.findPaths[0];
    EXPECT_EQ(call.walker, &mover);
    EXPECT_NE(call.style, nullptr);
    EXPECT_EQ(call.flags, 0x1Bu);
    EXPECT_FLOAT_EQ(call.starts[0].angle, kTwoPi - 0.5f);
    EXPECT_FLOAT_EQ(call.starts[1].angle, kTwoPi - 7.0f + kTwoPi);
    EXPECT_EQ(call.starts[2].angle, -999.0f);
    EXPECT_FALSE(world->PlanRoute(&mover, starts, {}, {sQHRouteGoalRecord{}}, nullptr, nullptr, nullptr, 0, nullptr));
}

TEST_F(RoutingWorld, LinksReachThePlannerTransposedWithNamedSlotNodesAndTurnedFacings) {
    Load();
    sQHRouteLinkEnd a;
    a.objectId = 7;
    a.y = 1.5f;
    a.x = 2.5f;
    a.facing = 0.5f;
    a.namedSlot = 3;
    a.descriptor.values[1] = 7;
    sQHRouteLinkEnd b = a;
    b.namedSlot = 0;
    b.facing = -999.0f;
    EXPECT_TRUE(world->AddLink(7, a, b, 1.25f, 1, 1, nullptr));
    ASSERT_EQ(planner.connectors.size(), 1u);
    const sQHRouteConnectorRecord& c = planner.connectors[0];
    EXPECT_EQ(c.a.objectId, (7 << 16) | 3);
    EXPECT_EQ(c.b.objectId, 0);
    EXPECT_FLOAT_EQ(c.a.x, 1.5f);
    EXPECT_FLOAT_EQ(c.a.y, 2.5f);
    EXPECT_FLOAT_EQ(c.a.facing, kTwoPi - 0.5f);
    EXPECT_EQ(c.b.facing, -999.0f);
    EXPECT_EQ(c.a.tag.values[1], 7);
    EXPECT_EQ(c.oneWay, 1);
    EXPECT_EQ(c.options, 1);

    EXPECT_FALSE(world->AddPortalCrossingBox(0, 0, 0, 1, 1, 0, 1.0f, 0));
    EXPECT_FALSE(world->AddPortalCrossingBox(5, 2, 0, 1, 1, 0, 1.0f, 0));
    EXPECT_TRUE(world->AddPortalFootprintBox(5, 0, 0, 1, 1, 0, 17.0f, 1));
    EXPECT_EQ(planner.Calls("AddGateDoor").size(), 1u);
}

// ---- Timing.

uint32_t gNow = 0;
uint32_t Now() { return gNow; }

TEST_F(RoutingWorld, StopTimerAddsOnlyTheRunningSectionButEndsItAnyway) {
    QHSetRoutingWorldClock(world, &Now);
    gNow = 1000;
    world->StartTimer(1);
    gNow = 1500;
    world->StopTimer(2);
    world->StopTimer(1);
    EXPECT_FALSE(world->HasTimingToReport());
    world->StartTimer(3);
    gNow = 3000;
    world->StopTimer(3);
    EXPECT_TRUE(world->HasTimingToReport());
    world->SetTimingOn(0);
    EXPECT_FALSE(world->HasTimingToReport());
}

// ---- The facing quantiser.

TEST(RouteFacing, EighthTurnsIgnoreDifferencesUpToFortyDegrees) {
    constexpr float kDeg = 3.1415927f / 180.0f;
    static const struct {
        float degrees;
        int32_t turns;
    } kCases[] = {{39.0f, 0}, {41.0f, 1}, {90.0f, 2}, {-90.0f, -2}, {350.0f, 0}, {180.0f, 4}};
    for (const auto& c : kCases)
        EXPECT_EQ(QHEighthTurnsBetween(0.0f, c.degrees * kDeg), c.turns) << c.degrees;
}

TEST(RouteFacing, AnglesSnapToEighthTurnsOnlyForAMoverWithAFacing) {
    cQHRouteFacingQuantiser q;
    q.Prepare(nullptr);
    EXPECT_FALSE(q.SnapEnabled());
    EXPECT_FLOAT_EQ(q.SnapFacing(0.4f, 1), 0.4f);
    EXPECT_FLOAT_EQ(q.DecayBase(), 0.35f);
    q.SetFacing(5, 0.0f);
    EXPECT_TRUE(q.SnapEnabled());
    EXPECT_FLOAT_EQ(q.SnapFacing(0.4f, 1), 0.7853982f);
    EXPECT_FLOAT_EQ(q.SnapFacing(0.39f, 1), 0.0f);
    // Relative to the facing: a turn of about 57 degrees is one eighth.
    EXPECT_FLOAT_EQ(q.SnapFacing(1.0f, 0), 0.7853982f);
}

// ---- Ids, walls and posts.

TEST_F(RoutingWorld, TileAndPointIdsCountFromTheLotOrigin) {
    lot.tilePoints[{3, 5, 0}] = {{3.5f, 5.5f, 0}};
    Load();
    EXPECT_TRUE(planner.HasObstacles(kQHLayerTiles, 5123));
    const auto points = planner.Obstacles(kQHLayerFootprints, 5740003);
    ASSERT_EQ(points.size(), 2u);
    // A small square on the sixteenth grid with a blocking margin.
    EXPECT_EQ(points[0].cls, 13);
    EXPECT_EQ(points[1].cls, 12);
    EXPECT_NEAR(points[0].x0, 5.46f, 1e-4);
    EXPECT_NEAR(points[0].y1, 3.54f, 1e-4);
    EXPECT_NEAR(points[1].x0, 5.46f - kM, 1e-4);
}

TEST_F(RoutingWorld, PostsStandAtWallEndsAndOuterCorners) {
    static const struct {
        const char* name;
        std::vector<cTileEdge> walls;
        std::set<uint32_t> posts;  // x + 1024 y of the corners
    } kCases[] = {
        {"free wall", {{2, 2, 0, 1}}, {2 + 2048, 3 + 2048}},
        {"right angle", {{2, 2, 0, 1}, {2, 2, 0, 2}}, {2 + 2048, 3 + 2048, 2 + 3072}},
        {"straight join", {{2, 2, 0, 1}, {3, 2, 0, 1}}, {2 + 2048, 4 + 2048}},
    };
    for (const auto& c : kCases) {
        cGridRoutingLot fresh;
        fresh.walls = c.walls;
        cRecordingPlanner p;
        cIQHRoutingWorld* w = QHCreateRoutingWorld(&p, &fresh);
        cIJBMessage* message = JBNewMessage(kQHMsgLotLoaded);
        w->DoMessage(message);
        message->Release();
        std::set<uint32_t> posts;
        for (const auto& o : p.Obstacles(kQHLayerPosts)) {
            posts.insert(o.id);
            EXPECT_FLOAT_EQ(o.cost, 12.0f);
            EXPECT_NEAR(o.x1 - o.x0, 0.6f, 1e-5);
        }
        EXPECT_EQ(posts, c.posts) << c.name;
        w->Shutdown();
        w->Release();
    }
}

TEST_F(RoutingWorld, ADiagonalWallIsSixteenSquaresUnderOneIdRemovedTogether) {
    lot.walls = {{2, 2, 0, 32}};
    Load();
    const uint32_t id = 6 * (2 * 1024 + 2) + 5;
    const auto squares = planner.Obstacles(kQHLayerWalls, id);
    ASSERT_EQ(squares.size(), 32u);
    EXPECT_EQ(Ids(kQHLayerWalls), std::set<uint32_t>{id});
    // The last square ends at the far corner, rising in y with x.
    EXPECT_NEAR(squares[30].x0, 2.9375f, 1e-5);
    EXPECT_NEAR(squares[30].y1, 3.0f, 1e-5);
    EXPECT_EQ(squares[30].cls, 13);
    EXPECT_EQ(squares[31].cls, 12);

    // A removal notice for a wall that still stands changes nothing.
    cPayload removed(kJBIID_cIQHWallRemovedPayload);
    removed.segment = {{2.0f, 2.0f, 0}, {3.0f, 3.0f, 0}};
    Send(kQHMsgWallChangedB, removed.Unknown());
    EXPECT_TRUE(world->HasObstacle102(id));
    lot.walls.clear();
    Send(kQHMsgWallChangedB, removed.Unknown());
    EXPECT_FALSE(world->HasObstacle102(id));
    EXPECT_TRUE(planner.Obstacles(kQHLayerPosts).empty());

    cPayload added(kJBIID_cIQHWallAddedPayload);
    added.segment = {{4.0f, 1.0f, 0}, {5.0f, 1.0f, 0}};
    lot.walls = {{4, 1, 0, 1}};
    Send(kQHMsgWallChangedA, added.Unknown());
    const auto bar = planner.Obstacles(kQHLayerWalls, 6 * (1024 + 4));
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_NEAR(bar[0].x0, 0.925f, 1e-5);
    EXPECT_NEAR(bar[0].y1, 5.0f, 1e-5);
}

// ---- Floors.

struct sRect {
    float lowY, lowX, highY, highX, cost;
    int32_t cls;
};

void ExpectRects(const std::vector<cRecordingPlanner::sObstacle>& got, const std::vector<sRect>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x0, want[i].lowY, 1e-5) << i;
        EXPECT_NEAR(got[i].y0, want[i].lowX, 1e-5) << i;
        EXPECT_NEAR(got[i].x1, want[i].highY, 1e-5) << i;
        EXPECT_NEAR(got[i].y1, want[i].highX, 1e-5) << i;
        EXPECT_FLOAT_EQ(got[i].cost, want[i].cost) << i;
        EXPECT_EQ(got[i].cls, want[i].cls) << i;
    }
}

TEST_F(RoutingWorld, ALowYQuarterIsAStaircaseWithRimsWhereItsNeighbourQuartersAreMissing) {
    lot.maxX = lot.maxY = 0;
    for (uint8_t q : {1, 2, 4})
        lot.noFloorQuarters.insert({{0, 0, 0}, q});
    Load();
    const std::vector<sRect> want = {
        {0, 0, 0.125f, 1, 2, 0},           {0, 0, 0.125f, kM, 1, 2},
        {0, 1 - kM, 0.125f, 1, 1, 2},      {0.125f, 0.125f, 0.25f, 0.875f, 2, 0},
        {0.125f, 0.125f, 0.25f, 0.125f + kM, 1, 2}, {0.125f, 0.875f - kM, 0.25f, 0.875f, 1, 2},
        {0.25f, 0.25f, 0.375f, 0.75f, 2, 0},  {0.25f, 0.25f, 0.375f, 0.25f + kM, 1, 2},
        {0.25f, 0.75f - kM, 0.375f, 0.75f, 1, 2}, {0.375f, 0.375f, 0.5f, 0.625f, 2, 0},
        {0.375f, 0.375f, 0.5f, 0.375f + kM, 1, 2}, {0.5f - kM, 0.375f, 0.5f, 0.625f, 1, 2},
        {0.375f, 0.625f - kM, 0.5f, 0.625f, 1, 2},
    };
    ExpectRects(planner.Obstacles(kQHLayerTiles, 0), want);
}

TEST_F(RoutingWorld, QuartersInTwoRoomsAreTwoGroups) {
    lot.maxX = lot.maxY = 0;
    lot.quarterRooms[{{0, 0, 0}, 4}] = 2;
    lot.quarterRooms[{{0, 0, 0}, 8}] = 2;
    Load();
    int32_t strips = 0;
    for (const auto& o : planner.Obstacles(kQHLayerTiles, 0))
        strips += o.cls == 0 ? 1 : 0;
    EXPECT_EQ(strips, 16);
}

TEST_F(RoutingWorld, NeighbourFlagsFollowTheSideQueriesAndOnlyFreeTilesAskThem) {
    lot.maxX = lot.maxY = 0;
    lot.failedMoves.insert({{0, 0, 0}, 2});  // the move to (x, y - 1)
    Load();
    ExpectRects(planner.Obstacles(kQHLayerTiles, 0), {{0, 0, 1, 1, 2, 0}, {0, 0, kM, 1, 1, 2}});
    // The corners beside the failed side are not asked.
    for (const auto& q : lot.moveQueries)
        EXPECT_TRUE(std::get<2>(q) != 6 && std::get<2>(q) != 3) << std::get<2>(q);
    EXPECT_EQ(lot.moveQueries.size(), 6u);

    cGridRoutingLot blocked;
    blocked.maxX = blocked.maxY = 0;
    blocked.unwalkable.insert({0, 0, 0});
    cRecordingPlanner p;
    cIQHRoutingWorld* w = QHCreateRoutingWorld(&p, &blocked);
    cIJBMessage* message = JBNewMessage(kQHMsgLotLoaded);
    w->DoMessage(message);
    message->Release();
    EXPECT_TRUE(blocked.moveQueries.empty());
    ExpectRects(p.Obstacles(kQHLayerTiles, 0), {{0, 0, 1, 1, FLT_MAX, 7}, {-kM, -kM, 1 + kM, 1 + kM, 1, 6}});
    w->Shutdown();
    w->Release();
}

// A world that answers the floor pass a row at a time gets the same map as
// one asked tile by tile: every price, rim, quarter group and point.
TEST(RoutingWorldBulk, RowAnswersBuildTheSameMapAsTileQuestions) {
    auto makeLot = [](cGridRoutingLot& lot) {
        lot.minX = 2;
        lot.maxX = 6;
        lot.minY = 1;
        lot.maxY = 4;
        lot.highLevel = 1;
        lot.floorCosts[{3, 2, 0}] = 20.0f;
        lot.floorCosts[{4, 3, 1}] = 0.1f;
        lot.blockedSides.insert({5, 2, 0});
        lot.unwalkable.insert({6, 3, 0});
        lot.heights[{6, 1}] = 0.75f;  // a slope on the tiles around (6, 1)
        lot.heights[{3, 4}] = 1.5f;   // too steep around (3, 4)
        lot.noFloorQuarters.insert({{4, 1, 0}, 2});
        lot.quarterRooms[{{5, 4, 1}, 4}] = 3;
        lot.quarterRooms[{{5, 4, 1}, 8}] = 3;
        lot.failedMoves.insert({{3, 3, 0}, 2});
        lot.failedMoves.insert({{4, 3, 0}, 6});
        lot.failedMoves.insert({{2, 1, 1}, 9});
        lot.walls.push_back({2, 2, 0, 1});
        lot.tilePoints[{6, 4, 1}] = {{6.5f, 4.5f, 1}};
        lot.IndexCorners();
    };
    auto build = [](cGridRoutingLot& lot) {
        cRecordingPlanner planner;
        cIQHRoutingWorld* world = QHCreateRoutingWorld(&planner, &lot);
        cIJBMessage* message = JBNewMessage(kQHMsgLotLoaded);
        world->DoMessage(message);
        message->Release();
        std::vector<cRecordingPlanner::sObstacle> map = planner.obstacles;
        world->Shutdown();
        world->Release();
        return map;
    };
    cGridRoutingLot asked;
    makeLot(asked);
    cGridRoutingLot bulk;
    makeLot(bulk);
    bulk.IndexTiles();
    const auto want = build(asked);
    const auto got = build(bulk);
    EXPECT_FALSE(asked.moveQueries.empty());
    EXPECT_TRUE(bulk.moveQueries.empty());  // no tile was asked one by one
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].cls, want[i].cls);
        EXPECT_EQ(got[i].level, want[i].level);
        EXPECT_EQ(got[i].cost, want[i].cost);
        EXPECT_EQ(got[i].x0, want[i].x0);
        EXPECT_EQ(got[i].y0, want[i].y0);
        EXPECT_EQ(got[i].x1, want[i].x1);
        EXPECT_EQ(got[i].y1, want[i].y1);
    }
    // The lot has what the comparison is meant to cover.
    std::set<int32_t> classes;
    for (const auto& o : want)
        classes.insert(o.cls);
    std::string seen;
    for (int32_t c : classes)
        seen += std::to_string(c) + " ";
    EXPECT_TRUE(classes.count(13) && classes.count(7) && classes.count(2)) << seen;  // blocked, unwalkable, rims
}

TEST_F(RoutingWorld, UpdateRebuildsDirtyLevelsAndCommits) {
    lot.maxX = lot.maxY = 1;
    Load();
    const size_t tiles = planner.Obstacles(kQHLayerTiles).size();
    lot.floorCosts[{1, 1, 0}] = 4.0f;
    EXPECT_TRUE(world->Update());
    EXPECT_EQ(planner.Obstacles(kQHLayerTiles, 1025).at(0).cost, 2.0f);
    Send(kQHMsgRebuildAllA);
    Send(kQHMsgRoutingUpdate);
    EXPECT_EQ(planner.Obstacles(kQHLayerTiles).size(), tiles);
    EXPECT_EQ(planner.Obstacles(kQHLayerTiles, 1025).at(0).cost, 4.0f);
    EXPECT_EQ(planner.calls.back(), "Precompute");
}

// ---- Quarter blocks and footprints.

TEST_F(RoutingWorld, OccupiedQuartersAndFootprintsFollowTheirMessages) {
    lot.highLevel = 1;
    lot.occupied.insert({2.25f, 3.75f, 0});
    lot.objects.push_back({9, 0, {2.0f, 3.0f, 3.0f, 4.0f}});
    Load();
    const auto quarter = planner.Obstacles(kQHLayerQuarters, 3074);
    ExpectRects(quarter, {{3.5f, 2.0f, 4.0f, 2.5f, FLT_MAX, 7}, {3.5f - kM, 2.0f - kM, 4.0f + kM, 2.5f + kM, FLT_MAX, 6}});

    lot.footprints[9] = {0.0f, 0.0f, 2.0f, 1.0f};
    cPayload footprint(kJBIID_cIQHFootprintPayload);
    footprint.objectId = 9;
    footprint.location = {2.0f, 3.0f, 0};
    Send(kQHMsgFootprintAdded, footprint.Unknown());
    ExpectRects(planner.Obstacles(kQHLayerFootprints, 3074),
                {{3.0f, 2.0f, 4.0f, 4.0f, FLT_MAX, 13}, {3.0f - kM, 2.0f - kM, 4.0f + kM, 4.0f + kM, FLT_MAX, 12}});
    // A payload that does not answer the expected interface changes nothing.
    cPayload wrong(kJBIID_cIQHObjectAreaPayload);
    Send(kQHMsgFootprintRemoved, wrong.Unknown());
    EXPECT_TRUE(world->HasObstacle105(3074));
    Send(kQHMsgFootprintRemoved, footprint.Unknown());
    EXPECT_FALSE(world->HasObstacle105(3074));
}

// ---- The behaviour machine's footprint side.

TEST_F(RoutingWorld, TheBehaviourMachinesRectanglesAreRampedObstaclesAndPendingChanges) {
    Load();
    cIQHRoutingWorldChanges* changes = QHRoutingWorldChangesOf(world);
    ASSERT_NE(changes, nullptr);
    changes->BeginChange(5);
    changes->BeginChange(5);
    EXPECT_TRUE(world->IsObjectPending(5));
    changes->EndChange(5);
    EXPECT_FALSE(world->IsObjectPending(5));
    changes->AddRectangle(5, 1.0f, 2.0f, 3.0f, 4.0f, 0, 2.0f, 3, nullptr, nullptr, 1);
    ExpectRects(planner.Obstacles(kQHLayerRamped, 5),
                {{2, 1, 4, 3, 2.0f, 3}, {2 - kM, 1 - kM, 4 + kM, 3 + kM, FLT_MAX, 2}});
    EXPECT_TRUE(changes->RemoveObject(5));
    EXPECT_FALSE(world->HasObstacle101(5));
    changes->AddRectangle(6, 1.0f, 2.0f, 3.0f, 4.0f, 0, 2.0f, 11, nullptr, nullptr, 0);
    EXPECT_EQ(planner.Obstacles(kQHLayerRamped, 6).at(1).cls, 10);
    EXPECT_FALSE(world->AddRampedObstacle(7, 3.0f, 0, 2.0f, 1.0f, 0, 1.0f, 0, nullptr, nullptr, 0));
}

TEST(RoutingWorldStandIns, TheNullWorldIsNeverReady) {
    cNullRoutingWorld world;
    EXPECT_FALSE(world.IsReady());
    EXPECT_EQ(QHRoutingWorldChangesOf(&world), nullptr);
}

}  // namespace routingworldtests
