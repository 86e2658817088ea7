#include "simulator/people/h/QHPerson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/tests/FakeRouter.h"
#include "simulator/tests/InteractionTestSupport.h"

namespace personqueuetests {

using namespace interactiontests;
using vmbench::ErrorOf;

constexpr uint16_t kOpRecord = 310;  // records the immediate run's state
constexpr int16_t kHostTree = 320;   // a tree with four arguments on the actor

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        w.Start();
        cQHPerson::ResetImmediateInteraction();
        actor = w.Person(1);
        w.scripts[1]->ops[kOpRecord] = [this](cQHTreeStackFrame*) {
            during = {actor->GetPersonData(33), actor->GetPersonData(166),
                      static_cast<int16_t>(actor->GetCurrentInteraction()->IsAutonomous())};
            return kPrimitiveTrue;
        };
        w.Tree(kOpRecord, kOpRecord);
        w.vm.Put(kHostTree, {{kOpPass - kScriptOpcodeOffset, kQHExitReturnTrue, kQHExitReturnFalse}},
                 vmbench::TreeShape{4});
        target = w.Object(2, {{4, "Use", 0, 0, kOpPass},
                              {5, "Inner", 1u << 15, 0, kOpPass},
                              {6, "Outer", 1u << 14, 0, kOpPass},
                              {7, "Now", 0x4, 0, kOpRecord},
                              {8, "Refused", 0x4, kOpFail, kOpRecord},
                              {9, "No Tree", 0, 0, 0},
                              {10, "Checked", 0, kOpFail, kOpPass}});
    }
    void TearDown() override {
        cQHPerson::ResetImmediateInteraction();
        w.Stop();
    }

    std::vector<int32_t> Priorities() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < actor->GetQueueCount(); ++i)
            out.push_back(actor->GetQueued(i)->GetPriority());
        return out;
    }
    bool Enqueue(int32_t index, int32_t priority, bool interrupt = false) {
        auto x = w.Made(actor, target, index, priority);
        x->SetInterrupt(interrupt);
        return actor->EnqueueInteraction(x.Get());
    }
    // A frame on the actor with four parameters.
    cQHTreeStackFrame* Frame(int16_t ticks) {
        const int16_t parameters[4] = {ticks, 0, 0, 0};
        EXPECT_TRUE(actor->PushTree(w.vm.finder.Get(), parameters, 4, kHostTree, 0, 1, 0, 0));
        return actor->GetTopFrame();
    }

    cWorld w;
    cQHPerson* actor = nullptr;
    vmbench::cTestObject* target = nullptr;
    std::vector<int16_t> during;
};

TEST_F(Queue, AppendingCutsOffLowerPrioritiesAndKeepsTheMirrors) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, bool>> before;  // priority, interrupt
        int32_t added;
        std::vector<int32_t> after;
    } cases[] = {
        {"lower ones dropped", {{50, false}, {40, false}, {20, false}, {10, false}}, 30, {50, 40, 30}},
        {"equal ones kept", {{30, false}, {30, false}}, 30, {30, 30, 30}},
        {"interrupting front dropped too", {{50, false}, {40, false}, {10, true}}, 30, {30}},
        {"priority 0 kept as it is", {{20, false}}, 0, {20, 0}},
    };
    for (const Case& c : cases) {
        while (actor->GetQueueCount() > 0)
            actor->DropFirstQueuedInteraction();
        for (auto [priority, interrupt] : c.before)
            ASSERT_TRUE(Enqueue(4, priority, interrupt)) << c.what;
        ASSERT_TRUE(Enqueue(4, c.added)) << c.what;
        EXPECT_EQ(Priorities(), c.after) << c.what;
        EXPECT_EQ(actor->GetPersonData(45), 4);
        EXPECT_EQ(actor->GetPersonData(79), 2);
        EXPECT_EQ(actor->GetPersonData(72), 0);
    }
    ASSERT_TRUE(Enqueue(4, 5, true));
    EXPECT_EQ(actor->GetPersonData(72), 1);  // an interrupting head
    EXPECT_NE(actor->GetQueued(0)->GetUniqueId(), 0);
    EXPECT_TRUE(actor->HasQueuedBelowPriority(6));

    // Nested ones need a current interaction that allows nesting.
    EXPECT_FALSE(Enqueue(5, 50));
    actor->SetCurrentInteraction(w.Made(actor, target, 6).Get());
    EXPECT_EQ(actor->GetPersonData(21), 6);
    EXPECT_EQ(actor->GetPersonData(80), 2);
    EXPECT_EQ(actor->GetPersonData(45), 4);  // the queue keeps its entries
    ASSERT_TRUE(Enqueue(5, 50));
    EXPECT_EQ(actor->GetPendingCount(), 1);
    EXPECT_EQ(actor->GetPersonData(26), 1);
    EXPECT_EQ(actor->GetPersonData(77), 5);
    EXPECT_EQ(actor->GetPersonData(78), 2);
    EXPECT_EQ(actor->GetPersonData(76), 6);
    EXPECT_FALSE(actor->EnqueueInteraction(w.Made(actor, target, 42).Get()));  // no definition
}

TEST_F(Queue, ImmediateRunsRestoreThePriorityAndAutonomyFlag) {
    actor->SetCurrentInteraction(w.Made(actor, target, 4, 30).Get());
    auto now = w.Made(actor, target, 7, 80);
    now->SetAutonomous(true);
    ASSERT_TRUE(actor->EnqueueInteraction(now.Get()));
    EXPECT_EQ(during, (std::vector<int16_t>{80, 1, 1}));
    EXPECT_EQ(actor->GetPersonData(33), 30);
    EXPECT_EQ(actor->GetPersonData(166), 0);
    EXPECT_FALSE(actor->GetCurrentInteraction()->IsAutonomous());
    EXPECT_EQ(actor->GetQueueCount(), 0);
    EXPECT_NE(now->GetUniqueId(), 0);
    EXPECT_EQ(cQHPerson::ImmediateInteraction(), nullptr);
    during.clear();
    EXPECT_FALSE(Enqueue(8, 50));  // its check tree fails
    EXPECT_TRUE(during.empty());
}

TEST_F(Queue, YieldTestAndYieldMark) {
    actor->SetCurrentInteraction(w.Made(actor, target, 4, 30).Get());
    EXPECT_FALSE(actor->ShouldYield());
    struct Case {
        float motive5;
        bool yields;
    } cases[] = {{-99.0f, false}, {-99.5f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        actor->GetMotiveSet()->SetCurrent(5, c.motive5);
        EXPECT_EQ(actor->ShouldYield(), c.yields) << c.motive5;
    }
    ASSERT_TRUE(Enqueue(4, 40));
    EXPECT_TRUE(actor->ShouldYield());  // a head above the current priority
    actor->SetPersonData(71, 1);
    EXPECT_FALSE(actor->ShouldYield());
    actor->SetPersonData(71, 0);

    // The mark: a queued head at 51 or more over a current at 50 or less.
    actor->UpdateYieldMark(true);
    EXPECT_FALSE(actor->GetMark());  // the head is 40
    ASSERT_TRUE(Enqueue(4, 60));
    actor->UpdateYieldMark(true);
    EXPECT_TRUE(actor->GetMark());
    // A person whose current interaction the actor started follows its mark.
    cQHPerson* other = w.Person(3);
    auto asked = w.Made(other, target, 4, 30);
    asked->SetInitiatingObject(actor);
    other->SetCurrentInteraction(asked.Get());
    other->UpdateYieldMark(true);
    EXPECT_TRUE(other->GetMark());
    other->UpdateYieldMark(false);
    EXPECT_FALSE(other->GetMark());
    asked->SetCancelled(true);
    other->UpdateYieldMark(false);
    EXPECT_TRUE(other->GetMark());  // no queue: the cancel mark
}

TEST_F(Queue, IdleForInputRunsTheQueueHead) {
    const uint8_t operand[8] = {0, 0, 1, 0, 0};  // parameter 0, allow push, main queue
    cQHTreeStackFrame* frame = Frame(2);
    EXPECT_EQ(ErrorOf([&] {
                  const uint8_t bad[8] = {4, 0, 1, 0, 0};
                  actor->RunInteractionPrimitive(frame, bad);
              }),
              8);
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveYield);
    EXPECT_EQ(frame->GetParam(0), 1);
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveYield);
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveTrue);

    // A head above the current priority makes the person yield and runs.
    actor->SetCurrentInteraction(w.Made(actor, target, 6, 10).Get());
    auto head = w.Made(actor, target, 4, 60);
    ASSERT_TRUE(actor->EnqueueInteraction(head.Get()));
    const uint8_t noPush[8] = {0, 0, 0, 0, 0};
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, noPush), kPrimitiveTrue);
    EXPECT_EQ(actor->GetQueueCount(), 1);
    const int32_t depth = actor->GetFrameCount();
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveContinue);
    EXPECT_EQ(actor->GetCurrentInteraction(), head.Get());
    EXPECT_EQ(actor->SuspendedCount(), 1);
    EXPECT_EQ(actor->GetFrameCount(), depth + 1);
    EXPECT_EQ(frame->GetPrimitiveState(), 1u);
    EXPECT_EQ(target->GetObjectData(62), 1);
    EXPECT_NE(actor->GetObjectData(8) & 0x40, 0);
    EXPECT_EQ(actor->GetPersonData(33), 60);
    EXPECT_TRUE(actor->HasPushedTreeFor(actor->GetTopFrame()));
    // The interaction's frame ends: the suspended one comes back.
    actor->GetFrameList()->PopFrame();
    actor->OnFramePopped();
    EXPECT_EQ(target->GetObjectData(62), 0);
    EXPECT_EQ(actor->GetCurrentInteraction()->GetInteractionIndex(), 6);
    EXPECT_EQ(actor->SuspendedCount(), 0);

    // A head whose tree is missing is dropped.
    ASSERT_TRUE(actor->EnqueueInteraction(w.Made(actor, target, 9, 60).Get()));
    frame->SetPrimitiveState(0);
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveYield);
    EXPECT_EQ(actor->GetQueueCount(), 0);
}

TEST_F(Queue, SubQueueRunsThePendingHead) {
    const uint8_t operand[8] = {0, 0, 0, 0, 1};
    cQHTreeStackFrame* frame = Frame(0);
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveTrue);  // nothing pending
    actor->SetCurrentInteraction(w.Made(actor, target, 6).Get());
    actor->AddObjectUser(target, false);  // the current interaction's own tree
    auto inner = w.Made(actor, target, 5);
    ASSERT_TRUE(actor->EnqueueInteraction(inner.Get()));
    EXPECT_EQ(actor->RunInteractionPrimitive(frame, operand), kPrimitiveContinue);
    EXPECT_EQ(actor->GetRunningInteraction(), inner.Get());
    EXPECT_EQ(actor->GetPersonData(157), 2);
    EXPECT_EQ(actor->GetPersonData(102), 5);
    EXPECT_EQ(actor->GetPendingCount(), 0);
    actor->GetFrameList()->PopFrame();
    actor->OnFramePopped();
    EXPECT_EQ(actor->GetRunningInteraction(), nullptr);
    EXPECT_EQ(actor->GetPersonData(102), 6);
}

TEST_F(Queue, GosubFoundActionAndItsErrors) {
    cQHTreeStackFrame* frame = Frame(0);
    auto run = [&](int16_t kind) {
        const uint8_t operand[4] = {static_cast<uint8_t>(kind), 0, 0, 0};
        return actor->RunPersonQuery(frame, operand);
    };
    frame->SetStackObjectId(0);
    EXPECT_EQ(ErrorOf([&] { run(0); }), 21);  // no stack object
    frame->SetStackObjectId(2);
    EXPECT_EQ(ErrorOf([&] { actor->RunPersonQuery(frame, nullptr); }), 10);
    EXPECT_EQ(run(2), -1);
    EXPECT_EQ(ErrorOf([&] { run(5); }), 13);
    actor->SetObjectData(20, -1);
    EXPECT_EQ(ErrorOf([&] { run(0); }), 145);
    actor->SetObjectData(20, 42);
    EXPECT_EQ(ErrorOf([&] { run(0); }), 22);
    actor->SetObjectData(20, 9);
    EXPECT_EQ(ErrorOf([&] { run(0); }), 1103);
    actor->SetObjectData(20, 4);
    EXPECT_EQ(run(0), kPrimitiveContinue);
    cIQHInteraction* current = actor->GetCurrentInteraction();
    EXPECT_EQ(current->GetInteractionIndex(), 4);
    EXPECT_EQ(current->GetPriority(), 20);
    EXPECT_TRUE(current->IsAutonomous() && current->IsAutonomyChecked());
    EXPECT_EQ(target->GetObjectData(62), 1);
}

TEST_F(Queue, CancelByUniqueId) {
    w.GiveTable(actor, {{33, "Stop", 0, 0, kOpPass}});
    actor->SetCurrentInteraction(w.Made(actor, target, 6, 30).Get());
    auto queued = w.Made(actor, target, 4, 20);
    ASSERT_TRUE(actor->EnqueueInteraction(queued.Get()));
    auto pending = w.Made(actor, target, 5);
    ASSERT_TRUE(actor->EnqueueInteraction(pending.Get()));
    EXPECT_FALSE(actor->CancelInteractionById(12345));
    EXPECT_EQ(actor->GetQueueCount(), 1);
    EXPECT_TRUE(actor->CancelInteractionById(pending->GetUniqueId()));
    EXPECT_EQ(actor->GetPendingCount(), 0);
    EXPECT_TRUE(actor->CancelInteractionById(queued->GetUniqueId()));
    EXPECT_EQ(actor->GetQueueCount(), 0);
    EXPECT_EQ(actor->GetPersonData(45), 0);

    ASSERT_TRUE(actor->EnqueueInteraction(w.Made(actor, target, 5).Get()));
    cIQHInteraction* current = actor->GetCurrentInteraction();
    EXPECT_TRUE(actor->CancelInteractionById(current->GetUniqueId()));
    EXPECT_TRUE(current->IsCancelled());
    EXPECT_EQ(actor->GetPersonData(33), 0);
    EXPECT_EQ(actor->GetPendingCount(), 0);
    ASSERT_EQ(actor->GetQueueCount(), 1);  // the hidden stop
    EXPECT_EQ(actor->GetQueued(0)->GetInteractionIndex(), 33);
    EXPECT_EQ(actor->GetQueued(0)->GetPriority(), 20);
    EXPECT_TRUE(actor->GetQueued(0)->IsHidden());
}

TEST_F(Queue, ResetUnwindsTheHistoryAndDropsWhatTouchesAnObject) {
    target->ChangeStateFlags(4096, true);  // no resets of other objects here
    actor->ChangeStateFlags(4096, true);
    auto* lamp = w.Object(3, {{4, "Light", 0, 0, kOpPass}});
    actor->AddObjectUser(target, false);
    actor->AddObjectUser(target, true);
    EXPECT_EQ(target->GetObjectData(62), 2);
    EXPECT_EQ(actor->GetCurrentInteraction()->GetIconObjectId(), 2);
    auto a = w.Made(actor, target, 4, 50);
    auto b = w.Made(actor, lamp, 4, 50);
    auto c = w.Made(actor, target, 4, 50);
    for (auto* x : {a.Get(), b.Get(), c.Get()})
        ASSERT_TRUE(actor->EnqueueInteraction(x));
    // Resetting the lamp drops only what uses it; the stack is not unwound.
    EXPECT_TRUE(actor->OnObjectReset(lamp));
    EXPECT_EQ(actor->GetQueueCount(), 2);
    EXPECT_EQ(actor->GetQueued(0), a.Get());
    EXPECT_EQ(actor->GetQueued(1), c.Get());
    EXPECT_EQ(actor->PushedTrees().size(), 2u);
    // The whole person.
    EXPECT_TRUE(actor->OnObjectReset(nullptr));
    EXPECT_EQ(target->GetObjectData(62), 0);
    EXPECT_TRUE(actor->PushedTrees().empty());
    EXPECT_EQ(actor->GetQueueCount(), 0);
    EXPECT_FALSE(actor->TestStateFlags(2048));
}

// A router component as the routing library attaches it: it answers the
// router interface with a recording fake and frees itself at the last
// release, which it reports.
class cRouterComponent final : public vmbench::cQuietComponent {
public:
    explicit cRouterComponent(int32_t* freed) : mFreed(freed) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIQHRouter) {
            *out = static_cast<cIQHRouter*>(&router);
            return true;
        }
        if (iid != kJBIID_cIQHObjectComponent)
            return false;
        *out = static_cast<cIQHObjectComponent*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs > 0)
            return mRefs;
        ++*mFreed;
        delete this;
        return 0;
    }
    simfake::cFakeRouter router;

private:
    uint32_t mRefs = 0;
    int32_t* mFreed;
};

TEST_F(Queue, RouterIsStoppedByThePersonsResetAndDroppedAtTeardown) {
    int32_t freed = 0;
    auto* component = new cRouterComponent(&freed);
    ASSERT_TRUE(actor->AttachComponent(kQHCLSID_cQHRouter, component));
    simfake::cFakeRouter& router = component->router;
    actor->AddRouterId(7);
    EXPECT_EQ(router.temporaries, (std::vector<int16_t>{7}));
    // An object the person has nothing to do with leaves the router alone.
    auto* lamp = w.Object(3, {{4, "Light", 0, 0, kOpPass}});
    EXPECT_TRUE(actor->OnObjectReset(lamp));
    EXPECT_EQ(router.stops, 0);
    target->ChangeStateFlags(4096, true);
    actor->AddObjectUser(target, false);
    EXPECT_TRUE(actor->OnObjectReset(target));
    EXPECT_EQ(router.stops, 1);
    EXPECT_TRUE(actor->OnObjectReset(nullptr));
    EXPECT_EQ(router.stops, 2);
    EXPECT_EQ(freed, 0);
    actor->ClearClassData();
    EXPECT_EQ(freed, 1);
    void* out = nullptr;
    EXPECT_FALSE(actor->QueryComponent(kQHCLSID_cQHRouter, kJBIID_cIQHRouter, &out));
    actor->AddRouterId(8);  // no router: nothing to tell
}

// The router class as the routing library registers it: the factory hands
// out the component the test prepared, or nothing.
cRouterComponent* gNextRouter = nullptr;

void RouterDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57B0E1) {
            RegisterClassFactory(kQHCLSID_cQHRouter, []() -> cIJBUnknown* {
                cRouterComponent* made = std::exchange(gNextRouter, nullptr);
                return made ? static_cast<cIQHObjectComponent*>(made) : nullptr;
            });
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
}

TEST_F(Queue, RouterIsBoundToItsPersonAndHearsItsStopAndResumeHooks) {
    RouterDirector();
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    int32_t freed = 0;
    gNextRouter = new cRouterComponent(&freed);
    simfake::cFakeRouter& router = gNextRouter->router;
    cQHPerson* walker = w.Person(5);
    ASSERT_EQ(gNextRouter, nullptr);
    // The owner answers for the person.
    ASSERT_NE(router.owner, nullptr);
    void* person = nullptr;
    ASSERT_TRUE(router.owner->QueryInterface(kJBIID_cIQHObjectInstance, &person));
    EXPECT_EQ(person, static_cast<cIQHObjectInstance*>(walker));
    static_cast<cIQHObjectInstance*>(walker)->Release();

    walker->RunEntryPoint34();
    EXPECT_EQ(router.ownerStops, (std::vector<int32_t>{0}));
    EXPECT_EQ(router.loads, 0);
    walker->RunEntryPoint33();
    walker->RunEntryPoint33();
    EXPECT_EQ(router.loads, 2);
    EXPECT_EQ(router.ownerStops.size(), 1u);
    EXPECT_EQ(router.stops, 0);

    // Teardown unbinds the router before dropping it, so neither holds the
    // other.
    walker->ClearClassData();
    EXPECT_EQ(freed, 1);
    walker->RunEntryPoint34();  // no router: nothing to tell
    walker->RunEntryPoint33();
    com.Shutdown();
}

TEST_F(Queue, TheMotiveSourceAnswersForItsPerson) {
    // The environment scorer finds the person it scores through the source
    // the motive vector hands it.
    cIQHMotiveRateSource* source = actor->GetMotiveSet()->GetSource();
    ASSERT_NE(source, nullptr);
    cJBRefPtr<cIQHObjectInstance> person;
    ASSERT_TRUE(source->QueryInterface(kJBIID_cIQHObjectInstance, person.ReceiveInto()));
    EXPECT_EQ(person.Get(), static_cast<cIQHObjectInstance*>(actor));
    void* none = nullptr;
    EXPECT_FALSE(source->QueryInterface(0x12345678, &none));
}

// A lot of 12 by 8 open tiles, some of them blocked.
class cOpenLot final : public cIQHLocationSearchWorld {
public:
    float GetLotSizeX() override { return 12; }
    float GetLotSizeY() override { return 8; }
    bool IsTileValid(int32_t x, int32_t y, int32_t) override { return x >= 0 && y >= 0 && x < 12 && y < 8; }
    bool IsTileBlocked(int32_t x, int32_t y, int32_t) override { return blocked.count({x, y}) != 0; }
    void GetObjectsOnTile(int32_t, int32_t, int32_t, std::vector<int16_t>&) override {}
    bool HasLineOfSightTest() override { return false; }
    bool IsLineBlocked(const cQHLotPosition&, const cQHLotPosition&) override { return false; }
    int32_t GetRoom(int32_t, int32_t, int32_t) override { return 1; }
    bool IsUserPlacementBlocked(int32_t, int32_t, int32_t) override { return false; }
    bool IsRoadOrSidewalkHit(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool CanPlaceObjectAt(cIQHObjectInstance*, const cQHLotPosition&, int32_t, float) override { return true; }
    int32_t GetCatalogItemType(const cQHLotPosition&) override { return 0; }
    bool TileTest15(int32_t, int32_t, int32_t) override { return true; }
    bool IsPlacementOverrideOn() override { return false; }
    std::set<std::pair<int32_t, int32_t>> blocked;
};

TEST_F(Queue, ResetPutsThePersonBackOnTheLot) {
    struct Case {
        float x, y;
        int16_t busy;  // person data 0
        bool blockStart;
        float wantX, wantY;
    } cases[] = {
        {3.5f, 4.5f, 0, false, 3.5f, 4.5f},    // free: stays where it stood
        {30.5f, 2.5f, 0, false, 6.5f, 4.5f},   // off the lot: the lot's centre
        {3.5f, 4.5f, 1, false, 3.5f, 4.5f},    // busy: a free spot near, here the same
        {3.5f, 4.5f, 1, true, -1.0f, -1.0f},   // busy, its tile taken: somewhere else
    };
    cOpenLot lot;
    QHSetLocationSearchWorld(&lot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.y + c.busy);
        lot.blocked.clear();
        if (c.blockStart)
            lot.blocked.insert({3, 4});
        actor->MoveToPosition({c.x, c.y, 0.0f}, 0.0f, true);
        actor->SetPersonData(0, c.busy);
        EXPECT_TRUE(actor->OnObjectReset(nullptr));
        const float x = actor->GetFixedLocation()[0] / 65536.0f;
        const float y = actor->GetFixedLocation()[1] / 65536.0f;
        EXPECT_EQ(actor->GetLevel(), 1);
        if (c.wantX >= 0) {
            EXPECT_FLOAT_EQ(x, c.wantX);
            EXPECT_FLOAT_EQ(y, c.wantY);
        } else {
            EXPECT_FALSE(std::floor(x) == 3 && std::floor(y) == 4);
            EXPECT_TRUE(lot.IsTileValid(static_cast<int32_t>(x), static_cast<int32_t>(y), 1));
        }
    }
    QHSetLocationSearchWorld(nullptr);
}

TEST_F(Queue, ModelKeepsOrderMirrorsAndUseCounts) {
    auto* lamp = w.Object(3, {{4, "Light", 0, 0, kOpPass}, {6, "Outer", 1u << 14, 0, kOpPass},
                              {5, "Inner", 1u << 15, 0, kOpPass}});
    target->ChangeStateFlags(4096, true);
    lamp->ChangeStateFlags(4096, true);
    actor->ChangeStateFlags(4096, true);
    vmbench::cTestObject* objects[] = {target, lamp};
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        for (int step = 0; step < 200; ++step) {
            vmbench::cTestObject* on = objects[pick(2)];
            switch (pick(7)) {
            case 0:
            case 1: {
                auto x = w.Made(actor, on, pick(2) ? 4 : 5, pick(5) * 10);
                x->SetInterrupt(pick(6) == 0);
                actor->EnqueueInteraction(x.Get());
                break;
            }
            case 2:
                if (actor->GetQueueCount() > 0)
                    actor->CancelInteractionById(actor->GetQueued(pick(actor->GetQueueCount()))->GetUniqueId());
                break;
            case 3:
                actor->SetCurrentInteraction(w.Made(actor, on, pick(2) ? 6 : 4, 30).Get());
                break;
            case 4:
                actor->AddObjectUser(on, pick(2) == 0);
                break;
            case 5:
                actor->OnFramePopped();
                break;
            default:
                actor->OnObjectReset(pick(3) == 0 ? nullptr : static_cast<cIQHObjectInstance*>(on));
                break;
            }
            // Ordered by priority except for interrupting entries in front.
            int32_t i = 0, n = actor->GetQueueCount();
            while (i < n && actor->GetQueued(i)->IsInterrupt())
                ++i;
            for (; i + 1 < n; ++i)
                ASSERT_GE(actor->GetQueued(i)->GetPriority(), actor->GetQueued(i + 1)->GetPriority()) << seed;
            cIQHInteraction* head = n > 0 ? actor->GetQueued(0) : nullptr;
            ASSERT_EQ(actor->GetPersonData(45), head ? head->GetInteractionIndex() : 0) << seed << " " << step;
            ASSERT_EQ(actor->GetPersonData(72), head && head->IsInterrupt() ? 1 : 0);
            ASSERT_EQ(actor->GetPersonData(79), head && head->GetTarget() ? head->GetTarget()->GetObjectId() : 0);
            ASSERT_EQ(actor->GetPersonData(26), actor->GetPendingCount());
            cIQHInteraction* pending = actor->GetPendingCount() > 0 ? actor->GetPending(0) : nullptr;
            ASSERT_EQ(actor->GetPersonData(77), pending ? pending->GetInteractionIndex() : 0);
            for (auto* o : objects) {
                int32_t held = 0;
                for (const auto& record : actor->PushedTrees())
                    held += record.object.Get() == o ? 1 : 0;
                ASSERT_EQ(o->GetObjectData(62), held) << seed << " " << step;
            }
        }
        actor->OnObjectReset(nullptr);
    }
}

// Push Interaction: the stack person queues the target's interaction.
TEST_F(Queue, PushInteractionQueuesOnTheStackPerson) {
    cQHPerson* other = w.Person(3);
    w.scripts[3]->ops[kOpRecord] = w.scripts[1]->ops[kOpRecord];
    cQHTreeStackFrame* frame = Frame(2);  // parameter 0: the target's id
    auto run = [&](std::vector<uint8_t> bytes) {
        bytes.resize(16);
        return cQHPrimitives::PushInteraction(*actor, frame, bytes.data());
    };
    struct Case {
        const char* what;
        int16_t stack;
        std::vector<uint8_t> operand;  // number, target parameter, priority kind, flags A
        int16_t error;
    } errors[] = {
        {"no stack object", 9, {4, 0, 2}, 21},
        {"stack object not a person", 2, {4, 0, 2}, 28},
        {"parameter out of range", 3, {4, 7, 2}, 8},
        {"local out of range", 3, {4, 7, 2, 2}, 51},
        {"no entry", 3, {42, 0, 2}, 22},
        {"bad priority kind", 3, {4, 0, 4}, 45},
        {"nested without nesting", 3, {5, 0, 2}, 111},
    };
    for (const Case& c : errors) {
        frame->SetStackObjectId(c.stack);
        EXPECT_EQ(ErrorOf([&] { run(c.operand); }), c.error) << c.what;
    }
    frame->SetParam(0, 7);
    EXPECT_EQ(ErrorOf([&] { run({4, 0, 2}); }), 23);  // no such target
    frame->SetParam(0, 2);
    frame->SetStackObjectId(3);
    EXPECT_EQ(run({4, 0, 0}), kPrimitiveFalse);  // my priority is 0
    actor->SetCurrentInteraction(w.Made(actor, target, 4, 30).Get());
    actor->GetCurrentInteraction()->SetAutonomous(true);
    // Priority from me, use name, return the id into my temp 3.
    ASSERT_EQ(run({4, 0, 0, 0x88, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 9}), kPrimitiveTrue);
    ASSERT_EQ(other->GetQueueCount(), 1);
    cIQHInteraction* queued = other->GetQueued(0);
    EXPECT_EQ(queued->GetPriority(), 30);
    EXPECT_EQ(queued->GetInitiatingObjectId(), 1);
    EXPECT_TRUE(queued->TakesCurrentLabel());
    EXPECT_TRUE(queued->IsAutonomous());  // inherited from my current interaction
    EXPECT_NE(queued->GetStamp(), 0);
    EXPECT_EQ(actor->GetTemp(3), static_cast<int16_t>(queued->GetStamp()));
    int32_t index = 0;
    uint32_t guid = 0;
    queued->GetIcon(&index, &guid);
    EXPECT_EQ(index, 9);
    // Linking to it: the new item takes its link and becomes its link.
    const uint16_t first = queued->GetStamp();
    actor->SetTemp(2, static_cast<int16_t>(first));
    ASSERT_EQ(run({4, 0, 2, 0x40, 0, 0, 0, 0, 8, 2, 0}), kPrimitiveTrue);
    cIQHInteraction* linked = other->GetQueued(1);
    EXPECT_EQ(linked->GetPriority(), 20);
    EXPECT_EQ(linked->GetLink(), first);
    EXPECT_EQ(queued->GetLink(), linked->GetStamp());
    // A literal as the id variable stores nothing and still queues.
    ASSERT_EQ(run({4, 0, 2, 0x80, 0, 0, 0, 0, 0, 0, 0, 7, 3, 0}), kPrimitiveTrue);
    EXPECT_EQ(other->GetQueueCount(), 3);
    // A check tree runs only when forced.
    ASSERT_EQ(run({10, 0, 2}), kPrimitiveTrue);
    EXPECT_EQ(run({10, 0, 2, 0x20}), kPrimitiveFalse);
    EXPECT_EQ(run({7, 0, 2}), kPrimitiveTrue);  // runs at once, never queued
    EXPECT_EQ(other->GetQueueCount(), 4);
    // A nested item onto a person with five nested interactions fails.
    other->SetCurrentInteraction(w.Made(other, target, 6).Get());
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(run({5, 0, 2}), kPrimitiveTrue);
    EXPECT_EQ(run({5, 0, 2}), kPrimitiveFalse);
}

}  // namespace personqueuetests
