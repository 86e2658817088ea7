#pragma once
// The value records that name places on a lot: a point on a level, a tile
// (or a grid corner), a tile edge and a directed segment. Tiles are one
// position unit wide; tile (x, y) covers x <= px < x + 1, y <= py < y + 1.
// Levels are 0-based in every record.

#include <cstdint>

struct cLotPosition {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
};

struct cTileLoc {
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
};

// Sides: 1 the low-y side, 2 the low-x side, 4 the high-y side, 8 the high-x
// side, 16 the diagonal from (x, y + 1) to (x + 1, y), 32 the diagonal from
// (x, y) to (x + 1, y + 1). A straight edge is canonical with side 1 or 2.
struct cTileEdge {
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    int32_t side = 0;
};

struct cLotSegment {
    cLotPosition start;
    cLotPosition end;
};
