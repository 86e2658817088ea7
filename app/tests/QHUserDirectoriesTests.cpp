#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHInstallRecords.h"
#include "app/shell/h/QHUserDirectories.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatRegistry.h"
#include "testsupport/K2GTestSupport.h"

using k2gtest::TempFolder;

namespace {

// A table whose data folders are given by the test, one per data set.
class cFixedDirectories final : public cJBAppDirectories {
public:
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool AddGameDirectories() override {
        for (const auto& [path, mask] : data)
            Add(kDirData, 0, path.c_str(), false, mask);
        return addGameResult;
    }
    std::vector<std::pair<std::string, uint32_t>> data;
    bool addGameResult = true;
    const cJBCommandLine* line = nullptr;

    std::string Get(uint32_t id, bool skipOverrides = false, uint32_t mask = kDataSetsAll) {
        cXKString out("unchanged");
        return GetDirectory(id, &out, 1, skipOverrides, mask) ? std::string(out.CStr()) : "<none>";
    }
    JBDirectoryList List(uint32_t id, bool skipOverrides = false) {
        JBDirectoryList out;
        GetDirectoryList(id, &out, 1, skipOverrides, kDataSetsAll);
        return out;
    }

protected:
    const cIJBCommandLine* DirectoryCommandLine() override { return line; }
};

TEST(AppDirectories, EntriesAreKeptInOrderWithoutDuplicates) {
    cFixedDirectories d;
    EXPECT_EQ(d.Get(1), "<none>");
    d.SetDirectory(1, 0, "/a/", false, 2);
    d.SetDirectory(1, 0, "/a/", false, 2);  // same path and mask: kept once
    d.SetDirectory(1, 7, "/b/", false, kDataSetsAll);  // later parent ignored
    EXPECT_EQ(d.List(1), (JBDirectoryList{"/a/", "/b/"}));
    EXPECT_EQ(d.Get(1), "/a/");
    EXPECT_EQ(d.Get(1, false, 1), "/b/");  // the second is found when the first does not match
    EXPECT_EQ(d.Get(1, false, 0), "<none>");

    // An override record is used alone, even when it resolves to nothing.
    d.SetDirectory(1, 99, "x/", true, kDataSetsAll);
    EXPECT_TRUE(d.HasDirectory(1));
    EXPECT_EQ(d.Get(1), "<none>");
    EXPECT_EQ(d.Get(1, true), "/a/");
    // A null path removes the record from the chosen table only.
    d.SetDirectory(1, 0, nullptr, true, 0);
    EXPECT_FALSE(d.HasDirectory(1));
    EXPECT_EQ(d.Get(1), "/a/");
    d.SetDirectory(1, 0, nullptr, false, 0);
    EXPECT_EQ(d.Get(1), "<none>");
    EXPECT_FALSE(d.GetDirectory(1, nullptr, 1, 0, kDataSetsAll));
    EXPECT_FALSE(d.GetDirectoryList(1, nullptr, 1, 0, kDataSetsAll));
}

TEST(AppDirectories, DataSetsAreSearchedBaseGameFirst) {
    cFixedDirectories d;
    d.data = {{"/base/QHData/", 1}, {"/ep1/QHData/", 2}, {"/ep2/QHData/", 4}, {"/prog/QHData/", 16}};
    ASSERT_TRUE(d.InitDirectories());

    EXPECT_EQ(d.List(kDir3D, true),
              (JBDirectoryList{"/base/QHData/Res/Kyns3D/", "/ep1/QHData/Res/3D/", "/ep2/QHData/Res/3D/",
                               "/prog/QHData/Res/3D/"}));
    EXPECT_EQ(d.Get(kDir3D, true), "/base/QHData/Res/Kyns3D/");
    // Override ids do not fall back on the main table before the locale is known.
    EXPECT_EQ(d.Get(kDirMovies), "<none>");
    EXPECT_EQ(d.Get(kDirFonts, true), "/base/QHData/Res/UI/Fonts/");
    // Some folders exist only in the running program's data.
    EXPECT_EQ(d.List(0xCC9F6E91, true), (JBDirectoryList{"/prog/QHData/Res/Text/"}));

    d.SetDirectory(kDirLocale, kDirRes, "Locale/English/", false, kDataSetsAll);
    EXPECT_EQ(d.Get(kDirFonts), "/base/QHData/Res/Locale/English/UI/Fonts/");
    EXPECT_EQ(d.Get(kDir3D), "/base/QHData/Res/Locale/English/Kyns3D/");
    EXPECT_EQ(d.List(kDir3D)[1], "/ep1/QHData/Res/Locale/English/3D/");

    // Paths under an override folder are not free of overrides.
    EXPECT_FALSE(d.IsFreeOfOverrides(cXKString("\\BASE\\QHData\\Res\\Locale\\English")));
    EXPECT_TRUE(d.IsFreeOfOverrides(cXKString("/base/QHData/Res/Locale/Englis")));
    EXPECT_TRUE(d.IsDirectoryFreeOfOverrides(kDirCatalog));
    EXPECT_TRUE(d.IsDirectoryFreeOfOverrides(0x12345678));

    // The downloads folder is a sibling of the first data folder.
    EXPECT_EQ(d.Get(kDirDownloads), "/base/QH2Downloads/");
}

TEST(AppDirectories, WithoutBaseDataTheFirstExpansionAnswers) {
    cFixedDirectories d;
    d.data = {{"/ep1/QHData/", 2}, {"/ep2/QHData/", 4}};
    ASSERT_TRUE(d.InitDirectories());
    EXPECT_EQ(d.Get(kDir3D, true), "/ep1/QHData/Res/3D/");
    EXPECT_EQ(d.Get(0xCC9F6E91, true), "<none>");

    cFixedDirectories failing;
    failing.addGameResult = false;
    EXPECT_FALSE(failing.InitDirectories());
}

TEST(AppDirectories, SwitchesPlaceTheLogAndDownloadFolders) {
    cJBCommandLine line("game.exe -logDir:C:\\logs\\here -QH2DownloadsDir:/dl");
    cFixedDirectories d;
    d.line = &line;
    d.SetDirectory(kDirUserData, 0, "/user/", false, kDataSetsAll);
    ASSERT_TRUE(d.InitDirectories());
    EXPECT_EQ(d.Get(kDirLogs), "C:/logs/here/");
    EXPECT_EQ(d.Get(kDirDownloads), "/dl/");
    EXPECT_EQ(d.Get(kDirUserConfig), "/user/Config/");
    EXPECT_EQ(d.Get(0x4BD040BC), "/user/Config/userStartup.cheat");
}

// The game's own table over a fake installation and documents folder.
class GameDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        plat::RegistryReset();
        mDirs = new cQHGameDirectories;
        mDirs->SetDocumentsFolders(mTemp.P("docs"), mTemp.P("shared"));
        mDirs->SetProgramFolder(mTemp.P("install/bin"));
        std::filesystem::create_directories(mTemp.P("install/bin"));
    }
    void TearDown() override {
        mDirs->Release();
        plat::RegistryReset();
    }
    void Run(const char* switches) {
        mLine = cJBCommandLine(switches);
        mDirs->SetCommandLine(&mLine);
        ASSERT_TRUE(mDirs->InitDirectories());
    }
    std::string Get(uint32_t id, uint32_t mask = kDataSetsAll) {
        cXKString out;
        return mDirs->GetDirectory(id, &out, 1, 0, mask) ? std::string(out.CStr()) : "<none>";
    }
    void InjectInstall(const char* exe, const char* key, const char* path) {
        std::string appPaths = std::string(kAppPathsKey) + exe;
        plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, appPaths, "Game Registry", key);
        plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, appPaths, "Path", path);
        plat::RegistryInjectDword(plat::RegistryRoot::LocalMachine, appPaths, "Installed", 1);
    }

    TempFolder mTemp{"gamedirs", true};
    cQHGameDirectories* mDirs = nullptr;
    cJBCommandLine mLine;
};

TEST_F(GameDirectories, InstalledLayoutPutsUserDataInDocuments) {
    std::filesystem::create_directories(mTemp.P("install/QHData/Res/UserData"));
    Run("game.exe");
    // slot 4 of an "install/bin/" program is the parent folder.
    EXPECT_EQ(Get(kDirData), mTemp.P("install/bin/../QHData/"));
    const std::string user = mTemp.P("docs/VQ Divoz/The Kyns 2/");
    EXPECT_EQ(Get(kDirUserData), user);
    EXPECT_EQ(Get(kDirLogs), user + "Logs/");
    EXPECT_TRUE(std::filesystem::is_directory(user + "Logs"));
    EXPECT_EQ(Get(kDirAllUsersData), mTemp.P("shared/VQ Divoz/The Kyns 2/"));
    EXPECT_EQ(Get(0xCDE2E39B), mTemp.P("install/bin/../QHData/Res/UserData/Config/"));
    EXPECT_EQ(Get(kDirGameIni), mTemp.P("install/bin/Kyns2.ini"));
}

TEST_F(GameDirectories, ActiveUserDataNamingTheTemplatesIsIgnored) {
    std::filesystem::create_directories(mTemp.P("data/QHData/Res/UserData"));
    Run(("game.exe -ep:0 -ep0dir:" + mTemp.P("data") + " -activeUserDataDir:" + mTemp.P("data/QHData/Res/UserData") +
         " -activeAllUsersDataDir:" + mTemp.P("all"))
            .c_str());
    EXPECT_EQ(Get(kDirData), mTemp.P("data/QHData/"));
    EXPECT_EQ(Get(kDirUserData), mTemp.P("docs/VQ Divoz/The Kyns 2/"));
    EXPECT_EQ(Get(kDirAllUsersData), mTemp.P("all/"));
    EXPECT_TRUE(std::filesystem::is_directory(mTemp.P("all")));
}

TEST_F(GameDirectories, DevelopLayoutFallsBackOnDocuments) {
    std::filesystem::create_directories(mTemp.P("install/QHData/Res/AllUsersData"));
    Run("game.exe -userDataMode:develop");
    EXPECT_EQ(Get(kDirUserData), mTemp.P("docs/VQ Divoz/The Kyns 2/"));
    EXPECT_EQ(Get(kDirAllUsersData), mTemp.P("install/bin/../QHData/Res/AllUsersData/"));
    EXPECT_EQ(Get(0x8CE453ED), mTemp.P("docs/VQ Divoz/The Kyns 2/Neighborhoods/"));
    EXPECT_TRUE(std::filesystem::is_directory(mTemp.P("docs/VQ Divoz/The Kyns 2/Config")));
}

TEST_F(GameDirectories, RegistryAndSwitchesChooseTheDataSets) {
    for (const char* folder : {"base/QHData", "ep1/QHData", "ep2/QHData", "ini/QHData"})
        std::filesystem::create_directories(mTemp.P(folder));
    InjectInstall("Kyns2.exe", "Software\\VQ\\Kyns2", mTemp.P("base").c_str());
    InjectInstall("Kyns2EP1.exe", "Software\\VQ\\EP1", mTemp.P("ep1").c_str());
    InjectInstall("Kyns2EP2.exe", "Software\\VQ\\EP2", mTemp.P("ep2").c_str());
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, "Software\\VQ\\Kyns2", "EPsInstalled",
                               "Kyns2.exe,Kyns2EP1.exe,Kyns2EP2.exe");
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, "Software\\VQ\\Kyns2", "DisplayName", "Kyns Deluxe");
    // The ini beside the program names slot 3's folder; the context section
    // chosen by "iniContext" wins over the plain one.
    mTemp.Put("install/bin/Kyns2.ini", "[Directories]\nep3dir=" + mTemp.P("ep2") + "\n[lowmem-Directories]\nep3dir=" +
                                           mTemp.P("ini") + "\n");

    // Tokens read as leading numbers: "02" is slot 2, "x" counts as 0, "12"
    // and "-1" are ignored.
    Run("game.exe -ep:02,3,x,12,-1 -iniContext:lowmem");
    EXPECT_EQ(Get(kDirData, 1), mTemp.P("base/QHData/"));
    EXPECT_EQ(Get(kDirData, 2), "<none>");  // slot 1 not enabled
    EXPECT_EQ(Get(kDirData, 4), mTemp.P("ep1/QHData/"));  // slot 2: the list's entry 1
    EXPECT_EQ(Get(kDirData, 8), mTemp.P("ini/QHData/"));
    EXPECT_EQ(Get(kDirUserData), mTemp.P("docs/VQ Divoz/Kyns Deluxe/"));

    std::string newest;
    ASSERT_TRUE(FindNewestInstalledProgram(newest));
    EXPECT_EQ(newest, "Kyns2EP2.exe");
}

TEST(InstallRecords, NewerExpansionNeedsAFifthEntry) {
    plat::RegistryReset();
    cXKString name("keep");
    GetProductDisplayName(name);
    EXPECT_STREQ(name.CStr(), "keep");  // no base game record
    EXPECT_FALSE(FindNewerExpansion(name));
    EXPECT_STREQ(name.CStr(), "");

    const std::string appPaths = std::string(kAppPathsKey) + "Kyns2.exe";
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, appPaths, "Game Registry", "Software\\G");
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, "Software\\G", "EPsInstalled", "a,b,c,d");
    EXPECT_FALSE(FindNewerExpansion(name));
    GetProductDisplayName(name);
    EXPECT_STREQ(name.CStr(), "The Kyns 2");  // key there, no DisplayName

    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, "Software\\G", "EPsInstalled", "a,b,c,d,e,");
    ASSERT_TRUE(FindNewerExpansion(name));
    EXPECT_STREQ(name.CStr(), "Latest Kyns2 Expansion Pack Installed");
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, std::string(kAppPathsKey) + "e", "Game Registry",
                               "Software\\E");
    plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, "Software\\E", "DisplayName", "Kyns 2 Seasons");
    ASSERT_TRUE(FindNewerExpansion(name));
    EXPECT_STREQ(name.CStr(), "Kyns 2 Seasons");
    plat::RegistryReset();
}

}  // namespace
