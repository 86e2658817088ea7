#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHGraphicsErrors.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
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

}  // namespace
