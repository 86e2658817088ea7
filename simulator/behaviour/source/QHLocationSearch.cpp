#include "simulator/behaviour/h/QHLocationSearch.h"

#include <algorithm>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr int32_t kDataLevelGround = 42;
constexpr int16_t kLevelGroundBit = 0x100;
constexpr int32_t kDataDiagonalLimit = 23;
constexpr int32_t kCatalogTypeRaised = 3;

// Unit offsets of the ring starts, by preferred direction.
constexpr int8_t kUnitX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int8_t kUnitY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The candidate offsets of one walk from the start tile: the start itself,
// then rings or a line.
class cWalk {
public:
    explicit cWalk(int32_t lineDirection, int32_t preferred)
        : mLine(lineDirection), mPreferred(preferred < 0 ? 6 : preferred % 8) {}

    int32_t dx = 0;
    int32_t dy = 0;

    void Next() {
        if (mLine >= 0) {
            // +1s, -1s, +2s, -2s, ...
            ++mCount;
            const int32_t distance = (mCount + 1) / 2;
            const int32_t direction = (mCount % 2) ? mLine : mLine + 4;
            int32_t y = 0;
            int32_t x = 0;
            for (int32_t i = 0; i < distance; ++i)
                StepByDirection(direction, y, x);
            dx = x;
            dy = y;
            return;
        }
        if (mLeftInRing == 0) {
            ++mRing;
            mLeftInRing = 8 * mRing;
            if (mPreferred % 2) {
                dx = mRing * kUnitX[mPreferred];
                dy = mRing * kUnitY[mPreferred];
            } else {
                // One step beyond the last tile of the ring before.
                dx += kUnitX[mPreferred];
                dy += kUnitY[mPreferred];
            }
        } else {
            StepAlongRing();
        }
        --mLeftInRing;
    }

private:
    // Along the top side +x, the right side +y, the bottom side -x, the
    // left side -y.
    void StepAlongRing() {
        const int32_t n = mRing;
        if (dy == -n && dx < n)
            ++dx;
        else if (dx == n && dy < n)
            ++dy;
        else if (dy == n && dx > -n)
            --dx;
        else
            --dy;
    }

    int32_t mLine;
    int32_t mPreferred;
    int32_t mCount = 0;
    int32_t mRing = 0;
    int32_t mLeftInRing = 0;
};

int32_t Clamp(int32_t v, int32_t largest) { return std::clamp(v, 1, std::max(1, largest - 2)); }

}  // namespace

bool QHFindLocation(cIQHObjectInstance& object, cIQHLocationSearchWorld& world, const sQHSearchRequest& request,
                    cQHLotPosition* position, int32_t* direction) {
    const int32_t lotSize = static_cast<int32_t>(std::max(world.GetLotSizeX(), world.GetLotSizeY()));
    const int32_t stepLimit = 8 * lotSize;
    if (stepLimit < 1)
        return false;

    cFixedLoc startLocation = request.useGivenStart ? request.start : cFixedLoc{};
    const int32_t level = request.useGivenStart ? request.startLevel : 1;
    int32_t startX = Clamp(startLocation.x / 65536, lotSize);
    int32_t startY = Clamp(startLocation.y / 65536, lotSize);
    const int32_t startRoom = world.GetRoom(startX, startY, level);
    const cQHLotPosition startCentre{startX + 0.5f, startY + 0.5f, level};
    const bool raised = level < 0 && !request.sameRoom && world.GetCatalogItemType(startCentre) == kCatalogTypeRaised;

    const int16_t rememberedWord42 = object.GetObjectData(kDataLevelGround);
    if (request.levelGround)
        object.SetObjectData(kDataLevelGround, static_cast<int16_t>(rememberedWord42 & ~kLevelGroundBit));
    const float border = request.emptyBorder ? 1.0f : 0.0f;
    const bool wantDirection = direction != nullptr;
    const bool definitionFlag10 = object.IsDefinitionFlag10();
    const bool placementOverride = request.userPlacement && world.IsPlacementOverrideOn();
    const int16_t searcher = object.GetObjectId();
    cIQHObjectManager* objects = object.GetObjectModule() ? object.GetObjectModule() : QHGetObjectManager();
    cIQHSimulatorSystem* system = GetKynSystem();
    cXKRandom* random = system ? system->GetRandom() : nullptr;
    std::vector<int16_t> occupants;

    // Each restart moves the start one tile the same way, so the restarts end
    // at the edge of the lot at the latest.
    bool failed = false;
    for (int32_t restarts = 0; restarts <= 2 * lotSize + 2 && !failed; ++restarts) {
        cWalk walk(request.lineDirection, request.preferredDirection);
        int32_t invalidRun = 0;
        for (;;) {
            const int32_t x = startX + walk.dx;
            const int32_t y = startY + walk.dy;
            int32_t candidateLevel = level;
            if (raised && !world.TileTest15(x, y, level))
                candidateLevel = level + 1;
            const cQHLotPosition centre{x + 0.5f, y + 0.5f, candidateLevel};
            bool accepted = false;
            int32_t found = object.GetRotationIndex();

            if (!world.IsTileValid(x, y, candidateLevel)) {
                if (++invalidRun >= stepLimit) {
                    failed = true;
                    break;
                }
                walk.Next();
                continue;
            }
            invalidRun = 0;
            do {
                if (world.IsTileBlocked(x, y, candidateLevel))
                    break;
                if (request.avoidOccupied) {
                    occupants.clear();
                    world.GetObjectsOnTile(x, y, candidateLevel, occupants);
                    bool occupied = false;
                    for (int16_t id : occupants) {
                        if (id == searcher)
                            continue;
                        cIQHObjectInstance* other = objects ? objects->GetObjectById(id) : nullptr;
                        if (!other || !other->IsData8Mask6())
                            occupied = true;
                    }
                    if (occupied)
                        break;
                }
                if (request.lineOfSight && world.HasLineOfSightTest() && world.IsLineBlocked(startCentre, centre))
                    break;
                if (request.sameRoom && world.GetRoom(x, y, candidateLevel) != startRoom)
                    break;
                if (request.userPlacement && !placementOverride && world.IsUserPlacementBlocked(x, y, candidateLevel))
                    break;
                const bool roadRule = definitionFlag10 && request.userPlacement && !placementOverride;
                if (wantDirection && request.directionMask != 0) {
                    const uint32_t b = random ? random->NextBelow(8) : 0;
                    for (uint32_t i = 0; i < 8 && !accepted; ++i) {
                        const int32_t f = static_cast<int32_t>((b + i) % 8);
                        const int32_t c = ((f + request.rotationBase) % 8 + 8) % 8;
                        if ((c % 2) && (definitionFlag10 || object.GetObjectData(kDataDiagonalLimit) > 1))
                            continue;
                        if (!(request.directionMask & (1u << ((8 - f) % 8))))
                            continue;
                        if (roadRule && world.IsRoadOrSidewalkHit(x, y, candidateLevel, c))
                            break;
                        if (world.CanPlaceObjectAt(&object, centre, c, border)) {
                            accepted = true;
                            found = c;
                        }
                    }
                } else if (!(roadRule && world.IsRoadOrSidewalkHit(x, y, candidateLevel, object.GetRotationIndex()))) {
                    accepted = world.CanPlaceObjectAt(&object, centre, -1, border);
                }
            } while (false);

            if (!accepted) {
                walk.Next();
                continue;
            }
            if (walk.dx == 0 && walk.dy == 0 && request.preferredDirection >= 0) {
                const int32_t k = request.preferredDirection % 8;
                const cFixedLoc at = FixedLocFromFloats(centre.y, centre.x);
                if (DirectionBetweenFixedLocs(startLocation, at) != k) {
                    const cFixedLoc step = FixedOffsetFromDirection(k);
                    startLocation = {startLocation.x - step.x, startLocation.y - step.y};
                    const int32_t movedX = Clamp(startLocation.x / 65536, lotSize);
                    const int32_t movedY = Clamp(startLocation.y / 65536, lotSize);
                    if (movedX != startX || movedY != startY) {
                        startX = movedX;
                        startY = movedY;
                        break;  // walk again from the moved start
                    }
                }
            }
            if (position)
                *position = centre;
            if (direction)
                *direction = found;
            return true;
        }
    }
    object.SetObjectData(kDataLevelGround, rememberedWord42);
    return false;
}

namespace {
cIQHLocationSearchWorld* gSearchWorld = nullptr;
}  // namespace

void QHSetLocationSearchWorld(cIQHLocationSearchWorld* world) { gSearchWorld = world; }
cIQHLocationSearchWorld* QHGetLocationSearchWorld() { return gSearchWorld; }
