// Trees from content run on objects: any nodes of the primitives built so
// far (with the object primitives: searches, arrays, removal of another
// object, type tests, distance, direction, object trees and snapping), with
// any operands and calls among the trees, must end within the node limit, fail
// only with VM errors, keep every object array within 32767 elements and
// leave no sanitizer report. The inventories of every kind (one of them full,
// some tokens with instance data) never pass their bounds.
//
// The input is cut into 1 to 4 trees of 1 to 8 nodes; every node takes 20
// bytes: an opcode selector, two exits and 16 operand bytes, then one byte
// of call flags. The last two bytes also chain neighbours 1 to 4 (three
// bits per successor, so the chain may cycle). Two objects run them for a
// few ticks. Global calls and effects on objects without a model take
// their missing-service paths.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHResourceFile.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/tests/FakeInventory.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeSimulatorSystem.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/PrimitiveServiceFakes.h"

namespace {

using k2gfuzz::Check;

constexpr uint16_t kOpcodes[] = {0,  2,  7,  8,  10, 15, 49, 122, 28, 31, 118, 18, 32, 11,
                                 12, 20, 51, 25, 26, 33, 119, 23, 51, 51, 1,  112, 46, 113};
constexpr uint8_t kOpcodeCount = sizeof(kOpcodes) / sizeof(kOpcodes[0]);
constexpr int16_t kFirstTree = 0x1000;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder && holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

// Neighbours 1 to 4 whose successor chain each input sets: it may cycle,
// and the neighbour walks must still end.
class cFuzzNeighbours final : public cFakeNeighbourRegistry {
public:
    int16_t NextNeighborId(int16_t id) override { return id >= 0 && id <= 4 ? successor[id] : 0; }
    int16_t successor[5] = {1, 2, 3, 4, 0};
};

struct sWorld {
    simfake::cFakeSimulatorSystem* system = nullptr;
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    cJBCOM com;
    primfakes::cFakeInventory inventories[5];
    primfakes::cFakeInventorySource inventorySource;
    cJBRefPtr<cIQHResourceFile> soundFiles[3];
    cFuzzNeighbours neighbours;
};

sWorld* gWorld = nullptr;

sWorld& World() {
    if (gWorld)
        return *gWorld;
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    gWorld = new sWorld;
    gWorld->system = new simfake::cFakeSimulatorSystem;
    Check(framework->RegisterService(gWorld->system));
    sQHVMComponents components;
    components.simulator = [] { return static_cast<cIQHSimulator*>(&gWorld->simulator); };
    components.objectManager = [] { return static_cast<cIQHObjectManager*>(&gWorld->objects); };
    components.inventories = [] { return static_cast<cIQHInventorySource*>(&gWorld->inventorySource); };
    components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&gWorld->neighbours); };
    QHSetVMComponents(components);
    Check(gWorld->com.Init());
    objfakes::RecordPartsDirector();
    primfakes::AddPrimitiveClasses();
    for (int16_t id = 1; id <= 4; ++id)
        gWorld->neighbours.Add(id);
    // Kinds 0 and 4 ignore the id; lot 1, family 1 and neighbour 1 exist.
    for (int16_t kind = 0; kind <= 4; ++kind)
        gWorld->inventorySource.inventories[{kind, static_cast<int16_t>(kind >= 1 && kind <= 3 ? 1 : 0)}] =
            &gWorld->inventories[kind];
    gWorld->finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    cJBRefPtr<cIQHPrimitiveDescriber> describer =
        Make<cIQHPrimitiveDescriber>(&QHCreatePrimitiveDescriber, kJBIID_cIQHPrimitiveDescriber);
    gWorld->finder->Init(0, describer.Get(), nullptr, nullptr, nullptr);
    gWorld->type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    gWorld->definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    gWorld->definition->SetField(58, 8);
    gWorld->definition->SetField(59, 2);
    gWorld->type->SetDefinition(gWorld->definition.Get());
    gWorld->type->SetTreeProvider(gWorld->finder.Get());
    for (int32_t i = 0; i < 3; ++i) {
        cJBRefPtr<cIJBUnknown> file(QHCreateResourceFile());
        Check(file && file->QueryInterface(kJBIID_cIQHResourceFile,
                                           reinterpret_cast<void**>(gWorld->soundFiles[i].ReceiveInto())));
        primfakes::gSoundNames[{gWorld->soundFiles[i].Get(), 1}] = i == 2 ? "vox_one" : "One";
    }
    gWorld->finder->SetPrivateSource(gWorld->finder->GetPrivateGroup(), gWorld->soundFiles[0].Get());
    gWorld->finder->SetGlobalSource(gWorld->finder->GetGlobalGroup(), gWorld->soundFiles[1].Get());
    gWorld->finder->SetSemiGlobalSource(gWorld->finder->GetSemiGlobalGroup(), gWorld->soundFiles[2].Get());
    return *gWorld;
}

class cFuzzObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

// Fresh inventories for each input: a few tokens in every list, some with
// instance data, and the lot's singular list full.
void FillInventories(sWorld& world) {
    for (int32_t kind = 0; kind <= 4; ++kind) {
        primfakes::cFakeInventory& inventory = world.inventories[kind];
        inventory.ClearSingular(false);
        inventory.ClearCounted();
        inventory.ownerGroup = kind == 2 ? 0 : 0x77;
        inventory.Put(1, 1, {1, 2}, kind == 3 ? 500 : 0);
        inventory.Put(2, 4);
        inventory.AddCounted(1, 0, 0, 32000);
        inventory.AddCounted(2, 3, 1, 1);
    }
    primfakes::cFakeInventory& lot = world.inventories[1];
    while (lot.GetSingularCount() < kQHInventoryMaxTokens)
        lot.Put(3, 0);
}

void CheckInventories(sWorld& world) {
    for (primfakes::cFakeInventory& inventory : world.inventories) {
        Check(inventory.GetSingularCount() <= kQHInventoryMaxTokens);
        for (cIQHInventoryToken* token : inventory.counted)
            Check(token->GetProperty(0) >= 1 && token->GetProperty(0) <= kQHInventoryMaxCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    sWorld& world = World();
    const int32_t trees = 1 + data[0] % 4;
    std::size_t at = 1;
    for (int32_t t = 0; t < trees; ++t) {
        cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
        tree->SetSignature(kQHTreeSignatureCurrent);
        tree->SetArgumentCount(at < size ? data[at++] % 5 : 0);
        tree->SetLocalCount(at < size ? data[at++] % 3 : 0);
        const int32_t nodes = at < size ? 1 + data[at++] % 8 : 1;
        for (int32_t n = 0; n < nodes && at + 20 <= size; ++n, at += 20) {
            const uint8_t selector = data[at];
            const uint16_t opcode = selector < 0xF0 ? kOpcodes[selector % kOpcodeCount]
                                                    : static_cast<uint16_t>(kFirstTree + selector % 4);
            auto exit = [](uint8_t b) -> uint16_t { return b >= 0xF8 ? static_cast<uint16_t>(0xFF00 | b) : b % 9; };
            cQHNodeOperand operand(opcode);
            for (int32_t i = 0; i < 16; ++i)
                operand.bytes[i] = data[at + 3 + i];
            if (opcode == 28)
                operand.bytes[5] %= 2;  // run at once on me or the stack object
            if (opcode == 18) {
                // Remove the stack object or nobody, never the running object.
                operand.bytes[0] = static_cast<uint8_t>(1 + operand.bytes[0] % 2);
                operand.bytes[1] = 0;
            }
            tree->AddNode(opcode, exit(data[at + 1]), exit(data[at + 2]), &operand);
        }
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = static_cast<uint32_t>(kFirstTree + t);
        world.system->Put(key, tree.Get());
    }
    world.simulator.tickFlags = static_cast<uint8_t>(data[size - 1] & 7);
    // Three bits per successor, from the input's last bytes.
    const uint32_t chain = data[size - 2] | (static_cast<uint32_t>(data[size - 1]) << 8);
    for (int32_t id = 0; id <= 4; ++id)
        world.neighbours.successor[id] = static_cast<int16_t>(((chain >> (3 * id)) & 7) % 5);
    world.simulator.funds = 1000;
    FillInventories(world);
    std::vector<cJBRefPtr<cFuzzObject>> objects;
    for (int16_t id = 1; id <= 2; ++id) {
        objects.emplace_back(new cFuzzObject(world.type.Get(), &world.objects));
        objects.back()->SetObjectId(id);
        world.objects.Put(id, objects.back().Get());
    }
    objects[0]->SetNodeLimit(2000);
    for (auto& object : objects)
        object->PushTreeSimple(world.finder.Get(), kFirstTree, static_cast<int16_t>(3 - object->GetObjectId()));
    for (int32_t tick = 0; tick < 4; ++tick) {
        for (auto& object : objects) {
            if (object->GetFrameCount() == 0)
                continue;
            try {
                object->RunBehaviourStep(tick, false, 0);
            } catch (const cQHMissingFrameError&) {
                continue;
            }
            const int16_t error = object->GetError();
            Check(error >= 0 && error <= kQHVMErrorMaxDepth);
            object->ClearError();
        }
    }
    for (auto& object : objects)
        for (int32_t array = 0; array < object->GetObjectArrayCount(); ++array)
            Check(object->GetObjectArrayLength(array) <= 32767);
    world.objects.removals.clear();
    CheckInventories(world);
    objects[0]->SetNodeLimit(kQHDefaultNodeLimit);
    for (auto& object : objects)
        object->Clear();
    objects.clear();
    for (int32_t t = 0; t < 4; ++t) {
        cJBResourceKey key;
        key.type = kQHTypeBHAV;
        key.instance = static_cast<uint32_t>(kFirstTree + t);
        world.system->Drop(key);
    }
    return 0;
}
