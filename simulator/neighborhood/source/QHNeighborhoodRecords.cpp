#include "simulator/neighborhood/h/QHNeighborhoodRecords.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHLotIdTable.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// ---------------------------------------------------------------- id table

// Sorted maps: the record is written in ascending key order, so the same
// table always gives the same bytes.
using IdMap = std::map<int32_t, int32_t>;
using IdSet = std::set<int32_t>;

constexpr int32_t kUnknown = -1;

class cQHLotIdTable;

template <class T>
void SetHeld(T*& slot, T* value) {
    if (slot == value)
        return;
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// The 22 shared slots of the three interfaces over one table.
template <class I>
class cSharedSlots : public I {
public:
    explicit cSharedSlots(cQHLotIdTable* table) : mTable(table) {}
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    void GetKey(cJBResourceKey& out) override;
    bool SetKey(const cJBResourceKey& key) override;
    uint32_t GetType() override;
    uint32_t GetGroup() override;
    uint32_t GetInstance() override;
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;
    uint32_t GetRefCount() override;
    bool QueryDelegate(uint32_t iid, void** out) override;
    void SetDelegate(cIJBUnknown* object) override;
    uint32_t GetGroupValue() override;
    void SetGroupValue(uint32_t value) override;
    void AddParticipant(cIJBUnknown* object) override;
    void RemoveParticipant(cIJBUnknown* object) override;
    void ClearParticipants() override;
    void GetParticipants(std::vector<cIJBUnknown*>& out) override;
    uint32_t GetTypeCode() override { return kQHCLSID_cQHLotIdTable; }
    cIJBUnknown* Self() override;

protected:
    ~cSharedSlots() = default;
    cQHLotIdTable* mTable;
};

class cFamilyMap final : public cSharedSlots<cIQHExchangeIdMap> {
public:
    using cSharedSlots::cSharedSlots;
    void AddUnmapped(uint32_t id) override;
    void GetIds(std::vector<uint32_t>& out) override;
    bool SetMapping(uint32_t id, uint32_t value) override;
    bool Lookup(uint32_t id, uint32_t& out) override;
    void SetManifest(cIJBUnknown*) override {}
    bool QueryManifest(uint32_t iid, void** out) override { return QueryInterface(iid, out); }
};

class cPersonMap final : public cSharedSlots<cIQHExchangeManifest> {
public:
    using cSharedSlots::cSharedSlots;
    void AddExtraId(uint32_t id) override;
    void GetExtraIds(std::vector<uint32_t>& out) override;
    void Select(uint32_t id) override;
    void AddRelated(uint32_t id) override;
    void RemovePerson(uint32_t id) override;
    bool IsSelected(uint32_t id) override;
    bool Contains(uint32_t id) override;
    void GetSelected(std::vector<uint32_t>& out) override;
    void GetAll(std::vector<uint32_t>& out) override;
    bool SetSecond(uint32_t id, uint32_t value) override;
    bool LookupSecond(uint32_t id, uint32_t& out) override;
    uint32_t LookupFirst(uint32_t id) override;
    bool SetFirst(uint32_t id, uint32_t value) override;
    bool SetThird(uint32_t id, uint32_t value) override;
    bool LookupThird(uint32_t id, uint32_t& out) override;
};

class cQHLotIdTable final : public cSharedSlots<cIQHLotIdTable>, public cIJBStreamable, public cJBHeapObject {
public:
    cQHLotIdTable() : cSharedSlots(this), mFamilies(this), mPersons(this) {
        mKey = cJBResourceKey{kQHTypeLotIdTable, 0, 0, 0};
    }

    bool Answer(uint32_t iid, void** out) {
        if (!out)
            return false;
        switch (iid) {
            case kJBIID_cIJBUnknown:
            case kJBIID_cIJBPersistResource:
            case kJBIID_cIQHLotIdTable:
            case kJBIID_cIQHExchangeResource:
                *out = static_cast<cIQHLotIdTable*>(this);
                break;
            case kJBIID_cIQHExchangeIdMap:
                *out = static_cast<cIQHExchangeIdMap*>(&mFamilies);
                break;
            case kJBIID_cIQHExchangeManifest:
                *out = static_cast<cIQHExchangeManifest*>(&mPersons);
                break;
            case kJBIID_cIJBStreamable:
                *out = static_cast<cIJBStreamable*>(this);
                break;
            default:
                *out = nullptr;
                return false;
        }
        ++mRefCount;
        return true;
    }
    bool QueryInterface(uint32_t iid, void** out) override { return Answer(iid, out); }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    // ------------------------------------------------------------ lots
    void AddLotEntry(int32_t id) override { mLots.emplace(id, kUnknown); }
    void GetLotEntries(std::vector<int32_t>& out) override {
        for (auto& [id, value] : mLots)
            out.push_back(id);
    }
    bool MapLot(int32_t id, int32_t newId) override { return Set(mLots, id, newId); }
    bool FindMappedLot(int32_t id, int32_t& newId) override { return Find(mLots, id, newId); }
    // The value is kept, so the target id a template merge set is found
    // again.
    void SetSingle(int32_t key, int32_t value) override {
        mSingleKey = key;
        mSingleValue = value;
    }
    bool FindSingle(int32_t key, int32_t& value) override {
        if (key != mSingleKey)
            return false;
        value = mSingleValue;
        return true;
    }
    void AddExtra(int32_t key, int32_t value) override { mExtra.emplace(key, value); }
    bool FindExtra(int32_t key, int32_t& value) override {
        auto it = mExtra.find(key);
        if (it == mExtra.end())
            return false;
        value = it->second;
        return true;
    }
    cIQHExchangeIdMap* GetFamilyIdMap() override { return &mFamilies; }
    cIQHExchangeManifest* GetPersonIdMap() override { return &mPersons; }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        return s.WriteUInt32(kQHLotIdTableVersion) && WritePairs(s, mLots) && WritePairs(s, mFamilyIds) &&
               WriteSet(s, mPrimary) && WriteSet(s, mSecondary) && WritePairs(s, mPersonValues) &&
               WritePairs(s, mPersonIds) && WritePairs(s, mValueMap);
    }
    bool Read(cXKIStream& s) override {
        mLots.clear();
        mFamilyIds.clear();
        mPrimary.clear();
        mSecondary.clear();
        mPersonValues.clear();
        mPersonIds.clear();
        mValueMap.clear();
        uint32_t version = 0;
        if (!s.ReadUInt32(&version))
            return false;
        if (version >= 1 && !ReadPairs(s, mLots))
            return false;
        if (version >= 2 && (!ReadPairs(s, mFamilyIds) || !ReadSet(s, mPrimary) || !ReadSet(s, mSecondary) ||
                             !ReadPairs(s, mPersonValues) || !ReadPairs(s, mPersonIds) || !ReadPairs(s, mValueMap)))
            return false;
        // A person stored in both sets counts as confirmed.
        for (int32_t id : mPrimary)
            mSecondary.erase(id);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotIdTable; }

    // ------------------------------------------------------------ shared state
    static bool Set(IdMap& map, int32_t id, int32_t value) {
        auto it = map.find(id);
        if (it == map.end())
            return false;
        it->second = value;
        return true;
    }
    static bool Find(const IdMap& map, int32_t id, int32_t& out) {
        auto it = map.find(id);
        if (it == map.end())
            return false;
        out = it->second;
        return it->second != kUnknown;
    }
    static bool WritePairs(cXKOStream& s, const IdMap& map) {
        bool ok = s.WriteInt32(static_cast<int32_t>(map.size()));
        for (auto it = map.begin(); ok && it != map.end(); ++it)
            ok = s.WriteInt32(it->first) && s.WriteInt32(it->second);
        return ok;
    }
    static bool WriteSet(cXKOStream& s, const IdSet& set) {
        bool ok = s.WriteUInt32(static_cast<uint32_t>(set.size()));
        for (auto it = set.begin(); ok && it != set.end(); ++it)
            ok = s.WriteInt32(*it);
        return ok;
    }
    // Counts are checked against the bytes left before anything grows; a
    // key read twice keeps its last value.
    static bool ReadPairs(cXKIStream& s, IdMap& map) {
        int32_t count = 0;
        if (!s.ReadInt32(&count) || count < 0 || !QHCountFits(s, static_cast<uint64_t>(count), 8))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t key = 0, value = 0;
            if (!s.ReadInt32(&key) || !s.ReadInt32(&value))
                return false;
            map[key] = value;
        }
        return true;
    }
    static bool ReadSet(cXKIStream& s, IdSet& set) {
        uint32_t count = 0;
        if (!s.ReadUInt32(&count) || count > 0x7FFFFFFF || !QHCountFits(s, count, 4))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (!s.ReadInt32(&id))
                return false;
            set.insert(id);
        }
        return true;
    }

    cJBResourceKey mKey;
    uint32_t mRefCount = 0;
    IdMap mLots;
    IdMap mExtra;
    int32_t mSingleKey = -1;
    int32_t mSingleValue = 1;
    IdMap mFamilyIds;
    IdSet mPrimary;
    IdSet mSecondary;
    IdMap mPersonIds;
    IdMap mValueMap;
    IdMap mPersonValues;
    std::vector<cIJBUnknown*> mAttached;
    cIJBUnknown* mOwner = nullptr;
    int32_t mGroupId = -1;
    cFamilyMap mFamilies;
    cPersonMap mPersons;

private:
    ~cQHLotIdTable() override {
        for (cIJBUnknown* object : mAttached)
            object->Release();
        if (mOwner)
            mOwner->Release();
    }
};

// ---------------------------------------------------------------- shared slots

template <class I>
bool cSharedSlots<I>::QueryInterface(uint32_t iid, void** out) {
    return mTable->Answer(iid, out);
}
template <class I>
uint32_t cSharedSlots<I>::AddRef() {
    return mTable->AddRef();
}
template <class I>
uint32_t cSharedSlots<I>::Release() {
    return mTable->Release();
}
template <class I>
void cSharedSlots<I>::GetKey(cJBResourceKey& out) {
    out = mTable->mKey;
}
template <class I>
bool cSharedSlots<I>::SetKey(const cJBResourceKey& key) {
    mTable->mKey = key;
    return true;
}
template <class I>
uint32_t cSharedSlots<I>::GetType() {
    return mTable->mKey.type;
}
template <class I>
uint32_t cSharedSlots<I>::GetGroup() {
    return mTable->mKey.group;
}
template <class I>
uint32_t cSharedSlots<I>::GetInstance() {
    return mTable->mKey.instance;
}
template <class I>
bool cSharedSlots<I>::SetType(uint32_t type) {
    mTable->mKey.type = type;
    return true;
}
template <class I>
bool cSharedSlots<I>::SetGroup(uint32_t group) {
    mTable->mKey.group = group;
    return true;
}
template <class I>
bool cSharedSlots<I>::SetInstance(uint32_t instance) {
    mTable->mKey.instance = instance;
    return true;
}
template <class I>
uint32_t cSharedSlots<I>::GetRefCount() {
    return mTable->mRefCount;
}
template <class I>
bool cSharedSlots<I>::QueryDelegate(uint32_t iid, void** out) {
    return mTable->mOwner && mTable->mOwner->QueryInterface(iid, out);
}
template <class I>
void cSharedSlots<I>::SetDelegate(cIJBUnknown* object) {
    SetHeld(mTable->mOwner, object);
}
template <class I>
uint32_t cSharedSlots<I>::GetGroupValue() {
    return static_cast<uint32_t>(mTable->mGroupId);
}
template <class I>
void cSharedSlots<I>::SetGroupValue(uint32_t value) {
    mTable->mGroupId = static_cast<int32_t>(value);
}
template <class I>
void cSharedSlots<I>::AddParticipant(cIJBUnknown* object) {
    if (!object)
        return;
    object->AddRef();
    mTable->mAttached.push_back(object);
}
template <class I>
void cSharedSlots<I>::RemoveParticipant(cIJBUnknown* object) {
    auto& list = mTable->mAttached;
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end())
        return;
    list.erase(it);
    object->Release();
}
template <class I>
void cSharedSlots<I>::ClearParticipants() {
    std::vector<cIJBUnknown*> list;
    list.swap(mTable->mAttached);
    for (cIJBUnknown* object : list)
        object->Release();
}
template <class I>
void cSharedSlots<I>::GetParticipants(std::vector<cIJBUnknown*>& out) {
    out.insert(out.end(), mTable->mAttached.begin(), mTable->mAttached.end());
}
template <class I>
cIJBUnknown* cSharedSlots<I>::Self() {
    return static_cast<cIQHLotIdTable*>(mTable);
}

// ---------------------------------------------------------------- family map

void cFamilyMap::AddUnmapped(uint32_t id) {
    mTable->mFamilyIds.emplace(static_cast<int32_t>(id), kUnknown);
}
void cFamilyMap::GetIds(std::vector<uint32_t>& out) {
    for (auto& [id, value] : mTable->mFamilyIds)
        out.push_back(static_cast<uint32_t>(id));
}
bool cFamilyMap::SetMapping(uint32_t id, uint32_t value) {
    return cQHLotIdTable::Set(mTable->mFamilyIds, static_cast<int32_t>(id), static_cast<int32_t>(value));
}
bool cFamilyMap::Lookup(uint32_t id, uint32_t& out) {
    int32_t value = 0;
    const bool found = cQHLotIdTable::Find(mTable->mFamilyIds, static_cast<int32_t>(id), value);
    if (mTable->mFamilyIds.count(static_cast<int32_t>(id)))
        out = static_cast<uint32_t>(value);
    return found;
}

// ---------------------------------------------------------------- person map

void cPersonMap::AddExtraId(uint32_t id) {
    mTable->mFamilyIds.emplace(static_cast<int32_t>(id), kUnknown);
}
void cPersonMap::GetExtraIds(std::vector<uint32_t>& out) {
    out.clear();
    for (auto& [id, value] : mTable->mFamilyIds)
        out.push_back(static_cast<uint32_t>(id));
}
void cPersonMap::Select(uint32_t id) {
    mTable->mPrimary.insert(static_cast<int32_t>(id));
    mTable->mSecondary.erase(static_cast<int32_t>(id));
}
void cPersonMap::AddRelated(uint32_t id) {
    if (!mTable->mPrimary.count(static_cast<int32_t>(id)))
        mTable->mSecondary.insert(static_cast<int32_t>(id));
}
void cPersonMap::RemovePerson(uint32_t id) {
    mTable->mPrimary.erase(static_cast<int32_t>(id));
    mTable->mSecondary.erase(static_cast<int32_t>(id));
}
bool cPersonMap::IsSelected(uint32_t id) {
    return mTable->mPrimary.count(static_cast<int32_t>(id)) != 0;
}
bool cPersonMap::Contains(uint32_t id) {
    return IsSelected(id) || mTable->mSecondary.count(static_cast<int32_t>(id)) != 0;
}
void cPersonMap::GetSelected(std::vector<uint32_t>& out) {
    for (int32_t id : mTable->mPrimary)
        out.push_back(static_cast<uint32_t>(id));
}
void cPersonMap::GetAll(std::vector<uint32_t>& out) {
    GetSelected(out);
    for (int32_t id : mTable->mSecondary)
        out.push_back(static_cast<uint32_t>(id));
}
bool cPersonMap::SetSecond(uint32_t id, uint32_t value) {
    if (!Contains(id))
        return false;
    mTable->mPersonIds[static_cast<int32_t>(id)] = static_cast<int32_t>(value);
    return true;
}
bool cPersonMap::LookupSecond(uint32_t id, uint32_t& out) {
    auto it = mTable->mPersonIds.find(static_cast<int32_t>(id));
    if (it == mTable->mPersonIds.end())
        return false;
    out = static_cast<uint32_t>(it->second);
    return true;
}
uint32_t cPersonMap::LookupFirst(uint32_t id) {
    auto it = mTable->mPersonValues.find(static_cast<int32_t>(id));
    return it == mTable->mPersonValues.end() ? kQHExchangeNone : static_cast<uint32_t>(it->second);
}
bool cPersonMap::SetFirst(uint32_t id, uint32_t value) {
    if (!Contains(id))
        return false;
    return mTable->mPersonValues.emplace(static_cast<int32_t>(id), static_cast<int32_t>(value)).second;
}
bool cPersonMap::SetThird(uint32_t id, uint32_t value) {
    const int32_t key = static_cast<int32_t>(id);
    const bool known = std::any_of(mTable->mPersonValues.begin(), mTable->mPersonValues.end(),
                                   [&](const auto& entry) { return entry.second == key; });
    if (!known)
        return false;
    mTable->mValueMap[key] = static_cast<int32_t>(value);
    return true;
}
bool cPersonMap::LookupThird(uint32_t id, uint32_t& out) {
    auto it = mTable->mValueMap.find(static_cast<int32_t>(id));
    if (it == mTable->mValueMap.end())
        return false;
    out = static_cast<uint32_t>(it->second);
    return true;
}

// ---------------------------------------------------------------- request

class cQHNewNeighborhoodRequest final : public cJBUnknownImplOf<cIQHNewNeighborhoodRequest> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNewNeighborhoodRequest*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHNewNeighborhoodRequest});
    }
    void SetName(const cIJBString& text) override { mName.AssignString(text); }
    void SetTemplatePath(const cIJBString& text) override { mTemplatePath.AssignString(text); }
    void SetDescription(const cIJBString& text) override { mDescription.AssignString(text); }
    void SetPreview(cIJBUnknown* object) override { SetHeld(mPreview, object); }
    void SetTerrainType(const cIJBString& text) override { mTerrainType.AssignString(text); }
    void SetKind(int32_t kind) override { mKind = kind; }
    void SetContentLevel(int32_t level) override { mContentLevel = level; }
    void SetTerrainSource(cIJBUnknown* object) override { SetHeld(mTerrainSource, object); }
    const cIJBString& GetName() override { return mName; }
    const cIJBString& GetTemplatePath() override { return mTemplatePath; }
    const cIJBString& GetDescription() override { return mDescription; }
    cIJBUnknown* GetPreview() override { return mPreview; }
    const cIJBString& GetTerrainType() override { return mTerrainType; }
    int32_t GetKind() override { return mKind; }
    int32_t GetContentLevel() override { return mContentLevel; }
    cIJBUnknown* GetTerrainSource() override { return mTerrainSource; }

private:
    ~cQHNewNeighborhoodRequest() override {
        SetHeld(mPreview, static_cast<cIJBUnknown*>(nullptr));
        SetHeld(mTerrainSource, static_cast<cIJBUnknown*>(nullptr));
    }

    cXKString mName;
    cXKString mTemplatePath;
    cXKString mDescription;
    cXKString mTerrainType;
    cIJBUnknown* mPreview = nullptr;
    cIJBUnknown* mTerrainSource = nullptr;
    int32_t mKind = 0;
    int32_t mContentLevel = 0;
};

}  // namespace

cIJBUnknown* QHCreateLotIdTable() { return static_cast<cIQHLotIdTable*>(new cQHLotIdTable); }
cIJBUnknown* QHCreateNewNeighborhoodRequest() {
    return static_cast<cIQHNewNeighborhoodRequest*>(new cQHNewNeighborhoodRequest);
}
