#pragma once
// A definition registry for the object module's tests: object types by
// GUID, in registration order, the two placeholder definitions and the
// substitution records of missing definitions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"

namespace simfake {

// A substitution record: the stored kind, flags and replacement GUID.
class cFakeMissingObject final : public cJBUnknownImplOf<cIQHPackageObjectEntry> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPackageObjectEntry*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    void Set(const cIJBString&, uint32_t id, int32_t value1, int32_t value2, int32_t value3,
             int32_t value4) override {
        guid = id;
        kind = value1;
        index = value2;
        flags = value3;
        replacement = value4;
    }
    const cIJBString& GetName() override { return name; }
    uint32_t GetEntryId() override { return guid; }
    int32_t GetValue1() override { return kind; }
    int32_t GetValue2() override { return index; }
    int32_t GetValue4() override { return replacement; }
    int32_t GetValue3() override { return flags; }

    cXKString name;
    uint32_t guid = 0;
    int32_t kind = 0, index = 0, flags = 0, replacement = 0;
};

class cFakeObjectFolder final : public cJBUnknownImplOf<cIQHObjectFolder> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHObjectFolder*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectFolder});
    }
    void Add(cIQHObjectType* type) { types.push_back(cJBRefPtr<cIQHObjectType>(type)); }
    cIQHObjectType* FindByGUID(uint32_t guid) override {
        for (auto& type : types)
            if (type->Field202() == guid)
                return type.Get();
        return nullptr;
    }
    int32_t GetCount() override { return static_cast<int32_t>(types.size()); }
    cIQHObjectType* GetAt(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < types.size() ? types[index].Get() : nullptr;
    }
    cIQHPackageObjectEntry* FindMissingObject(int32_t value) override {
        auto it = missing.find(static_cast<uint32_t>(value));
        return it == missing.end() ? nullptr : it->second.Get();
    }
    static int32_t GroupOf(cIQHObjectType* type) {
        cIQHObjectDefinition* data = type ? type->GetDefinition() : nullptr;
        return data ? data->GetFieldValue(kQHFieldMultiTileGroup) : 0;
    }
    cIQHObjectType* GetDefinition3C08965F() override { return placeholderObject; }
    cIQHResourceFile* globalFile = nullptr;  // not held
    cIQHObjectType* GetDefinition7FD96B54() override { return placeholderPerson; }

    cIQHObjectDefinitionBinder* GetBinder() override { return binder; }
    void Init() override {}
    void Shutdown() override {}
    cIQHResourceFile* GetGlobalResourceFile() override { return globalFile; }
    cIQHResourceFile* GetLocalCharacterValue() override { return nullptr; }
    bool WriteObjectReference(cXKOStream&, cIQHTreeFinder* const*) override { return false; }
    bool ReadObjectReference(cXKIStream&, cIQHTreeFinder**) override { return false; }
    int32_t GetGlobalCount() override { return 0; }
    int32_t GetSemiGlobalCount() override { return 0; }
    // The type whose trees the finder gives.
    cIQHObjectType* FindByScopeTable(cIQHTreeFinder* finder) override {
        for (auto& type : types)
            if (finder && type->GetTreeProvider() == finder)
                return type.Get();
        return nullptr;
    }
    cIQHObjectType* FindByName(const char*) override { return nullptr; }
    cIQHObjectType* FindByTableIndex(int32_t) override { return nullptr; }
    cIQHObjectType* GetGlobalDefinition() override { return nullptr; }
    cIQHObjectType* GetGlobalAt(int32_t) override { return nullptr; }
    cIQHObjectType* FindMultiTilePart(cIQHObjectType*, int32_t, int32_t, int32_t) override { return nullptr; }
    cIQHObjectType* FindMultiTileLead(cIQHObjectType*) override { return nullptr; }
    // Groups by definition field 10 alone; the master has field 11 = -1.
    cIQHObjectType* FindMultiTileMaster(cIQHObjectType* type) override {
        const int32_t group = GroupOf(type);
        if (group == 0)
            return type;
        for (auto& each : types)
            if (GroupOf(each.Get()) == group && each->GetDefinition()->IsMultiTileMaster())
                return each.Get();
        return nullptr;
    }
    cIQHObjectType* FindMultiTileSubPart(cIQHObjectType* type, int32_t n) override {
        const int32_t group = GroupOf(type);
        if (group == 0 || n < 0)
            return nullptr;
        for (auto& each : types)
            if (GroupOf(each.Get()) == group && !each->GetDefinition()->IsMultiTileMaster() && n-- == 0)
                return each.Get();
        return nullptr;
    }
    void LoadObjects() override {}
    bool LoadGroupObjects(uint32_t, JBObjectTypeSet*, bool) override { return false; }
    bool LoadSegmentObjects(cIJBPersistDBSegment*, JBObjectTypeSet* out) override {
        if (out && cloneType)
            out->insert(cloneType);
        return cloneType != nullptr;
    }
    bool RemoveDefinition(cIQHObjectType*) override { return false; }
    void ReloadDefinition(cIQHObjectType*) override {}
    void RefreshDefinition(cIQHObjectType*) override {}
    void ReloadAllDefinitions() override {}
    void RefreshAllDefinitions() override {}
    void LoadObjectTable(cIQHResourceFile*) override {}
    void SaveObjectTable(cIQHResourceFile*) override {}
    bool HasUnresolvedObjects() override { return false; }
    cIQHObjectType* GetDefinition4C859106() override { return nullptr; }
    cIQHObjectType* GetDefinitionACC53DFF() override { return nullptr; }
    cIQHObjectType* GetDefinitionEC85F0F3() override { return nullptr; }
    cIQHObjectType* GetDefinition7FD96B54B() override { return placeholderPerson; }
    bool IsFixedDefinitionA(cIQHObjectType*) override { return false; }
    cIQHObjectType* GetDefinition000007C4() override { return nullptr; }
    cIQHObjectType* GetDefinitionECFEDB37() override { return nullptr; }
    cIQHObjectType* GetDefinition6CD4A8BC() override { return nullptr; }
    bool IsFixedDefinitionB(cIQHObjectType*) override { return false; }
    bool IsFixedDefinitionC(cIQHObjectType*) override { return false; }
    // Records the name; answers cloneSegment, whose objects are cloneType.
    bool ClonePackage(uint32_t iid, void** out, uint32_t, cIQHObjectType*, const cIJBString&,
                      const cIJBString& name, const cIJBString*, bool, bool, uint32_t) override {
        clones.emplace_back(name.CStr());
        return cloneSegment && cloneSegment->QueryInterface(iid, out);
    }
    std::vector<std::string> clones;
    cIJBUnknown* cloneSegment = nullptr;  // not held
    cIQHObjectType* cloneType = nullptr;  // not held
    bool CloneDefinition(cIQHObjectType*, const cIJBString&) override { return false; }
    int32_t RegisterDefinitionCodes(cIQHCodeRegistry*) override { return 0; }
    void CollectPackageGroupDefinitions(uint32_t, JBObjectTypeSet&) override {}
    uint32_t GetRebuildCount() override { return 0; }
    JBInventory& GetInventory(JBInventory& out) override { return out; }
    cIQHObjectType* GetRelatedType(cIQHObjectType*) override { return nullptr; }

    std::vector<cJBRefPtr<cIQHObjectType>> types;
    std::map<uint32_t, cJBRefPtr<cFakeMissingObject>> missing;
    cIQHObjectType* placeholderObject = nullptr;  // one of types
    cIQHObjectType* placeholderPerson = nullptr;
    // Writes and reads the tree sources of saved frames (none: frames lose
    // their source).
    cIQHObjectDefinitionBinder* binder = nullptr;
};

}  // namespace simfake
