#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace operandtests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;

// Me (id 1) running a frame of tree 0x1000 with parameters (4, -2) and one
// local, and a stack object (id 2) that may be taken away.
class Operands : public ::testing::Test {
public:
    void SetUp() override {
        vm.Start();
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 1});
        type = NewObjectType(vm, {{58, 10}, {59, 2}}, nullptr);
        Fresh();
    }
    // New objects standing on the frame.
    void Fresh() {
        objects.clear();
        me = New(1);
        other = New(2);
        const int16_t params[2] = {4, -2};
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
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
    // The value, or the VM error code as 100000 + code.
    int32_t Eval(int16_t owner, int16_t index, cQHShortVarRef* ref = nullptr, bool frameOnly = false) {
        try {
            return me->EvaluateDataReference(owner, index, ref, nullptr, nullptr, frameOnly, false);
        } catch (const cQHVMError& e) {
            return 100000 + e.GetCode();
        }
    }

    cVMHost vm;
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
};

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

TEST_F(Operands, OwnersReadTheirVariablesAndCheckInOrder) {
    struct Case {
        int16_t owner, index;
        std::function<void(Operands&)> prepare;
        int32_t expected;
    };
    auto noStackObject = [](Operands& t) { t.me->GetTopFrame()->SetStackObjectId(9); };
    const std::vector<Case> cases = {
        {0, 3, [](Operands& t) { t.me->SetAttribute(3, 33); }, 33},
        {0, -1, nullptr, E(6)},
        {0, 10, nullptr, E(6)},
        {1, 2, [](Operands& t) { t.other->SetAttribute(2, 12); }, 12},
        {1, 2, noStackObject, E(10)},
        {2, 0, nullptr, E(6)},
        {3, 107, [](Operands& t) { t.me->SetObjectData(107, 7); }, 7},
        {3, 108, nullptr, E(7)},
        {4, 200, noStackObject, E(7)},
        {4, 5, noStackObject, E(10)},
        {4, 5, [](Operands& t) { t.other->SetObjectData(5, -5); }, -5},
        {6, 55, [](Operands& t) { t.vm.simulator.globals[55] = 9; }, 9},
        {6, 56, nullptr, E(63)},
        {7, -300, nullptr, -300},
        {8, 7, [](Operands& t) { t.me->SetTemp(7, 70); }, 70},
        {8, 8, nullptr, E(2)},
        {9, 1, nullptr, -2},
        {9, 2, nullptr, E(8)},
        {10, 0, nullptr, 2},
        {10, 1, nullptr, E(15)},
        {11, 0, [](Operands& t) { t.me->SetTemp(0, 3); t.me->SetTemp(3, 30); }, 30},
        {11, 0, [](Operands& t) { t.me->SetTemp(0, 9); }, E(2)},
        {13, 1, [](Operands& t) { t.other->SetTemp(1, 11); }, 11},
        {14, 16, nullptr, E(26)},
        {14, 0, nullptr, E(28)},
        {15, 16, noStackObject, E(26)},
        {15, 1, noStackObject, E(21)},
        {16, 0, nullptr, E(27)},
        {19, 199, nullptr, E(33)},
        {19, 1, nullptr, E(28)},
        {20, 0, nullptr, E(27)},
        {22, 1, nullptr, 0},  // parameter 1 is -2: an empty reference
        {22, 0, [](Operands& t) { t.other->SetAttribute(4, 44); }, 44},
        {22, 0, noStackObject, E(21)},
        {22, 2, nullptr, E(8)},
        {23, 6, nullptr, E(41)},
        {25, 0, [](Operands& t) { t.me->GetTopFrame()->SetLocal(0, 25); }, 25},
        {25, 1, nullptr, E(8)},
        {26, 5, nullptr, E(46)},
        {33, 0, nullptr, E(58)},
        {34, 0, nullptr, E(60)},
        {34, 15, nullptr, 0},
        {39, 7, [](Operands& t) { t.me->GetExtraWords()[7] = 39; }, 39},
        {39, 8, nullptr, E(86)},
        {41, 1, nullptr, -1},
        {41, 2, nullptr, E(108)},
        {43, 0, nullptr, E(109)},
        {45, 0, nullptr, E(109)},
        {46, 0, [](Operands& t) { t.me->SetTemp(0, -1); }, 0},
        {44, 0, noStackObject, E(21)},
        {12, 0, nullptr, E(28)},  // a person-only owner on an object
        {52, 0, nullptr, E(9)},
        {-2, 0, nullptr, E(9)},
        {-1, 0, nullptr, E(91)},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.prepare)
            c.prepare(*this);
        EXPECT_EQ(Eval(c.owner, c.index), c.expected) << "owner " << c.owner << " index " << c.index;
    }
}

}  // namespace operandtests
