// The want simulator: construction, start and shutdown, the person record,
// the catalogue lookups and the small free functions of the want code.

#include "simulator/wants/source/QHWantSimulatorImpl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <climits>
#include <cstring>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHCatalog.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

constexpr uint32_t kTextListType = 0x2026960B;
constexpr uint32_t kSkillTextGroup = 0x7F96C284;
constexpr uint32_t kSkillTextTable = 136;

// The behaviour machine's own way of running a named tree at once.
class cDefaultWantWorld final : public cIQHWantWorld {
public:
    int16_t FindTree(cIQHObjectInstance* controller, const std::string& name) override {
        cIQHTreeFinder* finder = controller ? controller->GetTreeSource() : nullptr;
        if (!finder)
            return 0;
        cXKString text(name.c_str());
        return finder->FindTreeByName(text, false, false);
    }
    bool RunTree(cIQHObjectInstance* controller, int16_t treeId, const int16_t* parameters,
                 int32_t count) override {
        cQHTreeStack* stack = controller ? controller->GetTreeStack() : nullptr;
        if (!stack)
            return false;
        const int16_t id = controller->GetObjectId();
        return stack->RunTreeImmediately(controller->GetTreeSource(), id, treeId, id, 1, parameters, count, 0, 0);
    }
    // The person property table of the neighbourhood is not reachable from
    // here yet: no person has the property.
    bool GetBoundlessInfluence(const cQHPersonRef&, int32_t&) override { return false; }
};

cDefaultWantWorld gDefaultWorld;
std::atomic<cIQHWantWorld*> gWorld{nullptr};

cIQHPersonData* PersonDataOf(cIJBUnknown* object) {
    if (!object)
        return nullptr;
    void* out = nullptr;
    if (!object->QueryInterface(kJBIID_cIQHPersonData, &out))
        return nullptr;
    auto* person = static_cast<cIQHPersonData*>(out);
    person->Release();  // the object manager holds it
    return person;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace

void QHSetWantWorld(cIQHWantWorld* world) {
    gWorld.store(world, std::memory_order_relaxed);
}

cIQHWantWorld& QHGetWantWorld() {
    cIQHWantWorld* world = gWorld.load(std::memory_order_relaxed);
    return world ? *world : gDefaultWorld;
}

void QHNotifyWantControllerMissing() {
    if (cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager())
        manager->WantsNotice();
}

// ---------------------------------------------------------------- person records

cQHPersonRef::cQHPersonRef(int16_t neighbourId) : mId(neighbourId) {
    if (neighbourId == 0)
        return;
    cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
    mRecord = registry ? registry->GetNeighbor(neighbourId, 1) : nullptr;
    if (mRecord) {
        mRecord->AddRef();
        if (cIQHObjectManager* objects = QHGetObjectManager())
            mPerson = PersonDataOf(objects->FindPersonByDefinitionGuid(mRecord->GetRecordId()));
    }
    if (mPerson) {
        mPerson->AddRef();
        mData = mPerson->GetPersonDataArray();
    } else if (mRecord) {
        mData = mRecord->GetDataWords(false);
    }
}

cQHPersonRef::cQHPersonRef(const cQHPersonRef& other)
    : mId(other.mId), mPerson(other.mPerson), mRecord(other.mRecord), mData(other.mData) {
    if (mPerson)
        mPerson->AddRef();
    if (mRecord)
        mRecord->AddRef();
}

cQHPersonRef& cQHPersonRef::operator=(const cQHPersonRef& other) {
    if (this != &other) {
        if (other.mPerson)
            other.mPerson->AddRef();
        if (other.mRecord)
            other.mRecord->AddRef();
        Drop();
        mId = other.mId;
        mPerson = other.mPerson;
        mRecord = other.mRecord;
        mData = other.mData;
    }
    return *this;
}

cQHPersonRef::~cQHPersonRef() {
    Drop();
}

void cQHPersonRef::Drop() {
    if (mPerson)
        mPerson->Release();
    if (mRecord)
        mRecord->Release();
    mPerson = nullptr;
    mRecord = nullptr;
    mData = nullptr;
}

// ---------------------------------------------------------------- the component

cQHWantSimulator::cQHWantSimulator() = default;

cQHWantSimulator::~cQHWantSimulator() {
    if (mCheatOwner)
        *mCheatOwner = nullptr;
    Shutdown();
    // What Shutdown keeps while never initialised.
    ClearPersons();
    for (auto& [bit, list] : mLifetimeGoals)
        QHReleaseWantInstances(list);
    mLifetimeGoals.clear();
    QHReleaseWantInstances(mLifetimeWants);
    SetInfluenceCurves(nullptr, nullptr);
    ReleaseController();
    ReleaseLotObject();
    UseStateSegment(nullptr);
    if (mManager)
        mManager->Release();
}

bool cQHWantSimulator::QueryInterface(uint32_t iid, void** out) {
    if (iid == kJBIID_cIQHExchangeParticipant)
        return JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out, {iid});
    if (iid == kJBIID_cIJBMessageTarget)
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {iid});
    return JBAnswerInterface(static_cast<cIQHWantSimulator*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kQHIID_cIQHWantSimulator});
}

void cQHWantSimulator::UseDataManager(cIQHWantDataManager* manager) {
    if (manager)
        manager->AddRef();
    if (mManager)
        mManager->Release();
    mManager = manager;
}

bool cQHWantSimulator::Init() {
    if (mInitialised)
        return true;
    mInitialised = true;
    mContentMask = GetInstalledContentMask();
    QHSetWantServices(this);
    mInstalledServices = true;
    if (!mManager)
        UseDataManager(QHCreateWantDataManager());
    if (mManager)
        mManager->Load();
    LoadWantSimulatorData();
    RegisterAspirationCheats();
    RegisterWantCommand();
    BuildCategoryCeilings();
    SubscribeMessages(true);
    return true;
}

bool cQHWantSimulator::Shutdown() {
    if (!mInitialised)
        return true;
    mInitialised = false;
    SubscribeMessages(false);
    ClearPersons();
    QHReleaseWantInstances(mLifetimeWants);
    if (mManager) {
        mManager->Unload();
        mManager->Release();
        mManager = nullptr;
    }
    for (auto& [bit, list] : mLifetimeGoals)
        QHReleaseWantInstances(list);
    mLifetimeGoals.clear();
    mThresholds.clear();
    mCategories.clear();
    mCeilings.clear();
    ReleaseController();
    ReleaseLotObject();
    SetInfluenceCurves(nullptr, nullptr);
    if (mInstalledServices && &QHGetWantServices() == static_cast<cIQHWantServices*>(this))
        QHSetWantServices(nullptr);
    mInstalledServices = false;
    return true;
}

void cQHWantSimulator::ClearPersons() {
    ClearRefreshMachine();
    mPending.clear();
    for (auto* table : {&mPreviousWants, &mPreviousFears})
        for (auto& [id, list] : *table)
            for (cIQHWantInstance* want : list)
                if (want)
                    want->Release();
    mPreviousWants.clear();
    mPreviousFears.clear();
    mHistoryInUse = nullptr;
    for (auto& [id, goal] : mLifetimeGoal)
        if (goal)
            goal->Release();
    mLifetimeGoal.clear();
    mWantCounters.clear();
    for (auto* table : {&mWants, &mFears})
        for (auto& [id, list] : *table)
            for (cIQHWantInstance* want : list)
                if (want)
                    want->Release();
    mWants.clear();
    mFears.clear();
    mHistories.clear();
    mCheckCache.clear();
}

void cQHWantSimulator::ReleaseController() {
    if (mController)
        mController->Release();
    mController = nullptr;
}

void cQHWantSimulator::SetInfluenceCurves(cIQHTuningCurve* curve, cIQHTuningCurve* inverse) {
    for (cIQHTuningCurve* c : {curve, inverse})
        if (c)
            c->AddRef();
    if (mInfluenceCurve)
        mInfluenceCurve->Release();
    if (mInverseCurve)
        mInverseCurve->Release();
    mInfluenceCurve = curve;
    mInverseCurve = inverse;
}

void cQHWantSimulator::PostPersonMessage(uint32_t id, cIQHPersonData* person, JBWord data1) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(id));
    if (!message)
        return;
    message->SetInterface(person);
    message->SetData1(data1);
    server->Post(message.Get(), false);
}

// ---------------------------------------------------------------- lookups

cIQHWantDefinition* cQHWantSimulator::GetWantDefinition(uint32_t wantId) {
    return mManager ? mManager->FindDefinition(wantId) : nullptr;
}

const QHWantDefinitionMap* cQHWantSimulator::GetWantDefinitions() {
    return mManager ? &mManager->GetDefinitionMap() : nullptr;
}

void cQHWantSimulator::GetCategoryName(uint32_t category, int32_t index, std::string& out) {
    auto it = mCategories.find(static_cast<uint16_t>(category));
    if (category > 0xFFFF || it == mCategories.end()) {
        char text[64];
        std::snprintf(text, sizeof text, "<unnammed wantable object category %d>", static_cast<int>(category));
        out = text;
        return;
    }
    cIQHPersistSystem* persist = GetPersistSystem();
    const uint32_t group = persist ? persist->GetLocalGroupId("Wants") : 0;
    const uint32_t instance = (it->second.stringSet << 16) | (static_cast<uint32_t>(index) & 0xFFFF);
    cXKLocalizedString text(cJBResourceKey{kTextListType, group, instance, 0});
    out = text.CStr();
}

cJBResourceKey cQHWantSimulator::GetCategoryPrimaryIcon(uint16_t category) {
    auto it = mCategories.find(category);
    return {kQHWantIconType, kQHWantIconGroup, it == mCategories.end() ? 0u : it->second.primaryIcon, 0};
}

cJBResourceKey cQHWantSimulator::GetCategorySecondaryIcon(uint16_t category) {
    auto it = mCategories.find(category);
    return {kQHWantIconType, kQHWantIconGroup, it == mCategories.end() ? 0u : it->second.secondaryIcon, 0};
}

bool cQHWantSimulator::GetCategoryCeiling(uint16_t category, int32_t& out) {
    auto it = mCeilings.find(category);
    if (it == mCeilings.end())
        return false;
    out = it->second;
    return true;
}

void cQHWantSimulator::BuildCategoryCeilings() {
    mCeilings.clear();
    cIQHCatalog* catalog = QHGetCatalog();
    if (!catalog)
        return;
    const int32_t count = catalog->GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        cIQHObjectDefinition* definition = catalog->GetItemDefinition(i);
        if (!definition)
            continue;
        int32_t category = 0, field39 = 0, field69 = 0, field40 = 0, field94 = 0, value = 0;
        definition->GetField(47, category);
        definition->GetField(39, field39);
        const uint16_t c = static_cast<uint16_t>(category);
        if (c == 0 || field39 == 0)
            continue;
        const bool priced = (definition->GetField(69, field69) && field69 > 0) ||
                            (definition->GetField(40, field40) && field40 > 0 &&
                             definition->GetField(94, field94) && field94 > 0);
        if (!priced)
            continue;
        definition->GetField(18, value);
        auto [it, added] = mCeilings.emplace(c, 0);
        it->second = std::max(it->second, value);
    }
}

void cQHWantSimulator::CollectCareers(std::vector<cIQHObjectInstance*>& adult,
                                      std::vector<cIQHObjectInstance*>& teenOrElder,
                                      std::vector<cIQHObjectInstance*>& major) {
    cIQHObjectManager* objects = QHGetObjectManager();
    const QHObjectRunList* list = objects ? objects->GetRunList() : nullptr;
    if (!list)
        return;
    for (cIQHObjectInstance* object : *list) {
        if (!object)
            continue;
        switch (object->GetObjectData(59)) {
        case ' ':
            adult.push_back(object);
            break;
        case '.':
            teenOrElder.push_back(object);
            break;
        case 'a':
            major.push_back(object);
            break;
        default:
            break;
        }
    }
}

void cQHWantSimulator::VerifyWantDefinitions(bool verbose) {
    cIQHObjectInstance* controller = GetWantController();
    const QHWantDefinitionMap* definitions = GetWantDefinitions();
    if (!controller || !definitions)
        return;
    cIJBPersistResourceManager* resources = GetResourceManager();
    for (const auto& [id, definition] : *definitions) {
        if (!definition)
            continue;
        // Loading each icon shows a missing one in the resource log.
        for (const cJBResourceKey& key : {definition->GetPrimaryIconKey(), definition->GetSecondaryIconKey()}) {
            if (key.instance == 0 || !resources)
                continue;
            cIJBUnknown* icon = nullptr;
            if (resources->GetResource(key, kJBIID_cIJBUnknown, reinterpret_cast<void**>(&icon), 0, 0) && icon)
                icon->Release();
        }
        std::string text;
        for (int32_t i = 1; i <= (verbose ? 4 : 1); ++i) {
            definition->GetText(i, text);
            if (!text.empty() && text[0] == '#')
                break;
        }
        for (const std::string& name :
             {definition->GetCheckTreeName(), definition->GetFeedbackTreeName(), definition->GetKynArrayTreeName()})
            if (!name.empty())
                QHGetWantWorld().FindTree(controller, name);
    }
}

void cQHWantSimulator::GetPersonNeighbourIds(std::vector<int16_t>& out) {
    out.clear();
    cIQHObjectManager* objects = QHGetObjectManager();
    const QHPersonList* persons = objects ? objects->GetPersons() : nullptr;
    if (!persons)
        return;
    for (cIQHPersonData* person : *persons)
        if (person)
            out.push_back(person->GetNeighbourId());
}

bool cQHWantSimulator::SatisfyWantFor(int16_t neighbourId, uint32_t wantId, const sQHWantRecord& record,
                                      int16_t objectId) {
    // The satisfy-by-id form: the key is the want's subject.
    cIQHWantDefinition* definition = GetWantDefinition(wantId);
    sQHWantSubject key;
    key.kind = definition ? definition->GetObjectType() : 0;
    key.id = objectId != 0 ? objectId : record.a;
    key.value = record.b;
    return SatisfyWant(neighbourId, wantId, key, 0);
}

cIJBUnknown* cQHWantSimulator::FindPersonObject(int16_t neighbourId) {
    cQHPersonRef person(neighbourId);
    return person.GetPerson() ? person.GetPerson()->GetPerson() : nullptr;
}

// ---------------------------------------------------------------- free functions

cIJBUnknown* QHCreateWantSimulator() {
    return static_cast<cIQHWantSimulator*>(new cQHWantSimulator());
}

std::string QHGetWantSkillName(int32_t skillId) {
    int32_t index = 0;
    switch (skillId) {
    case 9: index = 1; break;
    case 10: index = 2; break;
    case 11: index = 4; break;
    case 12: index = 3; break;
    case 15: index = 7; break;
    case 17: index = 5; break;
    case 18: index = 6; break;
    default: return {};
    }
    cXKLocalizedString text(kSkillTextTable, static_cast<uint32_t>(index), kSkillTextGroup, kTextListType);
    return text.CStr();
}

bool QHSameWantRows(const QHWantInstanceList& a, const QHWantInstanceList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        cIQHWantInstance* x = a[i];
        cIQHWantInstance* y = b[i];
        if (!x || !y) {
            if (x != y)
                return false;
            continue;
        }
        if (!x->Equals(y) || x->GetFlagA() != y->GetFlagA())
            return false;
    }
    return true;
}

int16_t QHFindWantPerson(const char* text) {
    if (!text)
        return 0;
    cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
    if (!registry)
        return 0;
    const int16_t id = static_cast<int16_t>(QHParseWantInt(text));
    if (id != 0)
        return registry->HasNeighbour(id) ? id : 0;
    for (int16_t n = registry->FirstNeighborId(); n != 0; n = registry->NextNeighborId(n)) {
        cXKString name;
        if (!registry->GetNeighbourName(n, name))
            continue;
        const char* chars = name.CStr();
        if (chars && SameTextIgnoringCase(chars, text))
            return n;
    }
    return 0;
}

// ---------------------------------------------------------------- numbers

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// The magnitude of an automatic-base number (saturating at 2^33) and its sign.
uint64_t ReadMagnitude(const char* text, bool& negative) {
    negative = false;
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; DigitValue(*p) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
        if (value > (uint64_t{1} << 33))
            value = uint64_t{1} << 33;
    }
    return value;
}

}  // namespace

int32_t QHParseWantInt(const char* text) {
    bool negative = false;
    const uint64_t magnitude = ReadMagnitude(text, negative);
    if (negative)
        return magnitude >= uint64_t{1} << 31 ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude >= uint64_t{1} << 31 ? INT32_MAX : static_cast<int32_t>(magnitude);
}

uint32_t QHParseWantUInt(const char* text) {
    bool negative = false;
    const uint64_t magnitude = ReadMagnitude(text, negative);
    const uint32_t value = magnitude > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

uint32_t QHParseWantHex(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    uint32_t value = 0;
    for (int n = 0; n < 8 && DigitValue(*p) < 16; ++n, ++p)
        value = value << 4 | static_cast<uint32_t>(DigitValue(*p));
    return value;
}
