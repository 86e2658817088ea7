#include "simulator/people/h/QHAutonomyChoice.h"

#include <algorithm>
#include <cmath>

#include "framework/system/h/XKRandom.h"

int32_t QHMemoryExpiry(int32_t fbaTime, int32_t duration) {
    const int64_t sum = int64_t{fbaTime} + duration;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

void QHUpkeepAutonomyMemory(QHAutonomyMemory& memory, int32_t fbaTime, int32_t count) {
    int32_t alive = 0;
    for (sQHAutonomyMemoryEntry& entry : memory) {
        if (entry.expiry < fbaTime)
            entry.expiry = -1;
        else
            ++alive;
    }
    std::stable_sort(memory.begin(), memory.end(),
                     [](const sQHAutonomyMemoryEntry& a, const sQHAutonomyMemoryEntry& b) {
                         return a.expiry > b.expiry;
                     });
    memory.resize(static_cast<std::size_t>(std::max(0, std::min(count, alive))));
}

float QHMemoryMultiplier(const QHAutonomyMemory& memory, int32_t fbaTime, int16_t objectId, int16_t index,
                         float interactionMultiplier, bool deactivated) {
    if (deactivated)
        return 1.0f;
    for (const sQHAutonomyMemoryEntry& entry : memory)
        if (entry.expiry > fbaTime && entry.objectId == objectId && entry.index == index)
            return interactionMultiplier;
    return 1.0f;
}

bool QHAttenuation(float a, float distance, bool capped, float tuning, float* out) {
    const float denominator = a * distance + 1.0f;
    // A negative attenuation value would divide by zero or turn the score's
    // sign; NaN would poison the sort.
    if (!(denominator > 0.0f) || !std::isfinite(denominator))
        return false;
    *out = capped ? std::min(1.0f, tuning / denominator) : 1.0f / denominator;
    return std::isfinite(*out);
}

int32_t QHScoreCandidate(const sQHScoreParts& p, float minimum, bool subChoice, float* score) {
    *score = (p.raw - p.base) * p.memory * (p.ownership + 1.0f) * p.attenuation * p.social;
    const int32_t reason = subChoice ? kQHRejectSubChoiceScore : kQHRejectScore;
    if (!std::isfinite(*score) || *score < minimum || *score < kQHScoreFloor)
        return reason;
    return 0;
}

void QHSortScored(std::vector<sQHScoredCandidate>& scored) {
    std::stable_sort(scored.begin(), scored.end(),
                     [](const sQHScoredCandidate& a, const sQHScoredCandidate& b) { return a.score > b.score; });
}

int32_t QHDrawChoice(const std::vector<sQHScoredCandidate>& sorted, bool visitor, int32_t selectionCount,
                     cXKRandom* random) {
    if (sorted.empty() || visitor || sorted.front().takeWhenBest || !random)
        return 0;
    const int32_t n = std::min(static_cast<int32_t>(sorted.size()), std::max(1, selectionCount));
    return static_cast<int32_t>(random->NextBelow(static_cast<uint32_t>(n)));
}

sQHSocialInfluence QHMakeInfluence(float x, float y, int32_t level, int16_t room, float weight, float start,
                                   float end, bool hostile) {
    sQHSocialInfluence influence{x, y, level, room, weight, start, end, hostile};
    if (!(influence.start >= 1.0f))
        influence.start = 1.0f;
    if (!(influence.end >= start))
        influence.end = start;
    return influence;
}

float QHInfluenceAt(const std::vector<sQHSocialInfluence>& influences, float x, float y, int32_t level,
                    int16_t room, bool excludeHostile) {
    float sum = 0.0f;
    for (const sQHSocialInfluence& i : influences) {
        if (i.level != level || i.room != room || (excludeHostile && i.hostile))
            continue;
        const float d = std::hypot(i.x - x, i.y - y);
        float f = 0.0f;
        if (d <= i.start)
            f = 1.0f;
        else if (d < i.end)
            f = (i.end - d) / (i.end - i.start);
        sum += i.weight * f;
    }
    return sum;
}

float QHSocialBias(float m, float s, float positive, float negative) {
    if (s >= 0.0f)
        return m * std::pow(s + 1.0f, positive);
    return std::max(0.0001f, m * std::pow(1.0f / (1.0f - s), negative));
}
