#pragma once
// The framework heap: every framework object and container allocates here.
// Beside it, power-of-two blocks from region pools, and page pools of
// fixed-size objects for clients that make many small objects of one kind.

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/kernel/h/JBUnknown.h"

// Any thread may call these. Out of memory gives null; JBMemAlloc(0) gives a
// unique block; JBMemFree(nullptr) does nothing; JBMemRealloc(nullptr, n)
// allocates, and when it fails the old block stays valid.
void* JBMemAlloc(std::size_t bytes);
void JBMemFree(void* block);
void* JBMemRealloc(void* block, std::size_t bytes);

// Standard-library allocator over the framework heap.
template <class T>
struct JBAllocator {
    using value_type = T;

    JBAllocator() noexcept = default;
    template <class U>
    JBAllocator(const JBAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* p = JBMemAlloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { JBMemFree(p); }

    template <class U>
    bool operator==(const JBAllocator<U>&) const noexcept { return true; }
};

// Base for framework classes whose objects live on the framework heap: `new`
// and `delete` of such a class go through JBMemAlloc and JBMemFree. The global
// operators stay untouched so that memory tools see every other allocation.
struct cJBHeapObject {
    static void* operator new(std::size_t bytes) {
        void* p = JBMemAlloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept { JBMemFree(p); }
};

// Power-of-two blocks: a block of class c has 2^c bytes and starts on a
// multiple of its own size. Valid classes run from 9 (512 bytes) to 19
// (512 KB); others give null. Free with the class given at allocation;
// addresses the pools do not hold are ignored.
constexpr int kJBSizeClassMin = 9;
constexpr int kJBSizeClassMax = 19;
void* SizeClassAlloc(int sizeClass);
void SizeClassFree(void* block, int sizeClass);

// Page pools. A page is a block aligned to its own power-of-two size that
// starts with this header; the rest holds object slots, the free ones chained
// through their first word.
struct JBPoolPage {
    JBPoolPage* next;
    JBPoolPage* prev;
    void* freeChain;
    uint32_t count;  // objects handed out, plus kJBPoolPageFull on the full ring
};
constexpr uint32_t kJBPoolPageFull = 0x40000000;

// A pool keeps a ring of pages with free slots (through the current page)
// and a ring of full pages. The client makes and frees pages; the pool itself
// takes no lock: each pool belongs to one client on one thread.
class cJBPagePool {
public:
    virtual ~cJBPagePool() = default;
    // A new page with its free chain made and a count of 0, or null.
    virtual JBPoolPage* NewPage() = 0;
    virtual void FreePage(JBPoolPage* page) = 0;

    JBPoolPage* mCurrent = nullptr;
    JBPoolPage* mFull = nullptr;
};

// Moves the current page (its chain used up) to the full ring and makes the
// next page with free slots current, making a new page when there is none.
// Returns the new current page's free chain, or null when no page can be made.
void* PagePoolTakePage(cJBPagePool& pool);
// Moves a page from the full ring back to the ring with free slots.
void PagePoolReturnPage(cJBPagePool& pool, JBPoolPage* page);
// Unlinks a page from its ring and frees it, unless it is its ring's only page.
void PagePoolFreePage(cJBPagePool& pool, JBPoolPage* page);
// Frees every page of a ring (the pool's current ring or its full ring).
void PagePoolFreeAll(cJBPagePool& pool, JBPoolPage* ring);

// The client side: takes an object slot (null when no page can be made), and
// gives one back to the page it lies in.
void* PagePoolAllocObject(cJBPagePool& pool);
// A full page goes back to the ring with free slots when its use falls to
// returnUse; kJBPoolReturnAtFirstFree means capacity - 1, the first free.
constexpr uint32_t kJBPoolReturnAtFirstFree = 0xFFFFFFFF;
void PagePoolFreeObject(cJBPagePool& pool, void* object, std::size_t pageSize, uint32_t capacity,
                        uint32_t returnUse = kJBPoolReturnAtFirstFree);

// The allocator service: the framework heap behind an interface.
constexpr uint32_t kJBSID_cIJBAllocator = 0x3AE4BEA3;
constexpr uint32_t kJBIID_cIJBAllocator = 0x3AE4BEAB;

class cIJBAllocator : public cIJBUnknown {
public:
    virtual void* Allocate(std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;
    virtual void* Reallocate(void* block, std::size_t bytes) = 0;

protected:
    ~cIJBAllocator() = default;
};

// A new allocator object over the framework heap, with one reference for the
// caller.
cIJBAllocator* JBCreateHeapAllocator();
