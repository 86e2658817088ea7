#include "simulator/people/h/QHAutonomyTunables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodTunables.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/sim/h/QHSimulatorSystemService.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/NullRoutingWorld.h"

namespace autonomytunabletests {
namespace {

cJBRefPtr<cIQHTuningTable> NewTable() {
    return behaviourtests::Make<cIQHTuningTable>(&QHCreateTuningTable, kJBIID_cIQHTuningTable);
}

std::vector<std::string> Names(cIQHTuningTable& table) {
    std::vector<std::string> names;
    for (int32_t i = 0; const cIJBString* name = table.GetNameAt(i); ++i)
        names.emplace_back(name->CStr());
    return names;
}

// Records what the room scores are handed.
struct sEnvironmentLog {
    std::vector<std::pair<int32_t, float>> values;
    int32_t applied = 0;
    sQHEnvironmentTunableTarget Target() {
        sQHEnvironmentTunableTarget target;
        target.context = this;
        target.set = [](void* c, int32_t index, float value) {
            static_cast<sEnvironmentLog*>(c)->values.emplace_back(index, value);
        };
        target.apply = [](void* c) { ++static_cast<sEnvironmentLog*>(c)->applied; };
        return target;
    }
};

class RouterLog final : public routetests::cNullRoutingWorld {
public:
    void SetCost(int32_t index, float cost) override { costs.emplace_back(index, cost); }
    std::vector<std::pair<int32_t, float>> costs;
};

class AutonomyTunables : public ::testing::Test {
protected:
    void SetUp() override {
        QHResetAutonomyTunables();
        environmentTarget = environment.Target();
        targets = {system.Get(), &environmentTarget, &router};
    }
    void TearDown() override { QHResetAutonomyTunables(); }

    cJBRefPtr<cQHSimulatorSystem> system{new cQHSimulatorSystem};
    sEnvironmentLog environment;
    sQHEnvironmentTunableTarget environmentTarget;
    RouterLog router;
    sQHAutonomyTunableTargets targets;
};

TEST_F(AutonomyTunables, AnEmptyTableGetsEveryEntryAndIsStoredOnce) {
    auto table = NewTable();
    table->SetDirty(false);
    EXPECT_TRUE(QHReadAutonomyTunables(*table, targets));
    const std::vector<std::string> names = Names(*table);
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names.front(), "min autonomy score for family");
    EXPECT_EQ(names[12], "max duration autonomy memory ");
    EXPECT_EQ(names.back(), "autonomy floor to floor distance cost");

    // Handed over: attenuations by id, the friendship threshold, the room
    // scores in their reading order, the router's cost.
    float value = 0.0f;
    EXPECT_TRUE(system->GetTunable(kQHTunableVisitorModerateAttenuation, &value));
    EXPECT_FLOAT_EQ(value, 0.02f);
    EXPECT_EQ(system->GetCountValue(), 25);
    const std::vector<std::pair<int32_t, float>> expected = {{0, 14.0f}, {1, 23.0f}, {2, 0.25f}, {3, 0.25f},
                                                             {4, 0.2f},  {7, 0.5f},  {5, 0.55f}, {6, 0.9f},
                                                             {8, 5.0f}};
    EXPECT_EQ(environment.values, expected);
    EXPECT_EQ(environment.applied, 1);
    EXPECT_EQ(router.costs, (std::vector<std::pair<int32_t, float>>{{0, 2.0f}}));

    // A complete table read again is unchanged: nothing to store.
    table->SetDirty(false);
    EXPECT_FALSE(QHReadAutonomyTunables(*table, targets));
    EXPECT_EQ(Names(*table).size(), 50u);
}

TEST_F(AutonomyTunables, ObsoleteNamesGoAndTheEnvironmentOnesOnlyWithItsScorer) {
    const char* obsolete[] = {"envscore max object niceness", "envscore area per object",
                              "functional half value distance ", "envscore average tiles lit by lightsource",
                              "autonomy deactivate attraction multiplier", "autonomy attraction positive tuning",
                              "autonomy attraction negative tuning", "envscore object fraction"};
    for (bool withScorer : {true, false}) {
        auto table = NewTable();
        for (const char* name : obsolete)
            table->SetFloat(name, 1.0f);
        targets.environment = withScorer ? &environmentTarget : nullptr;
        QHReadAutonomyTunables(*table, targets);
        for (const char* name : obsolete) {
            const bool environmentOnly = std::string(name).rfind("envscore", 0) == 0 &&
                                         std::string(name) != "envscore average tiles lit by lightsource";
            EXPECT_EQ(table->Has(name), !withScorer && environmentOnly) << name << " scorer " << withScorer;
        }
        EXPECT_TRUE(table->Has("functional half value distance"));
    }
}

TEST_F(AutonomyTunables, IntegersTruncateAndStayInTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float stored;
        int32_t sQHAutonomyTunables::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {"random selection count", 2.9f, &sQHAutonomyTunables::randomSelectionCount, 2},
        {"random selection count", 0.0f, &sQHAutonomyTunables::randomSelectionCount, 1},
        {"random selection count", nan, &sQHAutonomyTunables::randomSelectionCount, 1},
        {"random worst motive count", 100.0f, &sQHAutonomyTunables::randomWorstMotiveCount, 16},
        {"random worst motive count", -3.0f, &sQHAutonomyTunables::randomWorstMotiveCount, 1},
        {"autonomy memory count", 1e9f, &sQHAutonomyTunables::memoryCount, 1024},
        {"autonomy memory count", -1.0f, &sQHAutonomyTunables::memoryCount, 0},
        {"max duration autonomy memory ", -5.0f, &sQHAutonomyTunables::memoryDuration, 0},
        {"max duration autonomy memory ", 1e20f, &sQHAutonomyTunables::memoryDuration, INT32_MAX},
        {"max check tree in fba count", -1.5f, &sQHAutonomyTunables::maxCheckTrees, 0},
        {"friendship threshold", 25.7f, &sQHAutonomyTunables::friendshipThreshold, 25},
        {"autonomy attenuation formula", 1.9f, &sQHAutonomyTunables::attenuationFormula, 1},
    };
    for (const Case& c : cases) {
        auto table = NewTable();
        table->SetFloat(c.name, c.stored);
        QHReadAutonomyTunables(*table, targets);
        EXPECT_EQ(QHGetAutonomyTunables().*c.field, c.expected) << c.name << " " << c.stored;
        // The table keeps the value as it was read.
        const float kept = table->GetFloat(c.name, 0.0f, false);
        EXPECT_TRUE(std::isnan(c.stored) ? std::isnan(kept) : kept == c.stored) << c.name;
    }
    EXPECT_EQ(system->GetCountValue(), 25);  // the last friendship threshold, 25.7
}

TEST_F(AutonomyTunables, WithoutTheSimulatorSystemOnlyTheFirstFiveAreRead) {
    auto table = NewTable();
    table->SetFloat("random selection count", 4.0f);
    QHReadAutonomyTunables(*table, {});
    const std::vector<std::string> expected = {"random selection count",
                                               "min autonomy score for family",
                                               "min autonomy score for visitors",
                                               "low attenuation",
                                               "moderate attenuation",
                                               "high attenuation",
                                               "functional half value distance",
                                               "autonomy floor to floor distance cost"};
    EXPECT_EQ(Names(*table), expected);
    EXPECT_EQ(QHGetAutonomyTunables().randomSelectionCount, 10);
    float value = 0.0f;
    system->GetTunable(kQHTunableLowAttenuation, &value);
    EXPECT_FLOAT_EQ(value, 0.002f);
    EXPECT_EQ(system->GetCountValue(), 25);
}

cIQHRoomScores* gScores = nullptr;

TEST_F(AutonomyTunables, TheRoomScoresOfTheComponentTableTakeTheEnvironmentValues) {
    auto scores = JBQueryRef<cIQHRoomScores>(QHCreateRoomScoreManager(), kJBIID_cIQHRoomScores);
    ASSERT_TRUE(scores);
    gScores = scores.Get();
    sQHVMComponents components;
    components.roomScores = [] { return gScores; };
    QHSetVMComponents(components);
    auto table = NewTable();
    table->SetFloat("envscore floor fraction", 0.4f);
    table->SetFloat("envscore outside room partition size", 7.0f);
    QHReadAutonomyTunables(*table, QHCurrentAutonomyTunableTargets());
    EXPECT_FLOAT_EQ(scores->GetTunable(2), 0.4f);
    EXPECT_FLOAT_EQ(scores->GetTunable(8), 7.0f);
    EXPECT_FLOAT_EQ(scores->GetTunable(0), 14.0f);
    QHSetVMComponents(sQHVMComponents{});
    gScores = nullptr;
}

TEST(NeighborhoodTunables, LoadOnFirstUseWithDefaultsAndAnswerOnlyTheirKinds) {
    static cQHSimulatorSystem* sSystem = nullptr;
    cJBRefPtr<cQHSimulatorSystem> system(new cQHSimulatorSystem);
    sSystem = system.Get();
    cJBRefPtr<cIQHLotTuning> holder = cJBRefPtr<cIQHLotTuning>::Adopt(
        QHCreateNeighborhoodTunables({nullptr, [] { return static_cast<cIQHSimulatorSystem*>(sSystem); }}));
    EXPECT_EQ(holder->GetCount(), 4);
    EXPECT_EQ(holder->GetTable(), nullptr);
    EXPECT_FALSE(holder->IsLoaded());

    int32_t number = -7;
    float value = -7.0f;
    EXPECT_FALSE(holder->GetIntTunable(3, number));
    EXPECT_FALSE(holder->GetValue(0, value));
    EXPECT_FALSE(holder->IsLoaded());
    EXPECT_EQ(number, -7);
    EXPECT_EQ(value, -7.0f);

    const struct {
        int32_t kind;
        int32_t expected;
    } ints[] = {{0, 20000}, {1, 2000}, {2, 2}};
    for (const auto& c : ints) {
        EXPECT_TRUE(holder->GetIntTunable(c.kind, number));
        EXPECT_EQ(number, c.expected) << c.kind;
    }
    EXPECT_TRUE(holder->IsLoaded());
    const struct {
        int32_t kind;
        float expected;
    } floats[] = {{3, 0.25f}, {4, 1.0f}, {5, 1.0f}};
    for (const auto& c : floats) {
        EXPECT_TRUE(holder->GetValue(c.kind, value));
        EXPECT_FLOAT_EQ(value, c.expected) << c.kind;
    }
    const sQHNeighborhoodTunableValues& shared = QHGetNeighborhoodTunableValues();
    EXPECT_EQ(shared.newFamilyStartHour, 7);
    EXPECT_FLOAT_EQ(shared.lotSizeWeight, 3.0f);
    EXPECT_EQ(shared.layoutHistoryFill, 200);
    EXPECT_FLOAT_EQ(shared.yardScoreMultiplier, 0.33f);
    EXPECT_FLOAT_EQ(system->GetScaleValue(), 15.0f);
    EXPECT_EQ(system->GetValueG(), 6);
    EXPECT_EQ(system->GetValueH(), 15);
    sSystem = nullptr;
}

}  // namespace
}  // namespace autonomytunabletests
