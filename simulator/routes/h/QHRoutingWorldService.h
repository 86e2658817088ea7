#pragma once
// Making the routing world. The neighbourhood's load creates one and hands
// it to the application service; the behaviour machine reaches its
// footprint side through QHRoutingWorldChangesOf.

#include <cstdint>

#include "simulator/sim/h/QHRoutingWorld.h"

class cIWorldDB;
class cIQHRoutingWorldChanges;

// The framework messages the routing world answers.
constexpr uint32_t kQHMsgLotLoaded = 179;
constexpr uint32_t kQHMsgLotUnloaded = 181;
constexpr uint32_t kQHMsgLotClosing = 182;
constexpr uint32_t kQHMsgLotLeaving = 189;
constexpr uint32_t kQHMsgRoutingUpdate = 139;
constexpr uint32_t kQHMsgRebuildAllA = 0x0B4CF016;
constexpr uint32_t kQHMsgRebuildAllB = 0xCB7042A4;
// Walls added and removed are the object module's kQHMsgWallChangedA and B.
constexpr uint32_t kQHMsgFloorChanged = 0x2B4CF327;
constexpr uint32_t kQHMsgLevelTilesChanged = 0x2B4CF334;
constexpr uint32_t kQHMsgLevelRangeChanged = 0x2B4D1900;
constexpr uint32_t kQHMsgFootprintChanged = 0x0B537176;
constexpr uint32_t kQHMsgFootprintAdded = 0x8B4E14B8;
constexpr uint32_t kQHMsgFootprintRemoved = 0x8B4E14C0;
constexpr uint32_t kQHMsgObjectPlaced = 0x8B994DA6;
constexpr uint32_t kQHMsgObjectAreaPlaced = 0xAB994DC0;
constexpr uint32_t kQHMsgTilePointsChanged = 0xF057C9AB;

// The obstacle layers of the planner.
constexpr int32_t kQHLayerTiles = 2;
constexpr int32_t kQHLayerRamped = 101;
constexpr int32_t kQHLayerWalls = 102;
constexpr int32_t kQHLayerPlain = 103;
constexpr int32_t kQHLayerQuarters = 104;
constexpr int32_t kQHLayerFootprints = 105;
constexpr int32_t kQHLayerPosts = 106;

// A new routing world with one reference. The planner is held (the
// component object's planner when null; without one the world never becomes
// ready); the world database is read when the lot's messages arrive (the
// world database service when null). Subscribes to its messages when the
// message server exists.
cIQHRoutingWorld* QHCreateRoutingWorld(cIQHRoutePlanner* planner = nullptr, cIWorldDB* world = nullptr);

// The footprint side of a routing world made by QHCreateRoutingWorld; null
// for any other object.
cIQHRoutingWorldChanges* QHRoutingWorldChangesOf(cIQHRoutingWorld* routing);

// The clock of the timed sections, in milliseconds; the render service's
// animation clock by default.
void QHSetRoutingWorldClock(cIQHRoutingWorld* routing, uint32_t (*now)());
