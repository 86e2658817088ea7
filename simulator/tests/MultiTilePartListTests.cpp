#include "simulator/behaviour/h/QHMultiTilePartList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/NullObjectInstance.h"

namespace multitiletests {

using Tile = std::pair<int32_t, int32_t>;

class cPart final : public behaviourtests::cNullObjectInstance {
public:
    cPart(int16_t id, Tile tile, cIQHObjectType* type, cIQHObjectDefinition* definition)
        : id(id), type(type), definition(definition) {
        location[0] = tile.first << 16;
        location[1] = tile.second << 16;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHMultiTilePartList) {
            *out = static_cast<cIQHMultiTilePartList*>(&list);
            AddRef();
            return true;
        }
        if (out && iid == kJBIID_cQHMultiTileObject) {
            *out = static_cast<cIQHObjectInstance*>(this);
            AddRef();
            return true;
        }
        return cNullObjectInstance::QueryInterface(iid, out);
    }
    int16_t GetObjectId() override { return id; }
    int16_t GetObjectData(int32_t index) override { return data[index]; }
    int32_t SetObjectData(int32_t index, int16_t value) override {
        data[index] = value;
        return value;
    }
    int32_t* GetFixedLocation() override { return location; }
    int16_t GetLevel() override { return 1; }
    bool IsInWorld() override { return inWorld; }
    bool IsDefinitionFlag10() override { return true; }
    cIQHObjectType* GetObjectDefinition() override { return type; }
    cIQHObjectDefinition* GetDefinitionData() override { return definition; }
    cIQHObjectManager* GetObjectModule() override { return manager; }
    uint8_t RunEntryPoint(int32_t entry, int16_t, const int16_t* parameters, uint8_t, bool) override {
        if (entry == 8)
            masks.push_back(parameters[0]);
        return 1;
    }

    int16_t id;
    int32_t location[2] = {};
    int16_t data[108] = {};
    bool inWorld = true;
    cIQHObjectType* type;
    cIQHObjectDefinition* definition;
    cIQHObjectManager* manager = nullptr;
    std::vector<int16_t> masks;
    cQHMultiTilePartList list{this};
};

struct World {
    static inline std::map<Tile, std::vector<int16_t>> tiles;
    static void Query(int32_t x, int32_t y, int32_t, std::vector<int16_t>& ids) {
        auto it = tiles.find({x, y});
        if (it != tiles.end())
            ids.insert(ids.end(), it->second.begin(), it->second.end());
    }
};

class MultiTileParts : public ::testing::Test {
protected:
    void SetUp() override {
        World::tiles.clear();
        QHSetTileObjectsQuery(&World::Query);
        // Group number x 256 + part number.
        definition->SetField(11, 4 * 256 + 1);
        otherDefinition->SetField(11, 5 * 256 + 1);
        type->SetDefinition(definition.Get());
        otherType->SetDefinition(otherDefinition.Get());
    }
    void TearDown() override {
        QHSetTileObjectsQuery(nullptr);
        World::tiles.clear();
    }
    cPart& Add(int16_t id, Tile tile, bool sameType = true) {
        parts.push_back(std::make_unique<cPart>(id, tile, sameType ? type.Get() : otherType.Get(),
                                                sameType ? definition.Get() : otherDefinition.Get()));
        cPart& part = *parts.back();
        part.manager = &objects;
        objects.Put(id, &part);
        part.list.SetOffset(tile.first, tile.second, 1);
        World::tiles[tile].push_back(id);
        return part;
    }
    std::vector<int16_t> Group(cPart& part) {
        std::vector<int16_t> ids;
        for (cQHMultiTilePartList* m : part.list.Members())
            ids.push_back(m->GetPart()->GetObjectId());
        return ids;
    }

    cJBRefPtr<cIQHObjectDefinition> definition =
        behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    cJBRefPtr<cIQHObjectDefinition> otherDefinition =
        behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    cJBRefPtr<cIQHObjectType> type = behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    cJBRefPtr<cIQHObjectType> otherType =
        behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    simfake::cFakeObjectManager objects;
    std::vector<std::unique_ptr<cPart>> parts;
};

TEST_F(MultiTileParts, NeighboursOfTheSameDefinitionFormOneGroup) {
    cPart& a = Add(1, {4, 4});
    cPart& b = Add(2, {5, 4});
    cPart& c = Add(3, {6, 4});
    cPart& stranger = Add(4, {4, 5}, false);
    cPart& far = Add(5, {9, 9});
    for (cPart* p : {&a, &b, &c, &stranger, &far})
        p->list.LinkNeighbours();
    EXPECT_EQ(Group(a), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(Group(c), Group(a));
    EXPECT_TRUE(a.list.IsLead());
    EXPECT_FALSE(b.list.IsLead());
    EXPECT_EQ(b.data[19], 1);  // the lead's id
    EXPECT_EQ(Group(stranger), std::vector<int16_t>{4});
    EXPECT_EQ(Group(far), std::vector<int16_t>{5});
    EXPECT_TRUE(a.list.SameGroup(&c));
    EXPECT_FALSE(a.list.SameGroup(&stranger));
    EXPECT_FALSE(a.list.SameGroup(nullptr));

    // The middle part's neighbours lie at -x and +x, which are its
    // directions 0 and 4 while it faces direction 0.
    b.masks.clear();
    b.data[kQHDataDirection] = 0;
    b.list.UpdateNeighbourMasks();
    ASSERT_FALSE(b.masks.empty());
    EXPECT_EQ(b.masks.back(), (1 << 0) | (1 << 4));  // -x and +x
    b.data[kQHDataDirection] = 2;
    b.list.UpdateNeighbourMasks();
    EXPECT_EQ(b.masks.back(), (1 << 2) | (1 << 6));  // turned by two eighths
    EXPECT_EQ(a.masks.back(), 1 << 4);

    // A leaving lead hands the group to its next part.
    a.list.Unlink();
    EXPECT_EQ(Group(a), std::vector<int16_t>{1});
    EXPECT_EQ(Group(b), (std::vector<int16_t>{2, 3}));
    EXPECT_TRUE(b.list.IsLead());
    EXPECT_EQ(c.data[19], 2);
    EXPECT_EQ(a.data[19], 1);
    // A middle part leaves without splitting the links of the others.
    cPart& d = Add(6, {7, 4});
    d.list.LinkNeighbours();
    EXPECT_EQ(Group(b), (std::vector<int16_t>{2, 3, 6}));
    c.list.Unlink();
    EXPECT_EQ(Group(b), (std::vector<int16_t>{2, 6}));
    EXPECT_EQ(Group(c), std::vector<int16_t>{3});
}

TEST_F(MultiTileParts, SecondOffsetsTurnWithTheLead) {
    cPart& lead = Add(1, {4, 4});
    cPart& part = Add(2, {5, 4});
    part.list.SetOffset(7, 2, 3);  // (df, ds, dl) = (3, -2, 2) from the lead's (4, 4, 1)
    lead.list.SetLead(nullptr, false);
    part.list.SetLead(&lead.list, true);
    const struct {
        int16_t direction;
        sQHTileOffset second;
    } cases[] = {
        {0, {3, -2, 2}}, {2, {2, 3, 2}}, {4, {-3, 2, 2}}, {6, {-2, -3, 2}}, {1, {0, 0, 2}}, {10, {2, 3, 2}},
    };
    for (const auto& c : cases) {
        lead.data[kQHDataDirection] = c.direction;
        part.list.RecomputeOffsets();
        sQHTileOffset got;
        part.list.GetSecondOffset(&got.first, &got.second, &got.level);
        EXPECT_EQ(got, c.second) << c.direction;
        EXPECT_EQ(part.list.GetSecondOffsetThird(), c.second.level);
        lead.list.GetSecondOffset(&got.first, &got.second, &got.level);
        EXPECT_EQ(got, (sQHTileOffset{0, 0, 0}));
    }
}

std::string Tail(std::initializer_list<int32_t> values, int16_t leadId) {
    std::string bytes;
    for (int32_t v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    bytes.append(reinterpret_cast<const char*>(&leadId), 2);
    return bytes;
}

std::string Save(cQHMultiTilePartList& list) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    EXPECT_TRUE(list.SaveTail(*stream));
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

bool Load(cQHMultiTilePartList& list, const std::string& bytes, int32_t version) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!bytes.empty())
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return list.LoadTail(*stream, version);
}

TEST_F(MultiTileParts, TheRecordTailSavesOffsetsAndRelinksTheLead) {
    cPart& lead = Add(1, {4, 4});
    cPart& part = Add(2, {5, 4});
    part.list.SetLead(&lead.list, true);
    part.list.SetSecondOffset(1, 2, 3);
    part.list.SetOffset(4, 5, 6);

    EXPECT_EQ(Save(part.list), Tail({1, 2, 3, 4, 5, 6}, 1));
    EXPECT_EQ(Save(lead.list).substr(24), std::string(2, '\0'));  // a lead saves 0

    const struct {
        const char* what;
        int32_t version;
        std::string bytes;
        bool read;
        sQHTileOffset second;
        sQHTileOffset offset;
        std::vector<int16_t> group;
    } cases[] = {
        {"current", 58, Tail({1, 2, 3, 4, 5, 6}, 1), true, {1, 2, 3}, {4, 5, 6}, {1, 2, 3}},
        {"before the level difference", 57, Tail({1, 2, 4, 5, 6}, 1), true, {1, 2, 0}, {4, 5, 6}, {1, 2, 3}},
        {"before the offsets", 39, Tail({1, 2}, 1), true, {1, 2, 0}, {0, 0, 0}, {1, 2, 3}},
        {"no lead", 58, Tail({1, 2, 3, 4, 5, 6}, 0), true, {1, 2, 3}, {4, 5, 6}, {3}},
        {"missing lead", 58, Tail({1, 2, 3, 4, 5, 6}, 77), true, {1, 2, 3}, {4, 5, 6}, {3}},
        {"itself", 58, Tail({1, 2, 3, 4, 5, 6}, 3), true, {1, 2, 3}, {4, 5, 6}, {3}},
        {"another group", 58, Tail({1, 2, 3, 4, 5, 6}, 9), true, {1, 2, 3}, {4, 5, 6}, {3}},
        {"cut short", 58, Tail({1, 2, 3}, 1).substr(0, 13), false, {0, 0, 0}, {0, 0, 0}, {3}},
        // Damaged offsets are held inside a range the group's sums cannot
        // overflow.
        {"far out", 58, Tail({INT32_MIN, INT32_MAX, 7, -40000, 5, 6}, 0), true, {-32767, 32767, 7},
         {-32767, 5, 6}, {3}},
    };
    Add(9, {0, 0}, false);
    for (const auto& c : cases) {
        cPart loaded(3, {6, 4}, type.Get(), definition.Get());
        loaded.manager = &objects;
        objects.Put(3, &loaded);
        EXPECT_EQ(Load(loaded.list, c.bytes, c.version), c.read) << c.what;
        sQHTileOffset got;
        loaded.list.GetSecondOffset(&got.first, &got.second, &got.level);
        EXPECT_EQ(got, c.second) << c.what;
        loaded.list.GetOffset(&got.first, &got.second, &got.level);
        EXPECT_EQ(got, c.offset) << c.what;
        std::vector<int16_t> group;
        for (cQHMultiTilePartList* m : loaded.list.Members())
            group.push_back(m->GetPart()->GetObjectId());
        EXPECT_EQ(group, c.group) << c.what;
        loaded.list.Unlink();
        objects.Put(3, nullptr);
    }
    EXPECT_EQ(Group(lead), (std::vector<int16_t>{1, 2}));
}

TEST_F(MultiTileParts, JoiningTheOwnGroupChangesNothing) {
    cPart& a = Add(1, {1, 1});
    cPart& b = Add(2, {2, 1});
    b.list.SetLead(&a.list, true);
    // A lead asked to follow a member of its own group stays the lead.
    a.list.SetLead(&b.list, true);
    EXPECT_EQ(Group(a), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(a.list.Members().size(), 2u);
}

}  // namespace multitiletests
