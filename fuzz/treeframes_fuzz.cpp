// Saved tree stacks come from lot files: any bytes must load into at most
// 1001 frames or fail, and a few interpreter steps over what loaded must
// end in a result, a VM error or the missing-frame failure, never a crash.
//
// The first byte is the file version; the rest is the frame list. Frame
// links name finder 0 (a finder with two small trees) or nothing.

#include <cstddef>
#include <cstdint>
#include <map>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

using k2gfuzz::Check;

class cLinks final : public cIQHObjectDefinitionBinder {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const*) override { return stream.WriteInt16(-1); }
    bool ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) override {
        int16_t number = 0;
        if (!out || !stream.ReadInt16(&number))
            return false;
        auto it = finders.find(number);
        *out = it == finders.end() ? nullptr : it->second;
        return true;
    }
    void ResetDefinition(cIQHObjectType*) override {}
    void RebindDefinition(cIQHObjectType*) override {}
    void LinkToTemplate(cIQHObjectType*) override {}

    std::map<int16_t, cIQHTreeFinder*> finders;
};

// Primitives answer by their opcode: true, false, yield or continue.
class cFuzzStack final : public cQHTreeStack {
public:
    cFuzzStack() { ResetFrames(8, temps); }
    ~cFuzzStack() = default;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t ExecutePrimitive(cQHTreeStackFrame*, cIQHTreeNode* node) override {
        return static_cast<int32_t>(node->GetOpcode() % 4);
    }
    int16_t EvaluateDataReference(int16_t owner, int16_t index, cQHShortVarRef*, void**, int32_t*, bool,
                                  bool) override {
        return static_cast<int16_t>(owner ^ index);
    }
    void SetError(int16_t) override {}
    int16_t temps[8] = {};
};

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder && holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

struct sWorld {
    simfake::cFakeSimulatorSystem* system = nullptr;
    cJBRefPtr<cIQHTreeFinder> finder;
};

// Tree 0x1000: a primitive that takes either exit to the call of 0x1001;
// tree 0x1001: one primitive returning true or false.
sWorld& World() {
    static sWorld world = [] {
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        sWorld made;
        made.system = new simfake::cFakeSimulatorSystem;
        Check(framework->RegisterService(made.system));
        auto put = [&](uint32_t id, std::initializer_list<uint16_t> opcodes) {
            cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
            tree->SetSignature(kQHTreeSignatureCurrent);
            tree->SetArgumentCount(2);
            uint16_t index = 0;
            for (uint16_t opcode : opcodes) {
                cQHNodeOperand operand(opcode);
                const auto next = static_cast<uint16_t>(index + 1u < opcodes.size() ? index + 1 : kQHExitReturnTrue);
                tree->AddNode(opcode, next, kQHExitReturnFalse, &operand);
                ++index;
            }
            cJBResourceKey key;
            key.type = kQHTypeBHAV;
            key.instance = id;
            made.system->Put(key, tree.Get());
        };
        put(0x1000, {1, 0x1001, 2});
        put(0x1001, {0, 1});
        made.finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        return made;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    sWorld& world = World();
    cLinks links;
    links.finders[0] = world.finder.Get();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (size > 1)
        static_cast<cXKOStream&>(*stream).Write(data + 1, static_cast<uint32_t>(size - 1));
    cQHVersionScope scope(static_cast<cXKIStream&>(*stream), data[0]);
    cFuzzStack stack;
    const bool loaded = stack.GetFrameList()->LoadFrames(*stream, &links, 1);
    Check(stack.GetFrameCount() <= static_cast<int32_t>(kQHMaxSavedFrames));
    if (!loaded)
        Check(stack.GetFrameCount() == 0);
    for (int tick = 0; tick < 4 && stack.GetFrameCount() > 0; ++tick) {
        try {
            stack.RunTick(tick, false, 0);
        } catch (const cQHMissingFrameError&) {
            break;
        }
        stack.ClearError();
    }
    stack.Clear();
    return 0;
}
