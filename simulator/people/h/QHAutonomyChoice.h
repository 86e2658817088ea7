#pragma once
// The arithmetic of a person's autonomous choice, apart from the lot it
// runs on: attenuation with distance, the candidate's score and why it is
// rejected, the short memory that keeps a person from choosing the same
// thing over and over, the ordering of the scored candidates and the draw
// among the best, and the social bias with its influences. Everything here
// is deterministic: the only randomness is the generator handed in.

#include <cstdint>
#include <string>
#include <vector>

class cXKRandom;
struct sQHAutonomyTunables;

// Why a candidate was dropped (bit 0 marks sub-choices).
constexpr int32_t kQHRejectCheckFalse = 4;
constexpr int32_t kQHRejectCheckErrored = 16;
constexpr int32_t kQHRejectScore = 8;
constexpr int32_t kQHRejectSubChoiceScore = 9;
// No score at or below this counts, whatever the minimum.
constexpr float kQHScoreFloor = 0.00001f;

// One memory entry: object (the lead part's id for a multi-tile object),
// interaction index, the FBA time until which it weights, and the label.
struct sQHAutonomyMemoryEntry {
    int16_t objectId = 0;
    int16_t index = 0;
    int32_t expiry = 0;
    std::string label;
};
using QHAutonomyMemory = std::vector<sQHAutonomyMemoryEntry>;

// The expiry of an entry made now: computed in 64 bits, at most
// 0x7FFFFFFF.
int32_t QHMemoryExpiry(int32_t fbaTime, int32_t duration);
// Entries that expired before the FBA time get expiry -1; the rest are kept
// newest first (stable), at most count of them.
void QHUpkeepAutonomyMemory(QHAutonomyMemory& memory, int32_t fbaTime, int32_t count);
// The interaction's own multiplier while an entry for the object and index
// expires later than the FBA time; 1 otherwise or when memory is off.
float QHMemoryMultiplier(const QHAutonomyMemory& memory, int32_t fbaTime, int16_t objectId, int16_t index,
                         float interactionMultiplier, bool deactivated);

// The attenuation of an interaction with value a at distance d: 1/(a·d+1),
// or with the capped formula min(1, tuning/(a·d+1)). False when a·d+1 is
// not above 0 or not finite: such a candidate is never scored.
bool QHAttenuation(float a, float distance, bool capped, float tuning, float* out);

// The score of a candidate; 0 when it is kept, else the rejection reason
// (not finite, below the minimum or at most the floor).
struct sQHScoreParts {
    float raw = 0.0f;
    float base = 0.0f;
    float memory = 1.0f;
    float ownership = 0.0f;
    float attenuation = 1.0f;
    float social = 1.0f;
};
int32_t QHScoreCandidate(const sQHScoreParts& parts, float minimum, bool subChoice, float* score);

// A scored candidate as the choice sees it.
struct sQHScoredCandidate {
    int16_t objectId = 0;
    int16_t index = 0;
    float score = 0.0f;
    bool takeWhenBest = false;
    int16_t parameters[4] = {0, 0, 0, -1};
    float raw = 0.0f;
    float distance = 0.0f;
    float attenuationValue = 0.0f;
    int32_t iconTableIndex = 0;
    uint32_t iconGuid = 0;
    int16_t iconObjectId = 0;
    std::string label;
    int32_t order = 0;  // the gathering order, for the record
};
// Highest score first; equal scores keep their gathering order.
void QHSortScored(std::vector<sQHScoredCandidate>& scored);
// The position to take in a sorted non-empty list: 0 for a visitor or when
// the best takes itself when best, else a draw below min(count, selection).
int32_t QHDrawChoice(const std::vector<sQHScoredCandidate>& sorted, bool visitor, int32_t selectionCount,
                     cXKRandom* random);

// One social influence around a person on the lot.
struct sQHSocialInfluence {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    int16_t room = 0;
    float weight = 0.0f;
    float start = 1.0f;
    float end = 4.0f;
    bool hostile = false;
};
// An influence with its distances put right: start at least 1, end at
// least the start given.
sQHSocialInfluence QHMakeInfluence(float x, float y, int32_t level, int16_t room, float weight, float start,
                                   float end, bool hostile);
// The sum of the influences of the same level and room at (x, y).
float QHInfluenceAt(const std::vector<sQHSocialInfluence>& influences, float x, float y, int32_t level,
                    int16_t room, bool excludeHostile);
// m · (s + 1)^positive for s >= 0, else max(0.0001, m · (1 / (1 - s))^negative).
float QHSocialBias(float m, float s, float positive, float negative);
