#include "framework/static/h/JBStaticPools.h"

#include <stdexcept>

cJBStaticPagePool::cJBStaticPagePool(int sizeClass, std::size_t itemBytes, std::size_t itemAlign)
    : mPageMask(~((std::uintptr_t{1} << (sizeClass & 63)) - 1)),
      mSizeClass(sizeClass),
      mStride(JBPoolItemStride(itemBytes, itemAlign)),
      mFirst(JBPoolFirstItemOffset(itemAlign)),
      mCapacity(0) {
    if (sizeClass < kJBSizeClassMin || sizeClass > kJBSizeClassMax)
        throw std::invalid_argument("cJBStaticPagePool: page size class out of range");
    // Items are aligned within a page that is aligned to its own size, so an
    // alignment above the page size cannot be kept.
    if ((itemAlign & (itemAlign - 1)) != 0 || JBPoolItemAlign(itemAlign) > PageBytes())
        throw std::invalid_argument("cJBStaticPagePool: bad item alignment");
    mCapacity = JBPoolItemsPerPage(sizeClass, itemBytes, itemAlign);
    if (mCapacity == 0)
        throw std::invalid_argument("cJBStaticPagePool: item larger than a page");
    mReturnAt = mCapacity - 1;
    // The ring starts with one page, so the first allocation is cheap.
    if (JBPoolPage* page = NewPage()) {
        page->next = page->prev = page;
        mCurrent = page;
    }
    LoadCurrent();
}

cJBStaticPagePool::~cJBStaticPagePool() {
    PagePoolFreeAll(*this, mFull);
    PagePoolFreeAll(*this, mCurrent);
}

cJBStaticPagePool::cJBStaticPagePool(int sizeClass, std::size_t itemBytes, std::size_t itemAlign, uint32_t returnUse)
    : cJBStaticPagePool(sizeClass, itemBytes, itemAlign) {
    mReturnUse = returnUse;
    mReturnAt = returnUse == kJBPoolReturnAtFirstFree || returnUse >= mCapacity ? mCapacity - 1 : returnUse;
}

void cJBStaticPagePool::LoadCurrent() {
    if (JBPoolPage* page = mCurrent) {
        mChain = page->freeChain;
        mCount = page->count;
    } else {
        mChain = nullptr;
        mCount = 0;
    }
}

void* cJBStaticPagePool::AllocateSlow() {
    void* item = PagePoolAllocObject(*this);
    LoadCurrent();
    return item;
}

void cJBStaticPagePool::FreeSlow(void* item) {
    PagePoolFreeObject(*this, item, PageBytes(), mCapacity, mReturnUse);
    LoadCurrent();
}

JBPoolPage* cJBStaticPagePool::NewPage() {
    auto* page = static_cast<JBPoolPage*>(SizeClassAlloc(mSizeClass));
    if (!page)
        return nullptr;
    // Free items chained in ascending order: item 0 is handed out first.
    char* items = reinterpret_cast<char*>(page) + mFirst;
    for (uint32_t i = 0; i < mCapacity; ++i)
        *reinterpret_cast<void**>(items + i * mStride) = i + 1 < mCapacity ? items + (i + 1) * mStride : nullptr;
    page->freeChain = items;
    page->count = 0;
    page->next = page->prev = nullptr;
    return page;
}

void cJBStaticPagePool::FreePage(JBPoolPage* page) {
    SizeClassFree(page, mSizeClass);
}

// ---------------------------------------------------------------- blocks

namespace {

// The chunk link sits in front of the blocks, padded so the first block
// keeps its alignment.
std::size_t ChunkHeader(std::size_t align) {
    return (sizeof(void*) + align - 1) / align * align;
}

}  // namespace

cJBBlockPool::~cJBBlockPool() {
    void* chunk = mChunks;
    while (chunk) {
        void* next = *static_cast<void**>(chunk);
        JBMemFree(chunk);
        chunk = next;
    }
    mChunks = nullptr;
    mFree = nullptr;
}

void* cJBBlockPool::Allocate() {
    if (!mFree) {
        const std::size_t header = ChunkHeader(mAlign);
        void* chunk = JBMemAlloc(header + mChunkBytes);
        if (!chunk)
            return nullptr;
        *static_cast<void**>(chunk) = mChunks;
        mChunks = chunk;
        char* blocks = static_cast<char*>(chunk) + header;
        const std::size_t count = BlocksPerChunk();
        for (std::size_t i = 0; i < count; ++i)
            *reinterpret_cast<void**>(blocks + i * mBlockBytes) = i + 1 < count ? blocks + (i + 1) * mBlockBytes : nullptr;
        mFree = blocks;
    }
    void* block = mFree;
    mFree = *static_cast<void**>(block);
    return block;
}

void cJBBlockPool::Free(void* block) {
    if (!block)
        return;
    *static_cast<void**>(block) = mFree;
    mFree = block;
}

std::size_t cJBBlockPool::ChunkCount() const {
    std::size_t n = 0;
    for (void* chunk = mChunks; chunk; chunk = *static_cast<void**>(chunk))
        ++n;
    return n;
}
