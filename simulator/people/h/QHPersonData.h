#pragma once
// The person as the rest of the game sees it: the 199 person data values
// that behaviour trees read and write, the motives and the motive set, the
// age and kind tests, the values read from the job, school and definition
// objects whose GUIDs the data hold, the interaction queues and the
// person's walks over the objects around it. A person answers it beside
// its object interface; the operations keep their slot order.

#include <cstdint>
#include <set>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHInteraction;
class cIQHInventory;
class cIQHInventoryToken;
class cIQHMotiveVector;
class cIQHObjectInstance;
class cIQHObjectType;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHPersonData = 0x5A69D3D5;
// QueryInterface on a person with this id answers the person object itself.
constexpr uint32_t kJBIID_cQHPerson = 0x099C7F5B;
constexpr uint32_t kQHCLSID_cQHPerson = 0x50455253;  // PERS
// The person data values, indices 0 to 198.
constexpr int32_t kQHPersonDataCount = 199;
// Motive 13 reads this person data value instead when it is not 0.
constexpr int32_t kQHPersonDataMotive13Override = 121;

// One record of the memory summary: a remembered event of the person.
struct sQHMemoryRecord {
    int32_t tokenId;
    int32_t eventId;  // (property 6 << 16) | property 5
    int32_t kind;     // property 0
    int32_t current;  // property 10
    int32_t start;    // property 7
    int32_t end;      // property 8
    int32_t categories;  // property 11
};

class cIQHPersonData : public cIJBUnknown {
public:
    virtual bool Save(cXKOStream& stream) = 0;
    virtual bool Load(cXKIStream& stream) = 0;
    virtual uint32_t GetClassId() = 0;
    virtual cIQHObjectInstance* GetPerson() = 0;
    virtual cIQHObjectInstance* GetPerson2() = 0;
    virtual cIQHObjectInstance* GetPerson3() = 0;
    // The interface that carries the person's behaviour tree stack.
    virtual cIJBUnknown* GetTreeStackInterface() = 0;
    // 0 outside 0-198.
    virtual int16_t GetPersonData(int32_t index) = 0;
    // Stores the low 16 bits; nothing outside 0-198.
    virtual void SetPersonData(int32_t index, int32_t value) = 0;
    // The 199 values.
    virtual int16_t* GetPersonDataArray() = 0;
    // Motive 13 answers person data 121 when that is not 0; 0 outside 0-15.
    virtual float GetMotive(int32_t motive) = 0;
    virtual float GetMotiveSetValue(int32_t index) = 0;
    virtual float GetMotiveArrayA(int32_t index) = 0;
    virtual float GetMotiveArrayB(int32_t index) = 0;
    virtual cIQHMotiveVector* GetMotiveSet() = 0;
    // The simulator's age class of the age (person data 58).
    virtual int32_t GetAgeClass() = 0;
    virtual int32_t GetKindBit() = 0;
    // The person's bit in the interactions' age masks.
    virtual int32_t GetAgeGroupBit() = 0;
    virtual int32_t GetGenderBit() = 0;
    // Writes the last find-best-action pass to a debug file.
    virtual bool DumpScoredInteractions() = 0;
    // Steps *id to the next entry of the close-people set after it (the
    // first for 0); distance in tiles and bearing in -pi..pi relative to
    // the person's facing, either may be null. False at the end, for an id
    // not in the set or a missing object.
    virtual bool GetNextClosePerson(int16_t* id, float* distance, float* bearing) = 0;
    // Steps *id to the next object in front of the person within the
    // radius (tiles, at most 16); 0 starts; false (and 0) at the end.
    virtual bool NextNearbyObject(int16_t* id, int32_t radius) = 0;
    // The partner of the person's group in the record (the person's own
    // neighbour record for null); 0 when none.
    virtual int16_t GetGroupPartner(cIQHInventory* record) = 0;
    // (Mood + 100) / (200 div n); 0 when 200 div n is 0.
    virtual int32_t GetMoodScaled(int32_t n) = 0;
    virtual bool HasJob() = 0;
    virtual bool IsVisitor() = 0;
    virtual bool GetFlag158Bit0() = 0;
    virtual bool GetFlag158Bit1() = 0;
    virtual bool GetFlag74Bit0() = 0;
    virtual bool GetFlag74Bit1() = 0;
    virtual int16_t GetFlags74() = 0;
    virtual bool IsMale() = 0;
    virtual bool IsFemale() = 0;
    virtual bool IsOrdinaryKind() = 0;
    virtual bool IsBaby() = 0;
    virtual bool IsToddler() = 0;
    virtual bool IsChild() = 0;
    virtual bool IsTeen() = 0;
    virtual bool IsYoungAdult() = 0;
    virtual bool IsAdult() = 0;
    virtual bool IsElder() = 0;
    virtual bool IsKind2Young() = 0;
    virtual bool IsKind2Grown() = 0;
    virtual bool IsKind1Young() = 0;
    virtual bool IsKind1Grown() = 0;
    virtual int16_t GetPersonData0() = 0;
    virtual bool IsMotive11Negative() = 0;
    virtual int32_t GetAvailabilityFlag() = 0;
    virtual bool IsContentAvailable() = 0;
    virtual bool RefreshNeighbourLinks(int32_t argument) = 0;
    virtual int16_t GetNeighbourId() = 0;
    virtual void SetNeighbourId(int16_t id) = 0;
    virtual bool HasObjectFlag2() = 0;
    virtual cIJBUnknown* GetLinkA() = 0;
    virtual cIJBUnknown* GetLinkB() = 0;
    // Job tables at the next job level.
    virtual int32_t GetNextJobValue(int32_t table) = 0;
    virtual int32_t GetNextJobValue4099() = 0;
    virtual int32_t GetInfluenceNeeded() = 0;
    virtual int32_t GetJobValue4109() = 0;
    virtual int32_t GetJobLevel() = 0;
    virtual int32_t GetJobValue4121() = 0;
    virtual cIQHObjectType* GetJobObject() = 0;
    // Localized texts of the job level, null when none; valid until the
    // next call.
    virtual const cIJBString* GetJobText1() = 0;
    virtual const cIJBString* GetJobText2() = 0;
    virtual int32_t JobCall(int32_t argument) = 0;
    virtual int32_t GetJobValue4098() = 0;
    virtual int32_t GetJobValue4097() = 0;
    virtual int16_t GetPersonData63() = 0;
    virtual int32_t GetPay() = 0;
    virtual int16_t GetPersonData69() = 0;
    virtual int32_t GetJobValue4122() = 0;
    virtual float GetAutonomyBiasMultiplier(cIQHObjectInstance* object, cIQHInteraction* interaction) = 0;
    virtual float GetOwnershipBias(cIQHObjectInstance* object) = 0;
    virtual cIQHObjectType* GetObject168() = 0;
    virtual const cIJBString* GetObject168LevelText() = 0;
    virtual int32_t GetSchoolValue4122() = 0;
    virtual int16_t GetPersonData56() = 0;
    virtual int32_t GetSchoolValue4098() = 0;
    virtual int32_t GetSchoolValue4097() = 0;
    virtual cIQHObjectType* GetSchoolObject() = 0;
    virtual bool GetSchoolName1(cIJBString& text) = 0;
    virtual bool GetSchoolName2(cIJBString& text) = 0;
    virtual int32_t SchoolCall(int32_t argument) = 0;
    virtual bool GetStageName1(cIJBString& text) = 0;
    virtual bool GetStageName2(cIJBString& text) = 0;
    virtual int32_t GetStageValue4098() = 0;
    virtual int32_t GetStageValue4099Sum() = 0;
    virtual int32_t GetHalfStage() = 0;
    // Person data 174 clamped to 1..8.
    virtual int32_t GetStage() = 0;
    virtual int32_t DefinitionCall(int32_t argument) = 0;
    virtual bool DefinitionTest(int32_t argument) = 0;
    virtual cIQHObjectType* GetDefinitionObject() = 0;
    virtual bool InterpolateRating(float low, float high, float knee, int16_t* out) = 0;
    virtual int32_t GetLevelOf4() = 0;
    virtual int16_t GetPersonData4() = 0;
    virtual int32_t GetFirstHighStageValue() = 0;
    virtual int32_t GetSelector173() = 0;
    virtual int32_t GetSelectedStageValue() = 0;
    virtual int32_t GetMappedStageValue(int32_t id) = 0;
    virtual int16_t GetPersonData173() = 0;
    virtual int16_t GetPersonData172() = 0;
    virtual int32_t GetStageValue8194Row0() = 0;
    virtual int32_t GetStageValue8194Row4() = 0;
    virtual int32_t GetLevelOf83() = 0;
    virtual int32_t GetLevelOf8194() = 0;
    virtual int32_t GetStageValue8194Row1() = 0;
    virtual int32_t GetFrameObjectTypeA() = 0;
    virtual int32_t GetFrameObjectTypeB() = 0;
    virtual int16_t GetShortA() = 0;
    virtual int16_t GetShortB() = 0;
    virtual int16_t GetShortC() = 0;
    virtual void SetShortA(int16_t value) = 0;
    virtual void SetShortB(int16_t value) = 0;
    virtual void SetShortC(int16_t value) = 0;
    virtual bool EnqueueInteraction(cIQHInteraction* interaction) = 0;
    virtual bool CancelInteractionById(int32_t uniqueId) = 0;
    virtual int32_t GetQueueCount() = 0;
    virtual int32_t GetPendingCount() = 0;
    virtual bool HasQueuedBelowPriority(int32_t priority) = 0;
    // Null outside the queue; no reference added.
    virtual cIQHInteraction* GetQueued(int32_t index) = 0;
    virtual cIQHInteraction* GetPending(int32_t index) = 0;
    // The three interaction references, null when none (no reference added).
    virtual cIQHInteraction* GetPreviousInteraction() = 0;
    virtual cIQHInteraction* GetCurrentInteraction() = 0;
    virtual cIQHInteraction* GetRunningInteraction() = 0;
    virtual void SetMark(bool mark) = 0;
    virtual bool GetMark() = 0;
    virtual void UpdateYieldMark(bool propagate) = 0;
    virtual bool ShouldYield() = 0;
    virtual cIQHObjectInstance* GetLastPushedTreeObject() = 0;
    // Rebuilds the memory summary (no decay, no notification) and copies it.
    virtual bool RequestMemorySummary(std::vector<sQHMemoryRecord>& records) = 0;
    virtual bool IsTopUser(cIQHObjectInstance* object) = 0;
    // The person's owner record of kind 3; null when none (no reference).
    virtual cIQHInventory* GetNeighbourRecord() = 0;
    virtual void GetFoundIcon(int32_t* tableIndex, uint32_t* guid, int16_t* objectId) = 0;
    // The eight interaction parameters.
    virtual int16_t* GetParameterBlock() = 0;
    virtual void AddRouterId(int16_t id) = 0;
    virtual bool CollectReachableRooms(std::set<int16_t>& rooms, int16_t room) = 0;
    virtual void SetShortD(int16_t value) = 0;  // also person data 178
    virtual void SetShortE(int16_t value) = 0;  // also person data 176
    virtual bool CanPutInInventory(cIQHObjectInstance* object) = 0;
    virtual bool InventoryRequest(cIQHInventoryToken* token) = 0;
    virtual bool InventoryRequestAt(cIQHInventoryToken* token) = 0;
    virtual bool FamilyInventoryRequestAt(cIQHInventoryToken* token) = 0;
    virtual bool InventoryRequest2(int32_t a, int32_t b) = 0;
    virtual bool InventoryRequest3(cIQHInventoryToken* token) = 0;
    virtual int16_t LowerCounter189() = 0;
    virtual int16_t LowerCounter172() = 0;

protected:
    ~cIQHPersonData() = default;
};
