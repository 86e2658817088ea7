#pragma once
// The live person on a lot: a behaviour-machine object that adds the 199
// person data values, the motive set and its upkeep, the mood and memory
// score, the motive scorer, the proximity sets and the person-only data
// references. The object module creates it for the person object types.

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <set>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/people/h/QHAutonomyChoice.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHMotiveCurves.h"
#include "simulator/people/h/QHPersonAutonomy.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHPersonState.h"

class cIQHInventory;
class cIQHRouter;

// The shared motive weight-curve sets and the effect-weight sets live in
// this group; the shared sets are instances 550-557, the effect sets
// 650-657 (elder, adult, teen, child, toddler, baby, kind 1 and kind 2
// grown).
constexpr uint32_t kQHMotiveCurveGroup = 0x7FD46CD0;
constexpr uint32_t kQHSharedCurveBase = 550;
constexpr uint32_t kQHEffectCurveBase = 650;
// The message posted when a person's memory summary was rebuilt.
constexpr uint32_t kQHMemorySummaryMessage = 0x0EA990D2;

// A scored candidate of the last search as the debug lists keep it: why it
// was dropped (0 kept) and the factors of its score.
struct sQHScoredDebug {
    // One motive advertisement as the candidate was scored with it.
    struct sAd {
        int16_t personality = 0;
        int16_t min = 0;
        int16_t range = 0;
    };
    sQHScoredCandidate candidate;
    int32_t reason = 0;
    uint32_t motiveMask = 0;
    float ownership = 0.0f;
    float memory = 1.0f;
    float attenuation = 1.0f;
    float social = 1.0f;
    int16_t objectLevel = 0;
    bool checked = false;
    std::vector<sAd> ads;
    // Of a person target: short- and long-term values, relationship flags
    // (-1: none) and the family relation.
    int16_t shortTerm = 0;
    int16_t longTerm = 0;
    int32_t relationshipFlags = -1;
    int32_t familyRelation = -1;
};

class cQHPerson final : public cQHObjectInstance,
                        public cIQHPersonData,
                        public cIQHPersonState,
                        public cIQHPersonAutonomy {
public:
    cQHPerson(cIQHObjectType* record, cIQHObjectManager* owner);

    // ---- Shared by the three bases.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cQHObjectInstance::AddRef(); }
    uint32_t Release() override { return cQHObjectInstance::Release(); }
    // The object part, then the person's own state.
    bool Save(cXKOStream& stream) override;
    bool Load(cXKIStream& stream) override;

    // ---- Object overrides.
    void Initialize(uint32_t initFlags) override;
    int32_t FinishClassLoad(int32_t version) override;
    uint8_t RunBehaviourStep(int32_t tick, bool fast, int32_t stepWord) override;
    // After the object's step: the person's tick with running as its flag.
    void CheckChangedData(JBWord tick, JBWord running) override;
    bool OnObjectReset(cIQHObjectInstance* object) override;
    void ClearClassData() override;
    void OnFramePopped() override;
    void AddObjectUser(cIQHObjectInstance* object, bool changeIcon) override;
    bool ResetOverride() override;
    void PrepareErrorRecovery() override;
    void OnPrepareDelete() override;
    void SetLevel(int16_t level) override;
    bool IsData8Mask14() override;
    void RunEntryPoint34() override;
    void RunEntryPoint33() override;
    bool DispatchPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) override;
    int16_t PersonOnlyReference(int16_t owner, int16_t index, cQHShortVarRef& ref, bool readOnly,
                                bool& computed) override;

    // ---- The person's own operations.
    // The tick: motive upkeep, changes, counters, proximity and influence.
    void Tick(int32_t tick, bool running);
    void UpdateClosePeople();
    void UpdateVisiblePeople();
    // Opcode 29: starts (or with flag bit 0 clears) timed motive changes.
    int32_t AddMotiveChange(const uint8_t* operand);
    // The person data, motives and life stage weighed into the mood.
    void RecomputeMood();
    // Rebuilds the memory summary from the neighbour record's tokens.
    void RebuildMemorySummary(bool decay, bool notify);
    void PruneFadedMemories();
    void SelectEffectWeights();
    void ResetPersonData();
    // The shared weight-curve set of the person's life stage.
    cIQHMotiveCurveSet* GetLifeStageRecord();
    int32_t LifeStageRow();
    int32_t GetJobConstant(int32_t table);
    int32_t GetSchoolConstant(int32_t table);
    int32_t GetDefinitionConstant(int32_t table, int32_t row);
    cIQHMotiveScorer* GetMotiveScorer() { return mScorer.Get(); }
    const std::vector<sQHMemoryRecord>& MemorySummary() const { return mSummary; }
    const std::set<int16_t>& ClosePeople() const { return mClosePeople; }
    const std::set<int16_t>& VisiblePeople() const { return mVisiblePeople; }
    int32_t MotiveChangeCount() const { return static_cast<int32_t>(mChanges.size()); }
    // Whether each proximity change runs the person's notification tree.
    bool NotifiesProximity() const { return mNotifyClose && mNotifyVisible; }
    // The shared weight-curve sets (loaded once per run), by table row.
    static cIQHMotiveCurveSet* SharedCurveSet(int32_t row);
    // Forgets the shared sets, so the next person's initialisation loads them
    // again; for a framework shutdown.
    static void ReleaseSharedCurveSets();


    // ---- The interaction queues (QHPersonQueue.cpp).
    void SetCurrentInteraction(cIQHInteraction* interaction);
    void SetRunningInteraction(cIQHInteraction* interaction);
    void UpdateQueueData();
    void UpdatePendingData();
    void ClearPendingInteractions();
    void DropFirstQueuedInteraction();
    void DropFirstPendingInteraction();
    void OnInteractionDropped(cIQHInteraction* interaction);
    // Opcodes 17, 30 and 37.
    int32_t RunInteractionPrimitive(cQHTreeStackFrame* frame, const uint8_t* operand);
    int32_t RunPersonQuery(cQHTreeStackFrame* frame, const uint8_t* operand);
    bool HasPushedTreeFor(cQHTreeStackFrame* frame);
    // Tells autonomy an object was used; autonomy fills it.
    void CountObjectUse(cIQHObjectInstance* object);
    // The person's own state after the object part (QHPersonSave.cpp).
    bool SavePersonPart(cXKOStream& stream);
    bool LoadPersonPart(cXKIStream& stream, int32_t version);
    // The pushed-tree history: stack depth, object (held), change-icon flag.
    struct sPushedTree {
        int16_t depth = 0;
        cJBRefPtr<cIQHObjectInstance> object;
        bool changeIcon = false;
        int16_t objectId = 0;  // as saved, also when the object is not loaded
    };
    const std::vector<sPushedTree>& PushedTrees() const { return mHistory; }
    int32_t SuspendedCount() const { return static_cast<int32_t>(mSuspended.size()); }
    cIQHInteraction* GetSuspended(int32_t index) {
        return index >= 0 && index < SuspendedCount() ? mSuspended[static_cast<std::size_t>(index)].Get() : nullptr;
    }
    uint16_t RunningMark() const { return mRunningMark; }
    uint16_t CurrentMark() const { return mCurrentMark; }
    const cIJBString& LastChoiceName() const { return mLastChoiceName; }
    // The one immediate interaction running in the process, and its person
    // (null when none); tests reset it.
    static cIQHInteraction* ImmediateInteraction();
    static void ResetImmediateInteraction();

    // ---- Autonomy (QHFindBestAction.cpp).
    // Opcode 3: motive mask (bytes 0-1) and flag byte (byte 3); true when
    // an interaction was chosen (stack object, person data 53, object data
    // 20).
    bool FindBestAction(cQHTreeStackFrame* frame, uint16_t motiveMask, uint8_t flags);
    const std::vector<sQHScoredCandidate>& ScoredCandidates() const { return mScored; }
    const std::vector<sQHScoredDebug>& PassedCandidates() const { return mPassed; }
    const std::vector<sQHScoredDebug>& FailedCandidates() const { return mFailed; }
    QHAutonomyMemory& AutonomyMemory() { return mMemory; }
    int32_t LastFbaTime() const { return mFbaTime; }
    float BaseMoodScore() const { return mBaseMood; }
    bool ChoseLastTime() const { return mChosen; }
    // Check trees run by the last search.
    int32_t LastSearchChecks() const { return mSearchChecks; }
    // The social influences, the furious partners and the group map the
    // social bias reads (rebuilt through RefreshNeighbourLinks).
    std::vector<sQHSocialInfluence>& SocialInfluences() { return mInfluences; }
    std::set<int16_t>& FuriousPartners() { return mFurious; }
    int16_t GroupId() const { return mGroupId; }
    void SetGroupId(int16_t id) { mGroupId = id; }
    std::map<std::pair<int16_t, int16_t>, std::set<int16_t>>& GroupMap() { return mGroupMap; }
    bool IsFuriousWith(cIQHObjectInstance* object);
    void CollectFuriousPartners(cIQHInventory* record);
    void CollectSocialInfluences(cIQHInventory* record);
    // The group id (the record's group partner) and, with members, the
    // joinable interactions the lot's group members are doing now.
    void UpdateGroup(cIQHInventory* record, bool withMembers);

    // ---- cIQHPersonAutonomy: the weight is the social bias, the bonus the
    // ownership bias; nothing is prepared.
    float GetAutonomyWeight(cIQHObjectInstance* object, int32_t) override {
        return GetAutonomyBiasMultiplier(object, nullptr);
    }
    float GetAttractionBonus(cIQHObjectInstance* object) override { return GetOwnershipBias(object); }
    bool PrepareFindBest(int32_t) override { return false; }

    // ---- cIQHPersonState.
    bool IsSelectable() override;
    bool IsUnavailable() override { return false; }
    bool IsSuspended() override { return false; }
    uint32_t GetPersonFlags() override { return mPersonFlags; }
    void SetPersonFlags(uint32_t flags) override { mPersonFlags = flags; }
    void UpdateMinute() override {}
    void UpdateHour() override {}
    void ResetActions(cIQHObjectInstance* other) override;
    bool IgnoresFacing() override { return false; }

    // ---- cIQHPersonData.
    uint32_t GetClassId() override { return kQHCLSID_cQHPerson; }
    cIQHObjectInstance* GetPerson() override { return this; }
    cIQHObjectInstance* GetPerson2() override { return this; }
    cIQHObjectInstance* GetPerson3() override { return this; }
    cIJBUnknown* GetTreeStackInterface() override;
    int16_t GetPersonData(int32_t index) override;
    void SetPersonData(int32_t index, int32_t value) override;
    int16_t* GetPersonDataArray() override { return mPersonData; }
    float GetMotive(int32_t motive) override;
    float GetMotiveSetValue(int32_t index) override;
    float GetMotiveArrayA(int32_t index) override;
    float GetMotiveArrayB(int32_t index) override;
    cIQHMotiveVector* GetMotiveSet() override { return mMotives.Get(); }
    int32_t GetAgeClass() override;
    int32_t GetKindBit() override;
    int32_t GetAgeGroupBit() override;
    int32_t GetGenderBit() override;
    // Writes the last search into "<name><id>_ScoredInteractions_<tick>.xls"
    // in the working folder while testing cheats are on.
    bool DumpScoredInteractions() override;
    bool GetNextClosePerson(int16_t* id, float* distance, float* bearing) override;
    bool NextNearbyObject(int16_t* id, int32_t radius) override;
    // The object's group partner (its multi-tile lead) and the person's
    // group partner in a neighbour record share a name.
    using cQHObjectInstance::GetGroupPartner;
    int16_t GetGroupPartner(cIQHInventory* record) override;
    int32_t GetMoodScaled(int32_t n) override;
    bool HasJob() override;
    bool IsVisitor() override { return mPersonData[32] != 0; }
    bool GetFlag158Bit0() override;
    bool GetFlag158Bit1() override { return (mPersonData[158] & 2) != 0; }
    bool GetFlag74Bit0() override { return (mPersonData[74] & 1) != 0; }
    bool GetFlag74Bit1() override { return (mPersonData[74] & 2) != 0; }
    int16_t GetFlags74() override { return mPersonData[74]; }
    bool IsMale() override { return mPersonData[65] == 0; }
    bool IsFemale() override { return mPersonData[65] == 1; }
    bool IsOrdinaryKind() override { return mPersonData[186] == 0; }
    bool IsBaby() override;
    bool IsToddler() override;
    bool IsChild() override;
    bool IsTeen() override;
    bool IsYoungAdult() override;
    bool IsAdult() override;
    bool IsElder() override;
    bool IsKind2Young() override;
    bool IsKind2Grown() override;
    bool IsKind1Young() override;
    bool IsKind1Grown() override;
    int16_t GetPersonData0() override { return mPersonData[0]; }
    bool IsMotive11Negative() override { return GetMotive(11) < 0.0f; }
    int32_t GetAvailabilityFlag() override;
    bool IsContentAvailable() override;
    // Rebuilds the furious partners, the group and the social influences
    // from the neighbour record.
    bool RefreshNeighbourLinks(int32_t) override;
    int16_t GetNeighbourId() override { return mPersonData[31]; }
    void SetNeighbourId(int16_t id) override { mPersonData[31] = id; }
    bool HasObjectFlag2() override { return TestStateFlags(2); }
    cIJBUnknown* GetLinkA() override { return nullptr; }
    cIJBUnknown* GetLinkB() override { return nullptr; }
    int32_t GetNextJobValue(int32_t table) override;
    int32_t GetNextJobValue4099() override { return GetNextJobValue(4099); }
    int32_t GetInfluenceNeeded() override;
    int32_t GetJobValue4109() override { return GetJobConstant(4109); }
    int32_t GetJobLevel() override { return mPersonData[57]; }
    int32_t GetJobValue4121() override;
    cIQHObjectType* GetJobObject() override;
    // The localized texts of the job level (entry 2 level and the next of
    // the job's text list 147); null without a job.
    const cIJBString* GetJobText1() override;
    const cIJBString* GetJobText2() override;
    int32_t JobCall(int32_t) override { return 0; }
    int32_t GetJobValue4098() override { return GetJobConstant(4098); }
    int32_t GetJobValue4097() override { return GetJobConstant(4097); }
    int16_t GetPersonData63() override { return mPersonData[63]; }
    int32_t GetPay() override;
    int16_t GetPersonData69() override { return mPersonData[69]; }
    int32_t GetJobValue4122() override { return GetJobConstant(4122); }
    float GetAutonomyBiasMultiplier(cIQHObjectInstance* object, cIQHInteraction* interaction) override;
    float GetOwnershipBias(cIQHObjectInstance*) override { return 0.0f; }
    cIQHObjectType* GetObject168() override;
    const cIJBString* GetObject168LevelText() override;
    int32_t GetSchoolValue4122() override { return GetSchoolConstant(4122); }
    int16_t GetPersonData56() override { return mPersonData[56]; }
    int32_t GetSchoolValue4098() override { return GetSchoolConstant(4098); }
    int32_t GetSchoolValue4097() override { return GetSchoolConstant(4097); }
    cIQHObjectType* GetSchoolObject() override;
    bool GetSchoolName1(cIJBString& text) override;
    bool GetSchoolName2(cIJBString& text) override;
    int32_t SchoolCall(int32_t) override { return 0; }
    bool GetStageName1(cIJBString& text) override;
    bool GetStageName2(cIJBString& text) override;
    int32_t GetStageValue4098() override { return GetDefinitionConstant(4098, -1); }
    int32_t GetStageValue4099Sum() override { return GetDefinitionConstant(4099, -1) + GetStageValue4098(); }
    int32_t GetHalfStage() override { return (GetStage() + 1) / 2; }
    int32_t GetStage() override;
    int32_t DefinitionCall(int32_t) override { return 0; }
    bool DefinitionTest(int32_t) override { return false; }
    cIQHObjectType* GetDefinitionObject() override;
    bool InterpolateRating(float low, float high, float knee, int16_t* out) override;
    int32_t GetLevelOf4() override { return LevelAgainst8200(mPersonData[4]); }
    int16_t GetPersonData4() override { return mPersonData[4]; }
    int32_t GetFirstHighStageValue() override;
    int32_t GetSelector173() override;
    int32_t GetSelectedStageValue() override { return GetDefinitionConstant(4128 + GetSelector173(), -1); }
    int32_t GetMappedStageValue(int32_t id) override;
    int16_t GetPersonData173() override { return mPersonData[173]; }
    int16_t GetPersonData172() override { return mPersonData[172]; }
    int32_t GetStageValue8194Row0() override { return GetDefinitionConstant(8194, 0); }
    int32_t GetStageValue8194Row4() override { return GetDefinitionConstant(8194, 4); }
    int32_t GetLevelOf83() override;
    int32_t GetLevelOf8194() override { return LevelAgainst8200(GetDefinitionConstant(8194, 1)); }
    int32_t GetStageValue8194Row1() override { return GetDefinitionConstant(8194, 1); }
    int32_t GetFrameObjectTypeA() override { return FrameObjectType(0); }
    int32_t GetFrameObjectTypeB() override { return FrameObjectType(1); }
    int16_t GetShortA() override { return mShorts[0]; }
    int16_t GetShortB() override { return mShorts[1]; }
    int16_t GetShortC() override { return mShorts[2]; }
    void SetShortA(int16_t value) override { mShorts[0] = value; }
    void SetShortB(int16_t value) override { mShorts[1] = value; }
    void SetShortC(int16_t value) override { mShorts[2] = value; }
    bool EnqueueInteraction(cIQHInteraction* interaction) override;
    bool CancelInteractionById(int32_t uniqueId) override;
    int32_t GetQueueCount() override { return static_cast<int32_t>(mQueue.size()); }
    int32_t GetPendingCount() override { return static_cast<int32_t>(mPending.size()); }
    bool HasQueuedBelowPriority(int32_t priority) override;
    cIQHInteraction* GetQueued(int32_t index) override { return At(mQueue, index); }
    cIQHInteraction* GetPending(int32_t index) override { return At(mPending, index); }
    cIQHInteraction* GetPreviousInteraction() override { return mPrevious.Get(); }
    cIQHInteraction* GetCurrentInteraction() override { return mCurrent.Get(); }
    cIQHInteraction* GetRunningInteraction() override { return mRunning.Get(); }
    void SetMark(bool mark) override { mYieldMark = mark; }
    bool GetMark() override { return mYieldMark; }
    void UpdateYieldMark(bool propagate) override;
    bool ShouldYield() override;
    cIQHObjectInstance* GetLastPushedTreeObject() override;
    bool RequestMemorySummary(std::vector<sQHMemoryRecord>& records) override;
    bool IsTopUser(cIQHObjectInstance*) override { return false; }
    cIQHInventory* GetNeighbourRecord() override;
    void GetFoundIcon(int32_t* tableIndex, uint32_t* guid, int16_t* objectId) override;
    int16_t* GetParameterBlock() override { return mParameters; }
    void AddRouterId(int16_t id) override;
    bool CollectReachableRooms(std::set<int16_t>& rooms, int16_t) override;
    void SetShortD(int16_t value) override;
    void SetShortE(int16_t value) override;
    bool CanPutInInventory(cIQHObjectInstance*) override { return false; }
    bool InventoryRequest(cIQHInventoryToken*) override { return false; }
    bool InventoryRequestAt(cIQHInventoryToken*) override { return false; }
    bool FamilyInventoryRequestAt(cIQHInventoryToken*) override { return false; }
    bool InventoryRequest2(int32_t, int32_t) override { return false; }
    bool InventoryRequest3(cIQHInventoryToken*) override { return false; }
    int16_t LowerCounter189() override;
    int16_t LowerCounter172() override;

protected:
    ~cQHPerson() override;

private:
    struct sMotiveChange {
        int16_t motive;
        float perTick;
        float target;
    };

    using InteractionQueue = std::deque<cJBRefPtr<cIQHInteraction>>;
    static cIQHInteraction* At(const InteractionQueue& queue, int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < queue.size()
                   ? queue[static_cast<std::size_t>(index)].Get()
                   : nullptr;
    }
    static cJBRefPtr<cIQHInteraction> NewInteraction();
    // The router component, or null when the person has none.
    cJBRefPtr<cIQHRouter> Router();
    // Checks the interaction with a menu builder for its target, as a queued
    // or immediate interaction is checked before it runs.
    bool CheckBeforeRun(cIQHInteraction* interaction, bool autonomous);
    bool RunImmediately(cIQHInteraction* interaction);
    // Drops (OnInteractionDropped) every entry of the queue matching the
    // test, keeping the order of the rest; true when one was dropped.
    template <class F>
    bool DropMatching(InteractionQueue& queue, F&& matches);
    void ClearSuspended();
    void LowerData62(cIQHObjectInstance* object);
    // Puts a reset person back: into the slot that held it, where it stood,
    // or at a free place near there.
    void PlaceAfterReset(cIQHObjectInstance* holder, int16_t slot);

    int32_t Age() const { return mPersonData[58]; }
    // Entry 2 * level (+ the female offset) + second of the job's text list
    // into text; null without a job or at level 0.
    const cIJBString* JobText(int32_t second, cXKString& text);
    int32_t Kind() const { return mPersonData[186]; }
    cIQHObjectType* ObjectOfGuid(int32_t lowIndex);
    int32_t LevelAgainst8200(int32_t value);
    int32_t FrameObjectType(int32_t slot);
    bool TextOf(cIQHObjectType* object, int32_t entry, cIJBString& text);
    void ComputeMemoryScore();
    void UpdateProximity(std::set<int16_t>& set, bool visible);

    int32_t mLastUpkeep = 0;
    std::vector<sMotiveChange> mChanges;
    cJBRefPtr<cIQHMotiveScorer> mScorer;
    std::set<int16_t> mClosePeople;
    std::set<int16_t> mVisiblePeople;
    bool mNotifyClose = false;
    bool mNotifyVisible = false;
    uint8_t mNearbyStale = 1;
    std::vector<int16_t> mNearby;
    int16_t mPersonData[kQHPersonDataCount] = {};
    cJBRefPtr<cIQHMotiveVector> mMotives;
    // What the motive set reads the decay rates (person data) through; it
    // points back at the person without holding it.
    cJBRefPtr<cIQHMotiveRateSource> mRates;
    std::vector<sQHMemoryRecord> mSummary;
    bool mSummaryBuilt = false;
    int16_t mSeen176 = 0;
    int16_t mSeen178 = 0;
    int16_t mShortD = 0;
    int16_t mShortE = 0;
    int16_t mShorts[3] = {-1, -1, 0};
    bool mYieldMark = false;
    int16_t mParameters[8] = {};
    uint32_t mPersonFlags = 0;
    bool mInitialized = false;

    // ---- Interactions.
    InteractionQueue mQueue;
    InteractionQueue mPending;
    cJBRefPtr<cIQHInteraction> mCurrent;
    cJBRefPtr<cIQHInteraction> mPrevious;
    cJBRefPtr<cIQHInteraction> mRunning;
    std::vector<cJBRefPtr<cIQHInteraction>> mSuspended;
    std::vector<sPushedTree> mHistory;
    uint16_t mRunningMark = 0;
    uint16_t mCurrentMark = 0;
    cXKString mLastChoiceName;
    int32_t mLastChoiceValues[3] = {};
    int32_t mFinalValue = 1;

    // ---- Autonomy.
    struct sSearch;
    void GatherRound(sSearch& search, uint32_t roundMask, bool laterRound);
    bool ScoreChecked(sSearch& search, cIQHInteraction* x, cIQHObjectInstance* target, uint32_t roundMask,
                      sQHScoredCandidate* out, cIQHTreeTableEntry* advertisements);
    bool CommitChoice(cQHTreeStackFrame* frame, const sQHScoredCandidate& chosen);
    int32_t mFbaTime = 0;
    bool mHasFbaTime = false;
    float mBaseMood = 0.0f;
    bool mChosen = false;
    int32_t mSearchChecks = 0;
    float mMotivesAtSearch[16] = {};
    float mWeightsAtSearch[16] = {};
    std::vector<sQHScoredCandidate> mScored;
    std::vector<sQHScoredDebug> mPassed;
    std::vector<sQHScoredDebug> mFailed;
    QHAutonomyMemory mMemory;
    std::vector<sQHSocialInfluence> mInfluences;
    std::set<int16_t> mFurious;
    int16_t mGroupId = 0;
    std::map<std::pair<int16_t, int16_t>, std::set<int16_t>> mGroupMap;
};

// A new person with a count of 0.
cQHPerson* QHCreatePerson(cIQHObjectType* record, cIQHObjectManager* owner);
// Forgets the persons' shared weight-curve sets, so that the first person of
// a new run loads them from that run's resources.
void QHReleasePersonCurves();
