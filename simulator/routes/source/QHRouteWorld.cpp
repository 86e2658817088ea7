// The route's calls into the routing world service.
#include "simulator/routes/source/QHRouteWorld.h"

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHRoutingWorld.h"

namespace {

cJBRefPtr<cIQHRoutingWorld> RoutingWorld() {
    cJBRefPtr<cIQHRoutingWorld> world;
    if (cIJBUnknown* unknown = QHGetRoutingWorld())
        unknown->QueryInterface(kJBIID_cIQHRoutingWorld, world.ReceiveInto());
    return world;
}

}  // namespace

// The routing world prices tiles by a tile record that is not declared yet;
// until it is, every tile costs the same and no candidate loses score.
float QHRouteTileCost(int32_t, int32_t, int32_t) { return 1.0f; }

bool QHRoutePlanRequest(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts,
                        const sQHRoutePoint& hint, const std::vector<sQHRouteGoalRecord>& goals,
                        cIQHWaypointList** path, int32_t* chosenStart, int32_t* chosenGoal, uint32_t flags,
                        cIQHIdPairList** blockers) {
    *chosenStart = -1;
    *chosenGoal = -1;
    cJBRefPtr<cIQHRoutingWorld> world = RoutingWorld();
    return world && world->PlanRoute(moverId, starts, hint, goals, path, chosenStart, chosenGoal, flags, blockers);
}
