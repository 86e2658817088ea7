// Object packages: any package record lists its GUIDs and loads without
// crashing, never makes more objects than its bytes can describe, and
// leaves nothing behind once the lot is cleared. The registry knows a plain
// object (GUID 1), the placeholder and a two-tile object (master GUID 0x10),
// so a package may name a whole group.
//
// Input: the package record's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/ObjectRecordFakes.h"

namespace {

using k2gfuzz::Check;

constexpr uint32_t kPackageType = 0x4F6FD33D;
constexpr uint32_t kGroup = 0x7000;

cJBRefPtr<cIQHObjectType> NewType(uint32_t guid, int32_t kind, int32_t tileGroup, int32_t tilePosition) {
    cJBRefPtr<cIJBUnknown> madeDefinition(QHCreateObjectDefinition());
    cJBRefPtr<cIQHObjectDefinition> definition;
    Check(madeDefinition->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
    definition->SetField(kQHFieldObjectType, kind);
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    definition->SetField(kQHFieldMultiTileGroup, tileGroup);
    definition->SetField(kQHFieldTilePosition, tilePosition);
    cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
    cJBRefPtr<cIQHObjectType> type;
    Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
    type->SetDefinition(definition.Get());
    return type;
}

struct sWorld {
    sWorld() {
        // The module calls back into the world while it starts.
        world = this;
        SetGlobalFrameWork(new cJBFrameWork);
        // Objects save and load their record parts and data tables, which
        // come through the component object.
        objfakes::RecordPartsDirector();
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        com.Init();
        GetKynCOMDirector()->AddDirector(objfakes::RecordPartsDirector());
        JBRegisterDataTablesClass(*objfakes::RecordPartsDirector());
        folder->Add(NewType(1, 1, 0, 0).Get());
        folder->Add(NewType(0x10, 1, 3, -1).Get());
        folder->Add(NewType(0x11, 1, 3, 3 * 256).Get());
        folder->Add(NewType(0x12, 1, 3, 3 * 256 + 1).Get());
        folder->Add(NewType(0x3C08965F, 1, 0, 0).Get());
        folder->placeholderObject = folder->types.back().Get();
        sQHVMComponents components;
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(world->folder.Get()); };
        components.objectManager = [] { return world->module; };
        QHSetVMComponents(components);
        QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
        module->Init();
    }
    cJBCOM com;
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    cIQHObjectManager* module = nullptr;
    static inline sWorld* world = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!sWorld::world)
        sWorld::world = new sWorld;
    sWorld& world = *sWorld::world;
    if (size > (1u << 16))
        return 0;
    cJBRefPtr<persontests::cMemorySegment> database(new persontests::cMemorySegment);
    database->records[{kPackageType, kGroup, 1000, 0}].assign(reinterpret_cast<const char*>(data), size);

    cIQHObjectManager& module = *world.module;
    std::vector<uint32_t> guids;
    if (module.ReadObjectPackageGuids(1000, kGroup, database.Get(), guids))
        Check(guids.size() <= size / 4);
    const int16_t root = module.LoadObjectPackage(1000, kGroup, database.Get(), 0);
    // A failed load leaves nothing behind.
    if (root == 0)
        Check(module.GetRunList()->empty());
    Check(module.GetObjectTableSize() <= kQHMaxObjectId);
    if (root != 0) {
        // What came in goes out again.
        cJBRefPtr<persontests::cMemorySegment> again(new persontests::cMemorySegment);
        module.SaveObjectPackage(root, kGroup, again.Get(), 0);
    }
    module.ClearObjects();
    Check(module.GetRunList()->empty());
    return 0;
}
