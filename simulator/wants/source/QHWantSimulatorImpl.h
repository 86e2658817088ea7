#pragma once
// The want simulator's class, shared by its source files and the tests.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "simulator/wants/h/QHWantServices.h"
#include "simulator/wants/h/QHWantSimulator.h"

class cIQHTuningCurve;
class cIJBPersistDBSegment;
class cXKMemoryStream;

// Calls the neighbourhood manager's notification (the installed hook).
void QHNotifyWantControllerMissing();
// The selected person of the object manager, or null (no reference added).
cIQHPersonData* QHSelectedWantPerson();
// The person object's name on the lot, else the neighbour's stored name.
std::string QHWantPersonName(int16_t personId);
// A number as the dumps write it: cut (not rounded) to four digits after
// the fraction's leading zeros, trailing zeros dropped, "0" before the point
// below 1.
std::string QHFormatWantFixed(double value);

struct sQHWantCategory {
    uint32_t primaryIcon = 0;
    uint32_t secondaryIcon = 0;
    uint32_t stringSet = 0;
};

class cQHWantSimulator : public cJBCountedSlotsOf<cQHWantSimulator, cIQHWantSimulator>,
                               public cIQHWantServices,
                               public cIJBMessageTarget,
                               public cIQHExchangeParticipant {
public:
    cQHWantSimulator();
    ~cQHWantSimulator() override;

    // One count for every interface of the object.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cJBCountedSlotsOf::AddRef(); }
    uint32_t Release() override { return cJBCountedSlotsOf::Release(); }

    // ---- the message receiver: always handled.
    bool DoMessage(cIJBMessage* message) override { return OnMessage(message); }
    bool OnMessage(cIJBMessage* message);

    // ---- person renumbering
    bool AddRelated(cIQHExchangeResource*) override { return false; }
    bool Export(cIQHExchangeResource*) override { return false; }
    bool Import(cIQHExchangeResource* exchange) override;
    // Reads each moved person's saved wants from the move's package into the
    // person's new id and renames owners and subjects.
    bool RemapImportedPersons(cIQHExchangeManifest* mapping);

    // ---- cIQHWantSimulator
    bool Init() override;
    bool Shutdown() override;
    void AddLifetimeGoal(uint32_t aspirationBit, uint32_t definitionId) override;
    bool SavePersonWants(int16_t personId) override;
    bool LoadPersonWants(int16_t personId) override;
    bool SaveAllPersonWants(bool handOnLot) override;
    int32_t GetRecordAspirationLevel(cIQHPersonDescription* record) override;
    int32_t GetAspirationLevel(cIQHPersonData* person) override;
    int32_t GetNeighborAspirationScore(cIQHPersonDescription* record, bool normalised) override;
    int32_t GetAspirationScore(cIQHPersonData* person, bool normalised) override;
    int32_t GetInfluencePercent(cIQHPersonData* person, bool asPercent) override;
    int32_t GetInfluenceLevel(cIQHPersonData* person) override;
    int32_t GetRewardPoints(cIQHPersonData* person) override;
    bool GetWantCounter(int16_t personId, int32_t& count) override;
    bool GetWantSlotCounts(int16_t personId, int32_t* wants, int32_t* fears) override;
    void SetWantCounter(int16_t personId, int32_t count) override;
    cIQHWantInstance* GetLifetimeGoal(int16_t personId) override;
    const QHWantInstanceList& GetLifetimeGoals(uint32_t aspirationBit) override;
    QHWantInstanceList& GetWants(int16_t personId) override { return mWants[personId]; }
    QHWantInstanceList& GetFears(int16_t personId) override { return mFears[personId]; }
    cIQHWantStore* GetWantHistory(int16_t personId) override;
    int32_t GetClock() override { return mClock; }
    cIQHWantDefinition* GetWantDefinition(uint32_t wantId) override;
    const QHWantDefinitionMap* GetWantDefinitions() override;
    void GetCategoryName(uint32_t category, int32_t index, std::string& out) override;
    cJBResourceKey GetCategoryPrimaryIcon(uint16_t category) override;
    cJBResourceKey GetCategorySecondaryIcon(uint16_t category) override;
    bool GetCategoryCeiling(uint16_t category, int32_t& out) override;
    void SpendRewardPoints(cIQHPersonData* person, int32_t points) override;
    bool IsWantAvailable(cIQHWantInstance* want) override;
    bool CheckWantTree(int16_t personId, cIQHWantInstance* want) override;
    bool SatisfyWant(int16_t personId, uint32_t wantId, const sQHWantSubject& key, int32_t extra) override;
    void RequestWantRefresh(int16_t personId, int32_t mode) override;
    void RecheckWants(int16_t personId) override;
    void ChooseLifetimeGoal(int16_t personId, bool checkTrees, bool random) override;
    void UpdateWants() override;
    void SetNeighborAspiration(cIQHPersonDescription* record, int32_t value, bool isMeter) override;
    void SetAspiration(cIQHPersonData* person, int32_t value, bool isMeter) override;
    void SetAspirationLevel(cIQHPersonData* person, int32_t level) override;
    int32_t NormalizeAspirationScore(int32_t lifeStage, int32_t raw) override;
    int32_t DenormalizeAspirationScore(int32_t lifeStage, int32_t normalised) override;
    void RecomputeInfluence(cIQHPersonData* person) override;
    void ResetPersonWants(int16_t personId) override;
    void Unpurge(int16_t personId) override;
    void SetPersonalClock(int16_t personId, int32_t time) override;
    void AdvancePersonalClock(int16_t personId, int32_t delta) override;
    void ResetClock(bool catchUp) override;
    void SetWantSlotCounts(int16_t personId, int32_t wants, int32_t fears) override;
    cIQHObjectInstance* GetWantController() override;
    void DumpScoredWants(int16_t personId, bool includeHistory, bool dwhName, bool repeat) override;
    void WriteWantSimulatorSkeleton() override;
    void VerifyWantDefinitions(bool verbose) override;
    void FlushWantRefresh() override;
    bool ToggleSkipCheckTree() override {
        mSkipCheckTree = !mSkipCheckTree;
        return mSkipCheckTree;
    }
    bool MakeWantTest() override;
    bool RunWantTests() override;
    bool ImportWantHistory(int16_t personId) override;
    void DumpWantHistory(int16_t personId) override;
    void DeleteSelf() override { delete this; }
    int32_t GetNeighborInfluencePercent(cIQHPersonDescription* record, bool asPercent) override;
    void Reset() override;

    // ---- cIQHWantServices: the want objects' questions. The world
    // questions answer their missing values until their owners answer them.
    std::string GetCategoryName(uint32_t category, int32_t index) override {
        std::string out;
        GetCategoryName(category, index, out);
        return out;
    }
    void RequestWantRefresh(int16_t personId) override { RequestWantRefresh(personId, 0); }
    std::string GetSkillName(int32_t skillId) override { return QHGetWantSkillName(skillId); }
    void GetPersonNeighbourIds(std::vector<int16_t>& out) override;
    bool SatisfyWantFor(int16_t neighbourId, uint32_t wantId, const sQHWantRecord& record,
                        int16_t objectId) override;
    bool GetObjectCategory(int32_t, uint32_t&) override { return false; }
    bool GetNeighbourPerson(int16_t, std::string&, bool&) override { return false; }
    bool GetCatalogObject(int32_t, std::string&, uint32_t&) override { return false; }
    bool GetCareer(int32_t, std::string&, uint32_t&) override { return false; }
    bool GetBadgeText(int32_t, int32_t, std::string&) override { return false; }
    bool GetBoundlessInfluence(int32_t&) override { return false; }
    cIJBUnknown* GetSubjectObject(int32_t, int32_t) override { return nullptr; }
    cIJBUnknown* FindPersonObject(int16_t neighbourId) override;
    bool GetGuidEntry(uint32_t, std::string&, int16_t&) override { return false; }
    bool GetGuidConstant(uint32_t, int32_t, int32_t, int32_t&) override { return false; }
    bool GetTextObject(int32_t, sQHTextObject&) override { return false; }
    bool GetObjectTextEntry(int32_t, int32_t, std::string&, std::string&) override { return false; }
    int16_t GetPersonData(cIJBUnknown*, int32_t) override { return 0; }
    void GetMemorySummary(cIJBUnknown*, std::vector<sQHEventRecord>&) override {}

    // ---- own operations
    // Tests (and the shell before Init) may hand in the data manager; the
    // simulator takes a reference. Init makes one when none was given.
    void UseDataManager(cIQHWantDataManager* manager);
    void LoadWantSimulatorData();
    // Reads a want-simulator document (the parse of LoadWantSimulatorData).
    void ReadWantSimulatorData(const char* text, std::size_t length);
    void InstallDefaultThresholds();
    // testingAlways: "aspiration" too is registered whatever the property
    // (the cheat-line fuzz target has no application properties).
    void RegisterAspirationCheats(bool testingAlways = false);
    void BuildCategoryCeilings();
    void AddLifetimeWantTemplate(uint32_t wantId, uint32_t object, int32_t number);
    void ApplyAspirationReward(const cQHPersonRef& person, int32_t scoreDelta, int32_t influenceDelta);
    void UpdateInfluence(cIQHPersonData* person, cIQHTuningCurve* curve);
    void UpdateRecordInfluence(cIQHPersonDescription* record, cIQHTuningCurve* curve);
    void RunSatisfactionTree(const cQHPersonRef& person, cIQHWantInstance* want, bool fulfilled,
                             int32_t scorePoints, int32_t influencePoints, int32_t extra);
    void RunPersonSelectionTree(const std::string& treeName, int32_t parameter, std::vector<int16_t>& list);
    // open: the predecessors the refresh cycle holds open, grouped per tree;
    // entries: the history entry each predecessor stands for.
    void Purge(int16_t personId, const std::vector<QHWantInstanceList>& open,
               const std::map<cIQHWantInstance*, cIQHWantInstance*>& entries);
    sQHWantSubject MakeWantKey(cIQHWantInstance* predecessor, cIQHWantTreeNode* node);
    void CollectCareers(std::vector<cIQHObjectInstance*>& adult, std::vector<cIQHObjectInstance*>& teenOrElder,
                        std::vector<cIQHObjectInstance*>& major);
    bool SetPurge(bool on) {
        mPurge = on;
        return mPurge;
    }
    bool IsPurgeOn() const { return mPurge; }
    bool IsSkipCheckTreeOn() const { return mSkipCheckTree; }
    void SetClock(int32_t clock) { mClock = clock; }
    // The installed content Init took (tests vary it).
    void SetContentMask(uint32_t mask) { mContentMask = mask; }
    // The aspiration scores that the data or the defaults give a life stage.
    const std::vector<int32_t>* GetThresholds(int32_t lifeStage) const;
    std::map<int32_t, std::vector<int32_t>>& Thresholds() { return mThresholds; }
    std::map<uint16_t, sQHWantCategory>& Categories() { return mCategories; }
    void SetInfluenceCurves(cIQHTuningCurve* curve, cIQHTuningCurve* inverse);
    cIQHTuningCurve* GetInfluenceCurve() const { return mInfluenceCurve; }
    cIQHTuningCurve* GetInverseInfluenceCurve() const { return mInverseCurve; }
    const QHWantInstanceList& GetLifetimeWantTemplates() const { return mLifetimeWants; }
    size_t GetCheckCacheSize() const { return mCheckCache.size(); }

    // ---- score, placement and the refresh cycle
    // The score of a candidate for a person; factors, when given, receives
    // the twelve values of the formula (not with the midpoint switch on).
    float Score(const cQHPersonRef& person, cIQHWantInstance* want, std::vector<float>* factors);
    // Offers a candidate to a row of slots; the slot it took, or -1.
    int32_t PlaceWant(int16_t personId, cIQHWantInstance* candidate, QHWantInstanceList& slots, int32_t& filled,
                      const QHWantInstanceList& previous);
    void StepWantRefresh(int32_t budgetMs, int16_t personId);
    bool GatherWantCandidates(int32_t budgetMs);
    void ScoreAndSortCandidates(const cQHPersonRef& person, QHWantInstanceList& candidates);
    void SelectWants(const cQHPersonRef& person, QHWantInstanceList& candidates, QHWantInstanceList& wants,
                     QHWantInstanceList& fears, bool replaceWants, bool replaceFears, bool detach);
    // The refresh mode pending for a person, or -1.
    int32_t GetPendingRefresh(int16_t personId) const {
        auto it = mPending.find(personId);
        return it == mPending.end() ? -1 : it->second;
    }
    int32_t GetRefreshState() const { return mState; }
    int16_t GetRefreshPerson() const { return mCurrent.GetId(); }
    const QHWantInstanceList& GetCandidates() const { return mCandidates; }
    void SetMidpoint(bool on) { mMidpoint = on; }
    // Steps the machine for the person until it is neither pending nor current.
    void FinishRefresh(int16_t personId);
    // Whether the person's want state was loaded or made this session.
    bool HasWantState(int16_t personId) const { return mHistories.count(personId) != 0; }
    void DeletePersonWants(int16_t personId);
    // The state stream of the saved want resource (the history follows it).
    bool WriteWantState(int16_t personId, cXKOStream& stream);
    bool ReadWantState(int16_t personId, cXKMemoryStream& stream);
    // The saved record of a person: state, then history. Reads into the
    // person's lists (emptied first) and history.
    bool ReadWantResource(int16_t personId, const cJBResourceKey& key, cIJBPersistDBSegment* segment);
    // Tests hand in the segment the want resources live in (a reference is
    // taken); without one the persistence system's best segment of the key.
    void UseStateSegment(cIJBPersistDBSegment* segment);
    cIQHObjectInstance* GetLotObject() const { return mLotObject; }

    // ---- want lists, history files and want tests
    // False when the file cannot be opened (or, reading, carries version 3 or
    // more). Read wants are appended with a reference each.
    bool WriteWantList(const std::string& path, const QHWantInstanceList& list, int32_t wantSlots,
                       int32_t fearSlots);
    bool ReadWantList(const std::string& path, QHWantInstanceList& list, int32_t& wantSlots, int32_t& fearSlots);
    std::string HistoryFileName(int16_t personId);
    // The selection against the history in use with every score at its
    // midpoint: every candidate, sorted, the chosen ones in the panel.
    void RunTestSelection(QHWantInstanceList& out);
    void UseHistory(cIQHWantStore* history) { mHistoryInUse = history; }
    void ForgetSnapshots();
    // The name of the scored-wants file of a person.
    std::string DumpFileName(int16_t personId, bool historyName);
    bool IsRepeatingDump() const { return mRepeatDump; }
    // Registers "dumpWants" (a testing cheat unless testingAlways).
    void RegisterWantCommand(bool testingAlways = false);
    // The command's work on its parsed arguments.
    void CheatDumpWants(bool repeat, bool dwh, bool verbose, uint32_t count, const char* const* args);
    // The life stage of a person on the lot and of a stored record's age word.
    static int32_t LifeStageOf(cIQHPersonData* person);
    static int32_t LifeStageOfAge(int32_t age);
    // Cheats: the selected person's commands.
    void CheatAspiration(int32_t count, const char* const* args);
    void CheatAspirationPoints(const char* arg);
    void CheatAspirationLevel(const char* arg);

private:
    // The check cache compares want id, key subject and key number.
    using CheckKey = std::tuple<uint32_t, int32_t, int16_t>;

    void ClearPersons();
    void ReleaseController();
    int32_t ScoreLimitLow(const std::vector<int32_t>* t) const;
    int32_t ScoreLimitHigh(const std::vector<int32_t>* t) const;
    int32_t InfluencePercentOf(int16_t points, bool asPercent);
    void WriteAspiration(int16_t* words, int32_t lifeStage, int32_t value, bool isMeter);
    int32_t InfluenceCap(int32_t level, cIQHTuningCurve* curve);
    void PostPersonMessage(uint32_t id, cIQHPersonData* person, JBWord data1 = 0);
    void PostSlotsChanged(cIQHPersonData* person, int32_t which, int32_t slot);
    void Snapshot(int16_t personId, bool clearAchievement);
    bool SatisfyFor(int16_t personId, cIQHWantDefinition* definition, const sQHWantSubject& key, int32_t extra);
    void EndRefresh();
    void ClearRefreshMachine();
    void AddPredecessor(cIQHWantInstance* record, cIQHWantInstance* entry);
    void MarkOpen(cIQHWantInstance* predecessor);
    void DropHistory(int16_t personId);
    bool StateKey(int16_t personId, cJBResourceKey& key);
    cIJBPersistDBSegment* StateSegment(const cJBResourceKey& key);  // with a reference
    void EnsureMarker(int16_t personId);
    void ReleaseLotObject();
    void SubscribeMessages(bool on);
    bool CopyWantTree(const std::string& path);

    bool mInitialised = false;
    cIQHTuningCurve* mInfluenceCurve = nullptr;  // counted
    cIQHTuningCurve* mInverseCurve = nullptr;    // counted
    cIQHWantDataManager* mManager = nullptr;     // counted
    std::map<int16_t, std::unique_ptr<cIQHWantStore>> mHistories;
    std::map<int16_t, QHWantInstanceList> mWants, mFears;
    std::map<int16_t, cIQHWantInstance*> mLifetimeGoal;  // counted
    std::map<int16_t, int16_t> mWantCounters;
    std::map<uint32_t, QHWantInstanceList> mLifetimeGoals;  // counted
    QHWantInstanceList mLifetimeWants;                      // counted
    std::map<int32_t, std::vector<int32_t>> mThresholds;
    std::map<uint16_t, sQHWantCategory> mCategories;
    std::map<uint16_t, int32_t> mCeilings;
    int32_t mClock = 0;
    cIQHObjectInstance* mController = nullptr;  // counted
    std::map<CheckKey, bool> mCheckCache;

    // The refresh machine.
    std::map<int16_t, int32_t> mPending;
    std::map<int16_t, QHWantInstanceList> mPreviousWants, mPreviousFears;  // counted
    int32_t mState = 0;
    int32_t mMode = 0;
    cQHPersonRef mCurrent;
    cIQHWantStore* mCurrentHistory = nullptr;  // owned by mHistories
    int32_t mCurrentClock = 0;
    QHWantInstanceList mTrialWants, mTrialFears;  // counted
    QHWantInstanceList mCandidates;               // counted
    uint64_t mCursor = 0;  // the next root's tree id; past 32 bits at the end
    QHWantInstanceList mPredecessors;             // counted: every predecessor record of the pass
    std::map<cIQHWantInstance*, cIQHWantInstance*> mEntries;  // predecessor record -> history entry
    std::map<uint32_t, QHWantInstanceList> mOpen;  // open predecessors per tree (held by mPredecessors)
    bool mMidpoint = false;
    bool mUpdating = false;
    bool mSubscribed = false;
    bool mRepeatDump = false;
    bool mRepeatDumpHistory = false;
    bool mRepeatDumpDwh = false;
    cIQHObjectInstance* mLotObject = nullptr;    // counted
    cIJBPersistDBSegment* mStateSegment = nullptr;  // counted; tests only
    cIQHWantStore* mHistoryInUse = nullptr;      // owned by mHistories
    uint32_t mContentMask = 0;
    bool mPurge = true;
    bool mSkipCheckTree = false;
    bool mInstalledServices = false;
    // The cheats reach the simulator through this cell (emptied on destruction).
    std::shared_ptr<cQHWantSimulator*> mCheatOwner;
};
