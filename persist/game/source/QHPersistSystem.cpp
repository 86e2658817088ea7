// The persistence system as a service: its interfaces, start-up, tick, idle
// step and shut-down, resource-event listeners, group names, registered
// objects and stamp tables.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBHash.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKThread.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBResourceCache.h"
#include "persist/game/h/QHAgingResourceCache.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/game/h/QHStampTable.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr uint32_t FourCC(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}


// The typed-resource factory, the string-table factories and the classes of
// the simulator and behaviour subsystems, by resource type, in the order of
// registration.
struct sFactoryRow {
    uint32_t factoryClass;
    uint32_t type;
};
constexpr uint32_t kTyped = kQHCLSID_cQHTypedResourceFactory;
constexpr uint32_t kTables = kQHCLSID_cQHStringTableFactory;
constexpr sFactoryRow kFactoryRows[] = {
    {0xABA91DE9, FourCC("TTAB")}, {0xCC3113E4, 0x2C310F46}, {0xAC870753, 0x8C870733},
    {0xAC870757, 0x8C870743},     {kTyped, FourCC("OBJD")}, {kTyped, FourCC("BCON")},
    {kTyped, FourCC("CARR")},     {kTyped, FourCC("BHAV")}, {kTyped, FourCC("TREE")},
    {kTyped, FourCC("OBJf")},     {kTyped, 0x0C06B721},     {kTyped, 0xABD0DC63},
    {kTyped, 0xABCB5DA4},         {kTyped, FourCC("NGBH")}, {kTyped, 0x0BF999E7},
    {kTyped, 0xCC2A6A34},         {kTyped, 0xAACE2EFB},     {kTyped, FourCC("FAMI")},
    {kTyped, FourCC("FAMh")},     {kTyped, 0xCC8A6A69},     {kTyped, 0xAC8A7A2E},
    {kTyped, FourCC("TATT")},     {kTyped, 0xAC506764},     {kTyped, FourCC("SIMI")},
    {kTables, FourCC("STR#")},    {kTables, FourCC("CTSS")}, {kTables, FourCC("TTAs")},
    {kTyped, 0xCD8B6498},         {kTyped, 0x2DB5C0F4},     {kTyped, 0x6DB6F410},
    {kTyped, 0x6E9C59CF},         {kTyped, 0x104F6A6E},     {kTyped, 0x3053CF74},
    {kTables, FourCC("FAMs")},
};

// The groups of the user interface, with their ids. "vav" and "vav_shared"
// keep ids that are not the hash of their names: content refers to them by
// those ids.
struct sNamedGroup {
    const char* name;
    uint32_t id;
};
constexpr sNamedGroup kNamedGroups[] = {
    {"uitext", 0x7FA7DC7C},      {"build", 0x7F606C7A},   {"live", 0x7F96C284},    {"vav", 0x7F549C7F},
    {"ecas", 0x7F8760BB},        {"credits", 0x7F52F7D1}, {"neighborhood", 0x7F3A262A},
    {"options", 0x7F232750},     {"Tutorial", 0x7FC66556}, {"vav_shared", 0x7F2128D7},
    {"musictitles", 0x7FF20EAC}, {"behavior", 0x7FE59FD0}, {"global", 0x7FD46CD0},
};

// The key of the named-group map: lower case, up to the first '.'.
std::string GroupNameKey(const char* name) {
    std::string key;
    for (const char* p = name ? name : ""; *p && *p != '.'; ++p)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return key;
}

const cJBResourceKey kNoKey{};

}  // namespace

// ---------------------------------------------------------------- helpers

std::string QHLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool QHEqualsNoCase(const std::string& a, const char* b) { return TextEqualsNoCase(a.c_str(), b ? b : ""); }

namespace {
std::string LastComponent(const char* path) {
    std::string text(path ? path : "");
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const std::size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}
}  // namespace

std::string QHPathName(const char* path) {
    std::string name = LastComponent(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string QHPathExtension(const char* path) {
    std::string name = LastComponent(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

cIQHResourceManager* QHGetResourceManager() {
    cIQHPersistSystem* persist = GetPersistSystem();
    return persist ? dynamic_cast<cIQHResourceManager*>(persist->GetResourceManager()) : nullptr;
}

// ---------------------------------------------------------------- construction

cQHPersistSystem::cQHPersistSystem() {
    mGroupIndex.reserve(100);
    mSegmentGroups.reserve(100);
    mGroupsCache.reserve(100);
    mSegmentsByPath.reserve(100);
    mRemountReuse.reserve(100);
    mCreatedThisPass.reserve(100);
    mNamedGroups.reserve(100);
    mStampTables.reserve(100);
    mRegisteredObjects.reserve(100);
    mCreatingThreadId = plat::CurrentThreadId();
}

cQHPersistSystem::~cQHPersistSystem() {
    // A service dropped without its shut-down still lets its opener finish.
    if (mBackgroundThread && mBackgroundThread->IsRunning())
        mBackgroundThread->Wait(0);
    for (cIQHPersistListener* listener : mListeners)
        listener->Release();
}

bool cQHPersistSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    switch (iid) {
    case kJBIID_cIJBPersistResourceManager:
        *out = static_cast<cIQHResourceManager*>(this);
        break;
    case kJBIID_cIQHPersistSystem:
        *out = static_cast<cIQHPersistSystem*>(this);
        break;
    case kJBIID_cIJBFrameWorkHook:
        *out = static_cast<cIJBFrameWorkHook*>(this);
        break;
    case kJBIID_cIQHGroupNameLookup:
        *out = static_cast<cIQHGroupNameLookup*>(this);
        break;
    default:
        return cJBSystemService::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

uint32_t cQHPersistSystem::AddRef() { return cJBSystemService::AddRef(); }
uint32_t cQHPersistSystem::Release() { return cJBSystemService::Release(); }

int32_t cQHPersistSystem::GetServicePriority() { return kQHPersistSystemPriority; }

// ---------------------------------------------------------------- the base's operations

bool cQHPersistSystem::CreateResourceOfType(uint32_t type, uint32_t iid, void** out, uint32_t option1,
                                            uint32_t option2) {
    return cJBPersistService::CreateResourceOfType(type, iid, out, option1, option2);
}
bool cQHPersistSystem::CreateResourceWithKey(const cJBResourceKey& key, uint32_t iid, void** out,
                                             uint32_t option1, uint32_t option2) {
    return cJBPersistService::CreateResourceWithKey(key, iid, out, option1, option2);
}
bool cQHPersistSystem::AddResource(cIJBPersistResource* resource) { return cJBPersistService::AddResource(resource); }
bool cQHPersistSystem::AddResourceWithKey(const cJBResourceKey& key, cIJBPersistResource* resource) {
    return cJBPersistService::AddResourceWithKey(key, resource);
}
bool cQHPersistSystem::ReleaseResource(const cJBResourceKey& key) { return cJBPersistService::ReleaseResource(key); }
bool cQHPersistSystem::IsResourceLoaded(const cJBResourceKey& key) {
    return cJBPersistService::IsResourceLoaded(key);
}
bool cQHPersistSystem::SaveResources(const JBResourceKeyList& keys, cIJBPersistDBSegment* segment) {
    return cJBPersistService::SaveResources(keys, segment);
}
bool cQHPersistSystem::SaveResourceByKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) {
    return cJBPersistService::SaveResourceByKey(key, segment);
}
bool cQHPersistSystem::SaveResource(cIJBPersistResource* resource, const cJBResourceKey& key,
                                    cIJBPersistDBSegment* segment) {
    return cJBPersistService::SaveResource(resource, key, segment);
}
uint32_t cQHPersistSystem::GetLoadedResourceKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    return cJBPersistService::GetLoadedResourceKeys(out, filter);
}
uint32_t cQHPersistSystem::GetLoadedResourceKeysOfType(JBResourceKeyList& out, uint32_t type) {
    return cJBPersistService::GetLoadedResourceKeysOfType(out, type);
}
uint32_t cQHPersistSystem::GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    return cJBPersistService::GetRecordKeys(out, filter);
}
bool cQHPersistSystem::RegisterFactory(uint32_t factoryClassId, uint32_t type, cIJBResourceFactory* factory) {
    return cJBPersistService::RegisterFactory(factoryClassId, type, factory);
}
bool cQHPersistSystem::UnregisterFactory(uint32_t factoryClassId) {
    return cJBPersistService::UnregisterFactory(factoryClassId);
}
bool cQHPersistSystem::GetFactoryForType(uint32_t type, cIJBResourceFactory** out) {
    return cJBPersistService::GetFactoryForType(type, out);
}
bool cQHPersistSystem::GetFactoryForKey(const cJBResourceKey& key, cIJBResourceFactory** out) {
    return cJBPersistService::GetFactoryForKey(key, out);
}
bool cQHPersistSystem::GetFactoryForResource(cIJBPersistResource* resource, cIJBResourceFactory** out) {
    return cJBPersistService::GetFactoryForResource(resource, out);
}
uint32_t cQHPersistSystem::GetFactoryCount() { return cJBPersistService::GetFactoryCount(); }
cIJBResourceFactory* cQHPersistSystem::GetFactoryByIndex(uint32_t index) {
    return cJBPersistService::GetFactoryByIndex(index);
}
bool cQHPersistSystem::HasSegment(cIJBPersistDBSegment* segment) { return cJBPersistService::HasSegment(segment); }
bool cQHPersistSystem::FlushSegments() { return cJBPersistService::FlushSegments(); }
bool cQHPersistSystem::FindSegmentByID(uint32_t id, cIJBPersistDBSegment** out) {
    return cJBPersistService::FindSegmentByID(id, out);
}
uint32_t cQHPersistSystem::GetSegmentCount() { return cJBPersistService::GetSegmentCount(); }
cIJBPersistDBSegment* cQHPersistSystem::GetSegmentByIndex(uint32_t index) {
    return cJBPersistService::GetSegmentByIndex(index);
}
bool cQHPersistSystem::ForEachSegment(JBSegmentCallbackFn callback, JBWord user) {
    return cJBPersistService::ForEachSegment(callback, user);
}
uint32_t cQHPersistSystem::GetSegments(cIJBPersistDBSegment** segments, uint32_t& count) {
    return cJBPersistService::GetSegments(segments, count);
}
bool cQHPersistSystem::CloseRecord(const cJBResourceKey& key, cIJBPersistDBRecord*& record) {
    return cJBPersistService::CloseRecord(key, record);
}
bool cQHPersistSystem::AddCache(cIJBResourceCache* cache) { return cJBPersistService::AddCache(cache); }
bool cQHPersistSystem::RemoveCache(cIJBResourceCache* cache) { return cJBPersistService::RemoveCache(cache); }
bool cQHPersistSystem::GetAutoPurge() { return cJBPersistService::GetAutoPurge(); }
bool cQHPersistSystem::SetAutoPurge(bool on) { return cJBPersistService::SetAutoPurge(on); }
bool cQHPersistSystem::PurgeCaches() { return cJBPersistService::PurgeCaches(); }
bool cQHPersistSystem::SetCacheSegment(cIJBPersistDBSegment* segment) {
    return cJBPersistService::SetCacheSegment(segment);
}
cIJBPersistDBSegment* cQHPersistSystem::GetCacheSegment() { return cJBPersistService::GetCacheSegment(); }
bool cQHPersistSystem::FlushCacheSegment() { return cJBPersistService::FlushCacheSegment(); }
bool cQHPersistSystem::CacheResource(const cJBResourceKey& key, cIJBPersistResource* resource) {
    return cJBPersistService::CacheResource(key, resource);
}
bool cQHPersistSystem::CreateEmptyResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                           uint32_t option2) {
    return cJBPersistService::CreateEmptyResource(key, iid, out, option1, option2);
}
bool cQHPersistSystem::LoadFromSegment(const cJBResourceKey& key, cIJBResourceFactory* factory,
                                       cIJBPersistDBSegment* segment, uint32_t iid, void** out, uint32_t option1,
                                       uint32_t option2) {
    return cJBPersistService::LoadFromSegment(key, factory, segment, iid, out, option1, option2);
}

// ---------------------------------------------------------------- small operations

cIJBPersistResourceManager* cQHPersistSystem::GetResourceManager() { return static_cast<cIQHResourceManager*>(this); }

void cQHPersistSystem::Reserved14(JBWord, JBWord) {}
void cQHPersistSystem::Reserved38() {}

bool cQHPersistSystem::OnCreated() { return true; }

void cQHPersistSystem::SetDefaultSegmentKind(int32_t kind) { mDefaultSegmentKind = kind; }
bool cQHPersistSystem::HasVersionSignature() { return mHasVersionSignature; }
void cQHPersistSystem::SetAutoFlushInterval(uint32_t milliseconds) { mAutoFlushInterval = milliseconds; }
uint32_t cQHPersistSystem::GetAutoFlushInterval() { return mAutoFlushInterval; }

void cQHPersistSystem::NotifySegmentRemoval() {
    if (mSpecLoader)
        mSpecLoader->Clear();
}

bool cQHPersistSystem::RequestBackground(const cJBResourceKey& key, uint32_t priority, uint32_t maxWait,
                                         bool isPrivate, bool dependency) {
    return !mSpecLoader || mSpecLoader->Request(key, isPrivate, dependency, priority, maxWait, maxWait);
}

bool cQHPersistSystem::TakeBackground(const cJBResourceKey& key, uint32_t iid, void** out, bool* found) {
    if (mSpecLoader)
        return mSpecLoader->Take(key, iid, out, 0, 0, found);
    if (found)
        *found = false;
    return LoadResourceUncached(key, iid, out, 0, 0);
}

bool cQHPersistSystem::IsBackgroundAvailable(const cJBResourceKey& key) {
    return mSpecLoader && mSpecLoader->IsAvailable(key);
}

bool cQHPersistSystem::IsBackgroundQueued(const cJBResourceKey& key) {
    return mSpecLoader && mSpecLoader->IsQueued(key);
}

void cQHPersistSystem::RegisterObject(uint32_t id, cIJBUnknown* object) {
    ScopedLock hold(mSegmentLock);
    if (object)
        mRegisteredObjects[id] = cJBRefPtr<cIJBUnknown>(object);
    else
        mRegisteredObjects.erase(id);
}

cIJBUnknown* cQHPersistSystem::GetRegisteredObject(uint32_t id) {
    ScopedLock hold(mSegmentLock);
    auto it = mRegisteredObjects.find(id);
    return it == mRegisteredObjects.end() ? nullptr : it->second.Get();
}

bool cQHPersistSystem::LockSegmentList() { return mSegmentLock.Lock() != 0; }
bool cQHPersistSystem::UnlockSegmentList() { return mSegmentLock.Unlock() == 0; }

// ---------------------------------------------------------------- group names

void cQHPersistSystem::StoreNamedGroup(const char* name, uint32_t id, bool replace) {
    ScopedLock hold(mNamesLock);
    std::string key = GroupNameKey(name);
    if (replace)
        mNamedGroups[key] = id;
    else
        mNamedGroups.emplace(std::move(key), id);
}

uint32_t cQHPersistSystem::GetLocalGroupId(const char* name) {
    ScopedLock hold(mNamesLock);
    auto [it, added] = mNamedGroups.emplace(GroupNameKey(name), 0);
    if (added)
        it->second = 0x6F000000u | mLocalGroupCounter++;
    return it->second;
}

uint32_t cQHPersistSystem::GetLocalGroupIdOfString(const cIJBString& name) { return GetLocalGroupId(name.CStr()); }

uint32_t cQHPersistSystem::GetGroupId(const char* name) { return GetLocalGroupId(name); }

uint32_t cQHPersistSystem::GetNamedGroupCount() {
    ScopedLock hold(mNamesLock);
    return static_cast<uint32_t>(mNamedGroups.size());
}

uint32_t cQHPersistSystem::HashGroupName(const char* name) {
    const char* text = name ? name : "";
    const char* dot = std::strchr(text, '.');
    const std::string cut = dot ? std::string(text, dot) : std::string(text);
    return HashCRC24(cut.c_str(), true) | 0x7F000000u;
}

uint32_t cQHPersistSystem::HashGroupNameOfSegment(cIJBPersistDBSegment* segment) {
    cXKString path;
    if (segment)
        segment->GetPath(path);
    return HashGroupName(QHPathName(path.CStr()).c_str());
}

// ---------------------------------------------------------------- listeners

void cQHPersistSystem::Notify(int32_t event, const cJBResourceKey& key) {
    // Most runs have no listener: the common lookups then take no lock.
    if (mListenerCount.load(std::memory_order_relaxed) == 0)
        return;
    ScopedLock hold(mKeyLock);
    // A listener may add or remove listeners from its callback: the walk
    // goes over a copy.
    std::vector<cJBRefPtr<cIQHPersistListener>> listeners(mListeners.begin(), mListeners.end());
    for (auto& listener : listeners)
        listener->OnResourceEvent(event, &key);
}

void cQHPersistSystem::AddListener(cIQHPersistListener* listener) {
    if (!listener)
        return;
    ScopedLock hold(mKeyLock);
    listener->AddRef();
    mListeners.push_back(listener);
    mListenerCount.store(static_cast<uint32_t>(mListeners.size()), std::memory_order_relaxed);
    listener->OnResourceEvent(kQHEventListenerAdded, &kNoKey);
}

void cQHPersistSystem::RemoveListener(cIQHPersistListener* listener) {
    if (!listener)
        return;
    ScopedLock hold(mKeyLock);
    cJBRefPtr<cIQHPersistListener> keep(listener);
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it != mListeners.end()) {
        mListeners.erase(it);
        listener->Release();
    }
    mListenerCount.store(static_cast<uint32_t>(mListeners.size()), std::memory_order_relaxed);
    listener->OnResourceEvent(kQHEventListenerRemoved, &kNoKey);
}

// ---------------------------------------------------------------- stamp tables

bool cQHPersistSystem::GetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, cIJBVariant** out) {
    ScopedLock hold(mKeyLock);
    cIJBPersistDBSegment* cache = GetCacheSegment();
    if (!cache)
        return false;
    auto it = mStampTables.find(tableId);
    if (it == mStampTables.end()) {
        const cJBResourceKey recordKey{kQHStampTableRecordType, 0, tableId, 0};
        cIJBPersistDBRecord* record = nullptr;
        if (!cache->OpenRecord(recordKey, &record, kJBRecordAccessRead) || !record) {
            if (record)
                record->Release();
            return false;
        }
        auto table = std::make_unique<cQHStampTable>();
        auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
        if (!serial || !table->Read(*serial)) {
            // Unreadable: start again from an empty table, written back later.
            table = std::make_unique<cQHStampTable>();
            table->SetChanged(true);
            mStampTablesDirty = true;
        }
        serial.Reset();
        cache->CloseRecord(record);
        record->Release();
        it = mStampTables.emplace(tableId, std::move(table)).first;
    }
    cQHStampTable& table = *it->second;
    uint32_t stamp = 0;
    if (FindRecordStamp(key, stamp) && stamp != 0) {
        const bool found = table.Get(key, stamp, out);
        if (table.IsChanged())
            mStampTablesDirty = true;
        return found;
    }
    table.Remove(key);
    if (table.IsChanged())
        mStampTablesDirty = true;
    return false;
}

bool cQHPersistSystem::SetStampTableEntry(uint32_t tableId, const cJBResourceKey& key, const cIJBVariant& value) {
    ScopedLock hold(mKeyLock);
    if (!GetCacheSegment())
        return false;
    uint32_t stamp = 0;
    if (!FindRecordStamp(key, stamp) || stamp == 0)
        return false;
    auto& table = mStampTables[tableId];
    if (!table)
        table = std::make_unique<cQHStampTable>();
    table->Set(key, stamp, value);
    mStampTablesDirty = true;
    return true;
}

void cQHPersistSystem::WriteStampTables() {
    ScopedLock hold(mKeyLock);
    if (!mStampTablesDirty)
        return;
    cIJBPersistDBSegment* cache = GetCacheSegment();
    for (auto& [id, table] : mStampTables) {
        if (!cache || !table->IsChanged())
            continue;
        // The table replaces what its record held (opening for writing makes
        // the record when it is missing).
        const cJBResourceKey recordKey{kQHStampTableRecordType, 0, id, 0};
        cIJBPersistDBRecord* record = nullptr;
        if (cache->OpenRecord(recordKey, &record, kJBRecordAccessWrite) && record) {
            auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
            if (serial && record->SetLength(0) && table->Write(*serial)) {
                serial.Reset();
                cache->CloseRecord(record);
            } else {
                serial.Reset();
                cache->AbortRecord(record);
            }
        }
        if (record)
            record->Release();
        // A table that could not be written is not tried again each tick.
        table->SetChanged(false);
    }
    mStampTablesDirty = false;
}

// ---------------------------------------------------------------- start and stop

bool cQHPersistSystem::Init() {
    cJBPersistService::Init();
    QHCreateResourceFileShared();

    auto* general = new cQHAgingResourceCache;
    auto* definitions = new cQHAgingResourceCache;
    definitions->SetMode(2);
    definitions->SetFilter(QHNewTypeKeyFilter(eQHTypeFilter::kDefinitions));
    auto* tables = new cQHAgingResourceCache;
    tables->SetFilter(QHNewTypeKeyFilter(eQHTypeFilter::kStringTables));
    tables->SetSizeLimit(100);
    tables->SetMode(1);
    auto* behaviour = new cJBResourceCache;
    behaviour->SetFilter(QHNewTypeKeyFilter(eQHTypeFilter::kBehaviour));
    mAgingCaches[0] = general;
    mAgingCaches[1] = definitions;
    mAgingCaches[2] = tables;
    cIJBResourceCache* made[4] = {general, definitions, tables, behaviour};
    for (int i = 0; i < 4; ++i) {
        mCaches[i] = cJBRefPtr<cIJBResourceCache>(made[i]);
        AddCache(made[i]);
    }

    JBDirectoryList sysFolders;
    GetUserDirectoryList(kQHDirSys, &sysFolders, 1, 0, static_cast<JBWord>(-1));
    for (const std::string& folder : sysFolders) {
        std::string path = folder;
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path.push_back('/');
        path += "Version.sig";
        if (PathExists(cXKString(path.c_str()))) {
            SetDefaultSegmentKind(kQHSegmentKindPackage);
            mHasVersionSignature = true;
            break;
        }
    }

    // Factories of subsystems that are not there yet fail and are passed over.
    for (const sFactoryRow& row : kFactoryRows)
        RegisterFactory(row.factoryClass, row.type, nullptr);

    cIJBCOM* com = GetCOM();
    auto makeStringFactory = [&](uint32_t classId, cJBRefPtr<cIQHStringFactory>& held, uint32_t type) {
        held.Reset();
        if (com)
            com->GetClassObject(classId, kJBIID_cIQHStringFactory, held.ReceiveInto());
        auto factory = JBQueryRef<cIJBResourceFactory>(held.Get(), kJBIID_cIJBResourceFactory);
        if (factory)
            RegisterFactory(kQHCLSID_cQHTableStringFactory, type, factory.Get());
    };
    makeStringFactory(kQHCLSID_cQHTableStringFactory, mStringTableFactory, kQHTableStringType);
    makeStringFactory(kQHCLSID_cQHTableCommentFactory, mStringTableFactory2, kQHTableCommentType);

    mSpecLoader.Reset();
    if (com && com->GetClassObject(kQHCLSID_cQHPersistSpecLoader, kJBIID_cIQHPersistSpecLoader,
                                   mSpecLoader.ReceiveInto()) &&
        mSpecLoader)
        mSpecLoader->Start();

    mFrameWork = ::GetFrameWork();
    if (mFrameWork) {
        mFrameWork->AddTickService(this);
        mFrameWork->AddHook(this);
    }

    mAutoFlushInterval = 0;
    mAutoFlushTimer.SetMode(4);
    mAutoFlushTimer.Start();

    for (const sNamedGroup& group : kNamedGroups)
        StoreNamedGroup(group.name, group.id, true);
    return true;
}

void cQHPersistSystem::ReleaseCaches() {
    for (int i = 0; i < 4; ++i) {
        cJBRefPtr<cIJBResourceCache> cache = std::move(mCaches[i]);
        if (!cache)
            continue;
        RemoveCache(cache.Get());
        cache->RemoveAll();
    }
    for (cQHAgingResourceCache*& cache : mAgingCaches)
        cache = nullptr;
}

bool cQHPersistSystem::OnShutdownBegin() {
    WaitForBackgroundOpen();
    FlushSegments();
    if (cJBRefPtr<cIQHPersistSpecLoader> loader = std::move(mSpecLoader))
        loader->Stop();
    PurgeCaches();
    ReleaseCaches();
    return true;
}

bool cQHPersistSystem::Shutdown() {
    WriteGroupsCache();
    mAutoFlushTimer.Stop();
    {
        ScopedLock hold(mKeyLock);
        std::vector<cIQHPersistListener*> listeners = std::move(mListeners);
        mListeners.clear();
        mListenerCount.store(0, std::memory_order_relaxed);
        for (cIQHPersistListener* listener : listeners) {
            listener->OnResourceEvent(kQHEventListenerRemoved, &kNoKey);
            listener->Release();
        }
    }
    {
        ScopedLock hold(mSegmentLock);
        auto objects = std::move(mRegisteredObjects);
        mRegisteredObjects.clear();
    }
    if (cJBRefPtr<cIQHPersistSpecLoader> loader = std::move(mSpecLoader))
        loader->Stop();
    QHDestroyResourceFileShared();
    ReleaseCaches();
    WriteStampTables();
    mStringTableFactory.Reset();
    mStringTableFactory2.Reset();
    // A restarted system looks the current language up again.
    QHResetStringTableLanguage();
    mExcludedFolders.clear();
    WaitForBackgroundOpen();
    mBackgroundThread.reset();
    if (mFrameWork) {
        mFrameWork->RemoveHook(this);
        mFrameWork->RemoveTickService(this);
    }
    const bool ok = cJBPersistService::Shutdown();
    // The base closed and released its segments; the bookkeeping lets go too.
    ScopedLock hold(mSegmentLock);
    mGroupIndex.clear();
    mSegmentGroups.clear();
    mSegmentsByPath.clear();
    mRemountReuse.clear();
    mMountedSet.clear();
    mMountedSegments.clear();
    {
        ScopedLock names(mKeyLock);
        mStampTables.clear();
    }
    return ok;
}

bool cQHPersistSystem::OnFrameWorkStarting() { return true; }
bool cQHPersistSystem::PreAppInit() { return true; }
bool cQHPersistSystem::OnAppStarted() { return true; }
bool cQHPersistSystem::OnAppShutDown() { return true; }
bool cQHPersistSystem::OnServicesShutDown() { return true; }
bool cQHPersistSystem::OnAbortiveQuit() { return true; }
bool cQHPersistSystem::OnUnused() { return true; }

bool cQHPersistSystem::OnTick(uint32_t) {
    if (mSpecLoader)
        mSpecLoader->Tick();
    if (cIJBPersistDBSegment* cache = GetCacheSegment()) {
        WriteStampTables();
        cache->Flush();
    }
    if (mAutoFlushInterval != 0 && mAutoFlushTimer.GetElapsed() > mAutoFlushInterval) {
        FlushSegments();
        mAutoFlushTimer.Restart();
    }
    return true;
}

bool cQHPersistSystem::OnIdle(int32_t idlePass) {
    Notify(kQHEventPurgeBegin, kNoKey);
    const bool ok = cJBPersistService::OnIdle(idlePass);
    Notify(kQHEventPurgeEnd, kNoKey);
    return ok;
}
