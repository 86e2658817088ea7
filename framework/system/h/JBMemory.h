#pragma once
// The framework heap: every framework object and container allocates here.

#include <cstddef>
#include <new>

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
