#pragma once
// The classes an object saves inside its record: the real temporary
// inventory token and a stand-in relationship store (a small block of its
// own, read element by element, as a real reader must). A director registers
// them, with the string list the object keeps, for the tests and the object
// record's fuzz target.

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
#include "simulator/sim/h/QHInventories.h"

namespace objfakes {

constexpr uint32_t kRelationshipStoreClass = 0xCC364C2A;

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

// The three classes an object creates besides its own.
inline void RegisterRecordParts(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHInventoryToken, &QHCreateInventoryToken);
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
