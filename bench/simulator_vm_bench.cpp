// The interpreter is the game's hottest code. Two measures, each beside a
// plain baseline in the same run:
// 1. A 2-node loop on one object run through RunTick: n0 adds 1 to temp 0
//    and goes to n1; n1 goes back to n0 while temp 0 is below 30,000, else
//    sets it to 0 and yields. The baseline is a C++ switch over the same
//    23-byte node records doing the same work. Goal: nodes per second at
//    least 0.40 x the switch.
// 2. 1000 objects that each stand on a node that yields at once, one
//    RunTick per object per iteration. Goal: 0.3 us or less per object.
// The loops raise the node limit the way the game does, with bit 0 of
// global 51: the limit alone falls back to its default on the next node
// while that bit is clear, and the real loop's first tick runs 120,004
// nodes (its first wait does not wait).
// Each runs twice: with the bench's own primitives (a subclass's
// ExecutePrimitive) and with real nodes through the object's dispatch and
// operand evaluation. The real loop is n0 temp 0 += 1; n1 temp 0 < 30000,
// true to n0, false to n2; n2 Wait Ticks on parameter 0 (the object cannot
// sleep); n3 temp 0 := 0; n4 parameter 0 := 1 (so that every pass waits one
// tick again) back to n0. The real objects of measure 2 stand on a Wait
// Ticks node in a pass where the clock does not advance, so they wait
// without end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr uint16_t kAddOp = 1;
constexpr uint16_t kLoopOp = 2;
constexpr uint16_t kYieldOp = 3;
constexpr int16_t kLoopTree = 0x1000;
constexpr int16_t kYieldTree = 0x1001;
constexpr int16_t kLoopEnd = 30000;

using k2gbench::Make;
using cBenchHost = k2gbench::cVMHost;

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
    host.simulator.globals[kQHGlobalDebugLimits] = 1;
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

// Expression operand bytes: words 0 and 1 the indexes, byte 5 the operator,
// bytes 6 and 7 the owners.
cQHNodeOperand ExpressionOperand(uint8_t leftOwner, int16_t left, uint8_t op, uint8_t rightOwner, int16_t right) {
    cQHNodeOperand operand(2);
    operand.bytes[0] = static_cast<uint8_t>(left);
    operand.bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(left) >> 8);
    operand.bytes[2] = static_cast<uint8_t>(right);
    operand.bytes[3] = static_cast<uint8_t>(static_cast<uint16_t>(right) >> 8);
    operand.bytes[5] = op;
    operand.bytes[6] = leftOwner;
    operand.bytes[7] = rightOwner;
    return operand;
}

constexpr uint8_t kTempOwner = 8;
constexpr uint8_t kParamOwner = 9;
constexpr uint8_t kLiteralOwner = 7;

struct sRealNode {
    uint16_t opcode;
    uint16_t trueExit;
    uint16_t falseExit;
    cQHNodeOperand operand;
};

std::vector<sRealNode> RealLoop() {
    return {{2, 1, 1, ExpressionOperand(kTempOwner, 0, 3, kLiteralOwner, 1)},
            {2, 0, 2, ExpressionOperand(kTempOwner, 0, 1, kLiteralOwner, kLoopEnd)},
            {0, 3, 3, cQHNodeOperand(0)},
            {2, 4, 4, ExpressionOperand(kTempOwner, 0, 5, kLiteralOwner, 0)},
            {2, 0, 0, ExpressionOperand(kParamOwner, 0, 5, kLiteralOwner, 1)}};
}

void PutReal(cBenchHost& host, int16_t id, const std::vector<sRealNode>& nodes) {
    cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(kQHTreeSignatureCurrent);
    tree->SetArgumentCount(1);
    for (const sRealNode& n : nodes) {
        cQHNodeOperand operand = n.operand;
        tree->AddNode(n.opcode, n.trueExit, n.falseExit, &operand);
    }
    cJBResourceKey key;
    key.type = kQHTypeBHAV;
    key.instance = static_cast<uint32_t>(id);
    host.system->Put(key, tree.Get());
}

// The objects of the real dispatch are of the class the object module
// makes.
using cRealObject = cQHObjectInstance;

void BM_InterpreterLoopReal(benchmark::State& state) {
    cBenchHost host;
    PutReal(host, kLoopTree, RealLoop());
    host.simulator.tickFlags = kQHTickTimeAdvances;
    host.simulator.globals[kQHGlobalDebugLimits] = 1;
    cJBRefPtr<cRealObject> object(new cRealObject(host.type.Get(), &host.objects));
    object->SetObjectId(1);
    object->SetObjectData(kQHDataNoSleep, 1);
    host.objects.Put(1, object.Get());
    object->SetNodeLimit(kQHRaisedNodeLimit);
    object->PushTreeSimple(host.finder.Get(), kLoopTree, 1);
    int64_t nodes = 0;
    for (auto _ : state) {
        object->RunTick(0, false, 0);
        nodes += object->GetNodeCounter();
    }
    if (object->GetError() != 0)
        state.SkipWithError(("the loop raised VM error " + std::to_string(object->GetError())).c_str());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    object->SetNodeLimit(kQHDefaultNodeLimit);
    object->Clear();
}
BENCHMARK(BM_InterpreterLoopReal);

// The same records through a switch: the expression operators and owners
// the loop uses, and the wait of an object that cannot sleep.
void BM_InterpreterLoopRealSwitch(benchmark::State& state) {
    std::vector<PlainNode> nodes;
    for (const sRealNode& n : RealLoop()) {
        PlainNode plain{n.opcode, n.trueExit, n.falseExit, 1, {}};
        std::memcpy(plain.operand, n.operand.bytes, sizeof(plain.operand));
        nodes.push_back(plain);
    }
    int16_t temps[8] = {};
    int16_t params[1] = {0};
    uint16_t index = 0;
    int64_t count = 0;
    auto cell = [&](uint8_t owner, int16_t i) -> int16_t* { return owner == kTempOwner ? &temps[i] : &params[i]; };
    for (auto _ : state) {
        bool yielded = false;
        while (!yielded) {
            const PlainNode& node = nodes[index];
            ++count;
            bool result = true;
            const uint8_t* b = node.operand;
            if (node.opcode == 2) {
                const int16_t left = static_cast<int16_t>(b[0] | (b[1] << 8));
                const int16_t right = static_cast<int16_t>(b[2] | (b[3] << 8));
                int16_t* l = cell(b[6], left);
                const int16_t r = b[7] == kLiteralOwner ? right : *cell(b[7], right);
                switch (b[5]) {
                case 1: result = *l < r; break;
                case 3: *l = static_cast<int16_t>(*l + r); break;
                case 5: *l = r; break;
                default: break;
                }
            } else {
                int16_t& counter = params[static_cast<int16_t>(b[0] | (b[1] << 8))];
                if (counter > 0) {
                    --counter;
                    yielded = true;
                    continue;
                }
            }
            index = result ? node.trueExit : node.falseExit;
        }
        benchmark::DoNotOptimize(temps[0]);
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterLoopRealSwitch);

void BM_ObjectsWaitingReal(benchmark::State& state) {
    constexpr int kObjects = 1000;
    cBenchHost host;
    host.simulator.tickFlags = 0;
    PutReal(host, kYieldTree, {{0, 0, 0, cQHNodeOperand(0)}});
    std::vector<cJBRefPtr<cRealObject>> objects;
    const int16_t counter = 30000;
    for (int i = 0; i < kObjects; ++i) {
        objects.emplace_back(new cRealObject(host.type.Get(), &host.objects));
        cRealObject* object = objects.back().Get();
        object->SetObjectId(static_cast<int16_t>(i + 1));
        object->SetObjectData(kQHDataNoSleep, 1);
        host.objects.Put(static_cast<int16_t>(i + 1), object);
        object->PushTree(host.finder.Get(), &counter, 1, kYieldTree, 0, static_cast<int16_t>(i + 1), 0, 3);
    }
    for (auto _ : state)
        for (auto& object : objects)
            object->RunBehaviourStep(0, false, 0);
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["s/object"] = benchmark::Counter(static_cast<double>(state.iterations() * kObjects),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (auto& object : objects)
        object->Clear();
}
BENCHMARK(BM_ObjectsWaitingReal);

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
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
