#include "simulator/primitives/h/QHPrimitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace primitivetests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;
constexpr int16_t kEventTree = 0x1001;

// Operand bytes from words and single bytes.
struct Bytes {
    uint8_t b[16] = {};
    Bytes& Word(int n, int16_t v) {
        b[2 * n] = static_cast<uint8_t>(v);
        b[2 * n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Bytes& Byte(int n, uint8_t v) {
        b[n] = v;
        return *this;
    }
    std::vector<uint8_t> Vector() const { return std::vector<uint8_t>(b, b + 16); }
};

Bytes Expr(uint8_t leftOwner, int16_t left, uint8_t op, uint8_t rightOwner, int16_t right) {
    return Bytes().Word(0, left).Word(1, right).Byte(5, op).Byte(6, leftOwner).Byte(7, rightOwner);
}

class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 1});
        vm.Put(kEventTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnFalse}}, {.arguments = 4});
        type = NewObjectType(vm, {{58, 10}}, table.Get());
        Fresh();
    }
    void Fresh(uint8_t runFlags = 0) {
        objects.clear();
        me = New(1);
        other = New(2);
        const int16_t params[2] = {4, -2};
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), params, 2, kTree, runFlags, 1, 2, 1));
        me->GetTopFrame()->SetStackObjectId(2);
    }
    void TearDown() override {
        objects.clear();
        vm.Stop();
    }
    cTestObject* New(int16_t id) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    using Executor = int32_t (*)(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*);
    // The result, or the VM error code as 100000 + code.
    int32_t Run(Executor executor, const Bytes& bytes) {
        try {
            return executor(*me, me->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return 100000 + e.GetCode();
        }
    }

    cVMHost vm;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
};

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

TEST_F(Primitives, ExpressionOperatorsStoreAndTest) {
    struct Case {
        const char* what;
        int16_t temp0;
        Bytes bytes;
        int32_t result;
        int16_t after;  // temp 0 afterwards
    };
    const std::vector<Case> cases = {
        {"wrap before the range check", 30000, Expr(8, 0, 3, 7, 30000), 1, -5536},
        {"greater", 5, Expr(8, 0, 0, 7, 4), 1, 5},
        {"less", 5, Expr(8, 0, 1, 7, 4), 0, 5},
        {"137 without a registry", 137, Expr(8, 0, 1, 7, 200), 1, 137},
        {"assign", 5, Expr(8, 0, 5, 7, -9), 1, -9},
        {"product truncated", 300, Expr(8, 0, 6, 7, 300), 1, static_cast<int16_t>(90000)},
        {"division toward zero", -7, Expr(8, 0, 7, 7, 2), 1, -3},
        {"divide by zero", 1, Expr(8, 0, 7, 7, 0), E(38), 1},
        {"flag test", 4, Expr(8, 0, 8, 7, 3), 1, 4},
        {"flag 17", 4, Expr(8, 0, 8, 7, 17), E(13), 4},
        {"flag 0 of a negative value", -1, Expr(8, 0, 8, 7, 0), 1, -1},
        {"flag 0 of a positive value", 1, Expr(8, 0, 8, 7, 0), 0, 1},
        {"flag set", 0, Expr(8, 0, 9, 7, 16), 1, static_cast<int16_t>(0x8000)},
        {"flag 0 set changes nothing", 5, Expr(8, 0, 9, 7, 0), 1, 5},
        {"flag clear", 7, Expr(8, 0, 10, 7, 2), 1, 5},
        {"increment and compare", 4, Expr(8, 0, 11, 7, 6), 1, 5},
        {"decrement and compare", 4, Expr(8, 0, 17, 7, 3), 0, 3},
        {"modulo of a negative", -7, Expr(8, 0, 12, 7, 3), 1, 1},
        {"modulo by a negative", 7, Expr(8, 0, 12, 7, -3), 1, 1},
        {"modulo by zero", 7, Expr(8, 0, 12, 7, 0), E(38), 7},
        {"and", 6, Expr(8, 0, 13, 7, 3), 1, 2},
        {"at least", 3, Expr(8, 0, 14, 7, 3), 1, 3},
        {"at most", 4, Expr(8, 0, 15, 7, 3), 0, 4},
        {"differs", 4, Expr(8, 0, 16, 7, 3), 1, 4},
        {"or", 4, Expr(8, 0, 18, 7, 3), 1, 7},
        {"xor", 6, Expr(8, 0, 19, 7, 3), 1, 5},
        {"absolute of the minimum", 0, Expr(8, 0, 20, 7, -32768), 1, -32768},
        {"no operator", 0, Expr(8, 0, 22, 7, 1), E(1), 0},
        {"store into a literal", 0, Expr(7, 0, 5, 7, 1), E(19), 0},
        {"modulo into a literal", 0, Expr(7, 0, 12, 7, 0), E(19), 0},
        {"right operand fails first", 0, Expr(8, 9, 5, 8, 8), E(2), 0},
    };
    for (const Case& c : cases) {
        Fresh();
        me->SetTemp(0, c.temp0);
        EXPECT_EQ(Run(&cQHPrimitives::Expression, c.bytes), c.result) << c.what;
        EXPECT_EQ(me->GetTemp(0), c.after) << c.what;
    }
}

// Temps, parameters (4, -2) and the local (0) against each other and
// literals: the variables most nodes name, and the errors of their indexes.
TEST_F(Primitives, ExpressionsOnFrameVariables) {
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t result;
        int16_t temp0, local0;  // afterwards
    };
    const std::vector<Case> cases = {
        {"parameter below a literal", Expr(9, 1, 1, 7, 0), 1, 3, 0},
        {"local from a parameter", Expr(25, 0, 5, 9, 0), 1, 3, 4},
        {"temp plus a parameter", Expr(8, 0, 3, 9, 1), 1, 1, 0},
        {"temp minus a temp", Expr(8, 0, 4, 8, 0), 1, 0, 0},
        {"parameter equals a temp", Expr(9, 0, 2, 8, 2), 1, 3, 0},
        {"local at least a parameter", Expr(25, 0, 14, 9, 1), 1, 3, 0},
        {"parameter at most a literal", Expr(9, 0, 15, 7, 3), 0, 3, 0},
        {"parameter past the arguments", Expr(9, 2, 5, 7, 1), E(8), 3, 0},
        {"local past the locals", Expr(25, 1, 5, 7, 1), E(8), 3, 0},
        {"negative temp", Expr(8, -1, 5, 7, 1), E(2), 3, 0},
        {"right parameter past the arguments", Expr(8, 0, 5, 9, 2), E(8), 3, 0},
        {"right local past the locals", Expr(8, 0, 1, 25, 5), E(8), 3, 0},
    };
    for (const Case& c : cases) {
        Fresh();
        me->SetTemp(0, 3);
        me->SetTemp(2, 4);
        EXPECT_EQ(Run(&cQHPrimitives::Expression, c.bytes), c.result) << c.what;
        EXPECT_EQ(me->GetTemp(0), c.temp0) << c.what;
        EXPECT_EQ(me->GetTopFrame()->GetLocal(0), c.local0) << c.what;
    }
}

TEST_F(Primitives, TwoWordCopiesAndRunFlagsLimitTheDestinations) {
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(8, 7, 21, 9, 0)), E(19));  // temp 7 has no second word
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(8, 6, 21, 9, 0)), 1);
    EXPECT_EQ(me->GetTemp(6), 4);
    EXPECT_EQ(me->GetTemp(7), -2);
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(8, 6, 21, 9, 1)), E(120));  // the last parameter

    Fresh(1);
    me->SetAttribute(1, 3);
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(0, 1, 5, 7, 9)), E(19));
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(0, 1, 2, 7, 3)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::Expression, Expr(8, 1, 5, 7, 9)), 1);  // temps keep their reference
    EXPECT_EQ(me->GetTemp(1), 9);
}

TEST_F(Primitives, RandomNumbersStayBelowTheirRange) {
    for (int16_t range : {0, 1}) {
        me->SetTemp(2, 55);
        EXPECT_EQ(Run(&cQHPrimitives::RandomNumber, Bytes().Word(0, 2).Word(1, 8).Word(2, range).Word(3, 7)), 1);
        EXPECT_EQ(me->GetTemp(2), 0) << range;
    }
    EXPECT_EQ(Run(&cQHPrimitives::RandomNumber, Bytes().Word(0, 2).Word(1, 7).Word(2, 5).Word(3, 7)), E(19));
}

TEST_F(Primitives, WaitTicksCountsOrSleeps) {
    struct Case {
        const char* what;
        uint8_t tickFlags;
        int32_t kind;  // 2: a person never sleeps
        int16_t counter;
        std::vector<int32_t> results;
        int16_t after;
        int16_t sleep;
    };
    const std::vector<Case> cases = {
        {"zero", kQHTickTimeAdvances, 0, 0, {1}, 0, -1},
        {"negative", kQHTickTimeAdvances, 0, -4, {1}, 0, -1},
        {"no clock, waiting", 0, 0, 3, {2, 2}, 3, -1},
        {"no clock, done", kQHTickFirstOfFrame, 0, 0, {1}, 0, -1},
        {"a person counts down", kQHTickTimeAdvances, 2, 3, {2, 2, 2, 1}, 0, -1},
        {"paused counts too", kQHTickPaused, 2, 1, {2, 1}, 0, -1},
        {"an object sleeps", kQHTickTimeAdvances, 0, 5, {2}, 5, 4},
    };
    for (const Case& c : cases) {
        type = NewObjectType(vm, {{9, c.kind}}, nullptr);
        Fresh();
        vm.simulator.tickFlags = c.tickFlags;
        me->GetTopFrame()->SetParam(1, c.counter);
        std::vector<int32_t> results;
        for (std::size_t i = 0; i < c.results.size(); ++i)
            results.push_back(Run(&cQHPrimitives::WaitTicks, Bytes().Word(0, 1)));
        EXPECT_EQ(results, c.results) << c.what;
        EXPECT_EQ(me->GetTopFrame()->GetParam(1), c.after) << c.what;
        EXPECT_EQ(vm.objects.GetIdValue(1), c.sleep) << c.what;
    }
    // The sleep runs out: the wait ends and the object is awake.
    vm.simulator.tickFlags = kQHTickTimeAdvances;
    vm.objects.SetIdValue(1, 0);
    EXPECT_EQ(Run(&cQHPrimitives::WaitTicks, Bytes().Word(0, 1)), 1);
    EXPECT_EQ(me->GetTopFrame()->GetParam(1), 0);
    EXPECT_EQ(vm.objects.GetIdValue(1), -1);
    EXPECT_EQ(Run(&cQHPrimitives::WaitTicks, Bytes().Word(0, 2)), E(8));
}

TEST_F(Primitives, WakingAStackObjectEndsItsWait) {
    vm.Put(kEventTree + 1, {{0, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 1});
    const int16_t counter = 50;
    ASSERT_TRUE(other->PushTree(vm.finder.Get(), &counter, 1, kEventTree + 1, 0, 2, 0, 1));
    vm.objects.SetIdValue(2, 40);
    EXPECT_EQ(Run(&cQHPrimitives::WakeStackObject, Bytes()), 1);
    EXPECT_EQ(other->GetTopFrame()->GetParam(0), 0);
    EXPECT_EQ(vm.objects.GetIdValue(2), 0);
    me->GetTopFrame()->SetStackObjectId(7);
    EXPECT_EQ(Run(&cQHPrimitives::WakeStackObject, Bytes()), E(21));
}

TEST_F(Primitives, TimersStartChangeAndDeleteAlarmsOnTheStackObject) {
    // Start: three evaluated parameters, repeating.
    Bytes start;
    start.Word(0, 3).Byte(3, static_cast<uint8_t>(kEventTree)).Byte(4, static_cast<uint8_t>(kEventTree >> 8));
    start.Byte(5, 2).Byte(6, 7).Byte(7, 11).Byte(9, 9).Byte(10, 0).Byte(12, 7).Byte(13, 13);
    ASSERT_EQ(Run(&cQHPrimitives::Timer, start), 1);
    ASSERT_EQ(other->AlarmCount(), 1u);
    const sQHObjectAlarm& alarm = other->AlarmAt(0);
    EXPECT_EQ(alarm.countdown, 3);
    EXPECT_EQ(alarm.treeId, kEventTree);
    EXPECT_EQ(alarm.flags, 1u);
    EXPECT_EQ(alarm.stackObjectId, 1);
    EXPECT_EQ(alarm.parameters[0], 11);
    EXPECT_EQ(alarm.parameters[1], 4);
    EXPECT_EQ(alarm.parameters[2], 13);
    EXPECT_EQ(static_cast<uint32_t>(me->GetTemp(0)), alarm.alarmId);

    Bytes modify = start;
    modify.Word(0, 9).Byte(5, 4).Byte(15, 1);
    EXPECT_EQ(Run(&cQHPrimitives::Timer, modify), 1);
    EXPECT_EQ(other->AlarmAt(0).countdown, 9);
    EXPECT_EQ(other->AlarmAt(0).flags, 2u);
    const int16_t id = me->GetTemp(0);
    me->SetTemp(0, static_cast<int16_t>(id + 1));
    EXPECT_EQ(Run(&cQHPrimitives::Timer, modify), 1);  // unknown id: nothing
    me->SetTemp(0, id);
    EXPECT_EQ(Run(&cQHPrimitives::Timer, Bytes(start).Byte(15, 7)), 1);
    EXPECT_EQ(other->AlarmCount(), 0u);
    me->GetTopFrame()->SetStackObjectId(0);
    EXPECT_EQ(Run(&cQHPrimitives::Timer, start), E(23));
}

TEST_F(Primitives, BreaksAndOperandChecks) {
    me->SetTemp(3, 1);
    EXPECT_EQ(Run(&cQHPrimitives::DebugBreak, Bytes().Word(0, 3).Word(1, 8)), E(62));
    EXPECT_EQ(Run(&cQHPrimitives::DebugBreak, Bytes().Word(0, 3).Word(1, 8).Byte(4, 1)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::DebugBreak, Bytes().Word(0, 4).Word(1, 8)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::CheckObjectOperand, Bytes().Word(0, 1).Word(1, 2)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::CheckObjectOperand, Bytes().Word(0, 2)), E(3));
    EXPECT_EQ(Run(&cQHPrimitives::CheckObjectOperand, Bytes().Word(1, 3)), E(3));
    me->GetTopFrame()->SetStackObjectId(0);
    EXPECT_EQ(Run(&cQHPrimitives::CheckObjectOperand, Bytes().Word(0, 1)), E(21));
}

TEST_F(Primitives, AlarmsFireRepeatAndGoInOrder) {
    int32_t fired = 0;
    bool answer = true;
    other->primitive = [&](cTestObject& o, cQHTreeStackFrame* frame, cIQHTreeNode*) {
        ++fired;
        EXPECT_EQ(frame->GetParam(0), 5);
        EXPECT_EQ(frame->GetStackObjectId(), 1);
        if (fired == 1)  // a fired tree may add alarms of its own object
            o.AddAlarm(1, kEventTree, 0, 1, 1, frame->GetParamRef(0));
        return answer ? kPrimitiveTrue : kPrimitiveFalse;
    };
    const int16_t params[10] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const int32_t repeating = other->AddAlarm(1, kEventTree, 1, 1, 10, params);
    EXPECT_EQ(other->AlarmAt(0).parameters[7], 12);
    // The alarm a fired tree adds is reached by the same walk.
    other->UpdateAlarms();
    EXPECT_EQ(fired, 2);
    ASSERT_EQ(other->AlarmCount(), 1u);  // the repeating one restarted
    other->UpdateAlarms();
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(other->AlarmCount(), 1u);
    answer = false;
    other->UpdateAlarms();
    EXPECT_EQ(other->AlarmCount(), 0u);  // a repeating alarm whose tree fails ends
    EXPECT_FALSE(other->RemoveAlarm(repeating));
}

// The dispatch: opcode 10 needs nothing, an opcode no table lists is
// error 5, and components are offered every node first.
TEST_F(Primitives, TheDispatchFallsBackAndOffersComponentsFirst) {
    vm.Put(kTree + 5, {{10, 1, kQHExitReturnFalse}, {4, kQHExitReturnTrue, kQHExitReturnTrue}});
    table->EntryAt(20)->SetActionTree(kTree + 5);
    cJBRefPtr<cCountingComponent> component(new cCountingComponent);
    EXPECT_EQ(me->RunEntryPoint(20, 0, nullptr, 0, false), 0);
    EXPECT_EQ(me->GetError(), 5);
    me->ClearError();
    ASSERT_TRUE(me->AttachComponent(1, component.Get()));
    component->handles = 4;
    EXPECT_EQ(me->RunEntryPoint(20, 0, nullptr, 0, false), 1);
    EXPECT_EQ(component->offers, 2);
    EXPECT_EQ(component->after, 2);
}

// An object class that watches its own dispatch.
class cWatchedDispatch final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    bool DispatchPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) override {
        ++dispatches;
        return cQHObjectInstance::DispatchPrimitive(frame, node, result);
    }
    int dispatches = 0;
};

// The run loop calls the primitives of the object module's own class
// directly and of every other class through its overrides: all three run
// the same nodes to the same end, errors and components included.
TEST_F(Primitives, EveryObjectClassRunsTheSameNodes) {
    // n0 temp 0 += 1; n1 temp 0 < 5, back to n0; n2 true; n3 attribute 1
    // := temp 0 (not a frame variable); n4 the component's or error 5.
    vm.Put(kTree + 5, {{2, 1, 1, Expr(8, 0, 3, 7, 1).Vector()},
                       {2, 0, 2, Expr(8, 0, 1, 7, 5).Vector()},
                       {10, 3, kQHExitReturnFalse},
                       {2, 4, 4, Expr(0, 1, 5, 8, 0).Vector()},
                       {4, kQHExitReturnTrue, kQHExitReturnTrue}});
    table->EntryAt(20)->SetActionTree(kTree + 5);
    struct Case {
        const char* what;
        std::function<cQHObjectInstance*()> make;
        int dispatches;  // of the watched class, else -1
    };
    cWatchedDispatch* watched = nullptr;
    const std::vector<Case> cases = {
        {"the module's class", [&] { return new cQHObjectInstance(type.type.Get(), &vm.objects); }, -1},
        {"an override of ExecutePrimitive", [&] { return new cTestObject(type.type.Get(), &vm.objects); }, -1},
        {"an override of DispatchPrimitive",
         [&] { return watched = new cWatchedDispatch(type.type.Get(), &vm.objects); }, 13 + 12},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cQHObjectInstance> object(c.make());
        object->SetObjectId(3);
        vm.objects.Put(3, object.Get());
        EXPECT_EQ(object->RunEntryPoint(20, 0, nullptr, 0, false), 0) << c.what;
        EXPECT_EQ(object->GetError(), 5) << c.what;
        EXPECT_EQ(object->GetTemp(0), 5) << c.what;
        EXPECT_EQ(object->GetAttribute(1), 5) << c.what;
        object->ClearError();
        object->SetTemp(0, 0);
        cJBRefPtr<cCountingComponent> component(new cCountingComponent);
        ASSERT_TRUE(object->AttachComponent(1, component.Get()));
        component->handles = 4;
        EXPECT_EQ(object->RunEntryPoint(20, 0, nullptr, 0, false), 1) << c.what;
        EXPECT_EQ(component->offers, 13) << c.what;
        EXPECT_EQ(component->after, 13) << c.what;
        if (c.dispatches >= 0) {
            EXPECT_EQ(watched->dispatches, c.dispatches) << c.what;
        }
        object->Clear();
        vm.objects.Put(3, nullptr);
    }
}

TEST_F(Primitives, ChangingGlobal53DuringANodeIsPublished) {
    vm.Put(kTree + 5, {{2, kQHExitReturnTrue, kQHExitReturnTrue, Bytes().Word(0, 53).Word(1, -1).Byte(5, 5).Byte(6, 6).Byte(7, 7).Vector()}});
    table->EntryAt(20)->SetActionTree(kTree + 5);
    EXPECT_EQ(me->RunEntryPoint(20, 0, nullptr, 0, false), 1);
    EXPECT_EQ(vm.simulator.globals[53], -1);
}

}  // namespace primitivetests
