#include "simulator/behaviour/h/QHMultiTilePartList.h"

#include <algorithm>
#include <utility>

#include "framework/io/h/XKStream.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHAuxRecords.h"
#include "simulator/behaviour/h/QHLocationHelpers.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr int32_t kMaxSavedOffset = 32767;

// Data word 19 holds the id of the group's lead part.
constexpr int32_t kDataLeadId = 19;
constexpr int32_t kEntryNeighbourMask = 8;

QHTileObjectsQuery gTileObjects = nullptr;

cIQHObjectManager* ManagerOf(cIQHObjectInstance* part) {
    cIQHObjectManager* manager = part ? part->GetObjectModule() : nullptr;
    return manager ? manager : QHGetObjectManager();
}

void TileOf(cIQHObjectInstance* part, int32_t& x, int32_t& y, int32_t& level) {
    const int32_t* location = part->GetFixedLocation();
    x = location ? location[0] >> 16 : 0;
    y = location ? location[1] >> 16 : 0;
    level = part->GetLevel();
}

bool GroupNumber(cIQHObjectInstance* part, int32_t& out) {
    cIQHObjectDefinition* definition = part->GetDefinitionData();
    if (!definition)
        return false;
    // The field holds group number x 256 + part number: the parts of one
    // object differ in the low byte.
    int32_t number = 0;
    definition->GetGroupAndPart(out, number);
    return true;
}

}  // namespace

void QHSetTileObjectsQuery(QHTileObjectsQuery query) { gTileObjects = query; }

cQHMultiTilePartList* cQHMultiTilePartList::Of(cIQHObjectInstance* object) {
    cIQHMultiTilePartList* list = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHMultiTilePartList, reinterpret_cast<void**>(&list)) || !list)
        return nullptr;
    // The member lives as long as its part; the query's reference is not
    // kept.
    list->Release();
    return static_cast<cQHMultiTilePartList*>(list);
}

bool cQHMultiTilePartList::QueryInterface(uint32_t iid, void** out) { return mPart->QueryInterface(iid, out); }
uint32_t cQHMultiTilePartList::AddRef() { return mPart->AddRef(); }
uint32_t cQHMultiTilePartList::Release() { return mPart->Release(); }
bool cQHMultiTilePartList::Save(cXKOStream& stream) { return mPart->Save(stream); }
bool cQHMultiTilePartList::Load(cXKIStream& stream) { return mPart->Load(stream); }
cIJBUnknown* cQHMultiTilePartList::GetPartObject() { return mPart; }

void cQHMultiTilePartList::GetOffset(int32_t* first, int32_t* second, int32_t* level) {
    if (first)
        *first = mOffset.first;
    if (second)
        *second = mOffset.second;
    if (level)
        *level = mOffset.level;
}

void cQHMultiTilePartList::GetSecondOffset(int32_t* first, int32_t* second, int32_t* level) {
    if (first)
        *first = mSecondOffset.first;
    if (second)
        *second = mSecondOffset.second;
    if (level)
        *level = mSecondOffset.level;
}

std::vector<cQHMultiTilePartList*> cQHMultiTilePartList::Members() {
    std::vector<cQHMultiTilePartList*> members;
    for (auto* m = static_cast<cQHMultiTilePartList*>(GetLead());
         m && static_cast<int32_t>(members.size()) < kQHMaxGroupParts; m = m->mNext) {
        if (std::find(members.begin(), members.end(), m) != members.end())
            break;
        members.push_back(m);
    }
    return members;
}

void cQHMultiTilePartList::ForEachPartTick(void (*operation)(cQHComponentList*, JBWord, JBWord), JBWord a,
                                           JBWord b) {
    if (!operation)
        return;
    for (cQHMultiTilePartList* m : Members())
        operation(m->mPart->GetComponentList(), a, b);
}

void cQHMultiTilePartList::RecomputeOffsets() {
    const std::vector<cQHMultiTilePartList*> members = Members();
    const cQHMultiTilePartList* lead = members.front();
    const int32_t direction = lead->mPart->GetObjectData(kQHDataDirection) & 7;
    for (cQHMultiTilePartList* m : members) {
        int32_t x = m->mOffset.first - lead->mOffset.first;
        int32_t y = m->mOffset.second - lead->mOffset.second;
        RotateTileOffset(direction, x, y);
        m->mSecondOffset = {x, y, m->mOffset.level - lead->mOffset.level};
    }
}

bool cQHMultiTilePartList::HasEntryPoint8() { return mPart->GetFunctionTableValue8(kEntryNeighbourMask) != 0; }

void cQHMultiTilePartList::SetLeadLink(cQHMultiTilePartList* lead) {
    mLead = lead == this ? nullptr : lead;
    mPart->SetObjectData(kDataLeadId, (lead ? lead : this)->mPart->GetObjectId());
}

void cQHMultiTilePartList::Join(cQHMultiTilePartList* other) {
    if (!other || other->GetLead() == GetLead())
        return;
    std::vector<cQHMultiTilePartList*> ours = Members();
    std::vector<cQHMultiTilePartList*> theirs = other->Members();
    if (ours.size() + theirs.size() > static_cast<size_t>(kQHMaxGroupParts))
        return;
    // The larger group keeps its lead, so a part placed beside a placed
    // object joins it rather than taking it over.
    if (theirs.size() > ours.size())
        std::swap(ours, theirs);
    cQHMultiTilePartList* lead = ours.front();
    ours.back()->mNext = theirs.front();
    theirs.back()->mNext = nullptr;
    for (cQHMultiTilePartList* m : theirs)
        m->SetLeadLink(lead);
}

void cQHMultiTilePartList::Unlink() { Leave(true); }

void cQHMultiTilePartList::Leave(bool updateOwnMasks) {
    std::vector<cQHMultiTilePartList*> members = Members();
    auto self = std::find(members.begin(), members.end(), this);
    std::vector<cQHMultiTilePartList*> rest;
    if (self == members.begin()) {
        rest.assign(members.begin() + 1, members.end());
        if (!rest.empty()) {
            for (cQHMultiTilePartList* m : rest)
                m->SetLeadLink(rest.front());
        }
    } else if (self != members.end()) {
        (*(self - 1))->mNext = mNext;
        members.erase(self);
        rest = members;
    }
    mNext = nullptr;
    SetLeadLink(this);
    if (!rest.empty())
        rest.front()->UpdateNeighbourMasks();
    if (updateOwnMasks && mPart->IsInWorld())
        UpdateNeighbourMasks();
}

void cQHMultiTilePartList::SetLead(cIQHMultiTilePartList* lead, bool append) {
    auto* target = static_cast<cQHMultiTilePartList*>(lead);
    if (target && target->GetLead() == GetLead() && target != this)
        return;
    if (mLead || mNext)
        Unlink();
    if (!target || target == this)
        return;
    if (append)
        target->Join(this);
    else
        SetLeadLink(static_cast<cQHMultiTilePartList*>(target->GetLead()));
}

bool cQHMultiTilePartList::SameGroup(cIQHObjectInstance* other) {
    if (!other || !other->IsDefinitionFlag10())
        return false;
    cIJBUnknown* part = nullptr;
    if (!other->QueryInterface(kJBIID_cQHMultiTileObject, reinterpret_cast<void**>(&part)) || !part)
        return false;
    part->Release();
    cQHMultiTilePartList* theirs = Of(other);
    return theirs && theirs->GetLead() == GetLead();
}

void cQHMultiTilePartList::LinkNeighbours() {
    cIQHObjectManager* manager = ManagerOf(mPart);
    if (gTileObjects && manager) {
        int32_t x = 0;
        int32_t y = 0;
        int32_t level = 0;
        TileOf(mPart, x, y, level);
        static constexpr int32_t kSteps[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
        std::vector<int16_t> ids;
        for (const auto& step : kSteps) {
            ids.clear();
            gTileObjects(x + step[0], y + step[1], level, ids);
            for (int16_t id : ids) {
                cIQHObjectInstance* other = manager->GetObjectById(id);
                if (!other || other == mPart || other->GetObjectDefinition() != mPart->GetObjectDefinition())
                    continue;
                if (cQHMultiTilePartList* theirs = Of(other))
                    static_cast<cQHMultiTilePartList*>(GetLead())->Join(theirs);
            }
        }
    }
    UpdateNeighbourMasks();
}

void cQHMultiTilePartList::UpdateNeighbourMasks() {
    cIQHObjectManager* manager = ManagerOf(mPart);
    std::vector<int16_t> ids;
    for (cQHMultiTilePartList* m : Members()) {
        cIQHObjectInstance* part = m->mPart;
        if (!part->IsInWorld())
            continue;
        int32_t x = 0;
        int32_t y = 0;
        int32_t level = 0;
        TileOf(part, x, y, level);
        const int32_t facing = part->GetObjectData(kQHDataDirection);
        int16_t mask = 0;
        for (int32_t i = 0; i < 8 && gTileObjects && manager; ++i) {
            int32_t nx = x;
            int32_t ny = y;
            StepByDirection((i + facing) & 7, ny, nx);
            ids.clear();
            gTileObjects(nx, ny, level, ids);
            for (int16_t id : ids) {
                if (m->SameGroup(manager->GetObjectById(id))) {
                    mask = static_cast<int16_t>(mask | (1 << i));
                    break;
                }
            }
        }
        const int16_t parameters[8] = {mask};
        part->RunEntryPoint(kEntryNeighbourMask, 0, parameters, 0, false);
    }
}

bool cQHMultiTilePartList::SaveTail(cXKOStream& stream) {
    bool ok = stream.WriteInt32(mSecondOffset.first);
    ok = stream.WriteInt32(mSecondOffset.second) && ok;
    ok = stream.WriteInt32(mSecondOffset.level) && ok;
    ok = stream.WriteInt32(mOffset.first) && ok;
    ok = stream.WriteInt32(mOffset.second) && ok;
    ok = stream.WriteInt32(mOffset.level) && ok;
    return stream.WriteInt16(mLead ? mLead->mPart->GetObjectId() : 0) && ok;
}

bool cQHMultiTilePartList::LoadTail(cXKIStream& stream, int32_t version) {
    sQHTileOffset second;
    sQHTileOffset offset;
    bool ok = stream.ReadInt32(&second.first) && stream.ReadInt32(&second.second);
    if (ok && version >= 58)
        ok = stream.ReadInt32(&second.level);
    if (ok && version >= 40)
        ok = stream.ReadInt32(&offset.first) && stream.ReadInt32(&offset.second) && stream.ReadInt32(&offset.level);
    int16_t leadId = 0;
    ok = ok && stream.ReadInt16(&leadId);
    if (!ok)
        return false;
    // Offsets are tile counts inside one object's grid; a saved value far
    // outside any lot is damage, held where the group arithmetic on it
    // cannot overflow.
    for (int32_t* value : {&offset.first, &offset.second, &offset.level, &second.first, &second.second, &second.level})
        *value = std::clamp(*value, -kMaxSavedOffset, kMaxSavedOffset);
    mOffset = offset;
    mSecondOffset = second;
    if (leadId == 0)
        return true;
    // The saved id is only trusted when it names another multi-tile part of
    // the same group.
    cIQHObjectManager* manager = ManagerOf(mPart);
    cIQHObjectInstance* lead = manager ? manager->GetObjectById(leadId) : nullptr;
    if (!lead || lead == mPart)
        return true;
    cIJBUnknown* tile = nullptr;
    if (!lead->QueryInterface(kJBIID_cQHMultiTileObject, reinterpret_cast<void**>(&tile)) || !tile)
        return true;
    tile->Release();
    int32_t ourGroup = 0;
    int32_t theirGroup = 0;
    if (!GroupNumber(mPart, ourGroup) || !GroupNumber(lead, theirGroup) || ourGroup != theirGroup)
        return true;
    if (cQHMultiTilePartList* theirs = Of(lead))
        SetLead(theirs, true);
    return true;
}
