#pragma once
// A lot world with no tiles for tests and benchmarks to derive from: every
// query answers "nothing there", so a fake overrides only what its code
// under test asks.

#include <cstdint>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHFootprint.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHVMServices.h"

namespace vmbench {

// A world with no tiles: every query answers "nothing there".
class cLotWorldStub : public cIQHLotWorld {
public:
    void LocationVectorToWorldPoint(const cJBVector3& location, cJBVector3& out) override { out = location; }
    void RotateByDirection(const cJBVector3& v, int32_t, cJBVector3& out) override { out = v; }
    bool IsValidTile(uint32_t) override { return false; }
    int16_t GetRoomAt(const cJBVector3&, int32_t, int32_t) override { return 0; }
    void RegisterWallObject(cIQHObjectInstance*, const cJBVector3&) override {}
    void RegisterPortal(cIQHObjectInstance*, const sQHFootprintRect&, int32_t) override {}
    void RegisterFloorObject(cIQHObjectInstance*, const cJBVector3&) override {}
    void UnregisterWallObject(int16_t, uint32_t) override {}
    void UnregisterPortal(int16_t) override {}
    void UnregisterFloorObject(int16_t, uint32_t) override {}
    void MarkTile(uint32_t, int32_t, uint8_t) override {}
    int32_t GetTileLevelValue(uint32_t) override { return 0; }
    bool IsGroundQuarter(uint32_t, uint8_t) override { return true; }
    uint32_t GetWallBits(uint32_t, int32_t) override { return 0; }
    bool HasWallOnSide(uint32_t, int32_t) override { return false; }
    cIQHObjectInstance* GetObjectOnTileSlot(uint32_t, int32_t) override { return nullptr; }
    cIQHObjectInstance* GetTopmostObject(uint32_t) override { return nullptr; }
    bool IsIgnorable(cIQHObjectInstance*) override { return false; }
    void GetObjectsOnTile(uint32_t, std::vector<cIQHObjectInstance*>&) override {}
    void BuildFootprint(cIQHObjectInstance*, std::vector<sQHFootprintRect>&) override {}
    cIQHObjectInstance* GetObjectOnTileSlotFromTop(uint32_t, int32_t) override { return nullptr; }
    bool IsNearWall(const cJBVector3&, float, bool, bool) override { return false; }
    bool WallCrossingTest(const cJBVector3&, const cJBVector3&) override { return false; }
    bool CanPlaceObjectAt(cIQHObjectInstance*, const cJBVector3&, int32_t, cPlacementIssueSet&) override {
        return false;
    }
    bool CanPlaceObjectAtPacked(cIQHObjectInstance*, const cJBVector3&, cPlacementIssueSet&) override { return false; }
    bool CanPlaceInContainerSlot(cIQHObjectInstance*, cIQHObjectInstance*, int32_t, cPlacementIssueSet&) override {
        return false;
    }
    bool CanPlaceMultiTileObject(cIQHObjectInstance*, cIQHObjectInstance*, int32_t, cPlacementIssueSet&) override {
        return false;
    }
    bool HasLineOfSightTester() override { return false; }
    bool IsLineOfSightBlocked(const cJBVector3&, const cJBVector3&) override { return false; }
    bool IsPositionOnLot(float, float) override { return false; }
    bool CrossesLayer(const cJBVector3&, const cJBVector3&, int32_t, int32_t*) override { return false; }
    float SurfaceHeightAt(const cJBVector3&) override { return 0.0f; }
    int32_t TileCornerHeightFlags(uint32_t) override { return 1; }
    bool IsFloorItemType3At(const cJBVector3&) override { return true; }
    bool HasFloorAtQuarter(const cJBVector3&) override { return true; }
    int32_t GetLowestLevel() override { return 1; }
};

}  // namespace vmbench
