#pragma once
// The routing world's class, shared by the service's and the obstacle map's
// sources.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/routes/h/QHRouteFacing.h"
#include "simulator/routes/h/QHWorldDB.h"
#include "simulator/sim/h/QHRoutingWorld.h"

class cQHRoutingWorld final : public cIQHRoutingWorld, public cIJBMessageTarget, public cIQHRoutingWorldChanges {
public:
    cQHRoutingWorld(cIQHRoutePlanner* planner, cIWorldDB* world);
    cQHRoutingWorld(const cQHRoutingWorld&) = delete;
    cQHRoutingWorld& operator=(const cQHRoutingWorld&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;

    bool DoMessage(cIJBMessage* message) override;
    void Shutdown() override;
    void OnFrame() override {}
    void ResetTimerTotal() override { mTimerTotal = 0.0f; }
    void SetFlagA(uint8_t value) override { mFlagA = value; }
    uint8_t GetFlagA() override { return mFlagA; }
    void SetTimingOn(uint8_t value) override { mTimingOn = value; }
    uint8_t GetTimingOn() override { return mTimingOn; }
    bool IsReady() override { return mReady != 0; }
    bool HasTimingToReport() override { return mTimingOn && mTimerTotal > 0.01f; }
    void StartTimer(int16_t id) override;
    void StopTimer(int16_t id) override;
    void SetSpareValue(int32_t value) override { mSpareValue = value; }
    int32_t GetSpareValue() override { return mSpareValue; }
    void SetCost(int32_t index, float cost) override;
    float GetCost(int32_t index) override;
    cIQHRoutePlanner* GetPlanner() override { return mPlanner; }
    bool IsObjectPending(int16_t objectId) override;
    int32_t DropPendingObject(int16_t objectId) override;
    void TileCost(const cTileLoc& tile, int32_t* code, float* cost) override;
    bool AddRampedObstacle(int16_t objectId, float lowY, float lowX, float highY, float highX, int32_t level,
                           float cost, int32_t ramp, QHRouteObstacleCallback callback, cIJBUnknown* object,
                           uint8_t flag) override;
    bool RemoveObstacle101(int16_t objectId) override;
    bool HasObstacle101(int16_t objectId) override;
    int16_t AddPortal(int16_t ownerId, float fromY, float fromX, const sQHRouteTag& from, float toY, float toX,
                      const sQHRouteTag& to, float cost, uint8_t flag, QHRouteCrossingCallback check,
                      QHRouteAccessCallback flags, int32_t level) override;
    bool AddPortalCrossingBox(int16_t portalId, float lowY, float lowX, float highY, float highX, int32_t level,
                              float weight, int32_t flag) override;
    bool AddPortalFootprintBox(int16_t portalId, float lowY, float lowX, float highY, float highX, int32_t level,
                               float weight, int32_t flag) override;
    bool RemovePortalOwner(int16_t objectId) override;
    bool AddObstacle103(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost,
                        int32_t kind) override;
    bool RemoveObstacle103(uint32_t id) override;
    bool HasObstacle103(uint32_t id) override;
    bool AddLink(int16_t ownerId, const sQHRouteLinkEnd& a, const sQHRouteLinkEnd& b, float cost, uint8_t flag,
                 uint8_t ordered, QHRouteCrossingCallback check) override;
    bool RemoveObjectPortals(int16_t objectId) override;
    bool PlanRoute(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts, const sQHRoutePoint& hint,
                   const std::vector<sQHRouteGoalRecord>& goals, cIQHWaypointList** path, int32_t* chosenStart,
                   int32_t* chosenGoal, uint32_t flags, cIQHIdPairList** blockers) override;
    void SetQuad(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d) override;
    void GetQuad(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d) override;
    void AppendDebugText(const char* text) override {
        if (text)
            mDebugText += text;
    }
    const char* GetDebugText() override { return mDebugText.c_str(); }
    bool Update() override;
    bool AddObstacle102(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override;
    bool RemoveObstacle102(uint32_t id) override;
    bool HasObstacle102(uint32_t id) override;
    bool AddObstacle104(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override;
    bool RemoveObstacle104(uint32_t id) override;
    bool HasObstacle104(uint32_t id) override;
    bool AddObstacle105(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level) override;
    bool RemoveObstacle105(uint32_t id) override;
    bool HasObstacle105(uint32_t id) override;
    void AddPointObstacles(const std::vector<cTileLoc>& tiles) override;
    bool AddObstacleWithEdges(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost,
                              uint32_t kind, int32_t layer, const sQHRimFlags& rims, uint8_t last) override;
    void AddPendingObject(int16_t objectId) override;

    // The behaviour machine's footprint side.
    void BeginChange(int16_t objectId) override { AddPendingObject(objectId); }
    void EndChange(int16_t objectId) override { DropPendingObject(objectId); }
    void AddRectangle(int16_t objectId, float minX, float minY, float maxX, float maxY, int32_t level, float cost,
                      int32_t mode, QHRouteCostCallback callback, cIJBUnknown* context, uint8_t flag) override {
        AddRampedObstacle(objectId, minY, minX, maxY, maxX, level, cost, mode, callback, context, flag);
    }
    bool RemoveObject(int16_t objectId) override { return RemoveObstacle101(objectId); }

    void SetClock(uint32_t (*now)()) { mClock = now; }
    cQHRouteFacingQuantiser& Quantiser() { return mQuantiser; }

    // Obstacle ids, relative to the lot's lowest tile and base level; each
    // fits 32 bits on a lot that message 179 accepts.
    uint32_t TileId(int32_t x, int32_t y, int32_t level) const {
        const int64_t id = ((static_cast<int64_t>(level) - mL0) * 64 + (static_cast<int64_t>(y) - mY0)) * 1024 +
                           (static_cast<int64_t>(x) - mX0);
        return static_cast<uint32_t>(id);
    }
    uint32_t SideId(int32_t x, int32_t y, int32_t level, int32_t sideMask) const;
    uint32_t CornerId(float x, float y, int32_t level) const;
    static constexpr uint32_t kPointIdOffset = 5734880;

    // The map building steps of the lot's messages.
    void BuildLevelTiles(int32_t level);
    // One tile of the floor pass, from the world's answers about it.
    template <class Answers>
    void BuildTile(Answers& answers, int32_t x, int32_t y, int32_t level);
    void AddTileObstacles(uint32_t id, int32_t x, int32_t y, int32_t level, uint8_t mask, float cost, uint32_t kind,
                          int32_t layer, const sQHRimFlags& tileFlags, uint8_t last);
    // A wall's bar and, unless the caller settles them, the posts at its
    // two ends.
    void WallObstacle(const cTileEdge& edge, bool add, bool posts = true);
    // The wall's edge in its canonical side (1, 2, 16 or 32) and its two
    // ends (x0, y0, x1, y1); false for a side that is no wall.
    static bool WallEnds(cTileEdge& edge, int32_t ends[4]);
    void WallPost(int32_t x, int32_t y, int32_t level);
    void TileQuarterBlocks(const cTileLoc& tile);
    void ObjectQuarterBlocks(int16_t objectId);
    void AreaQuarterBlocks(const cLotPosition& location, const sQHLotRect& rect);
    void MultiTileFootprint(int16_t objectId, const cLotPosition& location);

private:
    ~cQHRoutingWorld() override;

    cIWorldDB* World();
    bool Enter(uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level, float cost, int32_t kind,
               int32_t layer, QHRouteObstacleCallback callback = nullptr, cIJBUnknown* object = nullptr,
               uint8_t flag = 0);
    bool Remove(int32_t layer, uint32_t id);
    bool Has(int32_t layer, uint32_t id);
    // A blocking rectangle with a blocking margin of the second kind.
    bool AddBlocked(int32_t layer, uint32_t id, float lowY, float lowX, float highY, float highX, int32_t level,
                    int32_t kind, int32_t marginKind);
    void LotLoaded();
    bool LotFits(cIWorldDB* world);
    void Subscriptions(bool on);

    uint32_t mRefCount = 1;
    uint8_t mFlagA = 1;
    uint8_t mTimingOn = 1;
    int16_t mTimerId = 0;
    float mTimerTotal = 0.0f;
    int32_t mTimerStart = 0;
    uint8_t mRebuildAllA = 0;
    uint8_t mRebuildAllB = 0;
    int32_t mSpareValue = 0;
    float mCosts[1] = {2.0f};
    cIQHRoutePlanner* mPlanner = nullptr;
    cIWorldDB* mWorld = nullptr;
    cQHRouteFacingQuantiser mQuantiser;
    uint8_t mReady = 0;
    bool mSubscribed = false;
    bool mRefusalLogged = false;
    std::set<int32_t> mDirtyLevels;
    std::multiset<int16_t> mPendingObjects;
    int16_t mQuads[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    std::string mDebugText;
    std::vector<float> mCornerAngles;  // WallPost's scratch
    std::vector<sQHTileRouteInfo> mTileRow;  // BuildLevelTiles' scratch
    uint32_t (*mClock)() = nullptr;
    // The lot's origin, fixed by message 179.
    int32_t mX0 = 0;
    int32_t mY0 = 0;
    int32_t mL0 = 0;
};
