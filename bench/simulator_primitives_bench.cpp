// The searches that autonomy and lot walks run most, each beside a plain
// baseline in the same run:
// 1. Set To Next kind 0 over the run list: the executor called from target
//    0 until its false exit, on lots of 1000 and 5000 plain objects (every
//    fifth disabled through data word 56), in ns per step; the baseline is a
//    plain loop over the same list applying the same filter. Goals: at most
//    4 x the plain loop per step, and the step at 5000 objects at most 1.5 x
//    the step at 1000. The lot is the real object module, whose kept
//    run-list places let each step continue from its target.
// 2. Find Best Object over 1000 candidates offering function 18 with appeal
//    word 31 set, no guard trees, the default tunables; the baseline is a
//    plain loop over the same candidates doing the same data-word tests and
//    score arithmetic. Goal: at most 3 x.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

constexpr int16_t kTree = 0x1000;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    if (holder)
        holder->QueryInterface(iid, out.ReceiveInto());
    return out;
}

class cPlain final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

// A lot of n plain objects registered with the object module (so they run
// in id order and all offer function 18), and a runner, id 1 and first in
// the run list, whose frame's stack object id is the Set To Next target.
class cLot {
public:
    explicit cLot(int32_t n) {
        framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        system = new simfake::cFakeSimulatorSystem;
        framework->RegisterService(system);
        current = this;
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        components.objectManager = [] { return current->module; };
        QHSetVMComponents(components);
        QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
        module->Init();
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        table = Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable);
        table->EntryAt(18)->SetActionTree(kTree);
        type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        type->SetDefinition(definition.Get());
        type->SetTreeProvider(finder.Get());
        type->SetFunctionTable(table.Get());
        cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
        tree->SetSignature(kQHTreeSignatureCurrent);
        cQHNodeOperand operand(10);
        tree->AddNode(10, kQHExitReturnTrue, kQHExitReturnTrue, &operand);
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = static_cast<uint32_t>(kTree);
        system->Put(key, tree.Get());
        for (int32_t i = 0; i <= n; ++i) {
            held.emplace_back(new cPlain(type.Get(), module));
            cPlain* o = held.back().Get();
            module->AddObject(o, true);
            if (i == 0)
                continue;  // the runner
            candidates.push_back(o);
            o->SetObjectData(56, i % 5 == 0 ? 1 : 0);
            o->SetObjectData(31, static_cast<int16_t>(1 + i % 50));
            const int32_t at[2] = {(i % 60) * 65536, (i / 60) * 65536};
            o->SetLocation(at, 1, 0);
        }
        runner = held.front().Get();
        runner->PushTreeSimple(finder.Get(), kTree, 0);
    }
    ~cLot() {
        for (auto& o : held)
            o->Clear();
        module->Shutdown();
        module->Release();
        candidates.clear();
        held.clear();
        type.Reset();
        definition.Reset();
        table.Reset();
        finder.Reset();
        QHSetVMComponents(sQHVMComponents{});
        system->Clear();
        FrameWorkShutDown();
        delete framework;
        SetGlobalFrameWork(nullptr);
        current = nullptr;
    }

    cJBFrameWork* framework = nullptr;
    simfake::cFakeSimulatorSystem* system = nullptr;
    simfake::cFakeSimulator simulator;
    cIQHObjectManager* module = nullptr;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHObjectFunctionTable> table;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    std::vector<cJBRefPtr<cPlain>> held;
    std::vector<cIQHObjectInstance*> candidates;
    cPlain* runner = nullptr;
    static inline cLot* current = nullptr;
};

void BM_SetToNextRunList(benchmark::State& state) {
    cLot lot(static_cast<int32_t>(state.range(0)));
    const uint8_t operand[16] = {};  // kind 0, default target, no flags
    cQHTreeStackFrame* frame = lot.runner->GetTopFrame();
    int64_t steps = 0;
    for (auto _ : state) {
        frame->SetStackObjectId(0);
        while (cQHPrimitives::SetToNext(*lot.runner, frame, operand) == kPrimitiveTrue)
            ++steps;
        ++steps;
    }
    state.counters["ns/step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetToNextRunList)->Arg(1000)->Arg(5000);

void BM_SetToNextRunListPlain(benchmark::State& state) {
    cLot lot(static_cast<int32_t>(state.range(0)));
    int64_t steps = 0;
    for (auto _ : state) {
        int16_t target = 0;
        for (cIQHObjectInstance* o : *lot.module->GetRunList()) {
            if (o->TestStateFlags(0x30000) || (o->GetObjectData(56) & 1) || o->GetObjectData(107) != 0)
                continue;
            target = o->GetObjectId();
            ++steps;
        }
        benchmark::DoNotOptimize(target);
        ++steps;
    }
    state.counters["ns/step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetToNextRunListPlain)->Arg(1000)->Arg(5000);

void BM_FindBestObject(benchmark::State& state) {
    cLot lot(1000);
    const uint8_t operand[16] = {};  // criterion 0: function 18, appeal word 31
    cQHTreeStackFrame* frame = lot.runner->GetTopFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(cQHPrimitives::FindBestObject(*lot.runner, frame, operand));
}
BENCHMARK(BM_FindBestObject);

void BM_FindBestObjectPlain(benchmark::State& state) {
    cLot lot(1000);
    for (auto _ : state) {
        float best = -FLT_MAX;
        int16_t bestId = 0;
        for (cIQHObjectInstance* o : lot.candidates) {
            if (o->TestStateFlags(0x30000) || (o->GetObjectData(56) & 1) || o->GetObjectData(107) != 0 ||
                o->GetObjectData(25) > 0 || o->GetObjectData(87) > 0)
                continue;
            const int16_t appeal = o->GetObjectData(31);
            if (appeal == 0)
                continue;
            const float d = lot.runner->DistanceTo(o, 10.0f);
            const float s = static_cast<float>(appeal) * (1.0f / (1.0f + d / 5.0f));
            if (s > best) {
                best = s;
                bestId = o->GetObjectId();
            }
        }
        benchmark::DoNotOptimize(bestId);
    }
}
BENCHMARK(BM_FindBestObjectPlain);

}  // namespace
