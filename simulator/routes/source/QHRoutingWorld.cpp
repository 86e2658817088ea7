// The routing world's service side: reference counting, messages, timing,
// the tile price, the forwarded portal and link operations and the route
// requests. The obstacle map itself is built in QHObstacleMap.cpp.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/routes/h/QHRoutingPayloads.h"
#include "simulator/routes/h/QHRoutingWorldService.h"
#include "simulator/routes/source/QHRoutingWorldClass.h"
#include "simulator/routes/source/QHTilePricing.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr uint32_t kJBIID_MessageTarget = 0x452294AA;
constexpr float kTwoPi = 6.2831855f;

constexpr uint32_t kMessages[] = {
    kQHMsgLotLoaded,        kQHMsgLotUnloaded,       kQHMsgLotClosing,     kQHMsgLotLeaving,
    kQHMsgRoutingUpdate,    kQHMsgRebuildAllA,       kQHMsgRebuildAllB,    kQHMsgWallChangedA,
    kQHMsgWallChangedB,      kQHMsgFloorChanged,      kQHMsgLevelTilesChanged,   kQHMsgLevelRangeChanged,
    kQHMsgFootprintChanged, kQHMsgFootprintAdded,    kQHMsgFootprintRemoved, kQHMsgObjectPlaced,
    kQHMsgObjectAreaPlaced, kQHMsgTilePointsChanged,
};

uint32_t RenderClockNow() {
    cIQHSGSystem* render = GetRenderServiceShared();
    cIQHAnimationClock* clock = render ? render->GetAnimationClock() : nullptr;
    return clock ? clock->Now() : 0;
}

// The planner counts angles the other way round.
float PlannerAngle(float angle) {
    if (angle == -999.0f)
        return angle;
    float a = kTwoPi - angle;
    while (a < 0.0f)
        a += kTwoPi;
    return a;
}

cTileLoc TileOf(const cLotPosition& at) {
    return {static_cast<int32_t>(std::floor(at.x)), static_cast<int32_t>(std::floor(at.y)), at.level};
}

template <class I>
I* Payload(cIJBMessage* message, uint32_t iid) {
    cIJBUnknown* payload = message->GetInterface();
    void* out = nullptr;
    if (!payload || !payload->QueryInterface(iid, &out) || !out)
        return nullptr;
    // The message holds the payload for as long as it is read.
    auto* typed = static_cast<I*>(out);
    typed->Release();
    return typed;
}

cIQHRoutePlanner* MakePlanner() {
    cIJBCOM* com = GetCOM();
    void* made = nullptr;
    if (!com || !com->GetClassObject(kJBCLSID_cQHRoutePlanner, kJBIID_cIQHRoutePlanner, &made))
        return nullptr;
    return static_cast<cIQHRoutePlanner*>(made);
}

}  // namespace

cQHRoutingWorld::cQHRoutingWorld(cIQHRoutePlanner* planner, cIWorldDB* world) : mWorld(world) {
    if (planner) {
        planner->AddRef();
        mPlanner = planner;
    } else {
        mPlanner = MakePlanner();
    }
    if (mWorld)
        mWorld->AddRef();
    Subscriptions(true);
}

cQHRoutingWorld::~cQHRoutingWorld() {
    if (mPlanner)
        mPlanner->Release();
    if (mWorld)
        mWorld->Release();
}

bool cQHRoutingWorld::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_MessageTarget)
        *out = static_cast<cIJBMessageTarget*>(this);
    else if (iid == kJBIID_cIJBUnknown || iid == kJBCLSID_cQHRoutingWorld || iid == kJBIID_cIQHRoutingWorld)
        *out = static_cast<cIQHRoutingWorld*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cQHRoutingWorld::Release() {
    if (mRefCount > 1)
        return --mRefCount;
    delete this;
    return 0;
}

void cQHRoutingWorld::Subscriptions(bool on) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server || mSubscribed == on)
        return;
    // The server holds a reference per subscription: Shutdown ends them
    // before the owner's last release.
    for (uint32_t id : kMessages) {
        if (on)
            server->Subscribe(static_cast<cIJBMessageTarget*>(this), id);
        else
            server->Unsubscribe(static_cast<cIJBMessageTarget*>(this), id);
    }
    mSubscribed = on;
}

void cQHRoutingWorld::Shutdown() {
    Subscriptions(false);
    mReady = 0;
    mDirtyLevels.clear();
    if (mPlanner) {
        mPlanner->Clear();
        mPlanner->Release();
        mPlanner = nullptr;
    }
}

cIWorldDB* cQHRoutingWorld::World() {
    if (mWorld)
        return mWorld;
    return GetWorldDatabaseShared();
}

// ---- Timing.

void cQHRoutingWorld::StartTimer(int16_t id) {
    mTimerId = id;
    mTimerStart = static_cast<int32_t>(mClock ? mClock() : RenderClockNow());
}

void cQHRoutingWorld::StopTimer(int16_t id) {
    if (id == mTimerId) {
        const int32_t now = static_cast<int32_t>(mClock ? mClock() : RenderClockNow());
        mTimerTotal += static_cast<float>(now - mTimerStart) * 0.001f;
    }
    mTimerId = 0;
}

// ---- Small state.

void cQHRoutingWorld::SetCost(int32_t index, float cost) {
    if (index == 0)
        mCosts[0] = cost;
}

float cQHRoutingWorld::GetCost(int32_t index) {
    return index == 0 ? mCosts[0] : 0.0f;
}

void cQHRoutingWorld::SetQuad(int32_t index, int16_t a, int16_t b, int16_t c, int16_t d) {
    if (index != 0 && index != 1)
        return;
    mQuads[index][0] = a;
    mQuads[index][1] = b;
    mQuads[index][2] = c;
    mQuads[index][3] = d;
}

void cQHRoutingWorld::GetQuad(int32_t index, int16_t* a, int16_t* b, int16_t* c, int16_t* d) {
    if (index != 0 && index != 1)
        return;
    if (a)
        *a = mQuads[index][0];
    if (b)
        *b = mQuads[index][1];
    if (c)
        *c = mQuads[index][2];
    if (d)
        *d = mQuads[index][3];
}

// ---- Pending footprints.

void cQHRoutingWorld::AddPendingObject(int16_t objectId) {
    // Before the map exists there is nothing to refresh: the lot's load
    // enters every footprint anew.
    if (mReady)
        mPendingObjects.insert(objectId);
}

bool cQHRoutingWorld::IsObjectPending(int16_t objectId) {
    return mReady && mPendingObjects.count(objectId) != 0;
}

int32_t cQHRoutingWorld::DropPendingObject(int16_t objectId) {
    if (!mReady)
        return 0;
    return static_cast<int32_t>(mPendingObjects.erase(objectId));
}

// ---- The tile price.

void cQHRoutingWorld::TileCost(const cTileLoc& tile, int32_t* codeOut, float* costOut) {
    cIWorldDB* world = World();
    int32_t code = 0;
    float cost = mCosts[0];
    if (world) {
        sQHTileAsk ask{*world, tile};
        QHPriceTile(ask, tile.level, mCosts[0], code, cost);
    }
    if (codeOut)
        *codeOut = code;
    if (costOut)
        *costOut = cost;
}

// ---- Forwarded planner operations.

int16_t cQHRoutingWorld::AddPortal(int16_t ownerId, float fromY, float fromX, const sQHRouteTag& from, float toY,
                                   float toX, const sQHRouteTag& to, float cost, uint8_t flag,
                                   QHRouteCrossingCallback check, QHRouteAccessCallback flags, int32_t level) {
    if (!mReady || !mPlanner)
        return 0;
    sQHRouteGateRecord gate;
    gate.ownerId = ownerId;
    gate.ax = fromY;
    gate.ay = fromX;
    gate.aTag = from;
    gate.bx = toY;
    gate.by = toX;
    gate.bTag = to;
    gate.cost = cost;
    gate.options = flag;
    gate.crossing = check;
    gate.access = flags;
    gate.level = level;
    return static_cast<int16_t>(mPlanner->AddGate(gate));
}

bool cQHRoutingWorld::AddPortalCrossingBox(int16_t portalId, float lowY, float lowX, float highY, float highX,
                                           int32_t level, float weight, int32_t flag) {
    if (!mReady || !mPlanner || portalId == 0 || lowY > highY || lowX > highX)
        return false;
    return mPlanner->AddGatePassage(
        {static_cast<uint32_t>(static_cast<uint16_t>(portalId)), lowY, lowX, highY, highX, level, weight, flag});
}

bool cQHRoutingWorld::AddPortalFootprintBox(int16_t portalId, float lowY, float lowX, float highY, float highX,
                                            int32_t level, float weight, int32_t flag) {
    if (!mReady || !mPlanner || portalId == 0 || lowY > highY || lowX > highX)
        return false;
    return mPlanner->AddGateDoor(
        {static_cast<uint32_t>(static_cast<uint16_t>(portalId)), lowY, lowX, highY, highX, level, weight, flag});
}

bool cQHRoutingWorld::RemovePortalOwner(int16_t objectId) {
    return mReady && mPlanner && mPlanner->RemoveGates(objectId);
}

bool cQHRoutingWorld::RemoveObjectPortals(int16_t objectId) {
    return mReady && mPlanner && mPlanner->RemoveConnectors(objectId);
}

bool cQHRoutingWorld::AddLink(int16_t ownerId, const sQHRouteLinkEnd& a, const sQHRouteLinkEnd& b, float cost,
                              uint8_t flag, uint8_t ordered, QHRouteCrossingCallback check) {
    if (!mReady || !mPlanner)
        return false;
    auto end = [](const sQHRouteLinkEnd& e) {
        sQHRouteConnectorEnd c;
        c.x = e.y;
        c.y = e.x;
        c.level = e.level;
        c.facing = PlannerAngle(e.facing);
        // An end bound to a named slot joins the node of that slot.
        c.objectId = e.namedSlot != 0
                         ? static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(e.objectId)) << 16) |
                                                static_cast<uint16_t>(e.namedSlot))
                         : 0;
        c.tag = e.descriptor;
        return c;
    };
    sQHRouteConnectorRecord connector;
    connector.ownerId = ownerId;
    connector.a = end(a);
    connector.b = end(b);
    connector.cost = cost;
    connector.options = flag;
    connector.oneWay = ordered;
    connector.crossing = check;
    return mPlanner->AddConnector(connector);
}

// ---- Route requests.

bool cQHRoutingWorld::PlanRoute(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts,
                                const sQHRoutePoint& hint, const std::vector<sQHRouteGoalRecord>& goals,
                                cIQHWaypointList** path, int32_t* chosenStart, int32_t* chosenGoal, uint32_t flags,
                                cIQHIdPairList** blockers) {
    if (!mReady || !mPlanner)
        return false;
    // Footprints whose change has begun but not ended are brought up to
    // date first; their end of change drops them from the set meanwhile.
    if (!mPendingObjects.empty()) {
        const std::set<int16_t> pending(mPendingObjects.begin(), mPendingObjects.end());
        mPendingObjects.clear();
        cIQHObjectManager* objects = QHGetObjectManager();
        for (int16_t id : pending) {
            cIQHObjectInstance* object = objects ? objects->GetObjectById(id) : nullptr;
            if (object && !object->IsContained())
                object->EndWorldIndexChange();
        }
        mPendingObjects.clear();
    }
    std::vector<sQHRouteStartRecord> copied(starts);
    for (sQHRouteStartRecord& s : copied)
        s.angle = PlannerAngle(s.angle);
    return mPlanner->FindPath(moverId, &mQuantiser, copied, hint, goals, path, chosenStart, chosenGoal, flags,
                              blockers);
}

// ---- Messages.

bool cQHRoutingWorld::DoMessage(cIJBMessage* message) {
    if (!message)
        return false;
    cIWorldDB* world = World();
    switch (message->GetType()) {
    case kQHMsgLotLoaded:
        LotLoaded();
        return true;
    case kQHMsgLotUnloaded:
        mReady = 0;
        mDirtyLevels.clear();
        if (mPlanner)
            mPlanner->Clear();
        return true;
    case kQHMsgLotClosing:
    case kQHMsgLotLeaving:
        mReady = 0;
        mDirtyLevels.clear();
        return true;
    case kQHMsgRoutingUpdate:
        Update();
        return true;
    case kQHMsgRebuildAllA:
        mRebuildAllA = 1;
        return true;
    case kQHMsgRebuildAllB:
        mRebuildAllB = 1;
        return true;
    case kQHMsgWallChangedA:
        if (auto* p = Payload<cIQHWallSegmentPayload>(message, kJBIID_cIQHWallAddedPayload); p && world) {
            const cTileEdge edge = world->EdgeFromSegment(p->GetSegment());
            if (world->WallBlocksRoutes(edge))
                WallObstacle(edge, true);
        }
        return true;
    case kQHMsgWallChangedB:
        if (auto* p = Payload<cIQHWallSegmentPayload>(message, kJBIID_cIQHWallRemovedPayload); p && world) {
            const cTileEdge edge = world->EdgeFromSegment(p->GetSegment());
            if (world->WallBlocksRoutes(edge) && !world->HasWallAtEdge(edge))
                WallObstacle(edge, false);
        }
        return true;
    case kQHMsgFloorChanged:
        if (auto* p = Payload<cIQHLocationPayload>(message, kJBIID_cIQHFloorChangedPayload)) {
            const cLotPosition at = p->GetLocation();
            if (mDirtyLevels.insert(at.level).second)
                TileQuarterBlocks(TileOf(at));
        }
        return true;
    case kQHMsgLevelTilesChanged:
        if (auto* p = Payload<cIQHLocationPayload>(message, kJBIID_cIQHLevelChangedPayload))
            mDirtyLevels.insert(p->GetLocation().level);
        return true;
    case kQHMsgLevelRangeChanged:
        if (world) {
            const int32_t low = world->GetLowestLevel();
            const int32_t high = world->GetHighestLevel();
            for (auto it = mDirtyLevels.begin(); it != mDirtyLevels.end();)
                it = (*it < low || *it > high) ? mDirtyLevels.erase(it) : std::next(it);
            if (mReady && mPlanner)
                mPlanner->ResizeLevels(low, high - low + 1);
        }
        return true;
    case kQHMsgFootprintChanged:
        if (auto* p = Payload<cIQHObjectPlacePayload>(message, kJBIID_cIQHFootprintPayload); p && world) {
            const cLotPosition at = p->GetLocation();
            const cTileLoc tile = TileOf(at);
            RemoveObstacle105(TileId(tile.x, tile.y, tile.level));
            if (const int16_t object = world->GetFootprintObjectAt(tile))
                MultiTileFootprint(object, at);
        }
        return true;
    case kQHMsgFootprintAdded:
        if (auto* p = Payload<cIQHObjectPlacePayload>(message, kJBIID_cIQHFootprintPayload))
            MultiTileFootprint(p->GetObjectId(), p->GetLocation());
        return true;
    case kQHMsgFootprintRemoved:
        if (auto* p = Payload<cIQHObjectPlacePayload>(message, kJBIID_cIQHFootprintPayload)) {
            const cTileLoc tile = TileOf(p->GetLocation());
            RemoveObstacle105(TileId(tile.x, tile.y, tile.level));
        }
        return true;
    case kQHMsgObjectPlaced:
        if (auto* p = Payload<cIQHObjectPlacePayload>(message, kJBIID_cIQHObjectAreaPayload))
            ObjectQuarterBlocks(p->GetObjectId());
        return true;
    case kQHMsgObjectAreaPlaced:
        if (auto* p = Payload<cIQHObjectPlacePayload>(message, kJBIID_cIQHObjectAreaPayload))
            AreaQuarterBlocks(p->GetLocation(), p->GetRect());
        return true;
    case kQHMsgTilePointsChanged:
        if (auto* p = Payload<cIQHTileListPayload>(message, kJBIID_cIQHTileListPayload)) {
            std::vector<cTileLoc> tiles;
            p->GetTiles(tiles);
            AddPointObstacles(tiles);
        }
        return true;
    default:
        return false;
    }
}

bool cQHRoutingWorld::Update() {
    if (!mReady || !mPlanner)
        return false;
    cIWorldDB* world = World();
    if (!world)
        return false;
    const int32_t low = world->GetLowestLevel();
    const int32_t high = world->GetHighestLevel();
    if (mRebuildAllA || mRebuildAllB) {
        for (int32_t level = low; level <= high; ++level)
            mDirtyLevels.insert(level);
        mRebuildAllA = 0;
        mRebuildAllB = 0;
    }
    const int32_t minX = world->GetMinTileX();
    const int32_t maxX = world->GetMaxTileX();
    const int32_t minY = world->GetMinTileY();
    const int32_t maxY = world->GetMaxTileY();
    for (int32_t level : mDirtyLevels) {
        if (level < low || level > high)
            continue;
        for (int32_t y = minY; y <= maxY; ++y)
            for (int32_t x = minX; x <= maxX; ++x)
                Remove(kQHLayerTiles, TileId(x, y, level));
        BuildLevelTiles(level);
    }
    mDirtyLevels.clear();
    mPlanner->Precompute();
    return true;
}

// ---- Making one.

cIQHRoutingWorld* QHCreateRoutingWorld(cIQHRoutePlanner* planner, cIWorldDB* world) {
    return new cQHRoutingWorld(planner, world);
}

cIQHRoutingWorldChanges* QHRoutingWorldChangesOf(cIQHRoutingWorld* routing) {
    auto* world = dynamic_cast<cQHRoutingWorld*>(routing);
    return world ? static_cast<cIQHRoutingWorldChanges*>(world) : nullptr;
}

void QHSetRoutingWorldClock(cIQHRoutingWorld* routing, uint32_t (*now)()) {
    if (auto* world = dynamic_cast<cQHRoutingWorld*>(routing))
        world->SetClock(now);
}
