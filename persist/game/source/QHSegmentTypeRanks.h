#pragma once
// The per-type rank table both game segment classes keep for the
// persistence system.

#include <cstdint>
#include <map>

#include "persist/game/h/QHPersistDBSegment.h"

class cQHSegmentTypeRanks {
public:
    bool Set(uint32_t type, int32_t rank) {
        if (rank == kQHNoTypeRank)
            return mRanks.erase(type) != 0;
        mRanks[type] = rank;
        return true;
    }
    int32_t Get(uint32_t type) const {
        auto it = mRanks.find(type);
        return it == mRanks.end() ? kQHNoTypeRank : it->second;
    }

private:
    std::map<uint32_t, int32_t> mRanks;
};
