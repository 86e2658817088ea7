// The route's calls into the routing world service.
#include "simulator/routes/source/QHRouteWorld.h"

#include "simulator/routes/source/QHRouteClass.h"

float QHRouteTileCost(int32_t, int32_t, int32_t) { return 1.0f; }

bool QHRoutePlanRequest(int16_t*, const std::vector<sQHPlanStart>&, const sQHPlanHint&,
                        const std::vector<sQHPlanGoal>&, cIQHWaypointList**, int32_t*, int32_t* chosenGoal, uint32_t,
                        bool, cIQHIdPairList**) {
    *chosenGoal = -1;
    return false;
}
