#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeResourceManager.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/FakeSceneModel.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/FakeTextLists.h"

namespace objectlifecycletests {

using namespace vmbench;
using behaviourtests::Make;

constexpr int16_t kInitialTree = 0x1000;  // entry 0
constexpr int16_t kMainTree = 0x1001;     // entry 1
constexpr int16_t kLoadedTree = 0x1002;   // entry 2
constexpr int16_t kResetTree = 0x1003;    // entry 3
constexpr int16_t kMessageTree = 0x1004;  // entry 36
constexpr int16_t kNamedTree = 0x1005;

// An object that records the follow-up hook of the interaction pushes, the
// trees it runs and what it was told as the class.
class cLifeObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode*) override {
        if (failing)
            QHRaiseVMError(kQHVMErrorTreeNotFound);
        ran.push_back(static_cast<int16_t>(frame->GetTreeId()));
        params.push_back(frame->GetParam(0));
        return kPrimitiveTrue;
    }
    void AddObjectUser(cIQHObjectInstance* target, bool flag) override { users.push_back({target, flag}); }
    void PrepareErrorRecovery() override { ++recoveries; }
    void AddSlot(int16_t held) {
        cJBRefPtr<cIJBUnknown> made(QHCreateContainmentSlot());
        cIQHContainmentSlot* slot = nullptr;
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHContainmentSlot, reinterpret_cast<void**>(&slot)));
        slot->SetHeldWord(held);
        mContainerSlots.push_back(slot);
    }
    int16_t Placed() const { return mPlaced; }
    int16_t Linked() const { return mLinkedObjectId; }
    bool IndexChangePending() const { return mIndexChangePending != 0; }
    void Link(int16_t id) { mLinkedObjectId = id; }
    int32_t Runs(int16_t tree) const { return static_cast<int32_t>(std::count(ran.begin(), ran.end(), tree)); }

    std::vector<int16_t> ran;
    std::vector<int16_t> params;
    std::vector<std::pair<cIQHObjectInstance*, bool>> users;
    int32_t recoveries = 0;
    bool failing = false;

protected:
    ~cLifeObject() override = default;
};

// Takes every reset offered.
class cResetTaker final : public cJBUnknownImplOf<cQuietComponent> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHObjectComponent*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    uint8_t OfferReset(JBWord) override { return 1; }
    void NotifyStoreLoaded(JBWord) override { ++loaded; }
    void NotifyStoreSaved(JBWord) override { ++saved; }
    int32_t loaded = 0;
    int32_t saved = 0;
};

class ObjectLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        for (int16_t tree : {kInitialTree, kMainTree, kLoadedTree, kResetTree, kMessageTree, kNamedTree})
            vm.Put(tree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 4});
        table->EntryAt(0)->SetActionTree(kInitialTree);
        table->EntryAt(1)->SetActionTree(kMainTree);
        table->EntryAt(2)->SetActionTree(kLoadedTree);
        table->EntryAt(36)->SetActionTree(kMessageTree);
    }
    void TearDown() override {
        for (auto& object : objects)
            vm.objects.Put(object->GetObjectId(), nullptr);
        objects.clear();
        vm.Stop();
    }
    cLifeObject* New(std::initializer_list<std::pair<int32_t, int32_t>> fields = {}, int16_t id = 1) {
        types.push_back(NewObjectType(vm, fields, table.Get()));
        objects.emplace_back(new cLifeObject(types.back().type.Get(), &vm.objects));
        cLifeObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }

    cVMHost vm;
    std::vector<sObjectType> types;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    std::vector<cJBRefPtr<cLifeObject>> objects;
};

TEST_F(ObjectLifecycle, InitializeLeavesANewObjectOffTheLotAndReady) {
    cLifeObject* object = New({{45, 12}, {2, 4}});
    object->Link(9);  // names no object
    object->Initialize(0x5);
    EXPECT_EQ(object->GetFixedLocation()[0], static_cast<int32_t>(0xFFFF0000));
    EXPECT_EQ(object->GetFixedLocation()[1], static_cast<int32_t>(0xFFFF0000));
    EXPECT_EQ(object->GetLevel(), 1);
    EXPECT_EQ(object->Placed(), 1);
    EXPECT_EQ(object->GetObjectData(3), -1);
    EXPECT_EQ(object->GetObjectData(23), 2);
    EXPECT_EQ(object->GetObjectData(7), 12);
    EXPECT_EQ(object->GetObjectData(67), 0);  // no slot resource
    EXPECT_EQ(object->GetFrameCount(), 0);    // the placement pushes the main tree
    // FinishLoad validates the link: it named nothing.
    object->FinishLoad(197, nullptr);
    EXPECT_EQ(object->Linked(), 0);
}

TEST_F(ObjectLifecycle, FinishLoadMendsOldRecordsByVersion) {
    struct Case {
        int32_t version;
        int16_t word42, word41, word4;
        int16_t expect42, expect43, expect41, expect4;
    };
    // Definition: field 38 (value floor) 50, field 18 (value) 70.
    for (const Case& c : {Case{31, 0x00, 10, 9, 0x03, 0x0A, 70, 0}, Case{31, 0x81, 60, 9, 0x00, 0x0A, 60, 0},
                          Case{31, 0x02, 10, 9, 0x02, 0x0A, 70, 0}, Case{32, 0x00, 10, 9, 0x00, 0, 70, 0},
                          Case{33, 0x00, 10, 9, 0x00, 0, 10, 0}, Case{35, 0x00, 10, 9, 0x00, 0, 10, 9}}) {
        cLifeObject* object = New({{38, 50}, {18, 70}});
        object->SetObjectData(42, c.word42);
        object->SetObjectData(41, c.word41);
        object->SetObjectData(4, c.word4);
        const int16_t parameters[8] = {77};
        object->FinishLoad(c.version, parameters);
        EXPECT_EQ(object->GetObjectData(42), c.expect42) << c.version;
        EXPECT_EQ(object->GetObjectData(43), c.expect43) << c.version;
        EXPECT_EQ(object->GetObjectData(41), c.expect41) << c.version;
        EXPECT_EQ(object->GetObjectData(4), c.expect4) << c.version;
        ASSERT_EQ(object->Runs(kLoadedTree), 1);
        EXPECT_EQ(object->params.back(), 77);
        EXPECT_EQ(object->Runs(kInitialTree), 0);  // no reset asked for
    }
}

TEST_F(ObjectLifecycle, FinishLoadWithInitBitTwoResetsTheObject) {
    table->EntryAt(43)->SetActionTree(kNamedTree);
    cLifeObject* object = New();
    object->Initialize(4);
    object->SetAttribute(0, 5);
    object->FinishLoad(197, nullptr);
    // Entry 0 runs in the reset and again in the state reset that follows.
    EXPECT_EQ(object->Runs(kInitialTree), 2);
    EXPECT_EQ(object->Runs(kNamedTree), 1);
    EXPECT_EQ(object->GetAttribute(0), 0);  // the reset cleared the attributes
    ASSERT_EQ(object->GetFrameCount(), 1);
    EXPECT_EQ(object->GetTopFrame()->GetTreeId(), static_cast<uint16_t>(kMainTree));
}

using cTextLists = simfake::cFakeTextLists;

TEST_F(ObjectLifecycle, FinishLoadWithInitBitTwoLoadsTheDefinitionsModel) {
    constexpr uint32_t kGroup = 0x7F001234;
    auto* lists = new cTextLists;
    ASSERT_TRUE(vm.host.frameWork->RegisterService(lists));
    lists->texts[{kGroup, (133u << 16) | 3}] = "chair_wood";
    struct Case {
        const char* what;
        int32_t modelIndex;  // definition field 204
        uint32_t initFlags;
        bool loads;
        std::vector<std::string> models;
        bool indexChange;
    };
    const Case cases[] = {
        {"entry index + 1 of the definition's list", 2, 4, true, {"chair_wood"}, false},
        {"no model came of it", 2, 4, false, {"chair_wood"}, true},
        {"an empty name is not given", 5, 4, false, {}, false},
        {"a negative index names nothing", -1, 4, false, {}, false},
        {"only after a reset asked by bit 2", 2, 1, false, {}, false},
    };
    int16_t id = 1;
    for (const Case& c : cases) {
        cLifeObject* object = New({{204, c.modelIndex}}, id++);
        types.back().type->SetOwner(kGroup, nullptr);
        cJBRefPtr<scenefakes::cFakeSceneModel> scene(new scenefakes::cFakeSceneModel);
        scene->loads = c.loads;
        ASSERT_TRUE(object->AttachComponent(kQHCLSID_cQHSceneObject, scene.Get()));
        object->Initialize(c.initFlags);
        object->FinishLoad(197, nullptr);
        EXPECT_EQ(scene->models, c.models) << c.what;
        EXPECT_EQ(object->IndexChangePending(), c.indexChange) << c.what;
    }
}

TEST_F(ObjectLifecycle, ResetObjectRereadsTheDefinitionAndCleansUp) {
    cLifeObject* object = New({{58, 12}});
    for (int16_t i = 0; i < 12; ++i)
        object->SetAttribute(i, static_cast<int16_t>(i + 1));
    types.back().definition->SetField(58, 5);  // the definition changed
    object->SetObjectData(25, 3);
    object->SetObjectData(62, 3);
    object->AddSlot(40);  // an object that no longer exists
    object->SetObjectData(2, 41);
    EXPECT_TRUE(object->ResetObject(nullptr, 0));
    EXPECT_EQ(object->GetAttributeCount(), 8);
    EXPECT_EQ(object->GetAttribute(7), 8);  // the common part is kept
    EXPECT_EQ(object->GetObjectData(25), 0);
    EXPECT_EQ(object->GetObjectData(62), 0);
    cJBRefPtr<cIQHContainmentSlot> slot;
    ASSERT_TRUE(object->GetSlotEntry(0)->QueryInterface(kJBIID_cIQHContainmentSlot, slot.ReceiveInto()));
    EXPECT_EQ(slot->GetHeldWord(), 0);
    // Without a reset tree the state is reset: entry 0 ran, main pushed.
    EXPECT_EQ(object->Runs(kInitialTree), 1);
    EXPECT_FALSE(object->TestStateFlags(kQHStateResetInProgress));

    // A reset while one runs returns at once without effect.
    object->ChangeStateFlags(kQHStateResetInProgress, true);
    EXPECT_TRUE(object->ResetObject(nullptr, 0));
    EXPECT_EQ(object->Runs(kInitialTree), 1);
    EXPECT_TRUE(object->TestStateFlags(kQHStateResetInProgress));
}

TEST_F(ObjectLifecycle, ResetObjectForARequesterForgetsIt) {
    table->EntryAt(3)->SetActionTree(kResetTree);
    cLifeObject* object = New({}, 1);
    cLifeObject* requester = New({}, 2);
    // Without a requester the reset tree runs and main is pushed.
    EXPECT_TRUE(object->ResetObject(nullptr, 0));
    EXPECT_EQ(object->Runs(kResetTree), 1);
    ASSERT_EQ(object->GetFrameCount(), 1);
    EXPECT_EQ(object->GetTopFrame()->GetTreeId(), static_cast<uint16_t>(kMainTree));

    // With one, the reset tree is not the object's to run: the state resets.
    object->SetObjectData(90, 2);
    object->SetObjectData(95, 2);
    object->SetObjectData(91, 2);
    EXPECT_TRUE(object->ResetObject(requester, 0));
    EXPECT_EQ(object->GetObjectData(90), 0);
    EXPECT_EQ(object->GetObjectData(95), 0);
    EXPECT_EQ(object->GetObjectData(91), 0);  // the state reset zeroes it
    EXPECT_EQ(object->Runs(kResetTree), 1);
    EXPECT_EQ(object->Runs(kInitialTree), 1);
}

TEST_F(ObjectLifecycle, HandleTreeErrorResetsTheStackUnlessKept) {
    table->EntryAt(3)->SetActionTree(kResetTree);
    cLifeObject* object = New({{2, 4}});
    struct Case {
        bool keep;
        bool reporting;
        int32_t frames;  // after the error was handled
        int16_t error;
        int32_t resets;
    };
    for (const Case& c : {Case{true, false, 1, kQHVMErrorTreeNotFound, 0}, Case{false, false, 1, 0, 1},
                          Case{false, true, 0, 0, 0}}) {
        vm.host.system->fullObjectErrors = c.reporting;
        object->ran.clear();
        object->recoveries = 0;
        ASSERT_TRUE(object->PushTree(object->GetTreeSource(), nullptr, 0, kNamedTree, 0, 1, 1, 1));
        object->failing = true;
        object->RunBehaviourStep(0, false, 0);
        object->failing = false;
        ASSERT_EQ(object->GetError(), kQHVMErrorTreeNotFound);
        ASSERT_TRUE(object->TestStateFlags(kQHStateNeedsReset));
        const int32_t texts = vm.host.system->reportTexts;
        object->AddRef();
        const uint32_t before = object->Release();
        EXPECT_EQ(object->HandleTreeError(c.keep), before);
        EXPECT_EQ(object->GetFrameCount(), c.frames) << c.keep << c.reporting;
        EXPECT_EQ(object->GetError(), c.error) << c.keep << c.reporting;
        EXPECT_EQ(object->Runs(kResetTree), c.resets) << c.keep << c.reporting;
        EXPECT_EQ(object->recoveries, c.resets);
        EXPECT_EQ(vm.host.system->reportTexts, texts + (c.reporting ? 0 : 1));
        EXPECT_EQ(object->TestStateFlags(kQHStateNeedsReset), c.keep);
        object->GetFrameList()->ClearFrames();
        object->ChangeStateFlags(kQHStateNeedsReset, false);
        object->ClearError();
    }
}

TEST_F(ObjectLifecycle, ShutdownLetsGoOfEverythingTheObjectHolds) {
    cLifeObject* object = New({{59, 2}});
    object->AddSlot(0);
    ASSERT_TRUE(object->PushTree(object->GetTreeSource(), nullptr, 0, kNamedTree, 0, 1, 1, 1));
    object->Shutdown();
    EXPECT_EQ(object->GetFrameCount(), 0);
    EXPECT_EQ(object->GetObjectDefinition(), nullptr);
    EXPECT_EQ(object->GetDefinitionData(), nullptr);
    EXPECT_EQ(object->GetSlotCount(), 0);
    EXPECT_EQ(object->GetObjectArrayCount(), 0);
    EXPECT_EQ(object->GetStringList(), nullptr);
}

TEST_F(ObjectLifecycle, ResetStateKeepsTheListedWordsAndRestartsTheTrees) {
    cLifeObject* object = New({{49, 33}, {12, 1}, {6, 61}, {3, 63}, {5, 65}, {4, 64}, {13, 13}, {45, 45}});
    for (int32_t i = 0; i < kQHObjectDataCount; ++i)
        object->SetObjectData(i, 500);
    object->SetObjectData(2, 9);  // names holder 9, which is not on the lot
    object->SetObjectData(3, 2);
    object->SetTemp(0, 4);
    object->SetAttribute(0, 4);
    object->ResetState(0, true, false, 1);
    struct Word {
        int32_t index;
        int16_t value;
    };
    // The reset keeps the container the world knows, so the dangling holder
    // id is dropped while the slot number stays.
    for (const Word& w : {Word{1, 500}, Word{2, 0}, Word{3, 2}, Word{41, 500}, Word{107, 500}, Word{19, 500},
                          Word{11, 1}, Word{71, 0}, Word{57, 255}, Word{72, 255}, Word{75, 255}, Word{58, 33},
                          Word{23, 2}, Word{4, 61}, Word{5, 63}, Word{13, 65}, Word{42, 64}, Word{78, 13},
                          Word{7, 45}, Word{30, 0}, Word{100, 0}})
        EXPECT_EQ(object->GetObjectData(w.index), w.value) << w.index;
    EXPECT_EQ(object->GetTemp(0), 0);
    EXPECT_EQ(object->GetAttribute(0), 4);  // not asked to clear
    // Entry 0 ran once with the entry flag, no behaviour step (step now 0).
    ASSERT_EQ(object->ran, std::vector<int16_t>{kInitialTree});
    EXPECT_EQ(object->params.back(), 1);
    ASSERT_EQ(object->GetFrameCount(), 1);
    EXPECT_EQ(object->GetTopFrame()->GetTreeId(), static_cast<uint16_t>(kMainTree));
    EXPECT_EQ(vm.objects.GetIdValue(1), -1);

    // Step now runs the main tree once more; a component may take the reset.
    object->ResetState(1, true, true, 0);
    EXPECT_EQ(object->Runs(kMainTree), 1);
    EXPECT_EQ(object->GetAttribute(0), 0);
    cJBRefPtr<cResetTaker> taker(new cResetTaker);
    ASSERT_TRUE(object->AttachComponent(7, taker.Get()));
    object->SetObjectData(30, 8);
    object->ResetState(1, true, true, 0);
    EXPECT_EQ(object->GetObjectData(30), 8);
    EXPECT_EQ(object->Runs(kInitialTree), 2);
    object->DetachComponent(taker.Get());
}

TEST_F(ObjectLifecycle, InteractionPushesMarkTheTargetAndCallTheHook) {
    cLifeObject* me = New({}, 1);
    cLifeObject* target = New({}, 2);
    const int16_t parameters[4] = {6, 7, 8, 9};
    ASSERT_TRUE(me->PushInteractionTree(target, parameters, vm.finder.Get(), kNamedTree, true, 4));
    cQHTreeStackFrame* top = me->GetTopFrame();
    EXPECT_EQ(top->GetStackObjectId(), 2);
    EXPECT_EQ(top->GetSecondObjectId(), 2);
    EXPECT_EQ(top->GetMeId(), 1);
    EXPECT_EQ(top->GetRunKind(), 4);
    EXPECT_EQ(top->GetParam(3), 9);
    ASSERT_EQ(me->users.size(), 1u);
    EXPECT_EQ(me->users[0].first, static_cast<cIQHObjectInstance*>(target));
    EXPECT_TRUE(me->users[0].second);

    // Refused pushes: only the second form calls the hook.
    EXPECT_FALSE(me->PushInteractionTree(target, parameters, vm.finder.Get(), 0x1FFF, true, 4));
    EXPECT_EQ(me->users.size(), 1u);
    EXPECT_FALSE(me->PushInteractionTree2(target, parameters, 0x1FFF, false, 1));
    EXPECT_EQ(me->users.size(), 2u);
    EXPECT_EQ(me->GetFrameCount(), 1);

    ASSERT_TRUE(me->PushInteractionTree2(target, nullptr, kNamedTree, false, 1));
    EXPECT_EQ(me->GetTopFrame()->GetStackObjectId(), 2);
    EXPECT_EQ(me->users.size(), 3u);
}

TEST_F(ObjectLifecycle, TreesRunOnHeldObjectsAndOnOthersMessages) {
    cLifeObject* holder = New({}, 1);
    cLifeObject* plate = New({}, 2);
    cLifeObject* fork = New({}, 3);
    holder->AddSlot(2);
    holder->AddSlot(0);
    holder->AddSlot(9);  // no such object
    plate->AddSlot(3);
    fork->AddSlot(1);  // a cycle from a damaged lot: the walk still ends
    const int16_t parameters[8] = {5};
    holder->RunTreeOnSelfAndHeld(cXKString("no such tree"), true, true, parameters);
    EXPECT_TRUE(holder->ran.empty());
    EXPECT_TRUE(fork->ran.empty());

    // Another object's message tree runs on the own stack, for the other.
    holder->RunTreeOnOther(plate, parameters);
    ASSERT_EQ(holder->ran, std::vector<int16_t>{kMessageTree});
    EXPECT_EQ(holder->params.back(), 5);
    EXPECT_TRUE(plate->ran.empty());
    table->EntryAt(36)->SetActionTree(0);
    holder->RunTreeOnOther(plate, parameters);
    EXPECT_EQ(holder->ran.size(), 1u);
}

TEST_F(ObjectLifecycle, OverrideTreeTableTakesTheTableOfTheKey) {
    auto semiGlobal = Make<cIQHTreeTable>(&QHCreateTreeTable, kJBIID_cIQHTreeTable);
    vm.host.system->Put(behaviourtests::Key(0x54544142, vm.finder->GetSemiGlobalGroup(), 5), semiGlobal.Get());
    behaviourtests::cMessageHost messages;
    messages.Start(vm.host.frameWork, {163});
    cLifeObject* object = New();
    EXPECT_TRUE(object->OverrideTreeTable(5, 1, 1));
    EXPECT_EQ(object->GetObjectData(107), 0x0105);
    EXPECT_EQ(object->GetTreeTable(0), semiGlobal.Get());
    EXPECT_FALSE(object->OverrideTreeTable(5, 1, 0));
    ASSERT_EQ(messages.recorder->seen.size(), 1u);
    EXPECT_EQ(messages.recorder->seen[0]->GetData1(), 1u);
    // The override survives a state reset.
    object->ResetState(0, false, false, 0);
    EXPECT_EQ(object->GetObjectData(107), 0x0105);
    // A key without a table clears it; instance 0 is none.
    EXPECT_TRUE(object->OverrideTreeTable(6, 2, 0));
    EXPECT_EQ(object->GetObjectData(107), 0);
    EXPECT_FALSE(object->OverrideTreeTable(0, 1, 0));
    EXPECT_EQ(messages.recorder->seen.size(), 2u);
    EXPECT_EQ(messages.recorder->seen[1]->GetData2Ptr(), static_cast<void*>(semiGlobal.Get()));
    messages.Stop();
}

TEST_F(ObjectLifecycle, DepreciateValueLowersTheValueToItsFloor) {
    struct Case {
        int32_t field35, field36, field37, field38;
        int16_t value, expected;
    };
    for (const Case& c : {Case{0, 10, 0, 50, 55, 50}, Case{0, 10, 0, 10, 55, 45}, Case{3, 10, 0, 0, 55, 52},
                          Case{0, 10, 1, 50, 55, 55}}) {
        cLifeObject* object = New({{35, c.field35}, {36, c.field36}, {37, c.field37}, {38, c.field38}});
        object->SetObjectData(41, c.value);
        object->SetObjectData(83, 4);
        object->DepreciateValue();
        EXPECT_EQ(object->GetObjectData(41), c.expected);
        EXPECT_EQ(object->GetObjectData(83), 3);
    }
}

}  // namespace objectlifecycletests
