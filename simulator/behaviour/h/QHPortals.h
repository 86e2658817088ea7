#pragma once
// The portal records an object publishes: a point per slot that joins
// places (a door's two sides, a stair's ends) and links between two points.
// Point indices in the object's list are the points' identities.

#include <cstdint>
#include <string>

#include "framework/maths/h/JBVector.h"
#include "simulator/sim/h/QHRoutePlanner.h"

class cIQHRoomGraph;

struct sQHPortalPoint {
    int16_t objectId = 0;    // the object owning the slot
    int16_t pointFlags = 0;  // bit 0: slot flag 22 clear, bit 1: slot flag 23 clear
    int32_t slotIndex = 0;
    std::string name;  // lower-cased
    cJBVector3 offset{0.0f, 0.0f, 0.0f};  // object space
    int32_t slotFacing = 0;
    int16_t namedSlotIndex = 0;  // 1-based, in the object's second slot list
};

struct sQHPortalLink {
    int32_t fromPoint = -1;
    int32_t toPoint = -1;
    std::string fromName;
    std::string toName;
    int32_t linkKind = 0;  // 1: made from the linked-object data words
};

// The name with its direction ending swapped ("_n" and "_s", "_ne" and
// "_sw", "_top" and "_bottom", ...), lower-cased; empty when it has none.
std::string QHMakeOppositePortalName(const std::string& name);
