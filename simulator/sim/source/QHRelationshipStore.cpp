#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr int32_t kArrayRecordVersion = 2;
constexpr int32_t kStoreVersion = 3;

// One array of values, a resource of its own in the owner's package.
class cQHRelationshipArray final : public cJBPersistResource {
public:
    cQHRelationshipArray() { mKey.type = kQHCLSID_cQHRelationshipArray; }

    // The array resource record: version 2, a count and the values.
    bool ReadRecord(cXKIStream& s) {
        int32_t version = 0;
        if (!s.ReadInt32(&version) || version != kArrayRecordVersion)
            return false;
        return ReadInline(s);
    }
    bool WriteRecord(cXKOStream& s) {
        bool ok = s.WriteInt32(kArrayRecordVersion) && s.WriteInt32(static_cast<int32_t>(mValues.size()));
        for (auto it = mValues.begin(); ok && it != mValues.end(); ++it)
            ok = s.WriteInt32(*it);
        return ok;
    }
    // A count (never negative) and the values, checked against the bytes left.
    bool ReadInline(cXKIStream& s) {
        int32_t count = 0;
        if (!s.ReadInt32(&count) || count < 0 || !QHCountFits(s, static_cast<uint64_t>(count), 4))
            return false;
        std::vector<int32_t> values;
        values.reserve(static_cast<size_t>(std::min(count, 4096)));
        for (int32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            if (!s.ReadInt32(&v))
                return false;
            values.push_back(v);
        }
        mValues.swap(values);
        return true;
    }
    int32_t GetCount() const { return static_cast<int32_t>(mValues.size()); }
    void Resize(int32_t n) { mValues.resize(static_cast<size_t>(n), 0); }
    int32_t Get(int32_t index) const {
        return index >= 0 && index < GetCount() ? mValues[static_cast<size_t>(index)] : 0;
    }
    bool Set(int32_t index, int32_t value) {
        if (index < 0 || index >= GetCount())
            return false;
        mValues[static_cast<size_t>(index)] = value;
        return true;
    }

private:
    ~cQHRelationshipArray() override = default;
    std::vector<int32_t> mValues;
};

using ArrayPtr = cJBRefPtr<cQHRelationshipArray>;

// The arrays of a store, by id. Behaviour trees read relationship values in
// every social interaction, so a lookup is one multiplicative hash into an
// open-addressed index over a vector kept in ascending id order (which is
// also the order of iteration and of the written record). Adding or removing
// an id rebuilds the index: that happens when a script makes or drops an
// array or a record is read, far more rarely than values are read.
class cQHArrayTable {
public:
    struct Entry {
        int32_t id;
        ArrayPtr array;  // null until first used
    };
    using iterator = std::vector<Entry>::iterator;

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    bool empty() const { return mEntries.empty(); }
    size_t size() const { return mEntries.size(); }

    iterator find(int32_t id) {
        if (mEntries.empty())
            return mEntries.end();
        for (uint32_t slot = Slot(id);; slot = (slot + 1) & mMask) {
            const int32_t position = mIndex[slot];
            if (position < 0)
                return mEntries.end();
            if (mEntries[static_cast<size_t>(position)].id == id)
                return mEntries.begin() + position;
        }
    }
    // The entry of the id, made (unused) when missing.
    iterator insert(int32_t id) {
        auto it = std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                   [](const Entry& e, int32_t key) { return e.id < key; });
        if (it != mEntries.end() && it->id == id)
            return it;
        const auto position = it - mEntries.begin();
        mEntries.insert(it, Entry{id, ArrayPtr()});
        Reindex();
        return mEntries.begin() + position;
    }
    void erase(iterator it) {
        mEntries.erase(it);
        Reindex();
    }
    void clear() {
        mEntries.clear();
        mIndex.clear();
    }
    // Takes a whole table at once (a record read): one sort, one index.
    void assign(const std::map<int32_t, ArrayPtr>& entries) {
        mEntries.clear();
        mEntries.reserve(entries.size());
        for (const auto& [id, array] : entries)
            mEntries.push_back(Entry{id, array});
        Reindex();
    }

private:
    uint32_t Slot(int32_t id) const {
        return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> mShift;
    }
    // At most half full, so a probe ends quickly at an empty slot.
    void Reindex() {
        uint32_t bits = 4;
        while ((size_t{1} << bits) < mEntries.size() * 2)
            ++bits;
        mShift = 32 - bits;
        mMask = (1u << bits) - 1;
        mIndex.assign(size_t{1} << bits, -1);
        for (size_t i = 0; i < mEntries.size(); ++i) {
            uint32_t slot = Slot(mEntries[i].id);
            while (mIndex[slot] >= 0)
                slot = (slot + 1) & mMask;
            mIndex[slot] = static_cast<int32_t>(i);
        }
    }

    std::vector<Entry> mEntries;
    std::vector<int32_t> mIndex;
    uint32_t mShift = 28;
    uint32_t mMask = 15;
};

// The database record a stream reads from or writes into, when it has one.
cJBRefPtr<cIJBPersistDBRecord> RecordOf(cIJBUnknown& stream) {
    cJBRefPtr<cIJBPersistDBRecord> record;
    if (!stream.QueryInterface(kJBIID_cIJBPersistDBRecord, record.ReceiveInto()))
        record.Reset();
    return record;
}

// The segment of a record's key: its own segment, else the one the
// persistence system would write the key to.
cJBRefPtr<cIJBPersistDBSegment> SegmentOf(cIJBPersistDBRecord& record, const cJBResourceKey& key) {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (record.QuerySegment(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) && segment)
        return segment;
    segment.Reset();
    if (cIQHPersistSystem* system = GetPersistSystem())
        if (!system->GetBestSegment(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()))
            segment.Reset();
    return segment;
}

class cQHRelationshipStore final : public cJBUnknownImplOf<cIQHRelationshipStore>, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBStreamable)
            return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
        return JBAnswerInterface(static_cast<cIQHRelationshipStore*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHRelationshipStore});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    bool Save(cXKOStream& stream, int16_t ownerId) override {
        mOwnerId = ownerId;
        return Write(stream);
    }
    bool Load(cXKIStream& stream, int16_t ownerId) override {
        mOwnerId = ownerId;
        return Read(stream);
    }

    int32_t GetArraySize(int32_t arrayId) override {
        cQHRelationshipArray* array = Access(arrayId);
        return array ? array->GetCount() : 0;
    }
    bool SetArraySize(int16_t ownerId, int32_t arrayId, int32_t size) override {
        // Relationship variables are 16-bit and scripts choose the size: a
        // size outside that range is refused rather than allocated.
        if (size < 0 || size > kQHRelationshipMaxArraySize)
            return false;
        if (mArrays.find(arrayId) == mArrays.end()) {
            mOwnerId = ownerId;
            mArrays.insert(arrayId);
        }
        cQHRelationshipArray* array = Access(arrayId);
        if (!array)
            return false;
        mDirty = true;
        array->Resize(size);
        return true;
    }
    int32_t DeleteArray(int32_t arrayId) override {
        auto it = mArrays.find(arrayId);
        if (it == mArrays.end())
            return 0;
        RemoveResource(arrayId);
        mArrays.erase(it);
        mDirty = true;
        return static_cast<int32_t>(mArrays.size());
    }
    void Clear(bool removeResources) override {
        if (removeResources)
            for (const auto& entry : mArrays)
                RemoveResource(entry.id);
        mArrays.clear();
        mDirty = true;
    }
    int32_t GetArrayValue(int32_t arrayId, int32_t index) override {
        cQHRelationshipArray* array = Access(arrayId);
        return array ? array->Get(index) : 0;
    }
    bool SetArrayValue(int32_t arrayId, int32_t index, int32_t value) override {
        cQHRelationshipArray* array = Access(arrayId);
        if (!array)
            return false;
        mDirty = true;
        return array->Set(index, value);
    }
    int32_t GetArrayCount() override { return static_cast<int32_t>(mArrays.size()); }
    int32_t FirstArrayId() override { return mArrays.empty() ? -1 : mArrays.begin()->id; }
    int32_t NextArrayId(int32_t arrayId) override {
        auto it = mArrays.find(arrayId);
        if (it == mArrays.end() || ++it == mArrays.end())
            return -1;
        return it->id;
    }
    void SetResourceSource(cIJBPersistDBSegment* segment) override {
        mSource = cJBRefPtr<cIJBPersistDBSegment>(segment);
    }
    bool IsDirty() override { return mDirty; }
    void SetDirty(bool dirty) override { mDirty = dirty; }

    // The store record (version 3): the ids, ascending. Loaded arrays go
    // into records of their own beside the owner's record.
    bool Write(cXKOStream& stream) override {
        cJBRefPtr<cIJBPersistDBSegment> writer;
        uint32_t group = 0;
        if (auto record = RecordOf(stream)) {
            if (const cJBResourceKey* key = record->GetKey()) {
                group = key->group;
                writer = SegmentOf(*record, *key);
            }
        }
        bool ok = stream.WriteInt32(kStoreVersion) && stream.WriteInt32(static_cast<int32_t>(mArrays.size()));
        for (auto it = mArrays.begin(); ok && it != mArrays.end(); ++it)
            ok = stream.WriteInt32(it->id);
        if (!ok)
            return false;
        for (const auto& [id, array] : mArrays) {
            if (!array)
                continue;  // never touched: its stored record stands
            cJBResourceKey key;
            array->GetKey(key);
            key.type = kQHCLSID_cQHRelationshipStore;
            key.group = group;
            key.instanceHigh = 0;
            array->SetKey(key);
            if (!writer)
                continue;
            cJBRefPtr<cXKMemoryStream> bytes(new cXKMemoryStream);
            if (!array->WriteRecord(*bytes) ||
                !writer->WriteRecord(key, bytes->GetBuffer(), static_cast<uint32_t>(bytes->GetSize())))
                ok = false;
        }
        return ok;
    }

    bool Read(cXKIStream& stream) override {
        mArrays.clear();
        int32_t version = 0;
        if (!stream.ReadInt32(&version))
            return false;
        if (auto record = RecordOf(stream)) {
            if (const cJBResourceKey* key = record->GetKey()) {
                cJBRefPtr<cIJBPersistDBSegment> source = SegmentOf(*record, *key);
                if (source)
                    mSource = source;
                if (version == kStoreVersion) {
                    mArrayType = kQHCLSID_cQHRelationshipStore;
                    mArrayGroup = key->group;
                } else {
                    mArrayType = key->type;
                    mArrayGroup = kQHRelationshipLegacyGroup;
                }
            }
        }
        if (version == 2 || version == kStoreVersion)
            return ReadIds(stream);
        if (version < 0)
            return ReadInline(stream);
        return false;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHRelationshipStore; }

private:
    cJBResourceKey ArrayKey(int32_t arrayId) const {
        cJBResourceKey key;
        key.type = mArrayType;
        key.group = mArrayGroup;
        key.instance = static_cast<uint32_t>(static_cast<uint16_t>(arrayId)) |
                       static_cast<uint32_t>(static_cast<uint16_t>(mOwnerId)) << 16;
        key.instanceHigh = 0;
        return key;
    }

    // The array of an id, loaded from its record on first use; null when the
    // id is not in the table.
    cQHRelationshipArray* Access(int32_t arrayId) {
        auto it = mArrays.find(arrayId);
        if (it == mArrays.end())
            return nullptr;
        if (!it->array) {
            ArrayPtr array(new cQHRelationshipArray);
            const cJBResourceKey key = ArrayKey(arrayId);
            array->SetKey(key);
            if (mSource)
                LoadArray(*array, key);
            it->array = array;
        }
        return it->array.Get();
    }

    // A missing or bad record leaves the array empty; the next save writes it.
    void LoadArray(cQHRelationshipArray& array, const cJBResourceKey& key) {
        uint32_t size = 0;
        if (!mSource->HasRecord(key) || mSource->ReadRecord(key, nullptr, size) < 0)
            return;
        std::string bytes(size, '\0');
        uint32_t got = size;
        if (size == 0 || mSource->ReadRecord(key, bytes.data(), got) < 0)
            return;
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), std::min(got, size));
        if (!array.ReadRecord(*stream))
            array.Resize(0);
    }

    void RemoveResource(int32_t arrayId) {
        if (mArrayType == 0 || mArrayGroup == 0)
            return;
        // The segment the arrays came from drops the record; the persistence
        // system drops whatever else it knows of the key.
        const cJBResourceKey key = ArrayKey(arrayId);
        if (mSource)
            mSource->DeleteRecord(key);
        if (cIQHPersistSystem* system = GetPersistSystem())
            system->DeleteResource(key);
    }

    bool ReadIds(cXKIStream& stream) {
        int32_t count = 0;
        if (!stream.ReadInt32(&count) || count < 0 || !QHCountFits(stream, static_cast<uint64_t>(count), 4))
            return false;
        std::map<int32_t, ArrayPtr> read;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (!stream.ReadInt32(&id))
                return false;
            read.emplace(id, ArrayPtr());  // a repeated id keeps one entry
        }
        mArrays.assign(read);
        return true;
    }

    // The oldest layout: per entry a flag; 0 names array i as a record of
    // its own, else the array id and its values follow inline.
    bool ReadInline(cXKIStream& stream) {
        int32_t count = 0;
        if (!stream.ReadInt32(&count) || count < 0 || !QHCountFits(stream, static_cast<uint64_t>(count), 4))
            return false;
        std::map<int32_t, ArrayPtr> read;
        for (int32_t i = 0; i < count; ++i) {
            int32_t flag = 0, id = 0;
            if (!stream.ReadInt32(&flag))
                return false;
            if (flag == 0) {
                read.emplace(i, ArrayPtr());
                continue;
            }
            if (!stream.ReadInt32(&id))
                return false;
            ArrayPtr array(new cQHRelationshipArray);
            array->SetKey(ArrayKey(id));
            if (!array->ReadInline(stream))
                return false;
            read[id] = array;
        }
        mArrays.assign(read);
        return true;
    }

    uint32_t mArrayType = 0;
    uint32_t mArrayGroup = 0;
    int16_t mOwnerId = 0;
    bool mDirty = false;
    cQHArrayTable mArrays;
    cJBRefPtr<cIJBPersistDBSegment> mSource;
};

}  // namespace

cIJBUnknown* QHCreateRelationshipStore() { return static_cast<cIQHRelationshipStore*>(new cQHRelationshipStore); }
cIJBUnknown* QHCreateRelationshipArray() { return static_cast<cIJBPersistResource*>(new cQHRelationshipArray); }
