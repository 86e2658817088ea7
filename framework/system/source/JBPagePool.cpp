#include "framework/system/h/JBMemory.h"

#include <cstdint>

namespace {

void RingAppend(JBPoolPage*& ring, JBPoolPage* page) {
    if (!ring) {
        page->next = page->prev = page;
        ring = page;
        return;
    }
    page->next = ring;
    page->prev = ring->prev;
    ring->prev->next = page;
    ring->prev = page;
}

void RingInsertAfter(JBPoolPage* position, JBPoolPage* page) {
    page->prev = position;
    page->next = position->next;
    position->next->prev = page;
    position->next = page;
}

void RingRemove(JBPoolPage*& ring, JBPoolPage* page) {
    if (page->next == page) {
        ring = nullptr;
        return;
    }
    if (ring == page)
        ring = page->next;
    page->prev->next = page->next;
    page->next->prev = page->prev;
}

}  // namespace

void* PagePoolTakePage(cJBPagePool& pool) {
    JBPoolPage* current = pool.mCurrent;
    if (!current) {
        JBPoolPage* page = pool.NewPage();
        if (!page)
            return nullptr;
        RingAppend(pool.mCurrent, page);
        return page->freeChain;
    }
    JBPoolPage* next = current->next;
    if (next == current) {
        next = pool.NewPage();
        if (!next)
            return nullptr;  // the used-up page stays current
        RingInsertAfter(current, next);
    }
    RingRemove(pool.mCurrent, current);
    current->count += kJBPoolPageFull;
    RingAppend(pool.mFull, current);
    pool.mCurrent = next;
    return next->freeChain;
}

void PagePoolReturnPage(cJBPagePool& pool, JBPoolPage* page) {
    RingRemove(pool.mFull, page);
    page->count -= kJBPoolPageFull;
    // Next in line after the current page, so its free slots are used soon.
    if (pool.mCurrent)
        RingInsertAfter(pool.mCurrent, page);
    else
        RingAppend(pool.mCurrent, page);
}

void PagePoolFreePage(cJBPagePool& pool, JBPoolPage* page) {
    // Keeping a ring's last page avoids making and freeing a page over and
    // over when one object comes and goes.
    if (page->next == page)
        return;
    RingRemove((page->count & kJBPoolPageFull) ? pool.mFull : pool.mCurrent, page);
    pool.FreePage(page);
}

void PagePoolFreeAll(cJBPagePool& pool, JBPoolPage* ring) {
    if (!ring)
        return;
    if (ring == pool.mCurrent)
        pool.mCurrent = nullptr;
    if (ring == pool.mFull)
        pool.mFull = nullptr;
    JBPoolPage* page = ring;
    do {
        JBPoolPage* next = page->next;
        pool.FreePage(page);
        page = next;
    } while (page != ring);
}

void* PagePoolAllocObject(cJBPagePool& pool) {
    void* object = pool.mCurrent ? pool.mCurrent->freeChain : nullptr;
    if (!object) {
        object = PagePoolTakePage(pool);
        if (!object)
            return nullptr;
    }
    JBPoolPage* page = pool.mCurrent;
    page->freeChain = *static_cast<void**>(object);
    ++page->count;
    return object;
}

void PagePoolFreeObject(cJBPagePool& pool, void* object, std::size_t pageSize, uint32_t capacity,
                        uint32_t returnUse) {
    if (returnUse == kJBPoolReturnAtFirstFree || returnUse >= capacity)
        returnUse = capacity - 1;
    auto* page = reinterpret_cast<JBPoolPage*>(reinterpret_cast<std::uintptr_t>(object) & ~(pageSize - 1));
    *static_cast<void**>(object) = page->freeChain;
    page->freeChain = object;
    const uint32_t before = page->count--;
    if (page->count == 0)
        PagePoolFreePage(pool, page);
    else if ((before & kJBPoolPageFull) && page->count == kJBPoolPageFull + returnUse)
        PagePoolReturnPage(pool, page);
}
