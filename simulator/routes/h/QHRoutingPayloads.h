#pragma once
// What the routing world reads from the payloads of the world model's
// messages. A message carries its payload as its interface; a payload that
// does not answer the expected id leaves the routing map unchanged.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/routes/h/QHWorldDB.h"

// A wall segment added (first id) or removed (second id).
constexpr uint32_t kJBIID_cIQHWallAddedPayload = 0x2AB8190C;
constexpr uint32_t kJBIID_cIQHWallRemovedPayload = 0x4AB8192E;
// A changed floor location (first id) or a changed level location.
constexpr uint32_t kJBIID_cIQHFloorChangedPayload = 0x6AB81938;
constexpr uint32_t kJBIID_cIQHLevelChangedPayload = 0x0ABAA824;
// A multi-tile footprint's object and location.
constexpr uint32_t kJBIID_cIQHFootprintPayload = 0x4B4BCFD9;
// An object placed with its location and area.
constexpr uint32_t kJBIID_cIQHObjectAreaPayload = 0xCB994EE1;
// Tiles whose feature points changed.
constexpr uint32_t kJBIID_cIQHTileListPayload = 0xF057CC9E;

class cIQHWallSegmentPayload : public cIJBUnknown {
public:
    virtual cLotSegment GetSegment() = 0;

protected:
    ~cIQHWallSegmentPayload() = default;
};

class cIQHLocationPayload : public cIJBUnknown {
public:
    virtual cLotPosition GetLocation() = 0;

protected:
    ~cIQHLocationPayload() = default;
};

// The footprint and object-area payloads: an object, a location and (for
// the area) a rectangle in lot coordinates.
class cIQHObjectPlacePayload : public cIJBUnknown {
public:
    virtual int16_t GetObjectId() = 0;
    virtual cLotPosition GetLocation() = 0;
    virtual sQHLotRect GetRect() = 0;

protected:
    ~cIQHObjectPlacePayload() = default;
};

class cIQHTileListPayload : public cIJBUnknown {
public:
    virtual void GetTiles(std::vector<cTileLoc>& out) = 0;

protected:
    ~cIQHTileListPayload() = default;
};
