#pragma once
// What the search for the best object asks of a person: the rooms it can
// reach, its weight and attraction for an object and the preparation
// before a search. Answered by person objects; an object that does not
// answer is searched with the defaults (every room, weight 1, no bonus).

#include <cstdint>
#include <set>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;

constexpr uint32_t kJBIID_cIQHPersonAutonomy = 0x5A69D3E1;

class cIQHPersonAutonomy : public cIJBUnknown {
public:
    // Empties the set and fills it with the rooms reachable from the room;
    // true when the set applies.
    virtual bool CollectReachableRooms(std::set<int16_t>& rooms, int16_t room) = 0;
    virtual float GetAutonomyWeight(cIQHObjectInstance* object, int32_t argument) = 0;
    virtual float GetAttractionBonus(cIQHObjectInstance* object) = 0;
    // Called before a search; its answer is not used.
    virtual bool PrepareFindBest(int32_t argument) = 0;

protected:
    ~cIQHPersonAutonomy() = default;
};
