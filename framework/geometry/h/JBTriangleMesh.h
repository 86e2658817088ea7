#pragma once
// The triangle mesh record: 16-bit indexed triangles over a vertex array and
// a binary tree of axis-aligned boxes over the triangles. Owners fill the
// vertices and triangles, then build the tree once (and refit it when
// vertices move); queries walk the tree.

#include <cstdint>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBMemory.h"

// A child word c refers to triangle c >> 1 when c is odd and to node c >> 1
// when c is even. Children always have larger node numbers than their parent.
struct cJBMeshNode {
    cJBVector3 halfExtents;
    cJBVector3 centre;
    uint32_t childA = 0;
    uint32_t childB = 0;
};

inline bool IsMeshLeafWord(uint32_t word) { return (word & 1u) != 0; }

struct cJBMeshTree {
    std::vector<cJBMeshNode, JBAllocator<cJBMeshNode>> nodes;
};

struct cJBTriangleMeshRecord {
    std::vector<cJBVector3, JBAllocator<cJBVector3>> vertices;
    // Three per triangle: triangle t uses indices 3t, 3t + 1 and 3t + 2.
    std::vector<uint16_t, JBAllocator<uint16_t>> indices;
    cJBMeshTree tree;

    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(indices.size() / 3); }
    // Resizes both arrays; new entries are zero. The tree no longer matches
    // the geometry and is dropped until the next BuildTree.
    void SetSize(uint32_t vertexCount, uint32_t triangleCount);
    // False (nothing stored) when index is outside the array.
    bool SetVertex(uint16_t index, const cJBVector3& position);
    // False (nothing stored) when the triangle or a vertex index is outside
    // its array.
    bool SetTriangle(uint16_t index, uint16_t a, uint16_t b, uint16_t c);
    // Builds the tree over the current triangles. A mesh without triangles
    // keeps its tree as it was; a triangle naming a missing vertex leaves the
    // tree empty and gives false.
    bool BuildTree();
    // Recomputes every node's box from the current vertices without changing
    // the tree's shape.
    void RefitTree();

    // The three corners of triangle t (t below the triangle count).
    void GetTriangle(uint32_t t, cJBVector3& v0, cJBVector3& v1, cJBVector3& v2) const {
        v0 = vertices[indices[3 * t]];
        v1 = vertices[indices[3 * t + 1]];
        v2 = vertices[indices[3 * t + 2]];
    }
};
