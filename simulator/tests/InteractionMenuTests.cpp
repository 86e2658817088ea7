#include "simulator/people/h/QHInteractionMenuBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/InteractionTestSupport.h"

namespace interactionmenutests {

using namespace interactiontests;

constexpr uint16_t kOpHide = 302;     // object data 50 := 1
constexpr uint16_t kOpOutputs = 303;  // object data 6, 101, 104 := 1, 7, 9
constexpr uint16_t kOpTemps = 304;    // temps := 99
constexpr uint16_t kOpDynamic = 305;  // adds two dynamic entries
constexpr uint16_t kOpParams = 306;   // remembers the parameters

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        w.Start();
        actor = w.Person(1);
        cScript* script = w.scripts[1];
        script->ops[kOpHide] = [this](cQHTreeStackFrame*) {
            actor->SetObjectData(50, 1);
            return kPrimitiveFalse;
        };
        script->ops[kOpOutputs] = [this](cQHTreeStackFrame*) {
            actor->SetObjectData(6, 1);
            actor->SetObjectData(101, 7);
            actor->SetObjectData(104, 9);
            return kPrimitiveTrue;
        };
        script->ops[kOpTemps] = [this](cQHTreeStackFrame*) {
            for (int32_t i = 0; i < 8; ++i)
                actor->SetTemp(i, 99);
            return kPrimitiveTrue;
        };
        script->ops[kOpDynamic] = [this](cQHTreeStackFrame*) {
            const int16_t parameters[4] = {5, 6, 0, 0};
            QHGetInteractionMenu()->AddDynamicEntry(cXKString("First"), parameters, actor, true, false);
            QHGetInteractionMenu()->AddDynamicEntry(cXKString("Second"), parameters, actor, false, true);
            QHGetInteractionMenu()->SetDynamicAdded(true);
            return kPrimitiveTrue;
        };
        script->ops[kOpParams] = [this](cQHTreeStackFrame* frame) {
            seen.clear();
            for (int32_t i = 0; i < 4; ++i)
                seen.push_back(frame->GetParam(i));
            return kPrimitiveTrue;
        };
        for (uint16_t op : {kOpHide, kOpOutputs, kOpTemps, kOpDynamic})
            w.Tree(static_cast<int16_t>(op), op);
        // The parameters reach a tree only as far as its argument count.
        w.vm.Put(kOpParams, {{kOpParams - kScriptOpcodeOffset, kQHExitReturnTrue, kQHExitReturnFalse}},
                 vmbench::TreeShape{4});
    }
    void TearDown() override { w.Stop(); }

    // The labels of a menu of the clicked object.
    std::vector<std::string> Labels(cIQHObjectInstance* clicked, bool showAll = false, bool stopAtFirst = false) {
        auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
        builder->Init(actor, clicked, false, showAll);
        QHInteractionArray out;
        builder->Collect(out, 0, stopAtFirst);
        std::vector<std::string> labels;
        for (const auto& x : out)
            labels.push_back(x->GetLabel().CStr());
        last = out;
        return labels;
    }
    // Checks one interaction of the target's entry with a builder.
    cJBRefPtr<cIQHInteraction> Check(cIQHObjectInstance* target, int32_t index, bool autonomous = false,
                                     bool showAll = false) {
        auto x = w.Made(actor, target, index);
        auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
        builder->Init(actor, target, autonomous, showAll);
        builder->CheckAvailability(x.Get(), kQHCheckContextMenu, QHGetScratchDefinition(), true, 0, false);
        return x;
    }

    cWorld w;
    cQHPerson* actor = nullptr;
    std::vector<int16_t> seen;
    QHInteractionArray last;
};

TEST_F(Menu, AvailabilityFollowsTheFixedRulesAndTheCheckTree) {
    struct Case {
        const char* what;
        uint32_t flags;
        int16_t check;
        std::function<void(cIQHObjectInstance*)> arrange;
        bool autonomous, showAll, available, hidden;
    } cases[] = {
        {"plain", 0, 0, nullptr, false, false, true, false},
        {"check passes", 0, kOpPass, nullptr, false, false, true, false},
        {"check fails", 0, kOpFail, nullptr, false, false, false, false},
        {"not for adults", 0x40, 0, nullptr, false, false, false, false},
        {"visitor refused", 0, 0, [this](cIQHObjectInstance*) { actor->SetPersonData(32, 1); }, false, false, false,
         false},
        {"visitor offered", 1, 0, [this](cIQHObjectInstance*) { actor->SetPersonData(32, 1); }, false, false, true,
         false},
        {"data 8 bit 9", 0, 0, [](cIQHObjectInstance* t) { t->SetObjectData(8, 0x200); }, false, false, false, false},
        {"data 25 for autonomy", 0, 0, [](cIQHObjectInstance* t) { t->SetObjectData(25, 1); }, true, false, false,
         false},
        {"data 25 for the menu", 0, 0, [](cIQHObjectInstance* t) { t->SetObjectData(25, 1); }, false, false, true,
         false},
        {"data 87", 0, 0, [](cIQHObjectInstance* t) { t->SetObjectData(87, 1); }, false, false, false, false},
        {"global 35 and flag 17", 1u << 17, 0, [this](cIQHObjectInstance*) { w.vm.simulator.globals[35] = 1; },
         false, false, false, false},
        {"global 35 alone", 0, 0, [this](cIQHObjectInstance*) { w.vm.simulator.globals[35] = 1; }, false, false,
         true, false},
        {"debug outside the testing view", 1u << 7, 0, nullptr, false, false, false, false},
        {"hidden by the tree", 0, kOpHide, nullptr, false, false, false, true},
        {"show all", 0, kOpHide, nullptr, false, true, true, false},
    };
    int16_t id = 10;
    for (const Case& c : cases) {
        actor->SetPersonData(32, 0);
        w.vm.simulator.globals[35] = 0;
        auto* target = w.Object(++id, {{4, "Use", c.flags, c.check, 400}});
        if (c.arrange)
            c.arrange(target);
        auto x = Check(target, 4, c.autonomous, c.showAll);
        EXPECT_TRUE(x->IsChecked()) << c.what;
        EXPECT_EQ(x->IsAvailable(), c.available) << c.what;
        EXPECT_EQ(x->IsHidden(), c.hidden) << c.what;
    }
}

TEST_F(Menu, TheCheckTreesOutputsAreCopiedAndTheTemporariesRestored) {
    auto* target = w.Object(2, {{4, "Use", 0, kOpOutputs, 400}, {5, "Again", 0, kOpTemps, 401}});
    for (int32_t i = 0; i < 8; ++i)
        actor->SetTemp(i, static_cast<int16_t>(i + 1));
    auto x = Check(target, 4);
    EXPECT_TRUE(x->IsAvailable());
    EXPECT_TRUE(x->HasCheckMark());
    EXPECT_EQ(x->GetCheckWord(), 7);
    EXPECT_EQ(x->GetSortKey(), 9);
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Again"}));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(actor->GetTemp(i), i + 1) << i;
    // An index below 0 is left as it is.
    auto debug = w.Made(actor, target, -2);
    auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    builder->Init(actor, target, false, false);
    builder->CheckAvailability(debug.Get(), kQHCheckContextMenu, nullptr, true, 0, false);
    EXPECT_FALSE(debug->IsChecked());
}

TEST_F(Menu, EntriesAreTheirIndexsDefinitionAndTheScratchHoldsTheLastChecked) {
    // A second entry under an index stands for the first one, as a lookup
    // of the interaction's definition by index finds it.
    auto* target = w.Object(2, {{4, "Use", 0, kOpPass, 400}, {4, "Shadowed", 0, kOpFail, 401}, {5, "Last", 0, 0, 402}});
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Use", "Last"}));
    cXKString name;
    QHGetScratchDefinition()->GetName(name);
    EXPECT_STREQ(name.CStr(), "Last");
    // An entry refused by the fixed rules leaves the scratch as it was.
    auto* other = w.Object(3, {{4, "Kept", 0, 0, 400}, {5, "Adults refused", 0x40, 0, 401}});
    Labels(other);
    QHGetScratchDefinition()->GetName(name);
    EXPECT_STREQ(name.CStr(), "Kept");
}

TEST_F(Menu, QueuedIconsAndNestingLimitWhatIsOffered) {
    auto* target = w.Object(2, {{4, "Use", 0, 0, 400}, {5, "Inner", 1u << 15, 0, 401}, {6, "Outer", 1u << 14, 0, 402}});
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Outer"}));  // nested needs a nesting current
    actor->SetCurrentInteraction(w.Made(actor, target, 6).Get());
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Inner", "Outer"}));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(actor->EnqueueInteraction(w.Made(actor, target, 5).Get()));
    EXPECT_EQ(actor->GetPendingCount(), 5);
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Outer"}));  // five pending: no nested entry
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(actor->EnqueueInteraction(w.Made(actor, target, 4, 60).Get()));
    EXPECT_EQ(Labels(target), std::vector<std::string>{});  // seven with icons, none below 50
    ASSERT_TRUE(actor->EnqueueInteraction(w.Made(actor, target, 4, 0).Get()));
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "Outer"}));
}

TEST_F(Menu, StopAtFirstDynamicEntriesAndJoinOffers) {
    auto* target = w.Object(2, {{4, "Hidden", 0, kOpHide, 400}, {5, "Use", 0, 0, 401}, {6, "Talk", 0, kOpDynamic, 402}});
    EXPECT_EQ(Labels(target, false, true), (std::vector<std::string>{"Use"}));
    EXPECT_EQ(Labels(target), (std::vector<std::string>{"Use", "First", "Second"}));
    EXPECT_TRUE(last[1]->GetDynamicA() && !last[1]->GetDynamicB() && last[2]->GetDynamicB());
    EXPECT_EQ(last[1]->GetParameters()[1], 6);
    EXPECT_TRUE(QHGetDynamicAdded());
    EXPECT_FALSE(QHGetInteractionMenu()->IsCheckingInteraction());  // only while a check runs

    // Joining: the dancer's current interaction is joinable; its joining
    // entry's check tree sees the clicked person's id in parameter word 2.
    cQHPerson* dancer = w.Person(3);
    w.scripts[3]->ops[kOpParams] = w.scripts[1]->ops[kOpParams];
    w.GiveTable(dancer, {{7, "Dance", 1u << 1, 0, 410, 8}, {8, "Join Dance", 0, kOpParams, 411}});
    auto* radio = w.Object(4, {{7, "Dance", 1u << 1, 0, 410, 8}, {8, "Join Dance", 0, kOpParams, 411}});
    dancer->SetCurrentInteraction(w.Made(dancer, radio, 7).Get());
    const std::vector<std::string> labels = Labels(dancer);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), "Join Dance");
    EXPECT_EQ(last.back()->GetKind(), 1);
    EXPECT_EQ(seen, (std::vector<int16_t>{0, 1, 3, 0}));
    // And the offer to the clicked person when the actor's own is joinable.
    actor->SetCurrentInteraction(w.Made(actor, radio, 7).Get());
    dancer->SetCurrentInteraction(w.Made(dancer, radio, 8).Get());
    bool offered = false;
    for (const auto& label : Labels(dancer))
        offered = offered || label == "Join Dance";
    EXPECT_TRUE(offered);
    EXPECT_EQ(seen[2], 0);
}

TEST_F(Menu, TestingViewAndDebugEntries) {
    cJBRefPtr<simfake::cPropertiesService> properties(new simfake::cPropertiesService);
    ASSERT_TRUE(w.vm.host.frameWork->RegisterService(properties.Get()));
    properties->props->SetProperty("testingCheatsEnabled", AnyBoolean(true));
    cQHPerson* other = w.Person(3);
    w.GiveTable(other, {{4, "Chat", 0, 0, 400}, {5, "Debug Chat", 1u << 7, 0, 401}});
    EXPECT_EQ(Labels(other), (std::vector<std::string>{"Chat"}));
    other->ChangeStateFlags(0x2000, true);
    EXPECT_EQ(Labels(other), (std::vector<std::string>{"Debug Chat", "Dump Happy Log", "Force Error"}));
    EXPECT_EQ(last[1]->GetTreeId(), 0x2089);
    EXPECT_EQ(last[2]->GetInteractionIndex(), -2);
    other->ChangeStateFlags(0x2000, false);

    auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    builder->Init(actor, other, false, false);
    QHInteractionArray out;
    builder->AddDebugEntries(kQHDebugFlags | kQHDebugTools | kQHDebugAges | kQHDebugAddToFamily, out);
    ASSERT_EQ(out.size(), 5u + 9u + 1u);  // no family tree: no "Add Kyn to Family"
    EXPECT_STREQ(out[0]->GetLabel().CStr(), "Set Age/Toddler");
    EXPECT_EQ(out[0]->GetInteractionIndex(), -1);
    EXPECT_STREQ(out[13]->GetLabel().CStr(), "Toggle Sell Bit On");
    EXPECT_STREQ(out[14]->GetLabel().CStr(), "Debug - Show Flags");
    EXPECT_TRUE(out[14]->IsAvailable());
    other->SetObjectData(106, 1);
    out.clear();
    builder->AddDebugEntries(kQHDebugTools, out);
    EXPECT_STREQ(out.back()->GetLabel().CStr(), "Toggle Sell Bit Off");
    // The age entries need a person target.
    auto* chair = w.Object(9, {});
    builder->SetTarget(chair);
    out.clear();
    builder->AddDebugEntries(kQHDebugAges, out);
    EXPECT_TRUE(out.empty());
    w.vm.host.frameWork->UnregisterService(properties.Get());
}

TEST_F(Menu, AutonomousCandidatesAreMadeUncheckedFromLastToFirst) {
    cQHPerson* dancer = w.Person(3);
    w.GiveTable(dancer, {{4, "Eat", 0, kOpFail, 400}, {5, "Debug", 1u << 7, 0, 401}, {6, "Nap", 0, 0, 0},
                         {7, "Dance", 1u << 1, 0, 410, 8}, {8, "Join", 0, 0, 411}});
    dancer->SetCurrentInteraction(w.Made(dancer, dancer, 7).Get());
    actor->SetPersonData(36, 100);
    auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    builder->Init(actor, dancer, true, false);
    const int32_t indices[] = {4, 5, 6, 99};
    builder->SetCandidateIndices(indices);
    QHInteractionArray out;
    builder->Collect(out, 0, false);
    ASSERT_EQ(out.size(), 2u);  // no debug, no tree 0, no missing index; then the join
    EXPECT_EQ(out[0]->GetInteractionIndex(), 4);
    EXPECT_FALSE(out[0]->IsChecked());
    EXPECT_EQ(out[0]->GetPriority(), 0);
    EXPECT_TRUE(out[0]->IsAutonomous());
    EXPECT_EQ(out[1]->GetInteractionIndex(), 8);
    EXPECT_TRUE(out[1]->IsJoinCandidate() && out[1]->IsAutonomous());
    // A motive mask the joinable definition does not advertise: no join.
    out.clear();
    builder->Collect(out, 1u << 3, false);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(Menu, TheControllerKeepsEntriesWithATarget) {
    auto* target = w.Object(2, {{4, "Use", 0, 0, 400}});
    auto list = cJBRefPtr<cIQHInteractionList>::Adopt(QHBuildInteractionMenu(actor, target, kQHDebugAges));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1);  // the age entries need a person target
    EXPECT_STREQ(list->Get(0)->GetLabel().CStr(), "Use");
    EXPECT_EQ(QHBuildInteractionMenu(nullptr, target, 0), nullptr);
}

}  // namespace interactionmenutests
