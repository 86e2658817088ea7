#pragma once
// The routing world: the game's side of path planning. It owns the route
// planner, keeps the planner's obstacle map in step with the lot, prices
// tiles for the goal search and runs the route requests of route objects.
// One exists while a neighbourhood is loaded; the application service hands
// it out. Rectangles are given (low y, low x, high y, high x) in tiles, and
// levels are 0-based. Every operation that talks to the planner does nothing
// and answers false (0) until the lot's map has been built.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/sim/h/QHRoutePlanner.h"

class cIJBMessage;
struct cTileLoc;

constexpr uint32_t kJBCLSID_cQHRoutingWorld = 0xCC6DB270;
constexpr uint32_t kJBIID_cIQHRoutingWorld = 0xCC6DB27C;

// One end of a link between two portal points of an object.
struct sQHRouteLinkEnd {
    int16_t objectId = 0;
    float y = 0.0f;
    float x = 0.0f;
    int32_t level = 0;
    float facing = -999.0f;  // radians, -999.0 for none
    int16_t namedSlot = 0;   // non-zero: the end is bound to that named slot of the object
    sQHRouteTag descriptor;
};

// The rim flags of an obstacle rectangle: edges low y, low x, high y, high x;
// corners (low y, low x), (high y, low x), (low y, high x), (high y, high x).
struct sQHRimFlags {
    uint8_t edges[4] = {0, 0, 0, 0};
    uint8_t corners[4] = {0, 0, 0, 0};
};

class cIQHRoutingWorld : public cIJBUnknown {
public:
    virtual bool DoMessage(cIJBMessage* message) = 0;
    virtual void Shutdown() = 0;
    // Called once per simulation frame; it does nothing.
    virtual void OnFrame() = 0;
    // Route planning time is totalled between clock advances.
    virtual void ResetTimerTotal() = 0;
    virtual void SetFlagA(uint8_t value) = 0;
    virtual uint8_t GetFlagA() = 0;
    virtual void SetTimingOn(uint8_t value) = 0;
    virtual uint8_t GetTimingOn() = 0;
    virtual bool IsReady() = 0;
    virtual bool HasTimingToReport() = 0;
    virtual void StartTimer(int16_t id) = 0;
    // Adds the section's time only when id names the running section; ends
    // the running section either way.
    virtual void StopTimer(int16_t id) = 0;
    virtual void SetSpareValue(int32_t value) = 0;
    virtual int32_t GetSpareValue() = 0;
    // The cost table has one entry, the default tile cost.
    virtual void SetCost(int32_t index, float cost) = 0;
    virtual float GetCost(int32_t index) = 0;
    // No reference added.
    virtual cIQHRoutePlanner* GetPlanner() = 0;
    virtual bool IsObjectPending(int16_t objectId) = 0;
    // How many entries of the id were dropped.
    virtual int32_t DropPendingObject(int16_t objectId) = 0;
    // The tile's price for the goal search and its blocking code (0 free,
    // 7 unwalkable, 13 blocked).
    virtual void TileCost(const cTileLoc& tile, int32_t* code, float* cost) = 0;
    // ramp > 1 surrounds the rectangle with a blocking margin of a kind
    // that grows with it.
    virtual bool AddRampedObstacle(int16_t objectId, float lowY, float lowX, float highY, float highX, int32_t level,
                                   float cost, int32_t ramp, QHRouteObstacleCallback callback, cIJBUnknown* object,
                                   uint8_t flag) = 0;
    virtual bool RemoveObstacle101(int16_t objectId) = 0;
    virtual bool HasObstacle101(int16_t objectId) = 0;
    // The planner's 16-bit portal id, 0 when nothing was added.
    virtual int16_t AddPortal(int16_t ownerId, float fromY, float fromX, const sQHRouteTag& from, float toY,
                              float toX, const sQHRouteTag& to, float cost, uint8_t flag,
                              QHRouteCrossingCallback check, QHRouteAccessCallback flags, int32_t level) = 0;
    virtual bool AddPortalCrossingBox(int16_t portalId, float lowY, float lowX, float highY, float highX,
                                      int32_t level, float weight, int32_t flag) = 0;
    virtual bool AddPortalFootprintBox(int16_t portalId, float lowY, float lowX, float highY, float highX,
                                       int32_t level, float weight, int32_t flag) = 0;
    virtual bool RemovePortalOwner(int16_t objectId) = 0;
    virtual bool AddObstacle103(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level,
                                float cost, int32_t kind) = 0;
    virtual bool RemoveObstacle103(uint32_t id) = 0;
    virtual bool HasObstacle103(uint32_t id) = 0;
    // ordered: the link is walked from a to b only.
    virtual bool AddLink(int16_t ownerId, const sQHRouteLinkEnd& a, const sQHRouteLinkEnd& b, float cost,
                         uint8_t flag, uint8_t ordered, QHRouteCrossingCallback check) = 0;
    // Withdraws every portal and box the object registered.
    virtual bool RemoveObjectPortals(int16_t objectId) = 0;
    // A path from one of the starts to one of the goals for the mover (a
    // record whose first value is its id; 0 for none). The path and the
    // blockers list may be null; what comes back carries one reference.
    virtual bool PlanRoute(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts,
                           const sQHRoutePoint& hint, const std::vector<sQHRouteGoalRecord>& goals,
                           cIQHWaypointList** path, int32_t* chosenStart, int32_t* chosenGoal, uint32_t flags,
                           cIQHIdPairList** blockers) = 0;
    virtual void SetQuad(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d) = 0;
    virtual void GetQuad(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d) = 0;
    virtual void AppendDebugText(const char* text) = 0;
    virtual const char* GetDebugText() = 0;

protected:
    virtual ~cIQHRoutingWorld() = default;

public:
    // Rebuilds the dirty levels and commits the map; the planner's answer.
    virtual bool Update() = 0;
    // Walls: blocking, with a margin.
    virtual bool AddObstacle102(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) = 0;
    virtual bool RemoveObstacle102(uint32_t id) = 0;
    virtual bool HasObstacle102(uint32_t id) = 0;
    // Quarter-tile blocks.
    virtual bool AddObstacle104(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) = 0;
    virtual bool RemoveObstacle104(uint32_t id) = 0;
    virtual bool HasObstacle104(uint32_t id) = 0;
    // Object footprints.
    virtual bool AddObstacle105(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) = 0;
    virtual bool RemoveObstacle105(uint32_t id) = 0;
    virtual bool HasObstacle105(uint32_t id) = 0;
    // The small blocks of the tiles' feature points.
    virtual void AddPointObstacles(const std::vector<cTileLoc>& tiles) = 0;
    // The rectangle with rims that steer routes away from the flagged edges
    // and corners; false when the planner refused the rectangle.
    virtual bool AddObstacleWithEdges(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level,
                                      float cost, uint32_t kind, int32_t layer, const sQHRimFlags& rims,
                                      uint8_t last) = 0;
    // The object's footprint is about to change: it is refreshed before the
    // next route is planned.
    virtual void AddPendingObject(int16_t objectId) = 0;
};
