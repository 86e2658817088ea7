// The interpreter is the game's hottest code. Two measures, each beside a
// plain baseline in the same run:
// 1. A 2-node loop on one object run through RunTick: n0 adds 1 to temp 0
//    and goes to n1; n1 goes back to n0 while temp 0 is below 30,000, else
//    sets it to 0 and yields. The baseline is a C++ switch over the same
//    23-byte node records doing the same work. Goal: nodes per second at
//    least 0.40 x the switch.
// 2. 1000 objects that each stand on a node that yields at once, one
//    RunTick per object per iteration. Goal: 0.3 us or less per object.
// The primitives here are the bench's own (a subclass's ExecutePrimitive).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

constexpr uint16_t kAddOp = 1;
constexpr uint16_t kLoopOp = 2;
constexpr uint16_t kYieldOp = 3;
constexpr int16_t kLoopTree = 0x1000;
constexpr int16_t kYieldTree = 0x1001;
constexpr int16_t kLoopEnd = 30000;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    if (holder)
        holder->QueryInterface(iid, out.ReceiveInto());
    return out;
}

// The framework with a fake simulator system holding the trees, a fake
// simulator and object manager in the component table, and one object type
// whose trees come from a real finder.
class cBenchHost {
public:
    cBenchHost() {
        framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        system = new simfake::cFakeSimulatorSystem;
        framework->RegisterService(system);
        current = this;
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        QHSetVMComponents(components);
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        type->SetDefinition(definition.Get());
        type->SetTreeProvider(finder.Get());
    }
    ~cBenchHost() {
        type.Reset();
        definition.Reset();
        finder.Reset();
        QHSetVMComponents(sQHVMComponents{});
        system->Clear();
        FrameWorkShutDown();
        delete framework;
        SetGlobalFrameWork(nullptr);
        current = nullptr;
    }
    void Put(int16_t id, const std::vector<uint16_t>& opcodes, const std::vector<std::pair<uint16_t, uint16_t>>& exits) {
        cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
        tree->SetSignature(kQHTreeSignatureCurrent);
        for (std::size_t i = 0; i < opcodes.size(); ++i) {
            cQHNodeOperand operand(opcodes[i]);
            tree->AddNode(opcodes[i], exits[i].first, exits[i].second, &operand);
        }
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = static_cast<uint32_t>(id);
        system->Put(key, tree.Get());
    }

    cJBFrameWork* framework = nullptr;
    simfake::cFakeSimulatorSystem* system = nullptr;
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    static inline cBenchHost* current = nullptr;
};

// The bench's own primitives over the object's temps.
class cBenchObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    int32_t ExecutePrimitive(cQHTreeStackFrame*, cIQHTreeNode* node) override {
        int16_t* temps = Temps();
        switch (node->GetOpcode()) {
        case kAddOp: ++temps[0]; return kPrimitiveTrue;
        case kLoopOp:
            if (temps[0] < kLoopEnd)
                return kPrimitiveTrue;
            temps[0] = 0;
            return kPrimitiveYield;
        case kYieldOp: return kPrimitiveYield;
        default: return kPrimitiveAbort;
        }
    }
};

void BM_InterpreterLoop(benchmark::State& state) {
    cBenchHost host;
    host.Put(kLoopTree, {kAddOp, kLoopOp}, {{1, 0xFFFD}, {0, 0xFFFD}});
    cJBRefPtr<cBenchObject> object(new cBenchObject(host.type.Get(), &host.objects));
    object->SetObjectId(1);
    host.objects.Put(1, object.Get());
    object->SetNodeLimit(kQHRaisedNodeLimit);
    object->PushTreeSimple(host.finder.Get(), kLoopTree, 1);
    int64_t nodes = 0;
    for (auto _ : state) {
        object->RunTick(0, false, 0);
        nodes += object->GetNodeCounter();
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    object->SetNodeLimit(kQHDefaultNodeLimit);
    object->Clear();
}
BENCHMARK(BM_InterpreterLoop);

// The same nodes as plain 23-byte records: opcode, true and false exits,
// version and 16 operand bytes.
#pragma pack(push, 1)
struct PlainNode {
    uint16_t opcode;
    uint16_t trueExit;
    uint16_t falseExit;
    uint8_t version;
    uint8_t operand[16];
};
#pragma pack(pop)
static_assert(sizeof(PlainNode) == 23);

void BM_InterpreterLoopSwitch(benchmark::State& state) {
    std::vector<PlainNode> nodes(2);
    nodes[0] = {kAddOp, 1, 0xFFFD, 1, {}};
    nodes[1] = {kLoopOp, 0, 0xFFFD, 1, {}};
    int16_t temps[8] = {};
    uint16_t index = 0;
    int64_t count = 0;
    for (auto _ : state) {
        bool yielded = false;
        while (!yielded) {
            const PlainNode& node = nodes[index];
            ++count;
            int32_t result;
            switch (node.opcode) {
            case kAddOp:
                ++temps[0];
                result = 1;
                break;
            case kLoopOp:
                if (temps[0] < kLoopEnd) {
                    result = 1;
                } else {
                    temps[0] = 0;
                    result = 2;
                }
                break;
            default: result = -1; break;
            }
            if (result == 2 || result < 0) {
                yielded = true;
                continue;
            }
            index = result ? node.trueExit : node.falseExit;
        }
        benchmark::DoNotOptimize(temps[0]);
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterLoopSwitch);

void BM_ObjectsThatYield(benchmark::State& state) {
    constexpr int kObjects = 1000;
    cBenchHost host;
    host.Put(kYieldTree, {kYieldOp}, {{0, 0}});
    std::vector<cJBRefPtr<cBenchObject>> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.emplace_back(new cBenchObject(host.type.Get(), &host.objects));
        objects.back()->SetObjectId(static_cast<int16_t>(i + 1));
        host.objects.Put(static_cast<int16_t>(i + 1), objects.back().Get());
        objects.back()->PushTreeSimple(host.finder.Get(), kYieldTree, static_cast<int16_t>(i + 1));
    }
    for (auto _ : state)
        for (auto& object : objects)
            object->RunTick(0, false, 0);
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["s/object"] = benchmark::Counter(static_cast<double>(state.iterations() * kObjects),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
    for (auto& object : objects)
        object->Clear();
}
BENCHMARK(BM_ObjectsThatYield);

// The baseline: a call per object through a plain function pointer that
// answers "yield".
int32_t PlainYield(int16_t* temps) {
    benchmark::DoNotOptimize(temps);
    return 2;
}

void BM_ObjectsThatYieldPlain(benchmark::State& state) {
    constexpr int kObjects = 1000;
    std::vector<int16_t> temps(kObjects * 8);
    int32_t (*volatile step)(int16_t*) = &PlainYield;
    for (auto _ : state)
        for (int i = 0; i < kObjects; ++i)
            benchmark::DoNotOptimize(step(&temps[static_cast<std::size_t>(i) * 8]));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectsThatYieldPlain);

}  // namespace
