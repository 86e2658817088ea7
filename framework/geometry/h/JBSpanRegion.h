#pragma once
// Sets of pixels as horizontal runs: built from rectangles, ellipses, convex
// polygons and a surface's colour key, joined by union, hit-tested and
// filled onto surfaces. Pixel centres lie at integer + 0.5; a pixel belongs
// to a shape when its centre does, left and top edges inclusive.

#include <cstdint>
#include <vector>

#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBMemory.h"

struct cJBSpan {
    int32_t y;
    int16_t x0;
    int16_t x1;  // exclusive
};

class cJBSpanRegion {
public:
    using Spans = std::vector<cJBSpan, JBAllocator<cJBSpan>>;

    void Clear() { mSpans.clear(); }
    void SetRect(const sJBSurfaceRect& rect);
    // The ellipse inscribed in the box, right and bottom edges exclusive.
    void SetEllipse(float x0, float y0, float x1, float y1);
    // A convex polygon of count (x, y) pairs; empty for fewer than 3 points.
    // A polygon listed clockwise on screen from its top vertex down the right
    // side gives inverted spans, which fill nothing.
    void SetPolygon(const float* points, uint32_t count);
    // Runs of pixels that differ from the colour key; the whole bounds when
    // the surface has no key.
    void SetFromColorKey(cIJBSurface* surface);
    // this = a ∪ b; both must be normalised. this may be a or b.
    void Union(const cJBSpanRegion& a, const cJBSpanRegion& b);
    bool ContainsPoint(int32_t x, int32_t y) const;
    void FillSpans(cIJBSurface* surface, uint32_t colour) const;

    const Spans& GetSpans() const { return mSpans; }
    void Append(int32_t y, int32_t x0, int32_t x1);

private:
    Spans mSpans;
};

// Corners inclusive.
void FillEllipse(cIJBSurface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t colour);
void FillTriangle(cIJBSurface* surface, float x0, float y0, float x1, float y1, float x2, float y2,
                  uint32_t colour);
// Four lines of the given thickness inside the rectangle; false at the first
// line the surface refuses.
bool DrawRectFrame(cIJBSurface* surface, const sJBSurfaceRect& rect, uint32_t colour, int32_t thickness);
