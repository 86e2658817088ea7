// Real objects running real trees for the benchmarks: the framework with a
// fake simulator system holding the trees, the VM's component table (a
// simulator and an object manager), and one object type whose trees come
// from a real finder.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace k2gbench {

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    if (holder)
        holder->QueryInterface(iid, out.ReceiveInto());
    return out;
}

class cVMHost {
public:
    // realSimulator: the simulator the component table names (not held);
    // null names the host's fake one. Objects take it when they are made.
    explicit cVMHost(cIQHSimulator* realSimulator = nullptr) : named(realSimulator) {
        framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        system = new simfake::cFakeSimulatorSystem;
        framework->RegisterService(system);
        current = this;
        sQHVMComponents components;
        components.simulator = [] {
            return current->named ? current->named : static_cast<cIQHSimulator*>(&current->simulator);
        };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        QHSetVMComponents(components);
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        type->SetDefinition(definition.Get());
        type->SetTreeProvider(finder.Get());
    }
    ~cVMHost() {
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
    cVMHost(const cVMHost&) = delete;
    cVMHost& operator=(const cVMHost&) = delete;

    // A tree of nodes with zeroed operands: opcodes[i] with exits[i].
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

    cIQHSimulator* named = nullptr;
    cJBFrameWork* framework = nullptr;
    simfake::cFakeSimulatorSystem* system = nullptr;
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    static inline cVMHost* current = nullptr;
};

}  // namespace k2gbench
