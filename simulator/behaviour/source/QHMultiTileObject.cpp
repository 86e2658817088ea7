#include "simulator/behaviour/h/QHMultiTileObject.h"

#include <cmath>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHSceneObject.h"

namespace {

constexpr int32_t kFieldLeadLink = 8;
constexpr int32_t kFieldPartner = 31;
constexpr int32_t kFieldTileLevel = 56;
constexpr int32_t kDataLeadId = 19;
// On the lead: the parts of kinds 13 and 18 stay out of the world index.
constexpr int32_t kDataIndexSkip = 70;
constexpr int32_t kEntryRemoved = 10;
constexpr int32_t kEntryNeighbourMask = 8;
constexpr int32_t kEntryReset = 12;
constexpr int32_t kEntryInitial = 0;
// The layout of the newest object record; a stream without a version reads
// this one.
constexpr int32_t kCurrentVersion = 197;
constexpr int32_t kOffsetsTurnedVersion = 58;

// The part whose definition field equals -own (own > 0); else self.
cQHMultiTileObject* PartByField(cQHMultiTileObject* self, const std::vector<cQHMultiTileObject*>& group,
                                int32_t field) {
    cIQHObjectDefinition* own = self->GetDefinitionData();
    const int32_t value = own ? own->GetFieldValue(field) : 0;
    if (value <= 0)
        return self;
    for (cQHMultiTileObject* part : group) {
        cIQHObjectDefinition* definition = part->GetDefinitionData();
        if (definition && definition->GetFieldValue(field) == -value)
            return part;
    }
    return self;
}

bool TileValid(const cJBVector3& at) {
    cIQHLocationSearchWorld* world = QHGetLocationSearchWorld();
    return !world || world->IsTileValid(static_cast<int32_t>(std::floor(at.x)), static_cast<int32_t>(std::floor(at.y)),
                                        static_cast<int32_t>(at.z) + 1);
}

}  // namespace

void QHGetDefinitionTileOffset(cIQHObjectDefinition*, int32_t& first, int32_t& second) {
    first = 0;
    second = 0;
}

cQHMultiTileObject::cQHMultiTileObject(cIQHObjectType* record, cIQHObjectManager* owner)
    : cQHObjectInstance(record, owner) {}

cQHMultiTileObject::~cQHMultiTileObject() {
    // The count is held above zero while the group lets go: the other parts
    // may query this part on the way.
    mRefCount = 1;
    mParts.Leave(false);
}

bool cQHMultiTileObject::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIQHMultiTilePartList) {
        *out = static_cast<cIQHMultiTilePartList*>(&mParts);
    } else if (iid == kJBIID_cQHMultiTileObject) {
        *out = static_cast<cIQHObjectInstance*>(this);
    } else {
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

std::vector<cQHMultiTileObject*> cQHMultiTileObject::Group() {
    std::vector<cQHMultiTileObject*> parts;
    for (cQHMultiTilePartList* member : mParts.Members())
        if (auto* part = dynamic_cast<cQHMultiTileObject*>(member->GetPart()))
            parts.push_back(part);
    return parts;
}

cQHMultiTileObject* cQHMultiTileObject::Lead() {
    auto* lead = dynamic_cast<cQHMultiTileObject*>(static_cast<cQHMultiTilePartList*>(mParts.GetLead())->GetPart());
    return lead ? lead : this;
}

bool cQHMultiTileObject::Save(cXKOStream& stream) {
    return cQHObjectInstance::Save(stream) && mParts.SaveTail(stream);
}

bool cQHMultiTileObject::Load(cXKIStream& stream) {
    if (!cQHObjectInstance::Load(stream) || !mParts.LoadTail(stream, QHGetStreamVersion(stream, kCurrentVersion)))
        return false;
    NotifyComponentsReady();
    return true;
}

bool cQHMultiTileObject::QueryGroupComponent(uint32_t id, uint32_t iid, void** out) {
    for (cQHMultiTileObject* part : Group())
        if (part->QueryComponent(id, iid, out))
            return true;
    return false;
}

bool cQHMultiTileObject::QueryAnyComponent(uint32_t iid, void** out) {
    for (cQHMultiTileObject* part : Group())
        if (part->GetComponentList()->QueryAggregates(iid, out))
            return true;
    return false;
}

cJBVector3& cQHMultiTileObject::GetPartOffset(cJBVector3& out) {
    out = {0.0f, 0.0f, 0.0f};
    if (mParts.IsLead())
        return out;
    int32_t first = 0;
    int32_t second = 0;
    int32_t leadFirst = 0;
    int32_t leadSecond = 0;
    mParts.GetOffset(&first, &second, nullptr);
    mParts.GetLead()->GetOffset(&leadFirst, &leadSecond, nullptr);
    out = {static_cast<float>(first - leadFirst), static_cast<float>(leadSecond - second), 0.0f};
    return out;
}

cIQHObjectInstance* cQHMultiTileObject::GetLeadObject() {
    return PartByField(this, Group(), kFieldLeadLink);
}

cIQHObjectInstance* cQHMultiTileObject::GetGroupPartner() {
    return PartByField(this, Group(), kFieldPartner);
}

int32_t cQHMultiTileObject::GetPartCount() {
    return static_cast<int32_t>(mParts.Members().size());
}

int32_t cQHMultiTileObject::GetEffectiveValue109() {
    const int32_t value = Lead()->GetValueByFlags();
    for (cQHMultiTileObject* part : Group())
        if (part->IsData15Set())
            return value / 2;
    return value;
}

bool cQHMultiTileObject::IsData62Positive() {
    for (cQHMultiTileObject* part : Group())
        if (part->cQHObjectInstance::IsData62Positive())
            return true;
    return false;
}

bool cQHMultiTileObject::IsData106Set() {
    for (cQHMultiTileObject* part : Group())
        if (part->cQHObjectInstance::IsData106Set())
            return true;
    return false;
}

bool cQHMultiTileObject::HasEntryPoint27() {
    for (cQHMultiTileObject* part : Group())
        if (part->cQHObjectInstance::HasEntryPoint27())
            return true;
    return false;
}

bool cQHMultiTileObject::HasEntryPoint15() {
    for (cQHMultiTileObject* part : Group())
        if (part->cQHObjectInstance::HasEntryPoint15())
            return true;
    return false;
}

bool cQHMultiTileObject::IsData13Mask5F() {
    if (cQHObjectInstance::IsData13Mask5F())
        return true;
    for (cQHMultiTileObject* part : Group())
        if (part->cQHObjectInstance::IsData13Mask5F())
            return true;
    return false;
}

bool cQHMultiTileObject::IsData13Mask50() {
    return Lead()->cQHObjectInstance::IsData13Mask50();
}

bool cQHMultiTileObject::MoveToDirection(int32_t& rotationIndex, int32_t sceneArgument) {
    BeginUpdate();
    bool turned = true;
    for (cQHMultiTileObject* part : Group()) {
        int32_t index = rotationIndex;
        turned = part->cQHObjectInstance::MoveToDirection(index, sceneArgument) && turned;
    }
    mParts.RecomputeOffsets();
    // The lead moves to where it stands so that the others follow it.
    cQHMultiTileObject* lead = Lead();
    cJBVector3 at;
    int32_t level = 0;
    lead->GetLocationVector(&at.x, &at.y, &level);
    at.z = static_cast<float>(level);
    lead->MoveToPosition(at, lead->GetPositionValue(), false);
    EndUpdate();
    return turned;
}

bool cQHMultiTileObject::MoveToPosition(const cJBVector3& position, float positionValue, bool sceneFlag) {
    BeginUpdate();
    int32_t first = 0;
    int32_t second = 0;
    int32_t level = 0;
    mParts.GetSecondOffset(&first, &second, &level);
    const cJBVector3 base{position.x - static_cast<float>(second), position.y - static_cast<float>(first),
                          position.z - static_cast<float>(level)};
    bool placed = false;
    const std::vector<cQHMultiTileObject*> group = Group();
    for (cQHMultiTileObject* part : group) {
        part->mParts.GetSecondOffset(&first, &second, &level);
        const cJBVector3 target{base.x + static_cast<float>(second), base.y + static_cast<float>(first),
                                base.z + static_cast<float>(level)};
        if (TileValid(target)) {
            const bool moved = part->cQHObjectInstance::MoveToPosition(target, positionValue, sceneFlag);
            if (part == this)
                placed = moved;
        } else {
            part->cQHObjectInstance::RemoveFromWorld(0, 0);
        }
    }
    for (cQHMultiTileObject* part : group)
        part->RunEntryPoint9();
    EndUpdate();
    return placed;
}

bool cQHMultiTileObject::PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t sceneFlags) {
    bool put = true;
    for (cQHMultiTileObject* part : Group())
        put = part->cQHObjectInstance::PutInSlot(container, slot, sceneFlags) && put;
    return put;
}

void cQHMultiTileObject::RemoveFromWorld(uint8_t detach, uint8_t keep) {
    if (keep) {
        cQHObjectInstance::RemoveFromWorld(detach, keep);
        return;
    }
    BeginUpdate();
    const std::vector<cQHMultiTileObject*> group = Group();
    for (cQHMultiTileObject* part : group)
        part->RunEntryPoint(kEntryRemoved, 0, nullptr, 0, false);
    for (cQHMultiTileObject* part : group)
        part->cQHObjectInstance::RemoveFromWorld(detach, 0);
    EndUpdate();
}

bool cQHMultiTileObject::SameGroup(cIQHObjectInstance* other) {
    return mParts.SameGroup(other);
}

bool cQHMultiTileObject::MoveToDirectionAndCheck(int32_t& rotationIndex, int32_t sceneArgument) {
    const bool moved = cQHObjectInstance::MoveToDirectionAndCheck(rotationIndex, sceneArgument);
    for (cQHMultiTileObject* part : Group())
        part->RunEntryPoint11();
    return moved;
}

bool cQHMultiTileObject::MoveToPositionAndCheck(const cJBVector3& position, float positionValue, bool sceneFlag) {
    const bool moved = cQHObjectInstance::MoveToPositionAndCheck(position, positionValue, sceneFlag);
    for (cQHMultiTileObject* part : Group())
        part->RunEntryPoint11();
    if (mParts.HasEntryPoint8())
        mParts.LinkNeighbours();
    return moved;
}

bool cQHMultiTileObject::PutInSlotAndCheck(cIQHObjectInstance*, int32_t) {
    return false;
}

uint8_t cQHMultiTileObject::RunEntryPoint12() {
    if (mParts.HasEntryPoint8())
        mParts.Unlink();
    for (cQHMultiTileObject* part : Group())
        part->RunEntryPoint(kEntryReset, 0, nullptr, 0, false);
    return 1;
}

uint8_t cQHMultiTileObject::RunEntryPoint50() {
    for (cQHMultiTileObject* part : Group())
        part->RunEntryPoint(50, 0, nullptr, 0, false);
    return 1;
}

void cQHMultiTileObject::RunEntryPoint49() {
    for (cQHMultiTileObject* part : Group())
        part->RunEntryPoint(49, 0, nullptr, 0, false);
}

bool cQHMultiTileObject::GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::GetSceneFootprint(selector, a, b, c, d, e)
                        : lead->GetSceneFootprint(selector, a, b, c, d, e);
}

bool cQHMultiTileObject::GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::GetOwnSceneFootprint(a, b, c, d, e)
                        : lead->GetOwnSceneFootprint(a, b, c, d, e);
}

void cQHMultiTileObject::Initialize(uint32_t initFlags) {
    BeginUpdate();
    cQHObjectInstance::Initialize(initFlags);
    int32_t first = 0;
    int32_t second = 0;
    QHGetDefinitionTileOffset(GetDefinitionData(), first, second);
    mParts.SetOffset(first, second, DefinitionField(kFieldTileLevel));
    mData[19] = Lead()->GetObjectId();
    EndUpdate();
}

void cQHMultiTileObject::ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) {
    if (offer && (GetComponentList()->OfferReset(stepNow != 0 ? 1 : 0) || ResetOverride()))
        return;
    cQHMultiTileObject* lead = Lead();
    if (lead != this) {
        lead->ResetState(stepNow, false, clearAttributes, entryFlag);
        return;
    }
    const std::vector<cQHMultiTileObject*> group = Group();
    for (cQHMultiTileObject* part : group)
        part->cQHObjectInstance::ResetState(stepNow, false, clearAttributes, entryFlag);
    const int16_t parameters[8] = {static_cast<int16_t>(entryFlag != 0 ? 1 : 0)};
    for (cQHMultiTileObject* part : group) {
        part->RunEntryPoint(kEntryInitial, 0, parameters, 0, false);
        part->GetComponentList()->NotifyReset();
        // A part without a main tree leaves nothing to step.
        if (stepNow != 0 && part->GetTopFrame())
            part->RunBehaviourStep(0, true, 1);
        part->PublishObjectMarks();
        part->GetComponentList()->NotifyResetDone();
    }
}

int32_t cQHMultiTileObject::FinishLoad(int32_t version, const int16_t* parameters) {
    if (!mParts.IsLead())
        return 0;
    BeginUpdate();
    int32_t result = 0;
    for (cQHMultiTileObject* part : Group()) {
        const int32_t finished = part->cQHObjectInstance::FinishLoad(version, parameters);
        if (part == this)
            result = finished;
    }
    if (version < kOffsetsTurnedVersion)
        mParts.RecomputeOffsets();
    EndUpdate();
    return result;
}

void cQHMultiTileObject::EndUpdate() {
    cQHMultiTileObject* lead = Lead();
    if (lead == this) {
        if (mUpdateNesting > 0)
            --mUpdateNesting;
        if (!IsInUpdate()) {
            // A part's end of update may delete another part (a companion
            // link that names it): every part is held until all are done.
            const std::vector<cQHMultiTileObject*> parts = Group();
            std::vector<cJBRefPtr<cIQHObjectInstance>> held(parts.begin(), parts.end());
            for (cQHMultiTileObject* part : parts)
                part->OnEndUpdate();
        }
        return;
    }
    if (mUpdateNesting == 0)
        lead->EndUpdate();
    else
        --mUpdateNesting;
}

bool cQHMultiTileObject::IsInUpdate() {
    return mUpdateNesting > 0 || Lead()->mUpdateNesting > 0;
}

void cQHMultiTileObject::BeginWorldIndexChange() {
    for (cQHMultiTileObject* part : Group())
        part->cQHObjectInstance::BeginWorldIndexChange();
}

void cQHMultiTileObject::SetFootprintCached(uint8_t cached) {
    for (cQHMultiTileObject* part : Group())
        part->cQHObjectInstance::SetFootprintCached(cached);
}

void cQHMultiTileObject::EndWorldIndexChange() {
    for (cQHMultiTileObject* part : Group())
        if (!part->IsInUpdate())
            part->cQHObjectInstance::EndWorldIndexChange();
}

void cQHMultiTileObject::SetData9(int16_t value) {
    cQHMultiTileObject* lead = Lead();
    if (lead == this)
        cQHObjectInstance::SetData9(value);
    else
        lead->SetData9(value);
}

bool cQHMultiTileObject::AcceptsDrop(int32_t n) {
    cQHMultiTileObject* pick = nullptr;
    float best = 1.0e33f;
    for (cQHMultiTileObject* part : Group()) {
        if (!part->cQHObjectInstance::HasEntryPoint15() || part->GetRoutingSlotCount() <= n)
            continue;
        cJBVector3 at{0.0f, 0.0f, 0.0f};
        part->GetRoutingSlotLocation(at, n, 0.0f);
        const float length = std::sqrt(at.x * at.x + at.y * at.y);
        if (length < best) {
            best = length;
            pick = part;
        }
    }
    return pick == this;
}

int16_t cQHMultiTileObject::FindLinkRoom(JBWord argument) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::FindLinkRoom(argument) : lead->FindLinkRoom(argument);
}

bool cQHMultiTileObject::UpdateLinkEnds(int16_t* first, int16_t* second) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::UpdateLinkEnds(first, second) : lead->UpdateLinkEnds(first, second);
}

bool cQHMultiTileObject::HasLinkRecords() {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::HasLinkRecords() : lead->HasLinkRecords();
}

void cQHMultiTileObject::ConnectOwnLinkedRooms(JBWord argument) {
    Lead()->AddRoomConnections(reinterpret_cast<cIQHRoomGraph*>(argument), mObjectId);
}

void cQHMultiTileObject::CollectPortalPoints(cQHObjectInstance* target) {
    if (Lead() != this || target != this) {
        cQHObjectInstance::CollectPortalPoints(target);
        return;
    }
    for (cQHMultiTileObject* part : Group())
        part->cQHObjectInstance::CollectPortalPoints(target);
}

void cQHMultiTileObject::RebuildLinkRoutes() {
    if (Lead() == this)
        cQHObjectInstance::RebuildLinkRoutes();
}

JBWord cQHMultiTileObject::ForwardToSceneObject(JBWord argument) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? cQHObjectInstance::ForwardToSceneObject(argument) : lead->ForwardToSceneObject(argument);
}

void cQHMultiTileObject::RunTreeOnSelfAndHeld(const cIJBString& name, bool onSelf, bool onHeld,
                                              const int16_t* parameters) {
    for (cQHMultiTileObject* part : Group())
        part->cQHObjectInstance::RunTreeOnSelfAndHeld(name, onSelf, onHeld, parameters);
}

uint32_t cQHMultiTileObject::SetStateLevel(uint32_t level) {
    if (mParts.HasEntryPoint8())
        return cQHObjectInstance::SetStateLevel(level);
    uint32_t result = 0;
    for (cQHMultiTileObject* part : Group()) {
        const uint32_t flags = part->cQHObjectInstance::SetStateLevel(level);
        if (part == this)
            result = flags;
    }
    return result;
}

int32_t cQHMultiTileObject::GetDefinitionField18() {
    cIQHObjectDefinition* group = QHGroupDefinitionOf(GetObjectDefinition());
    return group ? group->GetFieldValue(18) : cQHObjectInstance::GetDefinitionField18();
}

int32_t cQHMultiTileObject::GetDefinitionField45() {
    cIQHObjectDefinition* group = QHGroupDefinitionOf(GetObjectDefinition());
    return group ? group->GetFieldValue(45) : cQHObjectInstance::GetDefinitionField45();
}

void cQHMultiTileObject::AddToWorldIndex() {
    const int32_t kind = GetObjectKind();
    if ((kind == 18 || kind == 13) && Lead()->GetObjectData(kDataIndexSkip) != 0)
        return;
    cQHObjectInstance::AddToWorldIndex();
}

bool cQHMultiTileObject::SaveWithScene(cXKOStream& stream, bool withScene) {
    cQHMultiTileObject* lead = Lead();
    if (lead != this)
        return lead->SaveWithScene(stream, withScene);
    for (cQHMultiTileObject* part : Group())
        if (!part->cQHObjectInstance::SaveWithScene(stream, false))
            return false;
    if (withScene)
        if (cIQHSceneObject* scene = SceneObject())
            return scene->SaveBlock(stream);
    return true;
}

bool cQHMultiTileObject::LoadWithScene(cXKIStream& stream, cQHIdMap* idMap, bool withScene, int32_t version) {
    cQHMultiTileObject* lead = Lead();
    if (lead != this)
        return lead->LoadWithScene(stream, idMap, withScene, version);
    // The group was made by the module before the records are read; a
    // part's saved lead id names the group it had where it was saved, so
    // every part is held to this group again afterwards.
    const std::vector<cQHMultiTileObject*> group = Group();
    std::vector<cJBRefPtr<cIQHObjectInstance>> hold(group.begin(), group.end());
    bool ok = true;
    for (cQHMultiTileObject* part : group)
        if (!part->cQHObjectInstance::LoadWithScene(stream, idMap, false, version)) {
            ok = false;
            break;
        }
    for (cQHMultiTileObject* part : group) {
        if (part == this) {
            if (!mParts.IsLead())
                mParts.Unlink();
        } else
            part->mParts.SetLead(&mParts, true);
    }
    if (!ok)
        return false;
    if (withScene)
        if (cIQHSceneObject* scene = SceneObject())
            return scene->LoadBlock(stream, version);
    return true;
}

bool cQHMultiTileObject::RemapIdsAfterLoad(cQHIdMap* idMap, int32_t idOffset, bool runChangeTree) {
    cQHMultiTileObject* lead = Lead();
    if (lead != this)
        return lead->RemapIdsAfterLoad(idMap, idOffset, runChangeTree);
    bool first = true;
    bool ok = true;
    for (cQHMultiTileObject* part : Group()) {
        ok = part->cQHObjectInstance::RemapIdsAfterLoad(idMap, idOffset, runChangeTree && first) && ok;
        first = false;
        part->SetObjectData(kDataLeadId, part->GetObjectId());
    }
    mParts.RecomputeOffsets();
    return ok;
}

int32_t cQHMultiTileObject::GetGroupBoneFacing(const cIJBString& boneName) {
    cQHMultiTileObject* lead = Lead();
    return lead == this ? GetBoneFacing(boneName) : lead->GetGroupBoneFacing(boneName);
}

cJBVector3& cQHMultiTileObject::GetGroupBonePosition(cJBVector3& out, const cIJBString& boneName, float distance) {
    cQHMultiTileObject* lead = Lead();
    if (lead == this)
        return GetBonePosition(out, boneName, distance);
    lead->GetBonePosition(out, boneName, distance);
    cJBVector3 offset;
    GetPartOffset(offset);
    out = {out.x - offset.x, out.y - offset.y, out.z - offset.z};
    return out;
}

cIQHObjectInstance* cQHMultiTileObject::GetPortalPartner() {
    switch (GetObjectKind()) {
    case 10: {
        cIQHObjectInstance* partner = nullptr;
        for (cQHMultiTilePartList* member : mParts.Members())
            if (member != &mParts && member->GetNext())
                partner = member->GetPart();
        return partner;
    }
    case 12:
        return cQHObjectInstance::GetPortalPartner();
    default:
        return nullptr;
    }
}

void cQHMultiTileObject::SetLeadLink(cIQHMultiTilePartList* lead) {
    mParts.SetLeadLink(static_cast<cQHMultiTilePartList*>(lead));
}

void cQHMultiTileObject::SetNextLink(cIQHMultiTilePartList* next) {
    mParts.SetNextLink(static_cast<cQHMultiTilePartList*>(next));
}

void cQHMultiTileObject::AveragePartLocation(int32_t* out) {
    int64_t x = 0;
    int64_t y = 0;
    const std::vector<cQHMultiTileObject*> group = Group();
    for (cQHMultiTileObject* part : group) {
        const int32_t* location = part->GetFixedLocation();
        x += location[0];
        y += location[1];
    }
    const auto n = static_cast<int64_t>(group.empty() ? 1 : group.size());
    out[0] = static_cast<int32_t>(x / n);
    out[1] = static_cast<int32_t>(y / n);
}

void cQHMultiTileObject::UpdateNeighbourMasks() {
    mParts.UpdateNeighbourMasks();
}
