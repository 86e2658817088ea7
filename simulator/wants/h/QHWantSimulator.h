#pragma once
// The want simulator: the component that owns every person's wants and
// fears, their histories and lifetime goals, the aspiration tuning (score
// thresholds per life stage, the influence curves) and the arithmetic that
// turns a person's stored words into levels, meters and influence. Panels,
// cheats and the behaviour primitives reach it through cIQHWantSimulator;
// the application service hands it out (member 12).

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"
#include "simulator/wants/h/QHWantInterfaces.h"

class cIQHObjectDefinition;
class cIQHObjectInstance;
class cIQHPersonData;
class cIQHPersonDescription;

constexpr uint32_t kQHCLSID_cQHWantSimulator = 0x2D7EE26B;
constexpr uint32_t kQHIID_cIQHWantSimulator = 0x0D7EE268;

// Messages the simulator posts; the person travels in the interface slot.
constexpr uint32_t kQHMsgAspirationChanged = 0x2D2FA4E7;
constexpr uint32_t kQHMsgInfluenceRecomputed = 0x2D2FA4E8;
constexpr uint32_t kQHMsgRewardPointsChanged = 0x2D2FA4E9;
// Posted when a person's want counter changes; data 1 is the old count.
constexpr uint32_t kQHMsgWantCounterChanged = 0x0EA990D1;
// Posted after a refresh: data 1 a changed want slot, data 2 a changed fear
// slot, neither when every slot may have changed.
constexpr uint32_t kQHMsgWantSlotsChanged = 0x2D2FA4E6;
// Posted when the slot counts change; data 1 and 2 the old counts.
constexpr uint32_t kQHMsgWantSlotCountsChanged = 0x0EA990BF;
// The most want or fear slots a person has.
constexpr int32_t kQHMaxWantSlots = 16;
// A person's saved wants: the record type in the neighbourhood package.
constexpr uint32_t kQHWantStateType = 0xCD95548E;

// The history entry every person's want history holds, never purged.
constexpr uint32_t kQHWantHistoryMarker = 0xAD9ACD9A;
// The object whose trees the want definitions name.
constexpr uint32_t kQHWantControllerGuid = 0x6D9E58F0;

// The data document's record.
constexpr uint32_t kQHWantSimulatorDataGroup = 0xCDA53B6F;

// Life stages as persons report their age.
enum eQHLifeStage : int32_t {
    kQHLifeStageAdult = 0,
    kQHLifeStageChild = 1,
    kQHLifeStageToddler = 2,
    kQHLifeStageTeen = 3,
    kQHLifeStageElder = 4,
    kQHLifeStageBaby = 7,
};

// Person data words the aspiration arithmetic reads and writes.
enum eQHAspirationWord : int32_t {
    kQHWordNeighbourId = 31,
    kQHWordAspiration = 46,
    kQHWordAge = 58,
    kQHWordAspirationMeter = 160,
    kQHWordRewardPoints = 161,
    kQHWordAspirationScore = 162,
    kQHWordInfluenceLevel = 176,
    kQHWordInfluenceFloor = 177,
    kQHWordInfluencePoints = 178,
    kQHWordAspirationLock = 193,
};

constexpr int32_t kQHMinAspirationScore = -327680;
constexpr int32_t kQHMaxAspirationScore = 327670;

// What the want code asks of one person: the neighbour id, the person on
// the lot (when there), the stored record and the person-data words of
// whichever is live. Copies share the counted references.
class cQHPersonRef {
public:
    cQHPersonRef() = default;
    // Everything empty for id 0 or an unknown neighbour.
    explicit cQHPersonRef(int16_t neighbourId);
    cQHPersonRef(const cQHPersonRef& other);
    cQHPersonRef& operator=(const cQHPersonRef& other);
    ~cQHPersonRef();

    int16_t GetId() const { return mId; }
    cIQHPersonData* GetPerson() const { return mPerson; }
    cIQHPersonDescription* GetRecord() const { return mRecord; }
    int16_t* GetData() const { return mData; }

private:
    void Drop();

    int16_t mId = 0;
    cIQHPersonData* mPerson = nullptr;         // counted
    cIQHPersonDescription* mRecord = nullptr;  // counted
    int16_t* mData = nullptr;
};

class cIQHWantSimulator : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual void AddLifetimeGoal(uint32_t aspirationBit, uint32_t definitionId) = 0;
    virtual bool SavePersonWants(int16_t personId) = 0;
    virtual bool LoadPersonWants(int16_t personId) = 0;
    // True always.
    virtual bool SaveAllPersonWants(bool handOnLot) = 0;
    virtual int32_t GetRecordAspirationLevel(cIQHPersonDescription* record) = 0;
    virtual int32_t GetAspirationLevel(cIQHPersonData* person) = 0;
    virtual int32_t GetNeighborAspirationScore(cIQHPersonDescription* record, bool normalised) = 0;
    virtual int32_t GetAspirationScore(cIQHPersonData* person, bool normalised) = 0;
    virtual int32_t GetInfluencePercent(cIQHPersonData* person, bool asPercent) = 0;
    virtual int32_t GetInfluenceLevel(cIQHPersonData* person) = 0;
    virtual int32_t GetRewardPoints(cIQHPersonData* person) = 0;
    virtual bool GetWantCounter(int16_t personId, int32_t& count) = 0;
    // Either out pointer may be null.
    virtual bool GetWantSlotCounts(int16_t personId, int32_t* wants, int32_t* fears) = 0;
    virtual void SetWantCounter(int16_t personId, int32_t count) = 0;
    // No reference added; null when none.
    virtual cIQHWantInstance* GetLifetimeGoal(int16_t personId) = 0;
    virtual const QHWantInstanceList& GetLifetimeGoals(uint32_t aspirationBit) = 0;
    // Created empty on first use; null entries are empty slots.
    virtual QHWantInstanceList& GetWants(int16_t personId) = 0;
    virtual QHWantInstanceList& GetFears(int16_t personId) = 0;
    // Created (with its marker entry) on first use.
    virtual cIQHWantStore* GetWantHistory(int16_t personId) = 0;
    virtual int32_t GetClock() = 0;
    virtual cIQHWantDefinition* GetWantDefinition(uint32_t wantId) = 0;  // no reference added
    virtual const QHWantDefinitionMap* GetWantDefinitions() = 0;
    virtual void GetCategoryName(uint32_t category, int32_t index, std::string& out) = 0;
    virtual cJBResourceKey GetCategoryPrimaryIcon(uint16_t category) = 0;
    virtual cJBResourceKey GetCategorySecondaryIcon(uint16_t category) = 0;
    virtual bool GetCategoryCeiling(uint16_t category, int32_t& out) = 0;
    virtual void SpendRewardPoints(cIQHPersonData* person, int32_t points) = 0;
    virtual bool IsWantAvailable(cIQHWantInstance* want) = 0;
    virtual bool CheckWantTree(int16_t personId, cIQHWantInstance* want) = 0;
    // extra is handed to the satisfaction tree as its last parameter.
    virtual bool SatisfyWant(int16_t personId, uint32_t wantId, const sQHWantSubject& key, int32_t extra) = 0;
    virtual void RequestWantRefresh(int16_t personId, int32_t mode) = 0;
    virtual void RecheckWants(int16_t personId) = 0;
    virtual void ChooseLifetimeGoal(int16_t personId, bool checkTrees, bool random) = 0;
    virtual void UpdateWants() = 0;
    virtual void SetNeighborAspiration(cIQHPersonDescription* record, int32_t value, bool isMeter) = 0;
    virtual void SetAspiration(cIQHPersonData* person, int32_t value, bool isMeter) = 0;
    virtual void SetAspirationLevel(cIQHPersonData* person, int32_t level) = 0;
    virtual int32_t NormalizeAspirationScore(int32_t lifeStage, int32_t raw) = 0;
    virtual int32_t DenormalizeAspirationScore(int32_t lifeStage, int32_t normalised) = 0;
    virtual void RecomputeInfluence(cIQHPersonData* person) = 0;
    virtual void ResetPersonWants(int16_t personId) = 0;
    virtual void Unpurge(int16_t personId) = 0;
    virtual void SetPersonalClock(int16_t personId, int32_t time) = 0;
    virtual void AdvancePersonalClock(int16_t personId, int32_t delta) = 0;
    virtual void ResetClock(bool catchUp) = 0;
    virtual void SetWantSlotCounts(int16_t personId, int32_t wants, int32_t fears) = 0;
    virtual cIQHObjectInstance* GetWantController() = 0;  // no reference added
    virtual void DumpScoredWants(int16_t personId, bool includeHistory, const char* historyName, bool repeat) = 0;
    virtual void WriteWantSimulatorSkeleton() = 0;
    virtual void VerifyWantDefinitions(bool verbose) = 0;
    virtual void FlushWantRefresh() = 0;
    virtual bool ToggleSkipCheckTree() = 0;
    virtual void MakeWantTest() = 0;
    virtual void RunWantTests() = 0;
    virtual bool ImportWantHistory(int16_t personId) = 0;
    virtual void DumpWantHistory(int16_t personId) = 0;
    // The deleting destructor's slot.
    virtual void DeleteSelf() = 0;
    virtual int32_t GetNeighborInfluencePercent(cIQHPersonDescription* record, bool asPercent) = 0;
    // Drops every person's want state before the want data reload.
    virtual void Reset() = 0;

protected:
    virtual ~cIQHWantSimulator() = default;
};

// A new simulator (count 0).
cIJBUnknown* QHCreateWantSimulator();

// What the simulator asks of the behaviour machine and the neighbourhood:
// how the want definitions' trees are found and run on the want-controller
// object, and the "Boundless Influence" multiplier of a person. The default
// runs trees on the object's own tree stack; tests install tables.
class cIQHWantWorld {
public:
    // 0 when the object has no tree of that name.
    virtual int16_t FindTree(cIQHObjectInstance* controller, const std::string& name) = 0;
    virtual bool RunTree(cIQHObjectInstance* controller, int16_t treeId, const int16_t* parameters,
                         int32_t count) = 0;
    // When the person's property set holds "Boundless Influence" true: the
    // multiplier (entry 15 of constants 342 of the person's object, or of the
    // global group for a person off the lot). False otherwise.
    virtual bool GetBoundlessInfluence(const cQHPersonRef& person, int32_t& multiplier) = 0;

protected:
    ~cIQHWantWorld() = default;
};
// Null restores the default.
void QHSetWantWorld(cIQHWantWorld* world);
cIQHWantWorld& QHGetWantWorld();


// ---- free functions of the want code
// The neighbour id a console text names: a number (any C base) whose low 16
// bits name a neighbour, else the first neighbour whose name matches the
// whole text without regard to case; 0 when none.
int16_t QHFindWantPerson(const char* text);
// The localized name of a skill (person-data index 9, 10, 11, 12, 15, 17,
// 18); empty for any other.
std::string QHGetWantSkillName(int32_t skillId);
// Same length and, position by position, the same want with the same panel
// flag.
bool QHSameWantRows(const QHWantInstanceList& a, const QHWantInstanceList& b);

// Numbers of the data document and the cheats: automatic base, optional
// sign, stopping at the first character that does not belong; no digits
// read as 0. Signed values saturate at the 32-bit bounds, unsigned ones at
// 0xFFFFFFFF (a leading '-' negates modulo 2^32).
int32_t QHParseWantInt(const char* text);
uint32_t QHParseWantUInt(const char* text);
// Up to eight hexadecimal digits, optional "0x", leading white space skipped.
uint32_t QHParseWantHex(const char* text);
