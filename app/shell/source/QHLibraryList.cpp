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
#include "framework/text/h/JBString.h"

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
    cXKString resolved;
    const cXKString* base = context->programFolder.Length() ? &context->programFolder : nullptr;
    if (!ResolvePathToString(resolved, cXKString(relative.c_str()), base))
        resolved.SetCStr(relative.c_str());
    context->list->AddLibrary(resolved.CStr(), key && EqualsNoCase(key, "required"));
}

}  // namespace

void cQHLibraryList::SetLoader(LoadFn load, VersionFn version) {
    gLoad.store(load ? load : &LoadThroughCOM, std::memory_order_relaxed);
    gVersion.store(version ? version : &ReadFileVersion, std::memory_order_relaxed);
}

void cQHLibraryList::AddLibrary(const char* path, bool required) {
    mEntries.push_back(Entry{path ? path : "", required, false});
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
    GetUserDirectory(kDirProgram, &read.programFolder, 0, 0, kDataSetsAll);
    if (ini.HasSectionInContexts("Configurations"))
        ini.EnumKeys("Configurations", &OnConfiguration, &read);
    if (!ini.HasSectionInContexts("DLLs"))
        return false;
    ini.EnumKeys("DLLs", &OnLibrary, &read);
    return true;
}

bool cQHLibraryList::LoadLibraries() {
    bool result = true;
    for (Entry& entry : mEntries) {
        if (entry.loaded)
            continue;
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
