#pragma once
// Region pools behind SizeClassAlloc: regions of 32 equal units, each with a
// 32-bit occupancy map, handing out power-of-two runs of units aligned to
// their own length.

#include "framework/system/h/XKLock.h"

#include <cstddef>
#include <cstdint>
#include <map>

// Where a pool gets its regions and gives them back.
struct JBRegionSource {
    void* (*take)(void* user);
    void (*giveBack)(void* user, void* region);
    void* user;
};

class JBRegionPool {
public:
    JBRegionPool(unsigned unitShift, const JBRegionSource& source);
    ~JBRegionPool();  // gives every region back
    JBRegionPool(const JBRegionPool&) = delete;
    JBRegionPool& operator=(const JBRegionPool&) = delete;

    // units is a power of two from 1 to 32.
    void* Allocate(unsigned units);
    void Free(void* block, unsigned units);

    std::size_t RegionCount() const { return mOpen.size() + mFull.size(); }
    std::size_t FullRegionCount() const { return mFull.size(); }

private:
    using Map = std::map<std::uintptr_t, uint32_t>;  // base -> occupancy; nodes from malloc
    void MoveOnFrom(std::uintptr_t base);

    const unsigned mShift;
    const std::size_t mRegionBytes;
    JBRegionSource mSource;
    Map mOpen;  // regions with free units
    Map mFull;
    std::uintptr_t mCurrent = 0;  // region of the last allocation; 0 for none
    unsigned mNextBit = 0;
};

class JBSizeClassAllocator {
public:
    static constexpr std::size_t kLargeRegionBytes = 0x80000;

    // largeSource null: 512 KB regions straight from the system.
    explicit JBSizeClassAllocator(const JBRegionSource* largeSource = nullptr);
    ~JBSizeClassAllocator();
    JBSizeClassAllocator(const JBSizeClassAllocator&) = delete;
    JBSizeClassAllocator& operator=(const JBSizeClassAllocator&) = delete;

    void* Allocate(int sizeClass);
    void Free(void* block, int sizeClass);

    std::size_t LargeRegionCount();
    std::size_t SmallRegionCount();

private:
    static void* TakeSmallRegion(void* self);
    static void GiveBackSmallRegion(void* self, void* region);

    // One lock for both pools: the small pool calls into the large one.
    cXKCriticalSection mLock;
    JBRegionPool mLarge;
    JBRegionPool mSmall;
};
