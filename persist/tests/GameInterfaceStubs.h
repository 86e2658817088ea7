#pragma once
// Doubles of the game interfaces the simulator implements: every slot
// answers "nothing" so that a test overrides only what the code under test
// calls.

#include <cstdint>
#include <set>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHFamily.h"
#include "persist/framework/h/JBPersistResource.h"
#include "framework/text/h/JBString.h"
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

// A resource key, for doubles whose key matters.
class cStubResourceKey final : public cIJBPersistResource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void GetKey(cJBResourceKey& out) override { out = key; }
    bool SetKey(const cJBResourceKey& k) override {
        key = k;
        return true;
    }
    uint32_t GetType() override { return key.type; }
    uint32_t GetGroup() override { return key.group; }
    uint32_t GetInstance() override { return key.instance; }
    bool SetType(uint32_t v) override { return key.type = v, true; }
    bool SetGroup(uint32_t v) override { return key.group = v, true; }
    bool SetInstance(uint32_t v) override { return key.instance = v, true; }
    uint32_t GetRefCount() override { return 1; }
    cJBResourceKey key;
};

class cStubFamily : public cJBUnknownImplOf<cIQHFamily> {
public:
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHFamily; }
    bool SetFamilyId(int32_t) override { return false; }
    void AddMember(int32_t) override {}
    void RemoveMember(int32_t) override {}
    void AddCharacterInventory(uint32_t) override {}
    void AddToInventory(cIJBUnknown*) override {}
    void RemoveFromInventory(cIJBUnknown*) override {}
    void GetInventoryItems(std::vector<cIJBUnknown*>&) override {}
    int32_t CountOutfits(uint8_t, uint8_t, uint16_t, const std::vector<cIJBUnknown*>*) override { return 0; }
    uint8_t GetFriendsStale() override { return 0; }
    void SetFriendsStale(uint8_t) override {}
    int32_t GetMemberCount() override { return 0; }
    int32_t* GetMemberEntry(int32_t) override { return nullptr; }
    int32_t GetMember(int32_t) override { return 0; }
    int32_t* FindMember(int32_t) override { return nullptr; }
    bool HasMember(int32_t) override { return false; }
    bool HasPersonObject(cIJBUnknown*) override { return false; }
    cIJBPersistResource* GetResource() override { return &mResource; }
    bool LoadNames(int32_t) override { return false; }
    bool LoadInventory(int32_t) override { return false; }
    bool SaveNames() override { return false; }
    bool SaveInventory(bool) override { return false; }
    bool DeleteStoredData() override { return false; }
    const cIJBString& GetName() override { return mName; }
    void SetName(const cIJBString&) override {}
    const cIJBString& GetDescription() override { return mName; }
    void SetDescription(const cIJBString&) override {}
    int32_t GetFamilyId() override { return 0; }
    int32_t GetLotId() override { return 0; }
    void SetLotId(int32_t) override {}
    int32_t GetCurrentLotId() override { return 0; }
    void SetCurrentLotId(int32_t) override {}
    uint32_t GetUniqueId(bool) override { return 0; }
    void SetUniqueId(uint32_t) override {}
    int32_t GetSequenceNumber() override { return 0; }
    void SetSequenceNumber(int32_t) override {}
    int32_t GetFunds() override { return 0; }
    void SetFunds(int32_t) override {}
    int32_t GetLastSavedFunds() override { return 0; }
    void SetLastSavedFunds(int32_t) override {}
    uint32_t GetNeighborhoodKind() override { return 0; }
    void SetNeighborhoodKind(uint32_t) override {}
    int32_t GetHomeLotValue() override { return 0; }
    int32_t GetTotalWorth() override { return 0; }
    int32_t GetFriendCount() override { return 0; }
    void AddFriend(int32_t) override {}
    void ClearFriends() override {}
    void GetFriends(std::set<int32_t>&) override {}
    cIQHFamilyHistory* GetHistory() override { return nullptr; }
    void SetFlag1(uint8_t) override {}
    uint8_t GetFlag1() override { return 0; }
    void SetFlag8(uint8_t) override {}
    uint8_t GetFlag8() override { return 0; }
    void SetFlag2(uint8_t) override {}
    uint8_t GetFlag2() override { return 0; }
    void SetFlag4(uint8_t) override {}
    uint8_t GetFlag4() override { return 0; }
    bool DeleteStoredResources() override { return false; }

protected:
    cStubResourceKey mResource;
    cJBResourceKey& mKey = mResource.key;
    cXKString mName;
};

class cStubFamilyDirectory : public cJBUnknownImplOf<cIQHFamilyDirectory> {
public:
    bool Init() override { return false; }
    bool Shutdown() override { return false; }
    bool LoadFamilies(uint32_t) override { return false; }
    void UnloadAll() override {}
    bool CommitRemovals() override { return false; }
    int32_t SumOfFamilyValues(cIQHFamily*) override { return 0; }
    void RecordSnapshot() override {}
    cIQHFamily* FindFamilyByLot(int32_t) override { return nullptr; }
    cIQHFamily* FindFamily(int32_t) override { return nullptr; }
    bool CreateFamily(cIQHFamily**, int32_t) override { return false; }
    int32_t RemoveFamily(cIQHFamily*) override { return -1; }
    void RemoveEmptyFamilies() override {}
    int32_t GetFamilyCount() override { return 0; }
    int32_t AddMember(cIQHPersonDescription*, cIQHFamily*, cIQHFamily*) override { return -1; }
    int32_t RemoveMember(cIQHPersonDescription*, cIQHFamily*) override { return -1; }
    void CollectFamilyIds(std::vector<int16_t>&) override {}
    void CollectHomelessFamilyIds(std::vector<int16_t>&) override {}
    bool SetFamilyLot(int32_t, int32_t) override { return false; }
    int32_t CountMembers(int32_t, bool) override { return 0; }
};
