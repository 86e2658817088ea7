#include "framework/system/h/JBMemory.h"

#include <cstdint>
#include <cstdlib>

#if !K2G_HEAP_MALLOC
#include "framework/system/source/JBHeap.h"
#endif

#if K2G_HEAP_MALLOC

// Memory tools only see blocks that come from malloc, so this build leaves
// the framework heap out of the path.
namespace {
constexpr std::size_t kMaxRequest = std::size_t(1) << 62;
}

void* JBMemAlloc(std::size_t bytes) { return bytes >= kMaxRequest ? nullptr : std::malloc(bytes ? bytes : 1); }

void JBMemFree(void* block) { std::free(block); }

void* JBMemRealloc(void* block, std::size_t bytes) {
    // realloc(p, 0) would free the block; the heap gives a small one instead.
    return bytes >= kMaxRequest ? nullptr : std::realloc(block, bytes ? bytes : 1);
}

#else

namespace {
// Built on first use and never destroyed: static destructors of other
// objects may still free into it at exit.
JBHeap& GlobalHeap() {
    alignas(JBHeap) static unsigned char storage[sizeof(JBHeap)];
    static JBHeap* const heap = new (storage) JBHeap();
    return *heap;
}

// Each thread keeps a few freed small blocks per chunk size and hands them
// out again without taking the heap's lock, which is what makes small,
// short-lived allocations cheap. Cached chunks stay "in use" as far as the
// heap can tell; a thread gives its cache back when it ends.
constexpr std::size_t kCacheBins = 34;  // chunk sizes up to 528 bytes
constexpr uint8_t kCacheDepth = 8;

struct ThreadCache {
    void* heads[kCacheBins];  // blocks chained through their first word
    uint8_t counts[kCacheBins];
    bool flushRegistered;
    bool closed;  // the thread is ending: no more caching
};
// Plain data, so it needs no construction and is usable at any time, even
// from destructors that run after the flusher below.
thread_local ThreadCache tCache;

struct ThreadCacheFlusher {
    ~ThreadCacheFlusher() {
        tCache.closed = true;
        for (std::size_t i = 0; i < kCacheBins; ++i) {
            void* p = tCache.heads[i];
            while (p) {
                void* next = *static_cast<void**>(p);
                GlobalHeap().Free(p);
                p = next;
            }
            tCache.heads[i] = nullptr;
            tCache.counts[i] = 0;
        }
    }
};
thread_local ThreadCacheFlusher tFlusher;

}  // namespace

void* JBMemAlloc(std::size_t bytes) {
    const std::size_t index = JBHeap::ChunkSizeForRequest(bytes) >> 4;
    if (index < kCacheBins) {
        if (void* p = tCache.heads[index]) {
            tCache.heads[index] = *static_cast<void**>(p);
            --tCache.counts[index];
            return p;
        }
    }
    return GlobalHeap().Allocate(bytes);
}

void JBMemFree(void* block) {
    if (!block)
        return;
    const std::size_t index = JBHeap::ChunkSizeOf(block) >> 4;
    if (index < kCacheBins && tCache.counts[index] < kCacheDepth && !tCache.closed) {
        if (!tCache.flushRegistered) {
            tCache.flushRegistered = true;
            // The first use of the flusher registers its destructor for
            // this thread.
            [[maybe_unused]] ThreadCacheFlusher* flusher = &tFlusher;
        }
        *static_cast<void**>(block) = tCache.heads[index];
        tCache.heads[index] = block;
        ++tCache.counts[index];
        return;
    }
    GlobalHeap().Free(block);
}

void* JBMemRealloc(void* block, std::size_t bytes) { return GlobalHeap().Reallocate(block, bytes); }

#endif
