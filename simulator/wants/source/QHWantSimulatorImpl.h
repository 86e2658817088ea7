#pragma once
// The want simulator's class, shared by its source files and the tests.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/wants/h/QHWantServices.h"
#include "simulator/wants/h/QHWantSimulator.h"

class cIQHTuningCurve;

// Calls the neighbourhood manager's notification (the installed hook).
void QHNotifyWantControllerMissing();

struct sQHWantCategory {
    uint32_t primaryIcon = 0;
    uint32_t secondaryIcon = 0;
    uint32_t stringSet = 0;
};

class cQHWantSimulator : public cJBCountedSlotsOf<cQHWantSimulator, cIQHWantSimulator>,
                               public cIQHWantServices {
public:
    cQHWantSimulator();
    ~cQHWantSimulator() override;

    bool QueryInterface(uint32_t iid, void** out) override;

    // ---- cIQHWantSimulator
    bool Init() override;
    bool Shutdown() override;
    void AddLifetimeGoal(uint32_t aspirationBit, uint32_t definitionId) override;
    bool SavePersonWants(int16_t) override { return false; }
    bool LoadPersonWants(int16_t) override { return false; }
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
    // The satisfaction cycle comes with the refresh machinery.
    bool SatisfyWant(int16_t, uint32_t, const sQHWantSubject&) override { return false; }
    void RequestWantRefresh(int16_t, int32_t) override {}
    void RecheckWants(int16_t) override { mCheckCache.clear(); }
    void ChooseLifetimeGoal(int16_t personId, bool checkTrees, bool random) override;
    void UpdateWants() override {}
    void SetNeighborAspiration(cIQHPersonDescription* record, int32_t value, bool isMeter) override;
    void SetAspiration(cIQHPersonData* person, int32_t value, bool isMeter) override;
    void SetAspirationLevel(cIQHPersonData* person, int32_t level) override;
    int32_t NormalizeAspirationScore(int32_t lifeStage, int32_t raw) override;
    int32_t DenormalizeAspirationScore(int32_t lifeStage, int32_t normalised) override;
    void RecomputeInfluence(cIQHPersonData* person) override;
    void ResetPersonWants(int16_t) override {}
    void Unpurge(int16_t personId) override;
    void SetPersonalClock(int16_t personId, int32_t time) override;
    void AdvancePersonalClock(int16_t personId, int32_t delta) override;
    void ResetClock(bool catchUp) override;
    void SetWantSlotCounts(int16_t, int32_t, int32_t) override {}
    cIQHObjectInstance* GetWantController() override;
    void DumpScoredWants(int16_t, bool, const char*, bool) override {}
    void WriteWantSimulatorSkeleton() override;
    void VerifyWantDefinitions(bool verbose) override;
    void FlushWantRefresh() override {}
    bool ToggleSkipCheckTree() override {
        mSkipCheckTree = !mSkipCheckTree;
        return mSkipCheckTree;
    }
    void MakeWantTest() override {}
    void RunWantTests() override {}
    bool ImportWantHistory(int16_t) override { return false; }
    void DumpWantHistory(int16_t) override {}
    void DeleteSelf() override { delete this; }
    int32_t GetNeighborInfluencePercent(cIQHPersonDescription* record, bool asPercent) override;
    void Reset() override {}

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
    void RegisterAspirationCheats();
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
    uint32_t mContentMask = 0;
    bool mPurge = true;
    bool mSkipCheckTree = false;
    bool mInstalledServices = false;
    // The cheats reach the simulator through this cell (emptied on destruction).
    std::shared_ptr<cQHWantSimulator*> mCheatOwner;
};
