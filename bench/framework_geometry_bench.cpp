// First hit of rays against a terrain-like triangle mesh of 9,800 triangles:
// through the box tree, beside a loop over every triangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/geometry/h/JBIntersection.h"
#include "framework/geometry/h/JBTriangleMesh.h"

namespace {

constexpr int kGrid = 71;  // 70 x 70 cells, two triangles each

const cJBTriangleMeshRecord& Terrain() {
    static const cJBTriangleMeshRecord mesh = [] {
        cJBTriangleMeshRecord m;
        const int cells = kGrid - 1;
        m.SetSize(kGrid * kGrid, 2 * cells * cells);
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                float h = 2.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f) + 0.5f * std::sin(x * y * 0.01f);
                m.SetVertex(static_cast<uint16_t>(y * kGrid + x), {static_cast<float>(x), static_cast<float>(y), h});
            }
        }
        uint16_t t = 0;
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                const auto v = static_cast<uint16_t>(y * kGrid + x);
                m.SetTriangle(t++, v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kGrid));
                m.SetTriangle(t++, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kGrid + 1),
                              static_cast<uint16_t>(v + kGrid));
            }
        }
        m.BuildTree();
        return m;
    }();
    return mesh;
}

// Picking rays from a camera above and beside the terrain, aimed at points
// on it, plus some that miss.
std::vector<cJBLineRecord> Rays() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> across(-10.0f, kGrid + 10.0f);
    std::vector<cJBLineRecord> rays;
    const cJBVector3 eye{-20.0f, -20.0f, 40.0f};
    for (int i = 0; i < 256; ++i) {
        cJBVector3 target{across(rng), across(rng), 0.0f};
        rays.push_back({eye, target - eye});
    }
    return rays;
}

template <class FirstHit>
void Run(benchmark::State& state, FirstHit firstHit) {
    const cJBTriangleMeshRecord& mesh = Terrain();
    const std::vector<cJBLineRecord> rays = Rays();
    int hits = 0;
    for (auto _ : state) {
        for (const cJBLineRecord& ray : rays) {
            float t = 0.0f;
            hits += firstHit(t, mesh, ray) ? 1 : 0;
            benchmark::DoNotOptimize(t);
        }
    }
    state.counters["triangles"] = static_cast<double>(mesh.GetTriangleCount());
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * rays.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rays.size()));
}

void BM_MeshFirstHitRayTree(benchmark::State& state) { Run(state, MeshFirstHitRay); }
void BM_BaselineMeshFirstHitRayBruteForce(benchmark::State& state) { Run(state, MeshFirstHitRayBruteForce); }

}  // namespace

BENCHMARK(BM_MeshFirstHitRayTree);
BENCHMARK(BM_BaselineMeshFirstHitRayBruteForce);
