// Objects of several tiles in the object module: a group is created, removed
// and deleted as one object. And the module's room graph.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHMultiTileObject.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/objects/h/QHRoomGraph.h"
#include "simulator/tests/ObjectModuleTestSupport.h"

namespace {

using namespace objmodtests;

using Strings = std::vector<std::string>;
using Ids = std::vector<int16_t>;

// A table of three tiles: the master (field 11 = -1) and parts 0, 1, 2 of
// group 5.
class ObjectGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        master = NewType(0x900, 1, "table");
        master.definition->SetField(kQHFieldMultiTileGroup, 5);
        master.definition->SetField(kQHFieldTilePosition, -1);
        master.definition->SetField(18, 77);
        master.definition->SetField(45, 12);
        host.folder->Add(master.type.Get());
        for (int32_t n = 0; n < 3; ++n) {
            parts[n] = NewType(0x901 + static_cast<uint32_t>(n), 10, "table part");
            parts[n].definition->SetField(kQHFieldMultiTileGroup, 5);
            parts[n].definition->SetField(kQHFieldTilePosition, 5 * 256 + n);
            parts[n].definition->SetField(18, 1);
            host.folder->Add(parts[n].type.Get());
        }
        chair = NewType(0x100, 1, "chair");
        host.folder->Add(chair.type.Get());
    }
    void TearDown() override { host.Stop(); }

    cQHMultiTilePartList* Member(int16_t id) { return cQHMultiTilePartList::Of(host.module->GetObjectById(id)); }
    Ids GroupOf(int16_t id) {
        Ids ids;
        for (cQHMultiTilePartList* m : Member(id)->Members())
            ids.push_back(m->GetPart()->GetObjectId());
        return ids;
    }
    int32_t TableSize() {
        int32_t live = 0;
        for (cIQHObjectInstance* object : *host.module->GetObjectTable())
            live += object != nullptr;
        return live;
    }

    cModuleHost host;
    sType master, parts[3], chair;
};

TEST_F(ObjectGroupTest, AMasterDefinitionCreatesItsPartsAsOneGroupLedByTheFirst) {
    cIQHObjectManager& m = *host.module;
    const int16_t lead = host.Create(master);
    ASSERT_EQ(lead, 1);
    EXPECT_EQ(GroupOf(1), (Ids{1, 2, 3}));
    EXPECT_EQ(GroupOf(3), (Ids{1, 2, 3}));
    for (int16_t id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        cIQHObjectInstance* part = m.GetObjectById(id);
        ASSERT_NE(dynamic_cast<cQHMultiTileObject*>(part), nullptr);
        EXPECT_EQ(part->GetObjectDefinition(), parts[id - 1].type.Get());
        EXPECT_TRUE(part->TestStateFlags(kQHStateCreatedHere));
        EXPECT_TRUE(m.TestIdFlags(id, 1));
        EXPECT_EQ(part->GetObjectData(19), lead);
        // The group's own definition answers for every part.
        EXPECT_EQ(part->GetDefinitionField18(), 77);
    }
    EXPECT_EQ(m.GetObjectById(1)->GetObjectData(41), 77);
    EXPECT_EQ(host.Seen({143}), (Strings{"143(1)"}));

    // A part definition alone, or a master without parts, makes nothing.
    EXPECT_EQ(host.Create(parts[1]), 0);
    sType lonely = NewType(0x950, 1, "lonely master");
    lonely.definition->SetField(kQHFieldMultiTileGroup, 9);
    lonely.definition->SetField(kQHFieldTilePosition, -1);
    host.folder->Add(lonely.type.Get());
    EXPECT_EQ(host.Create(lonely), 0);
    EXPECT_EQ(TableSize(), 3);
}

TEST_F(ObjectGroupTest, APartThatCannotJoinUndoesTheWholeCreation) {
    host.maker->plainPart = 0x902;  // the second part comes out as a plain object
    EXPECT_EQ(host.Create(master), 0);
    EXPECT_EQ(TableSize(), 0);
    // The parts that were made (the first and the third) went as one group,
    // through the usual messages, and nothing was announced as added.
    EXPECT_EQ(host.Seen({130, 131, 143}), (Strings{"130(1)", "131(1)", "130(2)", "131(2)"}));
}

TEST_F(ObjectGroupTest, DeletingAnyPartDeletesTheGroupOncePerPartInGroupOrder) {
    cIQHObjectManager& m = *host.module;
    const int16_t chairId = host.Create(chair);
    ASSERT_EQ(host.Create(master), 2);
    m.DeleteObject(3);  // the middle part
    EXPECT_EQ(host.Seen({130, 131}), (Strings{"130(2)", "131(2)", "130(3)", "131(3)", "130(4)", "131(4)"}));
    EXPECT_EQ(TableSize(), 1);
    EXPECT_NE(m.GetObjectById(chairId), nullptr);
}

TEST_F(ObjectGroupTest, RemovingAPartRemovesTheWholeObjectThroughItsLead) {
    cIQHObjectManager& m = *host.module;
    ASSERT_EQ(host.Create(master), 1);
    const int16_t cup = host.Create(chair);
    m.RemoveObject(3, true);
    for (int16_t id : {1, 2, 3})
        EXPECT_TRUE(m.GetObjectById(id)->TestStateFlags(kQHStateRemoved)) << id;
    EXPECT_FALSE(m.GetObjectById(cup)->TestStateFlags(kQHStateRemoved));
    // Asking again, through another part, changes nothing.
    m.RemoveObject(2, true);
    m.ProcessRemovedObjects();
    EXPECT_EQ(host.Seen({130}), (Strings{"130(1)", "130(2)", "130(3)"}));
    EXPECT_EQ(TableSize(), 1);
}

TEST_F(ObjectGroupTest, PartsAnswerTheGroupsPortalPartnerAndDefinitionFields) {
    parts[0].definition->SetField(kQHFieldObjectType, 10);
    ASSERT_EQ(host.Create(master), 1);
    cIQHObjectInstance* first = host.module->GetObjectById(1);
    auto* part = dynamic_cast<cQHObjectInstance*>(first);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetDefinitionField45(), 12);
    // The last other part that still has a next link: part 2 (part 3 ends
    // the list).
    EXPECT_EQ(part->GetPortalPartner(), host.module->GetObjectById(2));
    EXPECT_EQ(dynamic_cast<cQHObjectInstance*>(host.module->GetObjectById(2))->GetPortalPartner(),
              host.module->GetObjectById(1));
}

// ---- The room graph.

// The lot's rooms and which of them neighbour each other.
class cRooms final : public cIQHRoomService {
public:
    void GetRoomIds(std::vector<int16_t>& out) override {
        for (const auto& [room, unused] : neighbours)
            out.push_back(room);
    }
    void GetNeighbourRooms(int16_t room, std::vector<int16_t>& out) override {
        auto it = neighbours.find(room);
        if (it != neighbours.end())
            out = it->second;
    }
    std::map<int16_t, std::vector<int16_t>> neighbours;
};

class RoomGraphTest : public ObjectGroupTest {
protected:
    void SetUp() override {
        ObjectGroupTest::SetUp();
        // 1 and 2 open into each other; 3 is closed off; 4 sees only -1.
        rooms.neighbours = {{3, {}}, {1, {2, -1}}, {2, {1}}, {4, {-1}}};
        QHSetRoomService(&rooms);
        cJBRefPtr<cIJBMessageTarget> receiver;
        ASSERT_TRUE(host.module->QueryInterface(kJBIID_cIJBMessageTarget, receiver.ReceiveInto()));
        cJBRefPtr<cIJBMessage> changed = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(139));
        receiver->DoMessage(changed.Get());
        cJBRefPtr<cIQHRoomGraph> found;
        ASSERT_TRUE(host.module->GetRoomGraph()->QueryInterface(kJBIID_cIQHRoomGraph, found.ReceiveInto()));
        graph = found.Get();
    }
    void TearDown() override {
        QHSetRoomService(nullptr);
        ObjectGroupTest::TearDown();
    }
    Ids From(int16_t start, cIQHRoomSearchCaller* caller = nullptr) {
        Ids out;
        found = graph->FindReachableRooms(caller, start, out);
        return out;
    }

    cRooms rooms;
    cIQHRoomGraph* graph = nullptr;
    bool found = false;
};

TEST_F(RoomGraphTest, OpenRoomsReachEachOtherAndSearchesRepeat) {
    EXPECT_EQ(From(1), (Ids{1, 2}));
    EXPECT_TRUE(found);
    EXPECT_EQ(From(1), (Ids{1, 2}));  // the marks of the first search do not stick
    EXPECT_EQ(From(3), (Ids{3}));
    EXPECT_EQ(From(4), (Ids{4}));
    EXPECT_EQ(From(-1), Ids{});
    EXPECT_FALSE(found);
    EXPECT_EQ(From(9), Ids{});
    EXPECT_FALSE(found);
}

TEST_F(RoomGraphTest, APortalConnectsUnlessItsCheckedCrossingHasNoFarEnd) {
    cIQHObjectManager& m = *host.module;
    const int16_t door = host.Create(chair);
    sQHRoomConnection through;
    through.fromRoom = 2;
    through.toRoom = 3;
    through.owner = door;
    through.fromObject = door;
    through.toObject = 77;  // no such object
    graph->AddConnection(through);
    EXPECT_EQ(From(1), (Ids{1, 2, 3}));
    EXPECT_EQ(From(3), (Ids{3}));  // one way

    m.GetObjectById(door)->SetObjectData(22, 4);  // crossings are checked
    EXPECT_EQ(From(1), (Ids{1, 2}));
    m.GetObjectById(door)->SetObjectData(22, 0);
    m.DeleteObject(door);  // a portal whose owner is gone connects nothing
    EXPECT_EQ(From(1), (Ids{1, 2}));

    // A rebuild starts from the rooms again.
    graph->Build();
    EXPECT_EQ(From(2), (Ids{2, 1}));
    graph->Clear();
    EXPECT_EQ(From(1), Ids{});
}

}  // namespace
