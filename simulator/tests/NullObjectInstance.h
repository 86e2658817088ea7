#pragma once
// An object that answers every object operation with nothing: null, zero,
// false. Tests derive from it and override the few operations the code
// under test calls, so that a new operation of the interface needs one line
// here and none in the tests.

#include <cstdint>

#include "simulator/behaviour/h/QHObjectInstance.h"

namespace behaviourtests {

class cNullObjectInstance : public cIQHObjectInstance {
public:
    virtual ~cNullObjectInstance() = default;
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHObjectInstance))
            return false;
        *out = static_cast<cIQHObjectInstance*>(this);
        AddRef();
        return true;
    }
    // Tests own their objects on the stack; the count is only watched.
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return mRefs > 0 ? --mRefs : 0; }
    uint32_t mRefs = 1;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    bool Save(cXKOStream& stream) override { return {}; }
    bool Load(cXKIStream& stream) override { return {}; }
    uint32_t GetSaveTag() override { return {}; }
    cQHTreeStack* GetTreeStack() override { return nullptr; }
    cQHComponentList* GetComponentList() override { return nullptr; }
    bool AttachComponent(uint32_t id, cIQHObjectComponent* component) override { return {}; }
    bool QueryComponent(uint32_t id, uint32_t iid, void** out) override { return {}; }
    bool DetachComponent(cIQHObjectComponent* component) override { return {}; }
    bool DetachComponentById(uint32_t id) override { return {}; }
    bool QueryGroupComponent(uint32_t id, uint32_t iid, void** out) override { return {}; }
    int16_t GetObjectData(int32_t index) override { return {}; }
    int32_t SetObjectData(int32_t index, int16_t value) override { return {}; }
    int16_t GetAttribute(int32_t index) override { return {}; }
    void SetAttribute(int32_t index, int16_t value) override {}
    int16_t GetSemiAttribute(int32_t index) override { return {}; }
    void SetSemiAttribute(int32_t index, int16_t value) override {}
    int16_t GetTemp(int32_t index) override { return {}; }
    void SetTemp(int32_t index, int16_t value) override {}
    int16_t GetAttributeCount() override { return {}; }
    void SetAttributeCount(int16_t count) override {}
    int16_t GetSemiAttributeCount() override { return {}; }
    void SetSemiAttributeCount(int16_t count) override {}
    bool TestStateFlags(uint32_t mask) override { return {}; }
    uint32_t ChangeStateFlags(uint32_t mask, bool set) override { return {}; }
    void SetStateFlags(uint32_t flags) override {}
    uint32_t GetStateFlags() override { return {}; }
    bool TestStateFlags2(uint16_t mask) override { return {}; }
    uint16_t ChangeStateFlags2(uint16_t mask, bool set) override { return {}; }
    uint32_t SetStateLevel(uint32_t level) override { return {}; }
    uint32_t GetStateLevel() override { return {}; }
    int32_t* GetFixedLocation() override { return nullptr; }
    int32_t* CopyFixedLocation(int32_t* out) override { return nullptr; }
    int32_t* GetFixedLocationValue(int32_t* out) override { return nullptr; }
    int16_t GetLevel() override { return {}; }
    void SetLevel(int16_t level) override {}
    void SetRoom(int16_t room, int32_t areaId, bool propagate) override {}
    void SetHighlighted(uint8_t highlighted) override {}
    cJBVector3& GetWorldPosition(cJBVector3& out) override { return out; }
    cJBVector3& GetWorldPosition2(cJBVector3& out) override { return out; }
    void GetLocationVector(float* x, float* y, int32_t* level) override {}
    int32_t GetRotationIndex() override { return {}; }
    float GetPositionValue() override { return {}; }
    float GetSecondPositionValue() override { return {}; }
    int16_t GetObjectId() override { return {}; }
    void SetObjectId(int16_t id) override {}
    void SetPendingValue(bool flag, int32_t value) override {}
    bool GetPendingValue(int32_t* out) override { return {}; }
    int32_t GetDefinitionField18() override { return {}; }
    int32_t GetDefinitionField18Via1() override { return {}; }
    int32_t GetDefinitionField18Via2() override { return {}; }
    void RememberData7() override {}
    void RememberData86() override {}
    int32_t GetCustomValue() override { return {}; }
    void SetCustomValue(int32_t value) override {}
    cIJBUnknown* GetHeldInterface() override { return nullptr; }
    void SetHeldInterface(cIJBUnknown* held) override {}
    cIQHObjectType* GetObjectDefinition() override { return nullptr; }
    void SetObjectDefinition(cIQHObjectType* definition) override {}
    cIQHObjectManager* GetObjectModule() override { return nullptr; }
    cIQHObjectDefinition* GetDefinitionData() override { return nullptr; }
    const sQHFootprint* GetFootprint(float x, float y, int32_t direction) override { return nullptr; }
    int32_t GetSlotCount() override { return {}; }
    int32_t GetTargetingSlotCount() override { return {}; }
    cIJBUnknown* GetSlotEntry(int32_t slot) override { return nullptr; }
    cIQHObjectInstance* GetObjectInSlot(int32_t slot) override { return nullptr; }
    float GetStackedSlotHeight(int32_t slot) override { return {}; }
    cIQHObjectInstance* GetContainer() override { return nullptr; }
    bool IsContained() override { return {}; }
    int16_t GetContainerId() override { return {}; }
    int16_t GetContainerSlot() override { return {}; }
    cJBVector3& GetSlotLocation(cJBVector3& out, int32_t slot) override { return out; }
    cJBVector3& GetRoutingSlotLocation(cJBVector3& out, int32_t slot, float distance) override { return out; }
    cJBVector3& GetTargetingSlotLocation(cJBVector3& out, int32_t slot) override { return out; }
    cJBVector3& GetSlotOffset(cJBVector3& out, int32_t slot) override { return out; }
    cJBVector3& GetRoutingSlotOffset(cJBVector3& out, int32_t slot, float distance) override { return out; }
    cJBVector3& GetTargetingSlotOffset(cJBVector3& out, int32_t slot) override { return out; }
    int32_t CountSlotNames(cIJBUnknown* description, bool raiseErrors) override { return {}; }
    bool GetSlotName(cIJBUnknown* description, int32_t index, cIJBString& out, bool raiseErrors) override { return {}; }
    cJBVector3& GetSlotPositionForDescription(cJBVector3& out, cIJBUnknown* description, int32_t nameIndex, float distance) override { return out; }
    int32_t GetSlotFacing(cIJBUnknown* description, int32_t nameIndex) override { return {}; }
    cJBVector3& GetPartOffset(cJBVector3& out) override { return out; }
    cJBVector3& GetCentre(cJBVector3& out) override { return out; }
    cIQHTreeTable* GetTreeTable(int32_t argument) override { return nullptr; }
    bool OverrideTreeTable(uint8_t, uint8_t, uint8_t) override { return {}; }
    cIQHTreeFinder* GetTreeSource() override { return nullptr; }
    uint32_t GetLabelGroup() override { return {}; }
    cIJBUnknown* GetFunctionTable() override { return nullptr; }
    bool GetName(cIJBString& out) override { return {}; }
    int16_t GetFunctionTableValue8(int32_t entry) override { return {}; }
    int16_t GetFunctionTableValue9(int32_t entry) override { return {}; }
    cIQHObjectInstance* GetLeadObject() override { return nullptr; }
    cIQHObjectInstance* GetGroupPartner() override { return nullptr; }
    int32_t GetCatalogDefinitionField61() override { return {}; }
    int32_t GetObjectKind() override { return {}; }
    bool IsKind8Or9() override { return {}; }
    bool IsFlagSet8_0or40_12() override { return {}; }
    uint32_t GetTileLocation(uint32_t* out) override { return {}; }
    void SaveTemps() override {}
    void RestoreTemps() override {}
    bool IsDefinitionFlag10() override { return {}; }
    int32_t GetPartCount() override { return {}; }
    uint8_t IsHighlighted() override { return {}; }
    bool IsPortalLike() override { return {}; }
    cIJBUnknown* GetSceneBinding() override { return nullptr; }
    cIJBUnknown* GetSceneBinding2() override { return nullptr; }
    int32_t GetEffectiveValue109() override { return {}; }
    int32_t GetValueByFlags() override { return {}; }
    bool GetSurfaceMaterialName(cIJBString& out) override { return {}; }
    int32_t GetDefinitionField76() override { return {}; }
    bool HasUsableInteractions() override { return {}; }
    int32_t GetDefinitionField69() override { return {}; }
    bool IsKind5() override { return {}; }
    bool IsBlockingFlag() override { return {}; }
    bool IsDefinitionFlag39or40or69() override { return {}; }
    bool IsData8Mask14() override { return {}; }
    bool IsKind9OrData8Bit10() override { return {}; }
    bool IsData62Positive() override { return {}; }
    bool HasEntryPoint26() override { return {}; }
    bool IsData106Set() override { return {}; }
    bool HasEntryPoint27() override { return {}; }
    bool IsPostTransformed() override { return {}; }
    bool IsData13Mask5F() override { return {}; }
    float DistanceTo(cIQHObjectInstance* other, float levelScale) override { return {}; }
    bool IsData8Bit5() override { return {}; }
    bool IsData60Set() override { return {}; }
    int16_t GetRoom() override { return {}; }
    int32_t GetAreaId() override { return {}; }
    bool IsData15Set() override { return {}; }
    bool IsData39Positive() override { return {}; }
    bool IsData8Bit9() override { return {}; }
    bool IsData40Bit5() override { return {}; }
    bool IsData8Bit11() override { return {}; }
    bool IsData8Bit14() override { return {}; }
    bool IsData8Bit12() override { return {}; }
    bool IsData8Bit13() override { return {}; }
    bool IsData40Bit11() override { return {}; }
    bool IsData40Bit10() override { return {}; }
    bool IsData40Bit9() override { return {}; }
    bool IsData8Mask6() override { return {}; }
    bool IsData42Bit12() override { return {}; }
    bool IsData42Bit12Clear() override { return {}; }
    bool IsData40Bit6() override { return {}; }
    bool IsData40Bit8() override { return {}; }
    bool IsData98Bit2() override { return {}; }
    int16_t GetData8() override { return {}; }
    int16_t GetData13() override { return {}; }
    int16_t GetData103() override { return {}; }
    bool IsData13Bit12() override { return {}; }
    bool IsOnSideSegmentA(const sQHSideSegment* segment) override { return {}; }
    bool IsOnSideSegmentB(const sQHSideSegment* segment) override { return {}; }
    int32_t CountData13SideBits() override { return {}; }
    int32_t CountData13OtherBits() override { return {}; }
    int32_t CountData69Bits() override { return {}; }
    int32_t CountData103Bits() override { return {}; }
    bool GetNthSideTile(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthSide(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthOtherSideTile(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthData103Tile(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthData103Side(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthOtherSide(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool GetNthData69Corner(sQHSideSegment* segment, int32_t n) override { return {}; }
    bool MoveToDirection(int32_t& rotationIndex, int32_t sceneArgument) override { return {}; }
    bool MoveToPosition(const cJBVector3& position, float positionValue, bool sceneFlag) override { return {}; }
    bool PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t sceneFlags) override { return {}; }
    void RemoveFromWorld(uint8_t detach, uint8_t keep) override {}
    bool SameGroup(cIQHObjectInstance* other) override { return {}; }
    bool MoveToDirectionAndCheck(int32_t& rotationIndex, int32_t sceneArgument) override { return {}; }
    bool MoveToPositionAndCheck(const cJBVector3& position, float positionValue, bool sceneFlag) override { return {}; }
    bool PutInSlotAndCheck(cIQHObjectInstance* container, int32_t slot) override { return {}; }
    uint8_t RunEntryPoint12() override { return {}; }
    uint8_t RunEntryPoint50() override { return {}; }
    bool GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override { return {}; }
    bool GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override { return {}; }
    float GetSceneValueA(int32_t n) override { return {}; }
    float GetSceneValueB(int32_t n) override { return {}; }
    bool FindLocation(const sQHSearchRequest* request, cJBVector3* position, int32_t* direction) override {
        return {};
    }
    void GetPlacement(int32_t* location, int16_t* level, int16_t* container, int16_t* slot, bool* placed) override {}
    bool IsInWorld() override { return {}; }
    bool HasSidePlacement() override { return {}; }
    bool IsKind9Or8() override { return {}; }
    bool HasEntryPoint6() override { return {}; }
    void UpdateWallAdjacency(bool force) override {}
    bool GetPlacementIssueText(int16_t issue, cIJBString& out) override { return {}; }
    bool GetPlacementRuleText(cIJBString& out) override { return {}; }
    bool CanSleep() override { return {}; }
    void SetLocation(const int32_t* fixedLocation, int16_t level, int32_t ignored) override {}
    void Initialize(uint32_t initFlags) override {}
    void NotifyComponentsReady() override {}
    void Shutdown() override {}
    void ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) override {}
    int32_t FinishLoad(int32_t version, const int16_t* parameters) override { return {}; }
    void PrepareDelete() override {}
    bool ResetObject(cIQHObjectInstance* requester, int16_t word) override { return {}; }
    void ClearLocationAndPushEntry1() override {}
    void RunEntryPoint49() override {}
    void RunEntryPoint9() override {}
    void RunEntryPoint11() override {}
    void OnRoomChanged() override {}
    void OnAreaChanged() override {}
    void RunEntryPoint34() override {}
    void RunEntryPoint33() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void OnBeginUpdate() override {}
    void OnEndUpdate() override {}
    bool IsInUpdate() override { return {}; }
    bool IsIndexUpdateLocked() override { return {}; }
    void BeginWorldIndexChange() override {}
    void SetFootprintCached(uint8_t cached) override {}
    void EndWorldIndexChange() override {}
    void SetData9(int16_t value) override {}
    bool HasLinkRecords() override { return {}; }
    bool AcceptsDrop(int32_t n) override { return {}; }
    int32_t GetKindClass() override { return {}; }
    int16_t FindLinkRoom(JBWord argument) override { return {}; }
    bool UpdateLinkEnds(int16_t* first, int16_t* second) override { return {}; }
    bool GetLinkRecordEnds(int16_t* first, int16_t* second) override { return {}; }
    int16_t GetLinkedName(cIJBUnknown* slotEntry) override { return {}; }
    void ConnectOwnLinkedRooms(JBWord argument) override {}
    void PublishObjectMarks() override {}
    void SetComponentTickFlag(uint8_t flag) override {}
    uint8_t GetComponentTickFlag() override { return {}; }
    uint8_t RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) override { return {}; }
    uint32_t HandleTreeError(bool keepStack) override { return {}; }
    uint8_t RunEntryPoint(int32_t entry, int16_t stackObjectId, const int16_t* parameters, uint8_t runFlags, bool keepTemps) override { return {}; }
    uint8_t RunTreeByName(const cIJBString& name, uint8_t immediateWord) override { return {}; }
    uint8_t RunTree(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, const int16_t* parameters, int16_t immediateWord, uint8_t runFlags, bool keepTemps) override { return {}; }
    uint8_t PushTreeByName(cIQHTreeFinder* source, int16_t stackObjectId, const cIJBString& name, const int16_t* parameters, int16_t immediateWord, uint8_t runFlags, bool keepTemps) override { return {}; }
    bool HasGuardTree(int32_t entry) override { return {}; }
    uint8_t RunGuardTree(int32_t entry, int16_t stackObjectId, const int16_t* parameters, uint8_t runFlags, bool keepTemps) override { return {}; }
    void RunTreeOnSelfAndHeld(const cIJBString&, bool, bool, const int16_t*) override {}
    void MarkForReset(int16_t code) override {}
    int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) override { return {}; }
    bool PushInteractionTree(cIQHObjectInstance*, const int16_t*, cIQHTreeFinder*, uint16_t, bool, int16_t) override {
        return {};
    }
    bool PushInteractionTree2(cIQHObjectInstance*, const int16_t*, uint16_t, bool, int16_t) override { return {}; }
    int32_t HandleBreak(cQHTreeStackFrame* frame, cIQHTreeNode* node) override { return {}; }
    int32_t GetRoutingSlotCount() override { return {}; }
    cIJBUnknown* GetRoutingSlotEntry(int32_t slot) override { return nullptr; }
    void SetRoutingSlotEntry(int32_t slot, cIJBUnknown* entry) override {}
    int32_t GetTargetingSlotCount2() override { return {}; }
    cIJBUnknown* GetTargetingSlotEntry(int32_t slot) override { return nullptr; }
    void SetTargetingSlotEntry(int32_t slot, cIJBUnknown* entry) override {}
    void AddRoutingSlotEntry(cIJBUnknown* entry) override {}
    void RememberClock() override {}
    void UpdateElapsedTime() override {}
    void DepreciateValue() override {}
    void DumpStackState(cIJBString& out) override {}
    bool GetErrorText(cIJBString& out) override { return {}; }
    void ExpandTextTokens(cIJBString&, int16_t, cQHTreeStackFrame*, int16_t*, cIJBUnknown**) override {}
    bool LoadFromStore(cIJBUnknown* context, int32_t version) override { return {}; }
    bool SaveToStore(cIJBUnknown* context) override { return {}; }
    int16_t* GetObjectArray(int32_t array) override { return nullptr; }
    int32_t GetObjectArrayCount() override { return {}; }
    int16_t* GetObjectArrayElementRef(int32_t array, int32_t element) override { return nullptr; }
    int16_t GetObjectArrayElement(int32_t array, int32_t element) override { return {}; }
    int16_t* GetArrayCursorRef(int32_t array) override { return nullptr; }
    void SetArrayCursor(int32_t array, int16_t value) override {}
    int16_t* GetArrayElementAtCursorRef(int32_t array) override { return nullptr; }
    void SetArrayElementAtCursor(int32_t array, int16_t value) override {}
    int32_t GetObjectArrayLength(int32_t array) override { return {}; }
    int16_t GetArrayCursor(int32_t array) override { return {}; }
    void SetObjectArrayElement(int32_t array, int32_t element, int16_t value) override {}
    void SetOwnerValue(int32_t value) override {}
    int32_t GetOwnerValue() override { return {}; }
    cIJBUnknown* GetStringList() override { return nullptr; }
    cIQHObjectInstance* AsObjectInstance() override { return nullptr; }
    cIQHObjectInstance* AsObjectInstance2() override { return nullptr; }
    void QueueEvent(int32_t, cIQHTimedAction*, int32_t, int32_t, cIQHTimedEventListener*) override {}
    void FlushEvents() override {}
    void ProcessEvents() override {}
    bool RunNamedTreeOnContents(std::vector<int16_t>*, bool, const cIJBString&, int16_t, int16_t, bool) override {
        return {};
    }
    JBWord ForwardToSceneObject(JBWord argument) override { return {}; }
    bool SaveWithScene(cXKOStream& stream, bool withScene) override { return {}; }
    bool LoadWithScene(cXKIStream& stream, cQHIdMap* idMap, bool withScene, int32_t version) override { return {}; }
    bool RemapIdsAfterLoad(cQHIdMap*, int32_t, bool) override { return {}; }
    int16_t* GetExtraWords() override { return nullptr; }
    bool ApplyMaterialOverride(cIQHObjectMaterial*) override { return {}; }
    int32_t GetMaterialOverrideCount() override { return {}; }
    cIQHObjectMaterial* FindMaterialOverride(const cIJBString&) override { return {}; }
    cIQHObjectMaterial* GetMaterialOverride(int32_t) override { return {}; }
    bool ApplyMaterialOverrides(cIQHObjectInstance* other) override { return {}; }
    bool HasEquivalentMaterialOverride(cIQHObjectMaterial*) override { return {}; }
    void RefreshKind19(int32_t argument) override {}
    bool IsPersonOrGroupLead() override { return {}; }
    bool GetDisplayNameDefault(cIJBString& out) override { return {}; }
    bool GetDisplayName(cIJBString& out, int32_t argument) override { return {}; }
    bool GetDisplayDescription(cIJBString& out, bool withNote) override { return {}; }
    int32_t AddAlarm(int32_t, int32_t, uint32_t, int16_t, int32_t, const int16_t*) override { return {}; }
    bool SetAlarm(int32_t, int32_t, uint32_t, int32_t) override { return {}; }
    bool RemoveAlarm(int32_t) override { return {}; }
    void UpdateAlarms() override {}
    bool SaveAlarms(cXKOStream& stream) override { return {}; }
    bool LoadAlarms(cXKIStream& stream) override { return {}; }
    cIJBUnknown* GetObjectDataTables() override { return nullptr; }
    void SetObjectDataTables(cIJBUnknown* tables) override {}
#pragma GCC diagnostic pop
};

}  // namespace behaviourtests
