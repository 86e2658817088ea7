#include "app/shell/h/QHResourceConfig.h"

#include <atomic>
#include <cstring>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKIniFile.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

std::atomic<const sQHResourceConfigCalls*> gCalls{nullptr};

bool Exists(const std::string& path) { return !path.empty() && PathExists(cXKString(path)); }

std::string FirstExisting(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (Exists(candidate))
            return candidate;
    return {};
}

JBDirectoryList DirectoryList(uint32_t listId) {
    JBDirectoryList list;
    GetUserDirectoryList(listId, &list, 0, 0, kDataSetsAll);
    return list;
}

// The name map keeps a value only up to its next "/", so paths travel with
// "\" separators, which every path function here accepts as well.
std::string ForNameMap(const char* text) {
    std::string out(text);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

struct SectionLoad {
    cIJBStringMap* map;
    const char* scheme;
    int32_t added;
};

void AddSectionEntry(const char* key, const char* value, void* user) {
    auto* load = static_cast<SectionLoad*>(user);
    const std::string k = ForNameMap(key);
    const std::string v = ForNameMap(value);
    cXKString entry;
    if (load->map->FormatEntry(load->scheme, cXKString(k), cXKString(v), entry) && load->map->AddEntry(entry))
        ++load->added;
}

struct HandlerContext {
    const std::string* languageFolder;
    const std::vector<std::string>* dataFolders;
};

void RegisterFactoryEntry(const cIJBString& key, const cIJBString& value, JBWord) {
    const sQHResourceConfigCalls* calls = gCalls.load(std::memory_order_relaxed);
    if (calls && calls->registerFactory)
        calls->registerFactory(StrToUInt32(value.CStr()), StrToUInt32(key.CStr()));
}

void OpenSegmentEntry(const cIJBString& key, const cIJBString& value, JBWord user) {
    const auto* context = reinterpret_cast<const HandlerContext*>(user);
    uint32_t segmentKey = 0;
    uint32_t classId = 0;
    std::string path;
    if (!ParseSegmentEntry(key.CStr(), value.CStr(), segmentKey, classId, path))
        return;
    // A segment that cannot be opened is passed over; the rest still open.
    for (const std::string& resolved : ResolveSegmentPaths(path, *context->languageFolder, *context->dataFolders))
        OpenResourceSegment(classId, segmentKey, resolved.c_str());
}

cJBRefPtr<cIJBStringMap> FrameworkNameMap() {
    cJBRefPtr<cIJBStringMap> map;
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->FindService(kJBSID_StringMapService, kJBIID_cIJBStringMap, map.ReceiveInto());
    return map;
}

}  // namespace

void SetResourceConfigCalls(const sQHResourceConfigCalls* calls) { gCalls.store(calls, std::memory_order_relaxed); }

std::string FindResourceConfigFile(const std::vector<std::string>& releaseCandidates,
                                   const std::vector<std::string>& defaultCandidates) {
    std::string path = FirstExisting(releaseCandidates);
    return path.empty() ? FirstExisting(defaultCandidates) : path;
}

std::string FindResourceConfigFile() {
    return FindResourceConfigFile(DirectoryList(kDirReleaseResourceConfig), DirectoryList(kDirDefaultResourceConfig));
}

int32_t LoadResourceConfigFile(const char* path, cIJBStringMap& map) {
    if (!path || !Exists(path))
        return 0;
    cXKIniFile ini(path);
    int32_t added = 0;
    const struct {
        const char* section;
        const char* scheme;
    } kSections[] = {{kResourceFactoriesSection, kSchemeResourceFactories},
                     {kDBSegmentsSection, kSchemeDBSegments},
                     {kDBSegmentDirectoryFilesSection, kSchemeDBSegmentDirectoryFiles}};
    for (const auto& s : kSections) {
        SectionLoad load{&map, s.scheme, 0};
        ini.EnumKeys(s.section, &AddSectionEntry, &load);
        added += load.added;
    }
    return added;
}

bool cQHApplication::LoadResourceConfig() {
    if (cJBRefPtr<cIJBStringMap> map = FrameworkNameMap()) {
        const std::string path = FindResourceConfigFile();
        LoadResourceConfigFile(path.c_str(), *map);
    }
    return true;
}

bool ParseSegmentEntry(const char* key, const char* value, uint32_t& segmentKey, uint32_t& classId,
                       std::string& path) {
    if (!key || !value || std::strcmp(key, "BEGIN_GROUP") == 0 || std::strcmp(key, "END_GROUP") == 0)
        return false;
    segmentKey = ParseHexUInt32(key);
    const char* separator = std::strchr(value, ';');
    classId = ParseHexUInt32(std::string(value, separator ? separator - value : std::strlen(value)).c_str());
    path = separator ? separator + 1 : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return true;
}

std::vector<std::string> ResolveSegmentPaths(const std::string& path, const std::string& languageFolder,
                                             const std::vector<std::string>& dataFolders) {
    std::string text = path;
    const std::string language(kLanguagePlaceholder);
    if (std::size_t at = text.find(language); at != std::string::npos)
        text.replace(at, language.size(), languageFolder);

    const std::string data(kDataDirectoryPlaceholder);
    const std::size_t at = text.find(data);
    if (at == std::string::npos)
        return {text};
    std::vector<std::string> paths;
    const std::string before = text.substr(0, at);
    const std::string after = text.substr(at + data.size());
    for (const std::string& folder : dataFolders) {
        std::string candidate = before + folder + after;
        if (Exists(candidate))
            paths.push_back(std::move(candidate));
    }
    return paths;
}

bool OpenResourceSegment(uint32_t classId, uint32_t key, const char* path) {
    const sQHResourceConfigCalls* calls = gCalls.load(std::memory_order_relaxed);
    return calls && calls->openSegment && path ? calls->openSegment(classId, key, path) : false;
}

bool RegisterResourceConfigHandlers(cIJBStringMap& map, const std::string& languageFolder,
                                    const std::vector<std::string>& dataFolders) {
    HandlerContext context{&languageFolder, &dataFolders};
    const JBWord user = reinterpret_cast<JBWord>(&context);
    if (!map.EnumerateScheme(kSchemeResourceFactories, &RegisterFactoryEntry, user))
        return false;
    return map.EnumerateScheme(kSchemeDBSegments, &OpenSegmentEntry, user);
}

bool RegisterResourceConfigHandlers() {
    cJBRefPtr<cIJBStringMap> map = FrameworkNameMap();
    if (!map)
        return false;
    std::string languageFolder = kDefaultLanguageFolder;
    if (cIJBLocaleService* locale = GetLocale()) {
        cXKString name;
        if (locale->GetLanguageName(name, locale->GetLanguage()) && name.Length() > 0)
            languageFolder = name.CStr();
    }
    JBDirectoryList dataFolders;
    GetUserDirectoryList(kDirData, &dataFolders, 0, 0, kDataSetsAll);
    return RegisterResourceConfigHandlers(*map, languageFolder, dataFolders);
}
