// The family record: its stored form in every version, members, names and
// the history's key, money while its lot is live, friends, and the clothing
// bin kept through the catalog-item service.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHCatalogItems.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeCatalogItems.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/FakeSimulator.h"

namespace familyrecordtests {

constexpr uint32_t kGroup = 0x6100;
constexpr uint32_t kFAMI = 0x46414D49;
constexpr uint32_t kLotState = 0x0BEA28C2;

std::string Name(const cJBResourceKey& key) {
    std::string type;
    for (int shift = 24; shift >= 0; shift -= 8)
        type.push_back(static_cast<char>(key.type >> shift));
    return type + " " + std::to_string(key.instance);
}

// Text lists, histories and inventories by key; saves and deletions logged.
class cFakePersist final : public cFakePersistSystemBase {
public:
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        if (key.type == kQHCLSID_cQHItemInventory) {
            cIQHItemInventory* inventory = catalog ? catalog->FindInventory(key.instance) : nullptr;
            return inventory && inventory->QueryInterface(iid, out);
        }
        auto it = stored.find(Name(key));
        return it != stored.end() && it->second->QueryInterface(iid, out);
    }
    bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment*) override {
        cJBResourceKey key;
        resource->GetKey(key);
        log.push_back("save " + Name(key));
        stored[Name(key)] = cJBRefPtr<cIJBUnknown>(resource);
        return true;
    }
    bool DeleteResource(const cJBResourceKey& key) override {
        log.push_back("delete " + Name(key));
        return stored.erase(Name(key)) != 0;
    }
    std::map<std::string, cJBRefPtr<cIJBUnknown>> stored;
    std::vector<std::string> log;
    simfake::cFakeCatalogItems* catalog = nullptr;
};

// Counts the refreshes; each gives the family two friends.
class cFriendRegistry final : public cIQHNeighbourRegistry {
public:
    int16_t* GetNeighbourValueCell(int16_t, int32_t) override { return nullptr; }
    cIQHPersonData* GetNeighbourPersonData(int16_t, bool) override { return nullptr; }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t) override { return nullptr; }
    bool HasNeighbour(int16_t) override { return false; }
    bool GetNeighbourName(int16_t, cIJBString&) override { return false; }
    int16_t FirstNeighborId() override { return 0; }
    int16_t NextNeighborId(int16_t) override { return 0; }
    cIQHPersonDescription* GetNeighbor(int16_t, int32_t) override { return nullptr; }
    uint32_t GetGroup() override { return kGroup; }
    void Dump(cXKTextOStream&) override {}
    void RefreshFamilyFriends(cIQHFamily* family) override {
        ++refreshes;
        family->ClearFriends();
        family->AddFriend(7);
        family->AddFriend(9);
    }
    int32_t refreshes = 0;
};

class cLotManager final : public simfake::cFakeNeighborhoodManager {
public:
    cIQHFamily* GetCurrentLotFamily() override { return lotFamily; }
    cIQHFamily* lotFamily = nullptr;
};

cJBCOMDirector* RecordDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57FA32) {
            RegisterClassFactory(kQHCLSID_cQHFamily, &QHCreateFamily);
            RegisterClassFactory(kQHCLSID_cQHFamilyHistory, &QHCreateFamilyHistory);
            RegisterClassFactory(kQHCLSID_cQHStringTable, &QHCreateStringTable);
            simfake::RegisterCatalogItemClasses(*this);
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
    return &director;
}

class FamilyRecord : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        RecordDirector();
        host.Start();
        ASSERT_TRUE(com.Init());
        ASSERT_TRUE(host.frameWork->RegisterService(persist.Get()));
        sQHVMComponents c;
        c.simulator = [] { return static_cast<cIQHSimulator*>(&current->simulator); };
        c.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&current->friends); };
        c.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&current->manager); };
        QHSetVMComponents(c);
    }
    void TearDown() override {
        QHSetVMComponents({});
        com.Shutdown();
        host.Stop();
        current = nullptr;
    }
    void WithCatalog() {
        ASSERT_TRUE(host.frameWork->RegisterService(catalog.Get()));
        persist->catalog = catalog.Get();
    }
    static cJBRefPtr<cIQHFamily> NewFamily(int32_t id = 1) {
        cJBRefPtr<cIJBUnknown> made(QHCreateFamily());
        cJBRefPtr<cIQHFamily> family;
        made->QueryInterface(kJBIID_cIQHFamily, family.ReceiveInto());
        family->SetFamilyId(id);
        family->GetResource()->SetKey({kFAMI, kGroup, static_cast<uint32_t>(id), 0});
        return family;
    }

    static inline FamilyRecord* current = nullptr;
    behaviourtests::cSimHost host;
    cJBCOM com;
    cJBRefPtr<cFakePersist> persist{new cFakePersist};
    cJBRefPtr<simfake::cFakeCatalogItems> catalog{new simfake::cFakeCatalogItems};
    simfake::cFakeSimulator simulator;
    cFriendRegistry friends;
    cLotManager manager;
};

std::vector<uint8_t> Bytes(cXKMemoryStream& s) { return {s.GetBuffer(), s.GetBuffer() + s.GetSize()}; }

// ---------------------------------------------------------------- the record

TEST_F(FamilyRecord, WritesVersion81ByteForByte) {
    auto family = NewFamily();
    family->SetLotId(1);
    family->SetCurrentLotId(1);
    family->SetSequenceNumber(1);
    family->SetFunds(20000);
    family->SetLastSavedFunds(20000);
    family->AddMember(0x12345678);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(family->Write(*out));
    const std::vector<uint8_t> expected = {
        0x49, 0x4D, 0x41, 0x46, 81, 0, 0, 0, 0, 0, 0, 0,                // class, version, 0
        1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x20, 0x4E, 0, 0,             // lot, current, sequence, funds
        0, 0, 0, 0, 0, 0, 0, 0,                                           // friends, flags
        1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12,                               // one member
        0, 0, 0, 0, 1, 0, 0, 0, 0x20, 0x4E, 0, 0};                        // unique id, kind 1, last saved
    EXPECT_EQ(Bytes(*out), expected);

    auto back = NewFamily(2);
    ASSERT_TRUE(back->Read(*out));
    EXPECT_EQ(back->GetMember(0), 0x12345678);
    EXPECT_EQ(back->GetFunds(), 20000);
    EXPECT_EQ(back->GetNeighborhoodKind(), 1u);
}

// Each stored version's own layout, written field by field.
TEST_F(FamilyRecord, ReadsEveryStoredVersion) {
    struct Case {
        uint32_t version;
        std::vector<uint8_t> flagBytes;  // versions below 7
        uint32_t flags;
        int32_t currentLot, lastSaved;
        uint32_t uniqueId, kind;
    };
    const Case cases[] = {
        {2, {}, 0x1, 5, 300, 0, 1},                // before version 3 bit 0x1 is set
        {3, {0}, 0x0, 5, 300, 0, 1},               // then a byte says
        {4, {1, 1}, 0x3, 5, 300, 0, 1},            // and one more sets 0x2
        {6, {0, 1, 0}, 0x0, 5, 300, 0, 1},         // the last 0x2 byte wins
        {75, {}, 0xC, 5, 300, 44, 1},              // the unique id arrives
        {77, {}, 0xC, 5, 300, 44, 1},              // no dropped word any more
        {79, {}, 0xC, 5, 300, 44, 2},              // the kind; last saved = funds
        {80, {}, 0xC, 6, 300, 44, 2},              // the current lot
        {81, {}, 0xC, 6, 250, 44, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const uint32_t v = c.version;
        cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
        s->WriteUInt32(kFAMI);
        s->WriteUInt32(v);
        s->WriteUInt32(0);
        s->WriteInt32(5);
        if (v >= 80)
            s->WriteInt32(6);
        s->WriteInt32(3);  // sequence
        s->WriteInt32(300);
        if (v < 77)
            s->WriteInt32(-1);  // dropped
        s->WriteInt32(2);       // friend count
        if (v >= 7)
            s->WriteUInt32(c.flags);
        for (uint8_t b : c.flagBytes)
            s->WriteUInt8(b);
        s->WriteUInt32(2);
        s->WriteInt32(10);
        s->WriteInt32(11);
        if (v >= 75)
            s->WriteUInt32(44);
        if (v >= 79)
            s->WriteUInt32(2);
        if (v >= 81)
            s->WriteInt32(250);
        auto family = NewFamily();
        ASSERT_TRUE(family->Read(*s));
        EXPECT_EQ(family->GetLotId(), 5);
        EXPECT_EQ(family->GetCurrentLotId(), c.currentLot);
        EXPECT_EQ(family->GetSequenceNumber(), 3);
        EXPECT_EQ(family->GetFunds(), 300);
        EXPECT_EQ(family->GetLastSavedFunds(), c.lastSaved);
        EXPECT_EQ(family->GetFlag1() | family->GetFlag2() << 1 | family->GetFlag4() << 2 | family->GetFlag8() << 3,
                  c.flags);
        EXPECT_EQ(family->GetMemberCount(), 2);
        EXPECT_EQ(family->GetMember(1), 11);
        EXPECT_EQ(family->GetUniqueId(false), c.uniqueId);
        EXPECT_EQ(family->GetNeighborhoodKind(), c.kind);
    }
}

TEST_F(FamilyRecord, BadRecordsFailAndChangeNothing) {
    auto family = NewFamily();
    family->SetLotId(9);
    family->AddMember(4);
    cJBRefPtr<cXKMemoryStream> good(new cXKMemoryStream);
    ASSERT_TRUE(family->Write(*good));
    const std::vector<uint8_t> bytes = Bytes(*good);
    struct Case {
        const char* what;
        size_t cut;        // keep this many bytes (0: all)
        uint32_t members;  // stored over the member count
    };
    const Case cases[] = {{"cut in the members", 42, 1},
                          {"more members than bytes", 0, 1000},
                          {"a negative count", 0, 0x80000000u},
                          {"cut before the end", 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record(bytes.begin(), c.cut ? bytes.begin() + static_cast<long>(c.cut) : bytes.end());
        for (int i = 0; i < 4; ++i)
            record[36 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.members >> (8 * i));
        cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
        s->Write(record.data(), static_cast<uint32_t>(record.size()));
        auto target = NewFamily();
        target->SetLotId(3);
        EXPECT_FALSE(target->Read(*s));
        EXPECT_EQ(target->GetLotId(), 3);
        EXPECT_EQ(target->GetMemberCount(), 0);
    }
}

TEST_F(FamilyRecord, MembersKeepTheirOrderWithoutDuplicates) {
    auto family = NewFamily();
    for (int32_t id : {5, 6, 5, 7})
        family->AddMember(id);
    family->RemoveMember(6);
    EXPECT_EQ(family->GetMemberCount(), 2);
    EXPECT_EQ(family->GetMember(0), 5);
    EXPECT_EQ(family->GetMember(1), 7);
    EXPECT_EQ(family->GetMember(-1), 0);
    EXPECT_EQ(family->GetMember(2), 0);
    EXPECT_EQ(family->GetMemberEntry(2), nullptr);
    EXPECT_EQ(family->FindMember(7), family->GetMemberEntry(1));
    EXPECT_FALSE(family->HasMember(6));
}

// ---------------------------------------------------------------- names and history

TEST_F(FamilyRecord, NamesAndHistoryFollowTheFamilyId) {
    struct Case {
        int32_t id;
        const char* texts;
        const char* history;
    };
    for (const Case& c : {Case{1, "STR# 1", "FAMh 1"}, Case{40000, "STR# 7232", "FAMh 40000"}}) {
        SCOPED_TRACE(c.id);
        persist->log.clear();
        auto family = NewFamily(c.id);
        family->SetName(cXKString("Pleasant"));
        family->SetDescription(cXKString("A quiet household"));
        ASSERT_NE(family->GetHistory(), nullptr);
        family->GetHistory()->AddRecord({});
        // A new text list is made under the names' key; the record and the
        // history are saved under theirs.
        family->SaveNames();
        EXPECT_EQ(persist->log, (std::vector<std::string>{"save FAMI " + std::to_string(c.id),
                                                          std::string("save ") + c.history}));

        cJBRefPtr<cIQHStringTable> texts(
            static_cast<cIQHStringTable*>(JBNewThroughCOM<cIQHStringTable>(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable)));
        texts->Release();  // the creation's reference; the holder keeps one
        texts->SetString(cXKString("Stored"), 1, kQHCurrentLanguage);
        texts->SetString(cXKString("Its story"), 2, kQHCurrentLanguage);
        persist->stored[c.texts] = cJBRefPtr<cIJBUnknown>(texts.Get());
        auto loaded = NewFamily(c.id);
        ASSERT_TRUE(loaded->LoadNames(c.id));
        EXPECT_STREQ(loaded->GetName().CStr(), "Stored");
        EXPECT_STREQ(loaded->GetDescription().CStr(), "Its story");
        EXPECT_NE(loaded->GetHistory(), nullptr);
        std::vector<sQHFamilyHistoryRecord> records;
        loaded->GetHistory()->CopyRecords(records);
        EXPECT_EQ(records.size(), 1u);  // the saved one, found under the family's id

        persist->log.clear();
        loaded->DeleteStoredResources();
        EXPECT_EQ(persist->log, (std::vector<std::string>{"delete FAMI " + std::to_string(c.id),
                                                          std::string("delete ") + c.texts,
                                                          std::string("delete ") + c.history}));
        EXPECT_EQ(loaded->GetFamilyId(), -1);
        EXPECT_FALSE(loaded->SaveNames());
    }
    auto family = NewFamily();
    EXPECT_FALSE(family->LoadNames(-3));
    EXPECT_EQ(family->GetFamilyId(), -1);
    EXPECT_FALSE(family->LoadNames(1));  // no list under the key
}

// ---------------------------------------------------------------- money, friends, ids

TEST_F(FamilyRecord, FundsFollowTheSimulatorOnlyWhileTheLotIsLive) {
    auto family = NewFamily(3);
    auto other = NewFamily(4);
    simulator.funds = 500;
    struct Case {
        uint32_t state;
        cIQHFamily* household;
        bool live;
    };
    for (const Case& c : {Case{kLotState, family.Get(), true}, Case{kLotState, other.Get(), false},
                          Case{0, family.Get(), false}}) {
        manager.state = c.state;
        manager.lotFamily = c.household;
        family->SetFunds(100);
        EXPECT_EQ(simulator.funds, c.live ? 100 : 500);
        simulator.funds = 500;
        EXPECT_EQ(family->GetFunds(), c.live ? 500 : 100);
        // The record stores what GetFunds answers.
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        ASSERT_TRUE(family->Write(*out));
        EXPECT_EQ(out->GetBuffer()[24] | out->GetBuffer()[25] << 8, c.live ? 500 : 100);
    }
}

TEST_F(FamilyRecord, FriendsAreRebuiltOnlyWhenStale) {
    auto family = NewFamily();
    EXPECT_EQ(family->GetFriendsStale(), 1);
    EXPECT_EQ(family->GetFriendCount(), 2);
    std::set<int32_t> out = {99};
    family->GetFriends(out);
    EXPECT_EQ(out, (std::set<int32_t>{7, 9}));
    EXPECT_EQ(friends.refreshes, 1);
    family->AddFriend(12);
    EXPECT_EQ(family->GetFriendCount(), 3);
    family->SetFriendsStale(1);
    EXPECT_EQ(family->GetFriendCount(), 2);
    EXPECT_EQ(friends.refreshes, 2);
}

TEST_F(FamilyRecord, UniqueIdIsMadeOnlyWhenAsked) {
    auto family = NewFamily();
    EXPECT_EQ(family->GetUniqueId(false), 0u);
    const uint32_t made = family->GetUniqueId(true);
    EXPECT_NE(made, 0u);
    EXPECT_EQ(family->GetUniqueId(true), made);
}

// ---------------------------------------------------------------- the clothing bin

TEST_F(FamilyRecord, OutfitsCountSeparatesTimesBottomsPlusWholeOutfits) {
    WithCatalog();
    auto define = [this](uint32_t id, uint32_t parts) {
        simfake::cFakeCatalogDefinition* d = catalog->Define(id);
        d->parts = parts;
        return d;
    };
    for (uint32_t id : {1u, 2u, 3u})
        define(id, 0x4);
    for (uint32_t id : {4u, 5u})
        define(id, 0x10);
    define(6, 0x8);
    define(7, 0x8)->custom = true;
    define(8, 0x4)->flags = 0;        // not wearable
    define(9, 0x4)->age = 0x2;        // another age
    define(10, 0x4)->category = 0x40;  // another category
    define(11, 0x20);                 // no kind counted
    for (uint32_t id = 1; id <= 11; ++id)
        catalog->items[{1, static_cast<int32_t>(id)}] = id;
    cJBRefPtr<cIQHItemInventory> stored(new simfake::cFakeItemInventory);
    stored->SetInstance(1);
    stored->SetGroup(kGroup);
    catalog->inventories[1] = stored;

    auto family = NewFamily(1);
    EXPECT_EQ(family->CountOutfits(0x1, 0x1, 0x1, nullptr), 3 * 2 + 2);
    cJBRefPtr<simfake::cPropertiesService> properties(new simfake::cPropertiesService);
    ASSERT_TRUE(host.frameWork->RegisterService(properties.Get()));
    properties->props->SetProperty("allowCustomContent", AnyBoolean(false));
    EXPECT_EQ(family->CountOutfits(0x1, 0x1, 0x1, nullptr), 3 * 2 + 1);

    // A list of items instead of the bin; catalog definitions count as
    // themselves.
    std::vector<cIJBUnknown*> listed = {catalog->definitions[6].Get(), catalog->definitions[1].Get()};
    EXPECT_EQ(family->CountOutfits(0x1, 0x1, 0x1, &listed), 1);  // no bottoms: the whole outfits
}

TEST_F(FamilyRecord, ClothingBinStoresAddsAndRemovals) {
    WithCatalog();
    catalog->Define(30);
    auto family = NewFamily(5);
    cJBRefPtr<simfake::cFakeInventoryItem> shirt(new simfake::cFakeInventoryItem), hat(new simfake::cFakeInventoryItem);
    shirt->id = 30;
    shirt->definition = 30;
    hat->id = 31;
    family->AddToInventory(shirt.Get());
    family->AddToInventory(hat.Get());
    ASSERT_TRUE(family->SaveInventory(false));
    EXPECT_EQ(catalog->log, (std::vector<std::string>{"register 128 29 5", "store 30", "store 31"}));
    EXPECT_EQ(catalog->items.size(), 2u);

    // Removed and added again before the save: stored, never deleted.
    catalog->log.clear();
    std::vector<cIJBUnknown*> held;
    family->GetInventoryItems(held);
    ASSERT_EQ(held.size(), 2u);
    family->RemoveFromInventory(held[0]);
    family->AddToInventory(held[0]);
    family->RemoveFromInventory(held[1]);
    for (cIJBUnknown* item : held)
        item->Release();
    ASSERT_TRUE(family->SaveInventory(false));
    EXPECT_EQ(catalog->log, (std::vector<std::string>{"store 30", "delete 31"}));
    EXPECT_EQ(catalog->items.size(), 1u);

    // A family later made with the same id finds the bin cleared.
    catalog->log.clear();
    auto again = NewFamily(5);
    ASSERT_TRUE(again->DeleteStoredData());
    EXPECT_EQ(catalog->log, (std::vector<std::string>{"delete 30", "remove 5"}));
    EXPECT_TRUE(catalog->items.empty());
}

TEST_F(FamilyRecord, FamiliesWithoutABinLeaveStorageAlone) {
    WithCatalog();
    for (int32_t id : {0, 32752, -1}) {
        SCOPED_TRACE(id);
        auto family = NewFamily(id);
        cJBRefPtr<simfake::cFakeInventoryItem> item(new simfake::cFakeInventoryItem);
        item->id = 3;
        family->AddToInventory(item.Get());
        EXPECT_TRUE(family->LoadInventory(id));
        EXPECT_TRUE(family->SaveInventory(true));
        std::vector<cIJBUnknown*> held;
        family->GetInventoryItems(held);
        EXPECT_TRUE(held.empty());
    }
    EXPECT_TRUE(catalog->log.empty());
}

TEST_F(FamilyRecord, WithoutTheServiceTheBinIsNotKept) {
    auto family = NewFamily(5);
    cJBRefPtr<simfake::cFakeInventoryItem> item(new simfake::cFakeInventoryItem);
    item->id = 3;
    family->AddToInventory(item.Get());
    EXPECT_TRUE(family->SaveInventory(true));
    EXPECT_TRUE(family->DeleteStoredData());
    EXPECT_EQ(family->CountOutfits(0xFF, 0xFF, 0xFFFF, nullptr), 0);
    EXPECT_EQ(persist->log, (std::vector<std::string>{"delete STR# 5", "delete FAMh 5"}));
}

}  // namespace familyrecordtests
