// What each shape kind contributes to the pairwise queries: its parameters,
// its placements, the partner slot of its kind, its bounding boxes and its
// support points.

#include "framework/geometry/h/JBShapes.h"

#include <cmath>

#include "framework/geometry/h/JBBox3.h"

namespace JBGeometryDetail {

namespace {

// The box and cone parameters are the same with or without an orientation.
template <class R>
cVolumeParams BoxParams(const R& r) {
    cVolumeParams p;
    p.kind = eVolumeKind::Box;
    p.halfExtents = r.halfExtents;
    return p;
}

template <class R>
cVolumeParams ConeParams(const R& r) {
    cVolumeParams p;
    p.kind = eVolumeKind::Cone;
    p.radius = r.radius;
    p.halfHeight = r.halfHeight;
    return p;
}

}  // namespace

cVolumeParams Params(const cJBSphereRecord& r) {
    cVolumeParams p;
    p.kind = eVolumeKind::Sphere;
    p.radius = r.radius;
    return p;
}

cVolumeParams Params(const cJBBoxRecord& r) { return BoxParams(r); }
cVolumeParams Params(const cJBOrientedBoxRecord& r) { return BoxParams(r); }
cVolumeParams Params(const cJBConeRecord& r) { return ConeParams(r); }
cVolumeParams Params(const cJBOrientedConeRecord& r) { return ConeParams(r); }

cVolumeParams Params(const cJBTriangleMeshRecord& r) {
    cVolumeParams p;
    p.kind = eVolumeKind::Mesh;
    p.mesh = &r;
    return p;
}

namespace {

cJBMatrix4x3 Translation(const cJBVector3& t) {
    cJBMatrix4x3 m;
    m.flags = kJBXformTranslation;
    m.translation = t;
    return m;
}

cJBMatrix4x3 Rigid(const cJBRigidTransform& t) {
    cJBMatrix4x3 m;
    m.SetRotation(t.rotation);
    m.translation = t.translation;
    m.flags |= kJBXformTranslation;
    return m;
}

// A centred kind placed by m: the block of m, the centre moved by m.
cJBMatrix4x3 CentredPlacedBy(const cJBVector3& centre, const cJBMatrix4x3& m) {
    cJBMatrix4x3 p = m;
    p.flags = m.flags | kJBXformTranslation;
    m.TransformPoint(p.translation, centre);
    return p;
}

cJBMatrix4x3 RigidPlacedBy(const cJBRigidTransform& t, const cJBMatrix4x3& m) {
    cJBMatrix4x3 p = Rigid(t);
    p.Compose(m);
    return p;
}

cJBRigidTransform Composed(const cJBRigidTransform& own, const cJBRigidTransform& t) {
    cJBRigidTransform r = own;
    r.Compose(t);
    return r;
}

cJBBox3 CentredBox(const cJBVector3& centre, const cJBVector3& half) {
    cJBBox3 b;
    b.SetCentreExtents(centre, half);
    return b;
}

cJBBoxRecord AsBox(const cJBOrientedBoxRecord& r) { return {r.halfExtents, r.transform.translation}; }
cJBConeRecord AsCone(const cJBOrientedConeRecord& r) { return {r.radius, r.halfHeight, r.transform.translation}; }

}  // namespace

cJBMatrix4x3 OwnPlacement(const cJBSphereRecord& r) { return Translation(r.centre); }
cJBMatrix4x3 OwnPlacement(const cJBBoxRecord& r) { return Translation(r.centre); }
cJBMatrix4x3 OwnPlacement(const cJBOrientedBoxRecord& r) { return Rigid(r.transform); }
cJBMatrix4x3 OwnPlacement(const cJBConeRecord& r) { return Translation(r.position); }
cJBMatrix4x3 OwnPlacement(const cJBOrientedConeRecord& r) { return Rigid(r.transform); }
cJBMatrix4x3 OwnPlacement(const cJBTriangleMeshRecord&) { return cJBMatrix4x3{}; }

cJBMatrix4x3 PlacedBy(const cJBSphereRecord& r, const cJBMatrix4x3& m) { return CentredPlacedBy(r.centre, m); }
cJBMatrix4x3 PlacedBy(const cJBBoxRecord& r, const cJBMatrix4x3& m) { return CentredPlacedBy(r.centre, m); }
cJBMatrix4x3 PlacedBy(const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m) { return RigidPlacedBy(r.transform, m); }
cJBMatrix4x3 PlacedBy(const cJBConeRecord& r, const cJBMatrix4x3& m) { return CentredPlacedBy(r.position, m); }
cJBMatrix4x3 PlacedBy(const cJBOrientedConeRecord& r, const cJBMatrix4x3& m) {
    return RigidPlacedBy(r.transform, m);
}
cJBMatrix4x3 PlacedBy(const cJBTriangleMeshRecord&, const cJBMatrix4x3& m) { return m; }

// The oriented kinds call the slot of their plain kind; only the shape
// parameters of the record they pass are read there.
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBSphereRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsSphereAt(r, p);
}
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBBoxRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsBoxAt(r, p);
}
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsBoxAt(AsBox(r), p);
}
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBConeRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsConeAt(r, p);
}
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBOrientedConeRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsConeAt(AsCone(r), p);
}
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBTriangleMeshRecord& r, const cJBMatrix4x3& p) {
    return partner.OverlapsMeshAt(r, p);
}

bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBSphereRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsSphereAt(m2, r, p);
}
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBBoxRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsBoxAt(m2, r, p);
}
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBOrientedBoxRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsBoxAt(m2, AsBox(r), p);
}
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBConeRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsConeAt(m2, r, p);
}
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBOrientedConeRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsConeAt(m2, AsCone(r), p);
}
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBTriangleMeshRecord& r,
                            const cJBMatrix4x3& p) {
    return partner.MovedOverlapsMeshAt(m2, r, p);
}

// Bounding boxes. A general or non-uniformly scaled placement transforms the
// corners (TransformByMatrix picks that path from the flags).

cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r, const cJBMatrix4x3& m) {
    cJBMatrix4x3 p = PlacedBy(r, m);
    if (p.flags & (kJBXformNonUniformScale | kJBXformGeneral)) {
        out = CentredBox({}, {r.radius, r.radius, r.radius});
        out.TransformByMatrix(p);
    } else {
        float e = r.radius * p.GetUniformScale();
        out = CentredBox(p.translation, {e, e, e});
    }
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r, const cJBRigidTransform& t) {
    cJBVector3 c = r.centre;
    t.TransformPoint(c);
    out = CentredBox(c, {r.radius, r.radius, r.radius});
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r) {
    out = CentredBox(r.centre, {r.radius, r.radius, r.radius});
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r, const cJBMatrix4x3& m) {
    out = CentredBox({}, r.halfExtents);
    out.TransformByMatrix(PlacedBy(r, m));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r, const cJBRigidTransform& t) {
    out = CentredBox(r.centre, r.halfExtents);
    out.TransformByRigid(t);
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r) {
    out = CentredBox(r.centre, r.halfExtents);
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m) {
    out = CentredBox({}, r.halfExtents);
    out.TransformByMatrix(PlacedBy(r, m));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r, const cJBRigidTransform& t) {
    out = CentredBox({}, r.halfExtents);
    out.TransformByRigid(Composed(r.transform, t));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r) {
    out = CentredBox({}, r.halfExtents);
    out.TransformByRigid(r.transform);
    return out;
}

namespace {

cJBBox3 ConeLocalBox(float radius, float halfHeight) { return CentredBox({}, {radius, radius, halfHeight}); }

cJBRigidTransform AtPosition(const cJBVector3& position) {
    cJBRigidTransform t;
    t.translation = position;
    return t;
}

}  // namespace

cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r, const cJBMatrix4x3& m) {
    out = ConeLocalBox(r.radius, r.halfHeight);
    out.TransformByMatrix(PlacedBy(r, m));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r, const cJBRigidTransform& t) {
    out = ConeLocalBox(r.radius, r.halfHeight);
    out.TransformByRigid(Composed(AtPosition(r.position), t));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r) {
    out = CentredBox(r.position, {r.radius, r.radius, r.halfHeight});
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r, const cJBMatrix4x3& m) {
    out = ConeLocalBox(r.radius, r.halfHeight);
    out.TransformByMatrix(PlacedBy(r, m));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r, const cJBRigidTransform& t) {
    out = ConeLocalBox(r.radius, r.halfHeight);
    out.TransformByRigid(Composed(r.transform, t));
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r) {
    out = ConeLocalBox(r.radius, r.halfHeight);
    out.TransformByRigid(r.transform);
    return out;
}

namespace {

// The root's box; a mesh whose tree was never built has none and answers
// the empty box at the origin.
cJBBox3 RootBox(const cJBTriangleMeshRecord& r) {
    if (r.tree.nodes.empty())
        return cJBBox3{};
    return CentredBox(r.tree.nodes[0].centre, r.tree.nodes[0].halfExtents);
}

}  // namespace

cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r, const cJBMatrix4x3& m) {
    out = RootBox(r);
    out.TransformByMatrix(m);
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r, const cJBRigidTransform& t) {
    out = RootBox(r);
    out.TransformByRigid(t);
    return out;
}

cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r) {
    out = RootBox(r);
    return out;
}

// Support points: the local rule of each kind, with the direction brought
// into the shape's frame and the point taken back out.

namespace {

cJBVector3 SphereLocal(float radius, const cJBVector3& d) {
    float u = Length3(d);
    if (u <= kJBGeometryParallelEpsilon)
        return {radius, 0.0f, 0.0f};
    return (radius / u) * d;
}

cJBVector3 BoxLocal(const cJBVector3& h, const cJBVector3& d) {
    return {d.x < 0.0f ? -h.x : h.x, d.y < 0.0f ? -h.y : h.y, d.z < 0.0f ? -h.z : h.z};
}

cJBVector3 ConeLocal(float r, float hh, const cJBVector3& d) {
    float sigma2 = d.x * d.x + d.y * d.y;
    float height = 2.0f * hh;
    float denom = r * r + height * height;
    float dz2 = d.z * d.z;
    if (d.z > 0.0f && denom > 0.0f && dz2 > (dz2 + sigma2) * (r * r) / denom)
        return {0.0f, 0.0f, hh};
    if (sigma2 <= 1.4210856e-20f)
        return {0.0f, 0.0f, -hh};
    float sigma = std::sqrt(sigma2);
    return {r * d.x / sigma, r * d.y / sigma, -hh};
}

template <class Local>
cJBVector3& ThroughMatrix(cJBVector3& out, const cJBMatrix4x3& p, const cJBVector3& d, Local local) {
    cJBVector3 ld;
    p.TransposeRotateVector(ld, d);
    p.TransformPoint(out, local(ld));
    return out;
}

template <class Local>
cJBVector3& ThroughRigid(cJBVector3& out, const cJBRigidTransform& t, const cJBVector3& d, Local local) {
    cJBVector3 ld = d;
    t.InverseRotateVector(ld);
    out = local(ld);
    t.TransformPoint(out);
    return out;
}

cJBRigidTransform MovedCentre(const cJBVector3& centre, const cJBRigidTransform& t) {
    cJBRigidTransform r = t;
    r.translation = centre;
    t.TransformPoint(r.translation);
    return r;
}

}  // namespace

cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBMatrix4x3& m, const cJBVector3& d) {
    return ThroughMatrix(out, PlacedBy(r, m), d, [&](const cJBVector3& v) { return SphereLocal(r.radius, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBRigidTransform& t, const cJBVector3& d) {
    return ThroughRigid(out, MovedCentre(r.centre, t), d,
                        [&](const cJBVector3& v) { return SphereLocal(r.radius, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBVector3& d) {
    out = SphereLocal(r.radius, d) + r.centre;
    return out;
}

cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBMatrix4x3& m, const cJBVector3& d) {
    return ThroughMatrix(out, PlacedBy(r, m), d, [&](const cJBVector3& v) { return BoxLocal(r.halfExtents, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBRigidTransform& t, const cJBVector3& d) {
    return ThroughRigid(out, MovedCentre(r.centre, t), d,
                        [&](const cJBVector3& v) { return BoxLocal(r.halfExtents, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBVector3& d) {
    out = BoxLocal(r.halfExtents, d) + r.centre;
    return out;
}

cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m,
                         const cJBVector3& d) {
    return ThroughMatrix(out, PlacedBy(r, m), d, [&](const cJBVector3& v) { return BoxLocal(r.halfExtents, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBRigidTransform& t,
                         const cJBVector3& d) {
    return ThroughRigid(out, Composed(r.transform, t), d,
                        [&](const cJBVector3& v) { return BoxLocal(r.halfExtents, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBVector3& d) {
    return ThroughRigid(out, r.transform, d, [&](const cJBVector3& v) { return BoxLocal(r.halfExtents, v); });
}

cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBMatrix4x3& m, const cJBVector3& d) {
    return ThroughMatrix(out, PlacedBy(r, m), d,
                         [&](const cJBVector3& v) { return ConeLocal(r.radius, r.halfHeight, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBRigidTransform& t, const cJBVector3& d) {
    return ThroughRigid(out, MovedCentre(r.position, t), d,
                        [&](const cJBVector3& v) { return ConeLocal(r.radius, r.halfHeight, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBVector3& d) {
    out = ConeLocal(r.radius, r.halfHeight, d) + r.position;
    return out;
}

cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBMatrix4x3& m,
                         const cJBVector3& d) {
    return ThroughMatrix(out, PlacedBy(r, m), d,
                         [&](const cJBVector3& v) { return ConeLocal(r.radius, r.halfHeight, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBRigidTransform& t,
                         const cJBVector3& d) {
    return ThroughRigid(out, Composed(r.transform, t), d,
                        [&](const cJBVector3& v) { return ConeLocal(r.radius, r.halfHeight, v); });
}
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBVector3& d) {
    return ThroughRigid(out, r.transform, d,
                        [&](const cJBVector3& v) { return ConeLocal(r.radius, r.halfHeight, v); });
}

}  // namespace JBGeometryDetail
