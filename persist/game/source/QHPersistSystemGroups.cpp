// The group index: which groups each segment's records use (kept across
// runs in Groups.cache), which segments hold a group, the operations by
// group, writability, and the background opener.

#include <algorithm>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/XKThread.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatFile.h"

namespace {

// The background opener's first pass: everything but the user data folder
// and the texts, which the game mounts itself when it needs them.
constexpr uint32_t kBackgroundMask = 0xFFFF00FF;
constexpr uint32_t kUserDataSection = 0x00000F00;

uint32_t OwnGroup(cIJBPersistDBSegment* segment) {
    auto game = JBQueryRef<cIQHPersistDBSegment>(segment, kJBIID_cIQHPersistDBSegment);
    return game ? game->GetDefaultGroup() : 0;
}

// The file's modification time in whole seconds; 1 when it has none, so
// that 0 keeps meaning "not known yet".
uint32_t FileStamp(const cIJBString& path) {
    cXKString file(path);
    if (file.Length() > 1 && (file.Data()[file.Length() - 1] == '/' || file.Data()[file.Length() - 1] == '\\'))
        file.Resize(file.Length() - 1);
    const uint32_t stamp = static_cast<uint32_t>(GetFileTimeByPath(file, kJBFileTimeModification));
    return stamp ? stamp : 1;
}

// The groups of a list of keys: every key's group, and the type of every
// key in the scene-graph group.
void AddGroupsOf(const JBResourceKeyList& keys, std::vector<uint32_t>& groups) {
    for (const cJBResourceKey& key : keys) {
        groups.push_back(key.group);
        if (key.group == kSGDefaultGroup)
            groups.push_back(key.type);
    }
}

void SortUnique(std::vector<uint32_t>& groups) {
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
}

void UserDataFolder(cIJBString& out) {
    GetUserDirectory(kQHDirUserData, &out, 1, 0, static_cast<JBWord>(-1));
}

// Whether the path lies inside the user data folder with no link on the way
// there (a link at the end is removed as a link).
bool DeletableUserPath(const std::string& path) {
    cXKString root;
    UserDataFolder(root);
    std::string folder = root.CStr();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty() || !PathStartsWith(folder.c_str(), path.c_str()) || path.size() <= folder.size())
        return false;
    for (std::size_t i = folder.size() + 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\')
            continue;
        const uint32_t attributes = plat::GetFileAttributes(path.substr(0, i));
        if (attributes == plat::kInvalidFileAttributes || (attributes & plat::kFileAttributeReparsePoint))
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- groups of a segment

cQHPersistSystem::GroupVector cQHPersistSystem::FindCacheEntry(const cIJBString& path, uint32_t group) {
    auto it = mGroupsCache.find(PortableKey(path.CStr()));
    if (it == mGroupsCache.end())
        return nullptr;
    CacheEntry& entry = it->second;
    const uint32_t current = FileStamp(path);
    if (entry.stamp == 0) {
        entry.stamp = current;
        entry.settled = JBFolderStampSettled(current);
    } else if (entry.stamp != current) {
        return nullptr;
    }
    if (entry.group != group)
        return nullptr;
    if (!entry.groups)
        entry.groups = std::make_shared<std::vector<uint32_t>>();
    return entry.groups;
}

cQHPersistSystem::GroupVector cQHPersistSystem::NewCacheEntry(const cIJBString& path, uint32_t group) {
    CacheEntry& entry = mGroupsCache[PortableKey(path.CStr())];
    entry.stamp = FileStamp(path);
    entry.settled = JBFolderStampSettled(entry.stamp);
    entry.group = group;
    if (entry.groups)
        entry.groups->clear();
    else
        entry.groups = std::make_shared<std::vector<uint32_t>>();
    return entry.groups;
}

cQHPersistSystem::GroupVector cQHPersistSystem::IndexSegmentGroups(cIJBPersistDBSegment* segment) {
    if (!segment)
        return nullptr;
    ScopedLock hold(mSegmentLock);
    const uint32_t own = OwnGroup(segment);
    cXKString path;
    segment->GetPath(path);
    if (GroupVector cached = FindCacheEntry(path, own)) {
        mSegmentGroups[segment->GetSegmentID()] = cached;
        return cached;
    }
    JBResourceKeyList keys;
    segment->GetRecordKeys(keys, nullptr);
    // An empty answer from a segment that did not open is no answer.
    if (keys.empty() && !segment->IsOpen())
        return nullptr;
    GroupVector groups = NewCacheEntry(path, own);
    mSegmentGroups[segment->GetSegmentID()] = groups;
    AddGroupsOf(keys, *groups);
    if (own != 0)
        groups->push_back(own);
    SortUnique(*groups);
    return groups;
}

void cQHPersistSystem::InvalidateSegmentGroups(cIJBPersistDBSegment* segment) {
    if (!segment)
        return;
    ScopedLock hold(mSegmentLock);
    if (mMounting)
        return;
    const uint32_t own = OwnGroup(segment);
    GroupVector groups;
    auto it = mSegmentGroups.find(segment->GetSegmentID());
    if (it != mSegmentGroups.end() && it->second) {
        groups = it->second;
    } else {
        cXKString path;
        segment->GetPath(path);
        groups = NewCacheEntry(path, own);
    }
    JBResourceKeyList keys;
    segment->GetRecordKeys(keys, nullptr);
    AddGroupsOf(keys, *groups);
    if (own != 0)
        groups->push_back(own);
    SortUnique(*groups);
    for (uint32_t group : *groups)
        mGroupIndex.erase(group);
    mSegmentGroups.erase(segment->GetSegmentID());
}

bool cQHPersistSystem::SegmentHasGroup(cIJBPersistDBSegment* segment, uint32_t group) {
    if (!segment)
        return false;
    ScopedLock hold(mSegmentLock);
    GroupVector groups;
    auto it = mSegmentGroups.find(segment->GetSegmentID());
    if (it != mSegmentGroups.end())
        groups = it->second;
    else
        groups = IndexSegmentGroups(segment);
    return groups && std::binary_search(groups->begin(), groups->end(), group);
}

// ---------------------------------------------------------------- segments of a group

const cQHPersistSystem::SegmentRefs& cQHPersistSystem::GroupSegments(uint32_t group) {
    auto found = mGroupIndex.find(group);
    if (found != mGroupIndex.end())
        return found->second;
    SegmentRefs list;
    const SegmentRefs order(mSegments.begin(), mSegments.end());
    for (const auto& segment : order)
        if (SegmentHasGroup(segment.Get(), group))
            list.push_back(segment);
    // Loose files of a folder win over packages of the same group.
    std::stable_partition(list.begin(), list.end(), [](const auto& s) { return !QHIsPackage(s.Get()); });
    return mGroupIndex[group] = std::move(list);
}

bool cQHPersistSystem::SearchGroup(const cJBResourceKey& key, cIJBPersistDBSegment** out) {
    // Scene-graph resources of the default group are indexed by their type.
    const uint32_t group = key.group == kSGDefaultGroup ? key.type : key.group;
    SegmentRefs segments;
    {
        ScopedLock hold(mSegmentLock);
        segments = GroupSegments(group);
        // A segment asked below may reach back into the index; the list
        // asked is a copy.
        for (auto& segment : segments) {
            if (segment->HasRecord(key)) {
                if (out)
                    *out = segment.Detach();
                return true;
            }
        }
    }
    return false;
}

bool cQHPersistSystem::HasRecord(const cJBResourceKey& key) { return SearchGroup(key, nullptr); }

bool cQHPersistSystem::FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) {
    return out && SearchGroup(key, out);
}

void cQHPersistSystem::GetGroupSegments(uint32_t group, JBSegmentList& out) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs& segments = GroupSegments(group);
    out.insert(out.end(), segments.begin(), segments.end());
}

bool cQHPersistSystem::FindBestSegmentInGroup(const cJBResourceKey& key, uint32_t iid, void** out) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = GroupSegments(key.group);
    cIJBPersistDBSegment* best = ChooseBest(segments, key);
    return best && best->QueryInterface(iid, out);
}

int32_t cQHPersistSystem::GetGroupKeys(JBResourceKeyList& out, uint32_t group) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = GroupSegments(group);
    if (segments.empty())
        return 0;
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(0, false, group, true, false));
    for (const auto& segment : segments)
        segment->GetRecordKeys(out, filter.Get());
    return static_cast<int32_t>(out.size());
}

int32_t cQHPersistSystem::GetGroupKeysOfType(JBResourceKeyList& out, uint32_t group, uint32_t type) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = GroupSegments(group == kSGDefaultGroup ? type : group);
    if (segments.empty())
        return 0;
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(type, true, group, true, false));
    for (const auto& segment : segments)
        segment->GetRecordKeys(out, filter.Get());
    return static_cast<int32_t>(out.size());
}

bool cQHPersistSystem::DeleteGroup(uint32_t group, bool userDataOnly) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = GroupSegments(group);
    if (segments.empty())
        return false;
    for (const auto& segment : segments) {
        if (userDataOnly) {
            auto game = JBQueryRef<cIQHPersistDBSegment>(segment.Get(), kJBIID_cIQHPersistDBSegment);
            if (game && game->GetMountClass() != kQHMountClassUserData)
                continue;
        }
        cXKString path;
        segment->GetPath(path);
        RemoveSegment(segment.Get());
        mGroupsCache.erase(PortableKey(path.CStr()));
        std::string file = path.CStr();
        while (file.size() > 1 && (file.back() == '/' || file.back() == '\\'))
            file.pop_back();
        // Only the user's own files go; a group of the same name in the game
        // data is never deleted from disk.
        if (!DeletableUserPath(file)) {
            cXKDebugMessage(8, __FILE__, __LINE__)
                .Log("Production", 2, "cQHPersistSystem::DeleteGroup: %s is not in the user data folder; kept.\n",
                     file.c_str());
            continue;
        }
        const cXKString target(file.c_str());
        const uint32_t attributes = plat::GetFileAttributes(file);
        if (attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeDirectory) &&
            !(attributes & plat::kFileAttributeReparsePoint))
            RemoveDirectoryTree(target, true);
        else
            DeleteFilePath(target);
    }
    return true;
}

bool cQHPersistSystem::DeleteGroupOfFile(const cIJBString& path, bool userDataOnly) {
    return DeleteGroup(GetLocalGroupId(QHPathName(path.CStr()).c_str()), userDataOnly);
}

// ---------------------------------------------------------------- writability

bool cQHPersistSystem::IsSegmentWritable(cIJBPersistDBSegment* segment) {
    if (!segment)
        return false;
    cXKString path;
    if (QHIsPackage(segment)) {
        segment->GetPath(path);
        return segment->IsOpenForWrite() || CanWriteFile(path);
    }
    if (JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles)) {
        segment->GetPath(path);
        cXKDirectory listing(path, false, false, false);
        listing.Rescan();
        bool anyFile = false;
        for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
            const sXKDirectoryEntry* entry = listing.GetEntry(i);
            if (!entry || entry->kind != kXKDirEntryFile)
                continue;
            anyFile = true;
            cXKString file;
            cXKDirectory::GetEntryPath(*entry, file);
            if (CanWriteFile(file))
                return true;
        }
        return !anyFile;
    }
    return false;
}

void cQHPersistSystem::GetWritableSegments(JBSegmentList& out) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = mMountedSegments;
    for (const auto& segment : segments)
        if (IsSegmentWritable(segment.Get()))
            out.push_back(segment);
}

void cQHPersistSystem::MakeFileGroupWritable(const cIJBString& path) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments = GroupSegments(GetLocalGroupId(QHPathName(path.CStr()).c_str()));
    for (const auto& segment : segments)
        MakeSegmentWritable(segment.Get());
}

// ---------------------------------------------------------------- Groups.cache

uint32_t cQHPersistSystem::GetGroupsCacheCount() {
    ScopedLock hold(mSegmentLock);
    return static_cast<uint32_t>(mGroupsCache.size());
}

uint32_t cQHPersistSystem::GetGroupsCacheStamp(const char* portablePath) {
    ScopedLock hold(mSegmentLock);
    auto it = mGroupsCache.find(portablePath ? portablePath : "");
    return it == mGroupsCache.end() ? 0 : it->second.stamp;
}

void cQHPersistSystem::ReadGroupsCache() {
    ScopedLock hold(mSegmentLock);
    cXKString path;
    if (!GetUserDirectory(kQHDirGroupsCache, &path, 1, 0, static_cast<JBWord>(-1)) || !path.Length() ||
        !PathExists(path))
        return;
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!com || !com->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegment,
                                     segment.ReceiveInto()) ||
        !segment)
        return;
    if (segment->SetPath(path) && segment->Init() && segment->Open(true, false)) {
        ReadGroupsCacheRecord(*segment);
        segment->Close();
    }
    segment->Shutdown();
}

void cQHPersistSystem::ReadGroupsCacheRecord(cIJBPersistDBSegment& cache) {
    ScopedLock hold(mSegmentLock);
    cIJBPersistDBSegment* segment = &cache;
    cIJBPersistDBRecord* record = nullptr;
    if (segment->OpenRecord(kQHGroupsCacheKey, &record, kJBRecordAccessRead) && record) {
        auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
        uint32_t version = 0;
        uint32_t count = 0;
        if (serial && serial->ReadUint32(version) && version == kQHGroupsCacheVersion && serial->ReadUint32(count)) {
            // Every entry takes at least 13 bytes: a count beyond what the
            // record holds is refused before anything is read.
            const uint64_t left = record->GetSize() - std::min(record->GetSize(), record->GetPosition());
            if (uint64_t{count} * 13 <= left) {
                for (uint32_t i = 0; i < count; ++i) {
                    cXKString portable;
                    uint32_t stamp = 0, group = 0, n = 0;
                    if (!serial->ReadString(portable) || !serial->ReadUint32(stamp) || !serial->ReadUint32(group) ||
                        !serial->ReadUint32(n))
                        break;
                    const uint64_t rest = record->GetSize() - std::min(record->GetSize(), record->GetPosition());
                    if (uint64_t{n} * 4 > rest)
                        break;
                    // Local ids of the run that wrote the file mean the group
                    // of the entry's file name in this run.
                    const uint32_t local = GetLocalGroupId(QHPathName(portable.CStr()).c_str());
                    auto localise = [local](uint32_t id) { return (id >> 24) == 0x6F ? local : id; };
                    std::vector<uint32_t> ids(n);
                    if (n && !serial->ReadUint32Array(ids.data(), n))
                        break;
                    if (stamp == 1) {
                        // Taken too soon after a change to be trusted.
                        mGroupsCache.erase(portable.CStr());
                        continue;
                    }
                    CacheEntry& entry = mGroupsCache[portable.CStr()];
                    entry.stamp = stamp;
                    entry.settled = true;
                    entry.group = localise(group);
                    entry.groups = std::make_shared<std::vector<uint32_t>>();
                    for (uint32_t id : ids)
                        entry.groups->push_back(localise(id));
                    SortUnique(*entry.groups);
                }
            }
        }
        serial.Reset();
        segment->CloseRecord(record);
    }
    if (record)
        record->Release();
}

bool cQHPersistSystem::WriteGroupsCache() {
    ScopedLock hold(mSegmentLock);
    cXKString folder;
    UserDataFolder(folder);
    if (!folder.Length() || !DirectoryExists(folder))
        return false;
    MakeDirectoryPath(folder, '/');
    cXKString target(folder);
    target.AppendCStr("Groups.cache");
    // The cache goes to a new file beside the old one and replaces it in one
    // rename: a damaged cache is never kept, and a half-written one never
    // seen.
    cXKString temp("Groups.cache~");
    const cXKString extension(".tmp");
    if (!MakeTempFilePathIn(folder, temp, &extension))
        return false;
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    bool ok = com &&
              com->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegment,
                                  segment.ReceiveInto()) &&
              segment && segment->SetPath(temp) && segment->Init() && segment->Open(true, true);
    if (ok) {
        cIJBPersistDBRecord* record = nullptr;
        ok = segment->OpenRecord(kQHGroupsCacheKey, &record, kJBRecordAccessReadWrite) && record;
        if (ok) {
            auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
            ok = serial && serial->WriteUint32(kQHGroupsCacheVersion) &&
                 serial->WriteUint32(static_cast<uint32_t>(mGroupsCache.size()));
            for (auto it = mGroupsCache.begin(); ok && it != mGroupsCache.end(); ++it) {
                const CacheEntry& entry = it->second;
                const uint32_t count = entry.groups ? static_cast<uint32_t>(entry.groups->size()) : 0;
                ok = serial->WriteString(cXKString(it->first.c_str())) &&
                     serial->WriteUint32(entry.settled ? entry.stamp : 1) && serial->WriteUint32(entry.group) &&
                     serial->WriteUint32(count) && (count == 0 || serial->WriteUint32Array(entry.groups->data(), count));
            }
            serial.Reset();
            if (ok)
                ok = segment->CloseRecord(record);
            else
                segment->AbortRecord(record);
        }
        if (record)
            record->Release();
        ok = segment->Close() && ok;
    }
    if (segment)
        segment->Shutdown();
    if (ok && plat::MoveFile(temp.CStr(), target.CStr(), plat::kMoveFileReplaceExisting))
        return true;
    DeleteFilePath(temp);
    return false;
}

// ---------------------------------------------------------------- background opening

uint32_t cQHPersistSystem::OpenResourcesInBackground(JBWord self) {
    auto* service = reinterpret_cast<cQHPersistSystem*>(self);
    service->AddExcludedFolder(kUserDataSection, "Characters");
    service->AddExcludedFolder(kUserDataSection, "LotCatalog");
    service->AddExcludedFolder(kUserDataSection, "Lots");
    service->MountContent(kBackgroundMask);
    SegmentRefs segments;
    {
        ScopedLock hold(service->mSegmentLock);
        segments.assign(service->mSegments.begin(), service->mSegments.end());
    }
    // Reading every package index here spares the main thread the wait.
    for (auto& segment : segments)
        segment->GetRecordCount(nullptr);
    return 0;
}

bool cQHPersistSystem::StartBackgroundOpen() {
    if (mBackgroundThread && mBackgroundThread->IsRunning())
        return true;
    if (!mBackgroundThread) {
        mBackgroundThread = std::make_unique<cXKThread>();
        mBackgroundThread->SetName("cQHPersistSystem_OpenResourcesInBackground");
    }
    const bool started = mBackgroundThread->Start(&OpenResourcesInBackground, reinterpret_cast<JBWord>(this));
    // A priority given before the start is not applied to the new thread.
    if (started) {
        mBackgroundThread->SetName("cQHPersistSystem_OpenResourcesInBackground");
        mBackgroundThread->SetPriority(2);
    }
    return started;
}

void cQHPersistSystem::WaitForBackgroundOpen() {
    if (mBackgroundThread && mBackgroundThread->IsRunning())
        mBackgroundThread->Wait(0);
}
