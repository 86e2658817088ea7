// An object's life between construction and its final release: Initialize
// prepares a new object, FinishLoad brings a loaded one up to date,
// ResetObject puts a misbehaving one back into a clean state,
// HandleTreeError reacts to a failed tree and Shutdown lets go of what the
// object holds. The slot lists come from the definition's slot resource.
#include <algorithm>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHObjectErrorReport.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr int32_t kFieldStackCapacity = 2;
constexpr int32_t kFieldValue = 18;
constexpr int32_t kFieldSlotResource = 20;
constexpr int32_t kFieldValueFloor = 38;
constexpr int32_t kFieldDisplayValue = 45;
constexpr int32_t kFieldAttributes = 58;
constexpr int32_t kFieldArrayRows = 59;
constexpr int32_t kFieldModelNameIndex = 204;
constexpr uint32_t kModelNameList = 133;
constexpr int32_t kMinAttributes = 8;
constexpr int32_t kMaxArrayRows = 256;
constexpr int32_t kEntryMain = 1;
constexpr int32_t kEntryLoaded = 2;
constexpr int32_t kEntryReset = 3;
constexpr int32_t kEntryAfterLoadReset = 43;
constexpr uint32_t kStateBeingRemoved = 0x40;
constexpr uint32_t kStateKeepSlots = 0x10000;
constexpr uint32_t kStateDeleted = 0x20000;
constexpr uint32_t kInitBitReset = 4;
// -1.0 tiles in 16.16: where a new object waits for its placement.
constexpr int32_t kOffLot = static_cast<int32_t>(0xFFFF0000);
constexpr int32_t kParameterBlock = 8;
constexpr uint32_t kInitBitSpecialRecord = 1;
constexpr int32_t kOverrideStoredVersion = 192;

bool (*gSpecialRecord)(cIQHObjectType*) = nullptr;

template <class T>
void DropHeld(T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old)
        old->Release();
}

cIQHObjectManager* ManagerOf(cIQHObjectManager* own) { return own ? own : QHGetObjectManager(); }

uint32_t StackCapacity(int16_t field) { return field > 0 ? static_cast<uint32_t>(field) : 0u; }

// The class's notice before the report resets or deletes the object.
void PrepareRecovery(cIQHObjectInstance& object) {
    if (auto* instance = dynamic_cast<cQHObjectInstance*>(&object))
        instance->PrepareErrorRecovery();
}

}  // namespace

void QHSetSpecialRecordQuery(bool (*query)(cIQHObjectType* record)) { gSpecialRecord = query; }

bool cQHObjectInstance::LoadRecordTrailer(cXKIStream& stream, int32_t version) {
    if ((mInitFlags & kInitBitSpecialRecord) && gSpecialRecord && gSpecialRecord(mRecord)) {
        int32_t skipped = 0;
        for (int32_t i = 0; i < 6; ++i)
            if (!stream.ReadInt32(&skipped))
                return false;
        int16_t last = 0;
        if (!stream.ReadInt16(&last))
            return false;
    } else {
        mData[19] = mObjectId;
    }
    if (version >= kOverrideStoredVersion) {
        const auto key = static_cast<uint16_t>(mData[107]);
        OverrideTreeTable(static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8), 0);
    }
    return true;
}

void cQHObjectInstance::RebuildSlots(bool keepHeldIds) {
    std::vector<int16_t> held;
    if (keepHeldIds)
        for (cIQHContainmentSlot* slot : mContainerSlots)
            if (slot)
                held.push_back(slot->GetHeldWord());
    for (cIQHContainmentSlot*& slot : mContainerSlots)
        DropHeld(slot);
    mContainerSlots.clear();
    mRoutingSlots.clear();
    mTargetingSlots.clear();

    const int32_t resourceId = DefinitionField(kFieldSlotResource);
    cJBRefPtr<cIQHSlotResource> resource;
    if (resourceId != 0 && mRecord &&
        mRecord->GetSlotResource(static_cast<uint32_t>(static_cast<uint16_t>(resourceId)), kJBIID_cIQHSlotResource,
                                 resource.ReceiveInto()) &&
        resource) {
        JBContainmentSlotList containment;
        JBRoutingSlotList routing;
        JBTargetingSlotList targeting;
        resource->BuildSlots({static_cast<int16_t>(resourceId), &containment, &routing, &targeting});
        for (auto& slot : containment) {
            if (!slot)
                continue;
            slot->AddRef();
            mContainerSlots.push_back(slot.Get());
        }
        for (auto& slot : routing)
            mRoutingSlots.emplace_back(slot.Get());
        for (auto& slot : targeting)
            mTargetingSlots.emplace_back(slot.Get());
    }
    if (keepHeldIds)
        for (std::size_t i = 0; i < held.size() && i < mContainerSlots.size(); ++i)
            mContainerSlots[i]->SetHeldWord(held[i]);
    mData[67] = static_cast<int16_t>(mContainerSlots.size());
    mData[55] = static_cast<int16_t>(mTargetingSlots.size());
}

void cQHObjectInstance::Initialize(uint32_t initFlags) {
    RebuildSlots(false);
    mInitFlags = initFlags;
    mData[kQHDataContainerSlot] = -1;
    mData[23] = 2;
    mData[kQHDataDisplayValue] = DefinitionField(kFieldDisplayValue);
    ResetFrames(StackCapacity(DefinitionField(kFieldStackCapacity)), mTemps);
    // The placement code recomputes room and area from the location it is
    // given; the location itself is the object's own.
    const int32_t offLot[2] = {kOffLot, kOffLot};
    mLocation[0] = offLot[0];
    mLocation[1] = offLot[1];
    mLevel = 1;
    SetLocation(offLot, 1, 0);
    mPlaced = 1;
}

void cQHObjectInstance::ValidateLinkedObject() {
    if (mLinkedObjectId == 0)
        return;
    cIQHObjectManager* manager = ManagerOf(mOwnerModule);
    cIQHObjectInstance* linked = manager ? manager->GetObjectById(mLinkedObjectId) : nullptr;
    cIQHObjectType* record = linked ? linked->GetObjectDefinition() : nullptr;
    if (!linked || linked->TestStateFlags(kStateKeepSlots | kStateDeleted) || !record ||
        record->Field202() != kQHLinkedObjectGuid)
        mLinkedObjectId = 0;
}

// The definition's model, named in its model-name list, after a reset that
// followed a load; an object left without a model changes the world index.
void cQHObjectInstance::LoadDefinitionModel() {
    const int16_t index = DefinitionField(kFieldModelNameIndex);
    if (index < 0 || !mRecord)
        return;
    const cXKLocalizedString name(kModelNameList, static_cast<uint32_t>(index) + 1, mRecord->GetGroup());
    cIQHSceneObject* scene = name.Length() != 0 ? SceneObject() : nullptr;
    if (scene && !scene->LoadModel(name.CStr(), false))
        BeginWorldIndexChange();
}

int32_t cQHObjectInstance::FinishLoad(int32_t version, const int16_t* parameters) {
    cJBRefPtr<cIQHObjectInstance> hold(this);
    BeginUpdate();
    const int32_t location[2] = {mLocation[0], mLocation[1]};
    SetLocation(location, static_cast<int16_t>(mLevel), 0);
    if (version < 32) {
        // Old records stored the two facing bits the other way round.
        uint16_t word = static_cast<uint16_t>(mData[kQHDataObjectFlags3]);
        if (word & 1)
            word &= ~2u;
        else if (word & 2)
            word &= ~1u;
        else
            word |= 3u;
        if (word & 0x80)
            word &= ~0x81u;
        mData[kQHDataObjectFlags3] = static_cast<int16_t>(word);
        mData[43] = static_cast<int16_t>(mData[43] | 0x0A);
    }
    if (version < 33 && IsGroupLead() && mData[41] < DefinitionField(kFieldValueFloor))
        mData[41] = DefinitionField(kFieldValue);
    if (version < 35) {
        cJBRefPtr<cIQHContainmentSlot> fresh;
        if (cIJBUnknown* made = QHCreateContainmentSlot()) {
            made->QueryInterface(kJBIID_cIQHContainmentSlot, fresh.ReceiveInto());
            if (!fresh) {
                made->AddRef();
                made->Release();
            }
        }
        mData[kQHDataPlacementSurface] = fresh ? static_cast<int16_t>(fresh->GetHeightClass()) : 0;
    }
    ValidateLinkedObject();
    const int16_t none[kParameterBlock] = {};
    RunEntryPoint(kEntryLoaded, 0, parameters ? parameters : none, 0, false);
    if (mInitFlags & kInitBitReset) {
        ResetObject(nullptr, 0);
        ResetState(0, true, true, 0);
        RunEntryPoint(kEntryAfterLoadReset, 0, nullptr, 0, false);
        RebuildSlots(true);
        if (IsInWorld())
            UpdateWallAdjacency(true);
        LoadDefinitionModel();
    }
    for (int32_t i = 0, n = GetMaterialOverrideCount(); i < n; ++i)
        if (cIQHObjectMaterial* material = GetMaterialOverride(i))
            ApplyMaterialOverride(material);
    RefreshKind19(0);
    EndUpdate();
    return FinishClassLoad(0);
}

bool cQHObjectInstance::ResetObject(cIQHObjectInstance* requester, int16_t word) {
    const bool own = !requester || requester == static_cast<cIQHObjectInstance*>(this);
    bool setHere = false;
    if (own) {
        if (mStateFlags & kQHStateResetInProgress)
            return true;
        if (GetImmediateNesting() > 0) {
            mDeferredReset = 1;
            return false;
        }
        mStateFlags |= kQHStateResetInProgress;
        setHere = true;
    }
    cJBRefPtr<cIQHObjectInstance> hold(this);
    cIQHObjectManager* manager = ManagerOf(mOwnerModule);

    if (own && !(mStateFlags & kStateBeingRemoved)) {
        // The definition may have changed since the object was made.
        int32_t attributes = DefinitionField(kFieldAttributes);
        mAttributes.resize(static_cast<std::size_t>(std::max(attributes, kMinAttributes)), 0);
        mSemiAttributes.resize(static_cast<std::size_t>(SemiAttributeCountOfRecord()), 0);
        mData[79] = static_cast<int16_t>(mSemiAttributes.size());
        const int32_t rows = std::clamp<int32_t>(DefinitionField(kFieldArrayRows), 0, kMaxArrayRows);
        mArrays.resize(static_cast<std::size_t>(rows));
        for (auto& row : mArrays)
            if (row.capacity() < 16)
                row.reserve(16);
        mArrayCursors.assign(static_cast<std::size_t>(rows), -1);
        if (!(mStateFlags & kStateKeepSlots)) {
            auto gone = [&](int16_t id) {
                cIQHObjectInstance* held = manager ? manager->GetObjectById(id) : nullptr;
                return !held || held->TestStateFlags(kStateBeingRemoved);
            };
            for (cIQHContainmentSlot* slot : mContainerSlots)
                if (slot && slot->GetHeldWord() != 0 && gone(slot->GetHeldWord()))
                    slot->SetHeldWord(0);
            if (mData[kQHDataContainerId] != 0 && gone(mData[kQHDataContainerId]))
                mData[kQHDataContainerId] = 0;
        }
    }
    ValidateLinkedObject();
    if (!own) {
        const int16_t id = requester->GetObjectId();
        if (mLinkedObjectId == id)
            mLinkedObjectId = 0;
        if (mData[90] == id)
            mData[90] = 0;
        if (mData[95] == id)
            mData[95] = 0;
    }
    mData[kQHDataNoSleep] = 0;
    mData[62] = 0;

    if (!OnObjectReset(own ? nullptr : requester)) {
        if (!requester && GetFunctionTableValue8(kEntryReset) != 0) {
            RunEntryPoint(kEntryReset, 0, nullptr, 0, false);
            mData[kQHDataObjectFlags] = static_cast<int16_t>(mData[kQHDataObjectFlags] & ~0x20);
            mData[62] = 0;
            PushTreeSimple(GetTreeSource(), GetFunctionTableValue8(kEntryMain), mObjectId);
        } else {
            int32_t location[2] = {mLocation[0], mLocation[1]};
            int16_t level = static_cast<int16_t>(mLevel);
            int16_t container = GetContainerId();
            int16_t slot = GetContainerSlot();
            bool placed = mPlaced != 0;
            GetPlacement(location, &level, &container, &slot, &placed);
            RemoveFromWorld(0, 1);
            const uint8_t putBack = static_cast<uint8_t>(word & 0xFF);
            ResetState(1, true, false, putBack);
            if (putBack) {
                BeginUpdate();
                cIQHObjectInstance* holder =
                    container != 0 && manager ? manager->GetObjectById(container) : nullptr;
                if (holder) {
                    PutInSlot(holder, slot, 0);
                } else {
                    cJBVector3 at;
                    int32_t atLevel = 0;
                    GetLocationVector(&at.x, &at.y, &atLevel);
                    at.z = static_cast<float>(atLevel);
                    MoveToPosition(at, GetPositionValue(), false);
                }
                EndUpdate();
            }
        }
    }
    if (setHere)
        mStateFlags &= ~kQHStateResetInProgress;
    return true;
}

uint32_t cQHObjectInstance::HandleTreeError(bool keepStack) {
    AddRef();
    cIQHSimulatorSystem* system = GetKynSystem();
    const bool reporting = system && system->ShowFullObjectErrors();
    if (reporting) {
        QHReportObjectError(*this, keepStack, &PrepareRecovery);
    } else if (system) {
        cXKString empty;
        system->SetReportText(empty);
    }
    if (!keepStack) {
        ResetFrames(StackCapacity(DefinitionField(kFieldStackCapacity)), mTemps);
        ClearError();
        if (mStateFlags & kQHStateNeedsReset) {
            const bool empty = GetFrameCount() == 0;
            mStateFlags &= ~kQHStateNeedsReset;
            if (empty && !reporting) {
                PrepareErrorRecovery();
                ResetObject(nullptr, 0);
            }
        }
    }
    return Release();
}

void cQHObjectInstance::Shutdown() {
    GetFrameList()->ClearFrames();
    ClearClassData();
    mArrays.clear();
    mArrayCursors.clear();
    // The record's instance notice, the slots, the relationship store, the
    // token and the string list go together.
    ReleaseRecordParts();
    DropHeld(mDefinition);
    DropHeld(mHeld);
    DropHeld(mRecord);
    DropHeld(mTableOverride);
    DropHeld(mDataTables);
    mRoutingSlots.clear();
    mTargetingSlots.clear();
    Clear();
}

bool cQHObjectInstance::FindLocation(const sQHSearchRequest* request, cJBVector3* position, int32_t* direction) {
    cIQHLocationSearchWorld* world = QHGetLocationSearchWorld();
    if (!request || !world)
        return false;
    cQHLotPosition found;
    if (!QHFindLocation(*this, *world, *request, &found, direction))
        return false;
    if (position)
        *position = {found.x, found.y, static_cast<float>(found.level)};
    return true;
}
