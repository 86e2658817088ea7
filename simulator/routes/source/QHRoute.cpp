// The route object's state: creation, Init, the values kept for the router,
// the goal list, and saving and loading the route with the router's record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/io/h/XKStream.h"
#include "framework/maths/h/JBVector.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/routes/source/QHRouteClass.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr uint32_t kRouteVersion = 3;
constexpr int32_t kPersonRouteFlagsWord = 68;
constexpr int32_t kGlobalSlotBase = 1000;

using GlobalSlots = std::vector<cJBRefPtr<cIJBUnknown>>;

GlobalSlots* GlobalSlotsOf(cIQHObjectManager* objects) {
    return objects ? static_cast<GlobalSlots*>(objects->GetGlobalRoutingSlots()) : nullptr;
}

cIQHRoutingSlot* AsRoutingSlot(cIJBUnknown* unknown, cJBRefPtr<cIQHRoutingSlot>& held) {
    held = nullptr;
    if (unknown)
        unknown->QueryInterface(kJBIID_cIQHRoutingSlot, held.ReceiveInto());
    return held.Get();
}

}  // namespace

// ---- Object operations the route reads.
namespace qhroute {

bool IsPlacedOnLot(cIQHObjectInstance* object) { return object && object->IsInWorld(); }

cFixedLoc LocationOf(cIQHObjectInstance* object) {
    const int32_t* fixed = object ? object->GetFixedLocation() : nullptr;
    return fixed ? cFixedLoc{fixed[0], fixed[1]} : cFixedLoc{};
}

// The object keeps one location pair: its second location query answers a
// copy of it.
cFixedLoc AlternateLocationOf(cIQHObjectInstance* object) {
    int32_t fixed[2] = {0, 0};
    if (object)
        object->GetFixedLocationValue(fixed);
    return cFixedLoc{fixed[0], fixed[1]};
}

// A mover's reach is its second position value: how far it stands off a
// slot.
float ReachOf(cIQHObjectInstance* object) { return object ? object->GetSecondPositionValue() : 0.0f; }

int32_t FacingOf(cIQHObjectInstance* object) { return object ? object->GetObjectData(kQHDataDirection) : 0; }

int32_t ObjectTypeOf(cIQHObjectInstance* object) {
    cIQHObjectDefinition* definition = object ? object->GetDefinitionData() : nullptr;
    return definition ? definition->GetFieldValue(9) : 0;
}

// Bits 0x14 of the object flags word keep an object out of routing.
bool IsRouteSkipped(cIQHObjectInstance* object) { return object && object->IsData8Mask14(); }

bool HasPortalLinks(cIQHObjectInstance* object) { return object && object->HasLinkRecords(); }

int16_t NamedSlotIndex(cIQHObjectInstance* object, cIQHRoutingSlot* slot) {
    return object ? object->GetLinkedName(slot) : static_cast<int16_t>(0);
}

int16_t IdOf(cIQHObjectInstance* object) { return object ? object->GetObjectId() : static_cast<int16_t>(0); }

cJBVector3 PositionOf(cFixedLoc location, int32_t level) {
    return {QHFloatFromFixed(location.x), QHFloatFromFixed(location.y), static_cast<float>(level - 1)};
}

}  // namespace qhroute

cQHRoute::cQHRoute() { Init(nullptr, nullptr, nullptr, nullptr, false, false, false); }

cQHRoute::~cQHRoute() = default;

bool cQHRoute::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHRoute))
        return false;
    *out = static_cast<cIQHRoute*>(this);
    AddRef();
    return true;
}

uint32_t cQHRoute::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(--mRefCount);
}

void cQHRoute::SetSlot(cIJBUnknown* slot) {
    mSlotUnknown = slot;
    AsRoutingSlot(slot, mSlot);
}

void cQHRoute::ResetChangeMark() {
    mMarkFloat = 0.0f;
    mMarkShort = -999;
    mMarkSegmentStart = 0;
    mMarkMoverState = -1;
}

int16_t cQHRoute::RoomOf(cIQHObjectInstance* object) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world || !object)
        return -1;
    return world->GetRoomAt(qhroute::PositionOf(qhroute::LocationOf(object), object->GetLevel()), 2, 1);
}

bool cQHRoute::Init(cIQHObjectInstance* mover, cIQHObjectInstance* startObject, cIQHObjectInstance* target,
                    cIJBUnknown* slot, bool fromRouter, bool acceptPersonBlocked, bool placementOnly) {
    mMover = mover;
    mStartObject = startObject;
    mChosenGoal = -1;
    mMoverRouteFlags = 0;
    if (mover) {
        cJBRefPtr<cIQHPersonData> person;
        if (mover->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto()) && person)
            mMoverRouteFlags = person->GetPersonData(kPersonRouteFlagsWord);
    }
    mPlacementOnly = placementOnly ? 1 : 0;
    mRouterMap.clear();
    ResetChangeMark();
    mAcceptPersonBlocked = acceptPersonBlocked ? 1 : 0;
    mTarget = target;
    mBlocker = nullptr;
    mStartAngle = kQHNoFacing;
    mStartWeight = 0.0f;
    mRouterFloat0 = 0.0f;
    mStartRoom = RoomOf(startObject);
    mTargetRoom = RoomOf(target);
    mSegmentStart = 0;
    mSegmentEnd = 0;
    mSegmentProgress = 0.0f;
    std::fill(std::begin(mSegmentValues), std::end(mSegmentValues), 0);
    const float minusOne = -1.0f;
    std::memcpy(&mSegmentValues[4], &minusOne, sizeof minusOne);
    std::fill(std::begin(mSavedFloats), std::end(mSavedFloats), 0.0f);
    mSavedInt = 0;
    mSegmentActive = 0;
    mFromRouter = fromRouter ? 1 : 0;
    mRouterFlag2 = 0;
    mRouterFlag3 = 0;
    mRestored = 0;
    mRouterInt2 = 0;
    mCurrentWaypoint = 0;
    mPath = nullptr;
    mBlockers = nullptr;
    if (slot)
        SetSlot(slot);
    mChosenGoal = -1;
    mRouterWord = 0;
    mRouteTag = 0;
    mRouterShort1 = 0;
    mRouterInt0 = 0;
    mRouterInt1 = 0;
    mStartLocation = qhroute::LocationOf(startObject);
    mCurrentLocation = mStartLocation;
    mRouterFlag1 = 0;
    mFailureCode = 0;
    mFailureObjectId = 0;
    mRouterShort2 = 0;
    mFlagsA = mFlagsB = mFlagsC = 0;
    mRouterShort0 = 0;
    std::fill(std::begin(mRouterQuad), std::end(mRouterQuad), static_cast<int16_t>(0));
    mRouterFlag0 = 1;
    mSampleLimitAccepted = 48;
    mSampleLimitTried = 100;
    return true;
}

void cQHRoute::SetRouterQuad(int16_t a, int16_t b, int16_t c, int16_t d) {
    mRouterQuad[0] = a;
    mRouterQuad[1] = b;
    mRouterQuad[2] = c;
    mRouterQuad[3] = d;
}

void cQHRoute::GetRouterQuad(int16_t* a, int16_t* b, int16_t* c, int16_t* d) {
    *a = mRouterQuad[0];
    *b = mRouterQuad[1];
    *c = mRouterQuad[2];
    *d = mRouterQuad[3];
}

void cQHRoute::SortGoals() {
    std::stable_sort(mGoals.begin(), mGoals.end(),
                     [](const sQHRouteGoal& a, const sQHRouteGoal& b) { return a.score > b.score; });
}

int16_t cQHRoute::GoalFacing(const sQHRouteGoal* goal) {
    if (!goal || !mMover || !mTarget)
        return -1;
    const cFixedLoc from = qhroute::LocationOf(mStartObject.Get());
    const cFixedLoc to{goal->x, goal->y};
    const int32_t direction =
        FixedLocsDiffer(from, to) ? DirectionBetweenFixedLocs(from, to) : qhroute::FacingOf(mTarget.Get());
    return static_cast<int16_t>(
        GoalFacingRule(qhroute::FacingOf(mTarget.Get()), direction, mTarget.Get(), mSlot.Get(), goal->index));
}

bool cQHRoute::ChangedSinceLastCheck(int16_t value, float amount, bool force) {
    if (!mMover)
        return false;
    const int16_t state = mMover->GetRoom();
    if (!force && mSegmentStart == mMarkSegmentStart && state == mMarkMoverState && value == mMarkShort &&
        std::fabs(amount - mMarkFloat) <= 1.0f)
        return false;
    mMarkSegmentStart = mSegmentStart;
    mMarkMoverState = state;
    mMarkShort = value;
    mMarkFloat = amount;
    return true;
}

sQHRouteGoal* cQHRoute::GetGoal(int32_t index) {
    return index >= 0 && index < GoalCount() ? &mGoals[static_cast<std::size_t>(index)] : nullptr;
}

void cQHRoute::DropChosenGoal() {
    if (sQHRouteGoal* goal = GetGoal(mChosenGoal))
        goal->score = 0.0f;
    mChosenGoal = -1;
}

void cQHRoute::ClearGoals() {
    mGoals.clear();
    mChosenGoal = -1;
}

void cQHRoute::SetBlocker(cIQHObjectInstance* blocker, int32_t value) {
    mBlocker = blocker;
    mBlockerValue = value;
}

void cQHRoute::SetMapEntry(int16_t key, int32_t first, int32_t second) { mRouterMap[key] = {first, second}; }

bool cQHRoute::FindMapEntry(int16_t key, int32_t* first, int32_t* second) {
    const auto found = mRouterMap.find(key);
    if (found == mRouterMap.end())
        return false;
    *first = found->second.first;
    *second = found->second.second;
    return true;
}

int16_t cQHRoute::SlotIndexFromId(cIQHObjectInstance* target, cIJBUnknown* slot) {
    cJBRefPtr<cIQHRoutingSlot> wanted;
    if (!target || !AsRoutingSlot(slot, wanted))
        return -1;
    cJBRefPtr<cIQHRoutingSlot> entry;
    for (int32_t i = target->GetRoutingSlotCount() - 1; i >= 0; --i) {
        if (AsRoutingSlot(target->GetRoutingSlotEntry(i), entry) == wanted.Get())
            return static_cast<int16_t>(i);
    }
    if (GlobalSlots* globals = GlobalSlotsOf(target->GetObjectModule())) {
        for (std::size_t n = globals->size(); n-- > 0;) {
            if (AsRoutingSlot((*globals)[n].Get(), entry) == wanted.Get())
                return static_cast<int16_t>(kGlobalSlotBase + static_cast<int32_t>(n));
        }
    }
    return -1;
}

bool cQHRoute::Save(cXKOStream& stream) {
    bool ok = stream.WriteUInt32(kRouteVersion);
    ok = ok && stream.WriteInt16(qhroute::IdOf(mMover.Get()));
    ok = ok && stream.WriteInt16(qhroute::IdOf(mTarget.Get()));
    ok = ok && stream.WriteInt16(qhroute::IdOf(mStartObject.Get()));
    const int16_t reference = SlotIndexFromId(mTarget.Get(), mSlotUnknown.Get());
    ok = ok && stream.WriteInt16(reference);
    if (ok && reference < 0) {
        cIQHRoutingSlot* slot = mSlot.Get();
        uint8_t mask = 0;
        for (int32_t i = 0; slot && i < 8; ++i)
            mask = static_cast<uint8_t>(mask | (slot->HasDirection(i) ? 1u << i : 0u));
        const int32_t facing = slot ? slot->GetFacing() : 0;
        ok = stream.WriteUInt8(slot && slot->GetFlag14() ? 1 : 0) &&
             stream.WriteUInt8(slot && slot->GetFlag15() ? 1 : 0) &&
             stream.WriteUInt8(slot && slot->IsUndirected() ? 1 : 0) && stream.WriteUInt8(mask) &&
             stream.WriteFloat(slot ? slot->GetDistanceB() : 0.0f) &&
             stream.WriteUInt8(slot && slot->IsFacingModeB() ? 1 : 0) &&
             stream.WriteUInt8(slot && slot->IsFacingModeA() ? 1 : 0) &&
             stream.WriteInt8(static_cast<int8_t>(slot ? facing : 0));
    }
    ok = ok && stream.WriteInt16(mSavedShort) && stream.WriteUInt8(mFlagsA) && stream.WriteUInt8(mFlagsB);
    for (float value : mSavedFloats)
        ok = ok && stream.WriteFloat(value);
    ok = ok && stream.WriteInt32(mSavedInt);
    ok = ok && stream.WriteInt16(mRouterQuad[0]) && stream.WriteInt16(mRouterQuad[1]) &&
         stream.WriteInt16(mRouterQuad[2]) && stream.WriteUInt16(static_cast<uint16_t>(mRouterQuad[3]));
    return ok;
}

bool cQHRoute::Load(cXKIStream& stream) {
    uint32_t version = 0;
    if (!stream.ReadUInt32(&version))
        return false;
    version = std::min(version, kRouteVersion);  // a newer record reads as the newest we know
    int16_t ids[3] = {};
    for (int16_t& id : ids) {
        if (!stream.ReadInt16(&id))
            return false;
    }
    cIQHObjectManager* objects = QHGetObjectManager();
    auto resolve = [objects](int16_t id) -> cIQHObjectInstance* {
        return objects && id != 0 ? objects->GetObjectById(id) : nullptr;
    };
    mMover = resolve(ids[0]);
    mTarget = resolve(ids[1]);
    mStartObject = resolve(ids[2]);
    int16_t reference = 0;
    if (!stream.ReadInt16(&reference))
        return false;
    if (reference >= 0 && reference < kGlobalSlotBase) {
        if (mTarget && reference < mTarget->GetRoutingSlotCount())
            SetSlot(mTarget->GetRoutingSlotEntry(reference));
    } else if (reference >= kGlobalSlotBase) {
        GlobalSlots* globals = GlobalSlotsOf(objects);
        const auto n = static_cast<std::size_t>(reference - kGlobalSlotBase);
        if (globals && n < globals->size())
            SetSlot((*globals)[n].Get());
    } else {
        uint8_t flag14 = 0, flag15 = 0, exact = 0, mask = 0, modeB = 0, modeA = 0;
        int8_t facing = 0;
        float maxDistance = 0.0f;
        if (!stream.ReadUInt8(&flag14) || !stream.ReadUInt8(&flag15) || !stream.ReadUInt8(&exact) ||
            !stream.ReadUInt8(&mask) || !stream.ReadFloat(&maxDistance) || !stream.ReadUInt8(&modeB) ||
            !stream.ReadUInt8(&modeA) || !stream.ReadInt8(&facing))
            return false;
        cJBRefPtr<cIJBUnknown> made = cJBRefPtr<cIJBUnknown>(QHCreateRoutingSlot());
        cJBRefPtr<cIQHRoutingSlot> slot;
        if (AsRoutingSlot(made.Get(), slot)) {
            slot->SetWord(0, 1);
            slot->SetDistances(1.0f, maxDistance, 1.0f);
            slot->SetFlag14(flag14 != 0);
            slot->SetFlag15(flag15 != 0);
            slot->ClearDirections();
            if (!exact) {
                for (int32_t i = 0; i < 8; ++i) {
                    if (mask & (1u << i))
                        slot->AddDirection(i);
                }
            }
            if (modeB)
                slot->SetFacingModeB();
            else if (modeA)
                slot->SetFacingModeA();
            else if (facing >= 0 && facing < 8)
                slot->SetFacing(facing);
            SetSlot(made.Get());
        }
    }
    if (!stream.ReadInt16(&mSavedShort))
        return false;
    if (version >= 2) {
        if (!stream.ReadUInt8(&mFlagsA) || !stream.ReadUInt8(&mFlagsB))
            return false;
        for (float& value : mSavedFloats) {
            if (!stream.ReadFloat(&value))
                return false;
        }
        if (!stream.ReadInt32(&mSavedInt))
            return false;
        mRestored = 1;
    }
    if (version >= 3) {
        uint16_t last = 0;
        if (!stream.ReadInt16(&mRouterQuad[0]) || !stream.ReadInt16(&mRouterQuad[1]) ||
            !stream.ReadInt16(&mRouterQuad[2]) || !stream.ReadUInt16(&last))
            return false;
        mRouterQuad[3] = static_cast<int16_t>(last);
    }
    mRouterShort0 = 0;
    return true;
}

cIJBUnknown* QHCreateRoute() { return static_cast<cIQHRoute*>(new cQHRoute); }
