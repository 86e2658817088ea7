#pragma once
// Finding a free tile for an object: from a start tile the search walks
// outwards, in square rings or back and forth along a line, and takes the
// first tile (and, when asked, a facing) that passes the lot's tests. The
// placing primitive, the simulator's fall-back placement and persons fill a
// request; the lot world answers the tests through cIQHLocationSearchWorld.

#include <cstdint>
#include <vector>

#include "simulator/behaviour/h/QHLocationHelpers.h"

class cIQHObjectInstance;

struct sQHSearchRequest {
    // When false the search starts at (0, 0) on level 1.
    bool useGivenStart = false;
    cFixedLoc start;
    int32_t startLevel = 1;  // 1-based
    // -1: square rings; 0..7: along this direction.
    int32_t lineDirection = -1;
    bool sameRoom = true;
    bool avoidOccupied = true;
    bool lineOfSight = false;
    bool userPlacement = false;
    // Search with bit 8 of data word 42 cleared.
    bool levelGround = false;
    // Ask the placement test for a border of one tile.
    bool emptyBorder = false;
    // -1: none; else where each ring begins (taken modulo 8).
    int16_t preferredDirection = -1;
    int16_t objectId = 0;
    // Added to each trial direction.
    int16_t rotationBase = 0;
    // Allowed directions, one bit each.
    uint8_t directionMask = 0xFF;
};

// The lot world's tests, in tiles (x, y) with the 1-based level.
class cIQHLocationSearchWorld {
public:
    virtual float GetLotSizeX() = 0;
    virtual float GetLotSizeY() = 0;
    virtual bool IsTileValid(int32_t x, int32_t y, int32_t level) = 0;
    virtual bool IsTileBlocked(int32_t x, int32_t y, int32_t level) = 0;
    virtual void GetObjectsOnTile(int32_t x, int32_t y, int32_t level, std::vector<int16_t>& ids) = 0;
    // False when the world has no line-of-sight test.
    virtual bool HasLineOfSightTest() = 0;
    virtual bool IsLineBlocked(const cQHLotPosition& from, const cQHLotPosition& to) = 0;
    virtual int32_t GetRoom(int32_t x, int32_t y, int32_t level) = 0;
    virtual bool IsUserPlacementBlocked(int32_t x, int32_t y, int32_t level) = 0;
    virtual bool IsRoadOrSidewalkHit(int32_t x, int32_t y, int32_t level, int32_t direction) = 0;
    // direction -1: the object's own facing.
    virtual bool CanPlaceObjectAt(cIQHObjectInstance* object, const cQHLotPosition& centre, int32_t direction,
                                  float border) = 0;
    // The catalog type of the item at the position, and the tile test that
    // decides whether a search on a raised start goes one level up.
    virtual int32_t GetCatalogItemType(const cQHLotPosition& position) = 0;
    virtual bool TileTest15(int32_t x, int32_t y, int32_t level) = 0;
    // The main toolbar's placement override (placement rules off).
    virtual bool IsPlacementOverrideOn() = 0;

protected:
    ~cIQHLocationSearchWorld() = default;
};

// position receives the tile centre and the level; direction (when given)
// a rotation index. False, with the outputs untouched, when no tile passes.
bool QHFindLocation(cIQHObjectInstance& object, cIQHLocationSearchWorld& world, const sQHSearchRequest& request,
                    cQHLotPosition* position, int32_t* direction);

// The lot world the objects' FindLocation searches; null (no lot): every
// search fails. Not held.
void QHSetLocationSearchWorld(cIQHLocationSearchWorld* world);
cIQHLocationSearchWorld* QHGetLocationSearchWorld();
