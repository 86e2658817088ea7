#pragma once
// A part of an object that spans several tiles. Every tile is an object of
// its own; the parts of one object form a group led by one part, which
// acts for the whole object where it must (moving, turning, placing,
// removing, resetting, loading), while the other parts hand it their
// queries. The part list member links the group.

#include <cstdint>

#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

class cIQHObjectDefinition;
class cIQHObjectType;

// The offset of the part's tile in its object's own grid (two tile counts,
// in the order the definition gives them). The definition data names no
// fields for it yet: (0, 0).
void QHGetDefinitionTileOffset(cIQHObjectDefinition* definition, int32_t& first, int32_t& second);

// The definition data of a multi-tile group (the definition registry's group
// entry for a part's definition); null when there is none. Until the
// registry has group entries every group's lead keeps its value.
void QHSetGroupDefinitionQuery(cIQHObjectDefinition* (*query)(cIQHObjectType* definition));
// The group's definition data of a part's definition: the query above when
// one is set, else the master definition the definition registry names;
// null when neither knows one.
cIQHObjectDefinition* QHGroupDefinitionOf(cIQHObjectType* definition);

class cQHMultiTileObject : public cQHObjectInstance {
public:
    cQHMultiTileObject(cIQHObjectType* record, cIQHObjectManager* owner);

    // Also answers the part list and kJBIID_cQHMultiTileObject (the part).
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t GetSaveTag() override { return kQHSaveTagMultiTile; }
    // The object record followed by the part list's tail.
    bool Save(cXKOStream& stream) override;
    bool Load(cXKIStream& stream) override;
    bool QueryGroupComponent(uint32_t id, uint32_t iid, void** out) override;
    bool QueryAnyComponent(uint32_t iid, void** out) override;
    cJBVector3& GetPartOffset(cJBVector3& out) override;
    cIQHObjectInstance* GetLeadObject() override;
    cIQHObjectInstance* GetGroupPartner() override;
    int32_t GetPartCount() override;
    int32_t GetEffectiveValue109() override;
    bool IsData62Positive() override;
    bool IsData106Set() override;
    bool HasEntryPoint27() override;
    bool HasEntryPoint15() override;
    bool IsData13Mask5F() override;
    bool IsData13Mask50() override;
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
    void RunEntryPoint49() override;
    bool GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override;
    bool GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) override;
    void Initialize(uint32_t initFlags) override;
    void ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) override;
    int32_t FinishLoad(int32_t version, const int16_t* parameters) override;
    void EndUpdate() override;
    bool IsInUpdate() override;
    void BeginWorldIndexChange() override;
    void SetFootprintCached(uint8_t cached) override;
    void EndWorldIndexChange() override;
    void SetData9(int16_t value) override;
    bool AcceptsDrop(int32_t n) override;
    int16_t FindLinkRoom(JBWord argument) override;
    bool UpdateLinkEnds(int16_t* first, int16_t* second) override;
    // The lead keeps the group's portal lists and registers its portals.
    bool HasLinkRecords() override;
    void ConnectOwnLinkedRooms(JBWord argument) override;
    void CollectPortalPoints(cQHObjectInstance* target) override;
    void RebuildLinkRoutes() override;
    JBWord ForwardToSceneObject(JBWord argument) override;
    bool IsGroupLead() override { return mParts.IsLead(); }
    void RunTreeOnSelfAndHeld(const cIJBString& name, bool onSelf, bool onHeld, const int16_t* parameters) override;
    uint32_t SetStateLevel(uint32_t level) override;
    int32_t GetDefinitionField18() override;
    int32_t GetDefinitionField45() override;
    void AddToWorldIndex() override;
    // The lead saves and loads every part's record, then its scene block.
    bool SaveWithScene(cXKOStream& stream, bool withScene) override;
    bool LoadWithScene(cXKIStream& stream, cQHIdMap* idMap, bool withScene, int32_t version) override;
    bool RemapIdsAfterLoad(cQHIdMap* idMap, int32_t idOffset, bool runChangeTree) override;
    int32_t GetGroupBoneFacing(const cIJBString& boneName) override;
    cJBVector3& GetGroupBonePosition(cJBVector3& out, const cIJBString& boneName, float distance) override;
    cIQHObjectInstance* GetPortalPartner() override;

    // ---- Own operations.
    // Links this part to lead's group (data word 19 takes the lead's id).
    virtual void SetLeadLink(cIQHMultiTilePartList* lead);
    virtual void SetNextLink(cIQHMultiTilePartList* next);
    // The mean of the parts' 16.16 locations, truncated.
    virtual void AveragePartLocation(int32_t* out);
    virtual void UpdateNeighbourMasks();

    cQHMultiTilePartList& Parts() { return mParts; }

protected:
    // Leaves the group first: the other parts hold plain pointers to this
    // part's member.
    ~cQHMultiTileObject() override;

private:
    // The part objects of the group from the lead.
    std::vector<cQHMultiTileObject*> Group();
    cQHMultiTileObject* Lead();

    cQHMultiTilePartList mParts{this};
    int32_t mSpare[3] = {};
};
