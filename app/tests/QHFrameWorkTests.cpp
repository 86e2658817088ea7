#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatMessageQueue.h"

namespace {

using Log = std::vector<std::string>;

// A service that writes what happens to it into a shared log and counts its
// ticks. It joins the tick list when it starts.
class cProbeService final : public cJBSystemService {
public:
    cProbeService(const char* name, uint32_t id, int32_t priority, Log& log, bool initResult = true)
        : cJBSystemService(id, priority), mName(name), mLog(log), mInitResult(initResult) {}

    bool Init() override {
        cIJBFrameWork* framework = GetFrameWork();
        mStartState = framework ? framework->GetState() : -1;
        mLog.push_back(std::string("init ") + mName);
        if (mInitResult && framework)
            framework->AddTickService(this);
        return mInitResult;
    }
    bool Shutdown() override {
        mLog.push_back(std::string("stop ") + mName);
        if (cIJBFrameWork* framework = GetFrameWork())
            framework->RemoveTickService(this);
        return true;
    }
    bool OnTick(uint32_t) override {
        ++ticks;
        return true;
    }

    int32_t mStartState = -1;
    int ticks = 0;

private:
    std::string mName;
    Log& mLog;
    bool mInitResult;
};

cJBRefPtr<cIJBSystemService> NewMessageServer() {
    cJBRefPtr<cIJBSystemService> server;
    JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, server.ReceiveInto());
    return server;
}

void SendMessage(uint32_t type) {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    ASSERT_TRUE(server);
    cJBRefPtr<cIJBMessage> message;
    ASSERT_TRUE(JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, message.ReceiveInto()));
    message->SetType(type);
    server->Send(message.Get());
}

struct Probe {
    const char* name;
    uint32_t id;
    int32_t priority;
};

// The framework's state while a band runs tells the band: the high band runs
// in state 3, the middle one in state 4, the low one in state 5.
TEST(QHFrameWork, StartsEachServiceInTheBandOfItsPriorityThreeTimesOver) {
    const Probe probes[] = {
        {"top", 0x7E570001, 9000000},      {"highEdge", 0x7E570002, -1999999}, {"midTop", 0x7E570003, -2000000},
        {"midEdge", 0x7E570004, -2999999}, {"lowTop", 0x7E570005, -3000000},   {"first", 0x7E570006, 100},
        {"second", 0x7E570007, 100},
    };
    const int32_t expectedStates[] = {3, 3, 4, 4, 5, 3, 3};

    cQHFrameWork framework;
    cJBCommandLine commandLine("Kyns2Game");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Log log;
        std::vector<cJBRefPtr<cProbeService>> services;
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->onCall = [&](cTestApplication& self, const std::string& hook) {
            if (hook != "CreateFrameWorkServices")
                return;
            self.RegisterService(NewMessageServer().Get());
            for (const Probe& probe : probes) {
                services.emplace_back(new cProbeService(probe.name, probe.id, probe.priority, log));
                self.RegisterService(services.back().Get());
            }
        };
        EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), 0);

        for (std::size_t i = 0; i < services.size(); ++i)
            EXPECT_EQ(services[i]->mStartState, expectedStates[i]) << probes[i].name;
        // Equal priorities start in the reverse of their registration and
        // stop in it; every band stops from its lowest priority up.
        const Log expected = {"init top",    "init second", "init first",  "init highEdge", "init midTop",
                              "init midEdge", "init lowTop", "stop lowTop", "stop midEdge",  "stop midTop",
                              "stop highEdge", "stop first", "stop second", "stop top"};
        EXPECT_EQ(log, expected);
    }
}

// An application that refuses to start ends the start before the low band:
// its services are never started, yet the shut-down walks all three bands.
TEST(QHFrameWork, RefusedApplicationSkipsTheLowBandButStopsEveryBand) {
    cQHFrameWork framework;
    cJBCommandLine commandLine("Kyns2Game");
    Log log;
    cJBRefPtr<cProbeService> high(new cProbeService("high", 0x7E570011, 0, log));
    cJBRefPtr<cProbeService> low(new cProbeService("low", 0x7E570012, -3500000, log));
    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->results.init = false;
    app->onCall = [&](cTestApplication& self, const std::string& hook) {
        if (hook != "CreateFrameWorkServices")
            return;
        self.RegisterService(high.Get());
        self.RegisterService(low.Get());
    };
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), -1);
    EXPECT_EQ(log, (Log{"init high", "stop low", "stop high"}));
}

// Held-back services start but are not ticked until the resume message;
// the suspend message stops their ticks again until the next resume.
TEST(QHFrameWork, HeldBackServicesTickOnlyBetweenResumeAndSuspend) {
    cQHFrameWork framework;
    cJBCommandLine commandLine("Kyns2Game");
    Log log;
    // The simulator system's id (held back) and a service of our own.
    cJBRefPtr<cProbeService> held(new cProbeService("held", 0xDAE3783F, -1000000, log));
    cJBRefPtr<cProbeService> plain(new cProbeService("free", 0x7E570021, -1000000, log));
    ASSERT_TRUE(cQHFrameWork::IsSuspendedService(0xDAE3783F));
    ASSERT_FALSE(cQHFrameWork::IsSuspendedService(0x7E570021));

    struct Step {
        int heldTicks;
        int freeTicks;
        bool heldRunning;
    };
    std::vector<Step> steps;
    auto tick = [&] {
        framework.Tick(0);
        steps.push_back({held->ticks, plain->ticks, held->IsServiceRunning()});
    };

    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->onCall = [&](cTestApplication& self, const std::string& hook) {
        if (hook == "CreateFrameWorkServices") {
            self.RegisterService(NewMessageServer().Get());
            self.RegisterService(held.Get());
            self.RegisterService(plain.Get());
        } else if (hook == "Run") {
            tick();
            SendMessage(kQHMsgResumeGameServices);
            tick();
            tick();
            SendMessage(kQHMsgSuspendGameServices);
            tick();
            SendMessage(kQHMsgResumeGameServices);
            tick();
        }
    };
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), 0);

    ASSERT_EQ(steps.size(), 5u);
    const Step expected[] = {{0, 1, false}, {1, 2, true}, {2, 3, true}, {2, 4, false}, {3, 5, true}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].heldTicks, expected[i].heldTicks);
        EXPECT_EQ(steps[i].freeTicks, expected[i].freeTicks);
        EXPECT_EQ(steps[i].heldRunning, expected[i].heldRunning);
    }
    // After the shut-down the framework no longer listens.
    cJBRefPtr<cIJBMessageTarget> receiver;
    ASSERT_TRUE(framework.QueryInterface(kJBIID_cIJBMessageTarget, receiver.ReceiveInto()));
    cJBRefPtr<cIJBMessage> other;
    ASSERT_TRUE(JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, other.ReceiveInto()));
    other->SetType(207);
    EXPECT_FALSE(receiver->DoMessage(other.Get()));
    // The receiver is a face of the framework: both give the same identity.
    cJBRefPtr<cIJBUnknown> viaReceiver, viaFrameWork;
    ASSERT_TRUE(receiver->QueryInterface(kJBIID_cIJBUnknown, viaReceiver.ReceiveInto()));
    ASSERT_TRUE(framework.QueryInterface(kJBIID_cIJBUnknown, viaFrameWork.ReceiveInto()));
    EXPECT_EQ(viaReceiver.Get(), viaFrameWork.Get());
}

// The pump ends with the quit message's parameter as the exit code, and the
// persistence system's start is announced before the next service starts.
TEST(QHFrameWork, PumpReturnsTheQuitCodeAndPersistenceStartIsAnnounced) {
    cQHFrameWork framework;
    cJBCommandLine commandLine("Kyns2Game");
    Log log;
    cJBRefPtr<cProbeService> persist(new cProbeService("persist", kJBSID_Persist, 100, log));
    cJBRefPtr<cProbeService> next(new cProbeService("next", 0x7E570031, 50, log));

    class cListener final : public cJBAtomicUnknownImplOf<cIJBMessageTarget> {
    public:
        explicit cListener(Log& log) : mLog(log) {}
        bool QueryInterface(uint32_t iid, void** out) override {
            return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBMessageTarget}) ||
                   cJBAtomicUnknownImplOf<cIJBMessageTarget>::QueryInterface(iid, out);
        }
        bool DoMessage(cIJBMessage* message) override {
            mLog.push_back(message->GetType() == kQHMsgPersistInitialised ? "announced" : "other");
            return true;
        }

    private:
        Log& mLog;
    };
    cJBRefPtr<cListener> listener(new cListener(log));

    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->results.run = false;
    app->onCall = [&](cTestApplication& self, const std::string& hook) {
        if (hook == "CreateFrameWorkServices") {
            cJBRefPtr<cIJBSystemService> server = NewMessageServer();
            self.RegisterService(server.Get());
            cJBRefPtr<cIJBMessageServer> messages;
            ASSERT_TRUE(server->QueryInterface(kJBIID_cIJBMessageServer, messages.ReceiveInto()));
            messages->Subscribe(listener.Get(), kQHMsgPersistInitialised);
            self.RegisterService(persist.Get());
            self.RegisterService(next.Get());
        } else if (hook == "PostAppInit") {
            plat::PostQuitMessage(3);
        }
    };
    EXPECT_EQ(RunApplicationPhases(&framework, static_cast<cIJBSystemService*>(app.Get()), commandLine), 3);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ((Log{log[0], log[1], log[2]}), (Log{"init persist", "announced", "init next"}));
    // The persistence system is held back like the other game services.
    EXPECT_FALSE(persist->IsServiceRunning());
}

}  // namespace
