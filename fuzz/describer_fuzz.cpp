// Nodes from content are described for the listings and the editor: any
// opcode (0-255 and tree calls) with any operand bytes, described with and
// without a describe context, must give a text and no sanitizer report.

#include <cstddef>
#include <cstdint>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

using k2gfuzz::Check;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder && holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

struct sWorld {
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHPrimitiveDescriber> describer;
    cJBRefPtr<cIQHObjectType> type;
};

sWorld& World() {
    static sWorld* world = [] {
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        auto* system = new simfake::cFakeSimulatorSystem;
        Check(framework->RegisterService(system));
        auto* made = new sWorld;
        made->finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        made->describer = Make<cIQHPrimitiveDescriber>(&QHCreatePrimitiveDescriber, kJBIID_cIQHPrimitiveDescriber);
        made->finder->Init(0, made->describer.Get(), nullptr, nullptr, nullptr);
        made->type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        cJBRefPtr<cIQHObjectDefinition> definition =
            Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        made->type->SetDefinition(definition.Get());
        made->type->SetTreeProvider(made->finder.Get());
        // A called tree that is cacheable, with a mask of temps.
        cJBRefPtr<cIQHBehaviorTree> called = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
        called->SetFlags(0x18);
        called->SetCacheTempsMask(0xA5);
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = 0x1000;
        system->Put(key, called.Get());
        return made;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 19)
        return 0;
    sWorld& world = World();
    const uint16_t opcode = data[0] == 0xFF ? static_cast<uint16_t>(0x1000 + data[1] % 2) : data[1];
    cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(static_cast<int16_t>(data[2] & 1 ? 0x8009 : 0x8002));
    cQHNodeOperand operand(opcode);
    for (int32_t i = 0; i < 16; ++i)
        operand.bytes[i] = data[3 + i];
    tree->AddNode(opcode, 0xFFFD, 0xFFFE, &operand);
    world.describer->SetContext((data[2] & 2) ? world.type.Get() : nullptr);
    cXKString text;
    world.describer->Describe(world.finder.Get(), tree->GetNode(0), text, 0x1000);
    world.describer->DescribeName(world.finder.Get(), tree->GetNode(0), text);
    Check(text.CStr() != nullptr);
    world.describer->IsPassiveNode(tree->GetNode(0));
    world.describer->SetContext(nullptr);
    return 0;
}
