// The route's goal search beside a plain baseline in the same run: an area
// search at its limits (distances 1 to 32 tiles, scale 0.0625, all eight
// directions, 100 positions tested) on a grid lot where two tiles in three
// refuse the mover, against a plain loop making the same goal tests at the
// same positions from a precomputed vector. Goal: at most 1.5 x the plain
// loop (ring sampling, scoring and thinning stay cheap next to the world's
// answers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/routes/source/QHRouteClass.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/RouteGridWorld.h"

namespace {

using namespace routeobjecttests;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    if (holder)
        holder->QueryInterface(iid, out.ReceiveInto());
    return out;
}

struct sObjectTypeHolder {
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
};

// The world, remembering the positions the search asked about.
class cCountingGrid final : public cGridWorld {
public:
    bool IsPositionOnLot(float x, float y) override {
        if (recording)
            asked.push_back({x, y});
        return cGridWorld::IsPositionOnLot(x, y);
    }
    bool recording = false;
    std::vector<std::pair<float, float>> asked;
};

class cSearchLot {
public:
    cSearchLot() {
        framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        current = this;
        sQHVMComponents components;
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->module); };
        components.lotWorld = [] { return static_cast<cIQHLotWorld*>(&current->world); };
        QHSetVMComponents(components);
        world.size = 80;
        for (int32_t x = 0; x < 80; ++x)
            for (int32_t y = 0; y < 80; ++y)
                if ((x + y) % 3 != 0)
                    world.wallIssues.insert(Tile(x, y));
        personType = NewType(2);
        thingType = NewType(0);
        mover = New(1, personType);
        target = New(2, thingType);
        const int32_t at[2] = {40 * 65536 + 32768, 40 * 65536 + 32768};
        target->SetLocation(at, 1, 0);
        mover->SetLocation(at, 1, 0);
        slot = MakeSlot({.flags = 0xFF, .a = 1.0f, .b = 32.0f, .c = 16.0f, .scale = 0.0625f, .radius = 0.1875f,
                         .w0 = 1});
        route = Make<cIQHRoute>(&QHCreateRoute, kJBIID_cIQHRoute);
        route->Init(mover, mover, target, slot.Get(), true, false, false);
        world.recording = true;
        route->ComputeGoals();
        world.recording = false;
        for (const auto& [x, y] : world.asked)
            positions.push_back({static_cast<int32_t>(x * 65536.0f), static_cast<int32_t>(y * 65536.0f)});
    }
    ~cSearchLot() {
        route = nullptr;
        slot = nullptr;
        objects.clear();
        QHSetVMComponents(sQHVMComponents{});
        FrameWorkShutDown();
        delete framework;
        SetGlobalFrameWork(nullptr);
    }
    sObjectTypeHolder NewType(int32_t category) {
        sObjectTypeHolder t{Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType),
                            Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition)};
        t.definition->SetField(kCategoryField, category);
        t.type->SetDefinition(t.definition.Get());
        return t;
    }
    cRouteObject* New(int16_t id, const sObjectTypeHolder& type) {
        objects.emplace_back(new cRouteObject(type.type.Get(), &module));
        objects.back()->SetObjectId(id);
        module.Put(id, objects.back().Get());
        return objects.back().Get();
    }

    cJBFrameWork* framework = nullptr;
    simfake::cFakeObjectManager module;
    cCountingGrid world;
    sObjectTypeHolder personType, thingType;
    std::vector<cJBRefPtr<cRouteObject>> objects;
    cRouteObject* mover = nullptr;
    cRouteObject* target = nullptr;
    cJBRefPtr<cIQHRoutingSlot> slot;
    cJBRefPtr<cIQHRoute> route;
    std::vector<cFixedLoc> positions;
    static inline cSearchLot* current = nullptr;
};

void BM_RouteAreaSearch(benchmark::State& state) {
    cSearchLot lot;
    for (auto _ : state) {
        lot.route->ComputeGoals();
        benchmark::DoNotOptimize(lot.route->GoalCount());
    }
    state.counters["tests"] = static_cast<double>(lot.positions.size());
    state.counters["goals"] = static_cast<double>(lot.route->GoalCount());
}
BENCHMARK(BM_RouteAreaSearch);

void BM_RouteAreaSearchBaseline(benchmark::State& state) {
    cSearchLot lot;
    cQHRoute& route = *static_cast<cQHRoute*>(lot.route.Get());
    const cFixedLoc origin{lot.target->GetFixedLocation()[0], lot.target->GetFixedLocation()[1]};
    for (auto _ : state) {
        int32_t usable = 0;
        for (const cFixedLoc& at : lot.positions) {
            int16_t blocker = 0;
            float penalty = 0.0f;
            usable += route.TestGoal(origin, at, 1, -1, false, &blocker, &penalty, lot.target, 0) == kQHGoalUsable;
        }
        benchmark::DoNotOptimize(usable);
    }
    state.counters["tests"] = static_cast<double>(lot.positions.size());
}
BENCHMARK(BM_RouteAreaSearchBaseline);

}  // namespace
