// The application paths service: the program's own folders, its data and
// plug-in folders, and the same folders on installation media.

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKIniFile.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

void SetText(cXKString& target, const char* text) { target.SetCStr(text ? text : ""); }

// An empty text would name the root of the file system (a separator is
// appended before the test), which is never meant as a program folder.
bool FolderExists(const cXKString& folder) { return folder.Length() > 0 && DirectoryExists(folder); }

// The name of the running application, the section of the media INI file;
// empty while no application is known.
const char* ApplicationName() {
    cIJBFrameWork* framework = GetFrameWork();
    cIJBApplication* app = framework ? framework->GetApplication() : nullptr;
    const char* name = app ? app->GetName() : nullptr;
    return name ? name : "";
}

}  // namespace

cJBPluginDirectories::cJBPluginDirectories()
    : cJBSystemService(kJBSID_AppPaths, kJBPluginDirectoriesPriority),
      mPluginFolderName(kDefaultPluginFolderName) {}

cJBPluginDirectories::~cJBPluginDirectories() = default;

bool cJBPluginDirectories::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBAppDirectories*>(this), iid, out,
                             {kJBIID_cIJBAppDirectories}) ||
           cJBSystemService::QueryInterface(iid, out);
}

uint32_t cJBPluginDirectories::AddRef() { return cJBSystemService::AddRef(); }

uint32_t cJBPluginDirectories::Release() { return cJBSystemService::Release(); }

// ---- The program's own path ------------------------------------------------

void cJBPluginDirectories::SplitProgramPath() {
    cXKString path;
    GetModulePath(path);
    SplitProgramPathFrom(path.CStr());
}

void cJBPluginDirectories::SplitProgramPathFrom(const char* fullPath) {
    cXKString path(fullPath ? fullPath : "");
    cXKString drive, dir;
    SplitPath(path, &drive, &dir, &mProgramName, &mProgramExtension);
    // Without a drive letter the program's "drive" is the root of the one
    // file system.
    if (drive.Length() > 0) {
        mProgramDrive = drive;
        mProgramDrive.AppendCStr("\\");
    } else {
        mProgramDrive.SetCStr("/");
    }
    mProgramFolder = drive;
    mProgramFolder.AppendString(dir);
    mProgramPathSplit = true;
}

void cJBPluginDirectories::EnsureSplit() {
    if (!mProgramPathSplit)
        SplitProgramPath();
}

const char* cJBPluginDirectories::GetProgramDrive() {
    EnsureSplit();
    return mProgramDrive.CStr();
}

const char* cJBPluginDirectories::GetProgramFolder() {
    EnsureSplit();
    return mProgramFolder.CStr();
}

const char* cJBPluginDirectories::GetProgramName() {
    EnsureSplit();
    return mProgramName.CStr();
}

const char* cJBPluginDirectories::GetProgramExtension() {
    EnsureSplit();
    return mProgramExtension.CStr();
}

// ---- Data and plug-in folders ----------------------------------------------

void cJBPluginDirectories::GetIniPath(cXKString& out) {
    EnsureSplit();
    out = mProgramFolder;
    out.AppendString(mProgramName);
    out.AppendCStr(".ini");
}

const char* cJBPluginDirectories::GetDataFolder() {
    if (!mDataFolderResolved) {
        cXKString iniPath;
        GetIniPath(iniPath);
        cXKIniFile ini(iniPath);
        cXKString value;
        ini.GetValue(kIniSection, kIniDataKey, value);
        // A value that cannot be made absolute (too long, ".." above the
        // root) counts as missing.
        if (value.Length() == 0 || !MakeAbsolutePath(mDataFolder, value, &mProgramFolder))
            mDataFolder = mProgramFolder;
        mDataFolderResolved = true;
    }
    return mDataFolder.CStr();
}

const char* cJBPluginDirectories::GetPluginFolder() {
    if (!mPluginFolderResolved) {
        cXKString iniPath;
        GetIniPath(iniPath);
        cXKIniFile ini(iniPath);
        cXKString value;
        ini.GetValue(kIniSection, kIniPluginKey, value);
        if (value.Length() == 0 || !MakeAbsolutePath(mPluginFolder, value, &mProgramFolder)) {
            mPluginFolder = mProgramFolder;
            mPluginFolder.AppendString(mPluginFolderName);
            mPluginFolder.AppendCStr("\\");
        }
        mPluginFolderResolved = true;
    }
    return mPluginFolder.CStr();
}

bool cJBPluginDirectories::SetProgramFolder(const char* folder) {
    SetText(mProgramFolder, folder);
    // Only an existing folder settles the value; otherwise the next getter
    // splits the executable's path again, whatever was settled before.
    mProgramPathSplit = FolderExists(mProgramFolder);
    return mProgramPathSplit;
}

bool cJBPluginDirectories::SetDataFolder(const char* folder) {
    SetText(mDataFolder, folder);
    mDataFolderResolved = FolderExists(mDataFolder);
    return mDataFolderResolved;
}

bool cJBPluginDirectories::SetPluginFolder(const char* folder) {
    SetText(mPluginFolder, folder);
    mPluginFolderResolved = FolderExists(mPluginFolder);
    return mPluginFolderResolved;
}

bool cJBPluginDirectories::GetPluginFolderName(cIJBString& out) {
    out.CopyString(mPluginFolderName);
    return true;
}

void cJBPluginDirectories::SetPluginFolderName(const char* name) { SetText(mPluginFolderName, name); }

// ---- Media -------------------------------------------------------------------

void cJBPluginDirectories::SetMediaIniSearch(bool on) { mMediaIniSearch = on; }

void cJBPluginDirectories::SetMediaLabelSearch(bool on) { mMediaLabelSearch = on; }

void cJBPluginDirectories::SetMediaVolumeLabel(const char* label) { SetText(mMediaVolumeLabel, label); }

void cJBPluginDirectories::SetMediaMarkerFile(const char* fileName) {
    SetText(mMediaMarkerFile, fileName);
}

void cJBPluginDirectories::CollectMediaRoots(XKStringList&) {}

bool cJBPluginDirectories::FindMedia() {
    EnsureSplit();
    XKStringList roots;
    CollectMediaRoots(roots);
    bool found = false;
    for (const cXKString& root : roots) {
        mMediaRoot = root;
        if (CheckMediaAt()) {
            found = true;
            break;
        }
    }
    if (!found) {
        mMediaRoot = mProgramDrive;
        mMediaProgramFolder = mProgramFolder;
        mMediaDataFolder.SetCStr(GetDataFolder());
        mMediaPluginFolder.SetCStr(GetPluginFolder());
    }
    mMediaSearched = true;
    return found;
}

bool cJBPluginDirectories::CheckMediaAt() {
    const cXKString& root = mMediaRoot;
    if (mMediaIniSearch) {
        cXKString iniPath(root);
        iniPath.AppendCStr(kMediaIniName);
        const char* section = ApplicationName();
        if (!PathExists(iniPath) || section[0] == '\0')
            return false;
        cXKIniFile ini(iniPath);
        struct Key {
            const char* name;
            cXKString& folder;
        } keys[] = {{"App", mMediaProgramFolder}, {"Data", mMediaDataFolder}, {"PlugIn", mMediaPluginFolder}};
        for (Key& key : keys) {
            cXKString value;
            if (ini.GetValue(section, key.name, value)) {
                key.folder = root;
                key.folder.AppendString(value);
            }
        }
        return true;
    }
    if (!mMediaLabelSearch)
        return false;

    if (mMediaVolumeLabel.Length() > 0) {
        cXKString label;
        if (!GetVolumeLabel(root, label) || !label.EqualsString(mMediaVolumeLabel, false))
            return false;
    }
    if (mMediaMarkerFile.Length() > 0) {
        cXKString marker(root);
        marker.AppendString(mMediaMarkerFile);
        if (!PathExists(marker))
            return false;
        cXKString folder;
        GetPathDirectory(marker, folder);
        mMediaProgramFolder = folder;
        mMediaDataFolder = folder;
        mMediaPluginFolder = folder;
        return true;
    }
    if (mMediaVolumeLabel.Length() > 0)
        return true;

    // Neither label nor marker: the medium is the one that carries a copy of
    // the program.
    cXKString fileName(mProgramName);
    fileName.AppendString(mProgramExtension);
    if (fileName.Length() == 0)
        return false;
    cXKDirectory search;
    search.SetPattern(fileName, false);
    XKStringList files;
    if (!search.CollectFilesRecursive(root, files, true) || files.empty())
        return false;
    GetPathDirectory(files.front(), mMediaProgramFolder);
    mMediaDataFolder.SetCStr(GetDataFolder());
    mMediaPluginFolder.SetCStr(GetPluginFolder());
    return true;
}

const char* cJBPluginDirectories::GetMediaRoot() {
    if (!mMediaSearched) {
        EnsureSplit();
        GetDataFolder();
        GetPluginFolder();
        FindMedia();
    }
    return mMediaRoot.CStr();
}

const char* cJBPluginDirectories::GetMediaProgramFolder() {
    GetMediaRoot();
    return mMediaProgramFolder.CStr();
}

const char* cJBPluginDirectories::GetMediaDataFolder() {
    GetMediaRoot();
    return mMediaDataFolder.CStr();
}

const char* cJBPluginDirectories::GetMediaPluginFolder() {
    GetMediaRoot();
    return mMediaPluginFolder.CStr();
}

// ---- Accessors -----------------------------------------------------------------

bool GetAppProgramFolder(cIJBString& out) {
    cIJBAppDirectories* paths = GetAppPathsService();
    if (!paths)
        return false;
    out.SetCStr(paths->GetProgramFolder());
    return true;
}

bool GetAppDataFolder(cIJBString& out) {
    cIJBAppDirectories* paths = GetAppPathsService();
    if (!paths)
        return false;
    out.SetCStr(paths->GetDataFolder());
    return true;
}

bool GetAppPluginFolder(cIJBString& out) {
    cIJBAppDirectories* paths = GetAppPathsService();
    if (!paths)
        return false;
    out.SetCStr(paths->GetPluginFolder());
    return true;
}
