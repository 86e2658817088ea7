#pragma once
// Tile forms shared by the object's placement and routing code.

#include <cstdint>

struct cJBVector3;

// Bytes y, x and the 1-based level.
uint32_t QHPackTile(int32_t tileX, int32_t tileY, int32_t level);
// The tile of a 16.16 location (its integer parts).
uint32_t QHPackFixedTile(const int32_t* fixed, int32_t level);
// The tile one step in direction (0..7); false off the packed range.
bool QHStepTile(uint32_t packedTile, int32_t direction, uint32_t* out);
// The tile that holds a position (x, y in tiles rounded to nearest, 0-based
// level).
uint32_t QHTileOfPosition(const cJBVector3& position);
