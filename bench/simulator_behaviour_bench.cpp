// Behaviour trees are read for every object type a lot loads and walked node
// by node on every interpreter step. Reading a 200-node tree sits beside a
// plain parse of the same bytes into a vector of structs; walking a tree's
// nodes through GetNode beside indexing such a vector; and a ComputeFlags
// over a chain of 500 trees that call each other in a ring.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

using namespace behaviourrecords;

constexpr int kNodes = 200;

std::string TreeBytes() {
    std::vector<Node> nodes;
    for (int i = 0; i < kNodes; ++i) {
        Node n{static_cast<uint16_t>(i % 3 == 0 ? 0x1000 + i : 2), static_cast<uint16_t>(i + 1), 0xFFFE, 1, {}};
        for (int w = 0; w < 8; ++w)
            n.words[w] = static_cast<uint16_t>(i * 8 + w);
        nodes.push_back(n);
    }
    return Tree("bench tree", 0x8009, nodes, 2, 3);
}

cJBRefPtr<cIQHBehaviorTree> NewTree() {
    cJBRefPtr<cIJBUnknown> holder(QHCreateBehaviorTree());
    cJBRefPtr<cIQHBehaviorTree> tree;
    holder->QueryInterface(kJBIID_cIQHBehaviorTree, tree.ReceiveInto());
    return tree;
}

void BM_TreeRead(benchmark::State& state) {
    const std::string bytes = TreeBytes();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (auto _ : state) {
        cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
        stream->Reset();
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(tree->Read(*stream));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TreeRead);

struct PlainNode {
    uint16_t opcode, trueExit, falseExit;
    uint8_t version;
    uint8_t operand[16];
};

// The least a reader must do: copy each node's 23 bytes into a struct.
void BM_TreeReadPlainBaseline(benchmark::State& state) {
    const std::string bytes = TreeBytes();
    for (auto _ : state) {
        const std::string copy = bytes;
        std::vector<PlainNode> nodes;
        nodes.reserve(kNodes);
        const char* at = copy.data() + 77;
        for (int i = 0; i < kNodes; ++i, at += 23) {
            PlainNode n;
            std::memcpy(&n.opcode, at, 2);
            std::memcpy(&n.trueExit, at + 2, 2);
            std::memcpy(&n.falseExit, at + 4, 2);
            n.version = static_cast<uint8_t>(at[6]);
            std::memcpy(n.operand, at + 7, 16);
            nodes.push_back(n);
        }
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TreeReadPlainBaseline);

void BM_NodeWalk(benchmark::State& state) {
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    const std::string bytes = TreeBytes();
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    tree->Read(*stream);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; cIQHTreeNode* node = tree->GetNode(i); ++i)
            sum += node->GetOpcode() + node->GetTrueExit() + node->GetOperandWord(3);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NodeWalk);

void BM_NodeWalkPlainBaseline(benchmark::State& state) {
    std::vector<PlainNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
        nodes[i] = PlainNode{static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), 0xFFFE, 1, {}};
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const PlainNode& n : nodes)
            sum += n.opcode + n.trueExit + static_cast<uint32_t>(n.operand[6] | (n.operand[7] << 8));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NodeWalkPlainBaseline);

// A ring of trees 4096 .. 4096 + n - 1, each calling the next.
void BM_ComputeFlagsRing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    auto* system = new simfake::cFakeSimulatorSystem;
    framework->RegisterService(system);
    std::vector<cJBRefPtr<cIQHBehaviorTree>> trees;
    for (int i = 0; i < count; ++i) {
        cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
        tree->AddNode(static_cast<uint16_t>(4096 + (i + 1) % count), 0xFFFD, 0xFFFD, nullptr);
        tree->AddNode(i == count / 2 ? 50 : 1, 0xFFFD, 0xFFFD, nullptr);
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = static_cast<uint32_t>(4096 + i);
        system->Put(key, tree.Get());
        trees.push_back(tree);
    }
    cJBRefPtr<cIJBUnknown> holder(QHCreateTreeFinder());
    cJBRefPtr<cIQHTreeFinder> finder;
    holder->QueryInterface(kJBIID_cIQHTreeFinder, finder.ReceiveInto());
    for (auto _ : state) {
        for (auto& tree : trees)
            tree->SetFlags(0);
        trees[0]->ComputeFlags(finder.Get());
        benchmark::DoNotOptimize(trees.back()->GetFlags());
    }
    state.SetItemsProcessed(state.iterations() * count);
    trees.clear();
    finder.Reset();
    system->Clear();
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
}
BENCHMARK(BM_ComputeFlagsRing)->Arg(500);

}  // namespace
