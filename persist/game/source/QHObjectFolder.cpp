#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHObjectCloning.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/game/source/QHObjectFolderShared.h"

namespace {

std::atomic<const sQHObjectFolderSimulatorCalls*> gSimulatorCalls{nullptr};
std::atomic<QHPhysicalMemoryFn> gMemorySource{nullptr};

constexpr uint32_t kBreakpointsDirectory = 0x2BD047C9;
constexpr uint32_t kPreloadAlwaysMiB = 512;

uint32_t MachineMemoryMiB() {
    if (QHPhysicalMemoryFn source = gMemorySource.load(std::memory_order_relaxed))
        return source();
    uint32_t total = 0, available = 0;
    return GetPhysicalMemoryMB(&total, &available) ? total : 0;
}

cIJBUnknown* NewObjectFolder() { return static_cast<cIQHObjectFolder*>(new cQHObjectFolder); }

}  // namespace

// ---------------------------------------------------------------- shared helpers

namespace qhfolder {

cIQHPersistSystem* PersistSystem() { return GetPersistSystem(); }

cIJBPersistResourceManager* ResourceManager() {
    cIQHPersistSystem* system = GetPersistSystem();
    return system ? system->GetResourceManager() : nullptr;
}

bool CreateObject(uint32_t classId, uint32_t iid, void** out) {
    cIJBCOM* com = GetCOM();
    return com && com->GetClassObject(classId, iid, out) && *out;
}

bool ReadProperty(const char* name, bool fallback) {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kQHProperties, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return fallback;
    AnyBoolean value(fallback);
    const bool found = holder->CopyPropertyTo(name, value);
    holder->Release();
    return found ? value.Get() : fallback;
}

void LoadBreakpoints() {
    const sQHObjectFolderSimulatorCalls* calls = gSimulatorCalls.load(std::memory_order_relaxed);
    if (!calls || !calls->loadBreakpoints)
        return;
    cXKString path;
    GetUserDirectory(kBreakpointsDirectory, &path, 0, 0, 0);
    calls->loadBreakpoints(path);
}

void DropBehaviourState() {
    const sQHObjectFolderSimulatorCalls* calls = gSimulatorCalls.load(std::memory_order_relaxed);
    if (calls && calls->dropBehaviourState)
        calls->dropBehaviourState();
}

void PreloadResources(uint32_t type) {
    const sQHObjectFolderSimulatorCalls* calls = gSimulatorCalls.load(std::memory_order_relaxed);
    if (calls && calls->preloadResources)
        calls->preloadResources(type, 0);
}

uint32_t ObjdField(cIQHObjectType* type, int32_t field) {
    cIQHObjectDefinition* definition = type ? type->GetDefinition() : nullptr;
    return definition ? static_cast<uint32_t>(definition->GetFieldValue(field)) : 0;
}

}  // namespace qhfolder

using namespace qhfolder;

void QHSetObjectFolderSimulatorCalls(const sQHObjectFolderSimulatorCalls* calls) {
    gSimulatorCalls.store(calls, std::memory_order_relaxed);
}

void QHSetObjectFolderMemorySource(QHPhysicalMemoryFn source) {
    gMemorySource.store(source, std::memory_order_relaxed);
}

void QHRegisterObjectFolderClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHObjectFolder, NewObjectFolder);
}

bool sQHNameLess::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = ToLowerAscii(static_cast<unsigned char>(a[i]));
        const int y = ToLowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// ---------------------------------------------------------------- the object

cQHObjectFolder::cQHObjectFolder()
    : mIds{kQHMsgResourceFileChanged, kQHMsgTreeFinderChanged, kQHMsgNeighbourhoodAnnounced,
           kQHMsgNeighbourhoodUnloaded, kQHMsgNeighbourhoodSelected, kQHMsgResourcesReloaded,
           kQHMsgCatalogRebuilt} {
}

cQHObjectFolder::~cQHObjectFolder() {
    if (mLoaded)
        Shutdown();
}

bool cQHObjectFolder::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIQHObjectFolder)
        *out = static_cast<cIQHObjectFolder*>(this);
    else if (iid == kJBIID_cIQHObjectDefinitionBinder)
        *out = static_cast<cIQHObjectDefinitionBinder*>(this);
    else if (iid == kJBIID_cIJBMessageTarget)
        *out = static_cast<cIJBMessageTarget*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cQHObjectFolder::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cQHObjectFolder::SendNotice(uint32_t id, bool withData, JBWord data) {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(id));
    if (!message)
        return;
    if (withData)
        message->SetData1(data);
    server->Send(message.Get());
}

void cQHObjectFolder::Init() {
    if (cIQHPersistSystem* system = PersistSystem()) {
        const uint32_t group = system->GetLocalGroupIdOfString(cXKString(kQHGlobalGroupName));
        cJBRefPtr<cIQHResourceFile> file;
        if (CreateObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto())) {
            file->OpenGroup(group, 4);
            file->SetName(kQHGlobalGroupName);
            mGlobalFile = file;
        }
    }
    LoadBreakpoints();
    LoadObjects();
    if (!mGlobalDefinition && mGlobalFile) {
        TypeRef type;
        if (CreateObject(kQHCLSID_cQHObjectType, kJBIID_cIQHObjectType, type.ReceiveInto())) {
            const uint32_t group = mGlobalFile->GetGroup();
            type->SetOwner(group, mGlobalFile.Get());
            type->SetFurtherInteger(group);
            mGlobalDefinition = type;
        }
    }
    const bool preloadAll = ReadProperty("preloadKynResources", false);
    const uint32_t memory = MachineMemoryMiB();
    PreloadResources(kQHTypeTTAB);
    if (preloadAll || memory >= kPreloadAlwaysMiB)
        PreloadResources(kQHTypeBHAV);
    PreloadResources(kQHTypeBCON);
    mLoaded = true;
    MessageIdsSubscribe(mIds, this);
    SendNotice(kQHMsgObjectFolderChanged, false);
}

// A type let go of: its bindings and its describer, which holds the type in
// turn.
void cQHObjectFolder::Unbind(cIQHObjectType* type) {
    if (!type)
        return;
    ResetDefinition(type);
    type->SetFurtherReference(nullptr);
}

void cQHObjectFolder::FullyReset(cIQHObjectType* type) {
    if (!type)
        return;
    Unbind(type);
    type->SetInteractionTable(nullptr);
    const int32_t semiGlobal = type->GetInteger();
    if (semiGlobal != -1 && semiGlobal >= 0 && static_cast<std::size_t>(semiGlobal) < mSemiGlobals.size())
        Unbind(mSemiGlobals[static_cast<std::size_t>(semiGlobal)].Get());
}

// The resource manager keeps each filed type's registration; a folder that
// stops lets go of them, so that a later Init files the types again.
void cQHObjectFolder::ReleaseRegistration(cIQHObjectType* type) {
    cIJBPersistResource* registration = type ? type->GetResourcePart() : nullptr;
    cIJBPersistResourceManager* manager = registration ? ResourceManager() : nullptr;
    if (!manager)
        return;
    cJBResourceKey key;
    registration->GetKey(key);
    manager->ReleaseResource(key);
}

void cQHObjectFolder::Shutdown() {
    MessageIdsUnsubscribe(mIds, this);
    if (mLoaded)
        mMissing.clear();
    DropBehaviourState();
    for (TypeRef& type : mGlobalList) {
        ReleaseRegistration(type.Get());
        FullyReset(type.Get());
    }
    mGlobalList.clear();
    mGlobalIndex.Clear();
    mLookup.Clear();
    for (TypeRef& type : mSemiGlobals)
        Unbind(type.Get());
    mSemiGlobals.clear();
    mSemiGlobalByName.clear();
    Unbind(mGlobalDefinition.Get());
    mGlobalDefinition.Reset();
    SetCurrent(nullptr);
    for (auto& [name, hood] : mNeighbourhoods)
        for (TypeRef& type : hood.list) {
            ReleaseRegistration(type.Get());
            Unbind(type.Get());
        }
    mNeighbourhoods.clear();
    mGlobalFile.Reset();
    mLoaded = false;
    SendNotice(kQHMsgObjectFolderChanged, false);
}

// ---------------------------------------------------------------- indexes

bool cQHObjectFolder::IndexGlobal(uint32_t guid, cIQHObjectType* type) {
    if (!mGlobalIndex.Insert(guid, type))
        return false;
    mLookup.Set(guid, type);
    return true;
}

bool cQHObjectFolder::IndexLocal(sNeighbourhood& hood, uint32_t guid, cIQHObjectType* type) {
    if (!hood.index.Insert(guid, type))
        return false;
    if (&hood == mCurrent)
        mLookup.Insert(guid, type);
    return true;
}

void cQHObjectFolder::UnindexType(uint32_t guid, cIQHObjectType* type) {
    mGlobalIndex.Erase(guid, type);
    if (mCurrent)
        mCurrent->index.Erase(guid, type);
    if (mLookup.Erase(guid, type) && mCurrent)
        if (cIQHObjectType* local = mCurrent->index.Find(guid))
            mLookup.Insert(guid, local);
}

// The lookup index is made again in filing order (a fresh map: the nodes of
// a map refilled from another's buckets lie scattered, and lookups that miss
// pay for it).
void cQHObjectFolder::SetCurrent(sNeighbourhood* hood) {
    mCurrent = hood;
    cQHGuidIndex lookup;
    auto take = [&](const TypeList& list, const TypeIndex& index) {
        for (const TypeRef& type : list) {
            const uint32_t guid = type->Field202();
            if (index.Find(guid) == type.Get())
                lookup.Insert(guid, type.Get());
        }
    };
    take(mGlobalList, mGlobalIndex);
    if (mCurrent)
        take(mCurrent->list, mCurrent->index);
    mLookup.Swap(lookup);
}

// ---------------------------------------------------------------- queries

cIQHResourceFile* cQHObjectFolder::GetLocalCharacterValue() {
    if (!mLoaded || !mCurrent)
        return nullptr;
    for (TypeRef& type : mCurrent->list)
        if (type->IsKind2Or17()) {
            cIQHTreeFinder* finder = type->GetTreeProvider();
            return finder ? finder->GetSemiGlobalSource() : nullptr;
        }
    return nullptr;
}

int32_t cQHObjectFolder::GetGlobalCount() { return mLoaded ? static_cast<int32_t>(mGlobalList.size()) : 0; }

int32_t cQHObjectFolder::GetCount() {
    if (!mLoaded)
        return 0;
    return static_cast<int32_t>(mGlobalList.size() + (mCurrent ? mCurrent->list.size() : 0));
}

cIQHObjectType* cQHObjectFolder::GetAt(int32_t index) {
    if (!mLoaded || index < 0)
        return nullptr;
    std::size_t i = static_cast<std::size_t>(index);
    if (i < mGlobalList.size())
        return mGlobalList[i].Get();
    i -= mGlobalList.size();
    return mCurrent && i < mCurrent->list.size() ? mCurrent->list[i].Get() : nullptr;
}

cIQHObjectType* cQHObjectFolder::FindByGUID(uint32_t guid) {
    if (!mLoaded)
        return nullptr;
    return mLookup.Find(guid);
}

cIQHObjectType* cQHObjectFolder::FindByScopeTable(cIQHTreeFinder* finder) {
    cIQHObjectType* found = nullptr;
    if (mLoaded)
        ForEachType([&](cIQHObjectType* type) {
            if (type->GetTreeProvider() != finder)
                return true;
            found = type;
            return false;
        });
    return found;
}

cIQHObjectType* cQHObjectFolder::FindByName(const char* name) {
    cIQHObjectType* found = nullptr;
    if (mLoaded && name)
        ForEachType([&](cIQHObjectType* type) {
            const char* own = type->GetNameChars();
            if (!own || !cXKString(own).EqualsCStr(name, false))
                return true;
            found = type;
            return false;
        });
    return found;
}

cIQHObjectType* cQHObjectFolder::FindByTableIndex(int32_t index) {
    if (!mLoaded || index <= 0 || static_cast<std::size_t>(index) >= mTable.size())
        return nullptr;
    return FindByGUID(mTable[static_cast<std::size_t>(index)]);
}

cIQHObjectType* cQHObjectFolder::GetGlobalDefinition() { return mLoaded ? mGlobalDefinition.Get() : nullptr; }

cIQHObjectType* cQHObjectFolder::GetGlobalAt(int32_t index) {
    if (!mLoaded || index < 0 || static_cast<std::size_t>(index) >= mGlobalList.size())
        return nullptr;
    return mGlobalList[static_cast<std::size_t>(index)].Get();
}

bool cQHObjectFolder::IsFixedDefinitionA(cIQHObjectType* type) {
    return type == GetDefinition4C859106() || type == GetDefinitionACC53DFF() || type == GetDefinitionEC85F0F3();
}

bool cQHObjectFolder::IsFixedDefinitionB(cIQHObjectType* type) {
    return type == GetDefinition000007C4() || type == GetDefinitionECFEDB37();
}

bool cQHObjectFolder::IsFixedDefinitionC(cIQHObjectType* type) { return type == GetDefinition6CD4A8BC(); }

// ---------------------------------------------------------------- multi-tile objects

namespace {

cIQHObjectDefinition* Objd(cIQHObjectType* type) { return type ? type->GetDefinition() : nullptr; }

bool IsSingle(cIQHObjectType* type) {
    cIQHObjectDefinition* objd = Objd(type);
    return !objd || objd->IsSingleTile();
}

}  // namespace

cIQHObjectType* cQHObjectFolder::FindMultiTilePart(cIQHObjectType* type, int32_t x, int32_t y, int32_t level) {
    if (!mLoaded || x < 0 || y < 0 || IsSingle(type))
        return nullptr;
    cIQHObjectDefinition* objd = Objd(type);
    const int32_t group = objd->GetFieldValue(kQHFieldMultiTileGroup);
    const int32_t position = objd->ComposeGroupAndPart(x, y);
    for (int32_t i = 0, n = GetCount(); i < n; ++i) {
        cIQHObjectType* candidate = GetAt(i);
        cIQHObjectDefinition* other = Objd(candidate);
        if (other && candidate->IsSameGroup(type) && other->GetFieldValue(kQHFieldMultiTileGroup) == group &&
            other->GetFieldValue(kQHFieldTilePosition) == position && other->GetFieldValue(kQHFieldLevel) == level)
            return candidate;
    }
    return nullptr;
}

cIQHObjectType* cQHObjectFolder::FindMultiTileLead(cIQHObjectType* type) {
    if (!mLoaded || IsSingle(type))
        return nullptr;
    const int32_t group = Objd(type)->GetFieldValue(kQHFieldMultiTileGroup);
    for (int32_t i = 0, n = GetCount(); i < n; ++i) {
        cIQHObjectType* candidate = GetAt(i);
        cIQHObjectDefinition* other = Objd(candidate);
        if (other && candidate->IsSameGroup(type) && other->GetFieldValue(kQHFieldMultiTileGroup) == group &&
            other->GetFieldValue(kQHFieldMultiTileLead) != 0)
            return candidate;
    }
    return FindMultiTilePart(type, 0, 0, 0);
}

cIQHObjectType* cQHObjectFolder::FindMultiTileMaster(cIQHObjectType* type) {
    if (!mLoaded || !type)
        return nullptr;
    if (IsSingle(type))
        return type;
    const int32_t group = Objd(type)->GetFieldValue(kQHFieldMultiTileGroup);
    for (int32_t i = 0, n = GetCount(); i < n; ++i) {
        cIQHObjectType* candidate = GetAt(i);
        cIQHObjectDefinition* other = Objd(candidate);
        if (other && candidate->IsSameGroup(type) && other->GetFieldValue(kQHFieldMultiTileGroup) == group &&
            other->IsMultiTileMaster())
            return candidate;
    }
    return nullptr;
}

cIQHObjectType* cQHObjectFolder::FindMultiTileSubPart(cIQHObjectType* type, int32_t n) {
    if (!mLoaded || IsSingle(type) || n < 0)
        return nullptr;
    const int32_t group = Objd(type)->GetFieldValue(kQHFieldMultiTileGroup);
    int32_t seen = 0;
    for (int32_t i = 0, count = GetCount(); i < count; ++i) {
        cIQHObjectType* candidate = GetAt(i);
        cIQHObjectDefinition* other = Objd(candidate);
        if (other && candidate->IsSameGroup(type) && other->GetFieldValue(kQHFieldMultiTileGroup) == group &&
            !other->IsMultiTileMaster() && seen++ == n)
            return candidate;
    }
    return nullptr;
}

// ---------------------------------------------------------------- removal, reload, refresh

bool cQHObjectFolder::RemoveDefinition(cIQHObjectType* type) {
    if (!type)
        return false;
    TypeList* list = &mGlobalList;
    auto it = std::find_if(list->begin(), list->end(), [&](const TypeRef& t) { return t.Get() == type; });
    if (it == list->end()) {
        if (!mCurrent)
            return false;
        list = &mCurrent->list;
        it = std::find_if(list->begin(), list->end(), [&](const TypeRef& t) { return t.Get() == type; });
        if (it == list->end())
            return false;
    }
    TypeRef held = *it;
    list->erase(it);
    const uint32_t guid = type->Field202();
    // Only this type's own entry goes: another type of the same GUID may
    // stand in the other index.
    UnindexType(guid, type);
    SendNotice(kQHMsgObjectTypeRemoved, true, guid);
    SendNotice(kQHMsgObjectFolderChanged, true, 0);
    ReleaseRegistration(type);
    FullyReset(type);
    return true;
}

void cQHObjectFolder::ReloadCommon() {
    SendNotice(kQHMsgObjectTypesReloading, true, 0);
    DropBehaviourState();
    if (mGlobalFile) {
        if (mGlobalDefinition)
            if (cIQHTreeFinder* finder = mGlobalDefinition->GetTreeProvider())
                finder->DropCachedTrees();
        mGlobalFile->Close(true);
    }
}

// A type's trees are dropped and its resource files closed, so that the
// next use reads them again.
void cQHObjectFolder::ReloadType(cIQHObjectType* type, bool semiGlobal) {
    if (cIQHTreeFinder* finder = type->GetTreeProvider())
        finder->DropCachedTrees();
    if (cIQHResourceFile* own = type->GetOwner())
        own->Close(true);
    if (cIQHResourceFile* semi = semiGlobal ? type->GetSecondOwner() : nullptr)
        semi->Close(true);
}

void cQHObjectFolder::PurgeAndFlush() {
    if (cIQHPersistSystem* system = PersistSystem()) {
        system->PurgeGameCaches();
        system->GetResourceManager()->FlushSegments();
    }
}

void cQHObjectFolder::ReloadDefinition(cIQHObjectType* type) {
    if (!type)
        return;
    ReloadCommon();
    if (type->GetTreeProvider())
        ReloadType(type, true);
    PurgeAndFlush();
}

void cQHObjectFolder::ReloadAllDefinitions() {
    if (!mLoaded)
        return;
    ReloadCommon();
    for (TypeRef& type : mGlobalList)
        ReloadType(type.Get(), true);
    for (TypeRef& type : mSemiGlobals)
        ReloadType(type.Get(), false);
    PurgeAndFlush();
}

void cQHObjectFolder::RefreshCommon() {
    LoadBreakpoints();
    if (mGlobalFile) {
        mGlobalFile->Reopen();
        if (mGlobalDefinition)
            if (cIQHTreeFinder* finder = mGlobalDefinition->GetTreeProvider())
                finder->ApplyAllBreakpoints();
    }
}

// A type takes up the behaviour resources that changed on disk.
void cQHObjectFolder::RefreshType(cIQHObjectType* type, bool semiGlobal) {
    type->Unload();
    if (cIQHResourceFile* own = type->GetOwner())
        own->Reopen();
    if (cIQHResourceFile* semi = semiGlobal ? type->GetSecondOwner() : nullptr)
        semi->Reopen();
    if (cIQHTreeFinder* finder = type->GetTreeProvider())
        finder->ApplyAllBreakpoints();
}

void cQHObjectFolder::RefreshDefinition(cIQHObjectType* type) {
    if (!type)
        return;
    RefreshCommon();
    RefreshType(type, true);
    SendNotice(kQHMsgObjectTypesRefreshed, true, 0);
}

void cQHObjectFolder::RefreshAllDefinitions() {
    if (!mLoaded)
        return;
    if (cIQHPersistSystem* system = PersistSystem())
        system->MountContent(kQHMountObjects);
    RefreshCommon();
    for (TypeRef& type : mGlobalList)
        RefreshType(type.Get(), true);
    for (TypeRef& type : mSemiGlobals)
        RefreshType(type.Get(), false);
    SendNotice(kQHMsgObjectTypesRefreshed, true, 0);
}

// ---------------------------------------------------------------- binder

void cQHObjectFolder::ResetDefinition(cIQHObjectType* type) {
    if (!type)
        return;
    type->SetTreeProvider(nullptr);
    type->SetDefinition(nullptr);
    type->SetCatalogText(nullptr);
    type->SetFunctionTable(nullptr);
}

void cQHObjectFolder::RebindDefinition(cIQHObjectType* type) {
    if (!type)
        return;
    cIQHPersistSystem* system = PersistSystem();
    if (!system)
        return;
    const cJBResourceKey key{kQHTypeOBJD, type->GetGroup(),
                             static_cast<uint32_t>(static_cast<int32_t>(type->GetInstance())), 0};
    cJBRefPtr<cIQHObjectDefinition> objd;
    if (!system->GetResource(key, kJBIID_cIQHObjectDefinition, objd.ReceiveInto(), 0, 0) || !objd)
        return;
    type->SetDefinition(objd.Get());
    cJBRefPtr<cIQHTreeFinder> finder;
    if (CreateObject(kQHCLSID_cQHTreeFinder, kJBIID_cIQHTreeFinder, finder.ReceiveInto())) {
        finder->Init(static_cast<int32_t>(type->Field202()),
                     static_cast<cIQHPrimitiveDescriber*>(type->GetFurtherReference()), mGlobalFile.Get(),
                     type->GetOwner(), type->GetSecondOwner());
        type->SetTreeProvider(finder.Get());
    }
    type->SetFunctionTable(nullptr);
    if (cIQHResourceFile* own = type->GetOwner())
        if (own->GetKind() == 1)
            LinkToTemplate(type);
}

cIQHObjectType* cQHObjectFolder::GetRelatedType(cIQHObjectType* type) {
    if (!type || ObjdField(type, kQHFieldObjectType) != 2)
        return nullptr;
    cIQHObjectType* source = FindByGUID(ObjdField(type, kQHFieldTemplateGuid));
    return source && ObjdField(source, kQHFieldObjectType) == 16 ? source : nullptr;
}

void cQHObjectFolder::LinkToTemplate(cIQHObjectType* type) {
    cIQHObjectType* source = GetRelatedType(type);
    if (!source)
        return;
    cIQHTreeFinder* own = type->GetTreeProvider();
    cIQHTreeFinder* pattern = source->GetTreeProvider();
    if (own && pattern)
        own->SetPrivateSource(pattern->GetPrivateGroup(), pattern->GetPrivateSource());
    type->SetEntryTree0(source->EntryTree0());
    type->SetEntryTree1(source->EntryTree1());
}

// ---------------------------------------------------------------- codes, package groups, inventory

int32_t cQHObjectFolder::RegisterDefinitionCodes(cIQHCodeRegistry* receiver) {
    if (receiver)
        ForEachType([&](cIQHObjectType* type) {
            const uint32_t code = ObjdField(type, kQHFieldCode) & 0xFFFF;
            if (code == 0)
                return true;
            cJBRefPtr<cIQHAttributeArray> pair;
            if (CreateObject(kQHCLSID_cQHAttributeArray, kJBIID_cIQHAttributeArray, pair.ReceiveInto())) {
                pair->Init(ObjdField(type, kQHFieldGuid), static_cast<uint32_t>(ObjdField(type, kQHFieldCode)));
                receiver->AddCode(pair.Get());
            }
            return true;
        });
    return GetCount();
}

void cQHObjectFolder::CollectPackageGroupDefinitions(uint32_t packageGroup, JBObjectTypeSet& out) {
    out.clear();
    ForEachType([&](cIQHObjectType* type) {
        if (type->GetFurtherInteger() == packageGroup)
            out.insert(type);
        return true;
    });
}

JBInventory& cQHObjectFolder::GetInventory(JBInventory& out) {
    out = mInventory;
    return out;
}

bool cQHObjectFolder::HasUnresolvedObjects() {
    if (!mLoaded)
        return false;
    return std::any_of(mMissing.begin(), mMissing.end(),
                       [](const cJBRefPtr<cIQHPackageObjectEntry>& entry) { return entry->GetValue1() != 2; });
}

cIQHPackageObjectEntry* cQHObjectFolder::FindMissingObject(int32_t value) {
    for (auto& entry : mMissing)
        if (entry->GetValue2() == value)
            return entry.Get();
    return nullptr;
}

bool cQHObjectFolder::ClonePackage(uint32_t iid, void** out, uint32_t mountClass, cIQHObjectType* type,
                                   const cIJBString& folder, const cIJBString& newName,
                                   const cIJBString* displayName, bool edit, bool keepOrigin, uint32_t guid) {
    return QHClonePackage(iid, out, mountClass, type, folder, newName, displayName, edit, keepOrigin, guid);
}

bool cQHObjectFolder::CloneDefinition(cIQHObjectType* type, const cIJBString& newName) {
    return QHCloneDefinition(type, newName);
}
