#include "persist/framework/h/XKWinKeyAccelerator.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBKeyAcceleratorTable.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/tests/PersistAcceleratorTestSupport.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_accelerator_tests {

using namespace k2gpersist;
using Bindings = AcceleratorBindings;
using cRecordingTable = cRecordingAcceleratorTable;

cJBRefPtr<cIXKWinKeyAcceleratorRes> NewResource() {
    return cJBRefPtr<cIXKWinKeyAcceleratorRes>(static_cast<cIXKWinKeyAcceleratorRes*>(JBCreateKeyAcceleratorResource()));
}

void Parse(cIXKWinKeyAcceleratorRes& resource, const std::string& text) {
    cJBRefPtr<cJBDBRecordMemoryBlock> record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(BytesOf(text)));
    EXPECT_TRUE(resource.ParseText(record.Get()));
}

Bindings BindingsOf(const std::string& text) {
    auto resource = NewResource();
    Parse(*resource, text);
    cJBRefPtr<cRecordingTable> table(new cRecordingTable);
    EXPECT_TRUE(resource->EnumerateBindings(table.Get()));
    return table->added;
}

TEST(PersistAccelerators, LinesBindKeysWithModifiersAndDirection) {
    struct Case {
        const char* line;
        Bindings expected;
    };
    const Case cases[] = {
        {"control s = 0x8001", {{0x20053, {0x8001, 0, 0, 0}}}},
        {"a up = 0x10", {{0x10000041, {0x10, 0, 0, 0}}}},
        {"a down = 0x10", {{0x41, {0x10, 0, 0, 0}}}},
        {"up = 0x10", {{38, {0x10, 0, 0, 0}}}},
        {"shift = 0x5", {{0x10, {5, 0, 0, 0}}}},
        {"control alt = 0x5", {{0x40011, {5, 0, 0, 0}}}},
        {"numpad5 = 0x1", {{101, {1, 0, 0, 0}}}},
        {"numpad+ = 0x1", {{107, {1, 0, 0, 0}}}},
        {"pagedown = 0x1", {{34, {1, 0, 0, 0}}}},
        {"Shift F12 = 0x1 0x2 0x3 0x4 0x5", {{0x1007B, {1, 2, 3, 4}}}},
        {"7 = 0x1", {{55, {1, 0, 0, 0}}}},
        {"0x70 = 0x1", {{0x70, {1, 0, 0, 0}}}},
        {"112 = 0x1", {{112, {1, 0, 0, 0}}}},
        {"control = = 0x10", {{0x200BB, {0x10, 0, 0, 0}}}},
        {"x = 0x3 \"and 7\"", {{0x58, {3, 0, 0, 0}}}},
        {"\t  b = 0x3 017 -5 4294967296  ", {{0x42, {3, 15, 0xFFFFFFFB, 0xFFFFFFFF}}}},
        {"c = 0x1 -3000000000 12ab 08 5", {{0x43, {1, 0x80000000, 5, 0}}}},
        {"backspace escape = 0x1", {{27, {1, 0, 0, 0}}}},
        // Lines that bind nothing.
        {"a = 16", {}},
        {"// a = 0x1", {}},
        {"; a = 0x1", {}},
        {"a 0x1", {}},
        {"= 0x1", {}},
        {"nothing = 0x1", {}},
        {"0x10000 = 0x1", {}},
        {"f70000 = 0x1", {}},
        {"0x1234567890 = 0x1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BindingsOf(c.line), c.expected) << c.line;

    // With "all" the numbers go to the key alone and with each combination
    // of the three modifiers.
    Bindings all;
    for (uint32_t m : {0u, 0x10000u, 0x20000u, 0x30000u, 0x40000u, 0x50000u, 0x60000u, 0x70000u})
        all.push_back({0x70 | m, {0x20, 1, 0xFFFFFFFF, 0}});
    EXPECT_EQ(BindingsOf("all f1 = 0x20 1 -1"), all);
}

TEST(PersistAccelerators, FirstBindingOfAKeyWinsAcrossLinesAndParses) {
    EXPECT_EQ(BindingsOf("b = 0x1\r\n\r\nb = 0x2\nc = 0x3"),
              (Bindings{{0x42, {1, 0, 0, 0}}, {0x43, {3, 0, 0, 0}}}));
    auto resource = NewResource();
    Parse(*resource, "d = 0x4\r");
    Parse(*resource, "d = 0x5\ra = 0x6");
    cJBRefPtr<cRecordingTable> table(new cRecordingTable);
    resource->EnumerateBindings(table.Get());
    EXPECT_EQ(table->added, (Bindings{{0x41, {6, 0, 0, 0}}, {0x44, {4, 0, 0, 0}}}));
}

TEST(PersistAccelerators, FactoryMakesAndReadsOnlyAcceleratorResources) {
    cJBRefPtr<cIJBResourceFactory> factory(static_cast<cIJBResourceFactory*>(JBCreateKeyAcceleratorFactory()));
    cJBRefPtr<cJBDBRecordMemoryBlock> record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(
        NewBlockRecord(BytesOf("control s = 0x8001"), Key(kJBResourceTypeKeyAccelerators, 0, 1)));
    cJBRefPtr<cIXKWinKeyAcceleratorRes> resource;
    ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIXKWinKeyAcceleratorRes,
                                          resource.ReceiveInto()));
    cJBRefPtr<cRecordingTable> table(new cRecordingTable);
    resource->EnumerateBindings(table.Get());
    EXPECT_EQ(table->added, (Bindings{{0x20053, {0x8001, 0, 0, 0}}}));
    // The resource part answers the other ids and knows its key.
    cJBRefPtr<cIJBPersistResource> part;
    ASSERT_TRUE(resource->QueryInterface(kJBIID_cIJBPersistResource, part.ReceiveInto()));
    EXPECT_EQ(part->GetType(), kJBResourceTypeKeyAccelerators);
    cXKString name;
    EXPECT_TRUE(resource->GetClassName(name));
    EXPECT_EQ(Text(name), "cXKWinKeyAcceleratorRes");
    EXPECT_FALSE(factory->WriteResource(part.Get(), record->GetRecord()));
    EXPECT_FALSE(resource->WriteText(nullptr));

    cJBRefPtr<cJBDBRecordMemoryBlock> other =
        cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(BytesOf("a = 0x1"), Key(0x1234, 0, 1)));
    void* none = &none;
    EXPECT_FALSE(factory->CreateResource(0x1234, kJBIID_cIJBPersistResource, &none, 0, 0));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(factory->CreateFromRecord(other->GetRecord(), kJBIID_cIJBPersistResource, &none));
    cJBRefPtr<cIJBPersistResource> plain(new cJBPersistResource);
    EXPECT_FALSE(factory->ReadResource(plain.Get(), record->GetRecord()));
}

}  // namespace persist_accelerator_tests
