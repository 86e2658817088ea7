#include "app/shell/h/QHInstallRecords.h"

#include "framework/text/h/JBString.h"
#include "platform/h/PlatRegistry.h"

namespace {

constexpr plat::RegistryRoot kMachine = plat::RegistryRoot::LocalMachine;

// Values land in fixed buffers: longer ones are cut, never overrun.
bool ReadCapped(const std::string& key, const char* name, std::string& out, uint32_t max) {
    if (!plat::RegistryReadString(kMachine, key, name, out))
        return false;
    if (out.size() > max)
        out.resize(max);
    return true;
}

// Display names are stored in the system code page, which is UTF-8 here.
bool ReadDisplayName(const std::string& productKey, std::string& out) {
    if (productKey.empty() || !plat::RegistryKeyExists(kMachine, productKey))
        return false;
    ReadCapped(productKey, "DisplayName", out, kInstallRecordValueMax);
    return true;
}

}  // namespace

bool ReadAppPathsKey(const char* executable, std::string* gameRegistry, std::string* path,
                     std::string* defaultValue, uint32_t* installed) {
    if (!executable)
        return false;
    std::string key = std::string(kAppPathsKey) + executable;
    if (key.size() > kInstallRecordValueMax)
        key.resize(kInstallRecordValueMax);
    if (!plat::RegistryKeyExists(kMachine, key))
        return false;
    bool ok = true;
    if (gameRegistry)
        ok = ReadCapped(key, "Game Registry", *gameRegistry, kInstallRecordValueMax) && ok;
    if (path)
        ok = ReadCapped(key, "Path", *path, kInstallRecordValueMax) && ok;
    if (defaultValue)
        ok = ReadCapped(key, "", *defaultValue, kInstallRecordValueMax) && ok;
    if (installed)
        ok = plat::RegistryReadDword(kMachine, key, "Installed", *installed) && ok;
    return ok;
}

bool ReadInstalledExpansionList(const std::string& key, std::vector<std::string>& out, size_t minimum) {
    out.clear();
    std::string list;
    if (key.empty() || !ReadCapped(key, "EPsInstalled", list, kInstalledListMax) || list.empty()) {
        out.resize(minimum);
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.size() > kInstallRecordValueMax)
            item.resize(kInstallRecordValueMax);
        out.push_back(std::move(item));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (out.size() < minimum)
        out.resize(minimum);
    return true;
}

bool ListInstalledExpansionPaths(const std::string& key, std::vector<std::string>& out) {
    out.clear();
    std::vector<std::string> names;
    if (!ReadInstalledExpansionList(key, names, 0))
        return false;
    for (const std::string& name : names) {
        std::string path;
        uint32_t installed = 0;
        if (name.empty() || !ReadAppPathsKey(name.c_str(), nullptr, &path, nullptr, &installed) || installed == 0)
            path.clear();
        out.push_back(path);
    }
    return true;
}

bool FindNewestInstalledProgram(std::string& executable) {
    std::string gameRegistry;
    if (!ReadAppPathsKey("Kyns2.exe", &gameRegistry, nullptr, nullptr, nullptr)) {
        std::string standalone;
        if (!ReadAppPathsKey(kStandaloneEditionExecutable, &standalone, nullptr, nullptr, nullptr))
            return false;
        executable = kStandaloneEditionExecutable;
        return true;
    }
    std::vector<std::string> names;
    if (!ReadInstalledExpansionList(gameRegistry, names, 0)) {
        executable = "Kyns2.exe";
        return true;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (!it->empty()) {
            executable = *it;
            return true;
        }
    executable = "Kyns2.exe";
    return true;
}

void GetProductDisplayName(cIJBString& out) {
    std::string name = "The Kyns 2";
    std::string gameRegistry;
    ReadAppPathsKey("Kyns2.exe", &gameRegistry, nullptr, nullptr, nullptr);
    if (!ReadDisplayName(gameRegistry, name))
        return;
    out.SetCStr(name.c_str());
}

bool FindNewerExpansion(cIJBString& out) {
    out.SetCStr("");
    std::string gameRegistry;
    ReadAppPathsKey("Kyns2.exe", &gameRegistry, nullptr, nullptr, nullptr);
    if (gameRegistry.empty())
        return false;
    std::vector<std::string> names;
    ReadInstalledExpansionList(gameRegistry, names, 0);
    // Positions 0 to 3 are the base game and the expansions up to this
    // program; anything listed later is newer.
    for (size_t i = names.size(); i-- > 4;) {
        if (names[i].empty())
            continue;
        std::string name = "Latest Kyns2 Expansion Pack Installed";
        std::string productKey;
        ReadAppPathsKey(names[i].c_str(), &productKey, nullptr, nullptr, nullptr);
        std::string display = name;
        if (ReadDisplayName(productKey, display))
            name = display;
        out.SetCStr(name.c_str());
        return true;
    }
    return false;
}

void RegisterSkinFileType() {}
