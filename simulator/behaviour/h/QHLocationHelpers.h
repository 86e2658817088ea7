#pragma once
// Small conversions between the position forms the object code and the
// placing primitives use, the one-tile step of each direction code, the
// listed item ids of the object's per-item record, and two checks over the
// items of a route that the router makes before it walks.

#include <cstdint>

#include "simulator/sim/h/QHFixedLoc.h"

class cIQHObjectInstance;

// A float position on the lot: x and y in tiles and the 0-based level.
struct cQHLotPosition {
    float x = 0;
    float y = 0;
    int32_t level = 0;
};

// Adds the one-tile step of code & 7 to the two integers (y first).
void StepByDirection(int32_t code, int32_t& y, int32_t& x);
// The step of code & 7 as a 16.16 offset.
cFixedLoc FixedOffsetFromDirection(int32_t code);
// Each coordinate times factor, truncated toward zero.
cFixedLoc ScaleFixedVector(float factor, cFixedLoc location);
// The squared distance in tiles.
float FixedDistanceSquared(cFixedLoc a, cFixedLoc b);
// Both coordinates rounded through 16.16, level kept. The result's x is the
// input's y and its y the input's x: callers only compare differences of two
// quantized points, so the swap never shows.
cQHLotPosition QuantizePosition(const cQHLotPosition& position);
// True for the seven item ids that get a per-item record on an object.
bool IsListedObjectId(uint32_t id);

// What the route checks need of a route and of its items.
class cIQHRouteItem {
public:
    // The object the item goes to, or null.
    virtual cIQHObjectInstance* Target() = 0;
    virtual int32_t State() = 0;

protected:
    ~cIQHRouteItem() = default;
};

class cIQHRouteItems {
public:
    virtual cIQHRouteItem* CurrentItem() = 0;
    virtual int32_t ItemCount() = 0;
    virtual cIQHRouteItem* Item(int32_t index) = 0;

protected:
    ~cIQHRouteItems() = default;
};

// The application component that tells which object ids an item may stop
// at; its answer decides whether a state-3 item counts.
class cIQHObjectIdFilter {
public:
    virtual bool Accepts(int16_t objectId) = 0;

protected:
    ~cIQHObjectIdFilter() = default;
};

// True when the item has a target whose id the filter accepts and the item
// is in state 3. False without a filter.
bool IsItemAtState3(cIQHRouteItem* item, cIQHObjectIdFilter* filter);
// The current item, or else any item from the last to the first.
bool RouteHasItemAtState3(cIQHRouteItems* route, cIQHObjectIdFilter* filter);
