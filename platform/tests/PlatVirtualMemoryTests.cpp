#include "platform/h/PlatVirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(PlatVirtualMemory, ReservationsAreAlignedAndCommitInPages) {
    for (std::size_t alignment : {std::size_t(0), plat::kAllocationGranularity, std::size_t(0x80000)}) {
        const std::size_t expected = alignment ? alignment : plat::kAllocationGranularity;
        void* base = plat::VirtualReserve(3 * plat::kPageSize + 1, false, alignment);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(Address(base) % expected, 0u);
        // A commit in the middle of a page widens to whole pages.
        char* p = static_cast<char*>(base);
        ASSERT_TRUE(plat::VirtualCommit(p + 10, 2 * plat::kPageSize));
        std::memset(p, 0x5A, 3 * plat::kPageSize);
        EXPECT_EQ(p[3 * plat::kPageSize - 1], 0x5A);
        EXPECT_TRUE(plat::VirtualRelease(base, 3 * plat::kPageSize + 1));
    }
}

TEST(PlatVirtualMemory, DecommittedPagesReadAsZeroWhenCommittedAgain) {
    char* p = static_cast<char*>(plat::VirtualReserveCommit(4 * plat::kPageSize));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x77, 4 * plat::kPageSize);
    // Only whole pages inside the range go: the partial first page stays.
    ASSERT_TRUE(plat::VirtualDecommit(p + 100, 3 * plat::kPageSize));
    EXPECT_EQ(p[0], 0x77);
    EXPECT_EQ(p[plat::kPageSize - 1], 0x77);
    EXPECT_EQ(p[3 * plat::kPageSize], 0x77);
    ASSERT_TRUE(plat::VirtualCommit(p + plat::kPageSize, 2 * plat::kPageSize));
    for (std::size_t i = plat::kPageSize; i < 3 * plat::kPageSize; i += 512)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_TRUE(plat::VirtualRelease(p, 4 * plat::kPageSize));
}

TEST(PlatVirtualMemory, ImpossibleRequestsFailCleanly) {
    EXPECT_EQ(plat::VirtualReserve(0), nullptr);
    EXPECT_EQ(plat::VirtualReserve(~std::size_t(0)), nullptr);
    EXPECT_EQ(plat::VirtualReserveCommit(std::size_t(1) << 62), nullptr);
    EXPECT_FALSE(plat::VirtualCommit(nullptr, plat::kPageSize));
    EXPECT_FALSE(plat::VirtualRelease(nullptr, plat::kPageSize));
}

TEST(PlatVirtualMemory, ProcessHeapGivesUniqueBlocks) {
    void* a = plat::ProcessHeapAlloc(0);
    void* b = plat::ProcessHeapAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    plat::ProcessHeapFree(a);
    plat::ProcessHeapFree(b);
    plat::ProcessHeapFree(nullptr);
}

}  // namespace
