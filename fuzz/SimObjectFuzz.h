#pragma once

// Helpers of the harnesses that read simulator records: input bytes as a
// memory stream, and a definition registry that knows a few GUIDs.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectFolder.h"

namespace k2gfuzz {

// The bytes as a stream positioned at their start.
inline cJBRefPtr<cXKMemoryStream> MemoryInput(const void* data, size_t size) {
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    if (size > 0)
        static_cast<cXKOStream&>(*in).Write(data, static_cast<uint32_t>(size));
    return in;
}

// An object type whose definition has the GUID.
inline cJBRefPtr<cIQHObjectType> NewObjectType(uint32_t guid) {
    cJBRefPtr<cIJBUnknown> madeDefinition(QHCreateObjectDefinition());
    cJBRefPtr<cIQHObjectDefinition> definition;
    Check(madeDefinition->QueryInterface(kJBIID_cIQHObjectDefinition, definition.ReceiveInto()));
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    cJBRefPtr<cIJBUnknown> madeType(QHCreateObjectType());
    cJBRefPtr<cIQHObjectType> type;
    Check(madeType->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()));
    type->SetDefinition(definition.Get());
    return type;
}

// Installs, once per process, a definition registry that knows the GUIDs
// of the first call; records naming other GUIDs lose those items.
inline void InstallDefinitionRegistry(std::initializer_list<uint32_t> guids) {
    static simfake::cFakeObjectFolder* folder = nullptr;
    if (folder)
        return;
    folder = new simfake::cFakeObjectFolder;
    folder->AddRef();
    for (uint32_t guid : guids)
        folder->Add(NewObjectType(guid).Get());
    sQHVMComponents components;
    components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(folder); };
    QHSetVMComponents(components);
}

}  // namespace k2gfuzz
