#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHGraphicsErrors.h"
#include "app/shell/h/QHInstallRecords.h"
#include "app/shell/h/QHLibraryList.h"
#include "app/shell/h/QHProgramDirectors.h"
#include "app/shell/h/QHStandIns.h"
#include "app/shell/h/QHStartupHooks.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/system/h/XKCallbackThread.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatRegistry.h"
#include "testsupport/K2GTestSupport.h"

namespace {

constexpr uint32_t kMsgStartGame = 0xEBF16AAC;

bool HasChild(cJBCOMDirector* parent, cJBCOMDirector* child) {
    for (cJBCOMDirector* d : parent->GetChildren())
        if (d == child)
            return true;
    return false;
}

int32_t RunApplicationFor(cJBFrameWork& framework, cJBRefPtr<cTestApplication>& app,
                          const cJBCommandLine& commandLine) {
    return RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine);
}

int32_t Priority(uint32_t serviceId) {
    cJBRefPtr<cIJBSystemService> service;
    if (!GetFrameWork()->FindService(serviceId, kJBIID_cIJBSystemService, service.ReceiveInto()) || !service)
        return -1;
    return service->GetServicePriority();
}

// The application's director, started the way the application starts it,
// over three runs of one framework: every run finds its services registered
// again and its classes creatable, and the tree is built once.
TEST(StartupHooks, TheApplicationDirectorRegistersItsServicesOnEveryStart) {
    cJBFrameWork framework;
    cJBCommandLine commandLine("-nosound");
    const std::size_t programChildren = [] {
        GetProgramDirector()->AddDirector(GetAppFWCOMDirector());
        return GetProgramDirector()->GetChildren().size();
    }();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        std::vector<int32_t> priorities;
        bool controllerMade = false;
        bool fileMade = false;
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook != "StartDirectors")
                return;
            cIJBCOM* com = GetFrameWork()->GetCOMObject();
            GetProgramDirector()->AddDirector(GetAppFWCOMDirector());
            EXPECT_TRUE(GetAppFWCOMDirector()->OnStart(com));
            for (uint32_t id : {kJBSID_Locale, kJBSID_MessageServer, kJBSID_MessageServer2, kJBSID_UIServices})
                priorities.push_back(Priority(id));
            cJBRefPtr<cIQHNeighborhoodManager> controller;
            controllerMade = com->GetClassObject(kQHCLSID_cQHNeighborhoodManager, kJBIID_cIQHNeighborhoodManager,
                                                 controller.ReceiveInto()) &&
                             controller && controller->GetState() == kQHStateStartup;
            cJBRefPtr<cIJBFile> file;
            fileMade = com->GetClassObject(kJBCLSID_cXKFile, kJBIID_cIJBFile, file.ReceiveInto()) && file;
            // "nosound": the audio director is neither added nor started.
            EXPECT_TRUE(AddAudioDirectorUnlessNoSound());
        };
        EXPECT_EQ(RunApplicationFor(framework, app, commandLine), 0);
        EXPECT_EQ(priorities, (std::vector<int32_t>{kJBLocaleServicePriority, kJBMessageServicePriority,
                                                    kJBMessageServicePriority, kQHUIServicesPriority}));
        EXPECT_TRUE(controllerMade);
        EXPECT_TRUE(fileMade);
    }
    EXPECT_EQ(GetProgramDirector()->GetChildren().size(), programChildren);
    EXPECT_FALSE(HasChild(GetProgramDirector(), GetAudioCOMDirector()));
}

// The framework-level services come with their ids in their bands, the
// log system with its debugger reporter; three starts over one framework.
TEST(StartupHooks, CreateFrameWorkServicesRegistersEachServiceInItsBand) {
    k2gtest::TempFolder temp("hooksvc");
    std::filesystem::create_directories(temp.P("install/bin"));
    std::filesystem::create_directories(temp.P("install/QHData/Res"));
    cJBFrameWork framework;
    cJBCommandLine commandLine("-installUserData -ExceptionHandling:off");
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {kJBSID_Allocator, 9000000},      {kJBSID_LogSystem, 8999999},        {kQHServiceID_Properties, 0},
        {kQHSID_DialupService, 0},        {kQHSID_SSLManager, 0},             {kJBSID_AppPaths, 2000000},
        {kJBSID_PeriodicService, -1999999}, {kJBSID_StringMapService, 10000010}, {kJBSID_ClipboardService, 1250100},
        {kJBSID_CallbackService, 2999999}, {kJBSID_AppService, -1000000},     {kJBSID_WorldDatabase, -1000001},
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->registerPathsService = false;
        bool created = false;
        std::vector<std::pair<uint32_t, int32_t>> seen;
        bool debuggerReporter = false;
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook != "CreateFrameWorkServices")
                return;
            auto* directories = new cQHGameDirectories;
            directories->SetDocumentsFolders(temp.P("docs"), temp.P("shared"));
            directories->SetProgramFolder(temp.P("install/bin"));
            directories->SetCommandLine(&commandLine);
            cJBRefPtr<cQHApplication> game(new cQHApplication(kQHCLSID_Application, "Kyns2", commandLine, directories));
            created = game->CreateFrameWorkServices();
            for (const auto& [id, priority] : expected)
                seen.emplace_back(id, Priority(id));
            cXKLogReporter* reporter = nullptr;
            debuggerReporter = GetLogSystem() && GetLogSystem()->GetReporter("AppDebugger", &reporter) && reporter;
            if (reporter)
                reporter->Release();
        };
        RunApplicationFor(framework, app, commandLine);
        EXPECT_TRUE(created);
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(debuggerReporter);
    }
}

// The stand-in controller ends the run on every quit request and on the
// start request of a user-data installation, and on nothing else; once shut
// down it no longer listens.
TEST(StartupHooks, TheControllerQuitsOnQuitRequestsAndInstallationStarts) {
    struct Case {
        const char* label;
        uint32_t type;
        uint32_t flags;
        bool shutDownFirst;
        int32_t exitCode;
        uint32_t state;
    } cases[] = {
        {"install run", kMsgStartGame, kQHRequestQuitAtChooser, false, 0, kQHStateShutDown},
        {"quit request", kQHMsgQuitRequest, 0x3800, false, 0, kQHStateShutDown},
        {"normal start", kMsgStartGame, 0, false, 9, kQHStateChooser},
        {"after shutdown", kQHMsgQuitRequest, 0, true, 9, kQHStateStartup},
    };
    cJBFrameWork framework;
    cJBCommandLine commandLine("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->results.run = false;
        uint32_t state = 0;
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook != "Run")
                return;
            cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
            if (!server) {
                cJBRefPtr<cIJBSystemService> service;
                ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService,
                                                   service.ReceiveInto()));
                GetFrameWork()->RegisterService(service.Get());
                server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
            }
            ASSERT_TRUE(server);
            cJBRefPtr<cIQHNeighborhoodManager> controller;
            ASSERT_TRUE(QHNewGameStateController()->QueryInterface(kJBIID_cIQHNeighborhoodManager,
                                                                    controller.ReceiveInto()));
            ASSERT_TRUE(controller->Init());
            if (c.shutDownFirst)
                controller->Shutdown();
            cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(c.type));
            message->SetData1(c.flags);
            server->Send(message.Get());
            state = controller->GetState();
            controller->Shutdown();
            // A controller that did not quit leaves the loop to the test.
            if (state != kQHStateShutDown)
                GetFrameWork()->Quit(9);
        };
        EXPECT_EQ(RunApplicationFor(framework, app, commandLine), c.exitCode);
        EXPECT_EQ(state, c.state);
    }
}

// Until neighbourhoods exist the controller answers "nothing loaded".
TEST(StartupHooks, TheControllerHasNothingLoaded) {
    cJBRefPtr<cIQHNeighborhoodManager> controller;
    ASSERT_TRUE(QHNewGameStateController()->QueryInterface(kJBIID_cIQHNeighborhoodManager, controller.ReceiveInto()));
    EXPECT_EQ(controller->GetCurrentLot(), nullptr);
    EXPECT_EQ(controller->GetCurrentNeighborhood(), nullptr);
    EXPECT_EQ(controller->GetCurrentLotFamily(), nullptr);
    EXPECT_FALSE(controller->IsCharacterCreationLot());
    cXKString name;
    controller->GetCurrentFamilyName(name);
    EXPECT_STREQ(name.CStr(), "*undefined*");
    sQHRememberedLot record;
    record.valid = true;
    record.lotId = 12;
    controller->SetRememberedLot(record);
    EXPECT_TRUE(controller->HasRememberedLot());
    EXPECT_EQ(controller->GetRememberedLotId(), 12);
}

// Without sound hardware the audio director refuses its start.
TEST(StartupHooks, TheAudioDirectorRefusesWithoutSoundHardware) {
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    EXPECT_EQ(GetAudioCOMDirector()->GetDirectorID(), kQHDirectorID_Audio);
    EXPECT_FALSE(GetAudioCOMDirector()->OnStart(&com));
}

// The language: a known "l" name, else the installer's code in the
// registry, else 1.
class StartupLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        plat::RegistryReset();
        ASSERT_NE(mObject, nullptr);
        ASSERT_TRUE(mObject->QueryInterface(kJBIID_cIJBLocaleService, mLocale.ReceiveInto()));
    }
    void TearDown() override { plat::RegistryReset(); }
    void InstallWithLanguage(uint32_t code) {
        const std::string appPaths = std::string(kAppPathsKey) + "Kyns2.exe";
        plat::RegistryInjectString(plat::RegistryRoot::LocalMachine, appPaths, "Game Registry", "Software\\VQ\\Kyns2");
        plat::RegistryInjectDword(plat::RegistryRoot::LocalMachine, "Software\\VQ\\Kyns2\\1.0", "Language", code);
    }

    cIJBUnknown* mObject = JBCreateLocaleService();
    cJBRefPtr<cIJBLocaleService> mLocale;
};

TEST_F(StartupLanguage, InstallerCodesMapThroughTheTable) {
    struct Case {
        uint32_t code;
        int32_t language;
    } cases[] = {{1, 1}, {2, 3}, {10, 35}, {12, -1}, {13, -1}, {19, 2}, {24, 28}, {0, -1}, {25, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        plat::RegistryReset();
        InstallWithLanguage(c.code);
        cJBCommandLine line("");
        EXPECT_EQ(QHSelectLanguage(&line, mLocale.Get()), c.language);
    }
    // Without an installation record the language stays 1.
    plat::RegistryReset();
    cJBCommandLine line("");
    EXPECT_EQ(QHSelectLanguage(&line, mLocale.Get()), 1);
    EXPECT_EQ(mLocale->GetLanguage(), 1u);
}

TEST_F(StartupLanguage, AKnownNameOnTheCommandLineWins) {
    InstallWithLanguage(2);
    cJBCommandLine german("-l:German");
    EXPECT_EQ(QHSelectLanguage(&german, mLocale.Get()), 4);
    EXPECT_EQ(mLocale->GetLanguage(), 4u);
    // An unknown name falls back to the registry.
    cJBCommandLine unknown("-l:Klingon");
    EXPECT_EQ(QHSelectLanguage(&unknown, mLocale.Get()), 3);
}

TEST(StartupHooks, SwitchesOfTheDebugAndInputMethodSteps) {
    struct Bench {
        const char* line;
        bool appended;
    } bench[] = {{"-benchLengthSimTicks:100", true}, {"/benchLengthMS:5 -x", true}, {"-bench", false}, {"", false}};
    for (const Bench& b : bench) {
        SCOPED_TRACE(b.line);
        cJBCommandLine line(b.line);
        const int before = line.GetArgCount();
        EXPECT_EQ(QHAppendBenchmarkSwitch(line), b.appended);
        ASSERT_EQ(line.GetArgCount(), before + (b.appended ? 1 : 0));
        if (b.appended) {
            EXPECT_STREQ(line.GetArg(before), "-perfTrackExecution");
            EXPECT_TRUE(line.HasSwitch("perfTrackExecution"));
        }
    }
    struct Ime {
        const char* line;
        bool wanted;
    } ime[] = {{"", true}, {"-IME:on", true}, {"-IME:off", false}, {"-ime:OFF", false}, {"-IME:Disabled", false}};
    for (const Ime& i : ime) {
        SCOPED_TRACE(i.line);
        cJBCommandLine line(i.line);
        EXPECT_EQ(QHInputMethodsWanted(&line), i.wanted);
    }
}

TEST(StartupHooks, TheUploaderGetsItsFlagsInOrder) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(QHCrashUploaderArgs("/opt/k2/Kyns2CrashUploader", "/tmp/my logs/", true, false, false),
              (Args{"\\opt\\k2\\Kyns2CrashUploader", "-logDir:/tmp/my logs/", "-noUpload"}));
    EXPECT_EQ(QHCrashUploaderArgs("up", "L/", true, true, true),
              (Args{"up", "-logDir:L/", "-noUpload", "-noLog", kQHCrashUploaderTestToolFlag}));
    EXPECT_EQ(QHCrashUploaderArgs("up", "L/", false, false, false), (Args{"up", "-logDir:L/"}));
    // Without a program folder there is nothing to run.
    EXPECT_EQ(RunCrashUploader(true, false, false), 0);
}

// The optional libraries: the ini file's configurations place them, a
// required one that fails (here: by its version) fails the load, an
// optional one whose file is missing is not tried, and nothing loads twice.
class LibraryList : public ::testing::Test {
protected:
    void SetUp() override {
        sLoaded.clear();
        cQHLibraryList::SetLoader(
            [](const char* path) {
                sLoaded.push_back(path);
                return true;
            },
            [](const char*, std::string& out) {
                out = "1.0";
                return true;
            });
    }
    void TearDown() override { cQHLibraryList::SetLoader(nullptr, nullptr); }

    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    static inline std::vector<std::string> sLoaded;
    k2gtest::TempFolder mTemp{"liblist"};
};

TEST_F(LibraryList, ReadsTheIniAndLoadsWhatQualifies) {
    mTemp.Put("Kyns2.ini",
              "[Configurations]\ndebug = Debug\n[DLLs]\nRequired = Tools.so,debug\nextra = Extra.so\n"
              "other = Other.so,nosuch\n");
    cQHLibraryList list;
    EXPECT_FALSE(list.ReadConfiguration(mTemp.P("missing.ini").c_str(), "monolithic"));
    EXPECT_TRUE(list.GetEntries().empty());
    ASSERT_TRUE(list.ReadConfiguration(mTemp.P("Kyns2.ini").c_str(), "monolithic"));
    ASSERT_EQ(list.GetEntries().size(), 3u);
    EXPECT_TRUE(EndsWith(list.GetEntries()[0].path, "Debug/Tools.so")) << list.GetEntries()[0].path;
    EXPECT_TRUE(list.GetEntries()[0].required);
    EXPECT_TRUE(EndsWith(list.GetEntries()[1].path, "Extra.so"));
    EXPECT_FALSE(list.GetEntries()[1].required);
    EXPECT_TRUE(EndsWith(list.GetEntries()[2].path, "Other.so"));
    EXPECT_FALSE(EndsWith(list.GetEntries()[2].path, "nosuch/Other.so"));

    mTemp.Put("Here.so");
    list.AddLibrary(mTemp.P("Here.so").c_str(), false);
    list.SetRequiredVersion("Debug/TOOLS.dll", "2.0", true);
    EXPECT_FALSE(list.LoadLibraries());
    EXPECT_EQ(sLoaded, std::vector<std::string>{mTemp.P("Here.so")});

    list.SetRequiredVersion("tools", "1.0", true);
    EXPECT_TRUE(list.LoadLibraries());
    ASSERT_EQ(sLoaded.size(), 2u);
    EXPECT_TRUE(EndsWith(sLoaded[1], "Debug/Tools.so"));
}

// Code loads only from the program folder: names that are absolute, climb
// out with "..", or are links leading out (when read or when loaded) are
// skipped.
TEST_F(LibraryList, LoadsCodeOnlyFromTheProgramFolder) {
    namespace fs = std::filesystem;
    mTemp.Put("prog/Good.so");
    mTemp.Put("prog/sub/Inner.so");
    mTemp.Put("outside/Evil.so");
    fs::create_symlink("../outside/Evil.so", mTemp.P("prog/Link.so"));
    fs::create_symlink("../outside", mTemp.P("prog/linkdir"));
    fs::create_symlink("sub/Inner.so", mTemp.P("prog/Inside.so"));  // a link that stays inside
    mTemp.Put("Kyns2.ini", "[Configurations]\nup = ..\nabs = " + mTemp.P("outside") +
                               "\n[DLLs]\na = Good.so\nb = sub/Inner.so\nc = " + mTemp.P("outside/Evil.so") +
                               "\nd = ../outside/Evil.so\ne = Evil.so,up\nf = Evil.so,abs\ng = Link.so\n"
                               "h = linkdir/Evil.so\ni = sub\\..\\..\\outside\\Evil.so\nj = Inside.so\n"
                               "required = Missing.so\n");
    cQHLibraryList list;
    list.SetProgramFolder(mTemp.P("prog/").c_str());
    ASSERT_TRUE(list.ReadConfiguration(mTemp.P("Kyns2.ini").c_str(), "monolithic"));
    std::vector<std::string> kept;
    for (const auto& entry : list.GetEntries())
        kept.push_back(entry.path.substr(mTemp.P("prog/").size()));
    EXPECT_EQ(kept, (std::vector<std::string>{"Good.so", "sub/Inner.so", "Inside.so", "Missing.so"}));

    // A file that turns into a link leading out before the load stays out.
    fs::remove(mTemp.P("prog/Good.so"));
    fs::create_symlink("../outside/Evil.so", mTemp.P("prog/Good.so"));
    EXPECT_TRUE(list.LoadLibraries());
    for (const std::string& loaded : sLoaded)
        EXPECT_EQ(loaded.find("Good.so"), std::string::npos) << loaded;
    EXPECT_EQ(sLoaded.size(), 3u);
}

TEST(StartupHooks, GraphicsErrorsNameTheirFailure) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {{0, "kInternalDriverError"}, {1, "kDirect3DCreateFailure"}, {2, "kNoAdapters"}, {7, "UNKNOWN"}};
    for (const Case& c : cases) {
        try {
            throw nZIDededud4::cError(c.kind);
        } catch (const cIJBExceptionBase& e) {
            EXPECT_STREQ(e.GetMessage(), c.name);
        }
    }
    try {
        throw nXKVuzized4::cD3DException(static_cast<int32_t>(0x8876086C));
    } catch (const cIJBExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "unknown Direct3D error");
    }
}

}  // namespace
