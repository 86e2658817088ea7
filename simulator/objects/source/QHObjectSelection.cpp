// The persons of the lot: the selectable list in selection order, the
// selected person and its announcement, and the periodic person updates.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/source/QHObjectModuleClass.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHPersonState.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr int32_t kPersonDataNeighbourId = 31;
constexpr int32_t kPersonDataOrderA = 58;
constexpr int32_t kPersonDataOrderB = 91;
constexpr int32_t kPersonDataOrderC = 156;
constexpr int32_t kPersonDataGone = 159;
constexpr int32_t kObjectDataAway = 34;
constexpr int32_t kSimulatorGlobalSelected = 3;

cJBRefPtr<cIQHPersonState> StateOf(cIQHPersonData* person) {
    cJBRefPtr<cIQHPersonState> state;
    if (person)
        person->QueryInterface(kJBIID_cIQHPersonState, state.ReceiveInto());
    return state;
}

bool Selectable(cIQHPersonData* person) {
    cJBRefPtr<cIQHPersonState> state = StateOf(person);
    return state && state->IsSelectable();
}

bool Unavailable(cIQHPersonData* person) {
    cJBRefPtr<cIQHPersonState> state = StateOf(person);
    return state && state->IsUnavailable();
}

bool IsSelected(cIQHPersonData* person) {
    cJBRefPtr<cIQHPersonState> state = StateOf(person);
    return state && (state->GetPersonFlags() & kQHPersonFlagSelected) != 0;
}

bool Placed(cIQHPersonData* person) {
    cIQHObjectInstance* object = person->GetPerson();
    return object && object->IsInWorld();
}

uint32_t GuidOf(cIQHPersonData* person) {
    cIQHObjectInstance* object = person->GetPerson();
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    return type ? type->Field202() : 0;
}

std::string NameOf(cIQHPersonData* person) {
    cIQHObjectInstance* object = person->GetPerson();
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    cXKString name;
    if (type)
        type->GetName(name);
    return std::string(name.Data(), name.Length());
}

// The selection order's key, compared unsigned.
uint32_t OrderKey(cIQHPersonData* person) {
    const int32_t key = person->GetPersonData(kPersonDataOrderA) * 1000 + person->GetPersonData(kPersonDataOrderC) -
                        person->GetPersonData(kPersonDataOrderB);
    return static_cast<uint32_t>(key);
}

}  // namespace

void cQHObjectModule::RebuildSelectablePersons() {
    struct sEntry {
        cIQHPersonData* person;
        uint32_t key;
        std::string name;
        uint32_t guid;
    };
    std::vector<sEntry> entries;
    for (cIQHPersonData* person : mPersons) {
        cIQHObjectInstance* object = person->GetPerson();
        if (object && object->GetObjectDefinition() && Selectable(person))
            entries.push_back({person, OrderKey(person), NameOf(person), GuidOf(person)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const sEntry& a, const sEntry& b) {
        if (a.key != b.key)
            return a.key > b.key;
        const int byName = strcasecmp(a.name.c_str(), b.name.c_str());
        if (byName != 0)
            return byName < 0;
        return a.guid > b.guid;
    });
    if (entries.size() == mSelectable.size()) {
        bool same = true;
        for (std::size_t i = 0; i < entries.size() && same; ++i)
            same = entries[i].guid == GuidOf(mSelectable[i]);
        if (same)
            return;
    }
    mSelectable.clear();
    for (const sEntry& entry : entries)
        mSelectable.push_back(entry.person);
    Send(kQHMsgSelectableChanged, 0);
    if (mSelectable.empty()) {
        if (AreAllPersonsGone())
            Send(kQHMsgNoSelectablePersons, 0);
    } else if (!GetSelectedPerson()) {
        SelectNextPerson();
    }
}

bool cQHObjectModule::HasPlacedSelectablePerson() {
    for (cIQHPersonData* person : mPersons) {
        cJBRefPtr<cIQHPersonState> state = StateOf(person);
        if (state && state->IsSelectable() && !state->IsUnavailable() && !state->IsSuspended() && Placed(person))
            return true;
    }
    return false;
}

bool cQHObjectModule::AreAllPersonsGone() {
    for (cIQHPersonData* person : mPersons) {
        if (Selectable(person))
            return false;
        cIQHObjectInstance* object = person->GetPerson();
        if (object && Placed(person) && object->GetObjectData(kObjectDataAway) == 0 &&
            (person->GetPersonData(kPersonDataGone) & 1) != 0)
            return false;
    }
    return true;
}

int32_t cQHObjectModule::GetNeighborhoodState() {
    return 0;
}

cIJBUnknown* cQHObjectModule::GetSelectedPerson() {
    for (cIQHPersonData* person : mPersons)
        if (Placed(person) && IsSelected(person))
            return person;
    return nullptr;
}

void cQHObjectModule::SetSelectedPerson(cIJBUnknown* given) {
    cJBRefPtr<cIQHPersonData> person;
    if (given) {
        given->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto());
        if (!person || !Selectable(person.Get()) || Unavailable(person.Get()))
            return;
    }
    cIQHPersonData* current = static_cast<cIQHPersonData*>(GetSelectedPerson());
    if (current != person.Get()) {
        // Every selected mark goes, not only the first one's.
        for (cIQHPersonData* each : mPersons)
            if (cJBRefPtr<cIQHPersonState> state = StateOf(each))
                state->SetPersonFlags(state->GetPersonFlags() & ~kQHPersonFlagSelected);
        if (cJBRefPtr<cIQHPersonState> state = StateOf(person.Get()))
            state->SetPersonFlags(state->GetPersonFlags() | kQHPersonFlagSelected);
    }
    cIQHObjectInstance* object = person ? person->GetPerson() : nullptr;
    const int16_t id = object ? object->GetObjectId() : 0;
    cIQHSimulator* simulator = QHGetSimulator();
    const int32_t previous = simulator ? simulator->GetSimulatorGlobal(kSimulatorGlobalSelected) : 0;
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgPersonSelected));
    message->SetData1(static_cast<JBWord>(id));
    message->SetData2(id != previous ? 1 : 0);
    message->SetData3(person ? static_cast<JBWord>(person->GetPersonData(kPersonDataNeighbourId)) : 0);
    server->Send(message.Get());
}

void cQHObjectModule::SelectNextPerson() {
    if (mSelectable.empty())
        return;
    std::size_t start = 0;
    for (std::size_t i = 0; i < mSelectable.size(); ++i)
        if (IsSelected(mSelectable[i])) {
            start = i + 1;
            break;
        }
    for (std::size_t n = 0; n < mSelectable.size(); ++n) {
        cIQHPersonData* person = mSelectable[(start + n) % mSelectable.size()];
        if (!Unavailable(person)) {
            SetSelectedPerson(person);
            return;
        }
    }
    SetSelectedPerson(nullptr);
}

void cQHObjectModule::RaiseNoSelectablePersons(bool raise) {
    if (raise && mSelectable.empty() && AreAllPersonsGone())
        Send(kQHMsgNoSelectablePersons, 0);
}

void cQHObjectModule::UpdatePersons() {
    const QHPersonList persons = mPersons;
    for (cIQHPersonData* person : persons)
        if (cJBRefPtr<cIQHPersonState> state = StateOf(person))
            state->UpdateMinute();
}

void cQHObjectModule::UpdateSelectablePersons() {
    const QHPersonList persons = mSelectable;
    for (cIQHPersonData* person : persons)
        if (cJBRefPtr<cIQHPersonState> state = StateOf(person))
            state->UpdateHour();
}

void cQHObjectModule::ForgetObjectInPersons(cIQHObjectInstance* object) {
    const QHPersonList persons = mPersons;
    for (cIQHPersonData* person : persons)
        if (person->GetPerson() != object)
            if (cJBRefPtr<cIQHPersonState> state = StateOf(person))
                state->ResetActions(object);
}

bool cQHObjectModule::UpdateHousekeeping(bool skipRemovals) {
    const bool shown = ProcessDialogQueue();
    const bool busy = IsBusy();
    if (!skipRemovals) {
        ProcessDeferredRemovals();
        ProcessRemovedObjects();
    }
    cIQHPersonData* selected = static_cast<cIQHPersonData*>(GetSelectedPerson());
    if (!selected || !Selectable(selected) || Unavailable(selected))
        SelectNextPerson();
    return busy || shown;
}

void cQHObjectModule::ComputeLotTotals(int32_t* sumA, int32_t* sumB, bool* flag1, bool* flag2, bool* flag3,
                                       bool* flag4) {
    for (int32_t* sum : {sumA, sumB})
        if (sum)
            *sum = 0;
    for (bool* flag : {flag1, flag2, flag3, flag4})
        if (flag)
            *flag = false;
}

void cQHObjectModule::AccumulateLotCounters(cIJBUnknown*) {}
