#include "framework/static/h/JBStaticPools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace

TEST(JBStaticPools, ItemsPerPageFollowPageItemAndHeaderSizes) {
    // Figures for a 64-bit build: the page header is four words, and a free
    // item's link is a pointer.
    ASSERT_EQ(sizeof(JBPoolPage), 32u);
    struct Case {
        int sizeClass;
        std::size_t itemBytes;
        std::size_t align;
        std::size_t stride;
        std::size_t first;
        uint32_t perPage;
    } cases[] = {
        {11, 28, 4, 32, 32, 63},     {11, 24, 8, 24, 32, 84},   {12, 40, 8, 40, 32, 101},
        {15, 412, 4, 416, 32, 78},   {11, 12, 4, 16, 32, 126},  {11, 2, 1, 8, 32, 252},
        {14, 156, 16, 160, 32, 102}, {11, 16, 64, 64, 64, 31},  {9, 480, 8, 480, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemBytes);
        EXPECT_EQ(JBPoolItemStride(c.itemBytes, c.align), c.stride);
        EXPECT_EQ(JBPoolFirstItemOffset(c.align), c.first);
        EXPECT_EQ(JBPoolItemsPerPage(c.sizeClass, c.itemBytes, c.align), c.perPage);
    }
    // A page too small for one item holds none.
    EXPECT_EQ(JBPoolItemsPerPage(9, 481), 0u);
}

TEST(JBStaticPools, PagePoolHandsOutItemsInAscendingOrderAndReusesThem) {
    for (int round = 0; round < 3; ++round) {
        cJBStaticPagePool pool(11, 28);
        ASSERT_NE(pool.mCurrent, nullptr);  // one page made at construction
        EXPECT_EQ(pool.mCurrent->next, pool.mCurrent);
        EXPECT_EQ(pool.mCurrent->prev, pool.mCurrent);
        const uint32_t perPage = pool.ItemsPerPage();
        EXPECT_EQ(perPage, JBPoolItemsPerPage(11, 28));

        void* first = pool.Allocate();
        void* second = pool.Allocate();
        EXPECT_EQ(Address(first), Address(pool.mCurrent) + pool.FirstItemOffset());
        EXPECT_EQ(Address(second), Address(first) + pool.ItemStride());
        EXPECT_EQ(Address(first) % alignof(void*), 0u);

        // Fill beyond one page: every item distinct, inside an aligned page.
        std::vector<void*> items{first, second};
        for (uint32_t i = 2; i < perPage * 2 + 5; ++i) {
            void* p = pool.Allocate();
            ASSERT_NE(p, nullptr);
            items.push_back(p);
        }
        std::set<void*> distinct(items.begin(), items.end());
        EXPECT_EQ(distinct.size(), items.size());
        for (void* p : items) {
            const std::uintptr_t offset = Address(p) & (pool.PageBytes() - 1);
            EXPECT_GE(offset, pool.FirstItemOffset());
            EXPECT_LE(offset + pool.ItemStride(), pool.PageBytes());
        }

        // A freed item is the next one handed out from its page.
        pool.Free(items.back());
        EXPECT_EQ(pool.Allocate(), items.back());
        pool.Free(nullptr);
        for (void* p : items)
            pool.Free(p);
        EXPECT_EQ(pool.mFull, nullptr);
        ASSERT_NE(pool.mCurrent, nullptr);
        EXPECT_EQ(pool.mCurrent->count, 0u);
    }
}

TEST(JBStaticPools, PagePoolCleanUpReturnsPagesWithItemsStillInUse) {
    // The sanitizer build reports any page the destructor leaves behind.
    cJBStaticPagePool pool(12, 40);
    for (uint32_t i = 0; i < pool.ItemsPerPage() * 3; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
}

TEST(JBStaticPools, PagePoolRefusesImpossibleLayouts) {
    EXPECT_THROW(cJBStaticPagePool(8, 16), std::invalid_argument);
    EXPECT_THROW(cJBStaticPagePool(20, 16), std::invalid_argument);
    EXPECT_THROW(cJBStaticPagePool(9, 600), std::invalid_argument);
    EXPECT_THROW(cJBStaticPagePool(11, 16, 24), std::invalid_argument);
}

TEST(JBStaticPools, TypedPoolUsesTheClassSizeAndAlignment) {
    struct alignas(16) Record {
        double values[5];
    };
    cJBTypedPagePool<Record, 13> pool;
    EXPECT_EQ(pool.kItemsPerPage, JBPoolItemsPerPage(13, sizeof(Record), alignof(Record)));
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(Address(a) % 16, 0u);
    EXPECT_EQ(Address(b) % 16, 0u);
    pool.Free(a);
    pool.Free(b);
}

TEST(JBStaticPools, BlockPoolChunkSizeFollowsItemSize) {
    struct Case {
        std::size_t asked;
        std::size_t block;
        std::size_t chunk;
    } cases[] = {
        {2, sizeof(void*), sizeof(void*) * 128},
        {16, 16, 2048},
        {28, 32, 4096},
        {504, 504, 504 * 128},
        {512, 512, 16384},
        {2047, 2048, 32768},  // rounded up to the link alignment first
        {2040, 2040, 2040 * 32},
        {2048, 2048, 32768},
        {32768, 32768, 524288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        cJBBlockPool pool(c.asked);
        EXPECT_EQ(pool.BlockBytes(), c.block);
        EXPECT_EQ(pool.ChunkBytes(), c.chunk);
        EXPECT_EQ(JBBlockPoolChunkBytes(c.block), c.chunk);
    }
}

constinit cJBBlockPool gConstantPool(48);

TEST(JBStaticPools, BlockPoolCarvesChunksAndFreesThemAtTheEnd) {
    EXPECT_EQ(gConstantPool.BlockBytes(), 48u);  // no code ran to set it up
    for (int round = 0; round < 3; ++round) {
        cJBBlockPool pool(72);
        EXPECT_EQ(pool.ChunkCount(), 0u);
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < pool.BlocksPerChunk() + 1; ++i) {
            void* p = pool.Allocate();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Address(p) % alignof(void*), 0u);
            blocks.push_back(p);
        }
        EXPECT_EQ(pool.ChunkCount(), 2u);
        EXPECT_EQ(Address(blocks[1]), Address(blocks[0]) + 72);
        EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
        // Freed blocks come back first and no new chunk is taken.
        pool.Free(blocks[3]);
        pool.Free(nullptr);
        EXPECT_EQ(pool.Allocate(), blocks[3]);
        for (void* p : blocks)
            pool.Free(p);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            pool.Allocate();
        EXPECT_EQ(pool.ChunkCount(), 2u);
    }
}
