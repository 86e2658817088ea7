#pragma once
// Which registries hold a content id: one table over the ids of every
// registry, each id with a bit per registry that holds it (bit i: registry
// i), so that the lowest registry of an id is one probe however many
// registries there are. Ids hash as the sum of their four words; the table
// spreads that sum over its slots (open addressing, linear probing, kept at
// most half full), so a lookup touches one cache line in the common case.

#include <cstdint>
#include <vector>

#include "persist/game/h/QHContentId.h"
#include "persist/game/source/QHProbeTable.h"

struct sQHContentIdHash {
    std::size_t operator()(const cQHContentId& id) const noexcept {
        return static_cast<uint32_t>(id.words[0] + id.words[1] + id.words[2] + id.words[3]);
    }
};

struct sQHContentIdSpread {
    std::size_t operator()(const cQHContentId& id) const noexcept {
        return static_cast<std::size_t>((static_cast<uint64_t>(sQHContentIdHash()(id)) * 0x9E3779B97F4A7C15ull) >>
                                        32);
    }
};

class cQHContentIdIndex {
public:
    static constexpr uint16_t kMaxRegistries = 32;

    void Insert(uint16_t registry, const cQHContentId& id) {
        if (registry >= kMaxRegistries)
            return;
        bool added = false;
        mTable.Insert(id, added) |= 1u << registry;
    }

    void Erase(uint16_t registry, const cQHContentId& id) {
        if (registry >= kMaxRegistries)
            return;
        uint32_t* bits = mTable.Find(id);
        if (!bits)
            return;
        const uint32_t left = *bits & ~(1u << registry);
        if (left != 0)
            *bits = left;
        else
            mTable.Erase(id);
    }

    // The lowest registry holding the id.
    bool Find(const cQHContentId& id, uint16_t& registry) const {
        const uint32_t* bits = mTable.Find(id);
        if (!bits)
            return false;
        registry = static_cast<uint16_t>(__builtin_ctz(*bits));
        return true;
    }

    void Clear() { mTable.Clear(); }

private:
    // Bit i of an id's value: registry i holds it.
    cQHProbeTable<cQHContentId, uint32_t, sQHContentIdSpread> mTable;
};
