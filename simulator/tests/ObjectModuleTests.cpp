// The object module: ids, run order, creation, the two-stage removal with
// its messages, selection order, subscriptions and the lot state.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <memory>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBString.h"
#include "framework/tests/FakePersistSystem.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/ObjectModuleTestSupport.h"

namespace {

using namespace objmodtests;

using Strings = std::vector<std::string>;
using Ids = std::vector<int16_t>;

class ObjectModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        chair = NewType(0x100, 1, "chair");
        shelf = NewType(0x200, 1, "shelf");
        host.folder->Add(chair.type.Get());
        host.folder->Add(shelf.type.Get());
    }
    void TearDown() override { host.Stop(); }

    Ids RunOrder() {
        Ids ids;
        for (cIQHObjectInstance* object : *host.module->GetRunList())
            ids.push_back(object->GetObjectId());
        return ids;
    }

    cModuleHost host;
    sType chair, shelf;
};

TEST_F(ObjectModuleTest, IdsAreTheLowestFreeAndCreatedObjectsRunFirst) {
    cIQHObjectManager& m = *host.module;
    EXPECT_EQ(host.Create(chair), 1);
    EXPECT_EQ(host.Create(chair), 2);
    EXPECT_EQ(host.Create(shelf), 3);
    EXPECT_EQ(RunOrder(), (Ids{3, 2, 1}));
    EXPECT_EQ(m.GetIdValue(2), -1);  // 0xFFFF: assigned, asleep
    EXPECT_TRUE(m.TestIdFlags(2, 1));
    EXPECT_TRUE(m.GetObjectById(2)->TestStateFlags(kQHStateCreatedHere));
    EXPECT_EQ(m.GetObjectById(2)->GetObjectData(19), 2);
    EXPECT_EQ(m.GetObjectsOfDefinition(chair.type.Get())->size(), 2u);
    EXPECT_EQ(m.GetFirstObjectOfDefinitionGuid(0x200), m.GetObjectById(3));
    EXPECT_EQ(host.Seen({143}), (Strings{"143(1)", "143(2)", "143(3)"}));

    m.DeleteObject(2);
    EXPECT_EQ(m.GetObjectById(2), nullptr);
    EXPECT_EQ(host.Create(shelf), 2);
    EXPECT_EQ(host.Create(shelf), 4);
    EXPECT_EQ(m.GetObjectTableSize(), 4);
    EXPECT_EQ(m.GetObjectById(0), nullptr);
    EXPECT_EQ(m.GetObjectById(5), nullptr);
    EXPECT_EQ(m.GetObjectById(-3), nullptr);
}

// The module's kept run-list places answer as a scan of the run list does,
// through creation (in front), deletion, id reuse, removal and clearing.
TEST_F(ObjectModuleTest, RunListPlacesFollowTheRunList) {
    cIQHObjectManager& m = *host.module;
    // The object behind id's place: 0 at the end, -1 without a place.
    auto after = [&m](int16_t id, bool scan) -> int16_t {
        QHObjectRunList::const_iterator at;
        const bool found = scan ? m.cIQHObjectManager::FindInRunList(id, &at) : m.FindInRunList(id, &at);
        if (!found)
            return -1;
        ++at;
        return at == m.GetRunList()->end() ? 0 : (*at)->GetObjectId();
    };
    auto agree = [&](const char* step) {
        for (int16_t id = -1; id <= 7; ++id)
            EXPECT_EQ(after(id, false), after(id, true)) << step << ", id " << id;
    };
    for (int i = 0; i < 4; ++i)
        host.Create(chair);
    EXPECT_EQ(RunOrder(), (Ids{4, 3, 2, 1}));
    EXPECT_EQ(after(3, false), 2);
    EXPECT_EQ(after(1, false), 0);
    agree("created");
    m.DeleteObject(3);
    EXPECT_EQ(after(3, false), -1);
    EXPECT_EQ(after(4, false), 2);
    agree("deleted");
    EXPECT_EQ(host.Create(shelf), 3);  // the freed id, now first to run
    EXPECT_EQ(after(3, false), 4);
    agree("reused");
    m.RemoveObject(2, false);
    m.ProcessRemovedObjects();
    agree("removed");
    m.ClearObjects();
    EXPECT_EQ(after(4, false), -1);
    agree("cleared");
}

TEST_F(ObjectModuleTest, TheLastIdIsRefused) {
    // Light objects: 32767 registrations.
    struct cLight : behaviourtests::cNullObjectInstance {
        int16_t id = 0;
        void SetObjectId(int16_t value) override { id = value; }
        int16_t GetObjectId() override { return id; }
    };
    std::vector<cLight> objects(kQHMaxObjectId + 1);
    for (int32_t i = 0; i < kQHMaxObjectId; ++i)
        ASSERT_EQ(host.module->AddObject(&objects[static_cast<std::size_t>(i)], true), i + 1);
    EXPECT_EQ(host.module->AddObject(&objects.back(), true), 0);
    host.module->ClearObjects();
    EXPECT_EQ(host.module->GetRunList()->size(), 0u);
}

TEST_F(ObjectModuleTest, CreationNeedsADefinitionOfAMadeKind) {
    host.maker->make = false;  // the module's own classes
    struct Case {
        int32_t kind;
        bool made;
    } cases[] = {{1, true}, {7, true}, {2, true}, {16, true}, {17, true}, {8, false}, {9, false},
                 {10, false}, {12, false}};
    for (const Case& c : cases) {
        sType t = NewType(0x300 + static_cast<uint32_t>(c.kind), c.kind);
        EXPECT_EQ(host.Create(t) != 0, c.made) << "kind " << c.kind;
    }
    // A person type makes a person: it answers the person data.
    const int16_t person = host.Create(NewType(0x3FF, 2));
    cIQHPersonData* data = nullptr;
    ASSERT_TRUE(host.module->GetObjectById(person)->QueryInterface(kJBIID_cIQHPersonData,
                                                                    reinterpret_cast<void**>(&data)));
    data->Release();
    EXPECT_EQ(host.module->CreateObject(nullptr, 0, nullptr, false), 0);
    sType empty{behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType), {}};
    EXPECT_EQ(host.module->CreateObject(empty.type.Get(), 0, nullptr, false), 0);
}

TEST_F(ObjectModuleTest, DeletingAContainerDeletesItsContentsInNestedOrder) {
    const int16_t box = host.Create(shelf), inner = host.Create(chair), deep = host.Create(chair);
    const int16_t other = host.Create(chair);
    host.Object(box)->held = {inner};
    host.Object(inner)->container = box;
    host.Object(inner)->held = {deep};
    host.Object(deep)->container = inner;
    host.messages.recorder->seen.clear();
    host.maker->log.clear();

    host.module->RemoveObject(inner, true);  // its container is not leaving: it goes
    EXPECT_TRUE(host.Object(inner)->TestStateFlags(kQHStateRemoved));
    EXPECT_TRUE(host.Object(deep)->TestStateFlags(kQHStateRemoved));
    EXPECT_FALSE(host.Object(inner)->placed);
    host.module->RemoveObject(deep, true);  // held by a removed container: left alone
    host.module->ProcessRemovedObjects();
    EXPECT_EQ(host.Seen({130, 131}), (Strings{"130(2)", "130(3)", "131(3)", "131(2)"}));
    EXPECT_EQ(host.module->GetObjectById(inner), nullptr);
    EXPECT_EQ(host.module->GetObjectById(deep), nullptr);
    EXPECT_EQ(RunOrder(), (Ids{other, box}));
    EXPECT_EQ(host.maker->log, (Strings{"unregistered 3", "unregistered 2"}));

    // A containment cycle from bad data ends.
    const int16_t a = host.Create(chair), b = host.Create(chair);
    host.Object(a)->held = {b};
    host.Object(b)->held = {a};
    host.messages.recorder->seen.clear();
    host.module->DeleteObject(a);
    EXPECT_EQ(host.Seen({130, 131}), (Strings{"130(2)", "130(3)", "131(3)", "131(2)"}));
}

TEST_F(ObjectModuleTest, ClearingSendsOneStartPerObjectAndTheEnd) {
    host.Create(chair);
    host.Create(chair);
    host.messages.recorder->seen.clear();
    host.module->ClearObjects();
    EXPECT_EQ(host.Seen({130, 131, 132}), (Strings{"130(2)", "130(1)", "132(0)"}));
    EXPECT_EQ(host.module->GetObjectById(1), nullptr);
    EXPECT_FALSE(host.module->HasObjectsOfGuid(0x100));
}

TEST_F(ObjectModuleTest, WatchListAndGroupsFollowTheirObjects) {
    cIQHObjectManager& m = *host.module;
    const int16_t a = host.Create(chair), b = host.Create(chair);
    m.AddWatchedObject(m.GetObjectById(a));
    m.AddWatchedObject(m.GetObjectById(b));
    EXPECT_EQ(m.CreateGroup(), 0);
    EXPECT_EQ(m.CreateGroup(), 1);
    m.GetGroup(1)->push_back(a);
    m.GetGroup(0)->assign({a, b});
    m.DeleteObject(a);
    std::vector<cIQHObjectInstance*> watched;
    m.CopyWatchedObjects(watched);
    EXPECT_EQ(watched, (std::vector<cIQHObjectInstance*>{m.GetObjectById(b)}));
    EXPECT_EQ(m.GetGroup(1), nullptr);  // emptied groups go
    EXPECT_EQ(*m.GetGroup(0), (QHObjectGroup{b}));
    EXPECT_EQ(m.CreateGroup(), 1);
}

TEST_F(ObjectModuleTest, FinishingALoadRunsContainersFirstAndEndsOnACycle) {
    const int16_t a = host.Create(chair), b = host.Create(chair), c = host.Create(chair), d = host.Create(chair);
    host.Object(a)->container = b;  // a inside b inside c
    host.Object(b)->container = c;
    host.Object(d)->container = d;  // itself: a cycle
    host.module->FinishObjectLoad(197);
    const Ids& order = host.maker->finished;
    ASSERT_EQ(order.size(), 4u);
    auto at = [&](int16_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(at(c), at(b));
    EXPECT_LT(at(b), at(a));
}

TEST_F(ObjectModuleTest, TheEntryPointIndexFollowsTheDefinitionsTrees) {
    auto table = behaviourtests::Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable,
                                                              kJBIID_cIQHObjectFunctionTable);
    table->EntryAt(16)->SetActionTree(0x1000);
    table->EntryAt(24)->SetGuardTree(0x1001);
    table->EntryAt(30)->SetActionTree(0x1002);  // not an indexed entry point
    chair.type->SetFunctionTable(table.Get());
    const int16_t a = host.Create(chair);
    host.Create(shelf);
    auto ids = [&](int32_t n) {
        Ids out;
        for (const auto& entry : host.module->GetEntryPointIndex(n)->entries)
            out.push_back(entry.first);
        return out;
    };
    EXPECT_EQ(ids(16), (Ids{a}));
    EXPECT_EQ(ids(24), (Ids{a}));
    EXPECT_EQ(ids(30), Ids{});
    EXPECT_EQ(host.module->GetEntryPointIndex(57), nullptr);

    table->EntryAt(16)->SetActionTree(0);  // the definition changed
    cJBRefPtr<cIJBMessageTarget> receiver;
    ASSERT_TRUE(host.module->QueryInterface(kJBIID_cIJBMessageTarget, receiver.ReceiveInto()));
    cJBRefPtr<cIJBMessage> changed = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgDefinitionChanged));
    changed->SetInterface(chair.type.Get());
    EXPECT_TRUE(receiver->DoMessage(changed.Get()));
    EXPECT_EQ(ids(16), Ids{});
    EXPECT_EQ(ids(24), (Ids{a}));
    host.module->DeleteObject(a);
    EXPECT_EQ(ids(24), Ids{});
}

// An index record lists its ids in ascending order whatever order they came
// in (reused ids arrive below the rest), once each, with their values.
TEST(ObjectIndexEntries, KeepIdsSortedAndUnique) {
    cQHObjectIndexEntries entries;
    for (int16_t id : {5, 2, 9, 2, 7, 1, -3})
        entries[id].push_back(id);
    entries[7].push_back(70);
    EXPECT_EQ(entries.erase(9), 1u);
    EXPECT_EQ(entries.erase(4), 0u);
    EXPECT_EQ(entries.erase(0), 0u);
    Ids ids;
    for (const auto& [id, values] : entries)
        ids.push_back(id);
    EXPECT_EQ(ids, (Ids{-3, 1, 2, 5, 7}));
    EXPECT_EQ(entries[2], (Ids{2, 2}));
    EXPECT_EQ(entries[7], (Ids{7, 70}));
    EXPECT_EQ(entries.count(5), 1u);
    EXPECT_EQ(entries.count(9), 0u);
    EXPECT_EQ(entries.size(), 5u);
}
// ---- Object packages.

// A database open for writing, its records kept whole in memory.
class cWritableSegment final : public cFakeSegmentBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
    }
    bool IsOpenForWrite() override { return true; }
    bool HasRecord(const cJBResourceKey& key) override { return records.count(key) != 0; }
    int32_t GetRecordSize(const cJBResourceKey& key) override {
        auto it = records.find(key);
        return it == records.end() ? -1 : static_cast<int32_t>(it->second.size());
    }
    int32_t ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        auto it = records.find(key);
        if (it == records.end() || size < it->second.size())
            return -1;
        std::memcpy(buffer, it->second.data(), it->second.size());
        return static_cast<int32_t>(it->second.size());
    }
    bool WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override {
        records[key].assign(static_cast<const char*>(data), size);
        return true;
    }
    bool DeleteRecord(const cJBResourceKey& key) override { return records.erase(key) != 0; }
    std::map<cJBResourceKey, std::string> records;
};

TEST_F(ObjectModuleTest, APackageComesBackUnderNewIdsWithItsContents) {
    cJBRefPtr<cWritableSegment> store(new cWritableSegment);
    cIQHObjectManager& m = *host.module;
    const int16_t filler = host.Create(chair);
    const int16_t box = host.Create(shelf), cup = host.Create(chair);
    host.Object(box)->held = {cup};
    host.Object(cup)->SetObjectData(kQHDataContainerId, box);
    const int32_t instance = m.SaveObjectPackage(box, 0x7000, store.Get(), 0);
    EXPECT_EQ(instance, 1000);  // the counter starts there
    EXPECT_EQ(m.SaveObjectPackage(box, 0x7000, store.Get(), 0), 1001);
    std::vector<uint32_t> guids;
    ASSERT_TRUE(m.ReadObjectPackageGuids(instance, 0x7000, store.Get(), guids));
    EXPECT_EQ(guids, (std::vector<uint32_t>{0x200, 0x100}));

    m.DeleteObject(filler);
    const int16_t root = m.LoadObjectPackage(instance, 0x7000, store.Get(), 0);
    ASSERT_NE(root, 0);
    EXPECT_EQ(m.GetObjectById(root)->GetObjectDefinition(), shelf.type.Get());
    EXPECT_EQ(m.GetObjectById(root)->GetObjectData(kQHDataContainerId), 0);
    // The cup was saved inside the box: it is inside the new box now.
    const int16_t newCup = root == 1 ? 4 : 1;
    ASSERT_NE(m.GetObjectById(newCup), nullptr);
    EXPECT_EQ(m.GetObjectById(newCup)->GetObjectData(kQHDataContainerId), root);

    EXPECT_TRUE(m.DeleteObjectPackage(instance, 0x7000, store.Get()));
    EXPECT_FALSE(m.DeleteObjectPackage(instance, 0x7000, store.Get()));
    EXPECT_EQ(m.LoadObjectPackage(instance, 0x7000, store.Get(), 0), 0);
    EXPECT_EQ(m.LoadObjectPackage(0, 0x7000, store.Get(), 0), 0);
}

// Real multi-tile parts save and load their whole record: they need the
// record's parts and the data tables from the component object. The bench
// is a master with two parts.
struct sRealParts {
    explicit sRealParts(objmodtests::cModuleHost& host) {
        objfakes::RegisterRecordParts(*objfakes::RecordPartsDirector());
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        EXPECT_TRUE(com.Init());
        GetKynCOMDirector()->AddDirector(objfakes::RecordPartsDirector());
        JBRegisterDataTablesClass(*objfakes::RecordPartsDirector());
        master = NewType(0x900, 1, "bench");
        master.definition->SetField(kQHFieldMultiTileGroup, 5);
        master.definition->SetField(kQHFieldTilePosition, -1);
        host.folder->Add(master.type.Get());
        for (int32_t n = 0; n < 2; ++n) {
            parts.push_back(NewType(0x901 + static_cast<uint32_t>(n), 1, "bench part"));
            parts.back().definition->SetField(kQHFieldMultiTileGroup, 5);
            parts.back().definition->SetField(kQHFieldTilePosition, 5 * 256 + n);
            host.folder->Add(parts.back().type.Get());
        }
    }
    Ids Group(cIQHObjectManager& m, int16_t id) {
        Ids ids;
        if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(m.GetObjectById(id)))
            for (cQHMultiTilePartList* each : member->Members())
                ids.push_back(each->GetPart()->GetObjectId());
        return ids;
    }
    cJBCOM com;
    sType master;
    std::vector<sType> parts;
};

TEST_F(ObjectModuleTest, AMultiTileObjectTravelsInAPackageAsOneGroup) {
    sRealParts real(host);
    sType& master = real.master;
    cIQHObjectManager& m = *host.module;
    const int16_t bench = host.Create(master);
    ASSERT_EQ(bench, 1);
    cJBRefPtr<cWritableSegment> store(new cWritableSegment);
    // Asked through its second part, the whole object is stored once.
    const int32_t instance = m.SaveObjectPackage(2, 0x7000, store.Get(), 0);
    ASSERT_NE(instance, 0);
    std::vector<uint32_t> guids;
    ASSERT_TRUE(m.ReadObjectPackageGuids(instance, 0x7000, store.Get(), guids));
    EXPECT_EQ(guids, (std::vector<uint32_t>{0x900}));

    const int16_t root = m.LoadObjectPackage(instance, 0x7000, store.Get(), 0);
    ASSERT_EQ(root, 3);
    EXPECT_EQ(real.Group(m, 3), (Ids{3, 4}));  // not joined to the first bench
    EXPECT_EQ(real.Group(m, 1), (Ids{1, 2}));
    EXPECT_EQ(m.GetObjectById(4)->GetObjectData(19), 4);
    m.ClearObjects();
    real.com.Shutdown();
}

// ---- Persons.

class PersonSelectionTest : public ObjectModuleTest {
protected:
    cPersonPart& Person(int16_t id) { return dynamic_cast<cTestPerson*>(host.Object(id))->part; }
    int16_t NewPerson(uint32_t guid, const char* name, int16_t w58, int16_t w156, int16_t w91) {
        types.push_back(NewType(guid, 2, name));
        const int16_t id = host.Create(types.back());
        Person(id).data[58] = w58;
        Person(id).data[156] = w156;
        Person(id).data[91] = w91;
        return id;
    }
    Ids Selectable() {
        Ids ids;
        for (cIQHPersonData* person : *host.module->GetSelectablePersons())
            ids.push_back(person->GetPerson()->GetObjectId());
        return ids;
    }
    std::vector<sType> types;
};

TEST_F(PersonSelectionTest, SelectionOrderComparesTheKeyUnsignedThenNameThenGuid) {
    const int16_t neg = NewPerson(0x10, "neg", 0, 5, 10);    // key -5: the largest unsigned
    const int16_t one = NewPerson(0x11, "one", 1, 0, 0);     // 1000
    const int16_t bob = NewPerson(0x12, "Bob", 0, 0, 0);     // 0, by name
    const int16_t anna = NewPerson(0x13, "anna", 0, 0, 0);
    const int16_t anna2 = NewPerson(0x14, "ANNA", 0, 0, 0);  // same name: larger GUID first
    host.messages.recorder->seen.clear();
    host.module->RebuildSelectablePersons();
    EXPECT_EQ(Selectable(), (Ids{neg, one, anna2, anna, bob}));
    EXPECT_EQ(host.Seen({149}).size(), 1u);
    host.module->RebuildSelectablePersons();
    EXPECT_EQ(host.Seen({149}).size(), 1u);  // unchanged: no announcement
}

TEST_F(PersonSelectionTest, SelectionMovesCyclicallyAndIsAnnounced) {
    const int16_t a = NewPerson(0x10, "a", 2, 0, 0), b = NewPerson(0x11, "b", 1, 0, 0);
    host.module->RebuildSelectablePersons();  // nobody selected: the first is
    auto selected = [&] {
        cIJBUnknown* person = host.module->GetSelectedPerson();
        return person ? static_cast<cIQHPersonData*>(person)->GetPerson()->GetObjectId() : 0;
    };
    EXPECT_EQ(selected(), a);
    host.module->SelectNextPerson();
    EXPECT_EQ(selected(), b);
    EXPECT_EQ(Person(a).flags & kQHPersonFlagSelected, 0u);
    Person(a).unavailable = true;
    host.module->SelectNextPerson();
    EXPECT_EQ(selected(), b);  // a is passed over
    host.messages.recorder->seen.clear();
    host.module->DeleteObject(b);  // the selection goes before 131
    EXPECT_EQ(host.Seen({130, 147, 131}), (Strings{"130(" + std::to_string(b) + ")", "147(0)",
                                                   "131(" + std::to_string(b) + ")"}));
    EXPECT_EQ(selected(), 0);
}

TEST_F(PersonSelectionTest, UpdatesReachPersonsAndRemovalsResetTheirActions) {
    const int16_t p = NewPerson(0x10, "p", 0, 0, 0);
    const int16_t table = host.Create(chair);
    host.module->RebuildSelectablePersons();
    host.module->UpdatePersons();
    host.module->UpdateSelectablePersons();
    EXPECT_EQ(Person(p).minutes, 1);
    EXPECT_EQ(Person(p).hours, 1);
    host.module->DeleteObject(table);
    EXPECT_EQ(Person(p).resets, (Ids{table}));
}

// ---- Messages.

TEST_F(ObjectModuleTest, SubscriptionsRunTheirTreesAndGoWithTheirObject) {
    cIQHObjectManager& m = *host.module;
    const int16_t a = host.Create(chair), b = host.Create(chair);
    m.SubscribeObject(m.GetObjectById(a), 0x12345, cXKString("tree a"));
    m.SubscribeObject(m.GetObjectById(b), 0x12345, cXKString("tree b"));
    EXPECT_TRUE(m.UnsubscribeObject(m.GetObjectById(b), 0x12345));
    EXPECT_FALSE(m.UnsubscribeObject(m.GetObjectById(b), 0x12345));
    // The module heard the message id once, through the server.
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    cJBRefPtr<cIJBMessageTarget> receiver;
    ASSERT_TRUE(m.QueryInterface(kJBIID_cIJBMessageTarget, receiver.ReceiveInto()));
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(0x12345));
    EXPECT_FALSE(receiver->DoMessage(message.Get()));  // subscriptions answer false
    cJBRefPtr<cIJBMessage> own = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgRoomsRestored));
    EXPECT_TRUE(receiver->DoMessage(own.Get()));
    m.SubscribeObject(m.GetObjectById(b), 0x12345, cXKString("tree b"));
    m.DeleteObject(b);
    m.DeleteObject(a);
    EXPECT_FALSE(m.UnsubscribeObject(m.GetObjectById(a), 0x12345));
}

// ---- Lot state.

class LotStateTest : public ObjectModuleTest {
protected:
    cJBRefPtr<persontests::cMemorySegment> segment{new persontests::cMemorySegment};
    cIJBUnknown* database = segment.Get();
    std::string& Record(uint32_t instance) {
        return segment->records[{kQHLotStateRecordType, kQHLotStateGroup, instance, 0}];
    }
};

TEST_F(LotStateTest, ALotRoundTripsItsIdsWordsWatchListSubscriptionsAndGroups) {
    cIQHObjectManager& m = *host.module;
    const int16_t a = host.Create(chair), b = host.Create(shelf), c = host.Create(chair);
    m.DeleteObject(b);  // a hole at 2
    const int16_t d = host.Create(shelf);
    ASSERT_EQ(d, 2);
    m.SetIdValue(c, 7);
    m.SetIdFlags(c, 4, true);
    m.AddWatchedObject(m.GetObjectById(c));
    m.SubscribeObject(m.GetObjectById(a), 0x777, cXKString("on seven"));
    m.GetGroup(m.CreateGroup())->assign({a, c});
    const Ids saved = RunOrder();
    ASSERT_TRUE(m.SaveLotState(database));

    host.maker->log.clear();
    ASSERT_TRUE(m.LoadLotState(database));
    EXPECT_EQ(RunOrder(), saved);
    EXPECT_EQ(host.maker->loaded, saved);  // three objects: one batch, in run order
    EXPECT_EQ(m.GetObjectById(d)->GetObjectDefinition(), shelf.type.Get());
    EXPECT_EQ(m.GetIdValue(c), 7);
    EXPECT_TRUE(m.TestIdFlags(c, 4));
    std::vector<cIQHObjectInstance*> watched;
    m.CopyWatchedObjects(watched);
    EXPECT_EQ(watched, (std::vector<cIQHObjectInstance*>{m.GetObjectById(c)}));
    ASSERT_NE(m.GetGroup(0), nullptr);
    EXPECT_EQ(*m.GetGroup(0), (QHObjectGroup{a, c}));
    EXPECT_TRUE(m.UnsubscribeObject(m.GetObjectById(a), 0x777));
}

// The lot's object records, one per id, kept in memory.
class cLotStore final : public cIQHObjectStore {
public:
    bool ReadObject(cIQHPersistable* persistable, cIJBUnknown*, int16_t id, int32_t) override {
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        const std::string& bytes = records[id];
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return persistable->Load(*stream);
    }
    bool WriteObject(cIQHPersistable* persistable, cIJBUnknown*, int16_t id) override {
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        const bool ok = persistable->Save(*out);
        records[id].assign(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
        return ok;
    }
    uint32_t GetGroupId(cIJBUnknown*) override { return 0x77; }
    bool OpenResource(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool StoreResource(cIJBUnknown*) override { return false; }
    bool RemoveResource(const cJBResourceKey&) override { return false; }
    std::map<int16_t, std::string> records;
};

TEST_F(LotStateTest, AMultiTileObjectComesBackAsOneGroupUnderItsIds) {
    sRealParts real(host);
    cLotStore store;
    QHSetObjectStore(&store);
    cIQHObjectManager& m = *host.module;
    ASSERT_EQ(host.Create(real.master), 1);
    ASSERT_TRUE(m.SaveLotState(database));
    EXPECT_EQ(store.records.size(), 2u);
    ASSERT_TRUE(m.LoadLotState(database));
    // The index made the parts again as parts; their records joined them.
    EXPECT_EQ(real.Group(m, 2), (Ids{1, 2}));
    EXPECT_EQ(m.GetObjectById(2)->GetObjectDefinition(), real.parts[1].type.Get());
    m.ClearObjects();
    QHSetObjectStore(nullptr);
    real.com.Shutdown();
}

TEST_F(LotStateTest, UnknownDefinitionsKeepTheirIdsAsPlaceholdersUntilCollected) {
    sType placeholder = NewType(0x3C08965F, 1, "placeholder");
    host.folder->Add(placeholder.type.Get());
    host.folder->placeholderObject = placeholder.type.Get();
    sType sofa = NewType(0x555, 1, "sofa");
    host.folder->Add(sofa.type.Get());
    const int16_t a = host.Create(chair), b = host.Create(shelf), c = host.Create(chair);
    ASSERT_TRUE(host.module->SaveLotState(database));
    // The shelf's definition goes; the chair's is replaced by the sofa.
    host.folder->types.erase(host.folder->types.begin(), host.folder->types.begin() + 2);
    cJBRefPtr<simfake::cFakeMissingObject> missing(new simfake::cFakeMissingObject);
    missing->replacement = 0x555;
    host.folder->missing[0x100] = missing;
    ASSERT_TRUE(host.module->LoadLotState(database));
    EXPECT_EQ(host.module->GetObjectById(a)->GetObjectDefinition(), sofa.type.Get());
    EXPECT_EQ(host.module->GetObjectById(c)->GetObjectDefinition(), sofa.type.Get());
    EXPECT_NE(host.module->GetObjectById(a)->GetObjectData(kQHDataPlacementFlags) & 4, 0);
    // The placeholder held id 2 through the load and is on its way out.
    ASSERT_NE(host.module->GetObjectById(b), nullptr);
    EXPECT_EQ(host.module->GetObjectById(b)->GetObjectDefinition(), placeholder.type.Get());
    EXPECT_EQ(host.module->GetLiveObject(b), nullptr);
    host.module->ProcessRemovedObjects();
    EXPECT_EQ(host.module->GetObjectById(b), nullptr);
    EXPECT_EQ(host.module->GetObjectTableSize(), 3);
}

TEST_F(LotStateTest, DamagedRecordsEndTheLoadWithoutGrowing) {
    host.Create(chair);
    host.module->CreateGroup();
    ASSERT_TRUE(host.module->SaveLotState(database));
    const std::string good = Record(1);

    auto word = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct Case {
        const char* what;
        std::string record1;
        bool loads;
    } cases[] = {
        {"cut in the header", good.substr(0, 6), false},
        {"index count beyond the bytes", word(0) + word(197) + word(0x4F626A4D) + word(100000), false},
        {"index count negative", word(0) + word(197) + word(0x4F626A4D) + word(-1), false},
        {"id table size beyond the bytes", word(0) + word(197) + word(0x4F626A4D) + word(0) + word(30000), false},
        {"ids out of range are skipped",
         word(0) + word(197) + word(0x4F626A4D) + word(2) + word(0) + word(0x100) + word(40000) + word(0x100) +
             word(0) + word(0) + word(0) + word(0) + std::string(1, '\0') + word(0),
         true},
        {"empty record", std::string(), false},
    };
    for (const Case& c : cases) {
        Record(1) = c.record1;
        bool done = false, result = true;
        while (!done)
            result = host.module->LoadLotStep(database, &done);
        EXPECT_EQ(result, c.loads) << c.what;
        EXPECT_LE(host.module->GetObjectTableSize(), 1) << c.what;
    }
    // A first-layout groups record is read past and dropped.
    Record(1) = good;
    Record(2) = std::string("\1\0\0\0", 4) + word(1) + word(5) + word(1) + std::string("\1\0", 2) + word(9);
    ASSERT_TRUE(host.module->LoadLotState(database));
    EXPECT_EQ(host.module->GetGroup(5), nullptr);
    EXPECT_EQ(host.module->GetObjectTableSize(), 1);
}

}  // namespace
