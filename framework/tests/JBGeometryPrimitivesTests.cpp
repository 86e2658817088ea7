// Shape objects and their director, min/max boxes, point-on-line tests and
// frustum culling.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/geometry/h/JBBox3.h"
#include "framework/geometry/h/JBGeometryDirector.h"
#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBQuaternion.h"

namespace {

cJBQuaternion AboutZ(float angle) {
    cJBQuaternion q;
    QuaternionFromEuler(q, cJBVector3{0.0f, 0.0f, angle});
    return q;
}

void ExpectVec(const cJBVector3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(GeometryDirector, CreatesEveryClassWithItsInterfaces) {
    struct Case {
        uint32_t clsid;
        bool linear;
        bool volume;
        bool convex;
    };
    const Case cases[] = {
        {kJBCLSID_cJBLine3, true, false, false},         {kJBCLSID_cJBRay3, true, false, false},
        {kJBCLSID_cJBSegment3, true, false, false},      {kJBCLSID_cJBBox, false, true, true},
        {kJBCLSID_cJBOrientedBox, false, true, true},    {kJBCLSID_cJBSphere, false, true, true},
        {kJBCLSID_cJBCone, false, true, true},           {kJBCLSID_cJBOrientedCone, false, true, true},
        {kJBCLSID_cJBTriangleMesh, false, true, false},  {kJBCLSID_cJBFrustum, false, false, false},
    };
    cJBCOMDirector* director = GetGeometryDirector();
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->GetDirectorID(), kJBDirectorID_Geometry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clsid);
        cIJBShape* shape = nullptr;
        ASSERT_TRUE(director->GetClassObject(c.clsid, kJBIID_cIJBShape, reinterpret_cast<void**>(&shape)));
        EXPECT_EQ(shape->GetClassID(), c.clsid);
        void* other = nullptr;
        for (uint32_t iid : {kJBIID_cIJBUnknown, kJBIID_cIJBShape, c.clsid}) {
            ASSERT_TRUE(shape->QueryInterface(iid, &other));
            EXPECT_EQ(other, shape);
            EXPECT_EQ(shape->Release(), 1u);
        }
        EXPECT_EQ(shape->QueryInterface(kJBIID_cIJBLinearShape, &other), c.linear);
        if (c.linear)
            shape->Release();
        EXPECT_EQ(shape->QueryInterface(kJBIID_cIJBVolumeShape, &other), c.volume);
        if (c.volume)
            shape->Release();
        EXPECT_EQ(shape->QueryInterface(kJBIID_cIJBConvexShape, &other), c.convex);
        if (c.convex)
            shape->Release();
        EXPECT_FALSE(shape->QueryInterface(0x12345678, &other));
        EXPECT_FALSE(shape->QueryInterface(kJBIID_cIJBShape, nullptr));
        EXPECT_EQ(shape->Release(), 0u);
    }
    void* none = nullptr;
    EXPECT_FALSE(director->GetClassObject(0x12345678, kJBIID_cIJBShape, &none));
    // An id the class does not answer leaves nothing behind.
    EXPECT_FALSE(director->GetClassObject(kJBCLSID_cJBFrustum, kJBIID_cIJBVolumeShape, &none));
}

TEST(GeometryShapes, CloneCopiesTheRecordWithOneReference) {
    cJBRay3 ray = cJBRay3::FromPoints({1, 2, 3}, {4, 6, 8});
    cIJBLinearShape* copy = nullptr;
    ASSERT_TRUE(ray.Clone(kJBIID_cIJBLinearShape, reinterpret_cast<void**>(&copy)));
    EXPECT_EQ(copy->GetClassID(), kJBCLSID_cJBRay3);
    EXPECT_EQ(static_cast<cJBRay3*>(copy)->GetRefCount(), 1u);
    cJBVector3 d;
    ExpectVec(copy->GetDirection(d), 3, 4, 5, 0);
    cJBVector3 o;
    ExpectVec(copy->GetOrigin(o), 1, 2, 3, 0);
    EXPECT_EQ(copy->Release(), 0u);

    void* none = nullptr;
    EXPECT_FALSE(ray.Clone(kJBIID_cIJBVolumeShape, &none));
    EXPECT_EQ(ray.GetRefCount(), 0u);
}

TEST(GeometryShapes, LinearRecordOperations) {
    cJBSegment3 seg({1, 0, 0}, {3, 2, 0});
    cJBVector3 v;
    ExpectVec(seg.GetDirection(v), 2, 2, 0);
    ExpectVec(seg.PointAt(v, 0.5f), 2, 1, 0);

    cJBMatrix4x3 m;
    m.SetRotation(AboutZ(kJBHalfPi));
    m.translation = {10, 0, 0};
    m.flags |= kJBXformTranslation;

    // Both segment points move as points; the ray's direction only rotates.
    seg.Transform(m);
    ExpectVec(seg.Record().start, 10, 1, 0);
    ExpectVec(seg.Record().end, 8, 3, 0);
    seg.InverseTransform(m);
    ExpectVec(seg.Record().start, 1, 0, 0);

    cJBRay3 ray({1, 0, 0}, {1, 0, 0});
    ray.Transform(m);
    ExpectVec(ray.Record().origin, 10, 1, 0);
    ExpectVec(ray.Record().direction, 0, 1, 0);

    // Out of m's frame and into the identity undoes the transform.
    ray.ChangeFrame(m, cJBMatrix4x3{});
    ExpectVec(ray.Record().origin, 1, 0, 0);
    ExpectVec(ray.Record().direction, 1, 0, 0);
}

TEST(GeometryShapes, ContainsPoint) {
    struct Case {
        const char* what;
        cJBVector3 p;
        bool line;
        bool ray;
        bool segment;
    };
    // Line and ray from (1, 1, 1) along (2, 2, 0); the segment from (1, 1, 1)
    // to (3, 3, 1).
    const Case cases[] = {
        {"origin", {1, 1, 1}, true, true, true},
        {"end", {3, 3, 1}, true, true, true},
        {"midpoint", {2, 2, 1}, true, true, true},
        {"beyond the end", {5, 5, 1}, true, true, false},
        {"behind the origin", {-1, -1, 1}, true, false, false},
        {"off the line", {2, 2.5f, 1}, false, false, false},
        {"above the line", {2, 2, 1.01f}, false, false, false},
    };
    cJBLine3 line({1, 1, 1}, {2, 2, 0});
    cJBRay3 ray({1, 1, 1}, {2, 2, 0});
    cJBSegment3 seg({1, 1, 1}, {3, 3, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(line.ContainsPoint(c.p), c.line);
        EXPECT_EQ(ray.ContainsPoint(c.p), c.ray);
        EXPECT_EQ(seg.ContainsPoint(c.p), c.segment);
    }
    EXPECT_TRUE(Line2ContainsPoint({0, 0}, {1, 2}, {-2, -4}));
    EXPECT_FALSE(Line2ContainsPoint({0, 0}, {1, 2}, {2, 2}));
}

TEST(GeometryBox3, CornersGrowthAndTests) {
    cJBBox3 box{{-1, -2, -3}, {1, 2, 3}};
    cJBVector3 c;
    ExpectVec(box.GetCorner(c, 0), -1, -2, -3, 0);
    ExpectVec(box.GetCorner(c, 7), 1, 2, 3, 0);
    ExpectVec(box.GetCorner(c, 5), 1, -2, 3, 0);

    // Inclusive: faces and edges are inside; touching boxes intersect.
    EXPECT_TRUE(box.ContainsPoint({1, 2, 3}));
    EXPECT_FALSE(box.ContainsPoint({1.0001f, 0, 0}));
    EXPECT_TRUE(box.Intersects(cJBBox3{{1, 2, 3}, {5, 5, 5}}));
    EXPECT_FALSE(box.Intersects(cJBBox3{{1.01f, 0, 0}, {5, 5, 5}}));
    EXPECT_TRUE(box.ContainsBox(box));
    EXPECT_FALSE(box.ContainsBox(cJBBox3{{-1, -2, -3}, {1, 2, 3.5f}}));

    cJBBox3 grown = box;
    grown.ExtendToPoint({5, -7, 0}).ExtendToBox(cJBBox3{{0, 0, -9}, {0, 0, 0}});
    ExpectVec(grown.min, -1, -7, -9, 0);
    ExpectVec(grown.max, 5, 2, 3, 0);

    cJBBox3 cube;
    cube.SetCentered({1, 1, 1}, 2);
    ExpectVec(cube.min, -1, -1, -1, 0);
    ExpectVec(cube.max, 3, 3, 3, 0);

    cJBBox2 flat{0, 0, 2, 2};
    EXPECT_TRUE(flat.ContainsPoint(2, 0));
    EXPECT_FALSE(flat.ContainsPoint(2.1f, 0));
    EXPECT_TRUE(flat.Intersects(cJBBox2{2, 2, 3, 3}));
    EXPECT_FALSE(flat.Contains(cJBBox2{1, 1, 3, 1}));
    flat.ExtendToBox(cJBBox2{-1, 1, 1, 4});
    EXPECT_EQ(flat.minX, -1);
    EXPECT_EQ(flat.maxY, 4);
}

TEST(GeometryBox3, Transforms) {
    // A rotation of 45 degrees about Z grows x and y by sqrt(2).
    cJBMatrix4x3 rot;
    rot.SetRotation(AboutZ(kJBPi / 4));
    cJBBox3 box{{-1, -1, -1}, {1, 1, 1}};
    box.TransformByMatrix(rot);
    ExpectVec(box.max, std::sqrt(2.0f), std::sqrt(2.0f), 1);
    ExpectVec(box.min, -std::sqrt(2.0f), -std::sqrt(2.0f), -1);

    cJBRigidTransform rigid;
    rigid.rotation = AboutZ(kJBPi / 4);
    rigid.translation = {5, 0, 0};
    cJBBox3 moved{{-1, -1, -1}, {1, 1, 1}};
    moved.TransformByRigid(rigid);
    ExpectVec(moved.max, 5 + std::sqrt(2.0f), std::sqrt(2.0f), 1);

    // A shear (general block) transforms the corners.
    cJBMatrix4 shear;
    shear.At(0, 1) = 1.0f;
    cJBMatrix4x3 general;
    general.SetFromMatrix4(shear);
    cJBBox3 sheared{{0, 0, 0}, {1, 1, 1}};
    sheared.TransformByMatrix(general);
    ExpectVec(sheared.min, 0, 0, 0);
    ExpectVec(sheared.max, 2, 1, 1);
}

TEST(GeometryFrustum, CullsAgainstSixPlanes) {
    // The identity projection gives the volume [-1, 1] x [-1, 1] x [0, 1].
    cJBFrustumRecord frustum;
    frustum.SetFromMatrix(cJBMatrix4{});
    EXPECT_LE(frustum.planes[0].Distance({0, 0, 0.5f}), 0.0f);
    EXPECT_GT(frustum.planes[1].Distance({0, 0, 1.5f}), 0.0f);

    const cJBVector3 small{0.1f, 0.1f, 0.1f};
    uint8_t mask = 0;
    EXPECT_EQ(frustum.CullCentredBox(mask, small, {0, 0, 0.5f}), -1);
    EXPECT_EQ(mask, 63);

    mask = 0;
    EXPECT_EQ(frustum.CullCentredBox(mask, small, {3, 0, 0.5f}), 1);
    EXPECT_EQ(mask, 0);

    // Straddling the right plane: the others are noted as wholly inside.
    mask = 0;
    EXPECT_EQ(frustum.CullCentredBox(mask, small, {1, 0, 0.5f}), 0);
    EXPECT_EQ(mask, 63 & ~(1 << 3));

    // A full mask tests nothing.
    mask = 63;
    EXPECT_EQ(frustum.CullCentredBox(mask, small, {100, 100, 100}), -1);

    // The box form moves the centre through m.
    cJBMatrix4x3 m;
    m.translation = {0, 0, 0.5f};
    m.flags = kJBXformTranslation;
    mask = 0;
    EXPECT_EQ(frustum.CullBox(mask, cJBBox3{{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}}, m), -1);
    cJBFrustum object(frustum);
    EXPECT_EQ(static_cast<cJBFrustumRecord*>(object.GetRecord())->planes[3].nx, frustum.planes[3].nx);
}

TEST(GeometryFrustum, ClassifyBoxPlane) {
    const cJBPlane plane{1, 0, 0, -2};  // x = 2, outside towards +x
    const cJBVector3 h{1, 1, 1};
    struct Case {
        float cx;
        int expected;
    };
    // Through the centre, touching from either side, and clear of it.
    const Case cases[] = {{2, 0}, {3, 0}, {1, 0}, {3.5f, 1}, {0.5f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        EXPECT_EQ(ClassifyBoxPlane(plane, h, {c.cx, 0, 0}), c.expected);
        cJBMatrix4x3 placed;
        placed.translation = {c.cx, 0, 0};
        placed.flags = kJBXformTranslation;
        EXPECT_EQ(ClassifyPlacedBoxPlane(plane, h, placed), c.expected);
    }
    // Turned by 45 degrees the box reaches sqrt(2) along x.
    cJBMatrix4x3 turned;
    turned.SetRotation(AboutZ(kJBPi / 4));
    turned.translation = {3.3f, 0, 0};
    turned.flags |= kJBXformTranslation;
    EXPECT_EQ(ClassifyPlacedBoxPlane(plane, h, turned), 0);
    turned.translation = {3.5f, 0, 0};
    EXPECT_EQ(ClassifyPlacedBoxPlane(plane, h, turned), 1);
}

}  // namespace
