// How the persistence system configures each segment it makes, the single
// mounts (a segment of a folder and name, one package file, one folder
// tree), and its bookkeeping around adding and removing segments.

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHStampTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatThread.h"

namespace {


constexpr uint32_t kTypeNREF = 0x4E524546;
constexpr uint32_t kTypeGLOB = 0x474C4F42;
// A GLOB record holds its group name after a 64-byte name field.
constexpr uint32_t kGlobNameOffset = 64;
// Group names are short; the rest of a longer record is not read.
constexpr uint32_t kMaxGroupNameBytes = 1024;

struct sExtensionRow {
    const char* extension;
    uint32_t type;
};
// The files of scene-graph folders, by extension.
constexpr sExtensionRow kSceneGraphExtensions[] = {
    {"5sc", 0x25232B11}, {"5cr", 0xE519C933}, {"5sh", 0xFC6EB1F7}, {"5al", 0xC9C81B9B}, {"5dl", 0xC9C81BA3},
    {"5pl", 0xC9C81BA9}, {"5sl", 0xC9C81BAD}, {"5el", 0x6A97042F}, {"5vr", 0xBCA76DDC}, {"5gn", 0x7BA3838C},
    {"5gd", 0xAC4F8687}, {"5tm", 0x49596978}, {"6tx", 0x1C4A276C}, {"6li", 0xED534136}, {"5an", 0xFB00791D},
    {"6an", 0xFB00791E}, {"5as", 0x499743E5}, {"5cs", 0x4D51F042}, {"6ty", 0x6AEDE879},
};

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string WithoutTrailingSeparator(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// Whether path lies in one of the folders (whole components, without case).
bool InAnyFolder(const JBDirectoryList& folders, const char* path) {
    for (const std::string& folder : folders)
        if (PathStartsWith(folder.c_str(), path))
            return true;
    return false;
}

JBDirectoryList DirectoryList(uint32_t id, int flag) {
    JBDirectoryList list;
    GetUserDirectoryList(id, &list, 1, static_cast<JBWord>(flag), static_cast<JBWord>(-1));
    return list;
}

// The type a ".files" folder gives an extension: longer than 4 characters,
// the extension read as hexadecimal; else its characters packed with the
// first in the most significant byte used, '_' standing for '#'.
uint32_t ExtensionType(const std::string& extension) {
    if (extension.size() > 4)
        return ParseHexUInt32(extension.c_str());
    uint32_t type = 0;
    for (char c : extension)
        type = (type << 8) | static_cast<uint8_t>(c == '_' ? '#' : c);
    return type;
}

// The key of mSegmentsByPath.
std::string PathKey(const char* path) {
    std::string key = QHLower(path ? path : "");
    std::replace(key.begin(), key.end(), '/', '\\');
    if (key.empty() || key.back() != '\\')
        key.push_back('\\');
    return key;
}

bool IsFolderPath(const cIJBString& path) { return PathMatchesAttributes(path, kJBPathDirectory); }

}  // namespace

// ---------------------------------------------------------------- configuration

void cQHPersistSystem::ReadGroupNames(cIJBPersistDBSegment* segment) {
    const bool wasOpen = segment->IsOpen();
    if (!wasOpen) {
        segment->Init();
        segment->Open(true, false);
    }
    JBResourceKeyList keys;
    cJBRefPtr<cIJBPersistDBKeyFilter> nref(new cJBDBKeyTypeFilter(kTypeNREF));
    segment->GetRecordKeys(keys, nref.Get());
    const std::size_t nrefCount = keys.size();
    cJBRefPtr<cIJBPersistDBKeyFilter> glob(new cJBDBKeyTypeFilter(kTypeGLOB));
    segment->GetRecordKeys(keys, glob.Get());
    bool anyGlob = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const cJBResourceKey& key = keys[i];
        const bool isGlob = i >= nrefCount;
        anyGlob = anyGlob || isGlob;
        cIJBPersistDBRecord* record = nullptr;
        if (!segment->OpenRecord(key, &record, kJBRecordAccessRead) || !record) {
            if (record)
                record->Release();
            continue;
        }
        const uint32_t size = record->GetSize();
        // A GLOB name follows a 64-byte name field, one byte further when
        // the record does not end in a zero byte.
        uint32_t begin = 0;
        uint8_t last = 0;
        if (isGlob)
            begin = size <= kGlobNameOffset || !record->SetPosition(size - 1) || !record->Read(&last, 1)
                        ? size
                        : (last == 0 ? kGlobNameOffset : kGlobNameOffset + 1);
        // Names end at their zero byte or at the end of the record.
        const uint32_t length = std::min<uint32_t>(size > begin ? size - begin : 0, kMaxGroupNameBytes);
        std::vector<char> bytes(length);
        const bool read = begin < size && record->SetPosition(begin) && (length == 0 || record->Read(bytes.data(), length));
        segment->CloseRecord(record);
        record->Release();
        if (!read)
            continue;
        const std::string name(bytes.data(), std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
        if (isGlob)
            StoreNamedGroup(name.c_str(), HashGroupName(name.c_str()), false);
        else
            StoreNamedGroup(name.c_str(), key.group, true);
    }
    if (anyGlob) {
        StoreNamedGroup("Global", HashGroupName("Global"), false);
        StoreNamedGroup("PersonGlobals", HashGroupName("PersonGlobals"), false);
    }
    if (!wasOpen)
        segment->Close();
}

void cQHPersistSystem::AddFolderExtensions(const cIJBString& path, cIJBPersistDBSegment* segment) {
    auto folder = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles);
    if (!folder)
        return;
    cQHFolderSnapshot snapshot(path, static_cast<cIQHResourceManager*>(this));
    for (snapshot.Rewind(); !snapshot.AtEnd(); snapshot.Next()) {
        const std::string extension = QHPathExtension(snapshot.GetName());
        if (extension.size() < 2)
            continue;
        const std::string bare = extension.substr(1);
        folder->AddTypeExtension(ExtensionType(bare), cXKString(bare.c_str()));
    }
}

void cQHPersistSystem::ConfigureSegment(const cIJBString& path, const cIJBString& name, uint32_t mountClass,
                                        int32_t kind, cIJBPersistDBSegment* segment) {
    if (!segment)
        return;
    const uint32_t group = GetLocalGroupIdOfString(name);
    segment->SetPath(path);

    if (auto package = JBQueryRef<cIQHPersistDBSegmentPackedFile>(segment, kJBIID_cIQHPersistDBSegmentPackedFile)) {
        int32_t assignment = static_cast<int32_t>(group);
        if ((QueryUserDirectory(kQHDir3D) && InAnyFolder(DirectoryList(kQHDir3D, 1), path.CStr())) ||
            InAnyFolder(DirectoryList(kQHDir3D, 0), path.CStr())) {
            assignment = 0;
        } else {
            JBDirectoryList objects = DirectoryList(kQHDirObjects, 0);
            if (QueryUserDirectory(kQHDirObjects)) {
                JBDirectoryList general = DirectoryList(kQHDirObjects, 1);
                objects.insert(objects.end(), general.begin(), general.end());
            }
            if ((InAnyFolder(objects, path.CStr()) && GetLocalGroupId("objects") == group) ||
                EndsWith(path.CStr(), ".bundle.package"))
                assignment = kQHNoGroupAssignment;
        }
        package->SetGroupAssignment(assignment);
        if (package->GetGroupAssignment() == kQHNoGroupAssignment)
            ReadGroupNames(segment);
    }

    if (auto game = JBQueryRef<cIQHPersistDBSegment>(segment, kJBIID_cIQHPersistDBSegment)) {
        game->SetMountClass(mountClass);
        game->SetDefaultGroup(group);
        // A folder's path ends in a separator; its name still decides.
        const std::string bare = WithoutTrailingSeparator(path.CStr());
        if (EndsWith(bare, ".string.package") || EndsWith(bare, ".string.files")) {
            game->SetTypeRank(0x53545223, 2);  // STR#
            game->SetTypeRank(0x43545353, 3);  // CTSS
            game->SetTypeRank(0x54544173, 3);  // TTAs
            game->SetTypeRank(0xFFFFFFFF, 0);
        }
    }

    if (auto package = JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment, kJBIID_cIJBPersistDBSegmentPackedFile)) {
        package->SetMatchAnyHigh(true);
        package->SetMatchZeroHigh(true);
    }

    if (auto folder = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles)) {
        folder->SetMatchWithoutInstanceHigh(true);
        folder->SetFallBackToInstanceLow(true);
        if (kind == kQHSegmentKindSceneGraphFolder) {
            folder->SetDefaultGroup(kSGDefaultGroup);
            if (auto game = JBQueryRef<cIQHPersistDBSegment>(segment, kJBIID_cIQHPersistDBSegment))
                game->SetDefaultGroup(kSGDefaultGroup);
            for (const sExtensionRow& row : kSceneGraphExtensions)
                folder->AddTypeExtension(row.type, cXKString(row.extension));
            cIJBUnknown* namer = QHCreateSceneGraphFileNamer();
            if (namer) {
                namer->AddRef();
                if (auto fileNamer = JBQueryRef<cIJBPersistDBFileNamer>(namer, kJBIID_cIJBPersistDBFileNamer))
                    folder->SetFileNamer(fileNamer.Get());
                namer->Release();
            }
        } else {
            folder->SetDefaultGroup(group);
            AddFolderExtensions(path, segment);
        }
    }
}

// ---------------------------------------------------------------- adding and removing

void cQHPersistSystem::SetOpenModeFor(cIJBPersistDBSegment* segment) {
    cXKString path;
    segment->GetPath(path);
    const bool writable = IsFolderPath(path) || segment->IsOpenForWrite() || CanWriteFile(path);
    segment->SetOpenMode(true, writable);
}

bool cQHPersistSystem::AddSegment(cIJBPersistDBSegment* segment) { return AddSegmentFront(segment); }

bool cQHPersistSystem::AddSegmentBack(cIJBPersistDBSegment* segment) {
    // Every segment the game adds goes first: the one added last is asked
    // first.
    return AddSegmentFront(segment);
}

bool cQHPersistSystem::AddSegmentFront(cIJBPersistDBSegment* segment) {
    if (!segment)
        return false;
    const bool added = cJBPersistService::AddSegmentFront(segment);
    ScopedLock hold(mSegmentLock);
    SetOpenModeFor(segment);
    if (!IsMounted(segment)) {
        segment->SetSegmentID(mSegmentIdCounter++);
        EnterMounted(segment);
    }
    InvalidateSegmentGroups(segment);
    IndexSegmentGroups(segment);
    return added;
}

bool cQHPersistSystem::RemoveSegment(cIJBPersistDBSegment* segment) {
    cJBRefPtr<cIJBPersistDBSegment> keep(segment);
    if (!segment || !IsMounted(segment))
        return false;
    NotifySegmentRemoval();
    if (segment->IsOpen()) {
        JBResourceKeyList keys;
        segment->GetRecordKeys(keys, nullptr);
        for (const cJBResourceKey& key : keys)
            ReleaseResource(key);
    }
    cXKString path;
    segment->GetPath(path);
    const uint32_t group = GetLocalGroupId(QHPathName(path.CStr()).c_str());
    std::vector<cJBRefPtr<cIJBUnknown>> objects;
    {
        ScopedLock hold(mSegmentLock);
        for (auto& [id, object] : mRegisteredObjects)
            objects.push_back(object);
    }
    for (auto& object : objects)
        if (auto tracker = JBQueryRef<cIQHResourceTracker>(object.Get(), kJBIID_cIQHResourceTracker))
            tracker->RemoveGroup(group);

    ScopedLock hold(mSegmentLock);
    if (!IsMounted(segment))
        return false;
    auto groups = mSegmentGroups.find(segment->GetSegmentID());
    if (groups != mSegmentGroups.end()) {
        if (groups->second) {
            for (uint32_t g : *groups->second) {
                auto list = mGroupIndex.find(g);
                if (list == mGroupIndex.end())
                    continue;
                auto& segments = list->second;
                segments.erase(std::remove_if(segments.begin(), segments.end(),
                                              [&](const auto& s) { return s.Get() == segment; }),
                               segments.end());
                if (segments.empty())
                    mGroupIndex.erase(list);
            }
        }
        mSegmentGroups.erase(groups);
        if (segment->IsOpen())
            segment->Close();
    }
    mMountedSet.erase(segment);
    mMountedSegments.erase(std::remove_if(mMountedSegments.begin(), mMountedSegments.end(),
                                          [&](const auto& s) { return s.Get() == segment; }),
                           mMountedSegments.end());
    auto range = mSegmentsByPath.equal_range(PathKey(path.CStr()));
    for (auto it = range.first; it != range.second;)
        it = it->second == segment ? mSegmentsByPath.erase(it) : std::next(it);
    return cJBPersistService::RemoveSegment(segment);
}

void cQHPersistSystem::EnterMounted(cIJBPersistDBSegment* segment) {
    cXKString path;
    segment->GetPath(path);
    mMountedSegments.emplace_back(segment);
    mMountedSet.insert(segment);
    mSegmentsByPath.emplace(PathKey(path.CStr()), segment);
}

bool cQHPersistSystem::IsMounted(cIJBPersistDBSegment* segment) {
    ScopedLock hold(mSegmentLock);
    return mMountedSet.count(segment) != 0;
}

uint32_t cQHPersistSystem::GetMountedCount() {
    ScopedLock hold(mSegmentLock);
    return static_cast<uint32_t>(mMountedSegments.size());
}

bool cQHPersistSystem::ReindexSegment(cIJBPersistDBSegment* segment) {
    if (!segment)
        return false;
    ScopedLock hold(mSegmentLock);
    const uint32_t id = segment->GetSegmentID();
    for (auto& mounted : mMountedSegments) {
        if (mounted->GetSegmentID() == id) {
            InvalidateSegmentGroups(mounted.Get());
            return true;
        }
    }
    return AddSegment(segment);
}

// ---------------------------------------------------------------- single mounts

bool cQHPersistSystem::NewGameSegment(uint32_t classId, cJBRefPtr<cIJBPersistDBSegment>& out,
                                      cJBRefPtr<cIQHPersistDBSegment>& game) {
    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(classId, kJBIID_cIQHPersistDBSegment, game.ReceiveInto()) || !game)
        return false;
    out = cJBRefPtr<cIJBPersistDBSegment>(game->GetSegment());
    if (!out)
        return false;
    out->SetCacheSegment(GetCacheSegment());
    return true;
}

bool cQHPersistSystem::OpenSegment(sQHOpenSegmentRequest request) {
    if (!request.out || !request.name)
        return false;
    ScopedLock hold(mSegmentLock);
    const std::string folder = request.folder ? request.folder : "";
    int32_t kind = request.kind;
    if (kind == kQHSegmentKindAutomatic) {
        cXKString neighborhoods;
        GetUserDirectory(kQHDirUserNeighborhoods, &neighborhoods, 1, 0, static_cast<JBWord>(-1));
        cXKString asFolder(folder.c_str());
        MakeDirectoryPath(asFolder, '/');
        kind = neighborhoods.Length() && PathStartsWith(neighborhoods, asFolder) ? kQHSegmentKindPackage
                                                                                 : mDefaultSegmentKind;
    } else if (kind == kQHSegmentKindSceneGraphFolder && mDefaultSegmentKind == kQHSegmentKindPackage) {
        kind = kQHSegmentKindPackage;
    }

    std::string text = folder + request.name;
    if (request.appendExtension) {
        if (kind == kQHSegmentKindPackage)
            text += ".package";
        else if (kind == kQHSegmentKindFolder)
            text += ".files";
    }
    if (kind == kQHSegmentKindSceneGraphFolder && (text.empty() || (text.back() != '/' && text.back() != '\\')))
        text.push_back('/');
    const cXKString path(text.c_str());

    auto found = mSegmentsByPath.find(PathKey(text.c_str()));
    if (found != mSegmentsByPath.end()) {
        cIJBPersistDBSegment* segment = found->second;
        segment->SetOpenMode(true, IsFolderPath(path) || CanWriteFile(path));
        return segment->QueryInterface(request.interfaceId, request.out);
    }

    uint32_t classId = 0;
    switch (kind) {
    case kQHSegmentKindPackage:
        if (!PathExists(path)) {
            cXKString parent;
            GetPathDirectory(path, parent);
            if (parent.Length() && !DirectoryExists(parent))
                CreateDirectoryTree(parent);
            TruncateFileByPath(path, false);
        }
        classId = kQHCLSID_cQHPersistDBSegmentPackedFile;
        break;
    case kQHSegmentKindFolder:
    case kQHSegmentKindSceneGraphFolder:
        if (!DirectoryExists(path))
            CreateDirectoryTree(path);
        classId = kQHCLSID_cQHPersistDBSegmentDirectoryFiles;
        break;
    default:
        return false;
    }
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cJBRefPtr<cIQHPersistDBSegment> game;
    if (!NewGameSegment(classId, segment, game))
        return false;
    ConfigureSegment(path, cXKString(request.name), request.mountClass, kind, segment.Get());
    if (kind == kQHSegmentKindPackage)
        AddLocalGroupMappers(game.Get());
    if (segment->Init()) {
        AddSegment(segment.Get());
        segment->SetOpenMode(true, true);
    }
    return segment->QueryInterface(request.interfaceId, request.out);
}

bool cQHPersistSystem::MountPackageFile(const cIJBString& path) {
    ScopedLock hold(mSegmentLock);
    for (auto& mounted : mMountedSegments) {
        cXKString own;
        mounted->GetPath(own);
        if (own.EqualsString(path, false)) {
            InvalidateSegmentGroups(mounted.Get());
            return true;
        }
    }
    if (!PathExists(path) || IsFolderPath(path) || !QHEqualsNoCase(QHPathExtension(path.CStr()), ".package"))
        return false;
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cJBRefPtr<cIQHPersistDBSegment> game;
    if (!NewGameSegment(kQHCLSID_cQHPersistDBSegmentPackedFile, segment, game))
        return false;
    ConfigureSegment(path, cXKString(QHLower(QHPathName(path.CStr())).c_str()), kQHMountClassSingle,
                     kQHSegmentKindPackage, segment.Get());
    AddLocalGroupMappers(game.Get());
    if (!segment->Init())
        return false;
    AddSegment(segment.Get());
    segment->SetOpenMode(true, CanWriteFile(path));
    return true;
}

bool cQHPersistSystem::MountFolderCollectGroups(const cIJBString& path, std::set<uint32_t>& groups) {
    if (path.Length() == 0 || !DirectoryExists(path))
        return false;
    JBSegmentList created;
    bool ok;
    {
        ScopedLock hold(mSegmentLock);
        if (plat::CurrentThreadId() == mCreatingThreadId)
            PurgeGameCaches();
        ok = MountFolder(kQHMountClassGameData, path, true, nullptr, &created, nullptr);
    }
    for (auto& segment : created) {
        JBResourceKeyList keys;
        segment->GetRecordKeys(keys, nullptr);
        for (const cJBResourceKey& key : keys)
            groups.insert(key.group);
    }
    return ok;
}

bool cQHPersistSystem::IsFolderMounted(const char* path, const char* name, int32_t kind) {
    ScopedLock hold(mSegmentLock);
    const uint32_t group = kind == kQHSegmentKindSceneGraphFolder ? kSGDefaultGroup : GetLocalGroupId(name);
    const SegmentRefs segments = GroupSegments(group);
    const std::string wanted = path ? path : "";
    for (const auto& segment : segments) {
        bool accepted = false;
        switch (kind) {
        case kQHSegmentKindAutomatic:
            accepted = true;
            break;
        case kQHSegmentKindPackage:
            accepted = JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment.Get(), kJBIID_cIJBPersistDBSegmentPackedFile)
                           .Get() != nullptr;
            break;
        case kQHSegmentKindFolder:
        case kQHSegmentKindSceneGraphFolder:
            accepted = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment.Get(),
                                                                   kJBIID_cIJBPersistDBSegmentDirectoryFiles)
                           .Get() != nullptr;
            break;
        default:
            break;
        }
        if (!accepted)
            continue;
        if (!wanted.empty()) {
            cXKString own;
            if (!GetSegmentPath(segment.Get(), own))
                continue;
            std::string a = QHLower(WithoutTrailingSeparator(own.CStr()));
            std::string b = QHLower(wanted);
            std::replace(a.begin(), a.end(), '\\', '/');
            std::replace(b.begin(), b.end(), '\\', '/');
            if (a != b)
                continue;
        }
        return true;
    }
    return false;
}
