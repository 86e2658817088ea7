// Object records of saved lots: a record of any version and any bytes
// loads without crashing and without growing the object beyond what the
// input holds (attributes, rows, strings, slots, frames and alarms within
// their bounds), and what was loaded saves again.
//
// The same record is then loaded, with the part record's tail, into the
// second part of a two-part multi-tile group: whatever lead id the tail
// names, the part ends in a group of at most the parts that exist.
//
// Input: the version in the first two bytes (taken modulo 198), then the
// record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHMultiTileObject.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/ObjectRecordFakes.h"

namespace {

using k2gfuzz::Check;

// The object's type: its definition asks for eight attributes and one
// object-array row, and it has no package.
struct sWorld {
    sWorld() {
        SetGlobalFrameWork(new cJBFrameWork);
        objfakes::RecordPartsDirector();
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        com.Init();
        cJBRefPtr<cIJBUnknown> made(QHCreateObjectDefinition());
        Check(made->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
        definition->SetField(58, 8);
        definition->SetField(59, 1);
        cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
        Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
        type->SetDefinition(definition.Get());
        // Multi-tile parts of group 3.
        cJBRefPtr<cIJBUnknown> madePart(QHCreateObjectDefinition());
        Check(madePart->QueryInterface(kJBIID_cIQHObjectDefinition, partDefinition.ReceiveInto()));
        partDefinition->SetField(58, 8);
        partDefinition->SetField(10, 1);
        partDefinition->SetField(11, 3);
        cJBRefPtr<cIJBUnknown> madePartType(QHCreateObjectType());
        Check(madePartType->QueryInterface(kJBIID_cIQHObjectType, partType.ReceiveInto()));
        partType->SetDefinition(partDefinition.Get());
    }
    cJBCOM com;
    cJBRefPtr<cIQHObjectDefinition> definition;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> partDefinition;
    cJBRefPtr<cIQHObjectType> partType;
    simfake::cFakeObjectManager objects;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sWorld* world = new sWorld;
    if (size < 2 || size > (1u << 16))
        return 0;
    const int32_t version = (data[0] | (data[1] << 8)) % (kQHCurrentObjectVersion + 1);
    cJBRefPtr<cQHObjectInstance> object(new cQHObjectInstance(world->type.Get(), &world->objects));
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (size > 2)
        static_cast<cXKOStream&>(*stream).Write(data + 2, static_cast<uint32_t>(size - 2));
    {
        cXKIStream& in = *stream;
        cQHVersionScope scope(in, version);
        object->Load(in);
    }
    // Every kept word arrived as two bytes of the input.
    const size_t words = size / 2 + 8;
    Check(static_cast<size_t>(object->GetAttributeCount()) <= words);
    Check(static_cast<size_t>(object->GetSemiAttributeCount()) <= words);
    Check(object->GetObjectArrayCount() <= 1);
    Check(static_cast<size_t>(object->GetObjectArrayLength(0)) <= words);
    Check(static_cast<size_t>(object->GetSlotCount()) <= words);
    Check(object->GetFrameCount() <= static_cast<int32_t>(kQHMaxSavedFrames));
    Check(object->AlarmCount() <= 4096);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    object->Save(*out);

    // Ids 1 and 2: the group; 3: an object of another kind.
    cJBRefPtr<cQHMultiTileObject> lead(new cQHMultiTileObject(world->partType.Get(), &world->objects));
    cJBRefPtr<cQHMultiTileObject> part(new cQHMultiTileObject(world->partType.Get(), &world->objects));
    lead->SetObjectId(1);
    part->SetObjectId(2);
    object->SetObjectId(3);
    world->objects.Put(1, lead.Get());
    world->objects.Put(2, part.Get());
    world->objects.Put(3, object.Get());
    part->Parts().SetLead(&lead->Parts(), true);
    stream = cJBRefPtr<cXKMemoryStream>(new cXKMemoryStream);
    if (size > 2)
        static_cast<cXKOStream&>(*stream).Write(data + 2, static_cast<uint32_t>(size - 2));
    {
        cXKIStream& in = *stream;
        cQHVersionScope scope(in, version);
        part->Load(in);
    }
    Check(part->GetPartCount() <= 2 && lead->GetPartCount() <= 2);
    Check(part->Parts().GetLead() == &part->Parts() || part->Parts().GetLead() == &lead->Parts());
    out = cJBRefPtr<cXKMemoryStream>(new cXKMemoryStream);
    part->Save(*out);
    for (int16_t id = 1; id <= 3; ++id)
        world->objects.Put(id, nullptr);
    return 0;
}
