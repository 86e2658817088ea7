// The route's calls into the routing world service.
#include "simulator/routes/source/QHRouteWorld.h"

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHLotRecords.h"
#include "simulator/sim/h/QHRoutingWorld.h"

namespace {

cJBRefPtr<cIQHRoutingWorld> RoutingWorld() {
    cJBRefPtr<cIQHRoutingWorld> world;
    if (cIJBUnknown* unknown = QHGetRoutingWorld())
        unknown->QueryInterface(kJBIID_cIQHRoutingWorld, world.ReceiveInto());
    return world;
}

}  // namespace

float QHRouteTileCost(int32_t tileX, int32_t tileY, int32_t level) {
    cJBRefPtr<cIQHRoutingWorld> world = RoutingWorld();
    if (!world)
        return 1.0f;
    int32_t code = 0;
    float cost = 1.0f;
    world->TileCost(cTileLoc{tileX, tileY, level - 1}, &code, &cost);
    return cost;
}

bool QHRoutePlanRequest(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts,
                        const sQHRoutePoint& hint, const std::vector<sQHRouteGoalRecord>& goals,
                        cIQHWaypointList** path, int32_t* chosenStart, int32_t* chosenGoal, uint32_t flags,
                        cIQHIdPairList** blockers) {
    *chosenStart = -1;
    *chosenGoal = -1;
    cJBRefPtr<cIQHRoutingWorld> world = RoutingWorld();
    return world && world->PlanRoute(moverId, starts, hint, goals, path, chosenStart, chosenGoal, flags, blockers);
}
