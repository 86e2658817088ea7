#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHFrameWork.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHGraphicsErrors.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatMessageBox.h"
#include "platform/h/PlatNamedMutex.h"
#include "testsupport/K2GTestSupport.h"

namespace {

class ApplicationObject : public ::testing::Test, public k2gtest::TempFolder {
protected:
    ApplicationObject() : k2gtest::TempFolder("appobj") {}
    void SetUp() override {
        Put("locks/.keep");
        plat::SetNamedObjectFolder(P("locks").c_str());
    }
    void TearDown() override { plat::SetNamedObjectFolder(nullptr); }

    static cJBRefPtr<cQHApplication> Make(const char* commandLine) {
        cJBCommandLine line(commandLine);
        cJBRefPtr<cQHApplication> app(new cQHApplication(kQHCLSID_Application, "The Kyns 2", line));
        return app;
    }
};

// The crash reporter stays on unless switched off by an exact "off" or
// "disabled"; the two crash switches set their option bits.
TEST_F(ApplicationObject, CrashSwitchesAreReadAtConstruction) {
    struct Case {
        const char* line;
        bool installed;
        uint8_t bits;
    } cases[] = {
        {"Kyns2Game -installUserData", true, 0},
        {"Kyns2Game -installUserData -ExceptionHandling:on", true, 0},
        {"Kyns2Game -installUserData -ExceptionHandling:off", false, 0},
        {"Kyns2Game -installUserData -ExceptionHandling:disabled", false, 0},
        {"Kyns2Game -installUserData -ExceptionHandling:Off", true, 0},
        {"Kyns2Game -installUserData -ExceptionHandling:maybe", true, 0},
        {"Kyns2Game -installUserData -quietCrash", true, cQHApplication::kOptionQuietCrash},
        {"Kyns2Game -installUserData /noExceptionUpload -quietCrash", true,
         cQHApplication::kOptionQuietCrash | cQHApplication::kOptionNoExceptionUpload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        cJBRefPtr<cQHApplication> app = Make(c.line);
        EXPECT_EQ(app->GetCrashReporter().IsInstalled(), c.installed);
        EXPECT_EQ(app->GetOptionBits(), c.bits);
    }
}

// A normal start takes the game's lock for the application's lifetime and
// only probes the tool's; an installation run takes neither.
TEST_F(ApplicationObject, SingleInstanceLocks) {
    {
        cJBRefPtr<cQHApplication> first = Make("Kyns2Game");
        EXPECT_TRUE(first->HoldsGameMutex());
        EXPECT_FALSE(first->IsGameAlreadyRunning());
        EXPECT_FALSE(first->IsToolRunning());
        // The tool's lock was given back at once.
        plat::NamedMutex tool("Global\\The Kyns 2 Formwright");
        EXPECT_TRUE(tool.TryLock());
        tool.Unlock();

        // Another process's view is what a second object sees here: the lock
        // is held. (Within one process the same thread could take it again,
        // so the second object is made on another thread.)
        bool secondSawRunning = false;
        std::thread([&] {
            cJBRefPtr<cQHApplication> second = Make("Kyns2Game");
            secondSawRunning = second->IsGameAlreadyRunning();
        }).join();
        EXPECT_TRUE(secondSawRunning);

        cJBRefPtr<cQHApplication> installer = Make("Kyns2Game -installUserData");
        EXPECT_FALSE(installer->HoldsGameMutex());
        EXPECT_FALSE(installer->IsGameAlreadyRunning());
    }
    // Gone with the application.
    plat::NamedMutex game("Global\\The Kyns 2");
    EXPECT_TRUE(game.TryLock());
    game.Unlock();
}

// What reaches the game-state controller's side of the message server.
class cRequestRecorder final : public cJBAtomicUnknownImplOf<cIJBMessageTarget> {
public:
    struct Request {
        uint32_t type = 0;
        JBWord data1 = 0;
        JBWord data2 = 0;
        std::string text;
    };
    std::vector<Request> requests;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBMessageTarget}) ||
               cJBAtomicUnknownImplOf<cIJBMessageTarget>::QueryInterface(iid, out);
    }
    bool DoMessage(cIJBMessage* message) override {
        Request request{message->GetType(), message->GetData1(), message->GetData2(), {}};
        cJBRefPtr<cIJBString> text;
        if (message->GetString(kJBIID_cIJBString, text.ReceiveInto()) && text)
            request.text = text->CStr();
        requests.push_back(request);
        return true;
    }
};

// The in-house test tool's service, as one of its libraries would register it.
class cTestToolService final : public cJBSystemService, public cIQHTestTool {
public:
    cTestToolService() : cJBSystemService(kQHSID_TestTool, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kQHIID_cIQHTestTool) {
            *out = static_cast<cIQHTestTool*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    void OnApplicationShutdown() override { ++notices; }
    int notices = 0;
};

// Init asks for what the command line wants as the game's first request,
// queued for the message server's next tick; "sysMem" overrides the memory
// figures only with a positive number. Shutdown tells the test tool's
// service in a test-tool run.
TEST_F(ApplicationObject, InitQueuesTheStartRequestOfTheCommandLine) {
    k2gtest::ScopedEnv env;
    env.Set("XDG_DOCUMENTS_DIR", P("docs").c_str());
    std::filesystem::create_directories(P("install/bin"));
    Put("install/QHData/Res/.keep");

    constexpr JBWord kMinusOne = static_cast<JBWord>(static_cast<intptr_t>(-1));
    struct Case {
        const char* line;
        uint32_t type;
        JBWord data1;
        JBWord data2;
        const char* text;
        uint32_t memory;  // the overriding total in MiB, 0: none
        int toolNotices;
    } cases[] = {
        {"Kyns2Game", kQHMsgStartGame, 0, 0, "", 0, 0},
        {"Kyns2Game -installUserData", kQHMsgStartGame, kQHStartInstallUserData, 0, "", 0, 0},
        {"Kyns2Game -installUserData -load:N001", kQHMsgStartGame, kQHStartInstallUserData, 0, "", 0, 0},
        {"Kyns2Game -load:N001", kQHMsgLoadNeighborhood, 0, 0, "N001", 0, 0},
        {"Kyns2Game -load:N001;Lot3", kQHMsgLoadLot, 0, kMinusOne, "N001;Lot3", 0, 0},
        {"Kyns2Game -sysMem:512", kQHMsgStartGame, 0, 0, "", 512, 0},
        {"Kyns2Game -sysMem:0", kQHMsgStartGame, 0, 0, "", 0, 0},
        {"Kyns2Game -sysMem:-8", kQHMsgStartGame, 0, 0, "", 0, 0},
        {"Kyns2Game -sysMem:lots", kQHMsgStartGame, 0, 0, "", 0, 0},
        {"Kyns2Game -autoTest", kQHMsgStartGame, 0, 0, "", 0, 1},
    };
    uint32_t realTotal = 0, realAvailable = 0;
    ASSERT_TRUE(GetPhysicalMemoryMB(&realTotal, &realAvailable));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        cJBFrameWork framework;
        // The base game's data folder is the test's own.
        cJBCommandLine line((std::string(c.line) + " \"-ep0dir:" + P("install/") + "\"").c_str());
        cJBRefPtr<cRequestRecorder> recorder(new cRequestRecorder);
        cJBRefPtr<cTestToolService> tool(new cTestToolService);
        bool initResult = false;
        bool queuedUntilTick = false;
        uint32_t total = 0, available = 0;
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook != "Run")
                return;
            cJBRefPtr<cIJBSystemService> serverService;
            ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService,
                                               serverService.ReceiveInto()));
            GetFrameWork()->RegisterService(serverService.Get());
            GetFrameWork()->RegisterService(tool.Get());
            cJBRefPtr<cIJBMessageServer> server;
            ASSERT_TRUE(serverService->QueryInterface(kJBIID_cIJBMessageServer, server.ReceiveInto()));
            for (uint32_t type : {kQHMsgStartGame, kQHMsgLoadNeighborhood, kQHMsgLoadLot})
                server->Subscribe(recorder.Get(), type);

            auto* directories = new cQHGameDirectories;
            directories->SetProgramFolder(P("install/bin"));
            directories->SetCommandLine(&line);
            ASSERT_TRUE(directories->InitDirectories());
            cJBRefPtr<cQHApplication> game(new cQHApplication(kQHCLSID_Application, "The Kyns 2", line, directories));
            initResult = game->Init();
            queuedUntilTick = recorder->requests.empty();
            serverService->OnTick(0);
            GetPhysicalMemoryMB(&total, &available);
            SetPhysicalMemoryOverride(0, 0);
            game->Shutdown();
            for (uint32_t type : {kQHMsgStartGame, kQHMsgLoadNeighborhood, kQHMsgLoadLot})
                server->Unsubscribe(recorder.Get(), type);
        };
        EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), line), 0);
        EXPECT_TRUE(initResult);
        EXPECT_TRUE(queuedUntilTick);
        ASSERT_EQ(recorder->requests.size(), 1u);
        const cRequestRecorder::Request& request = recorder->requests[0];
        EXPECT_EQ(request.type, c.type);
        EXPECT_EQ(request.data1, c.data1);
        EXPECT_EQ(request.data2, c.data2);
        EXPECT_EQ(request.text, c.text);
        if (c.memory) {
            EXPECT_EQ(total, c.memory);
            EXPECT_EQ(available, c.memory);
        } else {
            EXPECT_EQ(total, realTotal);
        }
        EXPECT_EQ(tool->notices, c.toolNotices);
    }
}

int32_t gBoxes = 0;
std::string gText, gCaption;
uint32_t gStyle = 0;
int32_t RecordBox(std::uintptr_t, const char* text, const char* caption, uint32_t style) {
    ++gBoxes;
    gText = text;
    gCaption = caption;
    gStyle = style;
    return 1;
}

// The first tick after the start does no game work: only later ticks wait
// for the "onTickSleepTime" setting.
TEST_F(ApplicationObject, FirstTickSkipsTheSleepOfLaterTicks) {
    cJBFrameWork framework;
    cJBCommandLine line("Kyns2Game -installUserData");
    std::vector<uint32_t> tickMilliseconds;
    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->onCall = [&](cTestApplication&, const std::string& hook) {
        if (hook != "Run")
            return;
        cJBRefPtr<cIJBSystemService> service = cJBRefPtr<cIJBSystemService>::Adopt(QHCreatePropertiesService());
        GetFrameWork()->RegisterService(service.Get());
        cJBRefPtr<cIQHPropertyListenerRegistry> properties;
        ASSERT_TRUE(service->QueryInterface(kQHIID_cIQHPropertyListenerRegistry, properties.ReceiveInto()));
        properties->GetPropertySet()->SetProperty("onTickSleepTime", AnyUint32(150));

        cJBRefPtr<cQHApplication> game = Make("Kyns2Game -installUserData");
        for (int tick = 0; tick < 2; ++tick) {
            const uint32_t start = plat::TickCount();
            game->OnTick(0);
            tickMilliseconds.push_back(plat::TickCount() - start);
        }
    };
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), line), 0);
    ASSERT_EQ(tickMilliseconds.size(), 2u);
    EXPECT_LT(tickMilliseconds[0], 100u);
    EXPECT_GE(tickMilliseconds[1], 150u);
}

// The application's messages: which it handles and what they change. (The
// crash notices run inside the fault handler: see the crash report tests.)
TEST_F(ApplicationObject, MessagesItHandles) {
    constexpr uint8_t kShuttingDown = cQHApplication::kOptionShuttingDown;
    constexpr uint8_t kQuiet = cQHApplication::kOptionQuietCrash | cQHApplication::kOptionNoExceptionUpload;
    struct Case {
        const char* line;
        uint32_t type;
        bool handled;
        uint8_t bits;
        int boxes;
    } cases[] = {
        {"Kyns2Game -installUserData", kQHMsgSuspendGameServices, true, kShuttingDown, 0},
        {"Kyns2Game -installUserData", kQHMsgUnlockNeighborhoodFiles, true, 0, 0},
        {"Kyns2Game -installUserData", kQHMsgPersistInitialised, true, 0, 0},
        {"Kyns2Game -installUserData", kMsgExceptionReportBegin, true, 0, 0},
        {"Kyns2Game -installUserData", kMsgExceptionReportExtraData, true, 0, 0},
        {"Kyns2Game -installUserData", kMsgExceptionReportExtraDataEnd, true, 0, 0},
        {"Kyns2Game -installUserData -noExceptionUpload", kMsgExceptionReportEnd, true,
         cQHApplication::kOptionNoExceptionUpload, 0},
        {"Kyns2Game -installUserData -quietCrash -noExceptionUpload", kMsgExceptionReportEnd, true, kQuiet, 0},
        {"Kyns2Game -installUserData", kQHMsgResumeGameServices, false, 0, 0},
        {"Kyns2Game -installUserData", kQHMsgAppShuttingDown, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " " << c.type);
        cJBRefPtr<cQHApplication> app = Make(c.line);
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(c.type));
        plat::SetMessageBoxBackend(&RecordBox);
        gBoxes = 0;
        EXPECT_EQ(app->OnMessage(message.Get()), c.handled);
        plat::SetMessageBoxBackend(nullptr);
        EXPECT_EQ(app->GetOptionBits(), c.bits);
        EXPECT_EQ(gBoxes, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(gCaption, GetFatalText(eQHFatalText::kAppTitle));
        }
    }
    // Without string tables the crash text stays empty and the built-in
    // title stays.
    cJBRefPtr<cQHApplication> app = Make("Kyns2Game -installUserData");
    EXPECT_FALSE(app->OnMessage(nullptr));
    EXPECT_STREQ(app->GetCrashText().CStr(), "");
    EXPECT_STREQ(GetFatalText(eQHFatalText::kAppTitle), "The Kyns 2");
}

// Fatal boxes drop the zero-width spaces the text lists use as optional
// line breaks, and are top-most error boxes.
TEST(FatalTexts, BoxesDropZeroWidthSpacesAndEmptyTextsKeepTheDefault) {
    plat::SetMessageBoxBackend(&RecordBox);
    gBoxes = 0;
    ShowFatalErrorBox("Render\xE2\x80\x8Bing failed\xE2\x80\x8B", "\xE2\x80\x8BThe Kyns 2");
    plat::SetMessageBoxBackend(nullptr);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gText, "Rendering failed");
    EXPECT_EQ(gCaption, "The Kyns 2");
    EXPECT_EQ(gStyle, 0x40010u);

    const std::string original = GetFatalText(eQHFatalText::kRenderingError);
    SetFatalText(eQHFatalText::kRenderingError, "");
    EXPECT_EQ(GetFatalText(eQHFatalText::kRenderingError), original);
    SetFatalText(eQHFatalText::kRenderingError, "Localized");
    EXPECT_STREQ(GetFatalText(eQHFatalText::kRenderingError), "Localized");
    SetFatalText(eQHFatalText::kRenderingError, original.c_str());
    EXPECT_EQ(GetFatalText(eQHFatalText::kRenderingError), original);
}

// A graphics failure anywhere in the run shows the fatal text of its kind
// and ends the process at once with -1; the shut-down does not run.
TEST(GuardedRun, GraphicsFailuresEndTheProcessWithTheirFatalText) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int kind;  // -1: a failing device call
        const char* text;
    } cases[] = {
        {0, "The graphics adapter in this system experienced an internal error!"},
        {1, "Failed to initialize Direct3D!"},
        {2, "Failed to enumerate any DirectX 9 compatible graphics adapters"},
        {7, "The application experienced a rendering error!"},
        {-1, "Direct3D returned an error: unknown Direct3D error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto run = [&] {
            cJBFrameWork framework;
            cJBCommandLine line("Kyns2Game");
            cJBRefPtr<cTestApplication> app(new cTestApplication);
            app->onCall = [&](cTestApplication&, const std::string& hook) {
                if (hook != "Init")
                    return;
                if (c.kind < 0)
                    throw nXKVuzized4::cD3DException(-2005530520);
                throw nZIDededud4::cError(static_cast<uint32_t>(c.kind));
            };
            RunApplicationGuarded(&framework, static_cast<cIJBSystemService*>(app.Get()), line);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(255), std::string("The Kyns 2: ") + c.text);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The guard stands only while the application's crash reporter is on:
// with "ExceptionHandling:off" a graphics failure is not turned into a box
// and goes to the system like any other uncaught failure.
TEST(GuardedRun, RunApplicationGuardsOnlyWhileTheCrashReporterIsOn) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [](const char* commandLine) {
        cJBCommandLine line(commandLine);
        cJBRefPtr<cQHApplication> game(new cQHApplication(kQHCLSID_Application, "The Kyns 2", line));
        cJBFrameWork framework;
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->onCall = [](cTestApplication&, const std::string& hook) {
            if (hook == "Init")
                throw nZIDededud4::cError(nZIDededud4::cError::kDirect3DCreateFailure);
        };
        RunApplication(&framework, static_cast<cIJBSystemService*>(app.Get()), line);
    };
    EXPECT_EXIT(run("Kyns2Game -installUserData"), ::testing::ExitedWithCode(255),
                "The Kyns 2: Failed to initialize Direct3D!");
    // As in the program, where nothing catches it: the failure escapes and
    // ends the run through terminate.
    auto unguarded = [&]() noexcept { run("Kyns2Game -installUserData -ExceptionHandling:off"); };
    EXPECT_EXIT(unguarded(), ::testing::KilledBySignal(SIGABRT), "nZIDededud4::cError");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
