// The routing world's obstacle map: how the lot becomes the planner's
// rectangles. Floors become priced tile areas (a tile split by diagonals as
// staircases of strips), walls thin bars, wall ends and outer corners posts,
// occupied quarter tiles quarter blocks, multi-tile objects footprints.
// Everything is in tiles; the planner takes rectangles y first.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "simulator/routes/h/QHRoutingWorldService.h"
#include "simulator/routes/source/QHRoutingWorldClass.h"
#include "simulator/routes/source/QHTilePricing.h"

namespace {

constexpr float kMargin = 0.12499f;
constexpr float kStrip = 0.125f;
constexpr float kPostAngle = 3.2986722f;  // about 189 degrees
constexpr float kTwoPi = 6.2831855f;

// Lots the obstacle ids can number: 6 bits of y, 10 of x, and the levels.
constexpr int64_t kMaxLotDepth = 64;
constexpr int64_t kMaxLotWidth = 1023;
constexpr int64_t kMaxLevels = 64;

constexpr int32_t kEdgeLowY = 0;
constexpr int32_t kEdgeLowX = 1;
constexpr int32_t kEdgeHighY = 2;
constexpr int32_t kEdgeHighX = 3;

int32_t ToFixed(float v) {
    return static_cast<int32_t>(v * 65536.0f);
}

float FromFixed(int32_t v) {
    return static_cast<float>(v) * (1.0f / 65536.0f);
}

struct sPlannerRect {
    float lowY, lowX, highY, highX;
};

// A footprint rectangle on the planner's sixteenth-of-a-tile grid, keeping
// its centre; the y range takes the footprint's y extent.
sPlannerRect SnapRectangle(float lowX, float lowY, float highX, float highY) {
    const int32_t cx = ToFixed((lowX + highX) / 2.0f);
    const int32_t cy = ToFixed((lowY + highY) / 2.0f);
    const int32_t ex = ToFixed(std::fabs(highX - lowX));
    const int32_t ey = ToFixed(std::fabs(highY - lowY));
    const int32_t lx = cx - ex / 2;
    const int32_t ly = cy - ey / 2;
    return {FromFixed(ly), FromFixed(lx), FromFixed(ly + ey), FromFixed(lx + ex)};
}

// The half-tile square centred on a quarter's centre.
sPlannerRect QuarterSquare(float x, float y) {
    const int32_t px = ToFixed(x);
    const int32_t py = ToFixed(y);
    return {FromFixed(py - 0x4000), FromFixed(px - 0x4000), FromFixed(py + 0x4000), FromFixed(px + 0x4000)};
}

int32_t SideIndex(int32_t sideMask) {
    switch (sideMask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 5;
    }
}

// The tile range [low, high) covering [a, b], at least one tile, clamped.
void TileSpan(float a, float b, int32_t lotLow, int32_t lotHigh, int32_t& low, int32_t& high) {
    low = static_cast<int32_t>(std::floor(a));
    high = std::max(static_cast<int32_t>(std::ceil(b)), low + 1);
    low = std::max(low, lotLow);
    high = std::min(high, lotHigh + 1);
}

}  // namespace

// ---- Ids.

uint32_t cQHRoutingWorld::SideId(int32_t x, int32_t y, int32_t level, int32_t sideMask) const {
    const int64_t cell = ((static_cast<int64_t>(level) - mL0) * 1024 + (static_cast<int64_t>(y) - mY0)) * 1024 +
                         (static_cast<int64_t>(x) - mX0);
    return static_cast<uint32_t>(6 * cell + SideIndex(sideMask));
}

uint32_t cQHRoutingWorld::CornerId(float x, float y, int32_t level) const {
    const auto cx = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x - static_cast<float>(mX0) + 0.5f)));
    const auto cy = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y - static_cast<float>(mY0) + 0.5f)));
    return static_cast<uint32_t>((static_cast<int64_t>(level) - mL0) * 0x100000 + cx + cy * 1024);
}

// ---- Planner access.

bool cQHRoutingWorld::Enter(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost,
                            int32_t kind, int32_t layer, QHRouteObstacleCallback callback, cIJBUnknown* object,
                            uint8_t flag) {
    if (!mReady || !mPlanner)
        return false;
    return mPlanner->AddObstacle(id, lowY, lowX, highY, highX, level, cost, kind, layer, callback, object, flag);
}

bool cQHRoutingWorld::Remove(int32_t layer, uint32_t id) {
    return mReady && mPlanner && mPlanner->RemoveObstacles(layer, id);
}

bool cQHRoutingWorld::Has(int32_t layer, uint32_t id) {
    return mReady && mPlanner && mPlanner->HasObstacles(layer, id);
}

bool cQHRoutingWorld::AddBlocked(int32_t layer, uint32_t id, float lowY, float lowX, float highY, float highX,
                                 int32_t level, int32_t kind, int32_t marginKind) {
    if (lowY > highY || lowX > highX)
        return false;
    const bool added = Enter(id, lowY, lowX, highY, highX, level, FLT_MAX, kind, layer);
    Enter(id, lowY - kMargin, lowX - kMargin, highY + kMargin, highX + kMargin, level, FLT_MAX, marginKind, layer);
    return added;
}

// ---- The layers' operations.

bool cQHRoutingWorld::AddRampedObstacle(int16_t objectId, float lowY, float lowX, float highY, float highX,
                                        int32_t level, float cost, int32_t ramp, QHRouteObstacleCallback callback,
                                        cIJBUnknown* object, uint8_t flag) {
    if (!mReady || lowY > highY || lowX > highX)
        return false;
    const uint32_t id = static_cast<uint16_t>(objectId);
    const uint8_t last = flag ? 1 : 0;
    const bool added = Enter(id, lowY, lowX, highY, highX, level, cost, ramp, kQHLayerRamped, callback, object, last);
    if (ramp > 1) {
        const int32_t kind = ramp <= 3 ? 2 : ramp <= 5 ? 4 : ramp < 10 ? 8 : 10;
        Enter(id, lowY - kMargin, lowX - kMargin, highY + kMargin, highX + kMargin, level, FLT_MAX, kind,
              kQHLayerRamped, callback, object, last);
    }
    return added;
}

bool cQHRoutingWorld::RemoveObstacle101(int16_t objectId) {
    return Remove(kQHLayerRamped, static_cast<uint16_t>(objectId));
}

bool cQHRoutingWorld::HasObstacle101(int16_t objectId) {
    return Has(kQHLayerRamped, static_cast<uint16_t>(objectId));
}

bool cQHRoutingWorld::AddObstacle102(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) {
    return AddBlocked(kQHLayerWalls, id, lowY, lowX, highY, highX, level, 13, 12);
}
bool cQHRoutingWorld::RemoveObstacle102(uint32_t id) { return Remove(kQHLayerWalls, id); }
bool cQHRoutingWorld::HasObstacle102(uint32_t id) { return Has(kQHLayerWalls, id); }

bool cQHRoutingWorld::AddObstacle103(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level,
                                     float cost, int32_t kind) {
    if (lowY > highY || lowX > highX)
        return false;
    return Enter(id, lowY, lowX, highY, highX, level, cost, kind, kQHLayerPlain);
}
bool cQHRoutingWorld::RemoveObstacle103(uint32_t id) { return Remove(kQHLayerPlain, id); }
bool cQHRoutingWorld::HasObstacle103(uint32_t id) { return Has(kQHLayerPlain, id); }

bool cQHRoutingWorld::AddObstacle104(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) {
    return AddBlocked(kQHLayerQuarters, id, lowY, lowX, highY, highX, level, 7, 6);
}
bool cQHRoutingWorld::RemoveObstacle104(uint32_t id) { return Remove(kQHLayerQuarters, id); }
bool cQHRoutingWorld::HasObstacle104(uint32_t id) { return Has(kQHLayerQuarters, id); }

bool cQHRoutingWorld::AddObstacle105(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) {
    return AddBlocked(kQHLayerFootprints, id, lowY, lowX, highY, highX, level, 13, 12);
}
bool cQHRoutingWorld::RemoveObstacle105(uint32_t id) { return Remove(kQHLayerFootprints, id); }
bool cQHRoutingWorld::HasObstacle105(uint32_t id) { return Has(kQHLayerFootprints, id); }

bool cQHRoutingWorld::AddObstacleWithEdges(uint32_t id, float lowY, float lowX, float highY, float highX,
                                           int32_t level, float cost, uint32_t kind, int32_t layer,
                                           const sQHRimFlags& rims, uint8_t last) {
    const auto cls = static_cast<int32_t>(kind);
    if (!Enter(id, lowY, lowX, highY, highX, level, cost, cls, layer, nullptr, nullptr, last))
        return false;
    if (kind >= 2) {
        Enter(id, lowY - kMargin, lowX - kMargin, highY + kMargin, highX + kMargin, level, 1.0f, cls - 1, layer,
              nullptr, nullptr, last);
        return true;
    }
    // Soft rims inside the flagged edges keep routes off them; a flagged
    // corner whose edges have none gets a small square instead. Most
    // tiles have neither.
    uint8_t anyRim = 0;
    for (int32_t e = 0; e < 4; ++e)
        anyRim = static_cast<uint8_t>(anyRim | rims.edges[e] | rims.corners[e]);
    if (!anyRim)
        return true;
    const int32_t n = std::max(cls + 1, 2);
    const sPlannerRect strips[4] = {{lowY, lowX, lowY + kMargin, highX},
                                    {lowY, lowX, highY, lowX + kMargin},
                                    {highY - kMargin, lowX, highY, highX},
                                    {lowY, highX - kMargin, highY, highX}};
    for (int32_t e = 0; e < 4; ++e)
        if (rims.edges[e])
            Enter(id, strips[e].lowY, strips[e].lowX, strips[e].highY, strips[e].highX, level, 1.0f, n, layer,
                  nullptr, nullptr, last);
    static constexpr struct {
        int32_t yEdge, xEdge;
    } kCorners[4] = {{kEdgeLowY, kEdgeLowX}, {kEdgeHighY, kEdgeLowX}, {kEdgeLowY, kEdgeHighX}, {kEdgeHighY, kEdgeHighX}};
    for (int32_t c = 0; c < 4; ++c) {
        if (!rims.corners[c] || rims.edges[kCorners[c].yEdge] || rims.edges[kCorners[c].xEdge])
            continue;
        const float y0 = kCorners[c].yEdge == kEdgeLowY ? lowY : highY - kMargin;
        const float x0 = kCorners[c].xEdge == kEdgeLowX ? lowX : highX - kMargin;
        Enter(id, y0, x0, y0 + kMargin, x0 + kMargin, level, 1.0f, n, layer, nullptr, nullptr, last);
    }
    return true;
}

// ---- Floors.

void cQHRoutingWorld::AddTileObstacles(uint32_t id, int32_t x, int32_t y, int32_t level, uint8_t mask, float cost,
                                       uint32_t kind, int32_t layer, const sQHRimFlags& tileFlags, uint8_t last) {
    const auto x0 = static_cast<float>(x);
    const auto y0 = static_cast<float>(y);
    if ((mask & 15) == 15) {
        AddObstacleWithEdges(id, y0, x0, y0 + 1.0f, x0 + 1.0f, level, cost, kind, layer, tileFlags, last);
        return;
    }
    // The quarter on each edge, and the two corners on each edge.
    static constexpr uint8_t kQuarterOnEdge[4] = {8, 1, 2, 4};
    static constexpr int32_t kCornersOnEdge[4][2] = {{0, 2}, {0, 1}, {1, 3}, {2, 3}};
    // Each triangle: its quarter, its own edge, the edges its ends face and
    // the edge its inner side faces.
    static constexpr struct {
        uint8_t quarter;
        int32_t side, end1, end2, inner;
    } kTriangles[4] = {{1, kEdgeLowX, kEdgeLowY, kEdgeHighY, kEdgeHighX},
                       {2, kEdgeHighY, kEdgeLowX, kEdgeHighX, kEdgeLowY},
                       {4, kEdgeHighX, kEdgeLowY, kEdgeHighY, kEdgeLowX},
                       {8, kEdgeLowY, kEdgeLowX, kEdgeHighX, kEdgeHighY}};
    auto missing = [mask](int32_t edge) { return (mask & kQuarterOnEdge[edge]) == 0 ? uint8_t{1} : uint8_t{0}; };
    for (const auto& t : kTriangles) {
        if ((mask & t.quarter) == 0)
            continue;
        for (int32_t step = 0; step < 4; ++step) {
            const float d = kStrip * static_cast<float>(step);
            sPlannerRect r{};
            switch (t.side) {
            case kEdgeLowY: r = {y0 + d, x0 + d, y0 + d + kStrip, x0 + 1.0f - d}; break;
            case kEdgeHighY: r = {y0 + 1.0f - d - kStrip, x0 + d, y0 + 1.0f - d, x0 + 1.0f - d}; break;
            case kEdgeLowX: r = {y0 + d, x0 + d, y0 + 1.0f - d, x0 + d + kStrip}; break;
            default: r = {y0 + d, x0 + 1.0f - d - kStrip, y0 + 1.0f - d, x0 + 1.0f - d}; break;
            }
            sQHRimFlags f;
            f.edges[t.end1] = missing(t.end1);
            f.edges[t.end2] = missing(t.end2);
            if (step == 0) {
                f.edges[t.side] = tileFlags.edges[t.side];
                f.edges[t.end1] |= tileFlags.edges[t.end1];
                f.edges[t.end2] |= tileFlags.edges[t.end2];
                for (int32_t c : kCornersOnEdge[t.side])
                    f.corners[c] = tileFlags.corners[c];
            }
            if (step == 3)
                f.edges[t.inner] = missing(t.inner);
            AddObstacleWithEdges(id, r.lowY, r.lowX, r.highY, r.highX, level, cost, kind, layer, f, last);
        }
    }
}

template <class Answers>
void cQHRoutingWorld::BuildTile(Answers& a, int32_t x, int32_t y, int32_t level) {
    // The tile's floored quarters grouped by room: a tile split between
    // rooms gives one group per room.
    struct sGroup {
        int16_t room;
        uint8_t mask;
    };
    sGroup groups[4];
    int32_t count = 0;
    for (uint8_t q : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{8}}) {
        if (!a.Quarter(q))
            continue;
        const int16_t room = a.Room(q);
        int32_t g = 0;
        while (g < count && groups[g].room != room)
            ++g;
        if (g < count)
            groups[g].mask = static_cast<uint8_t>(groups[g].mask | q);
        else
            groups[count++] = {room, q};
    }
    if (count == 0)
        return;
    // The price and the neighbour flags are the tile's: every group of the
    // tile shares them.
    int32_t code = 0;
    float cost = 0.0f;
    QHPriceTile(a, level, mCosts[0], code, cost);
    sQHRimFlags flags;
    if (code == 0 && !a.AllPassable())
        QHTileRims(a, flags);
    const uint32_t id = TileId(x, y, level);
    for (int32_t g = 0; g < count; ++g) {
        if (groups[g].mask == 15) {
            // The whole tile: one rectangle (the common case).
            const auto x0 = static_cast<float>(x);
            const auto y0 = static_cast<float>(y);
            AddObstacleWithEdges(id, y0, x0, y0 + 1.0f, x0 + 1.0f, level, cost, static_cast<uint32_t>(code),
                                 kQHLayerTiles, flags, 1);
        } else {
            AddTileObstacles(id, x, y, level, groups[g].mask, cost, static_cast<uint32_t>(code), kQHLayerTiles,
                             flags, 1);
        }
    }
}

void cQHRoutingWorld::BuildLevelTiles(int32_t level) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    const int32_t minX = world->GetMinTileX();
    const int32_t maxX = world->GetMaxTileX();
    const int32_t minY = world->GetMinTileY();
    const int32_t maxY = world->GetMaxTileY();
    if (maxX < minX || maxY < minY)
        return;
    // A row at a time when the world answers in bulk, else tile by tile.
    const auto width = static_cast<std::size_t>(static_cast<int64_t>(maxX) - minX + 1);
    if (mTileRow.size() < width)
        mTileRow.resize(width);
    bool bulk = true;
    for (int32_t y = minY; y <= maxY; ++y) {
        bulk = bulk && world->GetTileRouteRow(y, level, mTileRow.data(), static_cast<int32_t>(width));
        for (int32_t x = minX; x <= maxX; ++x) {
            if (bulk) {
                sQHTileRead read{mTileRow[static_cast<std::size_t>(x - minX)]};
                BuildTile(read, x, y, level);
            } else {
                sQHTileAsk ask{*world, {x, y, level}};
                BuildTile(ask, x, y, level);
            }
        }
    }
}

// ---- Walls and posts.

void cQHRoutingWorld::WallPost(int32_t x, int32_t y, int32_t level) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    std::vector<float>& angles = mCornerAngles;
    world->GetWallAnglesAtCorner({x, y, level}, angles);
    const size_t n = angles.size();
    bool post = n == 1;
    for (size_t i = 0; !post && n > 1 && i < n; ++i) {
        float between = angles[i + 1 < n ? i + 1 : 0] - angles[i];
        while (between <= 0.0f)
            between += kTwoPi;
        post = between > kPostAngle;
    }
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const uint32_t id = CornerId(fx, fy, level);
    if (!post) {
        Remove(kQHLayerPosts, id);
        return;
    }
    if (!Has(kQHLayerPosts, id))
        Enter(id, fy - 0.3f, fx - 0.3f, fy + 0.3f, fx + 0.3f, level, 12.0f, 0, kQHLayerPosts);
}

bool cQHRoutingWorld::WallEnds(cTileEdge& edge, int32_t ends[4]) {
    if (edge.side == 4) {
        edge.y += 1;
        edge.side = 1;
    } else if (edge.side == 8) {
        edge.x += 1;
        edge.side = 2;
    }
    ends[0] = edge.x;
    ends[1] = edge.y;
    ends[2] = edge.x + 1;
    ends[3] = edge.y;
    switch (edge.side) {
    case 1: return true;
    case 2: ends[2] = edge.x; ends[3] = edge.y + 1; return true;
    case 16: ends[1] = edge.y + 1; return true;
    case 32: ends[3] = edge.y + 1; return true;
    default: return false;
    }
}

void cQHRoutingWorld::WallObstacle(const cTileEdge& edgeIn, bool add, bool posts) {
    if (!mReady)
        return;
    cTileEdge edge = edgeIn;
    int32_t ends[4] = {};
    if (!WallEnds(edge, ends))
        return;
    const int32_t x = edge.x;
    const int32_t y = edge.y;
    if (posts) {
        WallPost(ends[0], ends[1], edge.level);
        WallPost(ends[2], ends[3], edge.level);
    }
    const uint32_t id = SideId(x, y, edge.level, edge.side);
    if (!add) {
        Remove(kQHLayerWalls, id);
        return;
    }
    if (Has(kQHLayerWalls, id))
        return;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    if (edge.side == 16 || edge.side == 32) {
        constexpr float kStep = 1.0f / 16.0f;
        for (int32_t i = 0; i < 16; ++i) {
            const float lowX = fx + static_cast<float>(i) * kStep;
            const float lowY = edge.side == 32 ? fy + static_cast<float>(i) * kStep
                                               : fy + 1.0f - static_cast<float>(i + 1) * kStep;
            AddObstacle102(id, lowY, lowX, lowY + kStep, lowX + kStep, edge.level);
        }
    } else if (edge.side == 1) {
        AddObstacle102(id, fy - 0.075f, fx, fy + 0.075f, fx + 1.0f, edge.level);
    } else {
        AddObstacle102(id, fy, fx - 0.075f, fy + 1.0f, fx + 0.075f, edge.level);
    }
}

// ---- Quarter blocks, footprints and points.

void cQHRoutingWorld::TileQuarterBlocks(const cTileLoc& tile) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    const uint32_t id = TileId(tile.x, tile.y, tile.level);
    if (Has(kQHLayerQuarters, id))
        Remove(kQHLayerQuarters, id);
    for (float dy : {0.25f, 0.75f}) {
        for (float dx : {0.25f, 0.75f}) {
            const float cx = static_cast<float>(tile.x) + dx;
            const float cy = static_cast<float>(tile.y) + dy;
            if (world->IsPointFree(cx, cy, tile.level))
                continue;
            const sPlannerRect r = QuarterSquare(cx, cy);
            AddObstacle104(id, r.lowY, r.lowX, r.highY, r.highX, tile.level);
        }
    }
}

void cQHRoutingWorld::ObjectQuarterBlocks(int16_t objectId) {
    cIWorldDB* world = World();
    sQHWorldObject object;
    if (!mReady || !world || !world->GetObject(objectId, object) || object.extent.IsEmpty())
        return;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    TileSpan(object.extent.lowX, object.extent.highX, world->GetMinTileX(), world->GetMaxTileX(), x0, x1);
    TileSpan(object.extent.lowY, object.extent.highY, world->GetMinTileY(), world->GetMaxTileY(), y0, y1);
    const int32_t level = object.level;
    const bool below = level - 1 >= world->GetLowestLevel();
    const bool above = level + 1 <= world->GetHighestLevel();
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            TileQuarterBlocks({x, y, level});
            if (below)
                TileQuarterBlocks({x, y, level - 1});
            if (above && world->HasFloorCoveringTile({x, y, level + 1}))
                TileQuarterBlocks({x, y, level + 1});
        }
    }
}

void cQHRoutingWorld::AreaQuarterBlocks(const cLotPosition& location, const sQHLotRect& rect) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    TileSpan(location.x, rect.highX, world->GetMinTileX(), world->GetMaxTileX(), x0, x1);
    TileSpan(location.y, rect.highY, world->GetMinTileY(), world->GetMaxTileY(), y0, y1);
    const int32_t low = world->GetLowestLevel();
    const int32_t high = world->GetHighestLevel();
    for (int32_t level = location.level - 1; level <= location.level + 1; ++level) {
        if (level < low || level > high)
            continue;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                TileQuarterBlocks({x, y, level});
    }
}

void cQHRoutingWorld::MultiTileFootprint(int16_t objectId, const cLotPosition& location) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    const sQHLotRect footprint = world->GetFootprintRect(objectId, location);
    if (footprint.IsEmpty())
        return;
    const sPlannerRect r = SnapRectangle(footprint.lowX, footprint.lowY, footprint.highX, footprint.highY);
    const uint32_t id = TileId(static_cast<int32_t>(std::floor(location.x)),
                               static_cast<int32_t>(std::floor(location.y)), location.level);
    AddObstacle105(id, r.lowY, r.lowX, r.highY, r.highX, location.level);
}

void cQHRoutingWorld::AddPointObstacles(const std::vector<cTileLoc>& tiles) {
    cIWorldDB* world = World();
    if (!mReady || !world)
        return;
    std::vector<cLotPosition> points;
    for (const cTileLoc& tile : tiles) {
        const uint32_t id = TileId(tile.x, tile.y, tile.level) + kPointIdOffset;
        if (Has(kQHLayerFootprints, id))
            Remove(kQHLayerFootprints, id);
        points.clear();
        world->GetTilePoints(tile, points);
        for (const cLotPosition& p : points) {
            const sPlannerRect r = SnapRectangle(p.x - 0.04f, p.y - 0.04f, p.x + 0.04f, p.y + 0.04f);
            AddObstacle105(id, r.lowY, r.lowX, r.highY, r.highX, p.level);
        }
    }
}

// ---- The lot's load.

bool cQHRoutingWorld::LotFits(cIWorldDB* world) {
    const int64_t depth = static_cast<int64_t>(world->GetMaxTileY()) - world->GetMinTileY() + 1;
    const int64_t width = static_cast<int64_t>(world->GetMaxTileX()) - world->GetMinTileX() + 1;
    const int64_t levels = static_cast<int64_t>(world->GetHighestLevel()) - world->GetLowestLevel() + 1;
    const int64_t below = static_cast<int64_t>(world->GetLowestLevel()) - world->GetBaseLevel();
    if (depth >= 1 && depth <= kMaxLotDepth && width >= 1 && width <= kMaxLotWidth && levels >= 1 &&
        levels <= kMaxLevels && below >= 0 && below + levels <= kMaxLevels)
        return true;
    if (!mRefusalLogged) {
        mRefusalLogged = true;
        XK_DEBUG_LOG("Routing", kJBLogWarning,
                     "cQHRoutingWorld::DoMessage: A lot of %lld x %lld tiles on %lld levels is too large to route.\n",
                     static_cast<long long>(width), static_cast<long long>(depth), static_cast<long long>(levels));
    }
    return false;
}

void cQHRoutingWorld::LotLoaded() {
    cIWorldDB* world = World();
    if (!world || !mPlanner || !LotFits(world))
        return;
    mReady = 1;
    mX0 = world->GetMinTileX();
    mY0 = world->GetMinTileY();
    mL0 = world->GetBaseLevel();
    const int32_t low = world->GetLowestLevel();
    const int32_t high = world->GetHighestLevel();
    const auto minX = static_cast<float>(mX0);
    const auto minY = static_cast<float>(mY0);
    mPlanner->Init(minY, minX, static_cast<float>(world->GetMaxTileY() + 1) - minY,
                   static_cast<float>(world->GetMaxTileX() + 1) - minX, low, high - low + 1, 0.125f, 1.0f);
    std::vector<cTileEdge> edges;
    world->GetWallEdges(edges);
    // Every wall first, then each corner's post once: a post depends only
    // on the walls meeting at its corner, which are all known by now, and
    // a corner is the end of up to eight walls. Corners off the lot's
    // corner grid are settled every time they are met, as one by one.
    std::vector<uint8_t> blocking(edges.size(), 0);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        blocking[i] = world->WallBlocksRoutes(edges[i]) ? 1 : 0;
        if (blocking[i])
            WallObstacle(edges[i], true, false);
    }
    const int64_t gridX = static_cast<int64_t>(world->GetMaxTileX()) - mX0 + 2;
    const int64_t gridY = static_cast<int64_t>(world->GetMaxTileY()) - mY0 + 2;
    const int64_t gridLevels = static_cast<int64_t>(high) - low + 1;
    std::vector<uint8_t> settled(static_cast<std::size_t>(gridX * gridY * gridLevels), 0);
    auto settle = [&](int32_t x, int32_t y, int32_t level) {
        const int64_t cx = static_cast<int64_t>(x) - mX0;
        const int64_t cy = static_cast<int64_t>(y) - mY0;
        const int64_t cl = static_cast<int64_t>(level) - low;
        if (cx >= 0 && cx < gridX && cy >= 0 && cy < gridY && cl >= 0 && cl < gridLevels) {
            uint8_t& done = settled[static_cast<std::size_t>((cl * gridY + cy) * gridX + cx)];
            if (done)
                return;
            done = 1;
        }
        WallPost(x, y, level);
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        cTileEdge edge = edges[i];
        int32_t ends[4] = {};
        if (!blocking[i] || !WallEnds(edge, ends))
            continue;
        settle(ends[0], ends[1], edge.level);
        settle(ends[2], ends[3], edge.level);
    }
    for (int32_t level = low; level <= high; ++level)
        BuildLevelTiles(level);
    std::vector<sQHWorldObject> objects;
    world->GetObjects(objects);
    for (const sQHWorldObject& object : objects)
        ObjectQuarterBlocks(object.id);
    std::vector<sQHFootprintSite> sites;
    world->GetFootprintSites(sites);
    for (const sQHFootprintSite& site : sites)
        MultiTileFootprint(site.objectId, site.location);
    std::vector<cTileLoc> featured;
    if (!world->GetFeaturedTiles(featured)) {
        featured.clear();
        for (int32_t level = low; level <= high; ++level)
            for (int32_t y = world->GetMinTileY(); y <= world->GetMaxTileY(); ++y)
                for (int32_t x = world->GetMinTileX(); x <= world->GetMaxTileX(); ++x)
                    if (world->GetTileFeature({x, y, level}) != -1)
                        featured.push_back({x, y, level});
    }
    AddPointObstacles(featured);
}
