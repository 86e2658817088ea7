#pragma once
// The route object: one request to bring a mover (a person, or an object to
// be placed) to a routing slot of a target object, with the candidate goal
// positions found for the slot. The router makes one for every walk; the
// primitive that finds a location for an object next to a slot makes one to
// list the slot's goals. Made through the component object by class id.
// Positions are 16.16 fixed point in tiles, levels 1-based.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/sim/h/QHFixedLoc.h"

class cIQHIdPairList;
class cIQHObjectInstance;
class cIQHWaypointList;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHRoute = 0x9BFAE65D;
constexpr uint32_t kJBIID_cIQHRoute = 0x9BFAE65C;

// One candidate goal of a route.
struct sQHRouteGoal {
    int32_t x = 0;  // 16.16
    int32_t y = 0;
    int16_t level = -1;  // 1-based
    float score = 100.0f;
    int16_t objectId = 0;
    int16_t facing = 0;
    int16_t index = 0;
    int16_t matchId = 0;
    int16_t plannerTag = 0;
    uint8_t inBatch = 1;
    uint8_t failed = 0;
};

// One waypoint of a planned path as the router reads it (lot order: x, y).
struct sQHWaypointSummary {
    int32_t x = 0;  // 16.16
    int32_t y = 0;
    int16_t level = 0;  // 1-based
    int16_t objectId = 0;
    int16_t slotIndex = 0;
    int16_t code = 0;
    int16_t flags = 0;
    int16_t kind = 0;
};

// What the router hands the goal selections: the mover it walks and the
// state the mover is in (1 when it is seated on an object).
class cIQHRouteMoverQuery {
public:
    virtual cIQHObjectInstance* GetMoverObject() = 0;
    virtual int32_t GetStateValue() = 0;

protected:
    ~cIQHRouteMoverQuery() = default;
};

class cIQHRoute : public cIJBUnknown {
public:
    virtual bool Init(cIQHObjectInstance* mover, cIQHObjectInstance* startObject, cIQHObjectInstance* target,
                      cIJBUnknown* slot, bool fromRouter, bool acceptPersonBlocked, bool placementOnly) = 0;
    virtual void ComputeGoals() = 0;
    virtual void SetRouterQuad(int16_t a, int16_t b, int16_t c, int16_t d) = 0;
    virtual void GetRouterQuad(int16_t* a, int16_t* b, int16_t* c, int16_t* d) = 0;
    virtual int32_t PickBestGoalIndex() = 0;
    virtual void SortGoals() = 0;
    // 0..7, or -1 for any facing.
    virtual int16_t GoalFacing(const sQHRouteGoal* goal) = 0;
    virtual bool Plan(cIQHObjectInstance* reference) = 0;
    virtual bool PlanQuiet(cIQHObjectInstance* reference, bool flag) = 0;
    // Not AddRef'd; null without a path.
    virtual cIQHWaypointList* GetPath() = 0;
    virtual void ClearPath() = 0;
    virtual float PathLength() = 0;
    virtual float RemainingPathLength() = 0;
    virtual bool HasWaypointsLeft(int32_t ignored, int32_t margin) = 0;
    virtual bool IsWaypointKind1Coded(int32_t offset) = 0;
    virtual bool IsCurrentWaypointKind2Coded() = 0;
    virtual bool StartsWithKind1Code3() = 0;
    virtual bool IsWaypointFlagA(int32_t offset) = 0;
    virtual bool IsWaypointFlagB(int32_t offset) = 0;
    virtual bool GetWaypointPair(int32_t offset, sQHWaypointSummary* first, sQHWaypointSummary* second) = 0;
    virtual bool GetCurrentWaypointCode(int32_t* code, int32_t* flags) = 0;
    virtual bool ChangedSinceLastCheck(int16_t value, float amount, bool force) = 0;
    virtual bool NextSegment(int32_t* start, int32_t* end, bool advance) = 0;
    virtual int16_t GetChosenSourceTag() = 0;
    virtual int16_t GetChosenSourceObject() = 0;
    // The outs past end may be null.
    virtual bool GetSegmentInfo(int32_t* start, int32_t* end, int16_t* routerShort2, float* progress,
                                int32_t* value0, int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4,
                                int32_t* value5, int32_t* value6) = 0;
    virtual bool GetWaypointPairAt(int32_t index, sQHWaypointSummary* first, sQHWaypointSummary* second) = 0;
    virtual void SetRouterShort2(int16_t value) = 0;
    virtual void SetSegmentProgress(float value) = 0;
    virtual void SetSegmentValue0(int32_t value) = 0;
    virtual void SetSegmentValue1(int32_t value) = 0;
    virtual void SetSegmentValue2(int32_t value) = 0;
    virtual void SetSegmentValue3(int32_t value) = 0;
    virtual void SetSegmentValue4(int32_t value) = 0;
    virtual void SetSegmentValue5(int32_t value) = 0;
    virtual void SetSegmentValue6(int32_t value) = 0;
    virtual float GetSavedFloat0() = 0;
    virtual void SetSavedFloat0(float value) = 0;
    virtual float GetSavedFloat1() = 0;
    virtual void SetSavedFloat1(float value) = 0;
    virtual float GetSavedFloat2() = 0;
    virtual void SetSavedFloat2(float value) = 0;
    virtual float GetSavedFloat3() = 0;
    virtual void SetSavedFloat3(float value) = 0;
    virtual int32_t GetSavedInt() = 0;
    virtual void SetSavedInt(int32_t value) = 0;
    virtual void SetRestored(uint8_t value) = 0;
    virtual uint8_t GetRestored() = 0;
    virtual bool GetFromRouter() = 0;
    virtual uint8_t GetRouterFlag2() = 0;
    virtual void SetRouterFlag2(uint8_t value) = 0;
    virtual int32_t GetRouterInt2() = 0;
    virtual void SetRouterInt2(int32_t value) = 0;
    virtual void SetRouterFlag3(uint8_t value) = 0;
    virtual uint8_t GetRouterFlag3() = 0;
    virtual int32_t NextWaypoint() = 0;
    virtual int32_t WaypointCount() = 0;
    virtual bool GetCurrentSegmentTarget(int16_t* objectId, int16_t* slotIndex) = 0;
    virtual int32_t GoalCount() = 0;
    // The goal's record, null out of range.
    virtual sQHRouteGoal* GetGoal(int32_t index) = 0;
    virtual void AddGoal(const sQHRouteGoal& goal) = 0;
    virtual bool HasChosenGoal() = 0;
    // Null without a chosen goal.
    virtual sQHRouteGoal* GetChosenGoal() = 0;
    virtual void SetChosenGoal(int32_t index) = 0;
    virtual void DropChosenGoal() = 0;
    virtual void ClearGoals() = 0;
    // The held slot, target and start object; no reference added.
    virtual cIJBUnknown* GetSlot() = 0;
    virtual cIQHObjectInstance* GetTarget() = 0;
    virtual cIQHObjectInstance* GetStartObject() = 0;
    virtual bool SelectGoalOfTarget(cIQHRouteMoverQuery* query, bool select) = 0;
    virtual bool SelectGoalOfObjectId(cIQHRouteMoverQuery* query, bool select) = 0;
    virtual bool SelectBestGoalAt(cIQHRouteMoverQuery* query, bool select) = 0;
    // Values the route keeps for the router; their meaning is the router's.
    virtual int16_t GetRouterShort0() = 0;
    virtual void SetRouterShort0(int16_t value) = 0;
    virtual int32_t GetRouterWord() = 0;
    virtual void SetRouterWord(int32_t value) = 0;
    virtual int16_t GetRouteTag() = 0;
    virtual void SetRouteTag(int16_t value) = 0;
    virtual int32_t GetRouterInt0() = 0;
    virtual void SetRouterInt0(int32_t value) = 0;
    virtual int32_t GetRouterInt1() = 0;
    virtual void SetRouterInt1(int32_t value) = 0;
    virtual cFixedLoc* StartLocation() = 0;
    virtual void SetStartLocation(const cFixedLoc& location) = 0;
    virtual cFixedLoc* CurrentLocation() = 0;
    virtual void SetCurrentLocation(const cFixedLoc& location) = 0;
    // Radians; -999 means any facing.
    virtual float GetStartAngle() = 0;
    virtual void SetStartAngle(float value) = 0;
    virtual float GetStartWeight() = 0;
    virtual void SetStartWeight(float value) = 0;
    virtual float GetRouterFloat0() = 0;
    virtual void SetRouterFloat0(float value) = 0;
    virtual uint8_t GetRouterFlag0() = 0;
    virtual void SetRouterFlag0(uint8_t value) = 0;
    virtual float DefaultTurnAngle() = 0;
    // No reference added.
    virtual cIQHObjectInstance* GetBlocker() = 0;
    virtual int32_t GetBlockerValue() = 0;
    virtual void SetBlocker(cIQHObjectInstance* blocker, int32_t value) = 0;
    virtual uint8_t GetRouterFlag1() = 0;
    virtual void SetRouterFlag1(uint8_t value) = 0;
    virtual int32_t GetFailureCode() = 0;
    virtual void SetFailureCode(int32_t code) = 0;
    virtual void SetFailureObjectId(int16_t id) = 0;
    virtual int16_t GetFailureObjectId() = 0;
    virtual void SetRouterShort1(int16_t value) = 0;
    virtual int16_t GetRouterShort1() = 0;
    virtual void SetFlagsA(uint8_t value) = 0;
    virtual uint8_t GetFlagsA() = 0;
    virtual void SetFlagsB(uint8_t value) = 0;
    virtual uint8_t GetFlagsB() = 0;
    virtual void SetFlagsC(uint8_t value) = 0;
    virtual uint8_t GetFlagsC() = 0;
    virtual void SetSavedShort(int16_t value) = 0;
    virtual int16_t GetSavedShort() = 0;
    virtual void SetMapEntry(int16_t key, int32_t first, int32_t second) = 0;
    virtual bool FindMapEntry(int16_t key, int32_t* first, int32_t* second) = 0;
    // Two 32-byte scratch blocks the router fills by address.
    virtual uint8_t* RouterBlockA() = 0;
    virtual uint8_t* RouterBlockB() = 0;
    // True while the stream stays good.
    virtual bool Load(cXKIStream& stream) = 0;
    virtual bool Save(cXKOStream& stream) = 0;

protected:
    virtual ~cIQHRoute() = default;

public:
    virtual void SetChosenSourceTag(int16_t tag) = 0;
    virtual void SetChosenSourceObject(int16_t id) = 0;
    // The objects that block the path of the last quiet plan asked for
    // them; null when none was asked. No reference added.
    virtual cIQHIdPairList* GetBlockers() = 0;
};

// The class of the route object, for the director.
cIJBUnknown* QHCreateRoute();
