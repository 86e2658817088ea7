#include "simulator/behaviour/h/QHAuxRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"

namespace auxrecordstests {

constexpr int32_t kListed = 0x505FDC28;
constexpr int32_t kListedOther = 0x705FDC8F;

class cEntry final : public cJBUnknownImplOf<cIQHItemCatalogEntry> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHItemCatalogEntry*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool TestA(int16_t value) override { return value > 10; }
    bool TestB(int16_t value) override { return value < 0; }
};

class cCatalog final : public cIQHItemCatalog {
public:
    bool GetEntry(int32_t itemId, cIQHItemCatalogEntry** out) override {
        auto it = entries.find(itemId);
        if (it == entries.end())
            return false;
        it->second->AddRef();
        *out = it->second.Get();
        return true;
    }
    std::map<int32_t, cJBRefPtr<cEntry>> entries;
    static inline cCatalog* current = nullptr;
};

struct Source final : cIQHRankedItemSource {
    Source(int32_t id, uint16_t value) : id(id), value(value) {}
    int32_t GetItemId() override { return id; }
    uint16_t GetValue(int32_t selector) override { return selector == 0 ? value : 0xFFFF; }
    int32_t id;
    uint16_t value;
};

class AuxRecords : public ::testing::Test {
protected:
    void SetUp() override {
        catalog.entries[kListed] = cJBRefPtr<cEntry>(new cEntry);
        cCatalog::current = &catalog;
        sQHAuxRecordServices services;
        services.itemCatalog = [] { return static_cast<cIQHItemCatalog*>(cCatalog::current); };
        services.isKind5PositionValid = [](const cJBVector3& p) { return p.x >= 0 && p.y >= 0; };
        QHSetAuxRecordServices(services);
    }
    void TearDown() override {
        QHSetAuxRecordServices({});
        cCatalog::current = nullptr;
    }
    cJBRefPtr<cIQHRankedItem> Make(int32_t id, uint16_t value, int16_t bonus) {
        Source source(id, value);
        return cJBRefPtr<cIQHRankedItem>::Adopt(MakeRankedItemReference(&source, bonus));
    }
    cCatalog catalog;
};

TEST_F(AuxRecords, RankedLevelsFromValueAndBonus) {
    const struct {
        uint16_t value;
        int16_t bonus;
        int16_t level;
    } cases[] = {
        {0, 0, 0},   {332, 1, 1}, {333, 0, 1}, {333, 1, 2},   {665, 0, 1},
        {666, 0, 2}, {998, 1, 3}, {999, 0, 3}, {65535, 1, 3},
    };
    for (const auto& c : cases) {
        cJBRefPtr<cIQHRankedItem> item = Make(kListed, c.value, c.bonus);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetLevel(), c.level) << c.value << " + " << c.bonus;
        EXPECT_EQ(item->GetItemId(), kListed);
        EXPECT_TRUE(item->IsValid());
    }
}

TEST_F(AuxRecords, RankedReferencesCompareAndTestThroughTheCatalog) {
    cJBRefPtr<cIQHRankedItem> a = Make(kListed, 400, 0);
    cJBRefPtr<cIQHRankedItem> b = Make(kListed, 400, 1);
    cJBRefPtr<cIQHRankedItem> c = Make(kListed, 500, 0);
    EXPECT_FALSE(a->Equals(b.Get()));  // same item, other level
    EXPECT_TRUE(a->NotEquals(b.Get()));
    EXPECT_TRUE(a->Equals(c.Get()));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(a->TestEntryA(11));
    EXPECT_FALSE(a->TestEntryA(10));
    EXPECT_TRUE(a->TestEntryB(-1));
    EXPECT_EQ(a->GetEntry(), catalog.entries[kListed].Get());

    // Unlisted ids make no reference; a listed id without a catalog entry
    // makes an empty one.
    EXPECT_FALSE(Make(0x12345678, 999, 0));
    EXPECT_EQ(MakeRankedItemReference(nullptr, 0), nullptr);
    cJBRefPtr<cIQHRankedItem> orphan = Make(kListedOther, 999, 0);
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->IsValid());
    EXPECT_EQ(orphan->GetLevel(), 0);
    EXPECT_FALSE(orphan->TestEntryA(50));

    // Refilling drops the old entry's reference.
    Source unlisted(7, 999);
    a->SetRankedItem(&unlisted, 0);
    EXPECT_FALSE(a->IsValid());
    EXPECT_EQ(a->GetEntry(), nullptr);
    EXPECT_EQ(catalog.entries[kListed]->AddRef(), 4u);  // the map, b and c, and this call
    catalog.entries[kListed]->Release();
}

TEST(AuxRecordHelpers, TileOffsetsAndPackedTiles) {
    const struct {
        int32_t direction;
        int32_t x, y;
        int32_t outX, outY;
    } cases[] = {
        {0, 1, 2, 1, 2},   {2, 1, 0, 0, 1},   {4, 1, 2, -1, -2}, {6, 1, 2, 2, -1},
        {1, 5, 5, 0, 0},   {7, 5, 5, 0, 0},   {10, 1, 0, 0, 1},  {-2, 1, 2, 2, -1},
    };
    for (const auto& c : cases) {
        int32_t x = c.x;
        int32_t y = c.y;
        RotateTileOffset(c.direction, x, y);
        EXPECT_EQ(x, c.outX) << c.direction;
        EXPECT_EQ(y, c.outY) << c.direction;
    }
    cQHLotPosition out;
    OffsetLocationVector(out, {1.5f, 2.0f, 1}, 3.0f, -1.0f, 1);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    EXPECT_EQ(out.level, 2);

    EXPECT_FALSE(PackedTileNotEqual(0x00010203, 0x00010203));
    EXPECT_FALSE(PackedTileNotEqual(0xFF010203, 0x00010203));  // only three bytes count
    EXPECT_TRUE(PackedTileNotEqual(0x00010203, 0x00010204));
    EXPECT_TRUE(PackedTileNotEqual(0x00010203, 0x00020203));
    EXPECT_TRUE(PackedTileNotEqual(0x00010203, 0x00110203));
}

class cKind5Object final : public behaviourtests::cNullObjectInstance {
public:
    bool IsKind5() override { return kind5; }
    int16_t GetObjectId() override { return 12; }
    bool kind5 = true;
};

TEST_F(AuxRecords, Kind5TileMessages) {
    behaviourtests::cSimHost host;
    host.Start();
    behaviourtests::cMessageHost messages;
    messages.Start(host.frameWork, {kQHMessageKind5Placed, kQHMessageKind5Removed});
    cKind5Object object;

    SendKind5TileMessage(&object, {3.5f, 4.0f, 1.0f}, 1);
    SendKind5TileMessage(&object, {3.0f, 7.9f, 0.0f}, 0);
    SendKind5TileMessage(&object, {-1.0f, 4.0f, 0.0f}, 1);  // refused by the world
    SendKind5TileMessage(nullptr, {1.0f, 1.0f, 0.0f}, 1);
    object.kind5 = false;
    SendKind5TileMessage(&object, {1.0f, 1.0f, 0.0f}, 1);

    auto& seen = messages.recorder->seen;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]->GetType(), kQHMessageKind5Placed);
    EXPECT_EQ(seen[1]->GetType(), kQHMessageKind5Removed);
    auto* placed = static_cast<cQHKind5TileRecord*>(seen[0]->GetInterface());
    auto* removed = static_cast<cQHKind5TileRecord*>(seen[1]->GetInterface());
    ASSERT_TRUE(placed && removed);
    EXPECT_EQ(placed->flag, 1);
    EXPECT_EQ(placed->tileCount, 1);
    EXPECT_EQ(placed->tileX, 3);
    EXPECT_EQ(placed->tileY, 4);
    EXPECT_EQ(placed->level, 2);
    EXPECT_EQ(placed->quarterMask, 15);
    EXPECT_EQ(placed->objectId, -1);
    EXPECT_EQ(removed->objectId, 12);
    EXPECT_EQ(removed->tileY, 7);
    EXPECT_EQ(removed->level, 1);
    messages.Stop();
}

}  // namespace auxrecordstests
