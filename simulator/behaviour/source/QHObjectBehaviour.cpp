// How behaviour starts on an object outside the flow of a running tree: the
// simulator's per-tick step, the entry points of the function table, trees
// run at once by id or name, the error mark and the reset deferred until
// the outermost immediate run has ended.
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr int32_t kEntryReset = 3;
constexpr int32_t kEntryMain = 1;
constexpr int32_t kEntryRoomChanged = 7;
// The object's own trees run as the caller, in run kind 1.
constexpr int16_t kRunKindObject = 1;
constexpr int32_t kParameterBlock = 4;
constexpr uint32_t kMarkErrorPending = 4;
constexpr uint32_t kMarkInteresting = 2;
constexpr uint32_t kMarkInteractions = 8;
constexpr int32_t kKindPortal = 8;

}  // namespace

uint8_t cQHObjectInstance::RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) {
    return RunTick(tick, fast, static_cast<JBWord>(stepWord)) ? 1 : 0;
}

void cQHObjectInstance::SetError(int16_t) {
    mStateFlags |= kQHStateNeedsReset;
    SetCacheEnabled(0);
    if (mOwnerModule)
        mOwnerModule->SetIdFlags(mObjectId, kMarkErrorPending, true);
}

void cQHObjectInstance::MarkForReset(int16_t code) {
    SetError(code);
}

bool cQHObjectInstance::RunTreeImmediately(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId,
                                           int16_t meId, int16_t runKind, const int16_t* params, int32_t paramCount,
                                           int16_t immediateValue, uint8_t runFlags) {
    cJBRefPtr<cIQHObjectInstance> hold(this);
    const bool result = cQHTreeStack::RunTreeImmediately(source, stackObjectId, treeId, meId, runKind, params,
                                                         paramCount, immediateValue, runFlags);
    if (mDeferredReset && GetImmediateNesting() == 0) {
        mDeferredReset = 0;
        ResetObject(nullptr, 0);
    }
    return result;
}

uint8_t cQHObjectInstance::RunTree(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId,
                                   const int16_t* parameters, int16_t immediateWord, uint8_t runFlags,
                                   bool keepTemps) {
    int16_t kept[kQHObjectTempCount];
    if (keepTemps)
        for (int32_t i = 0; i < kQHObjectTempCount; ++i)
            kept[i] = GetTemp(i);
    const bool result = RunTreeImmediately(source, stackObjectId, treeId, mObjectId, kRunKindObject, parameters,
                                           parameters ? kParameterBlock : 0, immediateWord, runFlags);
    if (keepTemps)
        for (int32_t i = 0; i < kQHObjectTempCount; ++i)
            SetTemp(i, kept[i]);
    return result ? 1 : 0;
}

uint8_t cQHObjectInstance::RunEntryPoint(int32_t entry, int16_t stackObjectId, const int16_t* parameters,
                                         uint8_t runFlags, bool keepTemps) {
    const int16_t tree = GetFunctionTableValue8(entry);
    if (tree == 0)
        return 0;
    return RunTree(GetTreeSource(), stackObjectId, tree, parameters, 0, runFlags, keepTemps);
}

bool cQHObjectInstance::HasGuardTree(int32_t entry) {
    return GetFunctionTableValue9(entry) != 0;
}

uint8_t cQHObjectInstance::RunGuardTree(int32_t entry, int16_t stackObjectId, const int16_t* parameters,
                                        uint8_t runFlags, bool keepTemps) {
    const int16_t tree = GetFunctionTableValue9(entry);
    if (tree == 0)
        return 0;
    return RunTree(GetTreeSource(), stackObjectId, tree, parameters, 0, runFlags, keepTemps);
}

uint8_t cQHObjectInstance::RunTreeByName(const cIJBString& name, uint8_t immediateWord) {
    return PushTreeByName(GetTreeSource(), 0, name, nullptr, immediateWord, 0, false);
}

uint8_t cQHObjectInstance::PushTreeByName(cIQHTreeFinder* source, int16_t stackObjectId, const cIJBString& name,
                                          const int16_t* parameters, int16_t immediateWord, uint8_t runFlags,
                                          bool keepTemps) {
    if (!source)
        return 0;
    const int16_t tree = source->FindTreeByName(name, false, false);
    if (tree == 0)
        return 0;
    return RunTree(source, stackObjectId, tree, parameters, immediateWord, runFlags, keepTemps);
}

uint8_t cQHObjectInstance::RunEntryPoint12() {
    return IsDefinitionFlag10() ? 1 : RunEntryPoint(12, 0, nullptr, 0, false);
}

uint8_t cQHObjectInstance::RunEntryPoint50() {
    return IsDefinitionFlag10() ? 1 : RunEntryPoint(50, 0, nullptr, 0, false);
}

// The object module releases the linked companion object; until it has that
// operation only the link is forgotten.
void cQHObjectInstance::RunEntryPoint49() {
    if (!IsDefinitionFlag10())
        RunEntryPoint(49, 0, nullptr, 0, false);
    mLinkedObjectId = 0;
}

void cQHObjectInstance::RunEntryPoint9() {
    RunEntryPoint(9, 0, nullptr, 0, false);
    if (HasLinkRecords())
        RunLinkRoomEntry();
}

void cQHObjectInstance::RunEntryPoint11() {
    RunEntryPoint(11, 0, nullptr, 0, false);
}

void cQHObjectInstance::RunEntryPoint33() {
    RunEntryPoint(33, 0, nullptr, 0, false);
}

void cQHObjectInstance::RunEntryPoint34() {
    RunEntryPoint(34, 0, nullptr, 0, false);
}

bool cQHObjectInstance::MoveToDirectionAndCheck(int32_t& rotationIndex, int32_t sceneArgument) {
    const bool moved = MoveToDirection(rotationIndex, sceneArgument);
    if (!IsDefinitionFlag10())
        RunEntryPoint11();
    return moved;
}

bool cQHObjectInstance::MoveToPositionAndCheck(const cJBVector3& position, float positionValue, bool) {
    const bool moved = MoveToPosition(position, positionValue, true);
    if (!IsDefinitionFlag10())
        RunEntryPoint11();
    return moved;
}

bool cQHObjectInstance::PutInSlotAndCheck(cIQHObjectInstance* container, int32_t slot) {
    BeginUpdate();
    const bool put = PutInSlot(container, slot, 1);
    EndUpdate();
    if (!IsDefinitionFlag10())
        RunEntryPoint11();
    return put;
}

void cQHObjectInstance::RunLinkRoomEntry() {
    int16_t first = 0;
    int16_t second = 0;
    if (GetFunctionTableValue8(kEntryRoomChanged) == 0 || !UpdateLinkEnds(&first, &second))
        return;
    const int16_t parameters[kParameterBlock] = {first, second, 0, 0};
    RunEntryPoint(kEntryRoomChanged, mObjectId, parameters, 0, false);
}

void cQHObjectInstance::OnRoomChanged() {
    const int16_t room = mData[kQHDataRoom];
    if (mLastRoomSeen == room && !(GetObjectKind() == kKindPortal && IsData13Mask50()))
        return;
    mLastRoomSeen = room;
    if (HasLinkRecords()) {
        RunLinkRoomEntry();
        OnSceneRoomChanged();
        return;
    }
    if (GetFunctionTableValue8(kEntryRoomChanged) != 0) {
        const int16_t parameters[kParameterBlock] = {room, -1, 0, 0};
        RunEntryPoint(kEntryRoomChanged, mObjectId, parameters, 0, false);
    }
    OnSceneRoomChanged();
}

void cQHObjectInstance::PublishObjectMarks() {
    if (!mOwnerModule)
        return;
    mOwnerModule->SetIdFlags(mObjectId, kMarkInteresting, IsData60Set());
    mOwnerModule->SetIdFlags(mObjectId, kMarkInteractions, HasUsableInteractions());
}
