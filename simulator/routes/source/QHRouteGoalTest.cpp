// The test of one candidate goal: whether a mover can stand there, what
// lowers its score, and who stands in the way; the failure summary of a
// whole search; and the facing a mover takes at a goal.
#include <cmath>
#include <cstring>

#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/behaviour/source/QHPlacementShared.h"
#include "simulator/routes/source/QHRouteClass.h"

// Goal scores, distances and angles are single-precision sums and products
// compared against fixed thresholds: a fused multiply-add would move goals
// across them on some machines. (The build turns contraction off for this
// file too: GCC's optimize pragma would also keep inline helpers from
// being inlined here.)
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

constexpr int32_t kCategoryPerson = 2;
constexpr int32_t kCategoryPenalised = 8;
constexpr uint16_t kFlatWallObject = 0x2000;  // data word 42: kept out of line tests
constexpr uint32_t kMultiPosition = 0x20000;  // word 1 of a slot
constexpr int16_t kRouteFlagNoWalls = 4;      // the mover's route flags: walls do not stop it

// Floats as integers that order like the floats, so that the distance of two
// values counts the representable values between them.
int32_t OrderedImage(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(bits)) : bits;
}

bool WithinSteps(float a, float b) {
    const int64_t d = static_cast<int64_t>(OrderedImage(a)) - OrderedImage(b);
    return d >= -32 && d <= 31;
}

int32_t ReflectDirection(int32_t d) { return ((2 - d) % 8 + 8) % 8; }
int32_t NegateDirection(int32_t d) { return ((8 - d) % 8 + 8) % 8; }

}  // namespace

void sQHGoalFailureSummary::Reset(bool mark) {
    *this = sQHGoalFailureSummary{};
    nothingTried = mark ? 1 : 0;
}

void sQHGoalFailureSummary::Record(int32_t code, int16_t id) {
    switch (code) {
        case kQHGoalOffLot:
            sawOffLot = 1;
            break;
        case kQHGoalObject:
            sawObject = 1;
            blockerId = id;
            break;
        case kQHGoalPerson:
            sawPerson = 1;
            blockerId = id;
            break;
        case kQHGoalOtherRoom:
        case kQHGoalWall:
        case kQHGoalNearWall:
            sawWallOrRoom = 1;
            break;
        case kQHGoalHeight:
            sawHeight = 1;
            break;
        default:
            break;
    }
}

int32_t sQHGoalFailureSummary::Code() const {
    if (occupied || sawPerson || sawObject)
        return kQHRouteFailBlocked;
    if (sawWallOrRoom)
        return kQHRouteFailWallOrRoom;
    if (sawHeight)
        return kQHRouteFailHeight;
    return nothingTried ? kQHRouteFailNothingTried : kQHRouteFailNone;
}

int32_t cQHRoute::TestGoal(cFixedLoc reference, cFixedLoc position, int16_t level, int32_t facing, bool useStartRoom,
                           int16_t* blockerId, float* penalty, cIQHObjectInstance* referenceObject, uint32_t flags) {
    if (blockerId)
        *blockerId = 0;
    cIQHLotWorld* world = QHGetLotWorld();
    const cJBVector3 at = qhroute::PositionOf(position, level);
    if (!world || !world->IsPositionOnLot(at.x, at.y))
        return kQHGoalOffLot;
    cIQHRoutingSlot* slot = mSlot.Get();
    const bool slotNoWalls = slot && slot->DropsWallPreference();  // bit 19
    const bool slotBit26 = slot && slot->GetFlag26();
    const bool moverNoWalls = (mMoverRouteFlags & kRouteFlagNoWalls) != 0;
    const bool wantPenalty = penalty != nullptr;
    auto addPenalty = [penalty](float amount) {
        if (penalty)
            *penalty += amount;
    };

    // Line tests from the reference point.
    if (wantPenalty || (!slotNoWalls && !moverNoWalls)) {
        cJBVector3 from = qhroute::PositionOf(reference, level);
        if (referenceObject && (static_cast<uint16_t>(referenceObject->GetObjectData(kQHDataObjectFlags3)) &
                                kFlatWallObject) &&
            referenceObject->GetLevel() == level) {
            const cFixedLoc own = qhroute::LocationOf(referenceObject);
            if (WithinSteps(QHFloatFromFixed(own.x), from.x) && WithinSteps(QHFloatFromFixed(own.y), from.y)) {
                // Step off the object's own wall so the line does not start on it.
                from.x = from.x * 0.999f + at.x * 0.001f;
                from.y = from.y * 0.999f + at.y * 0.001f;
            }
        }
        if (!mPlacementOnly) {
            int32_t hit = 0;
            if (world->CrossesLayer(at, from, 7, &hit) && hit != 8) {
                if (!slotNoWalls && !moverNoWalls)
                    return kQHGoalWall;
                addPenalty(10.0f);
            }
        }
        const bool lenient = slotBit26 || slotNoWalls || moverNoWalls;
        if (wantPenalty) {
            if (world->CrossesLayer(at, from, 10, nullptr)) {
                if (!lenient)
                    return kQHGoalWall;
                addPenalty(10.0f);
            }
        } else if (!lenient && world->CrossesLayer(at, from, 10, nullptr)) {
            return kQHGoalWall;
        }
    }

    // Clearance from the walls of the position's tile.
    if (!moverNoWalls && !mPlacementOnly && world->IsNearWall(at, 0.4f, true, (flags & 2) != 0)) {
        if (world->IsNearWall(at, 0.3f, true, false))
            return kQHGoalNearWall;
        addPenalty(10.0f);
    }

    // Room.
    if (!(slot && slot->GetFlag11())) {
        const int16_t room = useStartRoom ? mStartRoom : mTargetRoom;
        if (room != -1 && world->GetRoomAt(at, 2, 1) != room)
            return kQHGoalOtherRoom;
    }

    // Height.
    if (!mPlacementOnly && !(slot && slot->GetFlag15())) {
        cIQHObjectInstance* heightReference = useStartRoom ? mStartObject.Get() : mTarget.Get();
        if (heightReference) {
            const cJBVector3 there =
                qhroute::PositionOf(qhroute::LocationOf(heightReference), heightReference->GetLevel());
            if (std::fabs(world->SurfaceHeightAt(there) - world->SurfaceHeightAt(at)) > 0.01f)
                return kQHGoalHeight;
        }
        const int32_t fixed[2] = {position.x, position.y};
        if (world->TileCornerHeightFlags(QHPackFixedTile(fixed, level)) == 0)
            return kQHGoalHeight;
    }

    // Placement of the mover.
    if (cIQHObjectInstance* mover = mMover.Get()) {
        const int32_t direction = facing == -1 ? mover->GetRotationIndex() : ReflectDirection(facing);
        cPlacementIssueSet issues;
        if (!world->CanPlaceObjectAt(mover, at, direction, issues)) {
            int16_t person = 0;
            for (const cPlacementIssue& issue : issues.Issues()) {
                if (issue.code == 8)
                    return kQHGoalWall;
                if (issue.code != 12)
                    return kQHGoalOffLot;
                cIQHObjectInstance* other = issue.object.Get();
                if (!other)
                    return kQHGoalObject;
                if ((flags & 1) && other == referenceObject) {
                    cPlacementIssueSet again;
                    if (world->CanPlaceObjectAt(mover, at, direction, again))
                        continue;
                }
                const int32_t category = qhroute::ObjectTypeOf(other);
                if ((flags & 2) && wantPenalty && category == kCategoryPenalised) {
                    addPenalty(10.0f);
                    continue;
                }
                if (category != kCategoryPerson) {
                    if (blockerId)
                        *blockerId = other->GetObjectId();
                    return kQHGoalObject;
                }
                if (other != mover)
                    person = other->GetObjectId();
            }
            if (person != 0) {
                if (blockerId)
                    *blockerId = person;
                return kQHGoalPerson;
            }
        }
    }

    // Objects of the penalised category on the tile.
    if (!mPlacementOnly && wantPenalty && !moverNoWalls) {
        const int32_t fixed[2] = {position.x, position.y};
        std::vector<cIQHObjectInstance*> objects;
        world->GetObjectsOnTile(QHPackFixedTile(fixed, level), objects);
        for (cIQHObjectInstance* object : objects) {
            if (qhroute::ObjectTypeOf(object) == kCategoryPenalised) {
                addPenalty(5.0f);
                break;
            }
        }
    }
    return kQHGoalUsable;
}

int32_t cQHRoute::GoalFacingRule(int32_t targetFacing, int32_t direction, cIQHObjectInstance* target,
                                 cIQHRoutingSlot* slot, int32_t positionIndex) {
    cIQHSlot* base = slot ? slot->GetSlot() : nullptr;
    const uint32_t word1 = base ? static_cast<uint32_t>(base->GetWord1()) : 0u;
    const int32_t mode = slot ? slot->GetFacing() : kQHFacingModeC;
    if (!(word1 & kMultiPosition) && mode < 0) {
        if (mode == kQHFacingModeC)
            return direction;
        if (mode == kQHFacingModeB)
            return direction == -1 ? -1 : (direction + 4) % 8;
        return -1;
    }
    const int32_t slotFacing = target ? target->GetSlotFacing(slot, positionIndex) : 0;
    return ((targetFacing + NegateDirection(slotFacing)) % 8 + 8) % 8;
}
