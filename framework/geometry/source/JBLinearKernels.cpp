// Lines, rays and segments against spheres, boxes and cones, and the adapters
// that move a linear shape into a volume's frame and apply the per-kind rules.

#include <cmath>
#include <limits>
#include <utility>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/geometry/h/JBTriangleMesh.h"
#include "framework/maths/h/JBTransform.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

bool SolveLineSphere(float& t0, float& t1, float radius, const cJBLineRecord& line) {
    const cJBVector3& o = line.origin;
    const cJBVector3& d = line.direction;
    float a = LengthSquared3(d);
    // A zero direction has no parameter to report.
    if (a == 0.0f)
        return false;
    float b = Dot3(o, d);
    float c = LengthSquared3(o) - radius * radius;
    float disc = b * b - a * c;
    if (disc < 0.0f)
        return false;
    if (disc > 0.0f) {
        float s = std::sqrt(disc);
        t0 = (-b - s) / a;
        t1 = (s - b) / a;
    } else {
        t0 = t1 = -b / a;
    }
    return true;
}

bool SolveSegmentSphere(float& t0, float& t1, float radius, const cJBSegmentRecord& segment) {
    return SolveLineSphere(t0, t1, radius, cJBLineRecord{segment.start, segment.end - segment.start});
}

float DistanceSquaredPointLine(const cJBVector3& p, const cJBLineRecord& line) {
    float dd = LengthSquared3(line.direction);
    // A line without a direction is nowhere: nothing is within any distance.
    if (dd == 0.0f)
        return kInf;
    cJBVector3 w = p - line.origin;
    float s = Dot3(w, line.direction) / dd;
    return LengthSquared3(w - s * line.direction);
}

float DistanceSquaredPointRay(const cJBVector3& p, const cJBLineRecord& ray) {
    cJBVector3 w = p - ray.origin;
    if (Dot3(w, ray.direction) <= 0.0f)
        return LengthSquared3(w);
    return DistanceSquaredPointLine(p, ray);
}

float DistanceSquaredPointSegment(const cJBVector3& p, const cJBSegmentRecord& segment) {
    cJBVector3 w = p - segment.start;
    cJBVector3 v = segment.end - segment.start;
    float e = Dot3(w, v);
    if (e <= 0.0f)
        return LengthSquared3(w);
    float vv = LengthSquared3(v);
    if (vv <= e)
        return LengthSquared3(p - segment.end);
    return LengthSquared3(w - (e / vv) * v);
}

bool ClipLineBox(float& tmin, float& tmax, const cJBVector3& h, const cJBLineRecord& line) {
    const cJBVector3& o = line.origin;
    const cJBVector3& d = line.direction;
    bool limited = false;
    float lo = 0.0f;
    float hi = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) <= kJBGeometryParallelEpsilon) {
            if (-h[i] - o[i] > 0.0f || h[i] - o[i] < 0.0f)
                return false;
            continue;
        }
        float u = 1.0f / d[i];
        float t1 = u * (-h[i] - o[i]);
        float t2 = u * (h[i] - o[i]);
        if (t1 > t2)
            std::swap(t1, t2);
        if (!limited) {
            lo = t1;
            hi = t2;
            limited = true;
        } else {
            if (t1 > lo)
                lo = t1;
            if (t2 < hi)
                hi = t2;
        }
        if (lo > hi)
            return false;
    }
    if (!limited)
        return false;
    tmin = lo;
    tmax = hi;
    return true;
}

bool ClipSegmentBox(float& tmin, float& tmax, const cJBVector3& h, const cJBSegmentRecord& segment) {
    return ClipLineBox(tmin, tmax, h, cJBLineRecord{segment.start, segment.end - segment.start});
}

int LineBoxCrossings(float& tmin, float& tmax, const cJBBoxRecord& box, const cJBLineRecord& line) {
    return ClipLineBox(tmin, tmax, box.halfExtents, cJBLineRecord{line.origin - box.centre, line.direction}) ? 2 : 0;
}

namespace {

struct cInterval {
    float lo;
    float hi;
};

// Adds the part of piece inside [lo, hi] to the running hull; the solid is
// convex, so the hull of the pieces is the answer.
void AddClipped(cInterval& hull, bool& any, float pieceLo, float pieceHi, float lo, float hi) {
    float a = pieceLo > lo ? pieceLo : lo;
    float b = pieceHi < hi ? pieceHi : hi;
    if (a > b)
        return;
    if (!any) {
        hull = {a, b};
        any = true;
        return;
    }
    if (a < hull.lo)
        hull.lo = a;
    if (b > hull.hi)
        hull.hi = b;
}

}  // namespace

// The double cone through the apex, x^2 + y^2 = k^2 (z - hh)^2, bounded by the
// slab -hh <= z <= hh. Inside the slab only the lower nappe remains, which is
// the solid cone.
bool ClipLineCone(float& tmin, float& tmax, const cJBConeRecord& cone, const cJBLineRecord& line) {
    const float r = cone.radius;
    const float hh = cone.halfHeight;
    if (!(hh > 0.0f) || !(r >= 0.0f))
        return false;
    const cJBVector3& o = line.origin;
    const cJBVector3& d = line.direction;

    float lo = -kInf;
    float hi = kInf;
    if (std::fabs(d.z) <= kJBGeometryParallelEpsilon) {
        if (-hh - o.z > 0.0f || hh - o.z < 0.0f)
            return false;
    } else {
        float c0 = (-hh - o.z) / d.z;
        float c1 = (hh - o.z) / d.z;
        lo = c0 < c1 ? c0 : c1;
        hi = c0 < c1 ? c1 : c0;
    }

    float k = r / (2.0f * hh);
    float d0 = k * (o.z - hh);
    float v = k * d.z;
    float a = d.x * d.x + d.y * d.y - v * v;
    float b = d.x * o.x + d.y * o.y - v * d0;
    float c = o.x * o.x + o.y * o.y - d0 * d0;

    // Where f(t) = a t^2 + 2 b t + c <= 0 (inside the double cone).
    cInterval hull{0.0f, 0.0f};
    bool any = false;
    if (a == 0.0f) {
        if (b == 0.0f) {
            if (c <= 0.0f)
                AddClipped(hull, any, -kInf, kInf, lo, hi);
        } else {
            float root = -c / (2.0f * b);
            if (b > 0.0f)
                AddClipped(hull, any, -kInf, root, lo, hi);
            else
                AddClipped(hull, any, root, kInf, lo, hi);
        }
    } else {
        float disc = b * b - a * c;
        if (disc < 0.0f) {
            if (a < 0.0f)
                AddClipped(hull, any, -kInf, kInf, lo, hi);
        } else {
            // The stable form of the two roots.
            float s = std::sqrt(disc);
            float q = b >= 0.0f ? -b - s : -b + s;
            float r0 = 0.0f;
            float r1 = 0.0f;
            if (q != 0.0f) {
                r0 = q / a;
                r1 = c / q;
                if (r0 > r1)
                    std::swap(r0, r1);
            }
            if (a > 0.0f) {
                AddClipped(hull, any, r0, r1, lo, hi);
            } else {
                AddClipped(hull, any, -kInf, r0, lo, hi);
                AddClipped(hull, any, r1, kInf, lo, hi);
            }
        }
    }
    // An unbounded part means the direction was (nearly) zero: no parameter.
    if (!any || !(hull.lo < hull.hi) || !std::isfinite(hull.lo) || !std::isfinite(hull.hi))
        return false;
    tmin = hull.lo;
    tmax = hull.hi;
    return true;
}

bool ClipSegmentCone(float& tmin, float& tmax, const cJBConeRecord& cone, const cJBSegmentRecord& segment) {
    return ClipLineCone(tmin, tmax, cone, cJBLineRecord{segment.start, segment.end - segment.start});
}

namespace JBGeometryDetail {

namespace {

// The query in the volume's frame: line and ray {origin, direction},
// segment {start, end}.
bool IntervalHits(eLinearKind kind, bool ok, float tmin, float tmax) {
    if (!ok)
        return false;
    switch (kind) {
    case eLinearKind::Line:
        return true;
    case eLinearKind::Ray:
        return tmax >= 0.0f;
    case eLinearKind::Segment:
        return tmin <= 1.0f && tmax >= 0.0f;
    }
    return false;
}

// A ray or segment starting inside reports its exit; a segment wholly inside
// has no first hit.
bool IntervalFirstHit(float& t, eLinearKind kind, bool ok, float tmin, float tmax) {
    if (!ok)
        return false;
    if (kind == eLinearKind::Line) {
        t = tmin;
        return true;
    }
    if (tmax < 0.0f)
        return false;
    if (kind == eLinearKind::Segment && (tmin > 1.0f || (tmin < 0.0f && tmax > 1.0f)))
        return false;
    t = tmin >= 0.0f ? tmin : tmax;
    return true;
}

cJBLineRecord AsLine(const cLinearInput& in) {
    if (in.kind == eLinearKind::Segment)
        return {in.a, in.b - in.a};
    return {in.a, in.b};
}

bool Clip(float& tmin, float& tmax, const cLinearInput& in, const cVolumeParams& v) {
    if (v.kind == eVolumeKind::Box) {
        if (in.kind == eLinearKind::Segment)
            return ClipSegmentBox(tmin, tmax, v.halfExtents, cJBSegmentRecord{in.a, in.b});
        return ClipLineBox(tmin, tmax, v.halfExtents, AsLine(in));
    }
    cJBConeRecord cone{v.radius, v.halfHeight, {}};
    if (in.kind == eLinearKind::Segment)
        return ClipSegmentCone(tmin, tmax, cone, cJBSegmentRecord{in.a, in.b});
    return ClipLineCone(tmin, tmax, cone, AsLine(in));
}

bool LocalHits(const cLinearInput& in, const cVolumeParams& v) {
    switch (v.kind) {
    case eVolumeKind::Sphere: {
        const cJBVector3 centre{};
        float d2 = 0.0f;
        if (in.kind == eLinearKind::Line)
            d2 = DistanceSquaredPointLine(centre, {in.a, in.b});
        else if (in.kind == eLinearKind::Ray)
            d2 = DistanceSquaredPointRay(centre, {in.a, in.b});
        else
            d2 = DistanceSquaredPointSegment(centre, {in.a, in.b});
        return d2 <= v.radius * v.radius;
    }
    case eVolumeKind::Box:
    case eVolumeKind::Cone: {
        float tmin = 0.0f;
        float tmax = 0.0f;
        bool ok = Clip(tmin, tmax, in, v);
        return IntervalHits(in.kind, ok, tmin, tmax);
    }
    case eVolumeKind::Mesh:
        if (!v.mesh)
            return false;
        if (in.kind == eLinearKind::Line)
            return MeshHitsLine(*v.mesh, {in.a, in.b});
        if (in.kind == eLinearKind::Ray)
            return MeshHitsRay(*v.mesh, {in.a, in.b});
        return MeshHitsSegment(*v.mesh, {in.a, in.b});
    }
    return false;
}

bool LocalFirstHit(float& t, const cLinearInput& in, const cVolumeParams& v) {
    float tmin = 0.0f;
    float tmax = 0.0f;
    bool ok = false;
    switch (v.kind) {
    case eVolumeKind::Sphere:
        ok = SolveLineSphere(tmin, tmax, v.radius, AsLine(in));
        break;
    case eVolumeKind::Box:
    case eVolumeKind::Cone:
        ok = Clip(tmin, tmax, in, v);
        break;
    case eVolumeKind::Mesh:
        if (!v.mesh)
            return false;
        if (in.kind == eLinearKind::Line)
            return MeshFirstHitLine(t, *v.mesh, {in.a, in.b});
        if (in.kind == eLinearKind::Ray)
            return MeshFirstHitRay(t, *v.mesh, {in.a, in.b});
        return MeshFirstHitSegment(t, *v.mesh, {in.a, in.b});
    }
    return IntervalFirstHit(t, in.kind, ok, tmin, tmax);
}

// The three ways of entering a volume's frame.
cLinearInput MinusCentre(const cLinearInput& in, const cJBVector3& centre) {
    cLinearInput out = in;
    out.a = in.a - centre;
    if (in.kind == eLinearKind::Segment)
        out.b = in.b - centre;
    return out;
}

cLinearInput IntoRigid(const cLinearInput& in, const cJBRigidTransform& t) {
    cLinearInput out = in;
    t.InverseTransformPoint(out.a);
    if (in.kind == eLinearKind::Segment)
        t.InverseTransformPoint(out.b);
    else
        t.InverseRotateVector(out.b);
    return out;
}

cLinearInput IntoPlacement(const cLinearInput& in, const cJBMatrix4x3& p) {
    cLinearInput out = in;
    p.InverseTransformPoint(out.a, in.a);
    if (in.kind == eLinearKind::Segment)
        p.InverseTransformPoint(out.b, in.b);
    else
        p.InverseRotateVector(out.b, in.b);
    return out;
}

}  // namespace

bool LinearHits(const cLinearInput& in, const cJBSphereRecord& r) {
    return LocalHits(MinusCentre(in, r.centre), Params(r));
}
bool LinearHits(const cLinearInput& in, const cJBBoxRecord& r) {
    return LocalHits(MinusCentre(in, r.centre), Params(r));
}
bool LinearHits(const cLinearInput& in, const cJBOrientedBoxRecord& r) {
    return LocalHits(IntoRigid(in, r.transform), Params(r));
}
bool LinearHits(const cLinearInput& in, const cJBConeRecord& r) {
    return LocalHits(MinusCentre(in, r.position), Params(r));
}
bool LinearHits(const cLinearInput& in, const cJBOrientedConeRecord& r) {
    return LocalHits(IntoRigid(in, r.transform), Params(r));
}
bool LinearHits(const cLinearInput& in, const cJBTriangleMeshRecord& r) { return LocalHits(in, Params(r)); }

bool LinearFirstHit(float& t, const cLinearInput& in, const cJBSphereRecord& r) {
    return LocalFirstHit(t, MinusCentre(in, r.centre), Params(r));
}
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBBoxRecord& r) {
    return LocalFirstHit(t, MinusCentre(in, r.centre), Params(r));
}
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBOrientedBoxRecord& r) {
    return LocalFirstHit(t, IntoRigid(in, r.transform), Params(r));
}
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBConeRecord& r) {
    return LocalFirstHit(t, MinusCentre(in, r.position), Params(r));
}
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBOrientedConeRecord& r) {
    return LocalFirstHit(t, IntoRigid(in, r.transform), Params(r));
}
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBTriangleMeshRecord& r) {
    return LocalFirstHit(t, in, Params(r));
}

bool LinearHitsAt(const cLinearInput& in, const cVolumeParams& v, const cJBMatrix4x3& placement) {
    return LocalHits(IntoPlacement(in, placement), v);
}

bool LinearFirstHitAt(float& t, const cLinearInput& in, const cVolumeParams& v, const cJBMatrix4x3& placement) {
    return LocalFirstHit(t, IntoPlacement(in, placement), v);
}

void ChangeFrame(cJBLineRecord& r, const cJBMatrix4x3& from, const cJBMatrix4x3& to) {
    cJBVector3 tmp;
    to.TransformPoint(r.origin, from.InverseTransformPoint(tmp, r.origin));
    to.RotateVector(r.direction, from.InverseRotateVector(tmp, r.direction));
}

void ChangeFrame(cJBSegmentRecord& r, const cJBMatrix4x3& from, const cJBMatrix4x3& to) {
    cJBVector3 tmp;
    to.TransformPoint(r.start, from.InverseTransformPoint(tmp, r.start));
    to.TransformPoint(r.end, from.InverseTransformPoint(tmp, r.end));
}

namespace {

// The matrix operations write to an out argument that must not be their
// input; this applies one of them to a vector in place.
template <auto Op>
void InPlace(const cJBMatrix4x3& m, cJBVector3& v) {
    const cJBVector3 in = v;
    (m.*Op)(v, in);
}

}  // namespace

void Transform(cJBLineRecord& r, const cJBMatrix4x3& m) {
    InPlace<&cJBMatrix4x3::TransformPoint>(m, r.origin);
    InPlace<&cJBMatrix4x3::RotateVector>(m, r.direction);
}

void Transform(cJBSegmentRecord& r, const cJBMatrix4x3& m) {
    InPlace<&cJBMatrix4x3::TransformPoint>(m, r.start);
    InPlace<&cJBMatrix4x3::TransformPoint>(m, r.end);
}

void InverseTransform(cJBLineRecord& r, const cJBMatrix4x3& m) {
    InPlace<&cJBMatrix4x3::InverseTransformPoint>(m, r.origin);
    InPlace<&cJBMatrix4x3::InverseRotateVector>(m, r.direction);
}

void InverseTransform(cJBSegmentRecord& r, const cJBMatrix4x3& m) {
    InPlace<&cJBMatrix4x3::InverseTransformPoint>(m, r.start);
    InPlace<&cJBMatrix4x3::InverseTransformPoint>(m, r.end);
}

}  // namespace JBGeometryDetail
