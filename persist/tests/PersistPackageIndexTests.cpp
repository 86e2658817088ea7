// The package index in its three forms, copies between packages, and
// folders of packages.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegmentPackedFolder.h"
#include "persist/framework/source/JBDBPackedIndex.h"
#include "persist/tests/PackageTestSupport.h"
#include "persist/tests/PersistTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace k2gpackageindex {

using namespace k2gpackage;

std::vector<sJBPackedTransferEntry> Entries(uint32_t count) {
    std::vector<sJBPackedTransferEntry> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = i == 3 ? 70000 : 10 + i;
        out.push_back({{0x100 + i % 3, 0x7F000000 + i % 2, i * 5, 0}, {96 + i * 100000, size, size | kJBPackedCommittedBit}});
    }
    // Keys that differ only in the high word, in file order 5, 2 and a key
    // with high word 0 beside another with 9.
    out.push_back({{0x500, 1, 77, 5}, {50, 1, 1}});
    out.push_back({{0x500, 1, 77, 2}, {51, 1, 1}});
    out.push_back({{0x500, 1, 78, 0}, {52, 1, 1}});
    out.push_back({{0x500, 1, 78, 9}, {53, 1, 1}});
    return out;
}

std::unique_ptr<cJBDBPackedIndex> Writable(const std::vector<sJBPackedTransferEntry>& entries) {
    std::unique_ptr<cJBDBPackedIndex> map(JBNewPackedMapIndex());
    map->LoadTransferEntries(entries.data(), static_cast<uint32_t>(entries.size()), nullptr);
    return map;
}

// All three forms answer alike: exact keys, sizes past 16 bits, and the two
// fallbacks (the lowest high word for "any", the zero word for "zero").
TEST(PackageIndex, FormsGiveTheSameAnswers) {
    for (uint32_t count : {59u, 60u}) {  // 63 and 64 entries with the four above
        const auto entries = Entries(count);
        std::unique_ptr<cJBDBPackedIndex> read(JBBuildPackedReadIndex(entries));
        std::unique_ptr<cJBDBPackedIndex> map = Writable(entries);
        ASSERT_FALSE(read->IsWritable());
        for (cJBDBPackedIndex* index : {read.get(), map.get()}) {
            SCOPED_TRACE(std::to_string(count) + (index->IsWritable() ? " map" : " read"));
            EXPECT_EQ(index->GetCount(), count + 4);
            for (const sJBPackedTransferEntry& t : entries) {
                const sJBPackedIndexEntry* e = index->Find(t.key, false, false);
                ASSERT_TRUE(e);
                EXPECT_EQ(e->offset, t.entry.offset);
                EXPECT_EQ(e->storedSize, t.entry.storedSize);
                EXPECT_EQ(e->UncompressedSize(), t.entry.UncompressedSize());
            }
            struct Case {
                cJBResourceKey key;
                bool any, zero;
                int64_t offset;  // -1: not found
            } cases[] = {
                {{0x500, 1, 77, 0}, false, false, -1}, {{0x500, 1, 77, 0}, true, false, 51},
                {{0x500, 1, 77, 0}, false, true, -1},  {{0x500, 1, 78, 4}, false, true, 52},
                {{0x500, 1, 78, 4}, true, false, -1},  {{0x500, 1, 78, 0}, true, true, 52},
                {{0x500, 1, 79, 0}, true, true, -1},   {{0x501, 1, 77, 0}, true, true, -1},
            };
            for (const Case& c : cases) {
                const sJBPackedIndexEntry* e = index->Find(c.key, c.any, c.zero);
                EXPECT_EQ(e ? static_cast<int64_t>(e->offset) : -1, c.offset) << c.key.instance << "/" << c.key.instanceHigh;
            }
            EXPECT_TRUE(index->CheckRanges(50, 96 + 100000ull * count));
            EXPECT_FALSE(index->CheckRanges(96, 96 + 100000ull * count));
            EXPECT_FALSE(index->CheckNoOverlap(96 + 100000 * 3 + 65000, 10));
            EXPECT_TRUE(index->CheckNoOverlap(96 + 100000 * 3 + 70000, 10));
        }
        // Listing: by offset, never the directory.
        JBResourceKeyList a, b;
        EXPECT_EQ(read->ListKeys(&a, nullptr), count + 4);
        map->ListKeys(&b, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.front(), (cJBResourceKey{0x500, 1, 77, 5}));
    }
}

TEST(PackageIndex, DuplicateKeysStayInReadFormsAndOnceInTheMap) {
    auto entries = Entries(70);
    entries.push_back({{0x100, 0x7F000000, 0, 0}, {9000000, 7, 7 | kJBPackedCommittedBit}});
    entries.push_back({{kJBPackedDirectoryType, kJBPackedDirectoryType, 0x286B1F03, 0}, {40, 8, 8}});
    std::unique_ptr<cJBDBPackedIndex> read(JBBuildPackedReadIndex(entries));
    JBResourceKeyList keys;
    EXPECT_EQ(read->ListKeys(&keys, nullptr), 75u);  // twice the one key, not the directory
    EXPECT_EQ(read->Find({0x100, 0x7F000000, 0, 0}, false, false)->offset, 96u);
    std::vector<sJBPackedTransferEntry> exported;
    read->ExportTransferEntries(exported, nullptr);
    std::unique_ptr<cJBDBPackedIndex> map = Writable(exported);
    EXPECT_EQ(map->GetCount(), 75u);
    EXPECT_EQ(map->Find({0x100, 0x7F000000, 0, 0}, false, false)->offset, 96u);
    sJBPackedIndexEntry removed;
    cJBResourceKey which;
    ASSERT_TRUE(map->Remove({0x500, 1, 77, 0}, &removed, true, false, &which));
    EXPECT_EQ(which, (cJBResourceKey{0x500, 1, 77, 2}));
    EXPECT_EQ(map->Find({0x500, 1, 77, 0}, true, false)->offset, 50u);
}

// ---------------------------------------------------------------- copies

class PackageCopyTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PackageCopyTest() : TempFolder("pkgcopy") {}
};

TEST_F(PackageCopyTest, CopiesKeepCompressedBytesAndMovesEmptyTheSource) {
    Package source = MakePackage(P("s.package"), true, true);
    const cJBResourceKey packed{1, 1, 1, 0}, raw{1, 1, 2, 0}, other{2, 1, 3, 0};
    ASSERT_TRUE(Store(*source, packed, Bytes(5000, 'p')));
    ASSERT_TRUE(Store(*source, raw, Filled(80, 1)));
    ASSERT_TRUE(Store(*source, other, Filled(90, 2)));
    ASSERT_TRUE(source->Flush());
    Package target = MakePackage(P("t.package"), true, true);
    target->SetCompressAll(false);
    cJBDBKeyTypeFilter* filter = new cJBDBKeyTypeFilter(1);
    filter->AddRef();
    EXPECT_EQ(target->CopyRecordsFrom(source->GetSegment(), filter, true, true), 2u);
    filter->Release();
    Bytes a(64), b(64);
    uint32_t na = 64, nb = 64;
    ASSERT_GT(source->ReadRecordRaw(packed, a.data(), na), 0);
    ASSERT_GT(target->ReadRecordRaw(packed, b.data(), nb), 0);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb));
    ASSERT_TRUE(target->Flush());
    PackageView view = InspectPackage(FileBytes(P("t.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.compressed, (std::vector<cJBResourceKey>{packed}));
    EXPECT_EQ(view.content.at(packed), Bytes(5000, 'p'));

    // A move: the copies leave the source.
    EXPECT_EQ(source->CopyRecordsFrom(target->GetSegment(), nullptr, false, false), 3u);
    ASSERT_TRUE(source->Flush());
    EXPECT_EQ(source->GetRecordCount(nullptr), 0u);
    EXPECT_EQ(ReadRecordBytes(*target, other), Filled(90, 2));

    // With a package on a path; the source gives records up once the target
    // is on disk.
    cXKString path(P("u.package").c_str());
    EXPECT_EQ(target->CopyRecordsWithPackage(path, nullptr, false, false), 3);
    ASSERT_TRUE(target->Flush());
    EXPECT_EQ(target->GetRecordCount(nullptr), 0u);
    EXPECT_EQ(InspectPackage(FileBytes(P("u.package"))).content.size(), 3u);
    cXKString missing(P("none/x.package").c_str());
    EXPECT_EQ(target->CopyRecordsWithPackage(missing, nullptr, true, true), -1);
}

// ---------------------------------------------------------------- folders

class PackageFolderTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PackageFolderTest() : TempFolder("pkgfolder") {}

    void MakeDat(const std::string& rel, const Content& content) {
        std::filesystem::create_directories(std::filesystem::path(P(rel)).parent_path());
        Package p = MakePackage(P(rel), true, true);
        for (const auto& [key, bytes] : content)
            ASSERT_TRUE(Store(*p, key, bytes));
        ASSERT_TRUE(p->Close());
    }
    cJBRefPtr<cIJBPersistDBSegment> Folder(const std::string& rel) {
        cJBRefPtr<cIJBPersistDBSegment> folder(static_cast<cIJBPersistDBSegment*>(JBCreateDBSegmentPackedFolder()));
        folder->Init();
        cXKString path(P(rel).c_str());
        folder->SetPath(path);
        return folder;
    }
};

TEST_F(PackageFolderTest, LaterPackagesWinAndNothingIsWritten) {
    const cJBResourceKey shared{1, 1, 1, 0}, top{1, 1, 2, 0}, deep{1, 1, 3, 0};
    MakeDat("d/b.dat", {{shared, Bytes(3, 't')}, {top, Bytes(2, 'x')}});
    MakeDat("d/sub/a.dat", {{shared, Bytes(3, 's')}, {deep, Bytes(1, 'y')}});
    MakeDat("d/ignored.package", {{{9, 9, 9, 0}, Bytes(1, 'z')}});
    WriteFileBytes(P("d/broken.dat"), Bytes(50, 'q'));

    cJBRefPtr<cIJBPersistDBSegment> folder = Folder("d");
    EXPECT_FALSE(folder->Open(true, true));
    ASSERT_TRUE(folder->Open(true, false));
    EXPECT_EQ(ReadRecordBytes(*folder, shared), Bytes(3, 's'));
    EXPECT_EQ(ReadRecordBytes(*folder, top), Bytes(2, 'x'));
    EXPECT_FALSE(folder->HasRecord({9, 9, 9, 0}));
    EXPECT_EQ(folder->GetRecordCount(nullptr), 3u);
    JBResourceKeyList keys;
    EXPECT_EQ(folder->GetRecordKeys(keys, nullptr), 4u);
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(folder->OpenRecord(deep, &record, kJBRecordAccessRead));
    EXPECT_EQ(k2gpersist::ContentOf(*record), Bytes(1, 'y'));
    EXPECT_TRUE(record->Commit());
    record->Release();
    EXPECT_FALSE(folder->DeleteRecord(shared));
    EXPECT_FALSE(folder->WriteRecord(top, "x", 1));
    EXPECT_FALSE(folder->OpenRecordCreate({5, 5, 5, 0}, &record));
    EXPECT_TRUE(folder->HasRecord(shared));
    cXKString elsewhere(P("e").c_str());
    EXPECT_FALSE(folder->SetPath(elsewhere));

    cJBRefPtr<cIJBDBSegmentPackedFolder> packages;
    ASSERT_TRUE(folder->QueryInterface(kJBIID_cIJBDBSegmentPackedFolder, packages.ReceiveInto()));
    EXPECT_EQ(packages->GetSegmentCount(), 2u);
    cXKString merged(P("merged.package").c_str());
    EXPECT_EQ(packages->MergeInto(merged, nullptr), 4);
    const PackageView view = InspectPackage(FileBytes(P("merged.package")));
    EXPECT_EQ(view.content.size(), 3u);
    EXPECT_EQ(view.content.at(shared), Bytes(3, 's'));
    EXPECT_EQ(packages->RemoveKey(shared), 1u);
    EXPECT_FALSE(folder->HasRecord(shared));
    ASSERT_TRUE(folder->Close());
    EXPECT_FALSE(folder->HasRecord(top));

    std::filesystem::create_directories(P("empty/sub"));
    EXPECT_FALSE(Folder("empty")->Open(true, false));
}

}  // namespace k2gpackageindex
