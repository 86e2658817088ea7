// The mount pass: the data folders of every content location, the user
// data folder and the downloads folder become segments, section by section,
// and segments of an earlier pass are taken again.

#include <algorithm>
#include <cstdio>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHStampTable.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr int kContentLocations = 5;

constexpr uint32_t kSectionObjects = kQHMountObjects;
constexpr uint32_t kSectionCatalog = kQHMountCatalog;
constexpr uint32_t kSectionUserData = kQHMountUserData;
constexpr uint32_t kSectionTexts = kQHMountTextsAndInterface;
constexpr uint32_t kSectionSound = kQHMountSound;
constexpr uint32_t kSectionDownloads = kQHMountDownloads;

constexpr uint32_t kObjectFolders[] = {kQHDirObjects, kQHDirObjectScripts, kQHDirCatalog, kQHDirLotTemplates,
                                      kQHDirGlobalLots};
constexpr uint32_t kBinFolders[] = {kQHDirBins, kQHDirSkins};
constexpr uint32_t kFlatFolders[] = {kQHDirMaterials, kQHDirTerrain, kQHDirEffects, kQHDirLighting, kQHDir3D};
constexpr uint32_t kTextFolders[] = {kQHDirText, kQHDirUI};

// Folder names that are scene-graph folders when a flat walk meets them.
constexpr const char* kSceneGraphFolderNames[] = {"vavface", "lightrigs", "objects", "kyns", "textures"};

// Lower case, '/' separators, without one trailing '/'.
std::string Normalised(const char* text) {
    std::string out = QHLower(text ? text : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

bool IsLink(const std::string& path) {
    const uint32_t attributes = plat::GetFileAttributes(path);
    return attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeReparsePoint);
}

bool Contains(const std::vector<std::string>* names, const std::string& name) {
    return names && std::find(names->begin(), names->end(), name) != names->end();
}

}  // namespace

// ---------------------------------------------------------------- portable paths

void cQHPersistSystem::MakePortablePath(const cIJBString& in, cIJBString& out) {
    std::string path = Normalised(in.CStr());
    cXKString folder;
    auto replaceLeading = [&](const char* placeholder) {
        const std::string prefix = Normalised(folder.CStr());
        if (prefix.empty() || !PathStartsWith(prefix.c_str(), path.c_str()))
            return false;
        path = placeholder + path.substr(prefix.size());
        return true;
    };
    bool done = GetUserDirectory(kQHDirUserData, &folder, 1, 0, static_cast<JBWord>(-1)) &&
                replaceLeading("%UserDataDir%");
    for (int i = 0; !done && i < kContentLocations; ++i) {
        folder.SetCStr("");
        if (!GetUserDirectory(kQHDirGameData, &folder, 1, 0, static_cast<JBWord>(1u << i)))
            continue;
        char placeholder[32];
        if (i == 0)
            std::snprintf(placeholder, sizeof placeholder, "%%GameDataDir%%");
        else
            std::snprintf(placeholder, sizeof placeholder, "%%GameDataDir%d%%", i);
        done = replaceLeading(placeholder);
    }
    out.SetCStr(path.c_str());
}

std::string cQHPersistSystem::PortableKey(const std::string& path) {
    cXKString portable;
    MakePortablePath(cXKString(path.c_str()), portable);
    return portable.CStr();
}

// ---------------------------------------------------------------- exclusions

void cQHPersistSystem::AddExcludedFolder(uint32_t mask, const char* name) {
    if (!name)
        return;
    // The opener adds its names before its pass; the lock keeps a pass of
    // another thread from reading the lists meanwhile.
    ScopedLock hold(mSegmentLock);
    mExcludedFolders[mask].push_back(QHLower(name));
}

const std::vector<std::string>* cQHPersistSystem::GetExcludedFolders(uint32_t mask) {
    auto it = mExcludedFolders.find(mask);
    return it == mExcludedFolders.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- the pass

void cQHPersistSystem::PrepareRemount() {
    for (auto& segment : mMountedSegments) {
        cXKString path;
        segment->GetPath(path);
        mRemountReuse[PortableKey(path.CStr())] = segment;
    }
    mMountedSegments.clear();
    mMountedSet.clear();
    mSegmentsByPath.clear();
    mGroupIndex.clear();
    mSegmentGroups.clear();
}

void cQHPersistSystem::RestoreUnseenSegments() {
    // A segment whose file or folder has gone stays mounted.
    for (auto& [portable, segment] : mRemountReuse) {
        if (IsMounted(segment.Get()))
            continue;
        EnterMounted(segment.Get());
        InvalidateSegmentGroups(segment.Get());
        IndexSegmentGroups(segment.Get());
    }
    mRemountReuse.clear();
    mCreatedThisPass.clear();
}

void cQHPersistSystem::WalkDirectory(uint32_t id, bool recurse, uint32_t mountClass, uint32_t exclusionMask) {
    auto walk = [&](int flag) {
        JBDirectoryList folders;
        GetUserDirectoryList(id, &folders, 1, static_cast<JBWord>(flag), static_cast<JBWord>(-1));
        for (const std::string& folder : folders) {
            // The names the list holds when the walk begins.
            const std::vector<std::string>* current = GetExcludedFolders(exclusionMask);
            const std::vector<std::string> exclusions = current ? *current : std::vector<std::string>();
            MountFolder(mountClass, cXKString(folder.c_str()), recurse, current ? &exclusions : nullptr, nullptr,
                        nullptr);
        }
    };
    // The general folders first, then the language's copies, which are
    // added later and so asked first.
    if (QueryUserDirectory(id))
        walk(1);
    walk(0);
}

bool cQHPersistSystem::MountContent(uint32_t mask) {
    ScopedLock hold(mSegmentLock);
    mMounting = true;
    if (plat::CurrentThreadId() == mCreatingThreadId)
        PurgeGameCaches();
    PrepareRemount();
    if (!mGroupsCacheRead)
        ReadGroupsCache();

    if (mask & kSectionObjects)
        for (uint32_t id : kObjectFolders)
            WalkDirectory(id, true, kQHMountClassGameData, kSectionObjects);
    if (mask & kSectionCatalog) {
        // A pass that walked the whole catalog met the bins and skins in it.
        if ((mask & kSectionObjects) != kSectionObjects)
            for (uint32_t id : kBinFolders)
                WalkDirectory(id, true, kQHMountClassGameData, kSectionCatalog);
        for (uint32_t id : kFlatFolders)
            WalkDirectory(id, false, kQHMountClassGameData, kSectionCatalog);
    }
    if (mask & kSectionUserData) {
        cIJBFrameWork* framework = ::GetFrameWork();
        cIJBCommandLine* commandLine = framework ? framework->GetCommandLine() : nullptr;
        if (commandLine && commandLine->HasSwitch("templatedev")) {
            WalkDirectory(kQHDirUserNeighborhoods, true, kQHMountClassUserData, kSectionUserData);
            AddExcludedFolder(kSectionUserData, "Neighborhoods");
        }
        WalkDirectory(kQHDirUserData, true, kQHMountClassUserData, kSectionUserData);
    }
    if (mask & kSectionTexts)
        for (uint32_t id : kTextFolders)
            WalkDirectory(id, true, kQHMountClassGameData, kSectionTexts);
    if (mask & kSectionSound)
        WalkDirectory(kQHDirSound, true, kQHMountClassGameData, kSectionSound);
    if (mask & kSectionDownloads)
        WalkDirectory(kQHDirDownloads, true, kQHMountClassGameData, kSectionDownloads);

    RestoreUnseenSegments();
    mMounting = false;
    mGroupsCacheRead = true;
    return true;
}

// ---------------------------------------------------------------- the walk

bool cQHPersistSystem::MountFolder(uint32_t mountClass, const cIJBString& folder, bool recurse,
                                   const std::vector<std::string>* exclusions, JBSegmentList* created,
                                   const std::vector<std::string>* skipNames) {
    ScopedLock hold(mSegmentLock);
    MountFolderAt(mountClass, folder.CStr(), recurse, exclusions, created, skipNames, 0);
    return true;
}

void cQHPersistSystem::MountFolderAt(uint32_t mountClass, const std::string& folder, bool recurse,
                                     const std::vector<std::string>* exclusions, JBSegmentList* created,
                                     const std::vector<std::string>* skipNames, uint32_t depth) {
    cQHFolderSnapshot snapshot(cXKString(folder.c_str()), static_cast<cIQHResourceManager*>(this));
    for (snapshot.Rewind(); !snapshot.AtEnd(); snapshot.Next()) {
        cXKString full;
        snapshot.GetFullPath(full);
        std::string path = full.CStr();
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::string extension = QHPathExtension(path.c_str());
        const std::string name = QHLower(QHPathName(path.c_str()));
        if (snapshot.GetKind() == 4) {
            if (QHEqualsNoCase(extension, ".files")) {
                MakeSegmentFor(kQHSegmentKindFolder, path + '/', name, mountClass, true, created, skipNames);
            } else if (QHEqualsNoCase(extension, ".sgfiles") || name == "thumbnails" ||
                       (!recurse && extension.empty() &&
                        std::find(std::begin(kSceneGraphFolderNames), std::end(kSceneGraphFolderNames), name) !=
                            std::end(kSceneGraphFolderNames))) {
                MakeSegmentFor(kQHSegmentKindSceneGraphFolder, path + '/', name, mountClass, true, created,
                               skipNames);
            } else if (recurse && !Contains(exclusions, name)) {
                // Links are not followed: they could lead out of the folder or
                // round in a circle.
                if (depth + 1 < kQHMaxMountDepth && !IsLink(path))
                    MountFolderAt(mountClass, path, recurse, exclusions, created, nullptr, depth + 1);
            }
        } else if (snapshot.GetKind() == 8 && QHEqualsNoCase(extension, ".package")) {
            MakeSegmentFor(kQHSegmentKindPackage, path, name, mountClass, CanWriteFile(cXKString(path.c_str())),
                           created, skipNames);
        }
    }
}

void cQHPersistSystem::MakeSegmentFor(int32_t kind, const std::string& path, const std::string& name,
                                      uint32_t mountClass, bool writable, JBSegmentList* created,
                                      const std::vector<std::string>* skipNames) {
    const std::string portable = PortableKey(path);
    auto reused = mRemountReuse.find(portable);
    if (reused != mRemountReuse.end()) {
        cIJBPersistDBSegment* segment = reused->second.Get();
        if (IsMounted(segment))
            return;  // reached twice in this pass
        EnterMounted(segment);
        segment->SetOpenMode(true, writable);
        InvalidateSegmentGroups(segment);
        IndexSegmentGroups(segment);
        return;
    }
    if (mCreatedThisPass.count(portable))
        return;
    if (skipNames) {
        const std::string fileName = QHPathName(path.c_str()) + QHPathExtension(path.c_str());
        for (const std::string& skip : *skipNames)
            if (QHEqualsNoCase(skip, fileName.c_str()))
                return;
    }
    const uint32_t classId =
        kind == kQHSegmentKindPackage ? kQHCLSID_cQHPersistDBSegmentPackedFile : kQHCLSID_cQHPersistDBSegmentDirectoryFiles;
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cJBRefPtr<cIQHPersistDBSegment> game;
    if (!NewGameSegment(classId, segment, game))
        return;
    ConfigureSegment(cXKString(path.c_str()), cXKString(name.c_str()), mountClass, kind, segment.Get());
    if (kind == kQHSegmentKindPackage)
        AddLocalGroupMappers(game.Get());
    if (segment->Init()) {
        AddSegment(segment.Get());
        segment->SetOpenMode(true, writable);
        mCreatedThisPass.insert(portable);
    }
    if (created)
        created->push_back(segment);
}

// ---------------------------------------------------------------- unmounting

void cQHPersistSystem::UnmountAll() {
    ScopedLock hold(mSegmentLock);
    mGroupIndex.clear();
    mSegmentGroups.clear();
    while (!mMountedSegments.empty()) {
        cJBRefPtr<cIJBPersistDBSegment> segment = mMountedSegments.front();
        if (!RemoveSegment(segment.Get()) && !mMountedSegments.empty() && mMountedSegments.front().Get() == segment.Get()) {
            // Never loop on a segment that would not go.
            mMountedSet.erase(segment.Get());
            mMountedSegments.erase(mMountedSegments.begin());
        }
        segment->Shutdown();
    }
}

void cQHPersistSystem::RemoveSegmentsUnderPath(const cIJBString& prefix) {
    ScopedLock hold(mSegmentLock);
    mGroupIndex.clear();
    const SegmentRefs segments = mMountedSegments;
    const std::string start = prefix.CStr();
    for (const auto& segment : segments) {
        cXKString path;
        segment->GetPath(path);
        if (QHLower(path.CStr()).compare(0, start.size(), start) == 0)
            RemoveSegment(segment.Get());
    }
}
