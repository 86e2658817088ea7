#pragma once
// Stand-ins for the classes an object saves inside its record until their
// own issues build them: the temporary inventory token (the stored token
// layout, by the stream's save version) and the relationship store (a small
// block of its own). Both read element by element, as a real reader must. A
// director registers them, with the string list the object keeps, for the
// tests and the object record's fuzz target.

#include <cstdint>
#include <map>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"

namespace objfakes {

constexpr uint32_t kRelationshipStoreClass = 0xCC364C2A;

class cFakeToken final : public cIQHInventoryToken {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != 1 && iid != kJBIID_cIQHInventoryToken && iid != kJBIID_cIJBStreamable))
            return false;
        *out = static_cast<cIQHInventoryToken*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt32(guid) && s.WriteUInt16(flags) && s.WriteInt16(word) && s.WriteInt32(instance) &&
                  s.WriteUInt32(static_cast<uint32_t>(properties.size()));
        for (auto it = properties.begin(); ok && it != properties.end(); ++it)
            ok = s.WriteInt16(*it);
        return ok;
    }
    bool Read(cXKIStream& s) override {
        const int32_t v = QHGetStreamVersion(s, 197);
        uint32_t count = 0;
        word = 0;
        instance = 0;
        if (!s.ReadUInt32(&guid) || !s.ReadUInt16(&flags) || (v > 193 && !s.ReadInt16(&word)) ||
            (v > 179 && !s.ReadInt32(&instance)) || !s.ReadUInt32(&count))
            return false;
        properties.clear();
        for (uint32_t i = 0; i < count; ++i) {
            int16_t value = 0;
            if (!s.ReadInt16(&value))
                return false;
            properties.push_back(value);
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventoryToken; }
    uint32_t GetGuid() override { return guid; }
    void SetGuid(uint32_t g) override { guid = g; }
    uint16_t GetFlags() override { return flags; }
    void SetFlags(uint16_t f) override { flags = f; }
    bool HasFlags(uint16_t mask) override { return (flags & mask) != 0; }
    void AddFlags(uint16_t mask) override { flags = static_cast<uint16_t>(flags | mask); }
    void RemoveFlags(uint16_t mask) override { flags = static_cast<uint16_t>(flags & ~mask); }
    int16_t GetTokenWord() override { return word; }
    void SetTokenWord(int16_t w) override { word = w; }
    void ClearProperties() override { properties.clear(); }
    int32_t GetPropertyCount() override { return static_cast<int32_t>(properties.size()); }
    bool PopProperty(int16_t& out) override {
        if (properties.empty())
            return false;
        out = properties.back();
        properties.pop_back();
        return true;
    }
    void PushProperty(int16_t value) override { properties.push_back(value); }
    int16_t GetProperty(int32_t index) override {
        return index >= 0 && index < GetPropertyCount() ? properties[static_cast<std::size_t>(index)] : 0;
    }
    bool SetProperty(int32_t index, int16_t value) override {
        if (index < 0)
            return false;
        if (index >= GetPropertyCount())
            properties.resize(static_cast<std::size_t>(index) + 1, 0);
        properties[static_cast<std::size_t>(index)] = value;
        return true;
    }
    bool RemoveProperty(int32_t index) override {
        if (index >= 0 && index < GetPropertyCount())
            properties.erase(properties.begin() + index);
        return false;
    }
    int16_t* GetPropertyAddress(int32_t index) override {
        return index >= 0 && index < GetPropertyCount() ? properties.data() + index : PropertiesEnd();
    }
    int16_t* PropertiesBegin() override { return properties.data(); }
    int16_t* PropertiesEnd() override { return properties.data() + properties.size(); }
    int32_t GetInstanceId() override { return instance; }
    void SetInstanceId(int32_t id) override { instance = id; }
    void CopyFrom(cIQHInventoryToken* other) override {
        if (!other)
            return;
        guid = other->GetGuid();
        flags = other->GetFlags();
        properties.assign(other->PropertiesBegin(), other->PropertiesEnd());
        instance = other->GetInstanceId();
    }

    uint32_t refs = 0;
    uint32_t guid = 0;
    uint16_t flags = 0;
    int16_t word = 0;
    int32_t instance = 0;
    std::vector<int16_t> properties;

private:
    ~cFakeToken() override = default;
};

// Arrays by id; the block is a count, then per array its id, its length and
// its values.
class cFakeRelationshipStore final : public cIQHRelationshipStore {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != 1 && iid != kJBIID_cIQHRelationshipStore))
            return false;
        *out = static_cast<cIQHRelationshipStore*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    bool Save(cXKOStream& s, int16_t ownerId) override {
        owner = ownerId;
        bool ok = s.WriteUInt32(static_cast<uint32_t>(arrays.size()));
        for (auto it = arrays.begin(); ok && it != arrays.end(); ++it) {
            ok = s.WriteInt32(it->first) && s.WriteUInt32(static_cast<uint32_t>(it->second.size()));
            for (auto v = it->second.begin(); ok && v != it->second.end(); ++v)
                ok = s.WriteInt32(*v);
        }
        return ok;
    }
    bool Load(cXKIStream& s, int16_t ownerId) override {
        owner = ownerId;
        loadVersion = QHGetStreamVersion(s, -1);
        arrays.clear();
        uint32_t count = 0;
        if (!s.ReadUInt32(&count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            uint32_t length = 0;
            if (!s.ReadInt32(&id) || !s.ReadUInt32(&length))
                return false;
            std::vector<int32_t>& values = arrays[id];
            values.clear();
            for (uint32_t n = 0; n < length; ++n) {
                int32_t value = 0;
                if (!s.ReadInt32(&value))
                    return false;
                values.push_back(value);
            }
        }
        return true;
    }
    int32_t GetArraySize(int32_t id) override {
        auto it = arrays.find(id);
        return it == arrays.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    bool SetArraySize(int16_t, int32_t id, int32_t size) override {
        if (size < 0 || size > 65535)
            return false;
        arrays[id].resize(static_cast<std::size_t>(size), 0);
        return true;
    }
    int32_t DeleteArray(int32_t id) override {
        arrays.erase(id);
        return static_cast<int32_t>(arrays.size());
    }
    void Clear(bool) override { arrays.clear(); }
    int32_t GetArrayValue(int32_t id, int32_t index) override {
        auto it = arrays.find(id);
        return it == arrays.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()
                   ? 0
                   : it->second[static_cast<std::size_t>(index)];
    }
    bool SetArrayValue(int32_t id, int32_t index, int32_t value) override {
        auto it = arrays.find(id);
        if (it == arrays.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size())
            return false;
        it->second[static_cast<std::size_t>(index)] = value;
        return true;
    }
    int32_t GetArrayCount() override { return static_cast<int32_t>(arrays.size()); }
    int32_t FirstArrayId() override { return arrays.empty() ? -1 : arrays.begin()->first; }
    int32_t NextArrayId(int32_t id) override {
        auto it = arrays.upper_bound(id);
        return it == arrays.end() ? -1 : it->first;
    }
    void SetResourceSource(cIJBPersistDBSegment*) override {}
    bool IsDirty() override { return false; }
    void SetDirty(bool) override {}

    uint32_t refs = 0;
    int16_t owner = 0;
    int32_t loadVersion = -1;
    std::map<int32_t, std::vector<int32_t>> arrays;

private:
    ~cFakeRelationshipStore() = default;
};

// While set, the token class cannot be created (as before its issue).
inline bool gNoTokenClass = false;

// The three classes an object creates besides its own.
inline void RegisterRecordParts(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHInventoryToken, []() -> cIJBUnknown* {
        return gNoTokenClass ? nullptr : static_cast<cIQHInventoryToken*>(new cFakeToken);
    });
    director.RegisterClassFactory(kRelationshipStoreClass, []() -> cIJBUnknown* {
        return static_cast<cIQHRelationshipStore*>(new cFakeRelationshipStore);
    });
    director.RegisterClassFactory(kQHCLSID_cQHStringTable, &QHCreateStringTable);
}

// A director holding the three classes, added to the program's director
// once: the program's director keeps every director it was given.
inline cJBCOMDirector* RecordPartsDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D0B5) { RegisterRecordParts(*this); }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
    return &director;
}

}  // namespace objfakes
