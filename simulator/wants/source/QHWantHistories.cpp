// Whether a want may be offered (content, object categories, check trees),
// the runs of the want definitions' trees on the want-controller object,
// the per-person histories with their personal clocks and two-stage purge,
// lifetime goals and the per-person want counter.

#include <algorithm>
#include <set>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

int16_t Low(uint32_t v) {
    return static_cast<int16_t>(v & 0xFFFF);
}

int16_t High(uint32_t v) {
    return static_cast<int16_t>(v >> 16);
}

bool HasSubjectObject(int32_t kind) {
    return kind == kQHWantSubjectObject || kind == kQHWantSubjectCareer || kind == kQHWantSubjectBadge;
}

// The first eight parameters of the check and satisfaction trees: the
// person, the want id and the want's subject.
void SubjectParameters(int16_t person, cIQHWantInstance* want, int16_t* out) {
    const sQHWantSubject& s = want->GetSubject();
    const uint32_t id = want->GetWantID();
    const uint32_t object = HasSubjectObject(s.kind) ? static_cast<uint32_t>(s.id) : 0;
    out[0] = person;
    out[1] = Low(id);
    out[2] = High(id);
    out[3] = s.kind == kQHWantSubjectKyn ? static_cast<int16_t>(s.id) : 0;
    out[4] = Low(object);
    out[5] = High(object);
    out[6] = static_cast<int16_t>(s.id);
    out[7] = static_cast<int16_t>(s.value);
}

const QHWantInstanceList& EmptyGoals() {
    static const QHWantInstanceList empty;
    return empty;
}

}  // namespace

// ---------------------------------------------------------------- availability

bool cQHWantSimulator::IsWantAvailable(cIQHWantInstance* want) {
    cIQHWantDefinition* definition = want ? want->GetWantDefinition() : nullptr;
    if (!definition)
        return false;
    if ((definition->GetGameVersionFlags() & mContentMask) == 0)
        return false;
    const sQHWantSubject& key = want->GetSubject();
    if (key.kind != kQHWantSubjectCategory)
        return true;
    auto it = mCeilings.find(static_cast<uint16_t>(key.id));
    if (it == mCeilings.end())
        return false;
    const int32_t ceiling = it->second;
    const int32_t number = static_cast<int16_t>(key.value);
    switch (definition->GetIntegerOperator()) {
    case 3: return number < ceiling;
    case 5: return number <= ceiling;
    default: return true;
    }
}

cIQHObjectInstance* cQHWantSimulator::GetWantController() {
    if (!mController) {
        if (cIQHObjectManager* objects = QHGetObjectManager())
            mController = objects->GetFirstObjectOfDefinitionGuid(kQHWantControllerGuid);
        if (mController)
            mController->AddRef();
        else
            QHNotifyWantControllerMissing();
    }
    return mController;
}

bool cQHWantSimulator::CheckWantTree(int16_t personId, cIQHWantInstance* want) {
    if (mSkipCheckTree)
        return true;
    cIQHObjectInstance* controller = GetWantController();
    cIQHWantDefinition* definition = want ? want->GetWantDefinition() : nullptr;
    if (!controller || !definition)
        return true;
    const std::string name = definition->GetCheckTreeName();
    if (name.empty())
        return true;
    const sQHWantSubject& s = want->GetSubject();
    const CheckKey key{want->GetWantID(), s.id, static_cast<int16_t>(s.value)};
    auto cached = mCheckCache.find(key);
    if (cached != mCheckCache.end())
        return cached->second;
    cIQHWantWorld& world = QHGetWantWorld();
    const int16_t tree = world.FindTree(controller, name);
    if (tree == 0)
        return true;
    int16_t parameters[8];
    SubjectParameters(personId, want, parameters);
    const bool passed = world.RunTree(controller, tree, parameters, 8);
    want->SetState(passed ? 1 : 2);
    mCheckCache[key] = passed;
    return passed;
}

void cQHWantSimulator::RunSatisfactionTree(const cQHPersonRef& person, cIQHWantInstance* want, bool fulfilled,
                                           int32_t scorePoints, int32_t influencePoints, int32_t extra) {
    int16_t* data = person.GetData();
    cIQHWantDefinition* definition = want ? want->GetWantDefinition() : nullptr;
    if (!data || !definition)
        return;
    cIQHObjectInstance* controller = GetWantController();
    const std::string name = definition->GetFeedbackTreeName();
    if (!controller || name.empty())
        return;
    cIQHWantWorld& world = QHGetWantWorld();
    const int16_t tree = world.FindTree(controller, name);
    if (tree == 0)
        return;
    const int32_t score = data[kQHWordAspirationScore] * 10;
    const int32_t previous = fulfilled ? score - scorePoints : score;
    const int32_t stage = person.GetPerson() ? LifeStageOf(person.GetPerson()) : LifeStageOfAge(data[kQHWordAge]);
    int16_t parameters[15];
    SubjectParameters(person.GetId(), want, parameters);
    parameters[8] = fulfilled ? 1 : 0;
    parameters[9] = static_cast<int16_t>(scorePoints);
    parameters[10] = static_cast<int16_t>(definition->GetLevel());
    parameters[11] = static_cast<int16_t>(previous / 10);
    parameters[12] = static_cast<int16_t>(NormalizeAspirationScore(stage, previous));
    parameters[13] = static_cast<int16_t>(influencePoints);
    parameters[14] = static_cast<int16_t>(extra);
    world.RunTree(controller, tree, parameters, 15);
}

void cQHWantSimulator::RunPersonSelectionTree(const std::string& treeName, int32_t parameter,
                                              std::vector<int16_t>& list) {
    cIQHObjectInstance* controller = GetWantController();
    if (!controller || treeName.empty())
        return;
    cIQHWantWorld& world = QHGetWantWorld();
    const int16_t tree = world.FindTree(controller, treeName);
    if (tree == 0)
        return;
    const int16_t parameters[4] = {static_cast<int16_t>(parameter), 0, 0, 0};
    if (!world.RunTree(controller, tree, parameters, 4))
        return;
    cIQHObjectManager* objects = QHGetObjectManager();
    cIQHObjectInstance* holder = objects ? objects->GetObjectById(controller->GetTemp(0)) : nullptr;
    if (!holder || holder->GetObjectArrayCount() < 1)
        return;
    const int32_t length = std::max(holder->GetObjectArrayLength(0), 0);
    list.clear();
    for (int32_t i = 0; i < length; ++i)
        list.push_back(holder->GetObjectArrayElement(0, i));
}

// ---------------------------------------------------------------- histories

cIQHWantStore* cQHWantSimulator::GetWantHistory(int16_t personId) {
    auto it = mHistories.find(personId);
    if (it != mHistories.end())
        return it->second.get();
    std::unique_ptr<cIQHWantStore> store(QHCreateWantStore());
    if (!store)
        return nullptr;
    store->SyncTime();
    QHWantInstanceList markers;
    store->GetInstances(kQHWantHistoryMarker, markers);
    if (markers.empty())
        store->Add(QHNewWantInstance(personId, kQHWantHistoryMarker, sQHWantSubject{}, nullptr, nullptr));
    QHReleaseWantInstances(markers);
    return mHistories.emplace(personId, std::move(store)).first->second.get();
}

void cQHWantSimulator::SetPersonalClock(int16_t personId, int32_t time) {
    if (!mHistories.count(personId) && !cQHPersonRef(personId).GetPerson())
        LoadPersonWants(personId);
    if (cIQHWantStore* history = GetWantHistory(personId))
        history->SetCounter(time);
}

void cQHWantSimulator::AdvancePersonalClock(int16_t personId, int32_t delta) {
    if (!mHistories.count(personId) && !cQHPersonRef(personId).GetPerson())
        LoadPersonWants(personId);
    if (cIQHWantStore* history = GetWantHistory(personId))
        history->AddToCounter(delta);
}

void cQHWantSimulator::ResetClock(bool catchUp) {
    if (catchUp)
        for (auto& [id, history] : mHistories)
            history->Advance();
    mClock = 0;
    for (auto& [id, history] : mHistories)
        history->Advance();
}

void cQHWantSimulator::Purge(int16_t personId, const std::vector<QHWantInstanceList>& open,
                             const std::map<cIQHWantInstance*, cIQHWantInstance*>& entries) {
    std::set<cIQHWantInstance*> keep;
    for (const QHWantInstanceList& group : open) {
        // Per key subject, the latest achieved predecessor (the later on a tie).
        std::map<int32_t, cIQHWantInstance*> latest;
        for (cIQHWantInstance* want : group) {
            if (!want)
                continue;
            cIQHWantInstance*& slot = latest[want->GetSubject().id];
            if (!slot || want->GetStamp() >= slot->GetStamp())
                slot = want;
        }
        for (auto& [subject, want] : latest)
            for (cIQHWantInstance* p = want; p; p = p->GetParent()) {
                auto it = entries.find(p);
                if (it != entries.end())
                    keep.insert(it->second);
            }
    }
    QHWantInstanceList list;
    GetWantHistory(personId)->Collect(list, false);
    for (cIQHWantInstance* entry : list) {
        if (entry->GetWantID() == kQHWantHistoryMarker) {
            entry->SetFlagB(false);
            continue;
        }
        cIQHWantDefinition* definition = entry->GetWantDefinition();
        const bool transient = !definition || definition->GetLevel() == 0;
        if (transient && !keep.count(entry)) {
            if (entry->GetFlagB())
                entry->SetRemoved(true);
            else
                entry->SetFlagB(true);
        } else {
            entry->SetFlagB(false);
        }
    }
    QHReleaseWantInstances(list);
}

void cQHWantSimulator::Unpurge(int16_t personId) {
    QHWantInstanceList list;
    GetWantHistory(personId)->Collect(list, true);
    for (cIQHWantInstance* entry : list) {
        entry->SetFlagB(false);
        entry->SetRemoved(false);
    }
    QHReleaseWantInstances(list);
    mPurge = !mPurge;
}

bool cQHWantSimulator::SaveAllPersonWants(bool handOnLot) {
    std::vector<int16_t> ids;
    for (auto& [id, history] : mHistories)
        ids.push_back(id);
    for (int16_t id : ids) {
        // A person on the lot goes to the application's person component,
        // which saves it with its object.
        if (handOnLot && cQHPersonRef(id).GetPerson())
            continue;
        SavePersonWants(id);
    }
    return true;
}

// ---------------------------------------------------------------- goals

sQHWantSubject cQHWantSimulator::MakeWantKey(cIQHWantInstance* predecessor, cIQHWantTreeNode* node) {
    sQHWantSubject key;
    if (!node)
        return key;
    key.kind = node->GetSubjectType();
    if (key.kind < kQHWantSubjectNone || key.kind > kQHWantSubjectBadge)
        return key;
    key.value = static_cast<int16_t>(node->GetIntegerField());
    const auto own = static_cast<int32_t>(node->GetObjectField());
    if (node->InheritsSubject()) {
        for (cIQHWantInstance* p = predecessor; p && key.kind != kQHWantSubjectNone; p = p->GetParent()) {
            const sQHWantSubject& s = p->GetSubject();
            if (key.kind == kQHWantSubjectCategory) {
                cIQHWantTreeNode* from = p->GetNode();
                if (from && from->GetSubjectType() == kQHWantSubjectCategory) {
                    key.id = static_cast<int32_t>(from->GetObjectField());
                    break;
                }
            } else if (s.kind == key.kind && (key.kind != kQHWantSubjectObject || s.id != 0)) {
                key.id = key.kind == kQHWantSubjectKyn || key.kind == kQHWantSubjectSkill
                             ? static_cast<int16_t>(s.id)
                             : s.id;
                break;
            }
        }
    }
    // Every kind but persons names its own subject when the node gives one.
    if (key.kind != kQHWantSubjectNone && key.kind != kQHWantSubjectKyn && own != 0)
        key.id = own;
    return key;
}

void cQHWantSimulator::ChooseLifetimeGoal(int16_t personId, bool checkTrees, bool random) {
    if (!cQHPersonRef(personId).GetRecord())
        return;
    QHWantInstanceList candidates;
    for (cIQHWantInstance* want : mLifetimeWants)
        if (IsWantAvailable(want) && (!checkTrees || CheckWantTree(personId, want)))
            candidates.push_back(want);
    mCheckCache.clear();
    auto it = mLifetimeGoal.find(personId);
    cIQHWantInstance* current = it == mLifetimeGoal.end() ? nullptr : it->second;
    if (candidates.empty()) {
        if (current)
            current->Release();
        mLifetimeGoal.erase(personId);
        return;
    }
    const auto count = static_cast<uint32_t>(candidates.size());
    uint32_t index = 0;
    if (random) {
        cIQHSimulatorSystem* system = GetKynSystem();
        cXKRandom* generator = system ? system->GetRandom() : nullptr;
        if (generator) {
            index = generator->NextBelow(count);
        } else {
            cXKTwisterRandom own(-1);
            index = own.NextBelow(count);
        }
        index = std::min(index, count - 1);
    } else if (current) {
        for (uint32_t i = 0; i < count; ++i)
            if (candidates[i]->GetWantID() == current->GetWantID() &&
                QHWantSubjectsEqual(candidates[i]->GetSubject(), current->GetSubject())) {
                index = (i + 1) % count;
                break;
            }
    }
    cIQHWantInstance* chosen = candidates[index];
    cIQHWantInstance* goal = QHNewWantInstance(personId, chosen->GetWantID(), chosen->GetSubject(), nullptr, nullptr);
    if (goal)
        goal->AddRef();
    if (current)
        current->Release();
    if (goal)
        mLifetimeGoal[personId] = goal;
    else
        mLifetimeGoal.erase(personId);
}

cIQHWantInstance* cQHWantSimulator::GetLifetimeGoal(int16_t personId) {
    auto it = mLifetimeGoal.find(personId);
    return it == mLifetimeGoal.end() ? nullptr : it->second;
}

const QHWantInstanceList& cQHWantSimulator::GetLifetimeGoals(uint32_t aspirationBit) {
    switch (aspirationBit) {
    case 1: case 2: case 4: case 16: case 32: case 64: case 128: case 256: {
        auto it = mLifetimeGoals.find(aspirationBit);
        return it == mLifetimeGoals.end() ? EmptyGoals() : it->second;
    }
    default:
        return EmptyGoals();
    }
}

// ---------------------------------------------------------------- counters

bool cQHWantSimulator::GetWantCounter(int16_t personId, int32_t& count) {
    auto it = mWantCounters.find(personId);
    count = (it == mWantCounters.end() ? 0 : it->second) + 1;
    return true;
}

void cQHWantSimulator::SetWantCounter(int16_t personId, int32_t count) {
    const auto value = static_cast<int16_t>(count - 1);
    auto [it, added] = mWantCounters.emplace(personId, 0);
    if (!added && it->second == value)
        return;
    if (added && value == 0)
        return;
    const int16_t old = it->second;
    it->second = value;
    PostPersonMessage(kQHMsgWantCounterChanged, cQHPersonRef(personId).GetPerson(),
                      static_cast<JBWord>(static_cast<intptr_t>(old + 1)));
}

bool cQHWantSimulator::GetWantSlotCounts(int16_t personId, int32_t* wants, int32_t* fears) {
    if (!mWants.count(personId))
        LoadPersonWants(personId);
    if (wants)
        *wants = static_cast<int32_t>(GetWants(personId).size());
    if (fears)
        *fears = static_cast<int32_t>(GetFears(personId).size());
    return true;
}
