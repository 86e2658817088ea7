#include "simulator/sim/h/QHObjectDefinition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace objdtests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

cJBRefPtr<cIQHObjectDefinition> NewDefinition() {
    return Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
}

cJBRefPtr<cIJBStreamable> Streamable(cIQHObjectDefinition& definition) {
    cJBRefPtr<cIJBStreamable> out;
    EXPECT_TRUE(definition.QueryInterface(kJBIID_cIJBStreamable, out.ReceiveInto()));
    return out;
}

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

// A record by hand: the name field, the version and count 16-bit fields
// starting at field 2 (field i holds value i * 3 + 1).
std::string Record(const std::string& name, int32_t version, int fieldCount) {
    std::string s(name.substr(0, 64));
    s.resize(64, '\0');
    PutU32(s, static_cast<uint32_t>(version));
    for (int i = 0; i < fieldCount; ++i) {
        const uint16_t v = static_cast<uint16_t>((i + 2) * 3 + 1);
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    return s;
}

std::string NameOf(cIQHObjectDefinition& definition) {
    cXKString name;
    EXPECT_TRUE(definition.GetName(name));
    return std::string(name.Data(), name.Length());
}

TEST(ObjectDefinition, TheLampRecordIsWrittenByteForByteAndReadBack) {
    auto lamp = NewDefinition();
    lamp->SetName(cXKString("Lamp"));
    lamp->SetField(9, 4);
    lamp->SetField(202, 0x12345678);
    lamp->SetField(18, 100);
    lamp->SetField(64, 1);
    const std::string bytes = WriteBytes(*Streamable(*lamp));
    ASSERT_EQ(bytes.size(), 288u);
    EXPECT_EQ(bytes.substr(0, 5), std::string("Lamp\0", 5));
    EXPECT_EQ(bytes.substr(4, 60), std::string(60, '\0'));
    EXPECT_EQ(bytes.substr(0x40, 4), std::string("\x8c\0\0\0", 4));
    EXPECT_EQ(bytes.substr(0x52, 2), std::string("\x04\0", 2));
    EXPECT_EQ(bytes.substr(0x5c, 4), std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(bytes.substr(0x64, 2), std::string("\x64\0", 2));
    EXPECT_EQ(bytes.substr(0xc0, 2), std::string("\x01\0", 2));
    EXPECT_EQ(bytes.substr(0x118), std::string("\x04\0\0\0Lamp", 8));

    auto back = NewDefinition();
    ASSERT_TRUE(ReadBytes(*Streamable(*back), bytes));
    EXPECT_EQ(NameOf(*back), "Lamp");
    EXPECT_EQ(back->GetFieldValue(201), 140);
    EXPECT_EQ(back->GetFieldValue(9), 4);
    EXPECT_EQ(back->GetFieldValue(202), 0x12345678);
    EXPECT_EQ(back->GetFieldValue(18), 100);
    EXPECT_EQ(back->GetFieldValue(210), 1);  // field 64 as written, not forced
    EXPECT_EQ(WriteBytes(*Streamable(*back)), bytes);
}

TEST(ObjectDefinition, VersionsDecideWhatIsRead) {
    const struct {
        int32_t version;
        int stored;       // fields in the record after the version
        int32_t field79;  // expected afterwards
        int32_t field80;
        int32_t field107;
        int32_t field210;
    } cases[] = {
        {136, 78, 79 * 3 + 1, 0, 0, 1},
        {137, 106, 79 * 3 + 1, 80 * 3 + 1, 107 * 3 + 1, 1},
        {140, 106, 79 * 3 + 1, 80 * 3 + 1, 107 * 3 + 1, (65 * 3 + 1) << 16 | (64 * 3 + 1)},
        // Unknown layouts read nothing more: the old values stay.
        {120, 0, -7, -7, -7, 1},
        {141, 0, -7, -7, -7, static_cast<int32_t>(0xFFF9FFF9u)},
    };
    for (const auto& c : cases) {
        auto definition = NewDefinition();
        for (int32_t i = 2; i < 108; ++i)
            definition->SetField(i, -7);
        ASSERT_TRUE(ReadBytes(*Streamable(*definition), Record("Chair", c.version, c.stored))) << c.version;
        EXPECT_EQ(definition->GetFieldValue(201), c.version);
        EXPECT_EQ(definition->GetFieldValue(79), c.field79) << c.version;
        EXPECT_EQ(definition->GetFieldValue(80), c.field80) << c.version;
        EXPECT_EQ(definition->GetFieldValue(107), c.field107) << c.version;
        EXPECT_EQ(definition->GetFieldValue(210), c.field210) << c.version;
        EXPECT_EQ(NameOf(*definition), "Chair");
    }
}

TEST(ObjectDefinition, NamesKeepSixtyThreeCharactersAndACutRecordChangesNothing) {
    auto definition = NewDefinition();
    const std::string seventy(70, 'n');
    definition->SetName(cXKString(seventy.c_str()));
    const std::string bytes = WriteBytes(*Streamable(*definition));
    EXPECT_EQ(bytes.substr(0, 64), std::string(64, 'n'));  // all 64 written
    auto back = NewDefinition();
    ASSERT_TRUE(ReadBytes(*Streamable(*back), bytes));
    EXPECT_EQ(NameOf(*back), std::string(63, 'n'));

    back->SetField(50, 9);
    for (std::size_t size : {std::size_t{0}, std::size_t{40}, std::size_t{66}, std::size_t{100}})
        EXPECT_FALSE(ReadBytes(*Streamable(*back), Record("Cut", 140, 106).substr(0, size))) << size;
    EXPECT_EQ(NameOf(*back), std::string(63, 'n'));
    EXPECT_EQ(back->GetFieldValue(50), 9);
}

TEST(ObjectDefinition, WideFieldsOverlayPairsOfShortFields) {
    const struct {
        int32_t wide, low;
    } pairs[] = {{201, 0}, {202, 14}, {203, 70}, {204, 72}, {205, 92},
                 {206, 21}, {207, 23}, {208, 29}, {209, 52}, {210, 64}};
    for (auto p : pairs) {
        auto definition = NewDefinition();
        ASSERT_TRUE(definition->SetField(p.wide, static_cast<int32_t>(0x8765FEDCu)));
        EXPECT_EQ(definition->GetFieldValue(p.low), static_cast<int16_t>(0xFEDC)) << p.wide;
        EXPECT_EQ(definition->GetFieldValue(p.low + 1), static_cast<int16_t>(0x8765)) << p.wide;
        EXPECT_EQ(definition->GetFieldValue(p.wide), static_cast<int32_t>(0x8765FEDCu));
        EXPECT_EQ(definition->GetShortFieldValue(p.wide), 0xFFFF);
        int16_t* first = definition->GetFieldAddress(p.wide);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(definition->GetFieldAddress(p.low + 1), first);
        EXPECT_EQ(definition->GetFieldAddress(p.low), first);
        // The address is the definition's own storage.
        *first = 0x1234;
        EXPECT_EQ(definition->GetFieldValue(p.low), 0x1234);
    }
    auto definition = NewDefinition();
    definition->SetField(40, 0x18000);  // the low 16 bits, sign-extended on reading
    EXPECT_EQ(definition->GetFieldValue(40), -32768);
    EXPECT_EQ(definition->GetShortFieldValue(40), -32768);
    EXPECT_EQ(definition->GetFieldAddress(41), definition->GetFieldAddress(40) + 1);
    for (int32_t outside : {-1, 108, 200, 211}) {
        int32_t out = 5;
        EXPECT_EQ(definition->GetFieldValue(outside), -1) << outside;
        EXPECT_FALSE(definition->GetField(outside, out));
        EXPECT_EQ(out, -1);
        EXPECT_FALSE(definition->SetField(outside, 1));
        EXPECT_EQ(definition->GetFieldAddress(outside), nullptr);
    }
}

TEST(ObjectDefinition, TilesGroupsPartsAndFlags) {
    const struct {
        int16_t group10, position11;
        bool single, master;
        int32_t group, part;
    } cases[] = {
        {0, 0x0203, true, false, 2, 3},
        {1, -1, false, true, -1, 255},
        {1, 0x0100, false, false, 1, 0},
        {1, static_cast<int16_t>(0xFE05), false, false, -2, 5},
    };
    for (auto c : cases) {
        auto definition = NewDefinition();
        definition->SetField(10, c.group10);
        definition->SetField(11, c.position11);
        EXPECT_EQ(definition->IsSingleTile(), c.single);
        EXPECT_EQ(definition->IsMultiTileMaster(), c.master);
        int32_t group = 0, part = 0;
        definition->GetGroupAndPart(group, part);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(static_cast<int16_t>(definition->ComposeGroupAndPart(group, part)), c.position11);
        EXPECT_EQ(definition->GetFieldValue(11), c.position11);  // composing changes nothing
    }
    auto definition = NewDefinition();
    definition->SetField(91, 2);
    EXPECT_FALSE(definition->GetFlag91Bit0());
    EXPECT_TRUE(definition->GetFlag91Bit1());
}

TEST(ObjectDefinition, TheDirectorMakesDefinitionsForTheirInterfacesOnly) {
    cJBCOMDirector* director = GetKynCOMDirector();
    cJBRefPtr<cIQHObjectDefinition> definition;
    ASSERT_TRUE(director->GetClassObject(kQHCLSID_cQHObjectDefinition, kJBIID_cIQHObjectDefinition,
                                         definition.ReceiveInto()));
    EXPECT_EQ(definition->GetRefCount(), 1u);
    EXPECT_EQ(Streamable(*definition)->GetClassId(), kQHCLSID_cQHObjectDefinition);
    cJBRefPtr<cIJBPersistResource> resource;
    ASSERT_TRUE(definition->QueryInterface(kJBIID_cIJBPersistResource, resource.ReceiveInto()));
    EXPECT_EQ(resource->GetType(), kQHCLSID_cQHObjectDefinition);
    // A foreign interface: no object, and the new one is freed (the sanitizer
    // build reports a leak otherwise).
    void* out = nullptr;
    EXPECT_FALSE(director->GetClassObject(kQHCLSID_cQHObjectDefinition, kJBIID_cIQHObjectType, &out));
    EXPECT_EQ(out, nullptr);
}

}  // namespace objdtests
