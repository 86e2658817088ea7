// The framework heap beside the C library's malloc on the same work: small
// blocks of mixed sizes with a window of live blocks, and an immediate
// allocate/free pair.

#include "framework/system/h/JBMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kSizeCount = 4096;  // a power of two
constexpr std::size_t kWindow = 1024;     // live blocks, a power of two

// The same deterministic 8..512-byte sizes for every run and allocator.
const std::vector<std::size_t>& Sizes() {
    static const std::vector<std::size_t> sizes = [] {
        std::vector<std::size_t> out(kSizeCount);
        uint32_t state = 12345;
        for (std::size_t& s : out) {
            state = state * 1664525u + 1013904223u;
            s = 8 + (state >> 8) % 505;
        }
        return out;
    }();
    return sizes;
}

struct JBHeapFunctions {
    static void* Alloc(std::size_t n) { return JBMemAlloc(n); }
    static void Free(void* p) { JBMemFree(p); }
};

struct CFunctions {
    static void* Alloc(std::size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// Each step frees the oldest block of the window and allocates a new one.
template <class F>
void MixedWindow(benchmark::State& state) {
    const std::vector<std::size_t>& sizes = Sizes();
    std::vector<void*> window(kWindow, nullptr);
    std::size_t i = 0;
    for (std::size_t k = 0; k < kWindow; ++k, ++i)
        window[k] = F::Alloc(sizes[i % kSizeCount]);
    for (auto _ : state) {
        void*& slot = window[i & (kWindow - 1)];
        F::Free(slot);
        slot = F::Alloc(sizes[i & (kSizeCount - 1)]);
        static_cast<char*>(slot)[0] = 1;
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* p : window)
        F::Free(p);
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void AllocFreePair(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = F::Alloc(n);
        benchmark::DoNotOptimize(p);
        F::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(MixedWindow, JBHeapFunctions)->Name("Memory/MixedWindow/JBMemAlloc");
BENCHMARK_TEMPLATE(MixedWindow, CFunctions)->Name("Memory/MixedWindow/malloc");
BENCHMARK_TEMPLATE(AllocFreePair, JBHeapFunctions)->Name("Memory/AllocFreePair/JBMemAlloc")->Arg(32)->Arg(400);
BENCHMARK_TEMPLATE(AllocFreePair, CFunctions)->Name("Memory/AllocFreePair/malloc")->Arg(32)->Arg(400);

}  // namespace
