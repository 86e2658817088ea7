// Find Location For's routing-slot kinds over the real route object on the
// route's grid lot: the slot comes from a parameter, a local, the operand or
// the lot's global list; the route's goals are tried in order with the
// facings the operand allows.
#include <cstdint>
#include <vector>

#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/tests/RouteTestSupport.h"

using namespace routeobjecttests;

namespace findlocationatslottests {

class FindLocationAtSlot : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        // The reference object runs a tree whose stack object is the mover;
        // the slot looks one to two tiles along -x of the reference.
        constexpr int16_t kTree = 0x1000;
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 2});
        const int16_t params[2] = {1, 0};
        ASSERT_TRUE(target->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
        target->GetTopFrame()->SetStackObjectId(mover->GetObjectId());
        target->GetTopFrame()->SetLocal(0, 1);
        target->AddRoutingSlotEntry(MakeSlot({}).Get());
        target->AddRoutingSlotEntry(Slot(-2).Get());
    }
    static cJBRefPtr<cIQHRoutingSlot> Slot(int32_t facing) {
        return MakeSlot({.flags = 1, .a = 1.0f, .b = 2.0f, .c = 1.0f, .facing = facing, .w0 = 1});
    }
    int32_t Run(uint8_t kind, uint8_t number, uint8_t excludedFacings = 0) {
        uint8_t operand[16] = {};
        operand[0] = kind;
        operand[3] = excludedFacings;
        operand[10] = number;
        try {
            return cQHPrimitives::FindLocationFor(*target, target->GetTopFrame(), operand);
        } catch (const cQHVMError& e) {
            return 100000 + e.GetCode();
        }
    }
};

TEST_F(FindLocationAtSlot, EveryWayOfNamingTheSlotFindsItsFirstFreeGoal) {
    vm.objects.globalRoutingSlots.push_back(cJBRefPtr<cIJBUnknown>(Slot(-2).Get()));
    struct Case {
        const char* what;
        uint8_t kind;
        uint8_t number;
    };
    const Case cases[] = {
        {"slot in parameter 0", 5, 0}, {"slot in local 0", 6, 0}, {"literal slot", 7, 1}, {"global slot", 8, 0}};
    for (const Case& c : cases) {
        mover->moves.clear();
        mover->rotations.clear();
        EXPECT_EQ(Run(c.kind, c.number), kPrimitiveTrue) << c.what;
        ASSERT_EQ(mover->moves.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(mover->moves[0].x, 7.5f) << c.what;
        EXPECT_FLOAT_EQ(mover->moves[0].y, 8.5f) << c.what;
        // Facing the reference object.
        EXPECT_EQ(mover->rotations, std::vector<int32_t>{6}) << c.what;
    }
    EXPECT_EQ(Run(8, 1), 100027);
    EXPECT_EQ(Run(7, 2), 100027);
}

TEST_F(FindLocationAtSlot, AnyFacingSlotTriesOnlyTheFacingsTheOperandAllows) {
    target->SetRoutingSlotEntry(1, Slot(-3).Get());
    // Only facing E (bit 2) allowed: step 6 (its negation is 2) from the
    // reference's rotation index, 2 for its data word 1 of 0.
    EXPECT_EQ(Run(7, 1, static_cast<uint8_t>(~(1u << 2))), kPrimitiveTrue);
    EXPECT_EQ(mover->rotations, std::vector<int32_t>{0});
    target->SetObjectData(kQHDataDirection, 6);
    mover->rotations.clear();
    EXPECT_EQ(Run(7, 1, static_cast<uint8_t>(~(1u << 2))), kPrimitiveTrue);
    EXPECT_EQ(mover->rotations, std::vector<int32_t>{2});
    // Every facing excluded: no goal is taken.
    mover->moves.clear();
    EXPECT_EQ(Run(7, 1, 0xFF), kPrimitiveFalse);
    EXPECT_TRUE(mover->moves.empty());
}

}  // namespace findlocationatslottests
