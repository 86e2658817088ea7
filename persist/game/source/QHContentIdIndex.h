#pragma once
// Which registries hold a content id: one hash table over the ids of every
// registry, each id with a bit per registry that holds it (bit i: registry
// i), so that the lowest registry of an id is one probe however many
// registries there are. Ids hash as the sum of their four words.

#include <cstdint>
#include <unordered_map>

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
        if (registry < kMaxRegistries)
            mBits[id] |= 1u << registry;
    }
    void Erase(uint16_t registry, const cQHContentId& id) {
        auto it = mBits.find(id);
        if (it != mBits.end() && registry < kMaxRegistries && (it->second &= ~(1u << registry)) == 0)
            mBits.erase(it);
    }
    // The lowest registry holding the id.
    bool Find(const cQHContentId& id, uint16_t& registry) const {
        auto it = mBits.find(id);
        if (it == mBits.end() || it->second == 0)
            return false;
        registry = static_cast<uint16_t>(__builtin_ctz(it->second));
        return true;
    }
    void Clear() { mBits.clear(); }

private:
    std::unordered_map<cQHContentId, uint32_t, sQHContentIdHash> mBits;
};
