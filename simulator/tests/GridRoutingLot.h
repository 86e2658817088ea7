#pragma once
// A lot world database for the routing world's tests: a grid of tiles on a
// few levels with floor costs, blocked and unwalkable tiles, terrain corner
// heights, quarters with rooms, neighbour moves that fail, walls on tile
// edges (the walls at a corner listed in order around it), occupied quarter
// centres, tile feature points, objects with extents and multi-tile
// footprints. Everything not set answers as open, flat, walkable ground.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "simulator/routes/h/QHWorldDB.h"

namespace routetests {

class cGridRoutingLot final : public cIWorldDB {
public:
    using Tile = std::tuple<int32_t, int32_t, int32_t>;
    static Tile Key(const cTileLoc& t) { return {t.x, t.y, t.level}; }

    int32_t minX = 0, minY = 0, maxX = 7, maxY = 7;
    int32_t lowLevel = 0, highLevel = 0, baseLevel = 0;
    std::map<Tile, float> floorCosts;
    std::set<Tile> blockedSides;
    std::set<Tile> unwalkable;
    std::map<std::pair<int32_t, int32_t>, float> heights;  // grid corners
    std::set<std::pair<Tile, uint8_t>> noFloorQuarters;
    std::map<std::pair<Tile, uint8_t>, int16_t> quarterRooms;  // default room 1
    std::set<Tile> partialFloors;                              // no floor covering the whole tile
    std::set<std::pair<Tile, int32_t>> failedMoves;            // (from tile, side code)
    std::vector<cTileEdge> walls;
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> softWalls;  // walls whose item lets routes through
    std::set<std::tuple<float, float, int32_t>> occupied;                // quarter centres not free
    std::map<Tile, std::vector<cLotPosition>> tilePoints;
    std::vector<sQHWorldObject> objects;
    std::vector<sQHFootprintSite> sites;
    std::map<int16_t, sQHLotRect> footprints;  // relative to the site's location
    mutable std::vector<std::tuple<Tile, Tile, int32_t, bool>> moveQueries;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIWorldDB))
            return false;
        *out = static_cast<cIWorldDB*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    uint32_t refs = 1;

    int32_t GetMinTileX() override { return minX; }
    int32_t GetMinTileY() override { return minY; }
    int32_t GetMaxTileX() override { return maxX; }
    int32_t GetMaxTileY() override { return maxY; }
    int32_t GetLowestLevel() override { return lowLevel; }
    int32_t GetHighestLevel() override { return highLevel; }
    int32_t GetBaseLevel() override { return baseLevel; }

    bool GetFloorRouteCost(const cTileLoc& tile, float* cost) override {
        auto it = floorCosts.find(Key(tile));
        if (it == floorCosts.end())
            return false;
        *cost = it->second;
        return true;
    }
    bool AnyTileSideBlocked(const cTileLoc& tile) override { return blockedSides.count(Key(tile)) != 0; }
    bool IsTileWalkable(const cTileLoc& tile) override { return unwalkable.count(Key(tile)) == 0; }
    float GetTerrainHeight(float x, float y) override {
        auto it = heights.find({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        return it == heights.end() ? 0.0f : it->second;
    }
    bool HasFloorAtQuarter(const cTileLoc& tile, uint8_t quarter) override {
        return noFloorQuarters.count({Key(tile), quarter}) == 0;
    }
    bool PassesQuarterTest(const cTileLoc&, uint8_t) override { return true; }
    int16_t GetQuarterRoom(const cTileLoc& tile, uint8_t quarter) override {
        auto it = quarterRooms.find({Key(tile), quarter});
        return it == quarterRooms.end() ? int16_t{1} : it->second;
    }
    bool HasFloorCoveringTile(const cTileLoc& tile) override { return partialFloors.count(Key(tile)) == 0; }
    bool TileNeighbourPassable(const cTileLoc& tile, const cTileLoc& neighbour, int32_t sideCode,
                               bool diagonal) override {
        moveQueries.emplace_back(Key(tile), Key(neighbour), sideCode, diagonal);
        return failedMoves.count({Key(tile), sideCode}) == 0;
    }

    void GetWallEdges(std::vector<cTileEdge>& out) override { out = walls; }
    bool HasWallAtEdge(const cTileEdge& edge) override {
        return std::any_of(walls.begin(), walls.end(), [&](const cTileEdge& w) { return Same(w, edge); });
    }
    bool WallBlocksRoutes(const cTileEdge& e) override {
        return softWalls.count({e.x, e.y, e.level, e.side}) == 0;
    }
    void GetWallAnglesAtCorner(const cTileLoc& corner, std::vector<float>& out) override {
        out.clear();
        for (const cTileEdge& w : walls) {
            if (w.level != corner.level)
                continue;
            float a[2] = {0, 0}, b[2] = {0, 0};
            Ends(w, a, b);
            const float cx = static_cast<float>(corner.x);
            const float cy = static_cast<float>(corner.y);
            if (a[0] == cx && a[1] == cy)
                out.push_back(Angle(b[0] - cx, b[1] - cy));
            else if (b[0] == cx && b[1] == cy)
                out.push_back(Angle(a[0] - cx, a[1] - cy));
        }
        std::sort(out.begin(), out.end());
    }
    cTileEdge EdgeFromSegment(const cLotSegment& s) override {
        const float x = std::min(s.start.x, s.end.x);
        const float y = std::min(s.start.y, s.end.y);
        cTileEdge e{static_cast<int32_t>(x), static_cast<int32_t>(y), s.start.level, 0};
        if (s.start.y == s.end.y)
            e.side = 1;
        else if (s.start.x == s.end.x)
            e.side = 2;
        else
            e.side = ((s.end.x - s.start.x) * (s.end.y - s.start.y) > 0) ? 32 : 16;
        return e;
    }

    bool IsPointFree(float x, float y, int32_t level) override { return occupied.count({x, y, level}) == 0; }
    int32_t GetTileFeature(const cTileLoc& tile) override { return tilePoints.count(Key(tile)) ? 1 : -1; }
    void GetTilePoints(const cTileLoc& tile, std::vector<cLotPosition>& out) override {
        auto it = tilePoints.find(Key(tile));
        if (it != tilePoints.end())
            out = it->second;
    }

    void GetObjects(std::vector<sQHWorldObject>& out) override { out = objects; }
    bool GetObject(int16_t id, sQHWorldObject& out) override {
        for (const sQHWorldObject& o : objects)
            if (o.id == id) {
                out = o;
                return true;
            }
        return false;
    }
    void GetFootprintSites(std::vector<sQHFootprintSite>& out) override { out = sites; }
    int16_t GetFootprintObjectAt(const cTileLoc& tile) override {
        for (const sQHFootprintSite& s : sites)
            if (static_cast<int32_t>(s.location.x) == tile.x && static_cast<int32_t>(s.location.y) == tile.y &&
                s.location.level == tile.level)
                return s.objectId;
        return 0;
    }
    sQHLotRect GetFootprintRect(int16_t id, const cLotPosition& at) override {
        auto it = footprints.find(id);
        if (it == footprints.end())
            return {};
        const sQHLotRect& r = it->second;
        return {at.x + r.lowX, at.y + r.lowY, at.x + r.highX, at.y + r.highY};
    }

private:
    static bool Same(const cTileEdge& a, const cTileEdge& b) {
        return a.x == b.x && a.y == b.y && a.level == b.level && a.side == b.side;
    }
    static float Angle(float dx, float dy) {
        float a = std::atan2(dy, dx);
        if (a < 0.0f)
            a += 6.2831855f;
        return a;
    }
    static void Ends(const cTileEdge& w, float* a, float* b) {
        const auto x = static_cast<float>(w.x);
        const auto y = static_cast<float>(w.y);
        a[0] = x;
        a[1] = y;
        b[0] = x + 1.0f;
        b[1] = y;
        switch (w.side) {
        case 2: b[0] = x; b[1] = y + 1.0f; break;
        case 4: a[1] = y + 1.0f; b[1] = y + 1.0f; break;
        case 8: a[0] = x + 1.0f; b[1] = y + 1.0f; break;
        case 16: a[1] = y + 1.0f; break;
        case 32: b[1] = y + 1.0f; break;
        default: break;
        }
    }
};

}  // namespace routetests
