// Whole lots run headless on the real simulator and object module: a run
// repeats exactly, and a saved run continues exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/system/h/JBRefCount.h"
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

// The fixture's lot: a ticker and a static object from the start, a second
// ticker made at frame 10 and sent away at frame 50.
void Populate(cHeadlessLot& lot, int16_t& first) {
    first = lot.CreateObject(kTickerGuid);
    ASSERT_NE(first, 0);
    ASSERT_NE(lot.CreateObject(kStaticGuid), 0);
    lot.FinishObjectLoad();
}

void RunFrames(cHeadlessLot& lot, int32_t from, int32_t to, int16_t& late) {
    for (int32_t frame = from; frame < to; ++frame) {
        if (frame == 10)
            late = lot.CreateObject(kTickerGuid);
        if (frame == 50)
            lot.RequestRemoval(late);
        lot.Frame(42);
    }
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
        int16_t ticker = 0, late = 0;
        Populate(lot, ticker);
        lot.ClearMessages();
        RunFrames(lot, 0, 80, late);
        // The run did something: time went on, the ticker counted and the
        // late ticker came and went.
        EXPECT_GT(lot.Simulator()->GetTickCount(), 80u);
        EXPECT_GT(Counter(lot, ticker), 10);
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
        int16_t ticker = 0, late = 0;
        Populate(lot, ticker);
        RunFrames(lot, 0, frames, late);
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

// The object sample: save after two ticks, load, three more ticks.
TEST(HeadlessLot, TheSampleSavedAfterTwoTicksContinuesForThree) {
    // Counted at creation, then on every second tick (its two-tick sleep
    // ends on the tick after the countdown reaches 0).
    SaveAndContinue(2, 3, 3);
}

}  // namespace headlesslottests
