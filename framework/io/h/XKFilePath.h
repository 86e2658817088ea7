#pragma once
// A path held as its parts (drive, folder, name, extension) beside the full
// text, so that callers can swap one part and rebuild, or compare paths part
// by part.
//
// The parts are kept as given and normalised when read: a drive is a letter
// and ':', a folder begins and ends with a separator, an extension begins
// with '.'. After a part changes, the stored full path is stale until
// RebuildFull (or GetFullPath) makes it again.

#include <cstdint>

#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cXKFilePath : public cJBHeapObject {
public:
    // Masks of Rebuild.
    static constexpr uint32_t kDrive = 0x1;
    static constexpr uint32_t kDirectory = 0x2;
    static constexpr uint32_t kName = 0x4;
    static constexpr uint32_t kExtension = 0x8;
    static constexpr uint32_t kAll = 0xF;

    cXKFilePath() = default;
    explicit cXKFilePath(const char* path);
    explicit cXKFilePath(const cIJBString& path);

    // The full path becomes the path made absolute (against the current
    // folder); the parts are split from it.
    void SetPath(const char* path);
    void SetPath(const cIJBString& path);

    // The normalised parts. With resplit, an empty part is first split again
    // from the full path (when that is not empty).
    void GetDrive(cIJBString& out, bool resplit = false);
    void GetDirectory(cIJBString& out, bool resplit = false);
    void GetName(cIJBString& out, bool resplit = false);
    void GetExtension(cIJBString& out, bool resplit = false);
    // The stored parts as they are (the name is read directly by users).
    const cXKString& Drive() const { return mDrive; }
    const cXKString& Directory() const { return mDirectory; }
    const cXKString& Name() const { return mName; }
    const cXKString& Extension() const { return mExtension; }
    const cXKString& StoredFullPath() const { return mFullPath; }

    // When text differs from the current (normalised) part: with fromPath the
    // part is split out of text taken as a whole path, else text is the part.
    bool SetDirectory(const char* text, bool fromPath = false);
    bool SetName(const char* text, bool fromPath = false);
    bool SetExtension(const char* text, bool fromPath = false);

    // The selected parts (mask bits above), each normalised, joined in the
    // order drive, folder, name, extension. Only the full mask also renews
    // the stored full path.
    void Rebuild(uint32_t mask, cIJBString& out);
    void GetFullPath(cIJBString& out) { Rebuild(kAll, out); }
    void GetDriveAndDirectory(cIJBString& out) { Rebuild(kDrive | kDirectory, out); }
    void GetNameAndExtension(cIJBString& out) { Rebuild(kName | kExtension, out); }
    const cXKString& RebuildFull();

    // Take over drive and folder (or name and extension) of another path.
    void ReplaceDriveAndDirectory(const char* path);
    void ReplaceNameAndExtension(const char* path);

    bool Exists();
    bool FolderExists();
    // The name is not empty and the rebuilt path is absolute and clean; the
    // file system is not asked.
    bool NamesAbsoluteFile();
    bool ExistsAny();

    // Three-way comparisons; partwise compares part by part.
    int Compare(cXKFilePath& other, bool partwise);
    int CompareDirectory(cXKFilePath& other, bool partwise);

private:
    void SplitFrom(const cIJBString& path, bool drive, bool directory, bool name, bool extension);

    cXKString mDrive;
    cXKString mDirectory;
    cXKString mName;
    cXKString mExtension;
    cXKString mFullPath;
};
