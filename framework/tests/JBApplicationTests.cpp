#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string S(const char* text) { return text ? text : "<null>"; }
std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }
// Folder texts as the system sees them: the path functions may write either
// separator.
std::string Slashes(const char* text) {
    std::string s = S(text);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// A paths service that believes it was started from programPath and whose
// media search tries the given roots.
class cTestPaths final : public cJBPluginDirectories {
public:
    explicit cTestPaths(std::string path) : programPath(std::move(path)) {}

    void SplitProgramPath() override {
        ++splits;
        SplitProgramPathFrom(programPath.c_str());
    }
    void CollectMediaRoots(XKStringList& out) override {
        for (const std::string& root : roots)
            out.emplace_back(root.c_str());
    }

    std::string programPath;
    std::vector<std::string> roots;
    int splits = 0;

private:
    ~cTestPaths() override = default;
};

class PluginDirectoriesTest : public ::testing::Test, public k2gtest::TempFolder {
protected:
    PluginDirectoriesTest() : k2gtest::TempFolder("appdirs") {}
    void SetUp() override {
        mDir = Path() + "/";
        mProgramFolder = mDir + "prog/";
        fs::create_directories(mProgramFolder);
        mPaths = cJBRefPtr<cTestPaths>(new cTestPaths(mProgramFolder + "Game.bin"));
    }
    void TearDown() override { mPaths.Reset(); }
    void PutIni(const std::string& bytes) { Put("prog/Game.ini", bytes); }

    std::string mDir;
    std::string mProgramFolder;
    cJBRefPtr<cTestPaths> mPaths;
};

TEST_F(PluginDirectoriesTest, AnswersItsInterfaceAndTheServiceIds) {
    EXPECT_EQ(mPaths->GetServiceID(), kJBSID_AppPaths);
    EXPECT_EQ(mPaths->GetServicePriority(), 2000000);
    for (uint32_t iid : {kJBIID_cIJBAppDirectories, kJBIID_cIJBSystemService, kJBIID_cIJBUnknown}) {
        void* out = nullptr;
        ASSERT_TRUE(mPaths->QueryInterface(iid, &out)) << std::hex << iid;
        static_cast<cIJBUnknown*>(static_cast<cIJBSystemService*>(mPaths.Get()))->Release();
    }
    void* out = &out;
    EXPECT_FALSE(mPaths->QueryInterface(kJBIID_cIJBApplication, &out));
    EXPECT_EQ(out, &out);
    cXKString name;
    EXPECT_TRUE(mPaths->GetPluginFolderName(name));
    EXPECT_EQ(S(name), "Plugins");
}

TEST(PluginDirectoriesSplit, SplitsTheProgramPathOnFirstUse) {
    struct Case {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/opt/kyns/bin/Kyns2Game", "/", "/opt/kyns/bin/", "Kyns2Game", ""},
        {"/opt/kyns/Game.v2.exe", "/", "/opt/kyns/", "Game.v2", ".exe"},
        {"C:\\Games\\Kyns\\Game.exe", "C:\\", "C:\\Games\\Kyns\\", "Game", ".exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        cJBRefPtr<cTestPaths> paths(new cTestPaths(c.path));
        EXPECT_EQ(paths->splits, 0);
        EXPECT_EQ(S(paths->GetProgramDrive()), c.drive);
        EXPECT_EQ(S(paths->GetProgramFolder()), c.folder);
        EXPECT_EQ(S(paths->GetProgramName()), c.name);
        EXPECT_EQ(S(paths->GetProgramExtension()), c.ext);
        EXPECT_EQ(paths->splits, 1);
    }
}

TEST(PluginDirectoriesSplit, TheRealServiceSplitsTheRunningExecutable) {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    cJBRefPtr<cJBPluginDirectories> paths(new cJBPluginDirectories);
    EXPECT_EQ(S(paths->GetProgramFolder()), exe.parent_path().string() + "/");
    EXPECT_EQ(S(paths->GetProgramName()), exe.stem().string());
    EXPECT_EQ(S(paths->GetProgramDrive()), "/");
}

TEST_F(PluginDirectoriesTest, ResolvesDataAndPluginFoldersFromTheIni) {
    struct Case {
        const char* label;
        const char* ini;  // null: no INI file
        std::string data;
        std::string plugin;
    } cases[] = {
        {"no file", nullptr, mProgramFolder, mProgramFolder + "Plugins/"},
        {"no section", "[Other]\nData = x\n", mProgramFolder, mProgramFolder + "Plugins/"},
        {"empty values", "[Directories]\nData =\nPlugIn =\n", mProgramFolder, mProgramFolder + "Plugins/"},
        {"relative", "[directories]\ndata = content\nplugin = ../mods/\n", mProgramFolder + "content",
         mDir + "mods/"},
        {"absolute", "[Directories]\nData = /srv/kyns/data/\nPlugIn = /srv/kyns/plug\n", "/srv/kyns/data/",
         "/srv/kyns/plug"},
        {"above the root", "[Directories]\nData = ../../../../../../../../../../../../../../../../x\n",
         mProgramFolder, mProgramFolder + "Plugins/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(mProgramFolder + "Game.ini");
        if (c.ini)
            PutIni(c.ini);
        cJBRefPtr<cTestPaths> paths(new cTestPaths(mProgramFolder + "Game.bin"));
        EXPECT_EQ(Slashes(paths->GetDataFolder()), c.data);
        EXPECT_EQ(Slashes(paths->GetPluginFolder()), c.plugin);
    }
}

TEST_F(PluginDirectoriesTest, KeepsFoldersOnceWorkedOut) {
    EXPECT_EQ(Slashes(mPaths->GetDataFolder()), mProgramFolder);
    PutIni("[Directories]\nData = later\n");
    EXPECT_EQ(Slashes(mPaths->GetDataFolder()), mProgramFolder);
    EXPECT_EQ(mPaths->splits, 1);
}

TEST_F(PluginDirectoriesTest, PluginFolderNameCountsUntilTheFolderIsWorkedOut) {
    mPaths->SetPluginFolderName("Mods");
    cXKString name;
    mPaths->GetPluginFolderName(name);
    EXPECT_EQ(S(name), "Mods");
    EXPECT_EQ(Slashes(mPaths->GetPluginFolder()), mProgramFolder + "Mods/");
    mPaths->SetPluginFolderName("Other");
    EXPECT_EQ(Slashes(mPaths->GetPluginFolder()), mProgramFolder + "Mods/");
}

TEST_F(PluginDirectoriesTest, SettersSettleOnlyExistingFolders) {
    PutIni("[Directories]\nData = fromini\nPlugIn = plugini/\n");
    std::string missing = mDir + "missing/";
    std::string existing = mDir + "existing/";
    fs::create_directories(existing);

    // A missing folder is stored but the next getter works the value out.
    EXPECT_FALSE(mPaths->SetDataFolder(missing.c_str()));
    EXPECT_FALSE(mPaths->SetPluginFolder(missing.c_str()));
    EXPECT_EQ(Slashes(mPaths->GetDataFolder()), mProgramFolder + "fromini");
    EXPECT_EQ(Slashes(mPaths->GetPluginFolder()), mProgramFolder + "plugini/");

    // An existing one wins over the INI file, and a missing one set later
    // does not keep it.
    EXPECT_TRUE(mPaths->SetDataFolder(existing.c_str()));
    EXPECT_TRUE(mPaths->SetPluginFolder(existing.c_str()));
    EXPECT_EQ(Slashes(mPaths->GetDataFolder()), existing);
    EXPECT_EQ(Slashes(mPaths->GetPluginFolder()), existing);
    EXPECT_FALSE(mPaths->SetDataFolder(missing.c_str()));
    EXPECT_EQ(Slashes(mPaths->GetDataFolder()), mProgramFolder + "fromini");
    EXPECT_FALSE(mPaths->SetDataFolder(nullptr));
}

TEST_F(PluginDirectoriesTest, SetProgramFolderPreemptsTheSplit) {
    std::string other = mDir + "other/";
    fs::create_directories(other);
    EXPECT_FALSE(mPaths->SetProgramFolder((mDir + "nowhere/").c_str()));
    EXPECT_EQ(Slashes(mPaths->GetProgramFolder()), mProgramFolder);
    EXPECT_EQ(mPaths->splits, 1);

    cJBRefPtr<cTestPaths> paths(new cTestPaths(mProgramFolder + "Game.bin"));
    EXPECT_TRUE(paths->SetProgramFolder(other.c_str()));
    EXPECT_EQ(Slashes(paths->GetProgramFolder()), other);
    EXPECT_EQ(Slashes(paths->GetDataFolder()), other);
    EXPECT_EQ(paths->splits, 0);
}

TEST_F(PluginDirectoriesTest, WithoutMediaTheInstalledFoldersAreUsed) {
    PutIni("[Directories]\nData = data/\n");
    mPaths->roots = {mDir + "empty/"};
    fs::create_directories(mDir + "empty/");
    // Both switches off: no root qualifies.
    EXPECT_EQ(Slashes(mPaths->GetMediaRoot()), "/");
    EXPECT_EQ(Slashes(mPaths->GetMediaProgramFolder()), mProgramFolder);
    EXPECT_EQ(Slashes(mPaths->GetMediaDataFolder()), mProgramFolder + "data/");
    EXPECT_EQ(Slashes(mPaths->GetMediaPluginFolder()), mProgramFolder + "Plugins/");

    // The real service has no media roots at all.
    cJBRefPtr<cJBPluginDirectories> real(new cJBPluginDirectories);
    real->SetMediaLabelSearch(true);
    EXPECT_FALSE(real->FindMedia());
    EXPECT_EQ(Slashes(real->GetMediaRoot()), "/");
    EXPECT_EQ(Slashes(real->GetMediaProgramFolder()), Slashes(real->GetProgramFolder()));
}

TEST_F(PluginDirectoriesTest, LabelSearchFindsMarkerOrProgramCopy) {
    std::string discA = mDir + "discA/";
    std::string discB = mDir + "discB/";
    std::string discC = mDir + "discC/";
    Put("discB/install/kyns.id");
    Put("discC/setup/win/Game.bin");
    Put("discC/Game.binx");
    fs::create_directories(discA);
    mPaths->roots = {discA, discB, discC};
    mPaths->SetMediaLabelSearch(true);

    struct Case {
        const char* label;
        const char* marker;
        const char* volumeLabel;
        bool found;
        std::string root, program, data;
    } cases[] = {
        {"marker", "install/kyns.id", nullptr, true, discB, discB + "install/", discB + "install/"},
        {"missing marker", "nothing.id", nullptr, false, "/", mProgramFolder, mProgramFolder},
        {"program copy", nullptr, nullptr, true, discC, discC + "setup/win/", mProgramFolder},
        // Volumes carry no labels here, so a wanted label never matches.
        {"label", nullptr, "KYNS2", false, "/", mProgramFolder, mProgramFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mPaths->SetMediaMarkerFile(c.marker);
        mPaths->SetMediaVolumeLabel(c.volumeLabel);
        EXPECT_EQ(mPaths->FindMedia(), c.found);
        EXPECT_EQ(Slashes(mPaths->GetMediaRoot()), c.root);
        EXPECT_EQ(Slashes(mPaths->GetMediaProgramFolder()), c.program);
        EXPECT_EQ(Slashes(mPaths->GetMediaDataFolder()), c.data);
    }
}

TEST_F(PluginDirectoriesTest, MediaIniNeedsARunningApplication) {
    std::string disc = mDir + "disc/";
    Put("disc/Pelno.ini", "[PathsApp]\nApp = bin/\nData = content\\\n");
    mPaths->roots = {disc};
    mPaths->SetMediaIniSearch(true);
    // No framework: the application's name, the INI section, is unknown.
    EXPECT_FALSE(mPaths->FindMedia());
    EXPECT_EQ(Slashes(mPaths->GetMediaRoot()), "/");

    cJBFrameWork framework;
    cJBRefPtr<cTestApplication> app(new cTestApplication("PathsApp"));
    cJBRefPtr<cIJBApplication> appInterface;
    ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, appInterface.ReceiveInto()));
    SetGlobalFrameWork(&framework);
    SetGlobalApp(appInterface.Get());

    cJBRefPtr<cTestPaths> paths(new cTestPaths(mProgramFolder + "Game.bin"));
    paths->roots = {mDir + "nothing/", disc};
    paths->SetMediaIniSearch(true);
    paths->SetMediaLabelSearch(true);  // the INI search takes precedence
    EXPECT_EQ(Slashes(paths->GetMediaRoot()), disc);
    EXPECT_EQ(Slashes(paths->GetMediaProgramFolder()), disc + "bin/");
    EXPECT_EQ(Slashes(paths->GetMediaDataFolder()), disc + "content/");
    EXPECT_EQ(Slashes(paths->GetMediaPluginFolder()), "");  // no key, nothing set

    FrameWorkShutDown();
}

TEST(Application, BaseAnswers) {
    cJBRefPtr<cJBApplication> app(new cJBApplication(0x1234, "Base"));
    EXPECT_EQ(app->GetServiceID(), 0x1234u);
    EXPECT_EQ(app->GetServicePriority(), -2000000);
    EXPECT_EQ(S(app->GetName()), "Base");

    cJBRefPtr<cIJBApplication> iface;
    ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, iface.ReceiveInto()));
    EXPECT_EQ(iface.Get(), static_cast<cIJBApplication*>(app.Get()));
    cJBRefPtr<cIJBSystemService> service;
    ASSERT_TRUE(iface->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
    EXPECT_EQ(service.Get(), static_cast<cIJBSystemService*>(app.Get()));
    EXPECT_EQ(iface->GetOwner(), static_cast<cIJBUnknown*>(service.Get()));
    void* out = &out;
    EXPECT_FALSE(app->QueryInterface(kJBIID_cIJBAppDirectories, &out));
    EXPECT_EQ(out, &out);

    EXPECT_TRUE(iface->LoadLocalePackages());
    EXPECT_TRUE(iface->PostAppInit());
    EXPECT_FALSE(iface->Run());
    EXPECT_TRUE(iface->AppShutdown());
    EXPECT_TRUE(iface->CreateFrameWorkServices());
    EXPECT_TRUE(iface->LoadResourceConfig());
    // Without a framework there is nothing to register with.
    EXPECT_EQ(iface->GetFrameWork(), nullptr);
    EXPECT_FALSE(iface->RegisterService(service.Get()));
}

// The life cycle with the test application, three times over one framework:
// the paths service comes from the application's first hook and is gone
// after every shut-down.
TEST(ApplicationLifeCycle, PathsServiceLivesFromTheFirstHookToShutDown) {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    cJBFrameWork framework;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cJBRefPtr<cTestApplication> app(new cTestApplication("Cycle"));
        cXKString folder("unset");
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook == "StartDirectors") {
                EXPECT_TRUE(GetAppProgramFolder(folder));
            }
        };
        cJBRefPtr<cIJBApplication> appInterface;
        ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, appInterface.ReceiveInto()));
        SetGlobalFrameWork(&framework);
        SetGlobalApp(appInterface.Get());
        EXPECT_EQ(appInterface->GetFrameWork(), static_cast<cIJBFrameWork*>(&framework));
        EXPECT_FALSE(GetAppDataFolder(folder));

        cJBCommandLine commandLine("");
        ASSERT_TRUE(FrameWorkStartUp(commandLine, false));
        EXPECT_EQ(S(folder), exe.parent_path().string() + "/");
        ASSERT_NE(GetAppPathsService(), nullptr);
        EXPECT_EQ(S(GetAppPathsService()->GetProgramName()), exe.stem().string());
        ASSERT_TRUE(GetAppDataFolder(folder));
        EXPECT_EQ(S(folder), exe.parent_path().string() + "/");
        ASSERT_TRUE(GetAppPluginFolder(folder));
        EXPECT_EQ(S(folder), exe.parent_path().string() + "/Plugins\\");
        // The paths service registered through the application's forwarder
        // wins over a second one under the same id.
        cJBRefPtr<cJBPluginDirectories> second(new cJBPluginDirectories);
        EXPECT_FALSE(appInterface->RegisterService(second.Get()));

        EXPECT_TRUE(FrameWorkRun());
        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_EQ(GetAppPathsService(), nullptr);
        EXPECT_FALSE(GetAppDataFolder(folder));
        EXPECT_EQ(app->calls, (std::vector<std::string>{"CreateFrameWorkServices", "StartDirectors",
                                                        "PostStartDirectors", "LoadLocalePackages", "Init",
                                                        "PostAppInit", "Run", "AppShutdown", "Shutdown"}));
    }
}

}  // namespace
