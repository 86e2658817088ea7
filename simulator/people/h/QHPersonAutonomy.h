#pragma once
// What the searches of the behaviour primitives ask of a person: the rooms
// it can reach, its weight and attraction for an object, the preparation
// before a search, and its walks over the objects it knows and those near
// it. Answered by person objects; for Find Best Object an object that does
// not answer is searched with the defaults (every room, weight 1, no bonus).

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
    // Writes the id after *cell among the objects the person knows (in its
    // order; false when the id is not among them or none follows), with the
    // distance in tiles and the angle (radians, relative to the person's
    // facing, plus pi).
    virtual bool GetNextClosePerson(int16_t* cell, float* distance, float* angle) = 0;
    // Writes the id after *cell among the objects within the radius (tiles,
    // at most 16) around the person; false when there is none.
    virtual bool NextNearbyObject(int16_t* cell, int32_t radius) = 0;

protected:
    ~cIQHPersonAutonomy() = default;
};
