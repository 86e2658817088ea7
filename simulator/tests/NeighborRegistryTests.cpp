// The neighbour registry over real person descriptions: its record, loading
// with the rebuild, neighbour ids, user character names, the friends and
// families it keeps in step, removals with their messages, saving and the
// refresh message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLotComponent.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborRegistry.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/LogsApplication.h"
#include "simulator/tests/MessageRecorder.h"

namespace neighborregistrytests {

constexpr uint32_t kGroup = 0x7100;
constexpr uint32_t kPersonType = 0xAACE2EFB;

class cSegment final : public cFakeSegmentBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
    }
    bool Flush() override { return ++flushes, true; }
    int32_t flushes = 0;
};

// Descriptions by neighbour id in kGroup, a segment for saves and the
// group deletions asked for.
class cPersist final : public cFakePersistSystemBase {
public:
    int32_t GetGroupKeysOfType(JBResourceKeyList& out, uint32_t group, uint32_t type) override {
        for (auto& [id, record] : stored)
            if (group == kGroup && type == kPersonType)
                out.push_back({kPersonType, group, id, 0});
        return static_cast<int32_t>(out.size());
    }
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        auto it = stored.find(key.instance);
        return key.group == kGroup && it != stored.end() && it->second->QueryInterface(iid, out);
    }
    bool FindBestSegmentInGroup(const cJBResourceKey&, uint32_t iid, void** out) override {
        return segment && segment->QueryInterface(iid, out);
    }
    bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment*) override {
        cJBResourceKey key;
        resource->GetKey(key);
        saved.push_back(key);
        return true;
    }
    bool DeleteGroup(uint32_t group, bool userDataOnly) override {
        deletedGroups.push_back(group);
        return userDataOnly && groupInUserData;
    }
    int32_t GetGroupKeys(JBResourceKeyList& out, uint32_t group) override {
        out.push_back({0x4F424A44, group, 1, 0});
        out.push_back({0x53494D49, group, 2, 0});
        return 2;
    }
    bool DeleteResource(const cJBResourceKey& key) override { return deleted.push_back(key), true; }

    std::map<uint32_t, cJBRefPtr<cIQHPersonDescription>> stored;
    cJBRefPtr<cSegment> segment{new cSegment};
    std::vector<cJBResourceKey> saved, deleted;
    std::vector<uint32_t> deletedGroups;
    bool groupInUserData = true;
};

class cFamily final : public cStubFamily {
public:
    cFamily(int32_t id, std::vector<int32_t> members) : id(id), members(std::move(members)) {}
    int32_t GetMemberCount() override { return static_cast<int32_t>(members.size()); }
    int32_t* GetMemberEntry(int32_t i) override {
        return i >= 0 && i < GetMemberCount() ? &members[static_cast<size_t>(i)] : nullptr;
    }
    bool HasMember(int32_t p) override { return std::find(members.begin(), members.end(), p) != members.end(); }
    int32_t GetFamilyId() override { return id; }
    int32_t GetLotId() override { return lot; }
    void SetFriendsStale(uint8_t v) override { stale = v; }
    void AddFriend(int32_t p) override { friends.push_back(p); }
    void ClearFriends() override { friends.clear(), ++cleared; }
    int32_t GetFriendCount() override { return static_cast<int32_t>(friends.size()); }
    uint8_t GetFlag1() override { return 1; }
    uint8_t GetFlag2() override { return 0; }
    uint8_t GetFlag8() override { return 1; }

    int32_t id = 0, lot = 0, cleared = 0;
    uint8_t stale = 0;
    std::vector<int32_t> members, friends;
};

class cFamilies final : public cStubFamilyDirectory {
public:
    cIQHFamily* FindFamily(int32_t id) override {
        for (auto& f : families)
            if (f->id == id)
                return f.Get();
        return nullptr;
    }
    void CollectFamilyIds(std::vector<int16_t>& out) override {
        for (auto& f : families)
            out.push_back(static_cast<int16_t>(f->id));
    }
    std::vector<cJBRefPtr<cFamily>> families;
};

class cManifest final : public cStubExchangeManifest {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHExchangeManifest*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHExchangeManifest, kJBIID_cIQHExchangeResource});
    }
    void AddRelated(uint32_t id) override { ids.insert(id); }
    bool Contains(uint32_t id) override { return ids.count(id) != 0; }
    void GetAll(std::vector<uint32_t>& out) override { out.assign(ids.begin(), ids.end()); }
    std::set<uint32_t> ids;
};

class cManager final : public simfake::cFakeNeighborhoodManager {
public:
    cManager() { SetNeighborhood(1, kGroup, "Town"); }
    cIQHFamilyDirectory* GetFamilyDirectory() override { return families; }
    cIQHFamilyDirectory* families = nullptr;
};

class cLot final : public cIQHLotComponent {
public:
    void RefreshFamilies() override { ++refreshes; }
    int32_t GetObjectCount() override { return 0; }
    int32_t GetHouseSquareFeet() override { return 0; }
    int32_t GetHouseSize() override { return 0; }
    int32_t refreshes = 0;
};

cJBCOMDirector* PersonDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57FA51) {
            RegisterClassFactory(kQHCLSID_cQHPersonDescription, &QHCreatePersonDescription);
            RegisterClassFactory(kQHCLSID_cQHRelationshipStore, &QHCreateRelationshipStore);
            RegisterClassFactory(kQHCLSID_cQHRelationshipArray, &QHCreateRelationshipArray);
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

class NeighborRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        PersonDirector();
        host.Start();
        ASSERT_TRUE(com.Init());
        ASSERT_TRUE(host.frameWork->RegisterService(persist.Get()));
        host.frameWork->SetApplication(&app);
        messages.Start(host.frameWork, {kQHMsgNeighbourRecordRemoved, kQHMsgHomelessPersonDeleting,
                                        kQHMsgPersonRemoving});
        manager.families = &families;
        sQHVMComponents c;
        c.definitionRegistry = [] { return static_cast<cIJBUnknown*>(static_cast<cIQHObjectFolder*>(current->folder.Get())); };
        c.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        c.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&current->manager); };
        c.lotComponent = [] { return static_cast<cIQHLotComponent*>(&current->lot); };
        QHSetVMComponents(c);
        cJBRefPtr<cIJBUnknown> made(QHCreateNeighborRegistry());
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHNeighborRegistry, registry.ReceiveInto()));
        table = QHNeighbourTableOf(registry.Get());
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(registry->Load(kGroup, false));
    }
    void TearDown() override {
        table = nullptr;
        registry.Reset();
        QHSetVMComponents({});
        messages.Stop();
        host.frameWork->SetApplication(nullptr);
        com.Shutdown();
        host.Stop();
        current = nullptr;
    }

    // A definition of the type with the GUID, known to the folder.
    cIQHObjectType* Definition(uint32_t guid, int32_t type = 2, uint32_t group = 0) {
        auto t = behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        auto d = behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        d->SetField(kQHFieldObjectType, type);
        d->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
        t->SetDefinition(d.Get());
        t->SetOwner(group, nullptr);
        definitions.push_back(d);
        folder->Add(t.Get());
        return t.Get();
    }
    // A new person with the GUID, created by the registry.
    cIQHPersonDescription* Person(uint32_t guid, int32_t type = 2, uint32_t group = 0) {
        return registry->CreateRecord(Definition(guid, type, group));
    }
    // A stored description of the neighbour id with the identity.
    cIQHPersonDescription* Store(uint32_t id, uint32_t guid) {
        cJBRefPtr<cIJBUnknown> made(QHCreatePersonDescription());
        cJBRefPtr<cIQHPersonDescription>& record = persist->stored[id];
        made->QueryInterface(kJBIID_cIQHPersonDescription, record.ReceiveInto());
        persontests::cFakeRecord identity(guid);
        record->Init(static_cast<int16_t>(id), &identity);
        record->SetPersonRecord(nullptr);
        record->SetChanged(true);
        return record.Get();
    }
    static void Befriend(cIQHPersonDescription* a, cIQHPersonDescription* b, int32_t flags = 0x10) {
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            cIQHRelationshipStore* store = x->GetRelationshipStore();
            ASSERT_TRUE(store->SetArraySize(x->GetId(), y->GetId(), 4));
            store->SetArrayValue(y->GetId(), kQHRelationshipFlagsTable, flags);
        }
    }
    std::vector<std::pair<uint32_t, int32_t>> Seen() {
        std::vector<std::pair<uint32_t, int32_t>> seen;
        for (auto& m : messages.recorder->seen)
            seen.emplace_back(m->GetType(), static_cast<int32_t>(m->GetData1()));
        messages.recorder->seen.clear();
        return seen;
    }
    std::vector<int32_t> Ids(bool all = true) {
        std::vector<int32_t> ids{99};
        registry->CollectRecordIds(ids, all);
        return ids;
    }

    static inline NeighborRegistry* current = nullptr;
    behaviourtests::cSimHost host;
    cJBCOM com;
    behaviourtests::cMessageHost messages;
    simfake::cLogsApplication app;
    cJBRefPtr<cPersist> persist{new cPersist};
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    simfake::cFakeObjectManager objects;
    cFamilies families;
    cManager manager;
    cLot lot;
    std::vector<cJBRefPtr<cIQHObjectDefinition>> definitions;
    cJBRefPtr<cIQHNeighborRegistry> registry;
    cIQHNeighbourRegistry* table = nullptr;
};

TEST_F(NeighborRegistry, RecordIsFourteenBytesAndReadEmptiesTheRecords) {
    Person(0x1001);
    std::string bytes = behaviourtests::WriteBytes(*registry);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x34\x6A\x2A\xCC\xC2\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(registry->GetClassId(), 0xCC2A6A34u);

    bytes[12] = '\x07';  // user number 0x3107
    bytes[13] = '\x31';
    ASSERT_TRUE(behaviourtests::ReadBytes(*registry, bytes));
    EXPECT_EQ(registry->GetLastRecordId(), 0);
    EXPECT_EQ(behaviourtests::WriteBytes(*registry).substr(12), std::string("\x07\x31", 2));
    EXPECT_FALSE(behaviourtests::ReadBytes(*registry, bytes.substr(0, 13)));
}

TEST_F(NeighborRegistry, CreateRecordTakesFreeIdsAndWrapsToTheLowest) {
    cIQHPersonDescription* a = Person(0xA1);
    cIQHPersonDescription* b = Person(0xA2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetId(), 1);
    EXPECT_EQ(b->GetId(), 2);
    EXPECT_EQ(a->GetRecordId(), 0xA1u);
    EXPECT_EQ(registry->FindByIdentity(0xA2), b);
    EXPECT_EQ(registry->FindByIdentity(0), nullptr);
    EXPECT_TRUE(registry->IsDirty());
    cJBResourceKey key;
    b->GetResourceInterface()->GetKey(key);
    EXPECT_EQ(key, (cJBResourceKey{kPersonType, kGroup, 2, 0}));
    EXPECT_EQ(registry->CreateRecord(nullptr), nullptr);

    // While the search start is free it is taken, even above a gap.
    ASSERT_EQ(registry->DeleteHomelessPerson(a), 0);
    EXPECT_EQ(Person(0xA3)->GetId(), 3);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3}));
}

TEST_F(NeighborRegistry, CreateRecordWrapsToTheLowestFreeIdWhenTheStartIsTaken) {
    for (uint32_t id : {1u, 2u, 3u, 4u, 6u})
        Store(id, 0xA0 + id);
    ASSERT_TRUE(registry->Load(kGroup, false));
    EXPECT_EQ(Person(0xB5)->GetId(), 5);  // the search start is now 6
    Definition(0xA2);
    ASSERT_EQ(registry->DeleteHomelessPerson(registry->GetRecord(2, true)), 0);
    EXPECT_EQ(Person(0xB2)->GetId(), 2);
    EXPECT_EQ(Person(0xB7)->GetId(), 7);
}

TEST_F(NeighborRegistry, IdsStopAtTheSixteenBitLimit) {
    // Stored persons fill the ids from 2 to 32767.
    for (uint32_t id = 2; id <= 32767; ++id) {
        cJBRefPtr<cIJBUnknown> made(QHCreatePersonDescription());
        made->QueryInterface(kJBIID_cIQHPersonDescription, persist->stored[id].ReceiveInto());
    }
    ASSERT_TRUE(registry->Load(kGroup, false));
    EXPECT_EQ(registry->GetLastRecordId(), 32767);
    cIQHPersonDescription* first = Person(0xB1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(Person(0xB2), nullptr);
}

TEST_F(NeighborRegistry, ListingPassesOverHiddenPersonsUnlessAskedAndCountsOnlyPersons) {
    Person(0xC1);
    Person(0xC2, 17);
    Person(0xC3, 5);
    Person(0xC4);
    EXPECT_EQ(Ids(false), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(Ids(true), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(registry->NextRecordId(1, false), 3);
    EXPECT_EQ(registry->NextRecordId(1, true), 2);
    EXPECT_EQ(registry->NextRecordId(4, true), 0);
    EXPECT_EQ(registry->CountPersons(), 2);
    EXPECT_EQ(registry->GetRecord(0, true), nullptr);
    EXPECT_EQ(registry->GetRecord(-3, true), nullptr);
    // The behaviour machine's neighbour table walks the same records.
    EXPECT_EQ(table->FirstNeighborId(), 1);
    EXPECT_EQ(table->NextNeighborId(4), 0);
    EXPECT_EQ(table->GetNeighbor(2, 1), registry->GetRecord(2, false));
    EXPECT_EQ(table->GetGroup(), kGroup);
    EXPECT_NE(table->GetNeighbourDefinition(3), nullptr);
}

TEST_F(NeighborRegistry, LoadWithRebuildDropsPersonsThatAreNotPeople) {
    for (auto [id, guid, type] : {std::tuple{3u, 0xD1u, 2}, {5u, 0xD2u, 17}, {9u, 0xD3u, 7}, {11u, 0xD4u, -9}}) {
        Store(id, guid);
        if (type != -9)
            Definition(guid, type);
    }
    ASSERT_TRUE(registry->Load(kGroup, false));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 5, 9, 11}));
    EXPECT_EQ(registry->FindByIdentity(0xD3)->GetId(), 9);
    EXPECT_FALSE(registry->IsDirty());
    Seen();
    // A person without a definition is kept: nothing says what it is.
    ASSERT_TRUE(registry->Load(kGroup, true));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 5, 11}));
    EXPECT_EQ(registry->FindByIdentity(0xD3), nullptr);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{kQHMsgNeighbourRecordRemoved, 9}}));
}


TEST_F(NeighborRegistry, UserCharactersAreNumberedAfterTheNeighbourhood) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("k2g_characters_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    app.folders[0x6CED4870] = dir.string() + "/";
    Definition(0x7FD96B54);
    cIQHObjectType* made = Definition(0xE1);
    cJBRefPtr<cSegment> segment(new cSegment);
    folder->cloneSegment = segment.Get();
    folder->cloneType = made;
    std::ofstream(dir / "Town_User00000.package") << "taken";

    cIQHPersonDescription* record = nullptr;
    ASSERT_EQ(registry->CreateUserCharacter({}, &record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetRecordId(), 0xE1u);
    EXPECT_EQ(folder->clones, std::vector<std::string>{"Town_User00001"});

    // The stored counter 31999: one candidate; when it is taken, nothing is
    // made and the next call starts again at 0.
    std::string bytes = behaviourtests::WriteBytes(*registry);
    bytes[12] = '\xFF';
    bytes[13] = '\x7C';
    ASSERT_TRUE(behaviourtests::ReadBytes(*registry, bytes));
    std::ofstream(dir / "Town_User31999.package") << "taken";
    folder->clones.clear();
    EXPECT_EQ(registry->CreateUserCharacter({}, &record), -1);
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(folder->clones.empty());
    EXPECT_EQ(behaviourtests::WriteBytes(*registry).substr(12), std::string("\x00\x7D", 2));
    EXPECT_EQ(registry->CreateUserCharacter({}, &record), 0);
    EXPECT_EQ(folder->clones, std::vector<std::string>{"Town_User00001"});

    // An unknown category, or no folder, makes nothing.
    sQHUserCharacterRequest unknown;
    unknown.category = 0x999;
    EXPECT_EQ(registry->CreateUserCharacter(unknown, &record), -1);
    app.folders.clear();
    EXPECT_EQ(registry->CreateUserCharacter({}, &record), -1);
    fs::remove_all(dir);
}

TEST_F(NeighborRegistry, QueryAnswersByKind) {
    cIQHPersonDescription* p = Person(0xF1);
    cIQHPersonDescription* friendly = Person(0xF2);
    Befriend(p, friendly);
    friendly->SetData(kQHNeighbourDataFamily, 4);
    p->SetData(58, 33);
    cJBRefPtr<cFamily> family(new cFamily(4, {}));
    family->lot = 12;
    families.families.push_back(family);
    p->SetData(kQHNeighbourDataFamily, 4);
    struct sCase {
        int32_t kind, expected;
    };
    for (auto c : {sCase{2, 33}, {5, 1}, {6, 12}, {7, 1}, {8, 0}, {9, 0}, {10, 1}, {3, 0}, {0, 0}})
        EXPECT_EQ(registry->Query(p->GetId(), c.kind), c.expected) << c.kind;
    family->lot = 0;  // a family without a home answers no flags
    EXPECT_EQ(registry->Query(p->GetId(), 7), 0);
    EXPECT_EQ(registry->Query(77, 2), 0);
}

TEST_F(NeighborRegistry, FriendCountIsKeptUntilTheRecordIsTouched) {
    cIQHPersonDescription* a = Person(0x11);
    cIQHPersonDescription* b = Person(0x12);
    cIQHPersonDescription* c = Person(0x13);
    cIQHPersonDescription* d = Person(0x14);
    for (auto* other : {b, c, d}) {
        Befriend(a, other);
        other->SetData(kQHNeighbourDataFamily, 1);
    }
    d->SetData(kQHNeighbourDataFlags, 1);  // left out by its flag
    EXPECT_EQ(registry->GetRecordFriendCount(a), 2);
    c->SetData(kQHNeighbourDataFamily, 0);
    EXPECT_EQ(registry->GetRecordFriendCount(a), 2);
    cJBRefPtr<cFamily> family(new cFamily(0, {}));
    families.families.push_back(family);
    registry->TouchRecord(a);
    EXPECT_EQ(family->stale, 1);
    EXPECT_EQ(registry->GetRecordFriendCount(a), 1);
}

TEST_F(NeighborRegistry, FamilyIdsAndFriendsFollowTheFamilies) {
    cIQHPersonDescription* mom = Person(0x21);
    cIQHPersonDescription* kid = Person(0x22);
    cIQHPersonDescription* pal = Person(0x23);
    cIQHPersonDescription* loner = Person(0x24);
    cIQHPersonDescription* cousin = Person(0x25);
    loner->SetData(kQHNeighbourDataFamily, 9);
    cJBRefPtr<cFamily> home(new cFamily(3, {0x21, 0x22}));
    cJBRefPtr<cFamily> other(new cFamily(5, {0x23, 0x25}));
    families.families = {home, other};
    registry->SyncFamilyIds();
    EXPECT_EQ(mom->GetData(kQHNeighbourDataFamily), 3);
    EXPECT_EQ(pal->GetData(kQHNeighbourDataFamily), 5);
    EXPECT_EQ(loner->GetData(kQHNeighbourDataFamily), 0);

    Befriend(mom, kid);
    Befriend(kid, pal);
    // Kin: a table-3 relation without the friend flags.
    for (auto [x, y] : {std::pair{mom, cousin}, std::pair{cousin, mom}}) {
        x->GetRelationshipStore()->SetArraySize(x->GetId(), y->GetId(), 4);
        x->GetRelationshipStore()->SetArrayValue(y->GetId(), kQHRelationshipTable3, 1);
    }
    std::vector<uint32_t> friends;
    EXPECT_EQ(registry->ListFamilyFriends(home.Get(), friends, false), 1);
    EXPECT_EQ(friends, std::vector<uint32_t>{0x23});
    friends.clear();
    EXPECT_EQ(registry->ListFamilyFriends(home.Get(), friends, true), 2);
    EXPECT_EQ(friends, (std::vector<uint32_t>{0x23, 0x25}));

    home->friends = {77};
    registry->RefreshFamilyFriends(home.Get());
    EXPECT_EQ(home->friends, std::vector<int32_t>{0x23});

    // A family that lists its members by neighbour id is served the same.
    cJBRefPtr<cFamily> byId(new cFamily(7, {mom->GetId(), kid->GetId()}));
    families.families = {byId, other};
    registry->SyncFamilyIds();
    EXPECT_EQ(kid->GetData(kQHNeighbourDataFamily), 7);
    friends.clear();
    EXPECT_EQ(registry->ListFamilyFriends(byId.Get(), friends, false), 1);
    EXPECT_EQ(friends, std::vector<uint32_t>{0x23});

    cJBRefPtr<cFamily> empty(new cFamily(6, {}));
    empty->friends = {1};
    friends.clear();
    EXPECT_EQ(registry->ListFamilyFriends(empty.Get(), friends, true), 0);
    EXPECT_TRUE(empty->friends.empty());
}

TEST_F(NeighborRegistry, RemovalsSendTheirMessagesAndForgetThePerson) {
    cIQHPersonDescription* a = Person(0x31, 2, 0x6001);
    cIQHPersonDescription* b = Person(0x32, 2, 0x6002);
    cIQHPersonDescription* c = Person(0x33, 2, 0x6003);
    Befriend(a, b);
    Befriend(b, c);
    Seen();

    ASSERT_EQ(registry->RemovePerson(b), 0);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{kQHMsgPersonRemoving, 2}}));
    EXPECT_EQ(b->GetData(kQHNeighbourDataDeleted), 1);
    EXPECT_EQ(a->GetRelationshipStore()->GetArraySize(2), 0);
    EXPECT_EQ(persist->deleted.size(), 2u);
    EXPECT_EQ(persist->deleted[0].group, 0x6002u);
    EXPECT_EQ(registry->RemovePerson(b), -1);  // once only

    // A family member is not homeless: refused after its objects went.
    cJBRefPtr<cFamily> family(new cFamily(2, {0x31}));
    families.families.push_back(family);
    EXPECT_EQ(registry->DeleteHomelessPerson(a), -1);
    EXPECT_TRUE(Seen().empty());
    family->members.clear();
    ASSERT_EQ(registry->DeleteHomelessPerson(a), 0);
    EXPECT_EQ(Seen(), (std::vector<std::pair<uint32_t, int32_t>>{{kQHMsgHomelessPersonDeleting, 1},
                                                                 {kQHMsgNeighbourRecordRemoved, 1}}));
    EXPECT_EQ(persist->deletedGroups, std::vector<uint32_t>{0x6001});
    EXPECT_EQ(registry->GetRecord(1, true), nullptr);
    EXPECT_EQ(registry->FindByIdentity(0x31), nullptr);
    EXPECT_GT(lot.refreshes, 0);

    // A package outside the user data folder stays; the record goes.
    persist->groupInUserData = false;
    EXPECT_EQ(registry->DeleteHomelessPerson(c), -1);
    EXPECT_EQ(registry->GetRecord(3, true), nullptr);
}

TEST_F(NeighborRegistry, DeletingALotsPersonsStopsAtAFamilyMember) {
    for (uint32_t guid : {0x41u, 0x42u, 0x43u, 0x44u})
        Person(guid)->SetData(kQHNeighbourDataLot, guid == 0x42 ? 8 : 7);
    cJBRefPtr<cFamily> family(new cFamily(2, {0x43}));
    families.families.push_back(family);
    registry->DeletePersonsOfLot(7);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4}));
    family->members.clear();
    registry->DeletePersonsOfLot(7);
    EXPECT_EQ(Ids(), std::vector<int32_t>{2});
}

TEST_F(NeighborRegistry, SaveNeedsASegmentAndWritesChangedRecords) {
    cIQHPersonDescription* a = Person(0x51);
    Person(0x52);
    ASSERT_TRUE(registry->ThisPlus4OrNull()->SetKey({0xCC2A6A34, kGroup, 0, 0}));
    cJBRefPtr<cSegment> segment = persist->segment;
    persist->segment.Reset();
    EXPECT_FALSE(registry->Save(false));
    EXPECT_TRUE(registry->IsDirty());
    EXPECT_TRUE(persist->saved.empty());

    persist->segment = segment;
    ASSERT_TRUE(registry->Save(false));
    EXPECT_FALSE(registry->IsDirty());
    EXPECT_EQ(persist->saved, (std::vector<cJBResourceKey>{{0xCC2A6A34, kGroup, 0, 0},
                                                           {kPersonType, kGroup, 1, 0},
                                                           {kPersonType, kGroup, 2, 0}}));
    EXPECT_EQ(segment->flushes, 1);
    persist->saved.clear();
    a->SetData(40, 3);
    ASSERT_TRUE(registry->Save(false));
    EXPECT_EQ(persist->saved.size(), 2u);
    persist->saved.clear();
    ASSERT_TRUE(registry->Save(true));
    EXPECT_EQ(persist->saved.size(), 3u);
}

TEST_F(NeighborRegistry, RefreshMessageIsHandledOnlyForAKnownPerson) {
    cIQHPersonDescription* a = Person(0x61);
    cIQHPersonDescription* b = Person(0x62);
    Befriend(a, b);
    b->SetData(kQHNeighbourDataFamily, 1);
    EXPECT_EQ(registry->GetRecordFriendCount(a), 1);
    b->SetData(kQHNeighbourDataFamily, 0);
    cIJBMessageTarget* target = dynamic_cast<cIJBMessageTarget*>(registry.Get());
    ASSERT_NE(target, nullptr);
    cJBRefPtr<cIJBMessage> m = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgNeighbourRefresh));
    m->SetData1(77);
    EXPECT_FALSE(target->DoMessage(m.Get()));
    m->SetData1(1);
    EXPECT_TRUE(target->DoMessage(m.Get()));
    EXPECT_EQ(registry->GetRecordFriendCount(a), 0);
    EXPECT_TRUE(registry->Subscribe());
    EXPECT_TRUE(registry->Unsubscribe());
}

TEST_F(NeighborRegistry, MovedPersonsTravelThroughAnExchange) {
    cIQHPersonDescription* a = Person(0x71);
    cIQHPersonDescription* b = Person(0x72);
    Person(0x73);
    Befriend(a, b);
    cJBRefPtr<cManifest> manifest(new cManifest);
    manifest->ids.insert(1);
    cIQHExchangeParticipant* participant = dynamic_cast<cIQHExchangeParticipant*>(registry.Get());
    ASSERT_NE(participant, nullptr);
    EXPECT_TRUE(participant->AddRelated(manifest.Get()));
    EXPECT_TRUE(manifest->Contains(2));
    EXPECT_FALSE(manifest->Contains(3));
    EXPECT_FALSE(participant->AddRelated(manifest.Get()));
}

}  // namespace neighborregistrytests
