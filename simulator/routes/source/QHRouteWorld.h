#pragma once
// The route's calls into the routing world service, in one place.

#include <cstdint>
#include <vector>

class cIQHWaypointList;
class cIQHIdPairList;
struct sQHRouteStartRecord;
struct sQHRouteGoalRecord;
struct sQHRoutePoint;

// The routing cost of a tile (x, y, 1-based level); 1.0 without a world.
float QHRouteTileCost(int32_t tileX, int32_t tileY, int32_t level);

// One route request to the planner through the routing world: the mover's
// id, the start positions, the hint and one batch of goals; the planner
// fills the path (when a holder is given), the chosen start and goal (index
// into the batch, -1 for none) and, when a list is given, the objects in
// the way.
// False without a routing world.
bool QHRoutePlanRequest(const int16_t* moverId, const std::vector<sQHRouteStartRecord>& starts,
                        const sQHRoutePoint& hint, const std::vector<sQHRouteGoalRecord>& goals,
                        cIQHWaypointList** path, int32_t* chosenStart, int32_t* chosenGoal, uint32_t flags,
                        cIQHIdPairList** blockers);
