// A want refresh walks the trees against a person's history, scores every
// offerable want and fills the slots. One full refresh of a person over a
// tree of about 300 nodes (four levels) with 100 achieved history entries
// sits beside a plain walk that makes an instance of every node, scores it
// with the same formula into a vector and sorts it stably (target: the
// refresh within three times the walk; the difference is the history
// lookups, the predecessors and the placement). The periodic update with
// eight persons waiting is reported per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr int16_t kPerson = 5;
constexpr uint32_t kFirstWant = 0x3000;

std::string U32(const char* key, uint32_t v) {
    return std::string("<AnyUint32 key=\"") + key + "\" type=\"0xeb61e4f7\">" + std::to_string(v) + "</AnyUint32>";
}

// Six children per node for two levels, seven below: 1 + 6 + 36 + 252.
std::string NodeText(uint32_t& next, int32_t level) {
    const uint32_t id = next++;
    std::string children;
    if (level < 3)
        for (int32_t i = 0; i < (level < 2 ? 6 : 7); ++i)
            children += NodeText(next, level + 1);
    return "<wantNode><ads key=\"mood\" weight=\"2\" superZero=\"False\"/><range min=\"-100\" max=\"100\"/>"
           "<ads key=\"age\" weight=\"1\" superZero=\"False\"/><cJBPropertySetString>" +
           U32("id", id) + U32("wantID", kFirstWant + id) + "</cJBPropertySetString><children>" + children +
           "</children></wantNode>";
}

struct sWorld {
    cJBRefPtr<wantsimfake::cFakeWantData> data{new wantsimfake::cFakeWantData};
    cJBRefPtr<cQHWantSimulator> sim{new cQHWantSimulator};
    uint32_t nodes = 0;
    std::set<int16_t> seeded;

    sWorld() {
        std::string text = "<tree version=\"1\"><cJBPropertySetString>" + U32("id", 1) + "</cJBPropertySetString>";
        uint32_t next = 0;
        text += NodeText(next, 0) + "</tree>";
        nodes = next;
        for (uint32_t i = 0; i < nodes; ++i)
            data->Define(kFirstWant + i, {});
        sim->UseDataManager(data.Get());
        sim->SetContentMask(1);
        sim->SetPurge(false);  // the history stays the same for every run
        QHSetWantServices(sim.Get());
        QHReadWantTree(*data, text.data(), text.size());
    }
    ~sWorld() {
        sim->Shutdown();
        sim->Reset();
        QHSetWantServices(nullptr);
        data->ClearTrees();
    }
    // 100 achieved wants: the root, its children, their children and some
    // leaves, each after its parent. Once per person.
    void AddHistory(int16_t person) {
        if (!seeded.insert(person).second)
            return;
        cIQHWantStore* history = sim->GetWantHistory(person);
        history->SetCounter(100000);
        uint32_t added = 0;
        // Breadth-first order is node-id order by level here: levels 0..2
        // are 43 nodes, then 57 leaves.
        std::vector<cIQHWantTreeNode*> level{data->trees.begin()->second};
        int32_t depth = 0;
        while (!level.empty() && added < 100) {
            std::vector<cIQHWantTreeNode*> below;
            for (cIQHWantTreeNode* node : level) {
                if (added >= 100)
                    break;
                cIQHWantInstance* entry = QHNewWantInstance(person, node->GetWantID(), {}, nullptr, nullptr);
                entry->SetStamp(1000 * (depth + 1) + static_cast<int32_t>(added));
                history->Add(entry);
                ++added;
                below.insert(below.end(), node->GetChildren().begin(), node->GetChildren().end());
            }
            level.swap(below);
            ++depth;
        }
    }
};

sWorld& World() {
    static sWorld world;
    return world;
}

void Walk(cQHWantSimulator& sim, const cQHPersonRef& person, cIQHWantTreeNode* node,
          std::vector<cIQHWantInstance*>& out) {
    cIQHWantInstance* want = QHNewWantInstance(person.GetId(), node->GetWantID(), {}, node, nullptr);
    want->AddRef();
    want->SetAdScore(sim.Score(person, want, nullptr));
    out.push_back(want);
    for (cIQHWantTreeNode* child : node->GetChildren())
        Walk(sim, person, child, out);
}

void BM_WantRefreshBaseline(benchmark::State& state) {
    sWorld& world = World();
    world.AddHistory(kPerson);
    const cQHPersonRef person(kPerson);
    std::vector<cIQHWantInstance*> scored;
    for (auto _ : state) {
        scored.clear();
        Walk(*world.sim, person, world.data->trees.begin()->second, scored);
        std::stable_sort(scored.begin(), scored.end(), [](cIQHWantInstance* a, cIQHWantInstance* b) {
            return a->GetAdScore() > b->GetAdScore();
        });
        benchmark::DoNotOptimize(scored.data());
        for (cIQHWantInstance* want : scored)
            want->Release();
    }
    state.counters["nodes"] = static_cast<double>(world.nodes);
}
BENCHMARK(BM_WantRefreshBaseline)->Unit(benchmark::kMicrosecond);

void BM_WantRefresh(benchmark::State& state) {
    sWorld& world = World();
    world.AddHistory(kPerson);
    world.sim->SetWantSlotCounts(kPerson, 4, 3);
    world.sim->FlushWantRefresh();
    size_t candidates = 0;
    for (auto _ : state) {
        world.sim->RequestWantRefresh(kPerson, 0);
        world.sim->StepWantRefresh(100, 0);
        while (world.sim->GetRefreshState() != 3)
            world.sim->StepWantRefresh(100, 0);
        candidates = world.sim->GetCandidates().size();
        world.sim->FlushWantRefresh();
    }
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_WantRefresh)->Unit(benchmark::kMicrosecond);

// The simulation's per-tick update while eight persons wait for a refresh.
void BM_WantUpdateEightPending(benchmark::State& state) {
    sWorld& world = World();
    for (int16_t person = 10; person < 18; ++person) {
        world.AddHistory(person);
        world.sim->SetWantSlotCounts(person, 4, 3);
    }
    int64_t calls = 0;
    for (auto _ : state) {
        for (int16_t person = 10; person < 18; ++person)
            world.sim->RequestWantRefresh(person, 0);
        auto waiting = [&] {
            for (int16_t person = 10; person < 18; ++person)
                if (world.sim->GetPendingRefresh(person) >= 0)
                    return true;
            return world.sim->GetRefreshState() != 0;
        };
        while (waiting()) {
            world.sim->UpdateWants();
            ++calls;
        }
    }
    state.counters["updates"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["updates/refresh"] =
        static_cast<double>(calls) / static_cast<double>(std::max<int64_t>(state.iterations() * 8, 1));
}
BENCHMARK(BM_WantUpdateEightPending)->Unit(benchmark::kMillisecond);

}  // namespace
