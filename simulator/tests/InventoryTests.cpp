// The inventory and its token: stored layouts by save version, the list
// rules, and the instance data kept in the owner group's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakePersistSystem.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHInventories.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/ObjectModuleTestSupport.h"

namespace inventorytests {

constexpr uint32_t kKnown = 0x11223344;
constexpr uint32_t kOther = 0x55667788;
constexpr uint32_t kUnknown = 0x0BADBAD0;
constexpr uint32_t kRetired = 0xEF5079E1;

cJBRefPtr<cIQHInventoryToken> NewToken() {
    return cJBRefPtr<cIQHInventoryToken>(static_cast<cIQHInventoryToken*>(QHCreateInventoryToken()));
}

cJBRefPtr<cIQHInventory> NewInventory() {
    return cJBRefPtr<cIQHInventory>(static_cast<cIQHInventory*>(QHCreateInventory()));
}

cJBRefPtr<cXKMemoryStream> Stream(const std::vector<uint8_t>& bytes = {}) {
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return s;
}

std::vector<uint8_t> Bytes(cXKMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.GetBuffer());
    return {p, p + s.GetSize()};
}

// Records by key; writable, and a write can be made to fail by type.
class cSegment final : public cFakeSegmentBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
    }
    bool IsOpenForWrite() override { return writable; }
    uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter*) override {
        for (const auto& [key, bytes] : records)
            out.push_back(key);
        return static_cast<uint32_t>(records.size());
    }
    bool HasRecord(const cJBResourceKey& key) override { return records.count(key) != 0; }
    int32_t GetRecordSize(const cJBResourceKey& key) override {
        auto it = records.find(key);
        return it == records.end() ? -1 : static_cast<int32_t>(it->second.size());
    }
    int32_t ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        auto it = records.find(key);
        if (it == records.end())
            return -1;
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(it->second.size()));
        std::memcpy(buffer, it->second.data(), n);
        return static_cast<int32_t>(n);
    }
    bool WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override {
        if (key.type == failType)
            return false;
        records[key].assign(static_cast<const char*>(data), size);
        return true;
    }
    bool DeleteRecord(const cJBResourceKey& key) override { return records.erase(key) != 0; }

    std::map<cJBResourceKey, std::string> records;
    bool writable = true;
    uint32_t failType = 0;
};

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        for (uint32_t guid : {kKnown, kOther, kRetired}) {
            types.push_back(objmodtests::NewType(guid, 1));
            folder->Add(types.back().type.Get());
        }
        sQHVMComponents components;
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(current->folder.Get()); };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        QHSetVMComponents(components);
        QHSetOwnerSegmentLookup([](uint32_t group) -> cIJBPersistDBSegment* {
            auto it = current->segments.find(group);
            if (it == current->segments.end())
                return nullptr;
            it->second->AddRef();
            return it->second.Get();
        });
    }
    void TearDown() override {
        QHSetOwnerSegmentLookup(nullptr);
        QHSetVMComponents({});
        current = nullptr;
    }
    cSegment& SegmentOf(uint32_t group) {
        auto& segment = segments[group];
        if (!segment)
            segment = cJBRefPtr<cSegment>(new cSegment);
        return *segment;
    }

    static inline InventoryTest* current = nullptr;
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    std::vector<objmodtests::sType> types;
    simfake::cFakeObjectManager objects;
    std::map<uint32_t, cJBRefPtr<cSegment>> segments;
};

// ---------------------------------------------------------------- tokens

TEST_F(InventoryTest, TokenRecordFollowsTheSaveVersion) {
    cJBRefPtr<cIQHInventoryToken> token = NewToken();
    token->SetGuid(kKnown);
    token->SetFlags(1);
    token->SetTokenWord(7);
    token->SetInstanceId(1001);
    token->PushProperty(3);
    token->PushProperty(4);
    auto out = Stream();
    ASSERT_TRUE(token->Write(*out));
    const std::vector<uint8_t> full{0x44, 0x33, 0x22, 0x11, 1, 0, 7, 0, 0xE9, 3, 0, 0, 2, 0, 0, 0, 3, 0, 4, 0};
    EXPECT_EQ(Bytes(*out), full);

    cJBRefPtr<cIQHInventoryToken> back = NewToken();
    ASSERT_TRUE(back->Read(*out));  // no context: the newest layout
    EXPECT_EQ(back->GetGuid(), kKnown);
    EXPECT_EQ(back->GetTokenWord(), 7);
    EXPECT_EQ(back->GetInstanceId(), 1001);
    EXPECT_EQ(std::vector<int16_t>(back->PropertiesBegin(), back->PropertiesEnd()), (std::vector<int16_t>{3, 4}));

    struct {
        int32_t version;
        std::vector<uint8_t> bytes;
        int32_t instance;
    } const older[] = {
        {185, {0x44, 0x33, 0x22, 0x11, 1, 0, 0xE9, 3, 0, 0, 1, 0, 0, 0, 9, 0}, 1001},
        {175, {0x44, 0x33, 0x22, 0x11, 1, 0, 1, 0, 0, 0, 9, 0}, 0},
    };
    for (const auto& c : older) {
        auto in = Stream(c.bytes);
        cQHVersionScope scope(static_cast<cXKIStream&>(*in), c.version);
        cJBRefPtr<cIQHInventoryToken> t = NewToken();
        t->SetTokenWord(5);
        ASSERT_TRUE(t->Read(*in)) << c.version;
        EXPECT_EQ(t->GetTokenWord(), 0) << c.version;
        EXPECT_EQ(t->GetInstanceId(), c.instance) << c.version;
        EXPECT_EQ(t->GetProperty(0), 9) << c.version;
    }

    // A property count beyond the bytes left is refused before it grows.
    auto lying = Stream({0x44, 0x33, 0x22, 0x11, 1, 0, 7, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0});
    EXPECT_FALSE(NewToken()->Read(*lying));
}

TEST_F(InventoryTest, TokenPropertiesKeepTheirRules) {
    cJBRefPtr<cIQHInventoryToken> t = NewToken();
    int16_t popped = 0;
    EXPECT_FALSE(t->PopProperty(popped));
    EXPECT_FALSE(t->SetProperty(-1, 5));
    EXPECT_EQ(t->GetPropertyCount(), 0);
    EXPECT_TRUE(t->SetProperty(2, 5));  // grows with zeros
    EXPECT_EQ(std::vector<int16_t>(t->PropertiesBegin(), t->PropertiesEnd()), (std::vector<int16_t>{0, 0, 5}));
    EXPECT_EQ(t->GetProperty(3), 0);
    EXPECT_EQ(t->GetProperty(-1), 0);
    EXPECT_EQ(t->GetPropertyAddress(3), t->PropertiesEnd());
    EXPECT_FALSE(t->RemoveProperty(0));  // removes, and still answers false
    EXPECT_EQ(t->GetPropertyCount(), 2);
    t->AddFlags(0x14);
    EXPECT_TRUE(t->HasFlags(0x10));
    t->RemoveFlags(0x10);
    EXPECT_FALSE(t->HasFlags(0x10));
}

// ---------------------------------------------------------------- lists

TEST_F(InventoryTest, CountedTokensClampAndRemove) {
    cJBRefPtr<cIQHInventory> inv = NewInventory();
    EXPECT_FALSE(inv->AddCounted(kKnown, 2, 0, 0));
    ASSERT_TRUE(inv->AddCounted(kKnown, 2, 0, 30000));
    ASSERT_TRUE(inv->AddCounted(kKnown, 2, 0, 5000));
    ASSERT_TRUE(inv->AddCounted(kKnown, 3, 0, 4));
    ASSERT_EQ(inv->GetCountedCount(), 2);
    EXPECT_EQ(inv->GetCountedAt(0)->GetProperty(0), 32767);
    EXPECT_EQ(inv->FindCountedByKey(3, -1), 1);
    EXPECT_EQ(inv->FindCountedByKey(2, 0), 2);  // searches after start

    EXPECT_FALSE(inv->RemoveCounted(kKnown, 3, 0));
    EXPECT_TRUE(inv->RemoveCounted(kKnown, 3, 1));
    EXPECT_EQ(inv->GetCountedAt(1)->GetProperty(0), 3);
    EXPECT_TRUE(inv->RemoveCounted(kKnown, 3, 3));  // the exact count
    EXPECT_TRUE(inv->RemoveCounted(kKnown, 2, 40000));  // more than there is
    EXPECT_EQ(inv->GetCountedCount(), 0);
    EXPECT_FALSE(inv->RemoveCounted(kKnown, 2, 1));

    cJBRefPtr<cIQHInventoryToken> bad = NewToken();
    bad->PushProperty(1);
    EXPECT_FALSE(inv->AddCountedToken(bad.Get()));  // a key is needed too
}

TEST_F(InventoryTest, SingularSearchesWalkFromTheCursor) {
    cJBRefPtr<cIQHInventory> inv = NewInventory();
    for (uint16_t flags : {1, 0, 1, 1 | kQHTokenRemovedFlag})
        ASSERT_TRUE(inv->AddNewSingularToken(kKnown, flags));
    struct {
        int32_t start;
        bool backwards;
        int32_t found;
    } const cases[] = {
        {0, false, 0}, {1, false, 2}, {3, false, 4}, {-5, false, 0},
        {0, true, 2},  // from the last token; the marked one never matches
        {1, true, 4},  // nothing before the first
        {3, true, 0},
        {9, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inv->FindSingular(c.start, 1, 1, c.backwards), c.found) << c.start << " " << c.backwards;
    EXPECT_EQ(inv->FindSingularByGuid(0, kOther, 0, 0, false), 4);
    EXPECT_EQ(inv->CountSingular(1, 1), 2);

    EXPECT_TRUE(inv->MoveSingularUp(1));
    EXPECT_EQ(inv->GetSingularAt(0)->GetFlags(), 0);
    EXPECT_FALSE(inv->MoveSingularUp(0));
    EXPECT_FALSE(inv->MoveSingularDown(3));
    EXPECT_TRUE(inv->RemoveMarkedSingular());
    EXPECT_EQ(inv->GetSingularCount(), 3);
    EXPECT_TRUE(inv->RemoveSingularMatching(kKnown, 1, 1));
    EXPECT_EQ(inv->GetSingularCount(), 1);
}

TEST_F(InventoryTest, RemovingATokenDeletesItsInstanceDataInTheOwnerGroup) {
    cJBRefPtr<cIQHInventory> inv = NewInventory();
    cSegment& segment = SegmentOf(0x70);
    segment.records[{0xAF74F8CD, 0x70, 1005, 0}] = "copy";
    inv->SetOwnerGroup(0x70);
    ASSERT_TRUE(inv->AddNewSingularToken(kKnown, 0));
    inv->GetSingularAt(0)->SetInstanceId(1005);
    ASSERT_TRUE(inv->AddNewSingularToken(kOther, 0));
    EXPECT_TRUE(inv->RemoveSingularByGuid(kKnown));
    EXPECT_EQ(objects.packageCalls, std::vector<std::string>{"delete 1005 112"});
    EXPECT_TRUE(segment.records.empty());
    inv->SetOwnerGroup(0);
    inv->GetSingularAt(0)->SetInstanceId(7);
    inv->ClearSingular(true);  // without an owner group nothing is stored
    EXPECT_EQ(objects.packageCalls.size(), 1u);
}

// ---------------------------------------------------------------- records

TEST_F(InventoryTest, RecordRoundTripsAndDropsUnknownDefinitions) {
    cJBRefPtr<cIQHInventory> inv = NewInventory();
    ASSERT_TRUE(inv->AddCounted(kKnown, 1, 0, 5));
    ASSERT_TRUE(inv->AddCounted(kUnknown, 1, 0, 5));
    ASSERT_TRUE(inv->AddNewSingularToken(kUnknown, 0));
    ASSERT_TRUE(inv->AddNewSingularToken(kOther, 3));
    auto out = Stream();
    ASSERT_TRUE(inv->Write(*out));
    cJBRefPtr<cIQHInventory> back = NewInventory();
    ASSERT_TRUE(back->Read(*out));
    ASSERT_EQ(back->GetCountedCount(), 1);
    EXPECT_EQ(back->GetCountedAt(0)->GetProperty(0), 5);
    ASSERT_EQ(back->GetSingularCount(), 1);
    EXPECT_EQ(back->GetSingularAt(0)->GetGuid(), kOther);
    EXPECT_TRUE(back->IsSingularDirty() && back->IsCountedDirty());
}

TEST_F(InventoryTest, OldRecordsAreRepairedAsTheyAreRead) {
    // Save version 185: no inventory version (the save's is taken), tokens
    // without a word. A counted token without properties counts 1, key 0;
    // the retired GUID leaves a scope-0 inventory.
    const std::vector<uint8_t> bytes{
        1, 0, 0, 0,                                                   // counted
        0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //  no properties
        2, 0, 0, 0,                                                   // singular
        0xE1, 0x79, 0x50, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //  retired
        0x88, 0x77, 0x66, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //  kept
    };
    for (int16_t scope : {0, 1}) {
        auto in = Stream(bytes);
        cQHVersionScope version(static_cast<cXKIStream&>(*in), 185);
        cJBRefPtr<cIQHInventory> inv = NewInventory();
        inv->Init(scope, 3);
        ASSERT_TRUE(inv->Read(*in));
        ASSERT_EQ(inv->GetCountedCount(), 1);
        EXPECT_EQ(inv->GetCountedAt(0)->GetProperty(0), 1);
        EXPECT_EQ(inv->GetCountedAt(0)->GetPropertyCount(), 2);
        EXPECT_EQ(inv->GetSingularCount(), scope == 0 ? 1 : 2);
    }
}

TEST_F(InventoryTest, BadCountsFailTheRead) {
    const std::vector<std::vector<uint8_t>> records{
        {190, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F},                  // counted beyond the bytes
        {190, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0, 0},            // 32768 singular tokens
        {190, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x44, 0x33},      // a token cut short
    };
    for (const auto& bytes : records) {
        auto in = Stream(bytes);
        EXPECT_FALSE(NewInventory()->Read(*in));
    }
}

// ---------------------------------------------------------------- instance data

TEST_F(InventoryTest, TokenIdsComeFromTheGroupCounter) {
    cSegment& segment = SegmentOf(0x70);
    EXPECT_EQ(QHAllocateTokenIds(1, 0x70, &segment), 1000);
    EXPECT_EQ(QHAllocateTokenIds(1, 0x70, &segment), 1001);
    EXPECT_EQ(QHAllocateTokenIds(0, 0x70, &segment), 1002);  // peeks
    EXPECT_EQ(QHAllocateTokenIds(1, 0x71, nullptr), 0);
}

TEST_F(InventoryTest, CopyCarriesInstanceDataUnderANewId) {
    cSegment& from = SegmentOf(0x10);
    cSegment& to = SegmentOf(0x20);
    from.records[{0x4F6FD33D, 0x10, 1003, 0}] = "package";
    from.records[{0xAF74F8E0, 0x10, 1003, 0}] = "extra";
    to.records[{0x4F6FD33D, 0x20, 1000, 0}] = "stale";
    cJBRefPtr<cIQHInventory> source = NewInventory();
    cJBRefPtr<cIQHInventory> target = NewInventory();
    source->SetOwnerGroup(0x10);
    target->SetOwnerGroup(0x20);
    ASSERT_TRUE(source->AddNewSingularToken(kKnown, 2));
    source->GetSingularAt(0)->SetInstanceId(1003);
    source->GetSingularAt(0)->PushProperty(9);

    ASSERT_TRUE(target->CopySingularFrom(source.Get(), 0, true, true));
    cIQHInventoryToken* copy = target->GetSingularAt(0);
    EXPECT_EQ(copy->GetInstanceId(), 1000);
    EXPECT_EQ(copy->GetProperty(0), 9);
    EXPECT_EQ((to.records[{0x4F6FD33D, 0x20, 1000, 0}]), "package");
    EXPECT_EQ((to.records[{0xAF74F8E0, 0x20, 1000, 0}]), "extra");

    // A failed write leaves nothing behind and adds no token.
    to.failType = 0xAF74F8E0;
    EXPECT_FALSE(target->CopySingularFrom(source.Get(), 0, false, true));
    EXPECT_FALSE(to.HasRecord({0x4F6FD33D, 0x20, 1001, 0}));
    EXPECT_EQ(target->GetSingularCount(), 1);
    EXPECT_FALSE(target->CopySingularFrom(source.Get(), 1, false, false));  // no such token

    to.writable = false;
    EXPECT_FALSE(target->CopySingularFrom(source.Get(), 0, false, true));
    EXPECT_TRUE(target->CopySingularFrom(source.Get(), 0, false, false));  // the token alone
    EXPECT_EQ(target->GetSingularAt(1)->GetInstanceId(), 0);
}

TEST_F(InventoryTest, RepairDropsDuplicateAndMissingIdsAndRaisesTheCounter) {
    cSegment& segment = SegmentOf(0x30);
    for (uint32_t id : {1200u, 1500u})
        segment.records[{0x4F6FD33D, 0x30, id, 0}] = "package";
    cJBRefPtr<cIQHInventory> inv = NewInventory();
    inv->SetOwnerGroup(0x30);
    for (int32_t id : {1200, 1200, 1300, 1500}) {
        ASSERT_TRUE(inv->AddNewSingularToken(kKnown, 0));
        inv->GetSingularAt(inv->GetSingularCount() - 1)->SetInstanceId(id);
    }
    std::vector<int32_t> used;
    int32_t duplicates = 0, missing = 0, raised = 0;
    EXPECT_EQ(inv->RepairInstanceIds(used, duplicates, missing, raised), 2);
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(raised, 501);  // the next free id goes from 1000 to 1501
    EXPECT_EQ(used, (std::vector<int32_t>{1200, 1500}));
    EXPECT_EQ(QHAllocateTokenIds(1, 0x30, &segment), 1501);

    segment.records[{0xAF74F8CD, 0x30, 1700, 0}] = "orphan";
    segment.records[{0xAF74F8CD, 0x31, 1700, 0}] = "another group";
    EXPECT_EQ(QHRemoveOrphanInstanceData(used, 0x30, &segment), 1);
    EXPECT_EQ(segment.records.size(), 4u);  // two packages, the counter, the other group
}

}  // namespace inventorytests
