#include <unordered_map>

#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr uint32_t kTypeTTAB = 0x54544142;
// The persistence support value the type looks up by its own group.
constexpr uint32_t kSupportType = kQHCLSID_cQHStringTableView;
// Sent when an interaction table is announced; carries the type.
constexpr uint32_t kMsgInteractionTableLoaded = 163;
// Definition fields the type reads.
constexpr int32_t kFieldTableId = 7;
constexpr int32_t kFieldKindBits = 17;
constexpr int32_t kFieldCatalogText = 41;
constexpr int32_t kFieldUses = 44;
constexpr int32_t kFieldBuildA = 69;
constexpr int32_t kFieldBuildB = 74;
constexpr int32_t kFieldKindFirst = 82;  // 82..88: kinds 0..6
constexpr int32_t kFieldKindFlags = 89;
constexpr int32_t kField99 = 99;
constexpr int32_t kFieldTemplate = 203;
constexpr int32_t kFieldField204 = 204;
constexpr int32_t kTypeCountsUses = 16;
constexpr int32_t kTypePerson = 2;
constexpr int32_t kTypePersonB = 17;
constexpr int32_t kStateOne = 1;
constexpr int32_t kBuildOutputDefault = 145;
constexpr int32_t kBuildOutputWall = 200;
constexpr uint32_t kFlagBit1 = 2;

cIQHObjectFolder* Folder() {
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    if (!registry)
        if (cIQHAppService* app = GetAppService())
            registry = app->GetObjectFolder();
    void* out = nullptr;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, &out) || !out)
        return nullptr;
    // The application service holds the folder.
    auto* folder = static_cast<cIQHObjectFolder*>(out);
    folder->Release();
    return folder;
}

class cQHObjectType final : public cJBUnknownImplOf<cIQHObjectType> {
public:
    // The registration the resource manager keeps: a part of the type that
    // counts on it.
    class cPart final : public cJBPersistResource {
    public:
        explicit cPart(cQHObjectType& owner) : mOwner(owner) {
            mKey = {kQHObjectTypeResourceType, 0, 0xFFFFFFFF, 0};
        }
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid == kJBIID_cIQHObjectType)
                return mOwner.QueryInterface(iid, out);
            return cJBPersistResource::QueryInterface(iid, out);
        }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        cJBResourceKey& Key() { return mKey; }

    private:
        cQHObjectType& mOwner;
    };

    ~cQHObjectType() override {
        mInteractionTable.Reset();
        mDefinition.Reset();
        mTreeProvider.Reset();
        mFurther.Reset();
        mFunctionTable.Reset();
        mCatalogText.Reset();
        mOwner.Reset();
        mSecondOwner.Reset();
        Unload();
        mSlots.clear();
        mRelated.Reset();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBPersistResource) {
            *out = static_cast<cIJBPersistResource*>(&mPart);
            AddRef();
            return true;
        }
        return JBAnswerInterface(static_cast<cIQHObjectType*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectType});
    }

    void ReleaseDefinitionResource() override {
        cJBRefPtr<cIJBPersistResource> resource;
        cIJBPersistResourceManager* manager = GetResourceManager();
        if (!mDefinition || !manager ||
            !mDefinition->QueryInterface(kJBIID_cIJBPersistResource, resource.ReceiveInto()) || !resource)
            return;
        cJBResourceKey key;
        resource->GetKey(key);
        manager->ReleaseResource(key);
    }
    cIQHObjectDefinition* GetDefinition() override { return mDefinition.Get(); }
    void SetDefinition(cIQHObjectDefinition* definition) override {
        mDefinition = cJBRefPtr<cIQHObjectDefinition>(definition);
    }
    void SetInstance(int16_t instance) override {
        mPart.Key().instance = static_cast<uint32_t>(static_cast<int32_t>(instance));
    }
    bool GetName(cIJBString& out) override {
        out.AssignString(mName);
        return true;
    }
    const char* GetNameChars() override { return mName.CStr(); }
    void SetName(const char* name) override {
        mName.SetCStr(name ? name : "");
        if (mDefinition)
            mDefinition->SetName(mName);
    }
    void CopyName(cIJBString& out) override { out.AssignString(mName); }
    bool IsSameGroup(cIQHObjectType* other) override { return other && other->GetGroup() == GetGroup(); }
    void BumpDefinitionCounter() override {
        if (Field(kQHFieldObjectType) != kTypeCountsUses)
            return;
        mDefinition->SetField(kFieldUses, Field(kFieldUses) + 1);
        ReleaseDefinitionResource();
    }
    // Whether the owner's package takes changes.
    bool OwnerFlag() override { return mOwner && mOwner->IsWritable(); }
    int32_t Field99() override { return Field(kField99); }
    // Which object kinds the nine predicates of an object stand for is not
    // known, so every object falls to the last answer.
    int32_t ClassifyObject(cIJBUnknown*) override { return kQHObjectClassUnknown; }
    bool LoadSupportValue(int32_t& out, uint32_t instance) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        cJBRefPtr<cIQHStringTableView> support;
        if (!persist ||
            !persist->GetResource({kSupportType, GetGroup(), instance, 0}, kJBIID_cIQHStringTableView,
                                  support.ReceiveInto(), 0, 0) ||
            !support)
            return false;
        out = static_cast<int32_t>(support->GetCount());
        return true;
    }
    bool GetSlotResource(uint32_t instance, uint32_t iid, void** out) override;

    cIQHTreeFinder* GetTreeProvider() override { return mTreeProvider.Get(); }
    void SetTreeProvider(cIQHTreeFinder* finder) override { mTreeProvider = cJBRefPtr<cIQHTreeFinder>(finder); }
    void SetFurtherReference(cIJBUnknown* reference) override { mFurther = cJBRefPtr<cIJBUnknown>(reference); }
    cIJBUnknown* GetFurtherReference() override { return mFurther.Get(); }
    cIJBUnknown* GetFunctionTable() override;
    void SetFunctionTable(cIJBUnknown* table) override;
    void GetDescription(cIJBString& out) override {
        if (mDescription.Length() == 0 && mOwner)
            mOwner->GetName(out);
        else
            out.AssignString(mDescription);
    }
    void SetDescription(const cIJBString& text) override { mDescription.AssignString(text); }
    void RefreshRelatedType() override {
        cIQHObjectFolder* folder = Folder();
        mRelated = cJBRefPtr<cIQHObjectType>(folder ? folder->GetRelatedType(this) : nullptr);
    }
    cIQHObjectType* GetRelatedType() override {
        if (!mRelated)
            RefreshRelatedType();
        return mRelated.Get();
    }
    uint32_t Field202() override { return static_cast<uint32_t>(Field(kQHFieldGuid)); }
    cIQHTreeTable* GetInteractionTable(bool announce) override;
    bool HasInteractionTable() override { return static_cast<bool>(mInteractionTable); }
    void SetInteractionTable(cIQHTreeTable* table) override {
        mInteractionTable = cJBRefPtr<cIQHTreeTable>(table);
    }
    // The type whose GUID the definition names as its template.
    cIJBUnknown* CatalogLookup() override {
        cIQHObjectFolder* folder = Folder();
        return folder && mDefinition ? folder->FindByGUID(static_cast<uint32_t>(Field(kFieldTemplate))) : nullptr;
    }
    int32_t GetBuildCategory(int32_t& code) override;
    int16_t Field204() override { return static_cast<int16_t>(Field(kFieldField204)); }
    int32_t GetTableId() override {
        const int32_t id = Field(kFieldTableId);
        if (id >= 0)
            return id;
        if (id != -1)
            return 0;
        cIQHObjectType* related = GetRelatedType();
        cIQHObjectDefinition* definition = related ? related->GetDefinition() : nullptr;
        return definition ? definition->GetFieldValue(kFieldTableId) : 0;
    }
    // The interaction table's one flag that a table reports.
    bool TableFlag() override { return mInteractionTable && mInteractionTable->IsDirty() != 0; }
    bool IsMultiTilePart() override {
        return mDefinition && !mDefinition->IsSingleTile() && !mDefinition->IsMultiTileMaster();
    }
    bool IsKind2Or17() override {
        const int32_t type = Field(kQHFieldObjectType);
        return type == kTypePerson || type == kTypePersonB;
    }
    bool IsKind2AndNotState1() override { return Field(kQHFieldObjectType) == kTypePerson && mState != kStateOne; }
    int32_t EntryTree0() override { return EntryTree(0, mEntryTree[0]); }
    void SetEntryTree0(int32_t value) override { mEntryTree[0] = value; }
    int32_t EntryTree1() override { return EntryTree(1, mEntryTree[1]); }
    void SetEntryTree1(int32_t value) override { mEntryTree[1] = value; }
    bool GetFlagBit1() override { return (mFlags & kFlagBit1) != 0; }
    int16_t GetInstance() override { return static_cast<int16_t>(mPart.Key().instance); }
    // No catalog directory exists to look the entry up in: no entry.
    int32_t CatalogLookupA() override { return 0; }
    int32_t CatalogLookupB() override { return 0; }
    bool CatalogTextQuery1(cIJBString& out) override {
        cIQHCatalogTexts* texts = Texts();
        return texts && texts->GetName(out);
    }
    bool CatalogTextQuery2(cIJBString& out) override {
        cIQHCatalogTexts* texts = Texts();
        return texts && texts->GetDescription(out);
    }
    bool CatalogTextQuery3(cIJBString& out) override {
        cIQHCatalogTexts* texts = Texts();
        return texts && texts->GetThird(out);
    }
    bool CatalogTextQuery4(cIJBString& out) override { return CopyRef(&cIQHCatalogTexts::GetNameRef, out); }
    bool CatalogTextQuery5(cIJBString& out) override { return CopyRef(&cIQHCatalogTexts::GetDescriptionRef, out); }
    bool CopyCatalogText(cIJBString& out) override {
        cIQHCatalogTexts* texts = Texts();
        return texts && texts->GetName(out);
    }
    cIJBUnknown* GetCatalogText() override { return Texts(); }
    void SetCatalogText(cIJBUnknown* text) override {
        mCatalogText.Reset();
        if (text)
            text->QueryInterface(kJBIID_cIQHCatalogTexts, mCatalogText.ReceiveInto());
    }
    int32_t QueryKind(int32_t kind) override;
    int16_t GetWord() override { return mWord; }
    void SetWord(int16_t value) override { mWord = value; }
    void SetFlagBit1(bool on) override { mFlags = on ? mFlags | kFlagBit1 : mFlags & ~kFlagBit1; }
    int32_t AddUse() override { return ++mUses; }
    int32_t ReleaseUse() override {
        if (--mUses <= 0 && !mKeep) {
            mUses = 0;
            Unload();
        }
        return mUses;
    }
    void SetKeep(bool keep) override {
        mKeep = keep;
        if (mUses <= 0 && !keep) {
            mUses = 0;
            Unload();
        }
    }
    bool IsInUse() override { return mKeep || mUses > 0; }
    void SetState(int32_t state) override { mState = state; }
    bool IsState1() override { return mState == kStateOne; }
    uint32_t GetGroup() override { return mPart.Key().group; }
    cIQHResourceFile* GetOwner() override { return mOwner.Get(); }
    void SetOwner(uint32_t group, cIQHResourceFile* owner) override {
        mPart.Key().group = group;
        mOwner = cJBRefPtr<cIQHResourceFile>(owner);
    }
    uint32_t GetSecondGroup() override { return mSecondGroup; }
    cIQHResourceFile* GetSecondOwner() override { return mSecondOwner.Get(); }
    void SetSecondOwner(uint32_t group, cIQHResourceFile* owner) override {
        mSecondGroup = group;
        mSecondOwner = cJBRefPtr<cIQHResourceFile>(owner);
    }
    void SetInteger(int32_t value) override { mInteger = value; }
    int32_t GetInteger() override { return mInteger; }
    void Unload() override {
        if (mTreeProvider)
            mTreeProvider->DropCachedTrees();
        // Interaction tables have no unload of their own; the type keeps its
        // table until it is replaced or the type goes.
        mCatalogText.Reset();
        mFunctionTable.Reset();
        mSlots.clear();
    }
    cIJBPersistResource* GetResourcePart() override { return &mPart; }
    uint32_t GetFurtherInteger() override { return mFurtherInteger; }
    void SetFurtherInteger(uint32_t value) override { mFurtherInteger = value; }
    bool Reserved79() override { return false; }
    bool Reserved80() override { return false; }

private:
    // A field of the definition, 0 without one.
    int32_t Field(int32_t index) { return mDefinition ? mDefinition->GetFieldValue(index) : 0; }
    int32_t EntryTree(int32_t entry, int32_t& cached);
    cIQHCatalogTexts* Texts();
    bool CopyRef(bool (cIQHCatalogTexts::*get)(cIJBString**), cIJBString& out) {
        cIQHCatalogTexts* texts = Texts();
        cIJBString* text = nullptr;
        if (!texts || !(texts->*get)(&text) || !text)
            return false;
        out.AssignString(*text);
        text->Release();
        return true;
    }
    cJBRefPtr<cIQHTreeTable> FetchInteractionTable(uint32_t group, int32_t id);

    cPart mPart{*this};
    cJBRefPtr<cIQHResourceFile> mOwner;
    cJBRefPtr<cIQHResourceFile> mSecondOwner;
    uint32_t mSecondGroup = 0;
    int32_t mInteger = -1;
    cJBRefPtr<cIQHTreeFinder> mTreeProvider;
    cJBRefPtr<cIJBUnknown> mFurther;
    cXKString mName;
    cXKString mDescription;
    cJBRefPtr<cIQHObjectDefinition> mDefinition;
    cJBRefPtr<cIQHTreeTable> mInteractionTable;
    cJBRefPtr<cIQHObjectType> mRelated;
    cJBRefPtr<cIQHObjectFunctionTable> mFunctionTable;
    int32_t mUses = 0;
    bool mKeep = false;
    int16_t mWord = 0;
    int32_t mEntryTree[2] = {-1, -1};
    cJBRefPtr<cIQHCatalogTexts> mCatalogText;
    uint32_t mFlags = 0;
    int32_t mState = 0;
    uint32_t mFurtherInteger = 0;
    std::unordered_map<uint32_t, cJBRefPtr<cIQHSlotResource>> mSlots = decltype(mSlots)(100);
};

bool cQHObjectType::GetSlotResource(uint32_t instance, uint32_t iid, void** out) {
    auto it = mSlots.find(instance);
    if (it == mSlots.end()) {
        const cJBResourceKey key{kQHCLSID_cQHSlotResource, GetGroup(), instance, 0};
        cJBRefPtr<cIQHSlotResource> resource;
        cIJBPersistResourceManager* manager = GetResourceManager();
        if (!manager || !manager->GetResource(key, kJBIID_cIQHSlotResource, resource.ReceiveInto(), 0, 0) ||
            !resource) {
            // A resource that cannot be loaded is kept empty, so the type
            // asks only once.
            resource.Reset();
            QHCreateSlotResource()->QueryInterface(kJBIID_cIQHSlotResource, resource.ReceiveInto());
            if (resource->SetOwner(mOwner.Get(), kQHSlotNameList))
                resource->LoadFromOwner(static_cast<int16_t>(instance));
            resource->GetResourcePart()->SetKey(key);
            if (manager)
                manager->AddResource(resource->GetResourcePart());
        }
        it = mSlots.emplace(instance, resource).first;
    }
    return it->second->QueryInterface(iid, out);
}

cIJBUnknown* cQHObjectType::GetFunctionTable() {
    if (mFunctionTable)
        return mFunctionTable.Get();
    cIQHPersistSystem* persist = GetPersistSystem();
    if (!persist)
        return nullptr;
    cIQHResourceFile* package = mTreeProvider ? mTreeProvider->GetPrivateSource() : nullptr;
    cJBRefPtr<cIQHObjectFunctionTable> table;
    const int32_t result = persist->FetchTypedResource(kQHTypeOBJf, package, mPart.Key().instance,
                                                       kJBIID_cIQHObjectFunctionTable, table.ReceiveInto());
    if (result == 0 && table) {
        mFunctionTable = table;
        return mFunctionTable.Get();
    }
    if (result != -98)
        return nullptr;
    // A definition without a function table gets an empty one, stored in its
    // package. A package that refuses it (read-only) must not cost the type
    // its functions: the table is kept either way.
    table.Reset();
    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(kQHCLSID_cQHObjectFunctionTable, kJBIID_cIQHObjectFunctionTable,
                                     table.ReceiveInto()) ||
        !table)
        return nullptr;
    persist->SaveTypedResource(table.Get(), mOwner.Get(), mPart.Key().instance);
    mFunctionTable = table;
    return mFunctionTable.Get();
}

void cQHObjectType::SetFunctionTable(cIJBUnknown* table) {
    mFunctionTable.Reset();
    if (table)
        table->QueryInterface(kJBIID_cIQHObjectFunctionTable, mFunctionTable.ReceiveInto());
}

cJBRefPtr<cIQHTreeTable> cQHObjectType::FetchInteractionTable(uint32_t group, int32_t id) {
    cJBRefPtr<cIQHTreeTable> table;
    cIQHSimulatorSystem* system = GetKynSystem();
    const cJBResourceKey key{kTypeTTAB, group, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(id))),
                             0};
    if (system)
        system->GetResourceObject(key, kJBIID_cIQHTreeTable, table.ReceiveInto());
    return table;
}

cIQHTreeTable* cQHObjectType::GetInteractionTable(bool announce) {
    if (mInteractionTable)
        return mInteractionTable.Get();
    const int32_t id = GetTableId();
    if (id == 0 || id == 0xFFFF)
        return nullptr;
    mInteractionTable = FetchInteractionTable(mTreeProvider ? mTreeProvider->GetPrivateGroup() : 0, id);
    if (!mInteractionTable && mSecondGroup != 0)
        mInteractionTable = FetchInteractionTable(mSecondGroup, id);
    if (announce && mInteractionTable) {
        cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kMsgInteractionTableLoaded));
        if (server && message) {
            message->SetInterface(static_cast<cIQHObjectType*>(this));
            server->Send(message.Get());
        }
    }
    return mInteractionTable.Get();
}

int32_t cQHObjectType::GetBuildCategory(int32_t& code) {
    if (!mDefinition)
        return -1;
    code = kBuildOutputDefault;
    const int32_t a = Field(kFieldBuildA);
    const int32_t b = Field(kFieldBuildB);
    const struct {
        int32_t a, b, result, code;
    } rows[] = {
        {1, 8, 7, kBuildOutputDefault},  {1, 32, 10, kBuildOutputDefault}, {1, 256, 5, kBuildOutputWall},
        {1, 512, 6, kBuildOutputWall},   {8, 1, 11, kBuildOutputDefault},  {8, 2, 12, kBuildOutputDefault},
        {8, 4, 12, kBuildOutputDefault}, {8, 8, 13, kBuildOutputDefault},  {8, 16, 7, kBuildOutputWall},
        {8, 256, 8, kBuildOutputWall},
    };
    for (const auto& row : rows) {
        if (row.a == a && row.b == b) {
            code = row.code;
            return row.result;
        }
    }
    return -1;
}

int32_t cQHObjectType::QueryKind(int32_t kind) {
    if (!mDefinition || kind < 0 || kind > 20)
        return 0;
    if (kind <= 6)
        return Field(kFieldKindFirst + kind);
    if (kind <= 13)
        return (Field(kFieldKindFlags) >> (kind - 7)) & 1;
    if (kind <= 19)
        return (Field(kFieldKindBits) >> (kind - 14)) & 1;
    return (Field(kFieldKindFlags) >> 7) & 1;
}

int32_t cQHObjectType::EntryTree(int32_t entry, int32_t& cached) {
    if (cached != -1)
        return cached;
    auto* table = static_cast<cIQHObjectFunctionTable*>(GetFunctionTable());
    const int16_t tree = table ? table->GetActionTree(entry) : 0;
    if (entry == 1 && tree == 0)
        return cached = 0;
    // The trees' closure version: it changes whenever a tree the entry
    // reaches changes.
    if (!mTreeProvider)
        return -1;
    return cached = mTreeProvider->TreeClosureVersion(tree);
}

cIQHCatalogTexts* cQHObjectType::Texts() {
    if (mCatalogText || !mDefinition)
        return mCatalogText.Get();
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIQHCatalogTexts> texts;
    if (!com || !com->GetClassObject(kQHCLSID_cQHCatalogTexts, kJBIID_cIQHCatalogTexts, texts.ReceiveInto()) ||
        !texts)
        return nullptr;
    texts->Load(mOwner.Get(), static_cast<uint32_t>(Field(kFieldCatalogText)));
    cXKString name;
    if (!texts->GetName(name) || name.Length() == 0) {
        name.SetCStr("*");
        name.AppendChars(mName.Data(), mName.Length());
        texts->SetName(name);
    }
    mCatalogText = texts;
    return mCatalogText.Get();
}

}  // namespace

cIJBUnknown* QHCreateObjectType() { return static_cast<cIQHObjectType*>(new cQHObjectType); }
