#pragma once
// The route's bench: a grid lot with walls on tile sides, line crossings in
// two layers, rooms, floor heights, uneven tiles, floors of item type 3 and
// two levels, and a placement tester that reports what stands on a tile;
// objects that stand on it; and routing slots built from slot records.
// Free of the test framework, so that benchmarks use it too.

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/LotWorldStub.h"

namespace routeobjecttests {

using vmbench::cLotWorldStub;

inline uint32_t Tile(int32_t x, int32_t y, int32_t level = 1) {
    return (static_cast<uint32_t>(y) & 0xFF) | ((static_cast<uint32_t>(x) & 0xFF) << 8) |
           ((static_cast<uint32_t>(level) & 0xFF) << 16);
}

inline uint32_t TileAt(const cJBVector3& p) {
    return Tile(static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)),
                static_cast<int32_t>(p.z) + 1);
}

// A wall line from (x0, y0) to (x1, y1) in a layer; a hit reports its kind.
struct sWallLine {
    float x0, y0, x1, y1;
    int32_t layer;
    int32_t kind;
};

// A lot of size x size tiles on levels 1 and 2.
class cGridWorld : public cLotWorldStub {
public:
    bool IsValidTile(uint32_t tile) override {
        const uint32_t level = (tile >> 16) & 0xFF;
        return ((tile >> 8) & 0xFF) < size && (tile & 0xFF) < size && level >= 1 && level <= 2;
    }
    bool IsPositionOnLot(float x, float y) override {
        return x >= 0.0f && y >= 0.0f && x < static_cast<float>(size) && y < static_cast<float>(size);
    }
    int16_t GetRoomAt(const cJBVector3& p, int32_t, int32_t) override {
        auto it = rooms.find(TileAt(p));
        return it == rooms.end() ? static_cast<int16_t>(1) : it->second;
    }
    void GetObjectsOnTile(uint32_t tile, std::vector<cIQHObjectInstance*>& out) override {
        auto it = tiles.find(tile);
        if (it != tiles.end())
            out = it->second;
    }
    // Walls lie on tile sides (the lines x = n or y = n); the first kind has
    // no object attached, the second has one.
    bool IsNearWall(const cJBVector3& p, float distance, bool firstKind, bool secondKind) override {
        for (const sWallLine& w : walls) {
            if (w.layer != 7 || !((w.kind == 1 && firstKind) || (w.kind == 2 && secondKind)))
                continue;
            if (Distance(p, w) < distance)
                return true;
        }
        return false;
    }
    bool CrossesLayer(const cJBVector3& from, const cJBVector3& to, int32_t layer, int32_t* hitKind) override {
        for (const sWallLine& w : walls) {
            if (w.layer == layer && Crosses(from, to, w)) {
                if (hitKind)
                    *hitKind = w.kind == 8 ? 8 : 1;
                return true;
            }
        }
        return false;
    }
    float SurfaceHeightAt(const cJBVector3& p) override {
        auto it = heights.find(TileAt(p));
        return it == heights.end() ? 0.0f : it->second;
    }
    int32_t TileCornerHeightFlags(uint32_t tile) override { return uneven.count(tile) ? 0 : 1; }
    bool IsFloorItemType3At(const cJBVector3& p) override { return !openFloors.count(TileAt(p)); }
    bool HasFloorAtQuarter(const cJBVector3& p) override { return !openFloors.count(TileAt(p)); }
    int32_t GetLowestLevel() override { return 1; }
    // The placement tester reports the objects standing on the tile, in the
    // order they were put there, except the mover itself.
    bool CanPlaceObjectAt(cIQHObjectInstance* object, const cJBVector3& p, int32_t,
                          cPlacementIssueSet& issues) override {
        ++placementTests;
        if (wallIssues.count(TileAt(p)))
            issues.Add(8, TileAt(p));
        std::vector<cIQHObjectInstance*> here;
        GetObjectsOnTile(TileAt(p), here);
        for (cIQHObjectInstance* other : here) {
            if (other != object)
                issues.Add(12, TileAt(p), other);
        }
        return issues.Empty();
    }

    void Put(cIQHObjectInstance* object, float x, float y, int16_t level = 1) {
        const int32_t fixed[2] = {static_cast<int32_t>(x * 65536.0f), static_cast<int32_t>(y * 65536.0f)};
        object->SetLocation(fixed, level, 0);
        tiles[Tile(static_cast<int32_t>(x), static_cast<int32_t>(y), level)].push_back(object);
    }

    uint32_t size = 16;
    std::vector<sWallLine> walls;
    std::map<uint32_t, int16_t> rooms;
    std::map<uint32_t, float> heights;
    std::set<uint32_t> uneven;
    std::set<uint32_t> openFloors;
    std::set<uint32_t> wallIssues;
    std::map<uint32_t, std::vector<cIQHObjectInstance*>> tiles;
    int32_t placementTests = 0;

private:
    static float Distance(const cJBVector3& p, const sWallLine& w) {
        const float dx = w.x1 - w.x0;
        const float dy = w.y1 - w.y0;
        const float length = dx * dx + dy * dy;
        float t = length > 0.0f ? ((p.x - w.x0) * dx + (p.y - w.y0) * dy) / length : 0.0f;
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        const float ex = w.x0 + t * dx - p.x;
        const float ey = w.y0 + t * dy - p.y;
        return std::sqrt(ex * ex + ey * ey);
    }
    static float Side(float ax, float ay, float bx, float by, float px, float py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    }
    static bool Crosses(const cJBVector3& a, const cJBVector3& b, const sWallLine& w) {
        const float d1 = Side(w.x0, w.y0, w.x1, w.y1, a.x, a.y);
        const float d2 = Side(w.x0, w.y0, w.x1, w.y1, b.x, b.y);
        const float d3 = Side(a.x, a.y, b.x, b.y, w.x0, w.y0);
        const float d4 = Side(a.x, a.y, b.x, b.y, w.x1, w.y1);
        return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
    }
};

// An object that stands in the world while inWorld is set.
class cRouteObject final : public cQHObjectInstance {
public:
    cRouteObject(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {}
    bool IsInWorld() override { return inWorld; }
    bool MoveToPosition(const cJBVector3& position, float, bool) override {
        moves.push_back(position);
        return true;
    }
    bool MoveToDirection(int32_t& rotation, int32_t) override {
        rotations.push_back(rotation);
        return true;
    }
    bool inWorld = true;
    std::vector<cJBVector3> moves;
    std::vector<int32_t> rotations;
};

// A routing slot from record values: offset, flags and the three distances.
struct sSlotSpec {
    float x = 0.0f;
    float y = 0.0f;
    int32_t flags = 0;
    float a = 1.0f;
    float b = 1.0f;
    float c = 1.0f;
    float scale = 1.0f;
    float radius = 0.0f;
    int32_t facing = -2;
    int32_t w0 = 0;
    int32_t w1 = 0;
    int32_t w2 = 0;
    int32_t word1 = 0;
    int32_t target = -1;  // containment slot of the target, none below 0
};

inline cJBRefPtr<cIQHRoutingSlot> MakeSlot(const sSlotSpec& spec) {
    cJBRefPtr<cIJBUnknown> recordUnknown(QHCreateSlotRecord());
    cJBRefPtr<cIQHSlotRecord> record;
    recordUnknown->QueryInterface(kJBIID_cIQHSlotRecord, record.ReceiveInto());
    record->SetType(kQHSlotTypeRouting);
    record->SetOffsetX(spec.x);
    record->SetOffsetY(spec.y);
    record->SetFlags(spec.flags);
    record->SetDistanceA(spec.a);
    record->SetDistanceB(spec.b);
    record->SetDistanceC(spec.c);
    record->SetScale(spec.scale);
    record->SetRadius(spec.radius);
    record->SetFacing(spec.facing);
    record->SetWord(0, spec.w0);
    record->SetWord(1, spec.w1);
    record->SetWord(2, spec.w2);
    record->SetSecondWord(spec.word1);
    record->SetTargetSlot(spec.target);
    cJBRefPtr<cIJBUnknown> slotUnknown(QHCreateRoutingSlot());
    cJBRefPtr<cIQHRoutingSlot> slot;
    slotUnknown->QueryInterface(kJBIID_cIQHRoutingSlot, slot.ReceiveInto());
    cJBRefPtr<cIQHSlot> base;
    slotUnknown->QueryInterface(kJBIID_cIQHSlot, base.ReceiveInto());
    base->CopyFrom(record.Get());
    return slot;
}

// Definition field 9 is the object's category: 2 persons, 8 the kind that
// only lowers a goal's score.
constexpr int32_t kCategoryField = 9;

}  // namespace routeobjecttests
