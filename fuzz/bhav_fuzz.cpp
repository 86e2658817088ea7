// Behaviour trees come from content packages: a tree read from any bytes
// must analyse, walk and write without reading past its nodes, and what it
// writes must read back to the same tree.
//
// The tree is known to its finder as private tree 4096, so calls of that id
// form cycles for ComputeFlags. Its listing, in both forms, names every node.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeListing.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

using k2gfuzz::Check;

class cCountingVisitor final : public cIQHFlowVisitor {
public:
    void Begin() override { ++calls; }
    void Node(int32_t, uint16_t, uint16_t) override { ++calls; }
    void Jump(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void Unreachable(int32_t) override { ++calls; }
    void End() override { ++calls; }
    uint64_t calls = 0;
};

// Counts the listing's lines.
class cLineCounter final : public cXKTextOStream {
public:
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        for (; *text; ++text)
            lines += *text == '\n';
        return true;
    }
    uint64_t lines = 0;
};

simfake::cFakeSimulatorSystem* System() {
    static simfake::cFakeSimulatorSystem* system = [] {
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        auto* made = new simfake::cFakeSimulatorSystem;
        Check(framework->RegisterService(made));
        return made;
    }();
    return system;
}

cJBRefPtr<cIQHBehaviorTree> NewTree() {
    cJBRefPtr<cIJBUnknown> holder(QHCreateBehaviorTree());
    cJBRefPtr<cIQHBehaviorTree> tree;
    Check(holder->QueryInterface(kJBIID_cIQHBehaviorTree, tree.ReceiveInto()));
    return tree;
}

std::string Written(cIQHBehaviorTree& tree) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(tree.Write(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

bool ReadFrom(cIQHBehaviorTree& tree, const void* data, size_t size) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (size)
        static_cast<cXKOStream&>(*in).Write(data, static_cast<uint32_t>(size));
    return tree.Read(*in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    simfake::cFakeSimulatorSystem* system = System();
    cJBRefPtr<cIQHBehaviorTree> tree = NewTree();
    ReadFrom(*tree, data, size);

    // Written in the current layout, the tree reads back the same (before
    // ComputeFlags marks its derived bits current, which no read keeps).
    const std::string first = Written(*tree);
    cJBRefPtr<cIQHBehaviorTree> again = NewTree();
    Check(ReadFrom(*again, first.data(), first.size()));
    Check(Written(*again) == first);

    cJBResourceKey key;
    key.type = kQHTypeBHAV;
    key.instance = 4096;
    system->Put(key, tree.Get());
    cJBRefPtr<cIJBUnknown> holder(QHCreateTreeFinder());
    cJBRefPtr<cIQHTreeFinder> finder;
    Check(holder->QueryInterface(kJBIID_cIQHTreeFinder, finder.ReceiveInto()));
    tree->ComputeFlags(finder.Get());
    Check((tree->GetFlags() & kQHTreeFlagDerivedCurrent) != 0);
    finder->TreeClosureVersion(4096);

    cCountingVisitor visitor;
    tree->WalkFlow(&visitor);
    uint32_t held = 0;
    while (tree->GetNode(held))
        ++held;
    Check(visitor.calls <= 2 + 3ull * held + 8192);
    for (uint32_t i = 0; i < held; ++i) {
        tree->IsNodeTarget(static_cast<int32_t>(i));
        tree->HasOnlyTrueExit(static_cast<int32_t>(i));
    }

    for (const bool detailed : {false, true}) {
        cLineCounter listing;
        QHPrintTree(listing, finder.Get(), 4096, detailed);
        Check(listing.lines >= held);  // names may hold line ends
    }

    system->Clear();
    return 0;
}
