#pragma once
// Doubles of the game interfaces the simulator implements: every slot
// answers "nothing" so that a test overrides only what the code under test
// calls.

#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"

class cStubRelationshipStore : public cJBUnknownImplOf<cIQHRelationshipStore> {
public:
    bool Save(cXKOStream&, int16_t) override { return false; }
    bool Load(cXKIStream&, int16_t) override { return false; }
    int32_t GetArraySize(int32_t) override { return 0; }
    bool SetArraySize(int16_t, int32_t, int32_t) override { return false; }
    int32_t DeleteArray(int32_t) override { return 0; }
    void Clear(bool) override {}
    int32_t GetArrayValue(int32_t, int32_t) override { return 0; }
    bool SetArrayValue(int32_t, int32_t, int32_t) override { return false; }
    int32_t GetArrayCount() override { return 0; }
    int32_t FirstArrayId() override { return -1; }
    int32_t NextArrayId(int32_t) override { return -1; }
    void SetResourceSource(cIJBPersistDBSegment*) override {}
    bool IsDirty() override { return false; }
    void SetDirty(bool) override {}
};

class cStubPersonDescription : public cJBUnknownImplOf<cIQHPersonDescription> {
public:
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHPersonDescription; }
    void Init(int16_t, cIQHPersonRecord*) override {}
    void ReleaseLinks() override {}
    int16_t GetId() override { return 0; }
    int16_t GetPersonId() override { return GetId(); }
    cIQHPersonRecord* GetPersonRecord() override { return nullptr; }
    void SetPersonRecord(cIQHPersonRecord*) override {}
    cIQHRelationshipStore* GetRelationshipStore() override { return nullptr; }
    void SetDataTables(cIQHDataTables*) override {}
    cIQHDataTables* GetDataTables(bool) override { return nullptr; }
    uint32_t GetRecordId() override { return 0; }
    int16_t GetData(int32_t) override { return 0; }
    void SetData(int32_t, int16_t) override {}
    int16_t* GetDataWords(bool) override { return nullptr; }
    int32_t GetSpeciesMask() override { return 1; }
    bool IsGender0() override { return false; }
    bool IsGender1() override { return false; }
    bool IsStage0To1() override { return false; }
    bool IsStage2() override { return false; }
    bool IsStage3To15() override { return false; }
    bool IsStage16To18() override { return false; }
    bool IsFlaggedStage19To50() override { return false; }
    bool IsStage19To50() override { return false; }
    bool IsStageAbove50() override { return false; }
    bool IsSpecies2Stage0To18() override { return false; }
    bool IsSpecies2StageAbove18() override { return false; }
    bool IsSpecies1Stage0To18() override { return false; }
    bool IsSpecies1StageAbove18() override { return false; }
    bool IsRecordKind17() override { return false; }
    bool IsRecordFlagged() override { return false; }
    bool GetSavedFlag() override { return false; }
    void SetSavedFlag(bool) override {}
    bool IsChanged() override { return false; }
    void SetChanged(bool) override {}
    bool GetFullName(cIJBString&) override { return false; }
    void* GetAuxiliary() override { return nullptr; }
    void SetAuxiliary(void*) override {}
    int32_t GetDataVersion() override { return 0; }
    int16_t QueryCharacterValue(int32_t, int32_t) override { return 0; }
    int32_t RatePair(cIQHPersonDescription*, int32_t) override { return 0; }
    bool GetRatioA(int32_t, float*) override { return false; }
    bool GetRatioB(int32_t, float*) override { return false; }
    cIJBPersistResource* GetResourceInterface() override { return nullptr; }
};

// The slots the manifest and the id map share as exchange resources.
template <class I, uint32_t kTypeCode>
class cStubExchangeResource : public cJBUnknownImplOf<I> {
public:
    void GetKey(cJBResourceKey& out) override { out = cJBResourceKey(); }
    bool SetKey(const cJBResourceKey&) override { return false; }
    uint32_t GetType() override { return 0; }
    uint32_t GetGroup() override { return 0; }
    uint32_t GetInstance() override { return 0; }
    bool SetType(uint32_t) override { return false; }
    bool SetGroup(uint32_t) override { return false; }
    bool SetInstance(uint32_t) override { return false; }
    uint32_t GetRefCount() override { return this->mRefCount; }
    bool QueryDelegate(uint32_t, void**) override { return false; }
    void SetDelegate(cIJBUnknown*) override {}
    uint32_t GetGroupValue() override { return kQHExchangeNone; }
    void SetGroupValue(uint32_t) override {}
    void AddParticipant(cIJBUnknown*) override {}
    void RemoveParticipant(cIJBUnknown*) override {}
    void ClearParticipants() override {}
    void GetParticipants(std::vector<cIJBUnknown*>&) override {}
    uint32_t GetTypeCode() override { return kTypeCode; }
    cIJBUnknown* Self() override { return static_cast<I*>(this); }
};

class cStubExchangeManifest : public cStubExchangeResource<cIQHExchangeManifest, kQHTypeExchangeManifest> {
public:
    void AddExtraId(uint32_t) override {}
    void GetExtraIds(std::vector<uint32_t>& out) override { out.clear(); }
    void Select(uint32_t) override {}
    void AddRelated(uint32_t) override {}
    void RemovePerson(uint32_t) override {}
    bool IsSelected(uint32_t) override { return false; }
    bool Contains(uint32_t) override { return false; }
    void GetSelected(std::vector<uint32_t>&) override {}
    void GetAll(std::vector<uint32_t>&) override {}
    bool SetSecond(uint32_t, uint32_t) override { return false; }
    bool LookupSecond(uint32_t, uint32_t&) override { return false; }
    uint32_t LookupFirst(uint32_t) override { return kQHExchangeNone; }
    bool SetFirst(uint32_t, uint32_t) override { return false; }
    bool SetThird(uint32_t, uint32_t) override { return false; }
    bool LookupThird(uint32_t, uint32_t&) override { return false; }
};

class cStubExchangeIdMap : public cStubExchangeResource<cIQHExchangeIdMap, kQHTypeExchangeIdMap> {
public:
    void AddUnmapped(uint32_t) override {}
    void GetIds(std::vector<uint32_t>&) override {}
    bool SetMapping(uint32_t, uint32_t) override { return false; }
    bool Lookup(uint32_t, uint32_t&) override { return false; }
    void SetManifest(cIJBUnknown*) override {}
    bool QueryManifest(uint32_t, void**) override { return false; }
};


class cStubInventoryToken : public cJBUnknownImplOf<cIQHInventoryToken> {
public:
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventoryToken; }
    uint32_t GetGuid() override { return 0; }
    void SetGuid(uint32_t) override {}
    uint16_t GetFlags() override { return 0; }
    void SetFlags(uint16_t) override {}
    bool HasFlags(uint16_t) override { return false; }
    void AddFlags(uint16_t) override {}
    void RemoveFlags(uint16_t) override {}
    int16_t GetTokenWord() override { return 0; }
    void SetTokenWord(int16_t) override {}
    void ClearProperties() override {}
    int32_t GetPropertyCount() override { return 0; }
    bool PopProperty(int16_t&) override { return false; }
    void PushProperty(int16_t) override {}
    int16_t GetProperty(int32_t) override { return 0; }
    bool SetProperty(int32_t, int16_t) override { return false; }
    bool RemoveProperty(int32_t) override { return false; }
    int16_t* GetPropertyAddress(int32_t) override { return nullptr; }
    int16_t* PropertiesBegin() override { return nullptr; }
    int16_t* PropertiesEnd() override { return nullptr; }
    int32_t GetInstanceId() override { return 0; }
    void SetInstanceId(int32_t) override {}
    void CopyFrom(cIQHInventoryToken*) override {}
};

class cStubInventory : public cJBUnknownImplOf<cIQHInventory> {
public:
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventory; }
    void Init(int16_t, int16_t) override {}
    int16_t GetScopeKind() override { return 0; }
    int16_t GetScopeId() override { return 0; }
    void ClearSingular(bool) override {}
    void ClearCounted() override {}
    void SetSingularDirty(bool) override {}
    void SetCountedDirty(bool) override {}
    bool IsSingularDirty() override { return false; }
    bool IsCountedDirty() override { return false; }
    bool AddSingularToken(cIQHInventoryToken*) override { return false; }
    bool AddNewSingularToken(uint32_t, uint16_t) override { return false; }
    bool RemoveSingularByGuid(uint32_t) override { return false; }
    bool RemoveSingularMatching(uint32_t, uint16_t, uint16_t) override { return false; }
    bool RemoveMarkedSingular() override { return false; }
    bool RemoveSingularAt(int32_t) override { return false; }
    cIQHInventoryToken* GetSingularAt(int32_t) override { return nullptr; }
    bool MoveSingularUp(int32_t) override { return false; }
    bool MoveSingularDown(int32_t) override { return false; }
    int32_t FindSingular(int32_t, uint16_t, uint16_t, bool) override { return 0; }
    int32_t FindSingularByGuid(int32_t, uint32_t, uint16_t, uint16_t, bool) override { return 0; }
    cIQHInventoryToken* const* SingularBegin() override { return nullptr; }
    cIQHInventoryToken* const* SingularEnd() override { return nullptr; }
    int32_t CountSingular(uint16_t, uint16_t) override { return 0; }
    int32_t GetSingularCount() override { return 0; }
    bool AddCountedToken(cIQHInventoryToken*) override { return false; }
    bool AddCounted(uint32_t, int16_t, uint16_t, int32_t) override { return false; }
    bool RemoveCounted(uint32_t, int16_t, int32_t) override { return false; }
    bool RemoveCountedEntry(uint32_t, int16_t) override { return false; }
    bool RemoveCountedAt(int32_t) override { return false; }
    int32_t FindCounted(uint32_t, int16_t) override { return 0; }
    int32_t FindCountedByKey(int16_t, int32_t) override { return 0; }
    cIQHInventoryToken* GetCountedAt(int32_t) override { return nullptr; }
    bool MoveCountedUp(int32_t) override { return false; }
    bool MoveCountedDown(int32_t) override { return false; }
    cIQHInventoryToken* const* CountedBegin() override { return nullptr; }
    cIQHInventoryToken* const* CountedEnd() override { return nullptr; }
    int32_t GetCountedCount() override { return 0; }
    void SetOwnerGroup(uint32_t) override {}
    uint32_t GetOwnerGroup() override { return 0; }
    int32_t RepairInstanceIds(std::vector<int32_t>&, int32_t&, int32_t&, int32_t&) override { return 0; }
    bool CopySingularFrom(cIQHInventory*, int32_t, bool, bool) override { return false; }
    bool AddCountedFrom(cIQHInventory*, int32_t) override { return false; }
};
