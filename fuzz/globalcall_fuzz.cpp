// The numbered global calls with any call number, temps, locals and
// primitive state, each service present or missing: every run answers 0, 1
// or 2 or raises a VM error of the known table, and leaves no sanitizer
// report. A call that yields runs again, at most eight times.
//
// Input: call number (2 bytes), a byte of present services, the primitive
// state (4 bytes), a local count byte, then temps 0-7 and up to four locals
// (2 bytes each).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace {

using k2gfuzz::Check;

constexpr int16_t kTree = 0x1000;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder && holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

struct cUnit final : cIJBUnknown {
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

class cLots final : public cIQHLotTable, public cIQHLotRegistry {
public:
    // Lives inside the test's world: no counting.
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int16_t NextLotId(int16_t id) override { return id < 3 ? static_cast<int16_t>(id + 1) : 0; }
    bool GetLotBounds(int16_t id, int32_t out[4]) override {
        if (id < 1 || id > 3)
            return false;
        const int32_t b[4] = {id * 100, -id * 50, id * 100 + 0x7FFFFFF, 0x7FFFFFFF};
        for (int i = 0; i < 4; ++i)
            out[i] = b[i];
        return true;
    }
    bool GetLotState(int16_t id, int32_t& state) override {
        state = id;
        return id >= 1 && id <= 3;
    }
    cIJBUnknown* GetLotRecord(int32_t id) override { return id >= 1 && id <= 3 ? &record : nullptr; }
    bool GetLotName(int32_t id, cIJBString& out) override {
        out.SetCStr("Lot");
        return id == 1;
    }
    bool GetSavedLotFunds(int32_t, int32_t& funds) override {
        funds = 0x7FFFFFF0;
        return true;
    }
    cUnit record;
};

class cManager final : public simfake::cFakeNeighborhoodManager {
public:
    bool CanChangeView() override { return true; }
    bool IsNeighborhoodViewActive() override { return flags & 2; }
    // Bit 0: lot 2 is loaded, else only the empty lot.
    void SetFlags(uint8_t value) {
        flags = value;
        SetLot(flags & 1 ? 2 : -1);
    }
    uint8_t flags = 0;
};

class cWants final : public cIQHWantsAndFears {
public:
    bool GetWantCounts(int16_t, int32_t& a, int32_t& b) override {
        a = 0x7FFFFFFF;
        b = -5;
        return true;
    }
    void SetWantCounts(int16_t, int32_t, int32_t) override {}
    bool GetThirdWantCount(int16_t, int32_t&) override { return false; }
    void SetThirdWantCount(int16_t, int32_t) override {}
    void SetWantLevel(int16_t, int32_t) override {}
    void RefreshWants(int16_t) override {}
    void AddWantObject(cIQHObjectInstance*, int32_t, int32_t) override {}
    void AddWantNeighbour(cIQHPersonDescription*, int32_t, int32_t) override {}
    void ClearWants(int16_t) override {}
    void LockWants(int16_t, int32_t) override {}
    void LockFears(int16_t, int32_t) override {}
    void RerollWants(int16_t, int32_t, int32_t) override {}
};

class cNeighbours final : public cIQHNeighbourRegistry {
public:
    int16_t* GetNeighbourValueCell(int16_t, int32_t) override { return nullptr; }
    cIQHPersonData* GetNeighbourPersonData(int16_t, bool) override { return nullptr; }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t) override { return nullptr; }
    bool HasNeighbour(int16_t id) override { return id == 1; }
    bool GetNeighbourName(int16_t, cIJBString&) override { return false; }
    int16_t FirstNeighborId() override { return 1; }
    int16_t NextNeighborId(int16_t) override { return 0; }
    cIQHPersonDescription* GetNeighbor(int16_t id, int32_t) override { return id == 1 ? neighbour.Get() : nullptr; }
    uint32_t GetGroup() override { return 0; }
    void Dump(cXKTextOStream&) override {}
    cJBRefPtr<cIQHPersonDescription> neighbour;
};

class cTree final : public cIQHFamilyTreeService {
public:
    cIQHFamilyLinkRecord* GetLinkRecord(int16_t) override { return nullptr; }
};

struct sWorld {
    simfake::cFakeSimulatorSystem* system = nullptr;
    simfake::cFakeSimulator simulator;
    simfake::cFakeObjectManager objects;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    cJBCOM com;
    cLots lots;
    cManager manager;
    cWants wants;
    cNeighbours neighbours;
    cTree tree;
    std::unique_ptr<persontests::cFakeRecord> record;
    uint8_t present = 0;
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
    sQHVMComponents c;
    c.simulator = [] { return static_cast<cIQHSimulator*>(&gWorld->simulator); };
    c.objectManager = [] { return static_cast<cIQHObjectManager*>(&gWorld->objects); };
    c.lotTable = [] { return gWorld->present & 1 ? static_cast<cIQHLotTable*>(&gWorld->lots) : nullptr; };
    c.lotRegistry = [] { return gWorld->present & 2 ? static_cast<cIQHLotRegistry*>(&gWorld->lots) : nullptr; };
    c.neighbourhoodManager = [] {
        return gWorld->present & 4 ? static_cast<cIQHNeighborhoodManager*>(&gWorld->manager) : nullptr;
    };
    c.wantsAndFears = [] { return gWorld->present & 8 ? static_cast<cIQHWantsAndFears*>(&gWorld->wants) : nullptr; };
    c.neighbourRegistry = [] {
        return gWorld->present & 16 ? static_cast<cIQHNeighbourRegistry*>(&gWorld->neighbours) : nullptr;
    };
    c.familyTree = [] { return gWorld->present & 32 ? static_cast<cIQHFamilyTreeService*>(&gWorld->tree) : nullptr; };
    QHSetVMComponents(c);
    Check(gWorld->com.Init());
    gWorld->finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    gWorld->type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    gWorld->definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    gWorld->type->SetDefinition(gWorld->definition.Get());
    gWorld->type->SetTreeProvider(gWorld->finder.Get());
    gWorld->record = std::make_unique<persontests::cFakeRecord>(0x50000001u);
    gWorld->neighbours.neighbour =
        Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
    gWorld->neighbours.neighbour->Init(1, gWorld->record.get());
    cJBRefPtr<cIQHBehaviorTree> tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(kQHTreeSignatureCurrent);
    tree->SetLocalCount(4);
    cQHNodeOperand operand(1);
    tree->AddNode(1, 0xFFFE, 0xFFFE, &operand);
    cJBResourceKey key;
    key.type = kQHTypeBHAV;
    key.instance = static_cast<uint32_t>(kTree);
    gWorld->system->Put(key, tree.Get());
    return *gWorld;
}

class cFuzzObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

int16_t Word(const uint8_t* data, std::size_t size, std::size_t at) {
    return at + 1 < size ? static_cast<int16_t>(data[at] | (data[at + 1] << 8)) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 64)
        return 0;
    sWorld& world = World();
    const int16_t call = Word(data, size, 0);
    world.present = data[2];
    world.manager.SetFlags(static_cast<uint8_t>(data[2] >> 6));
    const uint32_t state = data[3] | (data[4] << 8) | (data[5] << 16) | (static_cast<uint32_t>(data[6]) << 24);
    const uint8_t locals = data[7] % 5;
    cJBRefPtr<cFuzzObject> me(new cFuzzObject(world.type.Get(), &world.objects));
    me->SetObjectId(1);
    world.objects.Put(1, me.Get());
    me->PushTreeSimple(world.finder.Get(), kTree, 1);
    cQHTreeStackFrame* frame = me->GetTopFrame();
    Check(frame != nullptr);
    frame->SetLocalCount(locals);
    for (int32_t i = 0; i < locals; ++i)
        frame->SetLocal(i, Word(data, size, 24 + 2 * static_cast<std::size_t>(i)));
    frame->SetPrimitiveState(state);
    for (int32_t t = 0; t < 8; ++t)
        me->SetTemp(t, Word(data, size, 8 + 2 * static_cast<std::size_t>(t)));
    uint8_t operand[16] = {static_cast<uint8_t>(call), static_cast<uint8_t>(static_cast<uint16_t>(call) >> 8)};
    for (int32_t run = 0; run < 8; ++run) {
        int32_t result = 0;
        try {
            result = cQHPrimitives::GlobalCall(*me, frame, operand);
        } catch (const cQHVMError& e) {
            Check(e.GetCode() > 0 && e.GetCode() <= kQHVMErrorMaxDepth);
            break;
        }
        Check(result >= 0 && result <= 2);
        if (result != kPrimitiveYield)
            break;
    }
    me->Clear();
    world.objects.Put(1, nullptr);
    return 0;
}
