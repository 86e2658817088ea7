#include "framework/system/h/JBMemory.h"
#include "framework/system/source/JBHeap.h"
#include "framework/system/source/JBSizeClass.h"
#include "platform/h/PlatVirtualMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t KB = 1024;

// Virtual-memory calls that keep a log of live mappings and can be told to
// refuse, so tests see what the heap asks of the system.
struct VmLog {
    static inline std::mutex lock;
    static inline std::map<std::uintptr_t, std::size_t> live;  // base -> bytes
    static inline int commits = 0;
    static inline int decommits = 0;
    static inline std::size_t decommittedBytes = 0;
    static inline int releases = 0;
    static inline bool failCommit = false;
    static inline bool failReserve = false;
    static inline bool failReserveCommit = false;

    static void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        live.clear();
        commits = decommits = releases = 0;
        decommittedBytes = 0;
        failCommit = failReserve = failReserveCommit = false;
    }
    static void* Add(void* p, std::size_t bytes) {
        if (p) {
            std::lock_guard<std::mutex> guard(lock);
            live[reinterpret_cast<std::uintptr_t>(p)] = bytes;
        }
        return p;
    }
    static void* Reserve(std::size_t bytes, bool topDown) {
        return failReserve ? nullptr : Add(plat::VirtualReserve(bytes, topDown), bytes);
    }
    static void* ReserveCommit(std::size_t bytes, bool topDown) {
        return failReserveCommit ? nullptr : Add(plat::VirtualReserveCommit(bytes, topDown), bytes);
    }
    static bool Commit(void* p, std::size_t bytes) {
        ++commits;
        return !failCommit && plat::VirtualCommit(p, bytes);
    }
    static bool Decommit(void* p, std::size_t bytes) {
        ++decommits;
        decommittedBytes += bytes;
        return plat::VirtualDecommit(p, bytes);
    }
    static bool Release(void* p, std::size_t bytes) {
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = live.find(reinterpret_cast<std::uintptr_t>(p));
            EXPECT_TRUE(it != live.end() && it->second == bytes) << "release of an unknown mapping";
            if (it != live.end())
                live.erase(it);
            ++releases;
        }
        return plat::VirtualRelease(p, bytes);
    }
    static bool IsLive(const void* p) {
        std::lock_guard<std::mutex> guard(lock);
        return live.count(reinterpret_cast<std::uintptr_t>(p)) != 0;
    }
};

const JBHeapSystem kLoggedSystem = {VmLog::Reserve, VmLog::Commit, VmLog::Decommit, VmLog::Release,
                                    VmLog::ReserveCommit};

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { VmLog::Reset(); }
    void TearDown() override {
        // Every heap of a test is gone by now and must have given back
        // everything it mapped.
        EXPECT_TRUE(VmLog::live.empty());
    }

    static JBHeapOptions Logged(JBHeapOptions options = JBHeapOptions()) {
        options.system = &kLoggedSystem;
        return options;
    }
    // Small steps so that growth, new segments and trimming happen quickly.
    static JBHeapOptions Small() {
        JBHeapOptions options;
        options.commitStep = 64 * KB;
        options.segmentReservation = 256 * KB;
        options.system = &kLoggedSystem;
        return options;
    }
};

void Fill(void* p, std::size_t bytes, uint8_t seed) {
    auto* b = static_cast<uint8_t*>(p);
    for (std::size_t i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
}

bool Holds(const void* p, std::size_t bytes, uint8_t seed) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (std::size_t i = 0; i < bytes; ++i)
        if (b[i] != static_cast<uint8_t>(seed + i * 7))
            return false;
    return true;
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// ---------------------------------------------------------------- heap ----

TEST_F(HeapTest, RequestsTakeAlignedChunksOfTheDocumentedSize) {
    struct Case {
        std::size_t request, chunk;
    };
    // A chunk carries one 8-byte size word and is a multiple of 16, at least 32.
    const Case cases[] = {{0, 32},   {1, 32},     {24, 32},     {25, 48},     {40, 48},
                          {41, 64},  {64, 80},    {1000, 1008}, {1001, 1024}, {65536, 65552}};
    JBHeap heap(Logged());
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        EXPECT_EQ(JBHeap::ChunkSizeForRequest(c.request), c.chunk) << c.request;
        void* p = heap.Allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 16, 0u);
        EXPECT_EQ(JBHeap::ChunkSizeOf(p), c.chunk) << c.request;
        EXPECT_GE(JBHeap::UsableSize(p), c.request);
        Fill(p, JBHeap::UsableSize(p), 3);
        // A fresh heap carves consecutive chunks from its top.
        if (!blocks.empty()) {
            EXPECT_EQ(Address(p) - Address(blocks.back()), JBHeap::ChunkSizeOf(blocks.back()));
        }
        blocks.push_back(p);
    }
    for (void* p : blocks)
        EXPECT_TRUE(Holds(p, JBHeap::UsableSize(p), 3));
    EXPECT_NE(heap.Allocate(0), heap.Allocate(0));
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, RequestsThatCanNeverBeServedGiveNull) {
    JBHeap heap(Logged());
    const std::size_t huge[] = {~std::size_t(0), ~std::size_t(0) - 15, std::size_t(1) << 62,
                                (std::size_t(1) << 62) - 1, std::size_t(1) << 50};
    for (std::size_t n : huge) {
        EXPECT_EQ(JBHeap::ChunkSizeForRequest(n) == 0, n >= (std::size_t(1) << 62)) << n;
        EXPECT_EQ(heap.Allocate(n), nullptr) << n;
    }
    void* p = heap.Allocate(100);
    ASSERT_NE(p, nullptr);
    Fill(p, 100, 9);
    for (std::size_t n : huge)
        EXPECT_EQ(heap.Reallocate(p, n), nullptr) << n;
    EXPECT_TRUE(Holds(p, 100, 9));
    heap.Free(p);
    heap.Free(nullptr);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, SmallFreedChunksAreReusedLastInFirstOut) {
    JBHeap heap(Logged());
    void* a = heap.Allocate(40);
    void* b = heap.Allocate(40);
    void* guard = heap.Allocate(40);
    heap.Free(a);
    heap.Free(b);
    EXPECT_TRUE(heap.Verify());
    EXPECT_EQ(heap.Allocate(40), b);
    EXPECT_EQ(heap.Allocate(33), a);  // same chunk size, same fast bin
    heap.Free(guard);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, FreedChunksMergeWithFreeNeighbours) {
    JBHeapOptions options = Logged();
    options.fastBinRequestLimit = 0;
    JBHeap heap(options);
    void* a = heap.Allocate(200);
    void* b = heap.Allocate(200);
    void* c = heap.Allocate(200);
    void* guard = heap.Allocate(200);
    heap.Free(a);
    heap.Free(c);
    heap.Free(b);  // joins both neighbours
    EXPECT_TRUE(heap.Verify());
    // The three chunks together hold a request that none holds alone.
    void* big = heap.Allocate(3 * JBHeap::ChunkSizeOf(guard) - 8);
    EXPECT_EQ(big, a);
    heap.Free(big);
    heap.Free(guard);  // and everything flows back into the top
    EXPECT_TRUE(heap.Verify());
    EXPECT_EQ(heap.Allocate(1000), a);
}

TEST_F(HeapTest, LargeRequestsConsolidateFastChunksFirst) {
    JBHeap heap(Logged());
    std::vector<void*> smalls;
    for (int i = 0; i < 64; ++i)
        smalls.push_back(heap.Allocate(56));
    void* guard = heap.Allocate(56);
    for (void* p : smalls)
        heap.Free(p);
    // 64 fast chunks of 64 bytes lie side by side: merged they hold 4000 bytes.
    void* big = heap.Allocate(4000);
    EXPECT_EQ(big, smalls.front());
    EXPECT_TRUE(heap.Verify());
    heap.Free(big);
    heap.Free(guard);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, BestFitAmongLargeChunks) {
    JBHeapOptions options = Logged();
    options.fastBinRequestLimit = 0;
    JBHeap heap(options);
    // Free chunks of several large sizes, each fenced by a block in use.
    const std::size_t sizes[] = {5000, 3000, 4000, 3500, 9000, 3100};
    std::vector<void*> freed;
    std::vector<void*> guards;
    for (std::size_t n : sizes) {
        freed.push_back(heap.Allocate(n));
        guards.push_back(heap.Allocate(16));
    }
    for (void* p : freed)
        heap.Free(p);
    heap.Allocate(20000);  // sorts the unsorted chunks into their bins
    EXPECT_TRUE(heap.Verify());
    EXPECT_EQ(heap.Allocate(3050), freed[5]);  // 3100 is the tightest fit
    EXPECT_EQ(heap.Allocate(3600), freed[2]);  // then 4000
    // The smallest larger bin holds the 48-byte rest of the first split.
    EXPECT_EQ(heap.Allocate(10), static_cast<char*>(freed[5]) + JBHeap::ChunkSizeForRequest(3050));
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, LargeRequestsTheTopCannotServeGetTheirOwnMapping) {
    JBHeap heap(Small());
    void* p = heap.Allocate(200000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(JBHeap::IsDirect(p));
    EXPECT_GE(JBHeap::UsableSize(p), 200000u);
    Fill(p, JBHeap::UsableSize(p), 1);
    JBHeapStats stats = heap.GetStats();
    EXPECT_EQ(stats.directBlocks, 1u);
    EXPECT_GE(stats.directBytes, 200000u);
    const std::size_t mappingsBefore = VmLog::live.size();
    const void* mapping = static_cast<const char*>(p) - 16;
    EXPECT_TRUE(VmLog::IsLive(mapping));
    heap.Free(p);
    EXPECT_FALSE(VmLog::IsLive(mapping));  // back to the system at once
    EXPECT_EQ(VmLog::live.size(), mappingsBefore - 1);
    EXPECT_EQ(heap.GetStats().directBlocks, 0u);
    EXPECT_EQ(heap.GetStats().directBytes, 0u);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, DirectBlockLimitsAndGrowthSwitch) {
    JBHeapOptions options = Small();
    options.directLimit = 1;
    JBHeap heap(options);
    void* first = heap.Allocate(200000);
    void* second = heap.Allocate(200000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(JBHeap::IsDirect(first));
    EXPECT_FALSE(JBHeap::IsDirect(second));  // over the limit: served from a segment
    Fill(second, 200000, 5);
    EXPECT_TRUE(heap.Verify());

    JBHeapOptions fixed = Small();
    fixed.growthAllowed = false;
    JBHeap closed(fixed);
    EXPECT_EQ(closed.Allocate(16), nullptr);
    EXPECT_EQ(closed.Allocate(200000), nullptr);
    EXPECT_EQ(closed.GetStats().segments, 0u);
}

TEST_F(HeapTest, GrowsByCommitSteps_ThenByNewSegments) {
    JBHeapOptions options = Small();
    options.directLimit = 0;
    JBHeap heap(options);
    std::vector<void*> blocks;
    std::size_t lastCommitted = 0;
    for (int i = 0; i < 100; ++i) {
        void* p = heap.Allocate(10000);
        ASSERT_NE(p, nullptr);
        Fill(p, 10000, static_cast<uint8_t>(i));
        blocks.push_back(p);
        const JBHeapStats stats = heap.GetStats();
        EXPECT_GE(stats.committedBytes, lastCommitted);
        EXPECT_LE(stats.committedBytes, stats.reservedBytes);
        lastCommitted = stats.committedBytes;
    }
    const JBHeapStats stats = heap.GetStats();
    EXPECT_GE(stats.segments, 4u);  // 1 MB of blocks in 256 KB reservations
    EXPECT_EQ(stats.reservedBytes % plat::kAllocationGranularity, 0u);
    EXPECT_TRUE(heap.Verify());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Holds(blocks[i], 10000, static_cast<uint8_t>(i))) << i;
    // A request larger than any reservation makes a segment of its own size.
    void* big = heap.Allocate(700 * KB);
    ASSERT_NE(big, nullptr);
    Fill(big, 700 * KB, 2);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, FailedCommitStopsTheSegmentGrowing) {
    JBHeapOptions options = Small();
    options.directLimit = 0;
    JBHeap heap(options);
    void* first = heap.Allocate(100);
    ASSERT_NE(first, nullptr);
    VmLog::failCommit = true;
    // The first segment cannot grow and a new one cannot be committed in two
    // steps; one reserve-and-commit call still makes it.
    void* p = heap.Allocate(100 * KB);
    ASSERT_NE(p, nullptr);
    Fill(p, 100 * KB, 4);  // faults if it lay in uncommitted memory
    EXPECT_EQ(heap.GetStats().segments, 2u);
    const int commits = VmLog::commits;
    void* q = heap.Allocate(200 * KB);
    ASSERT_NE(q, nullptr);
    Fill(q, 200 * KB, 5);
    // The stopped segment is not asked again; the new one was fully committed.
    EXPECT_EQ(VmLog::commits, commits + 1);
    VmLog::failReserveCommit = true;
    EXPECT_EQ(heap.Allocate(1024 * KB), nullptr);
    EXPECT_TRUE(Holds(p, 100 * KB, 4));
    EXPECT_TRUE(heap.Verify());
    VmLog::failCommit = false;
    VmLog::failReserveCommit = false;
}

TEST_F(HeapTest, FreeChunksAtTheEndOfLaterSegmentsAreTrimmedInSteps) {
    JBHeapOptions options = Logged();
    options.commitStep = 256 * KB;  // trim step 128 KB
    options.segmentReservation = 1024 * KB;
    options.directLimit = 0;
    JBHeap heap(options);
    void* a = heap.Allocate(900 * KB);  // fills most of the first segment
    void* b = heap.Allocate(600 * KB);  // needs a second one
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(heap.GetStats().segments, 2u);
    const std::size_t committed = heap.GetStats().committedBytes;
    heap.Free(b);
    EXPECT_EQ(VmLog::decommits, 1);
    EXPECT_GT(VmLog::decommittedBytes, 0u);
    EXPECT_EQ(VmLog::decommittedBytes % (128 * KB), 0u);
    EXPECT_EQ(heap.GetStats().committedBytes, committed - VmLog::decommittedBytes);
    EXPECT_TRUE(heap.Verify());

    // The first segment is never trimmed.
    heap.Free(a);
    EXPECT_EQ(VmLog::decommits, 1);
    EXPECT_TRUE(heap.Verify());

    // Trimmed memory is committed again on demand.
    void* again = heap.Allocate(600 * KB);
    ASSERT_NE(again, nullptr);
    Fill(again, 600 * KB, 8);
    void* more = heap.Allocate(900 * KB);
    ASSERT_NE(more, nullptr);
    Fill(more, 900 * KB, 9);
    EXPECT_TRUE(Holds(again, 600 * KB, 8));
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, ReallocateGrowsAndShrinksInPlaceWhenItCan) {
    JBHeapOptions options = Logged();
    options.fastBinRequestLimit = 0;
    JBHeap heap(options);

    void* fresh = heap.Reallocate(nullptr, 100);
    ASSERT_NE(fresh, nullptr);
    Fill(fresh, 100, 1);
    // The top follows: it grows in place.
    EXPECT_EQ(heap.Reallocate(fresh, 5000), fresh);
    EXPECT_TRUE(Holds(fresh, 100, 1));

    // Into a free neighbour.
    void* b = heap.Allocate(300);
    void* c = heap.Allocate(100);
    heap.Free(b);
    void* small = heap.Reallocate(fresh, 4000);  // shrinks: the tail becomes free
    EXPECT_EQ(small, fresh);
    EXPECT_TRUE(Holds(small, 100, 1));
    void* fromTail = heap.Allocate(900);
    EXPECT_GT(Address(fromTail), Address(small));
    EXPECT_LT(Address(fromTail), Address(b));
    EXPECT_TRUE(heap.Verify());

    void* d = heap.Allocate(200);
    Fill(d, 200, 6);
    void* e = heap.Allocate(100);
    EXPECT_EQ(heap.Reallocate(c, 300), c);  // c's neighbour b is free
    EXPECT_TRUE(heap.Verify());

    // Neither neighbour free: the block moves and keeps its contents.
    void* moved = heap.Reallocate(d, 3000);
    EXPECT_NE(moved, d);
    EXPECT_TRUE(Holds(moved, 200, 6));
    EXPECT_TRUE(heap.Verify());
    heap.Free(e);
    heap.Free(moved);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, ReallocateOfDirectBlocks) {
    JBHeap heap(Small());
    void* p = heap.Allocate(300000);
    ASSERT_TRUE(JBHeap::IsDirect(p));
    Fill(p, 300000, 7);
    EXPECT_EQ(heap.Reallocate(p, 200000), p);  // still fits
    void* q = heap.Reallocate(p, 1024 * KB);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_TRUE(Holds(q, 200000, 7));
    EXPECT_EQ(heap.GetStats().directBlocks, 1u);
    heap.Free(q);
    EXPECT_EQ(heap.GetStats().directBlocks, 0u);
}

TEST_F(HeapTest, FailedReallocateLeavesTheBlockValid) {
    JBHeapOptions options = Small();
    JBHeap heap(options);
    void* p = heap.Allocate(1000);
    Fill(p, 1000, 3);
    VmLog::failReserve = true;
    VmLog::failReserveCommit = true;
    VmLog::failCommit = true;
    EXPECT_EQ(heap.Reallocate(p, 8 * 1024 * KB), nullptr);
    EXPECT_TRUE(Holds(p, 1000, 3));
    VmLog::failReserve = VmLog::failReserveCommit = VmLog::failCommit = false;
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, RandomWorkKeepsContentsAndBoundaryTags) {
    struct Config {
        const char* name;
        std::size_t fastLimit, commitStep, reservation, directThreshold;
    };
    const Config configs[] = {
        {"defaults", 64, 0x400000, 0x1000000, 0x20000},
        {"no fast bins", 0, 0x400000, 0x1000000, 0x20000},
        {"largest fast bins", 160, 0x400000, 0x1000000, 0x20000},
        {"tiny segments", 64, 64 * KB, 128 * KB, 0x20000},
        {"low direct threshold", 64, 64 * KB, 256 * KB, 4096},
    };
    for (const Config& config : configs) {
        SCOPED_TRACE(config.name);
        JBHeapOptions options = Logged();
        options.fastBinRequestLimit = config.fastLimit;
        options.commitStep = config.commitStep;
        options.segmentReservation = config.reservation;
        options.directThreshold = config.directThreshold;
        options.trimThreshold = 64 * KB;
        JBHeap heap(options);
        std::mt19937 random(1234);
        struct Live {
            void* p;
            std::size_t n;
            uint8_t seed;
        };
        std::vector<Live> live;
        for (int step = 0; step < 20000; ++step) {
            const unsigned action = random() % 10;
            // Mostly small blocks, now and then a large one.
            const std::size_t n = random() % 50 == 0 ? random() % 300000 : random() % 2000;
            if (action < 5 || live.empty()) {
                void* p = heap.Allocate(n);
                ASSERT_NE(p, nullptr);
                const auto seed = static_cast<uint8_t>(step);
                Fill(p, n, seed);
                live.push_back({p, n, seed});
            } else {
                const std::size_t i = random() % live.size();
                ASSERT_TRUE(Holds(live[i].p, live[i].n, live[i].seed)) << step;
                if (action < 8) {
                    heap.Free(live[i].p);
                    live[i] = live.back();
                    live.pop_back();
                } else {
                    void* p = heap.Reallocate(live[i].p, n);
                    ASSERT_NE(p, nullptr);
                    ASSERT_TRUE(Holds(p, std::min(n, live[i].n), live[i].seed)) << step;
                    Fill(p, n, live[i].seed);
                    live[i].p = p;
                    live[i].n = n;
                }
            }
            if (step % 1000 == 0) {
                ASSERT_TRUE(heap.Verify()) << step;
            }
        }
        for (const Live& l : live) {
            ASSERT_TRUE(Holds(l.p, l.n, l.seed));
            heap.Free(l.p);
        }
        EXPECT_TRUE(heap.Verify());
        EXPECT_EQ(heap.GetStats().directBlocks, 0u);
    }
}

TEST_F(HeapTest, ThreadsShareOneHeap) {
    JBHeap heap(Logged());
    auto work = [&heap](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<std::pair<void*, std::size_t>> mine;
        for (int i = 0; i < 5000; ++i) {
            if (mine.empty() || random() % 3) {
                const std::size_t n = random() % 700;
                void* p = heap.Allocate(n);
                if (!p)
                    return false;
                Fill(p, n, static_cast<uint8_t>(seed));
                mine.emplace_back(p, n);
            } else {
                const std::size_t k = random() % mine.size();
                if (!Holds(mine[k].first, mine[k].second, static_cast<uint8_t>(seed)))
                    return false;
                heap.Free(mine[k].first);
                mine[k] = mine.back();
                mine.pop_back();
            }
        }
        for (auto& [p, n] : mine) {
            if (!Holds(p, n, static_cast<uint8_t>(seed)))
                return false;
            heap.Free(p);
        }
        return true;
    };
    std::vector<std::thread> threads;
    bool ok[4] = {};
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { ok[t] = work(100 + t); });
    for (auto& thread : threads)
        thread.join();
    for (bool b : ok)
        EXPECT_TRUE(b);
    EXPECT_TRUE(heap.Verify());
}

TEST_F(HeapTest, EndOfRunCleanUpLeavesOnlyTheFirstSegment) {
    for (int round = 0; round < 3; ++round) {
        JBHeap heap(Small());
        ASSERT_NE(heap.Allocate(100), nullptr);
        const void* firstSegment = reinterpret_cast<const void*>(VmLog::live.begin()->first);
        ASSERT_NE(heap.Allocate(200 * KB), nullptr);  // a second segment
        ASSERT_NE(heap.Allocate(300 * KB), nullptr);  // a direct block
        ASSERT_GE(VmLog::live.size(), 3u);
        heap.ReleaseAll();
        ASSERT_EQ(VmLog::live.size(), 1u);
        EXPECT_TRUE(VmLog::IsLive(firstSegment));
        EXPECT_EQ(heap.GetStats().segments, 0u);
        // What is left belongs to the process; the heap starts over.
        const std::size_t bytes = VmLog::live.begin()->second;
        VmLog::Release(const_cast<void*>(firstSegment), bytes);
        void* p = heap.Allocate(100);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(heap.Verify());
    }
}

// ------------------------------------------------------ heap functions ----

TEST(JBMemory, HeapFunctions) {
    void* a = JBMemAlloc(0);
    void* b = JBMemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    JBMemFree(a);
    JBMemFree(b);
    JBMemFree(nullptr);

    char* p = static_cast<char*>(JBMemRealloc(nullptr, 10));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "framework", 10);
    p = static_cast<char*>(JBMemRealloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "framework");
    p = static_cast<char*>(JBMemRealloc(p, 0));
    ASSERT_NE(p, nullptr);
    JBMemFree(p);
    EXPECT_EQ(JBMemAlloc(~std::size_t(0)), nullptr);

    std::vector<int, JBAllocator<int>> numbers;
    for (int i = 0; i < 10000; ++i)
        numbers.push_back(i);
    EXPECT_EQ(numbers[9999], 9999);
}

TEST(JBMemory, HeapFunctionsFromManyThreads) {
    std::vector<std::thread> threads;
    bool ok[4] = {};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ok, t] {
            std::vector<void*> blocks;
            for (int i = 0; i < 2000; ++i) {
                void* p = JBMemAlloc(static_cast<std::size_t>(i % 300));
                if (!p)
                    return;
                std::memset(p, t, static_cast<std::size_t>(i % 300));
                blocks.push_back(p);
                if (i % 3 == 0) {
                    JBMemFree(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            for (void* p : blocks)
                JBMemFree(p);
            ok[t] = true;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (bool b : ok)
        EXPECT_TRUE(b);

    // Blocks made by one thread may be freed by another, which may end
    // before the blocks are used again.
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> handed;
        std::thread maker([&handed] {
            for (int i = 0; i < 500; ++i) {
                void* p = JBMemAlloc(static_cast<std::size_t>(i % 100));
                std::memset(p, 0x3C, static_cast<std::size_t>(i % 100));
                handed.push_back(p);
            }
        });
        maker.join();
        std::thread freer([&handed] {
            for (void* p : handed)
                JBMemFree(p);
        });
        freer.join();
        std::vector<void*> again;
        for (int i = 0; i < 500; ++i) {
            void* p = JBMemAlloc(static_cast<std::size_t>(i % 100));
            ASSERT_NE(p, nullptr);
            std::memset(p, 0x4D, static_cast<std::size_t>(i % 100));
            again.push_back(p);
        }
        std::sort(again.begin(), again.end());
        EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
        for (void* p : again)
            JBMemFree(p);
    }
}

TEST(JBMemory, AllocatorInterfaceForwardsToTheHeap) {
    cIJBAllocator* allocator = JBCreateHeapAllocator();
    ASSERT_NE(allocator, nullptr);
    void* out = nullptr;
    ASSERT_TRUE(allocator->QueryInterface(kJBIID_cIJBAllocator, &out));
    EXPECT_EQ(out, allocator);
    static_cast<cIJBAllocator*>(out)->Release();
    ASSERT_TRUE(allocator->QueryInterface(kJBIID_cIJBUnknown, &out));
    static_cast<cIJBUnknown*>(out)->Release();
    out = nullptr;
    EXPECT_FALSE(allocator->QueryInterface(0x12345678, &out));
    EXPECT_EQ(out, nullptr);

    char* p = static_cast<char*>(allocator->Allocate(16));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "allocator", 10);
    p = static_cast<char*>(allocator->Reallocate(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "allocator");
    allocator->Free(p);
    allocator->Free(nullptr);
    EXPECT_EQ(allocator->Release(), 0u);
}

// ------------------------------------------------------- region pools ----

struct RegionLog {
    static inline int taken = 0;
    static inline int givenBack = 0;
    static inline bool refuse = false;
    static void* Take(void*) {
        if (refuse)
            return nullptr;
        ++taken;
        return plat::VirtualReserveCommit(JBSizeClassAllocator::kLargeRegionBytes, false,
                                          JBSizeClassAllocator::kLargeRegionBytes);
    }
    static void GiveBack(void*, void* region) {
        ++givenBack;
        plat::VirtualRelease(region, JBSizeClassAllocator::kLargeRegionBytes);
    }
};

class SizeClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegionLog::taken = RegionLog::givenBack = 0;
        RegionLog::refuse = false;
    }
    void TearDown() override { EXPECT_EQ(RegionLog::taken, RegionLog::givenBack); }
    const JBRegionSource mSource{RegionLog::Take, RegionLog::GiveBack, nullptr};
};

TEST_F(SizeClassTest, LargestClassTakesAWholeRegion) {
    JBSizeClassAllocator pools(&mSource);
    void* p = pools.Allocate(19);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 512 * KB);
    EXPECT_EQ(RegionLog::taken, 1);
    void* q = pools.Allocate(19);
    EXPECT_EQ(RegionLog::taken, 2);
    pools.Free(p, 19);
    EXPECT_EQ(RegionLog::givenBack, 1);
    EXPECT_EQ(pools.LargeRegionCount(), 1u);
    pools.Free(q, 19);
    EXPECT_EQ(pools.LargeRegionCount(), 0u);
}

TEST_F(SizeClassTest, SmallRegionsAreBlocksOfALargeRegion) {
    JBSizeClassAllocator pools(&mSource);
    std::vector<void*> blocks;
    for (int i = 0; i < 32; ++i) {
        void* p = pools.Allocate(9);
        ASSERT_NE(p, nullptr);
        std::memset(p, i, 512);
        blocks.push_back(p);
    }
    EXPECT_EQ(pools.SmallRegionCount(), 1u);
    EXPECT_EQ(pools.LargeRegionCount(), 1u);
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Address(sorted.back()) - Address(sorted.front()), 31 * 512u);  // one 16 KB region
    EXPECT_EQ(Address(sorted.front()) % (16 * KB), 0u);

    void* extra = pools.Allocate(9);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pools.SmallRegionCount(), 2u);
    EXPECT_EQ(pools.LargeRegionCount(), 1u);
    EXPECT_EQ(RegionLog::taken, 1);

    for (void* p : blocks)
        pools.Free(p, 9);
    EXPECT_EQ(pools.SmallRegionCount(), 1u);
    pools.Free(extra, 9);
    EXPECT_EQ(pools.SmallRegionCount(), 0u);
    EXPECT_EQ(pools.LargeRegionCount(), 0u);
    EXPECT_EQ(RegionLog::givenBack, 1);
}

TEST_F(SizeClassTest, BadClassesAndStrangeAddressesChangeNothing) {
    JBSizeClassAllocator pools(&mSource);
    for (int c : {-1, 0, 8, 20, 64})
        EXPECT_EQ(pools.Allocate(c), nullptr) << c;
    void* p = pools.Allocate(12);
    ASSERT_NE(p, nullptr);
    int outside = 0;
    pools.Free(&outside, 12);
    pools.Free(static_cast<char*>(p) + 512, 12);  // inside, but not a block start
    pools.Free(p, 25);
    pools.Free(nullptr, 12);
    EXPECT_EQ(pools.SmallRegionCount(), 1u);
    void* q = pools.Allocate(12);
    EXPECT_NE(q, p);  // p is still taken
    pools.Free(p, 12);
    pools.Free(q, 12);
    EXPECT_EQ(pools.LargeRegionCount(), 0u);

    RegionLog::refuse = true;
    EXPECT_EQ(pools.Allocate(9), nullptr);
    EXPECT_EQ(pools.Allocate(16), nullptr);
}

TEST_F(SizeClassTest, RandomBlocksNeverOverlapAndAreSelfAligned) {
    JBSizeClassAllocator pools(&mSource);
    std::mt19937 random(99);
    std::map<std::uintptr_t, int> live;  // address -> class
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || random() % 5 < 3) {
            const int c = 9 + static_cast<int>(random() % 11);
            void* p = pools.Allocate(c);
            ASSERT_NE(p, nullptr);
            const std::uintptr_t a = Address(p);
            ASSERT_EQ(a % (std::uintptr_t(1) << c), 0u) << c;
            auto next = live.lower_bound(a);
            if (next != live.end()) {
                ASSERT_LE(a + (std::uintptr_t(1) << c), next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LE(prev->first + (std::uintptr_t(1) << prev->second), a);
            }
            static_cast<char*>(p)[(std::size_t(1) << c) - 1] = 1;
            live[a] = c;
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            pools.Free(reinterpret_cast<void*>(it->first), it->second);
            live.erase(it);
        }
    }
    for (auto& [a, c] : live)
        pools.Free(reinterpret_cast<void*>(a), c);
    EXPECT_EQ(pools.LargeRegionCount(), 0u);
    EXPECT_EQ(pools.SmallRegionCount(), 0u);
}

TEST(JBMemory, SizeClassFunctions) {
    std::vector<std::pair<void*, int>> blocks;
    for (int c = kJBSizeClassMin; c <= kJBSizeClassMax; ++c) {
        void* p = SizeClassAlloc(c);
        ASSERT_NE(p, nullptr) << c;
        EXPECT_EQ(Address(p) % (std::uintptr_t(1) << c), 0u) << c;
        std::memset(p, c, std::size_t(1) << c);
        blocks.emplace_back(p, c);
    }
    EXPECT_EQ(SizeClassAlloc(kJBSizeClassMax + 1), nullptr);
    for (auto& [p, c] : blocks)
        SizeClassFree(p, c);
    SizeClassFree(nullptr, 9);
}

// --------------------------------------------------------- page pools ----

constexpr std::size_t kPageBytes = 2048;
constexpr std::size_t kObjectBytes = 64;
constexpr std::size_t kFirstSlot = 64;  // the header, rounded to one slot
constexpr uint32_t kCapacity = (kPageBytes - kFirstSlot) / kObjectBytes;

class TestPagePool final : public cJBPagePool {
public:
    JBPoolPage* NewPage() override {
        if (refuse)
            return nullptr;
        auto* page = static_cast<JBPoolPage*>(SizeClassAlloc(11));
        if (!page)
            return nullptr;
        ++made;
        char* slots = reinterpret_cast<char*>(page) + kFirstSlot;
        page->freeChain = slots;
        for (uint32_t i = 0; i < kCapacity; ++i)
            *reinterpret_cast<void**>(slots + i * kObjectBytes) =
                i + 1 < kCapacity ? slots + (i + 1) * kObjectBytes : nullptr;
        page->count = 0;
        return page;
    }
    void FreePage(JBPoolPage* page) override {
        ++freed;
        SizeClassFree(page, 11);
    }
    int made = 0;
    int freed = 0;
    bool refuse = false;
};

int RingSize(const JBPoolPage* ring) {
    if (!ring)
        return 0;
    int n = 0;
    const JBPoolPage* p = ring;
    do {
        ++n;
        EXPECT_EQ(p->next->prev, p);
        p = p->next;
    } while (p != ring);
    return n;
}

TEST(JBPagePool, PagesFillMoveToTheFullRingAndComeBack) {
    for (int round = 0; round < 3; ++round) {
        TestPagePool pool;
        std::vector<void*> objects;
        for (int i = 0; i < 100; ++i) {
            void* p = PagePoolAllocObject(pool);
            ASSERT_NE(p, nullptr);
            std::memset(p, i, kObjectBytes);
            objects.push_back(p);
        }
        EXPECT_EQ(pool.made, 4);  // 31 objects a page
        EXPECT_EQ(RingSize(pool.mFull), 3);
        EXPECT_EQ(RingSize(pool.mCurrent), 1);
        for (const JBPoolPage* p = pool.mFull; p; p = p->next == pool.mFull ? nullptr : p->next)
            EXPECT_EQ(p->count, kJBPoolPageFull + kCapacity);
        EXPECT_EQ(pool.mCurrent->count, 100 - 3 * kCapacity);

        // One object back from a full page: the page has room again.
        PagePoolFreeObject(pool, objects[0], kPageBytes, kCapacity);
        EXPECT_EQ(RingSize(pool.mFull), 2);
        EXPECT_EQ(RingSize(pool.mCurrent), 2);
        void* reused = PagePoolAllocObject(pool);
        // Taken from the current page, which still has room.
        EXPECT_EQ(Address(reused) & ~(kPageBytes - 1), Address(pool.mCurrent));
        objects[0] = reused;

        for (void* p : objects)
            PagePoolFreeObject(pool, p, kPageBytes, kCapacity);
        // Empty pages are freed, except the last one of the ring.
        EXPECT_EQ(pool.freed, 3);
        EXPECT_EQ(pool.mFull, nullptr);
        EXPECT_EQ(RingSize(pool.mCurrent), 1);
        EXPECT_EQ(pool.mCurrent->count, 0u);
        PagePoolFreeAll(pool, pool.mCurrent);
        EXPECT_EQ(pool.mCurrent, nullptr);
        EXPECT_EQ(pool.freed, 4);
    }
}

TEST(JBPagePool, FailingToMakeAPageGivesNull) {
    TestPagePool pool;
    pool.refuse = true;
    EXPECT_EQ(PagePoolAllocObject(pool), nullptr);
    pool.refuse = false;
    std::vector<void*> objects;
    for (uint32_t i = 0; i < kCapacity; ++i)
        objects.push_back(PagePoolAllocObject(pool));
    pool.refuse = true;
    EXPECT_EQ(PagePoolAllocObject(pool), nullptr);
    // The used-up page stays current and nothing is lost.
    EXPECT_EQ(RingSize(pool.mCurrent), 1);
    EXPECT_EQ(pool.mCurrent->count, kCapacity);
    pool.refuse = false;
    void* next = PagePoolAllocObject(pool);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(RingSize(pool.mFull), 1);
    objects.push_back(next);
    for (void* p : objects)
        PagePoolFreeObject(pool, p, kPageBytes, kCapacity);
    PagePoolFreeAll(pool, pool.mFull);
    PagePoolFreeAll(pool, pool.mCurrent);
    EXPECT_EQ(pool.made, pool.freed);
}

}  // namespace
