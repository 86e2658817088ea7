// The goal search: the candidate positions around a routing slot of the
// target, each judged by the goal test and scored. The slot's exact
// position, a containment slot, the positions of a multi-position slot, or
// an area in front of the slot sampled ring by ring around the preferred
// distance (with the objects standing there whose own slots become goals).
#include <algorithm>
#include <cmath>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/XKRandom.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/behaviour/source/QHPlacementShared.h"
#include "simulator/routes/source/QHRouteClass.h"
#include "simulator/routes/source/QHRouteWorld.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

// Goal scores, distances and angles are single-precision sums and products
// compared against fixed thresholds: a fused multiply-add would move goals
// across them on some machines. (The build turns contraction off for this
// file too: GCC's optimize pragma would also keep inline helpers from
// being inlined here.)
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

constexpr uint32_t kMultiPosition = 0x20000;  // word 1 of a slot
constexpr int16_t kObjectFlagsWord = 8;
constexpr float kMaxSearchDistance = 32.0f;
constexpr float kMinStep = 0.0625f;
constexpr float kEighthTurn = 0.7853982f;
constexpr float kHalfEighthTan = 0.41421357f;  // tan(pi / 8)
// Origin offsets within this many tiles keep their turned copy exact to
// far less than SurelyContains' slack.
constexpr float kQuickShiftLimit = 1024.0f;

// Keeps bit 2 of the target's flags word set and bit 1 clear while its
// slot positions are asked, and puts the word back on every way out (the
// position query may raise a behaviour error).
class cFlagsWordGuard {
public:
    explicit cFlagsWordGuard(cIQHObjectInstance* object)
        : mObject(object), mSaved(object->GetObjectData(kObjectFlagsWord)) {
        mObject->SetObjectData(kObjectFlagsWord, static_cast<int16_t>((mSaved | 4) & ~2));
    }
    ~cFlagsWordGuard() { mObject->SetObjectData(kObjectFlagsWord, mSaved); }
    cFlagsWordGuard(const cFlagsWordGuard&) = delete;
    cFlagsWordGuard& operator=(const cFlagsWordGuard&) = delete;

private:
    cIQHObjectInstance* mObject;
    int16_t mSaved;
};

bool IsMultiPosition(cIQHRoutingSlot* slot) {
    cIQHSlot* base = slot ? slot->GetSlot() : nullptr;
    return base && (static_cast<uint32_t>(base->GetWord1()) & kMultiPosition) != 0;
}

uint32_t TileOf(cFixedLoc location, int32_t level) {
    const int32_t fixed[2] = {location.x, location.y};
    return QHPackFixedTile(fixed, level);
}

uint8_t WallMask(cIQHObjectInstance* target, int32_t facing) {
    cIQHObjectManager* objects = target->GetObjectModule();
    if (!objects)
        objects = QHGetObjectManager();
    uint32_t tile = 0;
    target->GetTileLocation(&tile);
    return objects ? WidenDirectionMask(static_cast<uint8_t>(objects->WallDirectionsAtTile(tile, facing))) : 0;
}

cIQHRoutingSlot* RoutingSlotOf(cIJBUnknown* entry, cJBRefPtr<cIQHRoutingSlot>& held) {
    held = nullptr;
    if (entry)
        entry->QueryInterface(kJBIID_cIQHRoutingSlot, held.ReceiveInto());
    return held.Get();
}

int32_t FloorTile(int32_t fixed) { return fixed >> 16; }

float Tiles(int32_t fixed) { return QHFloatFromFixed(fixed); }

int32_t TruncToInt(float value) { return static_cast<int32_t>(value); }

}  // namespace

cFixedLoc sQHGoalRegion::ToLocal(cFixedLoc p) const {
    // Wrapping differences: slot offsets come from content and may be huge.
    const auto minus = [](int32_t a, int32_t b, int32_t c) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b) - static_cast<uint32_t>(c));
    };
    const cFixedLoc v{minus(p.x, origin.x, currentOffset.x), minus(p.y, origin.y, currentOffset.y)};
    return RotateFixedVector(v, static_cast<int16_t>((8 - currentDirection) % 8));
}

bool sQHGoalRegion::ContainsPoint(cFixedLoc p) const {
    const cFixedLoc q = ToLocal(p);
    const float x = -Tiles(q.x);
    if (x < 0.0f || x < minDistance - width - 0.001f || x > maxDistance + width + 0.001f)
        return false;
    const float u = std::fabs(Tiles(q.y));
    const float y = u > width ? u - width : 0.0f;
    if (wedgeAngle == kEighthTurn) {
        // The angle test without the arc tangent: only points within a hair
        // of the wedge's side need it (the margin is far wider than its
        // rounding), so the answer is the same.
        const float side = x * kHalfEighthTan;
        if (y <= side * 0.9999f)
            return true;
        if (y >= side * 1.0001f)
            return false;
    }
    return wedgeAngle >= 2.0f * std::atan2(y, x);
}

bool sQHGoalRegion::SurelyContains(float localX, float localY) const {
    if (wedgeAngle != kEighthTurn)
        return false;
    // ContainsPoint's frame differs from the sampling frame only by the
    // rounding of three fixed-point conversions (a few 1/65536 of a tile):
    // a point this far inside every bound is inside there too.
    constexpr float kSlack = 0.002f;
    const float x = -localX;
    if (x - kSlack < 0.0f || x - kSlack < minDistance - width - 0.001f || x + kSlack > maxDistance + width + 0.001f)
        return false;
    const float u = std::fabs(localY) + kSlack;
    const float y = u > width ? u - width : 0.0f;
    return y <= (x - kSlack) * kHalfEighthTan * 0.9999f;
}

float cQHRoute::RandomUnit() {
    cIQHSimulatorSystem* system = GetKynSystem();
    cXKRandom* random = system ? system->GetRandom() : nullptr;
    // 24 bits of the integer stream: the simulator saves that stream's state,
    // so a loaded game draws the same values.
    return random ? static_cast<float>(random->NextRaw() >> 8) * (1.0f / 16777216.0f) : 0.0f;
}

uint32_t cQHRoute::RandomBelow(uint32_t n) {
    cIQHSimulatorSystem* system = GetKynSystem();
    cXKRandom* random = system ? system->GetRandom() : nullptr;
    return random ? random->NextBelow(n) : 0u;
}

cFixedLoc cQHRoute::SlotOffset(cIQHObjectInstance* target, cIQHRoutingSlot* slot, int32_t index, float reach) {
    cJBVector3 v;
    target->GetSlotPositionForDescription(v, slot, index, slot->SubtractsReach() ? -reach : reach);
    return FixedLocFromFloats(v.x, -v.y);
}

bool cQHRoute::MoverIsAt(const sQHRouteGoal& goal) {
    cIQHObjectInstance* mover = mMover.Get();
    if (mover && mover->IsContained())
        return mover->GetContainerId() == goal.objectId;
    return mCurrentLocation == cFixedLoc{goal.x, goal.y};
}

void cQHRoute::ComputeGoals() {
    ClearGoals();
    cIQHObjectInstance* target = mTarget.Get();
    if (!target || !qhroute::IsPlacedOnLot(target)) {
        mFailureCode = kQHRouteFailNoTarget;
        return;
    }
    cIQHRoutingSlot* slot = mSlot.Get();
    if (!slot)
        return;
    const int32_t facing = slot->IgnoresTargetFacing() ? 0 : qhroute::FacingOf(target);
    const cFixedLoc origin =
        slot->UsesAlternateLocation() ? qhroute::AlternateLocationOf(target) : qhroute::LocationOf(target);
    const int16_t level = target->GetLevel();

    if (slot->IsUndirected()) {
        const cFixedLoc offset = RotateFixedVector(SlotOffset(target, slot, 0, 0.0f), static_cast<int16_t>(facing));
        const cFixedLoc at = FixedLocAdd(origin, offset);
        int16_t blocker = 0;
        const int32_t code = TestGoal(origin, at, level, -1, false, &blocker, nullptr, target, 3);
        if (IsUsable(code)) {
            sQHRouteGoal goal;
            goal.x = at.x;
            goal.y = at.y;
            goal.level = level;
            mGoals.push_back(goal);
        } else {
            sQHGoalFailureSummary summary;
            summary.Record(code, blocker);
            mFailureCode = summary.Code();
            mFailureObjectId = summary.blockerId;
        }
        return;
    }
    if (slot->BothBits21And25()) {
        ContainmentGoal(target, slot, mGoals);
        return;
    }

    const float nearScore = static_cast<float>(slot->GetWord(1)) * 10.0f;
    float areaScore = static_cast<float>(std::max(slot->GetWord(0), slot->GetWord(2)));
    if (areaScore == 0.0f && slot->GetWord(1) == 0)
        areaScore = 1.0f;
    areaScore *= 10.0f;
    const bool nothingTriedMark = nearScore >= 1.0f && areaScore == 0.0f;

    if (IsMultiPosition(slot)) {
        const uint8_t mask = slot->DropsWallPreference() ? 0 : WallMask(target, 0);
        sQHGoalFailureSummary summary;
        summary.Reset(nothingTriedMark);
        MultiPositionGoals(target, slot, mGoals, mask, nearScore, areaScore, false, summary, nullptr);
        if (mGoals.empty()) {
            mFailureCode = summary.Code();
            mFailureObjectId = summary.blockerId;
        }
    } else {
        float reach = qhroute::ReachOf(mMover.Get());
        if (slot->SubtractsReach())
            reach = -reach;
        sQHGoalRegion region;
        region.minDistance = slot->GetDistanceA() + reach;
        region.maxDistance = std::min(slot->GetDistanceB() + reach, kMaxSearchDistance);
        region.preferredDistance = slot->GetDistanceC() + reach;
        // Written so that a distance that is not a number (a damaged slot)
        // searches nothing too.
        if (!(region.minDistance > 0.0f) || !(region.maxDistance > 0.0f) ||
            !(region.maxDistance >= region.minDistance) || !(region.preferredDistance >= region.minDistance) ||
            !(region.preferredDistance <= region.maxDistance))
            return;
        region.origin = origin;
        region.level = level;
        // Scores must stay numbers for sorting.
        region.distanceWeight = std::isfinite(slot->GetRadius()) ? slot->GetRadius() : 0.0f;
        region.step = slot->GetScale() >= kMinStep && std::isfinite(slot->GetScale()) ? slot->GetScale() : kMinStep;
        region.forwardOffset = reach;
        region.nearScore = nearScore;
        region.areaScore = areaScore;
        region.slot = slot;
        region.summary.Reset(nothingTriedMark);
        const cFixedLoc offset = RotateFixedVector(SlotOffset(target, slot, 0, 0.0f), static_cast<int16_t>(facing));
        region.origins.reserve(8);
        // Room for the candidates of both passes at their largest limits.
        region.scratch.reserve(64);
        for (int32_t i = 0; i < 8; ++i) {
            const bool allowed = slot->HasDirection(i);
            if (allowed || slot->SearchesAllDirections())
                region.origins.push_back({offset, (i + facing) % 8, static_cast<uint8_t>(allowed ? 0 : 1)});
        }
        if (!region.origins.empty()) {
            mSampleLimitAccepted = 48;
            mSampleLimitTried = 100;
            if (areaScore < 1.0f || nearScore < 1.0f) {
                if (areaScore > 0.0f)
                    AreaPass(region);
                if (nearScore > 0.0f)
                    NearObjectPass(region);
            } else {
                const bool areaFirst = areaScore > nearScore;
                if (areaFirst)
                    AreaPass(region);
                else
                    NearObjectPass(region);
                mSampleLimitAccepted += 16;
                mSampleLimitTried += 16;
                if (areaFirst)
                    NearObjectPass(region);
                else
                    AreaPass(region);
            }
        }
        if (mGoals.empty()) {
            mFailureCode = region.summary.Code();
            mFailureObjectId = region.summary.blockerId;
        }
    }
    Thin();
}

void cQHRoute::Thin() {
    const auto limit = static_cast<std::size_t>(std::max(mSampleLimitAccepted, 0));
    if (mGoals.size() <= limit)
        return;
    std::vector<sQHRouteGoal> aside;
    aside.swap(mGoals);
    for (sQHRouteGoal& goal : aside) {
        if (goal.objectId != 0 || goal.matchId != 0) {
            mGoals.push_back(goal);
            goal.score = 0.0f;
        }
    }
    // Every draw counts as a pick, also one that finds nothing left after it.
    for (std::size_t picks = mGoals.size(); picks < limit; ++picks) {
        const uint32_t start = RandomBelow(static_cast<uint32_t>(aside.size()));
        for (std::size_t k = start; k < aside.size(); ++k) {
            if (aside[k].score != 0.0f) {
                mGoals.push_back(aside[k]);
                aside[k].score = 0.0f;
                break;
            }
        }
    }
}

void cQHRoute::ContainmentGoal(cIQHObjectInstance* target, cIQHRoutingSlot* slot, std::vector<sQHRouteGoal>& goals) {
    const cFixedLoc offset =
        RotateFixedVector(SlotOffset(target, slot, 0, 0.0f), static_cast<int16_t>(qhroute::FacingOf(target)));
    const cFixedLoc at = FixedLocAdd(qhroute::LocationOf(target), offset);
    // The named index counts the containment slots from 1, as the planner's
    // container tags do.
    const int16_t index = qhroute::NamedSlotIndex(target, slot);
    if (index <= 0 || !target->GetSlotEntry(index - 1)) {
        mFailureCode = kQHRouteFailNoTarget;
        return;
    }
    if (cIQHObjectInstance* held = target->GetObjectInSlot(index - 1)) {
        mFailureCode = kQHRouteFailBlocked;
        mFailureObjectId = held->GetObjectId();
        return;
    }
    sQHRouteGoal goal;
    goal.x = at.x;
    goal.y = at.y;
    goal.level = target->GetLevel();
    goal.matchId = target->GetObjectId();
    goal.plannerTag = index;
    goals.push_back(goal);
}

void cQHRoute::MultiPositionGoals(cIQHObjectInstance* target, cIQHRoutingSlot* slot, std::vector<sQHRouteGoal>& goals,
                                  uint8_t mask, float nearScore, float areaScore, bool keepFailed,
                                  sQHGoalFailureSummary& summary, sQHGoalRegion* region) {
    const int32_t count = target->CountSlotNames(slot, true);
    if (count <= 0)
        return;
    cFlagsWordGuard guard(target);
    const cFixedLoc base = qhroute::LocationOf(target);
    const float reach = mMover ? qhroute::ReachOf(mMover.Get()) : 0.0f;
    const int32_t targetFacing = qhroute::FacingOf(target);
    const int16_t level = target->GetLevel();
    const bool ownsGoals = nearScore > 0.0f && nearScore > areaScore && target->HasEntryPoint26();
    for (int32_t i = 0; i < count; ++i) {
        const cFixedLoc offset =
            RotateFixedVector(SlotOffset(target, slot, i, reach), static_cast<int16_t>(targetFacing));
        const cFixedLoc at = FixedLocAdd(base, offset);
        if (region && !region->ContainsPoint(at))
            continue;
        int32_t direction = -1;
        if (FloorTile(at.x) != FloorTile(base.x) || FloorTile(at.y) != FloorTile(base.y)) {
            const cFixedLoc centre{static_cast<int32_t>(static_cast<uint32_t>(FloorTile(at.x)) << 16) + 0x8000,
                                   static_cast<int32_t>(static_cast<uint32_t>(FloorTile(at.y)) << 16) + 0x8000};
            direction = DirectionBetweenFixedLocs(base, centre);
        }
        const int32_t facingAt = GoalFacingRule(targetFacing, direction, target, slot, i);
        if (region)
            ++region->tried;
        int16_t blocker = 0;
        float penalty = 0.0f;
        const int32_t code = TestGoal(base, at, level, facingAt, keepFailed, &blocker, &penalty, target, 0);
        summary.Record(code, blocker);
        sQHRouteGoal goal;
        goal.x = at.x;
        goal.y = at.y;
        goal.level = level;
        goal.objectId = ownsGoals ? target->GetObjectId() : static_cast<int16_t>(0);
        const int32_t slotFacing = target->GetSlotFacing(slot, i);
        goal.facing = static_cast<int16_t>(targetFacing + (8 - slotFacing) % 8);
        goal.index = static_cast<int16_t>(i);
        if (IsUsable(code)) {
            float score = 100.0f - penalty;
            if (slot->IsRandomized())
                score += 20.0f * RandomUnit() - 10.0f;
            if (direction == -1 || slot->DropsWallPreference() || !((mask >> direction) & 1))
                score += 25.0f;
            if (slot->PrefersCurrentPosition() && MoverIsAt(goal))
                score += 20.0f;
            if (code == kQHGoalPerson)
                score -= 30.0f;
            if (region) {
                if (region->currentOutside)
                    score *= 0.01f;
                ++region->accepted;
            }
            goal.score = score;
            goals.push_back(goal);
        } else if (keepFailed) {
            goal.inBatch = 0;
            goal.failed = 1;
            goals.push_back(goal);
        }
    }
}

void cQHRoute::ObjectSlotGoals(cIQHObjectInstance* object, std::vector<sQHRouteGoal>& goals, uint8_t mask,
                               float nearScore, float areaScore, bool keepFailed, sQHGoalFailureSummary& summary,
                               sQHGoalRegion* region) {
    bool containmentDone = false;
    cIQHRoutingSlot* remembered = nullptr;
    cJBRefPtr<cIQHRoutingSlot> rememberedHeld;
    cJBRefPtr<cIQHRoutingSlot> held;
    const int32_t count = object->GetRoutingSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        cIQHRoutingSlot* slot = RoutingSlotOf(object->GetRoutingSlotEntry(i), held);
        if (!IsMultiPosition(slot))
            continue;
        if (slot->GetFlag21() && slot->BothBits21And25()) {
            if (!containmentDone) {
                ContainmentGoal(object, slot, goals);
                containmentDone = true;
            }
        } else if (!remembered && object->HasEntryPoint27() &&
                   object->CountSlotNames(slot, false) > 1) {
            remembered = slot;
            rememberedHeld = held;
        }
    }
    if (remembered)
        MultiPositionGoals(object, remembered, goals, mask, nearScore, areaScore, keepFailed, summary, region);
}

void cQHRoute::ObjectSlotGoalsAllParts(cIQHObjectInstance* object, std::vector<sQHRouteGoal>& goals, uint8_t mask,
                                       float nearScore, float areaScore, bool keepFailed,
                                       sQHGoalFailureSummary& summary, sQHGoalRegion* region) {
    cJBRefPtr<cIQHMultiTilePartList> parts;
    if (object->QueryInterface(kJBIID_cIQHMultiTilePartList, parts.ReceiveInto()) && parts) {
        cIQHMultiTilePartList* lead = parts->GetLead() ? parts->GetLead() : parts.Get();
        cIQHMultiTilePartList* member = lead;
        for (int32_t n = 0; member && n < kQHMaxGroupParts; ++n) {
            if (cIQHObjectInstance* part = member->GetPart())
                ObjectSlotGoals(part, goals, mask, nearScore, areaScore, keepFailed, summary, region);
            member = member->GetNext();
            if (member == lead)
                break;
        }
        return;
    }
    ObjectSlotGoals(object, goals, mask, nearScore, areaScore, keepFailed, summary, region);
}

void cQHRoute::AreaPass(sQHGoalRegion& region) {
    region.scratch.clear();
    SampleRegion(region, false);
    cIQHObjectInstance* target = mTarget.Get();
    cIQHRoutingSlot* slot = region.slot;
    const uint8_t mask = slot->DropsWallPreference() ? 0 : WallMask(target, qhroute::FacingOf(target));
    const bool moverHeld = mMover && mMover->IsContained();
    for (sQHRouteGoal& goal : region.scratch) {
        goal.score += region.areaScore;
        if (slot->IsRandomized())
            goal.score += 20.0f * RandomUnit() - 10.0f;
        if (!((mask >> region.currentDirection) & 1))
            goal.score += 25.0f;
        if (slot->PrefersCurrentPosition() && !moverHeld && mCurrentLocation == cFixedLoc{goal.x, goal.y})
            goal.score += 20.0f;
        if (region.currentOutside)
            goal.score *= 0.01f;
        mGoals.push_back(goal);
    }
}

void cQHRoute::NearObjectPass(sQHGoalRegion& region) {
    region.scratch.clear();
    const float step = region.step;
    const float width = region.width;
    region.step = 1.0f;
    region.width = 1.0f;
    SampleRegion(region, true);
    region.step = step;
    region.width = width;
    cIQHObjectManager* objects = QHGetObjectManager();
    const cFixedLoc from = FixedLocAdd(region.origin, region.currentOffset);
    for (const sQHRouteGoal& candidate : region.scratch) {
        const int16_t owner = candidate.objectId != 0 ? candidate.objectId : candidate.matchId;
        cIQHObjectInstance* object = objects ? objects->GetObjectById(owner) : nullptr;
        int16_t blocker = 0;
        float penalty = 0.0f;
        const cFixedLoc at{candidate.x, candidate.y};
        const int32_t code = TestGoal(from, at, candidate.level, -1, false, &blocker, &penalty, object, 0);
        region.summary.Record(code, blocker);
        if (!IsUsable(code))
            continue;
        sQHRouteGoal goal = candidate;
        goal.score = candidate.score + region.nearScore - penalty;
        if (region.distanceWeight > 0.0f) {
            const cFixedLoc local = region.ToLocal(at);
            const float lx = Tiles(local.x);
            const float ly = Tiles(local.y);
            goal.score -= region.distanceWeight * std::fabs(std::sqrt(lx * lx + ly * ly) - region.preferredDistance) *
                          16.0f;
            goal.score -= std::fabs(ly) * region.distanceWeight * 0.01f;
        }
        mGoals.push_back(goal);
    }
}

void cQHRoute::NearObjectCallback(sQHGoalRegion& region, int16_t objectId) {
    cIQHObjectManager* objects = QHGetObjectManager();
    cIQHObjectInstance* object = objects ? objects->GetObjectById(objectId) : nullptr;
    if (!object || !object->HasEntryPoint26() ||
        qhroute::FacingOf(object) != (region.currentDirection + 4) % 8 || object->IsData106Set())
        return;
    cIQHObjectInstance* occupant = object->GetObjectInSlot(0);
    if (occupant && occupant != mStartObject.Get()) {
        region.summary.occupied = 1;
        region.summary.blockerId = occupant->GetObjectId();
        return;
    }
    ObjectSlotGoals(object, region.scratch, 0, region.nearScore, region.areaScore, false, region.summary, &region);
}

void cQHRoute::ScoreAreaCandidate(sQHGoalRegion& region, const sQHSample& sample) {
    region.summary.Record(sample.code, sample.id);
    ++region.tried;
    if (!IsUsable(sample.code))
        return;
    float score = 100.0f -
                  region.distanceWeight *
                      std::fabs(std::sqrt(sample.localX * sample.localX + sample.localY * sample.localY) -
                                region.preferredDistance) *
                      16.0f -
                  sample.penalty;
    if (region.distanceWeight != 0.0f)
        score -= std::fabs(sample.localY) * region.distanceWeight * 0.001f;
    if (sample.code == kQHGoalPerson)
        score -= 30.0f;
    const float cost = QHRouteTileCost(FloorTile(sample.position.x), FloorTile(sample.position.y), sample.level);
    if (cost > 1.0f)
        score -= (cost - 1.0f) * 10.0f;
    sQHRouteGoal goal;
    goal.x = sample.position.x;
    goal.y = sample.position.y;
    goal.level = sample.level;
    goal.score = score;
    goal.facing = static_cast<int16_t>(region.currentDirection);
    goal.index = static_cast<int16_t>(region.currentDirection);
    region.scratch.push_back(goal);
    ++region.accepted;
}

void cQHRoute::SampleRegion(sQHGoalRegion& region, bool objectMode) {
    cIQHRoutingSlot* slot = region.slot;
    cIQHObjectInstance* target = mTarget.Get();
    cIQHLotWorld* world = QHGetLotWorld();
    auto takeOrigin = [&region](const sQHRoutingOrigin& origin) {
        region.currentOffset = origin.offset;
        region.currentDirection = origin.direction;
        region.currentOutside = origin.outside;
    };

    // The mover's own position first, when the slot prefers it.
    if (!objectMode && slot->PrefersCurrentPosition() && region.areaScore > 0.0f &&
        !(mMover && mMover->IsContained())) {
        for (const sQHRoutingOrigin& origin : region.origins) {
            takeOrigin(origin);
            if (!region.ContainsPoint(mCurrentLocation))
                continue;
            sQHSample sample;
            sample.position = mCurrentLocation;
            sample.level = region.level;
            // ScoreAreaCandidate records the code in the summary.
            sample.code = TestGoal(region.origin, mCurrentLocation, region.level, -1, false, &sample.id,
                                   &sample.penalty, target, 0);
            const cFixedLoc local = region.ToLocal(mCurrentLocation);
            sample.localX = Tiles(local.x);
            sample.localY = Tiles(local.y);
            ScoreAreaCandidate(region, sample);
            break;
        }
    }

    cIQHSlot* base = slot->GetSlot();
    const bool multi = base && (static_cast<uint32_t>(base->GetWord1()) & kMultiPosition) != 0;
    const uint32_t testFlags = slot->GetDistanceB() - slot->GetDistanceA() > 0.25f && !multi ? 3u : 0u;
    const float step = region.step;
    const float width = region.width;
    const int32_t sMax = TruncToInt((width > 0.0f ? region.maxDistance + width : region.maxDistance) / step);
    const int32_t sMin = TruncToInt((width > 0.0f ? region.minDistance - width : region.minDistance) / step);
    const int32_t sPref = std::clamp(TruncToInt(region.preferredDistance / step), sMin, std::max(sMin, sMax));
    auto g = [](int64_t n) { return n * ((n + 1) / 2); };
    const int64_t estimate = static_cast<int64_t>(region.origins.size()) * (g(sMax) - g(sMin - 1));
    const int64_t remaining = static_cast<int64_t>(mSampleLimitTried) - region.tried;
    if (remaining < 1)
        return;

    const float halfTan = std::tan(region.wedgeAngle / 2.0f);
    const bool sparse = slot->IsRandomized() && estimate > remaining;
    const bool lowerLevels = slot->GetFlag24() && slot->GetFlag11();
    // Rings outward from the preferred one, the nearer side first: sPref,
    // sPref - 1, sPref + 1, sPref - 2, ... within [sMin, sMax].
    const int32_t widest = std::max(sPref - sMin, sMax - sPref);
    // Where each origin's own offset puts the local frame, as seen from the
    // sampling frame: a sample far enough inside the area needs no exact
    // containment test (see SurelyContains).
    float shiftX[8] = {};
    float shiftY[8] = {};
    bool shifted[8] = {};
    const bool quickTest = region.origins.size() <= 8;
    for (std::size_t o = 0; quickTest && o < region.origins.size(); ++o) {
        const sQHRoutingOrigin& origin = region.origins[o];
        const cFixedLoc back = RotateFixedVector(origin.offset, static_cast<int16_t>((8 - origin.direction) % 8));
        shiftX[o] = Tiles(back.x);
        shiftY[o] = Tiles(back.y);
        shifted[o] = std::fabs(shiftX[o]) < kQuickShiftLimit && std::fabs(shiftY[o]) < kQuickShiftLimit;
    }
    for (int32_t order = 0; order <= 2 * widest; ++order) {
        const int32_t k = (order + 1) / 2;
        const int32_t s = order == 0 ? sPref : (order % 2 == 1 ? sPref - k : sPref + k);
        if (s < sMin || s > sMax)
            continue;
        const float half = static_cast<float>(s) * halfTan;
        const auto jLow = static_cast<int32_t>(std::floor(-half - width / step));
        const auto jHigh = static_cast<int32_t>(std::ceil(half + width / step));
        for (int32_t j = jLow; j <= jHigh; ++j) {
            const float localX = -static_cast<float>(s) * step - region.forwardOffset;
            const float localY = static_cast<float>(j) * step;
            for (std::size_t o = 0; o < region.origins.size(); ++o) {
                const sQHRoutingOrigin& origin = region.origins[o];
                takeOrigin(origin);
                if (sparse && static_cast<int64_t>(RandomBelow(static_cast<uint32_t>(
                                  std::min<int64_t>(estimate, 0xFFFFFFFF)))) > remaining)
                    continue;
                const cFixedLoc at = FixedLocAdd(
                    RotateFixedVector(FixedLocFromFloats(localY, localX), static_cast<int16_t>(origin.direction)),
                    region.origin);
                int16_t level = region.level;
                float penalty = 0.0f;
                if (lowerLevels && world && !world->IsFloorItemType3At(qhroute::PositionOf(at, level))) {
                    const int32_t lowest = world->GetLowestLevel();
                    int16_t n = level;
                    while (n - 1 > lowest && !world->HasFloorAtQuarter(qhroute::PositionOf(at, n - 1)))
                        --n;
                    if (n != level)
                        penalty = 10.0f;
                    level = n;
                }
                if (objectMode) {
                    if (world) {
                        std::vector<cIQHObjectInstance*> objects;
                        world->GetObjectsOnTile(TileOf(at, level), objects);
                        for (cIQHObjectInstance* object : objects) {
                            if (object && !qhroute::IsRouteSkipped(object))
                                NearObjectCallback(region, object->GetObjectId());
                        }
                    }
                } else if ((quickTest && shifted[o] &&
                            region.SurelyContains(localX - shiftX[o], localY - shiftY[o])) ||
                           region.ContainsPoint(at)) {
                    sQHSample sample;
                    sample.position = at;
                    sample.level = level;
                    sample.penalty = penalty;
                    sample.localX = localX;
                    sample.localY = localY;
                    sample.code =
                        TestGoal(region.origin, at, level, -1, false, &sample.id, &sample.penalty, target, testFlags);
                    ScoreAreaCandidate(region, sample);  // records the code too
                }
                if (region.tried >= mSampleLimitTried || region.accepted >= mSampleLimitAccepted)
                    return;
            }
        }
    }
}

bool cQHRoute::SelectGoalOfTarget(cIQHRouteMoverQuery* query, bool select) {
    cIQHObjectInstance* mover = query ? query->GetMoverObject() : nullptr;
    cIQHObjectManager* objects = QHGetObjectManager();
    if (!mover || !objects)
        return false;
    for (int32_t i = 0; i < GoalCount(); ++i) {
        const sQHRouteGoal& goal = mGoals[static_cast<std::size_t>(i)];
        if (!goal.inBatch || goal.failed || goal.objectId == 0)
            continue;
        cIQHObjectInstance* object = objects->GetObjectById(goal.objectId);
        if (object && object->HasEntryPoint26() && mover->GetContainer() == object) {
            if (select)
                SetChosenGoal(i);
            return true;
        }
    }
    return false;
}

bool cQHRoute::SelectGoalOfObjectId(cIQHRouteMoverQuery* query, bool select) {
    cIQHObjectInstance* mover = query ? query->GetMoverObject() : nullptr;
    if (!mover)
        return false;
    const int16_t container = mover->GetContainerId();
    for (int32_t i = 0; i < GoalCount(); ++i) {
        const sQHRouteGoal& goal = mGoals[static_cast<std::size_t>(i)];
        // A goal without a match id is no object's goal, also for a mover
        // that nothing holds.
        if (goal.inBatch && !goal.failed && goal.matchId != 0 && goal.matchId == container) {
            if (select)
                SetChosenGoal(i);
            return true;
        }
    }
    return false;
}

bool cQHRoute::SelectBestGoalAt(cIQHRouteMoverQuery* query, bool select) {
    cIQHObjectInstance* mover = query ? query->GetMoverObject() : nullptr;
    if (!mover)
        return false;
    float best = 0.0f;
    bool any = false;
    for (const sQHRouteGoal& goal : mGoals) {
        if (goal.inBatch && !goal.failed && (!any || goal.score > best)) {
            best = goal.score;
            any = true;
        }
    }
    const cFixedLoc at = qhroute::LocationOf(mover);
    const int16_t level = mover->GetLevel();
    const int16_t container = mover->GetContainerId();
    const int32_t state = query->GetStateValue();
    for (int32_t i = 0; i < GoalCount(); ++i) {
        const sQHRouteGoal& goal = mGoals[static_cast<std::size_t>(i)];
        if (!goal.inBatch || goal.failed || goal.x != at.x || goal.y != at.y || goal.level != level)
            continue;
        const bool matches = (goal.matchId != 0 && goal.matchId == container) ||
                             (goal.objectId != 0 && mover->GetObjectData(kQHDataContainerId) == goal.objectId &&
                              state == 1) ||
                             (goal.objectId == 0 && goal.matchId == 0 && state == 0);
        if (!matches)
            continue;
        if (goal.score < best - 1.0f)
            return false;
        if (select)
            SetChosenGoal(i);
        return true;
    }
    return false;
}
