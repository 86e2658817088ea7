#pragma once
// The object interface: how the interpreter, the primitives, the object
// manager, the scripting bridge and the user interface reach an object on
// the lot (a chair, a door, a person). Its operations keep their fixed slot
// order; cQHObjectInstance implements them, persons and multi-tile parts
// derive from it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectComponent;
class cIQHObjectDefinition;
class cIQHObjectManager;
class cIQHObjectType;
class cIQHTreeFinder;
class cIQHTreeTable;
class cQHComponentList;
class cQHTreeStack;
class cQHTreeStackFrame;
class cIQHTreeNode;
class cXKIStream;
class cXKOStream;
struct cJBVector3;

constexpr uint32_t kJBIID_cIQHObjectInstance = 0x9B25D761;
constexpr uint32_t kJBIID_cIQHObjectInstanceA = 0x099C7F5A;
constexpr uint32_t kJBIID_cIQHObjectInstanceB = 0xE4FDA3D4;
constexpr uint32_t kJBIID_cQHComponentList = 0x9B25D760;

// Object data words and their fixed meanings.
constexpr int32_t kQHObjectDataCount = 108;
constexpr int32_t kQHObjectTempCount = 8;
constexpr int32_t kQHObjectExtraWordCount = 8;
enum eQHObjectDataWord : int32_t {
    kQHDataDirection = 1,
    kQHDataContainerId = 2,
    kQHDataContainerSlot = 3,
    kQHDataPlacementSurface = 4,
    kQHDataWallAdjacency = 5,
    kQHDataDisplayValue = 7,
    kQHDataObjectFlags = 8,
    kQHDataFootprintSelector = 9,
    kQHDataRoutePenalty = 10,
    kQHDataOwnId = 11,
    kQHDataPlacementFlags = 13,
    kQHDataNoSleep = 25,
    kQHDataRoom = 29,
    kQHDataObjectFlags2 = 40,
    kQHDataObjectFlags3 = 42,
    kQHDataDisplayValue2 = 86,
};

// State flag bits with a meaning in the object code.
constexpr uint32_t kQHStateLevelMask = 0x1F;
constexpr uint32_t kQHStateNeedsReset = 0x100;
constexpr uint32_t kQHStateNoFastSleep = 0x400;
constexpr uint32_t kQHStateResetInProgress = 0x40000;
// Any of these makes an immediate run's error reach the object at once.
constexpr uint32_t kQHStateErrorHandOver = 0x71840;

// The message sent when the highlight changes (data word 1: the object id).
constexpr uint32_t kQHMessageHighlightChanged = 0xCDBD0900;

class cIQHObjectInstance : public cIJBUnknown {
public:
    virtual bool Save(cXKOStream& stream) = 0;
    virtual bool Load(cXKIStream& stream) = 0;
    virtual uint32_t GetSaveTag() = 0;
    virtual cQHTreeStack* GetTreeStack() = 0;
    virtual cQHComponentList* GetComponentList() = 0;
    virtual bool AttachComponent(uint32_t id, cIQHObjectComponent* component) = 0;
    virtual bool QueryComponent(uint32_t id, uint32_t iid, void** out) = 0;
    virtual bool DetachComponent(cIQHObjectComponent* component) = 0;
    virtual bool DetachComponentById(uint32_t id) = 0;
    virtual bool QueryGroupComponent(uint32_t id, uint32_t iid, void** out) = 0;
    virtual int16_t GetObjectData(int32_t index) = 0;
    virtual int32_t SetObjectData(int32_t index, int16_t value) = 0;
    virtual int16_t GetAttribute(int32_t index) = 0;
    virtual void SetAttribute(int32_t index, int16_t value) = 0;
    virtual int16_t GetSemiAttribute(int32_t index) = 0;
    virtual void SetSemiAttribute(int32_t index, int16_t value) = 0;
    virtual int16_t GetTemp(int32_t index) = 0;
    virtual void SetTemp(int32_t index, int16_t value) = 0;
    virtual int16_t GetAttributeCount() = 0;
    virtual void SetAttributeCount(int16_t count) = 0;
    virtual int16_t GetSemiAttributeCount() = 0;
    virtual void SetSemiAttributeCount(int16_t count) = 0;
    virtual bool TestStateFlags(uint32_t mask) = 0;
    virtual uint32_t ChangeStateFlags(uint32_t mask, bool set) = 0;
    virtual void SetStateFlags(uint32_t flags) = 0;
    virtual uint32_t GetStateFlags() = 0;
    virtual bool TestStateFlags2(uint16_t mask) = 0;
    virtual uint16_t ChangeStateFlags2(uint16_t mask, bool set) = 0;
    virtual uint32_t SetStateLevel(uint32_t level) = 0;
    virtual uint32_t GetStateLevel() = 0;
    // x and y, 16.16 fixed point in tiles.
    virtual int32_t* GetFixedLocation() = 0;
    virtual int32_t* CopyFixedLocation(int32_t* out) = 0;
    virtual int32_t* GetFixedLocationValue(int32_t* out) = 0;
    virtual int16_t GetLevel() = 0;
    virtual void SetLevel(int16_t level) = 0;
    virtual void SetRoom(int16_t room, int32_t areaId, bool propagate) = 0;
    virtual void SetHighlighted(uint8_t highlighted) = 0;
    virtual cJBVector3& GetWorldPosition(cJBVector3& out) = 0;
    virtual cJBVector3& GetWorldPosition2(cJBVector3& out) = 0;
    // x, y in tiles and the 0-based level.
    virtual void GetLocationVector(float* x, float* y, int32_t* level) = 0;
    virtual int32_t GetRotationIndex() = 0;
    virtual float GetPositionValue() = 0;
    virtual float GetSecondPositionValue() = 0;
    virtual int16_t GetObjectId() = 0;
    virtual void SetObjectId(int16_t id) = 0;
    virtual void SetPendingValue(bool flag, int32_t value) = 0;
    virtual bool GetPendingValue(int32_t* out) = 0;
    virtual int32_t GetDefinitionField18() = 0;
    virtual int32_t GetDefinitionField18Via1() = 0;
    virtual int32_t GetDefinitionField18Via2() = 0;
    virtual void RememberData7() = 0;
    virtual void RememberData86() = 0;
    virtual int32_t GetCustomValue() = 0;
    virtual void SetCustomValue(int32_t value) = 0;
    virtual cIJBUnknown* GetHeldInterface() = 0;
    virtual void SetHeldInterface(cIJBUnknown* held) = 0;
    virtual cIQHObjectType* GetObjectDefinition() = 0;
    virtual void SetObjectDefinition(cIQHObjectType* definition) = 0;
    virtual cIQHObjectManager* GetObjectModule() = 0;
    virtual cIQHObjectDefinition* GetDefinitionData() = 0;
    virtual cIJBUnknown* GetFootprint(float x, float y, int32_t direction) = 0;
    virtual int32_t GetSlotCount() = 0;
    virtual int32_t GetTargetingSlotCount() = 0;
    virtual cIJBUnknown* GetSlotEntry(int32_t slot) = 0;
    virtual cIQHObjectInstance* GetObjectInSlot(int32_t slot) = 0;
    virtual float GetStackedSlotHeight(int32_t slot) = 0;
    virtual cIQHObjectInstance* GetContainer() = 0;
    virtual bool IsContained() = 0;
    virtual int16_t GetContainerId() = 0;
    virtual int16_t GetContainerSlot() = 0;
    virtual cJBVector3& GetSlotLocation(cJBVector3& out, int32_t slot) = 0;
    virtual cJBVector3& GetRoutingSlotLocation(cJBVector3& out, int32_t slot, float distance) = 0;
    virtual cJBVector3& GetTargetingSlotLocation(cJBVector3& out, int32_t slot) = 0;
    virtual cJBVector3& GetSlotOffset(cJBVector3& out, int32_t slot) = 0;
    virtual cJBVector3& GetRoutingSlotOffset(cJBVector3& out, int32_t slot, float distance) = 0;
    virtual cJBVector3& GetTargetingSlotOffset(cJBVector3& out, int32_t slot) = 0;
    virtual int32_t CountSlotNames(cIJBUnknown* description, bool raiseErrors) = 0;
    virtual bool GetSlotName(cIJBUnknown* description, int32_t index, cIJBString& out, bool raiseErrors) = 0;
    virtual cJBVector3& GetSlotPositionForDescription(cJBVector3& out, cIJBUnknown* description, int32_t nameIndex,
                                                      float distance) = 0;
    virtual int32_t GetSlotFacing(cIJBUnknown* description, int32_t nameIndex) = 0;
    virtual cJBVector3& GetPartOffset(cJBVector3& out) = 0;
    virtual cJBVector3& GetCentre(cJBVector3& out) = 0;
    virtual cIQHTreeTable* GetTreeTable(int32_t argument) = 0;
    virtual void OverrideTreeTable(cIQHTreeTable* table) = 0;
    virtual cIQHTreeFinder* GetTreeSource() = 0;
    virtual uint32_t GetLabelGroup() = 0;
    virtual cIJBUnknown* GetFunctionTable() = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual int16_t GetFunctionTableValue8(int32_t entry) = 0;
    virtual int16_t GetFunctionTableValue9(int32_t entry) = 0;
    virtual cIQHObjectInstance* GetLeadObject() = 0;
    virtual cIQHObjectInstance* GetGroupPartner() = 0;
    virtual int32_t GetCatalogDefinitionField61() = 0;
    virtual int32_t GetObjectKind() = 0;
    virtual bool IsKind8Or9() = 0;
    virtual bool IsFlagSet8_0or40_12() = 0;
    // The packed tile: bytes y, x, 1-based level.
    virtual uint32_t GetTileLocation(uint32_t* out) = 0;
    virtual void SaveTemps() = 0;
    virtual void RestoreTemps() = 0;
    virtual bool IsDefinitionFlag10() = 0;
    virtual int32_t GetPartCount() = 0;
    virtual uint8_t IsHighlighted() = 0;
    virtual bool IsPortalLike() = 0;
    virtual cIJBUnknown* GetSceneBinding() = 0;
    virtual cIJBUnknown* GetSceneBinding2() = 0;
    virtual int32_t GetEffectiveValue109() = 0;
    virtual int32_t GetValueByFlags() = 0;
    virtual bool GetSurfaceMaterialName(cIJBString& out) = 0;
    virtual int32_t GetDefinitionField76() = 0;
    virtual bool HasUsableInteractions() = 0;
    virtual int32_t GetDefinitionField69() = 0;
    virtual bool IsKind5() = 0;
    virtual bool IsBlockingFlag() = 0;
    virtual bool IsDefinitionFlag39or40or69() = 0;
    virtual bool IsData8Mask14() = 0;
    virtual bool IsKind9OrData8Bit10() = 0;
    virtual bool IsData62Positive() = 0;
    virtual bool HasEntryPoint26() = 0;
    virtual bool IsData106Set() = 0;
    virtual bool HasEntryPoint27() = 0;
    virtual bool IsPostTransformed() = 0;
    virtual bool IsData13Mask5F() = 0;
    virtual float DistanceTo(cIQHObjectInstance* other, float levelScale) = 0;
    virtual bool IsData8Bit5() = 0;
    virtual bool IsData60Set() = 0;
    virtual int16_t GetRoom() = 0;
    virtual int32_t GetAreaId() = 0;
    virtual bool IsData15Set() = 0;
    virtual bool IsData39Positive() = 0;
    virtual bool IsData8Bit9() = 0;
    virtual bool IsData40Bit5() = 0;
    virtual bool IsData8Bit11() = 0;
    virtual bool IsData8Bit14() = 0;
    virtual bool IsData8Bit12() = 0;
    virtual bool IsData8Bit13() = 0;
    virtual bool IsData40Bit11() = 0;
    virtual bool IsData40Bit10() = 0;
    virtual bool IsData40Bit9() = 0;
    virtual bool IsData8Mask6() = 0;
    virtual bool IsData42Bit12() = 0;
    virtual bool IsData42Bit12Clear() = 0;
    virtual bool IsData40Bit6() = 0;
    virtual bool IsData40Bit8() = 0;
    virtual bool IsData98Bit2() = 0;
    virtual int16_t GetData8() = 0;
    virtual int16_t GetData13() = 0;
    virtual int16_t GetData103() = 0;
    virtual bool IsData13Bit12() = 0;
    virtual bool IsOnSideSegmentA(const void* segment) = 0;
    virtual bool IsOnSideSegmentB(const void* segment) = 0;
    virtual int32_t CountData13SideBits() = 0;
    virtual int32_t CountData13OtherBits() = 0;
    virtual int32_t CountData69Bits() = 0;
    virtual int32_t CountData103Bits() = 0;
    virtual bool GetNthSideTile(void* segment, int32_t n) = 0;
    virtual bool GetNthSide(void* segment, int32_t n) = 0;
    virtual bool GetNthOtherSideTile(void* segment, int32_t n) = 0;
    virtual bool GetNthData103Tile(void* segment, int32_t n) = 0;
    virtual bool GetNthData103Side(void* segment, int32_t n) = 0;
    virtual bool GetNthOtherSide(void* segment, int32_t n) = 0;
    virtual bool GetNthData69Corner(void* segment, int32_t n) = 0;
    virtual bool MoveToDirection(int32_t& rotationIndex, int32_t sceneArgument) = 0;
    virtual bool MoveToPosition(const cJBVector3& position, float positionValue, bool sceneFlag) = 0;
    virtual bool PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t sceneFlags) = 0;
    virtual void RemoveFromWorld(uint8_t detach, uint8_t keep) = 0;
    virtual bool SameGroup(cIQHObjectInstance* other) = 0;
    virtual bool MoveToDirectionAndCheck(int32_t& rotationIndex, int32_t sceneArgument) = 0;
    virtual bool MoveToPositionAndCheck(const cJBVector3& position, float positionValue, bool sceneFlag) = 0;
    virtual bool PutInSlotAndCheck(cIQHObjectInstance* container, int32_t slot) = 0;
    virtual uint8_t RunEntryPoint12() = 0;
    virtual uint8_t RunEntryPoint50() = 0;
    virtual bool GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) = 0;
    virtual bool GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) = 0;
    virtual float GetSceneValueA(int32_t n) = 0;
    virtual float GetSceneValueB(int32_t n) = 0;
    virtual bool FindLocation(cIJBUnknown* request, cJBVector3* position, int32_t* direction) = 0;
    virtual void GetPlacement(int32_t* location, int16_t* level, int16_t* container, int16_t* slot,
                              bool* placed) = 0;
    virtual bool IsInWorld() = 0;
    virtual bool HasSidePlacement() = 0;
    virtual bool IsKind9Or8() = 0;
    virtual bool HasEntryPoint6() = 0;
    virtual void UpdateWallAdjacency(bool force) = 0;
    virtual bool GetPlacementIssueText(int16_t issue, cIJBString& out) = 0;
    virtual bool GetPlacementRuleText(cIJBString& out) = 0;
    virtual bool CanSleep() = 0;
    virtual void SetLocation(const int32_t* fixedLocation, int16_t level, int32_t ignored) = 0;
    virtual void Initialize(uint32_t initFlags) = 0;
    virtual void NotifyComponentsReady() = 0;
    virtual void Shutdown() = 0;
    virtual void ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) = 0;
    virtual int32_t FinishLoad(int32_t version, const int16_t* parameters) = 0;
    virtual void PrepareDelete() = 0;
    virtual bool ResetObject(cIQHObjectInstance* requester, int16_t word) = 0;
    virtual void ClearLocationAndPushEntry1() = 0;
    virtual void RunEntryPoint49() = 0;
    virtual void RunEntryPoint9() = 0;
    virtual void RunEntryPoint11() = 0;
    virtual void OnRoomChanged() = 0;
    virtual void OnAreaChanged() = 0;
    virtual void RunEntryPoint34() = 0;
    virtual void RunEntryPoint33() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void OnBeginUpdate() = 0;
    virtual void OnEndUpdate() = 0;
    virtual bool IsInUpdate() = 0;
    virtual bool IsIndexUpdateLocked() = 0;
    virtual void BeginWorldIndexChange() = 0;
    virtual void SetFootprintCached(uint8_t cached) = 0;
    virtual void EndWorldIndexChange() = 0;
    virtual void SetData9(int16_t value) = 0;
    virtual bool HasLinkRecords() = 0;
    virtual bool AcceptsDrop(int32_t n) = 0;
    virtual int32_t GetKindClass() = 0;
    virtual int16_t FindLinkRoom(JBWord argument) = 0;
    virtual bool UpdateLinkEnds(int16_t* first, int16_t* second) = 0;
    virtual bool GetLinkRecordEnds(int16_t* first, int16_t* second) = 0;
    virtual bool GetLinkedName(cIJBString& out) = 0;
    virtual void ConnectOwnLinkedRooms(JBWord argument) = 0;
    virtual void PublishObjectMarks() = 0;
    virtual void SetComponentTickFlag(uint8_t flag) = 0;
    virtual uint8_t GetComponentTickFlag() = 0;
    virtual uint8_t RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) = 0;
    // Ends with a Release: the object's new reference count.
    virtual uint32_t HandleTreeError(bool keepStack) = 0;
    virtual uint8_t RunEntryPoint(int32_t entry, int16_t stackObjectId, const int16_t* parameters,
                                  uint8_t runFlags, bool keepTemps) = 0;
    virtual uint8_t RunTreeByName(const cIJBString& name, uint8_t immediateWord) = 0;
    virtual uint8_t RunTree(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, const int16_t* parameters,
                            int16_t immediateWord, uint8_t runFlags, bool keepTemps) = 0;
    virtual uint8_t PushTreeByName(cIQHTreeFinder* source, int16_t stackObjectId, const cIJBString& name,
                                   const int16_t* parameters, int16_t immediateWord, uint8_t runFlags,
                                   bool keepTemps) = 0;
    virtual bool HasGuardTree(int32_t entry) = 0;
    virtual uint8_t RunGuardTree(int32_t entry, int16_t stackObjectId, const int16_t* parameters, uint8_t runFlags,
                                 bool keepTemps) = 0;
    virtual void RunTreeOnSelfAndHeld(const cIJBString& name, const int16_t* parameters) = 0;
    virtual void MarkForReset(int16_t code) = 0;
    virtual int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) = 0;
    virtual bool PushInteractionTree(JBWord a, JBWord b, JBWord c, JBWord d) = 0;
    virtual bool PushInteractionTree2(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) = 0;
    virtual int32_t HandleBreak(cQHTreeStackFrame* frame, cIQHTreeNode* node) = 0;
    virtual int32_t GetRoutingSlotCount() = 0;
    virtual cIJBUnknown* GetRoutingSlotEntry(int32_t slot) = 0;
    virtual void SetRoutingSlotEntry(int32_t slot, cIJBUnknown* entry) = 0;
    virtual int32_t GetTargetingSlotCount2() = 0;
    virtual cIJBUnknown* GetTargetingSlotEntry(int32_t slot) = 0;
    virtual void SetTargetingSlotEntry(int32_t slot, cIJBUnknown* entry) = 0;
    virtual void AddRoutingSlotEntry(cIJBUnknown* entry) = 0;
    virtual void RememberClock() = 0;
    virtual void UpdateElapsedTime() = 0;
    virtual void DepreciateValue() = 0;
    virtual void DumpStackState(cIJBString& out) = 0;
    virtual bool GetErrorText(cIJBString& out) = 0;
    virtual bool ExpandTextTokens(cIJBString& text, JBWord context) = 0;
    virtual bool LoadFromStore(cIJBUnknown* context, int32_t version) = 0;
    virtual bool SaveToStore(cIJBUnknown* context) = 0;
    virtual int16_t* GetObjectArray(int32_t array) = 0;
    virtual int32_t GetObjectArrayCount() = 0;
    virtual int16_t* GetObjectArrayElementRef(int32_t array, int32_t element) = 0;
    virtual int16_t GetObjectArrayElement(int32_t array, int32_t element) = 0;
    virtual int16_t* GetArrayCursorRef(int32_t array) = 0;
    virtual void SetArrayCursor(int32_t array, int16_t value) = 0;
    virtual int16_t* GetArrayElementAtCursorRef(int32_t array) = 0;
    virtual void SetArrayElementAtCursor(int32_t array, int16_t value) = 0;
    virtual int32_t GetObjectArrayLength(int32_t array) = 0;
    virtual int16_t GetArrayCursor(int32_t array) = 0;
    virtual void SetObjectArrayElement(int32_t array, int32_t element, int16_t value) = 0;
    virtual void SetOwnerValue(int32_t value) = 0;
    virtual int32_t GetOwnerValue() = 0;
    virtual cIJBUnknown* GetStringList() = 0;
    virtual cIQHObjectInstance* AsObjectInstance() = 0;
    virtual cIQHObjectInstance* AsObjectInstance2() = 0;
    virtual void QueueEvent(JBWord event) = 0;
    virtual void FlushEvents() = 0;
    virtual void ProcessEvents() = 0;
    virtual void RunNamedTreeOnContents(const cIJBString& name, const int16_t* parameters) = 0;
    virtual JBWord ForwardToSceneObject(JBWord argument) = 0;
    virtual bool SaveWithScene(cXKOStream& stream, bool withScene) = 0;
    virtual bool LoadWithScene(cXKIStream& stream, cIJBUnknown* idMap, bool withScene, int32_t version) = 0;
    virtual void RemapIdsAfterLoad(cIJBUnknown* idMap, bool flag) = 0;
    virtual int16_t* GetExtraWords() = 0;
    virtual bool ApplyMaterialOverride(JBWord a, JBWord b) = 0;
    virtual int32_t GetMaterialOverrideCount() = 0;
    virtual int32_t FindMaterialOverride(JBWord key) = 0;
    virtual bool GetMaterialOverride(int32_t index, JBWord* a, JBWord* b) = 0;
    virtual bool ApplyMaterialOverrides(cIQHObjectInstance* other) = 0;
    virtual bool HasEquivalentMaterialOverride(JBWord a, JBWord b) = 0;
    virtual void RefreshKind19(int32_t argument) = 0;
    virtual bool IsPersonOrGroupLead() = 0;
    virtual bool GetDisplayNameDefault(cIJBString& out) = 0;
    virtual bool GetDisplayName(cIJBString& out, int32_t argument) = 0;
    virtual bool GetDisplayDescription(cIJBString& out) = 0;
    virtual bool AddAlarm(int16_t treeId, int32_t ticks, const int16_t* parameters) = 0;
    virtual bool SetAlarm(int16_t alarmId, int32_t ticks) = 0;
    virtual bool RemoveAlarm(int16_t alarmId) = 0;
    virtual void UpdateAlarms() = 0;
    virtual bool SaveAlarms(cXKOStream& stream) = 0;
    virtual bool LoadAlarms(cXKIStream& stream) = 0;
    virtual cIJBUnknown* GetObjectDataTables() = 0;
    virtual void SetObjectDataTables(cIJBUnknown* tables) = 0;

protected:
    ~cIQHObjectInstance() = default;
};
