#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/h/QHApplicationPhases.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kFullRun = {"CreateFrameWorkServices", "StartDirectors", "PostStartDirectors",
                        "LoadLocalePackages",      "Init",           "PostAppInit",
                        "Run",                     "AppShutdown",    "Shutdown"};

// A clean run, three times in one process over the same framework object:
// every phase runs once, in order, and nothing of a run is left for the next.
TEST(ApplicationPhases, RunsEveryPhaseThreeTimesOver) {
    cJBFrameWork framework;
    cJBCommandLine commandLine("-quiet");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        cIJBUnknown* object = static_cast<cIJBSystemService*>(app.Get());
        bool sawGlobals = false;
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook == "Run") {
                sawGlobals = GetFrameWork() == static_cast<cIJBFrameWork*>(&framework) &&
                             GetPhasesApplication() == object && framework.GetState() == 7;
            }
        };
        EXPECT_EQ(RunApplicationPhases(&framework, object, commandLine), 0);
        EXPECT_TRUE(sawGlobals);
        EXPECT_EQ(app->calls, kFullRun);
        EXPECT_EQ(GetFrameWork(), nullptr);
        EXPECT_EQ(GetPhasesApplication(), nullptr);
        // Only the test's own reference is left: the phases gave theirs back.
        EXPECT_EQ(app->GetRefCount(), 1u);
    }
}

// A failing start skips the run but never the shut-down.
TEST(ApplicationPhases, FailedStartsStillShutDown) {
    struct Case {
        const char* label;
        void (*setup)(cTestApplication::Results&);
        Calls calls;
    } cases[] = {
        {"services", [](cTestApplication::Results& r) { r.createFrameWorkServices = false; },
         {"CreateFrameWorkServices", "AppShutdown"}},
        {"locale", [](cTestApplication::Results& r) { r.loadLocalePackages = false; },
         {"CreateFrameWorkServices", "StartDirectors", "PostStartDirectors", "LoadLocalePackages",
          "AppShutdown"}},
        // The application's own Init fails the start; its Shutdown is still
        // called with its band.
        {"init", [](cTestApplication::Results& r) { r.init = false; },
         {"CreateFrameWorkServices", "StartDirectors", "PostStartDirectors", "LoadLocalePackages", "Init",
          "AppShutdown", "Shutdown"}},
    };
    cJBFrameWork framework;
    cJBCommandLine commandLine("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        c.setup(app->results);
        cIJBUnknown* object = static_cast<cIJBSystemService*>(app.Get());
        EXPECT_EQ(RunApplicationPhases(&framework, object, commandLine), -1);
        EXPECT_EQ(app->calls, c.calls);
        EXPECT_EQ(GetFrameWork(), nullptr);
    }
    // The next run starts clean after the failures.
    cJBRefPtr<cTestApplication> app(new cTestApplication);
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), 0);
    EXPECT_EQ(app->calls, kFullRun);
}

// When the application leaves the main loop to the framework, the exit code
// given to Quit is what the phases return.
TEST(ApplicationPhases, ReturnsTheExitCodeOfTheMainLoop) {
    cJBFrameWork framework;
    cJBCommandLine commandLine("");
    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->results.run = false;
    app->onCall = [](cTestApplication&, const std::string& hook) {
        if (hook == "Run")
            GetFrameWork()->Quit(3);
    };
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), 3);
    EXPECT_EQ(app->calls, kFullRun);
}

TEST(ApplicationPhases, RefusesObjectsThatAreNoApplication) {
    cJBFrameWork framework;
    cJBCommandLine commandLine("");
    cJBRefPtr<cJBSystemService> service(new cJBSystemService(0x5E41, 0));
    EXPECT_EQ(RunApplicationPhases(&framework, service.Get(), commandLine), -1);
    EXPECT_EQ(RunApplicationPhases(nullptr, service.Get(), commandLine), -1);
    EXPECT_EQ(GetFrameWork(), nullptr);
    EXPECT_EQ(framework.GetState(), 0);
}

}  // namespace
