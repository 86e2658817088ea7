#include "app/shell/h/QHGameDirectories.h"

#include "app/shell/h/QHIniContexts.h"
#include "app/shell/h/QHInstallRecords.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"

namespace {

// The shipped user data's sub-folders, in the order they are defined.
struct TemplateFolder {
    uint32_t id;
    const char* path;
};
constexpr TemplateFolder kTemplateFolders[] = {
    {0x8CE453ED, "Neighborhoods/"}, {0x2D4852CE, "Collections/"}, {0xAD62B375, "Storytelling/"},
    {0x6D93ABE7, "Thumbnails/"},    {0x4DBDDA90, "LN4Terrains/"}, {0x8DD48787, "Cameras/"},
    {0xCDE2E39B, "Config/"},        {0x0DF2A7CA, "LotCatalog/"},
};

bool SameFolder(const std::string& a, const std::string& b) {
    return PathStartsWith(a.c_str(), b.c_str()) && PathStartsWith(b.c_str(), a.c_str());
}

std::string FullFolderPath(const std::string& path) {
    cXKString full;
    if (!MakeAbsolutePath(full, cXKString(path.c_str()), nullptr))
        return ToFolderPath(path);
    return ToFolderPath(full.CStr());
}

// Asks the application's table, so the answer follows the table whatever
// object carries it.
bool GameDataDirFromTable(cIJBString& out) {
    return GetUserDirectory(kDirData, &out, 1, 0, kDataSetsAll) && out.Length() != 0;
}

void EnsureFolder(const std::string& path) {
    // Failures are met later by whoever uses the folder.
    if (!path.empty())
        EnsureDirectory(cXKString(path.c_str()));
}

}  // namespace

void QHConnectIniGameDataDir() { SetIniGameDataDirProvider(&GameDataDirFromTable); }

uint32_t cQHGameDirectories::AddRef() { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cQHGameDirectories::Release() {
    uint32_t left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

const cIJBCommandLine* cQHGameDirectories::DirectoryCommandLine() {
    return mCommandLine ? mCommandLine : cJBAppDirectories::DirectoryCommandLine();
}

std::string cQHGameDirectories::DirectoryProgramFolder() {
    return mProgramFolder.empty() ? cJBAppDirectories::DirectoryProgramFolder() : mProgramFolder;
}

bool cQHGameDirectories::AddGameDirectories() {
    Add(kDirGameIni, kDirProgram, kGameIniName);
    return AddExpansionDataDirectories();
}

std::string cQHGameDirectories::DocumentsPath(bool allUsers, const std::string& product) {
    std::string base = allUsers ? mAllUsersDocuments : mPersonalDocuments;
    if (base.empty()) {
        // Each kind falls back on the other.
        cXKString folder;
        if (GetSpecialFolderPath(allUsers ? kXKFolderCommonDocuments : kXKFolderDocuments, folder, false) ||
            GetSpecialFolderPath(allUsers ? kXKFolderDocuments : kXKFolderCommonDocuments, folder, false))
            base = folder.CStr();
    }
    if (base.empty())
        return {};  // no documents folder: never a folder relative to the working directory
    return ToFolderPath(base) + kPublisherFolder + "/" + product + "/";
}

void cQHGameDirectories::AddTemplateFolders() {
    for (const TemplateFolder& folder : kTemplateFolders)
        Add(folder.id, kDirUserDataTemplates, folder.path);
}

void cQHGameDirectories::DefineWithFallback(uint32_t id, const char* relative, const std::string& fallback) {
    Add(id, kDirRes, relative);
    std::string inside;
    if (Resolve(id, inside) && DirectoryExists(cXKString(inside.c_str())))
        return;
    Add(id, 0, nullptr);
    if (fallback.empty())
        return;
    Add(id, 0, fallback.c_str());
    EnsureFolder(fallback);
}

bool cQHGameDirectories::InitDirectories() {
    if (!cJBAppDirectories::InitDirectories())
        return false;

    cXKString product(kDefaultProductName);
    GetProductDisplayName(product);
    const std::string personal = DocumentsPath(false, product.CStr());
    const std::string allUsers = DocumentsPath(true, product.CStr());

    std::string mode;
    const bool develop = FindSwitch("userDataMode", mode) && mode == "develop";
    if (develop) {
        Add(kDirUserDataTemplates, kDirUserData, "");
        AddTemplateFolders();
        DefineWithFallback(kDirUserData, "UserData/", personal);
        DefineWithFallback(kDirAllUsersData, "AllUsersData/", allUsers);
        std::string config;
        if (Resolve(kDirUserConfig, config))
            EnsureFolder(config);
    } else {
        Add(kDirUserDataTemplates, kDirRes, "UserData/");
        AddTemplateFolders();

        std::string templates;
        Resolve(kDirUserDataTemplates, templates);
        std::string userData;
        if (FindSwitch("activeUserDataDir", userData) && !userData.empty()) {
            userData = FullFolderPath(userData);
            if (!templates.empty() && SameFolder(userData, templates))
                userData.clear();
        } else {
            userData.clear();
        }
        if (userData.empty())
            userData = personal;
        if (!userData.empty()) {
            EnsureFolder(userData);
            Add(kDirUserData, 0, userData.c_str());
        }

        if (DirectoryCommandLine() && DirectoryCommandLine()->HasSwitch("templatedev")) {
            // The user's neighbourhoods and lot catalog become the
            // installation's templates.
            for (uint32_t id : {kDirNeighborhoodTemplates, 0x8CE453EDu, kDirNeighborhoods, 0x0DF2A7CAu,
                                kDirUserLotCatalog})
                Add(id, 0, nullptr);
            Add(kDirNeighborhoods, kDirRes, "NeighborhoodTemplate/", true, kDataSetProgram);
            Add(kDirUserLotCatalog, kDirUserDataTemplates, "LotCatalog/");
        }

        std::string allUsersData;
        if (FindSwitch("activeAllUsersDataDir", allUsersData) && !allUsersData.empty())
            allUsersData = FullFolderPath(allUsersData);
        else
            allUsersData = allUsers;
        if (!allUsersData.empty()) {
            EnsureFolder(allUsersData);
            Add(kDirAllUsersData, 0, allUsersData.c_str());
        }
    }

    std::string logs;
    if (Resolve(kDirLogs, logs))
        EnsureFolder(logs);
    return true;
}
