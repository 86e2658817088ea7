#pragma once
// Axis-aligned min/max boxes in three and two dimensions. Boxes are
// inclusive: a point on a face is inside.

#include "framework/maths/h/JBVector.h"

struct cJBMatrix4x3;
struct cJBRigidTransform;

struct cJBBox3 {
    cJBVector3 min;
    cJBVector3 max;

    // Bit 0 picks max x, bit 1 max y, bit 2 max z; clear bits pick the minimum.
    cJBVector3& GetCorner(cJBVector3& out, unsigned bits) const;
    // min = centre - half, max = centre + half on every axis.
    cJBBox3& SetCentered(const cJBVector3& centre, float half);
    cJBBox3& SetCentreExtents(const cJBVector3& centre, const cJBVector3& extents);
    cJBBox3& ExtendToPoint(const cJBVector3& p);
    cJBBox3& ExtendToBox(const cJBBox3& box);
    // other lies inside this box on every axis.
    bool ContainsBox(const cJBBox3& other) const;
    bool ContainsPoint(const cJBVector3& p) const;
    bool Intersects(const cJBBox3& other) const;
    // The box of the transformed box. A general or non-uniformly scaled
    // matrix transforms the eight corners; otherwise the centre is moved and
    // the half extents are projected through |M|.
    cJBBox3& TransformByMatrix(const cJBMatrix4x3& m);
    cJBBox3& TransformByRigid(const cJBRigidTransform& r);
};

struct cJBBox2 {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    bool Contains(const cJBBox2& other) const;
    bool ContainsPoint(float x, float y) const;
    bool Intersects(const cJBBox2& other) const;
    cJBBox2& ExtendToBox(const cJBBox2& other);
};
