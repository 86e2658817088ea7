#pragma once
// The test kernels behind the shape-pair queries. Linear kernels work in the
// volume's own frame (its centre at the origin); a segment is the line with
// origin start and direction end - start. Interval kernels return the entry
// and exit parameters tmin <= tmax of the part of the infinite line inside
// the solid.

#include <cstdint>

#include "framework/geometry/h/JBShape.h"

struct cJBPlane;

// Lines, rays and segments against spheres, boxes and cones.
bool SolveLineSphere(float& t0, float& t1, float radius, const cJBLineRecord& line);
bool SolveSegmentSphere(float& t0, float& t1, float radius, const cJBSegmentRecord& segment);
float DistanceSquaredPointLine(const cJBVector3& p, const cJBLineRecord& line);
float DistanceSquaredPointRay(const cJBVector3& p, const cJBLineRecord& ray);
float DistanceSquaredPointSegment(const cJBVector3& p, const cJBSegmentRecord& segment);
// The slab method over the box [-h, h]. A direction with every component
// within the parallel threshold never hits, even from inside.
bool ClipLineBox(float& tmin, float& tmax, const cJBVector3& halfExtents, const cJBLineRecord& line);
bool ClipSegmentBox(float& tmin, float& tmax, const cJBVector3& halfExtents, const cJBSegmentRecord& segment);
// The solid cone with apex (0, 0, +halfHeight) and base disc at -halfHeight;
// true only for a part of positive length (tmin < tmax).
bool ClipLineCone(float& tmin, float& tmax, const cJBConeRecord& cone, const cJBLineRecord& line);
bool ClipSegmentCone(float& tmin, float& tmax, const cJBConeRecord& cone, const cJBSegmentRecord& segment);
// 2 when the line crosses the box (both parameters written), else 0. The line
// is in the box's parent frame.
int LineBoxCrossings(float& tmin, float& tmax, const cJBBoxRecord& box, const cJBLineRecord& line);

// Lines against triangles: Moeller-Trumbore accepting both windings, with
// edges and corners inside. e1 = v1 - v0, e2 = v2 - v0, s = origin - v0.
bool IntersectLineTriangle(float& t, const cJBVector3& e1, const cJBVector3& e2, const cJBVector3& s,
                           const cJBVector3& d);
bool HitsTriangleLine(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2, const cJBLineRecord& line);
bool HitsTriangleRay(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2, const cJBLineRecord& ray);
bool HitsTriangleSegment(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2,
                         const cJBSegmentRecord& segment);

// Lines against a mesh in the mesh's frame: through its box tree, which must
// be built. An empty tree never hits.
bool MeshHitsLine(const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line);
bool MeshHitsRay(const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray);
bool MeshHitsSegment(const cJBTriangleMeshRecord& mesh, const cJBSegmentRecord& segment);
// The smallest accepted parameter: any for a line, t >= 0 for a ray,
// 0 <= t <= 1 for a segment.
bool MeshFirstHitLine(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line);
bool MeshFirstHitRay(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray);
bool MeshFirstHitSegment(float& t, const cJBTriangleMeshRecord& mesh, const cJBSegmentRecord& segment);
// The same answers by testing every triangle, without the tree.
bool MeshFirstHitRayBruteForce(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray);

// Volumes against volumes, each at a complete placement. Sphere radii scale
// by their placement's uniform scale, box half extents by its per-axis scale.
bool OverlapSpheres(float radiusA, const cJBMatrix4x3& placementA, float radiusB, const cJBMatrix4x3& placementB);
// Squared distance from p to the box [-h, h].
float DistanceSquaredPointBox(const cJBVector3& halfExtents, const cJBVector3& p);
bool OverlapSphereBox(const cJBVector3& halfExtents, const cJBMatrix4x3& boxPlacement, float radius,
                      const cJBMatrix4x3& spherePlacement);
bool OverlapPlacedBoxes(const cJBVector3& halfA, const cJBMatrix4x3& placementA, const cJBVector3& halfB,
                        const cJBMatrix4x3& placementB);
// Fifteen separating axes. r is the rotation from A's frame into B's and t the
// offset of A's centre in B's frame.
bool OverlapBoxesSAT(const cJBVector3& halfA, const cJBVector3& halfB, const cJBMatrix3& r, const cJBVector3& t);
// The triangle against the box [-h, h], vertices in the box's frame.
bool OverlapTriangleBox(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2,
                        const cJBVector3& halfExtents);
bool OverlapMeshBox(const cJBTriangleMeshRecord& mesh, const cJBMatrix4x3& meshPlacement,
                    const cJBVector3& halfExtents, const cJBMatrix4x3& boxPlacement);
// Triangles given as three corners each.
bool OverlapTriangles(const cJBVector3* u, const cJBVector3* v);
bool OverlapMeshes(const cJBTriangleMeshRecord& meshA, const cJBMatrix4x3& placementA,
                   const cJBTriangleMeshRecord& meshB, const cJBMatrix4x3& placementB);

// A box against a plane: +1 wholly on the positive side (outside), -1 wholly
// on the negative side (inside), 0 straddling or touching.
int ClassifyBoxPlane(const cJBPlane& plane, const cJBVector3& halfExtents, const cJBVector3& centre);
int ClassifyPlacedBoxPlane(const cJBPlane& plane, const cJBVector3& halfExtents, const cJBMatrix4x3& placement);
