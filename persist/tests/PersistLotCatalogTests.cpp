#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHLotCatalog.h"
#include "persist/game/h/QHLotCatalogFiles.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_lot_catalog_tests {

using namespace k2gsystem;

// What the neighbourhood's doubles answer, by the lot package's group.
struct sNeighbourhood {
    std::map<uint32_t, std::vector<int32_t>> members;     // family members
    std::map<uint32_t, std::vector<int32_t>> neighbours;  // the neighbour record's ids (mapped: id + 1000, 7 -> -1)
};
sNeighbourhood& World() {
    static sNeighbourhood world;
    return world;
}

// A description that reads its name from the stream (a string after the
// marker 0x4C4F5421).
class cTestDescription final : public cJBUnknownImplOf<cIQHLotDescription>, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotDescription*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotDescription}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }
    cIQHLotDescription* Clone() override { return nullptr; }
    void SetSize(int32_t, int32_t) override {}
    void GetSize(int32_t&, int32_t&) override {}
    void GetUsableSize(int32_t&, int32_t&) override {}
    void SetKind(uint32_t) override {}
    uint32_t GetKind() override { return 0; }
    void SetBaseFacing(uint8_t) override {}
    uint8_t GetBaseFacing() override { return 0; }
    void SetRoadSide(int32_t, bool) override {}
    bool HasRoadSide(int32_t) override { return false; }
    bool SetCornerHeights(const std::vector<float>&) override { return false; }
    bool GetCornerHeights(std::vector<float>&) override { return false; }
    void SetNameString(const cIJBString& name) override { mName = name.CStr(); }
    void SetName(const char* name) override { mName = name; }
    const char* GetName() override { return mName.c_str(); }
    void SetDescription(const cIJBString& text) override { mText = text.CStr(); }
    const char* GetDescription() override { return mText.c_str(); }
    void SetFlags(uint32_t) override {}
    void ClearFlags(uint32_t) override {}
    bool HasFlags(uint32_t) override { return false; }
    uint32_t GetFlags() override { return 0; }
    cIJBStreamable* GetStreamableInterface() override { return this; }
    cIJBPersistResource* GetResourceInterface() override { return nullptr; }
    bool Write(cXKOStream& stream) override { return stream.WriteUInt32(0x4C4F5421) && stream.WriteCString(mName.c_str()); }
    bool Read(cXKIStream& stream) override {
        uint32_t marker = 0;
        char name[64] = {};
        if (!stream.ReadUInt32(&marker) || marker != 0x4C4F5421 || !stream.ReadCString(name, sizeof name))
            return false;
        mName = name;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotDescription; }

private:
    std::string mName;
    std::string mText;
};

class cTestFamily final : public cJBUnknownImplOf<cIQHFamily> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamily*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHFamily});
    }
    int32_t GetMemberCount() override { return static_cast<int32_t>(mMembers.size()); }
    int32_t GetMemberId(int32_t index) override { return mMembers.at(static_cast<std::size_t>(index)); }
    bool LoadFromKey(uint32_t, uint32_t group) override {
        mMembers = World().members[group];
        return true;
    }

private:
    std::vector<int32_t> mMembers;
};

// SIMI: one 32-bit value, answered by GetValue(0).
class cTestSimData final : public cJBUnknownImplOf<cIQHLotSimData>, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotSimData*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotSimData}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }
    int32_t GetValue(int32_t which) override { return which == 0 ? mValue : -1; }
    bool Write(cXKOStream& stream) override { return stream.WriteInt32(mValue); }
    bool Read(cXKIStream& stream) override { return stream.ReadInt32(&mValue); }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotSimData; }

private:
    int32_t mValue = 0;
};

class cTestIdRecord final : public cJBUnknownImplOf<cIQHNeighbourIdRecord> {
public:
    explicit cTestIdRecord(std::vector<int32_t> ids) : mIds(std::move(ids)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighbourIdRecord*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHNeighbourIdRecord});
    }
    void ListIds(std::vector<int32_t>& out) override { out = mIds; }
    int32_t MapId(int32_t id) override { return id == 7 ? -1 : id + 1000; }

private:
    std::vector<int32_t> mIds;
};

class cTestSaver final : public cJBUnknownImplOf<cIQHChildResourceSaver> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHChildResourceSaver*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHChildResourceSaver});
    }
    bool OpenChild(cIJBUnknown* owner, uint32_t typeId, uint32_t iid, void** out) override {
        cJBRefPtr<cIQHPersistDBSegment> segment;
        if (typeId != kQHCLSID_cQHNeighbourIdRecord || !owner ||
            !owner->QueryInterface(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto()))
            return false;
        auto found = World().neighbours.find(segment->GetDefaultGroup());
        if (found == World().neighbours.end())
            return false;
        cJBRefPtr<cTestIdRecord> record(new cTestIdRecord(found->second));
        return record->QueryInterface(iid, out);
    }
    bool LoadChildren(cIJBUnknown*) override { return false; }
    bool SaveTree(cIJBUnknown*) override { return false; }
};

// The neighbourhood's lot with the id 7: named after its package, with a
// description and an object record that writes "objects" and the version
// the stream carries.
class cTestObjectRecord final : public cJBUnknownImplOf<cIQHLotObjectRecord> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotObjectRecord*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool Write(cXKOStream& stream) override {
        return stream.WriteInt32(QHGetStreamVersion(stream, -1)) && stream.WriteCString("objects") && ok;
    }
    bool ok = true;
};

class cTestLot final : public cJBUnknownImplOf<cIQHLot> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLot*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    cIQHLotDescription* GetDescription() override { return description.Get(); }
    const char* GetName() override { return name.c_str(); }
    int32_t GetId() override { return 7; }
    std::string name;
    cJBRefPtr<cIQHLotDescription> description;
};

class cTestLotManager final : public cJBUnknownImplOf<cIQHLotManager> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotManager*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    cIQHLotObjectRecord* GetLotObjectRecord(int32_t lotId) override { return lotId == 7 ? objects.Get() : nullptr; }
    cIQHLot* GetLot(int32_t lotId) override { return lotId == 7 ? lot.Get() : nullptr; }
    cJBRefPtr<cTestLot> lot{new cTestLot};
    cJBRefPtr<cTestObjectRecord> objects{new cTestObjectRecord};
};

template <class T, class I>
void Offer(cJBCOMDirector& director, uint32_t classId) {
    director.RegisterClassFactory(classId, []() -> cIJBUnknown* { return static_cast<I*>(new T); });
}

cJBCOMDirector* GetNeighbourhoodDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D0C8) {
            QHRegisterLotCatalogClass(*this);
            Offer<cTestDescription, cIQHLotDescription>(*this, kQHCLSID_cQHLotDescription);
            Offer<cTestFamily, cIQHFamily>(*this, kQHCLSID_cQHFamily);
            Offer<cTestSimData, cIQHLotSimData>(*this, kQHCLSID_cQHLotSimData);
            Offer<cTestSaver, cIQHChildResourceSaver>(*this, kQHCLSID_cQHChildResourceSaver);
        }
    };
    static cDirector director;
    return &director;
}

class PersistLotCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        World() = {};
        host.Set(kQHDirLotCatalog, {host.P("user/LotCatalog/")});
        host.Set(0xAC4F3639, {host.P("data0/Res/LotTemplates/")});
        std::filesystem::create_directories(host.P("data0/Res/LotTemplates"));
        host.extraDirector = GetNeighbourhoodDirector();
        host.Start();
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHStringTableFactory, 0x53545223, nullptr));
        catalog = Catalog();
        ASSERT_TRUE(catalog);
        EXPECT_TRUE(catalog->EnsureFolder());
        ASSERT_TRUE(std::filesystem::is_directory(host.P("user/LotCatalog")));
    }
    cJBRefPtr<cIQHLotCatalog> Catalog() {
        cJBRefPtr<cIQHLotCatalog> out;
        GetCOM()->GetClassObject(kQHCLSID_cQHLotCatalog, kJBIID_cIQHLotCatalog, out.ReceiveInto());
        return out;
    }
    uint32_t Group(const std::string& name) { return host.system->GetLocalGroupId(name.c_str()); }

    // A lot package in the folder: the description (named), optionally its
    // texts, a SIMI value and a family record.
    void WriteLot(const std::string& folder, const std::string& name, const char* lotName, int32_t value,
                  const char* textName = nullptr, bool family = false, bool description = true) {
        cJBRefPtr<cIQHPersistDBSegment> segment;
        ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto(),
                                                        kQHMountClassUserData, cXKString(folder.c_str()),
                                                        cXKString(name.c_str()), kQHSegmentKindPackage, true));
        cJBRefPtr<cIQHResourceFile> file;
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(name.c_str()), 0), 0);
        auto add = [&](uint32_t type, uint32_t instance, auto write) {
            cJBRefPtr<cIQHMemoryRecord> record;
            ASSERT_TRUE(host.system->CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()));
            write(*record->GetOutputStream());
            ASSERT_TRUE(host.system->AddRecordToResourceFile(file.Get(), record.Get(), type, instance, nullptr));
        };
        if (description) {
            cTestDescription lot;
            lot.SetName(lotName);
            add(kQHCLSID_cQHLotDescription, 0, [&](cXKOStream& s) { lot.Write(s); });
        }
        add(kQHLotSimDataType, 1, [&](cXKOStream& s) { s.WriteInt32(value); });
        const uint32_t group = Group(name);
        if (textName) {
            cJBRefPtr<cIQHStringTable> texts;
            ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable,
                                                 texts.ReceiveInto()));
            texts->GetResource()->SetKey({0x53545223, group, kQHLotTextsInstance, 0});
            texts->SetString(cXKString(textName), 1, 0);
            texts->SetString(cXKString("a lot"), 2, 0);
            ASSERT_EQ(texts->Save(), 0);
        }
        if (family) {
            ASSERT_TRUE(segment->GetSegment()->WriteRecord({kQHFamilyType, group, 1, 0}, "fam", 3));
            ASSERT_TRUE(host.system->ReindexSegment(segment->GetSegment()));
        }
        segment->GetSegment()->Flush();
    }

    cSystemHost host;
    cJBRefPtr<cIQHLotCatalog> catalog;
};

TEST_F(PersistLotCatalog, ScanListsCatalogAndPermanentLots) {
    const std::string folder = host.P("user/LotCatalog/");
    WriteLot(folder, "cx_00000001", "First", 11, "Renamed", true);
    WriteLot(folder, "cx_00000003", "Third", 33);
    WriteLot(folder, "cx_00000002", "", 0, nullptr, false, false);  // no description: no entry
    WriteLot(folder, "cx_0000004x", "Bad name", 0);
    WriteLot(host.P("data0/Res/LotTemplates/"), "Beach_Permanent", "Beach", 5);
    catalog->Scan();
    ASSERT_EQ(catalog->GetCount(false), 2);
    ASSERT_EQ(catalog->GetCount(true), 1);
    cIQHLotCatalogEntry* first = catalog->GetEntry(false, 0);
    cIQHLotCatalogEntry* third = catalog->GetEntry(false, 1);
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->GetNumber(), 1);
    EXPECT_STREQ(first->GetName(), "Renamed");  // the lot's texts win over the description's own
    EXPECT_STREQ(first->GetDescription()->GetDescription(), "a lot");
    EXPECT_EQ(first->GetValue(), 11);
    EXPECT_NE(first->GetFamily(), nullptr);
    EXPECT_EQ(third->GetNumber(), 3);
    EXPECT_EQ(third->GetIndex(), 1);
    EXPECT_STREQ(third->GetName(), "Third");
    EXPECT_EQ(third->GetFamily(), nullptr);
    cIQHLotCatalogEntry* beach = catalog->GetEntry(true, 0);
    ASSERT_TRUE(beach);
    EXPECT_EQ(static_cast<uint32_t>(beach->GetNumber()), Group("Beach_Permanent"));
    EXPECT_STREQ(beach->GetName(), "Beach");
    EXPECT_EQ(catalog->GetEntry(false, 2), nullptr);
    EXPECT_EQ(catalog->GetEntry(true, -1), nullptr);

    // Scanning again adds nothing twice. Lot 2 has no entry but its package
    // keeps its number taken.
    catalog->Scan();
    EXPECT_EQ(catalog->GetCount(false), 2);
    cXKString name;
    int32_t number = 0;
    ASSERT_TRUE(catalog->FindFreeNumber(name, number));
    EXPECT_EQ(number, 4);
    EXPECT_STREQ(name.CStr(), "cx_00000004");
    catalog->FormatCharacterName(cXKString("cx_00000012"), 0x1A2B, name);
    EXPECT_STREQ(name.CStr(), "cx_Character_cx_00000012_00001a2b");
    EXPECT_TRUE(catalog->Clear());
    EXPECT_EQ(catalog->GetCount(false) + catalog->GetCount(true), 0);
}

TEST_F(PersistLotCatalog, RemovingALotDeletesItsResidentsAndShiftsLaterEntries) {
    const std::string folder = host.P("user/LotCatalog/");
    for (int n : {1, 2, 3})
        WriteLot(folder, QHCatalogLotName(n), "Lot", n, nullptr, n == 2);
    World().members[Group("cx_00000002")] = {0x21, 0x22, 0x23};  // 0x23 has no package
    World().neighbours[Group("cx_00000002")] = {5, 7};  // 5 -> 1005; 7 maps to -1
    auto touch = [&](int lot, uint32_t id) {
        const std::string name = QHCharacterPackageName(QHCatalogLotName(lot), id);
        const std::string path = folder + name + ".package";
        WritePackage(path, {{{0x7E570C01, Group(name), 1, 0}, "resident"}});
        return path;
    };
    const std::string a = touch(2, 0x21), b = touch(2, 0x22), c = touch(2, 1005), keep = touch(3, 0x21);
    const std::string unrelated = touch(2, 0x99), skipped = touch(2, 0xFFFFFFFF);
    catalog->Scan();
    ASSERT_EQ(catalog->GetCount(false), 3);

    catalog->Remove(catalog->GetEntry(false, 1));
    ASSERT_EQ(catalog->GetCount(false), 2);
    EXPECT_EQ(catalog->GetEntry(false, 1)->GetNumber(), 3);
    EXPECT_EQ(catalog->GetEntry(false, 1)->GetIndex(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "cx_00000002.package"));
    for (const std::string& gone : {a, b, c})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    EXPECT_TRUE(std::filesystem::exists(skipped));  // its id maps to -1
    EXPECT_FALSE(std::filesystem::exists(folder + QHCharacterPackageName("cx_00000002", 0x23) + ".package"));
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_TRUE(std::filesystem::exists(unrelated));  // not a resident the lot names
    EXPECT_TRUE(std::filesystem::exists(folder + "cx_00000003.package"));

    // A number no entry has changes nothing.
    catalog->Remove(catalog->GetEntry(false, 5));
    EXPECT_EQ(catalog->GetCount(false), 2);
}

TEST_F(PersistLotCatalog, WritingLotContentsCopiesTheLotIntoTheCatalogPackage) {
    const std::string lots = host.P("user/Lots/");
    std::filesystem::create_directories(lots);
    WriteLot(lots, "N001_Lot7", "Seven", 70);
    const uint32_t source = Group("N001_Lot7");
    {
        cJBRefPtr<cIQHPersistDBSegment> own;
        ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, own.ReceiveInto(),
                                                        kQHMountClassUserData, cXKString(lots.c_str()),
                                                        cXKString("N001_Lot7"), kQHSegmentKindPackage, true));
        ASSERT_TRUE(own->GetSegment()->WriteRecord({0x7E570C01, source, 5, 0}, "wall", 4));
        own->GetSegment()->Flush();
    }
    cJBRefPtr<k2gfolder::cFakeAppService> app(new k2gfolder::cFakeAppService);
    cJBRefPtr<cTestLotManager> manager(new cTestLotManager);
    app->component5 = static_cast<cIQHLotManager*>(manager.Get());
    ASSERT_TRUE(GetFrameWork()->RegisterService(app.Get()));
    manager->lot->name = "N001_Lot7";
    auto description = cJBRefPtr<cTestDescription>(new cTestDescription);
    description->SetName("Seven");
    description->SetDescription(cXKString("by the sea"));
    manager->lot->description = static_cast<cIQHLotDescription*>(description.Get());

    const std::string catalogFolder = host.P("user/LotCatalog/");
    cJBRefPtr<cIQHPersistDBSegment> target;
    ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, target.ReceiveInto(),
                                                    kQHMountClassUserData, cXKString(catalogFolder.c_str()),
                                                    cXKString("cx_00000001"), kQHSegmentKindPackage, true));
    cIJBPersistDBSegment* segment = target->GetSegment();
    const uint32_t group = Group("cx_00000001");
    EXPECT_TRUE(catalog->WriteLotContents(7, source, group, segment));

    EXPECT_EQ(ReadText(*segment, {0x7E570C01, group, 5, 0}), "wall");  // regrouped copy
    EXPECT_TRUE(segment->HasRecord({kQHCLSID_cQHLotDescription, group, 0, 0}));
    cJBRefPtr<cIQHStringTable> texts;
    ASSERT_TRUE(host.system->GetResource({0x53545223, group, kQHLotTextsInstance, 0}, kJBIID_cIQHStringTable,
                                         texts.ReceiveInto(), 0, 0));
    cXKString text;
    ASSERT_TRUE(texts->GetString(text, 1, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "Seven");
    ASSERT_TRUE(texts->GetString(text, 2, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "by the sea");
    // 194, then the objects, written while the stream carries that version.
    const std::string objects = ReadText(*segment, {kQHLotObjectRecordType, group, 1, 0});
    ASSERT_EQ(objects.size(), 4u + 4u + 8u);
    EXPECT_EQ(objects.substr(0, 8), std::string("\xC2\0\0\0\xC2\0\0\0", 8));
    EXPECT_EQ(objects.substr(8), "\x07objects");

    // The object record's failure is the answer; a lot the manager does not
    // know writes no description; no segment fails.
    manager->objects->ok = false;
    EXPECT_FALSE(catalog->WriteLotContents(7, source, group, segment));
    EXPECT_TRUE(catalog->WriteLotContents(8, source, Group("cx_00000002"), segment));
    EXPECT_FALSE(segment->HasRecord({kQHCLSID_cQHLotDescription, Group("cx_00000002"), 0, 0}));
    EXPECT_FALSE(catalog->WriteLotContents(7, source, group, nullptr));
}

}  // namespace persist_lot_catalog_tests
