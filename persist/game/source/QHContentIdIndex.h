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

struct sQHContentIdHash {
    std::size_t operator()(const cQHContentId& id) const noexcept {
        return static_cast<uint32_t>(id.words[0] + id.words[1] + id.words[2] + id.words[3]);
    }
};

class cQHContentIdIndex {
public:
    static constexpr uint16_t kMaxRegistries = 32;

    void Insert(uint16_t registry, const cQHContentId& id) {
        if (registry >= kMaxRegistries)
            return;
        if ((mCount + 1) * 2 > mSlots.size())
            Grow();
        std::size_t i = Home(id);
        while (mSlots[i].bits != 0 && mSlots[i].id != id)
            i = (i + 1) & mMask;
        if (mSlots[i].bits == 0) {
            mSlots[i].id = id;
            ++mCount;
        }
        mSlots[i].bits |= 1u << registry;
    }

    void Erase(uint16_t registry, const cQHContentId& id) {
        if (registry >= kMaxRegistries || mSlots.empty())
            return;
        std::size_t i = Find(id);
        if (i == kNone || (mSlots[i].bits &= ~(1u << registry)) != 0)
            return;
        // Backward-shift deletion: later entries of the run move up so that
        // no lookup stops early at the freed slot.
        --mCount;
        for (std::size_t j = (i + 1) & mMask; mSlots[j].bits != 0; j = (j + 1) & mMask) {
            const std::size_t home = Home(mSlots[j].id);
            // The entry at j may move to i when its home does not lie in
            // the cyclic range (i, j].
            if (((j - home) & mMask) >= ((j - i) & mMask)) {
                mSlots[i] = mSlots[j];
                i = j;
            }
        }
        mSlots[i] = Slot();
    }

    // The lowest registry holding the id.
    bool Find(const cQHContentId& id, uint16_t& registry) const {
        const std::size_t i = Find(id);
        if (i == kNone)
            return false;
        registry = static_cast<uint16_t>(__builtin_ctz(mSlots[i].bits));
        return true;
    }

    void Clear() {
        mSlots.clear();
        mMask = 0;
        mCount = 0;
    }

private:
    struct Slot {
        cQHContentId id;
        uint32_t bits = 0;  // 0: the slot is free
    };
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::size_t Home(const cQHContentId& id) const {
        const uint64_t spread = static_cast<uint64_t>(sQHContentIdHash()(id)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(spread >> 32) & mMask;
    }

    std::size_t Find(const cQHContentId& id) const {
        if (mSlots.empty())
            return kNone;
        for (std::size_t i = Home(id);; i = (i + 1) & mMask) {
            if (mSlots[i].bits == 0)
                return kNone;
            if (mSlots[i].id == id)
                return i;
        }
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(mSlots);
        mSlots.assign(old.empty() ? 256 : old.size() * 2, Slot());
        mMask = mSlots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.bits == 0)
                continue;
            std::size_t i = Home(slot.id);
            while (mSlots[i].bits != 0)
                i = (i + 1) & mMask;
            mSlots[i] = slot;
        }
    }

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mCount = 0;
};
