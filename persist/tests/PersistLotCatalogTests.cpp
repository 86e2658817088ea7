#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHLotCatalog.h"
#include "persist/game/h/QHLotCatalogFiles.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHUserInterfaceRoot.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "persist/tests/NeighborhoodTestBase.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_lot_catalog_tests {

using namespace k2gsystem;

// What the neighbourhood's doubles answer, by the lot package's group, and
// what they were told.
struct sNeighbourhood {
    std::map<uint32_t, std::vector<int32_t>> members;     // family members
    std::map<uint32_t, std::vector<int32_t>> neighbours;  // the neighbour record's ids (mapped: id + 1000, 7 -> -1)
    std::vector<int32_t> kept;                            // ids the neighbour record keeps
    int savedTrees = 0;
    std::vector<uint32_t> added, addedSecondary;          // the lot object record's entries
    std::vector<int32_t> removedPersons, takenPersons;
    std::vector<std::string> log;                         // the managers' other calls, in order
};
sNeighbourhood& World() {
    static sNeighbourhood world;
    return world;
}

// A description that reads its name from the stream (a string after the
// marker 0x4C4F5421).
class cTestDescription final : public cJBUnknownImplOf<cIQHLotDescription>, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotDescription*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotDescription}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }
    cIQHLotDescription* Clone() override { return nullptr; }
    void SetSize(int32_t, int32_t) override {}
    void GetSize(int32_t&, int32_t&) override {}
    void GetUsableSize(int32_t&, int32_t&) override {}
    void SetKind(uint32_t) override {}
    uint32_t GetKind() override { return 0; }
    void SetBaseFacing(uint8_t) override {}
    uint8_t GetBaseFacing() override { return 0; }
    void SetRoadSide(int32_t, bool) override {}
    bool HasRoadSide(int32_t) override { return false; }
    bool SetCornerHeights(const std::vector<float>&) override { return false; }
    bool GetCornerHeights(std::vector<float>&) override { return false; }
    void SetNameString(const cIJBString& name) override { mName = name.CStr(); }
    void SetName(const char* name) override { mName = name; }
    const char* GetName() override { return mName.c_str(); }
    void SetDescription(const cIJBString& text) override { mText = text.CStr(); }
    const char* GetDescription() override { return mText.c_str(); }
    void SetFlags(uint32_t) override {}
    void ClearFlags(uint32_t) override {}
    bool HasFlags(uint32_t) override { return false; }
    uint32_t GetFlags() override { return 0; }
    cIJBStreamable* GetStreamableInterface() override { return this; }
    cIJBPersistResource* GetResourceInterface() override { return nullptr; }
    bool Write(cXKOStream& stream) override { return stream.WriteUInt32(0x4C4F5421) && stream.WriteCString(mName.c_str()); }
    bool Read(cXKIStream& stream) override {
        uint32_t marker = 0;
        char name[64] = {};
        if (!stream.ReadUInt32(&marker) || marker != 0x4C4F5421 || !stream.ReadCString(name, sizeof name))
            return false;
        mName = name;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotDescription; }

private:
    std::string mName;
    std::string mText;
};

class cTestFamily final : public cStubFamily {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamily*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHFamily});
    }
    int32_t GetMemberCount() override { return static_cast<int32_t>(mMembers.size()); }
    int32_t GetMember(int32_t index) override { return mMembers.at(static_cast<std::size_t>(index)); }
    // The members of the record's group, read from the record the key names.
    bool Read(cXKIStream&) override {
        mMembers = World().members[mKey.group];
        return true;
    }
    int32_t GetFamilyId() override { return 5; }
    void SetLotId(int32_t lotId) override { World().log.push_back("family lot " + std::to_string(lotId)); }
    void SetMembers(std::vector<int32_t> members) { mMembers = std::move(members); }

private:
    std::vector<int32_t> mMembers;
};

// SIMI: one 32-bit value, answered by GetValue(0).
class cTestSimData final : public cJBUnknownImplOf<cIQHLotSimData>, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotSimData*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotSimData}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }
    int32_t GetValue(int32_t which) override { return which == 0 ? mValue : -1; }
    bool Write(cXKOStream& stream) override { return stream.WriteInt32(mValue); }
    bool Read(cXKIStream& stream) override { return stream.ReadInt32(&mValue); }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotSimData; }

private:
    int32_t mValue = 0;
};

class cTestIdRecord final : public cStubExchangeManifest {
public:
    cTestIdRecord() = default;
    explicit cTestIdRecord(std::vector<int32_t> ids) : mIds(ids.begin(), ids.end()) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHExchangeManifest*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHExchangeManifest});
    }
    void GetAll(std::vector<uint32_t>& out) override { out.insert(out.end(), mIds.begin(), mIds.end()); }
    uint32_t LookupFirst(uint32_t id) override { return id == 7 ? kQHExchangeNone : id + 1000; }
    void AddParticipant(cIJBUnknown*) override { ++sources; }
    void Select(uint32_t id) override { mIds.push_back(id); }
    bool IsSelected(uint32_t id) override {
        return std::find(World().kept.begin(), World().kept.end(), static_cast<int32_t>(id)) != World().kept.end();
    }
    int sources = 0;

private:
    std::vector<uint32_t> mIds;
};

class cTestValueRecord final : public cStubExchangeIdMap {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHExchangeIdMap*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHExchangeIdMap});
    }
};

class cTestSaver final : public cJBUnknownImplOf<cIQHChildResourceSaver> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHChildResourceSaver*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHChildResourceSaver});
    }
    bool OpenChild(cIJBUnknown* owner, uint32_t typeId, uint32_t iid, void** out) override {
        cJBRefPtr<cIQHPersistDBSegment> segment;
        if (typeId != kQHCLSID_cQHExchangeManifest || !owner ||
            !owner->QueryInterface(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto()))
            return false;
        auto found = World().neighbours.find(segment->GetDefaultGroup());
        if (found == World().neighbours.end())
            return false;
        cJBRefPtr<cTestIdRecord> record(new cTestIdRecord(found->second));
        return record->QueryInterface(iid, out);
    }
    bool LoadChildren(cIJBUnknown*) override { return false; }
    bool SaveTree(cIJBUnknown*) override {
        ++World().savedTrees;
        return true;
    }
};

// The neighbourhood's lot with the id 7: named after its package, with a
// description and an object record that writes "objects" and the version
// the stream carries.
class cTestObjectRecord final : public cStubInventory {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventory*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool Write(cXKOStream& stream) override {
        return stream.WriteInt32(QHGetStreamVersion(stream, -1)) && stream.WriteCString("objects") && ok;
    }
    void ClearSingular(bool) override { World().log.push_back("objects reset"); }
    void ClearCounted() override { World().log.push_back("objects cleared"); }
    bool AddSingularToken(cIQHInventoryToken* token) override {
        World().added.push_back(token->GetGuid());
        return true;
    }
    bool AddCountedToken(cIQHInventoryToken* token) override {
        World().addedSecondary.push_back(token->GetGuid());
        return true;
    }
    bool ok = true;
};

class cTestLot final : public cJBUnknownImplOf<cIQHLot> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLot*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHLot});
    }
    cIQHLotDescription* GetDescription() override { return description.Get(); }
    const char* GetName() override { return name.c_str(); }
    int32_t GetId() override { return id; }
    void SetFileName(const cIJBString& fileName) override { name = fileName.CStr(); }
    void SetId(int32_t lotId) override { id = lotId; }
    int32_t id = 7;
    std::string name;
    cJBRefPtr<cIQHLotDescription> description;
};

class cTestLotManager final : public persistfake::cNullNeighborhood {
public:
    cIQHInventory* GetLotRecord(int32_t lotId) override {
        return lotId == 7 || lotId == 9 ? objects.Get() : nullptr;
    }
    cIQHLot* GetLot(int32_t lotId) override { return lotId == 7 ? lot.Get() : nullptr; }
    int32_t NextFreeLotNumber() override { return 9; }
    bool FormatLotName(cIJBString& out, int32_t lotId, cIJBUnknown*) override {
        out.SetCStr(("N001_Lot" + std::to_string(lotId)).c_str());
        return lotId != 0;
    }
    cJBRefPtr<cTestLot> lot{new cTestLot};
    cJBRefPtr<cTestObjectRecord> objects{new cTestObjectRecord};
};


// ---------------------------------------------------------------- saving and installing

// A lot's stored objects: what the saved object record wrote (its version
// and "objects"), then entries of fixed type GUIDs.
class cTestObjectEntry final : public cStubInventoryToken {
public:
    explicit cTestObjectEntry(uint32_t guid) : mGuid(guid) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventoryToken*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    uint32_t GetGuid() override { return mGuid; }

private:
    uint32_t mGuid;
};

class cTestObjectList final : public cStubInventory {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInventory});
    }
    bool Read(cXKIStream& stream) override {
        int32_t version = 0;
        char text[16] = {};
        if (!stream.ReadInt32(&version) || version != QHGetStreamVersion(stream, -1) ||
            !stream.ReadCString(text, sizeof text) || std::string(text) != "objects")
            return false;
        for (uint32_t guid : {0u, 0x21u, 0x99u})
            mFirst.emplace_back(new cTestObjectEntry(guid));
        mSecond.emplace_back(new cTestObjectEntry(0x22));
        for (const auto& entry : mFirst)
            mFirstRaw.push_back(entry.Get());
        for (const auto& entry : mSecond)
            mSecondRaw.push_back(entry.Get());
        return true;
    }
    cIQHInventoryToken* const* SingularBegin() override { return mFirstRaw.data(); }
    cIQHInventoryToken* const* SingularEnd() override { return mFirstRaw.data() + mFirstRaw.size(); }
    cIQHInventoryToken* const* CountedBegin() override { return mSecondRaw.data(); }
    cIQHInventoryToken* const* CountedEnd() override { return mSecondRaw.data() + mSecondRaw.size(); }

private:
    std::vector<cJBRefPtr<cTestObjectEntry>> mFirst, mSecond;
    std::vector<cIQHInventoryToken*> mFirstRaw, mSecondRaw;
};

class cTestTexts final : public cJBUnknownImplOf<cIQHPersonTexts> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersonTexts*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    void SetCaption(const char* text) override { caption = text; }
    const char* GetPrimaryText() override { return "Ann"; }
    const char* GetSecondaryText() override { return "Lee"; }
    std::string caption;
};

// A person's data under the person id (its GUID), which is also its
// neighbour id; field 61 names its family.
class cTestPersonData final : public cJBUnknownImplOf<cIQHNeighbourPersonData> {
public:
    explicit cTestPersonData(int32_t id, int16_t family = 0) : id(id), family(family) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighbourPersonData*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    uint32_t GetRecordType() override { return 0x7E57AA00; }
    int16_t GetNeighbourId() override { return static_cast<int16_t>(id); }
    cIQHPersonTexts* GetTexts() override { return texts.Get(); }
    uint32_t GetPersonId() override { return static_cast<uint32_t>(id); }
    int16_t GetField(int32_t index) override { return index == kQHPersonFamilyField ? family : 0; }
    int32_t id;
    int16_t family;
    cJBRefPtr<cTestTexts> texts{new cTestTexts};
};

class cTestPersonManager final : public cJBUnknownImplOf<cIQHPersonManager> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersonManager*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHExchangeParticipant});
    }
    cIQHNeighbourPersonData* GetPersonData(int32_t id, int32_t) override { return FindPersonData(id); }
    cIQHNeighbourPersonData* FindPersonData(int32_t id) override {
        auto found = data.find(id);
        return found == data.end() ? nullptr : found->second.Get();
    }
    bool MakePersonData(cIQHNeighbourPersonData** out, uint32_t guid, int32_t, int32_t, int32_t) override {
        made.emplace_back(new cTestPersonData(static_cast<int32_t>(guid)));
        *out = made.back().Get();
        (*out)->AddRef();
        return true;
    }
    void TakePersonData(cIQHNeighbourPersonData* person, int32_t) override {
        World().takenPersons.push_back(static_cast<int32_t>(person->GetPersonId()));
    }
    void RemovePersons(const std::vector<int32_t>& ids, int32_t) override {
        World().removedPersons.insert(World().removedPersons.end(), ids.begin(), ids.end());
    }
    std::map<int32_t, cJBRefPtr<cTestPersonData>> data;
    std::vector<cJBRefPtr<cTestPersonData>> made;
};

class cTestFamilyManager final : public cStubFamilyDirectory {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamilyDirectory*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    cIQHFamily* FindFamilyByLot(int32_t lotId) override { return lotId == 7 ? family.Get() : nullptr; }
    cIQHFamily* FindFamily(int32_t id) override { return id == 5 ? family.Get() : nullptr; }
    // The installer hands its data through as the new family's place; the
    // double only records it.
    bool CreateFamily(cIQHFamily** out, int32_t) override {
        const auto data = reinterpret_cast<JBWord>(out);
        World().log.push_back("import " + std::to_string(data));
        return true;
    }
    int32_t RemoveFamily(cIQHFamily*) override {
        World().log.push_back("family taken");
        return 0;
    }
    cJBRefPtr<cTestFamily> family{new cTestFamily};
};

// The person lookup: the object folder's lookups by GUID and by group.
class cTestPeople final : public cJBUnknownImplOf<cIQHObjectFolder> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHObjectFolder*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectFolder});
    }
    cIQHObjectType* FindByGUID(uint32_t guid) override {
        auto found = people.find(guid);
        return found == people.end() ? nullptr : found->second.Get();
    }
    // A character package's group reads as a person of the GUID its
    // package is named for.
    bool LoadGroupObjects(uint32_t group, JBObjectTypeSet* out, bool) override {
        World().log.push_back("read group");
        auto found = packages.find(group);
        if (!out || found == packages.end())
            return false;
        read.push_back(k2gfolder::MakeType({.name = "imported", .guid = found->second}));
        out->insert(read.back().Get());
        return true;
    }
    bool RemoveDefinition(cIQHObjectType* type) override {
        World().log.push_back("drop " + std::to_string(type->Field202()));
        return true;
    }
    cIQHObjectDefinitionBinder* GetBinder() override { return nullptr; }
    void Init() override {}
    void Shutdown() override {}
    cIQHResourceFile* GetGlobalResourceFile() override { return nullptr; }
    cIQHResourceFile* GetLocalCharacterValue() override { return nullptr; }
    bool WriteObjectReference(cXKOStream&, cIQHTreeFinder* const*) override { return false; }
    bool ReadObjectReference(cXKIStream&, cIQHTreeFinder**) override { return false; }
    int32_t GetGlobalCount() override { return 0; }
    int32_t GetCount() override { return 0; }
    int32_t GetSemiGlobalCount() override { return 0; }
    cIQHObjectType* GetAt(int32_t) override { return nullptr; }
    cIQHObjectType* FindByScopeTable(cIQHTreeFinder*) override { return nullptr; }
    cIQHObjectType* FindByName(const char*) override { return nullptr; }
    cIQHObjectType* FindByTableIndex(int32_t) override { return nullptr; }
    cIQHObjectType* GetGlobalDefinition() override { return nullptr; }
    cIQHObjectType* GetGlobalAt(int32_t) override { return nullptr; }
    cIQHObjectType* FindMultiTilePart(cIQHObjectType*, int32_t, int32_t, int32_t) override { return nullptr; }
    cIQHObjectType* FindMultiTileLead(cIQHObjectType*) override { return nullptr; }
    cIQHObjectType* FindMultiTileMaster(cIQHObjectType*) override { return nullptr; }
    cIQHObjectType* FindMultiTileSubPart(cIQHObjectType*, int32_t) override { return nullptr; }
    void LoadObjects() override {}
    bool LoadSegmentObjects(cIJBPersistDBSegment*, JBObjectTypeSet*) override { return false; }
    void ReloadDefinition(cIQHObjectType*) override {}
    void RefreshDefinition(cIQHObjectType*) override {}
    void ReloadAllDefinitions() override {}
    void RefreshAllDefinitions() override {}
    void LoadObjectTable(cIQHResourceFile*) override {}
    void SaveObjectTable(cIQHResourceFile*) override {}
    bool HasUnresolvedObjects() override { return false; }
    cIQHPackageObjectEntry* FindMissingObject(int32_t) override { return nullptr; }
    cIQHObjectType* GetDefinition3C08965F() override { return nullptr; }
    cIQHObjectType* GetDefinition7FD96B54() override { return nullptr; }
    cIQHObjectType* GetDefinition4C859106() override { return nullptr; }
    cIQHObjectType* GetDefinitionACC53DFF() override { return nullptr; }
    cIQHObjectType* GetDefinitionEC85F0F3() override { return nullptr; }
    cIQHObjectType* GetDefinition7FD96B54B() override { return nullptr; }
    bool IsFixedDefinitionA(cIQHObjectType*) override { return false; }
    cIQHObjectType* GetDefinition000007C4() override { return nullptr; }
    cIQHObjectType* GetDefinitionECFEDB37() override { return nullptr; }
    cIQHObjectType* GetDefinition6CD4A8BC() override { return nullptr; }
    bool IsFixedDefinitionB(cIQHObjectType*) override { return false; }
    bool IsFixedDefinitionC(cIQHObjectType*) override { return false; }
    bool ClonePackage(uint32_t, void**, uint32_t, cIQHObjectType*, const cIJBString&, const cIJBString&,
                      const cIJBString*, bool, bool, uint32_t) override {
        return false;
    }
    bool CloneDefinition(cIQHObjectType*, const cIJBString&) override { return false; }
    int32_t RegisterDefinitionCodes(cIQHCodeRegistry*) override { return 0; }
    void CollectPackageGroupDefinitions(uint32_t, JBObjectTypeSet&) override {}
    uint32_t GetRebuildCount() override { return 0; }
    JBInventory& GetInventory(JBInventory& out) override { return out; }
    cIQHObjectType* GetRelatedType(cIQHObjectType*) override { return nullptr; }

    std::map<uint32_t, cJBRefPtr<k2gfolder::cFakeType>> people;
    std::map<uint32_t, uint32_t> packages;  // group -> GUID
    std::vector<cJBRefPtr<k2gfolder::cFakeType>> read;
};

class cTestState final : public cJBUnknownImplOf<cIQHNeighborhoodManager> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighborhoodManager*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool Init() override { return false; }
    bool Shutdown() override { return false; }
    uint32_t GetState() override { return 0; }
    int32_t GetCurrentLotId() override { return 0; }
    int32_t GetRequestData() override { return 0; }
};

template <class T, class I>
void Offer(cJBCOMDirector& director, uint32_t classId) {
    director.RegisterClassFactory(classId, []() -> cIJBUnknown* { return static_cast<I*>(new T); });
}

cJBCOMDirector* GetNeighbourhoodDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D0C8) {
            QHRegisterLotCatalogClass(*this);
            Offer<cTestDescription, cIQHLotDescription>(*this, kQHCLSID_cQHLotDescription);
            Offer<cTestFamily, cIQHFamily>(*this, kQHCLSID_cQHFamily);
            Offer<cTestSimData, cIQHLotSimData>(*this, kQHCLSID_cQHLotSimData);
            Offer<cTestSaver, cIQHChildResourceSaver>(*this, kQHCLSID_cQHChildResourceSaver);
            Offer<cTestIdRecord, cIQHExchangeManifest>(*this, kQHCLSID_cQHExchangeManifest);
            Offer<cTestValueRecord, cIQHExchangeIdMap>(*this, kQHCLSID_cQHExchangeIdMap);
            Offer<cTestLot, cIQHLot>(*this, kQHCLSID_cQHLot);
            QHRegisterSaveGameInfoClass(*this);
            Offer<cTestObjectList, cIQHInventory>(*this, kQHCLSID_cQHInventory);
        }
    };
    static cDirector director;
    return &director;
}

class PersistLotCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        World() = {};
        host.Set(kQHDirLotCatalog, {host.P("user/LotCatalog/")});
        host.Set(0xAC4F3639, {host.P("data0/Res/LotTemplates/")});
        std::filesystem::create_directories(host.P("data0/Res/LotTemplates"));
        host.extraDirector = GetNeighbourhoodDirector();
        host.Start();
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHStringTableFactory, 0x53545223, nullptr));
        catalog = Catalog();
        ASSERT_TRUE(catalog);
        EXPECT_TRUE(catalog->EnsureFolder());
        ASSERT_TRUE(std::filesystem::is_directory(host.P("user/LotCatalog")));
    }
    cJBRefPtr<cIQHLotCatalog> Catalog() {
        cJBRefPtr<cIQHLotCatalog> out;
        GetCOM()->GetClassObject(kQHCLSID_cQHLotCatalog, kJBIID_cIQHLotCatalog, out.ReceiveInto());
        return out;
    }
    uint32_t Group(const std::string& name) { return host.system->GetLocalGroupId(name.c_str()); }

    // A lot package in the folder: the description (named), optionally its
    // texts, a SIMI value and a family record.
    void WriteLot(const std::string& folder, const std::string& name, const char* lotName, int32_t value,
                  const char* textName = nullptr, bool family = false, bool description = true) {
        cJBRefPtr<cIQHPersistDBSegment> segment;
        ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto(),
                                                        kQHMountClassUserData, cXKString(folder.c_str()),
                                                        cXKString(name.c_str()), kQHSegmentKindPackage, true));
        cJBRefPtr<cIQHResourceFile> file;
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(name.c_str()), 0), 0);
        auto add = [&](uint32_t type, uint32_t instance, auto write) {
            cJBRefPtr<cIQHMemoryRecord> record;
            ASSERT_TRUE(host.system->CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()));
            write(*record->GetOutputStream());
            ASSERT_TRUE(host.system->AddRecordToResourceFile(file.Get(), record.Get(), type, instance, nullptr));
        };
        if (description) {
            cTestDescription lot;
            lot.SetName(lotName);
            add(kQHCLSID_cQHLotDescription, 0, [&](cXKOStream& s) { lot.Write(s); });
        }
        add(kQHLotSimDataType, 1, [&](cXKOStream& s) { s.WriteInt32(value); });
        const uint32_t group = Group(name);
        if (textName) {
            cJBRefPtr<cIQHStringTable> texts;
            ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable,
                                                 texts.ReceiveInto()));
            texts->GetResource()->SetKey({0x53545223, group, kQHLotTextsInstance, 0});
            texts->SetString(cXKString(textName), 1, 0);
            texts->SetString(cXKString("a lot"), 2, 0);
            ASSERT_EQ(texts->Save(), 0);
        }
        if (family) {
            ASSERT_TRUE(segment->GetSegment()->WriteRecord({kQHFamilyType, group, 1, 0}, "fam", 3));
            ASSERT_TRUE(host.system->ReindexSegment(segment->GetSegment()));
        }
        segment->GetSegment()->Flush();
    }

    cSystemHost host;
    cJBRefPtr<cIQHLotCatalog> catalog;
};

TEST_F(PersistLotCatalog, ScanListsCatalogAndPermanentLots) {
    const std::string folder = host.P("user/LotCatalog/");
    WriteLot(folder, "cx_00000001", "First", 11, "Renamed", true);
    WriteLot(folder, "cx_00000003", "Third", 33);
    WriteLot(folder, "cx_00000002", "", 0, nullptr, false, false);  // no description: no entry
    WriteLot(folder, "cx_0000004x", "Bad name", 0);
    WriteLot(host.P("data0/Res/LotTemplates/"), "Beach_Permanent", "Beach", 5);
    catalog->Scan();
    ASSERT_EQ(catalog->GetCount(false), 2);
    ASSERT_EQ(catalog->GetCount(true), 1);
    cIQHLotCatalogEntry* first = catalog->GetEntry(false, 0);
    cIQHLotCatalogEntry* third = catalog->GetEntry(false, 1);
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->GetNumber(), 1);
    EXPECT_STREQ(first->GetName(), "Renamed");  // the lot's texts win over the description's own
    EXPECT_STREQ(first->GetDescription()->GetDescription(), "a lot");
    EXPECT_EQ(first->GetValue(), 11);
    EXPECT_NE(first->GetFamily(), nullptr);
    EXPECT_EQ(third->GetNumber(), 3);
    EXPECT_EQ(third->GetIndex(), 1);
    EXPECT_STREQ(third->GetName(), "Third");
    EXPECT_EQ(third->GetFamily(), nullptr);
    cIQHLotCatalogEntry* beach = catalog->GetEntry(true, 0);
    ASSERT_TRUE(beach);
    EXPECT_EQ(static_cast<uint32_t>(beach->GetNumber()), Group("Beach_Permanent"));
    EXPECT_STREQ(beach->GetName(), "Beach");
    EXPECT_EQ(catalog->GetEntry(false, 2), nullptr);
    EXPECT_EQ(catalog->GetEntry(true, -1), nullptr);

    // Scanning again adds nothing twice. Lot 2 has no entry but its package
    // keeps its number taken.
    catalog->Scan();
    EXPECT_EQ(catalog->GetCount(false), 2);
    cXKString name;
    int32_t number = 0;
    ASSERT_TRUE(catalog->FindFreeNumber(name, number));
    EXPECT_EQ(number, 4);
    EXPECT_STREQ(name.CStr(), "cx_00000004");
    catalog->FormatCharacterName(cXKString("cx_00000012"), 0x1A2B, name);
    EXPECT_STREQ(name.CStr(), "cx_Character_cx_00000012_00001a2b");
    EXPECT_TRUE(catalog->Clear());
    EXPECT_EQ(catalog->GetCount(false) + catalog->GetCount(true), 0);
}

TEST_F(PersistLotCatalog, RemovingALotDeletesItsResidentsAndShiftsLaterEntries) {
    const std::string folder = host.P("user/LotCatalog/");
    for (int n : {1, 2, 3})
        WriteLot(folder, QHCatalogLotName(n), "Lot", n, nullptr, n == 2);
    World().members[Group("cx_00000002")] = {0x21, 0x22, 0x23};  // 0x23 has no package
    World().neighbours[Group("cx_00000002")] = {5, 7};  // 5 -> 1005; 7 maps to -1
    auto touch = [&](int lot, uint32_t id) {
        const std::string name = QHCharacterPackageName(QHCatalogLotName(lot), id);
        const std::string path = folder + name + ".package";
        WritePackage(path, {{{0x7E570C01, Group(name), 1, 0}, "resident"}});
        return path;
    };
    const std::string a = touch(2, 0x21), b = touch(2, 0x22), c = touch(2, 1005), keep = touch(3, 0x21);
    const std::string unrelated = touch(2, 0x99), skipped = touch(2, 0xFFFFFFFF);
    catalog->Scan();
    ASSERT_EQ(catalog->GetCount(false), 3);

    catalog->Remove(catalog->GetEntry(false, 1));
    ASSERT_EQ(catalog->GetCount(false), 2);
    EXPECT_EQ(catalog->GetEntry(false, 1)->GetNumber(), 3);
    EXPECT_EQ(catalog->GetEntry(false, 1)->GetIndex(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "cx_00000002.package"));
    for (const std::string& gone : {a, b, c})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    EXPECT_TRUE(std::filesystem::exists(skipped));  // its id maps to -1
    EXPECT_FALSE(std::filesystem::exists(folder + QHCharacterPackageName("cx_00000002", 0x23) + ".package"));
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_TRUE(std::filesystem::exists(unrelated));  // not a resident the lot names
    EXPECT_TRUE(std::filesystem::exists(folder + "cx_00000003.package"));

    // A number no entry has changes nothing.
    catalog->Remove(catalog->GetEntry(false, 5));
    EXPECT_EQ(catalog->GetCount(false), 2);
}

TEST_F(PersistLotCatalog, WritingLotContentsCopiesTheLotIntoTheCatalogPackage) {
    const std::string lots = host.P("user/Lots/");
    std::filesystem::create_directories(lots);
    WriteLot(lots, "N001_Lot7", "Seven", 70);
    const uint32_t source = Group("N001_Lot7");
    {
        cJBRefPtr<cIQHPersistDBSegment> own;
        ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, own.ReceiveInto(),
                                                        kQHMountClassUserData, cXKString(lots.c_str()),
                                                        cXKString("N001_Lot7"), kQHSegmentKindPackage, true));
        ASSERT_TRUE(own->GetSegment()->WriteRecord({0x7E570C01, source, 5, 0}, "wall", 4));
        own->GetSegment()->Flush();
    }
    cJBRefPtr<k2gfolder::cFakeAppService> app(new k2gfolder::cFakeAppService);
    cJBRefPtr<cTestLotManager> manager(new cTestLotManager);
    app->component5 = static_cast<cIQHNeighborhood*>(manager.Get());
    ASSERT_TRUE(GetFrameWork()->RegisterService(app.Get()));
    manager->lot->name = "N001_Lot7";
    auto description = cJBRefPtr<cTestDescription>(new cTestDescription);
    description->SetName("Seven");
    description->SetDescription(cXKString("by the sea"));
    manager->lot->description = static_cast<cIQHLotDescription*>(description.Get());

    const std::string catalogFolder = host.P("user/LotCatalog/");
    cJBRefPtr<cIQHPersistDBSegment> target;
    ASSERT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, target.ReceiveInto(),
                                                    kQHMountClassUserData, cXKString(catalogFolder.c_str()),
                                                    cXKString("cx_00000001"), kQHSegmentKindPackage, true));
    cIJBPersistDBSegment* segment = target->GetSegment();
    const uint32_t group = Group("cx_00000001");
    EXPECT_TRUE(catalog->WriteLotContents(7, source, group, segment));

    EXPECT_EQ(ReadText(*segment, {0x7E570C01, group, 5, 0}), "wall");  // regrouped copy
    EXPECT_TRUE(segment->HasRecord({kQHCLSID_cQHLotDescription, group, 0, 0}));
    cJBRefPtr<cIQHStringTable> texts;
    ASSERT_TRUE(host.system->GetResource({0x53545223, group, kQHLotTextsInstance, 0}, kJBIID_cIQHStringTable,
                                         texts.ReceiveInto(), 0, 0));
    cXKString text;
    ASSERT_TRUE(texts->GetString(text, 1, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "Seven");
    ASSERT_TRUE(texts->GetString(text, 2, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "by the sea");
    // 194, then the objects, written while the stream carries that version.
    const std::string objects = ReadText(*segment, {kQHLotObjectRecordType, group, 1, 0});
    ASSERT_EQ(objects.size(), 4u + 4u + 8u);
    EXPECT_EQ(objects.substr(0, 8), std::string("\xC2\0\0\0\xC2\0\0\0", 8));
    EXPECT_EQ(objects.substr(8), "\x07objects");

    // The object record's failure is the answer; a lot the manager does not
    // know writes no description; no segment fails.
    manager->objects->ok = false;
    EXPECT_FALSE(catalog->WriteLotContents(7, source, group, segment));
    EXPECT_TRUE(catalog->WriteLotContents(8, source, Group("cx_00000002"), segment));
    EXPECT_FALSE(segment->HasRecord({kQHCLSID_cQHLotDescription, Group("cx_00000002"), 0, 0}));
    EXPECT_FALSE(catalog->WriteLotContents(7, source, group, nullptr));
}


// The neighbourhood of the saving and installing tests: lot 7 ("N001_Lot7"
// in "Lots/") with family 5 of four people, each with a package of their
// own in "Characters/": 0x21 (whose data names family 5), 0x22 (kept by the
// neighbour record), 0x23 (stays put) and 0x24 (no resource file).
class PersistLotTransfer : public PersistLotCatalog {
protected:
    void SetUp() override {
        PersistLotCatalog::SetUp();
        // The save information is stored as a binary property set.
        cJBRefPtr<cIJBResourceFactory> sets = cJBRefPtr<cIJBResourceFactory>::Adopt(QHCreatePropertySetFactory());
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHPropertySetResourceFactory, kQHSaveInfoType, sets.Get()));
        lots = host.P("user/Lots/");
        std::filesystem::create_directories(lots);
        host.Set(kQHDirNeighbourhoodLots, {lots});
        WriteLot(lots, "N001_Lot7", "Seven", 70, nullptr, true);
        source = Group("N001_Lot7");
        ASSERT_TRUE(Segment(lots, "N001_Lot7")->WriteRecord({kQHLotMarkerType, source, 2, 0}, "old", 3));
        ASSERT_TRUE(Segment(lots, "N001_Lot7")->WriteRecord({0xCDB8BDC4, source, 3, 0}, "fam", 3));
        ASSERT_TRUE(Segment(lots, "N001_Lot7")->WriteRecord({0x3053CF74, source, 1, 0xAACE2EFB}, "rel", 3));
        ASSERT_TRUE(Segment(lots, "N001_Lot7")->WriteRecord({0x3053CF74, source, 1, 0}, "own", 3));
        ASSERT_TRUE(Segment(lots, "N001_Lot7")->WriteRecord({kQHCLSID_cQHExchangeManifest, source, 1, 0}, "ids", 3));
        host.system->ReindexSegment(Segment(lots, "N001_Lot7"));

        app = cJBRefPtr<k2gfolder::cFakeAppService>(new k2gfolder::cFakeAppService);
        app->component5 = static_cast<cIQHNeighborhood*>(manager.Get());
        app->families = static_cast<cIQHFamilyDirectory*>(families.Get());
        app->persons = static_cast<cIQHPersonManager*>(persons.Get());
        app->folder = static_cast<cIQHObjectFolder*>(people.Get());
        app->state = state.Get();
        ASSERT_TRUE(GetFrameWork()->RegisterService(app.Get()));
        manager->lot->name = "N001_Lot7";
        manager->lot->description = cJBRefPtr<cIQHLotDescription>(new cTestDescription);
        manager->lot->description->SetName("Seven");
        families->family->SetMembers({0x21, 0x22, 0x23, 0x24});
        World().kept = {0x22};

        const std::string characters = host.P("user/Characters/");
        std::filesystem::create_directories(characters);
        for (uint32_t id : {0x21u, 0x22u, 0x23u, 0x24u}) {
            persons->data[static_cast<int32_t>(id)] =
                cJBRefPtr<cTestPersonData>(new cTestPersonData(static_cast<int32_t>(id), id == 0x21 ? 5 : 0));
            auto person = k2gfolder::MakeType({.name = "person", .guid = id});
            const std::string name = "Person_" + std::to_string(id);
            ASSERT_TRUE(Segment(characters, name)->WriteRecord({0x7E570C02, Group(name), 1, 0}, "self", 4));
            host.system->ReindexSegment(Segment(characters, name));
            if (id != 0x24) {
                cJBRefPtr<cIQHResourceFile> file;
                ASSERT_TRUE(
                    GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
                ASSERT_EQ(file->Open(cXKString(name.c_str()), 0), 0);
                person->SetOwner(Group(name), file.Get());
            }
            person->staysPut = id == 0x23;
            people->people[id] = person;
        }
    }
    cIJBPersistDBSegment* Segment(const std::string& folder, const std::string& name) {
        cJBRefPtr<cIQHPersistDBSegment> segment;
        EXPECT_TRUE(host.system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto(),
                                                        kQHMountClassUserData, cXKString(folder.c_str()),
                                                        cXKString(name.c_str()), kQHSegmentKindPackage, true));
        return segment ? segment->GetSegment() : nullptr;
    }
    std::string CatalogPath(const std::string& name) { return host.P("user/LotCatalog/") + name + ".package"; }

    std::string lots;
    uint32_t source = 0;
    cJBRefPtr<k2gfolder::cFakeAppService> app;
    cJBRefPtr<cTestLotManager> manager{new cTestLotManager};
    cJBRefPtr<cTestFamilyManager> families{new cTestFamilyManager};
    cJBRefPtr<cTestPersonManager> persons{new cTestPersonManager};
    cJBRefPtr<cTestPeople> people{new cTestPeople};
    cJBRefPtr<cTestState> state{new cTestState};
};

TEST_F(PersistLotTransfer, SavingALotAndInstallingItAgainMovesItsResidents) {
    ASSERT_TRUE(catalog->AddFromNeighbourhood(7));
    EXPECT_FALSE(catalog->AddFromNeighbourhood(8));  // no such lot
    ASSERT_EQ(catalog->GetCount(false), 1);
    EXPECT_EQ(catalog->GetEntry(false, 0)->GetNumber(), 1);
    EXPECT_STREQ(catalog->GetEntry(false, 0)->GetName(), "Seven");

    const uint32_t group = Group("cx_00000001");
    cIJBPersistDBSegment* saved = Segment(host.P("user/LotCatalog/"), "cx_00000001");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->HasRecord({kQHLotMarkerType, group, 2, 0}));
    EXPECT_TRUE(saved->HasRecord({kQHSaveInfoType, group, 1, 0}));
    EXPECT_TRUE(saved->HasRecord({kQHLotObjectRecordType, group, 1, 0}));
    EXPECT_EQ(ReadText(*saved, {0xCDB8BDC4, group, 3, 0}), "fam");
    EXPECT_EQ(World().savedTrees, 2);  // both neighbour records

    // 0x21 and 0x22 leave with the lot, each with a regrouped copy of their
    // records and the save information; 0x23 stays put and 0x24 has nothing
    // to copy, so neither gets a package nor leaves the neighbourhood.
    for (uint32_t id : {0x21u, 0x22u}) {
        const std::string name = QHCharacterPackageName("cx_00000001", id);
        ASSERT_TRUE(std::filesystem::exists(CatalogPath(name))) << name;
        cIJBPersistDBSegment* character = Segment(host.P("user/LotCatalog/"), name);
        EXPECT_EQ(ReadText(*character, {0x7E570C02, Group(name), 1, 0}), "self");
        EXPECT_TRUE(character->HasRecord({kQHSaveInfoType, Group(name), 1, 0}));
    }
    EXPECT_FALSE(std::filesystem::exists(CatalogPath(QHCharacterPackageName("cx_00000001", 0x23))));
    EXPECT_EQ(World().removedPersons, std::vector<int32_t>{0x21});  // 0x22 is kept
    EXPECT_EQ(World().takenPersons, std::vector<int32_t>{0x21});    // of family 5
    EXPECT_EQ(World().log, (std::vector<std::string>{"family lot 0", "family taken"}));

    // Installing it: a new lot 9 with the lot's records, marked installed,
    // its objects handed to the lot's record (unknown types left out), and
    // its residents read back from their packages.
    World().log.clear();
    World().members[Group("N001_Lot9")] = {0x21, 0x22};
    people->people[0x22]->staysPut = true;
    people->packages[Group(QHCharacterPackageName("cx_00000001", 0x21))] = 0x21;
    cIJBUnknown* made = nullptr;
    ASSERT_TRUE(catalog->Install(false, false, 0, false, &made, 77));
    cJBRefPtr<cIJBUnknown> lot = cJBRefPtr<cIJBUnknown>::Adopt(made);
    auto installed = JBQueryRef<cIQHLot>(lot.Get(), kJBIID_cIQHLot);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->GetId(), 9);
    EXPECT_STREQ(installed->GetName(), "N001_Lot9");
    const uint32_t newGroup = Group("N001_Lot9");
    cIJBPersistDBSegment* target = Segment(lots, "N001_Lot9");
    EXPECT_EQ(ReadText(*target, {kQHLotMarkerType, newGroup, 1, 0}), "sig");
    EXPECT_FALSE(target->HasRecord({kQHLotObjectRecordType, newGroup, 1, 0}));
    EXPECT_TRUE(target->HasRecord({kQHCLSID_cQHLotDescription, newGroup, 0, 0}));
    EXPECT_TRUE(target->HasRecord({kQHSaveInfoType, newGroup, 1, 0}));
    EXPECT_EQ(World().added, (std::vector<uint32_t>{0, 0x21}));
    EXPECT_EQ(World().addedSecondary, std::vector<uint32_t>{0x22});
    // The records that carried the family (the family, its people's
    // records, the neighbour records) are gone; the lot's own stay.
    JBResourceKeyList left;
    target->GetRecordKeys(left, nullptr);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (JBResourceKeyList{{0x3053CF74, newGroup, 1, 0},
                                       {kQHLotMarkerType, newGroup, 1, 0},
                                       {kQHLotSimDataType, newGroup, 1, 0},
                                       {0x53545223, newGroup, kQHLotTextsInstance, 0},
                                       {kQHCLSID_cQHLotDescription, newGroup, 0, 0},
                                       {kQHSaveInfoType, newGroup, 1, 0}}));
    // 0x21 was replaced by the person of its package, which is then gone;
    // 0x22 stayed put and keeps its package.
    ASSERT_EQ(persons->made.size(), 1u);
    EXPECT_EQ(persons->made[0]->id, 0x21);
    EXPECT_EQ(persons->made[0]->texts->caption, "Ann - Lee");
    EXPECT_EQ(World().log, (std::vector<std::string>{"objects reset", "objects cleared", "import 77", "drop 33",
                                                     "read group", "drop 33", "read group"}));
    EXPECT_FALSE(std::filesystem::exists(CatalogPath(QHCharacterPackageName("cx_00000001", 0x21))));
    EXPECT_TRUE(std::filesystem::exists(CatalogPath(QHCharacterPackageName("cx_00000001", 0x22))));
    // The entry leaves the list; its package stays on disk.
    EXPECT_EQ(catalog->GetCount(false), 0);
    EXPECT_TRUE(std::filesystem::exists(CatalogPath("cx_00000001")));
    EXPECT_FALSE(catalog->Install(false, false, 0, false, &made, 0));  // no entry
    EXPECT_EQ(made, nullptr);
}

TEST_F(PersistLotTransfer, InstallingALotWhoseRecordsCannotBeCopiedKeepsItsEntry) {
    ASSERT_TRUE(catalog->AddFromNeighbourhood(7));
    // The catalog package is no longer mounted: nothing can be copied.
    JBSegmentList mounted;
    host.system->GetGroupSegments(Group("cx_00000001"), mounted);
    for (const auto& segment : mounted)
        GetResourceManager()->RemoveSegment(segment.Get());
    World().log.clear();
    cIJBUnknown* lot = nullptr;
    EXPECT_FALSE(catalog->Install(false, false, 0, false, &lot, 77));
    EXPECT_EQ(lot, nullptr);
    EXPECT_EQ(catalog->GetCount(false), 1);
    EXPECT_TRUE(World().log.empty());  // no resident was imported
    EXPECT_TRUE(std::filesystem::exists(CatalogPath(QHCharacterPackageName("cx_00000001", 0x21))));
    EXPECT_FALSE(Segment(lots, "N001_Lot9")->HasRecord({kQHLotMarkerType, Group("N001_Lot9"), 1, 0}));

    // Without the neighbourhood's managers nothing is installed or saved.
    app->state = nullptr;
    EXPECT_FALSE(catalog->Install(false, false, 0, false, &lot, 0));
    app->component5.Reset();
    EXPECT_FALSE(catalog->AddFromNeighbourhood(7));
}


// The user interface, when it runs: its root draws each listed lot's
// thumbnail and gives the family's picture while a lot is saved.
class cTestUIRoot final : public cJBUnknownImplOf<cIQHUIRoot> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHUIRoot*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool GetFamilyImage(int32_t familyId, uint32_t iid, void** out) override {
        families.push_back(familyId);
        return image->QueryInterface(iid, out);
    }
    bool MakeLotThumbnail(uint32_t, cIQHLotDescription* description, uint32_t iid, void** out) override {
        thumbnails.emplace_back(description->GetName());
        return image->QueryInterface(iid, out);
    }
    cJBRefPtr<cIJBSurface> image = cJBRefPtr<cIJBSurface>::Adopt(JBCreateMemorySurface());
    std::vector<int32_t> families;
    std::vector<std::string> thumbnails;
};

class cTestUIManager final : public cIQHUIServiceManager, public cJBSystemService {
public:
    cTestUIManager() : cJBSystemService(kJBSID_UIServiceManager, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHUIServiceManager) {
            *out = static_cast<cIQHUIServiceManager*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIQHUIRoot* GetRoot() override { return root.Get(); }
    cJBRefPtr<cTestUIRoot> root{new cTestUIRoot};
};

TEST_F(PersistLotTransfer, TheUserInterfaceDrawsThumbnailsAndTheFamilyPicture) {
    cJBRefPtr<cTestUIManager> ui(new cTestUIManager);
    ASSERT_TRUE(GetFrameWork()->RegisterService(ui.Get()));
    ASSERT_TRUE(catalog->AddFromNeighbourhood(7));
    EXPECT_EQ(ui->root->families, std::vector<int32_t>{5});
    ASSERT_EQ(catalog->GetCount(false), 1);
    EXPECT_EQ(catalog->GetEntry(false, 0)->GetThumbnail(), ui->root->image.Get());
    EXPECT_EQ(ui->root->thumbnails, std::vector<std::string>{"Seven"});
}

}  // namespace persist_lot_catalog_tests
