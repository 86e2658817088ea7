#include "app/shell/h/QHLibraryList.h"

#include <atomic>
#include <cctype>

#include "app/shell/h/QHIniContexts.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFilePath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatFile.h"

namespace {

bool LoadThroughCOM(const char* path) {
    cIJBCOM* com = GetCOM();
    return com && com->AddLibrary(cXKString(path));
}

bool ReadFileVersion(const char* path, std::string& out) {
    cXKVersionInfo info(path);
    cXKString version;
    if (!info.GetFileVersion(version))
        return false;
    out = version.CStr();
    return true;
}

std::atomic<cQHLibraryList::LoadFn> gLoad{&LoadThroughCOM};
std::atomic<cQHLibraryList::VersionFn> gVersion{&ReadFileVersion};

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

struct ReadContext {
    cQHLibraryList* list;
    const std::map<std::string, std::string>* configurations;
    std::map<std::string, std::string>* configurationsOut;
    cXKString programFolder;
};

void OnConfiguration(const char* name, const char* value, void* user) {
    auto* context = static_cast<ReadContext*>(user);
    (*context->configurationsOut)[name ? name : ""] = value ? value : "";
}

// A name from the ini file stays below the program folder when it is
// relative and never climbs out with "..".
bool StaysBelowTheFolder(const std::string& relative) {
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\' ||
        (relative.size() > 1 && relative[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void LogSkipped(const char* path) {
    XK_DEBUG_LOG("QHApp", kJBLogWarning,
                 "cQHLibraryList::ReadConfiguration: Library outside the program folder skipped: %s\n", path);
}

void OnLibrary(const char* key, const char* value, void* user) {
    auto* context = static_cast<ReadContext*>(user);
    const std::string text = value ? value : "";
    const std::size_t comma = text.find(',');
    const std::string library = text.substr(0, comma);
    std::string relative = ".";
    if (comma != std::string::npos) {
        auto it = context->configurations->find(text.substr(comma + 1));
        if (it != context->configurations->end())
            relative = it->second;
    }
    relative += "/";
    relative += library;
    // Code is loaded only from the program's own folder: a name that leads
    // anywhere else is not loaded.
    if (!StaysBelowTheFolder(library) || !StaysBelowTheFolder(relative)) {
        LogSkipped(relative.c_str());
        return;
    }
    cXKString resolved;
    const cXKString* base = context->programFolder.Length() ? &context->programFolder : nullptr;
    if (!ResolvePathToString(resolved, cXKString(relative.c_str()), base))
        resolved.SetCStr(relative.c_str());
    if (!cQHLibraryList::IsInsideFolder(resolved.CStr(), context->programFolder.CStr())) {
        LogSkipped(resolved.CStr());
        return;
    }
    context->list->AddLibrary(resolved.CStr(), key && EqualsNoCase(key, "required"));
    context->list->ConfineLast(context->programFolder.CStr());
}

}  // namespace

void cQHLibraryList::SetLoader(LoadFn load, VersionFn version) {
    gLoad.store(load ? load : &LoadThroughCOM, std::memory_order_relaxed);
    gVersion.store(version ? version : &ReadFileVersion, std::memory_order_relaxed);
}

void cQHLibraryList::AddLibrary(const char* path, bool required) {
    mEntries.push_back(Entry{path ? path : "", required, false, std::nullopt});
}

std::string cQHLibraryList::VersionKey(const char* path) {
    cXKFilePath filePath(path ? path : "");
    cXKString name;
    filePath.GetName(name);
    std::string key = name.CStr();
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void cQHLibraryList::SetRequiredVersion(const char* path, const char* version, bool set) {
    const std::string key = VersionKey(path);
    if (set)
        mRequiredVersions[key] = version ? version : "";
    else
        mRequiredVersions.erase(key);
}

bool cQHLibraryList::ReadConfiguration(const char* iniPath, const char* context) {
    cXKIniFileDerived ini(iniPath, context);
    ReadContext read{this, &mConfigurations, &mConfigurations, cXKString()};
    if (mProgramFolder)
        read.programFolder.SetCStr(mProgramFolder->c_str());
    else
        GetUserDirectory(kDirProgram, &read.programFolder, 0, 0, kDataSetsAll);
    if (ini.HasSectionInContexts("Configurations"))
        ini.EnumKeys("Configurations", &OnConfiguration, &read);
    if (!ini.HasSectionInContexts("DLLs"))
        return false;
    ini.EnumKeys("DLLs", &OnLibrary, &read);
    return true;
}

bool cQHLibraryList::IsInsideFolder(const char* path, const char* folder) {
    // Only what exists can lead elsewhere through a link; a missing file
    // simply fails to load.
    std::string real;
    if (!plat::ResolveRealPath(path ? path : "", real))
        return true;
    std::string realFolder;
    if (!plat::ResolveRealPath(folder && *folder ? folder : ".", realFolder))
        return false;
    if (realFolder.back() != '/')
        realFolder += '/';
    return real.compare(0, realFolder.size(), realFolder) == 0;
}

void cQHLibraryList::ConfineLast(const char* folder) {
    if (!mEntries.empty())
        mEntries.back().confinedTo = folder ? folder : "";
}

bool cQHLibraryList::LoadLibraries() {
    bool result = true;
    for (Entry& entry : mEntries) {
        if (entry.loaded)
            continue;
        // Looked at again: the file may have become a link since the list
        // was read.
        if (entry.confinedTo && !IsInsideFolder(entry.path.c_str(), entry.confinedTo->c_str())) {
            LogSkipped(entry.path.c_str());
            if (entry.required)
                result = false;
            continue;
        }
        if (!entry.required && !PathExists(cXKString(entry.path.c_str())))
            continue;
        auto it = mRequiredVersions.find(VersionKey(entry.path.c_str()));
        if (it == mRequiredVersions.end()) {
            entry.loaded = gLoad.load(std::memory_order_relaxed)(entry.path.c_str());
        } else {
            std::string version;
            if (gVersion.load(std::memory_order_relaxed)(entry.path.c_str(), version) && version == it->second)
                entry.loaded = gLoad.load(std::memory_order_relaxed)(entry.path.c_str());
        }
        if (entry.required && !entry.loaded)
            result = false;
    }
    return result;
}
