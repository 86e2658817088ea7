#pragma once
// Stand-ins for the application's persons: records with an inner record,
// a group, names, a household and a tuning provider; the person list; the
// typed records of a person; and a memory segment for array records. A
// test installs the list and the records in the behaviour machine's
// component table through cPersonsInstalled.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"

namespace persontests {

// Test-owned objects that may be held by the code under test: counted, never
// deleted by a release.
template <class I>
class cUnowned : public I {
public:
    virtual ~cUnowned() = default;
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIJBUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    uint32_t refs = 0;
};

class cFakeInner final : public cUnowned<cIQHPersonInnerRecord> {
public:
    bool IsFlagA() override { return flagA; }
    bool IsFlagB() override { return flagB; }
    int16_t GetValue(int32_t index) override {
        auto it = values.find(index);
        return it == values.end() ? 0 : it->second;
    }
    bool flagA = false, flagB = false;
    std::map<int32_t, int16_t> values;
};

class cFakeGroup final : public cUnowned<cIQHPersonGroup> {
public:
    bool IsGroupFlagged() override { return flagged; }
    bool flagged = false;
};

class cFakeTuning final : public cUnowned<cIQHPersonTuningProvider> {
public:
    bool GetTuningTable(int32_t id, uint32_t kind, std::vector<int16_t>& out) override {
        if (id != kQHPersonTuningTable || kind != kQHPersonTuningKind || table.empty())
            return false;
        out = table;
        return true;
    }
    std::vector<int16_t> table;
};

class cFakeRecord final : public cUnowned<cIQHPersonRecord> {
public:
    explicit cFakeRecord(uint32_t recordId, std::string text = "") : id(recordId), textName(std::move(text)) {}
    uint32_t GetOwnerId() override { return id; }
    cIQHPersonInnerRecord* GetInnerRecord() override { return &inner; }
    cIQHPersonGroup* GetGroupObject() override { return group; }
    const char* GetTextName() override { return textName.c_str(); }
    void GetNameString(cIJBString& out) override { out.SetCStr(name.c_str()); }
    void GetAltNameString(cIJBString& out) override { out.SetCStr(altName.c_str()); }
    cIQHPersonRecord* GetHousehold() override { return household; }
    uint32_t GetRecordId() override { return id; }
    cIQHPersonTuningProvider* GetTuningProvider() override { return tuning.table.empty() ? nullptr : &tuning; }
    void GetGivenName(cIJBString& out) override { out.SetCStr(given.c_str()); }
    void GetFamilyName(cIJBString& out) override { out.SetCStr(family.c_str()); }

    uint32_t id;
    std::string textName, name, altName, given, family;
    cFakeInner inner;
    cFakeGroup* group = nullptr;
    cIQHPersonRecord* household = nullptr;
    cFakeTuning tuning;
};

class cFakePersonList final : public cUnowned<cIQHPersonList> {
public:
    int32_t GetCount() override { return static_cast<int32_t>(records.size()); }
    cIQHPersonRecord* GetAt(int32_t i) override {
        return i >= 0 && i < GetCount() ? records[static_cast<size_t>(i)] : nullptr;
    }
    cIQHPersonRecord* FindByOwnerId(uint32_t id) override {
        for (cFakeRecord* r : records)
            if (r->id == id)
                return r;
        return nullptr;
    }
    cIQHPersonRecord* GetFirstMember(cIQHPersonRecord* household) override { return GetMemberAt(household, 0); }
    cIQHPersonRecord* GetMemberAt(cIQHPersonRecord* household, int32_t count) override {
        for (cFakeRecord* r : records)
            if (r->household == household && count-- == 0)
                return r;
        return nullptr;
    }
    std::vector<cFakeRecord*> records;  // owned by the test
};

class cFakeTypedRecord final : public cUnowned<cIQHPersonTypedRecord> {
public:
    cFakeTypedRecord(uint32_t t, std::vector<int16_t> v) : type(t), values(std::move(v)) {}
    uint32_t GetTypeCode() override { return type; }
    int32_t GetValueCount() override { return static_cast<int32_t>(values.size()); }
    int16_t GetValue(int32_t i) override {
        return i >= 0 && i < GetValueCount() ? values[static_cast<size_t>(i)] : 0;
    }
    uint32_t type;
    std::vector<int16_t> values;
};

class cFakePersonRecords final : public cUnowned<cIQHPersonRecords> {
public:
    void GetRecords(int16_t personId, std::vector<cIQHPersonTypedRecord*>& out) override {
        for (auto& r : byPerson[personId])
            out.push_back(&r);
    }
    std::map<int16_t, std::vector<cFakeTypedRecord>> byPerson;
};

// The list and the records are reached through the component table while
// the object lives.
class cPersonsInstalled {
public:
    cPersonsInstalled(cFakePersonList& list, cFakePersonRecords* records = nullptr) {
        sList = &list;
        sRecords = records;
        mSaved = QHGetVMComponents();
        sQHVMComponents components = mSaved;
        components.personList = []() -> cIQHPersonList* { return sList; };
        components.personRecords = []() -> cIQHPersonRecords* { return sRecords; };
        QHSetVMComponents(components);
    }
    ~cPersonsInstalled() {
        QHSetVMComponents(mSaved);
        sList = nullptr;
        sRecords = nullptr;
    }
    cPersonsInstalled(const cPersonsInstalled&) = delete;
    cPersonsInstalled& operator=(const cPersonsInstalled&) = delete;

private:
    static inline cFakePersonList* sList = nullptr;
    static inline cFakePersonRecords* sRecords = nullptr;
    sQHVMComponents mSaved;
};

// Records kept whole in memory, by key.
class cMemorySegment final : public cFakeSegmentBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
    }
    bool HasRecord(const cJBResourceKey& key) override { return records.count(key) != 0; }
    int32_t GetRecordSize(const cJBResourceKey& key) override {
        auto it = records.find(key);
        return it == records.end() ? -1 : static_cast<int32_t>(it->second.size());
    }
    int32_t ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        auto it = records.find(key);
        if (it == records.end()) {
            size = 0;
            return -1;
        }
        if (!buffer) {
            size = static_cast<uint32_t>(it->second.size());
            return static_cast<int32_t>(size);
        }
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(it->second.size()));
        std::memcpy(buffer, it->second.data(), n);
        return static_cast<int32_t>(n);
    }
    bool WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override {
        records[key].assign(static_cast<const char*>(data), size);
        ++writes;
        return true;
    }
    bool DeleteRecord(const cJBResourceKey& key) override { return records.erase(key) != 0; }
    std::map<cJBResourceKey, std::string> records;
    int writes = 0;
};

}  // namespace persontests
