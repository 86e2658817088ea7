#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBRawDataResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "framework/tests/FakePersistSystem.h"
#include "persist/tests/PackageTestSupport.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "platform/h/PlatFile.h"

namespace persist_system_record_tests {

using namespace k2gsystem;

constexpr uint32_t kSTR = 0x53545223;
constexpr uint32_t kCTSS = 0x43545353;
constexpr uint32_t kRaw = 0x7E570001;

cXKString Text(const std::string& s) { return cXKString(s.c_str()); }

// A segment in edit mode whose commit always fails.
class cFailingEdit final : public cFakeSegmentBase, public cIQHPersistDBSegmentEdit {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegmentEdit*>(this), iid, out,
                                 {kJBIID_cIQHPersistDBSegmentEdit}) ||
               JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
    }
    uint32_t AddRef() override { return cFakeSegmentBase::AddRef(); }
    uint32_t Release() override { return cFakeSegmentBase::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return this; }
    bool BeginEdit() override { return editing = true; }
    bool IsEditing() override { return editing; }
    bool IsClean() override { return false; }
    bool CommitEdits() override { return false; }
    bool DiscardEdits(bool) override {
        ++discarded;
        editing = false;
        return true;
    }
    void SetRemoveIfEmpty(bool) override {}
    bool editing = false;
    int discarded = 0;
};

class PersistSystemRecords : public ::testing::Test {
protected:
    void SetUp() override { host.Start(); }
    // Mounts a package made of the records; its group is that of its name.
    cIJBPersistDBSegment* Mount(const std::string& rel, const std::map<cJBResourceKey, std::string>& records,
                                bool compress = false) {
        WritePackage(host.P(rel), records, compress);
        EXPECT_TRUE(host.system->MountPackageFile(Text(host.P(rel))));
        return host.Mounted(rel.substr(rel.rfind('/') + 1));
    }
    uint32_t Group(const char* name) { return host.system->GetLocalGroupId(name); }
    cSystemHost host;
};

TEST_F(PersistSystemRecords, KeysOfATypeAreListedOnce) {
    const cJBResourceKey shared = Key(kRaw, 5, 1);
    Mount("data0/a.package", {{shared, "a"}, {Key(kRaw, 5, 2), "b"}, {Key(9, 5, 3), "c"}});
    Mount("data0/b.package", {{shared, "a again"}});
    JBResourceKeyList keys;
    EXPECT_EQ(host.system->GetRecordKeysOfType(keys, kRaw), 2u);
    JBResourceKeyList all;
    EXPECT_EQ(host.system->cJBPersistService::GetRecordKeysOfType(all, kRaw), 3u);
}

TEST_F(PersistSystemRecords, ScoresAndTheBestSegment) {
    const uint32_t strings = Group("names");
    cIJBPersistDBSegment* ranked =
        Mount("data0/names.string.package", {{Key(kSTR, strings, 301), "s"}, {Key(kSTR, strings, 300), "s"}});
    const uint32_t plain = Group("plain");
    cIJBPersistDBSegment* package = Mount("data0/plain.package", {{Key(kRaw, plain, 1), "p"}});
    struct Case {
        cIJBPersistDBSegment* segment;
        cJBResourceKey key;
        int32_t score;
    };
    const Case cases[] = {
        {ranked, Key(kSTR, strings, 301), 3},  // rank 2 wins only for its few tables
        {ranked, Key(kSTR, strings, 300), 0},
        {ranked, Key(kCTSS, strings, 1), 3},
        {ranked, Key(kRaw, strings, 1), 0},    // the default rank
        {package, Key(kRaw, plain, 1), 4},     // no ranks: holds the record
        {package, Key(kRaw, plain, 2), 1},     // no ranks: lacks it
        {package, Key(kRaw, strings, 1), 0},   // not of its group
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.system->GetSegmentScore(c.segment, c.key), c.score) << c.key.type << " " << c.key.instance;
    void* best = nullptr;
    ASSERT_TRUE(host.system->FindBestSegmentInGroup(Key(kSTR, strings, 301), kJBIID_cIJBPersistDBSegment, &best));
    EXPECT_EQ(best, ranked);
    ranked->Release();
}

TEST_F(PersistSystemRecords, BestSegmentFallsBackToTheFirstPackage) {
    std::filesystem::create_directories(host.P("user/loose.files"));
    ASSERT_TRUE(host.system->MountFolder(kQHMountClassUserData, Text(host.P("user/")), false, nullptr, nullptr,
                                         nullptr));
    ASSERT_EQ(host.system->GetSegmentCount(), 1u);
    void* best = nullptr;
    const cJBResourceKey nobodys = Key(kRaw, 0x12345, 1);
    EXPECT_FALSE(host.system->GetBestSegment(nobodys, kJBIID_cIJBPersistDBSegment, &best));
    cIJBPersistDBSegment* package = Mount("user/late.package", {{Key(kRaw, 1, 1), "x"}});
    ASSERT_TRUE(host.system->GetBestSegment(nobodys, kJBIID_cIJBPersistDBSegment, &best));
    EXPECT_EQ(best, package);
    package->Release();
}

TEST_F(PersistSystemRecords, TypedResourcesOfAFile) {
    const uint32_t group = 0x6F0000AA;
    ASSERT_TRUE(host.system->RegisterFactory(kJBCLSID_cJBRawDataResourceFactory, kRaw, nullptr));
    Mount("user/file.package", {{Key(kRaw, group, 4), "raw"}, {Key(FourCC("OBJD"), group, 5), "junk"}});
    cJBRefPtr<cFakeResourceFile> file(new cFakeResourceFile(group));
    void* out = nullptr;
    EXPECT_EQ(host.system->FetchTypedResource(kRaw, file.Get(), 0x10004, kJBIID_cIJBPersistResource, &out), 0);
    static_cast<cIJBPersistResource*>(out)->Release();
    EXPECT_EQ(host.system->FetchTypedResource(FourCC("OBJD"), file.Get(), 5, kJBIID_cIJBPersistResource, &out), -1);
    EXPECT_EQ(host.system->FetchTypedResource(kRaw, file.Get(), 6, kJBIID_cIJBPersistResource, &out), -98);

    // A typed resource writes itself through a memory record into the file,
    // and reads itself back.
    cJBRefPtr<cRecordingListener> listener(new cRecordingListener);
    host.system->AddListener(listener.Get());
    cJBRefPtr<cTypedValue> value(new cTypedValue(kRaw, 0xC0FFEE));
    EXPECT_EQ(host.system->SaveTypedResource(value.Get(), file.Get(), 0x10007), 0);
    EXPECT_EQ(file->calls, (std::vector<std::string>{"write " + std::to_string(kRaw) + " 7 ''", "save"}));
    cJBRefPtr<cTypedValue> back(new cTypedValue(kRaw));
    EXPECT_EQ(host.system->LoadTypedResource(back.Get(), file.Get(), 7, nullptr), 0);
    EXPECT_EQ(back->value, 0xC0FFEEu);
    const std::string t = std::to_string(kRaw);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"0:0", "14:" + t, "15:" + t, "2:" + t, "3:" + t}));

    // Failures: a save that does not write, missing records, a record too
    // short to read from, the wrong interface, no file.
    value->failWrite = true;
    EXPECT_EQ(host.system->SaveTypedResource(value.Get(), file.Get(), 8), -1);
    EXPECT_EQ(listener->events.back(), "16:" + t);
    EXPECT_EQ(host.system->LoadTypedResource(back.Get(), file.Get(), 9, nullptr), -98);
    file->records[{kRaw, 10}] = {1, 2};
    EXPECT_EQ(host.system->LoadTypedResource(back.Get(), file.Get(), 10, nullptr), -91);
    int32_t error = 0;
    EXPECT_FALSE(host.system->OpenTypedRecord(file.Get(), kRaw, 7, 0x7E57FFFF, &out, &error));
    EXPECT_EQ(error, -92);
    EXPECT_FALSE(host.system->OpenTypedRecord(nullptr, kRaw, 7, kQHIID_cIQHMemoryRecord, &out, &error));
    EXPECT_EQ(error, -97);
    EXPECT_TRUE(host.system->OpenTypedRecord(file.Get(), kRaw, 7, kQHIID_cIQHMemoryRecord, &out, &error));
    EXPECT_EQ(error, 0);
    static_cast<cIQHMemoryRecord*>(out)->Release();
    host.system->RemoveListener(listener.Get());
}

TEST_F(PersistSystemRecords, RecordsJoinAFileOnlyWhenBothStepsWork) {
    cJBRefPtr<cFakeResourceFile> file(new cFakeResourceFile(0x6F000003));
    cJBRefPtr<cIQHMemoryRecord> record;
    ASSERT_TRUE(host.system->CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()));
    void* none = nullptr;
    EXPECT_FALSE(host.system->CreateMemoryRecord(0x7E57FFFF, &none));
    struct Case {
        int32_t writeCode;
        int32_t saveCode;
        bool added;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 0, true, {"write 1 2 'name'", "save"}},
        {0, -96, false, {"write 1 2 'name'", "save", "delete"}},
        {-94, 0, false, {"write 1 2 'name'"}},
    };
    for (const Case& c : cases) {
        file->calls.clear();
        file->writeCode = c.writeCode;
        file->saveCode = c.saveCode;
        EXPECT_EQ(host.system->AddRecordToResourceFile(file.Get(), record.Get(), 1, 0x10002, "name"), c.added);
        EXPECT_EQ(file->calls, c.calls);
    }
    EXPECT_FALSE(host.system->AddRecordToResourceFile(nullptr, record.Get(), 1, 2, nullptr));
}

TEST_F(PersistSystemRecords, StringKeysGoToTheStringFactories) {
    for (bool withFactories : {true, false}) {
        SCOPED_TRACE(withFactories);
        host.Stop();
        Doubles() = sDoubles{false, withFactories, false, 0};
        host.Start();
        Calls().clear();
        void* out = nullptr;
        EXPECT_EQ(host.system->GetResource(Key(kQHTableStringType, 1, 0x50003), 1, &out, 4, 0), withFactories);
        EXPECT_EQ(host.system->GetResourceFromSegment(Key(kQHTableCommentType, 1, 2), 1, &out, 0, 0, nullptr),
                  withFactories);
        EXPECT_EQ(host.system->LoadResourceUncached(Key(kQHTableStringType, 1, 7), 1, &out, 0, 0), withFactories);
        if (withFactories) {
            EXPECT_EQ(Calls(), (std::vector<std::string>{"strings CreateString 327683 4", "comments CreateString 2 0",
                                                         "strings DoCreateString 7"}));
        }
    }
    Doubles() = sDoubles{};
}

TEST_F(PersistSystemRecords, StringTablesLoadThroughAViewOnce) {
    host.Stop();
    Doubles() = sDoubles{false, false, true, 0};
    host.Start();
    Calls().clear();
    const cJBResourceKey key = Key(kQHCLSID_cQHStringTableView, 0x7FA7DC7C, 12);
    void* view = nullptr;
    ASSERT_TRUE(host.system->GetStringTable(key, kJBIID_cIQHStringTableView, &view));
    static_cast<cIQHStringTableView*>(view)->Release();
    ASSERT_TRUE(host.system->GetStringTable(key, kJBIID_cIQHStringTableView, &view));
    static_cast<cIQHStringTableView*>(view)->Release();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"view Load 12"}));
    Doubles().viewLoadCode = -98;
    EXPECT_FALSE(host.system->GetStringTable(Key(kQHCLSID_cQHStringTableView, 1, 13), kJBIID_cIQHStringTableView,
                                             &view));
    Doubles() = sDoubles{};
}

TEST_F(PersistSystemRecords, SavesGoToAWritableSegmentOfTheGroupAndReportTheirResult) {
    ASSERT_TRUE(host.system->RegisterFactory(kJBCLSID_cJBRawDataResourceFactory, kRaw, nullptr));
    const uint32_t group = Group("saves");
    cIJBPersistDBSegment* segment = Mount("user/saves.package", {{Key(kRaw, group, 1), "old"}});
    cJBRefPtr<cIJBPersistResource> resource;
    ASSERT_TRUE(host.system->GetResource(Key(kRaw, group, 1), kJBIID_cIJBPersistResource, resource.ReceiveInto(),
                                         0, 0));
    cJBRefPtr<cRecordingListener> listener(new cRecordingListener);
    host.system->AddListener(listener.Get());
    EXPECT_TRUE(host.system->SaveResourceToSegment(resource.Get(), nullptr));
    EXPECT_FALSE(host.system->IsResourceLoaded(Key(kRaw, group, 1)));
    const std::string t = std::to_string(kRaw);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"0:0", "11:" + t, "12:" + t}));

    // A save without a factory for the type is reported as lost.
    resource->SetType(kRaw + 1);
    EXPECT_FALSE(host.system->SaveResourceToSegment(resource.Get(), segment));
    EXPECT_EQ(listener->events.back(), "13:" + std::to_string(kRaw + 1));
    // No segment of the group: nothing happens.
    resource->SetGroup(0x12345);
    EXPECT_FALSE(host.system->SaveResourceToSegment(resource.Get(), nullptr));
    host.system->RemoveListener(listener.Get());

    // A read-only package takes nothing until it is made writable.
    segment->Close();
    FileAttributeOp(Text(host.P("user/saves.package")), kJBPathWritable, false);
    EXPECT_FALSE(host.system->IsSegmentWritable(segment));
    resource->SetKey(Key(kRaw, group, 1));
    EXPECT_FALSE(host.system->SaveResourceToSegment(resource.Get(), segment));
    host.system->MakeSegmentWritable(segment);
    EXPECT_TRUE(host.system->IsSegmentWritable(segment));
    EXPECT_TRUE(host.system->SaveResourceToSegment(resource.Get(), segment));

    // Deleting removes the record from the segment that holds it.
    EXPECT_TRUE(host.system->HasRecord(Key(kRaw, group, 1)));
    EXPECT_TRUE(host.system->DeleteResource(Key(kRaw, group, 1)));
    EXPECT_FALSE(segment->HasRecord(Key(kRaw, group, 1)));
}

TEST_F(PersistSystemRecords, WrittenRecordsOfNewGroupsReindexTheSegment) {
    const uint32_t group = Group("notes");
    cIJBPersistDBSegment* segment = Mount("user/notes.package", {{Key(kRaw, group, 1), "a"}});
    EXPECT_TRUE(host.system->NoteRecordWritten(segment, Key(kRaw, group, 2), true));
    ASSERT_TRUE(segment->WriteRecord(Key(kRaw, 0x7E570042, 1), "b", 1));
    EXPECT_FALSE(host.system->HasRecord(Key(kRaw, 0x7E570042, 1)));
    EXPECT_TRUE(host.system->NoteRecordWritten(segment, Key(kRaw, 0x7E570042, 1), true));
    EXPECT_TRUE(host.system->HasRecord(Key(kRaw, 0x7E570042, 1)));
    EXPECT_TRUE(host.system->SegmentHasGroup(segment, 0x7E570042));
}

TEST_F(PersistSystemRecords, CopiesKeepCompressedBytesAndMapKeys) {
    const std::string text(3000, 'k');
    cIJBPersistDBSegment* source = Mount("user/source.package", {{Key(kRaw, 1, 1), text}, {Key(kRaw, 2, 2), "b"}},
                                         true);
    cIJBPersistDBSegment* target = Mount("user/target.package", {});
    auto from = JBQueryRef<cIJBPersistDBSegmentPackedFile>(source, kJBIID_cIJBPersistDBSegmentPackedFile);
    auto to = JBQueryRef<cIJBPersistDBSegmentPackedFile>(target, kJBIID_cIJBPersistDBSegmentPackedFile);
    ASSERT_TRUE(from->IsRecordCompressed(Key(kRaw, 1, 1)));
    ASSERT_TRUE(host.system->CopyRecord(Key(kRaw, 1, 1), source, Key(kRaw, 1, 9), target));
    EXPECT_TRUE(to->IsRecordCompressed(Key(kRaw, 1, 9)));
    auto raw = [](cIJBPersistDBSegmentPackedFile* p, const cJBResourceKey& key) {
        std::string bytes(static_cast<std::size_t>(p->GetRecordStoredSize(key)), '\0');
        uint32_t n = static_cast<uint32_t>(bytes.size());
        p->ReadRecordRaw(key, bytes.data(), n);
        return bytes;
    };
    EXPECT_EQ(raw(to.Get(), Key(kRaw, 1, 9)), raw(from.Get(), Key(kRaw, 1, 1)));
    EXPECT_EQ(ReadText(*target, Key(kRaw, 1, 9)), text);
    EXPECT_FALSE(host.system->CopyRecord(Key(kRaw, 1, 404), source, Key(kRaw, 1, 10), target));

    // Into a folder of loose files, through records (the folder names files
    // of the type by an extension).
    std::filesystem::create_directories(host.P("user/loose.files"));
    std::ofstream(host.P("user/loose.files/seed.7e570001")) << "seed";
    ASSERT_TRUE(host.system->MountFolder(kQHMountClassUserData, Text(host.P("user/")), false, nullptr, nullptr,
                                         nullptr));
    cIJBPersistDBSegment* folder = host.Mounted("loose.files/");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(host.system->CopyRecord(Key(kRaw, 1, 1), source, Key(kRaw, 1, 1), folder));
    EXPECT_EQ(ReadText(*folder, Key(kRaw, 1, 1)), text);

    // Whole segments, with a mapper of groups.
    cJBRefPtr<cIQHPersistDBKeyMapper> mapper(QHNewGroupKeyMapper(2, 77));
    EXPECT_TRUE(host.system->CopySegmentRecords(target, source, mapper.Get(), nullptr));
    EXPECT_EQ(ReadText(*target, Key(kRaw, 77, 2)), "b");
    EXPECT_EQ(ReadText(*target, Key(kRaw, 1, 1)), text);
    cIJBPersistDBSegment* empty = Mount("user/empty.package", {});
    EXPECT_FALSE(host.system->CopySegmentRecords(target, empty, nullptr, nullptr));
}

TEST_F(PersistSystemRecords, EditsCommitDiscardAndRestoreUnderLowDiskSpace) {
    const uint32_t group = Group("edited");
    cIJBPersistDBSegment* segment = Mount("user/edited.package", {{Key(kRaw, group, 1), "committed"}});
    JBSegmentList list{cJBRefPtr<cIJBPersistDBSegment>(segment)};
    // Discarded edits leave the committed state.
    ASSERT_TRUE(host.system->BeginEditOfSegments(list));
    ASSERT_TRUE(segment->WriteRecord(Key(kRaw, group, 2), "draft", 5));
    ASSERT_TRUE(host.system->DiscardEditOfSegments(list));
    EXPECT_FALSE(segment->HasRecord(Key(kRaw, group, 2)));
    // Committed edits stay.
    ASSERT_TRUE(host.system->BeginEditOfSegments(list));
    ASSERT_TRUE(segment->WriteRecord(Key(kRaw, group, 3), "kept", 4));
    ASSERT_TRUE(host.system->CommitEditOfSegments(list, true));
    EXPECT_EQ(ReadText(*segment, Key(kRaw, group, 3)), "kept");

    // When a later segment of the list fails its commit on a nearly full
    // disk, the package that committed goes back to its bytes before the
    // commit and reads them again; with room on the disk it keeps its commit.
    const k2gpackage::Bytes before = k2gpackage::FileBytes(host.P("user/edited.package"));
    for (bool lowDisk : {true, false}) {
        SCOPED_TRACE(lowDisk);
        cJBRefPtr<cFailingEdit> failing(new cFailingEdit);
        JBSegmentList both{cJBRefPtr<cIJBPersistDBSegment>(segment),
                           cJBRefPtr<cIJBPersistDBSegment>(static_cast<cIJBPersistDBSegment*>(failing.Get()))};
        ASSERT_TRUE(host.system->BeginEditOfSegments(both));
        const std::string big(4000, 'z');
        ASSERT_TRUE(segment->WriteRecord(Key(kRaw, group, 4), big.data(), static_cast<uint32_t>(big.size())));
        plat::SetDiskFreeSpaceOverride(lowDisk ? 50u << 20 : 500u << 20);
        EXPECT_FALSE(host.system->CommitEditOfSegments(both, true));
        plat::ClearDiskFreeSpaceOverride();
        EXPECT_EQ(failing->discarded, 1);
        EXPECT_EQ(k2gpackage::FileBytes(host.P("user/edited.package")) == before, lowDisk);
        EXPECT_EQ(segment->HasRecord(Key(kRaw, group, 4)), !lowDisk);
        EXPECT_EQ(ReadText(*segment, Key(kRaw, group, 3)), "kept");
    }
}

}  // namespace persist_system_record_tests
