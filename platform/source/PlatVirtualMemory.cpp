#include "platform/h/PlatVirtualMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace plat {

namespace {

constexpr std::size_t kMaxBytes = std::size_t(1) << 62;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) & ~(unit - 1); }

bool IsPowerOfTwo(std::size_t value) { return value && !(value & (value - 1)); }

// mmap only promises page alignment, so over-reserve by the alignment and
// unmap the unaligned head and the unused tail.
void* MapAligned(std::size_t bytes, int protection, bool, std::size_t alignment) {
    if (bytes == 0 || bytes > kMaxBytes)
        return nullptr;
    if (alignment < kAllocationGranularity || !IsPowerOfTwo(alignment))
        alignment = kAllocationGranularity;
    if (alignment > kMaxBytes)
        return nullptr;
    const std::size_t size = RoundUp(bytes, kPageSize);
    const std::size_t span = size + alignment - kPageSize;
    void* raw = mmap(nullptr, span, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, alignment);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* VirtualReserve(std::size_t bytes, bool topDown, std::size_t alignment) {
    return MapAligned(bytes, PROT_NONE, topDown, alignment);
}

void* VirtualReserveCommit(std::size_t bytes, bool topDown, std::size_t alignment) {
    return MapAligned(bytes, PROT_READ | PROT_WRITE, topDown, alignment);
}

bool VirtualCommit(void* address, std::size_t bytes) {
    if (!address || bytes == 0 || bytes > kMaxBytes)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(address) & ~(kPageSize - 1);
    const std::uintptr_t end = RoundUp(reinterpret_cast<std::uintptr_t>(address) + bytes, kPageSize);
    return mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE) == 0;
}

bool VirtualDecommit(void* address, std::size_t bytes) {
    if (!address || bytes > kMaxBytes)
        return false;
    const std::uintptr_t start = RoundUp(reinterpret_cast<std::uintptr_t>(address), kPageSize);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + bytes) & ~(kPageSize - 1);
    if (end <= start)
        return true;
    void* p = reinterpret_cast<void*>(start);
    // Drop the contents first so the pages read as zero when committed again.
    if (madvise(p, end - start, MADV_DONTNEED) != 0)
        return false;
    return mprotect(p, end - start, PROT_NONE) == 0;
}

bool VirtualRelease(void* address, std::size_t bytes) {
    if (!address || bytes == 0 || bytes > kMaxBytes)
        return false;
    return munmap(address, RoundUp(bytes, kPageSize)) == 0;
}

void* ProcessHeapAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void ProcessHeapFree(void* block) { std::free(block); }

}  // namespace plat
