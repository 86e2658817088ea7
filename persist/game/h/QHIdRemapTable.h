#pragma once
// The id remap table (resource type Gtab): pairs of (from, to) ids saved
// beside a lot, by which the ids stored in the lot are carried over to the
// ids that replaced them. Resolve follows chains of pairs: each step takes
// the first pair, in table order, not used yet in this lookup whose from is
// the current id, so chains end at their last pair and cycles end once every
// pair of the cycle has been used.
//
// Stored form, little-endian: uint32 type (0x47746162), uint32 version (81),
// uint32 reserved, uint32 count, then count pairs of int32 from and int32 to.
// While the table reads or writes, the stream's version context holds the
// version.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"

constexpr uint32_t kQHIdRemapTableType = 0x47746162;  // Gtab
constexpr uint32_t kQHIdRemapTableVersion = 81;

class cQHIdRemapTable final : public cJBCountedSlotsOf<cQHIdRemapTable, cIJBStreamable> {
public:
    struct sPair {
        uint32_t from;
        uint32_t to;
    };

    cQHIdRemapTable() = default;
    ~cQHIdRemapTable() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Write(cXKOStream& stream) override;
    // Replaces the pairs; on a failed read the table is left empty.
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kQHIdRemapTableType; }

    uint32_t Resolve(uint32_t id);
    void AddPair(uint32_t from, uint32_t to);
    void Clear();
    const std::vector<sPair>& GetPairs() const { return mPairs; }

private:
    // Where each from value's pairs lie (positions in table order), and how
    // many of them the current lookup has used: a lookup always takes a
    // value's pairs from the front of its list.
    struct sChain {
        std::vector<uint32_t> positions;
        uint32_t used = 0;
        uint32_t lookup = 0;  // the lookup that last touched used
    };

    std::vector<sPair> mPairs;
    std::unordered_map<uint32_t, sChain> mChains;
    uint32_t mLookup = 0;
};
