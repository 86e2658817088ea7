#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHSimulatorSystemService.h"
#include "simulator/sim/h/QHTickProfilers.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/SimulatorTestSupport.h"

namespace simulatorcases {
using namespace ::simulatortests;
namespace {

constexpr uint32_t kStateNeighborhoodView = 0xABEA28C7;

class SimulatorSystem : public ::testing::Test {
protected:
    void SetUp() override { host.Start(); }
    void TearDown() override { host.Stop(); }
    cQHSimulatorSystem& system() { return *host.system; }
    cSimulatorHost host;
};

TEST_F(SimulatorSystem, TablesAndTunables) {
    float value = 0.0f;
    EXPECT_TRUE(system().GetTunable(1001, &value));
    EXPECT_FLOAT_EQ(value, 0.02f);
    EXPECT_TRUE(system().SetTunable(1005, 0.5f));
    EXPECT_TRUE(system().GetTunable(1005, &value));
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FALSE(system().GetTunable(1006, &value));
    EXPECT_FALSE(system().SetTunable(999, 1.0f));

    EXPECT_EQ(system().GetDirectionTableA(9), 0);
    EXPECT_EQ(system().GetDirectionTableB(-1), 0);
    EXPECT_EQ(system().GetDirectionTableA(2), 1);
    EXPECT_EQ(system().GetDirectionTableB(2), 0);
    EXPECT_EQ(system().GetDirectionTableB(0), -1);

    const struct {
        int32_t days, group;
    } ages[] = {{-5, 7}, {1, 7}, {2, 2}, {3, 1}, {15, 1}, {16, 3}, {18, 3}, {19, 0}, {50, 0}, {51, 4}};
    for (const auto& age : ages)
        EXPECT_EQ(system().AgeGroupFromDays(age.days), age.group) << age.days;
}

TEST_F(SimulatorSystem, SwitchesMirrorIntoTheCurrentSimulator) {
    system().SetFreeWill(false);
    EXPECT_FALSE(system().IsFreeWillOn());
    EXPECT_EQ(host.simulator->GetSimulatorGlobal(30), 0);
    system().SetSecondFlag(false);
    EXPECT_EQ(host.simulator->GetSimulatorGlobal(42), 0);
    // The free-will property arrives as a message.
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(0xEBD68FF9));
    message->SetData1(1);
    EXPECT_TRUE(system().DoMessage(message.Get()));
    EXPECT_EQ(host.simulator->GetSimulatorGlobal(30), 1);

    system().SetFullObjectErrors(true);
    EXPECT_TRUE(system().ShowFullObjectErrors());
    system().SuppressErrorDialogs();
    EXPECT_FALSE(system().ShowFullObjectErrors());
    system().ReleaseErrorDialogs();
    system().ReleaseErrorDialogs();
    EXPECT_TRUE(system().ShowFullObjectErrors());

    system().AppendReportText("a");
    system().AppendReportText(nullptr);
    system().AppendReportText("b");
    EXPECT_TRUE(system().GetReportText()->EqualsCStr("ab", true));
}

class cController final : public cJBUnknownImplOf<cIQHActiveController> {
public:
    void Activate() override { ++activations; }
    void Deactivate() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

TEST_F(SimulatorSystem, OneControllerIsActiveAtATime) {
    cJBRefPtr<cController> a(new cController), b(new cController);
    system().SetActiveController(a.Get());
    system().SetActiveController(a.Get());
    EXPECT_EQ(a->activations, 1);
    system().SetActiveController(b.Get());
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_EQ(b->activations, 1);
    EXPECT_EQ(system().GetActiveController(), b.Get());
    system().SetActiveController(nullptr);
    EXPECT_EQ(b->deactivations, 1);
    EXPECT_EQ(system().GetActiveController(), nullptr);
}

// Keys open when the test says so; a key may be lost on the way.
class cFakeSource final : public cIQHBackgroundSource {
public:
    void Request(const cJBResourceKey& key, uint32_t) override {
        ++requests;
        queued.insert(key.instance);
    }
    bool IsAvailable(const cJBResourceKey& key) override { return available.count(key.instance) != 0; }
    bool IsQueued(const cJBResourceKey& key) override { return queued.count(key.instance) != 0; }
    std::set<uint32_t> queued;
    std::set<uint32_t> available;
    int requests = 0;
};

cJBResourceKey Key(uint32_t instance) {
    cJBResourceKey key;
    key.type = 0x7E570001;
    key.instance = instance;
    return key;
}

TEST_F(SimulatorSystem, TheResourceQueueKeepsAtMostAThousandPending) {
    cFakeSource source;
    system().SetBackgroundSource(&source);
    for (uint32_t i = 0; i < 1500; ++i)
        system().QueueResource(Key(i));
    system().OnTick(1);
    EXPECT_EQ(system().PendingCount(), 1000u);
    EXPECT_EQ(system().IncomingCount(), 500u);
    EXPECT_EQ(source.requests, 1000);
    // The first key is still being opened: no progress.
    system().OnTick(2);
    EXPECT_EQ(system().PendingCount(), 1000u);
    // Three become available: they leave (no object can be made of them
    // here) and three more move in.
    for (uint32_t i = 0; i < 3; ++i) {
        source.available.insert(i);
        source.queued.erase(i);
    }
    system().OnTick(3);
    EXPECT_EQ(system().PendingCount(), 997u);
    system().OnTick(4);
    EXPECT_EQ(system().PendingCount(), 1000u);
    EXPECT_EQ(system().IncomingCount(), 497u);
    // A lost request is asked for again, once per tick.
    source.queued.erase(3);
    const int before = source.requests;
    system().OnTick(5);
    EXPECT_EQ(source.requests, before + 1);
    // Message 178 empties the incoming requests only.
    cJBRefPtr<cIJBMessage> clear = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(178));
    EXPECT_TRUE(system().DoMessage(clear.Get()));
    EXPECT_EQ(system().IncomingCount(), 0u);
    EXPECT_EQ(system().PendingCount(), 1000u);
    system().SetBackgroundSource(nullptr);
}

uint32_t gState = 0;

TEST_F(SimulatorSystem, NeighbourhoodMessagesBecomeTreeNotifications) {
    struct cStateManager final : simfake::cFakeNeighborhoodManager {
        uint32_t GetState() override { return gState; }
    };
    static cStateManager manager;
    sQHVMComponents components = QHGetVMComponents();
    components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&manager); };
    QHSetVMComponents(components);
    auto send = [&](uint32_t id, int data1, int data2) {
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(id));
        if (data1 >= 0)
            message->SetData1(data1);
        if (data2 >= 0)
            message->SetData2(data2);
        return system().DoMessage(message.Get());
    };
    gState = 0;
    EXPECT_FALSE(send(164, 5, -1));
    gState = kStateNeighborhoodView;
    EXPECT_TRUE(send(164, 5, -1));
    EXPECT_FALSE(send(166, 5, -1));
    EXPECT_TRUE(send(166, 5, 6));
    EXPECT_TRUE(send(198, 7, 8));
    EXPECT_FALSE(send(175, -1, -1));
    EXPECT_FALSE(send(999, 1, 1));
    auto& runs = host.module.namedTreeRuns;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].name, "NS_FamilyDeleted");
    EXPECT_EQ(runs[1].name, "NS_FamilyEvictedFromLot");
    EXPECT_EQ(runs[1].p2, 6);
    EXPECT_EQ(runs[2].name, "NS_NeighborhoodRemoved");
    EXPECT_EQ(runs[2].p1, 7);
    EXPECT_EQ(runs[2].p2, 0);
    gState = 0;
}

TEST(Budget, TotalsByCategory) {
    cJBRefPtr<cIQHBudget> budget = JBQueryRef<cIQHBudget>(cJBRefPtr<cIJBUnknown>(QHCreateBudget()).Get(),
                                                          kJBIID_cIQHBudget);
    ASSERT_TRUE(budget);
    budget->Add(1, -500);
    budget->Add(3, 120);
    budget->Add(7, 999);
    EXPECT_EQ(budget->GetIncomeTotal(), 500);
    EXPECT_EQ(budget->GetSpendingTotal(), 120);
    EXPECT_EQ(budget->Add(12, 5), 12);
    EXPECT_EQ(budget->Get(12), 0);
    budget->Clear();
    EXPECT_EQ(budget->Get(3), 0);
}

}  // namespace
}  // namespace simulatorcases

namespace simulatorprofilers {
namespace {

TEST(TickProfilers, SectionFramesFormARingOfThreeHundred) {
    plat::ScopedVirtualClock clock;
    cJBRefPtr<cIQHTickSectionProfiler> profiler = JBQueryRef<cIQHTickSectionProfiler>(
        cJBRefPtr<cIJBUnknown>(QHCreateTickSectionProfiler()).Get(), kJBIID_cIQHTickSectionProfiler);
    ASSERT_TRUE(profiler);
    for (int tick = 0; tick <= 300; ++tick) {
        profiler->BeginTick();
        const cXKString name(std::to_string(tick).c_str());
        profiler->BeginSection(name, 1, 2, tick % 2 == 0);
        plat::AdvanceVirtualClock(5000);
        if (tick == 1)
            profiler->EndSection();
        EXPECT_EQ(profiler->EndTick(), tick + 1);
    }
    const sQHProfileFrame* oldest = profiler->GetFrame(0);
    ASSERT_EQ(oldest->sections.size(), 1u);
    EXPECT_EQ(oldest->sections[0].name, "1");
    // Closed by EndSection, the section is not counted again at EndTick.
    EXPECT_EQ(oldest->sections[0].total, 5);
    EXPECT_EQ(oldest->sections[0].flaggedCount + oldest->sections[0].plainCount, 1);
    // The first frame was reused by the last tick.
    EXPECT_EQ(profiler->GetFrame(299)->sections.size(), 2u);

    profiler->Disable();
    profiler->BeginSection(cXKString("x"), 0, 0, false);
    EXPECT_EQ(profiler->EndTick(), 301);
    EXPECT_EQ(profiler->GetFrame(299)->sections.size(), 2u);
}

TEST(TickProfilers, RollingAverageAndSampleRing) {
    plat::ScopedVirtualClock clock;
    cQHRollingAverageTimer average;
    average.Start();
    plat::AdvanceVirtualClock(10000);
    average.Lap();
    plat::AdvanceVirtualClock(21000);
    average.Lap();
    EXPECT_EQ(average.Average(), 15);

    cJBRefPtr<cIQHTickSampleProfiler> samples = JBQueryRef<cIQHTickSampleProfiler>(
        cJBRefPtr<cIJBUnknown>(QHCreateTickSampleProfiler()).Get(), kJBIID_cIQHTickSampleProfiler);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->FrameCount(), 0);
    for (int tick = 1; tick <= 305; ++tick) {
        samples->BeginTick();
        samples->StartSample();
        plat::AdvanceVirtualClock(3000);
        samples->EndSample(static_cast<int16_t>(tick));
        if (tick == 1) {
            EXPECT_EQ(samples->FrameCount(), 1);
        }
        samples->EndTick();
    }
    EXPECT_EQ(samples->FrameCount(), 300);
    EXPECT_EQ(samples->Capacity(), 300);
    ASSERT_EQ(samples->GetFrame(0)->samples.size(), 1u);
    EXPECT_EQ(samples->GetFrame(0)->samples[0].id, 6);
    EXPECT_EQ(samples->GetFrame(0)->samples[0].time, 3);
}

}  // namespace
}  // namespace simulatorprofilers
