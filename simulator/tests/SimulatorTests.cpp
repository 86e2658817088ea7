#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/tests/SimulatorTestSupport.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace simulatorcases {
using namespace ::simulatortests;
namespace {

using Types = std::vector<uint32_t>;

class Simulator : public ::testing::Test {
protected:
    void SetUp() override { host.Start(); }
    void TearDown() override { host.Stop(); }
    QHSimulator& sim() { return *host.simulator; }
    int32_t G(int32_t index) { return sim().GetSimulatorGlobal(index); }
    // One tick whose clock advances.
    bool AdvancingTick() {
        sim().SetTickFlags(kQHTickFirstOfFrame | kQHTickTimeAdvances);
        return sim().Tick();
    }
    void Put(int16_t id, cStepObject& object) {
        host.module.Put(id, &object);
        host.module.SetIdFlags(id, kQHIdFlagActive, true);
    }
    void SchedulerPass();
    cSimulatorHost host;
};

TEST_F(Simulator, ResetStartsANewGame) {
    sim().SetSimulatorGlobal(40, 9);
    sim().Reset();
    EXPECT_EQ(G(0), 8);
    EXPECT_EQ(G(5), 0);
    EXPECT_EQ(G(1), 15);
    EXPECT_EQ(G(7), 6);
    EXPECT_EQ(G(8), 1997);
    EXPECT_EQ(G(4), 0);
    EXPECT_EQ(G(16), 2);
    EXPECT_FALSE(sim().IsPaused());
    EXPECT_EQ(G(18), -1);
    EXPECT_EQ(G(29), 30);
    EXPECT_EQ(G(30), 1);
    EXPECT_EQ(G(42), 1);
    EXPECT_EQ(G(40), 0);
    EXPECT_EQ(sim().GetFunds(), 2000);
    EXPECT_EQ(sim().GetTickCount(), 0u);
    // The reset announces its speed, and leaves the animation clock running
    // at the medium rate.
    EXPECT_EQ(host.Drain(), (Types{kQHMessageSpeedChanged}));
    EXPECT_TRUE(host.render->Clock().IsRunning());
    EXPECT_EQ(host.render->Clock().GetRate(), 1.0f);
}

TEST_F(Simulator, ClockRollsOverAndAnnouncesOnlyTheLargestUnit) {
    struct Case {
        int32_t hour, minute, second, day, month, year;
        uint32_t message;
        int32_t hourAfter, dayAfter, monthAfter, yearAfter;
    };
    const Case cases[] = {
        {10, 5, 20, 3, 4, 2000, 0, 10, 3, 4, 2000},
        {10, 5, 58, 3, 4, 2000, kQHMessageMinuteEnded, 10, 3, 4, 2000},
        {10, 59, 58, 3, 4, 2000, kQHMessageHourEnded, 11, 3, 4, 2000},
        {23, 59, 58, 3, 4, 2000, kQHMessageDayEnded, 0, 4, 4, 2000},
        {23, 59, 58, 30, 12, 2000, kQHMessageDayEnded, 0, 1, 1, 2001},
        // A loaded second of 61 still rolls over.
        {10, 5, 61, 3, 4, 2000, kQHMessageMinuteEnded, 10, 3, 4, 2000},
    };
    for (const Case& c : cases) {
        sim().Reset();
        sim().SetSimulatorGlobal(0, c.hour);
        sim().SetSimulatorGlobal(5, c.minute);
        sim().SetSimulatorGlobal(6, c.second);
        sim().SetSimulatorGlobal(1, c.day);
        sim().SetSimulatorGlobal(7, c.month);
        sim().SetSimulatorGlobal(8, c.year);
        sim().SetSimulatorGlobal(28, 6);
        host.Drain();
        EXPECT_FALSE(AdvancingTick());
        Types expected;
        if (c.message)
            expected.push_back(c.message);
        const Types seen = host.Drain();
        ASSERT_GE(seen.size(), expected.size());
        EXPECT_EQ(Types(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(G(0), c.hourAfter);
        EXPECT_EQ(G(1), c.dayAfter);
        EXPECT_EQ(G(7), c.monthAfter);
        EXPECT_EQ(G(8), c.yearAfter);
        EXPECT_EQ(sim().GetTickCount(), 1u);
        if (c.message == kQHMessageDayEnded) {
            EXPECT_EQ(G(28), 7);
            EXPECT_EQ(G(34), 0);
            // Midnight is night: the time of day changes and says so.
            EXPECT_EQ(G(4), 2);
            EXPECT_EQ(seen.back(), kQHMessageTimeOfDay);
        }
    }
}

TEST_F(Simulator, SetDateTimeIgnoresWhatIsOutOfRange) {
    sim().SetSimulatorGlobal(29, 0);
    sim().SetDateTime(25, 70, 9, 0, 13, 0);
    EXPECT_EQ(host.Drain(), (Types{kQHMessageMinuteEnded}));
    EXPECT_EQ(G(0), 8);
    EXPECT_EQ(G(5), 0);
    EXPECT_EQ(G(1), 15);
    EXPECT_EQ(G(7), 6);
    EXPECT_EQ(G(8), 1997);
    EXPECT_EQ(G(29), 30);

    sim().SetDateTime(19, 30, 3, 45, 2, 2003);
    EXPECT_EQ(host.Drain(), (Types{kQHMessageMinuteEnded, kQHMessageTimeOfDay, kQHMessageHourEnded}));
    EXPECT_EQ(G(0), 19);
    EXPECT_EQ(G(1), 30);
    EXPECT_EQ(G(28) % 7, 3);
    EXPECT_EQ(G(34), 3);
    EXPECT_EQ(sim().DaysSince(2003, 1, 30), 30);
    EXPECT_EQ(sim().DaysSince(1899, 1, 1), 103 * 360 + 59);
}

TEST_F(Simulator, SpendingAndFundsReachTheGlobalsTheLedgerAndTheListeners) {
    sim().Spend(1, 500);
    EXPECT_EQ(sim().GetFunds(), 1500);
    EXPECT_EQ(G(13), 1500);
    EXPECT_EQ(G(14), 0);
    EXPECT_EQ(sim().GetLedger(-1)->Get(1), 500);
    ASSERT_EQ(host.funds->seen.size(), 1u);
    EXPECT_EQ(host.funds->seen[0].arg1, 1500u);
    // The change is folded into the funds at the next tick.
    EXPECT_EQ(sim().GetPendingFundsChange(), -500);
    sim().Tick();
    EXPECT_EQ(sim().GetPendingFundsChange(), 0);
    EXPECT_EQ(sim().GetFunds(), 1500);

    sim().SetFunds(-123456);
    EXPECT_EQ(sim().GetFunds(), -123456);
    EXPECT_EQ(G(13), -3456);
    EXPECT_EQ(G(14), -12);
    // An expense type beyond the ledger moves money and books nothing.
    sim().Spend(10, 4);
    EXPECT_EQ(sim().GetFunds(), -123460);
    for (int32_t i = 0; i < kQHBudgetCategories; ++i)
        EXPECT_EQ(sim().GetLedger(-1)->Get(i), i == 1 ? 500 : 0);
}

TEST_F(Simulator, DayChangesMoveTheLedgersBack) {
    sim().Spend(3, 120);
    for (int day = 0; day < 3; ++day) {
        sim().SetSimulatorGlobal(0, 23);
        sim().SetSimulatorGlobal(5, 59);
        sim().SetSimulatorGlobal(6, 58);
        AdvancingTick();
    }
    EXPECT_EQ(sim().GetLedger(-1)->Get(3), 0);
    EXPECT_EQ(sim().GetLedger(0)->Get(3), 0);
    EXPECT_EQ(sim().GetLedger(2)->Get(3), 120);
    cJBRefPtr<cIJBUnknown> sum(QHCreateBudget());
    sim().SumRecentLedgers(sum.Get());
    cJBRefPtr<cIQHBudget> budget = JBQueryRef<cIQHBudget>(sum.Get(), kJBIID_cIQHBudget);
    EXPECT_EQ(budget->Get(3), 0);
    sim().CopyHistoryLedger(2, sum.Get());
    EXPECT_EQ(budget->Get(3), 120);
    sim().ClearLedgers();
    EXPECT_EQ(sim().GetLedger(2)->Get(3), 0);
    EXPECT_EQ(G(28), 0);
}

TEST_F(Simulator, SerialsRunFromOneAndWrap) {
    EXPECT_EQ(sim().NextSerial(), 1);
    EXPECT_EQ(sim().NextSerial(), 2);
    sim().SetSimulatorGlobal(kQHGlobalSerial, -1);  // 65535
    EXPECT_EQ(sim().NextSerial(), 65535);
    EXPECT_EQ(sim().NextSerial(), 1);
    // The pair is written only together.
    sim().SetSimulatorGlobal(19, 5);
    EXPECT_EQ(G(19), 0);
    sim().SetGlobalPair(5, 6);
    EXPECT_EQ(sim().GetGlobal19(), 5);
    EXPECT_EQ(G(55), 6);
}

// ---------------------------------------------------------------- scheduler

// The scheduler reads the id words in place when the manager lends them,
// else through its calls: one pass, the same outcome.
void Simulator::SchedulerPass() {
    cStepObject awake, asleep, inactive, removed, busy;
    Put(1, awake);
    host.module.SetIdFlags(1, kQHIdFlagErrorPending, true);  // no error held: cleared
    Put(2, asleep);
    host.module.SetIdValue(2, 3);
    host.module.Put(3, &inactive);
    Put(4, removed);
    removed.stateFlags = kQHStateRemoved;
    Put(5, busy);
    busy.data56 = 1;
    AdvancingTick();
    EXPECT_FALSE(host.module.TestIdFlags(1, kQHIdFlagErrorPending));
    EXPECT_EQ(awake.steps, 1);
    EXPECT_EQ(awake.alarmUpdates, 1);
    EXPECT_EQ(awake.eventUpdates, 1);
    EXPECT_EQ(asleep.steps, 0);
    EXPECT_EQ(asleep.alarmUpdates, 1);
    EXPECT_EQ(host.module.GetIdValue(2), 2);
    EXPECT_EQ(inactive.steps + removed.steps + busy.steps, 0);
    EXPECT_EQ(inactive.alarmUpdates + removed.alarmUpdates + busy.alarmUpdates, 0);
    EXPECT_TRUE(sim().IsPassComplete());
    EXPECT_EQ(sim().GetCursor(), 0);

    // Paused, only objects that run while paused run, and no time passes.
    sim().Pause(false);
    host.module.SetIdFlags(2, 2 | kQHIdFlagActive, true);
    AdvancingTick();
    EXPECT_EQ(awake.steps, 1);
    EXPECT_EQ(host.module.GetIdValue(2), 1);
    EXPECT_EQ(sim().GetTickCount(), 1u);
}

TEST_F(Simulator, SchedulerRunsAwakeObjectsAndCountsSleepersDown) {
    SchedulerPass();
}

TEST_F(Simulator, SchedulerRunsTheSameThroughTheManagersCalls) {
    host.module.lendIdWords = false;
    SchedulerPass();
}

// A want simulator that counts its updates.
class cCountingWants final : public cQHWantSimulator {
public:
    void UpdateWants() override { ++updates; }
    int updates = 0;
};
cIJBUnknown* gWants = nullptr;

TEST_F(Simulator, EachTickEndsWithTheWantUpdate) {
    AdvancingTick();  // no want simulator: nothing to call
    cJBRefPtr<cCountingWants> wants(new cCountingWants);
    gWants = static_cast<cIQHWantSimulator*>(wants.Get());
    sQHVMComponents components = QHGetVMComponents();
    components.wantSimulator = [] { return gWants; };
    QHSetVMComponents(components);
    AdvancingTick();
    sim().Pause(false);
    AdvancingTick();  // paused ticks update too: the want code decides
    EXPECT_EQ(wants->updates, 2);
    components.wantSimulator = nullptr;
    QHSetVMComponents(components);
}

// An object that draws from the simulation's generator in its step.
class cDrawingObject final : public behaviourtests::cNullObjectInstance {
public:
    uint8_t RunBehaviourStep(int32_t, bool, int32_t) override {
        drawn = GetKynSystem()->GetRandom()->NextRaw();
        return 1;
    }
    uint32_t drawn = 0;
};

TEST_F(Simulator, ThePassDrawsFromTheSimulatorsOwnStream) {
    cDrawingObject drawer;
    host.module.Put(1, &drawer);
    host.module.SetIdFlags(1, kQHIdFlagActive, true);
    cXKRandom* system = host.system->GetRandom();
    system->SetState(1000);
    const uint32_t own = sim().GetRandomState();
    AdvancingTick();
    EXPECT_EQ(system->GetState(), 1000u);
    cXKRandom expected(0);
    expected.SetState(own);
    EXPECT_EQ(drawer.drawn, expected.NextRaw());
    EXPECT_EQ(sim().GetRandomState(), expected.GetState());
}

TEST_F(Simulator, AnObjectThatStopsThePassIsResumedNextTick) {
    cStepObject first, holder, last;
    Put(1, first);
    Put(2, holder);
    Put(3, last);
    holder.result = 0;
    EXPECT_TRUE(AdvancingTick());
    EXPECT_FALSE(sim().IsPassComplete());
    EXPECT_EQ(sim().GetCursor(), 2);
    EXPECT_EQ(sim().GetTickCount(), 0u);
    EXPECT_EQ(last.steps, 0);
    holder.result = 1;
    EXPECT_FALSE(AdvancingTick());
    EXPECT_EQ(first.steps, 1);
    EXPECT_EQ(holder.steps, 2);
    EXPECT_EQ(last.steps, 1);
    EXPECT_TRUE(sim().IsPassComplete());
}

TEST_F(Simulator, AFrameIndexFaultIsThatObjectsBehaviourError) {
    cStepObject faulty, next;
    Put(1, faulty);
    Put(2, next);
    faulty.throwCode = kQHVMErrorMissingFrame;
    EXPECT_TRUE(AdvancingTick());
    EXPECT_EQ(faulty.marked, kQHVMErrorMissingFrame);
    EXPECT_EQ(faulty.errorsHandled, 1);
    EXPECT_FALSE(sim().IsPassComplete());
    EXPECT_EQ(sim().GetCursor(), 1);
    EXPECT_EQ(next.steps, 0);
}

TEST_F(Simulator, AnObjectRemovedWhileRunningMovesTheCursorOn) {
    cStepObject first, gone, last;
    Put(1, first);
    Put(2, gone);
    Put(3, last);
    gone.result = 0;
    AdvancingTick();
    ASSERT_EQ(sim().GetCursor(), 2);
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessageObjectGone));
    message->SetData1(2);
    GetMessageServer()->Send(message.Get());
    EXPECT_EQ(sim().GetCursor(), 3);
    AdvancingTick();
    EXPECT_EQ(gone.steps, 1);
    EXPECT_EQ(last.steps, 1);
}

TEST_F(Simulator, HourlyTotalsCollectTheObjectsOfTheTickAfterAnHour) {
    cStepObject a, b;
    Put(1, a);
    Put(2, b);
    sim().SetSimulatorGlobal(5, 59);
    sim().SetSimulatorGlobal(6, 58);
    AdvancingTick();
    EXPECT_EQ(G(38), 0);
    AdvancingTick();
    EXPECT_EQ(G(38), 14);
}

// ---------------------------------------------------------------- frames

TEST_F(Simulator, FramesAtMediumSpeedWithAPersonFollowTheClock) {
    host.module.placedSelectablePerson = true;
    struct Expect {
        int32_t passes;
        uint32_t ticks;
    };
    const Expect frames[] = {{2, 2}, {1, 2}, {1, 3}};
    for (const Expect& e : frames) {
        EXPECT_EQ(host.Frame(42), e.passes);
        EXPECT_EQ(sim().GetTickCount(), e.ticks);
        EXPECT_EQ(sim().GetTickFlags(), kQHTickFirstOfFrame | kQHTickTimeAdvances);
    }
    int32_t passes = 4;
    for (int i = 3; i < 10; ++i)
        passes += host.Frame(42);
    EXPECT_EQ(sim().GetTickCount(), 10u);
    EXPECT_EQ(passes, 11);
    EXPECT_EQ(sim().GetHistoryIndex(), 0u);
}

TEST_F(Simulator, WithoutAPersonTheLotRunsUltraFast) {
    EXPECT_EQ(host.Frame(42), 125);
    EXPECT_EQ(sim().GetTickCount(), 3u);
    EXPECT_EQ(sim().GetSpeed(), 4);
    EXPECT_EQ(G(18), 2);
    EXPECT_EQ(host.render->Clock().GetRate(), 21.0f);
    EXPECT_EQ(host.Frame(42), 125);
    EXPECT_EQ(sim().GetTickCount(), 8u);
    // A person arriving brings the saved speed back.
    host.module.placedSelectablePerson = true;
    host.Drain();
    host.Frame(42);
    EXPECT_EQ(sim().GetSpeed(), 2);
    EXPECT_EQ(G(18), -1);
    EXPECT_EQ(host.render->Clock().GetRate(), 1.0f);
    const Types seen = host.Drain();
    EXPECT_GE(std::count(seen.begin(), seen.end(), kQHMessageSpeedChanged), 1);
}

TEST_F(Simulator, PausedFramesRunOnePassAndKeepTheTime) {
    host.module.placedSelectablePerson = true;
    cJBRefPtr<cIJBMessage> pause = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessagePauseRequest));
    pause->SetData1(1);
    GetMessageServer()->Send(pause.Get());
    EXPECT_TRUE(sim().IsPaused());
    EXPECT_FALSE(host.render->Clock().IsRunning());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.Frame(1000), 1);
    EXPECT_EQ(sim().GetTickCount(), 0u);
    EXPECT_EQ(sim().GetHistoryIndex(), 0u);
    // A speed request for the current speed is not consumed.
    cJBRefPtr<cIJBMessage> same = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessageSpeedRequest));
    same->SetData1(2);
    EXPECT_FALSE(sim().DoMessage(same.Get()));
}

TEST_F(Simulator, AStallIsNotCaughtUpBeyondTheCap) {
    host.module.placedSelectablePerson = true;
    host.render->Clock().SetClamping(false);
    host.Frame(42);
    // The stall reaches the backlog through the clock's catch-up; the next
    // frame finds more than 125 ticks owed, runs 125 and keeps at most
    // 5250 ms.
    EXPECT_LE(host.Frame(30000), 125);
    EXPECT_GT(sim().GetAccumulated(), 5250);
    EXPECT_EQ(host.Frame(42), 125);
    EXPECT_LE(sim().GetAccumulated(), 5250);
}

// ---------------------------------------------------------------- record

std::string Bytes(cXKMemoryStream& stream) {
    return {reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize()};
}

bool ReadInto(QHSimulator& simulator, const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return simulator.Read(*stream);
}

// A record of an older version, its globals counted by the caller.
struct sOldRecord {
    uint32_t version = 197;
    std::vector<uint16_t> globals;
    int32_t speed = 2;  // versions below 18 only
    int32_t funds = 700;
    int32_t ledgerVersion = 2;

    std::string Build() const {
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        cXKOStream& s = *out;
        s.WriteUInt32(kQHCLSID_cQHSimulator);
        s.WriteUInt32(version);
        s.WriteUInt32(0);
        for (uint16_t g : globals)
            s.WriteUInt16(g);
        if (version < 18)
            s.WriteInt32(speed);
        s.WriteInt32(5);       // ticks
        s.WriteUInt16(0);      // cursor
        if (version >= 2)
            s.WriteInt32(funds);
        if (version >= 14) {
            s.WriteUInt32(77);
            s.WriteUInt32(88);
        }
        if (version >= 15)
            s.WriteInt32(0);
        if (version >= 37) {
            s.WriteInt32(6000);
            s.WriteInt32(10);
            if (version >= 173)
                s.WriteInt32(20);
            s.WriteInt32(3);
        }
        if (version >= 38)
            for (int ledger = 0; ledger < 6; ++ledger) {
                s.WriteInt32(ledgerVersion);
                const int n = ledgerVersion == 0 ? 7 : ledgerVersion == 1 ? 8 : 10;
                for (int i = 0; i < n; ++i)
                    s.WriteInt32(ledger * 100 + i + 1);
            }
        return Bytes(*out);
    }
};

TEST_F(Simulator, TheRecordRoundTripsIntoAFreshSimulator) {
    sim().SetSimulatorGlobal(0, 13);
    sim().SetSimulatorGlobal(25, 2);
    sim().Spend(4, 250);
    sim().SetBaseWorth(7321);
    sim().SetWorthA(1100);
    sim().SetWorthB(2200);
    sim().SetRatedCount(9);
    AdvancingTick();
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    cIJBUnknown* before = out->GetContext();
    ASSERT_TRUE(sim().Write(*out));
    EXPECT_EQ(out->GetContext(), before);
    const std::string saved = Bytes(*out);

    cJBRefPtr<QHSimulator> copy(new QHSimulator);
    ASSERT_TRUE(ReadInto(*copy, saved));
    for (int32_t i = 0; i < kQHSimulatorGlobalCount; ++i)
        EXPECT_EQ(copy->GetSimulatorGlobal(i), G(i)) << i;
    EXPECT_EQ(copy->GetFunds(), sim().GetFunds());
    EXPECT_EQ(copy->GetTickCount(), sim().GetTickCount());
    EXPECT_EQ(copy->GetRandomState(), sim().GetRandomState());
    EXPECT_EQ(copy->GetBaseWorth(), 7321);
    EXPECT_EQ(copy->GetWorthAB(), 3300);
    EXPECT_EQ(copy->GetRatedCount(), 9);
    EXPECT_EQ(copy->GetLedger(-1)->Get(4), 250);
    cJBRefPtr<cXKMemoryStream> again(new cXKMemoryStream);
    ASSERT_TRUE(copy->Write(*again));
    EXPECT_EQ(Bytes(*again), saved);

    // Every shorter record fails, and none crashes.
    for (std::size_t n = 0; n < saved.size(); n += 3) {
        cJBRefPtr<QHSimulator> partial(new QHSimulator);
        EXPECT_FALSE(ReadInto(*partial, saved.substr(0, n))) << n;
    }
}

TEST_F(Simulator, OlderRecordsAreBroughtUpToDate) {
    // Version 170: globals 0..52 stored, 54 and 55 cleared, 53 kept.
    sim().SetSimulatorGlobal(53, 41);
    sim().SetSimulatorGlobal(54, 9);
    sOldRecord v170;
    v170.version = 170;
    v170.globals.assign(53, 3);
    v170.globals[16] = 3;
    ASSERT_TRUE(ReadInto(sim(), v170.Build()));
    EXPECT_EQ(G(52), 3);
    EXPECT_EQ(G(53), 41);
    EXPECT_EQ(G(54), 0);
    EXPECT_EQ(G(55), 0);
    EXPECT_EQ(G(16), 3);
    EXPECT_EQ(sim().GetWorthA(), 0);
    EXPECT_EQ(sim().GetBaseWorth(), 6000);
    EXPECT_EQ(sim().GetLedger(4)->Get(9), 510);

    // Version 20 with a stored speed of 0 loads paused at medium speed.
    sOldRecord v20;
    v20.version = 20;
    v20.globals.assign(32, 0);
    v20.globals[28] = 10;
    ASSERT_TRUE(ReadInto(sim(), v20.Build()));
    EXPECT_TRUE(sim().IsPaused());
    EXPECT_EQ(G(16), 2);
    EXPECT_EQ(G(18), -1);
    EXPECT_EQ(G(34), 3);
    EXPECT_EQ(sim().GetBaseWorth(), 4500);

    // Version 16: the clock is set to 5:55; version 5 also gains 2000.
    for (uint32_t version : {16u, 5u}) {
        sOldRecord old;
        old.version = version;
        old.globals.assign(16, 0);
        old.globals[0] = 11;
        ASSERT_TRUE(ReadInto(sim(), old.Build()));
        EXPECT_EQ(G(0), 5) << version;
        EXPECT_EQ(G(5), 55) << version;
        EXPECT_EQ(G(4), 2) << version;
        EXPECT_EQ(sim().GetFunds(), version == 5 ? 2700 : 700) << version;
    }

    // A ledger stored with version 0 fills categories 0..6 only.
    sim().GetLedger(-1)->Set(8, 99);
    sOldRecord v60;
    v60.version = 60;
    v60.globals.assign(32, 0);
    v60.ledgerVersion = 0;
    ASSERT_TRUE(ReadInto(sim(), v60.Build()));
    EXPECT_EQ(sim().GetLedger(-1)->Get(6), 7);
    EXPECT_EQ(sim().GetLedger(-1)->Get(8), 99);

    // Versions 38..51 read their ledgers and then clear them.
    sOldRecord v40 = v60;
    v40.version = 40;
    ASSERT_TRUE(ReadInto(sim(), v40.Build()));
    EXPECT_EQ(sim().GetLedger(-1)->Get(6), 0);
}

TEST_F(Simulator, ReadingRestoresTheSystemGeneratorOfTheCurrentSimulator) {
    sOldRecord record;
    record.globals.assign(56, 0);
    ASSERT_TRUE(ReadInto(sim(), record.Build()));
    EXPECT_EQ(sim().GetRandomState(), 77u);
    EXPECT_EQ(host.system->GetRandom()->GetState(), 88u);
    cJBRefPtr<QHSimulator> other(new QHSimulator);
    host.system->GetRandom()->SetState(5);
    ASSERT_TRUE(ReadInto(*other, record.Build()));
    EXPECT_EQ(host.system->GetRandom()->GetState(), 5u);
}

}  // namespace
}  // namespace simulatorcases
