#pragma once
// The designer-set numbers of neighbourhood, family, college, business
// value and lot scoring rules: tuning table 4, read once on first use by a
// holder the simulator system owns. Six values stay in the holder (kinds
// 0-2 integers, 3-5 floats); the other seven are run-wide values.

#include <cstdint>

class cIQHLotTuning;
class cIQHResourceFile;
class cIQHSimulatorSystem;

constexpr int32_t kQHNeighborhoodTuningTable = 4;

// The run-wide values; all 0 until the holder has loaded.
struct sQHNeighborhoodTunableValues {
    int32_t newFamilyStartHour = 0;
    float perfectFamilyFriendCount = 0.0f;
    float lotSizeWeight = 0.0f;
    int32_t layoutHistoryFill = 0;
    float yardScoreMultiplier = 0.0f;
    int32_t dirtyObjectPenalty = 0;
    int32_t brokenObjectPenalty = 0;
};
const sQHNeighborhoodTunableValues& QHGetNeighborhoodTunableValues();

// Where a holder reads its table from and whom it tells: by default the
// package of the resource group "global" and the simulator system of the
// running game. Tests hand in their own (null: none).
struct sQHNeighborhoodTunableSources {
    cIQHResourceFile* (*source)() = nullptr;
    cIQHSimulatorSystem* (*system)() = nullptr;
};

// A new holder with a count of 1.
cIQHLotTuning* QHCreateNeighborhoodTunables();
cIQHLotTuning* QHCreateNeighborhoodTunables(const sQHNeighborhoodTunableSources& sources);

// The package of the resource group "global" (the definition registry's);
// null while there is none. No reference added.
cIQHResourceFile* QHGlobalTuningSource();
