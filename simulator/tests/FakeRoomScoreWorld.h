#pragma once
// A flat lot for the room scores: rooms with their floor tiles and floor
// coverings, a wall list with the room and the covering on each side, one
// light level and busy words by object; and the catalog's covering products
// by id.

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "simulator/people/h/QHRoomScores.h"

namespace simfake {

class cFakeRoomScoreWorld final : public cIQHRoomScoreWorld {
public:
    struct sWall {
        sQHWallSegment segment;
        // [variant][side]; side 0 is left of a -> b.
        uint32_t coverings[2][2] = {{0, 0}, {0, 0}};
        bool hasKind = true;
        int32_t kind = kQHWallKindPlain;
    };

    void GetOrigin(float& x, float& y) override {
        x = originX;
        y = originY;
    }
    int32_t GetRoomCount() override { return roomCount; }
    void GetFloorTiles(int16_t room, std::vector<sQHFloorTile>& out) override {
        auto it = floors.find(room);
        if (it != floors.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    void GetWalls(std::vector<sQHWallSegment>& out) override {
        for (const sWall& w : walls)
            out.push_back(w.segment);
    }
    bool GetWallKind(float x, float y, int32_t& kind) override {
        int side = 0;
        const sWall* w = Near(x, y, side);
        if (!w || !w->hasKind)
            return false;
        kind = w->kind;
        return true;
    }
    uint32_t GetWallCovering(float x, float y, int32_t variant) override {
        int side = 0;
        const sWall* w = Near(x, y, side);
        return w ? w->coverings[variant & 1][side] : 0u;
    }
    float GetLightLevel(float, float, int32_t) override { return light; }
    int32_t GetBusyWord(cIQHObjectInstance* object) override {
        auto it = busy.find(object);
        return it == busy.end() ? 0 : it->second;
    }

    // A wall with the rooms and coverings (both variants alike) on its left
    // and right side.
    sWall& Wall(float ax, float ay, float bx, float by, int16_t left, int16_t right, uint32_t leftCovering,
                uint32_t rightCovering) {
        sWall w;
        w.segment = {ax, ay, bx, by, {left, right}};
        w.coverings[0][0] = w.coverings[1][0] = leftCovering;
        w.coverings[0][1] = w.coverings[1][1] = rightCovering;
        walls.push_back(w);
        return walls.back();
    }
    // The tile of room whose corner is (x, y).
    void Floor(int16_t room, float x, float y, uint32_t covering) {
        floors[room].push_back({x + 0.5f, y + 0.5f, covering});
        if (room >= roomCount)
            roomCount = room + 1;
    }

    float originX = 0.0f;
    float originY = 0.0f;
    int32_t roomCount = 1;
    float light = 1.0f;
    std::vector<sWall> walls;
    std::map<int16_t, std::vector<sQHFloorTile>> floors;
    std::map<cIQHObjectInstance*, int32_t> busy;

private:
    // The wall whose middle lies within a tenth of its length of the point,
    // and the side of it the point is on.
    const sWall* Near(float x, float y, int& side) const {
        for (const sWall& w : walls) {
            const sQHWallSegment& s = w.segment;
            const float dx = s.bx - s.ax;
            const float dy = s.by - s.ay;
            const float length = std::sqrt(dx * dx + dy * dy);
            const float mx = (s.ax + s.bx) * 0.5f - x;
            const float my = (s.ay + s.by) * 0.5f - y;
            if (length > 0.0f && std::sqrt(mx * mx + my * my) <= 0.1f * length) {
                side = dx * (y - s.ay) - dy * (x - s.ax) > 0.0f ? 0 : 1;
                return &w;
            }
        }
        return nullptr;
    }
};

class cFakeItemRegistry final : public cIQHItemRegistry {
public:
    bool GetCoveringProduct(uint32_t id, sQHCoveringProduct& out) override {
        auto it = products.find(id);
        if (it == products.end())
            return false;
        out = it->second;
        return true;
    }
    std::map<uint32_t, sQHCoveringProduct> products;
};

}  // namespace simfake
