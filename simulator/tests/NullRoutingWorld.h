#pragma once
// A routing world that answers every operation with nothing: not ready,
// zero, false. Tests derive from it and override what the code under test
// calls, so that a new operation needs one line here and none in the tests.

#include <cstdint>
#include <vector>

#include "simulator/sim/h/QHRoutingWorld.h"

namespace routetests {

class cNullRoutingWorld : public cIQHRoutingWorld {
public:
    virtual ~cNullRoutingWorld() = default;
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHRoutingWorld))
            return false;
        *out = static_cast<cIQHRoutingWorld*>(this);
        AddRef();
        return true;
    }
    // Tests own their worlds; the count is only watched.
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return mRefs > 0 ? --mRefs : 0; }
    uint32_t mRefs = 1;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    bool DoMessage(cIJBMessage* message) override { return false; }
    void Shutdown() override {}
    void OnFrame() override {}
    void ResetTimerTotal() override {}
    void SetFlagA(uint8_t value) override {}
    uint8_t GetFlagA() override { return 0; }
    void SetTimingOn(uint8_t value) override {}
    uint8_t GetTimingOn() override { return 0; }
    bool IsReady() override { return false; }
    bool HasTimingToReport() override { return false; }
    void StartTimer(int16_t id) override {}
    void StopTimer(int16_t id) override {}
    void SetSpareValue(int32_t value) override {}
    int32_t GetSpareValue() override { return 0; }
    void SetCost(int32_t index, float cost) override {}
    float GetCost(int32_t index) override { return 0.0f; }
    cIQHRoutePlanner* GetPlanner() override { return nullptr; }
    bool IsObjectPending(int16_t objectId) override { return false; }
    int32_t DropPendingObject(int16_t objectId) override { return 0; }
    void TileCost(const cTileLoc& tile, int32_t* code, float* cost) override {
        if (code)
            *code = 0;
        if (cost)
            *cost = 1.0f;
    }
    bool AddRampedObstacle(int16_t objectId, float lowY, float lowX, float highY, float highX, int32_t level,
                           float cost, int32_t ramp, QHRouteObstacleCallback callback, cIJBUnknown* object,
                           uint8_t flag) override {
        return false;
    }
    bool RemoveObstacle101(int16_t objectId) override { return false; }
    bool HasObstacle101(int16_t objectId) override { return false; }
    int16_t AddPortal(int16_t ownerId, float fromY, float fromX, const sQHRouteTag& from, float toY, float toX,
                      const sQHRouteTag& to, float cost, uint8_t flag, QHRouteCrossingCallback check,
                      QHRouteAccessCallback flags, int32_t level) override {
        return 0;
    }
    bool AddPortalCrossingBox(int16_t portalId, float lowY, float lowX, float highY, float highX, int32_t level,
                              float weight, int32_t flag) override {
        return false;
    }
    bool AddPortalFootprintBox(int16_t portalId, float lowY, float lowX, float highY, float highX, int32_t level,
                               float weight, int32_t flag) override {
        return false;
    }
    bool RemovePortalOwner(int16_t objectId) override { return false; }
    bool AddObstacle103(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost,
                        int32_t kind) override {
        return false;
    }
    bool RemoveObstacle103(uint32_t id) override { return false; }
    bool HasObstacle103(uint32_t id) override { return false; }
    bool AddLink(int16_t ownerId, const sQHRouteLinkEnd& a, const sQHRouteLinkEnd& b, float cost, uint8_t flag,
                 uint8_t ordered, QHRouteCrossingCallback check) override {
        return false;
    }
    bool RemoveObjectPortals(int16_t objectId) override { return false; }
    bool PlanRoute(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts, const sQHRoutePoint& hint,
                   const std::vector<sQHRouteGoalRecord>& goals, cIQHWaypointList** path, int32_t* chosenStart,
                   int32_t* chosenGoal, uint32_t flags, cIQHIdPairList** blockers) override {
        return false;
    }
    void SetQuad(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d) override {}
    void GetQuad(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d) override {}
    void AppendDebugText(const char* text) override {}
    const char* GetDebugText() override { return ""; }
    bool Update() override { return false; }
    bool AddObstacle102(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override {
        return false;
    }
    bool RemoveObstacle102(uint32_t id) override { return false; }
    bool HasObstacle102(uint32_t id) override { return false; }
    bool AddObstacle104(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override {
        return false;
    }
    bool RemoveObstacle104(uint32_t id) override { return false; }
    bool HasObstacle104(uint32_t id) override { return false; }
    bool AddObstacle105(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override {
        return false;
    }
    bool RemoveObstacle105(uint32_t id) override { return false; }
    bool HasObstacle105(uint32_t id) override { return false; }
    void AddPointObstacles(const std::vector<cTileLoc>& tiles) override {}
    bool AddObstacleWithEdges(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost,
                              uint32_t kind, int32_t layer, const sQHRimFlags& rims, uint8_t last) override {
        return false;
    }
    void AddPendingObject(int16_t objectId) override {}
#pragma GCC diagnostic pop
};

}  // namespace routetests
