// Keyboard-accelerator texts are edited by hand. Any text must parse without
// failing, and every binding handed to the table must keep its key code in
// the low 16 bits: no text may reach the modifier or direction bits except
// through the words that set them. Bindings come in ascending key order,
// each key once.

#include <cstddef>
#include <cstdint>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBKeyAcceleratorTable.h"
#include "persist/framework/h/XKWinKeyAccelerator.h"
#include "persist/tests/PersistAcceleratorTestSupport.h"
#include "persist/tests/PersistTestSupport.h"

using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(k2gpersist::Bytes(data, data + size)));

    cJBRefPtr<cIXKWinKeyAcceleratorRes> resource(
        static_cast<cIXKWinKeyAcceleratorRes*>(JBCreateKeyAcceleratorResource()));
    Check(resource->ParseText(record.Get()));
    cJBRefPtr<k2gpersist::cRecordingAcceleratorTable> table(new k2gpersist::cRecordingAcceleratorTable);
    Check(resource->EnumerateBindings(table.Get()));
    constexpr uint32_t kAllowed = 0xFFFF | kJBKeyShift | kJBKeyControl | kJBKeyAlt | kJBKeyRelease;
    const auto& added = table->added;
    for (size_t i = 0; i < added.size(); ++i) {
        Check((added[i].first & ~kAllowed) == 0);
        Check((added[i].first & 0xFFFF) != 0);
        Check(i == 0 || added[i - 1].first < added[i].first);
    }
    return 0;
}
