#pragma once
// The interpreter's test bench: a framework with the fake simulator system,
// a fake simulator and object manager in the component table, a real tree
// finder whose trees are put into the fake system by id, and a tree stack
// whose primitives and operand evaluation are scripted.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeSimulator.h"

namespace vmbench {

// One node of a test tree: opcode word, exits and operand bytes.
struct TestNode {
    uint16_t opcode;
    uint16_t trueExit;
    uint16_t falseExit;
    std::vector<uint8_t> operand = {};
};

struct TreeShape {
    uint8_t arguments = 0;
    uint8_t locals = 0;
    uint8_t type = 0;
    uint8_t flags = 0;
    uint8_t tempsMask = 0;
    int16_t signature = kQHTreeSignatureCurrent;
};

inline cJBRefPtr<cIQHBehaviorTree> MakeTree(const std::vector<TestNode>& nodes, const TreeShape& shape = {}) {
    auto tree = behaviourtests::Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(shape.signature);
    tree->SetArgumentCount(shape.arguments);
    tree->SetLocalCount(shape.locals);
    tree->SetTreeType(shape.type);
    tree->SetFlags(shape.flags);
    tree->SetCacheTempsMask(shape.tempsMask);
    for (const TestNode& n : nodes) {
        cQHNodeOperand operand(n.opcode);
        for (std::size_t i = 0; i < n.operand.size() && i < 16; ++i)
            operand.bytes[i] = n.operand[i];
        tree->AddNode(n.opcode, n.trueExit, n.falseExit, &operand);
    }
    return tree;
}

// Operand bytes of a tree call: four (owner, index) operands and the flags.
inline std::vector<uint8_t> CallOperands(std::vector<std::pair<uint8_t, int16_t>> operands, uint8_t flags) {
    std::vector<uint8_t> bytes(16, 0);
    for (std::size_t i = 0; i < operands.size() && i < 4; ++i) {
        bytes[3 * i] = operands[i].first;
        bytes[3 * i + 1] = static_cast<uint8_t>(operands[i].second);
        bytes[3 * i + 2] = static_cast<uint8_t>(static_cast<uint16_t>(operands[i].second) >> 8);
    }
    bytes[12] = flags;
    return bytes;
}

class cScriptedStack;
using Primitive = std::function<int32_t(cScriptedStack&, cQHTreeStackFrame*, cIQHTreeNode*)>;

// A tree stack whose primitives are scripted per opcode; an opcode without
// a script aborts. Operands evaluate to owner * 1000 + index.
class cScriptedStack final : public cQHTreeStack {
public:
    cScriptedStack() { ResetFrames(8, temps); }
    ~cScriptedStack() = default;

    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) override {
        ++primitiveRuns;
        auto it = primitives.find(node->GetOpcode());
        return it == primitives.end() ? kPrimitiveAbort : it->second(*this, frame, node);
    }
    int16_t EvaluateDataReference(int16_t owner, int16_t index, cQHShortVarRef*, void**, int32_t*, bool,
                                  bool) override {
        evaluated.push_back({owner, index});
        return static_cast<int16_t>(owner * 1000 + index);
    }
    void SetError(int16_t code) override {
        errors.push_back(code);
        SetCacheEnabled(0);
    }
    void OnFramePopped() override { ++pops; }
    void UseTempsForCache() { mCacheTemps = temps; }

    std::map<uint16_t, Primitive> primitives;
    std::vector<std::pair<int16_t, int16_t>> evaluated;
    std::vector<int16_t> errors;
    int16_t temps[8] = {};
    int32_t primitiveRuns = 0;
    int32_t pops = 0;
    uint32_t refs = 0;
};

// The framework, the fakes in the component table and one tree finder whose
// trees live in the fake simulator system under group 0.
class cVMHost {
public:
    void Start() {
        host.Start();
        current = this;
        sQHVMComponents components;
        components.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        components.lotWorld = [] { return current->lotWorld; };
        QHSetVMComponents(components);
        finder = behaviourtests::Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    }
    void Stop() {
        finder = nullptr;
        QHSetVMComponents(sQHVMComponents{});
        host.Stop();
        current = nullptr;
    }
    ~cVMHost() { Stop(); }

    // Puts tree under id (replacing any tree there).
    void Put(int16_t id, cIQHBehaviorTree* tree) {
        host.system->Put(behaviourtests::Key(kQHTypeBHAV, 0, static_cast<uint32_t>(id)), tree);
    }
    void Put(int16_t id, const std::vector<TestNode>& nodes, const TreeShape& shape = {}) {
        Put(id, MakeTree(nodes, shape).Get());
    }

    void UseLotWorld(cIQHLotWorld* world) { lotWorld = world; }

    behaviourtests::cSimHost host;
    cIQHLotWorld* lotWorld = nullptr;
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cJBRefPtr<cIQHTreeFinder> finder;
    static inline cVMHost* current = nullptr;
};

// A link writer and reader of tree sources over a map: each finder is
// written as its number, -1 for none.
class cFakeBinder final : public cIQHObjectDefinitionBinder {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) override {
        int16_t number = -1;
        for (const auto& [n, finder] : finders)
            if (source && *source == finder)
                number = n;
        return stream.WriteInt16(number);
    }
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

}  // namespace vmbench
