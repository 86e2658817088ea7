// The triangle mesh: its box tree, lines against it, and its overlaps with
// boxes and other meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBShapes.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBQuaternion.h"

namespace {

struct Tri {
    cJBVector3 a, b, c;
};

void Fill(cJBTriangleMeshRecord& mesh, const std::vector<Tri>& tris) {
    mesh.SetSize(static_cast<uint32_t>(3 * tris.size()), static_cast<uint32_t>(tris.size()));
    for (size_t i = 0; i < tris.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(3 * i);
        mesh.SetVertex(v, tris[i].a);
        mesh.SetVertex(v + 1, tris[i].b);
        mesh.SetVertex(v + 2, tris[i].c);
        mesh.SetTriangle(static_cast<uint16_t>(i), v, v + 1, v + 2);
    }
    ASSERT_TRUE(mesh.BuildTree());
}

// A small triangle in the plane x = x0 around (x0, y, z).
Tri Wall(float x0, float y = 0, float z = 0, float size = 1) {
    return {{x0, y - size, z - size}, {x0, y + size, z - size}, {x0, y, z + size}};
}

std::vector<Tri> RandomSoup(std::mt19937& rng, int count, float spread, float size) {
    std::uniform_real_distribution<float> pos(-spread, spread);
    std::uniform_real_distribution<float> off(-size, size);
    std::vector<Tri> tris;
    for (int i = 0; i < count; ++i) {
        cJBVector3 c{pos(rng), pos(rng), pos(rng)};
        tris.push_back({c + cJBVector3{off(rng), off(rng), off(rng)}, c + cJBVector3{off(rng), off(rng), off(rng)},
                        c + cJBVector3{off(rng), off(rng), off(rng)}});
    }
    return tris;
}

cJBMatrix4x3 Translate(const cJBVector3& t) {
    cJBMatrix4x3 m;
    m.translation = t;
    m.flags = kJBXformTranslation;
    return m;
}

// Checks the tree's invariants: n - 1 nodes, children numbered after their
// parent, every triangle a leaf exactly once, and every box holding its
// children.
void ExpectWellFormed(const cJBTriangleMeshRecord& mesh) {
    const uint32_t n = mesh.GetTriangleCount();
    ASSERT_EQ(mesh.tree.nodes.size(), n == 1 ? 1u : n - 1);
    std::vector<int> seen(n, 0);
    for (size_t i = 0; i < mesh.tree.nodes.size(); ++i) {
        const cJBMeshNode& node = mesh.tree.nodes[i];
        for (uint32_t w : {node.childA, node.childB}) {
            cJBVector3 lo, hi;
            if (IsMeshLeafWord(w)) {
                ASSERT_LT(w >> 1, n);
                ++seen[w >> 1];
                cJBVector3 v[3];
                mesh.GetTriangle(w >> 1, v[0], v[1], v[2]);
                for (const cJBVector3& p : v)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_LE(std::fabs(p[k] - node.centre[k]), node.halfExtents[k] * 1.0001f + 1e-5f);
            } else {
                ASSERT_GT(w >> 1, i);
                ASSERT_LT(w >> 1, mesh.tree.nodes.size());
            }
        }
    }
    if (n > 1) {
        for (uint32_t t = 0; t < n; ++t)
            EXPECT_EQ(seen[t], 1) << "triangle " << t;
    }
}

TEST(GeometryMeshTree, Shape) {
    cJBTriangleMeshRecord empty;
    EXPECT_TRUE(empty.BuildTree());
    EXPECT_TRUE(empty.tree.nodes.empty());

    cJBTriangleMeshRecord one;
    Fill(one, {Wall(0)});
    ASSERT_EQ(one.tree.nodes.size(), 1u);
    EXPECT_EQ(one.tree.nodes[0].childA, 1u);
    EXPECT_EQ(one.tree.nodes[0].childB, 1u);
    EXPECT_EQ(one.tree.nodes[0].halfExtents.y, 1.0f);

    cJBTriangleMeshRecord two;
    Fill(two, {Wall(0), Wall(5)});
    ASSERT_EQ(two.tree.nodes.size(), 1u);
    const uint32_t a = two.tree.nodes[0].childA;
    const uint32_t b = two.tree.nodes[0].childB;
    EXPECT_TRUE((a == 1 && b == 3) || (a == 3 && b == 1));
    EXPECT_EQ(two.tree.nodes[0].centre.x, 2.5f);
    EXPECT_EQ(two.tree.nodes[0].halfExtents.x, 2.5f);

    // Centres that coincide on every axis are split in halves by count.
    cJBTriangleMeshRecord stacked;
    Fill(stacked, std::vector<Tri>(8, Wall(1)));
    ExpectWellFormed(stacked);
    EXPECT_FALSE(IsMeshLeafWord(stacked.tree.nodes[0].childA));
    EXPECT_FALSE(IsMeshLeafWord(stacked.tree.nodes[0].childB));

    std::mt19937 rng(7);
    for (int count : {3, 17, 500}) {
        SCOPED_TRACE(count);
        cJBTriangleMeshRecord soup;
        Fill(soup, RandomSoup(rng, count, 20, 1));
        ExpectWellFormed(soup);
    }
}

TEST(GeometryMeshTree, StaysShallowOnSkewedInput) {
    // Centres at powers of two: splitting at the box centre peels one
    // triangle at a time, so depth is bounded by the balanced fallback.
    std::vector<Tri> tris;
    for (int i = 0; i < 120; ++i)
        tris.push_back(Wall(std::ldexp(1.0f, i), 0, 0, 0.25f));
    cJBTriangleMeshRecord mesh;
    Fill(mesh, tris);
    ExpectWellFormed(mesh);
    std::vector<int> depth(mesh.tree.nodes.size(), 0);
    int deepest = 0;
    for (size_t i = 0; i < mesh.tree.nodes.size(); ++i) {
        for (uint32_t w : {mesh.tree.nodes[i].childA, mesh.tree.nodes[i].childB}) {
            if (!IsMeshLeafWord(w)) {
                depth[w >> 1] = depth[i] + 1;
                deepest = std::max(deepest, depth[w >> 1]);
            }
        }
    }
    EXPECT_LE(deepest, 64);
}

TEST(GeometryMeshTree, RefitFollowsMovedVertices) {
    std::mt19937 rng(3);
    cJBTriangleMeshRecord mesh;
    Fill(mesh, RandomSoup(rng, 40, 10, 1));
    const auto before = mesh.tree.nodes;
    const cJBVector3 offset{3, -2, 0.5f};
    for (cJBVector3& v : mesh.vertices)
        v += offset;
    mesh.RefitTree();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(mesh.tree.nodes[i].childA, before[i].childA);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(mesh.tree.nodes[i].centre[k], before[i].centre[k] + offset[k], 1e-4f);
            EXPECT_NEAR(mesh.tree.nodes[i].halfExtents[k], before[i].halfExtents[k], 1e-4f);
        }
    }
}

TEST(GeometryMeshTree, RejectsIndicesOutsideTheArrays) {
    cJBTriangleMeshRecord mesh;
    mesh.SetSize(3, 1);
    EXPECT_FALSE(mesh.SetVertex(3, {}));
    EXPECT_FALSE(mesh.SetTriangle(0, 0, 1, 3));
    EXPECT_FALSE(mesh.SetTriangle(1, 0, 1, 2));
    EXPECT_TRUE(mesh.SetTriangle(0, 0, 1, 2));
    EXPECT_TRUE(mesh.BuildTree());
    // Shrinking the vertices leaves a triangle without its corners: the tree
    // is dropped and the build refuses, so no query reads past the array.
    mesh.SetSize(2, 1);
    EXPECT_TRUE(mesh.tree.nodes.empty());
    EXPECT_FALSE(mesh.BuildTree());
    EXPECT_FALSE(MeshHitsLine(mesh, {{-5, 0, 0}, {1, 0, 0}}));
    cJBBox3 box;
    cJBTriangleMesh object;
    object.GetBoundingBox(box);
    EXPECT_EQ(box.max.x, 0.0f);
}

TEST(GeometryMeshLinear, Cases) {
    cJBTriangleMeshRecord mesh;
    // Two walls at x = 2 and x = 5, and two triangles sharing the edge
    // y = 0 in the plane x = 8.
    Fill(mesh, {Wall(5), Wall(2),
                {{8, -1, -1}, {8, 0, -1}, {8, 0, 1}},
                {{8, 0, -1}, {8, 1, -1}, {8, 0, 1}}});
    float t = 0;
    const cJBLineRecord along{{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(MeshFirstHitRay(t, mesh, along));
    EXPECT_NEAR(t, 2, 1e-6f);
    EXPECT_TRUE(MeshHitsRay(mesh, along));

    // The line's first hit may lie behind its origin.
    ASSERT_TRUE(MeshFirstHitLine(t, mesh, {{6, 0, 0}, {1, 0, 0}}));
    EXPECT_NEAR(t, -4, 1e-6f);
    ASSERT_TRUE(MeshFirstHitRay(t, mesh, {{6, 0, 0}, {1, 0, 0}}));
    EXPECT_NEAR(t, 2, 1e-6f);

    // Starting inside the root box and pointing away from every triangle.
    const cJBLineRecord away{{3, 0, 0}, {0, 1, 0}};
    EXPECT_FALSE(MeshHitsRay(mesh, away));
    EXPECT_FALSE(MeshFirstHitRay(t, mesh, away));

    // Through the shared edge: edges are inside.
    const cJBLineRecord edge{{10, 0, 0}, {-1, 0, 0}};
    ASSERT_TRUE(MeshFirstHitSegment(t, mesh, {{10, 0, 0.5f}, {7, 0, 0.5f}}));
    EXPECT_NEAR(t, 2.0f / 3.0f, 1e-6f);
    ASSERT_TRUE(MeshFirstHitRay(t, mesh, edge));
    EXPECT_NEAR(t, 2, 1e-6f);

    // In a triangle's plane: parallel, never a hit.
    EXPECT_FALSE(MeshHitsLine(mesh, {{5, -3, 0}, {0, 1, 0}}));

    // A segment ending exactly on the wall hits; one ending just short not.
    EXPECT_TRUE(MeshHitsSegment(mesh, {{0, 0, 0}, {2, 0, 0}}));
    ASSERT_TRUE(MeshFirstHitSegment(t, mesh, {{0, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(t, 1.0f);
    EXPECT_FALSE(MeshHitsSegment(mesh, {{0, 0, 0}, {1.999f, 0, 0}}));
    EXPECT_FALSE(MeshFirstHitSegment(t, mesh, {{0, 0, 0}, {1.999f, 0, 0}}));

    // Through the shape slots, with a placement that scales the mesh by 2:
    // the ray is moved into the mesh's frame, so t stays in its own units.
    cJBTriangleMesh shape;
    shape.Record() = mesh;
    cJBRay3 ray({0, 0, 0}, {1, 0, 0});
    cJBMatrix4x3 scale;
    scale.SetRotationScaled(cJBQuaternion{}, 2);
    ASSERT_TRUE(ray.FirstHitMeshAt(t, mesh, scale));
    EXPECT_NEAR(t, 4, 1e-5f);
    ASSERT_TRUE(shape.MovedFirstHitRay(t, scale, ray.Record()));
    EXPECT_NEAR(t, 4, 1e-5f);
    ASSERT_TRUE(ray.FirstHitVolume(t, &shape));
    EXPECT_NEAR(t, 2, 1e-6f);
    EXPECT_TRUE(shape.HitsLinear(&ray));
    EXPECT_FALSE(ray.HitsMeshAt(mesh, Translate({0, 10, 0})));
}

TEST(GeometryMeshLinear, TreeAgreesWithEveryTriangle) {
    // Whatever order the tree visits its boxes, the first hit is the
    // smallest crossing over all triangles.
    std::mt19937 rng(11);
    cJBTriangleMeshRecord mesh;
    Fill(mesh, RandomSoup(rng, 300, 10, 1.5f));
    std::uniform_real_distribution<float> u(-1, 1);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // From outside towards a point in the soup, so that many rays hit.
        cJBVector3 from{u(rng) * 15, u(rng) * 15, u(rng) * 15};
        cJBVector3 to{u(rng) * 8, u(rng) * 8, u(rng) * 8};
        cJBLineRecord ray{from, to - from};
        float tTree = -1, tBrute = -1;
        bool tree = MeshFirstHitRay(tTree, mesh, ray);
        bool brute = MeshFirstHitRayBruteForce(tBrute, mesh, ray);
        ASSERT_EQ(tree, brute) << i;
        EXPECT_EQ(MeshHitsRay(mesh, ray), brute) << i;
        if (tree) {
            EXPECT_EQ(tTree, tBrute) << i;
            ++hits;
        }
    }
    EXPECT_GT(hits, 100);
}

TEST(GeometryMeshOverlap, AgainstBoxes) {
    const cJBVector3 h{1, 1, 1};
    const cJBMatrix4x3 identity;
    // A single triangle through the middle of the box, no vertex inside.
    EXPECT_TRUE(OverlapTriangleBox({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, h));
    // In the face plane z = 1 and inside the face.
    EXPECT_TRUE(OverlapTriangleBox({-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.5f, 1}, h));
    EXPECT_FALSE(OverlapTriangleBox({-0.5f, -0.5f, 1.01f}, {0.5f, -0.5f, 1.01f}, {0, 0.5f, 1.01f}, h));
    // Cutting past a corner: only the triangle's plane separates.
    EXPECT_FALSE(OverlapTriangleBox({3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}, h));
    EXPECT_TRUE(OverlapTriangleBox({2.9f, 0, 0}, {0, 2.9f, 0}, {0, 0, 2.9f}, h));

    // Triangles all around the box, none touching it, with the root box
    // overlapping it.
    cJBTriangleMeshRecord ring;
    Fill(ring, {Wall(3), Wall(-3), {{-3, 3, -1}, {3, 3, -1}, {0, 3, 1}}, {{-3, -3, -1}, {3, -3, -1}, {0, -3, 1}}});
    EXPECT_FALSE(OverlapMeshBox(ring, identity, h, identity));
    EXPECT_TRUE(OverlapMeshBox(ring, identity, h, Translate({2.5f, 0, 0})));

    // Through the shape slots: the mesh placed by M, and a box meeting the
    // mesh from its side of the dispatch.
    cJBTriangleMesh mesh;
    mesh.Record() = ring;
    cJBBox box(cJBBoxRecord{h, {}});
    EXPECT_FALSE(mesh.MovedOverlapsVolume(identity, &box));
    EXPECT_TRUE(mesh.MovedOverlapsVolume(Translate({-2.5f, 0, 0}), &box));
    EXPECT_TRUE(box.OverlapsVolumeAt(&mesh, Translate({-2.5f, 0, 0})));
    EXPECT_TRUE(box.MovedOverlapsMeshAt(Translate({2.5f, 0, 0}), ring, identity));
    // Turned 45 degrees the box reaches sqrt(2) along x and meets the wall
    // at x = 3.
    cJBQuaternion quarter;
    QuaternionFromEuler(quarter, cJBVector3{0, 0, kJBPi / 4});
    EXPECT_FALSE(mesh.MovedOverlapsOrientedBox(identity, {{1, 1, 1}, {{1.8f, 0, 0}, {}}}));
    EXPECT_TRUE(mesh.MovedOverlapsOrientedBox(identity, {{1, 1, 1}, {{1.8f, 0, 0}, quarter}}));
}

TEST(GeometryMeshOverlap, Triangles) {
    struct Case {
        const char* what;
        Tri u;
        Tri v;
        bool expected;
    };
    const Case cases[] = {
        {"crossing", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {1, -1, 0.5f}}, true},
        {"apart", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{3, 3, -1}, {3, 3, 1}, {4, 2, 0}}, false},
        {"other side of the plane", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 0, 1}, {2, 0, 1}, {0, 2, 2}}, false},
        {"coplanar, one inside", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}}, true},
        {"coplanar, sharing a vertex", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, true},
        {"coplanar, apart", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}}, false},
        {"touching at a vertex", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, {1, 1, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cJBVector3 u[3] = {c.u.a, c.u.b, c.u.c};
        const cJBVector3 v[3] = {c.v.a, c.v.b, c.v.c};
        EXPECT_EQ(OverlapTriangles(u, v), c.expected);
        EXPECT_EQ(OverlapTriangles(v, u), c.expected);
    }
}

TEST(GeometryMeshOverlap, Meshes) {
    // Two closed boxes of triangles (12 each): placed so that their boxes
    // overlap but no triangles meet, then so that they do.
    auto cube = [](float s) {
        std::vector<Tri> t;
        const cJBVector3 c[8] = {{-s, -s, -s}, {s, -s, -s}, {-s, s, -s}, {s, s, -s},
                                 {-s, -s, s},  {s, -s, s},  {-s, s, s},  {s, s, s}};
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            t.push_back({c[f[0]], c[f[1]], c[f[2]]});
            t.push_back({c[f[0]], c[f[2]], c[f[3]]});
        }
        return t;
    };
    cJBTriangleMeshRecord a;
    cJBTriangleMeshRecord b;
    Fill(a, cube(1));
    Fill(b, cube(1));
    const cJBMatrix4x3 identity;
    EXPECT_TRUE(OverlapMeshes(a, identity, a, identity));
    EXPECT_TRUE(OverlapMeshes(a, identity, b, Translate({1.5f, 0.5f, 0.2f})));
    EXPECT_FALSE(OverlapMeshes(a, identity, b, Translate({2.1f, 0, 0})));
    // b turned 45 degrees about every axis so a corner points at a: the
    // bounding boxes overlap first, the faces later.
    cJBMatrix4x3 corner;
    {
        cJBQuaternion q;
        corner.SetRotation(QuaternionFromEuler(q, cJBVector3{kJBPi / 4, 0.6154797f, 0}));
    }
    corner.flags |= kJBXformTranslation;
    corner.translation = {0, 0, 2.9f};
    EXPECT_FALSE(OverlapMeshes(a, identity, b, corner));
    corner.translation = {0, 0, 2.6f};
    EXPECT_TRUE(OverlapMeshes(a, identity, b, corner));

    // Agreement with every triangle pair on random soups.
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        std::vector<Tri> ta = RandomSoup(rng, 30, 4, 1);
        std::vector<Tri> tb = RandomSoup(rng, 30, 4, 1);
        cJBTriangleMeshRecord ma, mb;
        Fill(ma, ta);
        Fill(mb, tb);
        const cJBMatrix4x3 at = Translate({4, 0, 0});
        bool brute = false;
        for (const Tri& x : ta) {
            const cJBVector3 u[3] = {x.a + cJBVector3{4, 0, 0}, x.b + cJBVector3{4, 0, 0}, x.c + cJBVector3{4, 0, 0}};
            for (const Tri& y : tb) {
                const cJBVector3 v[3] = {y.a, y.b, y.c};
                brute = brute || OverlapTriangles(u, v);
            }
        }
        EXPECT_EQ(OverlapMeshes(ma, at, mb, identity), brute) << round;
    }

    cJBTriangleMesh sa, sb;
    sa.Record() = a;
    sb.Record() = b;
    EXPECT_TRUE(sa.MovedOverlapsVolume(identity, &sb));
    EXPECT_FALSE(sa.MovedOverlapsVolume(Translate({0, 0, 3}), &sb));
    EXPECT_TRUE(sa.OverlapsVolumeAt(&sb, Translate({0, 1.5f, 0})));
}

}  // namespace
