#include "simulator/sim/h/QHSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectFolder.h"

namespace slottests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

// Little-endian bytes by hand.
struct Bytes {
    std::string s;
    Bytes& I16(int16_t v) { return Raw(&v, 2); }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

cJBRefPtr<cIQHSlotRecord> NewRecord() { return Make<cIQHSlotRecord>(&QHCreateSlotRecord, kJBIID_cIQHSlotRecord); }
cJBRefPtr<cIQHSlotResource> NewResource() {
    return Make<cIQHSlotResource>(&QHCreateSlotResource, kJBIID_cIQHSlotResource);
}

// A record read with the version a slot resource would install.
cJBRefPtr<cIQHSlotRecord> ReadRecord(int32_t version, const std::string& bytes, bool* ok = nullptr) {
    auto record = NewRecord();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cXKIStream& in = *stream;
    cQHVersionScope scope(in, version);
    const bool read = record->Read(in);
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read) << version;
    return record;
}

// The middle layouts: type, offsets, three words and flags, target.
Bytes Middle(int32_t v, int16_t type, float x, float y, float z, int32_t flags) {
    Bytes b;
    b.I16(type).F32(x).F32(y).F32(z).I32(7).I32(8).I32(9).I32(flags);
    if (v >= 4)
        b.I32(3);
    return b;
}

TEST(SlotRecord, OldLayoutsConvertOffsetsDistancesFacingAndScale) {
    {  // version 0: Z as a 16-bit integer, X and Y in sixteenths
        auto r = ReadRecord(0, Bytes().F32(32).F32(-16).I16(12).I16(3).s);
        EXPECT_FLOAT_EQ(r->GetOffsetX(), 2.0f);
        EXPECT_FLOAT_EQ(r->GetOffsetY(), -1.0f);
        EXPECT_FLOAT_EQ(r->GetOffsetZ(), 12.0f);
        EXPECT_EQ(r->GetType(), 3);
        EXPECT_EQ(r->GetFlags(), 0);
        EXPECT_EQ(r->GetSlotId(), -1);
        EXPECT_EQ(r->GetFacing(), kQHFacingModeB);
        EXPECT_FLOAT_EQ(r->GetRadius(), 0.1875f * 0.0625f);
    }
    {  // version 2: Z as a float and one more word that is dropped
        auto r = ReadRecord(2, Bytes().F32(16).F32(16).F32(1.5f).I16(4).I16(99).s);
        EXPECT_FLOAT_EQ(r->GetOffsetZ(), 1.5f);
        EXPECT_EQ(r->GetType(), 4);
    }
    {  // version 3: no target slot, distances or radius
        auto r = ReadRecord(3, Middle(3, 0, 16, 32, 2, 0x81).I32(2).I32(0x200).s);
        EXPECT_FLOAT_EQ(r->GetOffsetX(), 1.0f);
        EXPECT_FLOAT_EQ(r->GetOffsetY(), 2.0f);
        EXPECT_FLOAT_EQ(r->GetOffsetZ(), 2.0f);
        EXPECT_EQ(r->GetWord(1), 8);
        EXPECT_EQ(r->GetTargetSlot(), -1);
        EXPECT_FLOAT_EQ(r->GetDistanceA(), 1.0f);
        // The trailing words are not part of layout 3.
        EXPECT_EQ(r->GetHeightClass(), 0);
    }
    {  // version 8: facing from the flags, the 0x200 test first
        auto r = ReadRecord(8, Middle(8, 3, 0, 0, 0, 0x600).I32(3).I32(2).I32(1).I32(5).I32(6).F32(0.5f).I32(4).s);
        EXPECT_EQ(r->GetFacing(), kQHFacingModeA);
        EXPECT_EQ(r->GetFlags(), 0x400);
        EXPECT_FLOAT_EQ(r->GetDistanceA(), 3.0f);  // whole tiles below 10
        EXPECT_EQ(r->GetCountWord(), 5);
        EXPECT_EQ(r->GetSecondWord(), 6);
        EXPECT_FLOAT_EQ(r->GetRadius(), 0.5f * 0.0625f);
        EXPECT_EQ(r->GetHeightClass(), 4);
        EXPECT_FLOAT_EQ(r->GetScale(), 1.0f);
    }
    {  // version 8 with only 0x400: facing mode C
        auto r = ReadRecord(8, Middle(8, 3, 0, 0, 0, 0x401).I32(0).I32(0).I32(0).I32(0).I32(0).F32(0).I32(0).s);
        EXPECT_EQ(r->GetFacing(), kQHFacingModeC);
        EXPECT_EQ(r->GetFlags(), 1);
    }
    {  // version 66: distances and scale in sixteenths, third word, no id
        auto r = ReadRecord(
            66, Middle(66, 3, 0, 0, 0, 0).I32(32).I32(48).I32(16).I32(0).I32(0).F32(0.25f).I32(1).I32(6).I32(8).I32(77).I32(5).s);
        EXPECT_FLOAT_EQ(r->GetDistanceA(), 2.0f);
        EXPECT_FLOAT_EQ(r->GetDistanceB(), 3.0f);
        EXPECT_FLOAT_EQ(r->GetDistanceC(), 1.0f);
        EXPECT_FLOAT_EQ(r->GetRadius(), 0.25f);
        EXPECT_EQ(r->GetFacing(), 6);
        EXPECT_FLOAT_EQ(r->GetScale(), 0.5f);
        EXPECT_EQ(r->GetThirdWord(), 77);
        EXPECT_EQ(r->GetSlotId(), 5);  // layout 65 on has the id
    }
    {  // version 67: distances are floats
        auto r = ReadRecord(
            67, Middle(67, 3, 0, 0, 0, 0).F32(32).F32(48).F32(16).I32(0).I32(0).F32(0.25f).I32(1).I32(6).I32(8).I32(0).I32(5).s);
        EXPECT_FLOAT_EQ(r->GetDistanceA(), 32.0f);
        EXPECT_FLOAT_EQ(r->GetScale(), 0.5f);
    }
    {  // version 71 keeps offsets as they are
        auto r = ReadRecord(71, Middle(71, 3, 16, 16, 0, 0).F32(1).F32(2).F32(3).I32(0).I32(0).F32(0.25f).I32(1).I32(6).F32(0.75f).I32(0).I32(5).s);
        EXPECT_FLOAT_EQ(r->GetOffsetX(), 16.0f);
        EXPECT_FLOAT_EQ(r->GetScale(), 0.75f);
    }
}

TEST(SlotRecord, WritesTheNewestLayoutAndRefusesWhatItCannotRead) {
    auto r = NewRecord();
    r->SetType(3);
    r->SetOffsetX(1.5f);
    r->SetFlags(0x55);
    r->SetWord(2, 9);
    r->SetWord(3, 10);  // outside: ignored
    r->SetSlotId(4);
    const std::string bytes = WriteBytes(*r);
    EXPECT_EQ(bytes.size(), 78u);
    auto back = ReadRecord(71, bytes);
    EXPECT_EQ(WriteBytes(*back), bytes);
    EXPECT_EQ(back->GetWord(2), 9);
    EXPECT_EQ(back->GetWord(3), 0);

    bool ok = true;
    ReadRecord(72, bytes, &ok);
    EXPECT_FALSE(ok);
    auto cut = ReadRecord(71, bytes.substr(0, 50), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut->GetType(), -1);  // nothing of a broken record is kept
}

std::string Resource(uint32_t version, uint32_t count, const std::string& records) {
    return Bytes().U32(kQHTypeSLOT).U32(version).U32(0).U32(count).s + records;
}

TEST(SlotResource, ReadsOldVersionsAndWritesTheNewestBack) {
    const std::string record = Middle(3, 0, 16, 16, 1, 0).s;
    auto resource = NewResource();
    ASSERT_TRUE(ReadBytes(*resource, Resource(3, 2, record + record)));
    ASSERT_EQ(resource->GetRecords().size(), 2u);
    const std::string written = WriteBytes(*resource);
    ASSERT_EQ(written.size(), 16u + 2 * 78);
    EXPECT_EQ(written.substr(0, 16), Bytes().U32(kQHTypeSLOT).U32(71).U32(0).U32(2).s);
    auto again = NewResource();
    ASSERT_TRUE(ReadBytes(*again, written));
    for (auto& r : again->GetRecords()) {
        EXPECT_EQ(r->GetThirdWord(), 0);
        EXPECT_EQ(r->GetSlotId(), -1);
        EXPECT_FLOAT_EQ(r->GetOffsetX(), 1.0f);
    }
    EXPECT_EQ(resource->GetClassId(), kQHTypeSLOT);
}

TEST(SlotResource, RefusesBadVersionsAndCountsTheBytesCannotHold) {
    auto resource = NewResource();
    ASSERT_TRUE(ReadBytes(*resource, Resource(3, 1, Middle(3, 0, 0, 0, 0, 0).s)));
    const struct {
        uint32_t version, count;
        std::string records;
    } bad[] = {
        {0, 0, ""},
        {72, 0, ""},
        {3, 2, Middle(3, 0, 0, 0, 0, 0).s},  // the second record is not there
        {71, 0x7FFFFFFF, ""},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ReadBytes(*resource, Resource(b.version, b.count, b.records))) << b.version << " " << b.count;
    }
    // The version and count checks append nothing and leave what was there.
    EXPECT_EQ(resource->GetRecords().size(), 1u);
}

TEST(SlotResource, PutsTheStreamsVersionBack) {
    auto resource = NewResource();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    const std::string bytes = Resource(5, 0, "");
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cXKIStream& in = *stream;
    cQHVersionScope outer(in, 194);
    ASSERT_TRUE(resource->Read(in));
    EXPECT_EQ(QHGetStreamVersion(in, -1), 194);
}

// Records of every type at ordinals 1..6; ids given only to the fifth.
cJBRefPtr<cIQHSlotResource> Mixed() {
    auto resource = NewResource();
    const int16_t types[] = {0, 1, 3, 2, 4, 9, 3};
    for (int16_t type : types) {
        auto record = NewRecord();
        record->SetType(type);
        record->SetOffsetZ(type == 0 ? 0.0f : 1.0f);
        record->SetFlags(0x22);
        record->SetCountWord(12);
        record->SetDistanceB(4.0f);
        resource->GetRecords().push_back(record);
    }
    resource->GetRecords()[4]->SetSlotId(40);
    // A key group marks the resource as loaded.
    resource->GetResourcePart()->SetGroup(0x7F000001);
    return resource;
}

TEST(SlotResource, BuildsEachKindNumberingSlotsByTheirPlace) {
    auto resource = Mixed();
    JBContainmentSlotList containment;
    JBRoutingSlotList routing;
    JBTargetingSlotList targeting;
    ASSERT_TRUE(resource->BuildSlots({100, &containment, &routing, &targeting}));
    ASSERT_EQ(containment.size(), 1u);
    ASSERT_EQ(routing.size(), 2u);
    ASSERT_EQ(targeting.size(), 1u);
    EXPECT_EQ(containment[0]->GetSlot()->GetSlotId(), 1);
    EXPECT_EQ(routing[0]->GetSlot()->GetSlotId(), 3);
    EXPECT_EQ(routing[1]->GetSlot()->GetSlotId(), 7);
    EXPECT_EQ(targeting[0]->GetSlot()->GetSlotId(), 40);
    // Containment: count word copied, height class 0 at Z 0 becomes 1.
    EXPECT_EQ(containment[0]->GetCountWord(), 12);
    EXPECT_EQ(containment[0]->GetHeightClass(), 1);
    EXPECT_EQ(containment[0]->GetHeldWord(), 0);
    // Routing: the whole record.
    EXPECT_EQ(routing[0]->GetFlags(), 0x22);
    EXPECT_FLOAT_EQ(routing[0]->GetDistanceB(), 4.0f);
    EXPECT_FLOAT_EQ(routing[0]->GetSlot()->GetZ(), 1.0f);
    // Only the lists asked for are filled; the records stay.
    JBRoutingSlotList only;
    ASSERT_TRUE(resource->BuildSlots({100, nullptr, &only, nullptr}));
    EXPECT_EQ(only.size(), 2u);
    EXPECT_EQ(resource->GetRecords().size(), 7u);
    // Slots come from the component object by their class ids too.
    cJBRefPtr<cIQHSlot> slot = Make<cIQHSlot>(&QHCreateTargetingSlot, kJBIID_cIQHSlot);
    cJBRefPtr<cIQHTargetingSlot> kind;
    EXPECT_TRUE(slot->QueryInterface(kJBIID_cIQHTargetingSlot, kind.ReceiveInto()));
    EXPECT_FALSE(slot->QueryInterface(kJBIID_cIQHRoutingSlot, kind.ReceiveInto()));
}

TEST(ContainmentSlot, HeightClassesSetTheHeight) {
    const struct {
        float z;
        int32_t heightClass;
        float zAfter;
        int32_t classAfter;
    } cases[] = {{0.0f, 0, 0.0f, 1}, {3.0f, 0, 3.0f, 5}, {3.0f, 1, 0.0f, 1}, {0.0f, 2, 2.5f, 2},
                 {0.0f, 3, 4.15f, 3}, {0.0f, 8, 4.15f, 8}, {0.0f, 4, 5.15f, 4}, {1.0f, 6, 1.0f, 6}};
    for (auto c : cases) {
        auto slot = Make<cIQHContainmentSlot>(&QHCreateContainmentSlot, kJBIID_cIQHContainmentSlot);
        EXPECT_EQ(slot->GetCountWord(), 50);
        slot->GetSlot()->SetZ(c.z);
        slot->SetHeightClass(c.heightClass);
        EXPECT_FLOAT_EQ(slot->GetSlot()->GetZ(), c.zAfter) << c.heightClass;
        EXPECT_EQ(slot->GetHeightClass(), c.classAfter) << c.heightClass;
    }
    auto slot = Make<cIQHContainmentSlot>(&QHCreateContainmentSlot, kJBIID_cIQHContainmentSlot);
    EXPECT_EQ(slot->HeightClassMask(13), 0xFFFFFFFFu);
    EXPECT_EQ(slot->HeightClassMask(1), 1u);
    EXPECT_EQ(slot->HeightClassMask(4), 8u);
    EXPECT_EQ(slot->HeightClassMask(0), 0u);
    EXPECT_EQ(slot->HeightClassMask(40), 0u);
}

TEST(RoutingSlot, DirectionsFacingAndSwitches) {
    auto slot = Make<cIQHRoutingSlot>(&QHCreateRoutingSlot, kJBIID_cIQHRoutingSlot);
    EXPECT_TRUE(slot->IsUndirected());
    EXPECT_TRUE(slot->IsFacingModeB());
    slot->GetSlot()->SetWord1(0x20000);
    EXPECT_FALSE(slot->IsUndirected());  // a multi-position slot
    slot->GetSlot()->SetWord1(0);
    slot->AddDirection(8);  // not a direction
    EXPECT_EQ(slot->GetFlags(), 0);
    slot->AddDirection(5);
    slot->AddDirection(2);
    EXPECT_FALSE(slot->IsUndirected());
    EXPECT_TRUE(slot->HasDirection(5));
    EXPECT_EQ(slot->FirstDirection(), 2);
    slot->ClearDirections();
    EXPECT_EQ(slot->FirstDirection(), 0);
    slot->SetFacing(9);
    EXPECT_TRUE(slot->IsFacingModeB());
    slot->SetFacing(7);
    EXPECT_EQ(slot->GetFacing(), 7);
    slot->SetFacingModeA();
    EXPECT_EQ(slot->GetFacing(), -3);

    // Bit 18 is stored inverted; 21 with 25 marks the target's containment.
    EXPECT_TRUE(slot->PrefersCurrentPosition());
    slot->SetPrefersCurrentPosition(false);
    EXPECT_EQ(slot->GetFlags(), 1 << 18);
    slot->SetPrefersCurrentPosition(true);
    slot->SetFlag21(true);
    EXPECT_FALSE(slot->BothBits21And25());
    slot->SetUsesAlternateLocation(true);
    slot->SetSubtractsReach(true);
    slot->SetDropsWallPreference(true);
    EXPECT_EQ(slot->GetFlags(), (1 << 21) | (1 << 16) | (1 << 27) | (1 << 19));
    slot->SetUsesAlternateLocation(false);
    EXPECT_FALSE(slot->UsesAlternateLocation());
}

TEST(SlotLegacyRecord, ReadsWhatItWritesAndChecksItsTextLength) {
    auto legacy = Make<cIQHSlotLegacyRecord>(&QHCreateSlotLegacyRecord, kJBIID_cIQHSlotLegacyRecord);
    EXPECT_EQ(legacy->GetValue1(), -1);
    legacy->SetValue1(4);
    legacy->SetValue2(-9);
    legacy->SetFlag(true);
    legacy->SetText(cXKString("seat"));
    const std::string bytes = WriteBytes(*legacy);
    EXPECT_EQ(bytes, Bytes().I32(4).I32(-9).I32(1).U32(4).s + "seat");
    auto back = Make<cIQHSlotLegacyRecord>(&QHCreateSlotLegacyRecord, kJBIID_cIQHSlotLegacyRecord);
    ASSERT_TRUE(ReadBytes(*back, Bytes().I32(4).I32(-9).I32(7).U32(4).s + "seat"));
    EXPECT_TRUE(back->GetFlag());
    EXPECT_STREQ(back->GetText().Data(), "seat");
    EXPECT_FALSE(ReadBytes(*back, Bytes().I32(1).I32(2).I32(0).U32(0xFFFFFFF0u).s + "short"));
    EXPECT_EQ(back->GetValue1(), 4);
}

// Through the persistence system: the object type's path of storing slots in
// its package, naming them from the package's text list and building them
// from a resource that was never loaded.
class SlotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(host.P("user/Chair.package").c_str()), 1), 0);
    }
    void TearDown() override {
        file.Reset();
        host.Stop();
    }
    k2gsystem::cSystemHost host;
    cJBRefPtr<cIQHResourceFile> file;
};

TEST_F(SlotFiles, StoresNamesAndBuildsFromThePackage) {
    auto names = Make<cIQHStringTable>(&QHCreateStringTable, kJBIID_cIQHStringTable);
    names->Bind(file.Get(), kQHSlotNameList);
    names->SetString(cXKString("sit"), 1, 0);
    names->SetString(cXKString("stand"), 2, 0);
    names->Save();

    auto stored = Mixed();
    ASSERT_TRUE(stored->SetOwner(file.Get(), kQHSlotNameList));
    const JBSlotRecordList records = stored->GetRecords();
    ASSERT_TRUE(stored->StoreToOwner(100, records));
    cJBResourceKey key;
    stored->GetResourcePart()->GetKey(key);
    EXPECT_EQ(key.type, kQHCLSID_cQHSlotResource);
    EXPECT_EQ(key.group, file->GetGroup());
    EXPECT_EQ(key.instance, 100u);

    auto fresh = NewResource();
    ASSERT_TRUE(fresh->SetOwner(file.Get(), kQHSlotNameList));
    JBRoutingSlotList routing;
    ASSERT_TRUE(fresh->BuildSlots({100, nullptr, &routing, nullptr}));
    ASSERT_EQ(routing.size(), 2u);
    EXPECT_TRUE(fresh->GetRecords().empty());  // a self-load lets its records go

    cXKString name("stale");
    cJBRefPtr<cIQHSlot> slot = Make<cIQHSlot>(&QHCreateContainmentSlot, kJBIID_cIQHSlot);
    slot->SetSlotId(2);
    fresh->GetSlotName(slot.Get(), name);
    EXPECT_STREQ(name.CStr(), "stand");
    for (int32_t id : {0, 3}) {
        slot->SetSlotId(id);
        name.SetCStr("stale");
        fresh->GetSlotName(slot.Get(), name);
        EXPECT_STREQ(name.CStr(), "") << id;
    }
    // Nothing stored under another instance: the build fails and adds nothing.
    EXPECT_FALSE(fresh->BuildSlots({101, nullptr, &routing, nullptr}));
    EXPECT_EQ(routing.size(), 2u);
}

// The object module takes the routing slots of instance 100 of the global
// holder's slot resource, once, however often its tables are reset.
TEST_F(SlotFiles, TheObjectModuleHoldsOneSetOfGlobalRoutingSlots) {
    auto stored = NewResource();
    for (int16_t type : {kQHSlotTypeRouting, kQHSlotTypeContainment, kQHSlotTypeRouting}) {
        auto record = NewRecord();
        record->SetType(type);
        stored->GetRecords().push_back(record);
    }
    ASSERT_TRUE(stored->SetOwner(file.Get(), 0));
    const JBSlotRecordList records = stored->GetRecords();
    ASSERT_TRUE(stored->StoreToOwner(100, records));

    GetProgramDirector()->AddDirector(GetKynCOMDirector());
    static cJBRefPtr<simfake::cFakeObjectFolder> folder;
    static cIQHObjectManager* module;
    folder = cJBRefPtr<simfake::cFakeObjectFolder>(new simfake::cFakeObjectFolder);
    folder->globalFile = file.Get();
    sQHVMComponents components;
    components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(folder.Get()); };
    components.objectManager = [] { return module; };
    QHSetVMComponents(components);
    QHCreateObjectModule()->QueryInterface(kJBIID_cIQHObjectManager, reinterpret_cast<void**>(&module));
    auto count = [] { return static_cast<std::vector<cJBRefPtr<cIJBUnknown>>*>(module->GetGlobalRoutingSlots())->size(); };
    module->Init();
    EXPECT_EQ(count(), 2u);
    module->ResetObjects();
    EXPECT_EQ(count(), 2u);
    cJBRefPtr<cIJBMessageTarget> receiver;
    ASSERT_TRUE(module->QueryInterface(kJBIID_cIJBMessageTarget, receiver.ReceiveInto()));
    cJBRefPtr<cIJBMessage> refreshed = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(172));
    receiver->DoMessage(refreshed.Get());
    EXPECT_EQ(count(), 2u);
    module->Shutdown();
    module->Release();
    module = nullptr;
    QHSetVMComponents(sQHVMComponents{});
    folder.Reset();
}

}  // namespace slottests
