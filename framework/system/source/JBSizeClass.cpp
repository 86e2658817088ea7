#include "framework/system/source/JBSizeClass.h"

#include "framework/system/h/JBMemory.h"
#include "platform/h/PlatVirtualMemory.h"

#include <iterator>
#include <new>

namespace {

constexpr unsigned kUnitsPerRegion = 32;
constexpr unsigned kLargeShift = 14;  // 16 KB units, 512 KB regions
constexpr unsigned kSmallShift = 9;   // 512-byte units, 16 KB regions (one large unit)

uint32_t MaskOf(unsigned units) { return units >= 32 ? ~0u : (1u << units) - 1; }

// Regions aligned to their own size, so every block is aligned to its own.
void* TakeSystemRegion(void*) {
    return plat::VirtualReserveCommit(JBSizeClassAllocator::kLargeRegionBytes, false,
                                      JBSizeClassAllocator::kLargeRegionBytes);
}
void GiveBackSystemRegion(void*, void* region) {
    plat::VirtualRelease(region, JBSizeClassAllocator::kLargeRegionBytes);
}

}  // namespace

JBRegionPool::JBRegionPool(unsigned unitShift, const JBRegionSource& source)
    : mShift(unitShift), mRegionBytes(std::size_t(kUnitsPerRegion) << unitShift), mSource(source) {}

JBRegionPool::~JBRegionPool() {
    for (const auto& region : mOpen)
        mSource.giveBack(mSource.user, reinterpret_cast<void*>(region.first));
    for (const auto& region : mFull)
        mSource.giveBack(mSource.user, reinterpret_cast<void*>(region.first));
}

void* JBRegionPool::Allocate(unsigned units) {
    const uint32_t mask = MaskOf(units);
    for (;;) {
        if (!mOpen.empty()) {
            auto it = mCurrent ? mOpen.find(mCurrent) : mOpen.end();
            if (it == mOpen.end())
                it = mOpen.begin();
            const auto startIt = it;
            unsigned start = (mNextBit % kUnitsPerRegion) & ~(units - 1);
            do {
                for (unsigned k = 0; k < kUnitsPerRegion; k += units) {
                    const unsigned pos = (start + k) % kUnitsPerRegion;
                    if (it->second & (mask << pos))
                        continue;
                    it->second |= mask << pos;
                    const std::uintptr_t base = it->first;
                    mNextBit = pos + units;
                    mCurrent = base;
                    if (it->second == ~0u) {
                        // Full: the next region in address order takes over.
                        auto next = std::next(it);
                        if (next == mOpen.end())
                            next = mOpen.begin();
                        mCurrent = next == it ? 0 : next->first;
                        try {
                            mFull.emplace(base, ~0u);
                        } catch (const std::bad_alloc&) {
                            // Without a node for the full map the region just
                            // stays among the open ones; it is only searched.
                            return reinterpret_cast<void*>(base + (std::uintptr_t(pos) << mShift));
                        }
                        mOpen.erase(it);
                    }
                    return reinterpret_cast<void*>(base + (std::uintptr_t(pos) << mShift));
                }
                start = 0;
                if (++it == mOpen.end())
                    it = mOpen.begin();
            } while (it != startIt);
        }
        void* region = mSource.take(mSource.user);
        if (!region)
            return nullptr;
        const auto base = reinterpret_cast<std::uintptr_t>(region);
        try {
            mOpen.emplace(base, 0u);
        } catch (const std::bad_alloc&) {
            mSource.giveBack(mSource.user, region);
            return nullptr;
        }
        mCurrent = base;
        mNextBit = 0;
    }
}

void JBRegionPool::MoveOnFrom(std::uintptr_t base) {
    if (mCurrent != base)
        return;
    auto it = mOpen.upper_bound(base);
    if (it == mOpen.end())
        it = mOpen.begin();
    mCurrent = (it == mOpen.end() || it->first == base) ? 0 : it->first;
}

void JBRegionPool::Free(void* block, unsigned units) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    auto find = [&](Map& map) {
        auto it = map.upper_bound(address);
        if (it == map.begin())
            return map.end();
        --it;
        return address - it->first < mRegionBytes ? it : map.end();
    };
    auto it = find(mOpen);
    if (it == mOpen.end()) {
        auto full = find(mFull);
        if (full == mFull.end())
            return;
        const std::uintptr_t base = full->first;
        try {
            it = mOpen.emplace(base, full->second).first;
        } catch (const std::bad_alloc&) {
            return;  // the block stays taken; nothing is corrupted
        }
        mFull.erase(full);
    }
    const std::uintptr_t offset = address - it->first;
    const unsigned pos = static_cast<unsigned>(offset >> mShift);
    // A pointer that is not the start of a block of this size is ignored
    // rather than clearing somebody else's units.
    if ((offset & ((std::uintptr_t(1) << mShift) - 1)) || (pos & (units - 1)) || pos + units > kUnitsPerRegion)
        return;
    it->second &= ~(MaskOf(units) << pos);
    if (it->second == 0) {
        const std::uintptr_t base = it->first;
        MoveOnFrom(base);
        mOpen.erase(it);
        mSource.giveBack(mSource.user, reinterpret_cast<void*>(base));
    }
}

JBSizeClassAllocator::JBSizeClassAllocator(const JBRegionSource* largeSource)
    : mLarge(kLargeShift, largeSource ? *largeSource : JBRegionSource{TakeSystemRegion, GiveBackSystemRegion, nullptr}),
      mSmall(kSmallShift, JBRegionSource{TakeSmallRegion, GiveBackSmallRegion, this}) {}

// Members go in reverse order: the small pool gives its regions back to the
// large pool before the large pool gives everything back to its source.
JBSizeClassAllocator::~JBSizeClassAllocator() = default;

void* JBSizeClassAllocator::TakeSmallRegion(void* self) {
    return static_cast<JBSizeClassAllocator*>(self)->mLarge.Allocate(1);
}

void JBSizeClassAllocator::GiveBackSmallRegion(void* self, void* region) {
    static_cast<JBSizeClassAllocator*>(self)->mLarge.Free(region, 1);
}

void* JBSizeClassAllocator::Allocate(int sizeClass) {
    if (sizeClass < kJBSizeClassMin || sizeClass > kJBSizeClassMax)
        return nullptr;
    ScopedLock lock(mLock);
    if (sizeClass >= static_cast<int>(kLargeShift))
        return mLarge.Allocate(1u << (sizeClass - kLargeShift));
    return mSmall.Allocate(1u << (sizeClass - kSmallShift));
}

void JBSizeClassAllocator::Free(void* block, int sizeClass) {
    if (!block || sizeClass < kJBSizeClassMin || sizeClass > kJBSizeClassMax)
        return;
    ScopedLock lock(mLock);
    if (sizeClass >= static_cast<int>(kLargeShift))
        mLarge.Free(block, 1u << (sizeClass - kLargeShift));
    else
        mSmall.Free(block, 1u << (sizeClass - kSmallShift));
}

std::size_t JBSizeClassAllocator::LargeRegionCount() {
    ScopedLock lock(mLock);
    return mLarge.RegionCount();
}

std::size_t JBSizeClassAllocator::SmallRegionCount() {
    ScopedLock lock(mLock);
    return mSmall.RegionCount();
}

namespace {
// Built on first use and kept to the end of the process.
JBSizeClassAllocator& GlobalSizeClassAllocator() {
    alignas(JBSizeClassAllocator) static unsigned char storage[sizeof(JBSizeClassAllocator)];
    static JBSizeClassAllocator* const allocator = new (storage) JBSizeClassAllocator();
    return *allocator;
}
}  // namespace

void* SizeClassAlloc(int sizeClass) { return GlobalSizeClassAllocator().Allocate(sizeClass); }

void SizeClassFree(void* block, int sizeClass) { GlobalSizeClassAllocator().Free(block, sizeClass); }
