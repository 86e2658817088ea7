#include "persist/game/h/QHLotCatalogFiles.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/text/h/JBString.h"

namespace {

constexpr std::string_view kPackageExtension = ".package";
constexpr std::size_t kLotBaseNameLength = 11;
constexpr std::size_t kNumberDigits = 8;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t HexValue(char c) {
    if (c <= '9')
        return static_cast<uint32_t>(c - '0');
    return static_cast<uint32_t>((c | 0x20) - 'a' + 10);
}

// The base names of the folder's "*.package" files.
std::vector<std::string> PackageBaseNames(const std::string& folder) {
    std::vector<std::string> names;
    cXKDirectory directory(cXKString(folder.c_str()), false, false, false);
    directory.SetPattern(cXKString("*.package"), false);
    XKStringList files;
    directory.ListFiles(files);
    for (const cXKString& file : files) {
        std::string name(file.CStr(), file.Length());
        if (name.size() < kPackageExtension.size())
            continue;
        name.resize(name.size() - kPackageExtension.size());
        names.push_back(std::move(name));
    }
    return names;
}

bool PackageExists(const std::string& folder, const std::string& baseName) {
    return PathExists(cXKString((folder + baseName + std::string(kPackageExtension)).c_str()));
}

}  // namespace

bool QHParseCatalogLotNumber(std::string_view baseName, int32_t& number) {
    if (baseName.size() != kLotBaseNameLength)
        return false;
    int32_t value = 0;
    for (char c : baseName.substr(kLotBaseNameLength - kNumberDigits)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    number = value;
    return true;
}

std::string QHCatalogLotName(int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", number);
    return std::string(kQHCatalogPrefix) + digits;
}

std::string QHCharacterPackageName(std::string_view lotName, uint32_t personId) {
    char id[16];
    std::snprintf(id, sizeof id, "%08x", personId);
    return std::string(kQHCatalogPrefix) + "Character_" + std::string(lotName) + "_" + id;
}

bool QHParseCharacterPackageName(std::string_view baseName, std::string_view lotName, uint32_t& personId) {
    const std::string prefix = std::string(kQHCatalogPrefix) + "Character_" + std::string(lotName) + "_";
    const std::size_t at = baseName.find(prefix);
    if (at == std::string_view::npos)
        return false;
    const std::string_view rest = baseName.substr(at + prefix.size());
    if (rest.size() != kNumberDigits)
        return false;
    uint32_t value = 0;
    for (char c : rest) {
        if (!IsHexDigit(c))
            return false;
        value = value << 4 | HexValue(c);
    }
    personId = value;
    return true;
}

bool QHFindFreeCatalogNumber(const std::string& folder, std::string& name, int32_t& number) {
    for (int32_t n = 1; n <= kQHMaxCatalogLotNumber; ++n) {
        std::string candidate = QHCatalogLotName(n);
        if (!PackageExists(folder, candidate)) {
            name = std::move(candidate);
            number = n;
            return true;
        }
    }
    return false;
}

void QHImportCatalogFolder(const std::string& folder, const std::string& catalogFolder) {
    const std::vector<std::string> names = PackageBaseNames(folder);
    const auto copy = [](const std::string& from, const std::string& to) {
        CopyFilePath(cXKString(from.c_str()), cXKString(to.c_str()), true);
    };
    const std::string extension(kPackageExtension);
    for (const std::string& lot : names) {
        int32_t oldNumber = 0;
        if (!QHParseCatalogLotNumber(lot, oldNumber))
            continue;
        std::string newName;
        int32_t newNumber = 0;
        if (!QHFindFreeCatalogNumber(catalogFolder, newName, newNumber))
            return;
        std::vector<std::pair<std::string, uint32_t>> characters;
        for (const std::string& other : names) {
            uint32_t id = 0;
            if (QHParseCharacterPackageName(other, lot, id))
                characters.emplace_back(other, id);
        }
        copy(folder + lot + extension, catalogFolder + newName + extension);
        for (const auto& [file, id] : characters)
            copy(folder + file + extension, catalogFolder + QHCharacterPackageName(newName, id) + extension);
    }
}
