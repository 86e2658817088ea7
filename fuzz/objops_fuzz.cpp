// The object module as a state machine: the input drives creation (plain
// objects and a two-tile object), removal requests, removals, deletions and
// the draining of the removed queue. After every step the module must hold
// together: each table entry answers its own id, the run list holds exactly
// the table's objects, the entry-point index names only registered objects,
// every group names only registered parts, and every message 130 has been
// closed by its 131 in nested order.
//
// Input: pairs of bytes (operation, argument).

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHObjectType> NewType(uint32_t guid, int32_t tileGroup, int32_t tilePosition) {
    cJBRefPtr<cIJBUnknown> madeDefinition(QHCreateObjectDefinition());
    cJBRefPtr<cIQHObjectDefinition> definition;
    Check(madeDefinition->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
    definition->SetField(kQHFieldObjectType, 1);
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    definition->SetField(kQHFieldMultiTileGroup, tileGroup);
    definition->SetField(kQHFieldTilePosition, tilePosition);
    cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
    cJBRefPtr<cIQHObjectType> type;
    Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
    type->SetDefinition(definition.Get());
    return type;
}

// Keeps the open 130s: each 131 must close the newest.
class cBrackets final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(cIJBMessage* message) override {
        const auto id = static_cast<int64_t>(message->GetData1());
        if (message->GetType() == kQHMsgObjectDestroying) {
            open.push_back(id);
        } else {
            Check(!open.empty() && open.back() == id);
            open.pop_back();
        }
        return false;
    }
    std::vector<int64_t> open;
};

struct sWorld {
    sWorld() {
        // The module calls back into the world while it starts.
        world = this;
        frameWork = new cJBFrameWork;
        SetGlobalFrameWork(frameWork);
        void* made = nullptr;
        Check(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &made));
        server = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(made));
        Check(frameWork->RegisterService(server.Get()));
        Check(server->Init());
        GetMessageServer()->Subscribe(brackets.Get(), kQHMsgObjectDestroying);
        GetMessageServer()->Subscribe(brackets.Get(), kQHMsgObjectDestroyed);
        folder->Add(NewType(1, 0, 0).Get());
        folder->Add(NewType(0x10, 3, -1).Get());
        folder->Add(NewType(0x11, 3, 3 * 256).Get());
        folder->Add(NewType(0x12, 3, 3 * 256 + 1).Get());
        sQHVMComponents components;
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(world->folder.Get()); };
        components.objectManager = [] { return world->module; };
        QHSetVMComponents(components);
        QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
        module->Init();
    }
    cJBFrameWork* frameWork = nullptr;
    cJBRefPtr<cIJBSystemService> server;
    cJBRefPtr<cBrackets> brackets{new cBrackets};
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    cIQHObjectManager* module = nullptr;
    static inline sWorld* world = nullptr;
};

void CheckWhole(cIQHObjectManager& module, const cBrackets& brackets) {
    Check(brackets.open.empty());
    const std::vector<cIQHObjectInstance*>& table = *module.GetObjectTable();
    std::set<cIQHObjectInstance*> registered;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (cIQHObjectInstance* object = table[i]) {
            Check(object->GetObjectId() == static_cast<int16_t>(i + 1));
            registered.insert(object);
        }
    std::set<cIQHObjectInstance*> running;
    for (cIQHObjectInstance* object : *module.GetRunList())
        Check(running.insert(object).second && registered.count(object));
    Check(running.size() == registered.size());
    for (int32_t n = 0; n < 57; ++n)
        if (const sQHObjectIndexRecord* record = module.GetEntryPointIndex(n))
            for (const auto& entry : record->entries)
                Check(module.GetObjectById(entry.first) != nullptr);
    for (cIQHObjectInstance* object : registered)
        if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(object))
            for (cQHMultiTilePartList* part : member->Members())
                Check(registered.count(part->GetPart()) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!sWorld::world)
        sWorld::world = new sWorld;
    sWorld& world = *sWorld::world;
    cIQHObjectManager& module = *world.module;
    if (size > 4096)
        return 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i] % 7;
        const auto id = static_cast<int16_t>(data[i + 1] % 40);
        switch (op) {
        case 0: module.CreateObject(world.folder->FindByGUID(1), 0, nullptr, false); break;
        case 1: module.CreateObject(world.folder->FindByGUID(0x10), 0, nullptr, (data[i + 1] & 0x80) != 0); break;
        case 2: module.RequestObjectRemoval(id); break;
        case 3: module.RemoveObject(id, (data[i + 1] & 0x80) != 0); break;
        case 4: module.DeleteObject(id); break;
        case 5: module.ProcessRemovedObjects(); break;
        case 6: module.UpdateHousekeeping(false); break;
        }
        CheckWhole(module, *world.brackets);
    }
    module.ClearObjects();
    Check(module.GetRunList()->empty());
    world.brackets->open.clear();  // ClearObjects opens without closing
    return 0;
}
