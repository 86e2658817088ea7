// Where an object is (placed on the lot, held in another object's slot, or
// nowhere), the operations that move it between these states, and the update
// bracket that lets a run of changes settle the room, the area and the world
// index once, at the outermost end.
#include <algorithm>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHLocationHelpers.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/behaviour/source/QHPlacementShared.h"
#include "simulator/sim/h/QHFixedLoc.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr uint32_t kMessageTurned = 0xEC2A854D;
constexpr uint32_t kMessageMoved = 0xAC2A8525;
constexpr uint32_t kMessagePutInSlot = 0xCC2A8530;
constexpr uint32_t kMessageRemoved = 0xEC2A8551;
constexpr uint32_t kMessageAreaChanged = 144;
constexpr uint32_t kMessageData7Changed = 145;
constexpr uint32_t kMessageData86Changed = 146;

constexpr int32_t kNowhere = static_cast<int32_t>(0xFFFF0000u);
constexpr int16_t kFlagFaced = 1 << 8;
constexpr int16_t kFlagData8Bit5 = 1 << 5;
constexpr int16_t kWallObjectBit = 1 << 13;
constexpr uint32_t kStateRemoved = 0x10000;
constexpr uint32_t kStateDeletionStarted = 0x40;
constexpr int32_t kEntryLeaving = 10;
constexpr int32_t kDataLevelWord = 62;

// Delivered before returning to every receiver of the type; a pointer word
// is valid only during that delivery.
void Send(uint32_t type, int16_t id, JBWord word2 = 0, JBWord word3 = 0, const void* pointer = nullptr,
          int32_t pointerWord = 0) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    if (!message)
        return;
    message->SetData1(static_cast<JBWord>(id));
    message->SetData2(word2);
    message->SetData3(word3);
    if (pointerWord == 2)
        message->SetData2Ptr(pointer);
    else if (pointerWord == 4)
        message->SetData4Ptr(pointer);
    server->Send(message.Get());
}

int16_t StoredDirection(int32_t rotationIndex) {
    return static_cast<int16_t>(((10 - rotationIndex) % 8 + 8) % 8);
}

int32_t RotationOf(int16_t direction) {
    return ((10 - direction) % 8 + 8) % 8;
}

cJBVector3 LocationVector(const int32_t* fixed, int32_t level) {
    return {QHFloatFromFixed(fixed[0]), QHFloatFromFixed(fixed[1]), static_cast<float>(level - 1)};
}

}  // namespace

uint32_t QHPackTile(int32_t tileX, int32_t tileY, int32_t level) {
    return (static_cast<uint32_t>(tileY) & 0xFF) | ((static_cast<uint32_t>(tileX) & 0xFF) << 8) |
           ((static_cast<uint32_t>(level) & 0xFF) << 16);
}

uint32_t QHPackFixedTile(const int32_t* fixed, int32_t level) {
    return QHPackTile(fixed[0] >> 16, fixed[1] >> 16, level);
}

bool QHStepTile(uint32_t packedTile, int32_t direction, uint32_t* out) {
    int32_t y = static_cast<int32_t>(packedTile & 0xFF);
    int32_t x = static_cast<int32_t>((packedTile >> 8) & 0xFF);
    StepByDirection(direction, y, x);
    if (x < 0 || x > 0xFF || y < 0 || y > 0xFF)
        return false;
    *out = QHPackTile(x, y, static_cast<int32_t>((packedTile >> 16) & 0xFF));
    return true;
}

// ---- States and moves.

bool cQHObjectInstance::IsInWorld() {
    cIQHLotWorld* world = QHGetLotWorld();
    return mPlaced != 0 && world && world->IsValidTile(GetTileLocation(nullptr));
}

void cQHObjectInstance::GetPlacement(int32_t* location, int16_t* level, int16_t* container, int16_t* slot,
                                     bool* placed) {
    const bool inWorld = IsInWorld();
    if (placed)
        *placed = inWorld;
    if (location) {
        location[0] = inWorld ? mLocation[0] : kNowhere;
        location[1] = inWorld ? mLocation[1] : kNowhere;
    }
    if (level)
        *level = GetLevel();
    if (container) {
        cIQHObjectInstance* holder = GetContainer();
        *container = holder ? holder->GetObjectId() : static_cast<int16_t>(0);
    }
    if (slot)
        *slot = mData[kQHDataContainerSlot];
}

void cQHObjectInstance::SetLocation(const int32_t* fixedLocation, int16_t level, int32_t) {
    // A held object is reached again only through a containment cycle of a
    // damaged save; it is already being moved.
    if (mLocationWalk)
        return;
    mLocationWalk = 1;
    BeginUpdate();
    mLocation[0] = fixedLocation[0];
    mLocation[1] = fixedLocation[1];
    SetLevel(level);
    const cJBVector3 location = LocationVector(mLocation, mLevel);
    int16_t room = mData[kQHDataRoom];
    if (cIQHLotWorld* world = QHGetLotWorld())
        room = world->GetRoomAt(location, 2, 1);
    cIQHAreaService* areas = QHGetAreaService();
    SetRoom(room, areas ? areas->GetAreaId(room, location) : -1, false);
    const int32_t slots = GetSlotCount();
    for (int32_t i = 0; i < slots; ++i)
        if (cIQHObjectInstance* held = GetObjectInSlot(i))
            held->SetLocation(mLocation, level, 0);
    EndUpdate();
    mLocationWalk = 0;
}

bool cQHObjectInstance::MoveToDirection(int32_t& rotationIndex, int32_t sceneArgument) {
    const int32_t noted[2] = {mLocation[0], mLocation[1]};
    const int32_t level = mLevel;
    const int16_t before = mData[kQHDataDirection];
    BeginUpdate();
    Send(kMessageTurned, mObjectId, static_cast<JBWord>(rotationIndex));
    FaceDirection(rotationIndex, sceneArgument);
    const int16_t after = StoredDirection(rotationIndex);
    mData[kQHDataDirection] = after;
    const auto delta = static_cast<int16_t>(after - before);
    if (delta != 0) {
        // Held objects turn with their holder, without reduction: their
        // own turn relative to it is kept.
        std::vector<cIQHObjectInstance*> work{this};
        std::vector<cIQHObjectInstance*> visited{this};
        while (!work.empty()) {
            cIQHObjectInstance* object = work.back();
            work.pop_back();
            const int32_t slots = object->GetSlotCount();
            for (int32_t i = 0; i < slots; ++i) {
                cIQHObjectInstance* held = object->GetObjectInSlot(i);
                if (!held || std::find(visited.begin(), visited.end(), held) != visited.end())
                    continue;
                visited.push_back(held);
                held->SetObjectData(kQHDataDirection,
                                    static_cast<int16_t>(held->GetObjectData(kQHDataDirection) + delta));
                work.push_back(held);
            }
        }
    }
    if (HasEntryPoint26()) {
        const uint32_t tile = QHPackFixedTile(noted, level);
        uint32_t faced = 0;
        if (QHStepTile(tile, before, &faced))
            UpdateFacedTile(faced);
        if (QHStepTile(tile, after, &faced))
            UpdateFacedTile(faced);
    }
    UpdateWallAdjacency(false);
    if (!IsDefinitionFlag10())
        RunEntryPoint9();
    EndUpdate();
    return true;
}

bool cQHObjectInstance::MoveToPosition(const cJBVector3& position, float positionValue, bool sceneFlag) {
    BeginUpdate();
    RemoveFromWorld(1, 0);
    Send(kMessageMoved, mObjectId, 0, 0, &position, 2);
    PlaceAtPosition(position, positionValue, sceneFlag);
    const int32_t fixed[2] = {QHFixedFromFloat(position.x), QHFixedFromFloat(position.y)};
    SetLocation(fixed, static_cast<int16_t>(position.z + 1.0f), 0);
    mPositionValue = positionValue;
    cIQHLotWorld* world = QHGetLotWorld();
    if (world && IsInWorld()) {
        if (mData[kQHDataObjectFlags3] & kWallObjectBit) {
            world->RegisterWallObject(this, position);
        } else if (IsPortalLike()) {
            const sQHFootprint* footprint = GetFootprint(position.x, position.y, GetRotationIndex());
            world->RegisterPortal(this, footprint->bounds, mLevel);
        } else {
            world->RegisterFloorObject(this, position);
        }
        if (IsData8Bit14())
            world->MarkTile(QHTileOfPosition(position), 0, 15);
    }
    const uint32_t tile = GetTileLocation(nullptr);
    UpdateFacedTile(tile);
    uint32_t front = 0;
    if (HasEntryPoint26() && QHStepTile(tile, mData[kQHDataDirection], &front))
        UpdateFacedTile(front);
    UpdateWallAdjacency(false);
    if (!IsDefinitionFlag10())
        RunEntryPoint9();
    EndUpdate();
    return true;
}

// True when candidate is the object or is held, directly or not, by it.
static bool HoldsOrIs(cIQHObjectInstance* object, cIQHObjectInstance* candidate) {
    std::vector<cIQHObjectInstance*> work{object};
    std::vector<cIQHObjectInstance*> visited{object};
    while (!work.empty()) {
        cIQHObjectInstance* current = work.back();
        work.pop_back();
        if (current == candidate)
            return true;
        const int32_t slots = current->GetSlotCount();
        for (int32_t i = 0; i < slots; ++i) {
            cIQHObjectInstance* held = current->GetObjectInSlot(i);
            if (held && std::find(visited.begin(), visited.end(), held) == visited.end()) {
                visited.push_back(held);
                work.push_back(held);
            }
        }
    }
    return false;
}

bool cQHObjectInstance::PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t sceneFlags) {
    if (!container)
        return false;
    if (HoldsOrIs(this, container)) {
        XK_DEBUG_LOG("Objects", kJBLogWarning,
                     "PutInSlot: object %d refused container %d: it would hold itself.\n", mObjectId,
                     container->GetObjectId());
        return false;
    }
    RemoveFromWorld(1, 0);
    int32_t holderLocation[2] = {};
    container->CopyFixedLocation(holderLocation);
    const int16_t holderLevel = container->GetLevel();
    const cJBVector3 holderVector = LocationVector(holderLocation, holderLevel);
    const int16_t holderId = container->GetObjectId();
    Send(kMessagePutInSlot, mObjectId, static_cast<JBWord>(holderId), static_cast<JBWord>(slot), &holderVector, 4);
    AttachToSlot(container, slot, sceneFlags);
    if (cIJBUnknown* entry = container->GetSlotEntry(slot)) {
        cJBRefPtr<cIQHContainmentSlot> holding;
        if (entry->QueryInterface(kJBIID_cIQHContainmentSlot, holding.ReceiveInto()) && holding)
            holding->SetHeldWord(mObjectId);
    }
    mData[kQHDataContainerId] = holderId;
    mData[kQHDataContainerSlot] = static_cast<int16_t>(slot);
    SetLocation(holderLocation, holderLevel, 0);
    int32_t rotation = 0;
    mData[kQHDataDirection] =
        GetSceneFacing(&rotation) ? StoredDirection(rotation) : container->GetObjectData(kQHDataDirection);
    UpdateWallAdjacency(false);
    if (mLinkedObjectId != 0)
        ReleaseLinkedObject();
    if (!IsDefinitionFlag10())
        RunEntryPoint9();
    container->RunEntryPoint9();
    return true;
}

void cQHObjectInstance::RemoveFromWorld(uint8_t detach, uint8_t keep) {
    if (!keep)
        BeginUpdate();
    const int32_t noted[2] = {mLocation[0], mLocation[1]};
    const int32_t level = mLevel;
    const bool wasInWorld = IsInWorld();
    const int16_t direction = mData[kQHDataDirection];
    const bool wasContained = IsContained();
    cJBRefPtr<cIQHObjectInstance> container(GetContainer());
    const int16_t slot = mData[kQHDataContainerSlot];
    const bool ownBehaviour = !keep && !IsDefinitionFlag10();
    Send(kMessageRemoved, mObjectId);
    if (detach) {
        DetachFromWorld();
        if (ownBehaviour) {
            // The scene faces the way it did before it was detached.
            int32_t rotation = RotationOf(direction);
            MoveToDirection(rotation, 0);
        }
    }
    if (ownBehaviour)
        RunEntryPoint(kEntryLeaving, 0, nullptr, 0, false);
    cIQHLotWorld* world = QHGetLotWorld();
    if (!wasContained && wasInWorld && world) {
        const uint32_t tile = QHPackFixedTile(noted, level);
        if (mData[kQHDataObjectFlags3] & kWallObjectBit)
            world->UnregisterWallObject(mObjectId, tile);
        else if (IsPortalLike())
            world->UnregisterPortal(mObjectId);
        else
            world->UnregisterFloorObject(mObjectId, tile);
        if (IsData8Bit14())
            ClearFootprintMarks(LocationVector(noted, level));
    }
    if (keep)
        return;
    if (container) {
        if (cIJBUnknown* entry = container->GetSlotEntry(slot)) {
            cJBRefPtr<cIQHContainmentSlot> holding;
            if (entry->QueryInterface(kJBIID_cIQHContainmentSlot, holding.ReceiveInto()) && holding)
                holding->SetHeldWord(0);
        }
    }
    mData[kQHDataContainerId] = 0;
    mData[kQHDataContainerSlot] = -1;
    const int32_t nowhere[2] = {kNowhere, kNowhere};
    SetLocation(nowhere, 1, 0);
    mData[kQHDataObjectFlags] = static_cast<int16_t>(mData[kQHDataObjectFlags] & ~kFlagFaced);
    uint32_t faced = 0;
    if (HasEntryPoint26() && QHStepTile(QHPackFixedTile(noted, level), direction, &faced))
        UpdateFacedTile(faced);
    if (container && !container->TestStateFlags(kStateRemoved))
        container->RunEntryPoint9();
    EndUpdate();
}

void cQHObjectInstance::ClearLocationAndPushEntry1() {
    mData[kQHDataObjectFlags] = static_cast<int16_t>(mData[kQHDataObjectFlags] & ~(kFlagData8Bit5 | kFlagFaced));
    mData[kDataLevelWord] = 0;
    mData[kQHDataRoom] = -1;
    const int32_t nowhere[2] = {kNowhere, kNowhere};
    SetLocation(nowhere, 1, 0);
    const int16_t tree = GetFunctionTableValue8(1);
    if (tree != 0)
        PushTreeSimple(GetTreeSource(), tree, mObjectId);
}

// ---- The update bracket.

void cQHObjectInstance::BeginUpdate() {
    // A containment cycle of a damaged save leads back here: the object's
    // bracket is already being opened.
    if (mBracketWalk)
        return;
    if (mUpdateNesting == 0) {
        mBracketWalk = 1;
        OnBeginUpdate();
        const int32_t slots = GetSlotCount();
        for (int32_t i = 0; i < slots; ++i) {
            cIQHObjectInstance* held = GetObjectInSlot(i);
            if (held && held != static_cast<cIQHObjectInstance*>(this))
                held->BeginUpdate();
        }
        mBracketWalk = 0;
    }
    ++mUpdateNesting;
}

void cQHObjectInstance::EndUpdate() {
    if (mBracketWalk || mUpdateNesting <= 0)
        return;
    if (--mUpdateNesting != 0)
        return;
    mBracketWalk = 1;
    const int32_t slots = GetSlotCount();
    for (int32_t i = 0; i < slots; ++i) {
        cIQHObjectInstance* held = GetObjectInSlot(i);
        if (held && held != static_cast<cIQHObjectInstance*>(this))
            held->EndUpdate();
    }
    mBracketWalk = 0;
    OnEndUpdate();
}

void cQHObjectInstance::OnBeginUpdate() {
    if (mPlaced && !IsContained() && IsInWorld())
        RemoveFromWorldIndex();
}

void cQHObjectInstance::OnEndUpdate() {
    if (mLastRoomSeen != mData[kQHDataRoom])
        OnRoomChanged();
    if (mRememberedAreaId != mAreaId)
        OnAreaChanged();
    if (mPlaced && !IsContained() && IsInWorld())
        AddToWorldIndex();
    SyncLinkedObject();
}

bool cQHObjectInstance::IsInUpdate() {
    return mUpdateNesting > 0;
}

void cQHObjectInstance::OnAreaChanged() {
    if (mRememberedAreaId == mAreaId)
        return;
    const int32_t old = mRememberedAreaId;
    mRememberedAreaId = mAreaId;
    Send(kMessageAreaChanged, mObjectId, static_cast<JBWord>(old), static_cast<JBWord>(mAreaId));
}

// ---- The world index.

bool cQHObjectInstance::IsIndexUpdateLocked() {
    return mIndexUpdateRunning != 0;
}

void cQHObjectInstance::BeginWorldIndexChange() {
    mFootprintCached = 0;
    mIndexChangePending = 1;
    if (cIQHRoutingWorldChanges* routing = QHGetRoutingWorldChanges())
        routing->BeginChange(mObjectId);
}

void cQHObjectInstance::SetFootprintCached(uint8_t cached) {
    mFootprintCached = cached;
}

void cQHObjectInstance::EndWorldIndexChange() {
    if (IsInUpdate() || mIndexUpdateRunning)
        return;
    mIndexUpdateRunning = 1;
    mIndexRefreshed = 1;
    if (!IsContained()) {
        RemoveFromWorldIndex();
        AddToWorldIndex();
    }
    mIndexChangePending = 0;
    if (cIQHRoutingWorldChanges* routing = QHGetRoutingWorldChanges())
        routing->EndChange(mObjectId);
    mIndexUpdateRunning = 0;
}

void cQHObjectInstance::FlushIndexUpdate() {
    if (mIndexChangePending && !mIndexUpdateRunning)
        EndWorldIndexChange();
}

// ---- Watched data words.

void cQHObjectInstance::CheckChangedData(JBWord, JBWord) {
    if (!mPlaced)
        return;
    if (mData[kQHDataDisplayValue] != mRememberedData7)
        NotifyData7Changed();
    if (mData[kQHDataDisplayValue2] != mRememberedData86)
        NotifyData86Changed();
}

void cQHObjectInstance::NotifyData7Changed() {
    const int16_t old = mRememberedData7;
    mRememberedData7 = mData[kQHDataDisplayValue];
    Send(kMessageData7Changed, mObjectId, static_cast<JBWord>(old), static_cast<JBWord>(mRememberedData7));
}

void cQHObjectInstance::NotifyData86Changed() {
    const int16_t old = mRememberedData86;
    mRememberedData86 = mData[kQHDataDisplayValue2];
    Send(kMessageData86Changed, mObjectId, static_cast<JBWord>(old), static_cast<JBWord>(mRememberedData86));
}

// ---- The linked companion object.

void cQHObjectInstance::ReleaseLinkedObject() {
    const int16_t linked = mLinkedObjectId;
    mCompanionWriteGuard[0] = 0;
    mCompanionWriteGuard[1] = 0;
    if (linked == 0)
        return;
    mLinkedObjectId = 0;
    if (mOwnerModule)
        mOwnerModule->RequestObjectRemoval(linked);
}

void cQHObjectInstance::CreateLinkedObject() {
    const int32_t kind = GetObjectKind();
    if (mLinkedObjectId != 0 || kind == 11 || kind == 12 || !mOwnerModule)
        return;
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    cJBRefPtr<cIQHObjectFolder> folder;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, folder.ReceiveInto()) || !folder)
        return;
    cIQHObjectType* definition = folder->FindByGUID(kQHLinkedObjectGuid);
    if (!definition)
        return;
    const int16_t id = mOwnerModule->CreateObject(definition, 0, nullptr, false);
    if (id == 0)
        return;
    mLinkedObjectId = id;
    cIQHObjectInstance* companion = mOwnerModule->GetObjectById(id);
    if (!companion)
        return;
    // The guard tells the companion's watchers that its owner writes.
    mCompanionWriteGuard[0] = id;
    companion->SetObjectData(80, 0);
    companion->SetObjectData(81, mObjectId);
    mCompanionWriteGuard[0] = 0;
}

// The companion follows the object while data word 8 bit 0 asks for it; an
// object held in a slot gets none made, and one held or off the lot takes
// its companion off the lot.
void cQHObjectInstance::SyncLinkedObject() {
    const bool wanted = (mData[kQHDataObjectFlags] & 1) != 0 && !(mStateFlags & kStateDeletionStarted);
    if (!wanted) {
        ReleaseLinkedObject();
        return;
    }
    if (mLinkedObjectId == 0 && GetContainerId() == 0)
        CreateLinkedObject();
    if (mLinkedObjectId == 0)
        return;
    cIQHObjectInstance* companion = mOwnerModule ? mOwnerModule->GetObjectById(mLinkedObjectId) : nullptr;
    if (!companion || companion == static_cast<cIQHObjectInstance*>(this))
        return;
    if (GetContainerId() != 0 || !IsInWorld()) {
        if (companion->IsInWorld())
            companion->RemoveFromWorld(1, 0);
        return;
    }
    const int32_t* at = companion->GetFixedLocation();
    if (!companion->IsInWorld() || at[0] != mLocation[0] || at[1] != mLocation[1] ||
        companion->GetLevel() != GetLevel() ||
        companion->GetObjectData(kQHDataDirection) != mData[kQHDataDirection]) {
        companion->SetLocation(mLocation, GetLevel(), 0);
        companion->SetObjectData(kQHDataDirection, mData[kQHDataDirection]);
    }
}
