#include "simulator/behaviour/h/QHTreeLabels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace labeltests {

using namespace behaviourrecords;
using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

// Reads bytes through an in-memory record, whose stream also carries the
// padded strings of old records.
bool ReadThroughRecord(cIJBStreamable& object, const std::string& bytes) {
    cJBRefPtr<cIQHMemoryRecord> record = k2gsystem::MemoryRecordOf(bytes);
    return object.Read(*record->GetInputStream());
}

cJBRefPtr<cIQHTreeConstantNames> NewNames() {
    return Make<cIQHTreeConstantNames>(&QHCreateTreeConstantNames, kJBIID_cIQHTreeConstantNames);
}
cJBRefPtr<cIQHTreeLabels> NewLabels() {
    return Make<cIQHTreeLabels>(&QHCreateTreeLabels, kJBIID_cIQHTreeLabels);
}

TEST(ConstantNames, ReadEveryRecordVersion) {
    const std::vector<ConstantName> entries = {{1, 2, "speed", "how fast", 1, -5, 5},
                                               {0, 1, "unused", "", 0, 0, 0}};
    for (uint32_t version : {0u, 62u, 81u}) {
        SCOPED_TRACE(version);
        cJBRefPtr<cIQHTreeConstantNames> names = NewNames();
        ASSERT_TRUE(ReadThroughRecord(*names, ConstantNames(version, entries)));
        ASSERT_EQ(names->GetEntryCount(), 2);
        cIQHConstantName* first = names->GetEntry(0);
        EXPECT_STREQ(first->Label()->CStr(), "speed");
        EXPECT_STREQ(first->Description()->CStr(), "how fast");
        EXPECT_EQ(first->IsUsed(), 1u);
        EXPECT_EQ(first->GetOrder(), 2);
        int16_t low = 1, high = 1;
        EXPECT_EQ(first->GetRange(low, high), version != 0);
        EXPECT_EQ(low, version ? -5 : 1);
        // Version 0 has no range data: no range, 100 to 0 behind it.
        first->SetHasRange(true);
        first->GetRange(low, high);
        EXPECT_EQ(low, version ? -5 : 100);
        EXPECT_EQ(high, version ? 5 : 0);
        EXPECT_EQ(names->GetEntry(2), nullptr);
    }
    // A plain stream carries no padded strings: an old record cannot be read.
    cJBRefPtr<cIQHTreeConstantNames> names = NewNames();
    EXPECT_FALSE(ReadBytes(*names, ConstantNames(62, entries)));

    // Written at version 81, read back the same.
    ASSERT_TRUE(ReadThroughRecord(*names, ConstantNames(81, entries)));
    EXPECT_EQ(WriteBytes(*names), ConstantNames(81, entries));
}

TEST(ConstantNames, AddAndRemoveConstants) {
    cJBRefPtr<cIQHTreeConstantNames> names = NewNames();
    EXPECT_EQ(names->AddConstant(), 0);
    cIQHConstantName* entry = names->GetEntry(0);
    EXPECT_STREQ(entry->Label()->CStr(), "new constant 0");
    EXPECT_EQ(entry->GetOrder(), 1);
    EXPECT_EQ(entry->GetValue(), 0);
    EXPECT_EQ(entry->GetIndex(), 0);
    EXPECT_EQ(names->AddConstant(), 1);
    EXPECT_EQ(names->AddConstant(), 2);
    EXPECT_EQ(names->GetEntry(2)->GetOrder(), 3);

    // A middle entry keeps its place; the next constant reuses it and counts
    // the used entries and those after it.
    names->RemoveConstant(1);
    EXPECT_EQ(names->GetEntryCount(), 3);
    EXPECT_STREQ(names->GetEntry(1)->Label()->CStr(), "unused");
    EXPECT_EQ(names->UsedEntriesByOrder().size(), 2u);
    EXPECT_EQ(names->AddConstant(), 1);
    EXPECT_EQ(names->GetEntry(1)->GetValue(), 2);
    EXPECT_EQ(names->GetEntry(1)->GetOrder(), 4);
    names->RemoveConstant(2);
    EXPECT_EQ(names->GetEntryCount(), 2);
    names->RemoveConstant(7);
    EXPECT_EQ(names->GetEntryCount(), 2);

    names->SwapOrder(0, 1);
    const cQHConstantNameList& sorted = names->UsedEntriesByOrder();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0]->GetIndex(), 1);

    cJBRefPtr<cIQHTreeConstantNames> copy = NewNames();
    copy->AddConstant();
    copy->AddConstant();
    copy->AddConstant();
    names->GetEntry(0)->SetRange(-1, 9);
    names->GetEntry(0)->SetHasRange(true);
    copy->CopyFrom(names.Get());
    ASSERT_EQ(copy->GetEntryCount(), 2);
    int16_t low = 0, high = 0;
    EXPECT_TRUE(copy->GetEntry(0)->GetRange(low, high));
    EXPECT_EQ(high, 9);
    EXPECT_FALSE(copy->GetEntry(1)->GetRange(low, high));
    EXPECT_STREQ(copy->GetEntry(1)->Label()->CStr(), "new constant 1");
}

TEST(TreeLabels, ReadEveryRecordVersion) {
    struct Case {
        uint32_t version;
        bool defaults;
        uint8_t flag1;
        int32_t first, second;
    } cases[] = {{0, false, 0, 5, 0}, {1, true, 0, 5, 0}, {2, true, 1, 5, 0},
                 {3, true, 1, 9, 0},  {4, true, 1, 9, 7}, {81, true, 1, 9, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        cJBRefPtr<cIQHTreeLabels> labels = NewLabels();
        ASSERT_TRUE(ReadThroughRecord(*labels, TreeLabels(c.version, {"who", "how"}, {"tmp"}, 1, {0, 1}, 9, 7)));
        EXPECT_EQ(labels->GetLabelCount(kQHLabelParameter), 2);
        EXPECT_EQ(labels->GetLabelCount(kQHLabelLocal), 1);
        cXKString text;
        labels->GetLabel(kQHLabelParameter, 1, text);
        EXPECT_STREQ(text.CStr(), "how");
        labels->GetLabel(kQHLabelLocal, 0, text);
        EXPECT_STREQ(text.CStr(), "tmp");
        labels->GetLabel(kQHLabelLocal, 5, text);
        EXPECT_STREQ(text.CStr(), "");
        EXPECT_EQ(labels->HasDefaultLabels(), c.defaults);
        EXPECT_FALSE(labels->IsParameterFlagSet(0));
        EXPECT_EQ(labels->IsParameterFlagSet(1), c.flag1 != 0);
        EXPECT_TRUE(labels->IsParameterFlagSet(2));  // past the flags
        EXPECT_EQ(labels->GetFirstTrailingWord(), c.first);
        EXPECT_EQ(labels->GetSecondTrailingWord(), c.second);
    }
    cJBRefPtr<cIQHTreeLabels> labels = NewLabels();
    const std::string current = TreeLabels(81, {"who", "how"}, {"tmp"}, 1, {0, 1}, 9, 7);
    ASSERT_TRUE(ReadThroughRecord(*labels, current));
    EXPECT_EQ(WriteBytes(*labels), current);
    // Negative counts fail the read.
    std::string negative = current;
    negative.replace(12, 4, U32(0xFFFFFFFF));
    EXPECT_FALSE(ReadBytes(*labels, negative));
}

// The persistence system of the game with one writable package, the fake
// simulator system beside it, and a finder whose private source is the
// package.
class BehaviourFiles : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        system = new simfake::cFakeSimulatorSystem;
        ASSERT_TRUE(host.FrameWork()->RegisterService(system));
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(host.P("user/Object.package").c_str()), 1), 0);
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        finder->Init(0, nullptr, nullptr, file.Get(), nullptr);
    }
    void TearDown() override {
        finder.Reset();
        file.Reset();
        system->Clear();
        host.Stop();
    }
    void Put(uint32_t type, uint16_t id, const std::string& payload, const char* name) {
        ASSERT_EQ(file->WriteResource(k2gsystem::MemoryRecordOf(payload).Get(), type, id, cXKString(name), 1), 0);
        ASSERT_EQ(file->SaveResource(k2gsystem::MemoryRecordOf(payload).Get()), 0);
    }
    std::string Stored(uint32_t type, uint16_t id) {
        cJBRefPtr<cIQHMemoryRecord> record;
        cIQHMemoryRecord* raw = nullptr;
        if (!file->OpenResourceById(type, id, &raw) || !raw)
            return "<missing>";
        record = cJBRefPtr<cIQHMemoryRecord>::Adopt(raw);
        return std::string(reinterpret_cast<const char*>(record->GetPayload()), record->GetPayloadSize());
    }

    k2gsystem::cSystemHost host;
    simfake::cFakeSimulatorSystem* system = nullptr;
    cJBRefPtr<cIQHResourceFile> file;
    cJBRefPtr<cIQHTreeFinder> finder;
};

TEST_F(BehaviourFiles, ConstantNamesTakeTheValuesOfTheirTableAndSaveItBack) {
    Put(kQHTypeTRCN, 4096, ConstantNames(81, {{1, 1, "a", "", 0, 0, 0}, {1, 2, "b", "", 1, 0, 9}}), "");
    auto constants = Make<cIQHBehaviorConstants>(&QHCreateBehaviorConstants, kJBIID_cIQHBehaviorConstants);
    ASSERT_TRUE(ReadBytes(*constants, Constants("VMTest constants", 0x8002, {32, -4})));
    system->Put(behaviourtests::Key(kQHTypeBCON, file->GetGroup(), 4096), constants.Get());

    cJBRefPtr<cIQHTreeConstantNames> names = NewNames();
    EXPECT_EQ(names->LoadWithConstants(nullptr, 4096), -1);
    ASSERT_EQ(names->LoadWithConstants(file.Get(), 4096), 0);
    EXPECT_EQ(names->GetEntry(1)->GetValue(), -4);
    EXPECT_EQ(names->GetFlag(), 1);
    cXKString name;
    names->GetName(name);
    EXPECT_STREQ(name.CStr(), "VMTest constants");
    EXPECT_EQ(names->GetSource(), file.Get());

    // A missing record drops the entries and keeps the source.
    EXPECT_NE(names->LoadWithConstants(file.Get(), 4097), 0);
    EXPECT_EQ(names->GetEntryCount(), 0);

    ASSERT_EQ(names->LoadWithConstants(file.Get(), 4096), 0);
    names->AddConstant();
    names->GetEntry(2)->SetValue(77);
    ASSERT_EQ(names->SaveAgain(), 0);
    EXPECT_EQ(Stored(kQHTypeBCON, 4096), U16(0x8003) + U16(32) + U16(0xFFFC) + U16(77));
    cJBRefPtr<cIQHTreeConstantNames> again = NewNames();
    ASSERT_EQ(again->LoadWithConstants(file.Get(), 4096), 0);
    EXPECT_EQ(again->GetEntryCount(), 3);
    EXPECT_STREQ(again->GetEntry(2)->Label()->CStr(), "new constant 2");
}

TEST_F(BehaviourFiles, TreesWithoutStoredLabelsGetTheDefaults) {
    cJBRefPtr<cIQHTreeLabels> labels = NewLabels();
    labels->Init(finder.Get(), 4096);
    EXPECT_EQ(labels->SourceOfTree(), file.Get());
    labels->Load();
    EXPECT_TRUE(labels->HasDefaultLabels());
    ASSERT_EQ(labels->GetLabelCount(kQHLabelParameter), 4);
    EXPECT_EQ(labels->GetLabelCount(kQHLabelLocal), 0);
    cXKString text;
    labels->GetLabel(kQHLabelParameter, 3, text);
    EXPECT_STREQ(text.CStr(), "param 3");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(labels->IsParameterFlagSet(i));

    labels->SetLabel(kQHLabelParameter, 4, cXKString());
    labels->GetLabel(kQHLabelParameter, 4, text);
    EXPECT_STREQ(text.CStr(), "4");
    EXPECT_TRUE(labels->IsParameterFlagSet(4));
    labels->SetParameterFlag(4, 0);
    EXPECT_FALSE(labels->IsParameterFlagSet(4));
    labels->RemoveLabel(kQHLabelParameter, 4);
    EXPECT_EQ(labels->GetLabelCount(kQHLabelParameter), 4);
    labels->RemoveLabel(kQHLabelParameter, 1);
    EXPECT_EQ(labels->GetLabelCount(kQHLabelParameter), 4);
    labels->GetLabel(kQHLabelParameter, 1, text);
    EXPECT_STREQ(text.CStr(), "");
    EXPECT_FALSE(labels->HasDefaultLabels());
    labels->RemoveLabel(kQHLabelParameter, 3);
    EXPECT_EQ(labels->GetLabelCount(kQHLabelParameter), 3);
    labels->KindName(2, text);
    EXPECT_STREQ(text.CStr(), "???");
    EXPECT_EQ(labels->StringTableOfKind(2), nullptr);

    // Saved and loaded again: the same labels.
    labels->SetLabel(kQHLabelLocal, 0, cXKString("count"));
    EXPECT_TRUE(labels->IsDirty());
    ASSERT_EQ(labels->Save(), 0);
    EXPECT_FALSE(labels->IsDirty());
    cJBRefPtr<cIQHTreeLabels> again = NewLabels();
    again->Init(finder.Get(), 4096);
    ASSERT_EQ(again->Load(), 0);
    EXPECT_FALSE(again->HasDefaultLabels());
    EXPECT_TRUE(again->Equals(labels.Get()));
    again->SetName(cXKString("renamed"));
    EXPECT_FALSE(again->Equals(labels.Get()));
    again->CopyFrom(labels.Get());
    EXPECT_TRUE(again->Equals(labels.Get()));

    // No source for the tree: nothing to load or save.
    cJBRefPtr<cIQHTreeLabels> global = NewLabels();
    global->Init(finder.Get(), 300);
    EXPECT_EQ(global->Load(), 0);
    EXPECT_EQ(global->GetLabelCount(kQHLabelParameter), 0);
    EXPECT_EQ(global->Save(), 0);
}

TEST_F(BehaviourFiles, TheSimulatorMakesLabelsAndNamesOnDemand) {
    cIQHSimulatorSystem* kyn = GetKynSystem();
    ASSERT_EQ(kyn, static_cast<cIQHSimulatorSystem*>(system));
    cJBRefPtr<cIQHTreeLabels> labels;
    ASSERT_TRUE(kyn->GetTreeResource(finder.Get(), kQHTypeTPRP, 4096, kJBIID_cIQHTreeLabels, labels.ReceiveInto()));
    EXPECT_TRUE(labels->HasDefaultLabels());
    cJBRefPtr<cIQHTreeLabels> same;
    ASSERT_TRUE(kyn->GetTreeResource(finder.Get(), kQHTypeTPRP, 4096, kJBIID_cIQHTreeLabels, same.ReceiveInto()));
    EXPECT_EQ(same.Get(), labels.Get());

    // Constant names only where a record exists.
    cJBRefPtr<cIQHTreeConstantNames> names;
    EXPECT_FALSE(kyn->GetTreeResource(finder.Get(), kQHTypeTRCN, 4096, kJBIID_cIQHTreeConstantNames,
                                      names.ReceiveInto()));
    Put(kQHTypeTRCN, 4096, ConstantNames(81, {{1, 1, "a", "", 0, 0, 0}}), "");
    ASSERT_TRUE(kyn->GetTreeResource(finder.Get(), kQHTypeTRCN, 4096, kJBIID_cIQHTreeConstantNames,
                                     names.ReceiveInto()));
    EXPECT_STREQ(names->GetEntry(0)->Label()->CStr(), "a");
    EXPECT_FALSE(kyn->GetTreeResource(nullptr, kQHTypeTRCN, 4096, kJBIID_cIQHTreeConstantNames,
                                      names.ReceiveInto()));
}

TEST_F(BehaviourFiles, TheAttributeTableSavesIntoItsRecord) {
    auto table = Make<cIQHAttributeArrayTable>(&QHCreateAttributeArrayTable, kJBIID_cIQHAttributeArrayTable);
    auto array = Make<cIQHAttributeArray>(&QHCreateAttributeArray, kJBIID_cIQHAttributeArray);
    array->Init(12, 2);
    array->Set(1, -3);
    table->AddArray(array.Get());
    EXPECT_FALSE(table->SaveToDatabase());  // no group: no segment takes it
    table->GetResourcePart()->SetKey({kQHTypeTATT, file->GetGroup(), 1, 0});
    ASSERT_TRUE(table->SaveToDatabase());
    ASSERT_TRUE(table->SaveToDatabase());  // replaced, not appended
    EXPECT_EQ(Stored(kQHTypeTATT, 1), AttributeTable(81, {{12, {0, -3}}}).substr(64));
}

}  // namespace labeltests
