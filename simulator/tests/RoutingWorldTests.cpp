#include <gtest/gtest.h>

#include "simulator/tests/NullRoutingWorld.h"
#include "simulator/tests/RecordingPlanner.h"

namespace routingworldtests {

using namespace routetests;

TEST(RoutingWorldStandIns, NullWorldIsNeverReadyAndThePlannerRecordsItsObstacles) {
    cNullRoutingWorld world;
    EXPECT_FALSE(world.IsReady());
    cRecordingPlanner planner;
    EXPECT_TRUE(planner.AddObstacle(7, 0, 0, 1, 1, 0, 2.0f, 0, 2, nullptr, nullptr, 1));
    EXPECT_TRUE(planner.HasObstacles(2, 7));
    EXPECT_TRUE(planner.RemoveObstacles(2, 7));
    EXPECT_FALSE(planner.HasObstacles(2, 7));
}

}  // namespace routingworldtests
