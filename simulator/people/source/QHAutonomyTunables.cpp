#include "simulator/people/h/QHAutonomyTunables.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBFloat.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/sim/h/QHRoutingWorld.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

sQHAutonomyTunables gTunables;
int32_t gFindBestOption = 1;

// Names that older tables carry and nothing reads any more.
constexpr const char* kObsoleteEnvironment[] = {"envscore max object niceness", "envscore area per object",
                                                "envscore object fraction"};
constexpr const char* kObsoleteOther[] = {"functional half value distance ",
                                          "envscore average tiles lit by lightsource",
                                          "autonomy deactivate attraction multiplier",
                                          "autonomy attraction positive tuning",
                                          "autonomy attraction negative tuning"};

// The environment scorer's entries in the order they are read, with the
// index each one is handed over under.
struct sEnvironmentEntry {
    const char* name;
    float fallback;
    int32_t index;
};
constexpr sEnvironmentEntry kEnvironmentFirst[] = {
    {"envscore max wall segment niceness", 14.0f, 0},
    {"envscore max floor tile niceness", 23.0f, 1},
};
constexpr sEnvironmentEntry kEnvironmentRest[] = {
    {"envscore floor fraction", 0.25f, 2},
    {"envscore wall fraction", 0.25f, 3},
    {"envscore lighting fraction", 0.2f, 4},
    {"envscore object niceness increment", 0.5f, 7},
    {"envscore minimum illumination level", 0.55f, 5},
    {"envscore maximum illumination level", 0.9f, 6},
    {"envscore outside room partition size", 5.0f, 8},
};

class cReader {
public:
    explicit cReader(cIQHTuningTable& table) : mTable(table) {}
    float Float(const char* name, float fallback) { return mTable.GetFloat(name, fallback, true); }
    // Integers keep the table's value as read; the run-wide copy is held to
    // [low, high] so nothing sizes or counts with a wild number.
    int32_t Int(const char* name, int32_t fallback, int32_t low = INT32_MIN, int32_t high = INT32_MAX) {
        const int32_t value = FloatToInt32Saturated(Float(name, static_cast<float>(fallback)));
        return std::clamp(value, low, high);
    }

private:
    cIQHTuningTable& mTable;
};

// Only a name that is there is removed: a removal marks the table changed,
// and an unchanged table is not stored again.
void RemoveAll(cIQHTuningTable& table, const char* const* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (table.Has(names[i]))
            table.Remove(names[i]);
}

// The room scores of the component table take the environment values.
const sQHEnvironmentTunableTarget* CurrentEnvironmentTarget() {
    static sQHEnvironmentTunableTarget target;
    cIQHRoomScores* scores = QHGetRoomScores();
    if (!scores)
        return nullptr;
    target.context = scores;
    target.set = [](void* c, int32_t index, float value) { static_cast<cIQHRoomScores*>(c)->SetTunable(index, value); };
    target.apply = [](void* c) { static_cast<cIQHRoomScores*>(c)->ApplyTunables(); };
    return &target;
}

}  // namespace

const sQHAutonomyTunables& QHGetAutonomyTunables() { return gTunables; }
sQHAutonomyTunables& QHEditAutonomyTunables() { return gTunables; }
void QHResetAutonomyTunables() { gTunables = sQHAutonomyTunables(); }

int32_t QHGetFindBestActionOption() { return gFindBestOption; }
void QHSetFindBestActionOption(int32_t option) { gFindBestOption = option == 2 ? 2 : 1; }

bool QHReadAutonomyTunables(cIQHTuningTable& table, const sQHAutonomyTunableTargets& targets) {
    sQHAutonomyTunables& t = gTunables;
    cReader read(table);
    t.minScoreFamily = read.Float("min autonomy score for family", 0.2f);
    t.minScoreVisitors = read.Float("min autonomy score for visitors", 0.05f);
    t.lowAttenuation = read.Float("low attenuation", 0.002f);
    t.moderateAttenuation = read.Float("moderate attenuation", 0.02f);
    t.highAttenuation = read.Float("high attenuation", 0.1f);

    if (cIQHSimulatorSystem* system = targets.system) {
        system->SetTunable(kQHTunableLowAttenuation, t.lowAttenuation);
        system->SetTunable(kQHTunableModerateAttenuation, t.moderateAttenuation);
        system->SetTunable(kQHTunableHighAttenuation, t.highAttenuation);
        t.visitorLowAttenuation = read.Float("visitor low attenuation", 0.002f);
        t.visitorModerateAttenuation = read.Float("visitor moderate attenuation", 0.02f);
        t.visitorHighAttenuation = read.Float("visitor high attenuation", 0.1f);
        system->SetTunable(kQHTunableVisitorLowAttenuation, t.visitorLowAttenuation);
        system->SetTunable(kQHTunableVisitorModerateAttenuation, t.visitorModerateAttenuation);
        system->SetTunable(kQHTunableVisitorHighAttenuation, t.visitorHighAttenuation);

        t.minScoreSitting = read.Float("min autonomy score for sitting", 0.2f);
        t.randomSelectionCount = read.Int("random selection count", 10, 1);
        t.randomWorstMotiveCount = read.Int("random worst motive count", 3, 1, 16);
        t.memoryCount = read.Int("autonomy memory count", 7, 0, 1024);
        t.memoryDuration = read.Int("max duration autonomy memory ", 3600, 0);
        t.ownershipBias = read.Float("autonomy ownership bias", 0.1f);
        t.metaMoodSplit = read.Float("meta mood lowest percentage split", 0.33f);
        t.attenuationFormula = read.Int("autonomy attenuation formula", 0);
        t.deactivateMemory = read.Int("autonomy deactivate Memory", 0);
        t.deactivateOwnership = read.Int("autonomy deactivate Ownership", 0);
        t.attenuationTuning = read.Float("autonomy attenuation tuning", 2.0f);
        t.deactivateBias = read.Int("autonomy deactivate autonomy bias", 0);
        t.biasPositive = read.Float("autonomy bias positive tuning", 4.0f);
        t.biasNegative = read.Float("autonomy bias negative tuning", 4.0f);
        t.overallFurious = read.Float("autonomy overall furious tuning", 1.0f);
        t.preferredFurious = read.Float("autonomy preferred furious interaction tuning", 2.0f);
        t.furiousStart = read.Float("autonomy furious falloff start distance", 1.0f);
        t.furiousEnd = read.Float("autonomy furious falloff end distance", 4.0f);
        t.overallGroup = read.Float("autonomy overall group tuning", 1.0f);
        t.groupLeaderJoinable = read.Float("autonomy group leader joinable interaction tuning", 2.0f);
        t.groupMemberJoinable = read.Float("autonomy group member joinable interaction tuning", 2.0f);
        t.groupJoinMember = read.Float("autonomy group member join member tuning", 2.0f);
        t.groupJoinLeader = read.Float("autonomy group member join leader tuning", 2.0f);
        t.groupStart = read.Float("autonomy group falloff start distance", 1.0f);
        t.groupEnd = read.Float("autonomy group falloff end distance", 4.0f);
        t.overallAttraction = read.Float("autonomy overall attraction tuning", 1.0f);
        t.attractionStart = read.Float("autonomy attraction falloff start distance", 1.0f);
        t.attractionEnd = read.Float("autonomy attraction falloff end distance", 4.0f);
        t.friendshipThreshold = read.Int("friendship threshold", 25);
        system->SetCountValue(t.friendshipThreshold);
        t.maxCheckTrees = read.Int("max check tree in fba count", 200, 0);
    }

    if (const sQHEnvironmentTunableTarget* environment = targets.environment) {
        auto hand = [&](const sEnvironmentEntry& entry) {
            const float value = read.Float(entry.name, entry.fallback);
            if (environment->set)
                environment->set(environment->context, entry.index, value);
        };
        for (const sEnvironmentEntry& entry : kEnvironmentFirst)
            hand(entry);
        RemoveAll(table, kObsoleteEnvironment, std::size(kObsoleteEnvironment));
        for (const sEnvironmentEntry& entry : kEnvironmentRest)
            hand(entry);
        if (environment->apply)
            environment->apply(environment->context);
    }

    if (cIQHRoutingWorld* router = targets.router)
        router->SetCost(0, read.Float("routing terrain tile penalty cost", 2.0f));

    RemoveAll(table, kObsoleteOther, std::size(kObsoleteOther));
    t.functionalHalfValueDistance = read.Float("functional half value distance", 5.0f);
    t.floorDistanceCost = read.Float("autonomy floor to floor distance cost", 10.0f);
    return table.IsDirty();
}

sQHAutonomyTunableTargets QHCurrentAutonomyTunableTargets() {
    sQHAutonomyTunableTargets targets;
    targets.system = GetKynSystem();
    targets.environment = CurrentEnvironmentTarget();
    if (cIJBUnknown* world = QHGetRoutingWorld()) {
        cIQHRoutingWorld* router = nullptr;
        if (world->QueryInterface(kJBIID_cIQHRoutingWorld, reinterpret_cast<void**>(&router)) && router) {
            router->Release();  // the component table holds it
            targets.router = router;
        }
    }
    return targets;
}
