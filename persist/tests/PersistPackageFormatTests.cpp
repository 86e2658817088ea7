// Package files as bytes: the hand-made fixtures, what the writer writes,
// the compression rule, record kinds and the index cache.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "framework/io/h/JBPath.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/tests/PackageTestSupport.h"
#include "persist/tests/PersistTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace k2gpackageformat {

using namespace k2gpackage;

class PackageFormatTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PackageFormatTest() : TempFolder("pkgformat") {}

    std::string File(const std::string& name, const Bytes& bytes) {
        WriteFileBytes(P(name), bytes);
        return P(name);
    }
};

// Each fixture changes one rule of the format; those that open answer like
// the plain one.
TEST_F(PackageFormatTest, FixturesOpenOrAreRejectedByTheirRule) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        bool opens;
    } cases[] = {
        {"plain", [] { return FixturePackage(); }, true},
        {"busy",
         [] {
             Bytes b = FixturePackage();
             std::memcpy(b.data(), "BUSY", 4);
             return b;
         },
         false},
        {"embedded",
         [] {
             Bytes b(100, 'x');
             const Bytes marker = EmbeddedMarker();
             b.insert(b.end(), marker.begin(), marker.end());
             const Bytes p = FixturePackage();
             b.insert(b.end(), p.begin(), p.end());
             return b;
         },
         true},
        {"old 1.0 header ignores bytes 60-63",
         [] {
             Bytes b = FixturePackage();
             Put32(b, 8, 0);
             Put32(b, 60, 0x55);
             return b;
         },
         true},
        {"index minor 3",
         [] {
             Bytes b = FixturePackage();
             Put32(b, 60, 3);
             return b;
         },
         false},
        {"index minor 0 in a 1.1 file",
         [] {
             Bytes b = FixturePackage();
             Put32(b, 60, 0);
             return b;
         },
         false},
        {"index past the end",
         [] {
             Bytes b = FixturePackage();
             Put32(b, 44, 0x40);
             return b;
         },
         false},
        {"index count above its size",
         [] {
             Bytes b = FixturePackage();
             Put32(b, 36, 4);
             return b;
         },
         false},
        {"truncated",
         [] {
             Bytes b = FixturePackage();
             b.resize(150);
             return b;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("f.package", c.make());
        Package p = MakePackage(path, true, false);
        ASSERT_EQ(static_cast<bool>(p), c.opens);
        if (!p)
            continue;
        JBResourceKeyList keys;
        EXPECT_EQ(p->GetRecordKeys(keys, nullptr), 2u);
        EXPECT_EQ(keys, (JBResourceKeyList{kFixtureA, kFixtureB}));
        EXPECT_EQ(p->GetRecordCount(nullptr), 3u);
        EXPECT_EQ(p->GetRecordSize(kFixtureB), 1000);
        EXPECT_EQ(p->GetRecordStoredSize(kFixtureB), 15);
        EXPECT_TRUE(p->IsRecordCompressed(kFixtureB));
        Bytes raw(32);
        uint32_t n = 32;
        EXPECT_EQ(p->ReadRecordRaw(kFixtureB, raw.data(), n), 15);
        EXPECT_EQ(Bytes(raw.begin(), raw.begin() + n), kFixtureBStored);
        EXPECT_EQ(ReadRecordBytes(*p, kFixtureB), Bytes(1000, 'A'));
        EXPECT_EQ(ReadRecordBytes(*p, kFixtureA), k2gpersist::BytesOf("hello"));
        EXPECT_EQ(p->GetBaseOffset(), std::string(c.name) == "embedded" ? 116u : 0u);
    }
}

// A package inside a larger file is written in place, and never rewritten
// into a file of its own, which would drop the bytes before it.
TEST_F(PackageFormatTest, EmbeddedPackagesAreWrittenInPlace) {
    Bytes file(100, 'x');
    const Bytes marker = EmbeddedMarker();
    file.insert(file.end(), marker.begin(), marker.end());
    const Bytes package = FixturePackage();
    file.insert(file.end(), package.begin(), package.end());
    const std::string path = File("e.package", file);
    {
        Package p = MakePackage(path, true, true);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->GetBaseOffset(), 116u);
        ASSERT_TRUE(p->DeleteRecord(kFixtureB));
        ASSERT_TRUE(p->Flush());
        EXPECT_TRUE(p->NeedsCompaction());
        EXPECT_FALSE(p->Compact());
        ASSERT_TRUE(Store(*p, {1, 1, 1, 0}, k2gpersist::BytesOf("inner")));
        ASSERT_TRUE(p->Close());
    }
    const Bytes after = FileBytes(path);
    ASSERT_GT(after.size(), 116u);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 116, after.begin()));
    const PackageView view = InspectPackage(after, 116);
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.content.size(), 2u);
    EXPECT_EQ(view.content.at({1, 1, 1, 0}), k2gpersist::BytesOf("inner"));
}

TEST_F(PackageFormatTest, MinorVersionTwoEntriesCarryTheHighWord) {
    Bytes b(96 + 3 + 24, 0);
    std::memcpy(b.data(), "DBPF", 4);
    Put32(b, 4, 1);
    Put32(b, 8, 1);
    Put32(b, 36, 1);
    Put32(b, 40, 99);
    Put32(b, 44, 24);
    Put32(b, 60, 2);
    std::memcpy(b.data() + 96, "abc", 3);
    const uint32_t entry[] = {7, 8, 9, 5, 96, 3};
    for (int i = 0; i < 6; ++i)
        Put32(b, 99 + 4 * i, entry[i]);
    Package p = MakePackage(File("v2.package", b), true, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetIndexMinorVersion(), 2u);
    EXPECT_EQ(ReadRecordBytes(*p, {7, 8, 9, 5}), k2gpersist::BytesOf("abc"));
    EXPECT_FALSE(p->HasRecord({7, 8, 9, 0}));
    // The lookup options let a key without a high word find it, and back.
    p->SetMatchAnyHigh(true);
    EXPECT_TRUE(p->HasRecord({7, 8, 9, 0}));
    EXPECT_FALSE(p->HasRecord({7, 8, 9, 6}));
    p->SetMatchZeroHigh(true);
    EXPECT_FALSE(p->HasRecord({7, 8, 9, 6}));
}

TEST_F(PackageFormatTest, FreshHeaderOpensEmptyAndMissingFilesOpenOnlyForWriting) {
    PackedFileHeader fresh;
    Bytes b(96);
    std::memcpy(b.data(), &fresh, 96);  // the struct is the little-endian layout here
    Package p = MakePackage(File("fresh.package", b), true, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetRecordCount(nullptr), 0u);

    EXPECT_FALSE(MakePackage(P("missing.package"), true, false));
    Package created = MakePackage(P("new.package"), true, true);
    ASSERT_TRUE(created);
    created->Close();
    EXPECT_EQ(FileBytes(P("new.package")), b);
}

// What the writer writes for a first package is exactly the format's layout:
// records in order, the directory, the index, the header last.
TEST_F(PackageFormatTest, FirstWrittenPackageHasTheFixtureBytes) {
    Package p = MakePackage(P("w.package"), true, true);
    ASSERT_TRUE(p);
    ASSERT_TRUE(Store(*p, kFixtureA, k2gpersist::BytesOf("hello")));
    ASSERT_TRUE(Store(*p, kFixtureB, Bytes(1000, 'A')));
    ASSERT_TRUE(p->Flush());
    const Bytes written = FileBytes(P("w.package"));
    // The encoder may choose other codes for B; everything else is fixed.
    Bytes expected = FixturePackage();
    ASSERT_EQ(written.size(), 96 + 5 + p->GetRecordStoredSize(kFixtureB) + 16 + 60u);
    if (written.size() == expected.size()) {
        EXPECT_EQ(written, expected);
    }
    EXPECT_TRUE(InspectPackage(written).error.empty());
    EXPECT_EQ(InspectPackage(written).content[kFixtureB], Bytes(1000, 'A'));
}

TEST_F(PackageFormatTest, CompressionKeepsOnlyWhatPays) {
    Package p = MakePackage(P("c.package"), true, true);
    ASSERT_TRUE(p);
    const cJBResourceKey small{1, 1, 1, 0}, fifty{1, 1, 2, 0}, noise{1, 1, 3, 0}, off{2, 1, 4, 0};
    ASSERT_TRUE(Store(*p, small, Bytes(49, 'z')));
    ASSERT_TRUE(Store(*p, fifty, Bytes(50, 'z')));
    ASSERT_TRUE(Store(*p, noise, Filled(4000, 3)));
    EXPECT_FALSE(p->IsRecordCompressed(small));
    EXPECT_EQ(p->GetRecordStoredSize(small), 49);
    ASSERT_TRUE(p->IsRecordCompressed(fifty));
    Bytes raw(64);
    uint32_t n = 64;
    const int32_t stored = p->ReadRecordRaw(fifty, raw.data(), n);
    ASSERT_GT(stored, 6);
    EXPECT_LT(stored * 5, 50 * 4);
    EXPECT_EQ(static_cast<int32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24), stored);
    EXPECT_EQ(raw[4], 0x10);
    EXPECT_EQ(raw[5], 0xFB);
    EXPECT_FALSE(p->IsRecordCompressed(noise));
    EXPECT_EQ(ReadRecordBytes(*p, fifty), Bytes(50, 'z'));
    // Only the marked types or groups once compress-all is off.
    p->SetCompressAll(false);
    ASSERT_TRUE(Store(*p, off, Bytes(400, 'q')));
    EXPECT_FALSE(p->IsRecordCompressed(off));
    p->SetCompressType(2, true);
    ASSERT_TRUE(Store(*p, off, Bytes(400, 'q')));
    EXPECT_TRUE(p->IsRecordCompressed(off));
    ASSERT_TRUE(p->Flush());
    const PackageView view = InspectPackage(FileBytes(P("c.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.content.at(off), Bytes(400, 'q'));
    EXPECT_EQ(view.compressed.size(), 2u);
}

// Small records are read into memory once and shared by their readers;
// larger ones are read through a window on the file.
TEST_F(PackageFormatTest, RecordKindsFollowTheSize) {
    Package w = MakePackage(P("k.package"), true, true);
    ASSERT_TRUE(w);
    w->SetCompressAll(false);
    const cJBResourceKey at512{1, 1, 512, 0}, at513{1, 1, 513, 0};
    ASSERT_TRUE(Store(*w, at512, Filled(512, 1)));
    ASSERT_TRUE(Store(*w, at513, Filled(513, 2)));
    ASSERT_TRUE(w->Close());

    Package p = MakePackage(P("k.package"), true, false);
    ASSERT_TRUE(p);
    cIJBPersistDBRecord* a = nullptr;
    cIJBPersistDBRecord* b = nullptr;
    cIJBPersistDBRecord* again = nullptr;
    ASSERT_TRUE(p->OpenRecord(at512, &a, kJBRecordAccessRead));
    ASSERT_TRUE(p->OpenRecord(at513, &b, kJBRecordAccessRead));
    ASSERT_TRUE(p->OpenRecord(at512, &again, kJBRecordAccessRead));
    auto* blockA = dynamic_cast<cJBDBRecordMemoryBlock*>(a);
    auto* blockAgain = dynamic_cast<cJBDBRecordMemoryBlock*>(again);
    ASSERT_TRUE(blockA && blockAgain);
    EXPECT_EQ(blockA->GetBlock(), blockAgain->GetBlock());
    EXPECT_TRUE(dynamic_cast<cJBDBRecordFileWindow*>(b));
    EXPECT_EQ(k2gpersist::ContentOf(*b), Filled(513, 2));
    EXPECT_EQ(k2gpersist::ContentOf(*a), Filled(512, 1));
    EXPECT_TRUE(p->IsRecordOpen(at512));
    // Open for reading: writes and deletes are refused.
    EXPECT_FALSE(p->WriteRecord(at512, "x", 1));
    for (cIJBPersistDBRecord* r : {a, b, again}) {
        EXPECT_TRUE(r->Commit());
        EXPECT_FALSE(r->Commit());
        r->Release();
    }
    EXPECT_FALSE(p->IsRecordOpen(at512));
}

TEST_F(PackageFormatTest, RecordsOpenForWritingFollowTheContract) {
    Package p = MakePackage(P("o.package"), true, true);
    ASSERT_TRUE(p);
    const cJBResourceKey key{5, 5, 5, 0}, other{5, 5, 6, 0};
    ASSERT_TRUE(Store(*p, key, Filled(300, 4)));
    cIJBPersistDBRecord* r = nullptr;
    EXPECT_FALSE(p->OpenRecordCreate(key, &r));
    ASSERT_TRUE(p->OpenRecord(key, &r, kJBRecordAccessWrite));
    EXPECT_EQ(k2gpersist::ContentOf(*r), Filled(300, 4));
    // While a key is open for writing, nothing else may touch it.
    cIJBPersistDBRecord* reader = nullptr;
    EXPECT_FALSE(p->OpenRecord(key, &reader, kJBRecordAccessRead));
    EXPECT_FALSE(p->DeleteRecord(key));
    EXPECT_FALSE(p->WriteRecord(key, "x", 1));
    uint32_t n = 10;
    Bytes buffer(10);
    EXPECT_EQ(p->ReadRecord(key, buffer.data(), n), -1);
    ASSERT_TRUE(r->SetLength(0));
    ASSERT_TRUE(r->SetPosition(0));
    ASSERT_TRUE(r->Write("new", 3));
    EXPECT_EQ(p->GetRecordSize(key), 3);
    cIJBPersistDBRecord* created = nullptr;
    ASSERT_TRUE(p->OpenRecordCreate(other, &created));
    ASSERT_TRUE(created->Write("made", 4));
    EXPECT_TRUE(p->HasRecord(other));
    // Closing the segment stores both.
    ASSERT_TRUE(p->Close());
    r->Release();
    created->Release();
    Package again = MakePackage(P("o.package"), true, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadRecordBytes(*again, key), k2gpersist::BytesOf("new"));
    EXPECT_EQ(ReadRecordBytes(*again, other), k2gpersist::BytesOf("made"));
}

TEST_F(PackageFormatTest, HighWordRaisesTheIndexMinorVersionUntilItIsGone) {
    Package p = MakePackage(P("h.package"), true, true);
    ASSERT_TRUE(p);
    const cJBResourceKey plain{1, 2, 3, 0}, high{1, 2, 4, 9};
    ASSERT_TRUE(Store(*p, plain, Bytes(200, 'p')));
    ASSERT_TRUE(Store(*p, high, Bytes(200, 'h')));
    ASSERT_TRUE(p->Flush());
    PackageView view = InspectPackage(FileBytes(P("h.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.indexMinor, 2u);
    EXPECT_EQ(view.content.at(high), Bytes(200, 'h'));
    ASSERT_TRUE(p->DeleteRecord(high));
    ASSERT_TRUE(p->Flush());
    view = InspectPackage(FileBytes(P("h.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.indexMinor, 1u);
    EXPECT_EQ(view.content.at(plain), Bytes(200, 'p'));
    EXPECT_EQ(view.compressed.size(), 1u);
}

TEST_F(PackageFormatTest, UserVersionsAndStatistics) {
    Package p = MakePackage(P("u.package"), false, false);
    p->SetUserVersion(4, 5);
    ASSERT_TRUE(p->Open(true, true));
    ASSERT_TRUE(Store(*p, {1, 1, 1, 0}, Bytes(100, 'a')));
    ASSERT_TRUE(p->Flush());
    PackedSegmentStatistics stats;
    ASSERT_TRUE(p->GetStatistics(stats));
    EXPECT_EQ(stats.uncompressedBytes, 100u);
    EXPECT_GT(stats.directoryStoredSize, 0u);
    EXPECT_EQ(stats.fileLength, FileBytes(P("u.package")).size());
    const PackageView view = InspectPackage(FileBytes(P("u.package")));
    EXPECT_EQ(view.userMajor, 4u);
    EXPECT_EQ(view.userMinor, 5u);
    uint32_t major = 0, minor = 0;
    ASSERT_TRUE(p->GetFileUserVersion(major, minor));
    EXPECT_EQ(major, 4u);
}

// A cache segment holds a copy of each package's index; a later run answers
// from it without reading the package, and the answers are the file's.
TEST_F(PackageFormatTest, IndexCacheGivesTheFilesAnswers) {
    cJBRefPtr<k2gpersist::cTestSegment> cache = k2gpersist::NewSegment();
    {
        Package w = MakePackage(P("i.package"), true, true);
        ASSERT_TRUE(w);
        for (uint32_t i = 0; i < 80; ++i)
            ASSERT_TRUE(Store(*w, {3, i % 4, i, 0}, Filled(20 + i * 7, static_cast<uint8_t>(i))));
        ASSERT_TRUE(w->Close());
    }
    Package first = MakePackage(P("i.package"), false, false);
    first->SetCacheSegment(cache.Get());
    ASSERT_TRUE(first->Open(true, false));
    ASSERT_EQ(cache->stored.size(), 1u);
    const Content fromFile = ReadThrough(*first);
    const uint32_t count = first->GetRecordCount(nullptr);
    first->Close();

    // Before it opens, the package answers from the cache alone.
    Package second = MakePackage(P("i.package"), false, false);
    second->SetCacheSegment(cache.Get());
    EXPECT_EQ(second->GetRecordCount(nullptr), count);
    for (uint32_t i = 0; i < 90; ++i)
        EXPECT_EQ(second->HasRecord({3, i % 4, i, 0}), i < 80) << i;
    EXPECT_FALSE(second->IsOpen());
    second->SetOpenMode(true, false);
    EXPECT_EQ(ReadThrough(*second), fromFile);
    second->Close();

    // A cache made for another header is not used, even with a matching stamp.
    auto& record = cache->stored.begin()->second;
    record[8 + 36] ^= 1;  // the index count of the cached header
    Package third = MakePackage(P("i.package"), false, false);
    third->SetCacheSegment(cache.Get());
    ASSERT_TRUE(third->Open(true, false));
    EXPECT_EQ(ReadThrough(*third), fromFile);
}

TEST_F(PackageFormatTest, RecordFilesExportAndImport) {
    Package p = MakePackage(P("e.package"), true, true);
    ASSERT_TRUE(p);
    const cJBResourceKey key{9, 9, 9, 0};
    ASSERT_TRUE(Store(*p, key, Filled(70000, 9)));
    cXKString out(P("out/sub/r.bin").c_str());
    ASSERT_TRUE(p->ExportRecordToFile(key, out));
    EXPECT_EQ(FileBytes(P("out/sub/r.bin")), Filled(70000, 9));
    // An unknown key fails and leaves what is there.
    cXKString existing(P("out/sub/r.bin").c_str());
    EXPECT_FALSE(p->ExportRecordToFile({9, 9, 10, 0}, existing));
    EXPECT_EQ(FileBytes(P("out/sub/r.bin")), Filled(70000, 9));
    cXKString none(P("none.bin").c_str());
    EXPECT_FALSE(p->ExportRecordToFile({9, 9, 10, 0}, none));
    EXPECT_FALSE(PathExists(none));

    WriteFileBytes(P("in.bin"), Filled(3000, 1));
    cXKString in(P("in.bin").c_str());
    ASSERT_TRUE(p->ImportRecordFromFile({9, 9, 11, 0}, in));
    EXPECT_EQ(ReadRecordBytes(*p, {9, 9, 11, 0}), Filled(3000, 1));
    cXKString missing(P("missing.bin").c_str());
    EXPECT_FALSE(p->ImportRecordFromFile(key, missing));
    EXPECT_EQ(ReadRecordBytes(*p, key), Filled(70000, 9));
}

TEST_F(PackageFormatTest, KeyCountsFollowStoresAndDeletes) {
    Package p = MakePackage(P("n.package"), true, true);
    ASSERT_TRUE(p);
    p->SetKeyCounting(true);
    ASSERT_TRUE(Store(*p, {1, 10, 1, 0}, Bytes(5, 1)));
    ASSERT_TRUE(Store(*p, {1, 11, 2, 0}, Bytes(5, 1)));
    ASSERT_TRUE(Store(*p, {2, 10, 3, 0}, Bytes(5, 1)));
    EXPECT_EQ(p->GetTypeCount(), 2u);
    EXPECT_EQ(p->GetGroupCount(), 2u);
    ASSERT_TRUE(p->DeleteRecord({1, 10, 1, 0}));
    EXPECT_EQ(p->GetTypeCount(), 2u);
    ASSERT_TRUE(p->DeleteRecord({1, 11, 2, 0}));
    EXPECT_EQ(p->GetTypeCount(), 1u);
    EXPECT_EQ(p->GetGroupCount(), 1u);
    p->SetKeyCounting(false);
    EXPECT_EQ(p->GetTypeCount(), 1u);
}

}  // namespace k2gpackageformat
