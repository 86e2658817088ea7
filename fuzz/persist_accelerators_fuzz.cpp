// Keyboard-accelerator texts are edited by hand. Any text must parse without
// failing, and every binding handed to the table must keep its key code in
// the low 16 bits: no text may reach the modifier or direction bits except
// through the words that set them. Bindings come in ascending key order,
// each key once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBKeyAcceleratorTable.h"
#include "persist/framework/h/XKWinKeyAccelerator.h"

namespace {

using k2gfuzz::Check;

class cRecordingTable final : public cJBUnknownImplOf<cIJBKeyAcceleratorTable> {
public:
    std::vector<uint32_t> keys;
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool AddBinding(uint32_t key, const cJBWinMessage* record) override {
        Check(record != nullptr);
        keys.push_back(key);
        return true;
    }
    bool AddBindingID(uint32_t, uint32_t) override { return false; }
    bool RemoveBinding(uint32_t) override { return false; }
    bool HasBinding(uint32_t, bool, bool) override { return false; }
    bool Lookup(uint32_t, uint32_t, bool, cJBWinMessage*) override { return false; }
    bool LookupID(uint32_t, uint32_t, bool, uint32_t*) override { return false; }
    bool LookupMessage(const cJBWinMessage&, cJBWinMessage*) override { return false; }
    bool LookupMessageID(const cJBWinMessage&, uint32_t*) override { return false; }
    uint32_t FindKeys(uint32_t, uint32_t*, uint32_t& capacity) override {
        capacity = 0;
        return 0;
    }
    bool HandleKeyMessage(const cJBWinMessage&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(static_cast<uint32_t>(size));
    if (size)
        std::memcpy(block->Data(), data, size);
    cJBRefPtr<cJBDBRecordMemoryBlock> record(new cJBDBRecordMemoryBlock({}, block));
    block->Release();

    cJBRefPtr<cIXKWinKeyAcceleratorRes> resource(
        static_cast<cIXKWinKeyAcceleratorRes*>(JBCreateKeyAcceleratorResource()));
    Check(resource->ParseText(record.Get()));
    cJBRefPtr<cRecordingTable> table(new cRecordingTable);
    Check(resource->EnumerateBindings(table.Get()));
    constexpr uint32_t kAllowed = 0xFFFF | kJBKeyShift | kJBKeyControl | kJBKeyAlt | kJBKeyRelease;
    for (size_t i = 0; i < table->keys.size(); ++i) {
        Check((table->keys[i] & ~kAllowed) == 0);
        Check((table->keys[i] & 0xFFFF) != 0);
        Check(i == 0 || table->keys[i - 1] < table->keys[i]);
    }
    return 0;
}
