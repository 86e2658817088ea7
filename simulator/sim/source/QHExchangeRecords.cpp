#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/source/QHResourceSlots.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kRecordVersion = 2;
using Table = std::map<uint32_t, uint32_t>;

// Tables are written in ascending id order so that the bytes repeat.
bool WriteTable(cXKOStream& s, const Table& table) {
    bool ok = s.WriteUInt32(static_cast<uint32_t>(table.size()));
    for (auto it = table.begin(); ok && it != table.end(); ++it)
        ok = s.WriteUInt32(it->first) && s.WriteUInt32(it->second);
    return ok;
}

// Entries of an id already present overwrite its value.
bool ReadTable(cXKIStream& s, Table& table) {
    uint32_t count = 0;
    if (!s.ReadUInt32(&count) || !QHCountFits(s, count, 8))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, value = 0;
        if (!s.ReadUInt32(&id) || !s.ReadUInt32(&value))
            return false;
        table[id] = value;
    }
    return true;
}

bool WriteSet(cXKOStream& s, const std::set<uint32_t>& ids) {
    bool ok = s.WriteUInt32(static_cast<uint32_t>(ids.size()));
    for (auto it = ids.begin(); ok && it != ids.end(); ++it)
        ok = s.WriteUInt32(*it);
    return ok;
}

bool ReadSet(cXKIStream& s, std::set<uint32_t>& ids) {
    uint32_t count = 0;
    if (!s.ReadUInt32(&count) || !QHCountFits(s, count, 4))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!s.ReadUInt32(&id))
            return false;
        ids.insert(id);
    }
    return true;
}

// The slots both exchange resources share. I is the primary interface.
template <class I, uint32_t kType, uint32_t kIID>
class cQHExchangeBase : public cQHResourceKeySlots<I>, public cIJBStreamable, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBStreamable)
            return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
        return JBAnswerInterface(static_cast<I*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistResource, kJBIID_cIQHExchangeResource, kIID});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    uint32_t GetRefCount() override { return mRefCount; }

    bool QueryDelegate(uint32_t iid, void** out) override { return mDelegate && mDelegate->QueryInterface(iid, out); }
    void SetDelegate(cIJBUnknown* object) override { mDelegate = cJBRefPtr<cIJBUnknown>(object); }
    uint32_t GetGroupValue() override { return mGroupValue; }
    void SetGroupValue(uint32_t value) override { mGroupValue = value; }
    void AddParticipant(cIJBUnknown* object) override {
        if (object)
            mParticipants.emplace_back(object);
    }
    void RemoveParticipant(cIJBUnknown* object) override {
        auto it = std::find_if(mParticipants.begin(), mParticipants.end(),
                               [object](const cJBRefPtr<cIJBUnknown>& p) { return p.Get() == object; });
        if (it != mParticipants.end())
            mParticipants.erase(it);
    }
    void ClearParticipants() override { mParticipants.clear(); }
    void GetParticipants(std::vector<cIJBUnknown*>& out) override {
        for (const auto& p : mParticipants)
            out.push_back(p.Get());
    }
    uint32_t GetTypeCode() override { return kType; }
    cIJBUnknown* Self() override { return static_cast<I*>(this); }
    uint32_t GetClassId() override { return kType; }

protected:
    virtual ~cQHExchangeBase() = default;

    uint32_t mRefCount = 0;
    std::vector<cJBRefPtr<cIJBUnknown>> mParticipants;
    cJBRefPtr<cIJBUnknown> mDelegate;
    uint32_t mGroupValue = kQHExchangeNone;
};

class cQHExchangeManifest final
    : public cQHExchangeBase<cIQHExchangeManifest, kQHTypeExchangeManifest, kJBIID_cIQHExchangeManifest> {
public:

    void AddExtraId(uint32_t id) override {
        if (std::find(mExtraIds.begin(), mExtraIds.end(), id) == mExtraIds.end())
            mExtraIds.push_back(id);
    }
    void GetExtraIds(std::vector<uint32_t>& out) override { out = mExtraIds; }
    void Select(uint32_t id) override {
        mSelected.insert(id);
        mRelated.erase(id);
    }
    void AddRelated(uint32_t id) override {
        if (!mSelected.count(id))
            mRelated.insert(id);
    }
    void RemovePerson(uint32_t id) override {
        mSelected.erase(id);
        mRelated.erase(id);
    }
    bool IsSelected(uint32_t id) override { return mSelected.count(id) != 0; }
    bool Contains(uint32_t id) override { return mSelected.count(id) || mRelated.count(id); }
    void GetSelected(std::vector<uint32_t>& out) override { out.insert(out.end(), mSelected.begin(), mSelected.end()); }
    void GetAll(std::vector<uint32_t>& out) override {
        out.insert(out.end(), mSelected.begin(), mSelected.end());
        out.insert(out.end(), mRelated.begin(), mRelated.end());
    }
    bool SetSecond(uint32_t id, uint32_t value) override {
        if (!Contains(id))
            return false;
        mSecond[id] = value;
        return true;
    }
    bool LookupSecond(uint32_t id, uint32_t& out) override { return Lookup(mSecond, id, out); }
    uint32_t LookupFirst(uint32_t id) override {
        auto it = mFirst.find(id);
        return it == mFirst.end() ? kQHExchangeNone : it->second;
    }
    bool SetFirst(uint32_t id, uint32_t value) override {
        if (!Contains(id) || mFirst.count(id))
            return false;
        mFirst[id] = value;
        return true;
    }
    bool SetThird(uint32_t id, uint32_t value) override {
        if (std::none_of(mFirst.begin(), mFirst.end(), [id](const auto& e) { return e.second == id; }))
            return false;
        mThird[id] = value;
        return true;
    }
    bool LookupThird(uint32_t id, uint32_t& out) override { return Lookup(mThird, id, out); }

    // Only the sets and the tables are stored; participants, extra ids, the
    // delegate and the group value belong to the move in progress.
    bool Write(cXKOStream& s) override {
        return s.WriteUInt32(kRecordVersion) && WriteSet(s, mSelected) && WriteSet(s, mRelated) &&
               WriteTable(s, mFirst) && WriteTable(s, mSecond) && WriteTable(s, mThird);
    }
    bool Read(cXKIStream& s) override {
        mSelected.clear();
        mRelated.clear();
        mFirst.clear();
        mSecond.clear();
        mThird.clear();
        uint32_t version = 0;
        if (!s.ReadUInt32(&version))
            return false;
        if (version == 0)
            return true;
        if (!ReadSet(s, mSelected) || !ReadSet(s, mRelated) || !ReadTable(s, mFirst))
            return false;
        return version < 2 || (ReadTable(s, mSecond) && ReadTable(s, mThird));
    }

private:
    static bool Lookup(const Table& table, uint32_t id, uint32_t& out) {
        auto it = table.find(id);
        if (it == table.end())
            return false;
        out = it->second;
        return true;
    }

    std::vector<uint32_t> mExtraIds;
    std::set<uint32_t> mSelected, mRelated;
    Table mSecond, mThird, mFirst;
};

class cQHExchangeIdMap final : public cQHExchangeBase<cIQHExchangeIdMap, kQHTypeExchangeIdMap, kJBIID_cIQHExchangeIdMap> {
public:

    void AddUnmapped(uint32_t id) override { mTable.emplace(id, kQHExchangeNone); }
    void GetIds(std::vector<uint32_t>& out) override {
        for (const auto& entry : mTable)
            out.push_back(entry.first);
    }
    bool SetMapping(uint32_t id, uint32_t value) override {
        auto it = mTable.find(id);
        if (it == mTable.end())
            return false;
        it->second = value;
        return true;
    }
    bool Lookup(uint32_t id, uint32_t& out) override {
        auto it = mTable.find(id);
        if (it == mTable.end())
            return false;
        out = it->second;
        return it->second != kQHExchangeNone;
    }
    void SetManifest(cIJBUnknown* object) override {
        if (!object)
            return;
        mManifest.Reset();
        if (!object->QueryInterface(kJBIID_cIQHExchangeManifest, mManifest.ReceiveInto()))
            mManifest.Reset();
    }
    bool QueryManifest(uint32_t iid, void** out) override { return mManifest && mManifest->QueryInterface(iid, out); }

    bool Write(cXKOStream& s) override { return s.WriteUInt32(kRecordVersion) && WriteTable(s, mTable); }
    // Reads into the table as it is: a record adds to what the map holds.
    bool Read(cXKIStream& s) override {
        uint32_t version = 0;
        if (!s.ReadUInt32(&version))
            return false;
        if (version == 0)
            return true;
        if (version == 1) {
            uint32_t id = 0;
            if (!s.ReadUInt32(&id))
                return false;
            mTable[id] = kQHExchangeNone;
            return true;
        }
        return ReadTable(s, mTable);
    }

private:
    Table mTable;
    cJBRefPtr<cIQHExchangeManifest> mManifest;
};

}  // namespace

cIJBUnknown* QHCreateExchangeManifest() { return static_cast<cIQHExchangeManifest*>(new cQHExchangeManifest); }
cIJBUnknown* QHCreateExchangeIdMap() { return static_cast<cIQHExchangeIdMap*>(new cQHExchangeIdMap); }
