// Whole lots run headless on the real simulator and object module: a run
// repeats exactly, and a saved run continues exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/tests/HeadlessLot.h"

namespace headlesslottests {

using namespace headlesslot;

struct sDigests {
    uint64_t state = 0;
    uint64_t messages = 0;
};

// The fixture's lot: a ticker and a static object from the start, and a
// spawner whose tree makes a second ticker and sends it away again.
void Populate(cHeadlessLot& lot, int16_t& first, int16_t* spawner = nullptr) {
    first = lot.CreateObject(kTickerGuid);
    ASSERT_NE(first, 0);
    ASSERT_NE(lot.CreateObject(kStaticGuid), 0);
    const int16_t made = lot.CreateObject(kSpawnerGuid);
    ASSERT_NE(made, 0);
    if (spawner)
        *spawner = made;
    lot.FinishObjectLoad();
}

void RunFrames(cHeadlessLot& lot, int32_t frames) {
    for (int32_t frame = 0; frame < frames; ++frame)
        lot.Frame(42);
}

int16_t Counter(cHeadlessLot& lot, int16_t id) {
    cIQHObjectInstance* object = lot.Module()->GetObjectById(id);
    return object ? object->GetObjectData(kTickerCounter) : -1;
}

TEST(HeadlessLot, TwoRunsOfFramesGiveEqualDigests) {
    sDigests runs[2];
    for (sDigests& digests : runs) {
        cHeadlessLot lot;
        ASSERT_TRUE(lot.Start());
        int16_t ticker = 0, spawner = 0;
        Populate(lot, ticker, &spawner);
        lot.ClearMessages();
        RunFrames(lot, 80);
        // The run did something: time went on, the ticker counted and the
        // spawner's ticker came and went.
        EXPECT_GT(lot.Simulator()->GetTickCount(), 80u);
        EXPECT_GT(Counter(lot, ticker), 10);
        cIQHObjectInstance* made = lot.Module()->GetObjectById(spawner);
        ASSERT_NE(made, nullptr);
        EXPECT_GE(made->GetObjectData(kSpawnerCounter), 50);
        const int16_t late = made->GetObjectData(kSpawnedId);
        EXPECT_GT(late, spawner);
        EXPECT_EQ(lot.Module()->GetLiveObject(late), nullptr);
        bool created = false, destroyed = false;
        for (const sSeen& seen : lot.Messages()) {
            created = created || (seen.type == 143 && seen.data1 == late);
            destroyed = destroyed || (seen.type == 131 && seen.data1 == late);
        }
        EXPECT_TRUE(created);
        EXPECT_TRUE(destroyed);
        digests = {lot.StateDigest(), lot.MessageDigest()};
    }
    EXPECT_EQ(runs[0].state, runs[1].state);
    EXPECT_EQ(runs[0].messages, runs[1].messages);
}

TEST(HeadlessLot, ADifferentSeedOrOneMoreFrameChangesTheStateDigest) {
    auto run = [](uint32_t seed, int32_t frames) {
        cHeadlessLot lot;
        EXPECT_TRUE(lot.Start(seed));
        int16_t ticker = 0;
        Populate(lot, ticker);
        RunFrames(lot, frames);
        return lot.StateDigest();
    };
    const uint64_t base = run(1234, 20);
    EXPECT_EQ(run(1234, 20), base);
    EXPECT_NE(run(99, 20), base);
    EXPECT_NE(run(1234, 21), base);
}

// Steps the scheduler tick by tick: n steps straight against half, a save,
// a load into a freshly started framework and the other half.
// counterAtEnd: the ticker's count after the straight run (-1: not checked).
void SaveAndContinue(int32_t before, int32_t after, int16_t counterAtEnd) {
    sDigests straight;
    int16_t ticker = 0;
    int16_t straightCounter = 0;
    {
        cHeadlessLot lot;
        ASSERT_TRUE(lot.Start());
        Populate(lot, ticker);
        for (int32_t i = 0; i < before; ++i)
            lot.Step();
        lot.ClearMessages();
        for (int32_t i = 0; i < after; ++i)
            lot.Step();
        straight = {lot.StateDigest(), lot.MessageDigest()};
        straightCounter = Counter(lot, ticker);
        if (counterAtEnd >= 0) {
            EXPECT_EQ(straightCounter, counterAtEnd);
        }
    }
    // A counted object: the module holds it while it reads and writes.
    cJBRefPtr<persontests::cMemorySegment> saved(new persontests::cMemorySegment);
    {
        cHeadlessLot lot;
        ASSERT_TRUE(lot.Start());
        Populate(lot, ticker);
        for (int32_t i = 0; i < before; ++i)
            lot.Step();
        ASSERT_TRUE(lot.Save(*saved));
    }
    cHeadlessLot lot;
    ASSERT_TRUE(lot.Start());
    ASSERT_TRUE(lot.Load(*saved));
    // What the load posted is delivered before recording starts.
    lot.FrameworkTick();
    lot.ClearMessages();
    for (int32_t i = 0; i < after; ++i)
        lot.Step();
    EXPECT_EQ(Counter(lot, ticker), straightCounter);
    EXPECT_EQ(lot.StateDigest(), straight.state);
    EXPECT_EQ(lot.MessageDigest(), straight.messages);
}

TEST(HeadlessLot, ASavedRunContinuesAsTheStraightRun) {
    SaveAndContinue(20, 20, -1);
}

// Saved after the spawner made its ticker and loaded, the spawner still
// knows it and removes it on time.
TEST(HeadlessLot, ASavedSpawnerRemovesItsTickerAfterTheLoad) {
    SaveAndContinue(30, 80, -1);
}

// One placed, selectable person keeps the lot at speed 2: frames of 42 ms
// follow the clock, one tick per 42 ms; without the person the lot runs at
// the fastest speed.
TEST(HeadlessLot, APlacedPersonKeepsTheLotAtNormalSpeed) {
    cHeadlessLot lot;
    ASSERT_TRUE(lot.Start());
    const int16_t person = lot.CreateObject(kPersonGuid);
    ASSERT_NE(person, 0);
    ASSERT_TRUE(lot.Place(person, 3.5f, 3.5f));
    lot.FinishObjectLoad();
    struct Expect {
        int32_t passes;
        uint32_t ticks;
    };
    const Expect frames[] = {{2, 2}, {1, 2}, {1, 3}};
    int32_t passes = 0;
    for (const Expect& e : frames) {
        const int32_t ran = lot.Frame(42);
        passes += ran;
        EXPECT_EQ(ran, e.passes);
        EXPECT_EQ(lot.Simulator()->GetTickCount(), e.ticks);
    }
    for (int i = 3; i < 10; ++i)
        passes += lot.Frame(42);
    EXPECT_EQ(lot.Simulator()->GetTickCount(), 10u);
    EXPECT_EQ(passes, 11);
    EXPECT_EQ(lot.Simulator()->GetSpeed(), 2);

    cHeadlessLot empty;
    lot.Stop();
    ASSERT_TRUE(empty.Start());
    EXPECT_EQ(empty.Frame(42), 125);
    EXPECT_EQ(empty.Simulator()->GetSpeed(), 4);
}

// The object sample: save after two ticks, load, three more ticks.
TEST(HeadlessLot, TheSampleSavedAfterTwoTicksContinuesForThree) {
    // Counted at creation, then on every second tick (its two-tick sleep
    // ends on the tick after the countdown reaches 0).
    SaveAndContinue(2, 3, 3);
}

}  // namespace headlesslottests

namespace headlesslottests {

// Objects on a running lot: the texts of where they may stand and the
// companion some of them keep.
class LotObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lot.Start());
        id = lot.CreateObject(kStaticGuid);
        object = lot.Module()->GetObjectById(id);
        ASSERT_NE(object, nullptr);
    }
    // A text of the simulator's lists (table, entry).
    void Text(uint32_t table, uint32_t entry, const char* text) {
        lot.PutText(kTextGroup, (table << 16) | entry, text);
    }
    static constexpr uint32_t kTextGroup = 0x7FA7DC7C;
    cHeadlessLot lot;
    int16_t id = 0;
    cIQHObjectInstance* object = nullptr;
};

TEST_F(LotObjects, ThePlacementRuleTextNamesOneOptionOrListsThemAll) {
    Text(137, 91, "Place it:");
    Text(137, 92, " / ");
    Text(173, 4, "Only on the ground floor.");  // height 0x4000
    Text(174, 1, "Only on counters.");          // surface 2
    Text(173, 9, "floor");                      // items: height 1
    Text(173, 14, "roof");                      //        height 0x2000
    Text(174, 11, "tables");                    //        surface 7
    // Surface 12 has no item text: its separator stands alone.
    struct Case {
        const char* what;
        int16_t surfaces;
        int16_t heights;
        bool result;
        const char* text;
    };
    const Case cases[] = {
        {"no option", 0, 0x4000, true, "unchanged"},
        {"heights need the mask of code 1", 2, 0x4000, true, "Only on counters."},
        {"one height", 1, 0x4000, true, "Only on the ground floor."},
        {"one height without its text", 1, 0x800, false, "unchanged"},
        {"several", 1 | (1 << 6) | (1 << 11), 0x2000 | 0x1, true,
         "Place it: / floor / roof / tables / "},
    };
    for (const Case& c : cases) {
        object->SetObjectData(4, c.surfaces);
        object->SetObjectData(42, c.heights);
        cXKString out("unchanged");
        EXPECT_EQ(object->GetPlacementRuleText(out), c.result) << c.what;
        EXPECT_STREQ(out.CStr(), c.text) << c.what;
    }
}

TEST_F(LotObjects, SeveralOptionsWithoutAHeadingGiveNoText) {
    Text(137, 92, " / ");
    object->SetObjectData(4, 1 | 2);
    object->SetObjectData(42, 1);
    cXKString out;
    EXPECT_FALSE(object->GetPlacementRuleText(out));
}

TEST_F(LotObjects, APlacementIssueTextComesFromTheDefinitionsGroupFirst) {
    const uint32_t own = object->GetObjectDefinition()->GetGroup();
    ASSERT_NE(own, 0u);  // the semi-global group of the fixture is 0
    lot.PutText(own, 0x980000 + 7, "own seven");
    lot.PutText(own, 0x980000 + 0xFFFF, "own last");
    lot.PutText(0, 0x980000 + 7, "shared seven");
    lot.PutText(0, 0x980000 + 8, "shared eight");
    struct Case {
        int16_t issue;
        bool found;
        const char* text;
    } cases[] = {{7, true, "own seven"}, {8, true, "shared eight"}, {-1, true, "own last"}, {9, false, "unchanged"}};
    for (const Case& c : cases) {
        cXKString out("unchanged");
        EXPECT_EQ(object->GetPlacementIssueText(c.issue, out), c.found) << c.issue;
        EXPECT_STREQ(out.CStr(), c.text) << c.issue;
    }
}

TEST_F(LotObjects, ACompanionIsMadeOnceFollowsItsOwnerAndGoesWhenNoLongerWanted) {
    auto* own = dynamic_cast<cQHObjectInstance*>(object);
    ASSERT_NE(own, nullptr);
    own->SyncLinkedObject();  // data word 8 bit 0 is clear: none wanted
    EXPECT_EQ(lot.Module()->GetObjectTableSize(), 1);

    own->SetObjectData(8, 1);
    own->SyncLinkedObject();
    ASSERT_EQ(lot.Module()->GetObjectTableSize(), 2);
    cIQHObjectInstance* companion = lot.Module()->GetObjectById(2);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->GetObjectDefinition()->Field202(), kQHLinkedObjectGuid);
    EXPECT_EQ(companion->GetObjectData(80), 0);
    EXPECT_EQ(companion->GetObjectData(81), id);
    // A load keeps a companion of the companion definition: no second one.
    own->FinishLoad(197, nullptr);
    own->SyncLinkedObject();
    EXPECT_EQ(lot.Module()->GetObjectTableSize(), 2);

    own->SetObjectData(8, 0);
    own->SyncLinkedObject();
    EXPECT_EQ(lot.Module()->GetLiveObject(2), nullptr);
}

}  // namespace headlesslottests

namespace headlesslottests {

// The call primitive's push kinds: the tree named in the caller's text list
// runs on the caller as an interaction and its answer comes back to the
// calling node.
TEST_F(LotObjects, CallsByNamePushTheNamedTreeAndTakeItsAnswer) {
    struct Case {
        const char* what;
        uint16_t tree;
        bool withStackObject;
        uint32_t guidInTemps;
        int16_t attribute1, attribute2;
    };
    const Case cases[] = {
        {"kind 2: the stack object's tree", kCallKind2, true, 0, 7, 1},
        {"kind 3: the definition in temps 0 and 1", kCallKind3, false, kStaticGuid, 7, 1},
        {"kind 3 on the stack object", kCallKind3, true, kStaticGuid, 7, 1},
        {"kind 3: a definition without the name", kCallKind3, false, kTickerGuid, 0, 2},
    };
    for (const Case& c : cases) {
        const int16_t caller = lot.CreateObject(kCallerGuid);
        cIQHObjectInstance* me = lot.Module()->GetObjectById(caller);
        ASSERT_NE(me, nullptr);
        me->SetTemp(0, static_cast<int16_t>(c.guidInTemps & 0xFFFF));
        me->SetTemp(1, static_cast<int16_t>(c.guidInTemps >> 16));
        me->GetTreeStack()->PushTreeSimple(me->GetTreeSource(), static_cast<int16_t>(c.tree), caller);
        me->GetTreeStack()->GetTopFrame()->SetStackObjectId(c.withStackObject ? id : 0);
        lot.Module()->SetIdValue(caller, -1);
        lot.Step();
        EXPECT_EQ(me->GetTreeStack()->GetError(), 0) << c.what;
        EXPECT_EQ(me->GetAttribute(1), c.attribute1) << c.what;
        EXPECT_EQ(me->GetAttribute(2), c.attribute2) << c.what;
        // Back in the calling tree, waiting.
        ASSERT_NE(me->GetTreeStack()->GetTopFrame(), nullptr) << c.what;
        EXPECT_EQ(me->GetTreeStack()->GetTopFrame()->GetTreeId(), c.tree) << c.what;
        // The caller stays: a type whose last object goes unloads its
        // function table, which only a persistence system could read again.
    }
}

}  // namespace headlesslottests
