// The triangle mesh record, its box tree, and the line, ray and segment
// queries that walk the tree.

#include "framework/geometry/h/JBTriangleMesh.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/geometry/h/JBIntersection.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;
// Past this depth the build splits by count whatever the centres say, so a
// pathological triangle layout cannot make the tree (and the recursive walks
// over it) as deep as the triangle count. Real geometry stays far above it.
constexpr int kBalancedSplitDepth = 48;

struct cTriBox {
    cJBVector3 min;
    cJBVector3 max;
};

cTriBox TriangleBox(const cJBTriangleMeshRecord& mesh, uint32_t t) {
    cJBVector3 v0, v1, v2;
    mesh.GetTriangle(t, v0, v1, v2);
    cTriBox b{v0, v0};
    for (const cJBVector3* v : {&v1, &v2}) {
        for (int i = 0; i < 3; ++i) {
            if ((*v)[i] < b.min[i])
                b.min[i] = (*v)[i];
            if ((*v)[i] > b.max[i])
                b.max[i] = (*v)[i];
        }
    }
    return b;
}

void Union(cTriBox& into, const cJBVector3& min, const cJBVector3& max) {
    for (int i = 0; i < 3; ++i) {
        if (min[i] < into.min[i])
            into.min[i] = min[i];
        if (max[i] > into.max[i])
            into.max[i] = max[i];
    }
}

void StoreBox(cJBVector3& half, cJBVector3& centre, const cTriBox& b) {
    half = (b.max - b.min) * 0.5f;
    centre = b.min + half;
}

// Children refer to other build nodes by position, so the pool may grow
// while the tree is being built.
struct cBuildNode {
    cJBVector3 half;
    cJBVector3 centre;
    int32_t left = -1;
    int32_t right = -1;
    int32_t triangle = -1;
};

struct cWorkItem {
    cJBVector3 min;
    cJBVector3 max;
    int32_t leaf;
};

class cTreeBuilder {
public:
    std::vector<cBuildNode, JBAllocator<cBuildNode>> pool;
    std::vector<cWorkItem, JBAllocator<cWorkItem>> items;

    int32_t Build(size_t begin, size_t end, int depth) {
        size_t count = end - begin;
        cTriBox box{{kFloatMax, kFloatMax, kFloatMax}, {-kFloatMax, -kFloatMax, -kFloatMax}};
        for (size_t i = begin; i < end; ++i)
            Union(box, items[i].min, items[i].max);
        int32_t self = static_cast<int32_t>(pool.size());
        pool.emplace_back();
        StoreBox(pool[self].half, pool[self].centre, box);

        const cJBVector3 extent = box.max - box.min;
        int axis = extent.x > extent.y ? 0 : 1;
        if (extent.z >= (extent.x > extent.y ? extent.x : extent.y))
            axis = 2;
        const float split = pool[self].centre[axis];

        // Items whose leaf centre lies below the box centre go first.
        size_t lo = begin;
        size_t hi = end;
        for (;;) {
            while (lo < hi && pool[items[lo].leaf].centre[axis] < split)
                ++lo;
            while (lo < hi && !(pool[items[hi - 1].leaf].centre[axis] < split))
                --hi;
            if (lo >= hi)
                break;
            std::swap(items[lo], items[hi - 1]);
        }
        size_t k = lo - begin;
        if (k == 0 || k == count || depth >= kBalancedSplitDepth)
            k = count / 2;

        int32_t left = k == 1 ? items[begin].leaf : Build(begin, begin + k, depth + 1);
        int32_t right = count - k == 1 ? items[begin + k].leaf : Build(begin + k, end, depth + 1);
        pool[self].left = left;
        pool[self].right = right;
        return self;
    }

    // Pre-order numbering: a node, then its left subtree, then its right one.
    uint32_t Flatten(int32_t node, std::vector<cJBMeshNode, JBAllocator<cJBMeshNode>>& out, uint32_t& next) {
        uint32_t self = next++;
        out[self].halfExtents = pool[node].half;
        out[self].centre = pool[node].centre;
        out[self].childA = ChildWord(pool[node].left, out, next);
        out[self].childB = ChildWord(pool[node].right, out, next);
        return self;
    }

private:
    uint32_t ChildWord(int32_t child, std::vector<cJBMeshNode, JBAllocator<cJBMeshNode>>& out, uint32_t& next) {
        if (pool[child].triangle >= 0)
            return 2u * static_cast<uint32_t>(pool[child].triangle) + 1u;
        return 2u * Flatten(child, out, next);
    }
};

}  // namespace

void cJBTriangleMeshRecord::SetSize(uint32_t vertexCount, uint32_t triangleCount) {
    vertices.resize(vertexCount);
    indices.resize(3 * static_cast<size_t>(triangleCount), 0);
    tree.nodes.clear();
}

bool cJBTriangleMeshRecord::SetVertex(uint16_t index, const cJBVector3& position) {
    if (index >= vertices.size())
        return false;
    vertices[index] = position;
    return true;
}

bool cJBTriangleMeshRecord::SetTriangle(uint16_t index, uint16_t a, uint16_t b, uint16_t c) {
    size_t n = vertices.size();
    if (3 * static_cast<size_t>(index) + 2 >= indices.size() || a >= n || b >= n || c >= n)
        return false;
    indices[3 * static_cast<size_t>(index)] = a;
    indices[3 * static_cast<size_t>(index) + 1] = b;
    indices[3 * static_cast<size_t>(index) + 2] = c;
    return true;
}

bool cJBTriangleMeshRecord::BuildTree() {
    const uint32_t n = GetTriangleCount();
    if (n == 0)
        return true;
    for (uint16_t i : indices) {
        if (i >= vertices.size()) {
            tree.nodes.clear();
            return false;
        }
    }

    cTreeBuilder builder;
    builder.pool.reserve(2 * static_cast<size_t>(n));
    builder.items.reserve(n);
    for (uint32_t t = 0; t < n; ++t) {
        cTriBox b = TriangleBox(*this, t);
        cBuildNode leaf;
        StoreBox(leaf.half, leaf.centre, b);
        leaf.triangle = static_cast<int32_t>(t);
        builder.items.push_back({b.min, b.max, static_cast<int32_t>(builder.pool.size())});
        builder.pool.push_back(leaf);
    }

    if (n == 1) {
        tree.nodes.assign(1, cJBMeshNode{builder.pool[0].half, builder.pool[0].centre, 1u, 1u});
        return true;
    }
    int32_t root = builder.Build(0, n, 0);
    if (builder.pool.size() != 2 * static_cast<size_t>(n) - 1)
        return false;
    tree.nodes.assign(n - 1, cJBMeshNode{});
    uint32_t next = 0;
    builder.Flatten(root, tree.nodes, next);
    return true;
}

void cJBTriangleMeshRecord::RefitTree() {
    auto childBox = [&](uint32_t word) {
        if (IsMeshLeafWord(word))
            return TriangleBox(*this, word >> 1);
        const cJBMeshNode& c = tree.nodes[word >> 1];
        return cTriBox{c.centre - c.halfExtents, c.centre + c.halfExtents};
    };
    for (size_t i = tree.nodes.size(); i-- > 0;) {
        cJBMeshNode& node = tree.nodes[i];
        cTriBox box = childBox(node.childA);
        cTriBox b = childBox(node.childB);
        Union(box, b.min, b.max);
        StoreBox(node.halfExtents, node.centre, box);
    }
}

bool IntersectLineTriangle(float& t, const cJBVector3& e1, const cJBVector3& e2, const cJBVector3& s,
                           const cJBVector3& d) {
    cJBVector3 p = Cross3(d, e2);
    float det = Dot3(p, e1);
    if (std::fabs(det) <= kJBGeometryParallelEpsilon)
        return false;
    float u = Dot3(p, s);
    cJBVector3 q = Cross3(s, e1);
    float v = Dot3(q, d);
    if (det > 0.0f) {
        if (u < 0.0f || u > det || v < 0.0f || u + v > det)
            return false;
    } else {
        if (u > 0.0f || u < det || v > 0.0f || u + v < det)
            return false;
    }
    t = Dot3(e2, q) / det;
    return true;
}

namespace {

bool LineTriangle(float& t, const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2,
                  const cJBLineRecord& line) {
    return IntersectLineTriangle(t, v1 - v0, v2 - v0, line.origin - v0, line.direction);
}

enum class eKind { Line, Ray, Segment };

// The walks below see every linear kind as a line: a segment {a, b} becomes
// origin a, direction b - a, with its parameter range [0, 1].
bool TriangleHits(const cJBTriangleMeshRecord& mesh, uint32_t tri, const cJBLineRecord& line, eKind kind) {
    cJBVector3 v0, v1, v2;
    mesh.GetTriangle(tri, v0, v1, v2);
    float t = 0.0f;
    if (!LineTriangle(t, v0, v1, v2, line))
        return false;
    switch (kind) {
    case eKind::Line:
        return true;
    case eKind::Ray:
        return t >= 0.0f;
    case eKind::Segment:
        return t >= 0.0f && t <= 1.0f;
    }
    return false;
}

bool NodeBoxHits(const cJBMeshNode& node, const cJBLineRecord& line, eKind kind) {
    float tmin = 0.0f;
    float tmax = 0.0f;
    if (!ClipLineBox(tmin, tmax, node.halfExtents, cJBLineRecord{line.origin - node.centre, line.direction}))
        return false;
    switch (kind) {
    case eKind::Line:
        return true;
    case eKind::Ray:
        return tmax >= 0.0f;
    case eKind::Segment:
        return tmin <= 1.0f && tmax >= 0.0f;
    }
    return false;
}

bool HitsNode(const cJBTriangleMeshRecord& mesh, uint32_t index, const cJBLineRecord& line, eKind kind) {
    const cJBMeshNode& node = mesh.tree.nodes[index];
    if (!NodeBoxHits(node, line, kind))
        return false;
    const bool leafA = IsMeshLeafWord(node.childA);
    const bool leafB = IsMeshLeafWord(node.childB);
    if (leafA && TriangleHits(mesh, node.childA >> 1, line, kind))
        return true;
    if (leafB && TriangleHits(mesh, node.childB >> 1, line, kind))
        return true;
    if (!leafA && HitsNode(mesh, node.childA >> 1, line, kind))
        return true;
    return !leafB && HitsNode(mesh, node.childB >> 1, line, kind);
}

bool MeshHits(const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line, eKind kind) {
    return !mesh.tree.nodes.empty() && HitsNode(mesh, 0, line, kind);
}

bool FirstHitTriangle(float& t, const cJBTriangleMeshRecord& mesh, uint32_t tri, const cJBLineRecord& line) {
    cJBVector3 v0, v1, v2;
    mesh.GetTriangle(tri, v0, v1, v2);
    return LineTriangle(t, v0, v1, v2, line);
}

// Leaves first; then the node children whose boxes the line crosses within
// [lower, best], nearer entry first. best only decreases, so it ends as the
// smallest accepted parameter.
bool FirstHitMeshNode(float& best, float lower, uint32_t index, const cJBTriangleMeshRecord& mesh,
                      const cJBLineRecord& line) {
    const cJBMeshNode& node = mesh.tree.nodes[index];
    const uint32_t words[2] = {node.childA, node.childB};
    bool hit = false;
    for (uint32_t w : words) {
        float t = 0.0f;
        if (IsMeshLeafWord(w) && FirstHitTriangle(t, mesh, w >> 1, line) && t >= lower && t <= best) {
            best = t;
            hit = true;
        }
    }
    bool selected[2] = {false, false};
    float entry[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        if (IsMeshLeafWord(words[i]))
            continue;
        const cJBMeshNode& child = mesh.tree.nodes[words[i] >> 1];
        float te = 0.0f;
        float tx = 0.0f;
        if (LineBoxCrossings(te, tx, cJBBoxRecord{child.halfExtents, child.centre}, line) == 2 && te <= best &&
            tx >= lower) {
            selected[i] = true;
            entry[i] = te;
        }
    }
    if (selected[0] && selected[1]) {
        int first = entry[0] < entry[1] ? 0 : 1;
        hit |= FirstHitMeshNode(best, lower, words[first] >> 1, mesh, line);
        hit |= FirstHitMeshNode(best, lower, words[1 - first] >> 1, mesh, line);
    } else if (selected[0]) {
        hit |= FirstHitMeshNode(best, lower, words[0] >> 1, mesh, line);
    } else if (selected[1]) {
        hit |= FirstHitMeshNode(best, lower, words[1] >> 1, mesh, line);
    }
    return hit;
}

bool MeshFirstHit(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line, eKind kind) {
    if (mesh.tree.nodes.empty() || !NodeBoxHits(mesh.tree.nodes[0], line, kind))
        return false;
    float best = kFloatMax;
    float lower = kind == eKind::Line ? -kFloatMax : 0.0f;
    if (kind == eKind::Segment)
        best = 1.0f;
    if (!FirstHitMeshNode(best, lower, 0, mesh, line))
        return false;
    t = best;
    return true;
}

}  // namespace

bool HitsTriangleLine(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2, const cJBLineRecord& line) {
    float t = 0.0f;
    return LineTriangle(t, v0, v1, v2, line);
}

bool HitsTriangleRay(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2, const cJBLineRecord& ray) {
    float t = 0.0f;
    return LineTriangle(t, v0, v1, v2, ray) && t >= 0.0f;
}

bool HitsTriangleSegment(const cJBVector3& v0, const cJBVector3& v1, const cJBVector3& v2,
                         const cJBSegmentRecord& segment) {
    float t = 0.0f;
    return LineTriangle(t, v0, v1, v2, cJBLineRecord{segment.start, segment.end - segment.start}) && t >= 0.0f &&
           t <= 1.0f;
}

bool MeshHitsLine(const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line) {
    return MeshHits(mesh, line, eKind::Line);
}

bool MeshHitsRay(const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray) {
    return MeshHits(mesh, ray, eKind::Ray);
}

bool MeshHitsSegment(const cJBTriangleMeshRecord& mesh, const cJBSegmentRecord& segment) {
    return MeshHits(mesh, cJBLineRecord{segment.start, segment.end - segment.start}, eKind::Segment);
}

bool MeshFirstHitLine(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& line) {
    return MeshFirstHit(t, mesh, line, eKind::Line);
}

bool MeshFirstHitRay(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray) {
    return MeshFirstHit(t, mesh, ray, eKind::Ray);
}

bool MeshFirstHitSegment(float& t, const cJBTriangleMeshRecord& mesh, const cJBSegmentRecord& segment) {
    return MeshFirstHit(t, mesh, cJBLineRecord{segment.start, segment.end - segment.start}, eKind::Segment);
}

bool MeshFirstHitRayBruteForce(float& t, const cJBTriangleMeshRecord& mesh, const cJBLineRecord& ray) {
    float best = kFloatMax;
    bool hit = false;
    const uint32_t n = mesh.GetTriangleCount();
    const size_t vertexCount = mesh.vertices.size();
    for (uint32_t tri = 0; tri < n; ++tri) {
        const uint16_t* idx = &mesh.indices[3 * static_cast<size_t>(tri)];
        if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount)
            continue;
        float tt = 0.0f;
        if (FirstHitTriangle(tt, mesh, tri, ray) && tt >= 0.0f && tt <= best) {
            best = tt;
            hit = true;
        }
    }
    if (hit)
        t = best;
    return hit;
}
