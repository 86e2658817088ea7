#pragma once
// The numbers that shape a person's autonomy: named float tunables of the
// stored tuning table 2, read by the autonomy tuning holder into run-wide
// values the autonomy code reads. Integer tunables are converted with
// defined results (NaN 0, others saturate) and then held to the ranges the
// code can count with; the table keeps the values as read.

#include <cstdint>

class cIQHTuningTable;
class cIQHSimulatorSystem;
class cIQHRoutingWorld;

// The tuning table the autonomy tunables are stored in.
constexpr int32_t kQHAutonomyTuningTable = 2;

struct sQHAutonomyTunables {
    float minScoreFamily = 0.2f;
    float minScoreVisitors = 0.05f;
    float lowAttenuation = 0.002f;
    float moderateAttenuation = 0.02f;
    float highAttenuation = 0.1f;
    float visitorLowAttenuation = 0.002f;
    float visitorModerateAttenuation = 0.02f;
    float visitorHighAttenuation = 0.1f;
    float minScoreSitting = 0.2f;
    int32_t randomSelectionCount = 10;  // at least 1
    int32_t randomWorstMotiveCount = 3;  // 1 to 16
    int32_t memoryCount = 7;  // 0 to 1024
    int32_t memoryDuration = 3600;  // at least 0
    float ownershipBias = 0.1f;
    float metaMoodSplit = 0.33f;
    int32_t attenuationFormula = 0;
    int32_t deactivateMemory = 0;
    int32_t deactivateOwnership = 0;
    float attenuationTuning = 2.0f;
    int32_t deactivateBias = 0;
    float biasPositive = 4.0f;
    float biasNegative = 4.0f;
    float overallFurious = 1.0f;
    float preferredFurious = 2.0f;
    float furiousStart = 1.0f;
    float furiousEnd = 4.0f;
    float overallGroup = 1.0f;
    float groupLeaderJoinable = 2.0f;
    float groupMemberJoinable = 2.0f;
    float groupJoinMember = 2.0f;
    float groupJoinLeader = 2.0f;
    float groupStart = 1.0f;
    float groupEnd = 4.0f;
    float overallAttraction = 1.0f;
    float attractionStart = 1.0f;
    float attractionEnd = 4.0f;
    int32_t friendshipThreshold = 25;
    int32_t maxCheckTrees = 200;  // at least 0
    float functionalHalfValueDistance = 5.0f;
    float floorDistanceCost = 10.0f;
};

// The values the autonomy code reads (the defaults until a load).
const sQHAutonomyTunables& QHGetAutonomyTunables();
// For tests and tools: changes the run-wide values directly.
sQHAutonomyTunables& QHEditAutonomyTunables();
void QHResetAutonomyTunables();

// Where the environment-score tunables go: value by index 0 to 8, then
// apply. Either function may be null.
struct sQHEnvironmentTunableTarget {
    void* context = nullptr;
    void (*set)(void* context, int32_t index, float value) = nullptr;
    void (*apply)(void* context) = nullptr;
};

// What a load hands values to; each target may be absent.
struct sQHAutonomyTunableTargets {
    cIQHSimulatorSystem* system = nullptr;
    const sQHEnvironmentTunableTarget* environment = nullptr;
    cIQHRoutingWorld* router = nullptr;
};

// Reads every tunable from the table (adding what it lacks with its
// default, removing the obsolete names) into the run-wide values and hands
// the values over to the targets. True when the table changed and should be
// stored back.
bool QHReadAutonomyTunables(cIQHTuningTable& table, const sQHAutonomyTunableTargets& targets);

// The targets of the running game: the simulator system, the room scores
// and the routing world, where present.
sQHAutonomyTunableTargets QHCurrentAutonomyTunableTargets();

// The find-best-action implementation (1 or 2); not saved, starts as 1.
int32_t QHGetFindBestActionOption();
void QHSetFindBestActionOption(int32_t option);
