#pragma once
// The route planner that the routing world feeds with the lot's obstacles,
// gates and level connectors and asks for paths, the records exchanged with
// it, and the route style a caller hands it to shape facings. The planner
// itself is made through the component object by class id; this header only
// declares what its callers use.
//
// Every record exchanged with the planner puts the lot's y where the planner
// names its x: the planner sees the lot transposed, consistently, and its
// waypoints come back the same way.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIQHWaypointList;
class cIQHIdPairList;
class cQHRouteLevelGrid;
class cQHRouteRequest;

constexpr uint32_t kJBCLSID_cQHRoutePlanner = 0xBCB354AF;
constexpr uint32_t kJBIID_cIQHRoutePlanner = 0x7CB354D2;

// A start position of a request. The planner's object id is the start's
// container tag: non-zero starts at that object's node.
struct sQHRouteStartRecord {
    float y = 0.0f;  // tiles
    float x = 0.0f;
    int32_t level = 0;  // 0-based
    float angle = -999.0f;  // radians, -999.0 for any facing
    float weight = 1.0f;
    int32_t containerTag = 0;  // (container id << 16) | (slot index + 1), or 0
    int32_t startTag = -1;     // not read by the planner
};

// A goal offered to the planner. The goal tag is the planner's object id
// (non-zero: the goal is that object's node); the goal index is not read.
struct sQHRouteGoalRecord {
    float y = 0.0f;
    float x = 0.0f;
    int32_t level = 0;
    float angle = -999.0f;  // not read
    int32_t goalIndex = 0;
    int32_t goalTag = 0;
    float score = 0.0f;
};

// A position with its 0-based level: the hint of a request, a segment end.
struct sQHRoutePoint {
    float y = 0.0f;
    float x = 0.0f;
    int32_t level = 0;
};

// The four 16-bit values that travel with a gate or connector end and come
// back to its callbacks and waypoints. The routing world's end descriptor:
// portal kind, object id, point flags, slot index.
struct sQHRouteTag {
    int16_t values[4] = {0, 0, 0, 0};
};

// The walker of a request, as the planner hands it to every callback: null
// for none, else a record whose first value is the walker's object id.
using QHRouteWalker = const int16_t*;

// An obstacle's per-walker answer: class and cost start at the obstacle's
// own and may be replaced for the rest of one request. The same signature as
// the behaviour machine's route cost callback, so its callbacks pass through.
using QHRouteObstacleCallback = bool (*)(float* cls, float* cost, cIJBUnknown* object, QHRouteWalker walker);
// Whether the walker may cross a connector or gate from the end of fromTag;
// refused starts at the connector's options byte, cost at its crossing cost.
using QHRouteCrossingCallback = bool (*)(uint8_t* refused, float* cost, const sQHRouteTag& fromTag,
                                         const sQHRouteTag& otherTag, QHRouteWalker walker);
// Which sides of a gate are open for the walker: 0 none, 1 side 0, 2 side 1,
// anything else both.
using QHRouteAccessCallback = bool (*)(int32_t* answer, const sQHRouteTag& tagA, const sQHRouteTag& tagB,
                                       QHRouteWalker walker);

// A gate: a door whose two sides open per walker; both ends on one level.
struct sQHRouteGateRecord {
    int32_t ownerId = 0;
    float ax = 0.0f, ay = 0.0f;  // planner axes: ax is the lot's y
    sQHRouteTag aTag;
    float bx = 0.0f, by = 0.0f;
    sQHRouteTag bTag;
    float cost = 1.0f;
    uint8_t options = 0;  // nonzero: refused when no callback answers
    QHRouteCrossingCallback crossing = nullptr;
    QHRouteAccessCallback access = nullptr;
    int32_t level = 0;
};

// A rectangle that steers routes onto a gate (its passage or its door).
struct sQHRouteGateBox {
    uint32_t gateId = 0;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    int32_t level = 0;
    float cost = 1.0f;
    int32_t cls = 0;
};

// One end of a level connector.
struct sQHRouteConnectorEnd {
    float x = 0.0f, y = 0.0f;  // planner axes
    int32_t level = 0;
    float facing = -999.0f;  // radians in [0, 2 pi), or -999.0
    int32_t objectId = 0;    // node key of the object the end is bound to, 0 for none
    sQHRouteTag tag;
};

// A level connector: two route positions joined across levels or objects.
struct sQHRouteConnectorRecord {
    int32_t ownerId = 0;
    sQHRouteConnectorEnd a;
    sQHRouteConnectorEnd b;
    float cost = 1.0f;
    uint8_t options = 0;
    uint8_t oneWay = 0;
    QHRouteCrossingCallback crossing = nullptr;
};

// An end of a live connector as GetConnectorEnds lists it: kind 2 for both
// ends of a two-way connector, 0 and 1 for the ends of a one-way one.
struct sQHConnectorEndRecord {
    float x = 0.0f, y = 0.0f, level = 0.0f;
    int32_t kind = 0;
};

// How a caller wants facings shaped along its routes.
class cIQHRouteStyle {
public:
    virtual void Prepare(QHRouteWalker walker) = 0;
    // The base of the turn cost decay.
    virtual float DecayBase() = 0;
    virtual bool SnapEnabled() = 0;
    // Mode 0 snaps relative to the walker's facing, modes 1 to 3 to the
    // nearest eighth turn.
    virtual float SnapFacing(float angle, int32_t mode) = 0;

protected:
    ~cIQHRouteStyle() = default;
};

class cIQHRoutePlanner : public cIJBUnknown {
public:
    virtual void Init(float originX, float originY, float width, float height, int32_t firstLevel,
                      int32_t levelCount, float smallestCell, float scale) = 0;
    virtual void Clear() = 0;
    // The same operation as Clear, in its own slot.
    virtual void ClearAgain() = 0;
    virtual void SetLevels(int32_t firstLevel, int32_t levelCount) = 0;
    // Keeps the obstacles of the levels in both ranges.
    virtual void ResizeLevels(int32_t firstLevel, int32_t levelCount) = 0;
    virtual bool AddObstacle(uint32_t id, float x0, float y0, float x1, float y1, int32_t level, float cost,
                             int32_t cls, int32_t kind, QHRouteObstacleCallback callback, cIJBUnknown* object,
                             uint8_t flag) = 0;
    virtual bool RemoveObstacles(int32_t kind, uint32_t id) = 0;
    virtual bool HasObstacles(int32_t kind, uint32_t id) = 0;
    // The new gate's id, 0 while a batch is open.
    virtual uint32_t AddGate(const sQHRouteGateRecord& gate) = 0;
    virtual bool AddGatePassage(const sQHRouteGateBox& box) = 0;
    virtual bool AddGateDoor(const sQHRouteGateBox& box) = 0;
    virtual bool RemoveGates(int32_t ownerId) = 0;
    virtual bool AddConnector(const sQHRouteConnectorRecord& connector) = 0;
    virtual bool RemoveConnectors(int32_t ownerId) = 0;
    virtual void Precompute() = 0;
    // True when a route was found. Each out argument may be null; the lists
    // come back with one reference for the caller.
    virtual bool FindPath(QHRouteWalker walker, cIQHRouteStyle* style, const std::vector<sQHRouteStartRecord>& starts,
                          const sQHRoutePoint& goalPoint, const std::vector<sQHRouteGoalRecord>& goals,
                          cIQHWaypointList** waypoints, int32_t* startIndex, int32_t* goalIndex, uint32_t flags,
                          cIQHIdPairList** blockers) = 0;
    virtual bool HasLevel(int32_t level) = 0;
    // The same operation as GetLevelGrid, in its own slot.
    virtual cQHRouteLevelGrid* GetLevelGridAgain(int32_t level) = 0;
    virtual std::vector<sQHConnectorEndRecord> GetConnectorEnds() = 0;
    virtual void SetGridOptions(uint8_t a, uint8_t b) = 0;

protected:
    virtual ~cIQHRoutePlanner() = default;

public:
    virtual void Refresh() = 0;
    // From (x, y, level) to (x, y) on the from point's level.
    virtual bool IsSegmentBlocked(cQHRouteRequest* request, const sQHRoutePoint& from, const sQHRoutePoint& to,
                                  float clearance) = 0;
    // No reference added; the level must lie in the planner's range.
    virtual cQHRouteLevelGrid* GetLevelGrid(int32_t level) = 0;
};
