#pragma once
// The floor an object covers: rectangles in tiles with their union bounds.

#include <vector>

struct sQHFootprintRect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    // Empty rectangles (a min not below its max) cover nothing.
    bool IsEmpty() const { return !(minX < maxX && minY < maxY); }
};

struct sQHFootprint {
    std::vector<sQHFootprintRect> rects;
    sQHFootprintRect bounds{1.0f, 1.0f, -1.0f, -1.0f};
};
