#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHIdRemapTable.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_object_folder_tests {

using namespace k2gfolder;
using k2gsystem::cSystemHost;
using k2gsystem::Key;
using k2gsystem::WritePackage;

constexpr uint32_t kPlaceholder = 0xFFFFFFFF;
constexpr uint32_t kGroupA = 0x7F000A01;
constexpr uint32_t kGroupB = 0x7F000B02;

// Receives the folder's notices.
class cNotices final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool DoMessage(cIJBMessage* message) override {
        seen.push_back(message->GetType());
        data.push_back(message->HasData1() ? static_cast<int64_t>(message->GetData1()) : -1);
        return false;
    }
    std::vector<uint32_t> seen;
    std::vector<int64_t> data;
};

std::vector<std::string>& Preloads() {
    static std::vector<std::string> calls;
    return calls;
}
uint32_t gMemory = 256;
const sQHObjectFolderSimulatorCalls kCalls{
    [](const cIJBString&) { Preloads().push_back("breakpoints"); },
    []() { Preloads().push_back("drop"); },
    [](uint32_t type, uint32_t) {
        const char name[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        Preloads().push_back(name);
    },
};

// The host's framework has no message server of its own; the folder's
// notices need one.
void StartMessageServer() {
    if (cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer()))
        return;
    cJBRefPtr<cIJBUnknown> object(JBNewMessageServerObject());
    cJBRefPtr<cIJBSystemService> service;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
    ASSERT_TRUE(GetFrameWork()->RegisterService(service.Get()));
}

class PersistObjectFolder : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFolderDoubles(*k2gsystem::GetDoublesDirector());
        QHResetObjectFolderInventory();
        QHSetObjectFolderSimulatorCalls(&kCalls);
        QHSetObjectFolderMemorySource([]() { return gMemory; });
        SetContentLocationTest([](uint32_t location) { return location == 0; });
        Preloads().clear();
    }
    void TearDown() override {
        StopFolder();
        host.Stop();
        QHSetObjectFolderSimulatorCalls(nullptr);
        QHSetObjectFolderMemorySource(nullptr);
        SetContentLocationTest(nullptr);
    }
    void Objects(const std::string& rel, const std::map<cJBResourceKey, std::string>& records) {
        WritePackage(host.P(rel), records);
    }
    void StartFolder(uint32_t mounts = kQHMountObjects) {
        host.Start();
        StartMessageServer();
        ASSERT_TRUE(host.system->MountContent(mounts));
        notices = cJBRefPtr<cNotices>(new cNotices);
        MessageIdsSubscribe({kQHMsgObjectFolderChanged, kQHMsgObjectTypeRemoved}, notices.Get());
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHObjectFolder, kJBIID_cIQHObjectFolder,
                                             folder.ReceiveInto()));
        folder->Init();
    }
    void StopFolder() {
        if (!folder)
            return;
        folder->Shutdown();
        folder.Reset();
        MessageIdsUnsubscribe({kQHMsgObjectFolderChanged, kQHMsgObjectTypeRemoved}, notices.Get());
    }
    void Send(uint32_t id, const char* name) {
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(id));
        cJBRefPtr<cXKString> text(new cXKString(name));
        message->SetString(text.Get());
        cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
        server->Send(message.Get());
    }
    cQHObjectFolder* Folder() { return static_cast<cQHObjectFolder*>(folder.Get()); }

    cSystemHost host;
    cJBRefPtr<cIQHObjectFolder> folder;
    cJBRefPtr<cNotices> notices;
};

TEST_F(PersistObjectFolder, FilesEachAcceptedObjdOnceByGuidAndBindsSemiGlobals) {
    Objects("data0/Res/Objects/a.package",
            {{Key(kQHTypeOBJD, kGroupA, 1), ObjdBytes({"Chair", 0x100})},
             {Key(kQHTypeOBJD, kGroupA, 2), ObjdBytes({"NoGuid", 0})},
             {Key(kQHTypeOBJD, kGroupA, 3), ObjdBytes({"Pack4", 0x300, 5, 0x10})},
             {Key(kQHTypeOBJD, kGroupA, 4), ObjdBytes({"Template", 0x400, 16, 0})},
             {Key(kQHTypeNREF, kGroupA, 4), std::string("template ref\0junk", 17)},
             {Key(kQHTypeGLOB, kGroupA, 1), GlobBytes("ChairLib")}});
    Objects("data0/Res/Objects/b.package",
            {{Key(kQHTypeOBJD, kGroupB, 1), ObjdBytes({"Copy", 0x100})},
             {Key(kQHTypeOBJD, kGroupB, 7), ObjdBytes({"Lamp", 0x700})},
             {Key(kQHTypeGLOB, kGroupB, 1), GlobBytes("chairlib", true)}});
    host.Start();
    StartMessageServer();
    ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
    ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHObjectFolder, kJBIID_cIQHObjectFolder, folder.ReceiveInto()));
    // Before Init every lookup answers nothing; the semi-global count answers.
    EXPECT_EQ(folder->GetCount(), 0);
    EXPECT_EQ(folder->FindByGUID(0x100), nullptr);
    EXPECT_EQ(folder->GetSemiGlobalCount(), 0);
    notices = cJBRefPtr<cNotices>(new cNotices);
    MessageIdsSubscribe({kQHMsgObjectFolderChanged}, notices.Get());
    folder->Init();

    EXPECT_EQ(folder->GetGlobalCount(), 3);  // no GUID 0, no uninstalled pack, no second 0x100
    EXPECT_EQ(folder->GetCount(), 3);
    // The first OBJD of a GUID in the order the resource manager gives the
    // keys wins.
    JBResourceKeyList keys;
    host.system->GetRecordKeysOfType(keys, kQHTypeOBJD);
    uint32_t firstGroup = 0;
    for (const cJBResourceKey& key : keys)
        if (key.instance == 1 && !firstGroup)
            firstGroup = key.group;
    cIQHObjectType* chair = folder->FindByGUID(0x100);
    ASSERT_NE(chair, nullptr);
    EXPECT_EQ(chair->GetGroup(), firstGroup);
    EXPECT_STREQ(chair->GetNameChars(), firstGroup == kGroupA ? "Chair" : "Copy");
    EXPECT_EQ(static_cast<cFakeType*>(folder->FindByGUID(0x400))->description, "template ref");
    EXPECT_EQ(folder->FindByName("lamp"), folder->FindByGUID(0x700));
    EXPECT_NE(folder->FindByGUID(0x400), nullptr);  // type 16 passes whatever its packs
    auto* type = static_cast<cFakeType*>(folder->FindByGUID(0x700));
    EXPECT_EQ(type->GetInstance(), 7);
    EXPECT_NE(type->GetTreeProvider(), nullptr);
    EXPECT_EQ(folder->FindByScopeTable(type->GetTreeProvider()), type);
    EXPECT_EQ(static_cast<cFakeDescriber*>(type->GetFurtherReference())->GetContext(), type);
    // Names that differ in case are two libraries.
    EXPECT_EQ(folder->GetSemiGlobalCount(), 2);
    EXPECT_GE(type->GetInteger(), 0);
    EXPECT_NE(type->GetSecondOwner(), nullptr);
    EXPECT_EQ(std::count(notices->seen.begin(), notices->seen.end(), kQHMsgObjectFolderChanged), 2);
    EXPECT_EQ(Preloads(), (std::vector<std::string>{"breakpoints", "TTAB", "BCON"}));
    MessageIdsUnsubscribe({kQHMsgObjectFolderChanged}, notices.Get());

    // Shut down and start again: more memory preloads trees too, and an
    // installed pack lets its object in.
    folder->Shutdown();
    EXPECT_EQ(folder->GetCount(), 0);
    Preloads().clear();
    gMemory = 512;
    SetContentLocationTest([](uint32_t location) { return location == 0 || location == 4; });
    folder->Init();
    gMemory = 256;
    EXPECT_EQ(folder->GetGlobalCount(), 4);
    EXPECT_EQ(Preloads(), (std::vector<std::string>{"breakpoints", "TTAB", "BHAV", "BCON"}));
    // Loading a group again adds nothing but still hands its types out.
    JBObjectTypeSet set;
    EXPECT_TRUE(folder->LoadGroupObjects(kGroupA, &set, true));
    EXPECT_EQ(folder->GetGlobalCount(), 4);
    EXPECT_EQ(set.count(folder->FindByGUID(0x400)), 1u);
    EXPECT_EQ(set.count(folder->FindByGUID(0x300)), 1u);

    // Reload drops behaviour state and cached trees; refresh takes the
    // breakpoints again and unloads what the type holds.
    auto* lamp = static_cast<cFakeType*>(folder->FindByGUID(0x700));
    auto* finder = static_cast<cFakeFinder*>(lamp->GetTreeProvider());
    notices = cJBRefPtr<cNotices>(new cNotices);
    MessageIdsSubscribe({kQHMsgObjectTypesReloading, kQHMsgObjectTypesRefreshed}, notices.Get());
    Preloads().clear();
    folder->ReloadDefinition(lamp);
    folder->RefreshDefinition(lamp);
    folder->ReloadDefinition(nullptr);  // nothing
    EXPECT_EQ(notices->seen, (std::vector<uint32_t>{kQHMsgObjectTypesReloading, kQHMsgObjectTypesRefreshed}));
    EXPECT_EQ(Preloads(), (std::vector<std::string>{"drop", "breakpoints"}));
    EXPECT_EQ(finder->dropped, 1);
    EXPECT_EQ(finder->refreshed, 1);
    EXPECT_EQ(lamp->unloaded, 1);
    folder->ReloadAllDefinitions();
    EXPECT_EQ(finder->dropped, 2);
    MessageIdsUnsubscribe({kQHMsgObjectTypesReloading, kQHMsgObjectTypesRefreshed}, notices.Get());
}

TEST_F(PersistObjectFolder, NeighbourhoodCharactersAreFiledApartAndSelectedByMessage) {
    Objects("data0/Res/Objects/g.package", {{Key(kQHTypeOBJD, kGroupA, 1), ObjdBytes({"Chair", 0x100})},
                                            {Key(kQHTypeOBJD, kGroupA, 2), ObjdBytes({"Visitor", 0x500, 2})}});
    StartFolder();
    // A character package's records lie in the group of its name.
    auto group = [&](const char* name) { return host.system->GetLocalGroupIdOfString(cXKString(name)); };
    Objects("user/Neighborhoods/N001/Characters/c1.package",
            {{Key(kQHTypeOBJD, group("c1"), 1), ObjdBytes({"Bob", 0x900, 2})}});
    Objects("user/Neighborhoods/N001/Characters/c2.package",
            {{Key(kQHTypeOBJD, group("c2"), 1), ObjdBytes({"Twin", 0x100, 2})}});
    Objects("user/Neighborhoods/N001/Characters/c3.package",
            {{Key(kQHTypeOBJD, group("c3"), 1), ObjdBytes({"Nobody", 0, 2})}});
    EXPECT_EQ(folder->GetGlobalCount(), 2);  // a character outside a neighbourhood is global

    Send(kQHMsgNeighbourhoodAnnounced, "N001");
    EXPECT_EQ(folder->GetCount(), 2);
    notices->seen.clear();
    Send(kQHMsgNeighbourhoodSelected, "N001");
    EXPECT_EQ(folder->GetCount(), 4);
    ASSERT_NE(folder->FindByGUID(0x900), nullptr);
    EXPECT_STREQ(folder->FindByGUID(0x900)->GetNameChars(), "Bob");
    EXPECT_STREQ(folder->FindByGUID(0x100)->GetNameChars(), "Chair");  // the global one wins
    EXPECT_NE(folder->FindByName("Twin"), nullptr);
    // The package without an object is put away; the user's file stays.
    EXPECT_EQ(host.Mounted("c3.package"), nullptr);
    EXPECT_NE(host.Mounted("c1.package"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Neighborhoods/N001/Characters/c3.package")));
    EXPECT_EQ(std::count(notices->seen.begin(), notices->seen.end(), kQHMsgObjectFolderChanged), 1);

    Send(kQHMsgNeighbourhoodSelected, "N001");  // only selects again
    EXPECT_EQ(folder->GetCount(), 4);

    // A finder that shares a type's private source drops its interaction
    // table; a changed resource file resets the cached values of the global
    // types that search it.
    auto* twin = static_cast<cFakeType*>(folder->FindByName("Twin"));
    auto* chairType = static_cast<cFakeType*>(folder->FindByGUID(0x100));
    cJBRefPtr<cFakeFinder> changed(new cFakeFinder);
    changed->SetPrivateSource(0, twin->GetTreeProvider()->GetPrivateSource());
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgTreeFinderChanged));
    message->SetInterface(static_cast<cIQHTreeFinder*>(changed.Get()));
    EXPECT_TRUE(Folder()->DoMessage(message.Get()));
    EXPECT_EQ(twin->interactionTableCleared, 1);
    EXPECT_EQ(chairType->interactionTableCleared, 0);
    chairType->entry0 = 5;
    message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgResourceFileChanged));
    message->SetInterface(chairType->GetOwner());
    EXPECT_TRUE(Folder()->DoMessage(message.Get()));
    EXPECT_EQ(chairType->entry0, -1);

    // Resources reloaded: only data word 0 counts; a character whose OBJD
    // is gone leaves the neighbourhood.
    ASSERT_TRUE(host.system->RemoveSegment(host.Mounted("c2.package")));
    host.system->ReleaseResource(Key(kQHTypeOBJD, group("c2"), 1));
    for (int64_t data : {-1, 1}) {
        message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgResourcesReloaded));
        if (data >= 0)
            message->SetData1(static_cast<JBWord>(data));
        EXPECT_TRUE(Folder()->DoMessage(message.Get()));
        EXPECT_EQ(folder->GetCount(), 4);
    }
    message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgResourcesReloaded));
    message->SetData1(0);
    notices->seen.clear();
    EXPECT_TRUE(Folder()->DoMessage(message.Get()));
    EXPECT_EQ(folder->GetCount(), 3);
    EXPECT_EQ(folder->FindByName("Twin"), nullptr);
    EXPECT_EQ(notices->seen.front(), kQHMsgObjectTypeRemoved);

    cJBRefPtr<cIQHObjectType> bob(folder->FindByGUID(0x900));
    EXPECT_TRUE(folder->RemoveDefinition(bob.Get()));
    EXPECT_EQ(folder->FindByGUID(0x900), nullptr);
    EXPECT_FALSE(folder->RemoveDefinition(bob.Get()));
    EXPECT_EQ(notices->data.back(), 0);

    Send(kQHMsgNeighbourhoodUnloaded, "n001");
    EXPECT_EQ(folder->GetCount(), folder->GetGlobalCount());
    EXPECT_EQ(folder->FindByName("Twin"), nullptr);

    cJBRefPtr<cIJBMessage> rebuild = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgCatalogRebuilt));
    EXPECT_FALSE(Folder()->DoMessage(rebuild.Get()));  // counted, left for other receivers
    EXPECT_EQ(folder->GetRebuildCount(), 1u);
}

TEST_F(PersistObjectFolder, InventoryListsCustomPackagesAndCanTakeThemOut) {
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable);
        Objects("user/custom.package",
                {{Key(kQHTypeOBJD, kPlaceholder, 1), ObjdBytes({"Sofa", 0x800, 4})},
                 {Key(kQHTypeOBJD, kPlaceholder, 2), ObjdBytes({"Big", 0x801, 4, 1, 5, -1})},
                 {Key(kQHTypeOBJD, kPlaceholder, 3), ObjdBytes({"BigPart", 0x802, 4, 1, 5, 0x0101})},
                 {Key(kQHTypeBHAV, kPlaceholder, 0x1000), "sit"},
                 {Key(kQHTypeBHAV, kPlaceholder, 0x1001), "sit"},
                 {Key(kQHTypeBCON, kPlaceholder, 0x1000), "tuning"}});
        host.Start();
        ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
        ASSERT_NE(host.Mounted("custom.package"), nullptr);
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHObjectFolder, kJBIID_cIQHObjectFolder,
                                             folder.ReceiveInto()));
        QHResetObjectFolderInventory();
        auto* object = Folder();
        object->BuildInventory(disable, {});
        JBInventory inventory;
        folder->GetInventory(inventory);
        ASSERT_EQ(inventory.size(), 1u);
        EXPECT_NE(inventory[0].path.find("custom.package"), std::string::npos);
        EXPECT_EQ(inventory[0].behaviours, (std::vector<std::string>{"sit", "sit"}));
        EXPECT_EQ(inventory[0].constantTables, (std::vector<std::string>{"tuning"}));
        ASSERT_EQ(inventory[0].objects.size(), 2u);  // the multi-tile part is not listed
        EXPECT_EQ(inventory[0].objects[0].name, "Sofa");
        EXPECT_EQ(inventory[0].objects[0].catalogText1, "text of ");
        EXPECT_EQ(host.Mounted("custom.package") == nullptr, disable);
        // Once per process: Init's own pass leaves the list as it is, and
        // the objects of a package taken out are never filed.
        folder->Init();
        EXPECT_EQ(folder->GetInventory(inventory).size(), 1u);
        EXPECT_EQ(folder->FindByGUID(0x800) == nullptr, disable);
        folder->Shutdown();
        folder.Reset();
        host.Stop();
    }
}

TEST_F(PersistObjectFolder, CodesGoToTheApplicationAndCheatsKeepCharacterPackagesLocked) {
    Objects("data0/Res/Objects/g.package", {{Key(kQHTypeOBJD, kGroupA, 1), ObjdBytes({"Coded", 0x100, 4, 1, 0, 0, 9})}});
    host.Start("game.exe -noStupidIFFUnlocking");
    StartMessageServer();
    cJBRefPtr<cFakeAppService> app(new cFakeAppService);
    ASSERT_TRUE(GetFrameWork()->RegisterService(app.Get()));
    app->cheats = true;
    ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
    ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHObjectFolder, kJBIID_cIQHObjectFolder, folder.ReceiveInto()));
    folder->Init();
    EXPECT_EQ(app->registry->codes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 9}}));

    namespace fs = std::filesystem;
    auto writable = [&](const std::string& rel) {
        return (fs::status(host.P(rel)).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    auto group = [&](const char* name) { return host.system->GetLocalGroupIdOfString(cXKString(name)); };
    // Testing cheats with the switch on the command line: character packages
    // stay as they are; without the cheats they are made writable.
    for (bool cheats : {true, false}) {
        const std::string hood = cheats ? "N001" : "N002";
        const std::string rel = "user/Neighborhoods/" + hood + "/Characters/" + hood + "c.package";
        Objects(rel, {{Key(kQHTypeOBJD, group((hood + "c").c_str()), 1), ObjdBytes({"Bob", 0x900, 2})}});
        fs::permissions(host.P(rel), fs::perms::owner_write, fs::perm_options::remove);
        app->cheats = cheats;
        Send(kQHMsgNeighbourhoodSelected, hood.c_str());
        EXPECT_NE(folder->FindByGUID(0x900), nullptr);
        EXPECT_EQ(writable(rel), !cheats) << hood;
    }
    StopFolder();
    app->registry.Reset();
}

// ---------------------------------------------------------------- object table

std::vector<uint8_t> Bytes(cXKMemoryStream& stream) {
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// A folder filled by hand; the host gives it the component object that makes
// placeholders and code pairs.
struct sTableFixture {
    cSystemHost host;
    bool started = [this] {
        RegisterFolderDoubles(*k2gsystem::GetDoublesDirector());
        host.Start();
        return true;
    }();
    cJBRefPtr<cQHObjectFolder> folder{new cQHObjectFolder};
    cJBRefPtr<cFakeType> chair = MakeType({"Chair", 0x100, 4, 1, 0, 0, 7});
    cJBRefPtr<cFakeType> table = MakeType({"Table", 0x200});
    cJBRefPtr<cFakeType> master = MakeType({"Big", 0x300, 4, 1, 5, -1});
    cJBRefPtr<cFakeType> bob = MakeType({"Bob", 0x900, 2});
    sTableFixture() {
        folder->MarkLoaded();
        folder->FileType(chair.Get(), nullptr);
        folder->FileType(table.Get(), nullptr);
        folder->FileType(master.Get(), nullptr);
        folder->FileType(bob.Get(), "N001");
        folder->SelectNeighbourhood("N001");
    }
    ~sTableFixture() {
        folder->Shutdown();
        folder.Reset();
    }
};

TEST(PersistObjectTable, WritesTheTypesInUseAndReadsThemBack) {
    sTableFixture f;
    f.chair->uses = 1;
    f.bob->uses = 2;
    f.master->uses = 1;
    f.chair->SetWord(5);  // replaced by the save's numbering
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    // The save numbers the types in use in list order.
    int16_t next = 1;
    for (cFakeType* t : {f.chair.Get(), f.table.Get(), f.master.Get(), f.bob.Get()})
        t->SetWord(t->uses > 0 ? next++ : 0);
    f.folder->RebuildTableFromIndexes();
    ASSERT_TRUE(f.folder->WriteObjectTableEntries(*stream));
    EXPECT_EQ(stream->GetContext(), nullptr);

    for (cFakeType* t : {f.chair.Get(), f.table.Get(), f.master.Get(), f.bob.Get()})
        t->SetWord(0);
    cJBRefPtr<cQHIdRemapTable> remap(new cQHIdRemapTable);
    ASSERT_TRUE(f.folder->ReadObjectTableEntries(*stream, remap.Get()));
    f.folder->RebuildTableFromIndexes();
    EXPECT_EQ(f.chair->GetWord(), 1);
    EXPECT_EQ(f.table->GetWord(), 0);
    EXPECT_EQ(f.master->GetWord(), 2);
    EXPECT_EQ(f.bob->GetWord(), 3);
    EXPECT_EQ(f.folder->GetTable(), (std::vector<uint32_t>{0, 0x100, 0x300, 0x900}));
    EXPECT_FALSE(f.chair->changed);  // nothing differs from what was saved
    EXPECT_EQ(f.folder->FindByTableIndex(3), f.bob.Get());
    EXPECT_EQ(f.folder->FindByTableIndex(0), nullptr);
    EXPECT_EQ(f.folder->FindByTableIndex(-1), nullptr);
    EXPECT_TRUE(f.folder->GetMissing().empty());
    cJBRefPtr<cFakeRegistry> registry(new cFakeRegistry);
    EXPECT_EQ(f.folder->RegisterDefinitionCodes(registry.Get()), 4);
    EXPECT_EQ(registry->codes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 7}}));
}

// Hand-written entries of a stored version: what each version holds.
std::vector<uint8_t> Entry(int32_t version, uint32_t guid, int16_t index, int32_t tileKind = 0) {
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    s->WriteInt32(static_cast<int32_t>(guid));
    if (version > 0) {
        s->WriteInt32(-1);
        s->WriteInt32(-1);
    }
    if (version >= 70) {
        s->WriteInt32(0);
        s->WriteInt32(0);
    }
    if (version >= 71)
        s->WriteInt32(0);
    s->WriteInt16(index);
    if (version >= 2)
        s->WriteInt16(4);
    if (version >= 63)
        s->WriteCString("name");
    if (version >= 73) {
        s->WriteInt32(tileKind);
        s->WriteInt32(0x77);
    }
    return Bytes(*s);
}

TEST(PersistObjectTable, ReadsEveryStoredVersionAndKeepsPlaceholdersForMissingTypes) {
    struct Case {
        int32_t version;
        bool chairChanged;
    } cases[] = {{0, false}, {2, true}, {62, true}, {63, true}, {69, true}, {70, true}, {71, false},
                 {73, false}, {81, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        sTableFixture f;
        cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
        s->WriteUInt32(kQHTypeObjectTable);
        s->WriteUInt32(static_cast<uint32_t>(c.version));
        s->WriteUInt32(0);
        for (auto& entry : {Entry(c.version, 0x100, 1), Entry(c.version, 0xABC, 2), Entry(c.version, 0x900, 3)})
            s->Write(entry.data(), static_cast<uint32_t>(entry.size()));
        s->WriteUInt32(0);
        EXPECT_TRUE(f.folder->ReadObjectTableEntries(*s, nullptr));
        EXPECT_EQ(f.chair->GetWord(), 1);
        EXPECT_EQ(f.chair->changed, c.chairChanged);
        EXPECT_EQ(f.bob->changed, c.version == 0 || c.chairChanged);  // a version-0 person is always changed
        ASSERT_EQ(f.folder->GetMissing().size(), 1u);
        cIQHPackageObjectEntry* missing = f.folder->GetMissing()[0].Get();
        EXPECT_EQ(missing->GetEntryId(), 0xABCu);
        EXPECT_EQ(missing->GetValue2(), 2);
        EXPECT_EQ(f.folder->FindMissingObject(2), missing);
        EXPECT_EQ(std::string(missing->GetName().CStr()), c.version >= 63 ? "name" : "");
        EXPECT_TRUE(f.folder->HasUnresolvedObjects());
    }
}

TEST(PersistObjectTable, RemapsStoredGuidsAndRejectsChangedTileKinds) {
    sTableFixture f;
    cJBRefPtr<cQHIdRemapTable> remap(new cQHIdRemapTable);
    remap->AddPair(0x111, 0x200);  // a stored GUID that was replaced
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    s->WriteUInt32(kQHTypeObjectTable);
    s->WriteUInt32(81);
    s->WriteUInt32(0);
    for (auto& entry : {Entry(81, 0x111, 1), Entry(81, 0x100, 2, 1)})
        s->Write(entry.data(), static_cast<uint32_t>(entry.size()));
    s->WriteUInt32(0);
    ASSERT_TRUE(f.folder->ReadObjectTableEntries(*s, remap.Get()));
    EXPECT_EQ(f.table->GetWord(), 1);
    // A stored multi-tile part whose type is single-tile now is missing.
    EXPECT_EQ(f.chair->GetWord(), 0);
    ASSERT_EQ(f.folder->GetMissing().size(), 1u);
    EXPECT_EQ(f.folder->GetMissing()[0]->GetValue4(), static_cast<int32_t>(0x3C08965F));

    // A truncated stream ends the loop and reports the failure.
    cJBRefPtr<cXKMemoryStream> cut(new cXKMemoryStream);
    std::vector<uint8_t> whole = Bytes(*s);
    cut->Write(whole.data(), 20);
    EXPECT_FALSE(f.folder->ReadObjectTableEntries(*cut, remap.Get()));
}

TEST(PersistObjectTable, ObjectReferencesFollowTheDataVersion) {
    sTableFixture f;
    f.table->SetWord(4);
    f.folder->RebuildTableFromIndexes();
    cJBRefPtr<cFakeFinder> finder(new cFakeFinder);
    cJBRefPtr<cFakeDescriber> describer(new cFakeDescriber);
    describer->SetContext(f.table.Get());
    finder->provider = cJBRefPtr<cIQHPrimitiveDescriber>(describer.Get());
    f.table->SetTreeProvider(finder.Get());
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    cIQHTreeFinder* source = finder.Get();
    cIQHTreeFinder* none = nullptr;
    ASSERT_TRUE(f.folder->WriteObjectReference(*s, &source));
    ASSERT_TRUE(f.folder->WriteObjectReference(*s, &none));
    s->WriteInt16(0);
    s->WriteUInt32(0x200);
    cIQHTreeFinder* out = nullptr;
    {
        cQHVersionScope version(*s->GetIStream(), 47);
        ASSERT_TRUE(f.folder->ReadObjectReference(*s, &out));
        EXPECT_EQ(out, finder.Get());
        ASSERT_TRUE(f.folder->ReadObjectReference(*s, &out));  // -1
        EXPECT_EQ(out, nullptr);
        ASSERT_TRUE(f.folder->ReadObjectReference(*s, &out));  // 0 is never an object
        EXPECT_EQ(out, nullptr);
    }
    cQHVersionScope version(*s->GetIStream(), 46);
    ASSERT_TRUE(f.folder->ReadObjectReference(*s, &out));  // a GUID before version 47
    EXPECT_EQ(out, finder.Get());
    f.table->SetTreeProvider(nullptr);
    describer->context.Reset();
}

TEST(PersistObjectFolderQueries, MultiTileHelpersFindThePartsOfAGroup) {
    sTableFixture f;
    cJBRefPtr<cFakeType> origin = MakeType({"Origin", 0x310, 4, 1, 5, 0x0000});
    cJBRefPtr<cFakeType> east = MakeType({"East", 0x311, 4, 1, 5, 0x0100});
    cJBRefPtr<cFakeType> upper = MakeType({"Upper", 0x312, 4, 1, 5, 0x0100, 0, 0, 1});
    static_cast<cFakeObjd*>(east->GetDefinition())->SetField(kQHFieldMultiTileLead, 1);
    for (cFakeType* t : {origin.Get(), east.Get(), upper.Get()})
        f.folder->FileType(t, nullptr);
    EXPECT_EQ(f.folder->FindMultiTilePart(f.master.Get(), 1, 0, 0), east.Get());
    EXPECT_EQ(f.folder->FindMultiTilePart(f.master.Get(), 1, 0, 1), upper.Get());
    EXPECT_EQ(f.folder->FindMultiTilePart(f.master.Get(), -1, 0, 0), nullptr);
    EXPECT_EQ(f.folder->FindMultiTilePart(f.chair.Get(), 0, 0, 0), nullptr);  // single-tile
    EXPECT_EQ(f.folder->FindMultiTileLead(origin.Get()), east.Get());
    EXPECT_EQ(f.folder->FindMultiTileMaster(upper.Get()), f.master.Get());
    EXPECT_EQ(f.folder->FindMultiTileMaster(f.chair.Get()), f.chair.Get());
    EXPECT_EQ(f.folder->FindMultiTileSubPart(f.master.Get(), 1), east.Get());
    EXPECT_EQ(f.folder->FindMultiTileSubPart(f.master.Get(), 3), nullptr);
}

TEST(PersistObjectFolderQueries, APersonIsRelatedToItsTemplateOnly) {
    sTableFixture f;
    cJBRefPtr<cFakeType> pattern = MakeType({"Pattern", 0x510, 16});
    cJBRefPtr<cFakeType> person = MakeType({"Person", 0x511, 2, 1, 0, 0, 0, 0x510});
    cJBRefPtr<cFakeType> stray = MakeType({"Stray", 0x512, 2, 1, 0, 0, 0, 0x100});  // the chair is no template
    for (cFakeType* t : {pattern.Get(), person.Get(), stray.Get()})
        f.folder->FileType(t, nullptr);
    EXPECT_EQ(f.folder->GetRelatedType(person.Get()), pattern.Get());
    EXPECT_EQ(f.folder->GetRelatedType(stray.Get()), nullptr);
    EXPECT_EQ(f.folder->GetRelatedType(pattern.Get()), nullptr);
    EXPECT_EQ(f.folder->GetRelatedType(nullptr), nullptr);
}

TEST(PersistObjectFolderQueries, SavesAndLoadsTheObjectTableThroughTheLotsFile) {
    sTableFixture f;
    cJBRefPtr<k2gsystem::cFakeResourceFile> lot(new k2gsystem::cFakeResourceFile(0x7F00107F));
    // Nothing in use: the header and the closing 0 alone.
    f.folder->SaveObjectTable(lot.Get());
    EXPECT_EQ(lot->records[std::make_pair(kQHTypeObjectTable, uint16_t{0})].size(), 16u);

    f.table->uses = 1;
    f.bob->uses = 1;
    f.folder->SaveObjectTable(lot.Get());
    EXPECT_EQ(f.folder->GetTable(), (std::vector<uint32_t>{0, 0x200, 0x900}));
    EXPECT_EQ(f.chair->GetWord(), 0);

    // The lot's remap table carries the table's GUID over to the chair.
    cJBRefPtr<cQHIdRemapTable> remap(new cQHIdRemapTable);
    remap->AddPair(0x200, 0x100);
    cJBRefPtr<cXKMemoryStream> bytes(new cXKMemoryStream);
    ASSERT_TRUE(remap->Write(*bytes));
    lot->records[std::make_pair(kQHIdRemapTableType, uint16_t{1})] = Bytes(*bytes);
    f.folder->LoadObjectTable(lot.Get());
    EXPECT_EQ(f.chair->GetWord(), 1);
    EXPECT_EQ(f.table->GetWord(), 0);
    EXPECT_EQ(f.bob->GetWord(), 2);
    EXPECT_EQ(f.folder->GetTable(), (std::vector<uint32_t>{0, 0x100, 0x900}));

    // Without an object table every index is 0.
    f.folder->LoadObjectTable(cJBRefPtr<k2gsystem::cFakeResourceFile>(new k2gsystem::cFakeResourceFile(1)).Get());
    EXPECT_EQ(f.folder->GetTable(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(f.bob->GetWord(), 0);
}

TEST(PersistObjectFolderQueries, GuidIndexFindsWhatStaysAfterErasures) {
    std::vector<cJBRefPtr<cFakeType>> types;
    cQHGuidIndex index;
    // GUIDs that crowd together, so that erasures shift runs of entries.
    for (uint32_t i = 0; i < 3000; ++i) {
        types.push_back(MakeType({"t", i * 4096 + 1}));
        ASSERT_TRUE(index.Insert(i * 4096 + 1, types.back().Get()));
    }
    EXPECT_FALSE(index.Insert(1, types[1].Get()));  // the first stays
    EXPECT_FALSE(index.Erase(4097, types[0].Get()));  // another type's entry
    for (uint32_t i = 0; i < 3000; i += 3)
        ASSERT_TRUE(index.Erase(i * 4096 + 1, types[i].Get()));
    for (uint32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(index.Find(i * 4096 + 1), i % 3 ? types[i].Get() : nullptr) << i;
    EXPECT_EQ(index.Size(), 2000u);
    EXPECT_EQ(index.Find(2), nullptr);
}

TEST(PersistObjectFolderRecords, SemiGlobalAndNameReferenceTextsStayInsideTheRecord) {
    struct Case {
        std::string bytes;
        bool found;
        std::string name;
    } cases[] = {
        {std::string(64, 'x'), false, ""},
        {std::string(64, '\0') + "Lib" + std::string(1, '\0'), true, "Lib"},
        {std::string(64, '\0') + "\x03" + "Libx", true, "Lib"},
        {std::string(64, '\0') + "\x50" + "Lib", true, "Lib"},  // a length past the end is cut
        {std::string(64, '\0') + std::string(1, '\0'), true, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(QHParseSemiGlobalName(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), name),
                  c.found);
        EXPECT_EQ(name, c.name);
    }
    const std::string reference("abc\0def", 7);
    EXPECT_EQ(QHParseNameReference(reinterpret_cast<const uint8_t*>(reference.data()), reference.size()), "abc");
    EXPECT_EQ(QHParseNameReference(reinterpret_cast<const uint8_t*>("xyz"), 3), "xyz");
}

}  // namespace persist_object_folder_tests
