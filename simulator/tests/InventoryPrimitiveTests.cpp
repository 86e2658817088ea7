// The inventory primitive over fake inventories of every kind: the
// singular and counted operations, the temporary token and its location
// words, copies in both directions, object packages and the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPeopleDescribe.h"
#include "simulator/tests/FakeInventory.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace inventoryprimitivetests {

using namespace vmbench;
using primfakes::cFakeInventory;
using primfakes::cFakeInventorySource;

constexpr int16_t kTree = 0x1000;
constexpr uint32_t kStackGuid = 0x00ABCDEF;
constexpr uint32_t kGuid = 0x12345678;

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

// The operand of one inventory operation; operands are (owner, index).
struct Op {
    uint8_t b[16] = {};
    Op(int kind, bool counted, uint8_t operation) {
        b[0] = static_cast<uint8_t>(kind | (counted ? 8 : 0));
        b[1] = 7;  // the inventory id is a literal
        b[4] = operation;
    }
    Op& Id(int16_t id) { return At(2, id); }
    Op& Guid(uint32_t guid) {
        for (int i = 0; i < 4; ++i)
            b[5 + i] = static_cast<uint8_t>(guid >> (8 * i));
        return *this;
    }
    Op& Byte(int n, uint8_t v) {
        b[n] = v;
        return *this;
    }
    Op& At(int n, int16_t v) {
        b[n] = static_cast<uint8_t>(v);
        b[n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    // The index, start or property operand (bytes 10-12) and the value,
    // count or result operand (bytes 13-15).
    Op& Index(uint8_t owner, int16_t index) { return Byte(10, owner).At(11, index); }
    Op& Value(uint8_t owner, int16_t index) { return Byte(13, owner).At(14, index); }
    Op& Flags0(uint8_t bits) { return Byte(0, static_cast<uint8_t>(b[0] | bits)); }
};

constexpr uint8_t kLiteral = 7;
constexpr uint8_t kTemp = 8;

cFakeInventorySource* gSource = nullptr;

class InventoryPrimitive : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        objfakes::RecordPartsDirector();
        ASSERT_TRUE(com.Init());
        gSource = &source;
        sQHVMComponents components = QHGetVMComponents();
        components.inventories = [] { return static_cast<cIQHInventorySource*>(gSource); };
        QHSetVMComponents(components);
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 1});
        type = NewObjectType(vm, {{kQHFieldGuid, static_cast<int32_t>(kStackGuid)}}, nullptr);
        me = New(1);
        other = New(2);
        ASSERT_NE(me->TemporaryToken(), nullptr);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 2, 1));
        me->GetTopFrame()->SetStackObjectId(2);
        for (auto [kind, id] : {std::pair{0, 0}, {1, 5}, {2, 6}, {3, 7}, {4, 0}})
            source.inventories[{kind, static_cast<int16_t>(id)}] = &inventories[kind];
    }
    void TearDown() override {
        objects.clear();
        com.Shutdown();
        vm.Stop();
        gSource = nullptr;
    }
    cTestObject* New(int16_t id) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    int32_t Run(const Op& op) {
        try {
            return cQHPrimitives::ManageInventory(*me, me->GetTopFrame(), op.b);
        } catch (const cQHVMError& e) {
            return E(e.GetCode());
        }
    }
    cFakeInventory& Global() { return inventories[0]; }
    std::vector<uint32_t> Guids(const std::vector<cIQHInventoryToken*>& list) {
        std::vector<uint32_t> out;
        for (cIQHInventoryToken* t : list)
            out.push_back(t->GetGuid());
        return out;
    }
    std::vector<int16_t> Words() { return std::vector<int16_t>(me->GetExtraWords(), me->GetExtraWords() + 8); }

    cVMHost vm;
    cJBCOM com;
    cFakeInventory inventories[5];
    cFakeInventorySource source;
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
};

TEST_F(InventoryPrimitive, ChoosingTheInventory) {
    EXPECT_EQ(Run(Op(0, false, 0).Guid(1)), kPrimitiveTrue);
    EXPECT_EQ(Run(Op(1, false, 0).Guid(1).Id(5)), kPrimitiveTrue);
    EXPECT_EQ(Run(Op(4, false, 0).Guid(1).Id(99)), kPrimitiveTrue) << "the game-wide inventory ignores the id";
    EXPECT_EQ(Run(Op(1, false, 0).Guid(1).Id(6)), E(87)) << "no lot 6";
    EXPECT_EQ(Run(Op(5, false, 0).Guid(1)), E(87)) << "kind 5";
    EXPECT_EQ(Run(Op(0, false, 20)), kPrimitiveFalse) << "past the singular operations";
    EXPECT_EQ(Run(Op(0, true, 12)), kPrimitiveFalse) << "past the counted operations";
    EXPECT_EQ(Global().GetSingularCount(), 1);
    EXPECT_EQ(inventories[1].GetSingularCount(), 1);
    EXPECT_EQ(inventories[4].GetSingularCount(), 1);
}

TEST_F(InventoryPrimitive, SingularAddRemoveAndCount) {
    EXPECT_EQ(Run(Op(0, false, 0)), kPrimitiveTrue) << "GUID of the stack object";
    EXPECT_EQ(Run(Op(0, false, 0).Guid(kGuid).Flags0(0x10)), kPrimitiveTrue);
    EXPECT_EQ(Guids(Global().singular), (std::vector<uint32_t>{kStackGuid, kGuid}));
    EXPECT_EQ(Global().singular[1]->GetFlags(), 1) << "the filter values become the flags";
    me->GetTopFrame()->SetStackObjectId(0);
    EXPECT_EQ(Run(Op(0, false, 0)), E(21));

    Global().Put(kGuid, 4);  // marked for deletion: never removed by a filter
    EXPECT_EQ(Run(Op(0, false, 13).Value(kTemp, 0)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 2) << "the marked token is not counted";
    EXPECT_EQ(Run(Op(0, false, 10).Value(kTemp, 0)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 3);
    EXPECT_EQ(Run(Op(0, false, 10).Value(kLiteral, 0)), E(89));
    // Visible tokens of the GUID only (mask flag bit 0).
    EXPECT_EQ(Run(Op(0, false, 2).Guid(kGuid).Flags0(0x10).Byte(9, 1 << 2)), kPrimitiveTrue);
    EXPECT_EQ(Guids(Global().singular), (std::vector<uint32_t>{kStackGuid, kGuid}));
    EXPECT_EQ(Run(Op(0, false, 2).Guid(kGuid)), kPrimitiveFalse) << "only the marked token is left";
    EXPECT_EQ(Run(Op(0, false, 1).Index(kLiteral, 2)), kPrimitiveTrue);
    EXPECT_EQ(Run(Op(0, false, 1).Index(kLiteral, 2)), kPrimitiveFalse);
    EXPECT_EQ(Run(Op(0, false, 1).Index(kLiteral, -32768)), kPrimitiveFalse);
}

TEST_F(InventoryPrimitive, SingularSearchesWalkFromTheCurrentToken) {
    for (int i = 0; i < 4; ++i)
        Global().Put(i == 2 ? kGuid + 1 : kGuid, 0);
    struct Case {
        const char* what;
        Op op;
        int16_t start;
        int32_t result;
        int16_t after;
    };
    const Case cases[] = {
        {"forward from 0 finds the first", Op(0, false, 3).Guid(kGuid).Index(kTemp, 0), 0, kPrimitiveTrue, 1},
        {"forward skips the other GUID", Op(0, false, 3).Guid(kGuid).Index(kTemp, 0), 2, kPrimitiveTrue, 4},
        {"forward from the last finds nothing", Op(0, false, 3).Guid(kGuid).Index(kTemp, 0), 4, kPrimitiveFalse, 4},
        {"reverse from 0 starts at the last", Op(0, false, 3).Guid(kGuid).Index(kTemp, 0).Flags0(0x80), 0,
         kPrimitiveTrue, 4},
        {"reverse from 4", Op(0, false, 3).Guid(kGuid).Index(kTemp, 0).Flags0(0x80), 4, kPrimitiveTrue, 2},
        {"reverse from 1 finds nothing", Op(0, false, 12).Index(kTemp, 0).Flags0(0x80), 1, kPrimitiveFalse, 1},
        {"any GUID", Op(0, false, 12).Index(kTemp, 0), 2, kPrimitiveTrue, 3},
        {"the start names no variable", Op(0, false, 12).Index(kLiteral, 0), 0, E(19), 0},
    };
    for (const Case& c : cases) {
        me->SetTemp(0, c.start);
        EXPECT_EQ(Run(c.op), c.result) << c.what;
        EXPECT_EQ(me->GetTemp(0), c.after) << c.what;
    }
}

TEST_F(InventoryPrimitive, SingularProperties) {
    cIQHInventoryToken* token = Global().Put(kGuid, 0, {4});
    EXPECT_EQ(Run(Op(0, false, 4).Index(kLiteral, 1).Value(kLiteral, 9)), kPrimitiveTrue);
    EXPECT_EQ(Run(Op(0, false, 4).Index(kLiteral, 2).Value(kLiteral, 9)), kPrimitiveFalse);
    EXPECT_EQ(Run(Op(0, false, 5).Index(kLiteral, 1).Value(kLiteral, 0)), E(89));
    EXPECT_EQ(token->GetPropertyCount(), 2) << "a bad result operand pops nothing";
    EXPECT_EQ(Run(Op(0, false, 5).Index(kLiteral, 1).Value(kTemp, 3)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(3), 9);
    // Token 1, property 5 (past the end) = 7: the list grows with zeros.
    EXPECT_EQ(Run(Op(0, false, 14).Byte(6, kLiteral).At(7, 1).Index(kLiteral, 5).Value(kLiteral, 7)),
              kPrimitiveTrue);
    EXPECT_EQ(std::vector<int16_t>(token->PropertiesBegin(), token->PropertiesEnd()),
              (std::vector<int16_t>{4, 0, 0, 0, 7}));
    EXPECT_EQ(Run(Op(0, false, 14).Byte(6, kLiteral).At(7, 1).Index(kLiteral, 0).Value(kLiteral, 7)),
              kPrimitiveTrue) << "property 0 changes nothing";
    EXPECT_EQ(token->GetPropertyCount(), 5);
    EXPECT_EQ(Run(Op(0, false, 15).Byte(6, kLiteral).At(7, 1).Index(kLiteral, 5).Value(kTemp, 2)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 7);
    EXPECT_EQ(Run(Op(0, false, 15).Byte(6, kLiteral).At(7, 2).Index(kLiteral, 5).Value(kTemp, 2)), kPrimitiveFalse);
}

TEST_F(InventoryPrimitive, TheTemporaryTokenRemembersWhereItCameFrom) {
    Global().Put(1, 0);
    Global().Put(0x00020003, 9, {5, 6});
    inventories[2].Put(1, 0);
    EXPECT_EQ(Run(Op(0, false, 6).Index(kLiteral, 2)), kPrimitiveTrue);
    EXPECT_EQ(Words(), (std::vector<int16_t>{0, 0, 0, 1, 3, 2, 9, 2}));
    EXPECT_EQ(Run(Op(0, false, 7).Index(kLiteral, 2).Value(kTemp, 0)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 6);
    EXPECT_EQ(Run(Op(0, false, 7).Index(kLiteral, 3).Value(kTemp, 0)), kPrimitiveFalse);
    EXPECT_EQ(Run(Op(0, false, 8).Index(kLiteral, 1).Value(kLiteral, 50)), kPrimitiveTrue);
    // Saving back needs no inventory operand: the location words say where.
    EXPECT_EQ(Run(Op(3, false, 9).Id(99)), kPrimitiveTrue);
    EXPECT_EQ(Global().singular[1]->GetProperty(0), 50);
    // A tree changed the flags word: the added token takes it.
    me->GetExtraWords()[6] = 17;
    EXPECT_EQ(Run(Op(2, false, 11).Id(6)), kPrimitiveTrue);
    ASSERT_EQ(inventories[2].GetSingularCount(), 2);
    EXPECT_EQ(inventories[2].singular[1]->GetFlags(), 17);
    EXPECT_EQ(inventories[2].singular[1]->GetProperty(0), 50);

    me->TemporaryToken()->SetInstanceId(44);
    EXPECT_EQ(Run(Op(0, false, 11)), E(156));
    EXPECT_EQ(Run(Op(0, false, 9)), E(156));
    me->TemporaryToken()->SetInstanceId(0);
    Global().singular[1]->SetInstanceId(45);
    EXPECT_EQ(Run(Op(0, false, 9)), E(157));
    me->GetExtraWords()[0] = 6;
    EXPECT_EQ(Run(Op(0, false, 9)), E(87)) << "a kind word past the kinds";
}

TEST_F(InventoryPrimitive, CountedOperations) {
    cFakeInventory& global = Global();
    EXPECT_EQ(Run(Op(0, true, 0).Guid(kGuid).Byte(9, 3).Value(kLiteral, 0)), kPrimitiveFalse) << "count 0";
    EXPECT_EQ(Run(Op(0, true, 0).Guid(kGuid).Byte(9, 3).Value(kLiteral, 5000).Flags0(0x30)), kPrimitiveTrue);
    EXPECT_EQ(Run(Op(0, true, 0).Guid(kGuid).Byte(9, 3).Value(kLiteral, 30000)), kPrimitiveTrue);
    ASSERT_EQ(global.GetCountedCount(), 1);
    EXPECT_EQ(global.counted[0]->GetProperty(0), 32767);
    EXPECT_EQ(global.counted[0]->GetFlags(), 3);
    EXPECT_EQ(Run(Op(0, true, 0).Byte(9, 4).Value(kLiteral, 2)), kPrimitiveTrue) << "stack object's GUID";
    // Counted 6 writes the count and the 1-based position.
    EXPECT_EQ(Run(Op(0, true, 6).Byte(9, 4).Index(kTemp, 1).Value(kTemp, 0)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 2);
    EXPECT_EQ(me->GetTemp(1), 2);
    EXPECT_EQ(Run(Op(0, true, 6).Byte(9, 4).Index(kLiteral, 1).Value(kTemp, 0)), E(89));
    // Set to next by category, the GUID into temps 2 and 3.
    me->SetTemp(1, 0);
    EXPECT_EQ(Run(Op(0, true, 9).Byte(9, 4).Index(kTemp, 1).Value(kTemp, 2)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(1), 2);
    EXPECT_EQ(static_cast<uint16_t>(me->GetTemp(2)), kStackGuid & 0xFFFF);
    EXPECT_EQ(me->GetTemp(3), static_cast<int16_t>(kStackGuid >> 16));
    EXPECT_EQ(Run(Op(0, true, 9).Byte(9, 4).Index(kTemp, 1).Value(kTemp, 2)), kPrimitiveFalse) << "no later one";
    me->SetTemp(1, 0);
    EXPECT_EQ(Run(Op(0, true, 9).Byte(9, 4).Index(kTemp, 1).Value(kTemp, 7)), E(120)) << "temp 7 has no next";
    // Removing more than the count removes the token; index 0 is refused.
    EXPECT_EQ(Run(Op(0, true, 2).Guid(kGuid).Byte(9, 3).Value(kLiteral, 32767)), kPrimitiveTrue);
    EXPECT_EQ(global.GetCountedCount(), 1);
    EXPECT_EQ(Run(Op(0, true, 5).Index(kLiteral, 0)), E(116));
    EXPECT_EQ(Run(Op(0, true, 5).Index(kLiteral, 2)), kPrimitiveFalse);
    EXPECT_EQ(Run(Op(0, true, 10).Value(kTemp, 0)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 1);
    EXPECT_EQ(Run(Op(0, true, 8).Index(kLiteral, 1)), kPrimitiveTrue);
    EXPECT_EQ(Words(), (std::vector<int16_t>{0, 0, 1, 0, static_cast<int16_t>(kStackGuid & 0xFFFF),
                                              static_cast<int16_t>(kStackGuid >> 16), 0, 2}));
    EXPECT_EQ(Run(Op(0, true, 4).Byte(9, 4)), kPrimitiveTrue);
    EXPECT_EQ(global.GetCountedCount(), 0);
}

TEST_F(InventoryPrimitive, CopiesGoInOppositeDirections) {
    inventories[3].Put(kGuid, 1, {8}, 40);
    inventories[3].AddCounted(kGuid, 2, 0, 10);
    Global().AddCounted(kGuid + 1, 2, 0, 4);
    // Singular 18: the chosen inventory takes the other's token.
    Global().ownerGroup = 77;
    EXPECT_EQ(Run(Op(0, false, 18).Byte(6, 3).Value(kLiteral, 7).Index(kLiteral, 1)), kPrimitiveTrue);
    ASSERT_EQ(Global().GetSingularCount(), 1);
    EXPECT_EQ(Global().singular[0]->GetInstanceId(), 1040);
    EXPECT_EQ(Run(Op(0, false, 18).Byte(6, 3 | 8).Value(kLiteral, 7).Index(kLiteral, 1)), kPrimitiveFalse);
    EXPECT_EQ(Run(Op(0, false, 18).Byte(6, 3).Value(kLiteral, 8).Index(kLiteral, 1)), E(87));
    // Counted 11: the other inventory takes the chosen one's token.
    EXPECT_EQ(Run(Op(0, true, 11).Byte(6, 3 | 8).Value(kLiteral, 7).Index(kLiteral, 1)), kPrimitiveTrue);
    EXPECT_EQ(inventories[3].GetCountedCount(), 2);
    EXPECT_EQ(Global().GetCountedCount(), 1);
    EXPECT_EQ(Run(Op(0, true, 11).Byte(6, 3 | 8).Value(kLiteral, 7).Index(kLiteral, 2)), kPrimitiveFalse);
}

TEST_F(InventoryPrimitive, ObjectsGoIntoPackagesAndComeBack) {
    EXPECT_EQ(Run(Op(0, false, 16)), kPrimitiveFalse) << "no instance store";
    Global().ownerGroup = 77;
    vm.objects.savedPackage = 0;
    EXPECT_EQ(Run(Op(0, false, 16)), kPrimitiveFalse) << "the archive failed";
    vm.objects.savedPackage = 501;
    EXPECT_EQ(Run(Op(0, false, 19).Flags0(0x10)), kPrimitiveTrue);
    ASSERT_EQ(Global().GetSingularCount(), 1);
    EXPECT_EQ(Global().singular[0]->GetGuid(), kStackGuid);
    EXPECT_EQ(Global().singular[0]->GetInstanceId(), 501);
    EXPECT_EQ(Global().singular[0]->GetFlags(), 1);
    EXPECT_EQ(vm.objects.packageCalls, (std::vector<std::string>{"save 2 77 0", "save 2 77 1"}));

    vm.objects.loadedObject = 1;
    EXPECT_EQ(Run(Op(0, false, 17).Index(kLiteral, 1)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTopFrame()->GetStackObjectId(), 1);
    EXPECT_EQ(vm.objects.packageCalls.back(), "load 501 77");
    EXPECT_EQ(Global().GetSingularCount(), 1) << "the token stays";
    vm.objects.loadedObject = 30;
    EXPECT_EQ(Run(Op(0, false, 17).Index(kLiteral, 1)), kPrimitiveFalse) << "no object with the new id";
    Global().Put(kGuid, 0);
    EXPECT_EQ(Run(Op(0, false, 17).Index(kLiteral, 2)), kPrimitiveFalse) << "no registry";
}

std::string Describe(const Op& op) {
    cXKString out;
    EXPECT_TRUE(QHDescribePeoplePrimitive(nullptr, nullptr, 51, op.b, out, 0x1000));
    return out.CStr();
}

TEST(InventoryDescribe, BothLists) {
    struct Case {
        Op op;
        const char* expected;
    };
    const Case cases[] = {
        {Op(0, false, 0), "(Access the Global Singular Inventory. Add token of GUID from Stack Object.)"},
        {Op(4, true, 10).Value(8, 2),
         "(Access the Game-Wide Counted Inventory from ID 0. Store the count of the tokens in this inventory into "
         "owner 8 2.)"},
        {Op(0, false, 2).Guid(5).Flags0(0x10).Byte(9, (1 | 8) << 2),
         "(Access the Global Singular Inventory. Remove visible non-shopping tokens  of GUID: semi or global file.)"},
        {Op(0, false, 12).Index(8, 0).Flags0(0x80), "(Access the Global Singular Inventory. Set To Next token. "
                                                     "Starting at index from owner 8 0, Reversed.)"},
        {Op(0, true, 11).Byte(6, 2).Index(8, 1).Value(7, 3),
         "(Access the Global Counted Inventory. \nCopy token at index owner 8 1 from the Family inventory with id 3. )"},
        {Op(0, true, 9).Byte(9, 3).Index(8, 1), "(Access the Global Counted Inventory. Set To Next token  with "
                                                 "category 3. Starting at index from owner 8 1.)"},
        {Op(0, false, 8), "(Access the Global Singular Inventory. )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.op), c.expected);
}

}  // namespace inventoryprimitivetests
