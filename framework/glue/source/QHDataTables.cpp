#include <map>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

class cQHDataTables final : public cIQHDataTables, public cIJBStreamable, public cJBHeapObject {
public:
    cQHDataTables() = default;
    cQHDataTables(const cQHDataTables&) = delete;
    cQHDataTables& operator=(const cQHDataTables&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        switch (iid) {
        case kJBIID_cIJBUnknown:
        case kJBIID_cIQHDataTables:
        case kJBIID_cIJBResourceFlags:
        case kJBIID_cIJBPersistResource:
            *out = static_cast<cIQHDataTables*>(this);
            break;
        case kJBIID_cIJBStreamable:
            *out = static_cast<cIJBStreamable*>(this);
            break;
        default:
            return false;
        }
        ++mRefCount;
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    void GetKey(cJBResourceKey& out) override { out = mKey; }
    bool SetKey(const cJBResourceKey& key) override {
        mKey = key;
        return true;
    }
    uint32_t GetType() override { return mKey.type; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetInstance() override { return mKey.instance; }
    bool SetType(uint32_t type) override {
        mKey.type = type;
        return true;
    }
    bool SetGroup(uint32_t group) override {
        mKey.group = group;
        return true;
    }
    bool SetInstance(uint32_t instance) override {
        mKey.instance = instance;
        return true;
    }
    uint32_t GetRefCount() override { return mRefCount; }
    bool WriteTypeName(cXKOStream& stream) override {
        stream.WriteCString("cQHDataTables");
        return true;
    }
    void Reserved13() override {}
    bool IsModified() override { return mModified; }
    void SetModified(bool modified) override { mModified = modified; }

    void RemoveAllTables() override {
        mTables.clear();
        mModified = true;
    }
    bool IsEmpty() override { return mTables.empty(); }

    bool AddTable(uint32_t id, const cIJBString& name) override {
        if (mTables.count(id))
            return false;
        mTables[id].name.AssignString(name);
        mModified = true;
        return true;
    }
    bool RemoveTable(uint32_t id) override {
        if (!mTables.erase(id))
            return false;
        mModified = true;
        return true;
    }
    bool ClearTable(uint32_t id) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        entry->table.clear();
        mModified = true;
        return true;
    }
    bool HasTable(uint32_t id) override { return Find(id) != nullptr; }
    void GetTableIds(JBTableIdList& out) override {
        for (const auto& [id, entry] : mTables)
            out.push_back(id);
    }
    cJBTaggedTable* GetTableData(uint32_t id) override {
        Entry* entry = Find(id);
        return entry ? &entry->table : nullptr;
    }
    bool GetTable(uint32_t id, cJBTaggedTable& out) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        if (&out != &entry->table)
            out = entry->table;
        return true;
    }
    bool SetTable(uint32_t id, const cJBTaggedTable& table) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        if (&table != &entry->table) {
            cJBTaggedTable copy(table);  // table may lie inside this one
            entry->table.swap(copy);
        }
        mModified = true;
        return true;
    }
    bool GetValue(uint32_t id, const cJBTaggedValue& key, cJBTaggedValue& out) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        auto it = entry->table.find(key);
        if (it == entry->table.end())
            return false;
        out.Assign(it->second);
        return true;
    }
    bool SetValue(uint32_t id, const cJBTaggedValue& key, const cJBTaggedValue& value) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        auto [it, added] = entry->table.try_emplace(key);
        // A new key changes the table even when its value is the empty one.
        if (added)
            mModified = true;
        if (!it->second.Equals(value)) {
            it->second.Assign(value);
            mModified = true;
        }
        return true;
    }
    bool RemoveValue(uint32_t id, const cJBTaggedValue& key) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        entry->table.erase(key);
        mModified = true;
        return true;
    }
    bool HasValue(uint32_t id, const cJBTaggedValue& key) override {
        Entry* entry = Find(id);
        return entry && entry->table.count(key) != 0;
    }
    bool GetTableName(uint32_t id, cIJBString& out) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        out.AssignString(entry->name);
        return true;
    }
    bool SetTableName(uint32_t id, const cIJBString& name) override {
        Entry* entry = Find(id);
        if (!entry)
            return false;
        entry->name.AssignString(name);
        mModified = true;
        return true;
    }
    double GetFloat(uint32_t id, const char* key) override {
        const cJBTaggedValue* value = Lookup(id, key);
        return value ? value->ToDouble() : 0.0;
    }
    int32_t GetInteger(uint32_t id, const char* key) override {
        const cJBTaggedValue* value = Lookup(id, key);
        return value ? value->ToInteger() : 0;
    }
    int32_t GetIntegerAlias(uint32_t id, const char* key) override { return GetInteger(id, key); }
    bool GetBool(uint32_t id, const char* key) override {
        const cJBTaggedValue* value = Lookup(id, key);
        return value && (value->GetPayload() & 0xFF) != 0;
    }
    cIJBStreamable* GetStreamable() override { return this; }

    // cIJBStreamable
    bool Write(cXKOStream& stream) override {
        bool ok = stream.WriteUInt32(1) && stream.WriteUInt32(static_cast<uint32_t>(mTables.size()));
        for (auto it = mTables.begin(); ok && it != mTables.end(); ++it)
            ok = stream.WriteUInt32(it->first) && stream.WriteString(it->second.name) &&
                 JBWriteTaggedTable(stream, it->second.table);
        return ok;
    }
    bool Read(cXKIStream& stream) override {
        // Read into a fresh map and taken over only when complete: a damaged
        // package leaves the tables as they were.
        uint32_t version = 0;
        uint32_t count = 0;
        if (!stream.ReadUInt32(&version) || !stream.ReadUInt32(&count))
            return false;
        Tables tables;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            cXKString name;
            if (!stream.ReadUInt32(&id) || !stream.ReadString(name))
                return false;
            Entry& entry = tables[id];
            entry.name.Swap(name);
            if (!JBReadTaggedTable(stream, entry.table))
                return false;
        }
        mTables.swap(tables);
        mModified = false;
        return true;
    }
    uint32_t GetClassId() override { return kJBCLSID_cQHDataTables; }

private:
    struct Entry {
        cXKString name;
        cJBTaggedTable table;
    };
    using Tables = std::map<uint32_t, Entry, std::less<uint32_t>, JBAllocator<std::pair<const uint32_t, Entry>>>;

    ~cQHDataTables() = default;

    Entry* Find(uint32_t id) {
        auto it = mTables.find(id);
        return it == mTables.end() ? nullptr : &it->second;
    }
    // The value under the string key in table id, inserting an empty one
    // when missing; null when there is no such table.
    const cJBTaggedValue* Lookup(uint32_t id, const char* key) {
        Entry* entry = Find(id);
        if (!entry)
            return nullptr;
        return &entry->table.try_emplace(cJBTaggedValue(key ? key : "")).first->second;
    }

    uint32_t mRefCount = 0;
    Tables mTables;
    cJBResourceKey mKey;
    bool mModified = true;
};

}  // namespace

cIJBUnknown* JBNewDataTablesObject() { return static_cast<cIQHDataTables*>(new cQHDataTables); }

void JBRegisterDataTablesClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cQHDataTables, &JBNewDataTablesObject);
}
