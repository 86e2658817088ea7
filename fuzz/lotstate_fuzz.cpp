// The lot state of the object module: any object index, id table,
// subscriptions and groups load without crashing, never make more than the
// input can describe, and leave nothing behind once the lot is cleared.
//
// Input: a flags byte (bit 0: the index record is present, bit 1: the groups
// record is), two bytes giving the index record's length, the index record,
// then the groups record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakePersons.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHObjectType> NewType(uint32_t guid, int32_t kind) {
    cJBRefPtr<cIJBUnknown> madeDefinition(QHCreateObjectDefinition());
    cJBRefPtr<cIQHObjectDefinition> definition;
    Check(madeDefinition->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
    definition->SetField(kQHFieldObjectType, kind);
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
    cJBRefPtr<cIQHObjectType> type;
    Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
    type->SetDefinition(definition.Get());
    return type;
}

// A registry of two definitions (GUIDs 1 and 2) and the placeholder object.
struct sWorld {
    sWorld() {
        // The module calls back into the world while it starts.
        world = this;
        SetGlobalFrameWork(new cJBFrameWork);
        folder->Add(NewType(1, 1).Get());
        folder->Add(NewType(2, 7).Get());
        folder->Add(NewType(0x3C08965F, 1).Get());
        folder->placeholderObject = folder->types.back().Get();
        sQHVMComponents components;
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(world->folder.Get()); };
        components.objectManager = [] { return world->module; };
        QHSetVMComponents(components);
        QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
        module->Init();
    }
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    cIQHObjectManager* module = nullptr;
    static inline sWorld* world = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!sWorld::world)
        sWorld::world = new sWorld;
    sWorld& world = *sWorld::world;
    if (size < 3 || size > (1u << 16))
        return 0;
    const uint8_t flags = data[0];
    const size_t first = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    cJBRefPtr<persontests::cMemorySegment> database(new persontests::cMemorySegment);
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    if (flags & 1)
        database->records[{kQHLotStateRecordType, kQHLotStateGroup, 1, 0}].assign(bytes, first);
    if (flags & 2)
        database->records[{kQHLotStateRecordType, kQHLotStateGroup, 2, 0}].assign(bytes + first, size - 3 - first);

    cIQHObjectManager& module = *world.module;
    module.LoadLotState(database.Get());
    Check(module.GetObjectTableSize() <= kQHMaxObjectId);
    // Every object came from eight bytes of the index.
    Check(module.GetRunList()->size() <= size / 8);
    std::vector<cIQHObjectInstance*> watched;
    module.CopyWatchedObjects(watched);
    Check(watched.size() <= size / 4);
    for (int32_t key = 0; key < 4; ++key)
        if (QHObjectGroup* group = module.GetGroup(key))
            Check(group->size() <= size / 2);
    // What loaded saves again and loads to the same objects.
    const size_t loaded = module.GetRunList()->size();
    module.ProcessRemovedObjects();
    const size_t kept = module.GetRunList()->size();
    Check(kept <= loaded);
    cJBRefPtr<persontests::cMemorySegment> again(new persontests::cMemorySegment);
    Check(module.SaveLotState(again.Get()));
    Check(module.LoadLotState(again.Get()));
    Check(module.GetRunList()->size() == kept);
    module.ClearObjects();
    module.ClearGroups();
    Check(module.GetRunList()->empty());
    return 0;
}
