// Volume-against-volume tests: spheres and boxes, and the triangle mesh
// against boxes and other meshes through its box tree.

#include <cmath>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/geometry/h/JBTriangleMesh.h"
#include "framework/maths/h/JBTransform.h"

bool OverlapSpheres(float radiusA, const cJBMatrix4x3& placementA, float radiusB, const cJBMatrix4x3& placementB) {
    cJBVector3 d = placementA.translation - placementB.translation;
    float reach = placementA.GetUniformScale() * radiusA + placementB.GetUniformScale() * radiusB;
    return LengthSquared3(d) <= reach * reach;
}

float DistanceSquaredPointBox(const cJBVector3& h, const cJBVector3& p) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (p[i] < -h[i]) {
            float e = p[i] + h[i];
            sum += e * e;
        } else if (p[i] > h[i]) {
            float e = p[i] - h[i];
            sum += e * e;
        }
    }
    return sum;
}

bool OverlapSphereBox(const cJBVector3& halfExtents, const cJBMatrix4x3& boxPlacement, float radius,
                      const cJBMatrix4x3& spherePlacement) {
    float s = boxPlacement.GetUniformScale();
    cJBVector3 p;
    boxPlacement.InverseTransformPoint(p, spherePlacement.translation);
    float d2 = DistanceSquaredPointBox(halfExtents, p);
    float u = spherePlacement.GetUniformScale();
    // The box-frame distance scaled back to world units against the world
    // radius.
    float lhs = d2 * s;
    lhs = s * lhs;
    float rhs = u * (radius * radius);
    rhs = u * rhs;
    return lhs <= rhs;
}

namespace {

// The unit axes of a placement's block with the scale moved into the half
// extents.
void Unscale(cJBVector3& half, cJBMatrix3& axes, const cJBMatrix4x3& p) {
    axes = p.linear;
    if (!(p.flags & kJBXformScale))
        return;
    cJBVector3 s;
    p.GetScale(s);
    for (int c = 0; c < 3; ++c) {
        half[c] *= s[c];
        if (s[c] != 0.0f) {
            for (int r = 0; r < 3; ++r)
                axes.At(r, c) /= s[c];
        }
    }
}

}  // namespace

bool OverlapPlacedBoxes(const cJBVector3& halfA, const cJBMatrix4x3& placementA, const cJBVector3& halfB,
                        const cJBMatrix4x3& placementB) {
    cJBVector3 hA = halfA;
    cJBVector3 hB = halfB;
    cJBMatrix3 a;
    cJBMatrix3 b;
    Unscale(hA, a, placementA);
    Unscale(hB, b, placementB);
    cJBVector3 offset = placementA.translation - placementB.translation;
    cJBVector3 t;
    cJBMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        t[i] = Dot3(b.Column(i), offset);
        for (int j = 0; j < 3; ++j)
            r.At(i, j) = Dot3(b.Column(i), a.Column(j));
    }
    return OverlapBoxesSAT(hA, hB, r, t);
}

bool OverlapBoxesSAT(const cJBVector3& hA, const cJBVector3& hB, const cJBMatrix3& r, const cJBVector3& t) {
    float e[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e[i][j] = std::fabs(r.At(i, j)) + kJBGeometryAxisEpsilon;

    // The face axes of B, then of A.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > hB[i] + hA[0] * e[i][0] + hA[1] * e[i][1] + hA[2] * e[i][2])
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        float proj = t[0] * r.At(0, j) + t[1] * r.At(1, j) + t[2] * r.At(2, j);
        if (std::fabs(proj) > hA[j] + hB[0] * e[0][j] + hB[1] * e[1][j] + hB[2] * e[2][j])
            return false;
    }
    // The nine cross products of an axis of B with an axis of A.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            float dist = std::fabs(t[i2] * r.At(i1, j) - t[i1] * r.At(i2, j));
            float rb = hB[i1] * e[i2][j] + hB[i2] * e[i1][j];
            float ra = hA[j1] * e[i][j2] + hA[j2] * e[i][j1];
            if (dist > ra + rb)
                return false;
        }
    }
    return true;
}

bool OverlapTriangleBox(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2, const cJBVector3& h) {
    const cJBVector3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
    // The nine axes e_k x f_m.
    for (int k = 0; k < 3; ++k) {
        for (const cJBVector3& f : edges) {
            cJBVector3 axis;
            if (k == 0)
                axis = {0.0f, -f.z, f.y};
            else if (k == 1)
                axis = {f.z, 0.0f, -f.x};
            else
                axis = {-f.y, f.x, 0.0f};
            float p0 = Dot3(axis, v0);
            float p1 = Dot3(axis, v1);
            float p2 = Dot3(axis, v2);
            float lo = std::fmin(p0, std::fmin(p1, p2));
            float hi = std::fmax(p0, std::fmax(p1, p2));
            float rad = std::fabs(axis.x) * h.x + std::fabs(axis.y) * h.y + std::fabs(axis.z) * h.z;
            if (lo > rad || hi < -rad)
                return false;
        }
    }
    // The box's own axes.
    for (int k = 0; k < 3; ++k) {
        float lo = std::fmin(v0[k], std::fmin(v1[k], v2[k]));
        float hi = std::fmax(v0[k], std::fmax(v1[k], v2[k]));
        if (lo > h[k] || hi < -h[k])
            return false;
    }
    // The triangle's plane against the nearest and farthest box corners.
    cJBVector3 n = Cross3(edges[0], edges[1]);
    float d = -Dot3(n, v0);
    cJBVector3 vmin;
    cJBVector3 vmax;
    for (int k = 0; k < 3; ++k) {
        vmin[k] = n[k] > 0.0f ? -h[k] : h[k];
        vmax[k] = n[k] > 0.0f ? h[k] : -h[k];
    }
    if (Dot3(n, vmin) + d > 0.0f)
        return false;
    return Dot3(n, vmax) + d >= 0.0f;
}

namespace {

void AbsPlusEpsilon(float out[3][3], const cJBMatrix3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = std::fabs(m.At(i, j)) + kJBGeometryAxisEpsilon;
}

// Built once per query: one frame into the other, its inverse, and their
// absolute blocks, so that a node test costs a point transform and six
// comparisons.
struct cPairContext {
    cJBMatrix4x3 rel;
    cJBMatrix4x3 relInv;
    float e[3][3];
    float f[3][3];

    cPairContext(const cJBMatrix4x3& from, const cJBMatrix4x3& to) {
        cJBMatrix4x3 toInv = to;
        toInv.Invert();
        rel = from;
        rel.Compose(toInv);
        relInv = rel;
        relInv.Invert();
        AbsPlusEpsilon(e, rel.linear);
        AbsPlusEpsilon(f, relInv.linear);
    }
};

struct cMeshBoxContext : cPairContext {
    const cJBTriangleMeshRecord& mesh;
    cJBVector3 h;

    cMeshBoxContext(const cJBTriangleMeshRecord& m, const cJBMatrix4x3& pm, const cJBVector3& half,
                    const cJBMatrix4x3& pb)
        : cPairContext(pm, pb), mesh(m), h(half) {}
};

bool TriangleInBox(uint32_t tri, const cMeshBoxContext& ctx) {
    cJBVector3 v[3];
    ctx.mesh.GetTriangle(tri, v[0], v[1], v[2]);
    cJBVector3 w[3];
    for (int i = 0; i < 3; ++i)
        ctx.rel.TransformPoint(w[i], v[i]);
    return OverlapTriangleBox(w[0], w[1], w[2], ctx.h);
}

// Only the six face axes prune here; the triangle tests decide.
bool OverlapMeshNodeBox(uint32_t index, const cMeshBoxContext& ctx) {
    const cJBMeshNode& node = ctx.mesh.tree.nodes[index];
    const cJBVector3& n = node.halfExtents;
    cJBVector3 c;
    ctx.rel.TransformPoint(c, node.centre);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(c[i]) > ctx.h[i] + n.x * ctx.e[i][0] + n.y * ctx.e[i][1] + n.z * ctx.e[i][2])
            return false;
    }
    cJBVector3 g = ctx.relInv.translation - node.centre;
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(g[j]) > n[j] + ctx.h.x * ctx.f[j][0] + ctx.h.y * ctx.f[j][1] + ctx.h.z * ctx.f[j][2])
            return false;
    }
    const bool leafA = IsMeshLeafWord(node.childA);
    const bool leafB = IsMeshLeafWord(node.childB);
    if (leafA && TriangleInBox(node.childA >> 1, ctx))
        return true;
    if (leafB && TriangleInBox(node.childB >> 1, ctx))
        return true;
    if (!leafA && OverlapMeshNodeBox(node.childA >> 1, ctx))
        return true;
    return !leafB && OverlapMeshNodeBox(node.childB >> 1, ctx);
}

struct cMeshMeshContext : cPairContext {
    const cJBTriangleMeshRecord& a;
    const cJBTriangleMeshRecord& b;

    cMeshMeshContext(const cJBTriangleMeshRecord& ma, const cJBMatrix4x3& pa, const cJBTriangleMeshRecord& mb,
                     const cJBMatrix4x3& pb)
        : cPairContext(pa, pb), a(ma), b(mb) {}
};

bool TrianglePair(uint32_t triA, uint32_t triB, const cMeshMeshContext& ctx) {
    cJBVector3 u[3];
    cJBVector3 moved[3];
    cJBVector3 v[3];
    ctx.a.GetTriangle(triA, u[0], u[1], u[2]);
    for (int i = 0; i < 3; ++i)
        ctx.rel.TransformPoint(moved[i], u[i]);
    ctx.b.GetTriangle(triB, v[0], v[1], v[2]);
    return OverlapTriangles(moved, v);
}

bool OverlapMeshNodes(uint32_t ia, uint32_t ib, const cMeshMeshContext& ctx) {
    const cJBMeshNode& a = ctx.a.tree.nodes[ia];
    const cJBMeshNode& b = ctx.b.tree.nodes[ib];
    const cJBVector3& ha = a.halfExtents;
    const cJBVector3& hb = b.halfExtents;
    cJBVector3 c;
    ctx.rel.TransformPoint(c, a.centre);
    c -= b.centre;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(c[i]) > hb[i] + ha.x * ctx.e[i][0] + ha.y * ctx.e[i][1] + ha.z * ctx.e[i][2])
            return false;
    }
    cJBVector3 g;
    ctx.relInv.TransformPoint(g, b.centre);
    g -= a.centre;
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(g[j]) > ha[j] + hb.x * ctx.f[j][0] + hb.y * ctx.f[j][1] + hb.z * ctx.f[j][2])
            return false;
    }

    const uint32_t aw[2] = {a.childA, a.childB};
    const uint32_t bw[2] = {b.childA, b.childB};
    for (uint32_t x : aw) {
        if (!IsMeshLeafWord(x))
            continue;
        for (uint32_t y : bw) {
            if (IsMeshLeafWord(y) && TrianglePair(x >> 1, y >> 1, ctx))
                return true;
        }
    }
    const int aNodes = !IsMeshLeafWord(aw[0]) + !IsMeshLeafWord(aw[1]);
    const int bNodes = !IsMeshLeafWord(bw[0]) + !IsMeshLeafWord(bw[1]);
    if (aNodes == 2 && bNodes == 2) {
        return OverlapMeshNodes(aw[0] >> 1, bw[0] >> 1, ctx) || OverlapMeshNodes(aw[0] >> 1, bw[1] >> 1, ctx) ||
               OverlapMeshNodes(aw[1] >> 1, bw[0] >> 1, ctx) || OverlapMeshNodes(aw[1] >> 1, bw[1] >> 1, ctx);
    }
    if (aNodes == 2)
        return OverlapMeshNodes(aw[1] >> 1, ib, ctx) || OverlapMeshNodes(aw[0] >> 1, ib, ctx);
    if (bNodes == 2)
        return OverlapMeshNodes(ia, bw[1] >> 1, ctx) || OverlapMeshNodes(ia, bw[0] >> 1, ctx);
    // Mixed: the node child of each side descends against the other side's
    // whole node, which covers every remaining pair of leaves.
    for (uint32_t x : aw) {
        if (!IsMeshLeafWord(x) && OverlapMeshNodes(x >> 1, ib, ctx))
            return true;
    }
    for (uint32_t y : bw) {
        if (!IsMeshLeafWord(y) && OverlapMeshNodes(ia, y >> 1, ctx))
            return true;
    }
    return false;
}

bool EdgesCross2D(float p0x, float p0y, float p1x, float p1y, float q0x, float q0y, float q1x, float q1y) {
    float ax = p1x - p0x;
    float ay = p1y - p0y;
    float bx = q0x - q1x;
    float by = q0y - q1y;
    float cx = p0x - q0x;
    float cy = p0y - q0y;
    float f = ay * bx - ax * by;
    float d = by * cx - bx * cy;
    if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f)) {
        float e = ax * cy - ay * cx;
        if (f > 0.0f)
            return e >= 0.0f && e <= f;
        return e <= 0.0f && e >= f;
    }
    return false;
}

// Strictly inside: a point on an edge is not.
bool PointInTriangle2D(float px, float py, const float (*t)[2]) {
    float side[3];
    for (int i = 0; i < 3; ++i) {
        const float* a = t[i];
        const float* b = t[(i + 1) % 3];
        float nx = b[1] - a[1];
        float ny = -(b[0] - a[0]);
        side[i] = nx * (px - a[0]) + ny * (py - a[1]);
    }
    return side[0] * side[1] > 0.0f && side[0] * side[2] > 0.0f;
}

bool OverlapCoplanarTriangles(const cJBVector3& n, const cJBVector3* u, const cJBVector3* v) {
    // Drop the normal's largest component.
    float ax = std::fabs(n.x);
    float ay = std::fabs(n.y);
    float az = std::fabs(n.z);
    int i0 = 0;
    int i1 = 1;
    if (ax > ay) {
        if (ax > az) {
            i0 = 1;
            i1 = 2;
        }
    } else if (!(az > ay)) {
        i0 = 0;
        i1 = 2;
    }
    float pu[3][2];
    float pv[3][2];
    for (int k = 0; k < 3; ++k) {
        pu[k][0] = u[k][i0];
        pu[k][1] = u[k][i1];
        pv[k][0] = v[k][i0];
        pv[k][1] = v[k][i1];
    }
    for (int i = 0; i < 3; ++i) {
        const float* p0 = pu[i];
        const float* p1 = pu[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const float* q0 = pv[j];
            const float* q1 = pv[(j + 1) % 3];
            if (EdgesCross2D(p0[0], p0[1], p1[0], p1[1], q0[0], q0[1], q1[0], q1[1]))
                return true;
        }
    }
    return PointInTriangle2D(pv[0][0], pv[0][1], pu) || PointInTriangle2D(pu[0][0], pu[0][1], pv);
}

float Flush(float d) { return std::fabs(d) <= kJBGeometryParallelEpsilon ? 0.0f : d; }

// Where a triangle crosses the other's plane along the intersection line:
// vp are the vertices projected on the line, d their plane distances.
bool Interval(float& lo, float& hi, const float* vp, const float* d) {
    float a = 0.0f;
    float b = 0.0f;
    auto cut = [&](int alone, int x, int y) {
        a = vp[alone] + (vp[x] - vp[alone]) * d[alone] / (d[alone] - d[x]);
        b = vp[alone] + (vp[y] - vp[alone]) * d[alone] / (d[alone] - d[y]);
    };
    if (d[0] * d[1] > 0.0f)
        cut(2, 0, 1);
    else if (d[0] * d[2] > 0.0f)
        cut(1, 0, 2);
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        cut(0, 1, 2);
    else if (d[1] != 0.0f)
        cut(1, 0, 2);
    else if (d[2] != 0.0f)
        cut(2, 0, 1);
    else
        return false;
    lo = a < b ? a : b;
    hi = a < b ? b : a;
    return true;
}

}  // namespace

bool OverlapMeshBox(const cJBTriangleMeshRecord& mesh, const cJBMatrix4x3& meshPlacement,
                    const cJBVector3& halfExtents, const cJBMatrix4x3& boxPlacement) {
    if (mesh.tree.nodes.empty())
        return false;
    cMeshBoxContext ctx(mesh, meshPlacement, halfExtents, boxPlacement);
    return OverlapMeshNodeBox(0, ctx);
}

bool OverlapMeshes(const cJBTriangleMeshRecord& meshA, const cJBMatrix4x3& placementA,
                   const cJBTriangleMeshRecord& meshB, const cJBMatrix4x3& placementB) {
    if (meshA.tree.nodes.empty() || meshB.tree.nodes.empty())
        return false;
    cMeshMeshContext ctx(meshA, placementA, meshB, placementB);
    return OverlapMeshNodes(0, 0, ctx);
}

// The interval test: each triangle must straddle the other's plane, and
// their spans on the planes' line of intersection must meet.
bool OverlapTriangles(const cJBVector3* u, const cJBVector3* v) {
    cJBVector3 n1 = Cross3(u[1] - u[0], u[2] - u[0]);
    float d1 = -Dot3(n1, u[0]);
    float dv[3];
    for (int k = 0; k < 3; ++k)
        dv[k] = Flush(Dot3(n1, v[k]) + d1);
    if (dv[0] * dv[1] > 0.0f && dv[0] * dv[2] > 0.0f)
        return false;

    cJBVector3 n2 = Cross3(v[1] - v[0], v[2] - v[0]);
    float d2 = -Dot3(n2, v[0]);
    float du[3];
    for (int k = 0; k < 3; ++k)
        du[k] = Flush(Dot3(n2, u[k]) + d2);
    if (du[0] * du[1] > 0.0f && du[0] * du[2] > 0.0f)
        return false;

    if (dv[0] == 0.0f && dv[1] == 0.0f && dv[2] == 0.0f)
        return OverlapCoplanarTriangles(n1, u, v);
    if (du[0] == 0.0f && du[1] == 0.0f && du[2] == 0.0f)
        return OverlapCoplanarTriangles(n2, u, v);

    cJBVector3 dir = Cross3(n1, n2);
    int axis = 0;
    float best = std::fabs(dir.x);
    if (std::fabs(dir.y) > best) {
        best = std::fabs(dir.y);
        axis = 1;
    }
    if (std::fabs(dir.z) > best)
        axis = 2;
    const float up[3] = {u[0][axis], u[1][axis], u[2][axis]};
    const float vp[3] = {v[0][axis], v[1][axis], v[2][axis]};
    float ulo = 0.0f, uhi = 0.0f, vlo = 0.0f, vhi = 0.0f;
    if (!Interval(vlo, vhi, vp, dv) || !Interval(ulo, uhi, up, du))
        return false;
    return !(uhi < vlo || vhi < ulo);
}

namespace JBGeometryDetail {

bool OverlapVolumes(const cVolumeParams& a, const cJBMatrix4x3& pa, const cVolumeParams& b, const cJBMatrix4x3& pb) {
    using K = eVolumeKind;
    if (a.kind == K::Sphere && b.kind == K::Sphere)
        return OverlapSpheres(a.radius, pa, b.radius, pb);
    if (a.kind == K::Sphere && b.kind == K::Box)
        return OverlapSphereBox(b.halfExtents, pb, a.radius, pa);
    if (a.kind == K::Box && b.kind == K::Sphere)
        return OverlapSphereBox(a.halfExtents, pa, b.radius, pb);
    if (a.kind == K::Box && b.kind == K::Box)
        return OverlapPlacedBoxes(a.halfExtents, pa, b.halfExtents, pb);
    if (a.kind == K::Mesh && b.kind == K::Box)
        return a.mesh && OverlapMeshBox(*a.mesh, pa, b.halfExtents, pb);
    if (a.kind == K::Box && b.kind == K::Mesh)
        return b.mesh && OverlapMeshBox(*b.mesh, pb, a.halfExtents, pa);
    if (a.kind == K::Mesh && b.kind == K::Mesh)
        return a.mesh && b.mesh && OverlapMeshes(*a.mesh, pa, *b.mesh, pb);
    return false;
}

}  // namespace JBGeometryDetail
