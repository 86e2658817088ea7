// The start-up loader: the order of its phase notifications and its answer,
// the install-only run, a second start during a run, and the scripts gate
// that the loading screen opens.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/NeighborhoodWorkerSupport.h"

namespace startuploadertests {

using namespace neighborhoodworkers;

constexpr uint32_t kAnswer = 0x7E570001;

const std::set<uint32_t> kPhases = {kQHMsgStartupDisplayReady, kQHMsgLoadingScreenUp, kQHMsgScriptsAllowed,
                                    kQHMsgStartupContentOpen,  kQHMsgStartupPhase211, kQHMsgStartupPhase207,
                                    kQHMsgStartupPhase202,     kQHMsgStartupPhase212, kQHMsgStartupPhase209,
                                    kQHMsgStartupPhase205,     kQHMsgStartupPhase216, kAnswer};

class StartupLoader : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        host.Worker(&QHCreateStartupLoader);
    }
    void TearDown() override { host.Stop(); }
    // The headless loading screen: shows at once and lets the scripts run.
    void LoadingScreen() {
        host.all->hooks[kQHMsgLoadingScreenUp] = [](cIJBMessage*) {
            cIJBMessage* up = JBNewMessage(kQHMsgScriptsAllowed);
            GetMessageServer()->Post(up, false);
            up->Release();
        };
    }
    void Start(uint32_t flags) { host.Post(Request(kQHMsgStartupRequest, flags, kAnswer, "N001").Get()); }

    cWorkerHost host;
};

TEST_F(StartupLoader, SendsItsPhasesInOrderAndAnswersWithTheName) {
    LoadingScreen();
    Start(0x4);
    host.Pump(1);
    Start(0x4);  // a second start during the run is ignored
    ASSERT_TRUE(host.PumpUntil(kAnswer));
    host.Pump(40);
    EXPECT_EQ(host.all->Types(kPhases),
              (std::vector<uint32_t>{kQHMsgStartupDisplayReady, kQHMsgLoadingScreenUp, kQHMsgScriptsAllowed,
                                     kQHMsgStartupContentOpen, kQHMsgStartupPhase211, kQHMsgStartupPhase207,
                                     kQHMsgStartupPhase202, kQHMsgStartupPhase212, kQHMsgStartupPhase209,
                                     kQHMsgStartupPhase205, kQHMsgStartupPhase216, kAnswer}));
    cIJBMessage* answer = host.all->Last(kAnswer)->Get();
    EXPECT_EQ(answer->GetData1(), 0x4u);
    EXPECT_EQ(answer->GetData2(), 1u);
    cJBRefPtr<cIJBString> name;
    ASSERT_TRUE(answer->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(name.ReceiveInto())));
    EXPECT_STREQ(name->CStr(), "N001");
    // The room scores and the attraction traits it made are the ones the
    // people code reaches, started (the traits hold their list).
    EXPECT_NE(QHGetRoomScores(), nullptr);
    ASSERT_NE(QHGetAttractionTraits(), nullptr);
    EXPECT_NE(QHGetAttractionTraits()->GetTrait(0), nullptr);

    // Once finished, the loader takes a new start.
    host.all->seen.clear();
    Start(0);
    EXPECT_TRUE(host.PumpUntil(kAnswer));
}

TEST_F(StartupLoader, InstallOnlyRunsNoDisplayNoScriptsNoComponents) {
    Start(kQHRequestInstallOnly);
    ASSERT_TRUE(host.PumpUntil(kAnswer, 50));
    EXPECT_EQ(host.all->Types(kPhases), (std::vector<uint32_t>{kQHMsgStartupContentOpen, kAnswer}));
    EXPECT_EQ(host.all->Last(kAnswer)->Get()->GetData2(), 1u);
    EXPECT_EQ(host.all->Last(kAnswer)->Get()->GetData1(), kQHRequestInstallOnly);
}

// The gate stays shut until the loading screen's message comes after the
// loader cleared it; one that comes earlier is lost.
TEST_F(StartupLoader, ScriptsGate) {
    struct Case {
        const char* name;
        bool screen;
        bool early;
    };
    for (const Case& c : {Case{"screen", true, false}, Case{"no screen", false, false}, Case{"early", false, true}}) {
        SCOPED_TRACE(c.name);
        host.all->seen.clear();
        host.all->hooks.clear();
        if (c.screen)
            LoadingScreen();
        if (c.early)
            host.Post(Request(kQHMsgScriptsAllowed, 0, 0).Get());
        Start(0);
        const bool finished = host.PumpUntil(kAnswer, 300);
        EXPECT_EQ(finished, c.screen);
        if (c.screen)
            continue;
        EXPECT_EQ(host.all->Types({kQHMsgStartupContentOpen}).size(), 0u);  // never reached the installation
        host.Post(Request(kQHMsgScriptsAllowed, 0, 0).Get());
        EXPECT_TRUE(host.PumpUntil(kAnswer, 300));
    }
}

// The neighbourhood opened first: the requested one, else the last loaded,
// else the starting one; the fall-back flag says whether all were empty.
TEST(StartupChoice, RequestedThenLastLoadedThenStarting) {
    struct Case {
        const char* requested;
        const char* last;  // null: no such property
        const char* starting;
        uint32_t flagsIn;
        const char* chosen;
        uint32_t flagsOut;
    };
    const Case cases[] = {
        {"N002", "N001", "N003", 0x40, "N002", 0},
        {"", "N001", "N003", 0, "N001", 0},
        {nullptr, nullptr, "N003", 0x1, "N003", 0x1},
        {"", "", "N003", 0, "N003", 0},
        {"", nullptr, nullptr, 0x1, "", 0x41},
        {nullptr, "", "", 0, "", 0x40},
    };
    cWorkerHost host;
    host.Start();
    cJBRefPtr<simfake::cPropertiesService> properties(new simfake::cPropertiesService);
    ASSERT_TRUE(host.host.FrameWork()->RegisterService(properties.Get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requested ? c.requested : "null") + "/" + (c.last ? c.last : "null"));
        properties->props->RemoveAll();
        if (c.last)
            properties->props->SetProperty("lastLoadedNeighborhood", AnyString(c.last));
        if (c.starting)
            properties->props->SetProperty("startingNeighborhood", AnyString(c.starting));
        cXKString chosen;
        uint32_t flags = c.flagsIn;
        QHChooseStartingNeighborhood(c.requested, chosen, &flags);
        EXPECT_STREQ(chosen.CStr(), c.chosen);
        EXPECT_EQ(flags, c.flagsOut);
    }
    QHChooseStartingNeighborhood("N004", *cJBRefPtr<cXKString>(new cXKString), nullptr);  // no flags word
    host.host.FrameWork()->UnregisterService(properties.Get());
    host.Stop();
}

}  // namespace startuploadertests
