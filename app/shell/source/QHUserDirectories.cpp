#include "app/shell/h/QHUserDirectories.h"

#include <cstdint>
#include <cstdio>

#include "app/shell/h/QHIniContexts.h"
#include "app/shell/h/QHInstallRecords.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKIniFile.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatProcess.h"

namespace {

struct TableRow {
    uint32_t id;
    uint32_t parent;
    const char* path;
    bool override;
    uint32_t mask;
};

constexpr uint32_t kAll = kDataSetsAll;
constexpr uint32_t kButBase = kDataSetsExpansions;

// The rest of the directory table, in the order it is added (the data
// folders' "Sys/", "Control/", "Res/" and the log folder come first and are
// added on their own). The order matters: entries of one id are searched in
// insertion order.
constexpr TableRow kTable[] = {
    {kDirUserConfig, kDirUserData, "Config/", false, kAll},
    {kDirNeighborhoods, kDirUserData, "Neighborhoods/", false, kAll},
    {kDirCollections, kDirUserData, "Collections/", false, kAll},
    {0x8CE431EE, kDirUserData, "Storytelling/", false, kAll},
    {kDirThumbnails, kDirUserData, "Thumbnails/", false, kAll},
    {kDirUserLotCatalog, kDirUserData, "LotCatalog/", false, kAll},
    {0xAC4D4399, kDirUserData, "Export/", false, kAll},
    {0x2C900C4C, kDirUserData, "Downloads/", false, kAll},
    {0xAD58CE39, kDirUserData, "SavedKyns/", false, kAll},
    {0xECE41771, kDirUserData, "Teleport/", false, kAll},
    {0x4DF92C03, kDirUserData, "PackObject/", false, kAll},
    {0xCCE43221, kDirUserData, "Movies/", false, kAll},
    {0xECEB26F2, kDirUserData, "Music/", false, kAll},
    {0x6D9B87BC, kDirUserData, "LN4Terrains/", false, kAll},
    {0xCD93CB0D, kDirUserData, "Groups.cache", false, kAll},
    {kDirUserCameras, kDirUserData, "Cameras/", false, kAll},
    {0xCE02AEB0, kDirUserData, "HTTPCache/", false, kAll},
    {0xEDB70C55, kDirRes, "ContentRegistry", false, kAll},
    {0xEDB70568, kDirUserData, "ContentRegistry", false, kAll},
    {0x6CED4870, kDirCurrentNeighborhood, "Characters/", false, kAll},
    {0x6CED477C, kDirCurrentNeighborhood, "Lots/", false, kAll},
    {kDirFonts, kDirLocale, "UI/Fonts/", true, kAll},
    {kDirMovies, kDirLocale, "Movies/", true, kAll},
    {kDir3D, kDirLocale, "Kyns3D/", true, kDataSetBase},
    {kDir3D, kDirLocale, "3D/", true, kButBase},
    {0x8C4F2DBA, kDirLocale, "Bins/", true, kAll},
    {kDirSkins, kDirLocale, "Skins/", true, kAll},
    {kDirMovies, kDirRes, "Movies/", false, kAll},
    {0x6CA89B67, kDirData, "KynScript/", false, kAll},
    {kDirEffects, kDirRes, "Effects/", false, kAll},
    {kDirConfig, kDirRes, "Config/", false, kAll},
    {0xAC4F3639, kDirRes, "LotTemplates/", false, kAll},
    {0x8BE74D63, kDirRes, "MarloHelp/", false, kAll},
    {kDir3D, kDirRes, "Kyns3D/", false, kDataSetBase},
    {kDir3D, kDirRes, "3D/", false, kButBase},
    {kDirCameras, kDirRes, "Cameras/", false, kAll},
    {0xCC9F6E91, kDirRes, "Text/", false, kDataSetProgram},
    {kDirCatalog, kDirRes, "Catalog/", false, kAll},
    {kDirLights, kDirRes, "Lights/", false, kAll},
    {kDirObjects, kDirRes, "Objects/", false, kDataSetProgram},
    {0x2F46701B, kDirRes, "ObjectScripts/", false, kDataSetProgram},
    {kDirTutorial, kDirRes, "Tutorial/", false, kAll},
    {0xCCBE1C05, kDirRes, "Sound/", false, kAll},
    {0xCCBE1C05, kDirLocale, "Sound/", true, kAll},
    {0xCCA89CBE, kDirData, "Metrics/", false, kAll},
    {kDirUI, kDirRes, "UI/", false, kAll},
    {kDirWants, kDirRes, "Wants/", false, kAll},
    {kDirMaterials, kDirRes, "Materials/", false, kDataSetProgram},
    {0xEE5C0210, kDirRes, "Terrain/", false, kAll},
    {0x2E5C023E, kDirRes, "Lighting/", false, kAll},
    {0x2C891701, kDirRes, "GlobalLots/", false, kAll},
    {kDirNeighborhoodTemplates, kDirRes, "NeighborhoodTemplate/", false, kButBase},
    {0x0CAD1A88, kDirCollections, "Icons/", false, kAll},
    {0x8BD04049, kDirConfig, "globalStartup.cheat", false, kAll},
    {kDirGraphicsRules, kDirConfig, "Graphics Rules.kygr", false, kAll},
    {0xCC9F7985, kDirConfig, "QH2Config.txt", false, kAll},
    {0x8C4F2DBA, kDirCatalog, "Bins/", false, kAll},
    {kDirPatterns, kDirCatalog, "Patterns/", false, kAll},
    {kDirCatalogScripts, kDirCatalog, "Scripts/", false, kAll},
    {0x6C69AC4A, kDirCatalog, "Materials/", false, kAll},
    {kDirSkins, kDirCatalog, "Skins/", false, kAll},
    {0x8DED6280, kDirSkins, "FaceInfo.package", false, kAll},
    {0x0DEFBDBB, kDirLights, "Objects/", false, kAll},
    {0x4D9263EA, kDirPatterns, "Fences/", false, kAll},
    {0xED926481, kDirPatterns, "Floors/", false, kAll},
    {0xED926475, kDirPatterns, "Roofs/", false, kAll},
    {0xCD926464, kDirPatterns, "Walls/", false, kAll},
    {0x2BD02363, kDirObjects, "Global/", false, kAll},
    {0x0CD9E045, kDirTutorial, "EpisodeDefinitions.txt", false, kAll},
    {kDirFonts, kDirUI, "Fonts/", false, kAll},
    {0xCBE74F30, kDirUI, "Cursors/", false, kAll},
    {0x0D7EB18B, kDirWants, "Definitions/", false, kAll},
    {0x0D7EBAF1, kDirWants, "Trees/", false, kAll},
    {0x2BD047C9, kDirUserData, "breakPoints.marlo", false, kAll},
    {0x4BE75253, kDirSys, "Default.ini", false, kAll},
    {0xAC4F294E, kDirSys, "GraphicsOptionsDialog.ini", false, kAll},
    {0x4C4F2AEB, kDirSys, "NeighborhoodTerrain.ini", false, kAll},
    {0x4C9FAA54, kDirSys, "Neighborhood.ini", false, kAll},
    {0x0C4F28BA, kDirSys, "Terrain.ini", false, kAll},
    {0x0BE7523C, kDirSys, "ReleaseResource.ini", false, kAll},
    {0x0C96C95A, kDirSys, "ZURirIrodiva.ini", false, kAll},
    {0xCC9A696D, kDirConfig, "objectImposters.txt", false, kAll},
    {0x6BD04212, kDirCatalogScripts, "floorPatterns.txt", false, kAll},
    {0xCBD77A21, kDirCatalogScripts, "roofpatterns.txt", false, kAll},
    {0xEBD04231, kDirCatalogScripts, "roofs.txt", false, kAll},
    {0xABD04234, kDirCatalogScripts, "fireplaces.txt", false, kAll},
    {0xF03A7EE3, kDirCatalogScripts, "awnings.txt", false, kAll},
    {0x4BD0420E, kDirCatalogScripts, "terrainSculptBrushes.txt", false, kAll},
    {0x8C7194F2, kDirCatalogScripts, "userToolProxies.txt", false, kAll},
    {0x6C657966, kDirCatalogScripts, "neighborhoodObjects.txt", false, kAll},
    {0xEBD04239, kDirCatalogScripts, "fences.txt", false, kAll},
    {0x2BD0423C, kDirCatalogScripts, "walls.txt", false, kAll},
    {0x6BD0423B, kDirCatalogScripts, "wallPatterns.txt", false, kAll},
    {0x2BD04237, kDirCatalogScripts, "modularStairs.txt", false, kAll},
    {0xABD04238, kDirCatalogScripts, "deckFoundations.txt", false, kAll},
    {0xEBD0423E, kDirCatalogScripts, "terrainPaints.txt", false, kAll},
    {0xCBD04239, kDirCatalogScripts, "fenceArches.txt", false, kAll},
    {0xAC9F786B, kDirEffects, "config.pfx", false, kAll},
    {0x6C59EAE5, kDirThumbnails, "DesignModeThumbnails.package", false, kAll},
    {0x0C7E9981, kDirThumbnails, "BDKThumbnails.package", false, kAll},
    {0xCC2A2628, kDirThumbnails, "ObjectThumbnails.package", false, kAll},
    {0x0C30CF23, kDirThumbnails, "BuildModeThumbnails.package", false, kAll},
    {0x4D5340E0, kDirThumbnails, "CANHObjectsThumbnails.package", false, kAll},
    {0x6C9F7A1F, kDirRes, "Lights/Lighting.txt", false, kAll},
    {0x4C9F79FD, kDirRes, "Lights/LightRig.txt", false, kAll},
    {0xAC9F7A5A, kDirConfig, "LODConfig.txt", false, kAll},
    {0x0C9F79C6, kDirMaterials, "config.matShad", false, kAll},
    {0x2EA751E4, kDirCameras, "cameras.txt", false, kAll},
    {0x8C9F7A34, kDirUserCameras, "cameras.txt", false, kAll},
    {0x4BD040BC, kDirUserConfig, "userStartup.cheat", false, kAll},
};

bool FolderExists(const std::string& path) { return DirectoryExists(cXKString(path.c_str())); }

// The folder in front of the last path component named "out" (a build
// output folder), without its separator. Only a whole component counts, so
// "/home/scout/" is not a build folder.
bool FolderBeforeOutComponent(const std::string& folder, std::string& out) {
    size_t end = folder.size();
    while (end > 0) {
        size_t stop = end;
        while (stop > 0 && folder[stop - 1] == '/')
            --stop;
        if (stop == 0)
            break;
        size_t start = folder.rfind('/', stop == 0 ? 0 : stop - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (stop > start && folder.compare(start, stop - start, "out") == 0) {
            out = folder.substr(0, start);
            if (!out.empty())
                out.pop_back();  // the separator in front of "out"
            if (out.empty() && !folder.empty() && folder[0] == '/')
                out = "/";
            return !out.empty();
        }
        end = start;
        if (start == 0)
            break;
    }
    return false;
}

// A leading decimal number: blanks, an optional sign, digits; anything
// after them is ignored and no digits read as 0. Saturates far outside the
// slot range instead of overflowing.
int64_t LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (n < 1000000)
            n = n * 10 + (text[i] - '0');
    return negative ? -n : n;
}

}  // namespace

std::string ToFolderPath(std::string text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

cJBAppDirectories::~cJBAppDirectories() {
    mMain.clear();
    mOverrides.clear();
}

bool cJBAppDirectories::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid != kJBIID_cIQHDirectories) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<cIQHDirectories*>(this);
    AddRef();
    return true;
}

bool cJBAppDirectories::SetDirectory(uint32_t id, JBWord parentId, const char* path, bool override, JBWord mask) {
    Table& table = override ? mOverrides : mMain;
    if (!path) {
        table.erase(id);
        return true;
    }
    const uint32_t entryMask = static_cast<uint32_t>(mask);
    auto it = table.find(id);
    if (it == table.end()) {
        Record record;
        record.parent = static_cast<uint32_t>(parentId);
        record.entries.push_back(Entry{path, entryMask});
        table.emplace(id, std::move(record));
        return true;
    }
    for (const Entry& entry : it->second.entries)
        if (entry.mask == entryMask && entry.path == path)
            return true;
    it->second.entries.push_back(Entry{path, entryMask});
    return true;
}

bool cJBAppDirectories::GetDirectory(uint32_t id, cIJBString* out, JBWord passThrough, JBWord skipOverrides,
                                     JBWord mask) {
    if (!out)
        return false;
    out->SetCStr("");
    return ResolveDirectory(id, out, passThrough, skipOverrides != 0, static_cast<uint32_t>(mask));
}

bool cJBAppDirectories::GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord passThrough,
                                         JBWord skipOverrides, JBWord mask) {
    if (!out)
        return false;
    out->clear();
    return ResolveDirectoryList(id, out, passThrough, skipOverrides != 0, static_cast<uint32_t>(mask));
}

bool cJBAppDirectories::HasDirectory(uint32_t id) { return mOverrides.count(id) != 0; }

bool cJBAppDirectories::IsFreeOfOverrides(const cIJBString& path) {
    std::string folder = ToFolderPath(path.CStr());
    for (const auto& item : mOverrides) {
        std::string resolved;
        if (Resolve(item.first, resolved, false, kDataSetsAll) && PathStartsWith(folder.c_str(), resolved.c_str()))
            return false;
    }
    return true;
}

bool cJBAppDirectories::IsDirectoryFreeOfOverrides(uint32_t id) {
    std::string resolved;
    if (!Resolve(id, resolved, true, kDataSetsAll))
        return true;
    return IsFreeOfOverrides(cXKString(resolved.c_str()));
}

void cJBAppDirectories::Reserved(JBWord) {}

const cJBAppDirectories::Record* cJBAppDirectories::FindRecord(uint32_t id, bool skipOverrides) const {
    if (!skipOverrides) {
        auto it = mOverrides.find(id);
        if (it != mOverrides.end())
            return &it->second;  // used alone, even when it resolves to nothing
    }
    auto it = mMain.find(id);
    return it == mMain.end() ? nullptr : &it->second;
}

bool cJBAppDirectories::ResolveInto(uint32_t id, std::string& out, bool skipOverrides, uint32_t mask) {
    const Record* record = FindRecord(id, skipOverrides);
    if (!record)
        return false;
    // Copy: resolving the parent cannot change the tables, but keeps this
    // safe should a derived class add entries while resolving.
    const Record copy = *record;
    for (const Entry& entry : copy.entries) {
        if (!(entry.mask & mask))
            continue;
        if (copy.parent == 0) {
            out += entry.path;
            return true;
        }
        std::string parent;
        if (ResolveInto(copy.parent, parent, skipOverrides, mask & entry.mask)) {
            out += parent;
            out += entry.path;
            return true;
        }
    }
    return false;
}

bool cJBAppDirectories::ResolveListInto(uint32_t id, std::vector<std::string>& out, bool skipOverrides,
                                        uint32_t mask) {
    const Record* record = FindRecord(id, skipOverrides);
    if (!record)
        return false;
    const Record copy = *record;
    bool any = false;
    for (const Entry& entry : copy.entries) {
        if (!(entry.mask & mask))
            continue;
        if (copy.parent == 0) {
            out.push_back(entry.path);
            any = true;
            continue;
        }
        std::vector<std::string> parents;
        ResolveListInto(copy.parent, parents, skipOverrides, mask & entry.mask);
        for (const std::string& parent : parents) {
            out.push_back(parent + entry.path);
            any = true;
        }
    }
    return any;
}

bool cJBAppDirectories::ResolveDirectory(uint32_t id, cIJBString* out, JBWord, bool skipOverrides, uint32_t mask) {
    if (!out)
        return false;
    std::string text;
    if (!ResolveInto(id, text, skipOverrides, mask))
        return false;
    out->AppendChars(text.data(), static_cast<uint32_t>(text.size()));
    return true;
}

bool cJBAppDirectories::ResolveDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, bool skipOverrides,
                                             uint32_t mask) {
    return out && ResolveListInto(id, *out, skipOverrides, mask);
}

bool cJBAppDirectories::Resolve(uint32_t id, std::string& out, bool skipOverrides, uint32_t mask) {
    out.clear();
    return ResolveInto(id, out, skipOverrides, mask);
}

const cIJBCommandLine* cJBAppDirectories::DirectoryCommandLine() {
    cIJBFrameWork* framework = GetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

std::string cJBAppDirectories::DirectoryProgramFolder() {
    if (cIJBAppDirectories* paths = GetAppPathsService())
        if (const char* folder = paths->GetProgramFolder(); folder && *folder)
            return ToFolderPath(folder);
    std::string exe;
    if (plat::GetExecutablePath(exe) && exe.rfind('/') != std::string::npos)
        return exe.substr(0, exe.rfind('/') + 1);
    return {};
}

void cJBAppDirectories::PublishProgramDataFolder(const std::string& folder) {
    if (cIJBAppDirectories* paths = GetAppPathsService())
        paths->SetDataFolder(folder.c_str());
}

bool cJBAppDirectories::FindSwitch(const char* name, std::string& out) {
    const cIJBCommandLine* line = DirectoryCommandLine();
    cXKString value;
    if (!line || !line->FindSwitch(name, value, true))
        return false;
    out = value.CStr();
    return true;
}

bool cJBAppDirectories::AddExpansionDataDirectories() {
    const std::string program = DirectoryProgramFolder();
    Add(kDirProgram, 0, program.c_str());

    std::string gameRegistry, baseInstall;
    ReadAppPathsKey(kBaseGameExecutable, &gameRegistry, &baseInstall, nullptr, nullptr);
    std::vector<std::string> expansions;
    const bool haveExpansions = !gameRegistry.empty() && ListInstalledExpansionPaths(gameRegistry, expansions);

    bool enabled[kDataSetSlots] = {true, true, true, true, true};
    std::string slots;
    if (FindSwitch("ep", slots)) {
        for (int i = 1; i < kDataSetSlots; ++i)
            enabled[i] = false;
        size_t start = 0;
        while (start <= slots.size()) {
            size_t comma = slots.find(',', start);
            std::string token = slots.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Each token reads as a leading decimal number (a token that is
            // not a number counts as 0); numbers 0 to 9 are accepted and only
            // slots 0 to 4 exist.
            const int64_t n = LeadingNumber(token);
            if (n >= 0 && n < kDataSetSlots)
                enabled[n] = true;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }

    std::string iniPath;
    const bool haveIni = Resolve(kDirGameIni, iniPath) && PathExists(cXKString(iniPath.c_str()));

    for (int slot = 0; slot < kDataSetSlots; ++slot) {
        if (!enabled[slot])
            continue;
        char key[16];
        std::snprintf(key, sizeof key, "ep%ddir", slot);
        std::string folder;
        bool found = FindSwitch(key, folder) && !folder.empty();
        if (!found && haveIni) {
            // The context-aware reader: with "iniContext", a section such as
            // [lowmem-Directories] that has the key wins.
            cXKIniFileDerived ini(iniPath.c_str(), nullptr, DirectoryCommandLine());
            cXKString value;
            if (ini.GetValue(kIniDirectoriesSection, key, value) && value.Length() > 0) {
                folder = ToFolderPath(value.CStr());
                found = true;
            }
        }
        if (!found && slot == 0 && !baseInstall.empty()) {
            folder = baseInstall;
            found = true;
        }
        if (!found && slot >= 1 && slot <= 3 && haveExpansions && static_cast<size_t>(slot - 1) < expansions.size() &&
            !expansions[slot - 1].empty()) {
            folder = expansions[slot - 1];
            found = true;
        }
        if (!found && slot == 4 && !program.empty()) {
            if (FolderBeforeOutComponent(program, folder)) {
                found = true;
            } else if (FolderExists(program + "../")) {
                folder = program + "../";
                found = true;
            }
        }
        std::string data;
        if (found) {
            data = ToFolderPath(ToFolderPath(folder) + "QHData");
            if (FolderExists(data))
                Add(kDirData, 0, data.c_str(), false, 1u << slot);
        }
        if (slot == 4)
            PublishProgramDataFolder(data);
    }
    return true;
}

bool cJBAppDirectories::InitDirectories() {
    if (!AddGameDirectories())
        return false;

    std::string downloads;
    if (FindSwitch("QH2DownloadsDir", downloads)) {
        downloads = ToFolderPath(downloads);
    } else if (Resolve(kDirData, downloads)) {
        // A sibling of the first data folder.
        if (!downloads.empty() && (downloads.back() == '/' || downloads.back() == '\\'))
            downloads.pop_back();
        size_t cut = downloads.find_last_of("/\\");
        downloads = ToFolderPath((cut == std::string::npos ? std::string() : downloads.substr(0, cut + 1)) +
                                 "QH2Downloads");
    } else {
        downloads.clear();  // no data folder: never a folder relative to the working directory
    }
    if (!downloads.empty())
        Add(kDirDownloads, 0, downloads.c_str());

    Add(kDirSys, kDirData, "Sys/");
    Add(kDirControl, kDirData, "Control/");
    Add(kDirRes, kDirData, "Res/");

    std::string logs;
    if (FindSwitch("logDir", logs) && !logs.empty())
        Add(kDirLogs, 0, ToFolderPath(logs).c_str());
    else
        Add(kDirLogs, kDirUserData, "Logs/");

    for (const TableRow& row : kTable)
        Add(row.id, row.parent, row.path, row.override, row.mask);
    return true;
}
