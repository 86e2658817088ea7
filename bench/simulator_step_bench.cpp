// What the object scheduler adds on top of the object steps, beside plain
// loops in the same run (virtual clock, no random swap):
// 1. RunObjects over N = 100, 1000 and 10000 awake objects whose main tree
//    is one node that yields at once, in ns per object step, against a loop
//    over a std::vector of the same objects making the same three calls (the
//    step and the two per-tick updates) with the same arguments. Goal: at
//    most 1.2 x.
// 2. The same objects asleep, against a loop that counts the same id words
//    down and makes the same two per-tick calls. Goal: at most 1.5 x.
// 3. Passes per second of an ultra-fast frame over 1000 objects (reported).
// The objects are real: each step runs the object's tree stack on its one
// node, whose primitive (the bench's own) yields at once, so the ratios
// show the scheduler's own work on top of a real step: the table walk, the
// id-word tests and the object lookups.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatClock.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorObject.h"

namespace {

constexpr uint16_t kYieldOp = 3;
constexpr int16_t kYieldTree = 0x1001;
constexpr int16_t kAsleep = 30000;

class cYieldingObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    int32_t ExecutePrimitive(cQHTreeStackFrame*, cIQHTreeNode*) override { return kPrimitiveYield; }
};

struct sLot {
    sLot(int32_t n, bool asleep) : host(simulator.Get()) {
        host.Put(kYieldTree, {kYieldOp}, {{0, 0}});
        for (int32_t i = 0; i < n; ++i) {
            const auto id = static_cast<int16_t>(i + 1);
            objects.emplace_back(new cYieldingObject(host.type.Get(), &host.objects));
            cYieldingObject* object = objects.back().Get();
            object->SetObjectId(id);
            host.objects.Put(id, object);
            host.objects.SetIdFlags(id, kQHIdFlagActive, true);
            host.objects.SetIdValue(id, asleep ? kAsleep : -1);
            object->PushTreeSimple(host.finder.Get(), kYieldTree, id);
        }
        simulator->SetTickFlags(kQHTickFirstOfFrame | kQHTickTimeAdvances);
    }
    ~sLot() {
        for (auto& object : objects)
            object->Clear();
        objects.clear();
    }
    // Sleepers wake after 30000 passes; put them back to sleep now and then.
    void Resleep() {
        for (std::size_t i = 0; i < objects.size(); ++i)
            host.objects.SetIdValue(static_cast<int16_t>(i + 1), kAsleep);
    }
    // The objects take the simulator of the component table when they are
    // made, so it comes first.
    cJBRefPtr<QHSimulator> simulator{new QHSimulator};
    k2gbench::cVMHost host;
    std::vector<cJBRefPtr<cYieldingObject>> objects;
};

void BM_SchedulerAwake(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    sLot lot(static_cast<int32_t>(state.range(0)), false);
    if (!lot.simulator->RunObjects()) {
        state.SkipWithError("a pass over the objects did not complete");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(lot.simulator->RunObjects());
    // Object steps per second; 1e9 / it is the time per object step in ns.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerAwake)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SchedulerAwakePlainLoop(benchmark::State& state) {
    sLot lot(static_cast<int32_t>(state.range(0)), false);
    std::vector<cIQHObjectInstance*> objects;
    for (auto& object : lot.objects)
        objects.push_back(object.Get());
    // What the scheduler passes: the tick count, time advancing, and the
    // first-of-frame bit of the tick flags.
    const int32_t tick = 0;
    for (auto _ : state) {
        bool all = true;
        for (cIQHObjectInstance* object : objects) {
            all &= object->RunBehaviourStep(tick, true, kQHTickFirstOfFrame) != 0;
            object->UpdateAlarms();
            object->ProcessEvents();
        }
        benchmark::DoNotOptimize(all);
    }
    // Object steps per second; 1e9 / it is the time per object step in ns.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerAwakePlainLoop)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SchedulerAsleep(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    sLot lot(static_cast<int32_t>(state.range(0)), true);
    int32_t passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lot.simulator->RunObjects());
        if (++passes == 20000) {
            state.PauseTiming();
            lot.Resleep();
            passes = 0;
            state.ResumeTiming();
        }
    }
    // Object steps per second; 1e9 / it is the time per object step in ns.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerAsleep)->Arg(100)->Arg(1000)->Arg(10000);

// Counts the object manager's own id words down (the low half of each word
// is the countdown), as the scheduler does through its interface.
void BM_SchedulerAsleepPlainLoop(benchmark::State& state) {
    sLot lot(static_cast<int32_t>(state.range(0)), true);
    std::vector<cIQHObjectInstance*> objects;
    for (auto& object : lot.objects)
        objects.push_back(object.Get());
    std::vector<uint32_t>& words = lot.host.objects.idWords;
    int32_t passes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto countdown = static_cast<int16_t>(words[i] & 0xFFFF);
            if (countdown >= 1) {
                words[i] = (words[i] & 0xFFFF0000u) | static_cast<uint16_t>(countdown - 1);
                objects[i]->UpdateAlarms();
                objects[i]->ProcessEvents();
            }
        }
        if (++passes == 20000) {
            state.PauseTiming();
            lot.Resleep();
            passes = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(words.data());
    }
    // Object steps per second; 1e9 / it is the time per object step in ns.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerAsleepPlainLoop)->Arg(100)->Arg(1000)->Arg(10000);

void BM_UltraFastFrame(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    sLot lot(1000, false);
    lot.simulator->SetSpeed(4, false);
    int64_t passes = 0;
    for (auto _ : state)
        passes += lot.simulator->Simulate();
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UltraFastFrame);

}  // namespace
