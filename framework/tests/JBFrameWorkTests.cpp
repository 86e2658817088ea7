#include "framework/kernel/h/JBFrameWork.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatDebug.h"
#include "platform/h/PlatEnv.h"
#include "platform/h/PlatMessageBox.h"
#include "platform/h/PlatMessageQueue.h"

namespace {

using Journal = std::vector<std::string>;

std::string StateTag() {
    cIJBFrameWork* framework = GetFrameWork();
    return "@" + std::to_string(framework ? framework->GetState() : -1);
}

// A service that writes what the framework does to it into a journal and
// lets a test act from inside its calls.
class cProbe : public cJBSystemService {
public:
    cProbe(Journal& journal, std::string name, uint32_t id, int32_t priority, int32_t tickPriority = 0)
        : cJBSystemService(id, priority, tickPriority), mJournal(journal), mName(std::move(name)) {}
    ~cProbe() override {
        if (destroyed)
            *destroyed = true;
    }

    bool Init() override {
        mJournal.push_back("init " + mName + StateTag());
        return initResult;
    }
    bool Shutdown() override {
        mJournal.push_back("stop " + mName + StateTag());
        return shutdownResult;
    }
    bool OnTick(uint32_t tickCount) override {
        ticks.push_back(tickCount);
        if (onTick)
            onTick(*this, tickCount);
        return true;
    }
    bool OnIdle(int32_t pass) override {
        passes.push_back(pass);
        if (onIdle)
            onIdle(*this, pass);
        return true;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (onQuery)
            onQuery(*this);
        return cJBSystemService::QueryInterface(iid, out);
    }

    const std::string& Name() const { return mName; }

    bool initResult = true;
    bool shutdownResult = true;
    bool* destroyed = nullptr;
    std::vector<uint32_t> ticks;
    std::vector<int32_t> passes;
    std::function<void(cProbe&, uint32_t)> onTick;
    std::function<void(cProbe&, int32_t)> onIdle;
    std::function<void(cProbe&)> onQuery;

private:
    Journal& mJournal;
    std::string mName;
};

class cHook final : public cJBUnknownImplOf<cIJBFrameWorkHook> {
public:
    explicit cHook(Journal& journal) : mJournal(journal) {}
    bool OnFrameWorkStarting() override { return Note("starting"); }
    bool PreAppInit() override { return Note("preAppInit"); }
    bool OnAppStarted() override { return Note("appStarted"); }
    bool OnShutdownBegin() override { return Note("shutdownBegin"); }
    bool OnAppShutDown() override { return Note("appShutDown"); }
    bool OnServicesShutDown() override { return Note("servicesShutDown"); }
    bool OnAbortiveQuit() override { return Note("abortiveQuit"); }
    bool OnUnused() override { return Note("unused"); }

    std::function<void(cHook&, const std::string&)> onStage;

private:
    bool Note(const char* stage) {
        mJournal.push_back(std::string(stage) + StateTag());
        if (onStage)
            onStage(*this, stage);
        return true;
    }
    Journal& mJournal;
};

class FrameWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        if (GetFrameWork())
            FrameWorkShutDown();
        delete mFrameWork;
        plat::SetMessageBoxAnswer(0);
        // Leave no quit request behind for the next test on this thread.
        plat::Message message;
        while (plat::PeekMessage(message, 0, 0, 0, plat::kPmRemove)) {
        }
    }

    cJBRefPtr<cProbe> Probe(const char* name, uint32_t id, int32_t priority, int32_t tickPriority = 0) {
        return cJBRefPtr<cProbe>(new cProbe(mJournal, name, id, priority, tickPriority));
    }
    cJBRefPtr<cProbe> Registered(const char* name, uint32_t id, int32_t priority) {
        auto probe = Probe(name, id, priority);
        EXPECT_TRUE(mFrameWork->RegisterService(probe.Get()));
        return probe;
    }

    // A test application whose hooks go into the journal; made the global
    // application.
    cJBRefPtr<cTestApplication> App() {
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->registerPathsService = false;
        app->onCall = [this](cTestApplication&, const std::string& hook) {
            if (hook == "Init")
                mJournal.push_back("init app" + StateTag());
            else if (hook == "Shutdown")
                mJournal.push_back("stop app" + StateTag());
            else
                mJournal.push_back(hook);
        };
        cIJBApplication* iface = nullptr;
        EXPECT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        SetGlobalApp(iface);
        iface->Release();
        return app;
    }

    bool Start(bool quitWithoutMessage = false) {
        return FrameWorkStartUp(cJBCommandLine("game.exe -x"), quitWithoutMessage);
    }

    std::vector<std::string> Only(const char* prefix) const {
        std::vector<std::string> out;
        for (auto& line : mJournal)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    cJBFrameWork* mFrameWork = nullptr;
    Journal mJournal;
};

using Lines = std::vector<std::string>;

// ---- life cycle

TEST_F(FrameWorkTest, StartsAndStopsThreeTimesInOneProcess) {
    constexpr uint32_t kHighId = 0x7E570100;
    cJBCachedService cache(kHighId, kJBIID_cIJBSystemService);
    std::vector<cJBRefPtr<cProbe>> previous;  // keeps addresses from being reused
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            SetGlobalFrameWork(mFrameWork);
        mJournal.clear();
        auto app = App();
        auto high = Registered("high", kHighId, 5);
        auto low = Registered("low", 0x7E570101, -3000001);

        ASSERT_TRUE(Start());
        EXPECT_EQ(mFrameWork->GetState(), 6);
        EXPECT_TRUE(mFrameWork->IsIdleEnabled());
        EXPECT_TRUE(high->IsServiceRunning());
        EXPECT_EQ(cache.Get(), static_cast<cIJBSystemService*>(high.Get()));
        // The component object takes part as a service of its own.
        void* com = nullptr;
        EXPECT_TRUE(mFrameWork->FindService(kJBServiceID_COM, kJBIID_cIJBCOM, &com));
        EXPECT_EQ(com, static_cast<cIJBCOM*>(mFrameWork->GetCOMObject()));
        static_cast<cIJBCOM*>(com)->Release();
        // The program path goes in front of the arguments.
        EXPECT_EQ(mFrameWork->GetCommandLine()->FindArg("-x", true), 2);

        EXPECT_TRUE(FrameWorkRun());
        EXPECT_EQ(mFrameWork->GetState(), 7);
        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_EQ(mFrameWork->GetState(), 14);
        EXPECT_EQ(GetFrameWork(), nullptr);
        EXPECT_FALSE(mFrameWork->IsIdleEnabled());
        EXPECT_FALSE(high->IsServiceRunning());
        EXPECT_EQ(GetFrameWorkExitCode(), 0);
        // The tables let go of everything; only the test's reference is left.
        EXPECT_EQ(high->GetRefCount(), 1u);
        EXPECT_EQ(app->GetRefCount(), 1u);
        EXPECT_EQ(app->calls, (Lines{"CreateFrameWorkServices", "StartDirectors", "PostStartDirectors",
                                     "LoadLocalePackages", "Init", "PostAppInit", "Run", "AppShutdown",
                                     "Shutdown"}));
        previous.push_back(high);
    }
}

TEST_F(FrameWorkTest, BandsStartDescendingAndStopAscending) {
    auto app = App();
    std::vector<cJBRefPtr<cProbe>> keep;
    // Registered out of order; eqA and eqB share a priority, as do m1 and
    // the application (which registers itself when the high band starts).
    keep.push_back(Registered("l1", 0x10, -3000000));
    keep.push_back(Registered("eqA", 0x11, -2999999));
    keep.push_back(Registered("h2", 0x12, -1999999));
    keep.push_back(Registered("m1", 0x13, -2000000));
    keep.push_back(Registered("eqB", 0x14, -2999999));
    keep.push_back(Registered("h1", 0x15, 10));
    keep.push_back(Registered("l2", 0x16, -5000000));
    keep.push_back(Registered("m2", 0x17, -2500000));

    ASSERT_TRUE(Start());
    EXPECT_EQ(Only("init"), (Lines{"init h1@3", "init h2@3", "init app@4", "init m1@4", "init m2@4", "init eqB@4",
                                   "init eqA@4", "init l1@5", "init l2@5"}));
    ASSERT_TRUE(FrameWorkShutDown());
    EXPECT_EQ(Only("stop"), (Lines{"stop l2@10", "stop l1@10", "stop eqA@11", "stop eqB@11", "stop m2@11",
                                   "stop m1@11", "stop app@11", "stop h2@12", "stop h1@12"}));
}

TEST_F(FrameWorkTest, FailedStartsLeaveTheStateWhereTheyFailedAndStillShutDown) {
    enum Failure { kCreateServices, kLocale, kAppInit, kOtherMidInit };
    struct Case {
        Failure failure;
        bool started;
        int32_t state;
        bool highStarted;
        bool lowStarted;
    } const cases[] = {
        {kCreateServices, false, 0, false, false},
        {kLocale, false, 1, false, false},
        {kAppInit, false, 4, true, false},
        {kOtherMidInit, true, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        SetGlobalFrameWork(mFrameWork);
        mJournal.clear();
        auto app = App();
        auto high = Registered("high", 0x20, 100);
        auto mid = Registered("mid", 0x21, -2100000);
        auto low = Registered("low", 0x22, -4000000);
        app->results.createFrameWorkServices = c.failure != kCreateServices;
        app->results.loadLocalePackages = c.failure != kLocale;
        app->results.init = c.failure != kAppInit;
        mid->initResult = c.failure != kOtherMidInit;

        EXPECT_EQ(Start(), c.started);
        EXPECT_EQ(mFrameWork->GetState(), c.state);
        EXPECT_EQ(GetFrameWorkExitCode(), c.started ? 0 : -1);
        EXPECT_EQ(high->IsServiceRunning(), c.highStarted);
        EXPECT_EQ(low->IsServiceRunning(), c.lowStarted);
        EXPECT_FALSE(mid->IsServiceRunning());

        // Every band is stopped, services that never started included.
        EXPECT_EQ(FrameWorkShutDown(), c.started);
        EXPECT_EQ(mFrameWork->GetState(), 14);
        EXPECT_EQ(Only("stop").size(), c.state >= 3 ? 4u : 3u);  // the app only once registered
        EXPECT_EQ(GetFrameWork(), nullptr);
    }
    // A new start in the same process begins with a clean exit code.
    SetGlobalFrameWork(mFrameWork);
    auto app = App();
    EXPECT_TRUE(Start());
    EXPECT_EQ(GetFrameWorkExitCode(), 0);
}

TEST_F(FrameWorkTest, HooksHearEveryStageInOrder) {
    cJBRefPtr<cHook> hook(new cHook(mJournal));
    cJBRefPtr<cHook> leaver(new cHook(mJournal));
    ASSERT_TRUE(mFrameWork->AddHook(hook.Get()));
    EXPECT_FALSE(mFrameWork->AddHook(hook.Get()));
    EXPECT_FALSE(mFrameWork->RemoveHook(leaver.Get()));
    ASSERT_TRUE(mFrameWork->AddHook(leaver.Get()));
    // A hook may leave while a stage is being told; it hears no later stage.
    leaver->onStage = [this](cHook& self, const std::string&) {
        EXPECT_TRUE(mFrameWork->RemoveHook(&self));
    };
    auto app = App();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FrameWorkShutDown());
    EXPECT_EQ(mJournal, (Lines{"CreateFrameWorkServices", "StartDirectors", "PostStartDirectors",
                               "LoadLocalePackages", "starting@1", "starting@1", "preAppInit@3", "init app@4",
                               "PostAppInit", "appStarted@6", "shutdownBegin@10", "AppShutdown", "stop app@11",
                               "appShutDown@11", "servicesShutDown@12"}));
    // The shut-down empties the hook list.
    EXPECT_FALSE(mFrameWork->RemoveHook(hook.Get()));
    EXPECT_EQ(hook->GetRefCount(), 1u);
}

// ---- the service table

TEST_F(FrameWorkTest, ServiceTableKeepsTheFirstServiceOfAnId) {
    auto first = Registered("first", 0x30, 0);
    auto second = Probe("second", 0x30, 0);
    EXPECT_FALSE(mFrameWork->RegisterService(second.Get()));
    EXPECT_FALSE(mFrameWork->RegisterService(nullptr));

    void* out = &mJournal;  // a value that must survive failed look-ups
    EXPECT_FALSE(mFrameWork->FindService(0x31, kJBIID_cIJBSystemService, &out));
    EXPECT_FALSE(mFrameWork->FindService(0x30, 0x12345678, &out));
    EXPECT_EQ(out, &mJournal);
    ASSERT_TRUE(mFrameWork->FindService(0x30, kJBIID_cIJBSystemService, &out));
    EXPECT_EQ(out, static_cast<cIJBSystemService*>(first.Get()));
    static_cast<cIJBSystemService*>(out)->Release();

    // Unregistering takes the service out of the tick and idle lists too and
    // hands the id over.
    ASSERT_TRUE(mFrameWork->AddTickService(first.Get()));
    ASSERT_TRUE(mFrameWork->AddIdleService(first.Get()));
    EXPECT_EQ(first->GetRefCount(), 5u);
    EXPECT_TRUE(mFrameWork->UnregisterService(first.Get()));
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_TRUE(mFrameWork->UnregisterService(first.Get()));  // absent: still true
    mFrameWork->SetIdleInterval(1);
    mFrameWork->Idle();
    EXPECT_TRUE(first->ticks.empty());
    EXPECT_TRUE(first->passes.empty());
    EXPECT_TRUE(mFrameWork->RegisterService(second.Get()));
}

TEST_F(FrameWorkTest, NoRegistrationWhileALookupQueriesAService) {
    auto found = Registered("found", 0x40, 0);
    auto late = Probe("late", 0x41, 0);
    bool registered = true;
    found->onQuery = [&](cProbe&) { registered = mFrameWork->RegisterService(late.Get()); };
    void* out = nullptr;
    ASSERT_TRUE(mFrameWork->FindService(0x40, kJBIID_cIJBSystemService, &out));
    static_cast<cIJBSystemService*>(out)->Release();
    EXPECT_FALSE(registered);
    found->onQuery = nullptr;
    EXPECT_TRUE(mFrameWork->RegisterService(late.Get()));
}

TEST_F(FrameWorkTest, ForEachServiceVisitsInDescendingPriority) {
    struct Visitor final : cJBUnknownImplOf<cIJBObjectVisitor> {
        std::vector<std::string> seen;
        bool Visit(cIJBUnknown* item, JBWord a, JBWord b) override {
            auto* service = static_cast<cProbe*>(static_cast<cIJBSystemService*>(item));
            seen.push_back(service->Name() + ":" + std::to_string(a) + std::to_string(b));
            return false;  // ignored: the walk goes on
        }
    };
    auto a = Registered("a", 0x50, 1);
    auto b = Registered("b", 0x51, 7);
    auto c = Registered("c", 0x52, 1);
    cJBRefPtr<Visitor> visitor(new Visitor);
    EXPECT_TRUE(mFrameWork->ForEachService(visitor.Get(), 4, 2));
    EXPECT_EQ(visitor->seen, (Lines{"b:42", "c:42", "a:42"}));
    EXPECT_EQ(a->GetRefCount(), 3u);  // the test's and the two tables'; the walk kept none
}

// ---- tick and idle walks

TEST_F(FrameWorkTest, TickListIsOrderedByTickPriorityAndKeepsOneEntryPerId) {
    auto a = Probe("a", 0x60, 0, 5);
    auto b = Probe("b", 0x61, 0, 5);
    auto c = Probe("c", 0x62, 0, 9);
    auto twinOfA = Probe("a2", 0x60, 0, 50);
    std::vector<std::string> order;
    for (auto* p : {a.Get(), b.Get(), c.Get(), twinOfA.Get()}) {
        p->onTick = [&order](cProbe& self, uint32_t) { order.push_back(self.Name()); };
        EXPECT_TRUE(mFrameWork->AddTickService(p));
    }
    EXPECT_TRUE(mFrameWork->Tick(7));
    EXPECT_EQ(order, (Lines{"c", "a", "b"}));
    EXPECT_EQ(a->ticks, (std::vector<uint32_t>{7}));
    EXPECT_EQ(twinOfA->GetRefCount(), 1u);
    EXPECT_FALSE(mFrameWork->RemoveTickService(twinOfA.Get()));
}

TEST_F(FrameWorkTest, TickWalkSurvivesChangesMadeDuringTheWalk) {
    bool selfDestroyed = false;
    bool victimDestroyed = false;
    auto self = Probe("self", 0x70, 0, 30);
    auto changer = Probe("changer", 0x71, 0, 20);
    auto victim = Probe("victim", 0x72, 0, 10);
    auto newcomer = Probe("newcomer", 0x73, 0, 40);
    self->destroyed = &selfDestroyed;
    victim->destroyed = &victimDestroyed;
    for (auto* p : {self.Get(), changer.Get(), victim.Get()})
        ASSERT_TRUE(mFrameWork->AddTickService(p));

    // self leaves from inside its own call and runs a nested walk; changer
    // then removes victim (still to come in this walk) and adds newcomer.
    std::vector<std::string> victimCalls;
    cProbe* rawVictim = victim.Get();
    victim->onTick = [&](cProbe&, uint32_t count) { victimCalls.push_back(std::to_string(count)); };
    self->onTick = [&](cProbe& me, uint32_t count) {
        if (count != 1)
            return;
        EXPECT_TRUE(mFrameWork->RemoveTickService(&me));
        mFrameWork->Tick(99);
        EXPECT_FALSE(selfDestroyed);  // the outer walk still holds it
        me.ticks.push_back(1000);     // and it may still use itself
    };
    changer->onTick = [&](cProbe&, uint32_t count) {
        if (count != 1)
            return;
        EXPECT_TRUE(mFrameWork->RemoveTickService(rawVictim));
        EXPECT_TRUE(mFrameWork->AddTickService(newcomer.Get()));
    };
    // From here on only the framework keeps these two alive.
    self.Reset();
    victim.Reset();

    EXPECT_TRUE(mFrameWork->Tick(1));
    EXPECT_TRUE(selfDestroyed);
    EXPECT_TRUE(victimDestroyed);
    EXPECT_EQ(victimCalls, (Lines{"99", "1"}));
    EXPECT_EQ(changer->ticks, (std::vector<uint32_t>{99, 1}));
    EXPECT_TRUE(newcomer->ticks.empty());

    EXPECT_TRUE(mFrameWork->Tick(2));
    EXPECT_EQ(newcomer->ticks, (std::vector<uint32_t>{2}));
    EXPECT_EQ(changer->ticks, (std::vector<uint32_t>{99, 1, 2}));
}

TEST_F(FrameWorkTest, IdleStepsTickEveryTimeAndWalkTheIdleListEveryIntervalSteps) {
    struct Case {
        int32_t interval;
        int32_t stored;
        std::vector<int32_t> passes;  // after 8 steps
    } const cases[] = {
        {4, 4, {1, 2}},
        {3, 3, {1, 2}},
        {0, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        {-5, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        cJBFrameWork framework;
        EXPECT_EQ(framework.GetIdleInterval(), 4);
        auto service = Probe("idle", 0x80, 0);
        ASSERT_TRUE(framework.AddIdleService(service.Get()));
        ASSERT_TRUE(framework.AddTickService(service.Get()));
        EXPECT_FALSE(framework.AddIdleService(service.Get()));
        framework.SetIdleInterval(c.interval);
        EXPECT_EQ(framework.GetIdleInterval(), c.stored);
        for (int i = 0; i < 8; ++i)
            framework.Idle();
        EXPECT_EQ(service->passes, c.passes);
        EXPECT_EQ(service->ticks, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST_F(FrameWorkTest, IdleServiceMayLeaveDuringItsOwnCall) {
    bool destroyed = false;
    auto leaver = Probe("leaver", 0x90, 0);
    auto stayer = Probe("stayer", 0x91, 0);
    leaver->destroyed = &destroyed;
    leaver->onIdle = [&](cProbe& me, int32_t) {
        EXPECT_TRUE(mFrameWork->RemoveIdleService(&me));
        EXPECT_TRUE(mFrameWork->RemoveIdleService(stayer.Get()));
        EXPECT_TRUE(mFrameWork->AddIdleService(stayer.Get()));
        me.passes.push_back(-1);
    };
    ASSERT_TRUE(mFrameWork->AddIdleService(leaver.Get()));
    ASSERT_TRUE(mFrameWork->AddIdleService(stayer.Get()));
    leaver.Reset();
    mFrameWork->SetIdleInterval(1);
    mFrameWork->Idle();
    EXPECT_TRUE(destroyed);
    mFrameWork->Idle();
    EXPECT_EQ(stayer->passes, (std::vector<int32_t>{1, 2}));
}

// ---- the main loop and quitting

TEST_F(FrameWorkTest, QuitWithoutMessageFinishesThePassAndReturnsTheCode) {
    auto app = App();
    app->results.run = false;  // the framework pumps
    auto service = Probe("quitter", 0xA0, 0);
    service->onTick = [this](cProbe&, uint32_t count) {
        if (count == 2)
            mFrameWork->Quit(3);
    };
    ASSERT_TRUE(Start(true));
    mFrameWork->SetIdleInterval(1);
    ASSERT_TRUE(mFrameWork->AddTickService(service.Get()));
    ASSERT_TRUE(mFrameWork->AddIdleService(service.Get()));
    EXPECT_FALSE(FrameWorkRun());
    EXPECT_EQ(GetFrameWorkExitCode(), 3);
    EXPECT_EQ(service->ticks, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(service->passes, (std::vector<int32_t>{1, 2, 3}));  // the quitting pass idled too
    EXPECT_FALSE(FrameWorkShutDown());
}

TEST_F(FrameWorkTest, QuitWithMessageEndsThePumpAtTheQuitMessage) {
    struct Case {
        int32_t code;
        bool runResult;
    } const cases[] = {{5, false}, {0, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetGlobalFrameWork(mFrameWork);
        auto app = App();
        app->results.run = false;
        auto service = Probe("quitter", 0xB0, 0);
        service->onTick = [&](cProbe&, uint32_t count) {
            if (count == 0)
                mFrameWork->Quit(c.code);
        };
        ASSERT_TRUE(Start(false));
        ASSERT_TRUE(mFrameWork->AddTickService(service.Get()));
        EXPECT_EQ(FrameWorkRun(), c.runResult);
        EXPECT_EQ(GetFrameWorkExitCode(), c.code);
        // The quit message was found at the start of the next pass.
        EXPECT_EQ(service->ticks, (std::vector<uint32_t>{0}));
        EXPECT_EQ(FrameWorkShutDown(), c.runResult);
    }
}

TEST_F(FrameWorkTest, PumpWithIdleOffWaitsForAPostedQuit) {
    EXPECT_FALSE(mFrameWork->IsIdleEnabled());
    plat::PostQuitMessage(9);
    EXPECT_EQ(mFrameWork->MessagePump(), 9);
    EXPECT_EQ(GetFrameWorkExitCode(), 9);
    SetFrameWorkExitCode(0);
}

// ---- the rest of the interface

TEST_F(FrameWorkTest, IdentityAndCounting) {
    cJBFrameWork framework;
    void* primary = nullptr;
    void* base = nullptr;
    void* w32 = nullptr;
    ASSERT_TRUE(framework.QueryInterface(kJBIID_cIJBFrameWork, &primary));
    ASSERT_TRUE(framework.QueryInterface(kJBIID_cIJBUnknown, &base));
    ASSERT_TRUE(framework.QueryInterface(kJBIID_cIJBFrameWorkW32, &w32));
    EXPECT_EQ(primary, static_cast<cIJBFrameWork*>(&framework));
    EXPECT_EQ(base, primary);
    EXPECT_EQ(static_cast<cIJBFrameWorkW32*>(w32)->GetFrameWork(), primary);
    EXPECT_FALSE(framework.QueryInterface(kJBIID_cIJBApplication, &base));
    EXPECT_EQ(framework.Release(), 2u);
    EXPECT_EQ(framework.Release(), 1u);
    // The last count is never given up.
    EXPECT_EQ(framework.Release(), 0u);
    EXPECT_EQ(framework.AddRef(), 2u);

    EXPECT_EQ(framework.GetMainWindow(), 0u);
    framework.SetMainWindow(0x1234);
    EXPECT_EQ(framework.GetMainWindow(), 0x1234u);
    framework.SetUserValue(17);
    EXPECT_EQ(framework.GetUserValueAlias2(), 17);
    EXPECT_FALSE(framework.GetReservedFlag());
}

TEST_F(FrameWorkTest, StandardStreams) {
    cXKOStream* out = mFrameWork->GetStdOut();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(mFrameWork->GetStdOut(), out);
    EXPECT_NE(mFrameWork->GetStdErr(), out);
    EXPECT_TRUE(out->WriteUInt32(5));  // the default swallows everything

    void* query = nullptr;
    EXPECT_FALSE(mFrameWork->QueryStdStream(kJBStdIn, kJBIID_cXKIStream, nullptr));
    EXPECT_FALSE(mFrameWork->QueryStdStream(3, kJBIID_cXKOStream, &query));
    ASSERT_TRUE(mFrameWork->QueryStdStream(kJBStdErr, kJBIID_cXKOStream, &query));
    EXPECT_EQ(query, mFrameWork->GetStdErr());
    static_cast<cXKOStream*>(query)->Release();

    cJBRefPtr<cXKIStream> input(new cXKNullIStream);
    // An input stream cannot serve as output: the slot is left empty and
    // the next request makes a new default.
    EXPECT_FALSE(mFrameWork->SetStdStream(kJBStdOut, input.Get()));
    cXKOStream* fresh = mFrameWork->GetStdOut();
    EXPECT_NE(fresh, nullptr);
    EXPECT_TRUE(mFrameWork->SetStdStream(kJBStdIn, input.Get()));
    EXPECT_EQ(mFrameWork->GetStdIn(), input.Get());
    EXPECT_FALSE(mFrameWork->SetStdStream(-1, input.Get()));
    EXPECT_TRUE(mFrameWork->SetStdStream(kJBStdIn, nullptr));
    EXPECT_EQ(input->AddRef(), 2u);  // only the test holds it again
    input->Release();
}

TEST_F(FrameWorkTest, ErrorBoxesAndThePrompt) {
    const uint32_t shown = plat::MessageBoxCount();
    mFrameWork->SetIdleEnabled(false);
    mFrameWork->ReportException(nullptr);
    EXPECT_TRUE(mFrameWork->IsIdleEnabled());
    EXPECT_EQ(plat::MessageBoxCount(), shown + 1);

    cIJBExceptionPrompt* prompt = mFrameWork->GetExceptionPrompt();
    ASSERT_NE(prompt, nullptr);
    plat::SetMessageBoxAnswer(plat::kIdNo);
    EXPECT_FALSE(prompt->Prompt("file.cpp", 12));
    plat::SetMessageBoxAnswer(plat::kIdYes);
    EXPECT_TRUE(prompt->Prompt(nullptr, 0));
}

TEST_F(FrameWorkTest, DebugLevelGoesToTheEnvironment) {
    std::string saved;
    const bool wasSet = plat::GetEnv("JBFRAMEWORK_DEBUG_LEVEL", saved);
    EXPECT_EQ(mFrameWork->GetDebugLevel(), 2);
    mFrameWork->SetDebugLevel(-7);
    EXPECT_EQ(mFrameWork->GetDebugLevel(), -7);
    std::string value;
    EXPECT_TRUE(plat::GetEnv("JBFRAMEWORK_DEBUG_LEVEL", value));
    EXPECT_EQ(value, "-7");
    plat::SetEnv("JBFRAMEWORK_DEBUG_LEVEL", wasSet ? saved.c_str() : nullptr);
}

TEST_F(FrameWorkTest, AbortiveQuitEndsTheProcessWithTheCode) {
    cJBRefPtr<cHook> hook(new cHook(mJournal));
    hook->onStage = [](cHook&, const std::string& stage) {
        if (stage == "abortiveQuit")
            plat::DebuggerOutput("hook told\n");
    };
    ASSERT_TRUE(mFrameWork->AddHook(hook.Get()));
    // The quit stops every callback thread; a forked child would wait for
    // the threads that earlier tests left running in this process, which it
    // does not have. A child started afresh has none.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mFrameWork->AbortiveQuit(7), ::testing::ExitedWithCode(7), "hook told\n.*Calling exit");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
