#include "simulator/tests/ObjectPrimitiveTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/LogsApplication.h"
#include "testsupport/K2GTestSupport.h"

namespace objectprimitivetests_basic {

using namespace objectprimitivetests;

using simfake::cPropertiesService;

using simfake::cLogsApplication;

// Test Object Type: operand owner 8 (temps), so the id is my temp 0.
TEST_F(ObjectPrimitives, TestObjectTypeComparesGuids) {
    struct Case {
        const char* what;
        int16_t id;
        uint32_t guid;
        uint8_t flags;
        int32_t result;
    };
    const Case cases[] = {
        {"own GUID", 2, kChairGuid, 0, 1},
        {"another GUID", 2, kLampGuid, 0, 0},
        {"original instead of current", 2, kTemplateGuid, 1, 1},
        {"current is not the original", 2, kChairGuid, 1, 0},
        {"no object", 9, kChairGuid, 0, 0},
        {"no neighbour registry", 2, kChairGuid, 2, 0},
    };
    for (const Case& c : cases) {
        me->SetTemp(0, c.id);
        EXPECT_EQ(Run(&cQHPrimitives::TestObjectType, Bytes().Guid(0, c.guid).Word(2, 0).Byte(6, 8).Byte(7, c.flags)),
                  c.result)
            << c.what;
    }
    // The token GUID reads location words 5 (low) and 6 (high).
    me->SetTemp(0, 2);
    me->GetExtraWords()[5] = static_cast<int16_t>(kChairGuid & 0xFFFF);
    me->GetExtraWords()[6] = static_cast<int16_t>(kChairGuid >> 16);
    EXPECT_EQ(Run(&cQHPrimitives::TestObjectType, Bytes().Guid(0, 0x4C7CAB2B).Byte(6, 8)), 1);
}

TEST_F(ObjectPrimitives, TestObjectTypeReturnModeFillsTempsOnlyForKnownGuids) {
    me->SetTemp(0, 7);
    me->SetTemp(1, 7);
    EXPECT_EQ(Run(&cQHPrimitives::TestObjectType, Bytes().Guid(0, 0x01020304).Byte(6, 8).Byte(7, 4)), 0);
    EXPECT_EQ(me->GetTemp(0), 7);
    EXPECT_EQ(me->GetTemp(1), 7);
    EXPECT_EQ(Run(&cQHPrimitives::TestObjectType, Bytes().Guid(0, kLampGuid).Byte(6, 8).Byte(7, 4)), 1);
    EXPECT_EQ(me->GetTemp(1), 0x1111);
    EXPECT_EQ(me->GetTemp(0), 0x2222);
}

TEST_F(ObjectPrimitives, RunObjectTreeMapsSelectorsToFunctionEntries) {
    table->EntryAt(14)->SetActionTree(kCalled);
    table->EntryAt(18)->SetGuardTree(kCalled);
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t result;
    };
    const Case cases[] = {
        {"selector 10 is entry 14", Bytes().Word(0, 10), kPrimitiveContinue},
        {"check tree of entry 18", Bytes().Word(0, 0).Byte(2, 4), kPrimitiveContinue},
        {"no action tree on entry 18", Bytes().Word(0, 0), 0},
        {"selector 24", Bytes().Word(0, 24), 0},
        {"negative selector", Bytes().Word(0, -1), 0},
        {"selector 27", Bytes().Word(0, 27), 0},
    };
    for (const Case& c : cases) {
        const int32_t frames = me->GetFrameCount();
        EXPECT_EQ(Run(&cQHPrimitives::RunObjectTree, c.bytes), c.result) << c.what;
        if (c.result == kPrimitiveContinue) {
            ASSERT_EQ(me->GetFrameCount(), frames + 1) << c.what;
            EXPECT_EQ(me->GetTopFrame()->GetTreeId(), kCalled);
            EXPECT_EQ(me->GetTopFrame()->GetStackObjectId(), 2);
            me->GetFrameList()->PopFrame();
        } else {
            EXPECT_EQ(me->GetFrameCount(), frames) << c.what;
        }
    }
    // Passing the current parameters.
    ASSERT_EQ(Run(&cQHPrimitives::RunObjectTree, Bytes().Word(0, 10).Byte(2, 2)), kPrimitiveContinue);
    EXPECT_EQ(me->GetTopFrame()->GetParam(0), 4);
    EXPECT_EQ(me->GetTopFrame()->GetParam(1), -2);
    me->GetFrameList()->PopFrame();
    me->GetTopFrame()->SetStackObjectId(5);
    EXPECT_EQ(Run(&cQHPrimitives::RunObjectTree, Bytes().Word(0, 10)), E(21));
}

TEST_F(ObjectPrimitives, DistanceCountsLevelsAtTheFloorCost) {
    struct Case {
        const char* what;
        float x, y;
        int16_t level;
        Bytes bytes;
        int32_t result;
        int16_t temp2;
    };
    const Case cases[] = {
        {"same tile", 3, 4, 1, Bytes().Word(0, 2), 1, 0},
        {"three by four", 6, 8, 1, Bytes().Word(0, 2), 1, 5},
        {"one level up", 3, 4, 2, Bytes().Word(0, 2), 1, 10},
        {"in hundredths", 3, 4, 2, Bytes().Word(0, 2).Byte(6, 2), 1, 1000},
        {"fraction truncated", 4.5f, 4, 1, Bytes().Word(0, 2).Byte(6, 2), 1, 150},
        {"temp 8", 3, 4, 1, Bytes().Word(0, 8), E(2), 0},
        {"temp -1", 3, 4, 1, Bytes().Word(0, -1), E(2), 0},
    };
    for (const Case& c : cases) {
        me->SetTemp(2, 0);
        me->SetObjectData(kQHDataOwnId, 1);
        Place(me, 3, 4, 1);
        Place(other, c.x, c.y, c.level);
        EXPECT_EQ(Run(&cQHPrimitives::Distance, c.bytes), c.result) << c.what;
        EXPECT_EQ(me->GetTemp(2), c.temp2) << c.what;
    }
    // The other object from an operand (a literal id), then missing objects.
    EXPECT_EQ(Run(&cQHPrimitives::Distance, Bytes().Word(0, 0).Byte(2, 1).Byte(3, 7).At(4, 2)), 1);
    EXPECT_EQ(me->GetTemp(0), 0);
    EXPECT_EQ(Run(&cQHPrimitives::Distance, Bytes().Word(0, 0).Byte(2, 1).Byte(3, 7).At(4, 9)), E(23));
    me->GetTopFrame()->SetStackObjectId(9);
    EXPECT_EQ(Run(&cQHPrimitives::Distance, Bytes().Word(0, 0)), E(23));
}

TEST_F(ObjectPrimitives, DirectionInCompassStepsOrDegrees) {
    me->SetObjectData(kQHDataOwnId, 1);
    struct Case {
        const char* what;
        float x, y;
        uint8_t flags;
        int16_t result;
    };
    // Me at (5, 5); the stack object where the case puts it.
    const Case cases[] = {
        {"+y in degrees", 5, 6, 2, 90},
        {"+x in degrees", 6, 5, 2, 180},
        {"-y in degrees", 5, 4, 2, 270},
        {"-x in degrees", 4, 5, 2, 0},
        {"+y compass", 5, 6, 0, 2},
        {"+x compass", 6, 5, 0, 4},
        {"-x -y compass", 4, 4, 0, 7},
    };
    for (const Case& c : cases) {
        Place(me, 5, 5, 1);
        Place(other, c.x, c.y, 1);
        EXPECT_EQ(Run(&cQHPrimitives::DirectionToStackObject, Bytes().Word(0, 3).Word(1, 8).Byte(8, c.flags)), 1)
            << c.what;
        EXPECT_EQ(me->GetTemp(3), c.result) << c.what;
    }
    EXPECT_EQ(Run(&cQHPrimitives::DirectionToStackObject, Bytes().Word(0, 3).Word(1, 7)), E(20));
    EXPECT_EQ(Run(&cQHPrimitives::DirectionToStackObject, Bytes().Word(0, 3).Word(1, 8).Byte(4, 1).Byte(5, 7).Word(3, 9)),
              E(23));
    me->GetTopFrame()->SetStackObjectId(9);
    EXPECT_EQ(Run(&cQHPrimitives::DirectionToStackObject, Bytes().Word(0, 3).Word(1, 8)), E(21));
}

TEST_F(ObjectPrimitives, RemoveObjectSparesProtectedDefinitionsAndYieldsOnItself) {
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 3)), E(9));
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, -1)), E(9));
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 2)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1).Byte(2, 2)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 0)), kPrimitiveYield);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 0).Byte(2, 1)), 1);
    using Removal = std::pair<int16_t, bool>;
    EXPECT_EQ(vm.objects.removals, (std::vector<Removal>{{2, true}, {1, false}, {1, false}}));

    sObjectType guarded = NewObjectType(vm, {{202, static_cast<int32_t>(0x39ccf441)}}, nullptr);
    New(3, guarded);
    me->GetTopFrame()->SetStackObjectId(3);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1)), 0);
    EXPECT_EQ(vm.objects.removals.size(), 3u);
    me->GetTopFrame()->SetStackObjectId(8);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1)), 0);
}

TEST_F(ObjectPrimitives, RemovalsAreLoggedOneLineEachWhileTestingCheatsAreOn) {
    k2gtest::TempFolder logs{"removallog"};
    cLogsApplication app;
    app.logs = logs.Path() + "/";
    vm.host.frameWork->SetApplication(&app);
    cJBRefPtr<cPropertiesService> properties(new cPropertiesService);
    ASSERT_TRUE(vm.host.frameWork->RegisterService(properties.Get()));
    vm.simulator.tickCount = 42;
    lamp.type->SetName("Lamp");
    chair.type->SetName("Big\tChair\n");
    const std::string path = logs.Path() + "/OETreeDelete.xls";
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1).Byte(2, 2)), 1);
    EXPECT_FALSE(std::filesystem::exists(path));  // cheats off: no log

    properties->props->SetProperty("testingCheatsEnabled", AnyBoolean(true));
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1).Byte(2, 2)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::RemoveObject, Bytes().Word(0, 1).Byte(2, 2)), 1);
    cXKString tree;
    me->GetTopFrame()->DescribeTreeSource(tree);
    std::string chairName;
    {
        cXKString name;
        other->GetName(name);
        chairName.assign(name.Data(), name.Length());
        for (char& c : chairName)
            if (c == '\t' || c == '\n')
                c = ' ';
    }
    std::string me_;
    {
        cXKString name;
        me->GetName(name);
        me_.assign(name.Data(), name.Length());
    }
    const std::string line = "Object being deleted on tick\t42\t:\t" + chairName + "\tID\t2, in tree\t" +
                             std::string(tree.Data(), tree.Length()) + "\tID\t4096\t on node\t0\t with object\t" +
                             me_ + "\tas me, and object\t" + me_ + "\t as the tree owning object, stack object\t" +
                             chairName + "\tID\t2\n";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), line + line);
    vm.host.frameWork->UnregisterService(properties.Get());
    vm.host.frameWork->SetApplication(nullptr);
}

// Object arrays: me has two (definition field 59). Value references are
// temps (owner 8): temp 0 the value, temp 1 the iterator.
TEST_F(ObjectPrimitives, ObjectArrayOperations) {
    auto op = [](uint8_t operation, int16_t array = 0) {
        return Bytes().Byte(1, operation).At(3, array).Byte(5, 8).At(6, 0).Byte(8, 8).At(9, 1);
    };
    std::vector<int16_t>& row = *me->ObjectArrayRow(0);
    struct Case {
        const char* what;
        std::vector<int16_t> before;
        int16_t v, it;
        uint8_t operation;
        int32_t result;
        std::vector<int16_t> after;
        int16_t v2, it2;  // temps 0 and 1 afterwards
    };
    const Case cases[] = {
        {"clear", {1, 2}, 0, 0, 0, 1, {}, 0, 0},
        {"size", {1, 2, 3}, 0, 0, 1, 1, {1, 2, 3}, 3, 0},
        {"resize up", {1}, 3, 0, 2, 1, {1, 0, 0}, 3, 0},
        {"resize to 0", {1}, 0, 0, 2, 1, {}, 0, 0},
        {"resize negative empties", {1}, -4, 0, 2, 1, {}, -4, 0},
        {"fill", {1, 2}, 9, 0, 3, 1, {9, 9}, 9, 0},
        {"insert at front", {1}, 5, 0, 4, 1, {5, 1}, 5, 0},
        {"append", {1}, 5, 0, 5, 1, {1, 5}, 5, 0},
        {"insert at iterator", {1, 2}, 5, 1, 6, 1, {1, 5, 2}, 5, 1},
        {"insert at the end is refused", {1, 2}, 5, 2, 6, E(109), {1, 2}, 5, 2},
        {"remove front", {1, 2}, 0, 0, 7, 1, {2}, 0, 0},
        {"remove front of empty", {}, 0, 0, 7, E(109), {}, 0, 0},
        {"remove back", {1, 2}, 0, 0, 8, 1, {1}, 0, 0},
        {"remove back of empty", {}, 0, 0, 8, E(109), {}, 0, 0},
        {"remove at iterator", {1, 2, 3}, 0, 1, 9, 1, {1, 3}, 0, 1},
        {"remove at negative iterator", {1}, 0, -1, 9, E(109), {1}, 0, -1},
        {"search finds at the iterator", {4, 7, 7}, 7, 1, 10, 1, {4, 7, 7}, 7, 1},
        {"search moves on", {7, 4, 7}, 7, 1, 10, 1, {7, 4, 7}, 7, 2},
        {"search misses", {7, 4}, 7, 1, 10, 0, {7, 4}, 7, 1},
        {"search from outside", {7}, 7, 3, 10, 0, {7}, 7, 3},
        {"swap", {1, 2, 3}, 0, 2, 11, 1, {3, 2, 1}, 0, 2},
        {"swap with itself", {1, 2}, 1, 1, 11, 1, {1, 2}, 1, 1},
        {"swap out of range", {1, 2}, 2, 0, 11, E(109), {1, 2}, 2, 0},
        {"sort descending", {1, -3, 2}, 0, 0, 12, 1, {2, 1, -3}, 0, 0},
        {"sort ascending", {1, -3, 2}, 0, 0, 13, 1, {-3, 1, 2}, 0, 0},
        {"sort empty", {}, 0, 0, 13, 1, {}, 0, 0},
        {"no operation 14", {1}, 0, 0, 14, E(1), {1}, 0, 0},
    };
    for (const Case& c : cases) {
        row = c.before;
        me->SetTemp(0, c.v);
        me->SetTemp(1, c.it);
        EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, op(c.operation)), c.result) << c.what;
        EXPECT_EQ(row, c.after) << c.what;
        EXPECT_EQ(me->GetTemp(0), c.v2) << c.what;
        EXPECT_EQ(me->GetTemp(1), c.it2) << c.what;
    }
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, op(0, 2)), E(108));
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, op(0, -1)), E(108));
    // Writes into a literal.
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, Bytes().Byte(1, 1).Byte(5, 7)), E(19));
    // A full array takes no more elements.
    row.assign(32767, 1);
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, op(5)), E(109));
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, op(4)), E(109));
    EXPECT_EQ(row.size(), 32767u);
    // The stack object's arrays: the chair has none; no stack object is 8.
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, Bytes().Byte(2, 1)), E(108));
    me->GetTopFrame()->SetStackObjectId(9);
    EXPECT_EQ(Run(&cQHPrimitives::ObjectArray, Bytes().Byte(2, 1)), E(8));
}

TEST_F(ObjectPrimitives, DescribeTexts) {
    struct Case {
        uint16_t opcode;
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {32, Bytes().Guid(0, 0x4C7CAB2B).Byte(6, 7).Word(2, 3).Byte(7, 3),
         "(type of 3 == the GUID of the temporary inventory token Checking against original, not current GUID, "
         "incoming ID is a neighbor ID)"},
        {32, Bytes().Guid(0, 77).Byte(7, 4), "(Return GUID selected in Temp0/1 77)"},
        {20, Bytes().Word(0, 3).Byte(2, 7),
         "(\"3\", change icon, passing parameters from calling tree, running check tree only)"},
        {11, Bytes().Word(0, 2).Byte(6, 2), "(owner 8 2 := distance from owner 3 11 to stack obj in 1/100ths of a tile)"},
        {12, Bytes().Word(0, 3).Word(1, 8).Byte(4, 1).Byte(5, 7).Word(3, 5).Byte(8, 2),
         "(owner 8 3 := dir from 5 to stack obj in degrees)"},
        {18, Bytes().Word(0, 1).Byte(2, 1), "(\"1\", return immediately, cleanup all)"},
        {118, Bytes().Byte(1, 6).At(3, 2).Byte(5, 8).At(6, 0).Byte(8, 8).At(9, 1),
         "(My Object Array: 2. Operation: Insert element to array from owner 8 0 to the position indicated by iterator "
         "in owner 8 1.)"},
        {118, Bytes().Byte(1, 20).Byte(2, 1), "(Stack Object's Object Array: 0. Operation: WARNING: unrecognized array "
                                              "operation!)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.opcode, c.bytes), c.text) << c.opcode;
}

}  // namespace objectprimitivetests_basic
