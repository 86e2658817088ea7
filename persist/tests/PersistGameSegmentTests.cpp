#include "persist/game/h/QHPersistDBSegment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/io/h/JBHash.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/tests/PersistFolderTestSupport.h"

namespace persist_game_segment_tests {

using namespace k2gpersist;

// The game's folder segment through the interfaces it answers.
struct GameFolder {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cJBRefPtr<cIJBPersistDBSegmentDirectoryFiles> folder;
    cJBRefPtr<cIQHPersistDBSegmentEdit> edit;
    cJBRefPtr<cIQHPersistDBSegment> game;
};

class GameFolderSegment : public ::testing::Test, public k2gtest::TempFolder {
protected:
    GameFolderSegment() : k2gtest::TempFolder("gamefolder") {}

    GameFolder Make(const std::string& path, uint32_t group = 0, bool opens = true) {
        GameFolder f;
        EXPECT_TRUE(QHCreatePersistDBSegmentDirectoryFiles(kJBIID_cIJBPersistDBSegment, f.segment.ReceiveInto()));
        f.segment->QueryInterface(kJBIID_cIJBPersistDBSegmentDirectoryFiles, f.folder.ReceiveInto());
        f.segment->QueryInterface(kJBIID_cIQHPersistDBSegmentEdit, f.edit.ReceiveInto());
        f.segment->QueryInterface(kJBIID_cIQHPersistDBSegment, f.game.ReceiveInto());
        f.segment->Init();
        f.game->SetDefaultGroup(group);
        f.folder->AddTypeExtension(kWav, cXKString("wav"));
        f.segment->SetPath(cXKString(path));
        EXPECT_EQ(f.segment->Open(true, true), opens);
        return f;
    }
    static std::string Read(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
        uint32_t size = 64;
        char buffer[64];
        const int32_t n = segment.ReadRecord(key, buffer, size);
        return n < 0 ? "<none>" : std::string(buffer, size);
    }
    static bool Store(cIJBPersistDBSegment& segment, const cJBResourceKey& key, const std::string& bytes) {
        cIJBPersistDBRecord* record = nullptr;
        const bool opened = segment.HasRecord(key) ? segment.OpenRecord(key, &record, kJBRecordAccessWrite)
                                                   : segment.OpenRecordCreate(key, &record);
        if (!opened || !record)
            return false;
        bool ok = record->SetLength(0) && record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ok = record->Commit() && ok;
        record->Release();
        return ok;
    }
    void PutFolder() {
        Put("f/00000001.wav", "one");
        Put("f/00000002.wav", "two");
    }
};

TEST_F(GameFolderSegment, TheCallbackAnswersTheClassesInterfacesOnly) {
    for (uint32_t iid : {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment, kJBIID_cIJBPersistDBSegmentDirectoryFiles,
                         kJBIID_cIQHPersistDBSegmentEdit, kJBIID_cIQHPersistDBSegment}) {
        cIJBUnknown* object = nullptr;
        ASSERT_TRUE(QHCreatePersistDBSegmentDirectoryFiles(iid, reinterpret_cast<void**>(&object))) << std::hex << iid;
        object->Release();
    }
    void* none = nullptr;
    EXPECT_FALSE(QHCreatePersistDBSegmentDirectoryFiles(kJBIID_cIQHPersistDBSegmentPackedFile, &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(GameFolderSegment, EditsStayInTheOverlayUntilCommitted) {
    PutFolder();
    GameFolder f = Make(P("f"));
    EXPECT_FALSE(f.edit->IsEditing());
    ASSERT_TRUE(f.edit->BeginEdit());
    EXPECT_TRUE(std::filesystem::is_directory(P("f/.0")));
    EXPECT_TRUE(f.edit->IsEditing());
    EXPECT_TRUE(f.edit->IsClean());

    // The first write starts from a copy of the folder's bytes, at 0.
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(f.segment->OpenRecord(Key(kWav, 0, 1), &record, kJBRecordAccessWrite));
    EXPECT_EQ(record->GetSize(), 3u);
    EXPECT_EQ(record->GetPosition(), 0u);
    ASSERT_TRUE(record->Write("ONE!", 4));
    ASSERT_TRUE(record->Commit());
    record->Release();
    EXPECT_FALSE(f.edit->IsClean());
    EXPECT_EQ(Read(*f.segment, Key(kWav, 0, 1)), "ONE!");
    EXPECT_EQ(f.segment->GetRecordSize(Key(kWav, 0, 1)), 4);

    EXPECT_TRUE(f.segment->DeleteRecord(Key(kWav, 0, 2)));
    EXPECT_FALSE(f.segment->DeleteRecord(Key(kWav, 0, 2)));
    EXPECT_FALSE(f.segment->HasRecord(Key(kWav, 0, 2)));
    EXPECT_EQ(Read(*f.segment, Key(kWav, 0, 2)), "<none>");
    ASSERT_TRUE(Store(*f.segment, Key(kWav, 0, 3), "three"));
    // The compressed-records directory is never held back.
    f.folder->AddTypeExtension(kQHCompressedDirectoryType, cXKString("dir"));
    ASSERT_TRUE(Store(*f.segment, Key(kQHCompressedDirectoryType, 0, 4), "dir"));
    EXPECT_EQ(Get("f/00000004.dir"), "dir");
    EXPECT_EQ(Keys(*f.segment), (std::vector<cJBResourceKey>{Key(kWav, 0, 1), Key(kWav, 0, 3),
                                                             Key(kQHCompressedDirectoryType, 0, 4)}));
    EXPECT_EQ(f.segment->GetRecordCount(nullptr), 3u);
    EXPECT_EQ(Get("f/00000001.wav"), "one");
    EXPECT_EQ(Get("f/00000002.wav"), "two");
    EXPECT_FALSE(std::filesystem::exists(P("f/00000003.wav")));

    ASSERT_TRUE(f.edit->CommitEdits());
    EXPECT_FALSE(f.edit->IsEditing());
    EXPECT_EQ(Sorted(FolderNames()), (std::vector<std::string>{"f"}));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(P("f")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"00000001.wav", "00000003.wav", "00000004.dir"}));
    EXPECT_EQ(Get("f/00000001.wav"), "ONE!");
    EXPECT_EQ(Read(*f.segment, Key(kWav, 0, 3)), "three");
    EXPECT_FALSE(f.segment->HasRecord(Key(kWav, 0, 2)));
}

TEST_F(GameFolderSegment, DiscardedEditsLeaveTheFolderAsItWas) {
    PutFolder();
    GameFolder f = Make(P("f"));
    EXPECT_FALSE(f.edit->DiscardEdits(false));
    ASSERT_TRUE(f.edit->BeginEdit());
    ASSERT_TRUE(f.edit->BeginEdit());  // already editing
    ASSERT_TRUE(Store(*f.segment, Key(kWav, 0, 1), "changed"));
    ASSERT_TRUE(f.segment->DeleteRecord(Key(kWav, 0, 2)));
    ASSERT_TRUE(f.edit->DiscardEdits(false));
    EXPECT_FALSE(std::filesystem::exists(P("f/.0")));
    EXPECT_EQ(Read(*f.segment, Key(kWav, 0, 1)), "one");
    EXPECT_EQ(Read(*f.segment, Key(kWav, 0, 2)), "two");
    EXPECT_TRUE(f.edit->CommitEdits());  // nothing to commit
}

TEST_F(GameFolderSegment, ClosingCommitsEditsThatNobodyEnded) {
    PutFolder();
    GameFolder f = Make(P("f"));
    ASSERT_TRUE(f.edit->BeginEdit());
    ASSERT_TRUE(Store(*f.segment, Key(kWav, 0, 9), "nine"));
    f.segment->Close();
    EXPECT_EQ(Get("f/00000009.wav"), "nine");
    EXPECT_FALSE(std::filesystem::exists(P("f/.0")));
}

TEST_F(GameFolderSegment, RanksMountClassAndMappers) {
    PutFolder();
    GameFolder f = Make(P("f"), 0x77);
    EXPECT_EQ(f.game->GetTypeRank(kWav), kQHNoTypeRank);
    EXPECT_FALSE(f.game->SetTypeRank(kWav, -1));
    EXPECT_TRUE(f.game->SetTypeRank(kWav, 3));
    EXPECT_TRUE(f.game->SetTypeRank(0xFFFFFFFF, 1));
    EXPECT_TRUE(f.game->SetTypeRank(kWav, 5));
    EXPECT_EQ(f.game->GetTypeRank(kWav), 5);
    EXPECT_EQ(f.game->GetTypeRank(0xFFFFFFFF), 1);
    EXPECT_TRUE(f.game->SetTypeRank(kWav, -1));
    EXPECT_EQ(f.game->GetTypeRank(kWav), kQHNoTypeRank);

    f.game->SetMountClass(2);
    EXPECT_EQ(f.game->GetMountClass(), 2u);
    EXPECT_EQ(f.game->GetDefaultGroup(), 0x77u);
    EXPECT_EQ(f.game->GetSegment(), f.segment.Get());
    // Folders map no keys, even with the local-group mappers.
    AddLocalGroupMappers(f.game.Get());
    cJBResourceKey out;
    EXPECT_FALSE(f.game->MapKeyA(Key(1, kQHPlaceholderGroup, 2), out));
    EXPECT_EQ(out, Key(1, kQHPlaceholderGroup, 2));
    EXPECT_FALSE(f.game->MapKeyB(Key(1, 0x77, 2), out));
    EXPECT_EQ(out, Key(1, 0x77, 2));
}

// A recording segment for the mapper order.
class cMapperSink final : public cJBCountedSlotsOf<cMapperSink, cIQHPersistDBSegment> {
public:
    std::vector<std::pair<char, cJBRefPtr<cIQHPersistDBKeyMapper>>> added;
    cIJBPersistDBSegment* GetSegment() override { return nullptr; }
    uint32_t GetDefaultGroup() override { return 0x6F000001; }
    void SetDefaultGroup(uint32_t) override {}
    uint32_t GetMountClass() override { return 0; }
    void SetMountClass(uint32_t) override {}
    void AddKeyMapperA(cIQHPersistDBKeyMapper* m) override { added.emplace_back('A', m); }
    void AddKeyMapperB(cIQHPersistDBKeyMapper* m) override { added.emplace_back('B', m); }
    bool MapKeyB(const cJBResourceKey&, cJBResourceKey&) override { return false; }
    bool MapKeyA(const cJBResourceKey&, cJBResourceKey&) override { return false; }
    bool SetTypeRank(uint32_t, int32_t) override { return false; }
    int32_t GetTypeRank(uint32_t) override { return -1; }
};

TEST(LocalGroupMappers, PlaceholdersBecomeThePackagesGroupAndBack) {
    cJBRefPtr<cMapperSink> sink(new cMapperSink);
    AddLocalGroupMappers(sink.Get());
    ASSERT_EQ(sink->added.size(), 3u);
    const struct {
        char list;
        uint32_t from, to;
    } expected[] = {{'A', 0xFFFFFFFF, 0x6F000001}, {'B', 0x6F000001, 0xFFFFFFFF}, {'A', 0xFFFFFFFE, 0x6F000001}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink->added[i].first, expected[i].list);
        cJBResourceKey out;
        EXPECT_TRUE(sink->added[i].second->MapKey(Key(9, expected[i].from, 3, 4), out));
        EXPECT_EQ(out, Key(9, expected[i].to, 3, 4));
        EXPECT_FALSE(sink->added[i].second->MapKey(Key(9, 0x1234, 3, 4), out));
        EXPECT_EQ(out, Key(9, 0x1234, 3, 4));
    }
}

// ---------------------------------------------------------------- in a framework

TEST_F(GameFolderSegment, MessagesGoToTheProductionLogAsText) {
    cFrameWorkHost host;
    GameFolder f = Make(P("no %s folder"), 0, false);
    EXPECT_FALSE(f.segment->IsOpen());
    const std::vector<std::string> lines = host.Logged("Production");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Directory doesn't exist: \"" + P("no %s folder")), std::string::npos) << lines[0];
}

TEST_F(GameFolderSegment, FolderConfigurationOfTheDefaultGroupIsReadAtEveryOpen) {
    cFrameWorkHost host;
    host.AddFolderConfiguration("0000a000", "d0c0b0a:xml, 1:snd:filenameasinstanceid");
    host.AddFolderConfiguration("0000b000", "2:wav");
    Put("f/00000001.xml", "<x/>");
    Put("f/Crash.snd", "boom");
    GameFolder f = Make(P("f"), 0xA000);
    EXPECT_TRUE(f.segment->HasRecord(Key(kXml, 0xA000, 1)));
    EXPECT_TRUE(f.segment->HasRecord(Key(1, 0xA000, HashCRC24("Crash", false) | 0xFF000000u)));
    // Reopened, the folder keeps its types, each once.
    f.segment->Close();
    ASSERT_TRUE(f.segment->Open(true, false));
    EXPECT_EQ(f.segment->GetRecordCount(nullptr), 2u);
    EXPECT_EQ(f.folder->GetTypeMap()->GetCount(), 3u);  // wav, xml, snd
}

TEST_F(GameFolderSegment, DiscardingTellsThePersistenceSystemAndDropsEditedResources) {
    cFrameWorkHost host;
    PutFolder();
    GameFolder f = Make(P("f"));
    ASSERT_TRUE(f.edit->BeginEdit());
    ASSERT_TRUE(Store(*f.segment, Key(kWav, 0, 1), "edited"));
    cJBRefPtr<cJBPersistResource> loaded(new cJBPersistResource);
    ASSERT_TRUE(host.manager->AddResourceWithKey(Key(kWav, 0, 1), loaded.Get()));
    ASSERT_TRUE(f.edit->DiscardEdits(false));
    EXPECT_FALSE(host.manager->IsResourceLoaded(Key(kWav, 0, 1)));
    EXPECT_EQ(host.manager->reindexed, std::vector<cIJBPersistDBSegment*>{f.segment.Get()});
    // A commit ends in a discard that tells nobody.
    ASSERT_TRUE(f.edit->BeginEdit());
    ASSERT_TRUE(f.edit->CommitEdits());
    EXPECT_EQ(host.manager->reindexed.size(), 1u);
}

}  // namespace persist_game_segment_tests
