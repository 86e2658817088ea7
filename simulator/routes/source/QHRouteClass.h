#pragma once
// The route object's class, shared by its sources: state and persistence
// (QHRoute.cpp), the goal test (QHRouteGoalTest.cpp), the goal search
// (QHRouteGoalSearch.cpp) and planning with path following
// (QHRoutePlan.cpp).

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/routes/h/QHWaypointList.h"
#include "simulator/sim/h/QHRoute.h"
#include "simulator/sim/h/QHRoutePlanner.h"
#include "simulator/sim/h/QHSlots.h"

class cXKRandom;

// Result codes of the goal test.
enum eQHGoalCode : int32_t {
    kQHGoalOffLot = 0,
    kQHGoalObject = 1,
    kQHGoalOtherRoom = 2,
    kQHGoalWall = 3,
    kQHGoalNearWall = 4,
    kQHGoalHeight = 5,
    kQHGoalPerson = 6,
    kQHGoalUsable = 7,
};

// Route failure codes.
enum eQHRouteFailure : int32_t {
    kQHRouteFailNone = 0,
    kQHRouteFailNoBatch = 2,
    kQHRouteFailNoTarget = 6,
    kQHRouteFailBlocked = 7,
    kQHRouteFailNothingTried = 8,
    kQHRouteFailWallOrRoom = 9,
    kQHRouteFailHeight = 10,
};

// The codes of a whole search folded into one route failure code.
struct sQHGoalFailureSummary {
    uint8_t nothingTried = 0;
    uint8_t occupied = 0;
    uint8_t sawOffLot = 0;
    uint8_t sawObject = 0;
    uint8_t sawPerson = 0;
    uint8_t sawWallOrRoom = 0;
    uint8_t sawHeight = 0;
    int16_t blockerId = 0;

    void Reset(bool mark);
    void Record(int32_t code, int16_t id);
    int32_t Code() const;
};

// One searched direction of an area search.
struct sQHRoutingOrigin {
    cFixedLoc offset;
    int32_t direction = 0;
    uint8_t outside = 0;
};

// The state of one area search around the target.
struct sQHGoalRegion {
    cFixedLoc origin;
    int16_t level = 1;
    std::vector<sQHRoutingOrigin> origins;
    cFixedLoc currentOffset;
    int32_t currentDirection = 0;
    uint8_t currentOutside = 0;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float preferredDistance = 0.0f;
    float distanceWeight = 0.0f;
    float step = 0.0625f;
    float forwardOffset = 0.0f;
    float wedgeAngle = 0.7853982f;
    float width = 0.0f;
    float nearScore = 0.0f;
    float areaScore = 0.0f;
    int32_t tried = 0;
    int32_t accepted = 0;
    sQHGoalFailureSummary summary;
    cIQHRoutingSlot* slot = nullptr;  // the route holds it
    std::vector<sQHRouteGoal> scratch;

    // p in the frame of the current origin, where the area extends along -x.
    cFixedLoc ToLocal(cFixedLoc p) const;
    bool ContainsPoint(cFixedLoc p) const;
    // True only when ContainsPoint is sure to be true for the sample at
    // (localX, localY) of the current origin's frame (its offset already
    // taken off); false says nothing.
    bool SurelyContains(float localX, float localY) const;
};

// What a sample point hands its callback.
struct sQHSample {
    int32_t code = 0;
    int16_t id = 0;
    float localX = 0.0f;
    float localY = 0.0f;
    cFixedLoc position;
    int16_t level = 1;
    float penalty = 0.0f;
};

class cQHRoute final : public cIQHRoute, public cJBHeapObject {
public:
    cQHRoute();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(++mRefCount); }
    uint32_t Release() override;
    bool Init(cIQHObjectInstance* mover, cIQHObjectInstance* startObject, cIQHObjectInstance* target,
              cIJBUnknown* slot, bool fromRouter, bool acceptPersonBlocked, bool placementOnly) override;
    void ComputeGoals() override;
    void SetRouterQuad(int16_t a, int16_t b, int16_t c, int16_t d) override;
    void GetRouterQuad(int16_t* a, int16_t* b, int16_t* c, int16_t* d) override;
    int32_t PickBestGoalIndex() override;
    void SortGoals() override;
    int16_t GoalFacing(const sQHRouteGoal* goal) override;
    bool Plan(cIQHObjectInstance* reference) override;
    bool PlanQuiet(cIQHObjectInstance* reference, bool flag) override;
    cIQHWaypointList* GetPath() override { return mPath.Get(); }
    void ClearPath() override;
    float PathLength() override;
    float RemainingPathLength() override;
    bool HasWaypointsLeft(int32_t ignored, int32_t margin) override;
    bool IsWaypointKind1Coded(int32_t offset) override;
    bool IsCurrentWaypointKind2Coded() override;
    bool StartsWithKind1Code3() override;
    bool IsWaypointFlagA(int32_t offset) override;
    bool IsWaypointFlagB(int32_t offset) override;
    bool GetWaypointPair(int32_t offset, sQHWaypointSummary* first, sQHWaypointSummary* second) override;
    bool GetCurrentWaypointCode(int32_t* code, int32_t* flags) override;
    bool ChangedSinceLastCheck(int16_t value, float amount, bool force) override;
    bool NextSegment(int32_t* start, int32_t* end, bool advance) override;
    int16_t GetChosenSourceTag() override { return mChosenSourceTag; }
    int16_t GetChosenSourceObject() override { return mChosenSourceObject; }
    bool GetSegmentInfo(int32_t* start, int32_t* end, int16_t* routerShort2, float* progress, int32_t* value0,
                        int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4, int32_t* value5,
                        int32_t* value6) override;
    bool GetWaypointPairAt(int32_t index, sQHWaypointSummary* first, sQHWaypointSummary* second) override;
    void SetRouterShort2(int16_t value) override { mRouterShort2 = value; }
    void SetSegmentProgress(float value) override { mSegmentProgress = value; }
    void SetSegmentValue0(int32_t value) override { mSegmentValues[0] = value; }
    void SetSegmentValue1(int32_t value) override { mSegmentValues[1] = value; }
    void SetSegmentValue2(int32_t value) override { mSegmentValues[2] = value; }
    void SetSegmentValue3(int32_t value) override { mSegmentValues[3] = value; }
    void SetSegmentValue4(int32_t value) override { mSegmentValues[4] = value; }
    void SetSegmentValue5(int32_t value) override { mSegmentValues[5] = value; }
    void SetSegmentValue6(int32_t value) override { mSegmentValues[6] = value; }
    float GetSavedFloat0() override { return mSavedFloats[0]; }
    void SetSavedFloat0(float value) override { mSavedFloats[0] = value; }
    float GetSavedFloat1() override { return mSavedFloats[1]; }
    void SetSavedFloat1(float value) override { mSavedFloats[1] = value; }
    float GetSavedFloat2() override { return mSavedFloats[2]; }
    void SetSavedFloat2(float value) override { mSavedFloats[2] = value; }
    float GetSavedFloat3() override { return mSavedFloats[3]; }
    void SetSavedFloat3(float value) override { mSavedFloats[3] = value; }
    int32_t GetSavedInt() override { return mSavedInt; }
    void SetSavedInt(int32_t value) override { mSavedInt = value; }
    void SetRestored(uint8_t value) override { mRestored = value; }
    uint8_t GetRestored() override { return mRestored; }
    bool GetFromRouter() override { return mFromRouter != 0; }
    uint8_t GetRouterFlag2() override { return mRouterFlag2; }
    void SetRouterFlag2(uint8_t value) override { mRouterFlag2 = value; }
    int32_t GetRouterInt2() override { return mRouterInt2; }
    void SetRouterInt2(int32_t value) override { mRouterInt2 = value; }
    void SetRouterFlag3(uint8_t value) override { mRouterFlag3 = value; }
    uint8_t GetRouterFlag3() override { return mRouterFlag3; }
    int32_t NextWaypoint() override { return ++mCurrentWaypoint; }
    int32_t WaypointCount() override;
    bool GetCurrentSegmentTarget(int16_t* objectId, int16_t* slotIndex) override;
    int32_t GoalCount() override { return static_cast<int32_t>(mGoals.size()); }
    sQHRouteGoal* GetGoal(int32_t index) override;
    void AddGoal(const sQHRouteGoal& goal) override { mGoals.push_back(goal); }
    bool HasChosenGoal() override { return mChosenGoal != -1; }
    sQHRouteGoal* GetChosenGoal() override { return GetGoal(mChosenGoal); }
    void SetChosenGoal(int32_t index) override { mChosenGoal = index; }
    void DropChosenGoal() override;
    void ClearGoals() override;
    cIJBUnknown* GetSlot() override { return mSlotUnknown.Get(); }
    cIQHObjectInstance* GetTarget() override { return mTarget.Get(); }
    cIQHObjectInstance* GetStartObject() override { return mStartObject.Get(); }
    bool SelectGoalOfTarget(cIQHRouteMoverQuery* query, bool select) override;
    bool SelectGoalOfObjectId(cIQHRouteMoverQuery* query, bool select) override;
    bool SelectBestGoalAt(cIQHRouteMoverQuery* query, bool select) override;
    int16_t GetRouterShort0() override { return mRouterShort0; }
    void SetRouterShort0(int16_t value) override { mRouterShort0 = value; }
    int32_t GetRouterWord() override { return mRouterWord; }
    void SetRouterWord(int32_t value) override { mRouterWord = value; }
    int16_t GetRouteTag() override { return mRouteTag; }
    void SetRouteTag(int16_t value) override { mRouteTag = value; }
    int32_t GetRouterInt0() override { return mRouterInt0; }
    void SetRouterInt0(int32_t value) override { mRouterInt0 = value; }
    int32_t GetRouterInt1() override { return mRouterInt1; }
    void SetRouterInt1(int32_t value) override { mRouterInt1 = value; }
    cFixedLoc* StartLocation() override { return &mStartLocation; }
    void SetStartLocation(const cFixedLoc& location) override { mStartLocation = location; }
    cFixedLoc* CurrentLocation() override { return &mCurrentLocation; }
    void SetCurrentLocation(const cFixedLoc& location) override { mCurrentLocation = location; }
    float GetStartAngle() override { return mStartAngle; }
    void SetStartAngle(float value) override { mStartAngle = value; }
    float GetStartWeight() override { return mStartWeight; }
    void SetStartWeight(float value) override { mStartWeight = value; }
    float GetRouterFloat0() override { return mRouterFloat0; }
    void SetRouterFloat0(float value) override { mRouterFloat0 = value; }
    uint8_t GetRouterFlag0() override { return mRouterFlag0; }
    void SetRouterFlag0(uint8_t value) override { mRouterFlag0 = value; }
    float DefaultTurnAngle() override { return 3.0f; }
    cIQHObjectInstance* GetBlocker() override { return mBlocker.Get(); }
    int32_t GetBlockerValue() override { return mBlockerValue; }
    void SetBlocker(cIQHObjectInstance* blocker, int32_t value) override;
    uint8_t GetRouterFlag1() override { return mRouterFlag1; }
    void SetRouterFlag1(uint8_t value) override { mRouterFlag1 = value; }
    int32_t GetFailureCode() override { return mFailureCode; }
    void SetFailureCode(int32_t code) override { mFailureCode = code; }
    void SetFailureObjectId(int16_t id) override { mFailureObjectId = id; }
    int16_t GetFailureObjectId() override { return mFailureObjectId; }
    void SetRouterShort1(int16_t value) override { mRouterShort1 = value; }
    int16_t GetRouterShort1() override { return mRouterShort1; }
    void SetFlagsA(uint8_t value) override { mFlagsA = value; }
    uint8_t GetFlagsA() override { return mFlagsA; }
    void SetFlagsB(uint8_t value) override { mFlagsB = value; }
    uint8_t GetFlagsB() override { return mFlagsB; }
    void SetFlagsC(uint8_t value) override { mFlagsC = value; }
    uint8_t GetFlagsC() override { return mFlagsC; }
    void SetSavedShort(int16_t value) override { mSavedShort = value; }
    int16_t GetSavedShort() override { return mSavedShort; }
    void SetMapEntry(int16_t key, int32_t first, int32_t second) override;
    bool FindMapEntry(int16_t key, int32_t* first, int32_t* second) override;
    uint8_t* RouterBlockA() override { return mRouterBlockA; }
    uint8_t* RouterBlockB() override { return mRouterBlockB; }
    bool Load(cXKIStream& stream) override;
    bool Save(cXKOStream& stream) override;
    void SetChosenSourceTag(int16_t tag) override { mChosenSourceTag = tag; }
    void SetChosenSourceObject(int16_t id) override { mChosenSourceObject = id; }
    cIQHIdPairList* GetBlockers() override { return mBlockers.Get(); }

    // ---- The goal test (QHRouteGoalTest.cpp).
    int32_t TestGoal(cFixedLoc reference, cFixedLoc position, int16_t level, int32_t facing, bool useStartRoom,
                     int16_t* blockerId, float* penalty, cIQHObjectInstance* referenceObject, uint32_t flags);
    static int32_t GoalFacingRule(int32_t targetFacing, int32_t direction, cIQHObjectInstance* target,
                                  cIQHRoutingSlot* slot, int32_t positionIndex);

    // ---- The goal search (QHRouteGoalSearch.cpp).
    void MultiPositionGoals(cIQHObjectInstance* target, cIQHRoutingSlot* slot, std::vector<sQHRouteGoal>& goals,
                            uint8_t mask, float nearScore, float areaScore, bool keepFailed,
                            sQHGoalFailureSummary& summary, sQHGoalRegion* region);
    void ObjectSlotGoalsAllParts(cIQHObjectInstance* object, std::vector<sQHRouteGoal>& goals, uint8_t mask,
                                 float nearScore, float areaScore, bool keepFailed, sQHGoalFailureSummary& summary,
                                 sQHGoalRegion* region);
    // The index of a slot among the target's routing slots (searched from
    // the last), 1000 + n among the global ones, else -1.
    static int16_t SlotIndexFromId(cIQHObjectInstance* target, cIJBUnknown* slot);
    // Keeps at most the accepted-sample limit of goals: every goal tied to an
    // object, then others drawn at random.
    void Thin();

private:
    ~cQHRoute() override;

    void ReleaseAll();
    void SetSlot(cIJBUnknown* slot);
    void ResetChangeMark();
    int16_t RoomOf(cIQHObjectInstance* object);

    // Goal search helpers.
    bool IsUsable(int32_t code) const {
        return code == kQHGoalUsable || (code == kQHGoalPerson && mAcceptPersonBlocked);
    }
    cFixedLoc SlotOffset(cIQHObjectInstance* target, cIQHRoutingSlot* slot, int32_t index, float reach);
    void ContainmentGoal(cIQHObjectInstance* target, cIQHRoutingSlot* slot, std::vector<sQHRouteGoal>& goals);
    void ObjectSlotGoals(cIQHObjectInstance* object, std::vector<sQHRouteGoal>& goals, uint8_t mask, float nearScore,
                         float areaScore, bool keepFailed, sQHGoalFailureSummary& summary, sQHGoalRegion* region);
    void AreaPass(sQHGoalRegion& region);
    void NearObjectPass(sQHGoalRegion& region);
    void SampleRegion(sQHGoalRegion& region, bool objectMode);
    void ScoreAreaCandidate(sQHGoalRegion& region, const sQHSample& sample);
    void NearObjectCallback(sQHGoalRegion& region, int16_t objectId);
    bool MoverIsAt(const sQHRouteGoal& goal);
    float RandomUnit();
    uint32_t RandomBelow(uint32_t n);

    // Planning helpers.
    bool NextBatch(std::vector<sQHRouteGoalRecord>& batch, bool all);
    bool PlanWith(cIQHObjectInstance* reference, bool keepPath, bool quiet);
    bool SummarizeWaypoint(int32_t index, sQHWaypointSummary* out, int32_t kind);
    const cQHWaypoint* Waypoint(int32_t index);

    cJBRefPtr<cIJBUnknown> mSlotUnknown;
    cJBRefPtr<cIQHRoutingSlot> mSlot;  // the same slot as a routing slot
    cJBRefPtr<cIQHObjectInstance> mMover;
    cJBRefPtr<cIQHObjectInstance> mTarget;
    cJBRefPtr<cIQHObjectInstance> mStartObject;
    int32_t mChosenGoal = -1;
    int16_t mRouterShort0 = 0;
    int32_t mRouterWord = 0;
    int16_t mRouteTag = 0;
    int16_t mRouterShort1 = 0;
    int32_t mRouterInt0 = 0;
    int32_t mRouterInt1 = 0;
    cFixedLoc mStartLocation;
    cFixedLoc mCurrentLocation;
    float mRouterFloat0 = 0.0f;
    float mStartAngle = kQHNoFacing;
    float mStartWeight = 0.0f;
    float mMarkFloat = 0.0f;
    int16_t mMarkShort = -999;
    int32_t mMarkSegmentStart = 0;
    int16_t mMarkMoverState = -1;
    int16_t mStartRoom = -1;
    int16_t mTargetRoom = -1;
    uint8_t mRouterFlag0 = 1;
    cJBRefPtr<cIQHObjectInstance> mBlocker;
    uint8_t mRouterFlag1 = 0;
    int32_t mFailureCode = 0;
    int16_t mFailureObjectId = 0;
    int16_t mRouterShort2 = 0;
    uint8_t mRouterBlockA[32] = {};
    uint8_t mRouterBlockB[32] = {};
    uint8_t mFlagsA = 0;
    uint8_t mFlagsB = 0;
    uint8_t mFlagsC = 0;
    int32_t mBlockerValue = 0;
    int32_t mSampleLimitAccepted = 48;
    int32_t mSampleLimitTried = 100;
    int32_t mRefCount = 0;
    int16_t mRouterQuad[4] = {};
    std::vector<sQHRouteGoal> mGoals;
    cJBRefPtr<cIQHWaypointList> mPath;
    int32_t mSegmentStart = 0;
    int32_t mSegmentEnd = 0;
    float mSegmentProgress = 0.0f;
    int32_t mSegmentValues[7] = {};
    float mSavedFloats[4] = {};
    int32_t mSavedInt = 0;
    uint8_t mSegmentActive = 0;
    uint8_t mFromRouter = 0;
    uint8_t mRouterFlag2 = 0;
    uint8_t mAcceptPersonBlocked = 0;
    uint8_t mRestored = 0;
    int32_t mRouterInt2 = 0;
    uint8_t mRouterFlag3 = 0;
    int16_t mMoverRouteFlags = 0;
    int16_t mSavedShort = 0;
    int16_t mChosenSourceTag = -1;
    int16_t mChosenSourceObject = 0;
    int32_t mCurrentWaypoint = 0;
    uint8_t mPlacementOnly = 0;
    std::map<int16_t, std::pair<int32_t, int32_t>> mRouterMap;
    // The blocking objects of the last quiet plan that asked for them.
    cJBRefPtr<cIQHIdPairList> mBlockers;
};

// Object operations the route reads under the names it gives them, null-safe.
namespace qhroute {
bool IsPlacedOnLot(cIQHObjectInstance* object);
cFixedLoc LocationOf(cIQHObjectInstance* object);
cFixedLoc AlternateLocationOf(cIQHObjectInstance* object);
float ReachOf(cIQHObjectInstance* object);
int32_t FacingOf(cIQHObjectInstance* object);
int32_t ObjectTypeOf(cIQHObjectInstance* object);
bool IsRouteSkipped(cIQHObjectInstance* object);
bool HasPortalLinks(cIQHObjectInstance* object);
int16_t NamedSlotIndex(cIQHObjectInstance* object, cIQHRoutingSlot* slot);
int16_t IdOf(cIQHObjectInstance* object);
// A fixed location on a 1-based level as a lot position (x, y in tiles,
// 0-based level).
cJBVector3 PositionOf(cFixedLoc location, int32_t level);
}  // namespace qhroute
