#pragma once
// The object interface: how the interpreter, the primitives, the object
// manager, the scripting bridge and the user interface reach an object on
// the lot (a chair, a door, a person). Its operations keep their fixed slot
// order; cQHObjectInstance implements them, persons and multi-tile parts
// derive from it.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHFootprint.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHPortals.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHTreeStack.h"

class cIJBString;
class cIQHContainmentSlot;
class cIQHInventoryToken;
class cIQHObjectComponent;
class cIQHObjectDefinition;
class cIQHObjectFunctionTable;
class cIQHObjectManager;
class cIQHObjectMaterial;
class cIQHObjectType;
class cIQHRelationshipStore;
class cIQHSceneObject;
class cIQHStringTable;
class cIQHTreeFinder;
class cIQHTreeTable;
class cQHComponentList;
class cQHIdMap;
class cIQHTimedAction;
class cIQHTimedEventListener;
class cQHTreeStack;
class cQHTreeStackFrame;
class cIQHTreeNode;
class cXKIStream;
class cXKOStream;
struct cJBVector3;
struct sQHSearchRequest;
struct sQHSideSegment;

constexpr uint32_t kJBIID_cIQHObjectInstance = 0x9B25D761;
constexpr uint32_t kJBIID_cIQHObjectInstanceA = 0x099C7F5A;
constexpr uint32_t kJBIID_cIQHObjectInstanceB = 0xE4FDA3D4;
constexpr uint32_t kJBIID_cQHComponentList = 0x9B25D760;

// Object data words and their fixed meanings.
// The definition GUID of the companion object some objects keep.
constexpr uint32_t kQHLinkedObjectGuid = 0xEC987278;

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

// Operand owners whose variables live with the object or its top frame.
constexpr int16_t kQHOwnerLiteral = 7;
constexpr int16_t kQHOwnerTemp = 8;
constexpr int16_t kQHOwnerParam = 9;
constexpr int16_t kQHOwnerLocal = 25;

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
    // The object's rectangles at a position and direction; the object keeps
    // the result until its next call.
    virtual const sQHFootprint* GetFootprint(float x, float y, int32_t direction) = 0;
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
    // The interaction table of the key (scope: 0 private, 1 semi-global,
    // else global; instance 0: none) replaces the definition's; true when
    // the override changed.
    virtual bool OverrideTreeTable(uint8_t instance, uint8_t scope, uint8_t notice) = 0;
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
    virtual bool IsOnSideSegmentA(const sQHSideSegment* segment) = 0;
    virtual bool IsOnSideSegmentB(const sQHSideSegment* segment) = 0;
    virtual int32_t CountData13SideBits() = 0;
    virtual int32_t CountData13OtherBits() = 0;
    virtual int32_t CountData69Bits() = 0;
    virtual int32_t CountData103Bits() = 0;
    virtual bool GetNthSideTile(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthSide(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthOtherSideTile(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthData103Tile(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthData103Side(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthOtherSide(sQHSideSegment* segment, int32_t n) = 0;
    virtual bool GetNthData69Corner(sQHSideSegment* segment, int32_t n) = 0;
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
    // position receives the tile centre (x, y in tiles, z the 1-based
    // level); false when no tile passes the request.
    virtual bool FindLocation(const sQHSearchRequest* request, cJBVector3* position, int32_t* direction) = 0;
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
    // The 1-based containment slot that a routing slot entry names (bits 21
    // and 25), 0 for none.
    virtual int16_t GetLinkedName(cIJBUnknown* slotEntry) = 0;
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
    virtual void RunTreeOnSelfAndHeld(const cIJBString& name, bool onSelf, bool onHeld, const int16_t* parameters) = 0;
    virtual void MarkForReset(int16_t code) = 0;
    virtual int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) = 0;
    // Pushes the tree on the own stack for target (the new frame's stack
    // object); parameters: 4 values or none. False when the stack refuses.
    virtual bool PushInteractionTree(cIQHObjectInstance* target, const int16_t* parameters, cIQHTreeFinder* source,
                                     uint16_t treeId, bool followUp, int16_t runKind) = 0;
    // The same with the target's own trees; the follow-up hook runs even
    // when the push is refused.
    virtual bool PushInteractionTree2(cIQHObjectInstance* target, const int16_t* parameters, uint16_t treeId,
                                      bool followUp, int16_t runKind) = 0;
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
    // Replaces the text tokens ("$Me", "$Local:0", ...) of text in place
    // (QHTextTokens.h). Subject 0 means the frame's stack object; the id pair
    // and the person output are optional.
    virtual void ExpandTextTokens(cIJBString& text, int16_t subject, cQHTreeStackFrame* frame, int16_t* idPair,
                                  cIJBUnknown** personOut) = 0;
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
    virtual void QueueEvent(int32_t kind, cIQHTimedAction* target, int32_t priority, int32_t delay,
                            cIQHTimedEventListener* listener) = 0;
    virtual void FlushEvents() = 0;
    virtual void ProcessEvents() = 0;
    // Runs the tree on the object and, depth first, on what its slots hold;
    // ids receives each object the walk reached.
    virtual bool RunNamedTreeOnContents(std::vector<int16_t>* ids, bool skipSelf, const cIJBString& name,
                                        int16_t value1, int16_t value2, bool stopOnFailure) = 0;
    virtual JBWord ForwardToSceneObject(JBWord argument) = 0;
    virtual bool SaveWithScene(cXKOStream& stream, bool withScene) = 0;
    // Maps the stored id to the id the object had, also when the load fails.
    virtual bool LoadWithScene(cXKIStream& stream, cQHIdMap* idMap, bool withScene, int32_t version) = 0;
    virtual bool RemapIdsAfterLoad(cQHIdMap* idMap, int32_t idOffset, bool runChangeTree) = 0;
    virtual int16_t* GetExtraWords() = 0;
    virtual bool ApplyMaterialOverride(cIQHObjectMaterial* material) = 0;
    virtual int32_t GetMaterialOverrideCount() = 0;
    // The override whose subset name is the name; null when none. No
    // reference added (also for GetMaterialOverride).
    virtual cIQHObjectMaterial* FindMaterialOverride(const cIJBString& name) = 0;
    virtual cIQHObjectMaterial* GetMaterialOverride(int32_t index) = 0;
    virtual bool ApplyMaterialOverrides(cIQHObjectInstance* other) = 0;
    virtual bool HasEquivalentMaterialOverride(cIQHObjectMaterial* material) = 0;
    virtual void RefreshKind19(int32_t argument) = 0;
    virtual bool IsPersonOrGroupLead() = 0;
    virtual bool GetDisplayNameDefault(cIJBString& out) = 0;
    virtual bool GetDisplayName(cIJBString& out, int32_t argument) = 0;
    virtual bool GetDisplayDescription(cIJBString& out, bool withNote) = 0;
    // The new alarm's id.
    virtual int32_t AddAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int16_t stackObjectId,
                             int32_t parameterCount, const int16_t* parameters) = 0;
    virtual bool SetAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int32_t alarmId) = 0;
    virtual bool RemoveAlarm(int32_t alarmId) = 0;
    virtual void UpdateAlarms() = 0;
    virtual bool SaveAlarms(cXKOStream& stream) = 0;
    virtual bool LoadAlarms(cXKIStream& stream) = 0;
    virtual cIJBUnknown* GetObjectDataTables() = 0;
    virtual void SetObjectDataTables(cIJBUnknown* tables) = 0;
    // Appended behind the slots above, which keep their places: what the
    // object scheduler reads of every object on every pass, in one call
    // (two calls per object showed in its cost). True when one of `mask`'s
    // state flags is set, *data untouched; else false with data word
    // `index` in *data. The same answers as TestStateFlags and
    // GetObjectData.
    virtual bool TestStateFlagsOrReadData(uint32_t mask, int32_t index, int16_t* data) {
        if (TestStateFlags(mask))
            return true;
        *data = GetObjectData(index);
        return false;
    }

protected:
    ~cIQHObjectInstance() = default;
};

// The most alarms an object keeps from a saved record.
constexpr std::size_t kQHMaxKeptAlarms = 4096;

// One alarm of an object: a tree run at once on the object's own stack
// when its countdown drops below 1.
struct sQHObjectAlarm {
    int32_t countdown = 0;
    int32_t treeId = 0;
    int32_t interval = 0;
    uint32_t flags = 0;  // bit 0: repeat
    uint32_t alarmId = 0;
    uint16_t stackObjectId = 0;
    int16_t parameters[8] = {};
};

// An action a timed event starts, and who hears that it ended.
class cIQHTimedAction {
public:
    virtual void Start(bool flag) = 0;
    virtual bool IsRunning() = 0;

protected:
    ~cIQHTimedAction() = default;
};

class cIQHTimedEventListener {
public:
    virtual void EventEnded(cIQHTimedAction* action) = 0;

protected:
    ~cIQHTimedEventListener() = default;
};

struct sQHTimedEvent {
    int32_t kind = 0;
    cIQHTimedAction* target = nullptr;  // not held
    int32_t priority = 0;
    int32_t deadline = 0;
    cIQHTimedEventListener* listener = nullptr;
};

// Object ids of a loaded lot, from the id each object was saved with to the
// id it has now. Looking up an id that is missing adds it with new id 0.
class cQHIdMap {
public:
    int16_t Map(int16_t oldId) { return mIds.emplace(oldId, static_cast<int16_t>(0)).first->second; }
    void Set(int16_t oldId, int16_t newId) { mIds[oldId] = newId; }
    const std::map<int16_t, int16_t>& Entries() const { return mIds; }

private:
    std::map<int16_t, int16_t> mIds;
};

// The general object: its data, its own tree stack and its component list.
// Persons and multi-tile parts derive from it.
class cQHObjectInstance : public cIQHObjectInstance, public cQHTreeStack {
public:
    // The storage steps of construction: the record's definition, the
    // attribute, semi-attribute and array storage and the data defaults.
    cQHObjectInstance(cIQHObjectType* record, cIQHObjectManager* owner);
    cQHObjectInstance(const cQHObjectInstance&) = delete;
    cQHObjectInstance& operator=(const cQHObjectInstance&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
bool Save(cXKOStream& stream) override;
    bool Load(cXKIStream& stream) override;
    uint32_t GetSaveTag() override;
    cQHTreeStack* GetTreeStack() override;
    cQHComponentList* GetComponentList() override;
    bool AttachComponent(uint32_t id, cIQHObjectComponent* component) override;
    bool QueryComponent(uint32_t id, uint32_t iid, void** out) override;
    bool DetachComponent(cIQHObjectComponent* component) override;
    bool DetachComponentById(uint32_t id) override;
    bool QueryGroupComponent(uint32_t id, uint32_t iid, void** out) override;
    // Final and inline, as TestStateFlags: TestStateFlagsOrReadData answers
    // with them for the scheduler.
    int16_t GetObjectData(int32_t index) final {
        return index >= 0 && index < kQHObjectDataCount ? mData[index] : static_cast<int16_t>(0);
    }
    int32_t SetObjectData(int32_t index, int16_t value) override;
    int16_t GetAttribute(int32_t index) override;
    void SetAttribute(int32_t index, int16_t value) override;
    int16_t GetSemiAttribute(int32_t index) override;
    void SetSemiAttribute(int32_t index, int16_t value) override;
    int16_t GetTemp(int32_t index) override;
    void SetTemp(int32_t index, int16_t value) override;
    int16_t GetAttributeCount() override;
    void SetAttributeCount(int16_t count) override;
    int16_t GetSemiAttributeCount() override;
    void SetSemiAttributeCount(int16_t count) override;
    bool TestStateFlags(uint32_t mask) final { return (mStateFlags & mask) != 0; }
    uint32_t ChangeStateFlags(uint32_t mask, bool set) override;
    void SetStateFlags(uint32_t flags) override;
    uint32_t GetStateFlags() override;
    bool TestStateFlags2(uint16_t mask) override;
    uint16_t ChangeStateFlags2(uint16_t mask, bool set) override;
    uint32_t SetStateLevel(uint32_t level) override;
    uint32_t GetStateLevel() override;
    int32_t* GetFixedLocation() override;
    int32_t* CopyFixedLocation(int32_t* out) override;
    int32_t* GetFixedLocationValue(int32_t* out) override;
    int16_t GetLevel() override;
    void SetLevel(int16_t level) override;
    void SetRoom(int16_t room, int32_t areaId, bool propagate) override;
    void SetHighlighted(uint8_t highlighted) override;
    cJBVector3& GetWorldPosition(cJBVector3& out) override;
    cJBVector3& GetWorldPosition2(cJBVector3& out) override;
    void GetLocationVector(float* x, float* y, int32_t* level) override;
    int32_t GetRotationIndex() override;
    float GetPositionValue() override;
    float GetSecondPositionValue() override;
    int16_t GetObjectId() override;
    void SetObjectId(int16_t id) override;
    void SetPendingValue(bool flag, int32_t value) override;
    bool GetPendingValue(int32_t* out) override;
    int32_t GetDefinitionField18() override;
    int32_t GetDefinitionField18Via1() override;
    int32_t GetDefinitionField18Via2() override;
    void RememberData7() override;
    void RememberData86() override;
    int32_t GetCustomValue() override;
    void SetCustomValue(int32_t value) override;
    cIJBUnknown* GetHeldInterface() override;
    void SetHeldInterface(cIJBUnknown* held) override;
    cIQHObjectType* GetObjectDefinition() override;
    void SetObjectDefinition(cIQHObjectType* definition) override;
    cIQHObjectManager* GetObjectModule() override;
    cIQHObjectDefinition* GetDefinitionData() override;
    const sQHFootprint* GetFootprint(float x, float y, int32_t direction) override;
    int32_t GetSlotCount() override;
    int32_t GetTargetingSlotCount() override;
    cIJBUnknown* GetSlotEntry(int32_t slot) override;
    cIQHObjectInstance* GetObjectInSlot(int32_t slot) override;
    float GetStackedSlotHeight(int32_t slot) override;
    cIQHObjectInstance* GetContainer() override;
    bool IsContained() override;
    int16_t GetContainerId() override;
    int16_t GetContainerSlot() override;
    cJBVector3& GetSlotLocation(cJBVector3& out, int32_t slot) override;
    cJBVector3& GetRoutingSlotLocation(cJBVector3& out, int32_t slot, float distance) override;
    cJBVector3& GetTargetingSlotLocation(cJBVector3& out, int32_t slot) override;
    cJBVector3& GetSlotOffset(cJBVector3& out, int32_t slot) override;
    cJBVector3& GetRoutingSlotOffset(cJBVector3& out, int32_t slot, float distance) override;
    cJBVector3& GetTargetingSlotOffset(cJBVector3& out, int32_t slot) override;
    int32_t CountSlotNames(cIJBUnknown* description, bool raiseErrors) override;
    bool GetSlotName(cIJBUnknown* description, int32_t index, cIJBString& out, bool raiseErrors) override;
    cJBVector3& GetSlotPositionForDescription(cJBVector3& out, cIJBUnknown* description, int32_t nameIndex, float distance) override;
    int32_t GetSlotFacing(cIJBUnknown* description, int32_t nameIndex) override;
    cJBVector3& GetPartOffset(cJBVector3& out) override;
    cJBVector3& GetCentre(cJBVector3& out) override;
    cIQHTreeTable* GetTreeTable(int32_t argument) override;
    bool OverrideTreeTable(uint8_t instance, uint8_t scope, uint8_t notice) override;
    cIQHTreeFinder* GetTreeSource() override;
    uint32_t GetLabelGroup() override;
    cIJBUnknown* GetFunctionTable() override;
    bool GetName(cIJBString& out) override;
    int16_t GetFunctionTableValue8(int32_t entry) override;
    int16_t GetFunctionTableValue9(int32_t entry) override;
    cIQHObjectInstance* GetLeadObject() override;
    cIQHObjectInstance* GetGroupPartner() override;
    int32_t GetCatalogDefinitionField61() override;
    int32_t GetObjectKind() override;
    bool IsKind8Or9() override;
    bool IsFlagSet8_0or40_12() override;
    uint32_t GetTileLocation(uint32_t* out) override;
    void SaveTemps() override;
    void RestoreTemps() override;
    bool IsDefinitionFlag10() override;
    int32_t GetPartCount() override;
    uint8_t IsHighlighted() override;
    bool IsPortalLike() override;
    cIJBUnknown* GetSceneBinding() override;
    cIJBUnknown* GetSceneBinding2() override;
    int32_t GetEffectiveValue109() override;
    int32_t GetValueByFlags() override;
    bool GetSurfaceMaterialName(cIJBString& out) override;
    int32_t GetDefinitionField76() override;
    bool HasUsableInteractions() override;
    int32_t GetDefinitionField69() override;
    bool IsKind5() override;
    bool IsBlockingFlag() override;
    bool IsDefinitionFlag39or40or69() override;
    bool IsData8Mask14() override;
    bool IsKind9OrData8Bit10() override;
    bool IsData62Positive() override;
    bool HasEntryPoint26() override;
    bool IsData106Set() override;
    bool HasEntryPoint27() override;
    bool IsPostTransformed() override;
    bool IsData13Mask5F() override;
    float DistanceTo(cIQHObjectInstance* other, float levelScale) override;
    bool IsData8Bit5() override;
    bool IsData60Set() override;
    int16_t GetRoom() override;
    int32_t GetAreaId() override;
    bool IsData15Set() override;
    bool IsData39Positive() override;
    bool IsData8Bit9() override;
    bool IsData40Bit5() override;
    bool IsData8Bit11() override;
    bool IsData8Bit14() override;
    bool IsData8Bit12() override;
    bool IsData8Bit13() override;
    bool IsData40Bit11() override;
    bool IsData40Bit10() override;
    bool IsData40Bit9() override;
    bool IsData8Mask6() override;
    bool IsData42Bit12() override;
    bool IsData42Bit12Clear() override;
    bool IsData40Bit6() override;
    bool IsData40Bit8() override;
    bool IsData98Bit2() override;
    int16_t GetData8() override;
    int16_t GetData13() override;
    int16_t GetData103() override;
    bool IsData13Bit12() override;
    bool IsOnSideSegmentA(const sQHSideSegment* segment) override;
    bool IsOnSideSegmentB(const sQHSideSegment* segment) override;
    int32_t CountData13SideBits() override;
    int32_t CountData13OtherBits() override;
    int32_t CountData69Bits() override;
    int32_t CountData103Bits() override;
    bool GetNthSideTile(sQHSideSegment* segment, int32_t n) override;
    bool GetNthSide(sQHSideSegment* segment, int32_t n) override;
    bool GetNthOtherSideTile(sQHSideSegment* segment, int32_t n) override;
    bool GetNthData103Tile(sQHSideSegment* segment, int32_t n) override;
    bool GetNthData103Side(sQHSideSegment* segment, int32_t n) override;
    bool GetNthOtherSide(sQHSideSegment* segment, int32_t n) override;
    bool GetNthData69Corner(sQHSideSegment* segment, int32_t n) override;
    bool MoveToDirection(int32_t& rotationIndex, int32_t sceneArgument) override;
    bool MoveToPosition(const cJBVector3& position, float positionValue, bool sceneFlag) override;
    bool PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t sceneFlags) override;
    void RemoveFromWorld(uint8_t detach, uint8_t keep) override;
    bool SameGroup(cIQHObjectInstance* other) override;
    bool MoveToDirectionAndCheck(int32_t& rotationIndex, int32_t sceneArgument) override;
    bool MoveToPositionAndCheck(const cJBVector3& position, float positionValue, bool sceneFlag) override;
    bool PutInSlotAndCheck(cIQHObjectInstance* container, int32_t slot) override;
    uint8_t RunEntryPoint12() override;
    uint8_t RunEntryPoint50() override;
    bool GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override;
    bool GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override;
    float GetSceneValueA(int32_t n) override;
    float GetSceneValueB(int32_t n) override;
    bool FindLocation(const sQHSearchRequest* request, cJBVector3* position, int32_t* direction) override;
    void GetPlacement(int32_t* location, int16_t* level, int16_t* container, int16_t* slot, bool* placed) override;
    bool IsInWorld() override;
    bool HasSidePlacement() override;
    bool IsKind9Or8() override;
    bool HasEntryPoint6() override;
    void UpdateWallAdjacency(bool force) override;
    bool GetPlacementIssueText(int16_t issue, cIJBString& out) override;
    bool GetPlacementRuleText(cIJBString& out) override;
    bool CanSleep() override;
    void SetLocation(const int32_t* fixedLocation, int16_t level, int32_t ignored) override;
    void Initialize(uint32_t initFlags) override;
    void NotifyComponentsReady() override;
    void Shutdown() override;
    void ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) override;
    int32_t FinishLoad(int32_t version, const int16_t* parameters) override;
    void PrepareDelete() override;
    bool ResetObject(cIQHObjectInstance* requester, int16_t word) override;
    void ClearLocationAndPushEntry1() override;
    void RunEntryPoint49() override;
    void RunEntryPoint9() override;
    void RunEntryPoint11() override;
    void OnRoomChanged() override;
    void OnAreaChanged() override;
    void RunEntryPoint34() override;
    void RunEntryPoint33() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void OnBeginUpdate() override;
    void OnEndUpdate() override;
    bool IsInUpdate() override;
    bool IsIndexUpdateLocked() override;
    void BeginWorldIndexChange() override;
    void SetFootprintCached(uint8_t cached) override;
    void EndWorldIndexChange() override;
    void SetData9(int16_t value) override;
    bool HasLinkRecords() override;
    bool AcceptsDrop(int32_t n) override;
    int32_t GetKindClass() override;
    int16_t FindLinkRoom(JBWord argument) override;
    bool UpdateLinkEnds(int16_t* first, int16_t* second) override;
    bool GetLinkRecordEnds(int16_t* first, int16_t* second) override;
    int16_t GetLinkedName(cIJBUnknown* slotEntry) override { return GetNamedSlotIndex(slotEntry); }
    void ConnectOwnLinkedRooms(JBWord argument) override;
    void PublishObjectMarks() override;
    void SetComponentTickFlag(uint8_t flag) override;
    uint8_t GetComponentTickFlag() override;
    uint8_t RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) override;
    uint32_t HandleTreeError(bool keepStack) override;
    uint8_t RunEntryPoint(int32_t entry, int16_t stackObjectId, const int16_t* parameters, uint8_t runFlags, bool keepTemps) override;
    uint8_t RunTreeByName(const cIJBString& name, uint8_t immediateWord) override;
    uint8_t RunTree(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, const int16_t* parameters, int16_t immediateWord, uint8_t runFlags, bool keepTemps) override;
    uint8_t PushTreeByName(cIQHTreeFinder* source, int16_t stackObjectId, const cIJBString& name, const int16_t* parameters, int16_t immediateWord, uint8_t runFlags, bool keepTemps) override;
    bool HasGuardTree(int32_t entry) override;
    uint8_t RunGuardTree(int32_t entry, int16_t stackObjectId, const int16_t* parameters, uint8_t runFlags, bool keepTemps) override;
    void RunTreeOnSelfAndHeld(const cIJBString& name, bool onSelf, bool onHeld, const int16_t* parameters) override;
    void MarkForReset(int16_t code) override;
    int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) override;
    bool PushInteractionTree(cIQHObjectInstance* target, const int16_t* parameters, cIQHTreeFinder* source,
                             uint16_t treeId, bool followUp, int16_t runKind) override;
    bool PushInteractionTree2(cIQHObjectInstance* target, const int16_t* parameters, uint16_t treeId, bool followUp,
                              int16_t runKind) override;
    int32_t HandleBreak(cQHTreeStackFrame* frame, cIQHTreeNode* node) override;
    int32_t GetRoutingSlotCount() override;
    cIJBUnknown* GetRoutingSlotEntry(int32_t slot) override;
    void SetRoutingSlotEntry(int32_t slot, cIJBUnknown* entry) override;
    int32_t GetTargetingSlotCount2() override;
    cIJBUnknown* GetTargetingSlotEntry(int32_t slot) override;
    void SetTargetingSlotEntry(int32_t slot, cIJBUnknown* entry) override;
    void AddRoutingSlotEntry(cIJBUnknown* entry) override;
    void RememberClock() override;
    void UpdateElapsedTime() override;
    void DepreciateValue() override;
    void DumpStackState(cIJBString& out) override;
    bool GetErrorText(cIJBString& out) override;
    void ExpandTextTokens(cIJBString& text, int16_t subject, cQHTreeStackFrame* frame, int16_t* idPair,
                          cIJBUnknown** personOut) override;
    bool LoadFromStore(cIJBUnknown* context, int32_t version) override;
    bool SaveToStore(cIJBUnknown* context) override;
    int16_t* GetObjectArray(int32_t array) override;
    int32_t GetObjectArrayCount() override;
    int16_t* GetObjectArrayElementRef(int32_t array, int32_t element) override;
    int16_t GetObjectArrayElement(int32_t array, int32_t element) override;
    int16_t* GetArrayCursorRef(int32_t array) override;
    void SetArrayCursor(int32_t array, int16_t value) override;
    int16_t* GetArrayElementAtCursorRef(int32_t array) override;
    void SetArrayElementAtCursor(int32_t array, int16_t value) override;
    int32_t GetObjectArrayLength(int32_t array) override;
    int16_t GetArrayCursor(int32_t array) override;
    void SetObjectArrayElement(int32_t array, int32_t element, int16_t value) override;
    void SetOwnerValue(int32_t value) override;
    int32_t GetOwnerValue() override;
    cIJBUnknown* GetStringList() override;
    cIQHObjectInstance* AsObjectInstance() override;
    cIQHObjectInstance* AsObjectInstance2() override;
    void QueueEvent(int32_t kind, cIQHTimedAction* target, int32_t priority, int32_t delay,
                    cIQHTimedEventListener* listener) override;
    void FlushEvents() override;
    void ProcessEvents() override;
    bool RunNamedTreeOnContents(std::vector<int16_t>* ids, bool skipSelf, const cIJBString& name, int16_t value1,
                                int16_t value2, bool stopOnFailure) override;
    JBWord ForwardToSceneObject(JBWord argument) override;
    bool SaveWithScene(cXKOStream& stream, bool withScene) override;
    bool LoadWithScene(cXKIStream& stream, cQHIdMap* idMap, bool withScene, int32_t version) override;
    bool RemapIdsAfterLoad(cQHIdMap* idMap, int32_t idOffset, bool runChangeTree) override;
    int16_t* GetExtraWords() override;
    bool ApplyMaterialOverride(cIQHObjectMaterial* material) override;
    int32_t GetMaterialOverrideCount() override;
    cIQHObjectMaterial* FindMaterialOverride(const cIJBString& name) override;
    cIQHObjectMaterial* GetMaterialOverride(int32_t index) override;
    bool ApplyMaterialOverrides(cIQHObjectInstance* other) override;
    bool HasEquivalentMaterialOverride(cIQHObjectMaterial* material) override;
    void RefreshKind19(int32_t argument) override;
    bool IsPersonOrGroupLead() override;
    bool GetDisplayNameDefault(cIJBString& out) override;
    bool GetDisplayName(cIJBString& out, int32_t argument) override;
    bool GetDisplayDescription(cIJBString& out, bool withNote) override;
    int32_t AddAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int16_t stackObjectId, int32_t parameterCount,
                     const int16_t* parameters) override;
    bool SetAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int32_t alarmId) override;
    bool RemoveAlarm(int32_t alarmId) override;
    void UpdateAlarms() override;
    bool SaveAlarms(cXKOStream& stream) override;
    bool LoadAlarms(cXKIStream& stream) override;
    cIJBUnknown* GetObjectDataTables() override;
    void SetObjectDataTables(cIJBUnknown* tables) override;
    bool TestStateFlagsOrReadData(uint32_t mask, int32_t index, int16_t* data) final {
        if (TestStateFlags(mask))
            return true;
        *data = GetObjectData(index);
        return false;
    }
    void SetError(int16_t code) override;
    // Runs the deferred reset when the outermost immediate run ends.
    bool RunTreeImmediately(cIQHTreeFinder* source, int16_t stackObjectId, int16_t treeId, int16_t meId,
                            int16_t runKind, const int16_t* params, int32_t paramCount, int16_t immediateValue,
                            uint8_t runFlags) override;
    int16_t EvaluateDataReference(int16_t owner, int16_t index, cQHShortVarRef* ref, void** extra, int32_t* zero,
                                  bool frameVariablesOnly, bool readOnly) override;

    // ---- Own operations.
    virtual bool QueryAnyComponent(uint32_t iid, void** out);
    virtual void SetSecondPositionValue(float value) { mSecondPositionValue = value; }
    // Scene hooks. The notifications go to every component that answers the
    // scene notification interface, in list order; the queries to the first
    // component that answers the scene query interface (GetSceneCentre: to
    // each in turn until one answers true).
    virtual void FaceDirection(int32_t rotationIndex, int32_t argument);
    virtual void PlaceAtPosition(const cJBVector3& position, float value, bool flag);
    virtual void AttachToSlot(cIQHObjectInstance* container, int32_t slot, uint32_t flags);
    virtual void DetachFromWorld();
    virtual void OnSceneRoomChanged();
    virtual bool GetSceneFacing(int32_t* rotationIndex);
    virtual cJBVector3& GetBonePosition(cJBVector3& out, const cIJBString& boneName, float distance);
    // 2 (the world direction of facing 0) when no component answers.
    virtual int32_t GetBoneFacing(const cIJBString& boneName);
    virtual bool HasPostTransformBone();
    virtual bool GetSceneCentre(float* xyz);
    virtual bool IsData13Mask50();
    // The object's registrations with the routing world and the world index.
    virtual void AddToWorldIndex();
    virtual bool RemoveFromWorldIndex();
    // Messages 145 and 146 when data words 7 and 86 moved since last told.
    virtual void CheckChangedData(JBWord ignoredA, JBWord ignoredB);
    virtual void NotifyData7Changed();
    virtual void NotifyData86Changed();
    // The linked companion object that the object module keeps for some
    // objects: made from the companion definition when missing, released,
    // kept at the object's place.
    virtual void CreateLinkedObject();
    virtual void ReleaseLinkedObject();
    virtual void SyncLinkedObject();
    virtual void RebuildLinkRoutes();
    // The comma-separated bone names of a slot's name entry (entry
    // nameIndex + 1 of the object's bone-name list); false when missing.
    virtual bool LookUpBoneNames(int32_t nameIndex, cIJBString& out);
    // The entry of the object's material-name table that a material of the
    // model and subset takes, the requested name winning outright; -1 when
    // none fits.
    virtual int32_t FindMaterialNameIndex(const cIJBString& modelName, const cIJBString& subsetName,
                                          const cIJBString& requestedName);
    // The object's material-name table, with a reference; false when none.
    virtual bool OpenMaterialNameTable(cIQHStringTable** out);
    // The class's part of a reset: object is null when this object itself
    // is reset, else the object being reset or removed; true when handled.
    virtual bool OnObjectReset(cIQHObjectInstance*) { return false; }
    virtual void ClearClassData() {}
    virtual bool ResetOverride() { return false; }
    virtual void OnPrepareDelete() {}
    virtual bool HasEntryPoint15();
    virtual void ApplyDefaultDataFlags();
    virtual int32_t GetDefinitionField45();
    virtual bool IsGroupLead() { return true; }
    // The bone's facing and position of the whole object: a plain object's
    // own; a part of a larger object asks its lead.
    virtual int32_t GetGroupBoneFacing(const cIJBString& boneName) { return GetBoneFacing(boneName); }
    virtual cJBVector3& GetGroupBonePosition(cJBVector3& out, const cIJBString& boneName, float distance) {
        return GetBonePosition(out, boneName, distance);
    }
    // The object a portal of this one pairs with; null when it has none.
    // Plain objects are not paired yet: the object groups they would pair
    // through carry no key on the object.
    virtual cIQHObjectInstance* GetPortalPartner() { return nullptr; }
    // Runs entry 36 of other's function table at once on the own stack,
    // with other as the stack object.
    virtual void RunTreeOnOther(cIQHObjectInstance* other, const int16_t* parameters);
    // The class's hooks around a reset, an error and a load; plain objects
    // do nothing.
    virtual void PrepareErrorRecovery() {}
    virtual int32_t FinishClassLoad(int32_t) { return 0; }
    // Told about every interaction pushed for target.
    virtual void AddObjectUser(cIQHObjectInstance*, bool) {}
    // Fills the three slot lists from the definition's slot resource; with
    // keepHeldIds the containment slots keep the ids they held.
    void RebuildSlots(bool keepHeldIds);
    virtual void RunLinkRoomEntry();
    // The inventory primitive (opcode 51) with this object as me.
    virtual int32_t ExecuteObjectPrimitive51(cQHTreeStackFrame* frame, const uint8_t* operand);
    // The object's own opcode table; false when it does not handle the
    // opcode (result -1).
    virtual bool DispatchPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result);
    // The person-only operands (owners 12, 18, 28, 29 and 30): the value,
    // with ref set for a variable or computed set for a plain value. An
    // object that is not a person raises VM error 28.
    virtual int16_t PersonOnlyReference(int16_t owner, int16_t index, cQHShortVarRef& ref, bool readOnly,
                                        bool& computed);
    // Ends a world-index change that a primitive left pending.
    void FlushIndexUpdate();

    // ExecutePrimitive and this class's dispatch for a node of the run
    // loop's views, called directly: the opcode and operand are read in
    // place.
    int32_t ExecuteInPlace(cQHTreeStackFrame* frame, const sQHNodeView& view);
    // True when a primitive has nothing to run around it (no components to
    // offer it to, no index change pending): the run loop then answers the
    // commonest expressions itself.
    bool RunsBarePrimitives() const { return mComponents.Count() == 0 && mIndexChangePending == 0; }

private:
    // ExecutePrimitive's work; with a view, the node's opcode and operand
    // are read in place and the object's own table is called directly.
    int32_t RunPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, const sQHNodeView* view);
    // The object's own opcode table for an opcode whose operand is at hand.
    bool DispatchOpcode(cQHTreeStackFrame* frame, cIQHTreeNode* node, int16_t opcode, const uint8_t* operand,
                        int32_t* result);

public:

    // ---- Not slots.
    // The value of an operand (owner, index); the primitives' way to the
    // evaluation without a virtual call. The owners that most nodes name
    // (literal, temp, parameter, local) are answered here when their index
    // is good; everything else, errors included, takes the general path.
    int16_t EvaluateOperand(int16_t owner, int16_t index, cQHShortVarRef* ref, void** extra,
                            bool frameVariablesOnly, bool readOnly) {
        if (owner == kQHOwnerLiteral) {
            if (ref)
                ref->Clear();
            if (extra)
                *extra = nullptr;
            return index;
        }
        int32_t size = 0;
        int16_t* cell = FrameLocalCell(owner, index, &size);
        if (!cell)
            return EvaluateAnyOperand(owner, index, ref, extra, frameVariablesOnly, readOnly);
        if (ref)
            ref->InitRange(cell - index, index, size);
        if (extra)
            *extra = nullptr;
        return *cell;
    }
    // The variable of a temp, or of a parameter or local of the stack's top
    // frame, with the size of its array; null for every other owner and for
    // an index outside the array (the general evaluation raises those).
    int16_t* FrameLocalCell(int16_t owner, int16_t index, int32_t* size = nullptr) {
        int16_t* cells = nullptr;
        int32_t count = 0;
        if (owner == kQHOwnerTemp) {
            cells = mTemps;
            count = kQHObjectTempCount;
        } else if (owner == kQHOwnerParam || owner == kQHOwnerLocal) {
            // The top frame read without a virtual call: the stack's own.
            cQHTreeStackFrame* top = cQHTreeStack::GetTopFrame();
            if (!top)
                return nullptr;
            cells = owner == kQHOwnerParam ? top->GetParamRef(0) : top->GetLocalRef(0);
            count = owner == kQHOwnerParam ? top->GetParamCount() : top->GetLocalCount();
        }
        if (!cells || index < 0 || index >= count)
            return nullptr;
        if (size)
            *size = count;
        return cells + index;
    }
    // The whole evaluation, every owner with its checks.
    int16_t EvaluateAnyOperand(int16_t owner, int16_t index, cQHShortVarRef* ref, void** extra,
                               bool frameVariablesOnly, bool readOnly);
    int16_t* Temps() { return mTemps; }
    // The object's temporary inventory token; null when its class is
    // missing. No reference added.
    cIQHInventoryToken* TemporaryToken() { return mToken; }
    // The simulator's flags of this tick pass (0 without a simulator).
    uint8_t TickFlags();
    int16_t* ObjectDataWords() { return mData; }
    // The vector of an object array, null out of range; the array primitive
    // resizes it in place.
    std::vector<int16_t>* ObjectArrayRow(int32_t array) { return ArrayRow(array); }
    bool HasDeferredReset() const { return mDeferredReset != 0; }
    std::size_t AlarmCount() const { return mAlarms.size(); }
    const sQHObjectAlarm& AlarmAt(std::size_t index) const { return mAlarms[index]; }

protected:
    virtual ~cQHObjectInstance();

    // Lets the run loop execute the primitives of objects of exactly class T
    // without the virtual ExecutePrimitive and DispatchPrimitive. A class
    // that overrides either does not compile here; its subclasses take the
    // virtual path.
    template <class T>
    void UseDirectPrimitives() {
        static_assert(std::is_base_of_v<cQHObjectInstance, T>);
        static_assert(std::is_same_v<decltype(&T::ExecutePrimitive),
                                     int32_t (cQHObjectInstance::*)(cQHTreeStackFrame*, cIQHTreeNode*)>,
                      "the class overrides ExecutePrimitive");
        static_assert(std::is_same_v<decltype(&T::DispatchPrimitive),
                                     bool (cQHObjectInstance::*)(cQHTreeStackFrame*, cIQHTreeNode*, int32_t*)>,
                      "the class overrides DispatchPrimitive");
        SetDirectPrimitives(&typeid(T));
    }

    cQHTreeStackFrame* OperandFrame();
    cQHObjectInstance* StackObject();
    cQHObjectInstance* RequiredStackObject(int16_t error);
    // The id held in the object's slot; VM error 27 when there is no slot.
    static int16_t SlotHolding(cIQHObjectInstance* object, int32_t slot);
    void NoticeActivity(int16_t id);
    int16_t RoomValue(int32_t which, int16_t room);
    // The row of an array, null out of range.
    std::vector<int16_t>* ArrayRow(int32_t array);
    // Rewrites the ids held by the containment slots' entries.
    virtual void RemapSlotIds(cQHIdMap& idMap);
    // Zero when linkedObjectId names no live object of the linked type.
    void ValidateLinkedObject();
    // The record's end after the alarms (initialisation bit 0's trailer and
    // the stored interaction-table override); false when a read fails.
    bool LoadRecordTrailer(cXKIStream& stream, int32_t version);
    // The semi-attribute count the definition's label table gives now.
    int16_t SemiAttributeCountOfRecord();
    bool RunNamedTreeOnContentsOnce(std::vector<int16_t>* ids, bool skipSelf, const cIJBString& name,
                                    int16_t value1, int16_t value2, bool stopOnFailure,
                                    std::vector<int16_t>& visited);

    int16_t DefinitionField(int32_t index);
    cIQHObjectFunctionTable* FunctionTable();

    const int16_t* mEditorFlags = nullptr;  // the simulator's global 53
    cIQHObjectManager* mOwnerModule = nullptr;  // not held
    // Side by side (one cache line as the stack base stands today): what
    // the object scheduler reads of a sleeping object besides its data word
    // 56, and what its two per-tick updates and their hold touch.
    uint32_t mRefCount = 0;
    uint32_t mStateFlags = 0;
    std::vector<sQHObjectAlarm> mAlarms;
    std::vector<sQHTimedEvent> mTimedEvents;
    cQHComponentList mComponents{this};
    cIQHObjectType* mRecord = nullptr;          // held
    cIQHObjectDefinition* mDefinition = nullptr;  // held
    cIJBUnknown* mHeld = nullptr;                 // held
    cIQHTreeTable* mTableOverride = nullptr;      // held
    cIJBUnknown* mDataTables = nullptr;           // held
    std::vector<int16_t> mAttributes;
    std::vector<int16_t> mSemiAttributes;
    int16_t mTemps[kQHObjectTempCount] = {};
    int16_t mData[kQHObjectDataCount] = {};
    int16_t mExtraWords[kQHObjectExtraWordCount] = {};
    int16_t mUpdateNesting = 0;
    int16_t mPlaced = 0;
    int16_t mObjectId = 0;
    int32_t mLocation[2] = {};
    int32_t mLevel = 1;
    float mPositionValue = 0.0f;
    float mSecondPositionValue = 0.0f;
    uint16_t mStateFlags2 = 0;
    int16_t mLinkedObjectId = 0;
    int16_t mRememberedData7 = 0;
    int16_t mRememberedData86 = 0;
    int16_t mLastRoomSeen = -1;
    uint8_t mHighlighted = 0;
    uint8_t mPendingFlag = 0;
    int32_t mPendingValue = 0;
    int32_t mCustomValue = -1;
    int32_t mOwnerValue = 0;
    int32_t mAreaId = 0;
    int16_t mTempsBackup[kQHObjectTempCount] = {};
    int32_t mTempsBackupValue = 0;
    uint8_t mTempsBackupHeld = 0;
    uint8_t mDeferredReset = 0;
    uint8_t mComponentTickFlag = 0;
    std::vector<std::vector<int16_t>> mArrays;
    std::vector<int16_t> mArrayCursors;
    std::vector<cJBRefPtr<cIJBUnknown>> mRoutingSlots;
    std::vector<cJBRefPtr<cIJBUnknown>> mTargetingSlots;

    // ---- The parts an object saves inside its record (QHObjectRecord.cpp).
    // Made at construction through the component object; a part whose class
    // does not exist stays null, and the object then cannot be saved or
    // loaded.
    void CreateRecordParts();
    void ReleaseRecordParts();
    // The scene object among the components; null without one. No
    // reference added.
    cIQHSceneObject* SceneObject();
    void LoadDefinitionModel();
    bool LoadContainerSlots(cXKIStream& stream);
    bool LoadEffects(cXKIStream& stream);
    bool LoadMaterialOverrides(cXKIStream& stream);
    // Null out of range; no reference added.
    cIQHContainmentSlot* ContainmentSlot(int32_t slot);
    uint32_t mInitFlags = 0;
    cIQHStringTable* mStringList = nullptr;             // held
    cIQHInventoryToken* mToken = nullptr;               // held: the temporary token
    cIQHRelationshipStore* mSceneBinding = nullptr;     // held: the relationship store
    std::vector<cIQHContainmentSlot*> mContainerSlots;  // each held

    // ---- Placement (QHObjectPlacement.cpp, QHObjectRouting.cpp).
public:
    // The wall flags of a tile for a new object facing direction (bits 0x01,
    // 0x04 and 0x10 from the sides 2, 4 and 8), rotated right by direction.
    static uint8_t ComputeWallAdjacency(uint32_t packedTile, int32_t direction);
    // Sets or clears the faced mark of what stands on the tile, by whether an
    // object with entry point 26 next to it faces it; entry 9 runs on those
    // whose mark changed and that have entry 25.
    static void UpdateFacedTile(uint32_t packedTile);
    // The router's cost callback; the context is the object.
    static bool RouteCost(float* first, float* cost, cIJBUnknown* context, const int16_t* personRecord);

protected:
    // Clears the tile marks under a leaving object (x, y in tiles, 0-based
    // level) where no other marking object stands.
    void ClearFootprintMarks(const cJBVector3& position);
    int32_t mRememberedAreaId = 0;
    uint8_t mIndexChangePending = 0;
    uint8_t mIndexUpdateRunning = 0;
    uint8_t mFootprintCached = 0;
    uint8_t mIndexRefreshed = 0;
    // Set while the object passes a walk down its held objects on, so that a
    // containment cycle of a damaged save ends.
    uint8_t mBracketWalk = 0;
    uint8_t mLocationWalk = 0;

    // ---- Materials (QHObjectMaterials.cpp): subset name to material, each
    // held, in byte order of the names.
    void ReleaseMaterialOverrides();
    bool SaveMaterialOverrides(cXKOStream& stream);
    std::map<std::string, cIQHObjectMaterial*> mMaterialOverrides;
    sQHFootprint mObjectFootprint;  // facing 0 at the origin
    sQHFootprint mFootprint;        // the last GetFootprint's answer

    // ---- Portal points and links, route portals (QHObjectPortals.cpp).
    // Objects that join places publish a point per portal slot and links
    // between points; the room graph and the routing world read them.
public:
    int16_t GetPortalPointRoom(int16_t objectId, int32_t slotIndex);
    bool FindPortalLinkBetweenRooms(int16_t roomA, int16_t roomB, int16_t* objectA, int32_t* slotA, int16_t* objectB,
                                    int32_t* slotB);
    bool UpdatePortalRoomPair(int16_t* roomA, int16_t* roomB);
    void AddRoomConnections(cIQHRoomGraph* graph, int16_t objectId);
    // Adds this object's points and links to target's lists.
    virtual void CollectPortalPoints(cQHObjectInstance* target);
    void AddSlotPortalPoints(cIQHObjectInstance* obj);
    int16_t GetNamedSlotIndex(cIJBUnknown* slotEntry);
    void RebuildPortalListsIfDirty();
    void MarkPortalListsDirty() { mPortalListsDirty = 1; }
    const std::vector<sQHPortalPoint>& GetPortalPoints() const { return mPortalPoints; }
    const std::vector<sQHPortalLink>& GetPortalLinks() const { return mPortalLinks; }
    // A point's lot position (x, y in tiles, 0-based level) and compass
    // facing; false when its object is gone or not on the lot.
    static bool GetPortalPointPosition(const sQHPortalPoint& point, float* x, float* y, int32_t* level);
    static bool GetPortalPointFacing(const sQHPortalPoint& point, int16_t* facing);
    void UnregisterRoutePortals();
    // The routing world's callbacks of the registered portals.
    static bool PortalCrossingCheck(uint8_t* blocked, float* costFactor, const sQHRouteTag& endA,
                                    const sQHRouteTag& endB, const int16_t* walker);
    static bool PortalFlagsCombine(int32_t* flags, const sQHRouteTag& endA, const sQHRouteTag& endB,
                                   const int16_t* walker);

protected:
    void AddLinkedObjectPortalPoints(cIQHObjectInstance* obj, bool first);
    void ResolvePortalLinks();
    void RegisterRoutePortalsNow();
    std::vector<sQHPortalPoint> mPortalPoints;
    std::vector<sQHPortalLink> mPortalLinks;
    uint8_t mPortalListsDirty = 1;
    int16_t mLastRoomPair[2] = {-1, -1};
    int16_t mCompanionWriteGuard[2] = {0, 0};
};
