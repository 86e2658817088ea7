// Lines, rays and segments against spheres, boxes and cones; sphere and box
// overlaps; the pairwise dispatch; bounding boxes and support points.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBQuaternion.h"

namespace {

using Kind = JBGeometryDetail::eLinearKind;

cJBQuaternion Euler(float x, float y, float z) {
    cJBQuaternion q;
    QuaternionFromEuler(q, cJBVector3{x, y, z});
    return q;
}

cJBMatrix4x3 Translate(const cJBVector3& t) {
    cJBMatrix4x3 m;
    m.translation = t;
    m.flags = kJBXformTranslation;
    return m;
}

cJBMatrix4x3 Rotate(const cJBQuaternion& q, const cJBVector3& t = {}) {
    cJBMatrix4x3 m;
    m.SetRotation(q);
    m.translation = t;
    m.flags |= kJBXformTranslation;
    return m;
}

cJBMatrix4x3 Scale(float s, const cJBVector3& t = {}) {
    cJBMatrix4x3 m;
    m.SetRotationScaled(cJBQuaternion{}, s);
    m.translation = t;
    m.flags |= kJBXformTranslation;
    return m;
}

void ExpectVec(const cJBVector3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// One linear shape of a given kind, as an object.
struct Linear {
    cJBLine3 line;
    cJBRay3 ray;
    cJBSegment3 segment;
    Kind kind;

    Linear(Kind k, const cJBVector3& a, const cJBVector3& b) : line(a, b), ray(a, b), segment(a, b), kind(k) {}
    cIJBLinearShape& Get() {
        if (kind == Kind::Line)
            return line;
        if (kind == Kind::Ray)
            return ray;
        return segment;
    }
};

enum class Vol { Sphere, Box, Cone };

// Every volume is of unit size centred at (5, 0, 0): sphere radius 1, box
// half extents 1, cone radius 1 and half height 1 (its radius is 0.5 at
// z = 0).
struct LinearCase {
    const char* what;
    Kind kind;
    cJBVector3 a;
    cJBVector3 b;
    Vol vol;
    bool hits;
    bool first;
    float t;
};

const LinearCase kLinearCases[] = {
    {"ray along x: sphere", Kind::Ray, {0, 0, 0}, {1, 0, 0}, Vol::Sphere, true, true, 4},
    {"ray along x: box", Kind::Ray, {0, 0, 0}, {1, 0, 0}, Vol::Box, true, true, 4},
    {"ray along x: cone", Kind::Ray, {0, 0, 0}, {1, 0, 0}, Vol::Cone, true, true, 4.5f},
    {"half-speed ray: t in direction units", Kind::Ray, {0, 0, 0}, {0.5f, 0, 0}, Vol::Box, true, true, 8},
    {"ray from inside: sphere exit", Kind::Ray, {5, 0, 0}, {1, 0, 0}, Vol::Sphere, true, true, 1},
    {"ray from inside: box exit", Kind::Ray, {5, 0, 0}, {1, 0, 0}, Vol::Box, true, true, 1},
    {"ray from inside: cone exit", Kind::Ray, {5, 0, 0}, {1, 0, 0}, Vol::Cone, true, true, 0.5f},
    {"ray away: sphere", Kind::Ray, {0, 0, 0}, {-1, 0, 0}, Vol::Sphere, false, false, 0},
    {"ray away: box", Kind::Ray, {0, 0, 0}, {-1, 0, 0}, Vol::Box, false, false, 0},
    {"ray away: cone", Kind::Ray, {0, 0, 0}, {-1, 0, 0}, Vol::Cone, false, false, 0},
    {"line behind: sphere", Kind::Line, {0, 0, 0}, {-1, 0, 0}, Vol::Sphere, true, true, -6},
    {"line behind: box", Kind::Line, {0, 0, 0}, {-1, 0, 0}, Vol::Box, true, true, -6},
    {"line behind: cone", Kind::Line, {0, 0, 0}, {-1, 0, 0}, Vol::Cone, true, true, -5.5f},
    {"tangent line: sphere", Kind::Line, {0, 1, 0}, {1, 0, 0}, Vol::Sphere, true, true, 5},
    {"line on a box face", Kind::Line, {0, 1, 0}, {1, 0, 0}, Vol::Box, true, true, 4},
    {"line past the box", Kind::Line, {0, 1.001f, 0}, {1, 0, 0}, Vol::Box, false, false, 0},
    {"line above the apex", Kind::Line, {0, 0, 1.5f}, {1, 0, 0}, Vol::Cone, false, false, 0},
    {"line through the apex region", Kind::Line, {0, 0, 0.9f}, {1, 0, 0}, Vol::Cone, true, true, 4.95f},
    {"line below the base", Kind::Line, {0, 0, -1.01f}, {1, 0, 0}, Vol::Cone, false, false, 0},
    {"line along the cone axis", Kind::Line, {5, 0, -3}, {0, 0, 1}, Vol::Cone, true, true, 2},
    {"line beside the apex", Kind::Line, {5.6f, 0, -3}, {0, 0, 1}, Vol::Cone, true, true, 2},
    {"line outside the base", Kind::Line, {6.1f, 0, -3}, {0, 0, 1}, Vol::Cone, false, false, 0},
    {"segment wholly inside: sphere", Kind::Segment, {4.8f, 0, 0}, {5.2f, 0, 0}, Vol::Sphere, true, false, 0},
    {"segment wholly inside: box", Kind::Segment, {4.8f, 0, 0}, {5.2f, 0, 0}, Vol::Box, true, false, 0},
    {"segment wholly inside: cone", Kind::Segment, {4.9f, 0, 0}, {5.1f, 0, 0}, Vol::Cone, true, false, 0},
    {"segment out to the surface", Kind::Segment, {5, 0, 0}, {6, 0, 0}, Vol::Box, true, true, 1},
    {"segment ending on the surface", Kind::Segment, {0, 0, 0}, {4, 0, 0}, Vol::Box, true, true, 1},
    {"segment ending short: box", Kind::Segment, {0, 0, 0}, {3.9f, 0, 0}, Vol::Box, false, false, 0},
    {"segment ending short: sphere", Kind::Segment, {0, 0, 0}, {3.9f, 0, 0}, Vol::Sphere, false, false, 0},
    {"segment across: sphere", Kind::Segment, {0, 0, 0}, {8, 0, 0}, Vol::Sphere, true, true, 0.5f},
    {"segment across: cone", Kind::Segment, {0, 0, 0}, {9, 0, 0}, Vol::Cone, true, true, 0.5f},
    {"zero line inside: sphere", Kind::Line, {5, 0, 0}, {0, 0, 0}, Vol::Sphere, false, false, 0},
    {"zero ray inside: sphere", Kind::Ray, {5, 0.5f, 0}, {0, 0, 0}, Vol::Sphere, true, false, 0},
    {"zero ray outside: sphere", Kind::Ray, {5, 1.5f, 0}, {0, 0, 0}, Vol::Sphere, false, false, 0},
    {"point segment inside: sphere", Kind::Segment, {5, 0.5f, 0}, {5, 0.5f, 0}, Vol::Sphere, true, false, 0},
    {"zero line inside: box", Kind::Line, {5, 0, 0}, {0, 0, 0}, Vol::Box, false, false, 0},
    {"zero ray inside: box", Kind::Ray, {5, 0, 0}, {0, 0, 0}, Vol::Box, false, false, 0},
    {"point segment inside: box", Kind::Segment, {5, 0, 0}, {5, 0, 0}, Vol::Box, false, false, 0},
    {"zero ray inside: cone", Kind::Ray, {5, 0, 0}, {0, 0, 0}, Vol::Cone, false, false, 0},
};

// The same question through the record slots, the placement slots, the
// volume's own slots, the moved slots and both generic re-dispatches.
TEST(GeometryLinear, AgainstSpheresBoxesAndCones) {
    const cJBVector3 centre{5, 0, 0};
    const cJBSphereRecord sphere{1, centre};
    const cJBBoxRecord box{{1, 1, 1}, centre};
    const cJBConeRecord cone{1, 1, centre};
    const cJBMatrix4x3 at = Translate(centre);
    cJBSphere sphereAtOrigin(cJBSphereRecord{1, {}});
    cJBBox boxAtOrigin(cJBBoxRecord{{1, 1, 1}, {}});
    cJBCone coneAtOrigin(cJBConeRecord{1, 1, {}});
    cJBSphere sphereShape(sphere);
    cJBBox boxShape(box);
    cJBCone coneShape(cone);

    for (const LinearCase& c : kLinearCases) {
        SCOPED_TRACE(c.what);
        Linear lin(c.kind, c.a, c.b);
        cIJBLinearShape& l = lin.Get();
        cIJBVolumeShape* volume = nullptr;
        cIJBVolumeShape* origin = nullptr;
        bool hits[3] = {};
        bool first[3] = {};
        float t[3] = {-99, -99, -99};
        switch (c.vol) {
        case Vol::Sphere:
            hits[0] = l.HitsSphere(sphere);
            hits[1] = l.HitsSphereAt(sphere, at);
            first[0] = l.FirstHitSphere(t[0], sphere);
            first[1] = l.FirstHitSphereAt(t[1], sphere, at);
            volume = &sphereShape;
            origin = &sphereAtOrigin;
            break;
        case Vol::Box:
            hits[0] = l.HitsBox(box);
            hits[1] = l.HitsBoxAt(box, at);
            first[0] = l.FirstHitBox(t[0], box);
            first[1] = l.FirstHitBoxAt(t[1], box, at);
            volume = &boxShape;
            origin = &boxAtOrigin;
            break;
        case Vol::Cone:
            hits[0] = l.HitsCone(cone);
            hits[1] = l.HitsConeAt(cone, at);
            first[0] = l.FirstHitCone(t[0], cone);
            first[1] = l.FirstHitConeAt(t[1], cone, at);
            volume = &coneShape;
            origin = &coneAtOrigin;
            break;
        }
        hits[2] = l.HitsVolumeAt(origin, at);
        first[2] = l.FirstHitVolumeAt(t[2], origin, at);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(hits[i], c.hits);
            EXPECT_EQ(first[i], c.first);
            if (c.first && first[i]) {
                EXPECT_NEAR(t[i], c.t, 1e-4f);
            }
        }
        EXPECT_EQ(l.HitsVolume(volume), c.hits);
        EXPECT_EQ(volume->HitsLinear(&l), c.hits);
        EXPECT_EQ(origin->MovedHitsLinear(at, &l), c.hits);
        float tv = -99;
        EXPECT_EQ(volume->FirstHitLinear(tv, &l), c.first);
        if (c.first) {
            EXPECT_NEAR(tv, c.t, 1e-4f);
        }
        EXPECT_EQ(origin->MovedFirstHitLinear(tv, at, &l), c.first);
    }
}

TEST(GeometryLinear, OrientedKindsEnterTheirFrame) {
    // Half extents (1, 2, 1) turned a quarter about Z reach 2 along x.
    cJBOrientedBoxRecord obox{{1, 2, 1}, {{5, 0, 0}, Euler(0, 0, kJBHalfPi)}};
    cJBRay3 ray({0, 0, 0}, {1, 0, 0});
    float t = 0;
    ASSERT_TRUE(ray.FirstHitOrientedBox(t, obox));
    EXPECT_NEAR(t, 3, 1e-5f);
    cJBOrientedBox oboxShape(obox);
    ASSERT_TRUE(oboxShape.FirstHitRay(t, ray.Record()));
    EXPECT_NEAR(t, 3, 1e-5f);

    // A cone turned so that its apex points along -x: the ray from the
    // origin meets the apex first.
    cJBOrientedConeRecord ocone{1, 1, {{5, 0, 0}, Euler(0, -kJBHalfPi, 0)}};
    ASSERT_TRUE(ray.FirstHitOrientedCone(t, ocone));
    EXPECT_NEAR(t, 4, 1e-4f);
    EXPECT_TRUE(ray.HitsOrientedCone(ocone));
    cJBRay3 past({0, 0.6f, 0}, {1, 0, 0});
    // Just beside the apex the cone is still narrow.
    EXPECT_TRUE(past.FirstHitOrientedCone(t, ocone));
    EXPECT_NEAR(t, 4 + 1.2f, 1e-4f);
    cJBRay3 wide({0, 1.1f, 0}, {1, 0, 0});
    EXPECT_FALSE(wide.HitsOrientedCone(ocone));
}

TEST(GeometryLinear, Kernels) {
    float t0 = 0, t1 = 0;
    ASSERT_TRUE(SolveLineSphere(t0, t1, 1, cJBLineRecord{{0, 1, -3}, {0, 0, 1}}));
    EXPECT_EQ(t0, t1);
    EXPECT_NEAR(t0, 3, 1e-6f);

    cJBBoxRecord cell{{1, 1, 1}, {10, 0, 0}};
    EXPECT_EQ(LineBoxCrossings(t0, t1, cell, cJBLineRecord{{0, 0, 0}, {1, 0, 0}}), 2);
    EXPECT_NEAR(t0, 9, 1e-6f);
    EXPECT_NEAR(t1, 11, 1e-6f);
    EXPECT_EQ(LineBoxCrossings(t0, t1, cell, cJBLineRecord{{0, 5, 0}, {1, 0, 0}}), 0);

    EXPECT_NEAR(DistanceSquaredPointLine({0, 2, 0}, {{-1, 0, 0}, {2, 0, 0}}), 4, 1e-6f);
    EXPECT_NEAR(DistanceSquaredPointRay({-3, 0, 0}, {{0, 0, 0}, {1, 0, 0}}), 9, 1e-6f);
    EXPECT_NEAR(DistanceSquaredPointSegment({4, 1, 0}, {{0, 0, 0}, {2, 0, 0}}), 5, 1e-6f);
    EXPECT_NEAR(DistanceSquaredPointBox({1, 1, 1}, {2, 3, 0.5f}), 5, 1e-6f);
}

TEST(GeometryOverlap, SpheresAndBoxes) {
    cJBSphere unit(cJBSphereRecord{1, {}});
    const cJBMatrix4x3 identity;
    struct Case {
        const char* what;
        bool expected;
        bool got;
    };
    cJBBox cube(cJBBoxRecord{{1, 1, 1}, {}});
    const cJBMatrix4x3 scale2 = Scale(2);
    const Case cases[] = {
        {"spheres touching", true, unit.MovedOverlapsSphere(identity, {1, {2, 0, 0}})},
        {"spheres apart", false, unit.MovedOverlapsSphere(identity, {1, {2.001f, 0, 0}})},
        {"scaled sphere reaches", true, unit.MovedOverlapsSphere(scale2, {1, {2.9f, 0, 0}})},
        {"scaled sphere short", false, unit.MovedOverlapsSphere(scale2, {1, {3.1f, 0, 0}})},
        {"sphere on a face", true, cube.MovedOverlapsSphere(identity, {0.5f, {1, 0, 0}})},
        {"sphere near a corner", true, cube.MovedOverlapsSphere(identity, {0.5f, {1.3f, 1.3f, 0}})},
        // Each axis alone is within the radius, the corner is not.
        {"sphere past a corner", false, cube.MovedOverlapsSphere(identity, {0.5f, {1.4f, 1.4f, 0}})},
        {"sphere slot of the sphere", false, unit.OverlapsBoxAt({{1, 1, 1}, {}}, Translate({2.5f, 0, 0}))},
        {"boxes face to face", true, cube.MovedOverlapsBox(identity, {{1, 1, 1}, {2, 0, 0}})},
        {"boxes apart", false, cube.MovedOverlapsBox(identity, {{1, 1, 1}, {2.01f, 0, 0}})},
        {"scaled box reaches", true, cube.MovedOverlapsBox(scale2, {{1, 1, 1}, {2.9f, 0, 0}})},
        {"scaled box short", false, cube.MovedOverlapsBox(scale2, {{1, 1, 1}, {3.1f, 0, 0}})},
        {"box against oriented box", true,
         cube.MovedOverlapsOrientedBox(identity, {{1, 1, 1}, {{2.3f, 0, 0}, Euler(0, 0, kJBPi / 4)}})},
        {"box clear of oriented box", false,
         cube.MovedOverlapsOrientedBox(identity, {{1, 1, 1}, {{2.5f, 0, 0}, Euler(0, 0, kJBPi / 4)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(GeometryOverlap, OnlyAnEdgeAxisSeparates) {
    // Two cubes turned so that a ridge along x lies under a ridge along y:
    // every face axis shows overlapping projections, only x cross y (= z)
    // separates them.
    const cJBVector3 h{1, 1, 1};
    const cJBMatrix4x3 a = Rotate(Euler(kJBPi / 4, 0, 0));
    EXPECT_FALSE(OverlapPlacedBoxes(h, a, h, Rotate(Euler(0, kJBPi / 4, 0), {0, 0, 2.9f})));
    EXPECT_TRUE(OverlapPlacedBoxes(h, a, h, Rotate(Euler(0, kJBPi / 4, 0), {0, 0, 2.8f})));
    // The same orientations with the cubes side by side along x overlap.
    EXPECT_TRUE(OverlapPlacedBoxes(h, a, h, Rotate(Euler(0, kJBPi / 4, 0), {1.5f, 0, 0})));
}

TEST(GeometryDispatch, RedispatchReachesTheSameTest) {
    cJBRay3 ray({0, 0.5f, 0}, {1, 0, 0});
    cJBBox box(cJBBoxRecord{{1, 1, 1}, {5, 0, 0}});
    EXPECT_TRUE(ray.HitsBox(box.Record()));
    EXPECT_TRUE(ray.HitsVolume(&box));
    EXPECT_TRUE(box.HitsLinear(&ray));
    EXPECT_FALSE(ray.HitsVolume(nullptr));

    // The generic volume slots: this shape's record is handed to the
    // partner's slot of its kind.
    cJBSphere sphere(cJBSphereRecord{1, {6.5f, 0, 0}});
    const cJBMatrix4x3 identity;
    EXPECT_TRUE(box.MovedOverlapsVolume(identity, &sphere));
    EXPECT_TRUE(sphere.MovedOverlapsVolume(identity, &box));
    // A convex shape answers at its own placement and does not read M.
    EXPECT_TRUE(box.MovedOverlapsVolume(Translate({100, 0, 0}), &sphere));
    // OverlapsVolumeAt moves the partner; MovedOverlapsVolumeAt moves both.
    EXPECT_FALSE(box.OverlapsVolumeAt(&sphere, Translate({100, 0, 0})));
    EXPECT_TRUE(box.OverlapsVolumeAt(&sphere, Translate({-1, 0, 0})));
    EXPECT_TRUE(box.MovedOverlapsVolumeAt(Translate({100, 0, 0}), &sphere, Translate({100, 0, 0})));
    EXPECT_FALSE(box.MovedOverlapsVolumeAt(Translate({100, 0, 0}), &sphere, identity));
}

TEST(GeometryDispatch, OrientedBoxWithoutRotationIsABox) {
    cJBBox box(cJBBoxRecord{{1, 2, 3}, {1, 1, 1}});
    cJBOrientedBox obox(cJBOrientedBoxRecord{{1, 2, 3}, {{1, 1, 1}, {}}});
    const cJBMatrix4x3 moves[] = {cJBMatrix4x3{}, Translate({2.5f, 0, 0}), Rotate(Euler(0.3f, 0.2f, 0.1f))};
    const cJBSphereRecord spheres[] = {{0.5f, {2.4f, 0, 0}}, {0.5f, {3, 1, 1}}, {1, {1, 4.5f, 0}}};
    const cJBBoxRecord boxes[] = {{{1, 1, 1}, {3, 1, 1}}, {{0.5f, 0.5f, 0.5f}, {3.6f, 3.6f, 1}}};
    for (const cJBMatrix4x3& m : moves) {
        for (const cJBSphereRecord& s : spheres) {
            EXPECT_EQ(box.MovedOverlapsSphere(m, s), obox.MovedOverlapsSphere(m, s));
            EXPECT_EQ(box.MovedOverlapsVolume(m, &obox), obox.MovedOverlapsVolume(m, &box));
        }
        for (const cJBBoxRecord& b : boxes)
            EXPECT_EQ(box.MovedOverlapsBox(m, b), obox.MovedOverlapsBox(m, b));
        cJBBox3 b1, b2;
        box.GetBoundingBox(b1, m);
        obox.GetBoundingBox(b2, m);
        ExpectVec(b1.min, b2.min.x, b2.min.y, b2.min.z);
        ExpectVec(b1.max, b2.max.x, b2.max.y, b2.max.z);
    }
    cJBRay3 ray({-5, 2.5f, 3.9f}, {1, 0, 0});
    float t1 = 0, t2 = 0;
    EXPECT_EQ(box.FirstHitRay(t1, ray.Record()), obox.FirstHitRay(t2, ray.Record()));
    EXPECT_NEAR(t1, t2, 1e-5f);
}

TEST(GeometryDispatch, UnsupportedPairsAnswerFalse) {
    // Overlapping in space, but the pairs have no test.
    cJBCone cone(cJBConeRecord{1, 1, {}});
    cJBOrientedCone ocone(cJBOrientedConeRecord{1, 1, {}});
    cJBSphere sphere(cJBSphereRecord{1, {}});
    cJBBox box(cJBBoxRecord{{1, 1, 1}, {}});
    cJBTriangleMesh mesh;
    mesh.SetSize(3, 1);
    mesh.SetVertex(0, {-1, -1, 0});
    mesh.SetVertex(1, {1, -1, 0});
    mesh.SetVertex(2, {0, 1, 0});
    mesh.SetTriangle(0, 0, 1, 2);
    mesh.BuildTree();
    const cJBMatrix4x3 m;
    cIJBVolumeShape* volumes[] = {&cone, &ocone, &sphere, &box, &mesh};
    for (cIJBVolumeShape* a : {static_cast<cIJBVolumeShape*>(&cone), static_cast<cIJBVolumeShape*>(&ocone)}) {
        for (cIJBVolumeShape* b : volumes) {
            EXPECT_FALSE(a->MovedOverlapsVolume(m, b));
            EXPECT_FALSE(b->MovedOverlapsVolume(m, a));
            EXPECT_FALSE(a->OverlapsVolumeAt(b, m));
            EXPECT_FALSE(b->OverlapsVolumeAt(a, m));
            EXPECT_FALSE(a->MovedOverlapsVolumeAt(m, b, m));
        }
    }
    EXPECT_FALSE(sphere.MovedOverlapsVolume(m, &mesh));
    EXPECT_FALSE(mesh.MovedOverlapsVolume(m, &sphere));
    EXPECT_FALSE(mesh.OverlapsVolumeAt(&sphere, m));
    EXPECT_FALSE(sphere.MovedOverlapsVolumeAt(m, &mesh, m));
    EXPECT_FALSE(cone.MovedOverlapsCone(m, cone.Record()));
    EXPECT_FALSE(sphere.MovedOverlapsOrientedCone(m, ocone.Record()));
    // The supported neighbours of those pairs do answer.
    EXPECT_TRUE(mesh.MovedOverlapsVolume(m, &box));
    EXPECT_TRUE(sphere.MovedOverlapsVolume(m, &box));
}

TEST(GeometryShapes, BoundingBoxes) {
    cJBSphere sphere(cJBSphereRecord{1, {1, 2, 3}});
    cJBBox3 b;
    sphere.GetBoundingBox(b, Scale(2));
    ExpectVec(b.min, 0, 2, 4);
    ExpectVec(b.max, 4, 6, 8);
    sphere.GetBoundingBox(b);
    ExpectVec(b.min, 0, 1, 2);

    // Non-uniform scale: the box of the transformed cube's corners.
    cJBMatrix4x3 stretch;
    stretch.SetScale(2, 1, 3);
    sphere.GetBoundingBox(b, stretch);
    ExpectVec(b.min, 0, 1, 6);
    ExpectVec(b.max, 4, 3, 12);

    cJBRigidTransform quarter;
    quarter.rotation = Euler(0, 0, kJBHalfPi);
    sphere.GetBoundingBox(b, quarter);
    ExpectVec(b.min, -3, 0, 2);

    cJBBox box(cJBBoxRecord{{1, 2, 3}, {0, 0, 0}});
    box.GetBoundingBox(b, quarter);
    ExpectVec(b.max, 2, 1, 3);
    box.GetBoundingBox(b, Rotate(Euler(0, 0, kJBHalfPi), {10, 0, 0}));
    ExpectVec(b.max, 12, 1, 3);

    cJBCone cone(cJBConeRecord{1, 2, {5, 0, 0}});
    cone.GetBoundingBox(b);
    ExpectVec(b.min, 4, -1, -2);
    ExpectVec(b.max, 6, 1, 2);
    cJBOrientedCone ocone(cJBOrientedConeRecord{1, 2, {{5, 0, 0}, Euler(0, kJBHalfPi, 0)}});
    ocone.GetBoundingBox(b);
    ExpectVec(b.min, 3, -1, -1);
    ExpectVec(b.max, 7, 1, 1);
}

TEST(GeometryShapes, SupportPoints) {
    cJBVector3 p;
    cJBSphere sphere(cJBSphereRecord{2, {1, 1, 1}});
    ExpectVec(sphere.GetSupportPoint(p, {0, 0, 0}), 3, 1, 1);
    ExpectVec(sphere.GetSupportPoint(p, {0, 3, 0}), 1, 3, 1);
    ExpectVec(sphere.GetSupportPoint(p, Translate({10, 0, 0}), {0, 0, -1}), 11, 1, -1);

    cJBBox box(cJBBoxRecord{{1, 2, 3}, {10, 0, 0}});
    ExpectVec(box.GetSupportPoint(p, {0, 0, 0}), 11, 2, 3);
    ExpectVec(box.GetSupportPoint(p, {-1, 0, -0.1f}), 9, 2, -3);

    cJBRigidTransform quarter;
    quarter.rotation = Euler(0, 0, kJBHalfPi);
    // The box turned a quarter about Z around the origin: its centre goes to
    // (0, 10, 0) and its x extent becomes y.
    ExpectVec(box.GetSupportPoint(p, quarter, {1, 1, 1}), 2, 11, 3);

    cJBOrientedBox obox(cJBOrientedBoxRecord{{1, 2, 3}, {{0, 0, 0}, Euler(0, 0, kJBHalfPi)}});
    ExpectVec(obox.GetSupportPoint(p, {1, 1, 1}), 2, 1, 3);
    ExpectVec(obox.GetSupportPoint(p, Translate({0, 0, 5}), {1, 1, 1}), 2, 1, 8);

    // Cone: apex for directions steep enough, else the base rim.
    cJBCone cone(cJBConeRecord{1, 1, {0, 0, 0}});
    ExpectVec(cone.GetSupportPoint(p, {0, 0, 1}), 0, 0, 1);
    ExpectVec(cone.GetSupportPoint(p, {1, 0, 0}), 1, 0, -1);
    ExpectVec(cone.GetSupportPoint(p, {0, 0, -1}), 0, 0, -1);
    ExpectVec(cone.GetSupportPoint(p, {0, 1, 0.1f}), 0, 1, -1);
    ExpectVec(cone.GetSupportPoint(p, {0, 1, 1}), 0, 0, 1);
}

}  // namespace
