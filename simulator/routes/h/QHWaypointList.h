#pragma once
// A planned path as the planner hands it out: a counted list of waypoints,
// one per point the walker passes, and the counted list of id pairs that
// names what blocks a found path. Both are made through the component
// object by class id, so callers and the planner share one implementation.
//
// Positions come in the planner's order: a waypoint's x is the lot's y and
// its y the lot's x.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

constexpr uint32_t kJBCLSID_cQHWaypointList = 0xEB300672;
constexpr uint32_t kJBIID_cIQHWaypointList = 0xEB30066B;
constexpr uint32_t kJBCLSID_cQHIdPairList = 0x4DACEC74;
constexpr uint32_t kJBIID_cIQHIdPairList = 0x4DACEC6B;

constexpr float kQHNoFacing = -999.0f;

// Waypoint kinds.
enum eQHWaypointKind : int32_t {
    kQHWaypointPlain = 0,
    kQHWaypointConnectorEntry = 1,
    kQHWaypointConnectorExit = 2,
    kQHWaypointDoorCrossing = 3,
    kQHWaypointDoorPassage = 4,
    kQHWaypointStart = 5,
    kQHWaypointGoal = 6,
};

struct cQHWaypoint {
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    float cost = 0.0f;  // from the start up to here
    float facing = kQHNoFacing;
    float weight = 1.0f;
    float createdX = 0.0f;
    float createdY = 0.0f;
    float createdX2 = 0.0f;
    float createdY2 = 0.0f;
    // Working values of the planner's facing pass.
    float forwardX = 0.0f;
    float forwardY = 0.0f;
    float backwardX = 0.0f;
    float backwardY = 0.0f;
    float forwardWeight = 0.0f;
    float backwardWeight = 0.0f;
    int32_t kind = kQHWaypointPlain;
    // The object reference of the point: code, object id, flags, slot index.
    int16_t tag[4] = {-1, 0, 0, 0};

    cQHWaypoint() = default;
    cQHWaypoint(float x, float y, int32_t level, float facing, float weight, float cost, int32_t kind,
                const int16_t (&tag)[4]);
};

class cIQHWaypointList : public cIJBUnknown {
public:
    virtual int32_t Count() = 0;
    // The stored record itself; the index must be below Count (null else).
    virtual cQHWaypoint* Get(int32_t index) = 0;
    // Sum of straight 2D distances from first to last (clamped to the end);
    // levels are ignored.
    virtual float PathLength(int32_t first, int32_t last) = 0;

protected:
    virtual ~cIQHWaypointList() = default;
};

class cIQHIdPairList : public cIJBUnknown {
public:
    virtual void Add(int32_t first, int32_t second) = 0;
    virtual int32_t Count() = 0;
    // Index below Count; 0 outside.
    virtual int32_t First(int32_t index) = 0;
    virtual int32_t Second(int32_t index) = 0;

protected:
    virtual ~cIQHIdPairList() = default;
};

// The implementation objects, answered for their class ids.
class cQHWaypointList final : public cIQHWaypointList, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    int32_t Count() override { return static_cast<int32_t>(mPoints.size()); }
    cQHWaypoint* Get(int32_t index) override;
    float PathLength(int32_t first, int32_t last) override;

    void Append(const cQHWaypoint& point) { mPoints.push_back(point); }
    void Clear() { mPoints.clear(); }

private:
    ~cQHWaypointList() override = default;
    std::vector<cQHWaypoint> mPoints;
    uint32_t mRefCount = 0;
};

class cQHIdPairList final : public cIQHIdPairList, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    void Add(int32_t first, int32_t second) override { mPairs.push_back({first, second}); }
    int32_t Count() override { return static_cast<int32_t>(mPairs.size()); }
    int32_t First(int32_t index) override;
    int32_t Second(int32_t index) override;

private:
    struct sPair {
        int32_t first;
        int32_t second;
    };
    ~cQHIdPairList() override = default;
    std::vector<sPair> mPairs;
    uint32_t mRefCount = 0;
};

cIJBUnknown* QHCreateWaypointList();
cIJBUnknown* QHCreateIdPairList();
