#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/tests/GameInterfaceStubs.h"

namespace persist_neighbour_helpers_tests {

// A relationship store of values by (other id, table).
class cTestRelationships final : public cStubRelationshipStore {
public:
    int32_t GetArraySize(int32_t id) override { return present.count(id) ? 4 : 0; }
    int32_t GetArrayValue(int32_t id, int32_t table) override {
        auto it = values.find({id, table});
        return it == values.end() ? 0 : it->second;
    }
    std::map<int32_t, bool> present;
    std::map<std::pair<int32_t, int32_t>, int32_t> values;
};

class cTestPerson final : public cStubPersonDescription {
public:
    explicit cTestPerson(int16_t id) : mId(id) {}
    int16_t GetId() override { return mId; }
    cIQHRelationshipStore* GetRelationshipStore() override { return &relationships; }
    // The entry this person holds for other, with its table values.
    void Know(const cTestPerson& other, int32_t flags, int32_t table3) {
        relationships.present[other.mId] = true;
        relationships.values[{other.mId, 1}] = flags;
        relationships.values[{other.mId, 3}] = table3;
    }
    cTestRelationships relationships;

private:
    int16_t mId;
};

TEST(PersistNeighbourHelpers, RelationshipTests) {
    struct Case {
        const char* name;
        bool abKnown, baKnown;
        int32_t abFlags, baFlags, abTable3, baTable3;
        bool friendsOnly, friendsOrTable3;
    } cases[] = {
        {"mutual 0x20", true, true, 0x20, 0x20, 0, 0, true, true},
        {"mutual 0x10 and 0x20", true, true, 0x10, 0x21, 0, 0, true, true},
        {"table 3 on one side", true, true, 0x20, 0x20, 0, 5, false, true},
        {"one-sided flag", true, true, 0x20, 0x01, 0, 0, false, false},
        {"one-sided flag with table 3", true, true, 0x20, 0x00, 7, 0, false, true},
        {"b has no entry for a", true, false, 0x20, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        cTestPerson a(3), b(9);
        if (c.abKnown)
            a.Know(b, c.abFlags, c.abTable3);
        if (c.baKnown)
            b.Know(a, c.baFlags, c.baTable3);
        EXPECT_EQ(AreMutualFriendsOnly(&a, &b), c.friendsOnly) << c.name;
        EXPECT_EQ(AreMutualFriendsOnly(&b, &a), c.friendsOnly) << c.name;
        EXPECT_EQ(AreMutualFriendsOrTable3(&a, &b), c.friendsOrTable3) << c.name;
    }
    cTestPerson a(1);
    EXPECT_FALSE(AreMutualFriendsOnly(&a, nullptr));
    EXPECT_FALSE(AreMutualFriendsOrTable3(nullptr, &a));
}

class cTestObject final : public cJBUnknownImplOf<cIQHImportObject> {
public:
    explicit cTestObject(uint32_t type) : mType(type) {}
    uint32_t GetTypeId() override { return mType; }

private:
    uint32_t mType;
};

TEST(PersistNeighbourHelpers, SpecialObjectTypes) {
    for (uint32_t type : {0x0EAA2454u, 0x2EAA244Cu, 0x8E77E373u}) {
        cTestObject object(type);
        EXPECT_TRUE(IsSpecialObjectType(&object)) << std::hex << type;
    }
    cTestObject plain(0x0EAA2455);
    EXPECT_FALSE(IsSpecialObjectType(&plain));
    EXPECT_FALSE(IsSpecialObjectType(nullptr));
}

class cTestData final : public cJBUnknownImplOf<cIQHImportData> {
public:
    int32_t GetVersion() override { return version; }
    int16_t GetField(int32_t i) override { return fields[i]; }
    void SetField(int32_t i, int16_t v) override { fields[i] = v; }
    int32_t version = 0;
    int16_t fields[20] = {};
};

// Neighbour ids n -> n + 100 for n < 50; 32-bit ids 0x00010002 ->
// 0xABCD8001.
class cTestRemapper final : public cJBUnknownImplOf<cIQHImportRemapper> {
public:
    bool MapNeighbourId(int16_t id, int16_t& out) override {
        if (id >= 50)
            return false;
        out = static_cast<int16_t>(id + 100);
        return true;
    }
    bool MapObjectId(uint32_t id, uint32_t& out) override {
        if (id != 0x00010002)
            return false;
        out = 0xABCD8001;
        return true;
    }
};

TEST(PersistNeighbourHelpers, ImportedIdsRemapByDataVersion) {
    struct Case {
        int32_t version;
        int16_t field4, field5, field6, field13;
        int16_t want4, want5, want6, want13;
    } cases[] = {
        {11, 1, 2, 1, 3, 1, 2, 1, 3},
        {12, 1, 2, 1, 3, 101, static_cast<int16_t>(0x8001), static_cast<int16_t>(0xABCD), 3},
        {13, 1, 2, 1, 3, 101, static_cast<int16_t>(0x8001), static_cast<int16_t>(0xABCD), 103},
        // Ids the remapper does not know stay.
        {13, 60, 3, 1, 70, 60, 3, 1, 70},
    };
    cTestRemapper remapper;
    for (const Case& c : cases) {
        cTestData data;
        data.version = c.version;
        data.fields[4] = c.field4;
        data.fields[5] = c.field5;
        data.fields[6] = c.field6;
        data.fields[13] = c.field13;
        RemapImportedIds(&remapper, &data);
        EXPECT_EQ(data.fields[4], c.want4) << c.version;
        EXPECT_EQ(data.fields[5], c.want5) << c.version;
        EXPECT_EQ(data.fields[6], c.want6) << c.version;
        EXPECT_EQ(data.fields[13], c.want13) << c.version;
    }
}

}  // namespace persist_neighbour_helpers_tests
