#pragma once
// The game's directory table: the base table plus the program ini file and
// the user data tree, in the installed layout (the user's data in the
// Documents folder) or the developer layout (the data inside the
// installation, switch "userDataMode:develop"). The application object
// answers the directory interface with this object until it carries the
// table itself.

#include <atomic>
#include <string>

#include "app/shell/h/QHUserDirectories.h"

class cQHGameDirectories final : public cJBAppDirectories {
public:
    cQHGameDirectories() = default;

    uint32_t AddRef() override;
    uint32_t Release() override;

    bool AddGameDirectories() override;
    bool InitDirectories() override;

    static constexpr const char* kGameIniName = "Kyns2.ini";
    static constexpr const char* kPublisherFolder = "VQ Divoz";
    static constexpr const char* kDefaultProductName = "The Kyns 2";

    // The user's and all users' documents folders; the framework's special
    // folders unless a test settles them.
    void SetDocumentsFolders(const std::string& personal, const std::string& allUsers) {
        mPersonalDocuments = personal;
        mAllUsersDocuments = allUsers;
    }
    // A command line used in place of the framework's (tests).
    void SetCommandLine(const cIJBCommandLine* line) { mCommandLine = line; }
    void SetProgramFolder(const std::string& folder) { mProgramFolder = ToFolderPath(folder); }

protected:
    ~cQHGameDirectories() override = default;
    const cIJBCommandLine* DirectoryCommandLine() override;
    std::string DirectoryProgramFolder() override;

private:
    std::string DocumentsPath(bool allUsers, const std::string& product);
    void AddTemplateFolders();
    void DefineWithFallback(uint32_t id, const char* relative, const std::string& fallback);

    std::atomic<uint32_t> mRefs{1};
    std::string mPersonalDocuments;
    std::string mAllUsersDocuments;
    const cIJBCommandLine* mCommandLine = nullptr;
    std::string mProgramFolder;
};

// Lets values in INI context sections name the installed game data folder
// ("%GameDataDir%"): the data folder of the application's directory table,
// base game first. The application calls it once at start-up, before it
// reads an INI file; until then the placeholder stays as written.
void QHConnectIniGameDataDir();
