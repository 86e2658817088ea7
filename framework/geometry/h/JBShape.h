#pragma once
// Shape records and the shape interfaces of the geometry library.
//
// Shapes answer pairwise questions through a double dispatch: a generic slot
// on one shape calls the typed slot of the partner that names the caller's
// kind, passing its own record (and placement where the query has one); the
// typed slot runs the test. Touching shapes intersect; pairs without a test
// answer false.
//
// A placement is a complete cJBMatrix4x3 of a shape. "Moved" queries apply a
// matrix M to this shape on top of its own placement.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/maths/h/JBTransform.h"
#include "framework/maths/h/JBVector.h"

struct cJBBox3;
struct cJBTriangleMeshRecord;

constexpr uint32_t kJBIID_cIJBShape = 0x1CE54FD0;
constexpr uint32_t kJBIID_cIJBLinearShape = 0xFCE591CB;
constexpr uint32_t kJBIID_cIJBVolumeShape = 0x5CE57549;
constexpr uint32_t kJBIID_cIJBConvexShape = 0xBD166DD5;

constexpr uint32_t kJBCLSID_cJBLine3 = 0x3CE57CC0;
constexpr uint32_t kJBCLSID_cJBRay3 = 0x7CE57EFF;
constexpr uint32_t kJBCLSID_cJBSegment3 = 0x3CE57F31;
constexpr uint32_t kJBCLSID_cJBBox = 0x3CE553FA;
constexpr uint32_t kJBCLSID_cJBOrientedBox = 0x7CE6D2E1;
constexpr uint32_t kJBCLSID_cJBSphere = 0x7CE57A3C;
constexpr uint32_t kJBCLSID_cJBCone = 0xBD18B3F9;
constexpr uint32_t kJBCLSID_cJBOrientedCone = 0x7D18B3EB;
constexpr uint32_t kJBCLSID_cJBTriangleMesh = 0xFCFE5320;
constexpr uint32_t kJBCLSID_cJBFrustum = 0x0A6E6298;

// Below this magnitude a direction component or determinant counts as zero:
// the single-precision epsilon divided by 1000.
constexpr float kJBGeometryParallelEpsilon = 1.1920929e-10f;
// Added to every absolute rotation entry of the separating-axis tests so that
// nearly parallel edges do not make the cross-product axes vanish.
constexpr float kJBGeometryAxisEpsilon = 1.1920929e-7f;

// Line and ray: origin + t*direction. The direction is never normalised, so
// parameters are in units of its length.
struct cJBLineRecord {
    cJBVector3 origin;
    cJBVector3 direction;
};

// start + t*(end - start), t from 0 to 1.
struct cJBSegmentRecord {
    cJBVector3 start;
    cJBVector3 end;
};

struct cJBSphereRecord {
    float radius = 0.0f;
    cJBVector3 centre;
};

// Axis-aligned in its frame; not the min/max record cJBBox3.
struct cJBBoxRecord {
    cJBVector3 halfExtents;
    cJBVector3 centre;
};

struct cJBOrientedBoxRecord {
    cJBVector3 halfExtents;
    cJBRigidTransform transform;
};

// Axis along local Z, apex at +halfHeight, base circle of the radius at
// -halfHeight.
struct cJBConeRecord {
    float radius = 0.0f;
    float halfHeight = 0.0f;
    cJBVector3 position;
};

// The transform is {position, rotation}.
struct cJBOrientedConeRecord {
    float radius = 0.0f;
    float halfHeight = 0.0f;
    cJBRigidTransform transform;
};

// The line test in units in the last place: true when p lies on the
// infinite line (the origin included).
bool LineContainsPoint(const cJBLineRecord& line, const cJBVector3& p);
bool Line2ContainsPoint(const cJBVector2& origin, const cJBVector2& direction, const cJBVector2& point);

class cIJBLinearShape;
class cIJBVolumeShape;

class cIJBShape : public cIJBUnknown {
public:
    // A new object of the same class with a copy of the record, answered
    // through its own QueryInterface with iid.
    virtual bool Clone(uint32_t iid, void** out) = 0;
    virtual uint32_t GetClassID() = 0;

protected:
    ~cIJBShape() = default;
};

// Line, ray and segment.
class cIJBLinearShape : public cIJBShape {
public:
    // Maps the record out of frame from and into frame to.
    virtual void ChangeFrame(const cJBMatrix4x3& from, const cJBMatrix4x3& to) = 0;
    virtual void Transform(const cJBMatrix4x3& m) = 0;
    virtual void InverseTransform(const cJBMatrix4x3& m) = 0;

    virtual bool HitsOrientedCone(const cJBOrientedConeRecord& cone) = 0;
    virtual bool HitsCone(const cJBConeRecord& cone) = 0;
    virtual bool HitsSphere(const cJBSphereRecord& sphere) = 0;
    virtual bool HitsOrientedBox(const cJBOrientedBoxRecord& box) = 0;
    virtual bool HitsBox(const cJBBoxRecord& box) = 0;
    virtual bool HitsVolume(cIJBVolumeShape* volume) = 0;
    // The partner's shape parameters at a complete placement; its own
    // centre or transform in the record is not read.
    virtual bool HitsMeshAt(const cJBTriangleMeshRecord& mesh, const cJBMatrix4x3& placement) = 0;
    virtual bool HitsConeAt(const cJBConeRecord& cone, const cJBMatrix4x3& placement) = 0;
    virtual bool HitsSphereAt(const cJBSphereRecord& sphere, const cJBMatrix4x3& placement) = 0;
    virtual bool HitsBoxAt(const cJBBoxRecord& box, const cJBMatrix4x3& placement) = 0;
    virtual bool HitsVolumeAt(cIJBVolumeShape* volume, const cJBMatrix4x3& m) = 0;

    // First entry parameter along this shape; t is written only on true.
    virtual bool FirstHitOrientedCone(float& t, const cJBOrientedConeRecord& cone) = 0;
    virtual bool FirstHitCone(float& t, const cJBConeRecord& cone) = 0;
    virtual bool FirstHitSphere(float& t, const cJBSphereRecord& sphere) = 0;
    virtual bool FirstHitOrientedBox(float& t, const cJBOrientedBoxRecord& box) = 0;
    virtual bool FirstHitBox(float& t, const cJBBoxRecord& box) = 0;
    virtual bool FirstHitVolume(float& t, cIJBVolumeShape* volume) = 0;
    virtual bool FirstHitMeshAt(float& t, const cJBTriangleMeshRecord& mesh, const cJBMatrix4x3& placement) = 0;
    virtual bool FirstHitConeAt(float& t, const cJBConeRecord& cone, const cJBMatrix4x3& placement) = 0;
    virtual bool FirstHitSphereAt(float& t, const cJBSphereRecord& sphere, const cJBMatrix4x3& placement) = 0;
    virtual bool FirstHitBoxAt(float& t, const cJBBoxRecord& box, const cJBMatrix4x3& placement) = 0;
    virtual bool FirstHitVolumeAt(float& t, cIJBVolumeShape* volume, const cJBMatrix4x3& m) = 0;

    // Line and ray: the direction; segment: end - start.
    virtual cJBVector3& GetDirection(cJBVector3& out) = 0;
    // Origin or start.
    virtual cJBVector3& GetOrigin(cJBVector3& out) = 0;
    virtual bool ContainsPoint(const cJBVector3& p) = 0;
    virtual cJBVector3& PointAt(cJBVector3& out, float t) = 0;
    virtual void* GetRecord() = 0;
    virtual const void* GetRecord() const = 0;

protected:
    ~cIJBLinearShape() = default;
};

// Mesh, cones, sphere and boxes.
class cIJBVolumeShape : public cIJBShape {
public:
    // This shape placed by m against the partner at its record's own
    // placement.
    virtual bool MovedOverlapsOrientedCone(const cJBMatrix4x3& m, const cJBOrientedConeRecord& cone) = 0;
    virtual bool MovedOverlapsCone(const cJBMatrix4x3& m, const cJBConeRecord& cone) = 0;
    virtual bool MovedOverlapsSphere(const cJBMatrix4x3& m, const cJBSphereRecord& sphere) = 0;
    virtual bool MovedOverlapsOrientedBox(const cJBMatrix4x3& m, const cJBOrientedBoxRecord& box) = 0;
    virtual bool MovedOverlapsBox(const cJBMatrix4x3& m, const cJBBoxRecord& box) = 0;
    // The partner's typed "At" slot of this shape's kind, with this record
    // and m as placement for a mesh, the own placement for every other kind.
    virtual bool MovedOverlapsVolume(const cJBMatrix4x3& m, cIJBVolumeShape* volume) = 0;
    // This shape at its own placement against the partner's parameters at
    // the placement.
    virtual bool OverlapsMeshAt(const cJBTriangleMeshRecord& mesh, const cJBMatrix4x3& placement) = 0;
    virtual bool OverlapsConeAt(const cJBConeRecord& cone, const cJBMatrix4x3& placement) = 0;
    virtual bool OverlapsSphereAt(const cJBSphereRecord& sphere, const cJBMatrix4x3& placement) = 0;
    virtual bool OverlapsBoxAt(const cJBBoxRecord& box, const cJBMatrix4x3& placement) = 0;
    // The partner moved by m2 against this shape at its own placement.
    virtual bool OverlapsVolumeAt(cIJBVolumeShape* volume, const cJBMatrix4x3& m2) = 0;
    virtual bool MovedOverlapsMeshAt(const cJBMatrix4x3& m, const cJBTriangleMeshRecord& mesh,
                                     const cJBMatrix4x3& placement) = 0;
    virtual bool MovedOverlapsConeAt(const cJBMatrix4x3& m, const cJBConeRecord& cone,
                                     const cJBMatrix4x3& placement) = 0;
    virtual bool MovedOverlapsSphereAt(const cJBMatrix4x3& m, const cJBSphereRecord& sphere,
                                       const cJBMatrix4x3& placement) = 0;
    virtual bool MovedOverlapsBoxAt(const cJBMatrix4x3& m, const cJBBoxRecord& box, const cJBMatrix4x3& placement) = 0;
    virtual bool MovedOverlapsVolumeAt(const cJBMatrix4x3& m, cIJBVolumeShape* volume, const cJBMatrix4x3& m2) = 0;

    virtual bool MovedHitsSegment(const cJBMatrix4x3& m, const cJBSegmentRecord& segment) = 0;
    virtual bool MovedHitsRay(const cJBMatrix4x3& m, const cJBLineRecord& ray) = 0;
    virtual bool MovedHitsLine(const cJBMatrix4x3& m, const cJBLineRecord& line) = 0;
    virtual bool MovedHitsLinear(const cJBMatrix4x3& m, cIJBLinearShape* linear) = 0;
    virtual bool HitsSegment(const cJBSegmentRecord& segment) = 0;
    virtual bool HitsRay(const cJBLineRecord& ray) = 0;
    virtual bool HitsLine(const cJBLineRecord& line) = 0;
    virtual bool HitsLinear(cIJBLinearShape* linear) = 0;
    virtual bool MovedFirstHitSegment(float& t, const cJBMatrix4x3& m, const cJBSegmentRecord& segment) = 0;
    virtual bool MovedFirstHitRay(float& t, const cJBMatrix4x3& m, const cJBLineRecord& ray) = 0;
    virtual bool MovedFirstHitLine(float& t, const cJBMatrix4x3& m, const cJBLineRecord& line) = 0;
    virtual bool MovedFirstHitLinear(float& t, const cJBMatrix4x3& m, cIJBLinearShape* linear) = 0;
    virtual bool FirstHitSegment(float& t, const cJBSegmentRecord& segment) = 0;
    virtual bool FirstHitRay(float& t, const cJBLineRecord& ray) = 0;
    virtual bool FirstHitLine(float& t, const cJBLineRecord& line) = 0;
    virtual bool FirstHitLinear(float& t, cIJBLinearShape* linear) = 0;

    // The shape's box under a placement applied on top of its own one, and
    // in its own frame.
    virtual cJBBox3& GetBoundingBox(cJBBox3& out, const cJBMatrix4x3& placement) = 0;
    virtual cJBBox3& GetBoundingBox(cJBBox3& out, const cJBRigidTransform& placement) = 0;
    virtual cJBBox3& GetBoundingBox(cJBBox3& out) = 0;

protected:
    ~cIJBVolumeShape() = default;
};

// Box, oriented box, sphere and both cones.
class cIJBConvexShape : public cIJBVolumeShape {
public:
    // The shape's farthest point along a world direction.
    virtual cJBVector3& GetSupportPoint(cJBVector3& out, const cJBMatrix4x3& placement, const cJBVector3& direction) = 0;
    virtual cJBVector3& GetSupportPoint(cJBVector3& out, const cJBRigidTransform& placement,
                                        const cJBVector3& direction) = 0;
    virtual cJBVector3& GetSupportPoint(cJBVector3& out, const cJBVector3& direction) = 0;

protected:
    ~cIJBConvexShape() = default;
};
