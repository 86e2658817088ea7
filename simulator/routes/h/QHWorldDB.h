#pragma once
// The lot world database as the routing world reads it: the lot's extent and
// levels, floors and their quarters, rooms, terrain, the wall graph, the
// placement tester and the objects and footprints on the lot. The world
// model implements it; the routing world only asks.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/sim/h/QHLotRecords.h"

constexpr uint32_t kJBIID_cIWorldDB = 0x49FF7D6F;

// A rectangle as the world gives it: (low x, low y, high x, high y). An
// empty one has a low bound above its high bound.
struct sQHLotRect {
    float lowX = 1.0f;
    float lowY = 1.0f;
    float highX = -1.0f;
    float highY = -1.0f;
    bool IsEmpty() const { return lowX > highX || lowY > highY; }
};

// An object of the world's object layer with the extent it covers.
struct sQHWorldObject {
    int16_t id = 0;
    int32_t level = 0;
    sQHLotRect extent;
};

// Where a multi-tile footprint stands.
struct sQHFootprintSite {
    int16_t objectId = 0;
    cLotPosition location;
};

// What the floor pass asks about one tile, answered for a whole row at once
// by a world that keeps its tiles in arrays.
struct sQHTileRouteInfo {
    // Bit q (1, 2, 4, 8) set: the quarter has a floor and passes the
    // quarter test; rooms[i] is the room of quarter 1 << i.
    uint8_t quarters = 0;
    int16_t rooms[4] = {0, 0, 0, 0};
    bool hasFloorCost = false;
    float floorCost = 0.0f;
    bool sideBlocked = false;
    bool walkable = true;
    // The terrain heights at (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
    float heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Bit i set: the move kQHTileMoves[i] from the tile is passable.
    uint8_t passable = 0;
};

// The moves of a tile to its neighbours: the offset and the side code of
// the neighbour question; the straight moves first.
struct sQHTileMove {
    int32_t dx, dy, sideCode;
    bool diagonal;
};
constexpr sQHTileMove kQHTileMoves[8] = {{0, -1, 2, false}, {0, 1, 8, false},  {1, 0, 1, false},
                                         {-1, 0, 4, false}, {-1, -1, 6, true}, {-1, 1, 12, true},
                                         {1, -1, 3, true},  {1, 1, 9, true}};

class cIWorldDB : public cIJBUnknown {
public:
    // The lot's lowest and highest tile numbers and its levels.
    virtual int32_t GetMinTileX() = 0;
    virtual int32_t GetMinTileY() = 0;
    virtual int32_t GetMaxTileX() = 0;
    virtual int32_t GetMaxTileY() = 0;
    virtual int32_t GetLowestLevel() = 0;
    virtual int32_t GetHighestLevel() = 0;
    virtual int32_t GetBaseLevel() = 0;

    // The routing cost of the catalog item of the tile's floor; false when
    // the tile has no floor item.
    virtual bool GetFloorRouteCost(const cTileLoc& tile, float* cost) = 0;
    virtual bool AnyTileSideBlocked(const cTileLoc& tile) = 0;
    virtual bool IsTileWalkable(const cTileLoc& tile) = 0;
    // The terrain height at a grid point.
    virtual float GetTerrainHeight(float x, float y) = 0;
    // The floor at a quarter (1, 2, 4, 8) and the second quarter test.
    virtual bool HasFloorAtQuarter(const cTileLoc& tile, uint8_t quarter) = 0;
    virtual bool PassesQuarterTest(const cTileLoc& tile, uint8_t quarter) = 0;
    virtual int16_t GetQuarterRoom(const cTileLoc& tile, uint8_t quarter) = 0;
    virtual bool HasFloorCoveringTile(const cTileLoc& tile) = 0;
    // Whether a walker may move from the tile to its neighbour on the same
    // level, with the side code of the move; diagonal selects the diagonal
    // form of the test.
    virtual bool TileNeighbourPassable(const cTileLoc& tile, const cTileLoc& neighbour, int32_t sideCode,
                                       bool diagonal) = 0;

    // The wall graph: its edges, whether a wall stands on an edge, whether
    // a wall's item blocks routes (no item, or an item that says so), and
    // the directions (radians) of the walls at a grid corner, in order
    // around it counter-clockwise.
    virtual void GetWallEdges(std::vector<cTileEdge>& out) = 0;
    virtual bool HasWallAtEdge(const cTileEdge& edge) = 0;
    virtual bool WallBlocksRoutes(const cTileEdge& edge) = 0;
    virtual void GetWallAnglesAtCorner(const cTileLoc& corner, std::vector<float>& out) = 0;
    virtual cTileEdge EdgeFromSegment(const cLotSegment& segment) = 0;

    // The placement tester: whether a point is free at the lot's standing
    // height, the feature value of a tile (-1 for none) and its points.
    virtual bool IsPointFree(float x, float y, int32_t level) = 0;
    virtual int32_t GetTileFeature(const cTileLoc& tile) = 0;
    virtual void GetTilePoints(const cTileLoc& tile, std::vector<cLotPosition>& out) = 0;

    // The object layer and the multi-tile footprints.
    virtual void GetObjects(std::vector<sQHWorldObject>& out) = 0;
    virtual bool GetObject(int16_t objectId, sQHWorldObject& out) = 0;
    virtual void GetFootprintSites(std::vector<sQHFootprintSite>& out) = 0;
    // The footprint object standing at a tile, 0 for none.
    virtual int16_t GetFootprintObjectAt(const cTileLoc& tile) = 0;
    // The object's footprint at a location; empty for none.
    virtual sQHLotRect GetFootprintRect(int16_t objectId, const cLotPosition& location) = 0;

    // Bulk answers for building the whole map, after the questions above:
    // the same answers, many at a time, so that a lot's load does not ask
    // tile by tile through this interface. False: the world has no bulk
    // form, ask tile by tile.
    // The tiles minX..maxX of row y on a level (count = maxX - minX + 1).
    virtual bool GetTileRouteRow(int32_t y, int32_t level, sQHTileRouteInfo* out, int32_t count) = 0;
    // Every tile of the lot whose feature value is not -1, by level, then
    // y, then x.
    virtual bool GetFeaturedTiles(std::vector<cTileLoc>& out) = 0;

protected:
    ~cIWorldDB() = default;
};
