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
    bool recordMoves = true;
    std::vector<std::vector<float>> cornerIndex;      // by corner, level-major
    std::map<Tile, std::vector<float>> cornerOutside;  // corners off the lot
    bool indexed = false;
    std::vector<sQHTileRouteInfo> tileIndex;  // by tile, level-major
    std::vector<cTileLoc> featured;
    bool tilesIndexed = false;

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
        if (recordMoves)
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
    // Lists the walls at every corner once, in a grid of corners; large
    // lots ask it after their walls are set, so that the corner question
    // stays cheap.
    void IndexCorners() {
        const int32_t w = maxX - minX + 2;
        const int32_t h = maxY - minY + 2;
        cornerIndex.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(LevelCount()), {});
        cornerOutside.clear();
        auto add = [&](float cx, float cy, int32_t level, float angle) {
            if (std::vector<float>* list = CornerList(static_cast<int32_t>(cx), static_cast<int32_t>(cy), level))
                list->push_back(angle);
            else
                cornerOutside[{static_cast<int32_t>(cx), static_cast<int32_t>(cy), level}].push_back(angle);
        };
        for (const cTileEdge& wall : walls) {
            float a[2] = {0, 0}, b[2] = {0, 0};
            Ends(wall, a, b);
            add(a[0], a[1], wall.level, Angle(b[0] - a[0], b[1] - a[1]));
            add(b[0], b[1], wall.level, Angle(a[0] - b[0], a[1] - b[1]));
        }
        for (auto& angles : cornerIndex)
            std::sort(angles.begin(), angles.end());
        for (auto& [corner, angles] : cornerOutside)
            std::sort(angles.begin(), angles.end());
        indexed = true;
    }
    void GetWallAnglesAtCorner(const cTileLoc& corner, std::vector<float>& out) override {
        out.clear();
        if (indexed) {
            if (const std::vector<float>* list = CornerList(corner.x, corner.y, corner.level)) {
                out = *list;
            } else {
                auto it = cornerOutside.find(Key(corner));
                if (it != cornerOutside.end())
                    out = it->second;
            }
            return;
        }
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

    // Answers the floor pass's questions for every tile at once and keeps
    // them in arrays, as a world model keeps its tiles; from then on the
    // bulk questions answer from the arrays. Call it after the lot is set:
    // later changes reach only the tile-by-tile questions.
    void IndexTiles() {
        const int32_t w = maxX - minX + 1;
        tileIndex.assign(static_cast<size_t>(w) * static_cast<size_t>(maxY - minY + 1) *
                             static_cast<size_t>(LevelCount()),
                         {});
        featured.clear();
        const bool record = recordMoves;
        recordMoves = false;
        for (int32_t level = lowLevel; level <= highLevel; ++level) {
            for (int32_t y = minY; y <= maxY; ++y) {
                for (int32_t x = minX; x <= maxX; ++x) {
                    const cTileLoc tile{x, y, level};
                    sQHTileRouteInfo& info = tileIndex[TileIndex(x, y, level)];
                    for (int32_t i = 0; i < 4; ++i) {
                        const auto q = static_cast<uint8_t>(1u << i);
                        if (HasFloorAtQuarter(tile, q) && PassesQuarterTest(tile, q))
                            info.quarters = static_cast<uint8_t>(info.quarters | q);
                        info.rooms[i] = GetQuarterRoom(tile, q);
                    }
                    info.hasFloorCost = GetFloorRouteCost(tile, &info.floorCost);
                    info.sideBlocked = AnyTileSideBlocked(tile);
                    info.walkable = IsTileWalkable(tile);
                    const auto fx = static_cast<float>(x);
                    const auto fy = static_cast<float>(y);
                    info.heights[0] = GetTerrainHeight(fx, fy);
                    info.heights[1] = GetTerrainHeight(fx + 1.0f, fy);
                    info.heights[2] = GetTerrainHeight(fx + 1.0f, fy + 1.0f);
                    info.heights[3] = GetTerrainHeight(fx, fy + 1.0f);
                    for (int32_t m = 0; m < 8; ++m) {
                        const sQHTileMove& move = kQHTileMoves[m];
                        if (TileNeighbourPassable(tile, {x + move.dx, y + move.dy, level}, move.sideCode,
                                                  move.diagonal))
                            info.passable = static_cast<uint8_t>(info.passable | (1u << m));
                    }
                    if (GetTileFeature(tile) != -1)
                        featured.push_back(tile);
                }
            }
        }
        recordMoves = record;
        tilesIndexed = true;
    }
    bool GetTileRouteRow(int32_t y, int32_t level, sQHTileRouteInfo* out, int32_t count) override {
        if (!tilesIndexed || y < minY || y > maxY || level < lowLevel || level > highLevel ||
            count != maxX - minX + 1)
            return false;
        const sQHTileRouteInfo* row = &tileIndex[TileIndex(minX, y, level)];
        std::copy(row, row + count, out);
        return true;
    }
    bool GetFeaturedTiles(std::vector<cTileLoc>& out) override {
        if (!tilesIndexed)
            return false;
        out = featured;
        return true;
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
    int32_t LevelCount() const { return highLevel - lowLevel + 1; }
    size_t TileIndex(int32_t x, int32_t y, int32_t level) const {
        const auto w = static_cast<size_t>(maxX - minX + 1);
        const auto h = static_cast<size_t>(maxY - minY + 1);
        return (static_cast<size_t>(level - lowLevel) * h + static_cast<size_t>(y - minY)) * w +
               static_cast<size_t>(x - minX);
    }
    std::vector<float>* CornerList(int32_t x, int32_t y, int32_t level) {
        const int32_t w = maxX - minX + 2;
        const int32_t h = maxY - minY + 2;
        if (x < minX || x >= minX + w || y < minY || y >= minY + h || level < lowLevel || level > highLevel)
            return nullptr;
        return &cornerIndex[(static_cast<size_t>(level - lowLevel) * static_cast<size_t>(h) +
                             static_cast<size_t>(y - minY)) *
                                static_cast<size_t>(w) +
                            static_cast<size_t>(x - minX)];
    }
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
