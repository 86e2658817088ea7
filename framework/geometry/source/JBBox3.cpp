// Min/max boxes, point-on-line tests and frustum culling.

#include "framework/geometry/h/JBBox3.h"

#include <cmath>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBTransform.h"

cJBVector3& cJBBox3::GetCorner(cJBVector3& out, unsigned bits) const {
    out.x = (bits & 1) ? max.x : min.x;
    out.y = (bits & 2) ? max.y : min.y;
    out.z = (bits & 4) ? max.z : min.z;
    return out;
}

cJBBox3& cJBBox3::SetCentered(const cJBVector3& centre, float half) {
    for (int i = 0; i < 3; ++i) {
        min[i] = centre[i] - half;
        max[i] = centre[i] + half;
    }
    return *this;
}

cJBBox3& cJBBox3::SetCentreExtents(const cJBVector3& centre, const cJBVector3& extents) {
    min = centre - extents;
    max = centre + extents;
    return *this;
}

cJBBox3& cJBBox3::ExtendToPoint(const cJBVector3& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < min[i])
            min[i] = p[i];
        if (p[i] > max[i])
            max[i] = p[i];
    }
    return *this;
}

cJBBox3& cJBBox3::ExtendToBox(const cJBBox3& box) {
    for (int i = 0; i < 3; ++i) {
        if (box.min[i] < min[i])
            min[i] = box.min[i];
        if (box.max[i] > max[i])
            max[i] = box.max[i];
    }
    return *this;
}

bool cJBBox3::ContainsBox(const cJBBox3& other) const {
    for (int i = 0; i < 3; ++i) {
        if (min[i] > other.min[i] || max[i] < other.max[i])
            return false;
    }
    return true;
}

bool cJBBox3::ContainsPoint(const cJBVector3& p) const {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < min[i] || p[i] > max[i])
            return false;
    }
    return true;
}

bool cJBBox3::Intersects(const cJBBox3& other) const {
    for (int i = 0; i < 3; ++i) {
        if (other.min[i] > max[i] || other.max[i] < min[i])
            return false;
    }
    return true;
}

namespace {

// Moves the centre and projects the half extents through |M|: exact for
// rotations and uniform scales.
void TransformCentreHalf(cJBBox3& box, const cJBMatrix3& m, const cJBVector3& centre) {
    cJBVector3 half = (box.max - box.min) * 0.5f;
    cJBVector3 e;
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m.At(r, 0)) * half.x + std::fabs(m.At(r, 1)) * half.y + std::fabs(m.At(r, 2)) * half.z;
    box.SetCentreExtents(centre, e);
}

}  // namespace

cJBBox3& cJBBox3::TransformByMatrix(const cJBMatrix4x3& m) {
    if (m.flags & (kJBXformNonUniformScale | kJBXformGeneral)) {
        cJBVector3 corner;
        cJBVector3 p;
        m.TransformPoint(p, min);
        cJBBox3 result{p, p};
        for (unsigned bits = 1; bits < 8; ++bits) {
            GetCorner(corner, bits);
            result.ExtendToPoint(m.TransformPoint(p, corner));
        }
        *this = result;
        return *this;
    }
    cJBVector3 centre = min + (max - min) * 0.5f;
    cJBVector3 moved;
    m.TransformPoint(moved, centre);
    TransformCentreHalf(*this, m.linear, moved);
    return *this;
}

cJBBox3& cJBBox3::TransformByRigid(const cJBRigidTransform& r) {
    cJBVector3 centre = min + (max - min) * 0.5f;
    r.TransformPoint(centre);
    cJBMatrix3 rot;
    r.GetRotationMatrix(rot);
    TransformCentreHalf(*this, rot, centre);
    return *this;
}

bool cJBBox2::Contains(const cJBBox2& other) const {
    return !(minX > other.minX || minY > other.minY || maxX < other.maxX || maxY < other.maxY);
}

bool cJBBox2::ContainsPoint(float x, float y) const { return !(x < minX || x > maxX || y < minY || y > maxY); }

bool cJBBox2::Intersects(const cJBBox2& other) const {
    return !(other.minX > maxX || other.maxX < minX || other.minY > maxY || other.maxY < minY);
}

cJBBox2& cJBBox2::ExtendToBox(const cJBBox2& other) {
    if (other.minX < minX)
        minX = other.minX;
    if (other.minY < minY)
        minY = other.minY;
    if (other.maxX > maxX)
        maxX = other.maxX;
    if (other.maxY > maxY)
        maxY = other.maxY;
    return *this;
}

// A point lies on a line when v = p - origin is parallel to the direction:
// (v.d)^2 = |d|^2 |v|^2, compared in units in the last place.
bool LineContainsPoint(const cJBLineRecord& line, const cJBVector3& p) {
    cJBVector3 v = p - line.origin;
    float vd = Dot3(v, line.direction);
    return FloatsEqualUlp(vd * vd, LengthSquared3(line.direction) * LengthSquared3(v));
}

bool Line2ContainsPoint(const cJBVector2& origin, const cJBVector2& direction, const cJBVector2& point) {
    float vx = point.x - origin.x;
    float vy = point.y - origin.y;
    float vd = vx * direction.x + vy * direction.y;
    float dd = direction.x * direction.x + direction.y * direction.y;
    return FloatsEqualUlp(vd * vd, dd * (vx * vx + vy * vy));
}

namespace JBGeometryDetail {

bool RayContainsPoint(const cJBLineRecord& r, const cJBVector3& p) {
    if (!Vector3DiffersUlp(p, r.origin))
        return true;
    cJBVector3 v = p - r.origin;
    float vd = Dot3(v, r.direction);
    return vd > 0.0f && FloatsEqualUlp(vd * vd, LengthSquared3(v) * LengthSquared3(r.direction));
}

bool SegmentContainsPoint(const cJBSegmentRecord& r, const cJBVector3& p) {
    for (int i = 0; i < 3; ++i) {
        if ((r.start[i] - p[i]) * (p[i] - r.end[i]) < 0.0f)
            return false;
    }
    return LineContainsPoint(cJBLineRecord{r.start, r.end - r.start}, p);
}

}  // namespace JBGeometryDetail

// Each plane is minus a combination of the matrix rows, so that the inside
// of every plane is its negative side.
cJBFrustumRecord& cJBFrustumRecord::SetFromMatrix(const cJBMatrix4& m) {
    auto row = [&](int r) { return cJBVector4{m.At(r, 0), m.At(r, 1), m.At(r, 2), m.At(r, 3)}; };
    cJBVector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto set = [&](int i, float a, float b, float c, float d) { planes[i] = cJBPlane{a, b, c, d}; };
    set(0, -r2.x, -r2.y, -r2.z, -r2.w);
    set(1, -(r3.x - r2.x), -(r3.y - r2.y), -(r3.z - r2.z), -(r3.w - r2.w));
    set(2, -(r3.x + r0.x), -(r3.y + r0.y), -(r3.z + r0.z), -(r3.w + r0.w));
    set(3, -(r3.x - r0.x), -(r3.y - r0.y), -(r3.z - r0.z), -(r3.w - r0.w));
    set(4, -(r3.x - r1.x), -(r3.y - r1.y), -(r3.z - r1.z), -(r3.w - r1.w));
    set(5, -(r3.x + r1.x), -(r3.y + r1.y), -(r3.z + r1.z), -(r3.w + r1.w));
    return *this;
}

namespace {

template <class Classify>
int CullWithMask(uint8_t& mask, Classify classify) {
    uint8_t inside = 0;
    for (int i = 0; i < 6; ++i) {
        if (mask & (1u << i))
            continue;
        int side = classify(i);
        if (side > 0)
            return side;
        if (side < 0)
            inside |= static_cast<uint8_t>(1u << i);
    }
    mask |= inside;
    return mask == 63 ? -1 : 0;
}

}  // namespace

int cJBFrustumRecord::CullPlacedBox(uint8_t& mask, const cJBVector3& halfExtents,
                                    const cJBMatrix4x3& placement) const {
    return CullWithMask(mask, [&](int i) { return ClassifyPlacedBoxPlane(planes[i], halfExtents, placement); });
}

int cJBFrustumRecord::CullCentredBox(uint8_t& mask, const cJBVector3& halfExtents, const cJBVector3& centre) const {
    return CullWithMask(mask, [&](int i) { return ClassifyBoxPlane(planes[i], halfExtents, centre); });
}

int cJBFrustumRecord::CullBox(uint8_t& mask, const cJBBox3& box, const cJBMatrix4x3& m) const {
    cJBVector3 half = (box.max - box.min) * 0.5f;
    cJBVector3 centre = box.min + half;
    cJBMatrix4x3 placed = m;
    placed.flags = m.flags | kJBXformTranslation;
    m.TransformPoint(placed.translation, centre);
    return CullPlacedBox(mask, half, placed);
}

int ClassifyBoxPlane(const cJBPlane& plane, const cJBVector3& h, const cJBVector3& c) {
    float r = std::fabs(plane.nx * h.x) + std::fabs(plane.ny * h.y) + std::fabs(plane.nz * h.z);
    float s = plane.Distance(c);
    return (s - r > 0.0f ? 1 : 0) + (s + r < 0.0f ? -1 : 0);
}

int ClassifyPlacedBoxPlane(const cJBPlane& plane, const cJBVector3& h, const cJBMatrix4x3& placement) {
    cJBVector3 n;
    placement.TransposeRotateVector(n, plane.Normal());
    float r = std::fabs(n.x * h.x) + std::fabs(n.y * h.y) + std::fabs(n.z * h.z);
    float s = plane.Distance(placement.translation);
    return (s - r > 0.0f ? 1 : 0) + (s + r < 0.0f ? -1 : 0);
}
