// Free space of packages, compaction, damaged packages opened for writing,
// and writes interrupted at every byte.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "framework/system/h/JBRefCount.h"
#include "persist/tests/PackageTestSupport.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatFile.h"
#include "testsupport/K2GTestSupport.h"

namespace k2gpackagespace {

using namespace k2gpackage;

class PackageSpaceTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PackageSpaceTest() : TempFolder("pkgspace") {}
    ~PackageSpaceTest() override { plat::DisarmWriteFault(); }

    // A package with one raw record of size bytes at 96, not flushed.
    Package WithRecord(const std::string& name, uint32_t size, uint32_t options = kJBPackedDefaultOptions) {
        Package p = MakePackage(P(name), true, true, options);
        p->SetCompressAll(false);
        EXPECT_TRUE(Store(*p, {1, 1, 1, 0}, Filled(size, 1)));
        return p;
    }
    static std::vector<PackedRange> Free(cJBDBSegmentPackedFile& p) {
        PackedSegmentStatistics stats;
        p.GetStatistics(stats);
        return stats.freeHoles;
    }
};


TEST_F(PackageSpaceTest, FreedRangesMergeAndAllocationsTakeTheBestFit) {
    Package p = WithRecord("a.package", 10000);
    ASSERT_TRUE(p);
    // Adjacent frees merge; freeing the range between two holes joins all three.
    p->AddFreeRange(200, 100);
    p->AddFreeRange(300, 100);
    EXPECT_EQ(Free(*p), (std::vector<PackedRange>{{200, 200}}));
    p->AddFreeRange(500, 100);
    p->AddFreeRange(400, 100);
    EXPECT_EQ(Free(*p), (std::vector<PackedRange>{{200, 400}}));

    p->AddFreeRange(1000, 300);
    p->AddFreeRange(2000, 100);
    p->AddFreeRange(3000, 200);
    p->AddFreeRange(4000, 200);
    uint32_t at = 0;
    ASSERT_TRUE(p->AllocateForWrite(at, 150));
    EXPECT_EQ(at, 3000u);  // the smallest that holds it, the first of two
    ASSERT_TRUE(p->AllocateForWrite(at, 100));
    EXPECT_EQ(at, 2000u);  // an exact fit removes the hole
    EXPECT_EQ(Free(*p), (std::vector<PackedRange>{{200, 400}, {1000, 300}, {3150, 50}, {4000, 200}}));
    // Nothing fits: the file grows.
    ASSERT_TRUE(p->AllocateForWrite(at, 5000));
    EXPECT_EQ(at, 96u + 10000u);
}

TEST_F(PackageSpaceTest, NeedsCompactionAboveTheThresholdOfUsedSpace) {
    // One record of 9,864 bytes and one of d that is deleted: the file is
    // 96 + 9,864 + d + an index of 40 bytes, and d is what is free.
    for (uint32_t d : {1500u, 1600u}) {
        SCOPED_TRACE(d);
        const std::string name = "t" + std::to_string(d) + ".package";
        Package p = MakePackage(P(name), true, true);
        p->SetCompressAll(false);
        ASSERT_TRUE(Store(*p, {1, 1, 1, 0}, Filled(9864, 1)));
        ASSERT_TRUE(Store(*p, {1, 1, 2, 0}, Filled(d, 2)));
        ASSERT_TRUE(p->Flush());
        ASSERT_EQ(FileBytes(P(name)).size(), 96u + 9864u + d + 40u);
        ASSERT_TRUE(p->DeleteRecord({1, 1, 2, 0}));
        EXPECT_EQ(p->NeedsCompaction(), d == 1600);
        ASSERT_TRUE(p->Flush());
        const PackageView view = InspectPackage(FileBytes(P(name)));
        EXPECT_EQ(view.error + view.contentError, "");
        EXPECT_EQ(view.holeCount == 0, d == 1600);
        EXPECT_EQ(view.content.size(), 1u);
        EXPECT_EQ(view.content.at({1, 1, 1, 0}), Filled(9864, 1));
        if (d == 1600) {
            EXPECT_EQ(FileBytes(P(name)).size(), 96u + 9864u + 20u);
        }
        EXPECT_EQ(ReadThrough(*p), view.content);
    }
}

// With deferred reuse, the bytes of the committed state are not handed out
// before the next Flush; afterwards they are.
TEST_F(PackageSpaceTest, DeletedSpaceIsReusedOnlyAfterFlush) {
    Package p = MakePackage(P("d.package"), true, true, kJBPackedOptionReuseHoles | kJBPackedOptionDeferReuse);
    p->SetCompressAll(false);
    const cJBResourceKey a{1, 1, 1, 0}, b{1, 1, 2, 0}, c{1, 1, 3, 0};
    ASSERT_TRUE(Store(*p, a, Filled(500, 1)));
    ASSERT_TRUE(p->Flush());
    const int64_t old = p->GetRecordOffset(a);
    ASSERT_TRUE(p->DeleteRecord(a));
    ASSERT_TRUE(Store(*p, b, Filled(500, 2)));
    const int64_t fresh = p->GetRecordOffset(b);
    EXPECT_TRUE(fresh >= old + 500 || fresh + 500 <= old);
    ASSERT_TRUE(p->Flush());
    ASSERT_TRUE(Store(*p, c, Filled(200, 3)));
    const int64_t reused = p->GetRecordOffset(c);
    EXPECT_GE(reused, old);
    EXPECT_LE(reused + 200, old + 500);
    // Without deferred reuse the bytes are free at once.
    Package q = MakePackage(P("e.package"), true, true, kJBPackedOptionReuseHoles);
    q->SetCompressAll(false);
    ASSERT_TRUE(Store(*q, a, Filled(500, 1)));
    ASSERT_TRUE(q->Flush());
    ASSERT_TRUE(q->DeleteRecord(a));
    ASSERT_TRUE(Store(*q, b, Filled(500, 2)));
    EXPECT_EQ(q->GetRecordOffset(b), 96);
}

TEST_F(PackageSpaceTest, HoleAtTheEndIsCutOff) {
    Package p = MakePackage(P("c.package"), true, true, kJBPackedOptionReuseHoles);
    p->SetCompressAll(false);
    ASSERT_TRUE(Store(*p, {1, 1, 1, 0}, Filled(1000, 1)));
    ASSERT_TRUE(p->Flush());
    ASSERT_TRUE(Store(*p, {1, 1, 2, 0}, Filled(500, 2)));
    ASSERT_TRUE(p->Flush());
    ASSERT_TRUE(p->DeleteRecord({1, 1, 2, 0}));
    ASSERT_TRUE(p->Flush());
    // What is left past the record is the index and the few bytes reserved
    // for a hole table that ended up empty.
    const Bytes file = FileBytes(P("c.package"));
    EXPECT_EQ(file.size(), 96u + 1000u + 8u + 20u);
    const PackageView view = InspectPackage(file);
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.holeCount, 0u);
}

TEST_F(PackageSpaceTest, CompactionKeepsEveryRecordAndLeavesNoHoles) {
    Package p = MakePackage(P("k.package"), false, false, kJBPackedOptionReuseHoles | kJBPackedOptionDeferReuse);
    p->SetUserVersion(7, 8);
    ASSERT_TRUE(p->Open(true, true));
    Content model;
    for (uint32_t i = 0; i < 40; ++i) {
        const cJBResourceKey key{2, i % 3, i, i % 5 == 0 ? 4u : 0u};
        model[key] = i % 2 ? Filled(100 + i * 31, static_cast<uint8_t>(i)) : Bytes(300 + i, static_cast<uint8_t>('a' + i % 26));
        ASSERT_TRUE(Store(*p, key, model[key]));
    }
    ASSERT_TRUE(p->Flush());
    for (uint32_t i = 0; i < 40; i += 3) {
        const cJBResourceKey key{2, i % 3, i, i % 5 == 0 ? 4u : 0u};
        ASSERT_TRUE(p->DeleteRecord(key));
        model.erase(key);
    }
    ASSERT_TRUE(p->Flush());
    ASSERT_TRUE(p->Compact());
    const PackageView view = InspectPackage(FileBytes(P("k.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.holeCount, 0u);
    EXPECT_EQ(view.content, model);
    EXPECT_EQ(view.userMajor, 7u);
    EXPECT_EQ(ReadThrough(*p), model);
    EXPECT_TRUE(p->IsOpenForWrite());
    // No temporary file stays behind.
    EXPECT_EQ(FolderNames().size(), 1u);

    // An empty package compacts to its header.
    for (const auto& [key, bytes] : model)
        ASSERT_TRUE(p->DeleteRecord(key));
    ASSERT_TRUE(p->Flush());
    ASSERT_TRUE(p->Compact());
    EXPECT_EQ(FileBytes(P("k.package")).size(), 96u);
    EXPECT_TRUE(InspectPackage(FileBytes(P("k.package"))).error.empty());
}

TEST_F(PackageSpaceTest, RevertReturnsToTheCommittedState) {
    Package p = MakePackage(P("r.package"), true, true);
    ASSERT_TRUE(Store(*p, {1, 1, 1, 0}, Filled(700, 1)));
    ASSERT_TRUE(p->Flush());
    const Content committed = ReadThrough(*p);
    ASSERT_TRUE(Store(*p, {1, 1, 2, 0}, Filled(300, 2)));
    ASSERT_TRUE(p->DeleteRecord({1, 1, 1, 0}));
    ASSERT_TRUE(p->Revert());
    EXPECT_EQ(ReadThrough(*p), committed);
    EXPECT_TRUE(p->IsOpenForWrite());
    EXPECT_EQ(InspectPackage(FileBytes(P("r.package"))).content, committed);

    Package q = MakePackage(P("s.package"), true, true, kJBPackedOptionReuseHoles);
    ASSERT_TRUE(Store(*q, {1, 1, 1, 0}, Filled(10, 1)));
    EXPECT_FALSE(q->Revert());
}

// Damaged packages: a hole over a record is dropped with its table; records
// over each other refuse writing; a truncated package is never wiped.
TEST_F(PackageSpaceTest, DamagedPackagesAreNeverWrittenOver) {
    Bytes holed = FixturePackage();
    holed.resize(200);
    Put32(holed, 48, 1);
    Put32(holed, 52, 192);
    Put32(holed, 56, 8);
    Put32(holed, 192, 96);
    Put32(holed, 196, 5);
    WriteFileBytes(P("holed.package"), holed);
    {
        Package p = MakePackage(P("holed.package"), true, true);
        ASSERT_TRUE(p);
        p->SetCompressAll(false);
        for (uint32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(Store(*p, {4, 4, i, 0}, Bytes(5, static_cast<uint8_t>('0' + i))));
        ASSERT_TRUE(p->Flush());
    }
    PackageView view = InspectPackage(FileBytes(P("holed.package")));
    EXPECT_EQ(view.error + view.contentError, "");
    EXPECT_EQ(view.content.at(kFixtureA), k2gpersist::BytesOf("hello"));
    EXPECT_EQ(view.content.at(kFixtureB), Bytes(1000, 'A'));

    Bytes overlapping = FixturePackage();
    Put32(overlapping, 0x84 + 20 + 12, 0x62);  // B starts inside A
    WriteFileBytes(P("over.package"), overlapping);
    EXPECT_FALSE(MakePackage(P("over.package"), true, true));
    EXPECT_EQ(FileBytes(P("over.package")), overlapping);
    Package reader = MakePackage(P("over.package"), true, false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadRecordBytes(*reader, kFixtureA), k2gpersist::BytesOf("hello"));
    // A deferred open falls back to reading.
    Package deferred = MakePackage(P("over.package"), false, false);
    deferred->SetOpenMode(true, true);
    EXPECT_TRUE(deferred->HasRecord(kFixtureA));
    EXPECT_FALSE(deferred->IsOpenForWrite());

    for (size_t cut : {size_t{0 + 1}, size_t{95}, size_t{120}, size_t{191}}) {
        Bytes part = FixturePackage();
        part.resize(cut);
        WriteFileBytes(P("cut.package"), part);
        EXPECT_FALSE(MakePackage(P("cut.package"), true, true)) << cut;
        EXPECT_EQ(FileBytes(P("cut.package")), part) << cut;
    }
}

// ---------------------------------------------------------------- interrupted writes

// Runs step on a package opened on a fresh copy of the committed file, with
// the write fault armed after `budget` bytes. The segment is dropped while
// the fault still holds, as a process that died would leave it.
struct Interrupted {
    bool completed;  // the budget did not run out
    Bytes file;
};

class PackageFaultTest : public PackageSpaceTest {
protected:
    // The committed package and the changes made before the interrupted step.
    void Prepare(uint32_t options) {
        mOptions = options;
        Package p = MakePackage(P("base.package"), true, true, options);
        ASSERT_TRUE(p);
        for (uint32_t i = 0; i < 12; ++i) {
            const cJBResourceKey key{6, i % 2, i, 0};
            mCommitted[key] = i % 3 ? Filled(12 + 7 * i, static_cast<uint8_t>(i)) : Bytes(60 + i, 'c');
            ASSERT_TRUE(Store(*p, key, mCommitted[key]));
        }
        ASSERT_TRUE(p->Close());
        mBase = FileBytes(P("base.package"));
    }
    Content Change(cJBDBSegmentPackedFile& p) {
        Content next = mCommitted;
        for (uint32_t i = 0; i < 12; i += 2) {
            const cJBResourceKey key{6, i % 2, i, 0};
            EXPECT_TRUE(p.DeleteRecord(key));
            next.erase(key);
        }
        for (uint32_t i = 1; i < 12; i += 4) {
            const cJBResourceKey key{6, i % 2, i, 0};
            next[key] = Bytes(30 + i, static_cast<uint8_t>('r' + i));
            EXPECT_TRUE(Store(p, key, next[key]));
        }
        next[{6, 7, 100, 3}] = Filled(120, 9);
        EXPECT_TRUE(Store(p, {6, 7, 100, 3}, next[{6, 7, 100, 3}]));
        return next;
    }
    Interrupted Run(uint64_t budget, const std::function<bool(cJBDBSegmentPackedFile&)>& step, Content& next) {
        WriteFileBytes(P("work.package"), mBase);
        Package p = MakePackage(P("work.package"), true, true, mOptions);
        EXPECT_TRUE(p);
        if (!p)
            return {true, {}};
        next = Change(*p);
        plat::ArmWriteFault(budget);
        const bool ok = step(*p);
        const bool tripped = plat::WriteFaultTripped();
        p = nullptr;  // still armed: nothing more reaches the disk
        plat::DisarmWriteFault();
        EXPECT_TRUE(ok || tripped);
        // What an interrupted compaction left behind goes, as a later run
        // would find it: beside the package, never in its place.
        for (const std::string& name : FolderNames())
            if (name.rfind("TempDBSegmentPackedFile_", 0) == 0)
                std::filesystem::remove(P(name));
        return {!tripped, FileBytes(P("work.package"))};
    }
    // The file reads as the committed state or the new one, through the
    // checker and through the segment, and opens for writing again.
    void CheckRecovered(const Interrupted& run, const Content& next, uint64_t budget) {
        SCOPED_TRACE(budget);
        const PackageView view = InspectPackage(run.file);
        if (mOptions & kJBPackedOptionMarkBusy) {
            if (view.error == "magic") {
                EXPECT_EQ(std::memcmp(run.file.data(), "BUSY", 4), 0);
                EXPECT_FALSE(MakePackage(P("work.package"), true, false));
                EXPECT_FALSE(MakePackage(P("work.package"), true, true));
                EXPECT_EQ(FileBytes(P("work.package")), run.file);
                return;
            }
        }
        ASSERT_EQ(view.error + view.contentError, "");
        EXPECT_TRUE(view.content == mCommitted || view.content == next);
        if (run.completed) {
            EXPECT_EQ(view.content, next);
        }
        Package reader = MakePackage(P("work.package"), true, false);
        ASSERT_TRUE(reader);
        EXPECT_EQ(ReadThrough(*reader), view.content);
        reader = nullptr;
        Package writer = MakePackage(P("work.package"), true, true, mOptions);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(Store(*writer, {9, 9, 9, 0}, Bytes(64, 'w')));
        ASSERT_TRUE(writer->Close());
        const PackageView after = InspectPackage(FileBytes(P("work.package")));
        ASSERT_EQ(after.error + after.contentError, "");
        Content expected = view.content;
        expected[{9, 9, 9, 0}] = Bytes(64, 'w');
        EXPECT_EQ(after.content, expected);
    }
    void EveryByte(const std::function<bool(cJBDBSegmentPackedFile&)>& step) {
        for (uint64_t budget = 0;; ++budget) {
            Content next;
            const Interrupted run = Run(budget, step, next);
            CheckRecovered(run, next, budget);
            if (HasFatalFailure() || run.completed)
                break;
            ASSERT_LT(budget, 100000u);
        }
    }

    uint32_t mOptions = kJBPackedDefaultOptions;
    Content mCommitted;
    Bytes mBase;
};

TEST_F(PackageFaultTest, FlushInterruptedAtEveryByteKeepsACommittedState) {
    Prepare(kJBPackedDefaultOptions & ~kJBPackedOptionCompactOnFlush);
    EveryByte([](cJBDBSegmentPackedFile& p) { return p.Flush(); });
}

TEST_F(PackageFaultTest, CompactionInterruptedAtEveryByteKeepsACommittedState) {
    Prepare(kJBPackedDefaultOptions);
    EveryByte([](cJBDBSegmentPackedFile& p) { return p.Compact(); });
}

// In-place rewriting gives the guarantee up by design: an interrupted write
// leaves a package that says "BUSY" and is refused, never misread.
TEST_F(PackageFaultTest, BusyRewriteInterruptedIsRefusedNotMisread) {
    Prepare(kJBPackedOptionReuseHoles | kJBPackedOptionMarkBusy | kJBPackedOptionDeferReuse);
    EveryByte([](cJBDBSegmentPackedFile& p) { return p.Flush(); });
}

}  // namespace k2gpackagespace
