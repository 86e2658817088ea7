// The game's package segment: key mappers and the marker record, the edit
// mode, the record notice, and key lists stored through a package's mappers.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistFolderTestSupport.h"

namespace persist_game_package_tests {

using namespace k2gpersist;

constexpr uint32_t kOwnGroup = 0x6F000005;

struct GamePackage {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cJBRefPtr<cIJBPersistDBSegmentPackedFile> packed;
    cJBRefPtr<cIQHPersistDBSegmentEdit> edit;
    cJBRefPtr<cIQHPersistDBSegment> game;
    cJBRefPtr<cIQHPersistDBSegmentPackedFile> gamePacked;
};

class GamePackageSegment : public ::testing::Test, public k2gtest::TempFolder {
protected:
    GamePackageSegment() : k2gtest::TempFolder("gamepackage") {}

    // A package segment on rel, opened (for writing when asked).
    GamePackage Make(const std::string& rel, bool write = true) {
        GamePackage p;
        EXPECT_TRUE(QHCreatePersistDBSegmentPackedFile(kJBIID_cIJBPersistDBSegment, p.segment.ReceiveInto()));
        p.segment->QueryInterface(kJBIID_cIJBPersistDBSegmentPackedFile, p.packed.ReceiveInto());
        p.segment->QueryInterface(kJBIID_cIQHPersistDBSegmentEdit, p.edit.ReceiveInto());
        p.segment->QueryInterface(kJBIID_cIQHPersistDBSegment, p.game.ReceiveInto());
        p.segment->QueryInterface(kJBIID_cIQHPersistDBSegmentPackedFile, p.gamePacked.ReceiveInto());
        p.segment->Init();
        p.game->SetDefaultGroup(kOwnGroup);
        p.segment->SetPath(cXKString(P(rel)));
        EXPECT_TRUE(p.segment->Open(true, write));
        return p;
    }
    static bool Store(cIJBPersistDBSegment& segment, const cJBResourceKey& key, const std::string& bytes) {
        cIJBPersistDBRecord* record = nullptr;
        if (!segment.OpenRecord(key, &record, kJBRecordAccessWrite) || !record)
            return false;
        bool ok = record->SetLength(0) && record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ok = record->Commit() && ok;
        record->Release();
        return ok;
    }
    static std::string Read(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
        uint32_t size = 64;
        char buffer[64];
        return segment.ReadRecord(key, buffer, size) < 0 ? "<none>" : std::string(buffer, size);
    }
    // A package holding the records, written to disk.
    void Write(const std::string& rel, const std::vector<std::pair<cJBResourceKey, std::string>>& records) {
        GamePackage p = Make(rel);
        for (const auto& [key, bytes] : records)
            ASSERT_TRUE(Store(*p.segment, key, bytes));
        ASSERT_TRUE(p.segment->Close());
    }
};

TEST_F(GamePackageSegment, TheCallbackAnswersEveryInterfaceOfTheClass) {
    for (uint32_t iid : {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment, kJBIID_cIJBPersistDBSegmentPackedFile,
                         kJBIID_cIQHPersistDBSegmentEdit, kJBIID_cIQHPersistDBSegment,
                         kJBIID_cIQHPersistDBSegmentPackedFile}) {
        cIJBUnknown* object = nullptr;
        ASSERT_TRUE(QHCreatePersistDBSegmentPackedFile(iid, reinterpret_cast<void**>(&object))) << std::hex << iid;
        object->Release();
    }
    void* none = nullptr;
    EXPECT_FALSE(QHCreatePersistDBSegmentPackedFile(kJBIID_cIJBPersistDBSegmentDirectoryFiles, &none));
}

TEST_F(GamePackageSegment, LocalGroupMappersTurnPlaceholdersIntoThePackagesGroup) {
    Write("a.package", {{Key(1, kOwnGroup, 1), "x"}});
    GamePackage p = Make("a.package", false);
    cJBResourceKey out;
    EXPECT_FALSE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));  // no mappers
    EXPECT_EQ(out, Key(1, kQHPlaceholderGroup, 7));
    AddLocalGroupMappers(p.game.Get());
    const struct {
        bool a;
        cJBResourceKey in;
        bool mapped;
        uint32_t group;
    } cases[] = {
        {true, Key(1, kQHPlaceholderGroup, 7), true, kOwnGroup},
        {true, Key(1, kQHPlaceholderGroupB, 7), true, kOwnGroup},
        {true, Key(1, 0x1234, 7), false, 0x1234},
        {false, Key(1, kOwnGroup, 7), true, kQHPlaceholderGroup},
        {false, Key(1, kQHPlaceholderGroupB, 7), false, kQHPlaceholderGroupB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.group);
        cJBResourceKey mapped;
        EXPECT_EQ(c.a ? p.game->MapKeyA(c.in, mapped) : p.game->MapKeyB(c.in, mapped), c.mapped);
        EXPECT_EQ(mapped.group, c.group);
        EXPECT_EQ(c.a ? p.gamePacked->MapKeyA(c.in, mapped) : p.gamePacked->MapKeyB(c.in, mapped), c.mapped);
    }
    // The mapper added last is asked first.
    cJBRefPtr<cIQHPersistDBKeyMapper> late(QHNewGroupKeyMapper(kQHPlaceholderGroup, 0x99));
    p.game->AddKeyMapperA(late.Get());
    EXPECT_TRUE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));
    EXPECT_EQ(out.group, 0x99u);
    // Forgetting the package drops its mappers.
    p.packed->CloseAndForget();
    EXPECT_FALSE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));
}

TEST_F(GamePackageSegment, TheMarkerRecordLeavesKeysUnmapped) {
    Write("marked.package", {{kQHMarkerRecordKey, ""}, {Key(1, 2, 3), "x"}});
    GamePackage p = Make("marked.package", false);
    AddLocalGroupMappers(p.game.Get());
    cJBResourceKey out;
    EXPECT_TRUE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));
    EXPECT_EQ(out, Key(1, kQHPlaceholderGroup, 7));
    EXPECT_TRUE(p.game->MapKeyB(Key(1, kOwnGroup, 7), out));
    EXPECT_EQ(out, Key(1, kOwnGroup, 7));

    // A failed open keeps what the last good one found.
    p.segment->Close();
    p.segment->SetPath(cXKString(P("missing/none.package")));
    EXPECT_FALSE(p.segment->Open(true, false));
    EXPECT_TRUE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));
    EXPECT_EQ(out.group, kQHPlaceholderGroup);

    // Without the marker, the next open maps again.
    p.segment->SetPath(cXKString(P("marked.package")));
    ASSERT_TRUE(p.segment->Open(true, true));
    ASSERT_TRUE(p.segment->DeleteRecord(kQHMarkerRecordKey));
    p.segment->Close();
    ASSERT_TRUE(p.segment->Open(true, false));
    EXPECT_TRUE(p.game->MapKeyA(Key(1, kQHPlaceholderGroup, 7), out));
    EXPECT_EQ(out.group, kOwnGroup);
}

TEST_F(GamePackageSegment, EditsStayInMemoryUntilCommitted) {
    Write("e.package", {{Key(1, 2, 1), "old"}});
    const std::string before = Get("e.package");
    GamePackage p = Make("e.package");
    EXPECT_TRUE(p.edit->DiscardEdits(true));  // nothing is held after a commit
    EXPECT_FALSE(p.edit->DiscardEdits(false));
    ASSERT_TRUE(p.edit->BeginEdit());
    EXPECT_TRUE(p.edit->IsEditing());
    EXPECT_TRUE(p.edit->IsClean());
    ASSERT_TRUE(Store(*p.segment, Key(1, 2, 1), "new"));
    ASSERT_TRUE(Store(*p.segment, Key(1, 2, 2), "two"));
    EXPECT_TRUE(p.segment->Flush());
    EXPECT_FALSE(p.edit->IsClean());
    EXPECT_EQ(Read(*p.segment, Key(1, 2, 1)), "new");
    EXPECT_EQ(Get("e.package").substr(0, 96), before.substr(0, 96));  // the header is untouched
    {
        GamePackage reader = Make("e.package", false);
        EXPECT_EQ(Read(*reader.segment, Key(1, 2, 1)), "old");
        EXPECT_EQ(Read(*reader.segment, Key(1, 2, 2)), "<none>");
    }

    ASSERT_TRUE(p.edit->CommitEdits());
    EXPECT_FALSE(p.edit->IsEditing());
    {
        GamePackage reader = Make("e.package", false);
        EXPECT_EQ(Read(*reader.segment, Key(1, 2, 1)), "new");
        EXPECT_EQ(Read(*reader.segment, Key(1, 2, 2)), "two");
    }

    ASSERT_TRUE(p.edit->BeginEdit());
    ASSERT_TRUE(Store(*p.segment, Key(1, 2, 1), "discarded"));
    ASSERT_TRUE(p.segment->DeleteRecord(Key(1, 2, 2)));
    ASSERT_TRUE(p.edit->DiscardEdits(false));
    EXPECT_EQ(Read(*p.segment, Key(1, 2, 1)), "new");
    EXPECT_EQ(Read(*p.segment, Key(1, 2, 2)), "two");
}

TEST_F(GamePackageSegment, CompactionAskedForWhileEditingRunsAtCommit) {
    Write("c.package", {{Key(1, 2, 1), std::string(4000, 'a')}, {Key(1, 2, 2), "b"}});
    GamePackage p = Make("c.package");
    ASSERT_TRUE(p.edit->BeginEdit());
    ASSERT_TRUE(p.segment->DeleteRecord(Key(1, 2, 1)));
    const std::string during = Get("c.package");
    EXPECT_TRUE(p.packed->Compact());
    EXPECT_EQ(Get("c.package"), during);
    ASSERT_TRUE(p.edit->CommitEdits());
    uint32_t holes = 0, total = 0;
    ASSERT_TRUE(p.packed->GetHoleStatistics(holes, total));
    EXPECT_EQ(total, 0u);
    EXPECT_LT(std::filesystem::file_size(P("c.package")), 4000u);
    EXPECT_EQ(Read(*p.segment, Key(1, 2, 2)), "b");
}

TEST_F(GamePackageSegment, ClosingDuringAnEditKeepsTheEdits) {
    Write("k.package", {{Key(1, 2, 1), "old"}});
    GamePackage p = Make("k.package");
    ASSERT_TRUE(p.edit->BeginEdit());
    ASSERT_TRUE(Store(*p.segment, Key(1, 2, 1), "kept"));
    p.segment->Close();
    EXPECT_FALSE(p.edit->IsEditing());
    GamePackage reader = Make("k.package", false);
    EXPECT_EQ(Read(*reader.segment, Key(1, 2, 1)), "kept");
}

TEST_F(GamePackageSegment, RanksAndGroupAssignment) {
    GamePackage p = Make("r.package");
    EXPECT_FALSE(p.game->SetTypeRank(5, -1));
    EXPECT_TRUE(p.game->SetTypeRank(5, 2));
    EXPECT_EQ(p.game->GetTypeRank(5), 2);
    EXPECT_EQ(p.game->GetTypeRank(6), -1);
    p.gamePacked->SetGroupAssignment(-1);
    EXPECT_EQ(p.gamePacked->GetGroupAssignment(), -1);
    p.game->SetMountClass(1);
    EXPECT_EQ(p.game->GetMountClass(), 1u);
    EXPECT_EQ(p.game->GetSegment(), p.segment.Get());
}

// ---------------------------------------------------------------- with the persistence system

TEST_F(GamePackageSegment, AnEmptyPackageDiscardedAfterItsEditIsRemovedAndDeleted) {
    cFrameWorkHost host;
    GamePackage p = Make("new.package");
    ASSERT_TRUE(host.manager->AddSegment(p.segment.Get()));
    p.edit->SetRemoveIfEmpty(true);
    ASSERT_TRUE(p.edit->BeginEdit());
    ASSERT_TRUE(Store(*p.segment, Key(1, 2, 3), "dropped"));
    ASSERT_TRUE(p.edit->DiscardEdits(false));
    EXPECT_FALSE(p.segment->IsOpen());
    EXPECT_EQ(host.manager->GetSegmentCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(P("new.package")));
}

TEST_F(GamePackageSegment, ClosingAWrittenRecordTellsThePersistenceSystem) {
    cFrameWorkHost host;
    Write("n.package", {{Key(1, 2, 1), "x"}});
    GamePackage p = Make("n.package");
    host.manager->written.clear();
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(p.segment->OpenRecord(Key(1, 2, 1), &record, kJBRecordAccessRead));
    EXPECT_TRUE(p.segment->CloseRecord(record));
    record->Release();
    EXPECT_TRUE(host.manager->written.empty());
    ASSERT_TRUE(Store(*p.segment, Key(1, 7, 9), "y"));
    ASSERT_EQ(host.manager->written.size(), 1u);
    EXPECT_EQ(host.manager->written[0].segment, p.segment.Get());
    EXPECT_EQ(host.manager->written[0].key, Key(1, 7, 9));
    EXPECT_TRUE(host.manager->written[0].known);
}

// A key list stored in a package names the package's own group by the
// placeholder, and reads it back as the group of the package it is in.
TEST_F(GamePackageSegment, KeyListsGoThroughThePackagesMappers) {
    GamePackage p = Make("l.package");
    AddLocalGroupMappers(p.game.Get());
    cJBRefPtr<cIJBUnknown> object(QHCreateResourceKeyList());
    cJBRefPtr<cIQHResourceKeyList> list;
    cJBRefPtr<cIJBStreamable> typed;
    object->QueryInterface(kJBIID_cIQHResourceKeyList, list.ReceiveInto());
    object->QueryInterface(kJBIID_cIJBStreamable, typed.ReceiveInto());
    list->GetKeys() = {Key(1, kOwnGroup, 2), Key(3, 0x1234, 4)};

    const cJBResourceKey key = Key(kQHResourceKeyListType, kOwnGroup, 1);
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(p.segment->OpenRecordCreate(key, &record));
    cJBRefPtr<cXKOStream> out;
    ASSERT_TRUE(record->QueryInterface(kJBIID_cXKOStream, out.ReceiveInto()));
    ASSERT_TRUE(typed->Write(*out));
    out.Reset();
    ASSERT_TRUE(record->Commit());
    record->Release();

    std::vector<uint32_t> words(11);
    uint32_t size = 44;
    ASSERT_EQ(p.segment->ReadRecord(key, words.data(), size), 44);
    EXPECT_EQ(words, (std::vector<uint32_t>{0xDEADBEEF, 2, 2, 1, kQHPlaceholderGroup, 2, 0, 3, 0x1234, 4, 0}));

    list->Clear();
    ASSERT_TRUE(p.segment->OpenRecord(key, &record, kJBRecordAccessRead));
    cJBRefPtr<cXKIStream> in;
    ASSERT_TRUE(record->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto()));
    ASSERT_TRUE(typed->Read(*in));
    in.Reset();
    record->Commit();
    record->Release();
    EXPECT_EQ(list->GetKeys(), (JBResourceKeyList{Key(1, kOwnGroup, 2), Key(3, 0x1234, 4)}));
}

}  // namespace persist_game_package_tests
