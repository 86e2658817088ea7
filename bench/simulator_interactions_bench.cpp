// The interaction menu of a target whose interaction table has 50 entries,
// each with a 5-node check tree: a menu builder's Init, Collect and
// AddDebugEntries, beside the same 50 check trees run directly with
// RunTreeImmediately on the actor's stack. The menu's own work (making and
// checking the interaction objects, the fixed rules, the temporaries and
// the list) should stay within half the trees' cost again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"

namespace {

constexpr int32_t kEntries = 50;
constexpr int16_t kFirstCheckTree = 600;
constexpr int16_t kActionTree = 700;

class cBenchObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

// Five expression nodes comparing two literals, each true into the next.
void PutCheckTree(k2gbench::cVMHost& host, int16_t id) {
    auto tree = k2gbench::Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(kQHTreeSignatureCurrent);
    for (uint16_t i = 0; i < 5; ++i) {
        cQHNodeOperand operand(2);
        operand.bytes[0] = 1;  // left literal 1
        operand.bytes[2] = 1;  // right literal 1
        operand.bytes[5] = 2;  // equal
        operand.bytes[6] = 7;
        operand.bytes[7] = 7;
        tree->AddNode(2, i == 4 ? kQHExitReturnTrue : static_cast<uint16_t>(i + 1), kQHExitReturnFalse, &operand);
    }
    cJBResourceKey key;
    key.type = kQHTypeBHAV;
    key.instance = static_cast<uint32_t>(id);
    host.system->Put(key, tree.Get());
}

struct sWorld {
    k2gbench::cVMHost host;
    cJBRefPtr<cIQHObjectType> targetType;
    cJBRefPtr<cIQHObjectDefinition> targetDefinition;
    cJBRefPtr<cIQHTreeTable> table;
    cJBRefPtr<cQHPerson> actor;
    cJBRefPtr<cBenchObject> target;

    sWorld() {
        for (int16_t i = 0; i < kEntries; ++i)
            PutCheckTree(host, static_cast<int16_t>(kFirstCheckTree + i));
        host.Put(kActionTree, {2}, {{kQHExitReturnTrue, kQHExitReturnFalse}});
        QHCreateTreeTable()->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto());
        table->Init(16);
        for (int16_t i = 0; i < kEntries; ++i) {
            table->AddEntry(static_cast<int16_t>(kFirstCheckTree + i), kActionTree);
            cIQHTreeTableEntry* entry = table->GetEntry(i);
            entry->SetIndex(i);
            entry->SetName(cXKString("Interaction"));
        }
        targetType = k2gbench::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        targetDefinition = k2gbench::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        targetType->SetDefinition(targetDefinition.Get());
        targetType->SetTreeProvider(host.finder.Get());
        targetType->SetInteractionTable(table.Get());
        actor = cJBRefPtr<cQHPerson>(QHCreatePerson(host.type.Get(), &host.objects));
        actor->SetObjectId(1);
        actor->SetPersonData(58, 30);
        host.objects.Put(1, static_cast<cQHObjectInstance*>(actor.Get()));
        target = cJBRefPtr<cBenchObject>(new cBenchObject(targetType.Get(), &host.objects));
        target->SetObjectId(2);
        host.objects.Put(2, target.Get());
    }
    ~sWorld() { QHResetInteractionMenuState(); }
};

void BM_InteractionMenu(benchmark::State& state) {
    sWorld world;
    size_t entries = 0;
    for (auto _ : state) {
        auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
        builder->Init(world.actor.Get(), world.target.Get(), false, false);
        QHInteractionArray out;
        builder->Collect(out, 0, false);
        builder->AddDebugEntries(kQHDebugAges | kQHDebugAddToFamily, out);
        entries = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    if (entries != kEntries)
        state.SkipWithError("the menu lost entries");
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_InteractionMenu);

void BM_InteractionMenuTreesBaseline(benchmark::State& state) {
    sWorld world;
    const int16_t parameters[4] = {};
    int32_t passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (int16_t i = 0; i < kEntries; ++i)
            passed += world.actor->RunTreeImmediately(world.host.finder.Get(), 2,
                                                      static_cast<int16_t>(kFirstCheckTree + i), 1, 2, parameters, 4,
                                                      0, 0)
                          ? 1
                          : 0;
        benchmark::DoNotOptimize(passed);
    }
    if (passed != kEntries)
        state.SkipWithError("a check tree failed");
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_InteractionMenuTreesBaseline);

}  // namespace
