#pragma once
// The route object: one request to bring a mover (a person, or an object to
// be placed) to a routing slot of a target object, with the candidate goal
// positions found for the slot. The router makes one for every walk; the
// primitive that finds a location for an object next to a slot makes one to
// list the slot's goals. Made through the component object by class id.
// The operations past GetGoal arrive with the routing subsystem.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;
class cIQHRoutePath;
struct sQHWaypointSummary;
struct sQHSegmentEnd;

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
    virtual cIQHRoutePath* GetPath() = 0;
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
    virtual bool NextSegment(sQHSegmentEnd* start, sQHSegmentEnd* end, bool advance) = 0;
    virtual int32_t GetChosenSourceTag() = 0;
    virtual cIQHObjectInstance* GetChosenSourceObject() = 0;
    virtual bool GetSegmentInfo(sQHSegmentEnd* start, sQHSegmentEnd* end, int16_t* routerShort2, float* progress,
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
    virtual void GetCurrentSegmentTarget(int16_t* objectId, int16_t* slotIndex) = 0;
    virtual int32_t GoalCount() = 0;
    // The goal's record, null out of range.
    virtual sQHRouteGoal* GetGoal(int32_t index) = 0;

protected:
    ~cIQHRoute() = default;
};
