#include "simulator/behaviour/h/QHTreeStack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/tests/TreeStackTestSupport.h"

namespace treestacktests {

using namespace vmbench;

constexpr int16_t kMain = 0x1000;
constexpr int16_t kCallee = 0x1001;
constexpr uint16_t kTrueOp = 10;    // true
constexpr uint16_t kFalseOp = 11;   // false
constexpr uint16_t kYieldOp = 12;   // yield
constexpr uint16_t kScriptOp = 13;  // the test's own

class TreeStack : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        stack = new cScriptedStack;
        stack->primitives[kTrueOp] = [](auto&, auto*, auto*) { return kPrimitiveTrue; };
        stack->primitives[kFalseOp] = [](auto&, auto*, auto*) { return kPrimitiveFalse; };
        stack->primitives[kYieldOp] = [](auto&, auto*, auto*) { return kPrimitiveYield; };
    }
    void TearDown() override {
        stack->SetNodeLimit(kQHDefaultNodeLimit);
        stack->Clear();
        delete stack;
        vm.Stop();
    }
    bool Push(int16_t tree, std::vector<int16_t> params = {}) {
        return stack->PushTree(vm.finder.Get(), params.empty() ? nullptr : params.data(),
                               static_cast<int32_t>(params.size()), tree, 0, 1, 1, 1);
    }
    int32_t StepTop() { return stack->Step(stack->GetTopFrame()); }
    cQHTreeStackFrame* Top() { return stack->GetTopFrame(); }

    cVMHost vm;
    cScriptedStack* stack = nullptr;
};

TEST_F(TreeStack, PrimitiveResultsMoveTheFrameOrKeepIt) {
    const struct {
        int32_t result;
        int32_t step;
        uint16_t node;
        uint32_t state;
    } cases[] = {
        {kPrimitiveTrue, kStepContinue, 1, 0},  {kPrimitiveFalse, kStepContinue, 2, 0},
        {kPrimitiveYield, kStepYield, 0, 7},    {kPrimitiveContinue, kStepContinue, 0, 7},
        {kPrimitiveAbort, kStepAbort, 0, 7},    {9, kStepAbort, 0, 7},
    };
    vm.Put(kMain, {{kScriptOp, 1, 2}, {kYieldOp, 0, 0}, {kYieldOp, 0, 0}});
    for (auto c : cases) {
        stack->primitives[kScriptOp] = [&](auto&, auto*, auto*) { return c.result; };
        ASSERT_TRUE(Push(kMain));
        Top()->SetPrimitiveState(7);
        EXPECT_EQ(StepTop(), c.step) << c.result;
        EXPECT_EQ(Top()->GetNodeIndex(), c.node) << c.result;
        EXPECT_EQ(Top()->GetPrimitiveState(), c.state) << c.result;
        if (c.result == kPrimitiveTrue || c.result == kPrimitiveFalse) {
            EXPECT_EQ(stack->GetLastResult(), c.result);
            EXPECT_EQ(stack->GetLastExit(), c.node);
        }
        stack->GetFrameList()->ClearFrames();
    }
}

TEST_F(TreeStack, ATickFollowsNodesAndTreesChangedWhileItRuns) {
    // n0 changes the tree and goes on to n1, whose true exit is n2 and false
    // exit n4; the tick ends on the node it yields on.
    const std::vector<TestNode> main = {
        {kScriptOp, 1, 1}, {kTrueOp, 2, 4}, {kYieldOp, 2, 2}, {kYieldOp, 3, 3}, {kYieldOp, 4, 4}};
    vm.Put(kCallee, {{kFalseOp, kQHExitReturnTrue, kQHExitReturnFalse}});
    struct Case {
        const char* what;
        std::function<void(cIQHBehaviorTree&)> change;
        uint16_t node;
    };
    const std::vector<Case> cases = {
        {"nothing", [](cIQHBehaviorTree&) {}, 2},
        {"an exit edited in place", [](cIQHBehaviorTree& t) { t.GetNode(1)->SetTrueExit(3); }, 3},
        {"a primitive edited into a call", [](cIQHBehaviorTree& t) { t.GetNode(1)->SetOpcode(static_cast<uint16_t>(kCallee)); }, 4},
        {"the tree replaced",
         [&](cIQHBehaviorTree&) {
             vm.Put(kMain, {{kScriptOp, 1, 1}, {kTrueOp, 3, 3}, {kYieldOp, 2, 2}, {kYieldOp, 3, 3}});
         },
         3},
    };
    for (const Case& c : cases) {
        vm.Put(kMain, main);
        stack->primitives[kScriptOp] = [&](auto&, auto*, auto*) {
            c.change(*vm.finder->GetTree(kMain));
            return kPrimitiveTrue;
        };
        ASSERT_TRUE(Push(kMain));
        EXPECT_TRUE(stack->RunTick(0, false, 0)) << c.what;
        EXPECT_TRUE(stack->errors.empty()) << c.what;
        ASSERT_EQ(stack->GetFrameCount(), 1) << c.what;
        EXPECT_EQ(Top()->GetNodeIndex(), c.node) << c.what;
        stack->GetFrameList()->ClearFrames();
    }
}

TEST_F(TreeStack, ReturnsMoveTheCallerAlongTheCallingNode) {
    vm.Put(kMain, {{static_cast<uint16_t>(kCallee), 1, 2}, {kYieldOp, 0, 0}, {kYieldOp, 0, 0}});
    for (bool outcome : {true, false}) {
        vm.Put(kCallee, {{outcome ? kTrueOp : kFalseOp, kQHExitReturnTrue, kQHExitReturnFalse}});
        ASSERT_TRUE(Push(kMain));
        EXPECT_TRUE(stack->RunTick(0, false, 0));
        EXPECT_EQ(stack->GetFrameCount(), 1);
        EXPECT_EQ(Top()->GetNodeIndex(), outcome ? 1 : 2);
        EXPECT_EQ(stack->GetLastResult(), outcome ? 1 : 0);
        EXPECT_TRUE(stack->errors.empty());
        stack->GetFrameList()->ClearFrames();
    }
    EXPECT_EQ(stack->pops, 2);
}

TEST_F(TreeStack, APrimitiveThatPushedATreeRunsAgainAndReadsItsOutcome) {
    // The primitive pushes the callee once, then reports what it returned.
    vm.Put(kMain, {{kScriptOp, 1, 2}, {kYieldOp, 0, 0}, {kYieldOp, 0, 0}});
    vm.Put(kCallee, {{kFalseOp, kQHExitReturnTrue, kQHExitReturnFalse}});
    int32_t visits = 0;
    stack->primitives[kScriptOp] = [&](cScriptedStack& s, cQHTreeStackFrame* frame, cIQHTreeNode*) {
        if (++visits == 1) {
            frame->SetPrimitiveState(1);
            EXPECT_TRUE(s.PushTree(nullptr, nullptr, 0, kCallee, 0, 1, 1, 1));
            return kPrimitiveContinue;
        }
        EXPECT_EQ(frame->GetPrimitiveState(), 1u);
        return s.GetLastResult() ? kPrimitiveTrue : kPrimitiveFalse;
    };
    ASSERT_TRUE(Push(kMain));
    EXPECT_TRUE(stack->RunTick(0, false, 0));
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(Top()->GetNodeIndex(), 2);
    EXPECT_EQ(Top()->GetPrimitiveState(), 0u);
}

TEST_F(TreeStack, FailuresOfStepAreVMErrors) {
    const struct {
        const char* what;
        std::vector<TestNode> nodes;
        uint16_t startNode;
        int16_t code;
    } cases[] = {
        {"exit 0xFFFC taken", {{kTrueOp, kQHExitUndefined, 0}}, 0, kQHVMErrorUndefinedTransition},
        {"node 0xFFFB", {{kYieldOp, 0, 0}}, 0xFFFB, kQHVMErrorUndefinedTransition},
        {"node 0xFFFC", {{kYieldOp, 0, 0}}, 0xFFFC, kQHVMErrorUndefinedTransition},
        {"node 0xFFFF", {{kYieldOp, 0, 0}}, 0xFFFF, kQHVMErrorUndefinedTransition},
        {"return from the only frame", {{kTrueOp, kQHExitReturnTrue, 0}}, 0, kQHVMErrorStackUnderflow},
        {"node beyond the tree", {{kTrueOp, 5, 5}}, 0, kQHVMErrorNoSuchNode},
        {"call of a missing tree", {{0x1777, 0, 0}}, 0, kQHVMErrorBadTreeNumber},
    };
    for (const auto& c : cases) {
        vm.Put(kMain, c.nodes);
        ASSERT_TRUE(Push(kMain));
        Top()->SetNodeIndex(c.startNode);
        stack->errors.clear();
        stack->ClearError();
        EXPECT_TRUE(stack->RunTick(0, false, 0)) << c.what;
        EXPECT_EQ(stack->GetError(), c.code) << c.what;
        EXPECT_EQ(stack->errors, std::vector<int16_t>{c.code}) << c.what;
        stack->GetFrameList()->ClearFrames();
    }
    // The missing-frame failure is not a VM error: it reaches the caller.
    EXPECT_THROW(stack->RunTick(0, false, 0), cQHMissingFrameError);
    uint16_t tree = 0, node = 0;
    EXPECT_THROW(stack->GetCurrentPosition(&tree, &node), cQHMissingFrameError);
    EXPECT_EQ(vm.simulator.aux, 0);
}

TEST_F(TreeStack, AnEmptiedTreeYieldsAtTheBottomAndReturnsTrueAbove) {
    vm.Put(kMain, {{static_cast<uint16_t>(kCallee), 1, 1}, {kYieldOp, 0, 0}});
    vm.Put(kCallee, {{kYieldOp, 0, 0}});
    ASSERT_TRUE(Push(kMain));
    ASSERT_EQ(StepTop(), kStepContinue);
    ASSERT_EQ(stack->GetFrameCount(), 2);
    // Reloaded meanwhile without nodes: the frames see the new tree.
    vm.Put(kCallee, std::vector<TestNode>{});
    EXPECT_EQ(StepTop(), kStepContinue);
    EXPECT_EQ(stack->GetFrameCount(), 1);
    EXPECT_EQ(Top()->GetNodeIndex(), kQHExitReturnTrue);
    EXPECT_TRUE(stack->LastReturnWasTrue());

    vm.Put(kMain, std::vector<TestNode>{});
    Top()->SetNodeIndex(0);
    EXPECT_EQ(StepTop(), kStepYield);
    EXPECT_EQ(StepTop(), kStepYield);
    // An empty tree is never pushed.
    EXPECT_FALSE(Push(kMain));
}

TEST_F(TreeStack, IndexedStartTreesStartAtTheirFirstParameter) {
    std::vector<TestNode> nodes(10, TestNode{kYieldOp, 0, 0});
    vm.Put(kMain, nodes, {.arguments = 1, .type = kQHTreeTypeIndexedStart});
    const struct {
        int16_t first;
        uint16_t start;
    } cases[] = {{0, 0}, {7, 7}, {9, 9}, {10, 9}, {99, 9}, {-1, 9}, {-2, 9}, {-3, 9}};
    for (auto c : cases) {
        ASSERT_TRUE(Push(kMain, {c.first}));
        EXPECT_EQ(Top()->GetNodeIndex(), c.start) << c.first;
        stack->GetFrameList()->ClearFrames();
    }
    // Other tree types always start at node 0.
    vm.Put(kMain, nodes, {.arguments = 1});
    ASSERT_TRUE(Push(kMain, {7}));
    EXPECT_EQ(Top()->GetNodeIndex(), 0);
}

TEST_F(TreeStack, TheNodeLimitEndsARunawayTick) {
    vm.Put(kMain, {{kTrueOp, 0, 0}});
    for (bool raised : {false, true}) {
        vm.simulator.globals[kQHGlobalDebugLimits] = raised ? 1 : 0;
        stack->primitiveRuns = 0;
        stack->ClearError();
        ASSERT_TRUE(Push(kMain));
        EXPECT_TRUE(stack->RunTick(0, false, 0));
        EXPECT_EQ(stack->GetError(), kQHVMErrorTooManyIterations);
        const int32_t limit = raised ? kQHRaisedNodeLimit : kQHDefaultNodeLimit;
        EXPECT_EQ(stack->GetNodeLimit(), limit);
        EXPECT_EQ(stack->primitiveRuns, limit - 1);
        stack->GetFrameList()->ClearFrames();
    }
    // Clearing the bit brings the limit back on the next node.
    vm.simulator.globals[kQHGlobalDebugLimits] = 0;
    stack->ClearError();
    ASSERT_TRUE(Push(kMain));
    stack->RunTick(0, false, 0);
    EXPECT_EQ(stack->GetNodeLimit(), kQHDefaultNodeLimit);
}

TEST_F(TreeStack, PushesAreRefusedBeyondTheMaximumDepth) {
    // A tree that calls itself for ever.
    vm.Put(kMain, {{static_cast<uint16_t>(kMain), 0, 0}});
    ASSERT_TRUE(Push(kMain));
    EXPECT_TRUE(stack->RunTick(0, false, 0));
    EXPECT_EQ(stack->GetFrameCount(), kQHMaxStackDepth + 1);
    // The refusal set 1106; Step turned it into 1000 as the tree exists.
    EXPECT_EQ(stack->GetError(), kQHVMErrorStackOverflow);
    EXPECT_EQ(stack->errors, std::vector<int16_t>{kQHVMErrorStackOverflow});
    EXPECT_FALSE(Push(kMain));
    EXPECT_EQ(stack->GetError(), kQHVMErrorMaxDepth);
}

TEST_F(TreeStack, TreeCallsBuildTheirParametersThreeWays) {
    const std::vector<int16_t> callerParams = {11, 12, 13};
    const std::vector<uint8_t> unset = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1};
    const auto operands = CallOperands({{7, 5}, {9, 1}, {25, -2}, {3, 4}}, 1);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t calleeArguments;
        int16_t callerSignature;
        std::vector<int16_t> expected;
        std::size_t evaluations;
    } cases[] = {
        {"evaluated, two arguments", operands, 2, kQHTreeSignatureCurrent, {7005, 9001}, 2},
        {"evaluated, eight arguments", operands, 8, kQHTreeSignatureCurrent,
         {7005, 9001, 25000 - 2, 3004, 0, 0, 0, 0}, 4},
        {"evaluated, unset operands", unset, 8, kQHTreeSignatureCurrent, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"copied from the caller", CallOperands({{7, 5}}, 2), 4, kQHTreeSignatureCurrent, {11, 12, 13, 0}, 0},
        {"old caller: operand words", operands, 3, static_cast<int16_t>(0x8002),
         {0x0507, 0x0900, 0x0001}, 0},
        {"flags 0xFF: operand words", CallOperands({{7, 5}}, 0xFF), 2, kQHTreeSignatureCurrent,
         {0x0507, 0}, 0},
        {"unset, plain: the defaults", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3,
         kQHTreeSignatureCurrent, {41, 42, 43}, 0},
    };
    for (const auto& c : cases) {
        vm.Put(kMain, {{static_cast<uint16_t>(kCallee), 0, 0, c.bytes}},
               {.arguments = 3, .signature = c.callerSignature});
        vm.Put(kCallee, {{kYieldOp, 0, 0}}, {.arguments = c.calleeArguments});
        stack->temps[0] = 41;
        stack->temps[1] = 42;
        stack->temps[2] = 43;
        stack->evaluated.clear();
        ASSERT_TRUE(Push(kMain, callerParams)) << c.what;
        ASSERT_EQ(StepTop(), kStepContinue) << c.what;
        ASSERT_EQ(stack->GetFrameCount(), 2) << c.what;
        std::vector<int16_t> got;
        for (int i = 0; i < Top()->GetParamCount(); ++i)
            got.push_back(Top()->GetParam(i));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(stack->evaluated.size(), c.evaluations) << c.what;
        // The callee runs for the caller's objects.
        EXPECT_EQ(Top()->GetMeId(), 1);
        stack->GetFrameList()->ClearFrames();
    }
}

TEST_F(TreeStack, PushTreeCopiesOnlyWhatItIsGiven) {
    vm.Put(kMain, {{kYieldOp, 0, 0}}, {.arguments = 6, .locals = 10});
    const int16_t four[4] = {1, 2, 3, 4};
    ASSERT_TRUE(stack->PushTree(vm.finder.Get(), four, 4, kMain, 5, 6, 7, 8));
    cQHTreeStackFrame* frame = Top();
    EXPECT_EQ(frame->GetParamCount(), 6);
    EXPECT_EQ(frame->GetParam(3), 4);
    EXPECT_EQ(frame->GetParam(4), 0);
    EXPECT_EQ(frame->GetParam(5), 0);
    EXPECT_EQ(frame->GetLocalCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(frame->GetLocal(i), 0);
    EXPECT_EQ(frame->GetRunFlags(), 5);
    EXPECT_EQ(frame->GetMeId(), 6);
    EXPECT_EQ(frame->GetSecondObjectId(), 7);
    EXPECT_EQ(frame->GetRunKind(), 8);
    // PushTreeSimple starts a fresh chain.
    frame->SetStackObjectId(9);
    stack->PushTreeSimple(vm.finder.Get(), kMain, 3);
    ASSERT_EQ(stack->GetFrameCount(), 1);
    EXPECT_EQ(Top()->GetStackObjectId(), 0);
    EXPECT_EQ(Top()->GetMeId(), 3);
    EXPECT_EQ(Top()->GetSecondObjectId(), 3);
    EXPECT_EQ(Top()->GetRunKind(), 3);
    // Without a source, and with nothing below to inherit one from.
    stack->GetFrameList()->ClearFrames();
    EXPECT_FALSE(stack->PushTree(nullptr, nullptr, 0, kMain, 0, 0, 0, 0));
    EXPECT_FALSE(stack->PushTree(vm.finder.Get(), nullptr, 0, 0x1555, 0, 0, 0, 0));
}

TEST_F(TreeStack, ImmediateRunsRunToCompletionAndPutBackWhatTheyChanged) {
    vm.Put(kMain, {{kScriptOp, 1, 1}, {kYieldOp, 0, 0}});
    vm.Put(kCallee, {{kTrueOp, 1, 1}, {kFalseOp, kQHExitReturnTrue, kQHExitReturnFalse}}, {.arguments = 1});
    bool result = true;
    int32_t nestingSeen = 0;
    bool mayYieldSeen = true;
    int32_t auxSeen = 0;
    stack->primitives[kScriptOp] = [&](cScriptedStack& s, cQHTreeStackFrame*, cIQHTreeNode*) {
        const int16_t params[1] = {5};
        auto inner = s.primitives[kFalseOp];
        s.primitives[kFalseOp] = [&](cScriptedStack& t, cQHTreeStackFrame* frame, cIQHTreeNode*) {
            nestingSeen = t.GetImmediateNesting();
            mayYieldSeen = t.MayYield();
            auxSeen = vm.simulator.aux;
            EXPECT_EQ(frame->GetStackObjectId(), 4);
            EXPECT_EQ(frame->GetParam(0), 5);
            EXPECT_EQ(t.GetImmediateValue(), 77);
            EXPECT_EQ(t.GetFrame(t.GetFrameCount() - 2)->GetTreeId(), kQHSentinelTreeId);
            return kPrimitiveFalse;
        };
        result = s.RunTreeImmediately(vm.finder.Get(), 4, kCallee, 2, 1, params, 1, 77, 0);
        s.primitives[kFalseOp] = inner;
        return kPrimitiveTrue;
    };
    ASSERT_TRUE(Push(kMain));
    EXPECT_TRUE(stack->RunTick(0, false, 0));
    EXPECT_FALSE(result);
    EXPECT_EQ(nestingSeen, 1);
    EXPECT_FALSE(mayYieldSeen);
    EXPECT_EQ(auxSeen, 1);
    // Everything is back: one frame on its next node, the tick's count.
    EXPECT_EQ(stack->GetFrameCount(), 1);
    EXPECT_EQ(Top()->GetNodeIndex(), 1);
    EXPECT_EQ(stack->GetImmediateNesting(), 0);
    EXPECT_TRUE(stack->MayYield());
    EXPECT_EQ(stack->GetNodeCounter(), 2);
    EXPECT_EQ(vm.simulator.aux, 0);
    EXPECT_EQ(cQHTreeStack::ProcessImmediateNesting(), 0);
}

TEST_F(TreeStack, AnImmediateTreeThatWaitsRaises1105AndLeavesItsFrames) {
    vm.Put(kCallee, {{kYieldOp, 0, 0}});
    vm.Put(kMain, {{kYieldOp, 0, 0}});
    ASSERT_TRUE(Push(kMain));
    EXPECT_FALSE(stack->RunTreeImmediately(vm.finder.Get(), 0, kCallee, 1, 1, nullptr, 0, 0, 0));
    EXPECT_EQ(stack->GetError(), kQHVMErrorImmediateBlocked);
    EXPECT_EQ(stack->errors, std::vector<int16_t>{kQHVMErrorImmediateBlocked});
    ASSERT_EQ(stack->GetFrameCount(), 3);
    EXPECT_EQ(stack->GetFrame(1)->GetTreeId(), kQHSentinelTreeId);
    EXPECT_EQ(stack->GetTopRegularFrame(), stack->GetFrame(0));
    EXPECT_EQ(stack->GetImmediateNesting(), 0);
    EXPECT_TRUE(stack->MayYield());
    EXPECT_EQ(vm.simulator.aux, 0);
    // With an error recorded nothing more runs.
    EXPECT_FALSE(stack->RunTreeImmediately(vm.finder.Get(), 0, kMain, 1, 1, nullptr, 0, 0, 0));
    EXPECT_EQ(stack->GetFrameCount(), 3);
    // A refused push leaves no sentinel behind.
    stack->ClearError();
    EXPECT_FALSE(stack->RunTreeImmediately(vm.finder.Get(), 0, 0x1444, 1, 1, nullptr, 0, 0, 0));
    EXPECT_EQ(stack->GetFrameCount(), 3);
}

// A tree whose node 0 runs itself immediately again, nesting without end.
class NestedRuns : public TreeStack {
protected:
    void Nest(int32_t& depth, int32_t& deepest) {
        stack->primitives[kScriptOp] = [&](cScriptedStack& s, cQHTreeStackFrame*, cIQHTreeNode*) {
            ++depth;
            deepest = depth > deepest ? depth : deepest;
            const bool returned = s.RunTreeImmediately(vm.finder.Get(), 0, kMain, 1, 1, nullptr, 0, 0, 0);
            --depth;
            return returned ? kPrimitiveTrue : kPrimitiveFalse;
        };
    }
};

TEST_F(NestedRuns, AtMostAHundredImmediateRunsNest) {
    vm.Put(kMain, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnFalse}});
    int32_t depth = 0, deepest = 0;
    Nest(depth, deepest);
    ASSERT_TRUE(Push(kMain));
    EXPECT_FALSE(stack->RunTreeImmediately(vm.finder.Get(), 0, kMain, 1, 1, nullptr, 0, 0, 0));
    EXPECT_EQ(deepest, kQHMaxImmediateNesting);
    EXPECT_EQ(stack->GetError(), kQHVMErrorMaxDepth);
    EXPECT_EQ(cQHTreeStack::ProcessImmediateNesting(), 0);
}

TEST_F(NestedRuns, NestedRunsShareTheOutermostRunsNodeBudget) {
    // Each level starts 40 nodes before it nests; the limit is 100 nodes,
    // so the budget (1000) ends the nesting long before the cap.
    std::vector<TestNode> nodes;
    for (uint16_t i = 0; i < 39; ++i)
        nodes.push_back({kTrueOp, static_cast<uint16_t>(i + 1), 0});
    nodes.push_back({kScriptOp, kQHExitReturnTrue, kQHExitReturnFalse});
    vm.Put(kMain, nodes);
    stack->SetNodeLimit(100);
    int32_t depth = 0, deepest = 0;
    Nest(depth, deepest);
    ASSERT_TRUE(Push(kMain));
    stack->RunTick(0, false, 0);
    ASSERT_FALSE(stack->errors.empty());
    EXPECT_EQ(stack->errors.front(), kQHVMErrorTooManyIterations);
    // The 1000th node is the last node of the 25th level, started by the
    // 24th nested run.
    EXPECT_EQ(deepest, 24);
    EXPECT_EQ(cQHTreeStack::ProcessNodeBudgetUsed(), 0);
}

TEST_F(TreeStack, CacheableTreesRunOnceWhileTheCacheIsEnabled) {
    constexpr uint16_t kZeroTemps = 14, kSetStackObject = 15;
    int32_t calleeRuns = 0;
    stack->UseTempsForCache();
    stack->primitives[kScriptOp] = [&](cScriptedStack& s, cQHTreeStackFrame*, cIQHTreeNode*) {
        ++calleeRuns;
        s.temps[0] = 7;
        s.temps[1] = 5;
        s.temps[2] = 9;
        return kPrimitiveTrue;
    };
    stack->primitives[kZeroTemps] = [](cScriptedStack& s, cQHTreeStackFrame*, cIQHTreeNode*) {
        for (int16_t& t : s.temps)
            t = 0;
        return kPrimitiveTrue;
    };
    stack->primitives[kSetStackObject] = [](cScriptedStack&, cQHTreeStackFrame* frame, cIQHTreeNode*) {
        frame->SetStackObjectId(static_cast<int16_t>(frame->GetStackObjectId() + 1));
        return kPrimitiveTrue;
    };
    const auto call = CallOperands({{7, 5}}, 1);
    const struct {
        const char* what;
        uint8_t enabled;
        uint8_t flags;
        uint16_t between;
        int32_t runs;
        std::vector<int16_t> temps;
    } cases[] = {
        {"hit", 1, kQHTreeFlagCacheable, kZeroTemps, 1, {7, 0, 9}},
        {"disabled", 0, kQHTreeFlagCacheable, kZeroTemps, 2, {7, 5, 9}},
        {"not cacheable", 1, 0, kZeroTemps, 2, {7, 5, 9}},
        {"other stack object", 1, kQHTreeFlagCacheable, kSetStackObject, 2, {7, 5, 9}},
        {"stack object ignored", 1, kQHTreeFlagCacheable | kQHTreeFlagCacheIgnoresStackObject, kSetStackObject,
         1, {7, 5, 9}},
    };
    for (const auto& c : cases) {
        vm.Put(kMain, {{static_cast<uint16_t>(kCallee), 1, 1, call},
                       {c.between, 2, 2},
                       {static_cast<uint16_t>(kCallee), 3, 4, call},
                       {kYieldOp, 0, 0},
                       {kYieldOp, 0, 0}});
        vm.Put(kCallee, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnFalse}},
               {.arguments = 1, .flags = c.flags, .tempsMask = 0x05});
        calleeRuns = 0;
        stack->SetCacheEnabled(c.enabled);
        stack->ClearTreeCache();
        ASSERT_TRUE(Push(kMain));
        EXPECT_TRUE(stack->RunTick(0, false, 0)) << c.what;
        EXPECT_EQ(calleeRuns, c.runs) << c.what;
        EXPECT_EQ(Top()->GetNodeIndex(), 3) << c.what;
        EXPECT_EQ(std::vector<int16_t>(stack->temps, stack->temps + 3), c.temps) << c.what;
        stack->GetFrameList()->ClearFrames();
    }
    // A tree that changed its parameter before returning is remembered with
    // the changed value.
    stack->primitives[kScriptOp] = [&](cScriptedStack&, cQHTreeStackFrame* frame, cIQHTreeNode*) {
        ++calleeRuns;
        frame->SetParam(0, 1);
        return kPrimitiveTrue;
    };
    vm.Put(kMain, {{static_cast<uint16_t>(kCallee), 1, 1, call},
                   {static_cast<uint16_t>(kCallee), 2, 2, call},
                   {kYieldOp, 0, 0}});
    calleeRuns = 0;
    stack->SetCacheEnabled(1);
    stack->ClearTreeCache();
    ASSERT_TRUE(Push(kMain));
    stack->RunTick(0, false, 0);
    EXPECT_EQ(calleeRuns, 2);
    // An error switches the cache off.
    EXPECT_EQ(stack->IsCacheEnabled(), 1);
    stack->SetError(1);
    EXPECT_EQ(stack->IsCacheEnabled(), 0);
}

TEST(TreeStackFrame, AccessorsKeepTheirBounds) {
    cJBRefPtr<cQHTreeStackFrame> frame(cQHTreeStackFrame::Create());
    frame->SetParamCount(3);
    frame->SetParam(1, 5);
    frame->SetParam(5, 9);
    EXPECT_EQ(frame->GetParam(1), 5);
    EXPECT_EQ(frame->GetParam(5), 0);
    EXPECT_EQ(frame->GetParam(-1), 0);
    const int16_t values[5] = {1, 2, 3, 4, 5};
    frame->CopyParams(5, values);
    EXPECT_EQ(frame->GetParam(2), 3);
    frame->CopyParams(5, nullptr);
    EXPECT_EQ(frame->GetParam(2), 3);
    // Growing beyond the frame's own room keeps the values.
    frame->SetParamCount(20);
    EXPECT_EQ(frame->GetParam(2), 3);
    EXPECT_EQ(frame->GetParam(19), 0);
    frame->SetParamCount(2);
    EXPECT_EQ(frame->GetParam(1), 2);
    EXPECT_EQ(frame->GetParam(2), 0);

    frame->SetTreeId(0x1234);
    frame->SetBreak(true);
    EXPECT_TRUE(frame->IsBreakSet());
    frame->SetTreeId(0x1001);
    EXPECT_TRUE(frame->IsBreakSet());
    EXPECT_EQ(frame->GetTreeId(), 0x1001);
    frame->SetTreeId(kQHSentinelTreeId);
    frame->SetBreak(true);
    EXPECT_FALSE(frame->IsBreakSet());
    EXPECT_EQ(frame->GetTreeId(), kQHSentinelTreeId);

    cXKString text;
    frame->DescribeTreeSource(text);
    EXPECT_STREQ(text.CStr(), "No behavior");
    void* asFrame = nullptr;
    ASSERT_TRUE(frame->QueryInterface(kJBIID_cQHTreeStackFrame, &asFrame));
    EXPECT_EQ(asFrame, frame.Get());
    frame->Release();
}

TEST_F(TreeStack, FramesAreSavedAndLoadedInTheLayoutOfTheirVersion) {
    vm.Put(kMain, {{kYieldOp, 0, 0}, {kYieldOp, 0, 0}}, {.arguments = 2, .locals = 1});
    cFakeBinder binder;
    binder.finders[3] = vm.finder.Get();
    const int16_t params[2] = {-5, 6};
    ASSERT_TRUE(stack->PushTree(vm.finder.Get(), params, 2, kMain, 4, 21, 22, 1));
    Top()->SetStackObjectId(8);
    Top()->SetNodeIndex(1);
    Top()->SetLocal(0, 33);
    Top()->SetPrimitiveState(0xABCDEF01);
    Top()->SetBreak(true);
    ASSERT_TRUE(stack->PushTree(nullptr, params, 2, kMain, 0, 21, 22, 1));
    Top()->SetTreeSource(nullptr);

    const struct {
        int32_t version;
        int32_t frames;
        int16_t stackObject;
        int16_t meId;
    } cases[] = {{25, 0, 0, 0}, {26, 2, 8, 50}, {164, 2, 8, 50}, {165, 2, 8, 21}, {197, 2, 8, 21}};
    for (auto c : cases) {
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        cQHVersionScope scope(static_cast<cXKOStream&>(*stream), c.version);
        ASSERT_TRUE(stack->GetFrameList()->SaveFrames(*stream, &binder)) << c.version;
        cQHTreeStackFrameList loaded;
        ASSERT_TRUE(loaded.LoadFrames(*stream, &binder, 50)) << c.version;
        ASSERT_EQ(loaded.GetFrameCount(), c.frames) << c.version;
        EXPECT_EQ(stream->GetRemaining(), 0u) << c.version;
        if (c.frames == 0)
            continue;
        cQHTreeStackFrame* f = loaded.GetFrameAt(0);
        EXPECT_EQ(f->GetStackObjectId(), c.stackObject);
        EXPECT_EQ(f->GetTreeId(), kMain);
        EXPECT_FALSE(f->IsBreakSet());
        EXPECT_EQ(f->GetNodeIndex(), 1);
        EXPECT_EQ(f->GetParamCount(), 2);
        EXPECT_EQ(f->GetParam(0), -5);
        EXPECT_EQ(f->GetLocal(0), 33);
        EXPECT_EQ(f->GetPrimitiveState(), 0xABCDEF01u);
        EXPECT_EQ(f->GetMeId(), c.meId) << c.version;
        EXPECT_EQ(f->GetRunFlags(), 0);
        EXPECT_EQ(f->GetTreeSource(), vm.finder.Get());
        EXPECT_EQ(loaded.GetFrameAt(1)->GetTreeSource(), nullptr);
    }
}

TEST(TreeStackFrameList, LoadingRefusesBadCountsAndShortStreams) {
    cFakeBinder binder;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"too many frames", {0xEA, 0x03, 0, 0, 0, 0, 0, 0}},
        {"short header", {1, 0, 0}},
        {"short frame", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x10}},
    };
    for (const auto& c : cases) {
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        static_cast<cXKOStream&>(*stream).Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        cQHTreeStackFrameList list;
        EXPECT_FALSE(list.LoadFrames(*stream, &binder, 1)) << c.what;
        EXPECT_EQ(list.GetFrameCount(), 0) << c.what;
    }
}

}  // namespace treestacktests
