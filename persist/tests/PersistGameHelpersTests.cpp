// The typed-resource factory, the key-list resource, the scene-graph file
// namer, the type filters, stamp tables, folder snapshots and the resource
// configuration calls.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/io/h/JBHash.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBVariant.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHResourceConfigCalls.h"
#include "persist/game/h/QHStampTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistFolderTestSupport.h"

namespace persist_game_helpers_tests {

using namespace k2gpersist;

cJBRefPtr<cIQHResourceKeyList> NewKeyList() {
    cJBRefPtr<cIQHResourceKeyList> list;
    cJBRefPtr<cIJBUnknown> object(QHCreateResourceKeyList());
    object->QueryInterface(kJBIID_cIQHResourceKeyList, list.ReceiveInto());
    return list;
}

cIJBStreamable& Typed(cIQHResourceKeyList& list) {
    cIJBStreamable* typed = nullptr;
    list.QueryInterface(kJBIID_cIJBStreamable, reinterpret_cast<void**>(&typed));
    typed->Release();  // the list holds it
    return *typed;
}

// A record over the bytes; the caller releases it.
cJBDBRecordWriteBuffer* RecordOf(const std::vector<uint32_t>& words) {
    cJBDBRecordWriteBuffer* record = NewBufferRecord();
    record->LoadFrom(words.data(), static_cast<uint32_t>(words.size() * 4));
    return record;
}

// ---------------------------------------------------------------- key lists

TEST(KeyList, WritesMarkerVersionAndFourWordsPerKey) {
    auto list = NewKeyList();
    list->GetKeys() = {Key(1, 2, 3, 4), Key(5, 6, 7, 8)};
    cJBRefPtr<cJBDBRecordWriteBuffer> record(NewBufferRecord());
    record->Release();
    ASSERT_TRUE(Typed(*list).Write(*record->GetOutputStream()));
    const auto& bytes = record->GetBytes();
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    EXPECT_EQ(words, (std::vector<uint32_t>{0xDEADBEEF, 2, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Typed(*list).GetClassId(), kQHResourceKeyListType);
    EXPECT_EQ(list->GetResource()->GetType(), 0u);
}

TEST(KeyList, ReadsEveryStoredForm) {
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        bool ok;
        JBResourceKeyList keys;
    } cases[] = {
        {"no marker: a count of three-word keys", {2, 1, 2, 3, 4, 5, 6}, true, {Key(1, 2, 3), Key(4, 5, 6)}},
        {"version 1", {0xDEADBEEF, 1, 1, 7, 8, 9}, true, {Key(7, 8, 9)}},
        {"version 2", {0xDEADBEEF, 2, 1, 7, 8, 9, 10}, true, {Key(7, 8, 9, 10)}},
        {"empty", {0xDEADBEEF, 2, 0}, true, {}},
        {"count beyond the bytes", {0xDEADBEEF, 2, 0x40000000, 1, 2, 3, 4}, false, {}},
        {"cut short", {0xDEADBEEF, 2, 1, 7, 8}, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = NewKeyList();
        cJBRefPtr<cJBDBRecordWriteBuffer> record(RecordOf(c.words));
        record->Release();
        cXKIStream* stream = nullptr;
        ASSERT_TRUE(record->QueryInterface(kJBIID_cXKIStream, reinterpret_cast<void**>(&stream)));
        EXPECT_EQ(Typed(*list).Read(*stream), c.ok);
        stream->Release();
        if (c.ok) {
            EXPECT_EQ(list->GetKeys(), c.keys);
        }
    }
}

// ---------------------------------------------------------------- namer and filters

TEST(SceneGraphFileNamer, NamesFilesByResourceName) {
    k2gtest::TempFolder tmp("sgnamer");
    tmp.Put("Floor_txmt.matd", "m");
    tmp.Put("wall_txtr.unknown", "u");
    cJBRefPtr<cLoggingFolder> folder(new cLoggingFolder);
    folder->Init();
    folder->AddTypeExtension(0x49596978, cXKString("matd"));
    cJBRefPtr<cIJBPersistDBFileNamer> namer;
    cJBRefPtr<cIJBUnknown>(QHCreateSceneGraphFileNamer())
        ->QueryInterface(kJBIID_cIJBPersistDBFileNamer, namer.ReceiveInto());
    ASSERT_TRUE(namer);
    folder->SetFileNamer(namer.Get());
    folder->SetPath(cXKString(tmp.Path()));
    ASSERT_TRUE(folder->Open(true, false));
    cJBResourceKey key;
    ParseResourceName(key, "Floor_txmt", 0x49596978);
    EXPECT_EQ(Keys(*folder), std::vector<cJBResourceKey>{key});

    cXKString name, extension;
    EXPECT_FALSE(folder->GetFileNameFromKey(key, name, extension));  // nobody knows the name yet
    QHSetSceneGraphNameLookup([](const cJBResourceKey&, cIJBString& out) {
        out.SetCStr("Floor_txmt");
        return true;
    });
    EXPECT_TRUE(folder->GetFileNameFromKey(key, name, extension));
    EXPECT_EQ(Text(name) + "." + Text(extension), "Floor_txmt.matd");
    EXPECT_FALSE(folder->GetFileNameFromKey(Key(0x777, 0, 1), name, extension));
    QHSetSceneGraphNameLookup(nullptr);
    folder->Shutdown();
}

TEST(TypeKeyFilters, AcceptTheirTypesOnly) {
    const struct {
        eQHTypeFilter kind;
        std::vector<uint32_t> accepted;
    } cases[] = {
        {eQHTypeFilter::kDefinitions, {0x4F424A44, 0xEBCF3E27, 0xFBA4DA51, 0x5B12BF90, 0x4C697E5A}},
        {eQHTypeFilter::kStringTables, {0x53545223}},
        {eQHTypeFilter::kBehaviour, {0x42434F4E, 0x42484156, 0x54544142}},
    };
    for (const auto& c : cases) {
        cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewTypeKeyFilter(c.kind));
        for (uint32_t type : c.accepted)
            EXPECT_TRUE(filter->Accept(Key(type, 1, 2))) << std::hex << type;
        EXPECT_FALSE(filter->Accept(Key(0x12345678, 1, 2)));
    }
}

// ---------------------------------------------------------------- stamp tables

TEST(StampTable, StoresValuesUnderTheirStamps) {
    cQHStampTable table;
    EXPECT_FALSE(table.IsChanged());
    table.Set(Key(1, 2, 3, 5), 100, cJBVariant(int32_t(42)));
    table.Set(Key(1, 2, 4), 200, cJBVariant("text"));
    EXPECT_TRUE(table.IsChanged());

    cJBRefPtr<cJBDBRecordWriteBuffer> record(NewBufferRecord());
    record->Release();
    ASSERT_TRUE(table.Write(*record));
    EXPECT_FALSE(table.IsChanged());

    cQHStampTable back;
    record->SetPosition(0);
    ASSERT_TRUE(back.Read(*record));
    EXPECT_EQ(back.GetCount(), 2u);
    cIJBVariant* value = nullptr;
    EXPECT_FALSE(back.Get(Key(1, 2, 3, 5), 100, &value));  // instance-high is not stored
    ASSERT_TRUE(back.Get(Key(1, 2, 3), 100, &value));
    int32_t n = 0;
    EXPECT_TRUE(value->GetValSint32(n));
    EXPECT_EQ(n, 42);
    value->Release();
    // Another stamp: the entry is stale and goes.
    EXPECT_FALSE(back.Get(Key(1, 2, 4), 201, &value));
    EXPECT_FALSE(back.Get(Key(1, 2, 4), 200, &value));
    EXPECT_EQ(back.GetCount(), 1u);
    back.Remove(Key(1, 2, 3));
    EXPECT_TRUE(back.IsChanged());
    EXPECT_EQ(back.GetCount(), 0u);
}

TEST(StampTable, RefusesOtherVersionsAndCountsBeyondTheBytes) {
    for (const std::vector<uint32_t>& words :
         {std::vector<uint32_t>{2, 0}, {1, 0x08000000, 1, 2, 3, 4}, {1, 1, 1, 2, 3}, std::vector<uint32_t>{}}) {
        cJBRefPtr<cJBDBRecordWriteBuffer> record(RecordOf(words));
        record->Release();
        cQHStampTable table;
        EXPECT_FALSE(table.Read(*record));
    }
}

// ---------------------------------------------------------------- snapshots

class FolderSnapshot : public ::testing::Test, public k2gtest::TempFolder {
protected:
    FolderSnapshot() : k2gtest::TempFolder("snapshot") {
        Put("f/b.package", "b");
        Put("f/a.txt", "a");
        Put("f/sub/x", "");
        SetAge(P("f"), 100);
        manager->SetCacheSegment(cache.Get());
    }
    ~FolderSnapshot() override { manager->Shutdown(); }

    std::vector<std::string> Entries(cQHFolderSnapshot& snapshot) {
        std::vector<std::string> out;
        for (snapshot.Rewind(); !snapshot.AtEnd(); snapshot.Next()) {
            cXKString full;
            snapshot.GetFullPath(full);
            EXPECT_EQ(Text(full), Text(snapshot.GetPath()) + snapshot.GetName());
            out.push_back(std::to_string(snapshot.GetKind()) + ":" + snapshot.GetName());
        }
        return out;
    }
    cJBResourceKey RecordKey(const std::string& rel) {
        return Key(kQHSnapshotRecordType, 0, HashCRC32((P(rel) + "\\").c_str(), true));
    }

    cJBRefPtr<cTestSegment> cache = NewSegment();
    cJBRefPtr<cJBPersistService> manager{new cJBPersistService};
    const std::vector<std::string> listed{"8:a.txt", "8:b.package", "4:sub"};
};

TEST_F(FolderSnapshot, ASettledFolderComesFromTheCacheUntilItChanges) {
    cQHFolderSnapshot first(cXKString(P("f")), manager.Get());
    EXPECT_FALSE(first.FromCache());
    EXPECT_EQ(Entries(first), listed);
    ASSERT_EQ(cache->stored.count(RecordKey("f")), 1u);

    cQHFolderSnapshot second(cXKString(P("f")), manager.Get());
    EXPECT_TRUE(second.FromCache());
    EXPECT_EQ(Entries(second), listed);

    std::filesystem::rename(P("f/a.txt"), P("f/c.txt"));
    SetAge(P("f"), 50);
    cQHFolderSnapshot third(cXKString(P("f")), manager.Get());
    EXPECT_FALSE(third.FromCache());
    EXPECT_EQ(Entries(third), (std::vector<std::string>{"8:b.package", "8:c.txt", "4:sub"}));
    EXPECT_TRUE(cQHFolderSnapshot(cXKString(P("f")), manager.Get()).FromCache());
}

TEST_F(FolderSnapshot, ForeignOrMalformedCacheRecordsMakeItScan) {
    cQHFolderSnapshot first(cXKString(P("f")), manager.Get());
    const Bytes good = cache->stored[RecordKey("f")];
    Put("g/z.txt");
    SetAge(P("g"), 100);
    const uint32_t gStamp = JBGetFolderStamp(cXKString(P("g")));
    auto withStamp = [&](Bytes b) {
        std::memcpy(b.data(), &gStamp, 4);
        return b;
    };
    auto listing = [&](const std::string& entries) {
        Bytes b(4);
        const std::string path = P("g") + "\\";
        b.insert(b.end(), path.begin(), path.end());
        b.push_back(0);
        b.insert(b.end(), entries.begin(), entries.end());
        b.push_back(0);
        return withStamp(b);
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"another folder's listing (a CRC collision)", withStamp(good)},
        {"a name leaving the folder", listing(std::string("\x88../z.txt\0", 10))},
        {"a separator in a name", listing(std::string("\x88x\\z.txt\0", 9))},
        {"a kind without bit 7", listing(std::string("\x08z.txt\0", 7))},
        {"dot-dot", listing(std::string("\x84..\0", 4))},
        {"too short", Bytes{1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cache->stored[RecordKey("g")] = c.bytes;
        cQHFolderSnapshot snapshot(cXKString(P("g")), manager.Get());
        EXPECT_FALSE(snapshot.FromCache());
        EXPECT_EQ(Entries(snapshot), std::vector<std::string>{"8:z.txt"});
    }
    // A well-formed listing of the folder itself is taken as it is.
    cache->stored[RecordKey("g")] = listing(std::string("\x88y.txt\0", 7));
    cQHFolderSnapshot cached(cXKString(P("g")), manager.Get());
    EXPECT_TRUE(cached.FromCache());
    EXPECT_EQ(Entries(cached), std::vector<std::string>{"8:y.txt"});
}

TEST_F(FolderSnapshot, WithoutACacheOrAFolder) {
    cQHFolderSnapshot plain(cXKString(P("f")), nullptr);
    EXPECT_EQ(Entries(plain), listed);
    cQHFolderSnapshot missing(cXKString(P("missing")), manager.Get());
    EXPECT_EQ(missing.GetCount(), 0u);
    Put("fresh/a");
    cQHFolderSnapshot fresh(cXKString(P("fresh")), manager.Get());
    EXPECT_EQ(cache->stored.count(RecordKey("fresh")), 0u);  // changed just now
}

// ---------------------------------------------------------------- in the framework

// The game classes as the persistence library's director will register them.
class cGameClassesDirector final : public cJBCOMDirector {
public:
    cGameClassesDirector() {
        RegisterClassFactory(kQHCLSID_cQHResourceKeyList, &QHCreateResourceKeyList);
        RegisterClassFactory(kQHCLSID_cQHTypedResourceFactory, &QHCreateTypedResourceFactory);
        RegisterClassCallback(kQHCLSID_cQHPersistDBSegmentDirectoryFiles, &QHCreatePersistDBSegmentDirectoryFiles);
    }
    uint32_t GetDirectorID() override { return 0x7E57C0DE; }
};

cJBCOMDirector* GameClasses() {
    static cGameClassesDirector director;
    return &director;
}

TEST(PersistGameFramework, ConfiguredSegmentsAndTypedResourcesThreeRunsInOneProcess) {
    k2gtest::TempFolder tmp("gameframework");
    tmp.Put("sounds/00000001.0000abcd", "one");  // a type without configuration
    tmp.Put("empty/readme.txt");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_FALSE(QHRegisterConfiguredFactory(kQHCLSID_cQHTypedResourceFactory, kQHResourceKeyListType));
        EXPECT_FALSE(QHOpenConfiguredSegment(kJBCLSID_cJBDBSegmentDirectoryFiles, 1, tmp.P("sounds").c_str()));

        cJBFrameWork* framework = StartPersistFrameWork(GameClasses());
        cIJBPersistResourceManager* manager = GetResourceManager();
        ASSERT_NE(manager, nullptr);

        // Configured segments: a folder with files is added, an empty or a
        // missing one is passed over, an unknown class fails.
        ASSERT_TRUE(QHRegisterConfiguredFactory(kQHCLSID_cQHTypedResourceFactory, kQHResourceKeyListType));
        EXPECT_TRUE(QHOpenConfiguredSegment(kJBCLSID_cJBDBSegmentDirectoryFiles, 0xA000, tmp.P("sounds").c_str()));
        EXPECT_TRUE(QHOpenConfiguredSegment(kJBCLSID_cJBDBSegmentDirectoryFiles, 2, tmp.P("empty").c_str()));
        EXPECT_TRUE(QHOpenConfiguredSegment(kQHCLSID_cQHPersistDBSegmentDirectoryFiles, 3, tmp.P("none").c_str()));
        EXPECT_FALSE(QHOpenConfiguredSegment(0x7E57FFFF, 4, tmp.P("sounds").c_str()));
        ASSERT_EQ(manager->GetSegmentCount(), 1u);
        cIJBPersistDBSegment* sounds = manager->GetSegmentByIndex(0);
        EXPECT_EQ(sounds->GetSegmentID(), 0xA000u);
        EXPECT_FALSE(sounds->IsOpenForWrite());
        // Hexadecimal names at both ends.
        cJBRefPtr<cIJBPersistDBSegmentDirectoryFiles> folder;
        ASSERT_TRUE(sounds->QueryInterface(kJBIID_cIJBPersistDBSegmentDirectoryFiles, folder.ReceiveInto()));
        folder->AddTypeExtension(0x1234, cXKString("snd"));
        cJBResourceKey key;
        EXPECT_TRUE(folder->KeyFromFileName(cXKString("door_0000000a"), cXKString("snd"), key));

        // A key list saved and loaded through the typed-resource factory.
        cJBRefPtr<cIJBPersistDBSegment> game;
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHPersistDBSegmentDirectoryFiles, kJBIID_cIJBPersistDBSegment,
                                             game.ReceiveInto()));
        game->Init();
        cJBRefPtr<cIJBPersistDBSegmentDirectoryFiles> gameFolder;
        game->QueryInterface(kJBIID_cIJBPersistDBSegmentDirectoryFiles, gameFolder.ReceiveInto());
        gameFolder->AddTypeExtension(kQHResourceKeyListType, cXKString("keys"));
        tmp.Put("lists/x");
        game->SetPath(cXKString(tmp.P("lists")));
        ASSERT_TRUE(game->Open(true, true));
        ASSERT_TRUE(manager->AddSegment(game.Get()));

        cJBRefPtr<cIQHResourceKeyList> list;
        const cJBResourceKey listKey = Key(kQHResourceKeyListType, 0, 0x42);
        ASSERT_TRUE(manager->CreateResourceWithKey(listKey, kJBIID_cIQHResourceKeyList, list.ReceiveInto(), 0, 0));
        list->GetKeys() = {Key(1, 2, 3, 4)};
        EXPECT_FALSE(list->SaveAndFlush(game.Get()));  // without the game's persistence system
        ASSERT_TRUE(manager->SaveResource(list->GetResource(), listKey, game.Get()));
        EXPECT_EQ(tmp.Get("lists/00000042.keys").size(), 28u);
        manager->ReleaseResource(listKey);
        list.Reset();
        ASSERT_TRUE(manager->GetResource(listKey, kJBIID_cIQHResourceKeyList, list.ReceiveInto(), 0, 0));
        EXPECT_EQ(list->GetKeys(), JBResourceKeyList{Key(1, 2, 3, 4)});
        list.Reset();

        EXPECT_TRUE(FrameWorkShutDown());
        delete framework;
    }
}

}  // namespace persist_game_helpers_tests
