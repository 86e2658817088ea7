#pragma once
// Doubles of the simulator's and the behaviour machine's objects that the
// object folder drives, registered under their real class ids, and writers
// of the records the folder reads (OBJD, GLOB, NREF).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"

namespace k2gfolder {

// ---------------------------------------------------------------- OBJD

// The definition record: 108 16-bit fields, the 32-bit fields over pairs,
// the 64-byte name, version 140 as written.
class cFakeObjd final : public cJBPersistResource, public cIQHObjectDefinition, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHObjectDefinition*>(this), iid, out, {kJBIID_cIQHObjectDefinition}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    uint32_t GetRefCount() override { return cJBPersistResource::GetRefCount(); }

    static int Low(int32_t index) {
        static const int kPairs[] = {0, 14, 70, 72, 92, 21, 23, 29, 52, 64};
        return index >= 201 && index <= 210 ? kPairs[index - 201] : -1;
    }
    int32_t GetFieldValue(int32_t index) override {
        if (index >= 0 && index < 108)
            return fields[index];
        const int low = Low(index);
        if (low < 0)
            return -1;
        return static_cast<int32_t>(static_cast<uint16_t>(fields[low]) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(fields[low + 1])) << 16));
    }
    bool GetField(int32_t index, int32_t& out) override {
        out = GetFieldValue(index);
        return (index >= 0 && index < 108) || Low(index) >= 0;
    }
    int32_t GetShortFieldValue(int32_t index) override { return Low(index) >= 0 ? 0xFFFF : GetFieldValue(index); }
    bool SetField(int32_t index, int32_t value) override {
        if (index >= 0 && index < 108) {
            fields[index] = static_cast<int16_t>(value);
            return true;
        }
        const int low = Low(index);
        if (low < 0)
            return false;
        fields[low] = static_cast<int16_t>(value & 0xFFFF);
        fields[low + 1] = static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFF);
        return true;
    }
    int16_t* GetFieldAddress(int32_t index) override { return index >= 0 && index < 108 ? &fields[index] : nullptr; }
    bool IsSingleTile() override { return fields[10] == 0; }
    bool IsMultiTileMaster() override { return fields[10] != 0 && fields[11] == -1; }
    void GetGroupAndPart(int32_t& group, int32_t& part) override {
        group = fields[11] >> 8;
        part = fields[11] & 0xFF;
    }
    int32_t ComposeGroupAndPart(int32_t group, int32_t part) override { return (group << 8) | (part & 0xFF); }
    bool GetFlag91Bit0() override { return fields[91] & 1; }
    bool GetFlag91Bit1() override { return fields[91] & 2; }
    bool GetName(cIJBString& out) override {
        out.SetCStr(name.c_str());
        return true;
    }
    void SetName(const cIJBString& text) override { name.assign(text.Data(), text.Length()); }
    bool Write(cXKOStream& stream) override {
        char field[64] = {};
        std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 64));
        bool ok = stream.Write(field, 64) && stream.WriteInt32(140);
        for (int i = 2; ok && i < 108; ++i)
            ok = stream.WriteInt16(fields[i]);
        return ok && stream.WriteUInt32(static_cast<uint32_t>(name.size())) &&
               (name.empty() || stream.Write(name.data(), static_cast<uint32_t>(name.size())));
    }
    bool Read(cXKIStream& stream) override {
        char field[64] = {};
        int32_t version = 0;
        if (!stream.Read(field, 64) || !stream.ReadInt32(&version))
            return false;
        field[63] = 0;
        name = field;
        SetField(201, version);
        for (int i = 2; i < 108 && version >= 137 && version <= 140; ++i)
            if (!stream.ReadInt16(&fields[i]))
                return false;
        if (version < 140)
            SetField(210, 1);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHObjectDefinition; }

    int16_t fields[108] = {};
    std::string name;

private:
    ~cFakeObjd() override = default;
};

struct sObjd {
    std::string name;
    uint32_t guid = 0;
    int16_t type = 4;
    uint32_t contentPacks = 1;
    int16_t multiTileGroup = 0;
    int16_t tilePosition = 0;
    int16_t code = 0;
    uint32_t templateGuid = 0;
    int16_t level = 0;
};

inline std::string ObjdBytes(const sObjd& d) {
    cJBRefPtr<cFakeObjd> objd(new cFakeObjd);
    objd->name = d.name;
    objd->SetField(kQHFieldGuid, static_cast<int32_t>(d.guid));
    objd->SetField(kQHFieldObjectType, d.type);
    objd->SetField(kQHFieldContentPacks, static_cast<int32_t>(d.contentPacks));
    objd->SetField(kQHFieldMultiTileGroup, d.multiTileGroup);
    objd->SetField(kQHFieldTilePosition, d.tilePosition);
    objd->SetField(kQHFieldCode, d.code);
    objd->SetField(kQHFieldTemplateGuid, static_cast<int32_t>(d.templateGuid));
    objd->SetField(kQHFieldLevel, d.level);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    objd->Write(*stream);
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

// A GLOB record naming a semi-global library: zero-terminated, or with a
// length byte (the record then must not end in 0).
inline std::string GlobBytes(const std::string& name, bool lengthPrefixed = false) {
    std::string bytes(64, '\0');
    if (lengthPrefixed) {
        bytes.push_back(static_cast<char>(name.size()));
        bytes += name;
    } else {
        bytes += name;
        bytes.push_back('\0');
    }
    return bytes;
}

// ---------------------------------------------------------------- behaviour doubles

class cFakeDescriber final : public cJBUnknownImplOf<cIQHPrimitiveDescriber> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPrimitiveDescriber*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPrimitiveDescriber});
    }
    bool SetContext(cIQHObjectType* value) override {
        context = cJBRefPtr<cIQHObjectType>(value);
        return true;
    }
    void GetLabel157(int32_t, cIJBString&) override {}
    void Describe(cIQHTreeFinder*, cIQHTreeNode*, cIJBString&, int16_t) override {}
    void DescribeName(cIQHTreeFinder*, cIQHTreeNode*, cIJBString&) override {}
    void GetLabel139(int32_t, cIJBString&) override {}
    bool IsPassiveNode(cIQHTreeNode*) override { return false; }
    bool IsWaitingOpcode(cIQHTreeNode*) override { return false; }
    cIQHObjectType* GetContext() override { return context.Get(); }
    bool DecodeConstantRef13(int16_t, int16_t&, int32_t&) override { return false; }
    bool EncodeConstantRef13(int16_t, int32_t, int16_t&) override { return false; }
    bool DecodeTempRef10(int16_t, int16_t&, int32_t&) override { return false; }
    bool EncodeTempRef10(int16_t, int32_t, int16_t&) override { return false; }
    uint16_t MapDataField(int32_t, int32_t) override { return 0; }
    void SetMeObject(uint32_t) override {}
    void SetStackObject(uint32_t) override {}

    cJBRefPtr<cIQHObjectType> context;
};

class cFakeFinder final : public cJBUnknownImplOf<cIQHTreeFinder> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTreeFinder*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHTreeFinder});
    }
    bool Init(int32_t owner, cIQHPrimitiveDescriber* describer, cIQHResourceFile* global, cIQHResourceFile* own,
              cIQHResourceFile* semi) override {
        ownerId = owner;
        provider = cJBRefPtr<cIQHPrimitiveDescriber>(describer);
        globalSource = cJBRefPtr<cIQHResourceFile>(global);
        privateSource = cJBRefPtr<cIQHResourceFile>(own);
        semiSource = cJBRefPtr<cIQHResourceFile>(semi);
        privateGroup = own ? own->GetGroup() : 0;
        return true;
    }
    bool RefreshBreakpoints(int16_t) override { return false; }
    void ApplyAllBreakpoints() override { ++refreshed; }
    void SetGlobalSource(uint32_t, cIQHResourceFile* s) override { globalSource = cJBRefPtr<cIQHResourceFile>(s); }
    void SetSemiGlobalSource(uint32_t, cIQHResourceFile* s) override { semiSource = cJBRefPtr<cIQHResourceFile>(s); }
    void SetPrivateSource(uint32_t group, cIQHResourceFile* s) override {
        privateGroup = group;
        privateSource = cJBRefPtr<cIQHResourceFile>(s);
    }
    uint32_t GetGlobalGroup() override { return 0; }
    uint32_t GetSemiGlobalGroup() override { return 0; }
    uint32_t GetPrivateGroup() override { return privateGroup; }
    uint32_t GroupForId(int16_t) override { return 0; }
    uint32_t GroupForScope(int32_t) override { return 0; }
    cIQHResourceFile* GetGlobalSource() override { return globalSource.Get(); }
    cIQHResourceFile* GetSemiGlobalSource() override { return semiSource.Get(); }
    cIQHResourceFile* GetPrivateSource() override { return privateSource.Get(); }
    cIQHResourceFile* SourceForId(int16_t) override { return nullptr; }
    cIQHResourceFile* SourceForScope(int32_t) override { return nullptr; }
    bool GetGlobalSourceName(cIJBString&) override { return false; }
    bool GetSemiGlobalSourceName(cIJBString&) override { return false; }
    bool GetPrivateSourceName(cIJBString&) override { return false; }
    bool GetSourceNameForId(int16_t, cIJBString&) override { return false; }
    cIQHBehaviorTree* GetTree(int16_t) override { return nullptr; }
    bool CreateTree(int16_t, uint32_t, void**, const cIJBString&) override { return false; }
    bool DiscardTree(int16_t) override { return false; }
    bool SaveTree(int16_t) override { return false; }
    bool ReloadTree(int16_t) override { return false; }
    void DropCachedTrees() override { ++dropped; }
    bool GetConstants(int16_t, uint32_t, void**) override { return false; }
    int32_t TreeClosureVersion(int16_t) override { return 0; }
    int16_t FindTreeByName(const cIJBString&, bool, bool) override { return 0; }
    void DescribeNode(int16_t, cIQHTreeNode*, cIJBString&) override {}
    void DescribeNodeName(int16_t, cIQHTreeNode*, cIJBString&) override {}
    void GetTreeName(int16_t, cIJBString&) override {}
    void GetConstantsName(int16_t, cIJBString&) override {}
    uint16_t PrimitiveNameCount() override { return 0; }
    cIQHPrimitiveDescriber* GetNodeInfoProvider() override { return provider.Get(); }
    int32_t GetOwnerId() override { return ownerId; }
    bool LookupSourceString(uint32_t, uint32_t, cIJBString&) override { return false; }
    void SetBreakpoint(int16_t, uint8_t, bool) override {}
    void LoadBreakpoints(const cIJBString&) override {}
    void Reserved42() override {}
    void DumpTrees(cIQHTreeDumpOptions*) override {}
    int32_t FirstIdOfScope(int32_t) override { return 0; }
    int32_t LastIdOfScope(int32_t) override { return 0; }
    void ScopeName(int32_t, cIJBString&) override {}
    int32_t ScopeOfId(int16_t) override { return 0; }
    cIQHTreeFinder* GetSelf() override { return this; }
    cIQHTreeFinder* GetSelfB() override { return this; }

    int32_t ownerId = 0;
    uint32_t privateGroup = 0;
    int dropped = 0;
    int refreshed = 0;
    cJBRefPtr<cIQHPrimitiveDescriber> provider;
    cJBRefPtr<cIQHResourceFile> globalSource, privateSource, semiSource;
};

// ---------------------------------------------------------------- object type

class cFakeType final : public cJBUnknownImplOf<cIQHObjectType> {
public:
    // The registration the resource manager keeps: a part of the type that
    // counts on it.
    class cPart final : public cJBPersistResource {
    public:
        explicit cPart(cFakeType& owner) : mOwner(owner) { mKey = {kQHObjectTypeResourceType, 0, 0xFFFFFFFF, 0}; }
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid == kJBIID_cIQHObjectType)
                return mOwner.QueryInterface(iid, out);
            return cJBPersistResource::QueryInterface(iid, out);
        }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        cJBResourceKey& Key() { return mKey; }

    private:
        cFakeType& mOwner;
    };

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBPersistResource) {
            *out = static_cast<cIJBPersistResource*>(&mPart);
            AddRef();
            return true;
        }
        return JBAnswerInterface(static_cast<cIQHObjectType*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectType});
    }

    void ReleaseDefinitionResource() override {}
    cIQHObjectDefinition* GetDefinition() override { return objd.Get(); }
    void SetDefinition(cIQHObjectDefinition* d) override { objd = cJBRefPtr<cIQHObjectDefinition>(d); }
    void SetInstance(int16_t instance) override { mPart.Key().instance = static_cast<uint32_t>(int32_t{instance}); }
    bool GetName(cIJBString& out) override {
        out.SetCStr(name.c_str());
        return true;
    }
    const char* GetNameChars() override { return name.c_str(); }
    void SetName(const char* text) override { name = text ? text : ""; }
    void CopyName(cIJBString& out) override { out.SetCStr(name.c_str()); }
    bool IsSameGroup(cIQHObjectType* other) override { return other && other->GetGroup() == GetGroup(); }
    void BumpDefinitionCounter() override {}
    bool OwnerFlag() override { return false; }
    int32_t Field99() override { return 0; }
    int32_t ClassifyObject(cIJBUnknown*) override { return 134; }
    bool LoadSupportValue(int32_t&, uint32_t) override { return false; }
    bool GetSlotResource(uint32_t, uint32_t, void**) override { return false; }
    cIQHTreeFinder* GetTreeProvider() override { return finder.Get(); }
    void SetTreeProvider(cIQHTreeFinder* f) override { finder = cJBRefPtr<cIQHTreeFinder>(f); }
    void SetFurtherReference(cIJBUnknown* r) override { describer = cJBRefPtr<cIJBUnknown>(r); }
    cIJBUnknown* GetFurtherReference() override { return describer.Get(); }
    cIJBUnknown* GetFunctionTable() override { return nullptr; }
    void SetFunctionTable(cIJBUnknown*) override { ++functionTableCleared; }
    void GetDescription(cIJBString& out) override { out.SetCStr(description.c_str()); }
    void SetDescription(const cIJBString& text) override { description.assign(text.Data(), text.Length()); }
    void RefreshRelatedType() override {}
    cIQHObjectType* GetRelatedType() override { return nullptr; }
    uint32_t Field202() override { return objd ? static_cast<uint32_t>(objd->GetFieldValue(kQHFieldGuid)) : 0; }
    cIQHTreeTable* GetInteractionTable(bool) override { return nullptr; }
    bool HasInteractionTable() override { return false; }
    void SetInteractionTable(cIQHTreeTable*) override { ++interactionTableCleared; }
    cIJBUnknown* CatalogLookup() override { return nullptr; }
    int32_t GetBuildCategory(int32_t&) override { return -1; }
    int16_t Field204() override { return 0; }
    int32_t GetTableId() override { return 0; }
    bool TableFlag() override { return false; }
    bool IsMultiTilePart() override { return objd && !objd->IsSingleTile() && !objd->IsMultiTileMaster(); }
    bool IsKind2Or17() override {
        const int32_t t = objd ? objd->GetFieldValue(kQHFieldObjectType) : 0;
        return t == 2 || t == 17;
    }
    bool IsKind2AndNotState1() override { return staysPut; }
    int32_t EntryTree0() override { return entry0; }
    void SetEntryTree0(int32_t v) override { entry0 = v; }
    int32_t EntryTree1() override { return entry1; }
    void SetEntryTree1(int32_t v) override { entry1 = v; }
    bool GetFlagBit1() override { return changed; }
    int16_t GetInstance() override { return static_cast<int16_t>(mPart.Key().instance); }
    int32_t CatalogLookupA() override { return 0; }
    int32_t CatalogLookupB() override { return 0; }
    bool CatalogTextQuery1(cIJBString&) override { return false; }
    bool CatalogTextQuery2(cIJBString& out) override {
        out.SetCStr(("text of " + name).c_str());
        return true;
    }
    bool CatalogTextQuery3(cIJBString&) override { return false; }
    bool CatalogTextQuery4(cIJBString&) override { return false; }
    bool CatalogTextQuery5(cIJBString&) override { return false; }
    bool CopyCatalogText(cIJBString& out) override {
        out.SetCStr(("catalog " + name).c_str());
        return true;
    }
    cIJBUnknown* GetCatalogText() override { return nullptr; }
    void SetCatalogText(cIJBUnknown*) override {}
    int32_t QueryKind(int32_t) override { return 0; }
    int16_t GetWord() override { return tableIndex; }
    void SetWord(int16_t v) override { tableIndex = v; }
    void SetFlagBit1(bool on) override { changed = on; }
    int32_t AddUse() override { return ++uses; }
    int32_t ReleaseUse() override { return --uses; }
    void SetKeep(bool) override {}
    bool IsInUse() override { return uses > 0; }
    void SetState(int32_t v) override { state = v; }
    bool IsState1() override { return state == 1; }
    uint32_t GetGroup() override { return mPart.Key().group; }
    cIQHResourceFile* GetOwner() override { return owner.Get(); }
    void SetOwner(uint32_t group, cIQHResourceFile* file) override {
        mPart.Key().group = group;
        owner = cJBRefPtr<cIQHResourceFile>(file);
    }
    uint32_t GetSecondGroup() override { return secondGroup; }
    cIQHResourceFile* GetSecondOwner() override { return second.Get(); }
    void SetSecondOwner(uint32_t group, cIQHResourceFile* file) override {
        secondGroup = group;
        second = cJBRefPtr<cIQHResourceFile>(file);
    }
    void SetInteger(int32_t v) override { semiGlobalIndex = v; }
    int32_t GetInteger() override { return semiGlobalIndex; }
    void Unload() override { ++unloaded; }
    cIJBPersistResource* GetResourcePart() override { return &mPart; }
    uint32_t GetFurtherInteger() override { return packageGroup; }
    void SetFurtherInteger(uint32_t v) override { packageGroup = v; }
    bool Reserved79() override { return false; }
    bool Reserved80() override { return false; }

    cJBRefPtr<cIQHObjectDefinition> objd;
    cJBRefPtr<cIQHTreeFinder> finder;
    cJBRefPtr<cIJBUnknown> describer;
    cJBRefPtr<cIQHResourceFile> owner, second;
    std::string name, description;
    uint32_t secondGroup = 0, packageGroup = 0;
    int32_t entry0 = -1, entry1 = -1, uses = 0, state = 0, semiGlobalIndex = -1;
    int16_t tableIndex = 0;
    bool changed = false;
    bool staysPut = false;  // a person that neither leaves nor is replaced
    int functionTableCleared = 0, interactionTableCleared = 0, unloaded = 0;

private:
    cPart mPart{*this};
};

// A type made without the persistence system, for the folder's own tables.
inline cJBRefPtr<cFakeType> MakeType(const sObjd& d) {
    cJBRefPtr<cFakeType> type(new cFakeType);
    cJBRefPtr<cFakeObjd> objd(new cFakeObjd);
    objd->name = d.name;
    objd->SetField(kQHFieldGuid, static_cast<int32_t>(d.guid));
    objd->SetField(kQHFieldObjectType, d.type);
    objd->SetField(kQHFieldMultiTileGroup, d.multiTileGroup);
    objd->SetField(kQHFieldTilePosition, d.tilePosition);
    objd->SetField(kQHFieldLevel, d.level);
    objd->SetField(kQHFieldCode, d.code);
    objd->SetField(kQHFieldTemplateGuid, static_cast<int32_t>(d.templateGuid));
    type->SetDefinition(objd.Get());
    type->name = d.name;
    return type;
}

// ---------------------------------------------------------------- other doubles

class cFakeEntry final : public cJBUnknownImplOf<cIQHPackageObjectEntry> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPackageObjectEntry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPackageObjectEntry});
    }
    void Set(const cIJBString& n, uint32_t i, int32_t a, int32_t b, int32_t c, int32_t d) override {
        name.AssignString(n);
        id = i;
        v1 = a;
        v2 = static_cast<int16_t>(b);
        v3 = c;
        v4 = d;
    }
    const cIJBString& GetName() override { return name; }
    uint32_t GetEntryId() override { return id; }
    int32_t GetValue1() override { return v1; }
    int32_t GetValue2() override { return v2; }
    int32_t GetValue4() override { return v4; }
    int32_t GetValue3() override { return v3; }

    cXKString name;
    uint32_t id = 0;
    int32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
};

class cFakePair final : public cJBUnknownImplOf<cIQHAttributeArray> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHAttributeArray*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHAttributeArray});
    }
    bool Init(uint32_t i, uint32_t s) override {
        id = i;
        size = s;
        return true;
    }
    uint32_t GetSize() override { return size; }
    int16_t Get(int32_t) override { return 0; }
    uint32_t GetId() override { return id; }
    int16_t* GetValues() override { return nullptr; }
    void Set(int32_t, int16_t) override {}
    void SetId(uint32_t i) override { id = i; }
    void ClearValues() override {}
    uint32_t id = 0, size = 0;
};

class cFakeRegistry final : public cJBUnknownImplOf<cIQHCodeRegistry> {
public:
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void AddCode(cIQHAttributeArray* pair) override { codes.push_back({pair->GetId(), pair->GetSize()}); }
    std::vector<std::pair<uint32_t, uint32_t>> codes;
};

// A resource read through the typed-resource factory whose name is the
// whole record.
template <class I, uint32_t kIid, uint32_t kType>
class cFakeNamedResource : public cJBPersistResource, public I {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && (iid == kIid || iid == kJBIID_cIJBStreamable)) {
            *out = static_cast<I*>(this);
            AddRef();
            return true;
        }
        return cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream& stream) override {
        std::string text;
        char c = 0;
        while (stream.Read(&c, 1))
            text.push_back(c);
        name.SetCStr(text.c_str());
        return true;
    }
    uint32_t GetClassId() override { return kType; }
    cXKString name;

protected:
    ~cFakeNamedResource() override = default;
};

class cFakeTree final : public cFakeNamedResource<cIQHBehaviorTree, kJBIID_cIQHBehaviorTree, kQHTypeBHAV> {
public:
    int16_t GetSignature() override { return 0; }
    void SetSignature(int16_t) override {}
    int32_t GetTreeVersion() override { return 0; }
    void SetTreeVersion(int32_t) override {}
    uint8_t GetTreeType() override { return 0; }
    void SetTreeType(uint8_t) override {}
    uint8_t GetArgumentCount() override { return 0; }
    void SetArgumentCount(uint8_t) override {}
    uint8_t GetLocalCount() override { return 0; }
    void SetLocalCount(uint8_t) override {}
    uint8_t GetFlags() override { return 0; }
    void SetFlags(uint8_t) override {}
    uint8_t GetCacheTempsMask() override { return 0; }
    void SetCacheTempsMask(uint8_t) override {}
    int16_t GetNodeCount() override { return 0; }
    void Reserved21(int32_t) override {}
    cIQHTreeNode* GetNode(uint32_t) override { return nullptr; }
    void* Reserved23(JBWord) override { return nullptr; }
    bool AddNode(uint16_t, int32_t, int32_t, cQHNodeOperand*) override { return false; }
    bool Reserved25(JBWord) override { return false; }
    void ClearNodes() override {}
    bool IsNodeTarget(int32_t) override { return false; }
    bool HasOnlyTrueExit(int32_t) override { return false; }
    cIQHPrimitiveDescriber* GetNodeInfoProvider() override { return nullptr; }
    void SetNodeInfoProvider(cIQHPrimitiveDescriber*) override {}
    void CopyTo(cIQHBehaviorTree*) override {}
    cIJBString* NameString() override { return &name; }
    void SetName(const cIJBString& text) override { name.AssignString(text); }
    void ComputeFlags(cIQHTreeFinder*) override {}
    void WalkFlow(cIQHFlowVisitor*) override {}
    cIQHBehaviorTree* GetSelf() override { return this; }
    cIQHBehaviorTree* GetSelfB() override { return this; }
};

class cFakeConstants final
    : public cFakeNamedResource<cIQHBehaviorConstants, kJBIID_cIQHBehaviorConstants, kQHTypeBCON> {
public:
    cIJBPersistResource* GetResourcePart() override { return this; }
    uint8_t GetFlag() override { return 0; }
    void SetFlag(uint8_t) override {}
    uint32_t GetCount() override { return 0; }
    bool HasValue(int32_t) override { return false; }
    int16_t GetValue(int32_t) override { return 0; }
    void SetValue(int32_t, int16_t) override {}
    bool GetName(cIJBString& out) override {
        out.AssignString(name);
        return true;
    }
    void SetName(const cIJBString& text) override { name.AssignString(text); }
};

// ---------------------------------------------------------------- application service

// The application service as the folder reads it: a code registry and the
// testing-cheats switch.
class cFakeAppService final : public cIQHAppService, public cJBSystemService {
public:
    cFakeAppService() : cJBSystemService(kJBSID_AppService, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kQHIID_cIQHAppService) {
            *out = static_cast<cIQHAppService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIJBUnknown* GetCodeRegistry() override { return registry.Get(); }
    bool IsTestingCheatsEnabled() override { return cheats; }
    cIJBUnknown* GetSimulator() override { return nullptr; }
    cIJBUnknown* GetComponent2() override { return nullptr; }
    cIJBUnknown* GetComponent3() override { return nullptr; }
    cIJBUnknown* GetComponent5() override { return component5.Get(); }
    cIJBUnknown* GetComponent6() override { return nullptr; }
    cIJBUnknown* GetComponent7() override { return nullptr; }
    cIJBUnknown* GetFamilyTable() override { return families.Get(); }
    cIJBUnknown* GetComponent18() override { return persons.Get(); }
    cIJBUnknown* GetComponent19() override { return nullptr; }
    cIJBUnknown* GetComponent20() override { return nullptr; }
    cIJBUnknown* GetComponent4() override { return nullptr; }
    cIJBUnknown* GetComponent8() override { return nullptr; }
    cIJBUnknown* GetInteractionMenuController() override { return nullptr; }
    cIJBUnknown* GetCatalog() override { return nullptr; }
    cIJBUnknown* GetComponent28() override { return nullptr; }
    cIJBUnknown* GetRoutingWorld() override { return nullptr; }
    cIJBUnknown* GetWantSimulator() override { return nullptr; }
    cIJBUnknown* GetComponent13() override { return nullptr; }
    cIJBUnknown* GetConfigurationManager() override { return nullptr; }
    cIJBUnknown* GetGraphicsSettings() override { return nullptr; }
    cIQHNeighborhoodManager* GetNeighborhoodManager() override { return state; }
    cIJBUnknown* GetObjectFolder() override { return folder.Get(); }
    cIJBUnknown* GetObjectManager() override { return nullptr; }
    cIJBUnknown* GetCharacterCreationHelper() override { return nullptr; }
    cIJBUnknown* GetComponent25() override { return nullptr; }
    cIJBUnknown* GetComponent26() override { return nullptr; }
    cIJBUnknown* GetComponent27() override { return nullptr; }
    uint8_t GetFlag() override { return 0; }
    void SetSimulator(cIJBUnknown*) override {}
    void SetComponent2(cIJBUnknown*) override {}
    void SetComponent3(cIJBUnknown*) override {}
    void SetComponent5(cIJBUnknown*) override {}
    void SetComponent6(cIJBUnknown*) override {}
    void SetComponent7(cIJBUnknown*) override {}
    void SetComponent19(cIJBUnknown*) override {}
    void SetComponent20(cIJBUnknown*) override {}
    void SetFamilyTable(cIJBUnknown*) override {}
    void SetComponent18(cIJBUnknown*) override {}
    void SetComponent8(cIJBUnknown*) override {}
    void SetComponent4(cIJBUnknown*) override {}
    void SetComponent28(cIJBUnknown*) override {}
    void SetRoutingWorld(cIJBUnknown*) override {}
    void SetWantSimulator(cIJBUnknown*) override {}
    void SetComponent13(cIJBUnknown*) override {}
    void SetObjectFolder(cIJBUnknown*) override {}
    void SetCodeRegistry(cIJBUnknown*) override {}
    void SetObjectManager(cIJBUnknown*) override {}
    void SetComponent25(cIJBUnknown*) override {}
    void SetComponent26(cIJBUnknown*) override {}
    void SetComponent27(cIJBUnknown*) override {}
    void SetTestingCheatsEnabled(bool) override {}
    void SetFlag(uint8_t) override {}

    cJBRefPtr<cFakeRegistry> registry{new cFakeRegistry};
    cJBRefPtr<cIJBUnknown> component5;  // the lot manager
    cJBRefPtr<cIJBUnknown> families, persons, folder;
    cIQHNeighborhoodManager* state = nullptr;
    bool cheats = false;
};

// Registers the doubles (and the folder's class) with a director.
inline void RegisterFolderDoubles(cJBCOMDirector& director) {
    QHRegisterObjectFolderClass(director);
    director.RegisterClassFactory(kQHCLSID_cQHObjectType,
                                  []() -> cIJBUnknown* { return static_cast<cIQHObjectType*>(new cFakeType); });
    director.RegisterClassFactory(kQHCLSID_cQHObjectDefinition, []() -> cIJBUnknown* {
        return static_cast<cIQHObjectDefinition*>(new cFakeObjd);
    });
    director.RegisterClassFactory(kQHCLSID_cQHTreeFinder,
                                  []() -> cIJBUnknown* { return static_cast<cIQHTreeFinder*>(new cFakeFinder); });
    director.RegisterClassFactory(kQHCLSID_cQHPrimitiveDescriber, []() -> cIJBUnknown* {
        return static_cast<cIQHPrimitiveDescriber*>(new cFakeDescriber);
    });
    director.RegisterClassFactory(kQHCLSID_cQHAttributeArray,
                                  []() -> cIJBUnknown* { return static_cast<cIQHAttributeArray*>(new cFakePair); });
    director.RegisterClassFactory(kQHCLSID_cQHPackageObjectEntry, []() -> cIJBUnknown* {
        return static_cast<cIQHPackageObjectEntry*>(new cFakeEntry);
    });
    director.RegisterClassFactory(kQHTypeBHAV,
                                  []() -> cIJBUnknown* { return static_cast<cIQHBehaviorTree*>(new cFakeTree); });
    director.RegisterClassFactory(kQHTypeBCON, []() -> cIJBUnknown* {
        return static_cast<cIQHBehaviorConstants*>(new cFakeConstants);
    });
}

}  // namespace k2gfolder
