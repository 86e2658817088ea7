#include "simulator/sim/h/QHSimulatorSystemService.h"

#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKTimer.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodTunables.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorCheats.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

constexpr uint32_t kMessageEmptyRequests = 178;
constexpr uint32_t kMessageFamilyDeleted = 164;
constexpr uint32_t kMessageFamilyEvicted = 166;
constexpr uint32_t kMessagePreLotRemoval = 175;
constexpr uint32_t kMessageNeighborhoodRemoved = 198;
constexpr uint32_t kMessageInterruptChanged = 0xABD68FED;
constexpr uint32_t kMessageFreeWillChanged = 0xEBD68FF9;
constexpr uint32_t kStateNeighborhoodView = 0xABEA28C7;

constexpr uint32_t kBackgroundPriority = 60000;
// The queue stops turning resources into objects once this much of the
// tick's time has gone (a 10 ms budget).
constexpr uint32_t kQueueBudgetMs = 9;

constexpr uint32_t kCLSID_VMSupport = 0x1B5A2044;
constexpr uint32_t kIID_VMSupport = 0xFB5A203A;
constexpr uint32_t kCLSID_PersistenceSupport = 0x5B561442;
constexpr uint32_t kIID_PersistenceSupport = 0x3B56143A;

constexpr uint32_t kTypeTPRP = 0x54505250;
constexpr uint32_t kTypeTRCN = 0x5452434E;
constexpr uint32_t kTextGroup = 0x7FA7DC7C;

constexpr int32_t kDirectionA[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
constexpr int32_t kDirectionB[9] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};

// The autonomy tunables of table 2: read into the run-wide values the
// autonomy code reads, handed to the simulator system, the room scores and
// the router, and stored back when entries were added or removed.
class cQHAutonomyTuning final : public cJBUnknownImplOf<cIQHTuningHolder> {
public:
    cIQHResourceFile* GetTable() override { return QHGlobalTuningSource(); }
    int16_t GetCount() override { return kQHAutonomyTuningTable; }
    bool IsLoaded() override { return mLoaded; }
    bool Load() override {
        cJBRefPtr<cIJBUnknown> made(QHCreateTuningTable());
        cJBRefPtr<cIQHTuningTable> table;
        if (!made || !made->QueryInterface(kJBIID_cIQHTuningTable, table.ReceiveInto()) || !table)
            return false;
        cIQHResourceFile* source = GetTable();
        if (source)
            table->Load(source, kQHAutonomyTuningTable);
        if (QHReadAutonomyTunables(*table, QHCurrentAutonomyTunableTargets()) && source)
            table->Save(source, kQHAutonomyTuningTable);
        mLoaded = true;
        return true;
    }

private:
    bool mLoaded = false;
};

// The game persistence system's background reading.
class cPersistBackground final : public cIQHBackgroundSource {
public:
    void Request(const cJBResourceKey& key, uint32_t priority) override {
        if (cIQHPersistSystem* persist = GetPersistSystem())
            persist->RequestBackground(key, priority, 0, false, false);
    }
    bool IsAvailable(const cJBResourceKey& key) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist && persist->IsBackgroundAvailable(key);
    }
    bool IsQueued(const cJBResourceKey& key) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist && persist->IsBackgroundQueued(key);
    }
};

template <class T>
T* CreateByClass(uint32_t classId, uint32_t iid) {
    cIJBCOM* com = GetCOM();
    void* out = nullptr;
    if (!com || !com->GetClassObject(classId, iid, &out))
        return nullptr;
    return static_cast<T*>(out);
}

template <class T>
void ReleaseInto(T*& member) {
    if (member) {
        T* old = member;
        member = nullptr;
        old->Release();
    }
}

// The three calls the object folder makes of this service.
cQHSimulatorSystem* gFolderTarget = nullptr;
const sQHObjectFolderSimulatorCalls kFolderCalls{
    [](const cIJBString&) {},
    []() {},
    [](uint32_t type, uint32_t) {
        if (!gFolderTarget)
            return;
        cJBRefPtr<cIJBPersistDBKeyFilter> filter(new cJBDBKeyTypeFilter(type));
        gFolderTarget->RequestResources(filter.Get());
    },
};

void SetSimulatorGlobalIfCurrent(int32_t index, bool on) {
    if (cIQHSimulator* simulator = QHGetSimulator())
        simulator->SetSimulatorGlobal(index, on ? 1 : 0);
}

}  // namespace

cQHSimulatorSystem::cQHSimulatorSystem()
    : cJBSystemService(kJBSID_KynSystem, -1000000),
      mMessageIds{kMessageEmptyRequests, kMessagePreLotRemoval, kMessageFamilyDeleted, kMessageFamilyEvicted,
                  kMessageNeighborhoodRemoved} {
    mObjectCache.reserve(193);
}

cQHSimulatorSystem::~cQHSimulatorSystem() {
    ReleaseComponents();
}

bool cQHSimulatorSystem::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kJBIID_cIQHSimulatorSystem) {
        *out = static_cast<cIQHSimulatorSystem*>(this);
        AddRef();
        return true;
    }
    if (out && iid == kJBIID_cIJBMessageTarget) {
        *out = static_cast<cIJBMessageTarget*>(this);
        AddRef();
        return true;
    }
    return cJBSystemService::QueryInterface(iid, out);
}

bool cQHSimulatorSystem::Init() {
    cJBSystemService::Init();
    if (mStarted)
        return true;
    mStarted = true;
    if (cIJBMessageServer* server = GetMessageServer()) {
        for (uint32_t id : mMessageIds)
            server->Subscribe(this, id);
        // The property changes of "freeWill" and "interrupt" arrive as
        // messages of their own.
        server->Subscribe(this, kMessageFreeWillChanged);
        server->Subscribe(this, kMessageInterruptChanged);
    }
    mVMSupport = CreateByClass<cIJBUnknown>(kCLSID_VMSupport, kIID_VMSupport);
    mBehaviourSupport = CreateByClass<cIJBUnknown>(kQHCLSID_cQHTreeFinder, kJBIID_cIQHTreeFinder);
    QHRegisterSimulatorCheats();
    if (!mAutonomyTuning) {
        mAutonomyTuning = new cQHAutonomyTuning;
        mAutonomyTuning->AddRef();
    }
    if (!mLotTuning)
        mLotTuning = QHCreateNeighborhoodTunables();
    mPersonQuery = CreateByClass<cIQHPersonQuery>(kQHCLSID_cQHPersonQuery, kJBIID_cIQHPersonQuery);
    mPersistenceSupport = CreateByClass<cIJBUnknown>(kCLSID_PersistenceSupport, kIID_PersistenceSupport);
    mRandom.Seed(-1);
    if (cIJBFrameWork* framework = GetFrameWork()) {
        framework->AddTickService(this);
        framework->AddIdleService(this);
    }
    gFolderTarget = this;
    QHSetObjectFolderSimulatorCalls(&kFolderCalls);
    return true;
}

void cQHSimulatorSystem::ReleaseComponents() {
    mObjectCache.clear();
    mIncoming.clear();
    mPending.clear();
    mPendingCount = 0;
    ReleaseInto(mBehaviourSupport);
    SetActiveController(nullptr);
    ReleaseInto(mVMSupport);
    // The service owns its holders: the one reference taken at Init.
    ReleaseInto(mAutonomyTuning);
    ReleaseInto(mLotTuning);
    ReleaseInto(mPersonQuery);
    ReleaseInto(mPersistenceSupport);
}

bool cQHSimulatorSystem::Shutdown() {
    if (!mStarted)
        return cJBSystemService::Shutdown();
    mStarted = false;
    if (cIJBMessageServer* server = GetMessageServer()) {
        for (uint32_t id : mMessageIds)
            server->Unsubscribe(this, id);
        server->Unsubscribe(this, kMessageFreeWillChanged);
        server->Unsubscribe(this, kMessageInterruptChanged);
    }
    QHUnregisterSimulatorCheats();
    if (gFolderTarget == this) {
        QHSetObjectFolderSimulatorCalls(nullptr);
        gFolderTarget = nullptr;
    }
    ReleaseComponents();
    if (cIJBFrameWork* framework = GetFrameWork()) {
        framework->RemoveTickService(this);
        framework->RemoveIdleService(this);
    }
    return cJBSystemService::Shutdown();
}

cIQHBackgroundSource* cQHSimulatorSystem::Source() {
    static cPersistBackground persist;
    return mSource ? mSource : &persist;
}

bool cQHSimulatorSystem::OnTick(uint32_t) {
    cXKTimer timer(cXKTimer::kModeMilliseconds);
    timer.Restart();
    cIQHBackgroundSource* source = Source();
    while (!mIncoming.empty() && mPendingCount < kQHMaxPendingResources) {
        mPending.push_back(mIncoming.front());
        mIncoming.pop_front();
        ++mPendingCount;
        source->Request(mPending.back(), kBackgroundPriority);
    }
    // A lost request is asked for again at most once per tick: under a
    // virtual clock the budget never runs out and the walk would repeat.
    bool reRequested = false;
    while (!mPending.empty()) {
        if (timer.GetElapsed() > kQueueBudgetMs)
            break;
        const cJBResourceKey key = mPending.front();
        if (source->IsAvailable(key)) {
            mPending.pop_front();
            --mPendingCount;
            cJBRefPtr<cIJBUnknown> made;
            GetResourceObject(key, kJBIID_cIJBUnknown, made.ReceiveInto());
            continue;
        }
        if (source->IsQueued(key) || reRequested)
            break;
        reRequested = true;
        for (auto it = mPending.begin(); it != mPending.end(); ++it) {
            source->Request(*it, kBackgroundPriority);
            auto next = std::next(it);
            if (next != mPending.end() && source->IsQueued(*next))
                break;
        }
    }
    return true;
}

bool cQHSimulatorSystem::OnIdle(int32_t) {
    return true;
}

bool cQHSimulatorSystem::DoMessage(cIJBMessage* message) {
    if (!message)
        return false;
    const uint32_t id = message->GetType();
    if (id == kMessageEmptyRequests) {
        mIncoming.clear();
        return true;
    }
    if (id == kMessageInterruptChanged && message->HasData1()) {
        SetInterrupt(message->GetData1() != 0);
        return true;
    }
    if (id == kMessageFreeWillChanged && message->HasData1()) {
        SetFreeWill(message->GetData1() != 0);
        return true;
    }
    cIQHObjectManager* module = QHGetObjectManager();
    if (QHGetGameState() != kStateNeighborhoodView || !module)
        return false;
    const char* name = nullptr;
    bool needsSecond = false;
    bool passSecond = false;
    switch (id) {
    case kMessageFamilyDeleted:
        name = "NS_FamilyDeleted";
        break;
    case kMessageFamilyEvicted:
        name = "NS_FamilyEvictedFromLot";
        needsSecond = passSecond = true;
        break;
    case kMessagePreLotRemoval:
        name = "NS_PreLotRemoval";
        break;
    case kMessageNeighborhoodRemoved:
        name = "NS_NeighborhoodRemoved";
        needsSecond = true;
        break;
    default:
        return false;
    }
    if (!message->HasData1() || (needsSecond && !message->HasData2()))
        return false;
    const cXKString treeName(name);
    const auto first = static_cast<int16_t>(message->GetData1());
    const auto second = passSecond ? static_cast<int16_t>(message->GetData2()) : int16_t{0};
    module->RunNamedTreeOnAll(treeName, first, second, 0, 0);
    return true;
}

bool cQHSimulatorSystem::GetTunable(uint32_t id, float* out) {
    if (id < kQHTunableLowAttenuation || id > kQHTunableVisitorHighAttenuation)
        return false;
    if (out)
        *out = mTunables[id - kQHTunableLowAttenuation];
    return true;
}

bool cQHSimulatorSystem::SetTunable(uint32_t id, float value) {
    if (id < kQHTunableLowAttenuation || id > kQHTunableVisitorHighAttenuation)
        return false;
    mTunables[id - kQHTunableLowAttenuation] = value;
    return true;
}

void cQHSimulatorSystem::SetActiveController(cIQHActiveController* controller) {
    if (controller == mActiveController)
        return;
    if (cIQHActiveController* old = mActiveController) {
        mActiveController = nullptr;
        old->Deactivate();
        old->Release();
    }
    if (controller) {
        controller->AddRef();
        mActiveController = controller;
        controller->Activate();
    }
}

void cQHSimulatorSystem::SetFreeWill(bool on) {
    mFreeWill = on;
    SetSimulatorGlobalIfCurrent(30, on);
}

void cQHSimulatorSystem::SetSecondFlag(bool on) {
    mSecondFlag = on;
    SetSimulatorGlobalIfCurrent(42, on);
}

void cQHSimulatorSystem::ReleaseErrorDialogs() {
    if (mErrorDialogSuppression > 0)
        --mErrorDialogSuppression;
}

void cQHSimulatorSystem::AppendReportText(const char* text) {
    if (text) {
        const cXKString more(text);
        mReportText.AppendString(more);
    }
}

int32_t cQHSimulatorSystem::GetDirectionTableA(int32_t direction) {
    return direction >= 0 && direction <= 8 ? kDirectionA[direction] : 0;
}

int32_t cQHSimulatorSystem::GetDirectionTableB(int32_t direction) {
    return direction >= 0 && direction <= 8 ? kDirectionB[direction] : 0;
}

bool cQHSimulatorSystem::LookupTable(int32_t table, int32_t entry, cIJBString& out) {
    cIJBPersistResourceManager* resources = GetPersistServiceShared();
    if (!resources)
        return false;
    cJBResourceKey key;
    key.type = kJBResourceTypeTextList;
    key.group = kTextGroup;
    key.instance = static_cast<uint32_t>(table * 65536 + entry);
    cJBRefPtr<cIJBString> text;
    if (!resources->GetResource(key, kJBIID_cIJBString, text.ReceiveInto(), 0, 0) || !text)
        return false;
    out.AssignString(*text);
    return true;
}

bool cQHSimulatorSystem::LookupText137(int32_t value, cIJBString& out) {
    int32_t entry = QHTextEntryFor137(value);
    if (entry < 0)
        return false;
    if (entry == 0)
        entry = 1;
    return LookupTable(137, entry, out);
}

bool cQHSimulatorSystem::LookupText137Entry91(cIJBString& out) {
    return LookupTable(137, 91, out);
}

bool cQHSimulatorSystem::LookupText137Entry92(cIJBString& out) {
    return LookupTable(137, 92, out);
}

namespace {

// Age flags to their entries in table 173; -1 when the flag has none.
int32_t AgeEntry(int32_t flag, const int32_t (&entries)[6]) {
    constexpr int32_t kFlags[6] = {1, 2, 4, 2048, 8192, 16384};
    for (int32_t i = 0; i < 6; ++i)
        if (kFlags[i] == flag)
            return entries[i];
    return -1;
}

// Group kinds to their entries in table 174; -1 when the kind has none.
int32_t GroupEntry(int32_t kind, const int32_t (&entries)[8]) {
    constexpr int32_t kKinds[8] = {2, 3, 4, 7, 8, 9, 10, 12};
    for (int32_t i = 0; i < 8; ++i)
        if (kKinds[i] == kind)
            return entries[i];
    return -1;
}

}  // namespace

bool cQHSimulatorSystem::LookupAgeText(int32_t flag, cIJBString& out) {
    const int32_t entry = AgeEntry(flag, {2, 1, 5, 6, 7, 4});
    return entry >= 0 && LookupTable(173, entry, out);
}

bool cQHSimulatorSystem::LookupGroupText(int32_t kind, cIJBString& out) {
    const int32_t entry = GroupEntry(kind, {1, 2, 3, 4, 5, 6, 7, 15});
    return entry >= 0 && LookupTable(174, entry, out);
}

bool cQHSimulatorSystem::LookupAgeText2(int32_t flag, cIJBString& out) {
    const int32_t entry = AgeEntry(flag, {9, 8, 12, 13, 14, 11});
    return LookupTable(173, entry >= 0 ? entry : flag, out);
}

bool cQHSimulatorSystem::LookupGroupText2(int32_t kind, cIJBString& out) {
    const int32_t entry = GroupEntry(kind, {8, 9, 10, 11, 12, 13, 14, 16});
    return entry >= 0 && LookupTable(174, entry, out);
}

// No operation of the support object is named for these calls; they answer
// 0 as a missing support object does.
JBWord cQHSimulatorSystem::BehaviourSupportCall1(JBWord, JBWord, JBWord) {
    return 0;
}
JBWord cQHSimulatorSystem::BehaviourSupportCall2(JBWord, JBWord, JBWord) {
    return 0;
}
JBWord cQHSimulatorSystem::BehaviourSupportCall3(JBWord, JBWord, JBWord) {
    return 0;
}
JBWord cQHSimulatorSystem::BehaviourSupportCall4(JBWord, JBWord, JBWord) {
    return 0;
}
JBWord cQHSimulatorSystem::BehaviourSupportCall5(JBWord, JBWord, JBWord) {
    return 0;
}
JBWord cQHSimulatorSystem::BehaviourSupportCall6(JBWord, JBWord, JBWord) {
    return 0;
}

void cQHSimulatorSystem::CreateObjectAtScreenCenter(cIQHObjectDefinition* definition) {
    cIQHObjectManager* module = QHGetObjectManager();
    cJBRefPtr<cIQHObjectType> type;
    if (!module || !definition ||
        !definition->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()))
        return;
    const int16_t id = module->CreateObject(type.Get(), 0, nullptr, false);
    if (!module->GetObjectById(id))
        return;
    if (definition->GetFieldValue(9) == 7)
        return;
    // No main toolbar answers for the lot position under the window centre
    // here, so there is no tile to place the object on.
    module->DeleteObject(id);
}

bool cQHSimulatorSystem::GetTreeResource(cIJBUnknown* owner, uint32_t type, int32_t index, uint32_t iid,
                                         void** out) {
    if (type != kTypeTPRP && type != kTypeTRCN)
        return false;
    cJBRefPtr<cIQHTreeFinder> finder;
    if (!owner || !owner->QueryInterface(kJBIID_cIQHTreeFinder, finder.ReceiveInto()))
        return false;
    const auto id = static_cast<int16_t>(index);
    cJBResourceKey key;
    key.type = type;
    key.group = finder->GroupForId(id);
    key.instance = static_cast<uint32_t>(static_cast<int32_t>(id));
    cIJBPersistResourceManager* resources = GetPersistServiceShared();
    if (resources && resources->GetResource(key, iid, out, 0, 0))
        return true;
    cJBRefPtr<cIJBUnknown> made;
    cIJBPersistResource* part = nullptr;
    if (type == kTypeTPRP) {
        cJBRefPtr<cIJBUnknown> holder(QHCreateTreeLabels());
        cJBRefPtr<cIQHTreeLabels> labels;
        if (!holder->QueryInterface(kJBIID_cIQHTreeLabels, labels.ReceiveInto()))
            return false;
        labels->Init(finder.Get(), id);
        if (labels->Load() != 0)
            return false;
        part = labels->GetResourcePart();
        made = holder;
    } else {
        cJBRefPtr<cIJBUnknown> holder(QHCreateTreeConstantNames());
        cJBRefPtr<cIQHTreeConstantNames> names;
        if (!holder->QueryInterface(kJBIID_cIQHTreeConstantNames, names.ReceiveInto()))
            return false;
        if (names->LoadWithConstants(finder->SourceForId(id), id) != 0)
            return false;
        part = names->GetResourcePart();
        made = holder;
    }
    if (part) {
        part->SetKey(key);
        if (resources)
            resources->AddResource(part);
    }
    return made->QueryInterface(iid, out);
}

bool cQHSimulatorSystem::GetResourceObject(const cJBResourceKey& key, uint32_t iid, void** out) {
    cIJBPersistResourceManager* resources = GetPersistServiceShared();
    if (GetOptionalDllService())
        return resources && resources->GetResource(key, iid, out, 0, 0);
    auto it = mObjectCache.find(key);
    if (it != mObjectCache.end())
        return it->second->QueryInterface(iid, out);
    cJBRefPtr<cIJBUnknown> loaded;
    if (!resources ||
        !resources->GetResource(key, kJBIID_cIJBUnknown, loaded.ReceiveInto(), 0, 0) ||
        !loaded)
        return false;
    auto placed = mObjectCache.emplace(key, loaded);
    return placed.first->second->QueryInterface(iid, out);
}

void cQHSimulatorSystem::RequestResources(cIJBUnknown* filter) {
    cIJBPersistResourceManager* resources = GetPersistServiceShared();
    cJBRefPtr<cIJBPersistDBKeyFilter> keys;
    if (!resources || !filter ||
        !filter->QueryInterface(kJBIID_cIJBPersistDBKeyFilter, keys.ReceiveInto()))
        return;
    JBResourceKeyList found;
    resources->GetRecordKeys(found, keys.Get());
    for (const cJBResourceKey& key : found)
        mIncoming.push_back(key);
}

int32_t cQHSimulatorSystem::AgeGroupFromDays(int32_t days) {
    if (days <= 1)
        return 7;
    if (days <= 2)
        return 2;
    if (days <= 15)
        return 1;
    if (days <= 18)
        return 3;
    if (days <= 50)
        return 0;
    return 4;
}

void* cQHSimulatorSystem::GetStaticRecord() {
    // Shared with the people subsystem, which gives it its meaning.
    static uint8_t record[64] = {};
    return record;
}
