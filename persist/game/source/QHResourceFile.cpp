// Resource files and their shared name indexes.

#include "persist/game/h/QHResourceFile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/QHStringPool.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/source/QHPersistSystemClass.h"

namespace {

constexpr uint32_t FourCC(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint8_t(t[3]);
}

constexpr int32_t kNotWritable = -96;
constexpr int32_t kNoSegment = -94;
constexpr int32_t kNotFound = -98;

// ---------------------------------------------------------------- shared objects

// The names of one group: per type, id -> name and name -> id. The names are
// held in the pool (one use per stored name) or, without a pool, here.
class cGroupIndex {
public:
    explicit cGroupIndex(cIQHStringPool* pool) : mPool(pool) {}
    ~cGroupIndex() {
        if (mPool)
            for (const char* token : mHeld)
                mPool->Unintern(token);
    }
    cGroupIndex(const cGroupIndex&) = delete;
    cGroupIndex& operator=(const cGroupIndex&) = delete;

    void Add(uint32_t type, uint16_t id, const char* name) {
        const char* token = Hold(name);
        Names& names = mTypes[type];
        names.byId[id] = token;
        names.byName[std::string_view(token)] = id;
    }
    const char* NameOf(uint32_t type, uint16_t id) const {
        auto t = mTypes.find(type);
        if (t == mTypes.end())
            return nullptr;
        auto it = t->second.byId.find(id);
        return it == t->second.byId.end() ? nullptr : it->second;
    }
    bool IdOf(uint32_t type, std::string_view name, uint16_t& out) const {
        auto t = mTypes.find(type);
        if (t == mTypes.end())
            return false;
        auto it = t->second.byName.find(name);
        if (it == t->second.byName.end())
            return false;
        out = it->second;
        return true;
    }

private:
    struct Names {
        std::map<uint16_t, const char*> byId;
        std::map<std::string_view, uint16_t> byName;
    };
    const char* Hold(const char* name) {
        if (mPool) {
            const char* token = mPool->Intern(name);
            if (token) {
                mHeld.push_back(token);
                return token;
            }
        }
        return mOwned.emplace_back(name).c_str();
    }

    cJBRefPtr<cIQHStringPool> mPool;
    std::unordered_map<uint32_t, Names> mTypes;
    std::vector<const char*> mHeld;
    std::deque<std::string> mOwned;
};

struct sShared {
    std::unordered_map<uint32_t, std::unique_ptr<cGroupIndex>> index;
    cJBRefPtr<cIQHStringPool> pool;
};
sShared* gShared = nullptr;

void DropGroupIndex(uint32_t group) {
    if (gShared)
        gShared->index.erase(group);
}

cIQHPersistSystem* Persist() { return GetPersistSystem(); }

cIJBPersistResourceManager* Manager() {
    cIQHPersistSystem* persist = Persist();
    return persist ? persist->GetResourceManager() : nullptr;
}

// Types whose ordinary ids are indexed by name.
bool IsNamedType(uint32_t type) {
    switch (type) {
    case FourCC("BCON"):
    case FourCC("BHAV"):
    case FourCC("OBJD"):
    case FourCC("STR#"):
    case FourCC("TTAB"):
        return true;
    default:
        return false;
    }
}

// The last component of a path with a trailing separator or a folder
// segment's "\*" pattern passed over.
std::string PathTail(std::string text) {
    if (text.size() >= 2 && text.back() == '*' && (text[text.size() - 2] == '\\' || text[text.size() - 2] == '/'))
        text.resize(text.size() - 2);
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    const std::size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// ---------------------------------------------------------------- the file

class cQHResourceFile final : public cIQHResourceFile, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceFile*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHResourceFile});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    int32_t CreateFile(const cIJBString& path) override {
        cIQHPersistSystem* persist = Persist();
        const bool existed = PathExists(path);
        if (!existed)
            TruncateFileByPath(path, false);
        if (persist) {
            persist->MountPackageFile(path);
            DropGroupIndex(persist->GetLocalGroupId(QHPathName(path.CStr()).c_str()));
        }
        return existed ? -1 : 0;
    }

    int32_t DeleteFile(const cIJBString& path) override {
        if (!PathExists(path))
            return kNotFound;
        cIQHPersistSystem* persist = Persist();
        if (!persist)
            return kNotFound;
        persist->MountPackageFile(path);
        const uint32_t group = persist->GetLocalGroupId(QHPathName(path.CStr()).c_str());
        if (cIJBPersistResourceManager* manager = persist->GetResourceManager()) {
            JBResourceKeyList keys;
            cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(0, false, group, true, false));
            manager->GetLoadedResourceKeys(keys, filter.Get());
            for (const cJBResourceKey& key : keys)
                manager->ReleaseResource(key);
        }
        // Only files in the user data folder leave the disk; an installed
        // package of the same name is only unmounted.
        persist->DeleteGroupOfFile(path, false);
        DropGroupIndex(group);
        return 0;
    }

    int32_t OpenGroup(uint32_t group, uint32_t mode) override {
        mGroup = group;
        SetMode(mode);
        JBSegmentList segments;
        if (cIQHPersistSystem* persist = Persist())
            persist->GetGroupSegments(group, segments);
        if (segments.empty())
            return kNotFound;
        TakeKind(segments);
        mFlags |= kOpenBit;
        return 0;
    }

    int32_t Open(const cIJBString& path, uint32_t mode) override {
        cIQHPersistSystem* persist = Persist();
        mGroup = persist ? persist->GetLocalGroupId(QHPathName(path.CStr()).c_str()) : 0;
        SetMode(mode);
        JBSegmentList segments;
        if (persist)
            persist->GetGroupSegments(mGroup, segments);
        if (segments.empty() && (mode & 1)) {
            CreateFile(path);
            if (persist)
                persist->GetGroupSegments(mGroup, segments);
        }
        TakeKind(segments);
        if (segments.empty() && !(mode & 3))
            return kNotFound;
        mFlags |= kOpenBit;
        return 0;
    }

    int32_t Reopen() override { return OpenGroup(mGroup, 0); }

    int32_t Close(bool release) override {
        mFlags &= static_cast<uint16_t>(~kOpenBit);
        cIJBPersistResourceManager* manager = Manager();
        for (const auto& segment : Segments()) {
            if (release) {
                JBResourceKeyList keys;
                segment->GetRecordKeys(keys, nullptr);
                if (manager)
                    for (const cJBResourceKey& key : keys)
                        manager->ReleaseResource(key);
                segment->Close();
                segment->SetOpenMode(true, true);
            } else {
                segment->Flush();
            }
        }
        return 0;
    }

    bool IsWritable() override {
        cIQHPersistSystem* persist = Persist();
        if (!persist)
            return false;
        for (const auto& segment : Segments())
            if (persist->IsSegmentWritable(segment.Get()))
                return true;
        return false;
    }

    uint32_t GetKind() override { return (mFlags >> 14) & 3u; }
    uint32_t GetGroup() override { return mGroup; }

    int32_t GetFilePath(cIJBString& out) override {
        cIQHPersistSystem* persist = Persist();
        if (persist)
            for (const auto& segment : Segments()) {
                cXKString path;
                if (persist->GetSegmentPath(segment.Get(), path) && path.Length() > 0) {
                    out.SetCStr("+");
                    out.AppendString(path);
                    return 0;
                }
            }
        return kNotFound;
    }

    void GetPathWithoutExtension(cIJBString& out) override {
        cXKString path;
        GetFilePath(path);
        std::string text = path.CStr();
        if (text.empty() || text[0] != '+') {
            out.SetCStr(text.c_str());
            return;
        }
        text.erase(0, 1);
        if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
            text.pop_back();
        else if (text.size() >= 2 && text.back() == '*')
            text.resize(text.size() - 2);
        cXKString drive, dir, name;
        SplitPath(cXKString(text.c_str()), &drive, &dir, &name, nullptr);
        MakePath(out, &drive, &dir, &name, nullptr);
    }

    int32_t GetName(cIJBString& out) override {
        if (mToken) {
            out.SetCStr(mToken);
            return 0;
        }
        cIQHPersistSystem* persist = Persist();
        if (persist)
            for (const auto& segment : Segments()) {
                cXKString path;
                if (!persist->GetSegmentPath(segment.Get(), path) || path.Length() == 0)
                    continue;
                std::string name = PathTail(path.CStr());
                const std::size_t dot = name.find('.');
                if (dot != std::string::npos)
                    name.resize(dot);
                out.SetCStr(name.c_str());
                return 0;
            }
        return kNotFound;
    }

    void SetName(const char* name) override {
        ReleaseToken();
        if (!gShared || !gShared->pool)
            return;
        mTokenPool = gShared->pool;
        mToken = mTokenPool->Intern(name);
    }

    bool IsOpen() override { return (mFlags & kOpenBit) != 0; }

    bool OpenResource(const cJBResourceKey& key, cIQHMemoryRecord** out) override {
        if (!out)
            return false;
        *out = nullptr;
        cIJBPersistResourceManager* manager = Manager();
        cIJBPersistDBRecord* opened = nullptr;
        if (!manager || !manager->OpenRecord(key, &opened, false) || !opened)
            return false;
        cJBRefPtr<cIJBPersistDBRecord> record = cJBRefPtr<cIJBPersistDBRecord>::Adopt(opened);
        if (auto memory = JBQueryRef<cIQHMemoryRecord>(record.Get(), kQHIID_cIQHMemoryRecord)) {
            memory->SetNameFieldSize(
                std::min(memory->GetNameFieldSize() + memory->GetPayloadSize(), kQHRecordNameFieldSize));
            memory->SetPosition(0);
            *out = memory.Detach();
            return true;
        }
        auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record.Get(), kJBIID_cIJBPersistDBSerialRecord);
        // The copy hands the record back to its segment.
        if (serial && QHCopySerialRecord(*serial, out))
            return true;
        record->Commit();
        return false;
    }

    bool OpenResourceById(uint32_t type, uint16_t id, cIQHMemoryRecord** out) override {
        return OpenResource(cJBResourceKey{type, mGroup, id, 0}, out);
    }

    bool GetResourceName(uint32_t type, uint16_t id, cIJBString& out) override {
        cGroupIndex* index = Index();
        const char* name = index ? index->NameOf(type, id) : nullptr;
        if (!name)
            return false;
        out.SetCStr(name);
        return true;
    }

    bool OpenResourceByName(uint32_t type, const cIJBString& name, cIQHMemoryRecord** out) override {
        uint16_t id = 0;
        return GetResourceId(type, name, id) && OpenResourceById(type, id, out);
    }

    bool GetResourceId(uint32_t type, const cIJBString& name, uint16_t& out) override {
        if (name.Length() == 0)
            return false;
        cGroupIndex* index = Index();
        return index && index->IdOf(type, std::string_view(name.Data(), name.Length()), out);
    }

    void GetResourceNameOf(cIQHMemoryRecord* resource, cIJBString& out) override {
        if (!resource || !resource->GetName(out))
            out.SetCStr("");
    }

    int32_t GetResourceIdOf(cIQHMemoryRecord* resource, uint16_t& out) override {
        out = resource ? static_cast<uint16_t>(resource->GetKey()->instance) : 0;
        return 0;
    }

    int32_t GetResourceTypeOf(cIQHMemoryRecord* resource, uint32_t& out) override {
        out = resource ? resource->GetKey()->type : 0;
        return 0;
    }

    void MakeUniqueName(uint32_t type, cIJBString& name) override {
        const cXKString first(name);
        for (uint32_t counter = 1;; ++counter) {
            cJBRefPtr<cIQHMemoryRecord> found;
            if (!OpenResourceByName(type, name, reinterpret_cast<cIQHMemoryRecord**>(found.ReceiveInto())))
                return;
            name.Format("%s%u", first.CStr(), counter);
        }
    }

    int32_t WriteResource(cIQHMemoryRecord* data, uint32_t type, uint16_t id, const cIJBString& name,
                          uint32_t) override {
        if (!data || !IsWritable())
            return kNotWritable;
        BindResource(data, type, id, name, false);
        const cJBResourceKey key{type ? type : data->GetKey()->type, mGroup, id, 0};
        cIQHPersistSystem* persist = Persist();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!persist || !persist->FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
            !segment || !persist->IsSegmentWritable(segment.Get()))
            return kNoSegment;
        segment->DeleteRecord(key);
        if (cIJBPersistResourceManager* manager = persist->GetResourceManager())
            manager->ReleaseResource(key);
        cIJBPersistDBRecord* made = nullptr;
        if (!segment->OpenRecordCreate(key, &made) || !made) {
            if (made)
                made->Release();
            return kNotWritable;
        }
        cJBRefPtr<cIJBPersistDBRecord> record = cJBRefPtr<cIJBPersistDBRecord>::Adopt(made);
        uint8_t field[kQHRecordNameFieldSize] = {};
        std::memcpy(field, name.Data(), std::min<uint32_t>(name.Length(), kQHRecordNameFieldSize));
        const uint32_t size = data->GetPayloadSize();
        const uint8_t* bytes = data->GetPayload();
        bool written;
        if (auto memory = JBQueryRef<cIQHMemoryRecord>(record.Get(), kQHIID_cIQHMemoryRecord)) {
            written = memory->SetPayloadSizeChecked(size + kQHRecordNameFieldSize);
            if (written) {
                std::memcpy(memory->GetPayload(), field, sizeof field);
                if (size)
                    std::memcpy(memory->GetPayload() + sizeof field, bytes, size);
            }
        } else {
            auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record.Get(), kJBIID_cIJBPersistDBSerialRecord);
            written = serial && serial->WriteBytes(field, sizeof field) && (size == 0 || serial->WriteBytes(bytes, size));
        }
        // A write or a commit that fails is reported, not passed off as a save.
        const bool kept = written ? segment->CloseRecord(record.Get()) : (segment->AbortRecord(record.Get()), false);
        DropGroupIndex(mGroup);
        return kept ? 0 : kNotWritable;
    }

    int32_t SaveResource(cIQHMemoryRecord* resource) override {
        if (!resource)
            return kNotWritable;
        cXKString name;
        resource->GetName(name);
        const cJBResourceKey key = *resource->GetKey();
        return WriteResource(resource, key.type, static_cast<uint16_t>(key.instance), name, 0);
    }

    int32_t DeleteResource(cIQHMemoryRecord* resource) override {
        if (!resource || !IsWritable())
            return kNotWritable;
        const cJBResourceKey key = *resource->GetKey();
        cIQHPersistSystem* persist = Persist();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!persist || !persist->FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
            !segment)
            return kNotFound;
        if (!persist->IsSegmentWritable(segment.Get()))
            return kNotWritable;
        segment->DeleteRecord(key);
        if (cIJBPersistResourceManager* manager = persist->GetResourceManager())
            manager->ReleaseResource(key);
        DropGroupIndex(mGroup);
        segment->Flush();
        return 0;
    }

    int32_t BindResource(cIQHMemoryRecord* resource, uint32_t type, uint16_t id, const cIJBString& name,
                         bool save) override {
        if (!resource || !IsWritable())
            return kNotWritable;
        const cJBResourceKey own = *resource->GetKey();
        resource->SetKey(cJBResourceKey{type ? type : own.type, mGroup, id, own.instanceHigh});
        resource->SetName(name);
        return save ? SaveResource(resource) : 0;
    }

private:
    static constexpr uint16_t kOpenBit = 1;

    ~cQHResourceFile() { ReleaseToken(); }

    void SetMode(uint32_t mode) {
        mFlags = static_cast<uint16_t>((mFlags & ~0x1Eu) | ((mode & 0xFu) << 1));
    }
    // The mount class of the group's game segments (the last one answers).
    void TakeKind(const JBSegmentList& segments) {
        for (const auto& segment : segments)
            if (auto game = JBQueryRef<cIQHPersistDBSegment>(segment.Get(), kJBIID_cIQHPersistDBSegment))
                mFlags = static_cast<uint16_t>((mFlags & 0x3FFFu) | ((game->GetMountClass() & 3u) << 14));
    }
    JBSegmentList Segments() {
        JBSegmentList segments;
        if (cIQHPersistSystem* persist = Persist())
            persist->GetGroupSegments(mGroup, segments);
        return segments;
    }
    void ReleaseToken() {
        if (mToken && mTokenPool)
            mTokenPool->Unintern(mToken);
        mToken = nullptr;
        mTokenPool.Reset();
    }

    // The group's name index, built on its first use.
    cGroupIndex* Index() {
        if (!gShared)
            return nullptr;
        auto found = gShared->index.find(mGroup);
        if (found != gShared->index.end())
            return found->second.get();
        JBResourceKeyList keys;
        cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(0, false, mGroup, true, false));
        for (const auto& segment : Segments())
            segment->GetRecordKeys(keys, filter.Get());
        cGroupIndex* index =
            gShared->index.emplace(mGroup, std::make_unique<cGroupIndex>(gShared->pool.Get())).first->second.get();
        for (const cJBResourceKey& key : keys) {
            if (!((IsNamedType(key.type) && key.instance < 0x10000) || key.instance >= 0xFFFF0000u))
                continue;
            cJBRefPtr<cIQHMemoryRecord> record;
            const uint16_t id = static_cast<uint16_t>(key.instance);
            if (!OpenResourceById(key.type, id, reinterpret_cast<cIQHMemoryRecord**>(record.ReceiveInto())) ||
                !record)
                continue;
            cXKString name;
            if (QHIndexedName(*record, name))
                index->Add(key.type, id, name.CStr());
        }
        return index;
    }

    uint32_t mGroup = 0;
    const char* mToken = nullptr;
    cJBRefPtr<cIQHStringPool> mTokenPool;
    uint16_t mFlags = static_cast<uint16_t>(4u << 1);  // mode 4, closed
    uint16_t mRefCount = 0;
};

}  // namespace

bool QHIndexedName(cIQHMemoryRecord& record, cXKString& out) {
    out.SetCStr("");
    record.GetName(out);
    // A name field holds at most 64 bytes, whatever the record says.
    if (out.Length() > kQHRecordNameFieldSize)
        out.Resize(kQHRecordNameFieldSize);
    out.Trim();
    return out.Length() > 0;
}

cIJBUnknown* QHCreateResourceFile() { return static_cast<cIQHResourceFile*>(new cQHResourceFile); }

void QHCreateResourceFileShared() {
    QHDestroyResourceFileShared();
    gShared = new sShared;
    gShared->index.reserve(100);
    if (cIJBCOM* com = GetCOM())
        com->GetClassObject(kJBCLSID_cQHStringPool, kJBIID_cIQHStringPool, gShared->pool.ReceiveInto());
    if (gShared->pool)
        gShared->pool->SetFlags(kQHStringPoolKeepUnused);
}

void QHDestroyResourceFileShared() {
    sShared* shared = std::exchange(gShared, nullptr);
    if (!shared)
        return;
    shared->index.clear();
    if (shared->pool)
        shared->pool->PurgeUnused();
    delete shared;
}

void QHPurgeResourceFileTokens() {
    if (gShared && gShared->pool)
        gShared->pool->PurgeUnused();
}
