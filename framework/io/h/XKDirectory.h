#pragma once
// Folder listings and operations on whole folder trees.
//
// A cXKDirectory lists the entries of one folder that match a wildcard
// pattern (matched without case) and keeps them as an indexed list; it can
// also collect file paths over a tree. Tree walks never descend into a
// symbolic link to a folder, so a link that points back up cannot make them
// loop, and removing a tree removes such a link rather than what it points
// to.

#include <cstdint>
#include <list>
#include <vector>

#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cXKDirectory;

// Entry kinds.
constexpr uint8_t kXKDirEntryFolder = 4;
constexpr uint8_t kXKDirEntryFile = 8;

// Flags of cXKDirectory::ListNames.
constexpr uint32_t kXKDirListDot = 0x1;
constexpr uint32_t kXKDirListDotDot = 0x2;
constexpr uint32_t kXKDirListFolders = 0x4;
constexpr uint32_t kXKDirListFiles = 0x8;

struct sXKDirectoryEntry {
    cXKDirectory* owner = nullptr;
    cXKString name;
    uint8_t kind = kXKDirEntryFile;
};

using XKStringList = std::vector<cXKString, JBAllocator<cXKString>>;

class cXKDirectory : public cJBHeapObject {
public:
    // The path gets a trailing separator ('\') when it has none.
    cXKDirectory(const cIJBString& path, bool scanNow, bool includeDotDot, bool includeDot);
    explicit cXKDirectory(const char* path = "", bool scanNow = false, bool includeDotDot = false,
                          bool includeDot = false);
    cXKDirectory(const cXKDirectory&) = delete;
    cXKDirectory& operator=(const cXKDirectory&) = delete;
    ~cXKDirectory();

    bool SetPath(const cIJBString& path, bool rescan);
    // "*" when empty.
    void SetPattern(const cIJBString& pattern, bool rescan);
    const cXKString& GetPath() const { return mPath; }
    const cXKString& GetPattern() const { return mPattern; }

    // Rebuilds the entries; false when nothing matches. With the pattern "*"
    // and the dot flags, "." comes first and ".." second whatever the system
    // reports.
    bool Rescan();
    uint32_t GetEntryCount() const { return mEntryCount; }
    // Null when index is not below the count. Stepping through the indices
    // in order costs constant time per call.
    const sXKDirectoryEntry* GetEntry(uint32_t index);
    // The owner's path followed by the name (the name alone without owner).
    static void GetEntryPath(const sXKDirectoryEntry& entry, cIJBString& out);

    // Appends the names matching the pattern (a new search) to list; flags
    // as above. False when the search finds nothing.
    bool ListNames(XKStringList& list, uint32_t flags);
    bool ListFiles(XKStringList& list);
    bool ListDirectories(XKStringList& list, uint32_t dotFlags);
    // Appends the full paths of the files matching the pattern below path
    // (those of path itself only with includeTopLevel), depth first. Folders
    // deeper than kMaxTreeDepth below path are not visited.
    bool CollectFilesRecursive(const cIJBString& path, XKStringList& list, bool includeTopLevel);

    static constexpr uint32_t kMaxTreeDepth = 128;

private:
    using EntryList = std::list<sXKDirectoryEntry, JBAllocator<sXKDirectoryEntry>>;

    void ClearEntries();
    bool CollectFolder(const cIJBString& path, XKStringList& list, bool includeTopLevel);

    EntryList mEntries;
    uint32_t mEntryCount = 0;
    cXKString mPath;
    cXKString mPattern;
    bool mIncludeDotDot = false;
    bool mIncludeDot = false;
    uint32_t mDepth = 0;
    int32_t mCursorIndex = -1;
    EntryList::iterator mCursor;
};

// A search inside the folder finds anything.
bool DirectoryExists(const cIJBString& path);
// True when the folder exists, else CreateDirectoryTree.
bool EnsureDirectory(const cIJBString& path);
// Creates every missing folder of the path; on a failure the folders this
// call created are removed again. A path with a drive letter fails: drives do
// not exist here.
bool CreateDirectoryTree(const cIJBString& path);
// Removes the folder; with recursive, its contents first. An empty path or a
// root is refused.
bool RemoveDirectoryTree(const cIJBString& path, bool recursive);
// Copies the files below from to the same places below to; true only when
// every entry was copied (all are attempted). A link to a folder is not
// followed and counts as a failed entry.
bool CopyDirectoryTree(const cIJBString& from, const cIJBString& to, bool overwrite);
// FileAttributeOp on every file below path; true only when all succeeded.
bool SetTreeFileAttributes(const cIJBString& path, uint32_t flags, bool on);

// Special folder kinds of GetSpecialFolderPath.
enum : int {
    kXKFolderWindows = 0,
    kXKFolderRecycleBin = 1,
    kXKFolderFonts = 2,
    kXKFolderProgram = 3,
    kXKFolderDesktop = 4,
    kXKFolderCommonDesktop = 5,
    kXKFolderAppData = 6,
    kXKFolderCommonAppData = 7,
    kXKFolderDocuments = 8,
    kXKFolderCommonDocuments = 9,
    kXKFolderMusic = 10,
    kXKFolderCommonMusic = 11,
    kXKFolderPrograms = 12,
    kXKFolderCommonPrograms = 13,
};
// The folder with a trailing separator; with create it is made when missing.
// The "common" kinds are the user's own folders (there is no shared
// writable one); the Windows folder does not exist (false).
bool GetSpecialFolderPath(int kind, cIJBString& out, bool create);

// Drive kinds of ListLogicalDrives.
constexpr uint32_t kXKDriveFixed = 1;
// One root, "/", of kind fixed.
bool ListLogicalDrives(XKStringList& roots, std::vector<uint32_t>& kinds);
