// The object's own schedulers (alarms counted in ticks, timed events in
// priority order), its arrays and slot lists, trees run over what it holds,
// and the rewriting of object ids after a lot is loaded.
#include <algorithm>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHTreeNames.h"

namespace {

constexpr int32_t kStartedPriority = 100000;
constexpr int32_t kTimedEventStartFlagKind = 2;
constexpr int16_t kRunKindContents = 3;
constexpr uint32_t kAlarmRepeat = 1;
constexpr uint32_t kAlarmRestart = 2;
constexpr int32_t kAlarmParameters = 8;

bool BadIndex(int32_t index, std::size_t bound) {
    const auto i = static_cast<int16_t>(index);
    return i < 0 || static_cast<std::size_t>(i) >= bound;
}

bool ByPriority(const sQHTimedEvent& a, const sQHTimedEvent& b) {
    return a.priority < b.priority;
}

}  // namespace

// ---- Alarms.

int32_t cQHObjectInstance::AddAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int16_t stackObjectId,
                                    int32_t parameterCount, const int16_t* parameters) {
    sQHObjectAlarm alarm;
    alarm.countdown = countdown;
    alarm.interval = countdown;
    alarm.treeId = treeId;
    alarm.flags = flags;
    alarm.stackObjectId = static_cast<uint16_t>(stackObjectId);
    const int32_t count = parameters ? std::clamp(parameterCount, 0, kAlarmParameters) : 0;
    for (int32_t i = 0; i < count; ++i)
        alarm.parameters[i] = parameters[i];
    cIQHSimulator* simulator = HeldSimulator();
    alarm.alarmId = simulator ? static_cast<uint16_t>(simulator->NextSerial()) : 0u;
    mAlarms.push_back(alarm);
    return static_cast<int32_t>(alarm.alarmId);
}

bool cQHObjectInstance::SetAlarm(int32_t countdown, int32_t treeId, uint32_t flags, int32_t alarmId) {
    for (sQHObjectAlarm& alarm : mAlarms) {
        if (alarm.alarmId != static_cast<uint32_t>(alarmId))
            continue;
        alarm.treeId = treeId;
        alarm.interval = countdown;
        alarm.flags = flags;
        if (flags & kAlarmRestart)
            alarm.countdown = countdown;
        return true;
    }
    return false;
}

bool cQHObjectInstance::RemoveAlarm(int32_t alarmId) {
    auto it = std::find_if(mAlarms.begin(), mAlarms.end(),
                           [alarmId](const sQHObjectAlarm& a) { return a.alarmId == static_cast<uint32_t>(alarmId); });
    if (it == mAlarms.end())
        return false;
    mAlarms.erase(it);
    return true;
}

// By index, with the bound checked after every run: a fired tree may add
// or remove alarms of this object.
void cQHObjectInstance::UpdateAlarms() {
    cJBRefPtr<cIQHObjectInstance> hold(this);
    std::size_t i = 0;
    while (i < mAlarms.size()) {
        if (--mAlarms[i].countdown >= 1) {
            ++i;
            continue;
        }
        const sQHObjectAlarm fired = mAlarms[i];
        const bool result = RunTree(GetTreeSource(), static_cast<int16_t>(fired.stackObjectId),
                                    static_cast<int16_t>(fired.treeId), fired.parameters, 0, 0, false) != 0;
        // The alarm may have moved while its tree ran.
        auto it = std::find_if(mAlarms.begin(), mAlarms.end(),
                               [&](const sQHObjectAlarm& a) { return a.alarmId == fired.alarmId; });
        if (it == mAlarms.end()) {
            i = std::min(i, mAlarms.size());
            continue;
        }
        const auto at = static_cast<std::size_t>(it - mAlarms.begin());
        if ((it->flags & kAlarmRepeat) && result) {
            it->countdown = it->interval;
            i = at + 1;
        } else {
            mAlarms.erase(it);
            i = at;
        }
    }
}

bool cQHObjectInstance::SaveAlarms(cXKOStream& stream) {
    stream.WriteUInt32(static_cast<uint32_t>(mAlarms.size()));
    for (const sQHObjectAlarm& a : mAlarms) {
        stream.WriteUInt32(a.alarmId);
        stream.WriteUInt32(static_cast<uint32_t>(a.treeId));
        stream.WriteUInt16(a.stackObjectId);
        stream.WriteUInt32(a.flags);
        stream.WriteInt32(a.interval);
        stream.WriteInt32(a.countdown);
        for (int16_t p : a.parameters)
            stream.WriteInt16(p);
    }
    return true;
}

// Records are read one by one, so a large stored count on a short stream
// fails without making them all first.
bool cQHObjectInstance::LoadAlarms(cXKIStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(&count))
        return false;
    std::vector<sQHObjectAlarm> alarms;
    alarms.reserve(std::min<uint32_t>(count, 64));
    for (uint32_t n = 0; n < count; ++n) {
        sQHObjectAlarm a;
        uint32_t treeId = 0;
        bool ok = stream.ReadUInt32(&a.alarmId) && stream.ReadUInt32(&treeId) && stream.ReadUInt16(&a.stackObjectId) &&
                  stream.ReadUInt32(&a.flags) && stream.ReadInt32(&a.interval) && stream.ReadInt32(&a.countdown);
        for (int16_t& p : a.parameters)
            ok = ok && stream.ReadInt16(&p);
        if (!ok)
            return false;
        a.treeId = static_cast<int32_t>(treeId);
        // A saved lot is outside input: alarms beyond the most any object
        // keeps are read past and dropped.
        if (alarms.size() < kQHMaxKeptAlarms)
            alarms.push_back(a);
    }
    mAlarms = std::move(alarms);
    return true;
}

// ---- Timed events: a heap by priority, the started event on top.

void cQHObjectInstance::QueueEvent(int32_t kind, cIQHTimedAction* target, int32_t priority, int32_t delay,
                                   cIQHTimedEventListener* listener) {
    if (!target)
        return;
    cIQHSimulator* simulator = HeldSimulator();
    sQHTimedEvent event{kind, target, priority,
                        static_cast<int32_t>(simulator ? simulator->GetTickCount() : 0u) + delay, listener};
    if (mTimedEvents.empty()) {
        target->Start(kind == kTimedEventStartFlagKind);
        event.priority = kStartedPriority;
    }
    mTimedEvents.push_back(event);
    std::push_heap(mTimedEvents.begin(), mTimedEvents.end(), ByPriority);
}

void cQHObjectInstance::ProcessEvents() {
    if (mTimedEvents.empty() || mTimedEvents.front().target->IsRunning())
        return;
    auto pop = [this] {
        std::pop_heap(mTimedEvents.begin(), mTimedEvents.end(), ByPriority);
        sQHTimedEvent top = mTimedEvents.back();
        mTimedEvents.pop_back();
        return top;
    };
    sQHTimedEvent ended = pop();
    if (ended.listener)
        ended.listener->EventEnded(ended.target);
    cIQHSimulator* simulator = HeldSimulator();
    const auto now = static_cast<int32_t>(simulator ? simulator->GetTickCount() : 0u);
    while (!mTimedEvents.empty()) {
        sQHTimedEvent top = pop();
        if (top.deadline >= now) {
            top.target->Start(top.kind == kTimedEventStartFlagKind);
            top.priority = kStartedPriority;
            mTimedEvents.push_back(top);
            std::push_heap(mTimedEvents.begin(), mTimedEvents.end(), ByPriority);
            return;
        }
        if (top.listener)
            top.listener->EventEnded(top.target);
    }
}

void cQHObjectInstance::FlushEvents() {
    mTimedEvents.clear();
}

// ---- Arrays. A row or index with bit 15 set counts as negative.

int16_t* cQHObjectInstance::GetObjectArray(int32_t array) {
    if (BadIndex(array, mArrays.size()))
        return nullptr;
    return mArrays[static_cast<uint16_t>(array)].data();
}

int32_t cQHObjectInstance::GetObjectArrayCount() {
    return static_cast<int32_t>(mArrays.size());
}

int32_t cQHObjectInstance::GetObjectArrayLength(int32_t array) {
    return BadIndex(array, mArrays.size()) ? 0 : static_cast<int32_t>(mArrays[static_cast<uint16_t>(array)].size());
}

int16_t* cQHObjectInstance::GetObjectArrayElementRef(int32_t array, int32_t element) {
    if (BadIndex(array, mArrays.size()))
        return nullptr;
    std::vector<int16_t>& row = mArrays[static_cast<uint16_t>(array)];
    return BadIndex(element, row.size()) ? nullptr : &row[static_cast<uint16_t>(element)];
}

int16_t cQHObjectInstance::GetObjectArrayElement(int32_t array, int32_t element) {
    const int16_t* cell = GetObjectArrayElementRef(array, element);
    return cell ? *cell : static_cast<int16_t>(0);
}

void cQHObjectInstance::SetObjectArrayElement(int32_t array, int32_t element, int16_t value) {
    if (int16_t* cell = GetObjectArrayElementRef(array, element))
        *cell = value;
}

int16_t* cQHObjectInstance::GetArrayCursorRef(int32_t array) {
    return BadIndex(array, mArrayCursors.size()) ? nullptr : &mArrayCursors[static_cast<uint16_t>(array)];
}

int16_t cQHObjectInstance::GetArrayCursor(int32_t array) {
    const int16_t* cursor = GetArrayCursorRef(array);
    return cursor ? *cursor : static_cast<int16_t>(0);
}

void cQHObjectInstance::SetArrayCursor(int32_t array, int16_t value) {
    if (int16_t* cursor = GetArrayCursorRef(array))
        *cursor = value;
}

int16_t* cQHObjectInstance::GetArrayElementAtCursorRef(int32_t array) {
    const int16_t* cursor = GetArrayCursorRef(array);
    return cursor ? GetObjectArrayElementRef(array, *cursor) : nullptr;
}

void cQHObjectInstance::SetArrayElementAtCursor(int32_t array, int16_t value) {
    if (int16_t* cell = GetArrayElementAtCursorRef(array))
        *cell = value;
}

std::vector<int16_t>* cQHObjectInstance::ArrayRow(int32_t array) {
    return BadIndex(array, mArrays.size()) ? nullptr : &mArrays[static_cast<uint16_t>(array)];
}

// ---- Slot lists.

int32_t cQHObjectInstance::GetRoutingSlotCount() {
    return static_cast<int32_t>(mRoutingSlots.size());
}

cIJBUnknown* cQHObjectInstance::GetRoutingSlotEntry(int32_t slot) {
    return slot < 0 || static_cast<std::size_t>(slot) >= mRoutingSlots.size() ? nullptr
                                                                             : mRoutingSlots[static_cast<std::size_t>(slot)].Get();
}

void cQHObjectInstance::SetRoutingSlotEntry(int32_t slot, cIJBUnknown* entry) {
    if (entry && slot >= 0 && static_cast<std::size_t>(slot) < mRoutingSlots.size())
        mRoutingSlots[static_cast<std::size_t>(slot)] = entry;
}

int32_t cQHObjectInstance::GetTargetingSlotCount2() {
    return static_cast<int32_t>(mTargetingSlots.size());
}

cIJBUnknown* cQHObjectInstance::GetTargetingSlotEntry(int32_t slot) {
    return slot < 0 || static_cast<std::size_t>(slot) >= mTargetingSlots.size()
               ? nullptr
               : mTargetingSlots[static_cast<std::size_t>(slot)].Get();
}

void cQHObjectInstance::SetTargetingSlotEntry(int32_t slot, cIJBUnknown* entry) {
    if (entry && slot >= 0 && static_cast<std::size_t>(slot) < mTargetingSlots.size())
        mTargetingSlots[static_cast<std::size_t>(slot)] = entry;
}

void cQHObjectInstance::AddRoutingSlotEntry(cIJBUnknown* entry) {
    if (entry)
        mRoutingSlots.emplace_back(entry);
}

// ---- Trees over what the object holds, and ids after a load.

bool cQHObjectInstance::RunNamedTreeOnContents(std::vector<int16_t>* ids, bool skipSelf, const cIJBString& name,
                                               int16_t value1, int16_t value2, bool stopOnFailure) {
    std::vector<int16_t> visited;
    return RunNamedTreeOnContentsOnce(ids, skipSelf, name, value1, value2, stopOnFailure, visited);
}

// A containment cycle (a bad save or snap) must not loop: every object is
// visited once.
bool cQHObjectInstance::RunNamedTreeOnContentsOnce(std::vector<int16_t>* ids, bool skipSelf, const cIJBString& name,
                                                   int16_t value1, int16_t value2, bool stopOnFailure,
                                                   std::vector<int16_t>& visited) {
    if (GetObjectKind() == 2)
        return false;
    if (std::find(visited.begin(), visited.end(), mObjectId) != visited.end())
        return true;
    visited.push_back(mObjectId);
    cJBRefPtr<cIQHObjectInstance> hold(this);
    if (!skipSelf) {
        cIQHTreeFinder* source = GetTreeSource();
        const int16_t tree = source && name.Length() ? source->FindTreeByName(name, false, false) : 0;
        if (tree != 0) {
            const int16_t parameters[kAlarmParameters] = {value1, value2};
            if (!RunTreeImmediately(source, mObjectId, tree, mObjectId, kRunKindContents, parameters,
                                    kAlarmParameters, 0, 0))
                return false;
        }
        if (ids)
            ids->push_back(mObjectId);
    }
    const int32_t slots = GetSlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        cIQHObjectInstance* held = GetObjectInSlot(slot);
        if (!held)
            continue;
        bool result;
        if (auto* object = dynamic_cast<cQHObjectInstance*>(held))
            result = object->RunNamedTreeOnContentsOnce(ids, false, name, value1, value2, stopOnFailure, visited);
        else
            result = held->RunNamedTreeOnContents(ids, false, name, value1, value2, stopOnFailure);
        if (!result && stopOnFailure)
            return false;
    }
    return true;
}

bool cQHObjectInstance::RemapIdsAfterLoad(cQHIdMap* idMap, int32_t idOffset, bool runChangeTree) {
    mData[kQHDataOwnId] = mObjectId;
    mData[19] = mObjectId;
    if (idMap) {
        for (int32_t word : {static_cast<int32_t>(kQHDataContainerId), 90, 95})
            mData[word] = idMap->Map(mData[word]);
        RemapSlotIds(*idMap);
    }
    mData[kQHDataNoSleep] = 0;
    mData[62] = 0;
    mLinkedObjectId = 0;
    if (!runChangeTree || !idMap)
        return true;
    cIQHTreeFinder* source = GetTreeSource();
    cXKString name;
    name.SetChars(kQHTreeHandleObjectIdChange.data(), static_cast<uint32_t>(kQHTreeHandleObjectIdChange.size()));
    const int16_t tree = source ? source->FindTreeByName(name, false, false) : 0;
    if (tree == 0)
        return true;
    cJBRefPtr<cIQHObjectInstance> hold(this);
    const std::map<int16_t, int16_t> entries = idMap->Entries();
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [oldId, newId] : entries) {
            if (oldId == newId)
                continue;
            const auto shifted = static_cast<int16_t>(newId + idOffset);
            const int16_t parameters[kAlarmParameters] = {pass == 0 ? oldId : shifted, pass == 0 ? shifted : newId};
            RunTreeImmediately(source, mObjectId, tree, mObjectId, kRunKindContents, parameters, kAlarmParameters, 0,
                               0);
        }
    }
    return true;
}
