// The one-object sample run tick by tick: init once at once, main pushed and
// stepped once per tick, and the errors of one-node edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeResourceManager.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/VMTestSample.h"
#include "simulator/tests/FakeTextLists.h"

namespace samplerun {

using namespace vmbench;
using behaviourtests::Make;
using behaviourtests::ReadBytes;

class SampleRun : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        describer = Make<cIQHPrimitiveDescriber>(&QHCreatePrimitiveDescriber, kJBIID_cIQHPrimitiveDescriber);
        vm.finder->Init(0, describer.Get(), nullptr, nullptr, nullptr);
        auto constants = Make<cIQHBehaviorConstants>(&QHCreateBehaviorConstants, kJBIID_cIQHBehaviorConstants);
        ASSERT_TRUE(ReadBytes(*constants, vmtest::ConstantsTable()));
        vm.host.system->Put(behaviourtests::Key(kQHTypeBCON, 0, vmtest::kConstants), constants.Get());
        ASSERT_TRUE(ReadBytes(*functions, vmtest::FunctionTable()));
        vm.simulator.tickFlags = kQHTickTimeAdvances;
    }
    void TearDown() override {
        objects.clear();
        describer->SetContext(nullptr);
        vm.finder->Init(0, nullptr, nullptr, nullptr, nullptr);
        vm.Stop();
    }
    // The sample's trees, main edited by edit first.
    void PutTrees(const std::function<void(cIQHBehaviorTree&)>& edit = nullptr) {
        for (const auto& [id, bytes] : {std::pair{vmtest::kMain, vmtest::MainTree()},
                                        std::pair{vmtest::kInit, vmtest::InitTree()},
                                        std::pair{vmtest::kAdd, vmtest::AddTree()}}) {
            auto tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
            ASSERT_TRUE(ReadBytes(*tree, bytes));
            if (id == vmtest::kMain && edit)
                edit(*tree);
            vm.Put(static_cast<int16_t>(id), tree.Get());
        }
    }
    cTestObject* Start() {
        type = NewObjectType(vm, {{58, 8}}, functions.Get());
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(1);
        vm.objects.Put(1, object);
        object->RunTreeImmediately(vm.finder.Get(), 0, static_cast<int16_t>(functions->GetActionTree(0)), 1, 1,
                                   nullptr, 0, 0, 0);
        object->PushTreeSimple(vm.finder.Get(), static_cast<int16_t>(functions->GetActionTree(1)), 1);
        return object;
    }
    std::vector<int16_t> Attributes(cTestObject* o) {
        return {o->GetAttribute(0), o->GetAttribute(1), o->GetAttribute(2), o->GetAttribute(3)};
    }

    cVMHost vm;
    cJBRefPtr<cIQHPrimitiveDescriber> describer;
    cJBRefPtr<cIQHObjectFunctionTable> functions = NewFunctionTable();
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
};

TEST_F(SampleRun, TheSampleRunsTickByTick) {
    PutTrees();
    cTestObject* o = Start();
    EXPECT_EQ(o->GetObjectData(kQHDataNoSleep), 1);
    struct Tick {
        int32_t tick;
        std::vector<int16_t> attributes;
        uint16_t node;
        int16_t param0;
        int32_t nodes;
    };
    // Tick 1: n0, n1 (the call), the three nodes of add, n2 and n3; later
    // ticks start again on n3 and count n4. From tick 6 attribute 1 is 5:
    // n3, n4, n5, n2 and n3.
    const std::vector<Tick> ticks = {{1, {100, 1, 0, 42}, 3, 0, 7},
                                     {2, {100, 2, 0, 42}, 3, 0, 9},
                                     {5, {100, 5, 0, 42}, 3, 0, 9},
                                     {6, {100, 5, 7, 42}, 3, 0, 5},
                                     {9, {100, 5, 7, 42}, 3, 0, 5}};
    int32_t done = 0;
    for (const Tick& t : ticks) {
        for (; done < t.tick; ++done)
            ASSERT_TRUE(o->RunTick(done, false, 0));
        EXPECT_EQ(o->GetError(), 0) << t.tick;
        EXPECT_EQ(Attributes(o), t.attributes) << t.tick;
        ASSERT_EQ(o->GetFrameCount(), 1);
        EXPECT_EQ(o->GetTopFrame()->GetNodeIndex(), t.node) << t.tick;
        EXPECT_EQ(o->GetTopFrame()->GetParam(0), t.param0) << t.tick;
        EXPECT_EQ(o->GetNodeCounter(), t.nodes) << t.tick;
    }
}

TEST_F(SampleRun, OneNodeEditsRaiseTheirErrors) {
    struct Case {
        const char* what;
        std::function<void(cIQHBehaviorTree&)> edit;
        int16_t error;
    };
    const std::vector<Case> cases = {
        {"a false exit that is not defined", [](cIQHBehaviorTree& t) { t.GetNode(4)->SetFalseExit(0xFFFC); }, 1100},
        {"a call of a missing tree", [](cIQHBehaviorTree& t) { t.GetNode(1)->SetOpcode(0x1234); }, 17},
        {"main calling itself", [](cIQHBehaviorTree& t) { t.GetNode(1)->SetOpcode(vmtest::kMain); }, 1000},
        {"a counter out of the parameters",
         [](cIQHBehaviorTree& t) { t.GetNode(3)->SetOperandWord(0, 5); },
         8},
    };
    for (const Case& c : cases) {
        PutTrees(c.edit);
        cTestObject* o = Start();
        for (int32_t tick = 0; tick < 8 && o->GetError() == 0; ++tick)
            o->RunTick(tick, false, 0);
        EXPECT_EQ(o->GetError(), c.error) << c.what;
        EXPECT_TRUE(o->TestStateFlags(kQHStateNeedsReset)) << c.what;
        objects.clear();
    }
}

TEST_F(SampleRun, AWaitRunAtOnceEndsOnlyWhenItNeedNotWait) {
    vm.Put(0x1003, {{0, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 1});
    for (int16_t ticks : {1, 0}) {
        PutTrees();
        cTestObject* o = Start();
        const bool result = o->RunTreeImmediately(vm.finder.Get(), 0, 0x1003, 1, 1, &ticks, 1, 0, 0);
        EXPECT_EQ(result, ticks == 0) << ticks;
        EXPECT_EQ(o->GetError(), ticks == 0 ? 0 : kQHVMErrorImmediateBlocked) << ticks;
        objects.clear();
    }
}

TEST_F(SampleRun, TheDescriberWritesExpressionsWithAndWithoutTexts) {
    PutTrees();
    type = NewObjectType(vm, {}, nullptr);
    describer->SetContext(type.type.Get());
    cIQHBehaviorTree* main = vm.finder->GetTree(static_cast<int16_t>(vmtest::kMain));
    ASSERT_NE(main, nullptr);
    cXKString text;
    describer->Describe(vm.finder.Get(), main->GetNode(0), text, static_cast<int16_t>(vmtest::kMain));
    EXPECT_STREQ(text.CStr(), "owner 0 1 \"3\" 1");
    // Without text lists: the primitive's name is "unknown", the scope its
    // quoted number, and a call without parameter labels is its name alone.
    describer->Describe(vm.finder.Get(), main->GetNode(3), text, static_cast<int16_t>(vmtest::kMain));
    EXPECT_STREQ(text.CStr(), "unknown (for ticks in owner 9 0)");
    describer->Describe(vm.finder.Get(), main->GetNode(1), text, static_cast<int16_t>(vmtest::kMain));
    EXPECT_STREQ(text.CStr(), "\"0\"VMTest add ");
}

using cTextLists = simfake::cFakeTextLists;

TEST_F(SampleRun, TheDescriberNamesOperandsFromTheTextLists) {
    PutTrees();
    type = NewObjectType(vm, {}, nullptr);
    describer->SetContext(type.type.Get());
    auto* lists = new cTextLists;
    ASSERT_TRUE(vm.host.frameWork->RegisterService(lists));
    const uint32_t shared = 0x7FE59FD0;
    lists->texts[{shared, (132u << 16) | 1}] = "My";
    lists->texts[{type.type->GetGroup(), (256u << 16) | 2}] = "count";
    lists->texts[{shared, (136u << 16) | 4}] = "+=";
    cXKString text;
    describer->Describe(vm.finder.Get(), vm.finder->GetTree(static_cast<int16_t>(vmtest::kMain))->GetNode(0), text,
                        static_cast<int16_t>(vmtest::kMain));
    EXPECT_STREQ(text.CStr(), "My count += 1");
}

TEST_F(SampleRun, ConstantReferencesUseTheConstantNamesWhenThereAreAny) {
    type = NewObjectType(vm, {}, nullptr);
    int16_t constant = 0, missing = 0, byTemp = 0;
    ASSERT_TRUE(QHEncodeConstantRef13(static_cast<int16_t>(vmtest::kConstants), 0, constant));
    ASSERT_TRUE(QHEncodeConstantRef13(static_cast<int16_t>(vmtest::kConstants), 5, missing));
    ASSERT_TRUE(QHEncodeTempRef10(static_cast<int16_t>(vmtest::kConstants), 3, byTemp));
    auto format = [&](int32_t owner, int16_t index) {
        cXKString text;
        QHFormatDataReference(type.type.Get(), owner, index, text, static_cast<int16_t>(vmtest::kMain), false);
        return std::string(text.CStr());
    };
    // Without constant names: the owner and the raw value.
    EXPECT_EQ(format(26, constant), "owner 26 0");
    EXPECT_EQ(format(47, byTemp), "owner 47 " + std::to_string(byTemp));

    auto names = Make<cIQHTreeConstantNames>(&QHCreateTreeConstantNames, kJBIID_cIQHTreeConstantNames);
    names->SetName(cXKString("Speeds"));
    const int32_t entry = names->AddConstant();
    ASSERT_EQ(entry, 0);
    names->GetEntry(entry)->SetLabel(cXKString("walk"));
    names->GetEntry(entry)->SetValue(32);
    vm.host.system->Put(behaviourtests::Key(kQHTypeTRCN, vm.finder->GroupForId(static_cast<int16_t>(vmtest::kConstants)), vmtest::kConstants),
                        names.Get());
    EXPECT_EQ(format(26, constant), "#Speeds walk (32)");
    EXPECT_EQ(format(26, missing), "#Speeds 5");
    EXPECT_EQ(format(47, byTemp), "#Speeds of Temp 3");
}

TEST(ReferenceCodecs, ConstantAndTempReferencesRoundTrip) {
    int16_t value = 0;
    ASSERT_TRUE(QHEncodeConstantRef13(4096, 5, value));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(QHEncodeConstantRef13(256, 0, value));
    EXPECT_EQ(value, 16384);
    int16_t tree = 0;
    int32_t index = 0;
    for (int16_t id : {4096, 4096 + 127, 8192 + 70, 256 + 3}) {
        ASSERT_TRUE(QHEncodeConstantRef13(id, 77, value)) << id;
        ASSERT_TRUE(QHDecodeConstantRef13(value, tree, index)) << id;
        EXPECT_EQ(tree, id);
        EXPECT_EQ(index, 77);
    }
    EXPECT_FALSE(QHEncodeConstantRef13(4096 + 128, 0, value));
    EXPECT_FALSE(QHDecodeConstantRef13(0x6000, tree, index));  // scope 3
    ASSERT_TRUE(QHEncodeTempRef10(8192 + 1023, 6, value));
    ASSERT_TRUE(QHDecodeTempRef10(value, tree, index));
    EXPECT_EQ(tree, 8192 + 1023);
    EXPECT_EQ(index, 6);
    EXPECT_FALSE(QHDecodeTempRef10(24576, tree, index));
    EXPECT_FALSE(QHEncodeTempRef10(256 + 1024, 0, value));
    EXPECT_EQ(QHMapDataField(4, 98), 517);
    EXPECT_EQ(QHMapDataField(51, 210), 137);
    EXPECT_EQ(QHMapDataField(5, 98), 0);
}

}  // namespace samplerun
