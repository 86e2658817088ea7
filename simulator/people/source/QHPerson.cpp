// The person object: construction, the interfaces it answers, its
// initialisation with the shared weight curves, its tick (motive upkeep,
// timed motive changes, mood, memory score and proximity), the motive
// change primitive, the person-only data references and the data reset.
#include "simulator/people/h/QHPerson.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHRoomGraph.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/source/QHPeopleShared.h"

namespace {

constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr int16_t kErrorBadTemp = 2;
constexpr int16_t kErrorBadMotive = 26;
constexpr int16_t kErrorDataValueOutOfRange = 20;
constexpr int16_t kErrorBadPersonData = 33;
constexpr int16_t kOpcodeMotiveChange = 29;
constexpr int16_t kOpcodeFindBestAction = 3;
constexpr int16_t kOpcodeInteractionQueue = 17;
constexpr int16_t kOpcodePersonQuery = 30;
constexpr int16_t kOpcodePushedTreeFor = 37;
constexpr int32_t kUpkeepTicks = 60;
constexpr uint32_t kOutOfWorld = 0x10000;
// Motives 1, 2, 10, 11 and 12 never enter the mood.
constexpr uint32_t kNotInMood = (1u << 1) | (1u << 2) | (1u << 10) | (1u << 11) | (1u << 12);
// Memory tokens: flag 0x2 marks a decaying memory, 0x1 one the summary shows.
constexpr uint16_t kMemoryDecays = 2;
constexpr uint16_t kMemoryShown = 1;
constexpr uint16_t kMemoryFaded = 4;
constexpr int32_t kMemoryProperties = 12;
constexpr int32_t kPruneAbove = 1000;
constexpr int32_t kNewestKept = 100;
// Proximity: joining under 2.5 tiles, leaving over 3.0; the visible set also
// needs a bearing within 67.5 degrees of the facing.
constexpr float kJoinDistance = 2.5f;
constexpr float kLeaveDistance = 3.0f;
constexpr float kVisibleBearing = 67.5f * 3.14159265f / 180.0f;
constexpr float kPi = 3.14159265f;

// The decay-rate person data of each motive; -1 where a motive has none.
constexpr int16_t kDecayRate[16] = {100, -1, -1, -1, -1, 96, 94, 93, 97, 95, -1, -1, -1, -1, 99, 101};
// The default decay rates 93-101 a data reset sets when all are 0.
constexpr int16_t kDefaultRates[9] = {-400, -30, -200, -200, -100, -50, -100, -30, -100};

// The shared sets by row: elder, adult, teen, child, toddler, baby, kind 1
// grown, kind 2 grown; their dump files (the last two are not dumped).
constexpr const char* kSharedDumpFiles[6] = {"ElderDebugWeights.txt", "AdultDebugWeights.txt",
                                             "TeenDebugWeights.txt",  "ChildDebugWeights.txt",
                                             "ToddlerDebugWeights.txt", "BabyDebugWeights.txt"};
constexpr const char* kEffectDumpFiles[6] = {"ElderDebugEffectWeights.txt", "AdultDebugEffectWeights.txt",
                                             "TeenDebugEffectWeights.txt",  "ChildDebugEffectWeights.txt",
                                             "ToddlerDebugEffectWeights.txt", "BabyDebugEffectWeights.txt"};
constexpr int32_t kRowElder = 0, kRowAdult = 1, kRowTeen = 2, kRowChild = 3, kRowToddler = 4, kRowBaby = 5,
                  kRowKind1Grown = 6, kRowKind2Grown = 7;

cJBRefPtr<cIQHMotiveCurveSet> gSharedSets[8];
bool gSharedLoaded = false;
bool gContentMaskRead = false;
uint32_t gContentMask = 0;

// The motive set's source of decay rates: the person's data, reached
// through a plain pointer that the person clears when it goes.
class cRateSource final : public cJBCountedSlotsOf<cRateSource, cIQHMotiveRateSource> {
public:
    explicit cRateSource(cIQHPersonData* person) : mPerson(person) {}
    // Other questions are the person's: the environment scorer finds the
    // person it scores through its motive source.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (cJBCountedSlotsOf::QueryInterface(iid, out))
            return true;
        return iid != kJBIID_cIJBUnknown && mPerson && mPerson->QueryInterface(iid, out);
    }
    int16_t GetRateValue(int32_t index, int32_t) override { return mPerson ? mPerson->GetPersonData(index) : 0; }
    void Forget() { mPerson = nullptr; }

private:
    cIQHPersonData* mPerson;
};

}  // namespace

bool QHPeopleTestingCheats() {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return false;
    bool on = false;
    if (Any* value = holder->GetProperty("testingCheatsEnabled")) {
        if (value->GetTypeId() == AnyBoolean::kTypeId)
            on = static_cast<AnyBoolean*>(value)->Get();
        else if (value->GetTypeId() == AnySint32::kTypeId)
            on = static_cast<AnySint32*>(value)->Get() != 0;
        else if (value->GetTypeId() == AnyUint32::kTypeId)
            on = static_cast<AnyUint32*>(value)->Get() != 0;
    }
    holder->Release();
    return on;
}

namespace {

// Debug curve files are written only with the testing cheats on and the
// "dumpCurves" switch on the command line.
bool DumpCurvesWanted() {
    cIJBFrameWork* framework = GetFrameWork();
    cIJBCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    return line && line->HasSwitch("dumpCurves") && QHPeopleTestingCheats();
}

int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- construction

cQHPerson::cQHPerson(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {
    if (cIJBUnknown* made = QHCreateMotiveVector())
        made->QueryInterface(kJBIID_cIQHMotiveVector, mMotives.ReceiveInto());
    mRates = cJBRefPtr<cIQHMotiveRateSource>(new cRateSource(this));
    if (mMotives) {
        mMotives->Reset();
        mMotives->SetSource(mRates.Get());
    }
    if (!gContentMaskRead) {
        gContentMask = GetInstalledContentMask();
        gContentMaskRead = true;
    }
    // An empty current and previous interaction from the start.
    for (cJBRefPtr<cIQHInteraction>* slot : {&mCurrent, &mPrevious}) {
        *slot = NewInteraction();
        (*slot)->SetIconObject(nullptr);
    }
    // The router comes from the routing library through the component
    // object; without it the person simply has no router component.
    if (cIQHObjectComponent* router =
            JBNewThroughCOM<cIQHObjectComponent>(kQHCLSID_cQHRouter, kJBIID_cIQHObjectComponent)) {
        AttachComponent(kQHCLSID_cQHRouter, router);
        router->Release();
        // The router reaches its person only through the owner it is given:
        // the component list answers every query for the object.
        if (cJBRefPtr<cIQHRouter> bound = Router())
            bound->SetOwner(GetComponentList());
    }
}

cQHPerson::~cQHPerson() {
    ClearClassData();
    if (mRates)
        static_cast<cRateSource*>(mRates.Get())->Forget();
}

cQHPerson* QHCreatePerson(cIQHObjectType* record, cIQHObjectManager* owner) {
    return new cQHPerson(record, owner);
}

void QHReleasePersonCurves() {
    cQHPerson::ReleaseSharedCurveSets();
}

bool cQHPerson::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cQHPerson) {
        *out = static_cast<cQHObjectInstance*>(this);
    } else if (iid == kJBIID_cIQHPersonData) {
        *out = static_cast<cIQHPersonData*>(this);
    } else if (iid == kJBIID_cIQHPersonState) {
        *out = static_cast<cIQHPersonState*>(this);
    } else if (iid == kJBIID_cIQHPersonAutonomy) {
        *out = static_cast<cIQHPersonAutonomy*>(this);
    } else {
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

cIJBUnknown* cQHPerson::GetTreeStackInterface() {
    return static_cast<cIQHObjectInstance*>(this);
}

cJBRefPtr<cIQHRouter> cQHPerson::Router() {
    cJBRefPtr<cIQHRouter> router;
    QueryComponent(kQHCLSID_cQHRouter, kJBIID_cIQHRouter, router.ReceiveInto());
    return router;
}

void cQHPerson::ClearClassData() {
    // The router holds its owner: unbinding it first breaks that cycle.
    if (cJBRefPtr<cIQHRouter> router = Router())
        router->SetOwner(nullptr);
    DetachComponentById(kQHCLSID_cQHRouter);
    if (mScorer) {
        mScorer->Unbind();
        mScorer.Reset();
    }
    if (mMotives) {
        mMotives->SetSource(nullptr);
        mMotives.Reset();
    }
    ClearPendingInteractions();
    for (cJBRefPtr<cIQHInteraction>* held : {&mCurrent, &mPrevious, &mRunning}) {
        if (*held)
            (*held)->ClearObjectIds();
        held->Reset();
    }
    while (!mQueue.empty())
        DropFirstQueuedInteraction();
    while (!mPending.empty())
        DropFirstPendingInteraction();
    ClearSuspended();
    mHistory.clear();
    mChanges.clear();
    mSummary.clear();
}

// ---------------------------------------------------------------- initialisation

cIQHMotiveCurveSet* cQHPerson::SharedCurveSet(int32_t row) {
    return row >= 0 && row < 8 ? gSharedSets[row].Get() : nullptr;
}

void cQHPerson::ReleaseSharedCurveSets() {
    for (auto& set : gSharedSets)
        set.Reset();
    gSharedLoaded = false;
    gContentMaskRead = false;
}

void cQHPerson::Initialize(uint32_t initFlags) {
    cQHObjectInstance::Initialize(initFlags);
    mScorer = cJBRefPtr<cIQHMotiveScorer>(QHCreateMotiveScorer());
    mScorer->BindPerson(this);
    if (!gSharedLoaded) {
        for (int32_t row = 0; row < 8; ++row) {
            gSharedSets[row] = cJBRefPtr<cIQHMotiveCurveSet>(QHCreateMotiveCurveSet(kQHMotiveCount));
            for (int32_t i = 0; i < gSharedSets[row]->GetCount(); ++i) {
                gSharedSets[row]->GetCurve(i)->Clear(32);
                gSharedSets[row]->GetCurve(i)->SetIndex(i);
            }
            gSharedSets[row]->Load({kQHMotiveCurveListType, kQHMotiveCurveGroup,
                                    kQHSharedCurveBase + static_cast<uint32_t>(row), 0});
        }
        gSharedLoaded = true;
        if (DumpCurvesWanted())
            for (int32_t row : {kRowAdult, kRowChild, kRowTeen, kRowElder, kRowToddler, kRowBaby})
                gSharedSets[row]->DumpValues(kSharedDumpFiles[row]);
    }
    mInitialized = true;
}

int32_t cQHPerson::FinishClassLoad(int32_t version) {
    cQHObjectInstance::FinishClassLoad(version);
    RebuildMemorySummary(true, true);
    return 0;
}

// ---------------------------------------------------------------- person data

int16_t cQHPerson::GetPersonData(int32_t index) {
    return index >= 0 && index < kQHPersonDataCount ? mPersonData[index] : static_cast<int16_t>(0);
}

void cQHPerson::SetPersonData(int32_t index, int32_t value) {
    if (index >= 0 && index < kQHPersonDataCount)
        mPersonData[index] = static_cast<int16_t>(value);
}

float cQHPerson::GetMotive(int32_t motive) {
    if (motive < 0 || motive >= kQHMotiveCount || !mMotives)
        return 0.0f;
    if (motive == 13 && mPersonData[kQHPersonDataMotive13Override] != 0)
        return mPersonData[kQHPersonDataMotive13Override];
    return mMotives->GetCurrent(motive);
}

float cQHPerson::GetMotiveSetValue(int32_t index) {
    return mMotives ? mMotives->GetCurrent(index) : 0.0f;
}

float cQHPerson::GetMotiveArrayA(int32_t index) {
    return mMotives && index >= 0 && index < kQHMotiveCount ? mMotives->GetCurrent(index) : 0.0f;
}

float cQHPerson::GetMotiveArrayB(int32_t index) {
    return mMotives && index >= 0 && index < kQHMotiveCount ? mMotives->GetCopied(index) : 0.0f;
}

int32_t cQHPerson::GetMoodScaled(int32_t n) {
    const int32_t divisor = n == 0 ? 0 : 200 / n;
    if (divisor == 0)
        return 0;
    return static_cast<int32_t>((GetMotive(3) + 100.0f) / static_cast<float>(divisor));
}

int16_t cQHPerson::LowerCounter189() {
    if (mPersonData[189] >= 1)
        return --mPersonData[189];
    return mPersonData[189];
}

int16_t cQHPerson::LowerCounter172() {
    // Only in a neighbourhood of kind 2, which no component reports yet.
    return mPersonData[172];
}

void cQHPerson::SetShortD(int16_t value) {
    mShortD = value;
    mPersonData[178] = value;
}

void cQHPerson::SetShortE(int16_t value) {
    mShortE = value;
    mPersonData[176] = value;
}

void cQHPerson::GetFoundIcon(int32_t* tableIndex, uint32_t* guid, int16_t* objectId) {
    // The icon of the interaction autonomy chose last.
    if (tableIndex)
        *tableIndex = mLastChoiceValues[0];
    if (guid)
        *guid = static_cast<uint32_t>(mLastChoiceValues[1]);
    if (objectId)
        *objectId = static_cast<int16_t>(mLastChoiceValues[2]);
}

void cQHPerson::AddRouterId(int16_t id) {
    if (cJBRefPtr<cIQHRouter> router = Router())
        router->AddTemporaryObject(id);
}

bool cQHPerson::CollectReachableRooms(std::set<int16_t>& rooms, int16_t room) {
    rooms.clear();
    cIQHObjectManager* module = GetObjectModule();
    cIJBUnknown* graphObject = module ? module->GetRoomGraph() : nullptr;
    cJBRefPtr<cIQHRoomGraph> graph;
    if (!graphObject || !graphObject->QueryInterface(kJBIID_cIQHRoomGraph, graph.ReceiveInto()) || !graph)
        return false;
    std::vector<int16_t> found;
    if (!graph->FindReachableRooms(nullptr, room, found))
        return false;
    rooms.insert(found.begin(), found.end());
    return true;
}

cIQHInventory* cQHPerson::GetNeighbourRecord() {
    cIQHInventorySource* source = QHGetInventorySource();
    return source ? source->GetNeighborInventory(GetNeighbourId()) : nullptr;
}

bool cQHPerson::IsSelectable() {
    return mPersonData[32] == 0;
}

void cQHPerson::ResetActions(cIQHObjectInstance* other) {
    OnObjectReset(other);
}

// ---------------------------------------------------------------- tick

uint8_t cQHPerson::RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) {
    UpdateYieldMark(true);
    const uint8_t result = cQHObjectInstance::RunBehaviourStep(tick, fast, stepWord);
    CheckChangedData(static_cast<JBWord>(tick), static_cast<JBWord>(result != 0));
    return result;
}

void cQHPerson::CheckChangedData(JBWord tick, JBWord running) {
    cQHObjectInstance::CheckChangedData(tick, running);
    Tick(static_cast<int32_t>(tick), running != 0);
}

void cQHPerson::Tick(int32_t tick, bool running) {
    mNearbyStale = 1;
    if (running) {
        if (tick >= mLastUpkeep + kUpkeepTicks) {
            mLastUpkeep = tick;
            if (mPersonData[29] == 0 && mMotives) {
                mMotives->Update();
                RecomputeMood();
            }
        }
        ++mPersonData[27];
        if (mPersonData[29] < 2 && mMotives) {
            for (const sMotiveChange& change : mChanges) {
                float* motive = mMotives->GetCurrentRef(change.motive);
                const float m = *motive;
                if (change.perTick >= 0.0f && m < change.target)
                    *motive = std::min(m + change.perTick, change.target);
                else if (change.perTick < 0.0f && m > change.target)
                    *motive = std::max(m + change.perTick, change.target);
            }
        }
        if (mPersonData[1] != 0)
            mPersonData[1] = 0;
    }
    UpdateClosePeople();
    UpdateVisiblePeople();
    if (mInitialized && (mPersonData[176] != mSeen176 || mPersonData[178] != mSeen178)) {
        mSeen176 = mPersonData[176];
        mSeen178 = mPersonData[178];
        // The want simulator's update follows once it is a component here.
    }
}

// The curve row of the person's life stage; -1 for the young of kinds 1
// and 2, which have no row of their own.
int32_t cQHPerson::LifeStageRow() {
    if (IsElder())
        return kRowElder;
    if (IsAdult())
        return kRowAdult;
    if (IsTeen())
        return kRowTeen;
    if (IsChild())
        return kRowChild;
    if (IsToddler())
        return kRowToddler;
    if (IsBaby())
        return kRowBaby;
    if (IsKind2Young() || IsKind1Young())
        return -1;
    if (IsKind2Grown())
        return kRowKind2Grown;
    if (IsKind1Grown())
        return kRowKind1Grown;
    return kRowAdult;
}

cIQHMotiveCurveSet* cQHPerson::GetLifeStageRecord() {
    const int32_t row = LifeStageRow();
    return gSharedSets[row < 0 ? kRowAdult : row].Get();
}

void cQHPerson::RecomputeMood() {
    if (!mMotives)
        return;
    float sum = 0.0f, total = 0.0f;
    if (cIQHMotiveCurveSet* set = GetLifeStageRecord()) {
        const int32_t count = std::min(set->GetCount(), kQHMotiveCount);
        const uint32_t leftOut = kNotInMood | static_cast<uint16_t>(mPersonData[118]);
        for (int32_t i = 0; i < count; ++i) {
            if (leftOut >> i & 1u)
                continue;
            const float v = GetMotive(i);
            const float w = set->GetCurve(i)->Evaluate(v);
            sum += w * v;
            total += w;
        }
    }
    // Without weight the mood is the offset alone.
    const float mood = mPersonData[163] + (total != 0.0f ? sum / total : 0.0f);
    mMotives->SetCurrent(3, mood);
    RebuildMemorySummary(false, true);
    mMotives->SetCurrent(4, mood);
}

// ---------------------------------------------------------------- memory

void cQHPerson::RebuildMemorySummary(bool decay, bool notify) {
    cIQHInventory* record = GetNeighbourRecord();
    if (!record)
        return;
    if (decay) {
        if (record->GetSingularCount() > kPruneAbove)
            PruneFadedMemories();
    } else if (!record->IsSingularDirty() && mSummaryBuilt) {
        return;
    }
    mSummaryBuilt = true;
    record->SetSingularDirty(false);
    mSummary.clear();
    for (int32_t i = 0, n = record->GetSingularCount(); i < n; ++i) {
        cIQHInventoryToken* token = record->GetSingularAt(i);
        if (!token || !token->HasFlags(kMemoryDecays) || token->GetPropertyCount() < kMemoryProperties)
            continue;
        const int32_t start = token->GetProperty(7), end = token->GetProperty(8);
        const int32_t step = std::abs(static_cast<int32_t>(token->GetProperty(9)));
        if (decay && step != 0) {
            int32_t current = token->GetProperty(10);
            if (end < start)
                current = std::clamp(current - step, end, start);
            else
                current = std::clamp(current + step, start, end);
            token->SetProperty(10, Clamp16(current));
        }
        if (token->HasFlags(kMemoryShown))
            mSummary.push_back({static_cast<int32_t>(token->GetGuid()),
                                static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(token->GetProperty(6)))
                                                         << 16 |
                                                     static_cast<uint16_t>(token->GetProperty(5))),
                                token->GetProperty(0), token->GetProperty(10), start, end, token->GetProperty(11)});
    }
    ComputeMemoryScore();
    // The notification message waits for the message server's users.
    (void)notify;
}

void cQHPerson::ComputeMemoryScore() {
    if (mSummary.empty()) {
        mPersonData[54] = 0;
        return;
    }
    const int32_t b = static_cast<uint16_t>(mPersonData[46]);
    auto weight = [b](const sQHMemoryRecord& r) { return (r.categories & b) != 0 ? 1.2 : 1.0; };
    std::vector<const sQHMemoryRecord*> order;
    for (const sQHMemoryRecord& r : mSummary)
        order.push_back(&r);
    std::stable_sort(order.begin(), order.end(),
                     [](const sQHMemoryRecord* x, const sQHMemoryRecord* y) { return x->current > y->current; });
    const std::size_t take = std::min<std::size_t>(3, order.size());
    double positive = 0.0, negative = 0.0, sum = 0.0;
    for (std::size_t k = 0; k < take; ++k)
        if (order[k]->current > 0) {
            positive += weight(*order[k]);
            sum += weight(*order[k]) * order[k]->current;
        }
    for (std::size_t k = 0; k < take; ++k) {
        const sQHMemoryRecord* r = order[order.size() - 1 - k];
        if (r->current < 0) {
            negative += weight(*r);
            sum += weight(*r) * r->current;
        }
    }
    const double most = std::max(positive, negative);
    if (most == 0.0) {
        mPersonData[54] = 0;
        return;
    }
    double score = sum / most;
    double s = 0.0;
    for (const sQHMemoryRecord& r : mSummary)
        s += (r.categories & b) != 0 ? 2.0 * r.start : r.start;
    // No adjustment for a start-value sum of 0 or below.
    if (s > 0.0)
        score = score + s * (100.0 - score) / (s + 500.0);
    score = std::clamp(score, -100.0, 100.0);
    mPersonData[54] = static_cast<int16_t>(score);
}

void cQHPerson::PruneFadedMemories() {
    cIQHInventory* record = GetNeighbourRecord();
    if (!record)
        return;
    const int32_t n = record->GetSingularCount();
    bool changed = false;
    for (int32_t i = 0; i < n - kNewestKept; ++i) {
        cIQHInventoryToken* token = record->GetSingularAt(i);
        if (token && token->GetPropertyCount() >= kMemoryProperties && token->HasFlags(kMemoryDecays) &&
            !token->HasFlags(kMemoryShown) && token->GetProperty(10) == token->GetProperty(8) &&
            !token->HasFlags(kMemoryFaded)) {
            token->AddFlags(kMemoryFaded);
            changed = true;
        }
    }
    if (changed)
        record->SetSingularDirty(true);
}

bool cQHPerson::RequestMemorySummary(std::vector<sQHMemoryRecord>& records) {
    RebuildMemorySummary(false, false);
    records = mSummary;
    return true;
}

// ---------------------------------------------------------------- motive changes

bool cQHPerson::DispatchPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) {
    if (!node)
        return cQHObjectInstance::DispatchPrimitive(frame, node, result);
    switch (node->GetOpcode()) {
    case kOpcodeMotiveChange:
        *result = AddMotiveChange(node->OperandRecord()->bytes);
        return true;
    case kOpcodeFindBestAction: {
        const uint8_t* operand = node->OperandRecord()->bytes;
        const auto mask = static_cast<uint16_t>(operand[0] | operand[1] << 8);
        *result = FindBestAction(frame, mask, operand[3]) ? kPrimitiveTrue : kPrimitiveFalse;
        return true;
    }
    case kOpcodeInteractionQueue:
        *result = RunInteractionPrimitive(frame, node->OperandRecord()->bytes);
        return true;
    case kOpcodePersonQuery:
        *result = RunPersonQuery(frame, node->OperandRecord()->bytes);
        return true;
    case kOpcodePushedTreeFor:
        *result = HasPushedTreeFor(frame) ? kPrimitiveTrue : kPrimitiveFalse;
        return true;
    default:
        break;
    }
    return cQHObjectInstance::DispatchPrimitive(frame, node, result);
}

int32_t cQHPerson::AddMotiveChange(const uint8_t* operand) {
    auto word = [operand](int32_t at) {
        return static_cast<int16_t>(operand[at] | operand[at + 1] << 8);
    };
    const uint8_t flags = operand[7];
    if (flags & 1) {
        mChanges.clear();
        return kPrimitiveTrue;
    }
    const int32_t motive = operand[6];
    if (motive >= kQHMotiveCount || kDecayRate[motive] < 0)
        QHRaiseVMError(kErrorBadMotive);
    const int16_t amount = EvaluateOperand(operand[4], word(8), nullptr, nullptr, false, true);
    const int16_t target = EvaluateOperand(operand[5], word(10), nullptr, nullptr, false, true);
    if (flags & 2)
        mPersonData[kDecayRate[motive]] = 0;
    mChanges.push_back({static_cast<int16_t>(motive), static_cast<float>(amount) * 0.00055555557f,
                        static_cast<float>(target)});
    return kPrimitiveTrue;
}

// ---------------------------------------------------------------- data references

int16_t cQHPerson::PersonOnlyReference(int16_t owner, int16_t index, cQHShortVarRef& ref, bool readOnly,
                                       bool& computed) {
    switch (owner) {
    case 18:
        if (index < 0 || index >= kQHPersonDataCount)
            QHRaiseVMError(kErrorBadPersonData);
        ref.InitRange(mPersonData, index, kQHPersonDataCount);
        return ref.GetValue();
    case 30: {
        if (index < 0 || index >= kQHObjectTempCount)
            QHRaiseVMError(kErrorBadTemp);
        const int16_t word = GetTemp(index);
        if (word < 0 || word >= kQHPersonDataCount)
            QHRaiseVMError(kErrorBadPersonData);
        ref.InitRange(mPersonData, word, kQHPersonDataCount);
        return ref.GetValue();
    }
    default: {
        // 12, 28 and 29: the personality, minimum and range of one
        // advertisement of the interaction whose check tree is running, in
        // the copy the check works on, for this person's age group.
        cIQHTreeTableEntry* checked = QHGetScratchDefinition();
        const int32_t group = GetAgeClass();
        cQHAdRecord* ad = nullptr;
        if (checked && index >= 0 && index < checked->GetAdCount(group, false))
            ad = checked->GetAd(index, group, false);
        if (!ad) {
            computed = true;
            QHRaiseVMError(kErrorBadMotive);
        }
        ref.Init(owner == 12 ? &ad->personality : (owner == 28 ? &ad->min : &ad->range));
        if (owner == 28 && !readOnly && !ref.ClampStored())
            QHRaiseVMError(kErrorDataValueOutOfRange);
        return ref.GetValue();
    }
    }
}

// ---------------------------------------------------------------- reset and hooks

bool cQHPerson::ResetOverride() {
    ResetPersonData();
    return false;
}

void cQHPerson::ResetPersonData() {
    const int16_t kept[4] = {mPersonData[34], mPersonData[32], mPersonData[35], mPersonData[88]};
    std::fill(std::begin(mPersonData), std::end(mPersonData), static_cast<int16_t>(0));
    mPersonData[34] = kept[0];
    mPersonData[32] = kept[1];
    mPersonData[35] = kept[2];
    mPersonData[88] = kept[3];
    bool allZero = true;
    for (int32_t i = 93; i <= 101; ++i)
        allZero = allZero && mPersonData[i] == 0;
    if (allZero)
        for (int32_t i = 0; i < 9; ++i)
            mPersonData[93 + i] = kDefaultRates[i];
    mPersonData[43] = 9900;
    SelectEffectWeights();
    mNotifyClose = true;
    mNotifyVisible = true;
}

void cQHPerson::SelectEffectWeights() {
    cIQHMotiveCurveSet* set = mScorer ? mScorer->GetCurveSet() : nullptr;
    if (!set)
        return;
    cIQHObjectDefinition* definition = GetDefinitionData();
    const int32_t field51 = definition ? definition->GetFieldValue(51) : 0;
    if (field51 != 0) {
        set->LoadFrom(GetObjectDefinition(), field51);
        return;
    }
    const int32_t row = LifeStageRow();
    if (row < 0)
        return;  // keeps the curves it has
    set->Load({kQHMotiveCurveListType, kQHMotiveCurveGroup, kQHEffectCurveBase + static_cast<uint32_t>(row), 0});
    if (row < 6 && DumpCurvesWanted())
        set->DumpValues(kEffectDumpFiles[row]);
}

void cQHPerson::PrepareErrorRecovery() {
    cQHObjectInstance::PrepareErrorRecovery();
    SelectEffectWeights();
    mNotifyClose = true;
    mNotifyVisible = true;
}

void cQHPerson::OnPrepareDelete() {
    cQHObjectInstance::OnPrepareDelete();
}

void cQHPerson::SetLevel(int16_t level) {
    if (level != GetLevel())
        cQHObjectInstance::SetLevel(level);
}

bool cQHPerson::IsData8Mask14() {
    return cQHObjectInstance::IsData8Mask14();
}

// The router hears of a stop or a resume before the person's own trees run,
// so that those trees see its routes already settled.
void cQHPerson::RunEntryPoint34() {
    if (cJBRefPtr<cIQHRouter> router = Router())
        router->OnOwnerStopped(0);
    cQHObjectInstance::RunEntryPoint34();
}

void cQHPerson::RunEntryPoint33() {
    if (cJBRefPtr<cIQHRouter> router = Router())
        router->OnLoaded();
    cQHObjectInstance::RunEntryPoint33();
}

// ---------------------------------------------------------------- proximity

void cQHPerson::UpdateClosePeople() {
    UpdateProximity(mClosePeople, false);
}

void cQHPerson::UpdateVisiblePeople() {
    UpdateProximity(mVisiblePeople, true);
}

void cQHPerson::UpdateProximity(std::set<int16_t>& set, bool visible) {
    cIQHObjectManager* module = GetObjectModule();
    const QHPersonList* persons = module ? module->GetPersons() : nullptr;
    float x = 0.0f, y = 0.0f;
    int32_t level = 0;
    const bool placed = IsInWorld();
    if (placed)
        GetLocationVector(&x, &y, &level);
    const float facing = GetPositionValue();
    if (persons) {
        for (cIQHPersonData* other : *persons) {
            cIQHObjectInstance* object = other ? other->GetPerson() : nullptr;
            if (!object || object == static_cast<cIQHObjectInstance*>(this))
                continue;
            const int16_t id = object->GetObjectId();
            const bool in = set.count(id) != 0;
            bool inside = false, outside = true;
            if (placed && object->IsInWorld()) {
                float ox = 0.0f, oy = 0.0f;
                int32_t olevel = 0;
                object->GetLocationVector(&ox, &oy, &olevel);
                const float dx = ox - x, dy = oy - y;
                const float distance = std::sqrt(dx * dx + dy * dy);
                bool seen = true;
                if (visible) {
                    const float bearing = std::remainder(std::atan2(-dx, dy) - facing, 2.0f * kPi);
                    seen = std::fabs(bearing) <= kVisibleBearing;
                }
                inside = olevel == level && distance < kJoinDistance && seen;
                outside = olevel != level || distance > kLeaveDistance || !seen;
            }
            if (!in && inside)
                set.insert(id);
            else if (in && outside)
                set.erase(id);
        }
    }
    // Persons that left the lot leave the set too.
    for (auto it = set.begin(); it != set.end();) {
        cIQHObjectInstance* object = module ? module->GetObjectById(*it) : nullptr;
        it = object && object->IsInWorld() ? std::next(it) : set.erase(it);
    }
}

bool cQHPerson::GetNextClosePerson(int16_t* id, float* distance, float* bearing) {
    if (!id)
        return false;
    // Id 0 starts before the first entry, as the walk over nearby objects does.
    auto it = mClosePeople.begin();
    if (*id != 0) {
        it = mClosePeople.find(*id);
        if (it == mClosePeople.end())
            return false;
        ++it;
    }
    cIQHObjectManager* module = GetObjectModule();
    for (; it != mClosePeople.end(); ++it) {
        *id = *it;
        cIQHObjectInstance* object = module ? module->GetObjectById(*it) : nullptr;
        if (!object)
            return false;
        if (object->TestStateFlags(kOutOfWorld))
            continue;
        float x = 0.0f, y = 0.0f, ox = 0.0f, oy = 0.0f;
        int32_t level = 0;
        GetLocationVector(&x, &y, &level);
        object->GetLocationVector(&ox, &oy, &level);
        const float dx = ox - x, dy = oy - y;
        if (distance)
            *distance = std::sqrt(dx * dx + dy * dy);
        if (bearing)
            *bearing = std::fmod(std::atan2(-dx, dy) - GetPositionValue() + kPi, 2.0f * kPi) - kPi;
        return true;
    }
    return false;
}

bool cQHPerson::NextNearbyObject(int16_t* id, int32_t) {
    // The walk needs the lot's tile index of objects, which the world model
    // does not offer yet: no object is in front of the person.
    if (id)
        *id = 0;
    return false;
}
