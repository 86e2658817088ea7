#pragma once
// The problems a placement test finds, in the order it finds them. Trees
// read the first one's code (data word 52 of the placing object) to learn
// why a placement was refused.

#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

// Issue codes the primitives themselves add.
constexpr int16_t kQHIssueInvalidTile = 2;
constexpr int16_t kQHIssueWall = 8;
constexpr int16_t kQHIssueBlockedByObject = 12;
constexpr int16_t kQHIssueMultiTileInSlot = 17;

struct cPlacementIssue {
    int16_t code = 0;
    uint32_t tile = 0;                          // packed: y, x and the 1-based level
    cJBRefPtr<cIQHObjectInstance> object;      // the object concerned, or none

    int16_t GetCode() const { return code; }
};

class cPlacementIssueSet {
public:
    void Add(int16_t code, uint32_t tile, cIQHObjectInstance* object = nullptr) {
        mIssues.push_back({code, tile, cJBRefPtr<cIQHObjectInstance>(object)});
    }
    // The first issue in arrival order, or an empty issue with code 0.
    cPlacementIssue GetFirstIssue() const { return mIssues.empty() ? cPlacementIssue{} : mIssues.front(); }
    bool Empty() const { return mIssues.empty(); }
    std::size_t Count() const { return mIssues.size(); }
    // In arrival order.
    const std::vector<cPlacementIssue>& Issues() const { return mIssues; }

private:
    std::vector<cPlacementIssue> mIssues;
};
