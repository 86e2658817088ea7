// Planning a route: goals offered to the planner in batches of nearly equal
// score, best first, from the start positions the mover can leave from;
// then the queries the router walks the planned path with.
#include <algorithm>
#include <cmath>

#include "framework/maths/h/JBVector.h"
#include "simulator/routes/source/QHRouteClass.h"
#include "simulator/routes/source/QHRouteWorld.h"

// Goal scores, distances and angles are single-precision sums and products
// compared against fixed thresholds: a fused multiply-add would move goals
// across them on some machines. (The build turns contraction off for this
// file too: GCC's optimize pragma would also keep inline helpers from
// being inlined here.)
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

constexpr float kQuarterPi = 0.78539816f;
constexpr float kFullStartWeight = 1.3f;

float DirectionToAngle(int32_t d) { return static_cast<float>(2 - d) * kQuarterPi; }

float Tiles(int32_t fixed) { return QHFloatFromFixed(fixed); }

// Every start is made whole from its seven values, in field order.
sQHRouteStartRecord StartRecord(float y, float x, int32_t level, float angle, float weight, int32_t containerTag,
                                int32_t startTag) {
    return sQHRouteStartRecord{y, x, level, angle, weight, containerTag, startTag};
}

}  // namespace

bool cQHRoute::NextBatch(std::vector<sQHRouteGoalRecord>& batch, bool all) {
    if (mGoals.empty() || !mTarget)
        return false;
    bool any = false;
    float best = 0.0f;
    for (const sQHRouteGoal& goal : mGoals) {
        if (!goal.failed && (!any || goal.score > best)) {
            best = goal.score;
            any = true;
        }
    }
    if (!any)
        return false;
    const float threshold = best - 1.0f;
    const int32_t level = mTarget->GetLevel() - 1;
    for (std::size_t i = 0; i < mGoals.size(); ++i) {
        sQHRouteGoal& goal = mGoals[i];
        if (goal.failed)
            continue;
        if (goal.score < threshold && !all) {
            goal.inBatch = 0;
            continue;
        }
        sQHRouteGoalRecord record;
        record.y = Tiles(goal.y);
        record.x = Tiles(goal.x);
        record.level = level;
        record.goalIndex = static_cast<int32_t>(i);
        record.goalTag = goal.matchId != 0 && goal.plannerTag != 0
                             ? static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(goal.matchId)) << 16) |
                                                    static_cast<uint16_t>(goal.plannerTag))
                             : 0;
        record.score = goal.score;
        batch.push_back(record);
        goal.inBatch = 1;
    }
    return true;
}

int32_t cQHRoute::PickBestGoalIndex() {
    std::vector<sQHRouteGoalRecord> batch;
    if (!NextBatch(batch, false) || batch.empty())
        return -1;
    if (batch.size() == 1)
        return batch.front().goalIndex;
    return batch[RandomBelow(static_cast<uint32_t>(batch.size()))].goalIndex;
}

bool cQHRoute::Plan(cIQHObjectInstance* reference) { return PlanWith(reference, true, false); }

bool cQHRoute::PlanQuiet(cIQHObjectInstance* reference, bool flag) { return PlanWith(reference, false, flag); }

bool cQHRoute::PlanWith(cIQHObjectInstance* reference, bool keepPath, bool quiet) {
    if (!reference)
        return false;
    if (keepPath) {
        mPath = nullptr;
        mSegmentStart = 0;
        mSegmentEnd = 0;
        mSegmentProgress = 0.0f;
        mSegmentActive = 0;
        mCurrentWaypoint = 0;
    }
    cIQHObjectInstance* startObject = mStartObject.Get();
    mStartLocation = qhroute::LocationOf(startObject);
    mCurrentLocation = mStartLocation;
    ComputeGoals();
    if (mGoals.empty())
        return false;

    // Where the mover can leave from.
    const int32_t startLevel = (startObject ? startObject->GetLevel() : 1) - 1;
    const float startY = Tiles(mStartLocation.y);
    const float startX = Tiles(mStartLocation.x);
    std::vector<sQHRouteStartRecord> starts;
    std::vector<int16_t> startIds;
    cIQHObjectInstance* mover = mMover.Get();
    cIQHObjectInstance* container = mover && mover->IsContained() ? mover->GetContainer() : nullptr;
    if (container && qhroute::HasPortalLinks(container)) {
        const auto tag =
            static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(container->GetObjectId())) << 16) |
                                 static_cast<uint16_t>(mover->GetContainerSlot() + 1));
        starts.push_back(StartRecord(startY, startX, startLevel, mStartAngle, 1.0f, tag, -1));
        startIds.push_back(container->GetObjectId());
    } else if (container && container->HasEntryPoint27()) {
        std::vector<sQHRouteGoal> seatGoals;
        sQHGoalFailureSummary summary;
        summary.Reset(false);
        ObjectSlotGoalsAllParts(container, seatGoals, 0, 1.0f, 0.0f, true, summary, nullptr);
        for (std::size_t k = 0; k < seatGoals.size(); ++k) {
            const sQHRouteGoal& goal = seatGoals[k];
            if (goal.failed || goal.objectId == 0)
                continue;
            starts.push_back(StartRecord(Tiles(goal.y), Tiles(goal.x), goal.level - 1,
                                         DirectionToAngle((goal.facing + 4) % 8), 1.0f, 0, static_cast<int32_t>(k)));
            startIds.push_back(goal.objectId);
        }
        if (starts.empty()) {
            starts.push_back(StartRecord(startY, startX, startLevel, mStartAngle, 1.0f, 0, -1));
            startIds.push_back(container->GetObjectId());
        }
    } else {
        const float weight = mStartWeight >= kFullStartWeight ? 1.0f : mStartWeight * 0.7692308f;
        starts.push_back(StartRecord(startY, startX, startLevel, mStartAngle, weight, 0, -1));
        startIds.push_back(0);
    }

    uint32_t flags = 0;
    if (mMoverRouteFlags & 0x2)
        flags = 0x1B;
    if (mMoverRouteFlags & 0x20)
        flags |= 0x109;
    if (mMoverRouteFlags & 0x4)
        flags |= 0x20;
    if (mMoverRouteFlags & 0x10)
        flags |= 0x40;
    if (quiet)
        flags |= 0x1B;

    std::vector<sQHRouteGoalRecord> batch;
    int32_t failures = 0;
    const bool randomHint = mSlot && mSlot->IsRandomized();
    while (NextBatch(batch, failures >= 2)) {
        sQHRoutePoint hint;
        if (batch.size() == 1) {
            hint = {batch[0].y, batch[0].x, batch[0].level};
        } else if (!batch.empty() && randomHint) {
            const sQHRouteGoalRecord& pick = batch[RandomBelow(static_cast<uint32_t>(batch.size()))];
            hint = {pick.y, pick.x, pick.level};
        } else if (!batch.empty()) {
            float sumY = 0.0f;
            float sumX = 0.0f;
            for (const sQHRouteGoalRecord& goal : batch) {
                sumY += goal.y;
                sumX += goal.x;
            }
            const auto n = static_cast<float>(batch.size());
            hint = {sumY / n, sumX / n, batch[0].level};
        } else {
            const cFixedLoc at = qhroute::LocationOf(mTarget.Get());
            hint = {Tiles(at.y), Tiles(at.x), reference->GetLevel() - 1};
        }
        mChosenSourceTag = -1;
        mChosenSourceObject = 0;
        int16_t moverId = qhroute::IdOf(mover);
        int32_t chosenStart = -1;
        int32_t chosenGoal = -1;
        cJBRefPtr<cIQHWaypointList> path;
        cJBRefPtr<cIQHIdPairList> blockers;
        const bool found = QHRoutePlanRequest(
            &moverId, starts, hint, batch,
            keepPath ? reinterpret_cast<cIQHWaypointList**>(path.ReceiveInto()) : nullptr, &chosenStart,
            &chosenGoal, flags, quiet ? reinterpret_cast<cIQHIdPairList**>(blockers.ReceiveInto()) : nullptr);
        if (quiet)
            mBlockers = blockers;
        if (found) {
            if (chosenGoal < 0 || chosenGoal >= static_cast<int32_t>(batch.size()))
                return false;
            mChosenGoal = batch[static_cast<std::size_t>(chosenGoal)].goalIndex;
            if (chosenStart >= 0 && chosenStart < static_cast<int32_t>(starts.size())) {
                const sQHRouteStartRecord& start = starts[static_cast<std::size_t>(chosenStart)];
                mStartLocation = FixedLocFromFloats(start.y, start.x);
                mChosenSourceTag = static_cast<int16_t>(start.startTag);
                mChosenSourceObject = startIds[static_cast<std::size_t>(chosenStart)];
            }
            if (keepPath)
                mPath = path;
            return true;
        }
        for (const sQHRouteGoalRecord& record : batch) {
            sQHRouteGoal& goal = mGoals[static_cast<std::size_t>(record.goalIndex)];
            goal.inBatch = 0;
            goal.failed = 1;
        }
        ++failures;
        batch.clear();
    }
    mFailureCode = kQHRouteFailNoBatch;
    return false;
}

// ---- Following the path.

const cQHWaypoint* cQHRoute::Waypoint(int32_t index) { return mPath ? mPath->Get(index) : nullptr; }

int32_t cQHRoute::WaypointCount() { return mPath ? mPath->Count() : 0; }

bool cQHRoute::SummarizeWaypoint(int32_t index, sQHWaypointSummary* out, int32_t kind) {
    const cQHWaypoint* point = Waypoint(index);
    if (!point || point->kind != kind)
        return false;
    // The planner's x is the lot's y.
    out->x = QHFixedFromFloat(point->y);
    out->y = QHFixedFromFloat(point->x);
    out->level = static_cast<int16_t>(point->level + 1);
    out->code = point->tag[0];
    out->objectId = point->tag[1];
    out->flags = point->tag[2];
    out->slotIndex = point->tag[3];
    out->kind = static_cast<int16_t>(kind);
    return true;
}

void cQHRoute::ClearPath() {
    mPath = nullptr;
    mSegmentActive = 0;
    mBlockers = nullptr;
}

float cQHRoute::PathLength() {
    const int32_t count = WaypointCount();
    return count >= 2 ? mPath->PathLength(0, count - 1) : 0.0f;
}

float cQHRoute::RemainingPathLength() {
    if (!mPath)
        return 0.0f;
    const int32_t count = WaypointCount();
    float remaining = 0.0f;
    if (mSegmentStart < mSegmentEnd && mSegmentEnd < count)
        remaining = (1.0f - mSegmentProgress) * mPath->PathLength(mSegmentStart, mSegmentEnd);
    if (mSegmentEnd + 1 < count)
        remaining += mPath->PathLength(mSegmentEnd, count - 1);
    return remaining;
}

bool cQHRoute::HasWaypointsLeft(int32_t, int32_t margin) { return mCurrentWaypoint < WaypointCount() - margin; }

bool cQHRoute::IsWaypointKind1Coded(int32_t offset) {
    const cQHWaypoint* point = Waypoint(mCurrentWaypoint + offset);
    return point && point->kind == kQHWaypointConnectorEntry && point->tag[0] != 0;
}

bool cQHRoute::IsCurrentWaypointKind2Coded() {
    const cQHWaypoint* point = mCurrentWaypoint > 0 ? Waypoint(mCurrentWaypoint) : nullptr;
    return point && point->kind == kQHWaypointConnectorExit && point->tag[0] != 0;
}

bool cQHRoute::StartsWithKind1Code3() {
    const cQHWaypoint* first = WaypointCount() >= 2 ? Waypoint(0) : nullptr;
    return first && first->kind == kQHWaypointConnectorEntry && first->tag[0] == 3;
}

bool cQHRoute::IsWaypointFlagA(int32_t offset) {
    const int32_t index = mCurrentWaypoint + offset;
    const cQHWaypoint* point = index > 0 ? Waypoint(index) : nullptr;
    return point && point->kind == kQHWaypointConnectorEntry && (point->tag[2] & 1);
}

bool cQHRoute::IsWaypointFlagB(int32_t offset) {
    const int32_t index = mCurrentWaypoint + offset;
    const cQHWaypoint* point = index > 0 ? Waypoint(index) : nullptr;
    return point && point->kind == kQHWaypointConnectorEntry && (point->tag[2] & 2);
}

bool cQHRoute::GetWaypointPair(int32_t offset, sQHWaypointSummary* first, sQHWaypointSummary* second) {
    if (!IsWaypointKind1Coded(offset))
        return false;
    first->objectId = second->objectId = 0;
    first->code = second->code = -1;
    const int32_t index = mCurrentWaypoint + offset;
    return SummarizeWaypoint(index, first, kQHWaypointConnectorEntry) &&
           SummarizeWaypoint(index + 1, second, kQHWaypointConnectorExit);
}

bool cQHRoute::GetWaypointPairAt(int32_t index, sQHWaypointSummary* first, sQHWaypointSummary* second) {
    if (SummarizeWaypoint(index, first, kQHWaypointConnectorEntry))
        return SummarizeWaypoint(index + 1, second, kQHWaypointConnectorExit);
    if (SummarizeWaypoint(index, first, kQHWaypointDoorCrossing))
        return SummarizeWaypoint(index + 1, second, kQHWaypointDoorPassage);
    return true;
}

bool cQHRoute::GetCurrentWaypointCode(int32_t* code, int32_t* flags) {
    if (!HasWaypointsLeft(0, 0))
        return false;
    const cQHWaypoint* point = Waypoint(mCurrentWaypoint);
    if (!point)
        return false;
    // Two 16-bit values to a word, the first in the low half.
    *code = static_cast<int32_t>(static_cast<uint16_t>(point->tag[0]) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(point->tag[1])) << 16));
    *flags = static_cast<int32_t>(static_cast<uint16_t>(point->tag[2]) |
                                  (static_cast<uint32_t>(static_cast<uint16_t>(point->tag[3])) << 16));
    return true;
}

bool cQHRoute::NextSegment(int32_t* start, int32_t* end, bool advance) {
    if (!mPath)
        return false;
    const int32_t count = WaypointCount();
    const int32_t begin = mCurrentWaypoint;
    mSegmentProgress = 0.0f;
    int32_t i = begin + 1;
    for (; i < count - 1; ++i) {
        const cQHWaypoint* point = Waypoint(i);
        if (point && point->kind == kQHWaypointConnectorEntry && point->tag[0] != 0)
            break;
    }
    if (advance)
        mCurrentWaypoint = i;
    if (begin >= count)
        return false;
    *start = begin;
    *end = std::min(i, count - 1);
    mSegmentStart = begin;
    mSegmentEnd = i;
    mSegmentActive = 1;
    return true;
}

bool cQHRoute::GetSegmentInfo(int32_t* start, int32_t* end, int16_t* routerShort2, float* progress, int32_t* value0,
                              int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4, int32_t* value5,
                              int32_t* value6) {
    if (!mPath || !mSegmentActive)
        return false;
    *start = mSegmentStart;
    *end = mSegmentEnd;
    if (routerShort2)
        *routerShort2 = mRouterShort2;
    if (progress)
        *progress = mSegmentProgress;
    int32_t* values[7] = {value0, value1, value2, value3, value4, value5, value6};
    for (int32_t k = 0; k < 7; ++k) {
        if (values[k])
            *values[k] = mSegmentValues[k];
    }
    return true;
}

bool cQHRoute::GetCurrentSegmentTarget(int16_t* objectId, int16_t* slotIndex) {
    if (!mPath || !mSegmentActive) {
        *objectId = 0;
        return false;
    }
    const cQHWaypoint* point = Waypoint(mSegmentEnd);
    if (point && point->kind == kQHWaypointConnectorEntry) {
        *objectId = point->tag[1];
        *slotIndex = point->tag[3];
        return true;
    }
    *objectId = qhroute::IdOf(mTarget.Get());
    int16_t index = -1;
    if (mTarget && mSlot) {
        cJBRefPtr<cIQHRoutingSlot> entry;
        for (int32_t i = mTarget->GetRoutingSlotCount() - 1; i >= 0; --i) {
            entry = nullptr;
            cIJBUnknown* unknown = mTarget->GetRoutingSlotEntry(i);
            if (unknown && unknown->QueryInterface(kJBIID_cIQHRoutingSlot, entry.ReceiveInto()) &&
                entry.Get() == mSlot.Get()) {
                index = static_cast<int16_t>(i);
                break;
            }
        }
    }
    *slotIndex = index;
    return true;
}
