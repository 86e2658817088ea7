#pragma once
// Opening the want data: packages and folders of loose files found through
// the application's directory ids, added to the persistence system, and
// change watchers on the folders. A directory id without paths, or a path
// without the file, opens nothing and is not an error.

#include <cstdint>
#include <vector>

class cIJBMessageTarget;
class cIJBPersistDBSegment;
class cIJBPersistDirectoryWatcher;

using QHWantSegmentList = std::vector<cIJBPersistDBSegment*>;       // counted
using QHWantWatcherList = std::vector<cIJBPersistDirectoryWatcher*>;  // counted

// For each path of the directory id, the package fileName there as a packed
// file segment. True when at least one was opened.
bool QHOpenWantPackage(uint32_t directoryId, const char* fileName, QHWantSegmentList& out);
// The first path of the directory id as a folder segment mapping files with
// the extension to the resource type. True when opened.
bool QHOpenWantFolder(uint32_t directoryId, uint32_t segmentId, const char* extension, uint32_t type,
                      QHWantSegmentList& out);
// A watcher of file names, sizes and last writes for each path of the
// directory id, reporting to target.
void QHWatchWantFolders(uint32_t directoryId, cIJBMessageTarget* target, QHWantWatcherList& out);
// Removes each segment from the persistence system, closes and releases it.
void QHCloseWantSegments(QHWantSegmentList& segments);
void QHStopWantWatchers(QHWantWatcherList& watchers);
