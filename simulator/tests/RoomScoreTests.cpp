#include "simulator/people/h/QHRoomScores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeRoomScoreWorld.h"
#include "simulator/tests/FakeTextLists.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"

namespace roomscoretests {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kRoom1 = kQHIndoorRoomKeyBase + 1;
constexpr int32_t kRoom2 = kQHIndoorRoomKeyBase + 2;
constexpr int32_t kRoom3 = kQHIndoorRoomKeyBase + 3;
// Covering products: a floor worth its full part per tile, a wall worth its
// full part per side, and a poor floor with a heavy penalty.
constexpr uint32_t kGoodFloor = 1;
constexpr uint32_t kGoodWall = 2;
constexpr uint32_t kBadFloor = 3;

// An object or person as the scores see it.
class cThing final : public behaviourtests::cNullObjectInstance {
public:
    bool IsInWorld() override { return placed; }
    uint8_t IsHighlighted() override { return present ? 1 : 0; }
    int32_t GetObjectKind() override { return kind; }
    int16_t GetRoom() override { return room; }
    int16_t GetObjectId() override { return id; }
    void GetLocationVector(float* px, float* py, int32_t* level) override {
        *px = x;
        *py = y;
        *level = 0;
    }
    int16_t GetObjectData(int32_t index) override {
        auto it = data.find(index);
        return it == data.end() ? static_cast<int16_t>(0) : it->second;
    }
    int32_t GetDefinitionField18() override { return worth; }

    int16_t id = 0;
    bool placed = true;
    bool present = true;
    int32_t kind = 0;
    int16_t room = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::map<int32_t, int16_t> data;
    int32_t worth = 0;
};

class RoomScores : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        host.Start();
        messages.Start(host.frameWork, {});
        auto* texts = new simfake::cFakeTextLists;
        ASSERT_TRUE(host.frameWork->RegisterService(texts));
        // Objects worth 100 fill a room of any size.
        texts->Put(700, 1, "(0;100)(100;100)");
        items.products[kGoodFloor] = {23, 1.0f, 0.0f};
        items.products[kGoodWall] = {7, 2.0f, 0.0f};
        items.products[kBadFloor] = {10, 2.0f, 150.0f};
        sQHVMComponents c;
        c.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        c.roomScoreWorld = [] { return static_cast<cIQHRoomScoreWorld*>(&current->world); };
        c.itemRegistry = [] { return static_cast<cIQHItemRegistry*>(&current->items); };
        c.roomScores = [] { return current->scores.Get(); };
        QHSetVMComponents(c);
        scores = JBQueryRef<cIQHRoomScores>(QHCreateRoomScoreManager(), kJBIID_cIQHRoomScores);
        ASSERT_TRUE(scores);
        ASSERT_TRUE(scores->Init());
    }
    void TearDown() override {
        scores->Shutdown();
        scores.Reset();
        QHSetVMComponents(sQHVMComponents{});
        messages.Stop();
        host.Stop();
        current = nullptr;
    }

    // Room 1: four good floor tiles, one good wall side and a sofa worth
    // twice what the room needs: 25 + 25 + 50.
    void FurnishRoom1() {
        for (float x : {1.0f, 2.0f})
            for (float y : {1.0f, 2.0f})
                world.Floor(1, x, y, kGoodFloor);
        world.Wall(1.0f, 1.0f, 3.0f, 1.0f, 1, 0, kGoodWall, 0);
        sofa.id = 1;
        sofa.room = 1;
        sofa.x = sofa.y = 1.5f;
        sofa.data = {{7, 100}, {59, 22}, {86, -4}};
        sofa.worth = 200;
        objects.Put(1, &sofa);
    }
    cThing PersonIn(int16_t room, float x, float y) {
        cThing p;
        p.kind = 2;
        p.room = room;
        p.x = x;
        p.y = y;
        return p;
    }
    sQHRoomRecord Record(int32_t key) {
        sQHRoomRecord r;
        EXPECT_TRUE(scores->GetRecord(key, r)) << key;
        return r;
    }
    void Send(uint32_t type, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
        cJBRefPtr<cIJBMessage> m = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
        m->SetData1(static_cast<JBWord>(a));
        m->SetData2(static_cast<JBWord>(static_cast<intptr_t>(b)));
        m->SetData3(static_cast<JBWord>(static_cast<intptr_t>(c)));
        GetMessageServer()->Send(m.Get());
    }

    static inline RoomScores* current = nullptr;
    behaviourtests::cSimHost host;
    behaviourtests::cMessageHost messages;
    simfake::cFakeObjectManager objects;
    simfake::cFakeRoomScoreWorld world;
    simfake::cFakeItemRegistry items;
    cJBRefPtr<cIQHRoomScores> scores;
    cThing sofa;
};

TEST_F(RoomScores, AFurnishedRoomAddsItsThreePartsAndTheLightTakesOffUpToTwenty) {
    FurnishRoom1();
    scores->Rebuild();
    const sQHRoomRecord r = Record(kRoom1);
    EXPECT_EQ(r.floorTiles, 4.0f);
    EXPECT_FLOAT_EQ(r.floorPart, 25.0f);
    EXPECT_EQ(r.wallSides, 1.0f);
    EXPECT_FLOAT_EQ(r.wallPart, 25.0f);
    EXPECT_FLOAT_EQ(r.objectValue, 200.0f);
    EXPECT_FLOAT_EQ(r.objectPart, 50.0f);
    EXPECT_EQ(r.objectPenalty, 0.0f);  // a negative penalty counts as none
    EXPECT_EQ(r.countA, 1);
    EXPECT_EQ(r.initialised, 1);
    EXPECT_EQ(r.outdoor, 0);
    EXPECT_FLOAT_EQ(scores->RoomScore(kRoom1), 100.0f);
    // The wall's outdoor side has no covering: no record for it.
    EXPECT_EQ(scores->GetRecordCount(), 1);

    struct Case {
        float light, low, high, expected;
    } const cases[] = {
        {0.55f, 0.55f, 0.9f, 80.0f}, {0.0f, 0.55f, 0.9f, 80.0f},  {0.9f, 0.55f, 0.9f, 100.0f},
        {1.0f, 0.55f, 0.9f, 100.0f}, {0.725f, 0.55f, 0.9f, 90.0f},
        // Equal bounds: half the penalty, wherever the light is.
        {0.0f, 0.6f, 0.6f, 90.0f},   {1.0f, 0.6f, 0.6f, 90.0f},
    };
    cThing person = PersonIn(1, 2.0f, 2.0f);
    for (const Case& c : cases) {
        world.light = c.light;
        scores->SetTunable(5, c.low);
        scores->SetTunable(6, c.high);
        EXPECT_NEAR(scores->ScoreAt(&person), c.expected, 1e-4) << c.light << " " << c.low << " " << c.high;
    }
    EXPECT_EQ(scores->ScoreAt(nullptr), 0.0f);
    cThing nowhere = PersonIn(-1, 2.0f, 2.0f);
    EXPECT_EQ(scores->ScoreAt(&nowhere), 0.0f);
}

TEST_F(RoomScores, RoomsWithoutFloorScoreNoObjectsAndPenaltiesGoBelowMinusAHundred) {
    // Room 2: walls and a valuable object, no floor.
    world.Wall(5.0f, 1.0f, 7.0f, 1.0f, 2, 0, kGoodWall, 0);
    sofa.id = 1;
    sofa.room = 2;
    sofa.data = {{7, 100}};
    sofa.worth = 500;
    objects.Put(1, &sofa);
    // Room 3: one poor floor tile with a heavy penalty.
    world.Floor(3, 9.0f, 9.0f, kBadFloor);
    scores->Rebuild();
    const sQHRoomRecord two = Record(kRoom2);
    EXPECT_EQ(two.objectCount, 1.0f);
    EXPECT_EQ(two.objectPart, 0.0f);
    EXPECT_EQ(two.floorPart, 0.0f);
    EXPECT_FLOAT_EQ(scores->RoomScore(kRoom2), 25.0f);
    const float three = 20.0f / 23.0f * 25.0f - 150.0f;
    EXPECT_FLOAT_EQ(scores->RoomScore(kRoom3), three);
    EXPECT_LT(three, -100.0f);
    cThing person = PersonIn(3, 9.5f, 9.5f);
    EXPECT_EQ(scores->ScoreAt(&person), -100.0f);
}

TEST_F(RoomScores, OutdoorPositionsWeighTheCellsAroundThemByATent) {
    // One scored outdoor cell, (3, 3) of cells five units wide: 25.
    world.Floor(0, 17.0f, 17.0f, kGoodFloor);
    scores->Rebuild();
    const int32_t cell = 3 * 256 + 3;
    EXPECT_EQ(Record(cell).outdoor, 1);
    EXPECT_FLOAT_EQ(scores->RoomScore(cell), 25.0f);
    struct Case {
        float x, y, expected;
    } const cases[] = {
        {17.5f, 17.5f, 25.0f},              // the cell's centre
        {20.0f, 17.5f, 25.0f * 0.75f},      // halfway to the next cell
        {20.0f, 20.0f, 25.0f * 0.5625f},    // halfway to the diagonal one
        {27.5f, 17.5f, 0.0f},               // two cells away
        {12.5f, 22.5f, 25.0f * 0.25f},      // one cell off on both axes
        {-1000.0f, 17.5f, 0.0f},            // far off the grid
    };
    for (const Case& c : cases) {
        cThing person = PersonIn(0, c.x, c.y);
        EXPECT_NEAR(scores->ScoreAt(&person), c.expected, 1e-4) << c.x << ", " << c.y;
    }
}

TEST_F(RoomScores, KeysOfRoomsAndOutdoorCells) {
    world.originX = 10.0f;
    world.originY = -5.0f;
    struct Case {
        float cellSize;
        int16_t room;
        float x, y;
        int32_t key;
    } const cases[] = {
        {5.0f, 4, kNaN, 0.0f, -1},                  // a position that is no number
        {5.0f, 4, 0.0f, 0.0f, kQHIndoorRoomKeyBase + 4},
        {5.0f, -1, 0.0f, 0.0f, -1},
        {5.0f, 0, 22.0f, 6.0f, 2 * 256 + 2},
        {5.0f, 0, 0.0f, -100.0f, 0},                // below the origin: cell 0
        {5.0f, 0, 1e9f, 1e30f, 255 * 256 + 255},    // far beyond: the last cell
        {5.0f, 0, kInf, 0.0f, -1},
        {0.25f, 0, 13.5f, -2.5f, 2 * 256 + 3},      // cells below 1 unit are 1
        {kNaN, 0, 13.5f, -2.5f, 2 * 256 + 3},
    };
    for (const Case& c : cases) {
        scores->SetTunable(8, c.cellSize);
        EXPECT_EQ(scores->KeyForPosition(c.room, c.x, c.y), c.key) << c.room << " " << c.x << ", " << c.y;
    }
}

TEST_F(RoomScores, UnitsNotAboveZeroGiveTheirPartNothingAndScoresStayNumbers) {
    FurnishRoom1();
    scores->Rebuild();
    for (float bad : {0.0f, -3.0f, kNaN}) {
        scores->SetTunable(0, bad);
        scores->SetTunable(1, bad);
        scores->ApplyTunables();
        const sQHRoomRecord r = Record(kRoom1);
        EXPECT_EQ(r.wallPart, 0.0f) << bad;
        EXPECT_EQ(r.floorPart, 0.0f) << bad;
        EXPECT_FLOAT_EQ(r.objectPart, 50.0f) << bad;
    }
    cThing person = PersonIn(1, 2.0f, 2.0f);
    cThing outside = PersonIn(0, 40.0f, 40.0f);
    for (int32_t index = 2; index <= 6; ++index) {
        for (float bad : {kNaN, kInf, -kInf}) {
            scores->SetTunable(index, bad);
            scores->ApplyTunables();
            for (cThing* p : {&person, &outside}) {
                const float s = scores->ScoreAt(p);
                EXPECT_TRUE(std::isfinite(s) && s >= -100.0f && s <= 100.0f) << index << " " << bad;
            }
        }
        scores->SetTunable(index, 0.5f);
    }
    world.light = kNaN;
    EXPECT_TRUE(std::isfinite(scores->ScoreAt(&person)));
}

TEST_F(RoomScores, OnlyPlacedPresentThingsThatAreNeitherPersonsNorKindSixCount) {
    struct Case {
        bool placed, present;
        int32_t kind;
        float counted;
    } const cases[] = {
        {true, true, 0, 1.0f}, {false, true, 0, 0.0f}, {true, false, 0, 0.0f},
        {true, true, 2, 0.0f}, {true, true, 6, 0.0f},  {true, true, 5, 1.0f},
    };
    world.Floor(1, 1.0f, 1.0f, 0);
    for (const Case& c : cases) {
        sofa.id = 1;
        sofa.room = 1;
        sofa.placed = c.placed;
        sofa.present = c.present;
        sofa.kind = c.kind;
        objects.Put(1, &sofa);
        scores->Rebuild();
        EXPECT_EQ(Record(kRoom1).objectCount, c.counted) << c.placed << c.present << c.kind;
    }
}

TEST_F(RoomScores, MessagesRebuildRecomputeAndFollowObjects) {
    FurnishRoom1();
    world.Floor(2, 6.0f, 6.0f, kGoodFloor);
    // Nothing is kept before the first rebuild message, and the others wait
    // for it.
    Send(kQHMsgRoomScoresRecompute);
    EXPECT_EQ(scores->GetRecordCount(), 0);
    Send(kQHMsgRoomScoresRebuild);
    EXPECT_FLOAT_EQ(scores->RoomScore(kRoom1), 100.0f);

    // 138 and 141: the tunables take effect.
    for (uint32_t type : {kQHMsgRoomScoresRecompute, kQHMsgRoomScoresRecomputeToo}) {
        scores->SetTunable(1, 46.0f);
        EXPECT_FLOAT_EQ(Record(kRoom1).floorPart, 25.0f);
        Send(type);
        EXPECT_FLOAT_EQ(Record(kRoom1).floorPart, 12.5f) << type;
        scores->SetTunable(1, 23.0f);
        Send(type);
    }

    // 144: the sofa moves to room 2.
    sofa.room = 2;
    Send(kQHMsgObjectRoomKeyChanged, 1, kRoom1, kRoom2);
    EXPECT_EQ(Record(kRoom1).objectCount, 0.0f);
    EXPECT_EQ(Record(kRoom1).countA, 0);
    EXPECT_EQ(Record(kRoom1).objectPart, 0.0f);
    EXPECT_EQ(Record(kRoom2).objectCount, 1.0f);
    EXPECT_FLOAT_EQ(Record(kRoom2).objectPart, 50.0f);

    // 145 and 146: its worth and penalty change (below 0 counts as 0).
    Send(kQHMsgObjectWorthChanged, 1, 100, 25);
    EXPECT_FLOAT_EQ(Record(kRoom2).objectValue, 50.0f);
    EXPECT_FLOAT_EQ(Record(kRoom2).objectPart, 25.0f);
    Send(kQHMsgObjectPenaltyChanged, 1, -4, 7);
    EXPECT_FLOAT_EQ(Record(kRoom2).objectPenalty, 7.0f);
    EXPECT_FLOAT_EQ(scores->RoomScore(kRoom2), 25.0f + 25.0f - 7.0f);

    // 0xCDBD0900: it leaves when it is no longer present, unless it is busy.
    sofa.data[86] = 7;
    sofa.data[7] = 25;
    world.busy[&sofa] = 1;
    sofa.present = false;
    Send(kQHMessageHighlightChanged, 1);
    EXPECT_EQ(Record(kRoom2).objectCount, 1.0f);
    world.busy.clear();
    Send(kQHMessageHighlightChanged, 1);
    EXPECT_EQ(Record(kRoom2).objectCount, 0.0f);
    EXPECT_FLOAT_EQ(Record(kRoom2).objectPenalty, 0.0f);
    sofa.present = true;
    Send(kQHMessageHighlightChanged, 1);
    EXPECT_EQ(Record(kRoom2).objectCount, 1.0f);

    // 140: everything but a rebuild is ignored until the next one.
    Send(kQHMsgRoomScoresDisable);
    sofa.room = 1;
    Send(kQHMsgObjectRoomKeyChanged, 1, kRoom2, kRoom1);
    EXPECT_EQ(Record(kRoom2).objectCount, 1.0f);
    Send(kQHMsgRoomScoresRebuild);
    EXPECT_EQ(Record(kRoom1).objectCount, 1.0f);
    EXPECT_EQ(Record(kRoom2).objectCount, 0.0f);
}

TEST_F(RoomScores, TheEnvironmentScorerIsTheManagerAskedForTheSourcesPerson) {
    FurnishRoom1();
    scores->Rebuild();
    ASSERT_EQ(QHGetEnvironmentScorer(), scores->AsEnvironmentScorer());
    cThing person = PersonIn(1, 2.0f, 2.0f);
    EXPECT_FLOAT_EQ(scores->AsEnvironmentScorer()->ScoreFor(&person), 100.0f);
    EXPECT_EQ(scores->AsEnvironmentScorer()->ScoreFor(nullptr), 0.0f);
}

}  // namespace roomscoretests
