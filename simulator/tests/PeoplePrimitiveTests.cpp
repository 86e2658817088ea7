// The primitives that act on persons: relationship variables between two
// persons or objects, and fulfilled wants.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPeopleDescribe.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/PrimitiveServiceFakes.h"

namespace peopleprimitivetests {

using namespace vmbench;
using primfakes::cPersonObject;

constexpr int16_t kTree = 0x1000;
constexpr uint8_t kLiteral = 7;
constexpr uint8_t kTemp = 8;

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

struct Bytes {
    uint8_t b[16] = {};
    Bytes& Byte(int n, uint8_t v) {
        b[n] = v;
        return *this;
    }
    Bytes& At(int n, int16_t v) {
        b[n] = static_cast<uint8_t>(v);
        b[n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Bytes& Ref(int ownerByte, uint8_t owner, int16_t index) { return Byte(ownerByte, owner).At(ownerByte + 1, index); }
};

// Neighbours by id: real person descriptions with their own relationship
// stores.
using cFakeNeighbours = cFakeNeighbourRegistry;

cFakeNeighbours* gNeighbours = nullptr;

class PeoplePrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        objfakes::RecordPartsDirector();
        ASSERT_TRUE(com.Init());
        gNeighbours = &neighbours;
        sQHVMComponents components = QHGetVMComponents();
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(gNeighbours); };
        QHSetVMComponents(components);
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 1});
            type = NewObjectType(vm, {{kQHFieldGuid, 0x1111}}, nullptr);
        personType = NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
        me = New(1, type);
        other = New(2, type);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 2, 1));
    }
    void TearDown() override {
        persons.clear();
        objects.clear();
        neighbours.records.clear();
        com.Shutdown();
        vm.Stop();
        gNeighbours = nullptr;
    }
    cTestObject* New(int16_t id, const sObjectType& t) {
        objects.emplace_back(new cTestObject(t.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    cPersonObject* NewPerson(int16_t id, int16_t neighbourId) {
        persons.emplace_back(new cPersonObject(personType.type.Get(), &vm.objects));
        cPersonObject* person = persons.back().Get();
        person->SetObjectId(id);
        person->personData.data[31] = neighbourId;
        vm.objects.Put(id, person);
        return person;
    }
    using Executor = int32_t (*)(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*);
    int32_t Run(Executor executor, const Bytes& bytes) {
        try {
            return executor(*me, me->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return E(e.GetCode());
        }
    }
    static cIQHRelationshipStore* Table(cIQHObjectInstance* object) {
        return static_cast<cIQHRelationshipStore*>(object->GetSceneBinding2());
    }
    // Variable v between ids a and b; the value operand is temp 0.
    static Bytes Between(uint8_t v, uint8_t flags, int16_t a, int16_t b) {
        return Bytes().Byte(0, v).Byte(1, flags).Ref(2, kLiteral, a).Ref(5, kLiteral, b).Ref(8, kTemp, 0);
    }

    cVMHost vm;
    cJBCOM com;
    cFakeNeighbours neighbours;
    wantfake::cFakeWantServices wants;
    sObjectType type;
    sObjectType personType;
    std::vector<cJBRefPtr<cTestObject>> objects;
    std::vector<cJBRefPtr<cPersonObject>> persons;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
};

TEST_F(PeoplePrimitives, AccessVariableBetweenObjectsGrowsTheirTable) {
    Table(me)->SetArraySize(1, 2, 2);
    Table(me)->SetArrayValue(2, 1, 55);
    me->SetTemp(0, -1);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(3, 1, 1, 2)), kPrimitiveFalse) << "too small";
    EXPECT_EQ(Table(me)->GetArraySize(2), 2);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(3, 0, 1, 2)), kPrimitiveTrue);
    EXPECT_EQ(Table(me)->GetArraySize(2), 4);
    EXPECT_EQ(me->GetTemp(0), 0) << "a new entry reads 0";
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(1, 8, 1, 2)), kPrimitiveTrue) << "own table";
    EXPECT_EQ(me->GetTemp(0), 55);
    me->SetTemp(0, 12);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(0, 4, 1, 2)), kPrimitiveTrue);
    EXPECT_EQ(Table(me)->GetArrayValue(2, 0), 12);
    Table(me)->SetArrayValue(2, 0, 70000);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(0, 0, 1, 2)), E(20));
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(0, 0, 1, 2).Ref(8, kLiteral, 0)), E(19));
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(0, 0, 1, 9)), E(23));
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(0, 8, 9, 1)), E(23));
}

TEST_F(PeoplePrimitives, AccessVariableBetweenPersonsUsesTheNeighbourTable) {
    neighbours.Add(40);
    neighbours.Add(41);
    NewPerson(5, 40);
    NewPerson(6, 41);
    me->SetTemp(0, 33);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(2, 4, 5, 6)), kPrimitiveTrue);
    cIQHRelationshipStore* table = neighbours.GetNeighbor(40, 1)->GetRelationshipStore();
    EXPECT_EQ(table->GetArrayValue(41, 2), 33);
    me->SetTemp(0, 0);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(2, 2, 40, 41)), kPrimitiveTrue) << "by neighbour ids";
    EXPECT_EQ(me->GetTemp(0), 33);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(2, 2, 40, 42)), E(28));
    NewPerson(7, 43);
    EXPECT_EQ(Run(&cQHPrimitives::AccessVariableBetween, Between(2, 0, 5, 7)), E(104)) << "no neighbour record";
}

TEST_F(PeoplePrimitives, SatisfyWantFillsTheRecordByWantType) {
    NewPerson(5, 40);
    NewPerson(6, 41);
    neighbours.Add(41);
    const uint32_t wantIds[] = {100, 101, 102, 103, 104, 105, 106};
    for (int t = 0; t <= 6; ++t)
        wants.Define(wantIds[t], 0, 0, t);
    struct Case {
        const char* what;
        uint32_t want;
        uint8_t flags;
        int16_t one;
        std::vector<int64_t> report;  // neighbour, want, type, a, b, object; empty: an error
        int32_t error;
    };
    const Case cases[] = {
        {"value", 100, 0, 9, {40, 100, 0, 0, 9, 0}, 0},
        {"person by neighbour id", 101, 2, 41, {40, 101, 1, 41, 7, 0}, 0},
        {"person by object id", 101, 0, 6, {40, 101, 1, 41, 7, 0}, 0},
        {"object", 102, 0, 2, {40, 102, 2, 0x1111, 7, 2}, 0},
        {"category is recorded as object", 103, 0, 0, {40, 103, 2, 0, 7, 0}, 0},
        {"skill", 104, 0, 9, {40, 104, 4, 9, 7, 0}, 0},
        {"career", 105, 0, 2, {40, 105, 5, 0x1111, 7, 0}, 0},
        {"career of no object", 105, 0, 30, {}, 23},
        {"unknown want", 999, 0, 9, {}, 7},
        {"person not a neighbour", 101, 2, 77, {}, 28},
    };
    for (const Case& c : cases) {
        wants.satisfied.clear();
        Bytes bytes = Bytes().Ref(0, kLiteral, 5).Ref(7, kLiteral, c.one).Ref(10, kLiteral, 7).Byte(13, c.flags);
        for (int i = 0; i < 4; ++i)
            bytes.Byte(3 + i, static_cast<uint8_t>(c.want >> (8 * i)));
        const int32_t result = Run(&cQHPrimitives::SatisfyWant, bytes);
        if (c.error) {
            EXPECT_EQ(result, E(c.error)) << c.what;
            continue;
        }
        EXPECT_EQ(result, kPrimitiveTrue) << c.what;
        ASSERT_EQ(wants.satisfied.size(), 1u) << c.what;
        EXPECT_EQ(wants.satisfied[0], c.report) << c.what;
    }
    EXPECT_EQ(Run(&cQHPrimitives::SatisfyWant, Bytes().Ref(0, kLiteral, 2).Byte(3, 100)), E(28)) << "no person";
    wants.satisfyAnswer = false;
    EXPECT_EQ(Run(&cQHPrimitives::SatisfyWant, Bytes().Ref(0, kLiteral, 5).Byte(3, 100)), kPrimitiveFalse);
}

TEST(PeopleDescribe, OperandTexts) {
    struct Case {
        uint16_t opcode;
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {26, Bytes().Byte(0, 3).Byte(1, 1 | 2 | 4).Ref(2, 8, 0).Ref(5, 8, 1).Ref(8, 7, 4),
         " (Access var variable 3 of owner 8 0 to owner 8 1. Get value from 4.Fail if too small, Use Neighbor IDs)"},
        {124, Bytes().Ref(0, 8, 1).Byte(3, 1), "( Satisfying want  on Kyn in owner 8 1)"},
        {13, Bytes().Byte(0, 4).Byte(1, 1).Byte(2, 7).Byte(3, 0x80 | 0x04).Ref(11, 8, 2).Byte(15, 3),
         "(#4 of owner 9 1 onto the stack object's queue, \"7\", Icon Index is 3 , continue as current, Returing ID "
         "in owner 8 2)"},
    };
    for (const Case& c : cases) {
        cXKString out;
        EXPECT_TRUE(QHDescribePeoplePrimitive(nullptr, nullptr, c.opcode, c.bytes.b, out, 0x1000));
        EXPECT_EQ(std::string(out.CStr()), c.expected) << "opcode " << c.opcode;
    }
}

}  // namespace peopleprimitivetests
