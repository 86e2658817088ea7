#include "simulator/wants/h/QHWantFolders.h"

#include <string>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistDirectoryWatcher.h"

namespace {

constexpr uint32_t kEveryDataSet = 0xFFFFFFFF;

JBDirectoryList Paths(uint32_t directoryId) {
    JBDirectoryList paths;
    if (!GetUserDirectoryList(directoryId, &paths, 0, 0, kEveryDataSet))
        paths.clear();
    return paths;
}

std::string Join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

// Adds an opened segment to the persistence system and the list.
bool Keep(cJBRefPtr<cIJBPersistDBSegment>& segment, QHWantSegmentList& out) {
    cIJBPersistResourceManager* manager = GetResourceManager();
    if (!manager || !manager->AddSegment(segment.Get())) {
        segment->Close();
        segment->Shutdown();
        return false;
    }
    out.push_back(segment.Get());
    segment->AddRef();
    return true;
}

}  // namespace

bool QHOpenWantPackage(uint32_t directoryId, const char* fileName, QHWantSegmentList& out) {
    cIJBCOM* com = GetCOM();
    if (!com || !fileName)
        return false;
    bool opened = false;
    for (const std::string& folder : Paths(directoryId)) {
        const cXKString path(Join(folder, fileName).c_str());
        if (!PathExists(path))
            continue;
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!com->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegment,
                                 segment.ReceiveInto()) ||
            !segment)
            continue;
        if (segment->SetPath(path) && segment->Init() && segment->Open(true, false))
            opened = Keep(segment, out) || opened;
        else
            segment->Shutdown();
    }
    return opened;
}

bool QHOpenWantFolder(uint32_t directoryId, uint32_t segmentId, const char* extension, uint32_t type,
                      QHWantSegmentList& out) {
    cIJBCOM* com = GetCOM();
    const JBDirectoryList paths = Paths(directoryId);
    if (!com || paths.empty() || !DirectoryExists(cXKString(paths.front().c_str())))
        return false;
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!com->GetClassObject(kJBCLSID_cJBDBSegmentDirectoryFiles, kJBIID_cIJBPersistDBSegment,
                             segment.ReceiveInto()) ||
        !segment)
        return false;
    auto folder =
        JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment.Get(), kJBIID_cIJBPersistDBSegmentDirectoryFiles);
    if (!folder)
        return false;
    // Loose files carry any name: their instance is the hash of the name.
    folder->SetHashedNames(true);
    folder->AddTypeExtension(type, cXKString(extension));
    uint32_t id = segmentId;
    segment->SetSegmentID(id);
    if (!segment->SetPath(cXKString(paths.front().c_str())) || !segment->Init() || !segment->Open(true, false)) {
        segment->Shutdown();
        return false;
    }
    return Keep(segment, out);
}

void QHWatchWantFolders(uint32_t directoryId, cIJBMessageTarget* target, QHWantWatcherList& out) {
    cIJBCOM* com = GetCOM();
    if (!com)
        return;
    for (const std::string& folder : Paths(directoryId)) {
        cJBRefPtr<cIJBPersistDirectoryWatcher> watcher;
        if (!com->GetClassObject(kJBCLSID_cJBPersistDirectoryWatcher, kJBIID_cIJBPersistDirectoryWatcher,
                                 watcher.ReceiveInto()) ||
            !watcher || !watcher->Init())
            continue;
        watcher->SetReceiver(target);
        watcher->Configure(cXKString(folder.c_str()), kJBWatchFileNames | kJBWatchSizes | kJBWatchLastWrites, 0);
        if (!watcher->Start()) {
            watcher->Shutdown();
            continue;
        }
        out.push_back(watcher.Get());
        watcher->AddRef();
    }
}

void QHCloseWantSegments(QHWantSegmentList& segments) {
    cIJBPersistResourceManager* manager = GetResourceManager();
    for (cIJBPersistDBSegment* segment : segments) {
        if (manager)
            manager->RemoveSegment(segment);
        segment->Close();
        segment->Shutdown();
        segment->Release();
    }
    segments.clear();
}

void QHStopWantWatchers(QHWantWatcherList& watchers) {
    for (cIJBPersistDirectoryWatcher* watcher : watchers) {
        watcher->Stop();
        watcher->Shutdown();
        watcher->Release();
    }
    watchers.clear();
}
