#include "simulator/neighborhood/h/QHBusinessInfo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_set>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/sim/h/QHBusiness.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr int32_t kUsedSlots = 10;
constexpr int32_t kPeriodAmounts = 10;
// The smallest stored forms, against which stored counts are checked.
constexpr uint64_t kSmallestCustomer = 2 + 4 + 4 + 4 + 3 * 4;
constexpr uint64_t kSmallestEmployee = 2 + 8;
constexpr uint64_t kSmallestPeriod = 8;

cJBRefPtr<cIQHFundsHistoryEntry> NewPeriodRecord() {
    cJBRefPtr<cIJBUnknown> made(QHCreateFundsHistoryEntry());
    cJBRefPtr<cIQHFundsHistoryEntry> entry;
    if (made)
        made->QueryInterface(kJBIID_cIQHFundsHistoryEntry, entry.ReceiveInto());
    return entry;
}

cJBRefPtr<cIJBStreamable> StreamableOf(cIQHFundsHistoryEntry* entry) {
    cJBRefPtr<cIJBStreamable> streamable;
    if (entry)
        entry->QueryInterface(kJBIID_cIJBStreamable, streamable.ReceiveInto());
    return streamable;
}

// Reads up to stored values into a ring of ten; the rest are read and
// dropped.
bool ReadUsedList(cXKIStream& s, int32_t (&list)[kUsedSlots]) {
    int32_t count = 0;
    if (!s.ReadInt32(&count) || count < 0 || !QHCountFits(s, static_cast<uint64_t>(count), 4))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!s.ReadInt32(&value))
            return false;
        if (i < kUsedSlots)
            list[i] = value;
    }
    return true;
}

// size stored bytes into a record of recordSize bytes: a longer one fills
// the record and the rest is skipped; a shorter one fills its leading bytes.
bool ReadLegacyBytes(cXKIStream& s, void* record, uint32_t recordSize, uint32_t size) {
    const uint32_t kept = std::min(size, recordSize);
    if (kept && !s.Read(record, kept))
        return false;
    return size == kept || s.Skip(size - kept);
}

class cQHBusinessInfo final : public cIQHBusinessInfo, public cIJBStreamable, public cJBHeapObject {
public:
    cQHBusinessInfo() {
        mName.SetCStr("BusinessInfo");
        AppendPeriod();
    }
    ~cQHBusinessInfo() { ClearPeriods(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBStreamable)
            return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
        return JBAnswerInterface(static_cast<cIQHBusinessInfo*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHBusinessInfo, kJBIID_cIQHSaveableResource,
                                  kJBIID_cIJBPersistResource});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    // ------------------------------------------------------------ key
    void GetKey(cJBResourceKey& out) override { out = mKey; }
    bool SetKey(const cJBResourceKey& key) override { return mKey = key, true; }
    uint32_t GetType() override { return mKey.type; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetInstance() override { return mKey.instance; }
    bool SetType(uint32_t v) override { return mKey.type = v, true; }
    bool SetGroup(uint32_t v) override { return mKey.group = v, true; }
    bool SetInstance(uint32_t v) override { return mKey.instance = v, true; }
    uint32_t GetRefCount() override { return mRefCount; }

    bool GetName(cIJBString& out) override { return out.SetCStr(mName.CStr()), true; }
    void SetName(const cIJBString& name) override { mName.SetCStr(name.CStr()); }
    uint8_t IsDirty() override { return mDirty; }
    void SetDirty(uint8_t dirty) override { mDirty = dirty; }

    // ------------------------------------------------------------ values
    sQHBusinessValues* GetValues() override { return &mValues; }
    sQHBusinessValues* GetValuesForEdit() override { return &mValues; }

    sQHBusinessPeriod* GetCurrentPeriod() override { return mPeriods.empty() ? nullptr : &mPeriods.back(); }
    sQHBusinessPeriod* GetPeriod(int32_t index) override {
        const int32_t count = GetPeriodCount();
        return index < 0 || index >= count ? nullptr : &mPeriods[static_cast<size_t>(count - 1 - index)];
    }
    sQHBusinessPeriod* GetPeriodAt(int32_t index) override { return GetPeriod(index); }
    int32_t GetPeriodCount() override { return static_cast<int32_t>(mPeriods.size()); }

    void StartNewPeriod() override {
        AppendPeriod();
        while (mPeriods.size() > static_cast<size_t>(kQHBusinessPeriodLimit)) {
            sQHBusinessPeriod oldest = mPeriods.front();
            mPeriods.pop_front();
            ++mMergedPeriods;
            sQHBusinessPeriod& next = mPeriods.front();
            next.hours += oldest.hours;
            if (next.record)
                next.record->MergeFrom(oldest.record);
            if (oldest.record)
                oldest.record->Release();
        }
        mDirty = 1;
    }

    // ------------------------------------------------------------ people
    void GetCustomerIds(std::vector<int16_t>& out) override { Ids(mCustomers, out); }
    sQHCustomerData* GetCustomer(int16_t id) override { return Find(mCustomers, id); }
    sQHCustomerData* FindCustomer(int16_t id) override { return Find(mCustomers, id); }
    bool IsCustomer(int16_t id) override { return mCustomers.count(id) != 0; }
    sQHCustomerData* AddCustomer(int16_t id) override {
        mDirty = 1;
        return &mCustomers[id];
    }
    bool RemoveCustomer(int16_t id) override { return Remove(mCustomers, id); }

    void GetEmployeeIds(std::vector<int16_t>& out) override { Ids(mEmployees, out); }
    sQHEmployeeData* GetEmployee(int16_t id) override { return Find(mEmployees, id); }
    sQHEmployeeData* FindEmployee(int16_t id) override { return Find(mEmployees, id); }
    bool IsEmployee(int16_t id) override { return mEmployees.count(id) != 0; }
    sQHEmployeeData* AddEmployee(int16_t id) override {
        mDirty = 1;
        return &mEmployees[id];
    }
    bool RemoveEmployee(int16_t id) override { return Remove(mEmployees, id); }

    // ------------------------------------------------------------ statistics
    int32_t GetMinimum(int32_t kind, uint32_t periods) override {
        int32_t result = INT32_MAX;
        ForSelected(periods, [&](sQHBusinessPeriod& p) {
            if (p.record)
                result = std::min(result, p.record->GetLowest(kind));
        });
        return result;
    }
    int32_t GetMaximum(int32_t kind, uint32_t periods) override {
        int32_t result = INT32_MIN;
        ForSelected(periods, [&](sQHBusinessPeriod& p) {
            if (p.record)
                result = std::max(result, p.record->GetHighest(kind));
        });
        return result;
    }
    int32_t GetTotal(int32_t kind, uint32_t periods) override {
        uint32_t sum = 0;
        ForSelected(periods, [&](sQHBusinessPeriod& p) {
            if (p.record)
                sum += static_cast<uint32_t>(p.record->GetSum(kind));
        });
        return static_cast<int32_t>(sum);
    }
    int32_t GetTotalHours(uint32_t periods) override {
        uint32_t sum = 0;
        ForSelected(periods, [&](sQHBusinessPeriod& p) { sum += p.hours; });
        return static_cast<int32_t>(sum);
    }

    void PruneToIds(const std::vector<uint32_t>& ids) override {
        std::unordered_set<uint32_t> keep(100);
        keep.insert(ids.begin(), ids.end());
        PruneMap(mCustomers, keep);
        PruneMap(mEmployees, keep);
    }

    // ------------------------------------------------------------ stream
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt32(kQHBusinessInfoVersion) && s.WriteInt32(mValues.rank) &&
                  s.WriteInt32(mValues.highestRank) && s.WriteInt32(mValues.remoteIncomeDecay) &&
                  s.WriteFloat(mValues.wholesaleMultiplier) && s.WriteUInt32(mValues.flags) &&
                  s.WriteInt32(static_cast<int32_t>(mCustomers.size()));
        for (auto it = mCustomers.begin(); ok && it != mCustomers.end(); ++it) {
            const sQHCustomerData& c = it->second;
            ok = s.WriteInt16(it->first) && s.WriteInt32(c.loyalty) && s.WriteInt32(kUsedSlots);
            for (int32_t i = 0; ok && i < kUsedSlots; ++i)
                ok = s.WriteInt32(c.usedObjects[i]);
            ok = ok && s.WriteInt32(kUsedSlots);
            for (int32_t i = 0; ok && i < kUsedSlots; ++i)
                ok = s.WriteInt32(c.usedServices[i]);
            ok = ok && s.WriteInt32(c.nextObjectSlot) && s.WriteInt32(c.nextServiceSlot) &&
                 s.WriteInt32(c.loyaltyStars);
        }
        ok = ok && s.WriteInt32(static_cast<int32_t>(mEmployees.size()));
        for (auto it = mEmployees.begin(); ok && it != mEmployees.end(); ++it)
            ok = s.WriteInt16(it->first) && s.WriteInt32(it->second.wageLevel) && s.WriteInt32(it->second.fairWage);
        ok = ok && s.WriteInt32(static_cast<int32_t>(mPeriods.size()));
        for (auto it = mPeriods.begin(); ok && it != mPeriods.end(); ++it) {
            cJBRefPtr<cIJBStreamable> record = StreamableOf(it->record);
            ok = s.WriteUInt32(it->hours) && record && record->Write(s);
        }
        return ok && s.WriteUInt32(mMergedPeriods);
    }

    bool Read(cXKIStream& s) override {
        uint32_t version = 0;
        const bool ok = s.ReadUInt32(&version) && (version >= 3 ? ReadCurrent(s, version) : ReadLegacy(s, version));
        mDirty = 0;
        return ok;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHBusinessInfo; }

private:
    template <class T>
    static void Ids(const std::map<int16_t, T>& map, std::vector<int16_t>& out) {
        out.reserve(out.size() + map.size());
        for (auto& [id, data] : map)
            out.push_back(id);
    }
    template <class T>
    static T* Find(std::map<int16_t, T>& map, int16_t id) {
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second;
    }
    template <class T>
    bool Remove(std::map<int16_t, T>& map, int16_t id) {
        if (!map.erase(id))
            return false;
        mDirty = 1;
        return true;
    }
    template <class T>
    void PruneMap(std::map<int16_t, T>& map, const std::unordered_set<uint32_t>& keep) {
        for (auto it = map.begin(); it != map.end();)
            if (keep.count(static_cast<uint32_t>(static_cast<int32_t>(it->first)))) {
                ++it;
            } else {
                it = map.erase(it);
                mDirty = 1;
            }
    }

    // The newest periods, index 0 first; a limited selection never reaches
    // the oldest entry once periods have been folded into it.
    template <class F>
    void ForSelected(uint32_t periods, F&& f) {
        size_t n = mPeriods.size();
        if (periods != kQHAllPeriods) {
            if (mMergedPeriods > 0 && n > 0)
                --n;
            n = std::min<size_t>(n, periods);
        }
        for (size_t i = 0; i < n; ++i)
            f(mPeriods[mPeriods.size() - 1 - i]);
    }

    void AppendPeriod() {
        cJBRefPtr<cIQHFundsHistoryEntry> record = NewPeriodRecord();
        if (record)
            record->AddRef();
        mPeriods.push_back({record.Get(), 1});
    }
    void ClearPeriods() {
        for (sQHBusinessPeriod& p : mPeriods)
            if (p.record)
                p.record->Release();
        mPeriods.clear();
    }
    // The queue resized to count, each entry with a fresh record.
    bool ResizePeriods(int32_t count) {
        if (count < 0 || !QHCountFits(*mReading, static_cast<uint64_t>(count), kSmallestPeriod))
            return false;
        ClearPeriods();
        for (int32_t i = 0; i < count; ++i)
            AppendPeriod();
        return true;
    }

    bool ReadCurrent(cXKIStream& s, uint32_t version) {
        mReading = &s;
        int32_t count = 0;
        if (!s.ReadInt32(&mValues.rank) || !s.ReadInt32(&mValues.highestRank) ||
            !s.ReadInt32(&mValues.remoteIncomeDecay) || !s.ReadFloat(&mValues.wholesaleMultiplier) ||
            !s.ReadUInt32(&mValues.flags) || !s.ReadInt32(&count) || count < 0 ||
            !QHCountFits(s, static_cast<uint64_t>(count), kSmallestCustomer))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            sQHCustomerData c;
            if (!s.ReadInt16(&id) || !s.ReadInt32(&c.loyalty) || !ReadUsedList(s, c.usedObjects) ||
                !ReadUsedList(s, c.usedServices) || !s.ReadInt32(&c.nextObjectSlot) ||
                !s.ReadInt32(&c.nextServiceSlot) || !s.ReadInt32(&c.loyaltyStars))
                return false;
            mCustomers[id] = c;
        }
        if (!s.ReadInt32(&count) || count < 0 || !QHCountFits(s, static_cast<uint64_t>(count), kSmallestEmployee))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            sQHEmployeeData e;
            if (!s.ReadInt16(&id) || !s.ReadInt32(&e.wageLevel) || !s.ReadInt32(&e.fairWage))
                return false;
            mEmployees[id] = e;
        }
        if (!s.ReadInt32(&count) || !ResizePeriods(count))
            return false;
        for (sQHBusinessPeriod& p : mPeriods) {
            cJBRefPtr<cIJBStreamable> record = StreamableOf(p.record);
            if (!s.ReadUInt32(&p.hours) || !record || !record->Read(s))
                return false;
        }
        return version <= 3 || s.ReadUInt32(&mMergedPeriods);
    }

    bool ReadLegacy(cXKIStream& s, uint32_t version) {
        mReading = &s;
        int32_t length = 0, count = 0, size = 0;
        if (!s.ReadInt32(&length) || length < 0 || !QHCountFits(s, static_cast<uint64_t>(length), 1) ||
            !ReadLegacyBytes(s, &mValues, sizeof mValues, static_cast<uint32_t>(length)))
            return false;
        if (!s.ReadInt32(&count) || !s.ReadInt32(&size) || count < 0 || size < 0 ||
            !QHCountFits(s, static_cast<uint64_t>(count), 2 + static_cast<uint64_t>(size)))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            sQHCustomerData c;
            if (!s.ReadInt16(&id) || !ReadLegacyBytes(s, &c, sizeof c, static_cast<uint32_t>(size)))
                return false;
            mCustomers[id] = c;
        }
        if (!s.ReadInt32(&count) || !s.ReadInt32(&size) || count < 0 || size < 0 ||
            !QHCountFits(s, static_cast<uint64_t>(count), 2 + static_cast<uint64_t>(size)))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            sQHEmployeeData e;
            if (!s.ReadInt16(&id) || !ReadLegacyBytes(s, &e, sizeof e, static_cast<uint32_t>(size)))
                return false;
            mEmployees[id] = e;
        }
        if (!s.ReadInt32(&count) || !ResizePeriods(count))
            return false;
        if (version == 2) {
            for (sQHBusinessPeriod& p : mPeriods) {
                cJBRefPtr<cIJBStreamable> record = StreamableOf(p.record);
                if (!s.ReadUInt32(&p.hours) || !record || !record->Read(s))
                    return false;
            }
            return true;
        }
        int32_t amounts = 0;
        if (!s.ReadInt32(&amounts) || amounts < 0 ||
            !QHCountFits(s, static_cast<uint64_t>(mPeriods.size()), 4 + 4 * static_cast<uint64_t>(amounts)))
            return false;
        for (sQHBusinessPeriod& p : mPeriods) {
            if (!s.ReadUInt32(&p.hours))
                return false;
            for (int32_t i = 0; i < amounts; ++i) {
                int32_t value = 0;
                if (!s.ReadInt32(&value))
                    return false;
                if (i < kPeriodAmounts && p.record)
                    p.record->SetAmount(i, value);
            }
        }
        return true;
    }

    uint32_t mRefCount = 0;
    cJBResourceKey mKey;
    cXKString mName;
    uint8_t mDirty = 1;
    sQHBusinessValues mValues;
    std::map<int16_t, sQHCustomerData> mCustomers;
    std::map<int16_t, sQHEmployeeData> mEmployees;
    std::deque<sQHBusinessPeriod> mPeriods;
    uint32_t mMergedPeriods = 0;
    cXKIStream* mReading = nullptr;  // during Read only
};

static_assert(sizeof(sQHBusinessValues) == 20);
static_assert(sizeof(sQHCustomerData) == 96);
static_assert(sizeof(sQHEmployeeData) == 8);

}  // namespace

cIJBUnknown* QHCreateBusinessInfo() {
    return static_cast<cIQHBusinessInfo*>(new cQHBusinessInfo);
}
