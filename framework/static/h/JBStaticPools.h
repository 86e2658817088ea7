#pragma once
// Pools for classes whose objects come and go in great numbers. Each pooled
// class owns one pool instance, made by its subsystem with the class's own
// size. Two kinds:
// - page pools hand out fixed-size items from power-of-two pages of the
//   size-class allocator; an item's page is found from its address;
// - block pools carve fixed-size blocks out of heap chunks and give the
//   chunks back only when the pool goes away.
// Neither takes a lock: an owner used from several threads pairs its pool
// with a critical section.

#include <cstddef>
#include <cstdint>

#include "framework/system/h/JBMemory.h"

// ---- Layout rules. A free item holds the link to the next free item in its
// first word, so an item is at least a pointer wide and every item starts on
// a multiple of its alignment (never less than a pointer's).
constexpr std::size_t JBPoolItemAlign(std::size_t align) {
    return align < alignof(void*) ? alignof(void*) : align;
}
constexpr std::size_t JBPoolItemStride(std::size_t itemBytes, std::size_t align = alignof(void*)) {
    const std::size_t a = JBPoolItemAlign(align);
    const std::size_t bytes = itemBytes < sizeof(void*) ? sizeof(void*) : itemBytes;
    return (bytes + a - 1) / a * a;
}
// Items start right behind the page header, rounded up to the alignment.
constexpr std::size_t JBPoolFirstItemOffset(std::size_t align = alignof(void*)) {
    const std::size_t a = JBPoolItemAlign(align);
    return (sizeof(JBPoolPage) + a - 1) / a * a;
}
// floor((page bytes - header) / item stride) for a page of 2^sizeClass bytes.
constexpr uint32_t JBPoolItemsPerPage(int sizeClass, std::size_t itemBytes, std::size_t align = alignof(void*)) {
    const std::size_t page = std::size_t{1} << sizeClass;
    const std::size_t first = JBPoolFirstItemOffset(align);
    return page <= first ? 0 : static_cast<uint32_t>((page - first) / JBPoolItemStride(itemBytes, align));
}
// A block pool's chunk holds 128 blocks below 512 bytes, 32 up to 2047
// bytes and 16 from 2048 bytes on.
constexpr std::size_t JBBlockPoolChunkBytes(std::size_t blockBytes) {
    return blockBytes * (blockBytes < 512 ? 128 : blockBytes < 2048 ? 32 : 16);
}

// ---- Page pool of items of one size.
class cJBStaticPagePool final : public cJBPagePool {
public:
    // sizeClass in [kJBSizeClassMin, kJBSizeClassMax] and at least one item
    // per page; anything else throws std::invalid_argument. One page is made
    // at once (when memory runs out, the first Allocate tries again).
    cJBStaticPagePool(int sizeClass, std::size_t itemBytes, std::size_t itemAlign = alignof(void*));
    // The same, with the use at which a full page takes objects again
    // (see PagePoolFreeObject).
    cJBStaticPagePool(int sizeClass, std::size_t itemBytes, std::size_t itemAlign, uint32_t returnUse);
    // Returns every page; items still in use are not destroyed.
    ~cJBStaticPagePool() override;
    cJBStaticPagePool(const cJBStaticPagePool&) = delete;
    cJBStaticPagePool& operator=(const cJBStaticPagePool&) = delete;

    // An uninitialised item, or null when no page can be made. The common
    // case, a current page with a free item, is taken here; making and
    // switching pages is the page pool's.
    void* Allocate() {
        if (void* item = mChain) {
            void* next = *static_cast<void**>(item);
            mChain = next;
            JBPoolPage* page = mCurrent;
            page->freeChain = next;
            page->count = ++mCount;
            return item;
        }
        return AllocateSlow();
    }
    // item must come from this pool's Allocate; null does nothing. A free
    // that empties its page or brings a full page down to the return use
    // is the page pool's; every other one only chains the item.
    void Free(void* item) {
        if (!item)
            return;
        auto* page = reinterpret_cast<JBPoolPage*>(reinterpret_cast<std::uintptr_t>(item) & mPageMask);
        if (page == mCurrent) {
            // The current page is never on the full ring: only emptying it
            // needs the page pool.
            if (mCount != 1) {
                *static_cast<void**>(item) = mChain;
                mChain = item;
                page->freeChain = item;
                page->count = --mCount;
                return;
            }
        } else {
            const uint32_t count = page->count;
            if (count != 1 && count != kJBPoolPageFull + mReturnAt + 1) {
                *static_cast<void**>(item) = page->freeChain;
                page->freeChain = item;
                page->count = count - 1;
                return;
            }
        }
        FreeSlow(item);
    }

    std::size_t PageBytes() const { return std::size_t{1} << mSizeClass; }
    std::size_t ItemStride() const { return mStride; }
    std::size_t FirstItemOffset() const { return mFirst; }
    uint32_t ItemsPerPage() const { return mCapacity; }

    JBPoolPage* NewPage() override;
    void FreePage(JBPoolPage* page) override;

private:
    void* AllocateSlow();
    void FreeSlow(void* item);
    // Copies the current page's chain head and count into mChain and mCount.
    void LoadCurrent();

    // The current page's chain head and count, kept here as well as in its
    // header (the header is always up to date). The hot paths read them
    // from here: reading them from the header right after a free wrote the
    // same header fields of another page (same offset within its page)
    // makes the load wait on that store.
    void* mChain = nullptr;
    uint32_t mCount = 0;
    std::uintptr_t mPageMask;
    int mSizeClass;
    std::size_t mStride;
    std::size_t mFirst;
    uint32_t mCapacity;
    uint32_t mReturnUse = kJBPoolReturnAtFirstFree;
    // mReturnUse as the page pool reads it: capacity - 1 for the default
    // and for any use a page cannot reach.
    uint32_t mReturnAt = 0;
};

// The pool of one class T, with pages of 2^SizeClass bytes.
template <class T, int SizeClass>
class cJBTypedPagePool {
public:
    static_assert(JBPoolItemsPerPage(SizeClass, sizeof(T), alignof(T)) >= 1, "page too small for the class");
    static constexpr uint32_t kItemsPerPage = JBPoolItemsPerPage(SizeClass, sizeof(T), alignof(T));

    cJBTypedPagePool() : mPool(SizeClass, sizeof(T), alignof(T)) {}

    // Raw storage for one T (null when out of memory).
    void* Allocate() { return mPool.Allocate(); }
    void Free(void* item) { mPool.Free(item); }
    cJBStaticPagePool& Pool() { return mPool; }

private:
    cJBStaticPagePool mPool;
};

// ---- Block pool. Its initial state is constant, so a pool at namespace
// scope needs no code at start (constinit); only its clean-up runs at exit.
// Chunks come from the framework heap, so a block alignment above 16 bytes
// is not kept.
class cJBBlockPool {
public:
    constexpr explicit cJBBlockPool(std::size_t blockBytes, std::size_t blockAlign = alignof(void*)) noexcept
        : mBlockBytes(JBPoolItemStride(blockBytes, blockAlign)),
          mChunkBytes(JBBlockPoolChunkBytes(mBlockBytes)),
          mAlign(JBPoolItemAlign(blockAlign)) {}
    // Returns every chunk to the framework heap; blocks in use are not
    // destroyed.
    ~cJBBlockPool();
    cJBBlockPool(const cJBBlockPool&) = delete;
    cJBBlockPool& operator=(const cJBBlockPool&) = delete;

    // An uninitialised block, or null when the heap refuses a new chunk.
    void* Allocate();
    // block must come from this pool's Allocate; null does nothing.
    void Free(void* block);

    std::size_t BlockBytes() const { return mBlockBytes; }
    std::size_t ChunkBytes() const { return mChunkBytes; }
    std::size_t BlocksPerChunk() const { return mChunkBytes / mBlockBytes; }
    std::size_t ChunkCount() const;

private:
    std::size_t mBlockBytes;
    std::size_t mChunkBytes;
    std::size_t mAlign;
    void* mChunks = nullptr;  // each chunk's first word links to the next
    void* mFree = nullptr;    // each free block's first word links to the next
};
