// Inventories and lone tokens: any record reads without crashing and grows
// nothing beyond what its bytes can describe; what was read writes out and
// reads back the same. The definition registry knows three GUIDs, so
// records keep some tokens and drop others.
//
// Input: byte 0 picks the enclosing save version (170 to 197); byte 1 bit 0
// picks a lone token record over an inventory record; the rest is the record.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimObjectFuzz.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHInventories.h"

namespace {

using k2gfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    k2gfuzz::InstallDefinitionRegistry({0x11223344u, 0x55667788u, 0xEF5079E1u});
    if (size < 2 || size > (1u << 16))
        return 0;
    const int32_t version = 170 + data[0] % 28;
    const bool lone = (data[1] & 1) != 0;
    cJBRefPtr<cXKMemoryStream> in = k2gfuzz::MemoryInput(data + 2, size - 2);
    cQHVersionScope scope(static_cast<cXKIStream&>(*in), version);
    if (lone) {
        cJBRefPtr<cIQHInventoryToken> token(static_cast<cIQHInventoryToken*>(QHCreateInventoryToken()));
        if (token->Read(*in))
            Check(static_cast<size_t>(token->GetPropertyCount()) * 2 <= size);
        return 0;
    }
    cJBRefPtr<cIQHInventory> inventory(static_cast<cIQHInventory*>(QHCreateInventory()));
    inventory->Init(static_cast<int16_t>(data[1] >> 1 & 3), 1);
    if (!inventory->Read(*in))
        return 0;
    Check(static_cast<size_t>(inventory->GetSingularCount() + inventory->GetCountedCount()) * 10 <= size);
    // What was read goes out and comes back the same.
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(inventory->Write(*out));
    cJBRefPtr<cIQHInventory> again(static_cast<cIQHInventory*>(QHCreateInventory()));
    cQHVersionScope newest(static_cast<cXKIStream&>(*out), kQHInventorySaveVersion);
    Check(again->Read(*out));
    Check(again->GetSingularCount() == inventory->GetSingularCount());
    Check(again->GetCountedCount() == inventory->GetCountedCount());
    return 0;
}
