#pragma once
// The 16-byte resource key that addresses every resource of the resource
// database, its order and hash, and the ids of the database's interfaces.
//
// Keys sort by type, group, instance-high, then instance, each unsigned: the
// high word of a 64-bit instance ranks before the low one. Hashed tables mix
// all four words; content holds thousands of keys that share small instance
// numbers across types and groups.

#include <cstddef>
#include <cstdint>

struct cJBResourceKey {
    uint32_t type = 0;
    uint32_t group = 0;
    uint32_t instance = 0;
    uint32_t instanceHigh = 0;

    bool operator==(const cJBResourceKey&) const = default;
    bool operator<(const cJBResourceKey& other) const {
        if (type != other.type)
            return type < other.type;
        if (group != other.group)
            return group < other.group;
        if (instanceHigh != other.instanceHigh)
            return instanceHigh < other.instanceHigh;
        return instance < other.instance;
    }
};

struct cJBResourceKeyHash {
    std::size_t operator()(const cJBResourceKey& key) const noexcept {
        uint64_t a = (static_cast<uint64_t>(key.type) << 32) | key.group;
        uint64_t b = (static_cast<uint64_t>(key.instanceHigh) << 32) | key.instance;
        uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        return static_cast<std::size_t>(h);
    }
};

// Interfaces of the resource database.
constexpr uint32_t kJBIID_cIJBPersistResourceManager = 0x656B8EFC;
constexpr uint32_t kJBIID_cIJBPersistDBSegment = 0x656B8F0C;
constexpr uint32_t kJBIID_cIJBPersistDBRecord = 0xE56B8F03;
constexpr uint32_t kJBIID_cIJBPersistDBSerialRecord = 0xC56B8F08;
constexpr uint32_t kJBIID_cIJBPersistResource = 0x456B8F1D;
constexpr uint32_t kJBIID_cIJBResourceFactory = 0xA56B8F17;
constexpr uint32_t kJBIID_cIJBResourceCache = 0x6BB923E4;
constexpr uint32_t kJBIID_cIJBPersistDBKeyFilter = 0x8865CD89;
