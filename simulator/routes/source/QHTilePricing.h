#pragma once
// The floor pass's questions about one tile, answered either by asking the
// world tile by tile or from a row the world answered in bulk; the price,
// the neighbour flags and the quarter groups are worked out the same way
// from either.
#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "simulator/routes/h/QHWorldDB.h"
#include "simulator/sim/h/QHRoutingWorld.h"

// Asks the world.
struct sQHTileAsk {
    cIWorldDB& world;
    cTileLoc tile;

    bool FloorCost(float* cost) { return world.GetFloorRouteCost(tile, cost); }
    bool SideBlocked() { return world.AnyTileSideBlocked(tile); }
    bool Walkable() { return world.IsTileWalkable(tile); }
    void Heights(float out[4]) {
        const auto x = static_cast<float>(tile.x);
        const auto y = static_cast<float>(tile.y);
        out[0] = world.GetTerrainHeight(x, y);
        out[1] = world.GetTerrainHeight(x + 1.0f, y);
        out[2] = world.GetTerrainHeight(x + 1.0f, y + 1.0f);
        out[3] = world.GetTerrainHeight(x, y + 1.0f);
    }
    // Nothing to say in advance: the moves are asked one by one.
    bool AllPassable() { return false; }
    bool Passable(int32_t move) {
        const sQHTileMove& m = kQHTileMoves[move];
        return world.TileNeighbourPassable(tile, {tile.x + m.dx, tile.y + m.dy, tile.level}, m.sideCode, m.diagonal);
    }
    bool Quarter(uint8_t q) { return world.HasFloorAtQuarter(tile, q) && world.PassesQuarterTest(tile, q); }
    int16_t Room(uint8_t q) { return world.GetQuarterRoom(tile, q); }
};

// Reads a bulk answer.
struct sQHTileRead {
    const sQHTileRouteInfo& info;

    bool FloorCost(float* cost) {
        *cost = info.floorCost;
        return info.hasFloorCost;
    }
    bool SideBlocked() { return info.sideBlocked; }
    bool Walkable() { return info.walkable; }
    void Heights(float out[4]) { std::copy(info.heights, info.heights + 4, out); }
    bool AllPassable() { return info.passable == 0xFF; }
    bool Passable(int32_t move) { return (info.passable >> move) & 1; }
    bool Quarter(uint8_t q) { return (info.quarters & q) != 0; }
    int16_t Room(uint8_t q) { return info.rooms[q == 1 ? 0 : q == 2 ? 1 : q == 4 ? 2 : 3]; }
};

// The tile's price: the floor item's cost (clamped) or the base cost; on
// the ground level, blocked sides and steep terrain block (code 13), an
// unwalkable tile blocks with code 7, a gentle slope costs more.
template <class Answers>
void QHPriceTile(Answers& a, int32_t level, float base, int32_t& code, float& cost) {
    code = 0;
    cost = base;
    float floorCost = 0.0f;
    if (a.FloorCost(&floorCost))
        cost = std::clamp(floorCost, 0.5f, 10.0f);
    if (level != 0)
        return;
    if (a.SideBlocked()) {
        code = 13;
        cost = FLT_MAX;
    } else if (!a.Walkable()) {
        code = 7;
        cost = FLT_MAX;
    }
    if (code == 13)
        return;
    float corners[4];
    a.Heights(corners);
    const float steepness =
        std::max(0.0f, *std::max_element(corners, corners + 4) - *std::min_element(corners, corners + 4));
    if (steepness >= 1.0f) {
        code = 13;
        cost = FLT_MAX;
    } else if (code == 0 && steepness >= 0.5f) {
        cost = std::max(cost, (steepness - 0.5f) * 20.0f);
    }
}

// The rims of a free tile: an edge whose straight move fails, and a corner
// whose diagonal move fails while both straight moves beside it pass (the
// diagonal is asked only then). Edges: low y, low x, high y, high x.
template <class Answers>
void QHTileRims(Answers& a, sQHRimFlags& flags) {
    const bool lowY = a.Passable(0);
    const bool highY = a.Passable(1);
    const bool highX = a.Passable(2);
    const bool lowX = a.Passable(3);
    flags.edges[0] = !lowY;
    flags.edges[2] = !highY;
    flags.edges[3] = !highX;
    flags.edges[1] = !lowX;
    if (lowY && lowX)
        flags.corners[0] = !a.Passable(4);
    if (highY && lowX)
        flags.corners[1] = !a.Passable(5);
    if (lowY && highX)
        flags.corners[2] = !a.Passable(6);
    if (highY && highX)
        flags.corners[3] = !a.Passable(7);
}
