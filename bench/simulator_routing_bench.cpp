// The routing world builds the planner's whole map when a lot loads
// (message 179): a 64 x 64 lot on 4 levels, walls around 8 x 8 rooms and
// some tiles split into quarters of two rooms, against entering the same
// rectangles (captured from a first run) straight into the same planner.
// The goal is at most 4 x the plain adds. The rebuild of every level on
// Update reports the time per tile of the floor pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "simulator/routes/h/QHRoutingWorldService.h"
#include "simulator/tests/GridRoutingLot.h"
#include "simulator/tests/RecordingPlanner.h"

namespace {

using routetests::cGridRoutingLot;
using routetests::cRecordingPlanner;

constexpr int32_t kSize = 64;
constexpr int32_t kLevels = 4;

void MakeLot(cGridRoutingLot& lot) {
    lot.maxX = lot.maxY = kSize - 1;
    lot.highLevel = kLevels - 1;
    lot.recordMoves = false;
    for (int32_t level = 0; level < kLevels; ++level) {
        for (int32_t i = 0; i < kSize; ++i) {
            for (int32_t line = 0; line <= kSize; line += 8) {
                lot.walls.push_back({i, line, level, 1});
                lot.walls.push_back({line, i, level, 2});
            }
        }
        for (int32_t t = 3; t < kSize; t += 7) {
            lot.quarterRooms[{{t, t, level}, 4}] = 2;
            lot.quarterRooms[{{t, t, level}, 8}] = 2;
        }
    }
    lot.IndexCorners();
    lot.IndexTiles();
}

void Send(cIQHRoutingWorld* world, uint32_t type) {
    cIJBMessage* message = JBNewMessage(type);
    world->DoMessage(message);
    message->Release();
}

void BM_RoutingLotLoaded(benchmark::State& state) {
    cGridRoutingLot lot;
    MakeLot(lot);
    cRecordingPlanner planner;
    planner.counting = true;
    cIQHRoutingWorld* world = QHCreateRoutingWorld(&planner, &lot);
    for (auto _ : state)
        Send(world, kQHMsgLotLoaded);
    state.counters["adds"] = static_cast<double>(planner.addCount) / static_cast<double>(state.iterations());
    world->Shutdown();
    world->Release();
}
BENCHMARK(BM_RoutingLotLoaded)->Unit(benchmark::kMillisecond);

void BM_RoutingPlainAdds(benchmark::State& state) {
    cGridRoutingLot lot;
    MakeLot(lot);
    cRecordingPlanner planner;
    cIQHRoutingWorld* world = QHCreateRoutingWorld(&planner, &lot);
    Send(world, kQHMsgLotLoaded);
    const std::vector<cRecordingPlanner::sObstacle> captured = planner.obstacles;
    world->Shutdown();
    world->Release();
    cRecordingPlanner plain;
    plain.counting = true;
    for (auto _ : state)
        for (const auto& o : captured)
            benchmark::DoNotOptimize(plain.AddObstacle(o.id, o.x0, o.y0, o.x1, o.y1, o.level, o.cost, o.cls, o.kind,
                                                       o.callback, o.object, o.flag));
    state.counters["adds"] = static_cast<double>(captured.size());
}
BENCHMARK(BM_RoutingPlainAdds)->Unit(benchmark::kMillisecond);

void BM_RoutingRebuildPerTile(benchmark::State& state) {
    cGridRoutingLot lot;
    MakeLot(lot);
    cRecordingPlanner planner;
    planner.counting = true;
    cIQHRoutingWorld* world = QHCreateRoutingWorld(&planner, &lot);
    Send(world, kQHMsgLotLoaded);
    for (auto _ : state) {
        Send(world, kQHMsgRebuildAllA);
        world->Update();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize * kLevels);
    world->Shutdown();
    world->Release();
}
BENCHMARK(BM_RoutingRebuildPerTile)->Unit(benchmark::kMillisecond);

}  // namespace
