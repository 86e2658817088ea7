#pragma once
// A person-data stand-in for tests: every operation answers as a person
// without neighbours does (0, null, false), over a plain value array and
// motive array. Fakes derive from it and override what their test watches;
// QueryInterface, AddRef and Release stay theirs.

#include <cstdint>
#include <set>
#include <vector>

#include "simulator/people/h/QHPersonData.h"

class cTestPersonDataBase : public cIQHPersonData {
public:
    bool Save(cXKOStream&) override { return false; }
    bool Load(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHPerson; }
    cIQHObjectInstance* GetPerson() override { return person; }
    cIQHObjectInstance* GetPerson2() override { return person; }
    cIQHObjectInstance* GetPerson3() override { return person; }
    cIJBUnknown* GetTreeStackInterface() override { return nullptr; }
    int16_t GetPersonData(int32_t index) override {
        return index >= 0 && index < kQHPersonDataCount ? data[index] : static_cast<int16_t>(0);
    }
    void SetPersonData(int32_t index, int32_t value) override {
        if (index >= 0 && index < kQHPersonDataCount)
            data[index] = static_cast<int16_t>(value);
    }
    int16_t* GetPersonDataArray() override { return data; }
    float GetMotive(int32_t motive) override { return motive >= 0 && motive < 16 ? motives[motive] : 0.0f; }
    float GetMotiveSetValue(int32_t) override { return 0.0f; }
    float GetMotiveArrayA(int32_t) override { return 0.0f; }
    float GetMotiveArrayB(int32_t) override { return 0.0f; }
    cIQHMotiveVector* GetMotiveSet() override { return nullptr; }
    int32_t GetAgeClass() override { return 0; }
    int32_t GetKindBit() override { return 0; }
    int32_t GetAgeGroupBit() override { return 0; }
    int32_t GetGenderBit() override { return 0; }
    bool DumpScoredInteractions() override { return false; }
    bool GetNextClosePerson(int16_t*, float*, float*) override { return false; }
    bool NextNearbyObject(int16_t*, int32_t) override { return false; }
    int16_t GetGroupPartner(cIQHInventory*) override { return 0; }
    int32_t GetMoodScaled(int32_t) override { return 0; }
    bool HasJob() override { return false; }
    bool IsVisitor() override { return false; }
    bool GetFlag158Bit0() override { return false; }
    bool GetFlag158Bit1() override { return false; }
    bool GetFlag74Bit0() override { return false; }
    bool GetFlag74Bit1() override { return false; }
    int16_t GetFlags74() override { return 0; }
    bool IsMale() override { return false; }
    bool IsFemale() override { return false; }
    bool IsOrdinaryKind() override { return false; }
    bool IsBaby() override { return false; }
    bool IsToddler() override { return false; }
    bool IsChild() override { return false; }
    bool IsTeen() override { return false; }
    bool IsYoungAdult() override { return false; }
    bool IsAdult() override { return false; }
    bool IsElder() override { return false; }
    bool IsKind2Young() override { return false; }
    bool IsKind2Grown() override { return false; }
    bool IsKind1Young() override { return false; }
    bool IsKind1Grown() override { return false; }
    int16_t GetPersonData0() override { return 0; }
    bool IsMotive11Negative() override { return false; }
    int32_t GetAvailabilityFlag() override { return 0; }
    bool IsContentAvailable() override { return false; }
    bool RefreshNeighbourLinks(int32_t) override { return false; }
    int16_t GetNeighbourId() override { return 0; }
    void SetNeighbourId(int16_t) override {}
    bool HasObjectFlag2() override { return false; }
    cIJBUnknown* GetLinkA() override { return nullptr; }
    cIJBUnknown* GetLinkB() override { return nullptr; }
    int32_t GetNextJobValue(int32_t) override { return 0; }
    int32_t GetNextJobValue4099() override { return 0; }
    int32_t GetInfluenceNeeded() override { return 0; }
    int32_t GetJobValue4109() override { return 0; }
    int32_t GetJobLevel() override { return 0; }
    int32_t GetJobValue4121() override { return 0; }
    cIQHObjectType* GetJobObject() override { return nullptr; }
    const cIJBString* GetJobText1() override { return nullptr; }
    const cIJBString* GetJobText2() override { return nullptr; }
    int32_t JobCall(int32_t) override { return 0; }
    int32_t GetJobValue4098() override { return 0; }
    int32_t GetJobValue4097() override { return 0; }
    int16_t GetPersonData63() override { return 0; }
    int32_t GetPay() override { return 0; }
    int16_t GetPersonData69() override { return 0; }
    int32_t GetJobValue4122() override { return 0; }
    float GetAutonomyBiasMultiplier(cIQHObjectInstance*, cIQHInteraction*) override { return 0.0f; }
    float GetOwnershipBias(cIQHObjectInstance*) override { return 0.0f; }
    cIQHObjectType* GetObject168() override { return nullptr; }
    const cIJBString* GetObject168LevelText() override { return nullptr; }
    int32_t GetSchoolValue4122() override { return 0; }
    int16_t GetPersonData56() override { return 0; }
    int32_t GetSchoolValue4098() override { return 0; }
    int32_t GetSchoolValue4097() override { return 0; }
    cIQHObjectType* GetSchoolObject() override { return nullptr; }
    bool GetSchoolName1(cIJBString&) override { return false; }
    bool GetSchoolName2(cIJBString&) override { return false; }
    int32_t SchoolCall(int32_t) override { return 0; }
    bool GetStageName1(cIJBString&) override { return false; }
    bool GetStageName2(cIJBString&) override { return false; }
    int32_t GetStageValue4098() override { return 0; }
    int32_t GetStageValue4099Sum() override { return 0; }
    int32_t GetHalfStage() override { return 0; }
    int32_t GetStage() override { return 0; }
    int32_t DefinitionCall(int32_t) override { return 0; }
    bool DefinitionTest(int32_t) override { return false; }
    cIQHObjectType* GetDefinitionObject() override { return nullptr; }
    bool InterpolateRating(float, float, float, int16_t*) override { return false; }
    int32_t GetLevelOf4() override { return 0; }
    int16_t GetPersonData4() override { return 0; }
    int32_t GetFirstHighStageValue() override { return 0; }
    int32_t GetSelector173() override { return 0; }
    int32_t GetSelectedStageValue() override { return 0; }
    int32_t GetMappedStageValue(int32_t) override { return 0; }
    int16_t GetPersonData173() override { return 0; }
    int16_t GetPersonData172() override { return 0; }
    int32_t GetStageValue8194Row0() override { return 0; }
    int32_t GetStageValue8194Row4() override { return 0; }
    int32_t GetLevelOf83() override { return 0; }
    int32_t GetLevelOf8194() override { return 0; }
    int32_t GetStageValue8194Row1() override { return 0; }
    int32_t GetFrameObjectTypeA() override { return 0; }
    int32_t GetFrameObjectTypeB() override { return 0; }
    int16_t GetShortA() override { return 0; }
    int16_t GetShortB() override { return 0; }
    int16_t GetShortC() override { return 0; }
    void SetShortA(int16_t) override {}
    void SetShortB(int16_t) override {}
    void SetShortC(int16_t) override {}
    bool EnqueueInteraction(cIQHInteraction*) override { return false; }
    bool CancelInteractionById(int32_t) override { return false; }
    int32_t GetQueueCount() override { return 0; }
    int32_t GetPendingCount() override { return 0; }
    bool HasQueuedBelowPriority(int32_t) override { return false; }
    cIQHInteraction* GetQueued(int32_t) override { return nullptr; }
    cIQHInteraction* GetPending(int32_t) override { return nullptr; }
    cIQHInteraction* GetPreviousInteraction() override { return nullptr; }
    cIQHInteraction* GetCurrentInteraction() override { return nullptr; }
    cIQHInteraction* GetRunningInteraction() override { return nullptr; }
    void SetMark(bool) override {}
    bool GetMark() override { return false; }
    void UpdateYieldMark(bool) override {}
    bool ShouldYield() override { return false; }
    cIQHObjectInstance* GetLastPushedTreeObject() override { return nullptr; }
    bool RequestMemorySummary(std::vector<sQHMemoryRecord>&) override { return false; }
    bool IsTopUser(cIQHObjectInstance*) override { return false; }
    cIQHInventory* GetNeighbourRecord() override { return nullptr; }
    void GetFoundIcon(int32_t*, uint32_t*, int16_t*) override {}
    int16_t* GetParameterBlock() override { return parameters; }
    void AddRouterId(int16_t) override {}
    bool CollectReachableRooms(std::set<int16_t>&, int16_t) override { return false; }
    void SetShortD(int16_t) override {}
    void SetShortE(int16_t) override {}
    bool CanPutInInventory(cIQHObjectInstance*) override { return false; }
    bool InventoryRequest(cIQHInventoryToken*) override { return false; }
    bool InventoryRequestAt(cIQHInventoryToken*) override { return false; }
    bool FamilyInventoryRequestAt(cIQHInventoryToken*) override { return false; }
    bool InventoryRequest2(int32_t, int32_t) override { return false; }
    bool InventoryRequest3(cIQHInventoryToken*) override { return false; }
    int16_t LowerCounter189() override { return 0; }
    int16_t LowerCounter172() override { return 0; }

    cIQHObjectInstance* person = nullptr;
    int16_t data[kQHPersonDataCount] = {};
    float motives[16] = {};
    int16_t parameters[8] = {};

protected:
    ~cTestPersonDataBase() = default;
};
