#pragma once
// Address-space reservation and page commitment, shaped like the reserve /
// commit / decommit / release calls the allocators expect, plus a small
// process heap for bookkeeping records that must not come from the
// framework heap.

#include <cstddef>

namespace plat {

// Pages are committed in units of kPageSize; reservations start on a
// multiple of kAllocationGranularity (or of a larger power-of-two alignment
// when one is asked for).
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kAllocationGranularity = 65536;

// Reserves address space without committing it: the pages are inaccessible
// until committed. Sizes are rounded up to pages. alignment is a power of two
// of at least kAllocationGranularity; smaller values mean the granularity.
// topDown is a placement hint that may be ignored. Returns null on failure.
void* VirtualReserve(std::size_t bytes, bool topDown = false,
                     std::size_t alignment = kAllocationGranularity);

// Makes pages of a reservation readable and writable. Newly committed pages
// read as zero. The range is widened to whole pages.
bool VirtualCommit(void* address, std::size_t bytes);

// Gives the pages' contents back to the system and makes them inaccessible;
// the address space stays reserved. The range is narrowed to whole pages.
bool VirtualDecommit(void* address, std::size_t bytes);

// Releases a whole reservation; the caller passes the size it reserved.
bool VirtualRelease(void* address, std::size_t bytes);

// Reserves and commits in one call.
void* VirtualReserveCommit(std::size_t bytes, bool topDown = false,
                           std::size_t alignment = kAllocationGranularity);

// The process heap: never the framework heap, so that allocators and their
// locks can keep records here without recursing into themselves.
void* ProcessHeapAlloc(std::size_t bytes);
void ProcessHeapFree(void* block);

}  // namespace plat
