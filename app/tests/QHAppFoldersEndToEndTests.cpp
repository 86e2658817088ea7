// The application's folders and property files together, on disk: the game
// directory table answers the framework's directory queries, the user data
// folder comes from the documents folder, and the property manager reads
// and writes real property documents there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHIniContexts.h"
#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatRegistry.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// An application whose directory interface is the game's table.
class cDirectoriesApp final : public cTestApplication {
public:
    explicit cDirectoriesApp(cQHGameDirectories* directories) : mDirectories(directories) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHDirectories) {
            *out = static_cast<cIQHDirectories*>(mDirectories);
            mDirectories->AddRef();
            return true;
        }
        return cTestApplication::QueryInterface(iid, out);
    }

protected:
    ~cDirectoriesApp() override { mDirectories->Release(); }

private:
    cQHGameDirectories* mDirectories;
};

std::string GlobalProps(uint32_t revision) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<cJBPropertySetString>\n"
           "  <AnyUint32 key=\"propertyRevision\" type=\"0xeb61e4f7\">" +
           std::to_string(revision) +
           "</AnyUint32>\n"
           "  <AnyUint32 key=\"volume\" type=\"0xeb61e4f7\">5</AnyUint32>\n"
           "  <AnyString key=\"lastLoadedNeighborhood\" type=\"0x0b8bea18\">N001</AnyString>\n"
           "  <AnyFloat32 key=\"gamma\" type=\"0xabc78708\">1.25</AnyFloat32>\n"
           "  <AnyBoolean key=\"subtitles\" type=\"0xcba908e1\">false</AnyBoolean>\n"
           "</cJBPropertySetString>\n";
}

class AppFolders : public ::testing::Test {
protected:
    void SetUp() override {
        plat::RegistryReset();
        mEnv.Set("XDG_DOCUMENTS_DIR", T.P("docs").c_str());
        std::filesystem::create_directories(T.P("install/bin"));
        T.Put("install/QHData/Res/Config/globalProps.xml", GlobalProps(3));
        // The revision is saved too, or the next start would find the
        // user's file older than the defaults.
        T.Put("install/QHData/Res/Config/savedProps.txt", "propertyRevision\nvolume\n");
        T.Put("install/QHData/Res/Config/userSavedProps.txt", "# the user's own\nsubtitles\n");

        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        SetIniGameDataDirProvider(nullptr);
        mFrameWork->SetApplication(nullptr);
        mApp.Reset();
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
        plat::RegistryReset();
    }

    // Builds the directory table as the application does at start-up and
    // hands it to the framework.
    void StartDirectories(const char* commandLine) {
        mLine = cJBCommandLine(commandLine);
        auto* directories = new cQHGameDirectories;
        directories->SetProgramFolder(T.P("install/bin"));
        directories->SetCommandLine(&mLine);
        ASSERT_TRUE(directories->InitDirectories());
        mApp = cJBRefPtr<cDirectoriesApp>(new cDirectoriesApp(directories));
        cIJBApplication* iface = nullptr;
        ASSERT_TRUE(mApp->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        mFrameWork->SetApplication(iface);
        iface->Release();
    }

    std::string Directory(uint32_t id) {
        cXKString out;
        return GetUserDirectory(id, &out, 1, 0, kDataSetsAll) ? std::string(out.CStr()) : "<none>";
    }

    // One run of the game's property handling: load at start-up, let change
    // run, save at shutdown. Returns the properties as they were loaded.
    template <class Change>
    cJBRefPtr<cJBPropertySetString> RunProperties(Change change) {
        cJBRefPtr<cJBPropertySetString> props(new cJBPropertySetString);
        cJBCommandLine line("game.exe");
        cQHPropertyManager manager(true, props.Get(), &line);
        manager.FindPropertyFiles();
        manager.LoadProperties();
        manager.LoadLocaleGlobalProperties();
        cJBRefPtr<cJBPropertySetString> loaded(new cJBPropertySetString);
        loaded->CopyFrom(*props);
        change(*props);
        manager.SaveProperties();
        return loaded;
    }

    static uint32_t Volume(cXKPropertyHolderBase& props) {
        AnyUint32 v(0xFFFFFFFF);
        props.CopyPropertyTo("volume", v);
        return v.Get();
    }

    k2gtest::TempFolder T{"k2g-appfolders", true};
    k2gtest::ScopedEnv mEnv;
    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cDirectoriesApp> mApp;
    cJBCommandLine mLine;
};

TEST_F(AppFolders, InstalledLayoutKeepsTheUsersSettingsInDocuments) {
    StartDirectories("game.exe");
    const std::string user = T.P("docs/VQ Divoz/The Kyns 2/");
    EXPECT_EQ(Directory(kDirUserData), user);
    EXPECT_EQ(Directory(kDirUserConfig), user + "Config/");
    EXPECT_TRUE(std::filesystem::is_directory(user));
    std::filesystem::create_directories(user + "Config");  // laid out by the installation of user data

    auto first = RunProperties([](cXKPropertyHolderBase& p) {
        p.SetProperty("volume", AnyUint32(8));
        p.SetProperty("subtitles", AnyBoolean(true));
    });
    EXPECT_EQ(Volume(*first), 5u);
    AnyFloat32 gamma;
    EXPECT_TRUE(first->CopyPropertyTo("gamma", gamma));
    EXPECT_EQ(gamma.Get(), 1.25f);

    // Only the listed names reach the user's file, as a property document.
    cJBRefPtr<cJBPropertySetString> saved(new cJBPropertySetString);
    {
        cJBRefPtr<cIQHPropertySetDocument> doc =
            cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetXMLDocument());
        auto* in = new cXKIFileStream(cXKString((user + "Config/userProps.xml").c_str()), true, true);
        in->AddRef();
        EXPECT_TRUE(doc->Read(*in, *saved, false));
        in->Release();
    }
    EXPECT_EQ(saved->Count(), 3u);
    EXPECT_EQ(Volume(*saved), 8u);
    EXPECT_TRUE(saved->HasProperty("subtitles"));
    EXPECT_FALSE(std::filesystem::exists(user + "Config/userProps.xml.new"));

    // The next start takes them back.
    auto second = RunProperties([](cXKPropertyHolderBase&) {});
    EXPECT_EQ(Volume(*second), 8u);
    AnyBoolean subtitles;
    EXPECT_TRUE(second->CopyPropertyTo("subtitles", subtitles));
    EXPECT_TRUE(subtitles.Get());
}

TEST_F(AppFolders, DevelopLayoutKeepsTheUsersSettingsInTheInstallation) {
    std::filesystem::create_directories(T.P("install/QHData/Res/UserData"));
    StartDirectories("game.exe -userDataMode:develop");
    const std::string user = T.P("install/bin/../QHData/Res/UserData/");
    EXPECT_EQ(Directory(kDirUserData), user);
    EXPECT_TRUE(std::filesystem::is_directory(user + "Config"));  // made at start-up
    RunProperties([](cXKPropertyHolderBase& p) { p.SetProperty("volume", AnyUint32(9)); });
    EXPECT_TRUE(std::filesystem::exists(user + "Config/userProps.xml"));
    EXPECT_FALSE(std::filesystem::exists(T.P("docs/VQ Divoz/The Kyns 2/Config/userProps.xml")));
    EXPECT_EQ(Volume(*RunProperties([](cXKPropertyHolderBase&) {})), 9u);
}

TEST_F(AppFolders, ARaisedRevisionDiscardsTheUsersSettings) {
    StartDirectories("game.exe");
    std::filesystem::create_directories(T.P("docs/VQ Divoz/The Kyns 2/Config"));
    const std::string volume8 = "<AnyUint32 key=\"volume\" type=\"0xeb61e4f7\">8</AnyUint32>";
    const std::string revision3 = "<AnyUint32 key=\"propertyRevision\" type=\"0xeb61e4f7\">3</AnyUint32>";
    struct Case {
        uint32_t globalRevision;
        std::string user;
        uint32_t volume;
    };
    const Case cases[] = {
        {3, volume8 + revision3, 8},  // same release: the user's value
        {4, volume8 + revision3, 5},  // a new release: the defaults
        {3, volume8, 5},              // a user file without revision is as old as can be
        {3, volume8 + revision3 + "<AnyUint32 key=\"volume\">", 5},  // a broken file counts as none
    };
    for (const Case& c : cases) {
        T.Put("install/QHData/Res/Config/globalProps.xml", GlobalProps(c.globalRevision));
        T.Put("docs/VQ Divoz/The Kyns 2/Config/userProps.xml",
              "<cJBPropertySetString>" + c.user + "</cJBPropertySetString>");
        cJBRefPtr<cJBPropertySetString> props(new cJBPropertySetString);
        cJBCommandLine line("game.exe");
        cQHPropertyManager manager(true, props.Get(), &line);
        manager.FindPropertyFiles();
        manager.LoadProperties();
        EXPECT_EQ(Volume(*props), c.volume) << c.globalRevision << " " << c.user;
        AnyUint32 revision;
        EXPECT_TRUE(props->CopyPropertyTo("propertyRevision", revision));
        EXPECT_EQ(revision.Get(), c.globalRevision);  // never taken from the user
    }
}

TEST_F(AppFolders, IniContextValuesNameTheGameDataFolder) {
    T.Put("game.ini", "[lowmem-Paths]\ndata = %GameDataDir%x\n");
    QHConnectIniGameDataDir();
    {
        // No application yet: the placeholder stays.
        cJBCommandLine line("game.exe");
        cXKIniFileDerived ini(T.P("game.ini").c_str(), "lowmem", &line);
        cXKString out;
        ASSERT_TRUE(ini.GetValue("Paths", "data", out));
        EXPECT_STREQ(out.CStr(), "%GameDataDir%x");
    }
    StartDirectories("game.exe");
    cJBCommandLine line("game.exe");
    cXKIniFileDerived ini(T.P("game.ini").c_str(), "lowmem", &line);
    cXKString out;
    ASSERT_TRUE(ini.GetValue("Paths", "data", out));
    EXPECT_EQ(std::string(out.CStr()), T.P("install/bin/../QHData/x"));
}

}  // namespace
