// Set To Next over the neighbourhood: the neighbour table's walk, the
// neighbours' relations and the definitions of the registry.
#include <map>
#include <memory>

#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/ObjectPrimitiveTestSupport.h"

namespace neighboursearchtests {

using namespace objectprimitivetests;

// Neighbours by id in id order; a successor can be bent to make a cycle.
class cFakeNeighbours final : public cIQHNeighbourRegistry {
public:
    int16_t* GetNeighbourValueCell(int16_t, int32_t) override { return nullptr; }
    cIQHPersonData* GetNeighbourPersonData(int16_t, bool) override { return nullptr; }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t) override { return nullptr; }
    bool HasNeighbour(int16_t id) override { return records.count(id) != 0; }
    bool GetNeighbourName(int16_t, cIJBString&) override { return false; }
    int16_t FirstNeighborId() override { return NextNeighborId(0); }
    int16_t NextNeighborId(int16_t id) override {
        ++advances;
        auto bent = successors.find(id);
        if (bent != successors.end())
            return bent->second;
        auto it = records.upper_bound(id);
        return it == records.end() ? static_cast<int16_t>(0) : it->first;
    }
    cIQHPersonDescription* GetNeighbor(int16_t id, int32_t) override {
        auto it = records.find(id);
        return it == records.end() ? nullptr : it->second.Get();
    }
    uint32_t GetGroup() override { return 0; }
    void Dump(cXKTextOStream&) override {}

    std::map<int16_t, cJBRefPtr<cIQHPersonDescription>> records;
    std::map<int16_t, int16_t> successors;
    int32_t advances = 0;
};

class NeighbourSearch : public ObjectPrimitives {
protected:
    void SetUp() override {
        ObjectPrimitives::SetUp();
        neighboursNow = &neighbours;
        sQHVMComponents components = QHGetVMComponents();
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(neighboursNow); };
        QHSetVMComponents(components);
        for (int16_t id : {10, 20, 30, 40}) {
            records.emplace(id, new persontests::cFakeRecord(0x50000000u + static_cast<uint32_t>(id)));
            cJBRefPtr<cIQHPersonDescription> d = behaviourtests::Make<cIQHPersonDescription>(
                &QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
            d->Init(id, records.at(id).get());
            neighbours.records[id] = d;
        }
        // 20 and 30 stand on the lot; 20 is disabled.
        for (int16_t id : {20, 30}) {
            types.push_back(NewObjectType(vm, {{202, static_cast<int32_t>(0x50000000 + id)}}, nullptr));
            folder->Add(types.back().type.Get());
            Plain(static_cast<int16_t>(id / 10 + 2), types.back())->SetObjectData(56, id == 20 ? 1 : 0);
        }
    }
    void TearDown() override {
        neighbours.records.clear();
        ObjectPrimitives::TearDown();
        neighboursNow = nullptr;
    }
    void Relation(int16_t from, int16_t to, std::vector<int16_t> entries) {
        cIQHRelationshipStore* store = neighbours.records.at(from)->GetRelationshipStore();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetArraySize(from, to, static_cast<int32_t>(entries.size())));
        for (std::size_t k = 0; k < entries.size(); ++k)
            ASSERT_TRUE(store->SetArrayValue(to, static_cast<int32_t>(k), entries[k]));
    }
    int16_t Target() { return me->GetTopFrame()->GetStackObjectId(); }
    std::vector<int16_t> Walk(const Bytes& bytes, int16_t from = 0) {
        me->GetTopFrame()->SetStackObjectId(from);
        std::vector<int16_t> seen;
        for (int i = 0; i < 20 && Run(&cQHPrimitives::SetToNext, bytes) == 1; ++i)
            seen.push_back(Target());
        return seen;
    }

    static inline cFakeNeighbours* neighboursNow = nullptr;
    cFakeNeighbours neighbours;
    std::map<int16_t, std::unique_ptr<persontests::cFakeRecord>> records;
    std::vector<sObjectType> types;
};

using Ids = std::vector<int16_t>;

TEST_F(NeighbourSearch, NeighbourWalksFilterOnlyThoseOnTheLot) {
    EXPECT_EQ(Walk(Bytes().Byte(4, 5)), (Ids{10, 30, 40}));
    EXPECT_EQ(Walk(Bytes().Byte(4, 5).Byte(8, 1)), (Ids{10, 20, 30, 40}));
    EXPECT_EQ(Walk(Bytes().Byte(4, 7).Guid(0, 0x50000000 + 30)), Ids{30});
    // A GUID no definition has advances once and fails.
    EXPECT_EQ(Walk(Bytes().Byte(4, 7).Guid(0, 0x0BADF00D)), Ids{});
    EXPECT_EQ(Target(), 10);
    // Family members of temp 0's family.
    neighbours.records.at(20)->SetData(61, 7);
    neighbours.records.at(40)->SetData(61, 7);
    me->SetTemp(0, 7);
    EXPECT_EQ(Walk(Bytes().Byte(4, 17)), Ids{40});
    // Kind 29 tests the stack object id as a neighbour id.
    me->GetTopFrame()->SetStackObjectId(20);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 29)), 1);
    me->GetTopFrame()->SetStackObjectId(21);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 29)), 0);
}

TEST_F(NeighbourSearch, ACyclicSuccessorChainEnds) {
    neighbours.successors[40] = 20;  // 20, 30, 40, 20, ...
    me->SetTemp(0, 99);              // no family matches
    neighbours.advances = 0;
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 17)), 0);
    EXPECT_EQ(neighbours.advances, 65536);
}

TEST_F(NeighbourSearch, RelationKindsReadTheMatrixOfTemp0) {
    Relation(10, 10, {9, 9, 9, 9});
    Relation(10, 20, {5, -1, 0, 0});
    Relation(10, 30, {50, 3, 0, 1});
    Relation(10, 40, {-3, 4, 0, 0});
    me->SetTemp(0, 10);
    EXPECT_EQ(Walk(Bytes().Byte(4, 28)), (Ids{10, 30}));  // temp 0's own entry counts here
    me->SetTemp(1, 4);
    EXPECT_EQ(Walk(Bytes().Byte(4, 35)), (Ids{10, 20, 30}));
    EXPECT_EQ(Walk(Bytes().Byte(4, 36)), (Ids{20, 40}));
    // Kind 39 skips temp 0's own neighbour, negative entries and persons on
    // the lot that fail the filter.
    EXPECT_EQ(Walk(Bytes().Byte(4, 39)), (Ids{30, 40}));
    me->SetTemp(0, 99);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 28)), E(119));
}

TEST_F(NeighbourSearch, DefinitionsAndStoredGuids) {
    // Kind 38: every definition with temp 0 negative, T counting from 1.
    me->SetTemp(0, -1);
    EXPECT_EQ(Walk(Bytes().Byte(4, 38)), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(me->GetTemp(3), 0x5000);
    EXPECT_EQ(me->GetTemp(2), 30);
    chair.definition->SetField(75, 6);
    me->SetTemp(0, 6);
    EXPECT_EQ(Walk(Bytes().Byte(4, 38)), Ids{2});
    EXPECT_EQ(me->GetTemp(2), static_cast<int16_t>(kChairGuid & 0xFFFF));
    // Kind 15: the neighbour's stored GUID names the lamp definition.
    cPlainObject* lampOnLot = Plain(8, lamp);
    vm.objects.ofDefinition[lamp.type.Get()] = {lampOnLot};
    neighbours.records.at(40)->SetData(90, static_cast<int16_t>(kLampGuid >> 16));
    neighbours.records.at(40)->SetData(89, static_cast<int16_t>(kLampGuid & 0xFFFF));
    me->GetTopFrame()->SetStackObjectId(40);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 15)), 1);
    EXPECT_EQ(Target(), 8);
    me->GetTopFrame()->SetStackObjectId(41);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 15)), E(55));
    // Kind 14 needs a person.
    me->GetTopFrame()->SetStackObjectId(8);
    EXPECT_EQ(Run(&cQHPrimitives::SetToNext, Bytes().Byte(4, 14)), E(28));
}

}  // namespace neighboursearchtests
