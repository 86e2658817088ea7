#include "simulator/behaviour/h/QHLocationSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/NullObjectInstance.h"

namespace locationsearchtests {

using Tile = std::pair<int32_t, int32_t>;

class cWorld final : public cIQHLocationSearchWorld {
public:
    float GetLotSizeX() override { return size; }
    float GetLotSizeY() override { return size - 2; }
    bool IsTileValid(int32_t x, int32_t y, int32_t) override {
        visited.push_back({x, y});
        return x >= 0 && y >= 0 && x < size && y < size;
    }
    bool IsTileBlocked(int32_t x, int32_t y, int32_t) override { return blocked.count({x, y}) != 0; }
    void GetObjectsOnTile(int32_t x, int32_t y, int32_t, std::vector<int16_t>& ids) override {
        auto it = occupants.find({x, y});
        if (it != occupants.end())
            ids = it->second;
    }
    bool HasLineOfSightTest() override { return true; }
    bool IsLineBlocked(const cQHLotPosition&, const cQHLotPosition& to) override {
        return hidden.count({static_cast<int32_t>(to.x), static_cast<int32_t>(to.y)}) != 0;
    }
    int32_t GetRoom(int32_t x, int32_t, int32_t) override { return x >= wallAtX ? 2 : 1; }
    bool IsUserPlacementBlocked(int32_t x, int32_t y, int32_t) override { return noUser.count({x, y}) != 0; }
    bool IsRoadOrSidewalkHit(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool CanPlaceObjectAt(cIQHObjectInstance*, const cQHLotPosition& centre, int32_t direction, float) override {
        placements.push_back(direction);
        return !canPlace || canPlace(Tile{static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y)}, direction);
    }
    int32_t GetCatalogItemType(const cQHLotPosition&) override { return 0; }
    bool TileTest15(int32_t, int32_t, int32_t) override { return true; }
    bool IsPlacementOverrideOn() override { return placementOverride; }

    int32_t size = 12;
    int32_t wallAtX = 1000;
    std::set<Tile> blocked;
    std::set<Tile> hidden;
    std::set<Tile> noUser;
    std::map<Tile, std::vector<int16_t>> occupants;
    std::function<bool(Tile, int32_t)> canPlace;
    bool placementOverride = false;
    std::vector<Tile> visited;
    std::vector<int32_t> placements;
};

class cSearcher final : public behaviourtests::cNullObjectInstance {
public:
    int16_t GetObjectData(int32_t index) override { return data[index]; }
    int32_t SetObjectData(int32_t index, int16_t value) override {
        data[index] = value;
        return value;
    }
    int16_t GetObjectId() override { return id; }
    int32_t GetRotationIndex() override { return 5; }
    bool IsDefinitionFlag10() override { return flag10; }
    bool IsData8Mask6() override { return (data[8] & 6) != 0; }
    cIQHObjectManager* GetObjectModule() override { return manager; }
    int16_t data[108] = {};
    int16_t id = 1;
    bool flag10 = false;
    cIQHObjectManager* manager = nullptr;
};

class LocationSearch : public ::testing::Test {
protected:
    void SetUp() override {
        object.manager = &objects;
        objects.Put(1, &object);
        request.useGivenStart = true;
        request.start = {5 * 65536 + 32768, 5 * 65536 + 32768};
    }
    bool Find(int32_t* direction = nullptr) { return QHFindLocation(object, world, request, &found, direction); }
    std::vector<Tile> Offsets(size_t n) const {
        std::vector<Tile> out;
        for (size_t i = 0; i < n && i < world.visited.size(); ++i)
            out.push_back({world.visited[i].first - 5, world.visited[i].second - 5});
        return out;
    }

    cWorld world;
    cSearcher object;
    simfake::cFakeObjectManager objects;
    sQHSearchRequest request;
    cQHLotPosition found;
};

TEST_F(LocationSearch, AFreeStartTileIsTakenAtOnce) {
    int32_t direction = -1;
    request.directionMask = 0;  // no allowed direction: the object keeps its own
    ASSERT_TRUE(Find(&direction));
    EXPECT_FLOAT_EQ(found.x, 5.5f);
    EXPECT_FLOAT_EQ(found.y, 5.5f);
    EXPECT_EQ(found.level, 1);
    EXPECT_EQ(direction, 5);
    EXPECT_EQ(world.visited.size(), 1u);
}

TEST_F(LocationSearch, WalkOrders) {
    world.canPlace = [](Tile, int32_t) { return false; };
    const struct {
        int32_t line;
        int16_t preferred;
        std::vector<Tile> offsets;
    } cases[] = {
        {-1, -1, {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {-1, -2}, {0, -2}}},
        {-1, 6, {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {-1, -2}}},
        {-1, 2, {{0, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}},
        {-1, 7, {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-2, -2}, {-1, -2}}},
        {-1, 9, {{0, 0}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-2, 2}}},
        {2, -1, {{0, 0}, {0, 1}, {0, -1}, {0, 2}, {0, -2}, {0, 3}}},
        {3, -1, {{0, 0}, {1, 1}, {-1, -1}, {2, 2}, {-2, -2}}},
    };
    for (const auto& c : cases) {
        world.visited.clear();
        request.lineDirection = c.line;
        request.preferredDirection = c.preferred;
        EXPECT_FALSE(Find());
        EXPECT_EQ(Offsets(c.offsets.size()), c.offsets) << c.line << " " << c.preferred;
    }
    // A ring is visited whole before the next one.
    request.lineDirection = -1;
    request.preferredDirection = -1;
    world.visited.clear();
    Find();
    std::set<Tile> ring2(world.visited.begin() + 9, world.visited.begin() + 25);
    for (const Tile& t : ring2)
        EXPECT_EQ(std::max(std::abs(t.first - 5), std::abs(t.second - 5)), 2);
    EXPECT_EQ(ring2.size(), 16u);
}

TEST_F(LocationSearch, CandidateTests) {
    cSearcher carried;
    carried.data[8] = 2;  // held objects do not occupy a tile
    objects.Put(3, &carried);
    cSearcher other;
    objects.Put(4, &other);
    const struct {
        const char* what;
        std::function<void(cWorld&, sQHSearchRequest&)> set;
        Tile expected;
    } cases[] = {
        {"blocked start", [](cWorld& w, sQHSearchRequest&) { w.blocked = {{5, 5}}; }, {5, 4}},
        {"another object", [](cWorld& w, sQHSearchRequest&) { w.occupants[{5, 5}] = {4}; }, {5, 4}},
        {"the searcher itself", [](cWorld& w, sQHSearchRequest&) { w.occupants[{5, 5}] = {1}; }, {5, 5}},
        {"a held object", [](cWorld& w, sQHSearchRequest&) { w.occupants[{5, 5}] = {3}; }, {5, 5}},
        {"occupied allowed",
         [](cWorld& w, sQHSearchRequest& r) {
             w.occupants[{5, 5}] = {4};
             r.avoidOccupied = false;
         },
         {5, 5}},
        {"out of sight",
         [](cWorld& w, sQHSearchRequest& r) {
             w.hidden = {{5, 5}, {5, 4}};
             r.lineOfSight = true;
         },
         {6, 4}},
        {"another room",
         [](cWorld& w, sQHSearchRequest&) {
             w.wallAtX = 6;
             w.blocked = {{5, 5}, {5, 4}};
         },
         {5, 6}},
        {"another room allowed",
         [](cWorld& w, sQHSearchRequest& r) {
             w.wallAtX = 6;
             w.blocked = {{5, 5}, {5, 4}};
             r.sameRoom = false;
         },
         {6, 4}},
        {"user placement",
         [](cWorld& w, sQHSearchRequest& r) {
             w.noUser = {{5, 5}};
             r.userPlacement = true;
         },
         {5, 4}},
        {"user placement overridden",
         [](cWorld& w, sQHSearchRequest& r) {
             w.noUser = {{5, 5}};
             w.placementOverride = true;
             r.userPlacement = true;
         },
         {5, 5}},
        {"placement refused",
         [](cWorld& w, sQHSearchRequest&) { w.canPlace = [](Tile t, int32_t) { return t != Tile{5, 5}; }; },
         {5, 4}},
        {"start off the lot", [](cWorld&, sQHSearchRequest& r) { r.start = {-40 * 65536, 90 * 65536}; }, {1, 10}},
        {"no given start", [](cWorld&, sQHSearchRequest& r) { r.useGivenStart = false; }, {1, 1}},
    };
    for (const auto& c : cases) {
        world = cWorld();
        request = sQHSearchRequest();
        SetUp();
        c.set(world, request);
        ASSERT_TRUE(Find()) << c.what;
        EXPECT_EQ((Tile{static_cast<int32_t>(found.x), static_cast<int32_t>(found.y)}), c.expected) << c.what;
    }
}

TEST_F(LocationSearch, Directions) {
    const struct {
        uint8_t mask;
        int16_t base;
        int16_t diagonalLimit;
        bool flag10;
        int32_t direction;  // -1: no tile
    } cases[] = {
        {0xFF, 0, 0, false, 0},
        {1u << 6, 0, 0, false, 2},   // f = 2 is allowed by bit (8 - 2) mod 8
        {1u << 6, 1, 0, false, 3},   // the base turns it onto a diagonal
        {1u << 6, 1, 2, false, -1},  // diagonals need data word 23 at most 1
        {1u << 6, 1, 0, true, -1},   // and not the definition flag
        {1u << 6, 7, 0, false, 1},
        {1u << 6, -3, 0, false, 7},
    };
    for (const auto& c : cases) {
        request.directionMask = c.mask;
        request.rotationBase = c.base;
        object.data[23] = c.diagonalLimit;
        object.flag10 = c.flag10;
        int32_t direction = -9;
        EXPECT_EQ(Find(&direction), c.direction >= 0) << int(c.mask) << " " << c.base;
        EXPECT_EQ(direction, c.direction >= 0 ? c.direction : -9);
    }
    // The world decides among the allowed directions.
    request.directionMask = 0xFF;
    request.rotationBase = 0;
    world.canPlace = [](Tile, int32_t direction) { return direction == 6; };
    int32_t direction = -1;
    ASSERT_TRUE(Find(&direction));
    EXPECT_EQ(direction, 6);
}

TEST_F(LocationSearch, LevelGroundKeepsTheBitClearedOnlyOnSuccess) {
    object.data[42] = 0x0103;
    request.levelGround = true;
    ASSERT_TRUE(Find());
    EXPECT_EQ(object.data[42], 0x0003);
    object.data[42] = 0x0103;
    world.canPlace = [](Tile, int32_t) { return false; };
    EXPECT_FALSE(Find());
    EXPECT_EQ(object.data[42], 0x0103);
    // Without level ground the word is never touched.
    request.levelGround = false;
    world.canPlace = nullptr;
    ASSERT_TRUE(Find());
    EXPECT_EQ(object.data[42], 0x0103);
}

TEST_F(LocationSearch, APreferredDirectionMovesTheStartUntilItPointsThatWay) {
    request.start = {5 * 65536 + 32768, 5 * 65536 + 60000};  // above the tile's centre
    request.preferredDirection = 6;  // the centre lies towards -y: kept
    ASSERT_TRUE(Find());
    EXPECT_EQ((Tile{static_cast<int32_t>(found.x), static_cast<int32_t>(found.y)}), (Tile{5, 5}));
    request.preferredDirection = 2;  // never towards +y: the start moves to the edge
    ASSERT_TRUE(Find());
    EXPECT_EQ((Tile{static_cast<int32_t>(found.x), static_cast<int32_t>(found.y)}), (Tile{5, 1}));
    // Another accepted tile is final.
    world.canPlace = [](Tile t, int32_t) { return t != Tile{5, 5}; };
    ASSERT_TRUE(Find());
    EXPECT_EQ((Tile{static_cast<int32_t>(found.x), static_cast<int32_t>(found.y)}), (Tile{5, 6}));
}

TEST_F(LocationSearch, ALotWithoutTilesFindsNothing) {
    world.size = 0;
    found = {7, 7, 7};
    EXPECT_FALSE(Find());
    EXPECT_FLOAT_EQ(found.x, 7);
    EXPECT_TRUE(world.visited.empty());
}

}  // namespace locationsearchtests
