// What the object scheduler adds on top of the object steps, beside plain
// loops in the same run (virtual clock, no random swap):
// 1. RunObjects over N = 100, 1000 and 10000 awake objects whose step yields
//    at once, in ns per object step, against a loop over a std::vector of
//    the same objects making the same three calls (the step and the two
//    per-tick updates) with the same arguments. Goal: at most 1.2 x.
// 2. The same objects asleep, against a loop that counts the same id words
//    down and makes the same two per-tick calls. Goal: at most 1.5 x.
// 3. Passes per second of an ultra-fast frame over 1000 objects (reported).
// The objects' steps cost nothing here, so the ratios show the scheduler's
// own work: the table walk, the id-word tests and the object lookups.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatClock.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/NullObjectInstance.h"

namespace {

class cYieldingObject final : public behaviourtests::cNullObjectInstance {
public:
    uint8_t RunBehaviourStep(int32_t tick, bool, int32_t) override {
        last = tick;
        return 1;
    }
    void UpdateAlarms() override { ++updates; }
    void ProcessEvents() override { ++updates; }
    int32_t last = 0;
    int32_t updates = 0;
};

constexpr int16_t kAsleep = 30000;

struct sLot {
    explicit sLot(int32_t n, bool asleep) : objects(static_cast<std::size_t>(n)) {
        current = this;
        for (int32_t i = 0; i < n; ++i) {
            const auto id = static_cast<int16_t>(i + 1);
            module.Put(id, &objects[static_cast<std::size_t>(i)]);
            module.SetIdFlags(id, kQHIdFlagActive, true);
            module.SetIdValue(id, asleep ? kAsleep : -1);
        }
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(current->simulator.Get()); };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->module); };
        QHSetVMComponents(components);
        simulator->SetTickFlags(kQHTickFirstOfFrame | kQHTickTimeAdvances);
    }
    ~sLot() {
        QHSetVMComponents({});
        current = nullptr;
    }
    // Sleepers wake after 30000 passes; put them back to sleep now and then.
    void Resleep() {
        for (std::size_t i = 0; i < objects.size(); ++i)
            module.SetIdValue(static_cast<int16_t>(i + 1), kAsleep);
    }
    std::vector<cYieldingObject> objects;
    simfake::cFakeObjectManager module;
    cJBRefPtr<QHSimulator> simulator{new QHSimulator};
    static inline sLot* current = nullptr;
};

void BM_SchedulerAwake(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    sLot lot(static_cast<int32_t>(state.range(0)), false);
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
        objects.push_back(&object);
    const int32_t tick = 0;
    for (auto _ : state) {
        bool all = true;
        for (cIQHObjectInstance* object : objects) {
            all &= object->RunBehaviourStep(tick, true, 1) != 0;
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

void BM_SchedulerAsleepPlainLoop(benchmark::State& state) {
    sLot lot(static_cast<int32_t>(state.range(0)), true);
    std::vector<cIQHObjectInstance*> objects;
    std::vector<int16_t> countdowns(static_cast<std::size_t>(state.range(0)), kAsleep);
    for (auto& object : lot.objects)
        objects.push_back(&object);
    int32_t passes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (countdowns[i] >= 1) {
                --countdowns[i];
                objects[i]->UpdateAlarms();
                objects[i]->ProcessEvents();
            }
        }
        if (++passes == 20000) {
            for (int16_t& countdown : countdowns)
                countdown = kAsleep;
            passes = 0;
        }
        benchmark::DoNotOptimize(countdowns.data());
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
