#pragma once
// The object folder's class, shared by its sources and by the tests and fuzz
// targets that drive its parts directly.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHIdRemapTable.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/source/QHProbeTable.h"

class cIJBPersistResourceManager;
class cIQHPersistSystem;

// GUIDs are spread over a table's slots by a full mix of their bits:
// content GUIDs often differ only in a few of them.
struct sQHGuidHash {
    std::size_t operator()(uint32_t guid) const {
        guid ^= guid >> 16;
        guid *= 0x85EBCA6Bu;
        guid ^= guid >> 13;
        guid *= 0xC2B2AE35u;
        guid ^= guid >> 16;
        return guid;
    }
};

// Object types by GUID, one slot read per lookup in the common case. Holds
// no references.
class cQHGuidIndex {
public:
    cIQHObjectType* Find(uint32_t guid) const {
        cIQHObjectType* const* type = mTable.Find(guid);
        return type ? *type : nullptr;
    }
    // False when the GUID is there already.
    bool Insert(uint32_t guid, cIQHObjectType* type) {
        bool added = false;
        if (!type)
            return false;
        cIQHObjectType*& slot = mTable.Insert(guid, added);
        if (added)
            slot = type;
        return added;
    }
    // Inserts or replaces.
    void Set(uint32_t guid, cIQHObjectType* type) {
        bool added = false;
        if (type)
            mTable.Insert(guid, added) = type;
    }
    // Erases the GUID when it stands for this type.
    bool Erase(uint32_t guid, cIQHObjectType* type) {
        cIQHObjectType* const* held = mTable.Find(guid);
        return held && *held == type && mTable.Erase(guid);
    }
    void Clear() { mTable.Clear(); }
    bool Empty() const { return mTable.Size() == 0; }
    std::size_t Size() const { return mTable.Size(); }
    void Swap(cQHGuidIndex& other) { mTable.Swap(other.mTable); }

private:
    cQHProbeTable<uint32_t, cIQHObjectType*, sQHGuidHash> mTable;
};

// Neighbourhood names compare without regard to ASCII case.
struct sQHNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class cQHObjectFolder final : public cIQHObjectFolder,
                              public cIQHObjectDefinitionBinder,
                              public cIJBMessageTarget,
                              public cJBHeapObject {
public:
    using TypeRef = cJBRefPtr<cIQHObjectType>;
    using TypeList = std::vector<TypeRef>;
    using TypeIndex = cQHGuidIndex;
    struct sNeighbourhood {
        TypeList list;
        TypeIndex index;
    };
    using SemiGlobalNames = std::unordered_map<uint32_t, std::string>;

    cQHObjectFolder();
    ~cQHObjectFolder();

    // cIJBUnknown, shared by the three faces.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;

    // cIQHObjectFolder
    cIQHObjectDefinitionBinder* GetBinder() override { return this; }
    void Init() override;
    void Shutdown() override;
    cIQHResourceFile* GetGlobalResourceFile() override { return mGlobalFile.Get(); }
    cIQHResourceFile* GetLocalCharacterValue() override;
    bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) override;
    bool ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) override;
    int32_t GetGlobalCount() override;
    int32_t GetCount() override;
    int32_t GetSemiGlobalCount() override { return static_cast<int32_t>(mSemiGlobals.size()); }
    cIQHObjectType* GetAt(int32_t index) override;
    cIQHObjectType* FindByGUID(uint32_t guid) override;
    cIQHObjectType* FindByScopeTable(cIQHTreeFinder* finder) override;
    cIQHObjectType* FindByName(const char* name) override;
    cIQHObjectType* FindByTableIndex(int32_t index) override;
    cIQHObjectType* GetGlobalDefinition() override;
    cIQHObjectType* GetGlobalAt(int32_t index) override;
    cIQHObjectType* FindMultiTilePart(cIQHObjectType* type, int32_t x, int32_t y, int32_t level) override;
    cIQHObjectType* FindMultiTileLead(cIQHObjectType* type) override;
    cIQHObjectType* FindMultiTileMaster(cIQHObjectType* type) override;
    cIQHObjectType* FindMultiTileSubPart(cIQHObjectType* type, int32_t n) override;
    void LoadObjects() override;
    bool LoadGroupObjects(uint32_t group, JBObjectTypeSet* out, bool notify) override;
    bool LoadSegmentObjects(cIJBPersistDBSegment* segment, JBObjectTypeSet* out) override;
    bool RemoveDefinition(cIQHObjectType* type) override;
    void ReloadDefinition(cIQHObjectType* type) override;
    void RefreshDefinition(cIQHObjectType* type) override;
    void ReloadAllDefinitions() override;
    void RefreshAllDefinitions() override;
    void LoadObjectTable(cIQHResourceFile* file) override;
    void SaveObjectTable(cIQHResourceFile* file) override;
    bool HasUnresolvedObjects() override;
    cIQHPackageObjectEntry* FindMissingObject(int32_t value) override;
    cIQHObjectType* GetDefinition3C08965F() override { return FindByGUID(0x3C08965F); }
    cIQHObjectType* GetDefinition7FD96B54() override { return FindByGUID(0x7FD96B54); }
    cIQHObjectType* GetDefinition4C859106() override { return FindByGUID(0x4C859106); }
    cIQHObjectType* GetDefinitionACC53DFF() override { return FindByGUID(0xACC53DFF); }
    cIQHObjectType* GetDefinitionEC85F0F3() override { return FindByGUID(0xEC85F0F3); }
    cIQHObjectType* GetDefinition7FD96B54B() override { return FindByGUID(0x7FD96B54); }
    bool IsFixedDefinitionA(cIQHObjectType* type) override;
    cIQHObjectType* GetDefinition000007C4() override { return FindByGUID(0x000007C4); }
    cIQHObjectType* GetDefinitionECFEDB37() override { return FindByGUID(0xECFEDB37); }
    cIQHObjectType* GetDefinition6CD4A8BC() override { return FindByGUID(0x6CD4A8BC); }
    bool IsFixedDefinitionB(cIQHObjectType* type) override;
    bool IsFixedDefinitionC(cIQHObjectType* type) override;
    bool ClonePackage(uint32_t iid, void** out, uint32_t mountClass, cIQHObjectType* type,
                      const cIJBString& folder, const cIJBString& newName, const cIJBString* displayName, bool edit,
                      bool keepOrigin, uint32_t guid) override;
    bool CloneDefinition(cIQHObjectType* type, const cIJBString& newName) override;
    int32_t RegisterDefinitionCodes(cIQHCodeRegistry* receiver) override;
    void CollectPackageGroupDefinitions(uint32_t packageGroup, JBObjectTypeSet& out) override;
    uint32_t GetRebuildCount() override { return mRebuildCount; }
    JBInventory& GetInventory(JBInventory& out) override;
    cIQHObjectType* GetRelatedType(cIQHObjectType* type) override;

    // cIQHObjectDefinitionBinder
    void ResetDefinition(cIQHObjectType* type) override;
    void RebindDefinition(cIQHObjectType* type) override;
    void LinkToTemplate(cIQHObjectType* type) override;

    // cIJBMessageTarget
    bool DoMessage(cIJBMessage* message) override;

    // ---- the parts below are the folder's own operations

    bool AddObjectDefinition(uint32_t group, uint32_t instance, cIQHObjectType** out, bool nameGiven,
                             const char* semiGlobalName);
    bool ReadSemiGlobalName(uint32_t group, uint32_t instance, std::string& out);
    void BuildInventory(bool disable, const SemiGlobalNames& semiGlobals);

    // The object table's entries, read from a stream through a remap table
    // (the serialiser's Read) and written from the current indexes.
    bool ReadObjectTableEntries(cXKIStream& stream, cQHIdRemapTable* remap);
    bool WriteObjectTableEntries(cXKOStream& stream);
    void RebuildTableFromIndexes();

    // Files a type that is made elsewhere (tests and fuzz targets): globally
    // when neighbourhood is null, else under that neighbourhood.
    bool FileType(cIQHObjectType* type, const char* neighbourhood);
    // Makes the named neighbourhood current (created when missing).
    void SelectNeighbourhood(const std::string& name);

    const std::vector<uint32_t>& GetTable() const { return mTable; }
    const std::vector<cJBRefPtr<cIQHPackageObjectEntry>>& GetMissing() const { return mMissing; }
    bool IsLoaded() const { return mLoaded; }
    // Lets a folder filled through FileType answer its queries.
    void MarkLoaded() { mLoaded = true; }

private:
    // The list: global types, then the current neighbourhood's; fn answers
    // false to stop.
    template <class Fn>
    void ForEachType(Fn&& fn) {
        for (std::size_t i = 0; i < mGlobalList.size(); ++i)
            if (!fn(mGlobalList[i].Get()))
                return;
        if (mCurrent)
            for (std::size_t i = 0; i < mCurrent->list.size(); ++i)
                if (!fn(mCurrent->list[i].Get()))
                    return;
    }
    bool FileDefinition(cIQHObjectType* type, uint32_t guid);
    void FullyReset(cIQHObjectType* type);
    void ReleaseRegistration(cIQHObjectType* type);
    // The lookup index answers FindByGUID with one search: the global types
    // and, where no global type has the GUID, the current neighbourhood's.
    // Every change of either index or of the current neighbourhood keeps it
    // so.
    bool IndexGlobal(uint32_t guid, cIQHObjectType* type);
    bool IndexLocal(sNeighbourhood& hood, uint32_t guid, cIQHObjectType* type);
    void UnindexType(uint32_t guid, cIQHObjectType* type);
    void SetCurrent(sNeighbourhood* hood);
    void Unbind(cIQHObjectType* type);
    int32_t SemiGlobalIndexOf(const std::string& name) const;
    bool BindSemiGlobal(cIQHObjectType* type, const std::string& name);
    void SendNotice(uint32_t id, bool withData, JBWord data = 0);
    void LoadNeighbourhood(const std::string& name);
    void OnResourcesReloaded();
    void OnTreeFinderChanged(cIQHTreeFinder* finder);
    void OnResourceFileChanged(cIQHResourceFile* file);
    void UnloadNeighbourhood(const std::string& name);
    bool IsCharacterLocal(cIQHObjectType* type, cIQHResourceFile* file, std::string& key);
    void ReloadCommon();
    void RefreshCommon();
    void ReloadType(cIQHObjectType* type, bool semiGlobal);
    void RefreshType(cIQHObjectType* type, bool semiGlobal);
    void PurgeAndFlush();

    uint32_t mRefCount = 0;
    bool mLoaded = false;
    cJBRefPtr<cIQHResourceFile> mGlobalFile;
    std::vector<cJBRefPtr<cIQHPackageObjectEntry>> mMissing;
    std::map<std::string, sNeighbourhood, sQHNameLess> mNeighbourhoods;
    TypeIndex mGlobalIndex;
    TypeIndex mLookup;
    TypeList mGlobalList;
    TypeList mSemiGlobals;
    std::unordered_map<std::string, int32_t> mSemiGlobalByName;
    TypeRef mGlobalDefinition;
    sNeighbourhood* mCurrent = nullptr;
    JBInventory mInventory;
    std::vector<uint32_t> mTable;
    JBMessageIdSet mIds;
    uint32_t mRebuildCount = 0;
};

// The serialiser the persistence system drives for objt: reads through the
// folder with the remap table, writes the folder's table.
class cQHObjectTableSerializer final : public cJBCountedSlotsOf<cQHObjectTableSerializer, cIJBStreamable> {
public:
    cQHObjectTableSerializer(cQHObjectFolder* folder, cQHIdRemapTable* remap);
    ~cQHObjectTableSerializer();
    bool QueryInterface(uint32_t iid, void** out) override;
    bool Write(cXKOStream& stream) override { return mFolder->WriteObjectTableEntries(stream); }
    bool Read(cXKIStream& stream) override { return mFolder->ReadObjectTableEntries(stream, mRemap); }
    uint32_t GetClassId() override { return kQHTypeObjectTable; }

private:
    cQHObjectFolder* mFolder;
    cQHIdRemapTable* mRemap;  // held
};

// The semi-global name of a GLOB record's bytes; false when it has none.
bool QHParseSemiGlobalName(const uint8_t* bytes, std::size_t size, std::string& out);
// The text of an NREF record's bytes: up to the first zero or the end.
std::string QHParseNameReference(const uint8_t* bytes, std::size_t size);
