#pragma once
// A side of an object's tile as the world model's placement tests compare
// it: two points in tiles and the object's level.

#include <cstdint>

struct sQHSideSegment {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    int32_t level = 0;
};

// Equal within 31 units in the last place of their float encoding.
bool QHSideCoordinatesMatch(float a, float b);
// The same two points and level, in either orientation.
bool QHSideSegmentsMatch(const sQHSideSegment& a, const sQHSideSegment& b);
