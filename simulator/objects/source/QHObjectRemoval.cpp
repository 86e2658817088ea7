// Objects leave a lot in two stages: a removal marks the object and its
// contents (0x10000) and queues its id; draining the queue deletes each
// one, bracketed by messages 130 and 131, and takes it out of every table.
#include <algorithm>
#include <set>

#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/source/QHObjectModuleClass.h"
#include "simulator/people/h/QHPersonData.h"

namespace {

constexpr uint32_t kGone = kQHStateRemoved | kQHStateBeingDeleted;

bool IsPerson(cIQHObjectInstance* object) {
    cIQHPersonData* person = nullptr;
    if (!object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) || !person)
        return false;
    person->Release();
    return true;
}

}  // namespace

void cQHObjectModule::RequestObjectRemoval(int16_t id) {
    cIQHObjectInstance* object = GetObjectById(id);
    if (!object || object->TestStateFlags(kQHStateRemoved) || mWaiting.count(id))
        return;
    // The object interface has no in-use query yet: nothing waits.
    RemoveObject(id, true);
}

void cQHObjectModule::RemoveObject(int16_t id, bool keepData) {
    cIQHObjectInstance* object = GetObjectById(id);
    if (!object || object->TestStateFlags(kGone))
        return;
    // A multi-tile part stands for its whole object: the lead is removed.
    if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(object)) {
        object = member->GetLead()->GetPart();
        id = object->GetObjectId();
        if (GetObjectById(id) != object || object->TestStateFlags(kGone))
            return;
    }
    // A held object goes with its container when that is already leaving.
    {
        std::set<int16_t> seen{id};
        for (cIQHObjectInstance* container = object->GetContainer(); container;
             container = container->GetContainer()) {
            if (!seen.insert(container->GetObjectId()).second)
                break;
            if (container->TestStateFlags(kGone))
                return;
        }
    }
    if (mWaiting.erase(id))
        mDeferredRemovals.erase(std::remove(mDeferredRemovals.begin(), mDeferredRemovals.end(), id),
                                mDeferredRemovals.end());
    object->ChangeStateFlags(kQHStateRemoved, true);
    if (IsPerson(object)) {
        OnPersonRemoved(object);
        cIQHObjectInstance* container = object->GetContainer();
        if (container && !container->TestStateFlags(kGone)) {
            const int32_t kind = container->GetObjectKind();
            if (kind != 13 && kind != 18 && container->GetFunctionTableValue8(3) != 0) {
                const int16_t parameters[4] = {container->GetObjectId(), 0, 0, 0};
                container->RunEntryPoint(3, 0, parameters, 0, false);
            }
        }
    }
    MarkContentsRemoved(object);
    object->RemoveFromWorld(1, 0);
    object->ChangeStateFlags(kQHStateDropData, !keepData);
    mRemovedQueue.push_back(id);
}

void cQHObjectModule::MarkContentsRemoved(cIQHObjectInstance* object) {
    std::vector<int16_t> contents;
    if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(object))
        for (cQHMultiTilePartList* each : member->Members())
            if (each->GetPart() != object)
                contents.push_back(each->GetPart()->GetObjectId());
    const std::vector<int16_t> parts = contents;
    CollectContents(object, contents, false);
    for (int16_t part : parts)
        if (cIQHObjectInstance* other = GetObjectById(part))
            CollectContents(other, contents, false);
    for (int16_t id : contents)
        if (cIQHObjectInstance* held = GetObjectById(id))
            held->ChangeStateFlags(kQHStateRemoved, true);
}

void cQHObjectModule::ProcessDeferredRemovals() {
    std::vector<int16_t> collected;
    std::vector<int16_t> kept;
    for (int16_t id : mDeferredRemovals) {
        if (!GetObjectById(id)) {
            mWaiting.erase(id);
            continue;
        }
        if (mWaiting.erase(id))
            collected.push_back(id);
    }
    mDeferredRemovals = kept;
    for (int16_t id : collected)
        RemoveObject(id, true);
}

void cQHObjectModule::ProcessRemovedObjects() {
    while (!mRemovedQueue.empty()) {
        const int16_t id = mRemovedQueue.front();
        mRemovedQueue.pop_front();
        cIQHObjectInstance* object = GetObjectById(id);
        if (object && object->TestStateFlags(kQHStateRemoved))
            DeleteObject(id);
    }
}

void cQHObjectModule::DeleteObject(int16_t id) {
    cIQHObjectInstance* object = GetObjectById(id);
    if (!object || object->TestStateFlags(kQHStateBeingDeleted))
        return;
    cJBRefPtr<cIQHObjectInstance> hold(object);
    if (object->GetObjectKind() == 19) {
        cQHMultiTilePartList* member = cQHMultiTilePartList::Of(object);
        SendWithInterface(kQHMsgObjectMoved, member ? member->GetLead()->GetPart() : object);
    }
    object->ChangeStateFlags(kQHStateBeingDeleted, true);
    const bool person = IsPerson(object);
    if (person && !object->TestStateFlags(kQHStateRemoved))
        OnPersonRemoved(object);
    const bool placed = object->IsInWorld();
    object->RemoveFromWorld(1, 0);
    if (person && placed)
        RaiseNoSelectablePersons(true);
    DestroyObject(id, false, true);
}

// The descent into contents keeps its own stack, so that a long chain of
// nested objects cannot exhaust the call stack; the messages come in the
// order of a depth-first recursion: 130 of a container, then its contents'
// 130 and 131 pairs, then its own 131.
void cQHObjectModule::DestroyObject(int16_t id, bool partOfGroup, bool resetPersons) {
    struct sFrame {
        int16_t id;
        bool partOfGroup;
        bool resetPersons;
        int32_t nextSlot;  // -1: not started yet
        cJBRefPtr<cIQHObjectInstance> object;
    };
    std::vector<sFrame> work;
    work.push_back({id, partOfGroup, resetPersons, -1, nullptr});
    while (!work.empty()) {
        sFrame& frame = work.back();
        if (frame.nextSlot < 0) {
            cIQHObjectInstance* object = GetObjectById(frame.id);
            if (!object) {
                work.pop_back();
                continue;
            }
            frame.object = cJBRefPtr<cIQHObjectInstance>(object);
            object->ChangeStateFlags(kQHStateBeingDeleted, true);
            cQHMultiTilePartList* member = frame.partOfGroup ? nullptr : cQHMultiTilePartList::Of(object);
            if (member && !member->IsLead()) {
                // A part deleted from outside stands for its group: the lead
                // deletes every part, and its delete entry covers them all.
                const int16_t leadId = member->GetLead()->GetPart()->GetObjectId();
                const bool resetAll = frame.resetPersons;
                work.pop_back();
                work.push_back({leadId, false, resetAll, -1, nullptr});
                continue;
            }
            if (!frame.partOfGroup)
                object->RunEntryPoint49();
            if (member) {
                std::vector<int16_t> partIds;
                for (cQHMultiTilePartList* each : member->Members()) {
                    cIQHObjectInstance* part = each->GetPart();
                    part->ChangeStateFlags(kQHStateDeleting, true);
                    if (frame.resetPersons)
                        ForgetObjectInPersons(part);
                    partIds.push_back(part->GetObjectId());
                }
                work.pop_back();
                // Reversed, so that the parts go in group order.
                for (auto it = partIds.rbegin(); it != partIds.rend(); ++it)
                    work.push_back({*it, true, false, -1, nullptr});
                continue;
            }
            Send(kQHMsgObjectDestroying, static_cast<JBWord>(frame.id));
            object->ChangeStateFlags(kQHStateDeleting, true);
            if (cIJBUnknown* selected = GetSelectedPerson())
                if (static_cast<cIQHPersonData*>(selected)->GetPerson() == object)
                    SetSelectedPerson(nullptr);
            if (frame.resetPersons)
                ForgetObjectInPersons(object);
            // Asked only when placed: a part's removal takes its whole group
            // out at once.
            if (object->IsInWorld())
                object->RemoveFromWorld(1, 0);
            frame.nextSlot = 0;
        }
        cIQHObjectInstance* object = frame.object.Get();
        const int32_t slots = object->GetSlotCount();
        bool descended = false;
        while (frame.nextSlot < slots) {
            cIQHObjectInstance* held = object->GetObjectInSlot(frame.nextSlot++);
            if (!held || held->TestStateFlags(kQHStateBeingDeleted))
                continue;
            if (held->GetObjectKind() == 2) {
                const int32_t kind = object->GetObjectKind();
                if (IsPlaceholderDefinition(object->GetObjectDefinition()) || kind == 16 || kind == 17) {
                    held->RemoveFromWorld(1, 0);
                    continue;
                }
            }
            // DeleteObject's own steps, then the destruction as a new frame.
            const int16_t heldId = held->GetObjectId();
            held->ChangeStateFlags(kQHStateBeingDeleted, true);
            held->RemoveFromWorld(1, 0);
            work.push_back({heldId, false, true, -1, nullptr});
            descended = true;
            break;
        }
        if (descended)
            continue;
        const int16_t doneId = frame.id;
        cJBRefPtr<cIQHObjectInstance> done = std::move(frame.object);
        work.pop_back();
        UnregisterObject(done.Get());
        Send(kQHMsgObjectDestroyed, static_cast<JBWord>(doneId));
    }
}

void cQHObjectModule::RemoveOffLotObjects() {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return;
    std::vector<int16_t> offLot;
    std::set<cIQHMultiTilePartList*> judged;  // groups: the first part met stands for all
    for (cIQHObjectInstance* object : mRunList) {
        if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(object))
            if (!judged.insert(member->GetLead()).second)
                continue;
        // An object out of the world (held, or never placed) has no tile of
        // its own to judge.
        if (!object->IsInWorld() || object->TestStateFlags(kQHStateBeingDeleted))
            continue;
        if (!world->IsValidTile(object->GetTileLocation(nullptr)))
            offLot.push_back(object->GetObjectId());
    }
    for (int16_t id : offLot)
        DeleteObject(id);
}

void cQHObjectModule::RemoveObjectsOfGuid(uint32_t guid) {
    std::vector<int16_t> ids;
    for (cIQHObjectInstance* object : mRunList) {
        cIQHObjectType* type = object->GetObjectDefinition();
        if (type && type->Field202() == guid)
            ids.push_back(object->GetObjectId());
    }
    for (int16_t id : ids)
        RemoveObject(id, true);
}

void cQHObjectModule::ClearObjects() {
    mPersons.clear();
    mSelectable.clear();
    mType13And18.clear();
    mByGuid.clear();
    while (!mRunList.empty()) {
        cIQHObjectInstance* object = mRunList.front();
        const int16_t id = object->GetObjectId();
        if (GetObjectById(id) != object) {
            // An object whose id changed under it: forget its place before
            // the node goes, so that no id keeps a place that dangles.
            for (QHObjectRunList::iterator& place : mRunPositions)
                if (place == mRunList.begin())
                    place = mRunList.end();
            mRunList.pop_front();
            continue;
        }
        cJBRefPtr<cIQHObjectInstance> hold(object);
        object->RemoveFromWorld(1, 1);
        Send(kQHMsgObjectDestroying, static_cast<JBWord>(id));
        object->ChangeStateFlags(kQHStateDeleting, true);
        UnregisterObject(object);
    }
    mRemovedQueue.clear();
    Send(kQHMsgObjectsCleared, 0);
}

void cQHObjectModule::OnPersonRemoved(cIJBUnknown* person) {
    cJBRefPtr<cIQHObjectInstance> object;
    if (!person || !person->QueryInterface(kJBIID_cIQHObjectInstance, object.ReceiveInto()) || !object)
        return;
    const int32_t slots = object->GetSlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        cIQHObjectInstance* held = object->GetObjectInSlot(slot);
        if (!held || held->TestStateFlags(kGone) || held->GetFunctionTableValue8(3) == 0)
            continue;
        const int16_t parameters[4] = {held->GetObjectId(), 0, 0, 0};
        held->RunEntryPoint(3, 0, parameters, 0, false);
    }
}
