#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "persist/game/h/QHVersionContext.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/behaviour/h/QHBehaviourRegistration.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/VMTestSample.h"

namespace tabletests {

using namespace behaviourrecords;
using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

TEST(BehaviorConstants, KeepTheFlagBitAndTheValues) {
    auto constants = Make<cIQHBehaviorConstants>(&QHCreateBehaviorConstants, kJBIID_cIQHBehaviorConstants);
    const std::string record = Constants("VMTest constants", 0x8003, {32, -1, 7});
    ASSERT_TRUE(ReadBytes(*constants, record));
    EXPECT_EQ(constants->GetFlag(), 1);
    EXPECT_EQ(constants->GetCount(), 3u);
    EXPECT_EQ(constants->GetValue(1), -1);
    EXPECT_EQ(constants->GetValue(9), 0);
    EXPECT_FALSE(constants->HasValue(9));
    cXKString name;
    constants->GetName(name);
    EXPECT_STREQ(name.CStr(), "VMTest constants");
    EXPECT_EQ(WriteBytes(*constants), record);

    // A short record fails and keeps what it read.
    ASSERT_FALSE(ReadBytes(*constants, record.substr(0, record.size() - 1)));
    EXPECT_EQ(constants->GetCount(), 2u);
    // A sparse map writes its size's worth of leading indices.
    constants->SetValue(10, 5);
    EXPECT_EQ(WriteBytes(*constants).substr(64), U16(0x8003) + U16(32) + U16(0xFFFF) + U16(0));
    EXPECT_EQ(Constants("one", 1, {32}).size(), 68u);
}

TEST(ObjectFunctionTable, ReadsEntriesOneByOne) {
    auto table = Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable);
    EXPECT_EQ(table->GetActionTree(0), 0);
    const std::string record = FunctionTable({{0, 0x1001}, {0, 0x1000}});
    EXPECT_EQ(record.size(), 88u);
    ASSERT_TRUE(ReadBytes(*table, record));
    EXPECT_EQ(table->GetCount(), 2u);
    EXPECT_EQ(table->GetActionTree(0), 0x1001);
    EXPECT_EQ(table->GetGuardTree(1), 0);
    EXPECT_EQ(table->GetActionTree(2), 0);
    EXPECT_EQ(table->GetActionTree(-1), 0);
    EXPECT_EQ(WriteBytes(*table), record);

    // A count far beyond the bytes reads what is there.
    std::string huge = record;
    huge.replace(76, 4, U32(0x7FFFFFFF));
    auto other = Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable);
    EXPECT_FALSE(ReadBytes(*other, huge));
    EXPECT_EQ(other->GetCount(), 2u);

    auto grown = Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable);
    ASSERT_NE(grown->EntryAt(5), nullptr);
    EXPECT_EQ(grown->GetCount(), 6u);
    EXPECT_EQ(grown->EntryAt(-1), nullptr);
    grown->CopyFrom(table.Get());
    EXPECT_EQ(grown->GetCount(), 2u);
    EXPECT_EQ(grown->GetActionTree(1), 0x1000);
}

cJBRefPtr<cIQHAttributeArray> Array(uint32_t id, uint32_t size) {
    auto array = Make<cIQHAttributeArray>(&QHCreateAttributeArray, kJBIID_cIQHAttributeArray);
    array->Init(id, size);
    return array;
}

TEST(AttributeArrayTable, FillsOnlyRegisteredArrays) {
    auto table = Make<cIQHAttributeArrayTable>(&QHCreateAttributeArrayTable, kJBIID_cIQHAttributeArrayTable);
    auto four = Array(7, 4);
    four->Set(3, 99);
    table->AddArray(four.Get());
    table->AddArray(Array(2, 1).Get());
    ASSERT_TRUE(ReadBytes(*table, AttributeTable(81, {{7, {5, 6}}, {40, {1, 2, 3}}})));
    EXPECT_EQ(four->Get(0), 5);
    EXPECT_EQ(four->Get(1), 6);
    EXPECT_EQ(four->Get(3), 0);
    EXPECT_EQ(table->GetArray(40), nullptr);
    EXPECT_EQ(WriteBytes(*table), AttributeTable(81, {{2, {0}}, {7, {5, 6, 0, 0}}}));

    // Longer than the registered array, or than the scratch area: false.
    EXPECT_FALSE(ReadBytes(*table, AttributeTable(81, {{7, {1, 2, 3, 4, 5}}})));
    EXPECT_FALSE(ReadBytes(*table, AttributeTable(81, {{40, std::vector<int16_t>(129, 1)}})));
    EXPECT_TRUE(ReadBytes(*table, AttributeTable(81, {{40, std::vector<int16_t>(128, 1)}})));

    // Replacing an array under its id; merging; clearing.
    auto replacement = Array(7, 2);
    table->AddArray(replacement.Get());
    EXPECT_EQ(table->GetArray(7), replacement.Get());
    auto merged = Make<cIQHAttributeArrayTable>(&QHCreateAttributeArrayTable, kJBIID_cIQHAttributeArrayTable);
    merged->MergeFrom(table.Get());
    EXPECT_EQ(merged->GetArray(2), table->GetArray(2));
    table->Clear();
    EXPECT_EQ(table->GetArray(7), nullptr);
}

TEST(AttributeArrayTable, PutsTheReadersVersionContextBack) {
    auto table = Make<cIQHAttributeArrayTable>(&QHCreateAttributeArrayTable, kJBIID_cIQHAttributeArrayTable);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    const std::string record = AttributeTable(70, {});
    static_cast<cXKOStream&>(*stream).Write(record.data(), static_cast<uint32_t>(record.size()));
    cQHVersionScope outer(static_cast<cXKIStream&>(*stream), 197);
    ASSERT_TRUE(table->Read(*stream));
    EXPECT_EQ(QHGetStreamVersion(static_cast<cXKIStream&>(*stream), -1), 197);
}

class cBehaviourDirector final : public cJBCOMDirector {
public:
    cBehaviourDirector() { QHRegisterBehaviourClasses(*this); }
    uint32_t GetDirectorID() override { return 0x7E5BD1E2; }
};

TEST(BehaviourRegistration, EveryClassIsMadeByItsId) {
    cBehaviourDirector director;
    for (uint32_t id : {0x42484156u, 0xEB54985Fu, 0x1B269450u, 0x42434F4Eu, 0x5452434Eu, 0x4F424A66u, 0x54415454u,
                        0x5A69D325u, 0x1CB36828u, 0x54544142u, 0x1B5A2044u, 0xABA91DE9u}) {
        cJBRefPtr<cIJBUnknown> object;
        EXPECT_TRUE(director.GetClassObject(id, 1, object.ReceiveInto())) << std::hex << id;
    }
}

}  // namespace tabletests

namespace vmsampletests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

// The interpreter's sample reads and writes back unchanged.
TEST(VMTestSample, ReadsAndWritesBackUnchanged) {
    const struct {
        std::string bytes;
        std::size_t size;
    } trees[] = {{vmtest::MainTree(), 215}, {vmtest::InitTree(), 123}, {vmtest::AddTree(), 146}};
    for (const auto& t : trees) {
        EXPECT_EQ(t.bytes.size(), t.size);
        auto tree = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
        ASSERT_TRUE(ReadBytes(*tree, t.bytes));
        EXPECT_EQ(WriteBytes(*tree), t.bytes);
    }
    auto main = Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    ASSERT_TRUE(ReadBytes(*main, vmtest::MainTree()));
    EXPECT_EQ(main->GetArgumentCount(), 1);
    EXPECT_EQ(main->GetNode(1)->GetOpcode(), vmtest::kAdd);
    EXPECT_EQ(main->GetNode(4)->GetFalseExit(), 5);
    EXPECT_EQ(main->GetNode(1)->OperandRecord()->bytes[12], 1);

    EXPECT_EQ(vmtest::FunctionTable().size(), 88u);
    EXPECT_EQ(vmtest::ConstantsTable().size(), 68u);
    auto functions = Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable);
    ASSERT_TRUE(ReadBytes(*functions, vmtest::FunctionTable()));
    EXPECT_EQ(functions->GetActionTree(0), 0x1001);
    EXPECT_EQ(WriteBytes(*functions), vmtest::FunctionTable());
}

}  // namespace vmsampletests
