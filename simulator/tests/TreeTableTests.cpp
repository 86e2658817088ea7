#include "simulator/behaviour/h/QHTreeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace treetabletests {

using namespace behaviourrecords;
using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

cJBRefPtr<cIQHTreeTable> NewTable() {
    return Make<cIQHTreeTable>(&QHCreateTreeTable, kJBIID_cIQHTreeTable);
}

TableEntry Sample(int16_t action, int32_t index) {
    TableEntry e{action, 0x2001, 0x41, index, 4, 0.25f, 120, 3, 6, 9, 0.75f, 1234, 7, {}};
    e.groups[0] = {{10, 20, 30}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {5, 0, 1}};
    e.groups[3] = {{7, 8, 9}};
    return e;
}

TEST(TreeTable, ReadsEntriesOfEveryVersion) {
    struct Case {
        uint32_t version;
        int16_t uiType;
        int32_t facial;
        float multiplier;
        int32_t iconGuid, iconIndex;
        bool allGroups;
    } cases[] = {
        {8, 0, 2, 0.5f, 0, 1, false},    {9, 0, 2, 0.5f, 0, 1, false},    {67, 0, 2, 0.5f, 0, 1, false},
        {68, 0, 3, 0.5f, 0, 1, true},    {69, 6, 3, 0.5f, 0, 1, true},    {70, 6, 9, 0.5f, 0, 1, true},
        {73, 6, 9, 0.5f, 0, 1, true},    {74, 6, 9, 0.75f, 0, 1, true},   {75, 6, 9, 0.75f, 0, 1, true},
        {76, 6, 9, 0.75f, 1234, 7, true}, {81, 6, 9, 0.75f, 1234, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        cJBRefPtr<cIQHTreeTable> table = NewTable();
        std::string data;
        if (c.version == 67)
            data = U16(0xFFFF) + U16(0xFFFF) + U32(67) + U32(0) + U16(2) + TableEntryBytes(67, Sample(0x1001, 0)) +
                   TableEntryBytes(67, Sample(0x1002, 5));
        else
            data = TableData(c.version, {Sample(0x1001, 0), Sample(0x1002, 5)}, "Interactions");
        ASSERT_TRUE(ReadBytes(*table, data));
        ASSERT_EQ(table->GetEntryCount(), 2u);
        cIQHTreeTableEntry* e = table->GetEntry(1);
        EXPECT_EQ(e->GetActionTree(), 0x1002);
        EXPECT_EQ(e->GetCheckTree(), 0x2001);
        EXPECT_EQ(e->GetIndex(), 5);
        EXPECT_EQ(e->GetFlags(), 0x41u);
        EXPECT_EQ(e->GetAttenuationCode(), 4);
        EXPECT_EQ(e->GetAutonomyThreshold(), 120);
        EXPECT_EQ(e->GetJoinIndex(), 3);
        EXPECT_EQ(e->GetUIDisplayType(), c.uiType);
        EXPECT_EQ(e->GetFacialAnimationType(), c.facial);
        EXPECT_EQ(e->GetMemoryIterativeMultiplier(), c.multiplier);
        EXPECT_EQ(e->GetIconGuid(), c.iconGuid);
        EXPECT_EQ(e->GetIconTableIndex(), c.iconIndex);
        EXPECT_EQ(e->GetAdCount(0, false), 6);
        EXPECT_EQ(e->GetAdCount(3, false), c.allGroups ? 1 : 0);
        EXPECT_EQ(e->GetAdMin(3, 0, false), 1);
        cXKString name;
        table->GetName(name);
        EXPECT_STREQ(name.CStr(), c.version >= 71 ? "Interactions" : "");
    }
    // Old tables below version 8 are refused.
    cJBRefPtr<cIQHTreeTable> table = NewTable();
    EXPECT_FALSE(ReadBytes(*table, U16(1) + U16(7) + TableEntryBytes(67, Sample(1, 0))));
    EXPECT_EQ(table->GetEntryCount(), 0u);
}

TEST(TreeTable, WritesTheCurrentFormAndReadsItBack) {
    cJBRefPtr<cIQHTreeTable> table = NewTable();
    ASSERT_TRUE(ReadBytes(*table, TableData(81, {Sample(0x1001, 0), Sample(0x1002, 5)}, "Interactions")));
    const std::string written = WriteBytes(*table);
    EXPECT_EQ(written, TableData(81, {Sample(0x1001, 0), Sample(0x1002, 5)}, "Interactions"));

    // A short table keeps the entries read so far; an advertisement count
    // beyond the records present becomes the number read.
    std::string cut = written.substr(0, 14 + 62 + 60 + 40);
    cut.replace(14 + 4 + 12, 4, U32(0x7FFFFFFF));  // group 3's count of the first entry
    cJBRefPtr<cIQHTreeTable> partial = NewTable();
    EXPECT_FALSE(ReadBytes(*partial, cut));
    EXPECT_EQ(partial->GetEntryCount(), 0u);
}

TEST(TreeTable, EntriesAndAdvertisements) {
    cJBRefPtr<cIQHTreeTable> table = NewTable();
    table->Init(16);
    ASSERT_TRUE(table->AddEntry(1, 0x1001));
    EXPECT_EQ(table->GetEntry(0)->GetIndex(), 0);
    EXPECT_EQ(table->GetEntry(0)->GetAdCount(6, false), 16);
    EXPECT_FALSE(table->AddEntry(1, 0x1001));
    table->GetEntry(0)->SetIndex(5);
    ASSERT_TRUE(table->AddEntry(1, 0x1002));
    EXPECT_EQ(table->GetEntry(1)->GetIndex(), 6);
    EXPECT_EQ(table->FindEntryByIndex(6), table->GetEntry(1));
    EXPECT_EQ(table->FindEntryByTrees(1, 0x1002), table->GetEntry(1));
    EXPECT_EQ(table->FindEntryByIndex(9), nullptr);
    EXPECT_EQ(table->GetEntry(-1), nullptr);
    EXPECT_TRUE(table->RemoveEntry(table->GetEntry(0)));
    EXPECT_EQ(table->GetEntryCount(), 1u);
    EXPECT_FALSE(table->RemoveEntry(nullptr));

    auto e = Make<cIQHTreeTableEntry>(&QHCreateTreeTableEntry, kJBIID_cIQHTreeTableEntry);
    e->SetAd(5, {1, 4, 0}, 0);  // personality 1, min 4, range 0
    e->SetAd(10, {0, 0, 9}, 0);
    EXPECT_EQ(e->GetAdCount(0, false), 11);
    EXPECT_EQ(e->GetAdCount(2, false), 0);
    EXPECT_EQ(e->GetAdCount(2, true), 11);
    EXPECT_EQ(e->GetAdCount(7, false), 0);
    EXPECT_EQ(e->GetAdCount(7, true), 11);
    EXPECT_EQ(e->GetAdCount(8, true), 0);
    EXPECT_TRUE(e->HasAd(5, 0));
    EXPECT_FALSE(e->HasAd(10, 0));  // motive 10 never advertises
    EXPECT_FALSE(e->HasAd(6, 0));
    EXPECT_FALSE(e->HasAd(5, 2));
    EXPECT_EQ(e->GetAdMin(5, 2, true), 4);
    EXPECT_EQ(e->GetAd(5, 2, false), nullptr);
    EXPECT_EQ(e->GetAd(5, 7, true), e->GetAd(5, 0, false));
    EXPECT_EQ(e->GetAd(5, 8, true), nullptr);
    EXPECT_EQ(e->GetAd(11, 0, false), nullptr);

    // Availability: the inverted bits read as available while clear.
    EXPECT_EQ(e->GetAvailabilityMask(), 0x50u);
    e->SetChildren(false);
    e->SetVisitors(true);
    EXPECT_EQ(e->GetFlags(), 0x11u);
    EXPECT_EQ(e->GetAvailabilityMask(), 0x41u);

    // Copies from another entry keep the copier's pair list.
    e->SetPair(2, 7, 3);
    auto copy = Make<cIQHTreeTableEntry>(&QHCreateTreeTableEntry, kJBIID_cIQHTreeTableEntry);
    copy->SetPair(0, 1, 1);
    copy->CopyFrom(e.Get());
    EXPECT_EQ(copy->GetAdRange(10, 0, false), 9);
    EXPECT_TRUE(copy->PairEquals(1, 1, 0));
    EXPECT_FALSE(copy->PairEquals(7, 3, 2));
    EXPECT_TRUE(e->PairEquals(7, 3, 2));
}

TEST(TreeTable, AttenuationComesFromTheTunables) {
    auto e = Make<cIQHTreeTableEntry>(&QHCreateTreeTableEntry, kJBIID_cIQHTreeTableEntry);
    EXPECT_FLOAT_EQ(e->GetAttenuation(false), 0.02f);  // no simulator system
    behaviourtests::cSimHost host;
    host.Start();
    host.system->SetTunable(1000, 0.002f);
    host.system->SetTunable(1001, 0.03f);
    host.system->SetTunable(1004, 0.04f);
    host.system->SetTunable(1002, 0.1f);
    struct Case {
        int32_t code;
        bool visitor;
        float expected;
    } cases[] = {{1, false, 0.0f},  {2, false, 0.002f}, {2, true, 0.002f}, {3, false, 0.03f},
                 {3, true, 0.04f},  {4, false, 0.1f},   {4, true, 0.0f},   {7, false, 0.02f}};
    for (const Case& c : cases) {
        e->SetAttenuationCode(c.code);
        EXPECT_FLOAT_EQ(e->GetAttenuation(c.visitor), c.expected) << c.code << " " << c.visitor;
    }
    e->SetCustomAttenuation(0.5f);
    EXPECT_EQ(e->GetAttenuationCode(), 0);
    EXPECT_FLOAT_EQ(e->GetAttenuation(true), 0.5f);
}

// Collects a text dump.
class cTextSink final : public cXKTextOStream {
public:
    cTextSink() { AddRef(); }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    bool Flush() override { return true; }
    bool WriteCString(const char* s) override {
        text += s;
        return true;
    }
    std::string text;
    uint32_t count = 0;
};

TEST(TreeTable, DumpsEveryEntry) {
    cJBRefPtr<cIQHTreeTable> table = NewTable();
    TableEntry only = Sample(0x1001, 3);
    only.groups[3].clear();
    ASSERT_TRUE(ReadBytes(*table, TableData(81, {only}, "Chair")));
    table->GetEntry(0)->SetName(cXKString("Sit"));
    cTextSink sink;
    EXPECT_EQ(table->GetEntry(0)->Dump(sink, 10), 10 + 17);
    const std::string entry = sink.text;
    EXPECT_EQ(entry.substr(0, 50), "Index\t3\tName\tSit\tCheck Tree\t8193\tAction Tree\t4097\n");
    EXPECT_NE(entry.find("Attenuation\t4\tCustom Attenuation\t0.25\tAutonomy Threshold\t120\t"), std::string::npos);
    EXPECT_NE(entry.find("Visitors\ttrue\t\tAllow SubQueue\tfalse\n"), std::string::npos);
    EXPECT_NE(entry.find("Adults\tfalse\t\tParental Control\tfalse\n"), std::string::npos);
    // Motives 1, 2 and 4 are left out of the group's line.
    EXPECT_NE(entry.find("Adult\t10\t20\t30\t1\t2\t3\t5\t0\t1\t\n"), std::string::npos);
    sink.text.clear();
    EXPECT_EQ(table->Dump(sink, 0), 2 + 17 + 1);
    EXPECT_EQ(sink.text.substr(0, 17), "\nTable Name\tChair");
}

// Tables loaded from records of a package, named from their string table.
class TreeTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(host.P("user/Object.package").c_str()), 1), 0);
    }
    void TearDown() override {
        file.Reset();
        host.Stop();
    }
    void Put(uint32_t type, uint16_t id, const std::string& payload, const char* name) {
        cJBRefPtr<cIQHMemoryRecord> record = k2gsystem::MemoryRecordOf(payload);
        ASSERT_EQ(file->WriteResource(record.Get(), type, id, cXKString(name), 1), 0);
        ASSERT_EQ(file->SaveResource(record.Get()), 0);
    }
    cJBRefPtr<cIQHTreeTable> Load(uint16_t id) {
        // The database's own record, name field included, as the resource
        // manager hands it to factories.
        const cJBResourceKey key{kQHTypeTTAB, file->GetGroup(), id, 0};
        cIJBPersistDBRecord* record = nullptr;
        EXPECT_TRUE(host.system->OpenRecord(key, &record, false));
        cJBRefPtr<cIJBResourceFactory> factory =
            Make<cIJBResourceFactory>(&QHCreateTreeTableFactory, kJBIID_cIJBResourceFactory);
        cJBRefPtr<cIQHTreeTable> table;
        EXPECT_TRUE(factory->CreateFromRecord(record, kJBIID_cIQHTreeTable, table.ReceiveInto()));
        host.system->CloseRecord(key, record);
        return table;
    }

    k2gsystem::cSystemHost host;
    cJBRefPtr<cIQHResourceFile> file;
};

std::string Names(const std::vector<std::string>& names) {
    std::string out = U16(0xFFFD) + U16(static_cast<uint16_t>(names.size()));
    for (const std::string& n : names)
        out += std::string("\x01", 1) + n + '\0' + '\0';
    return out;
}

TEST_F(TreeTableFiles, EntriesAreNamedFromTheStringTableOrTheirActionTree) {
    Put(kQHTypeTTAB, 128, TableData(81, {Sample(0x1001, 0), Sample(0x1002, 1), Sample(0x1003, 2)}, "Chair"),
        "Chair");
    Put(kQHTypeTTAs, 128, Names({"Sit", ""}), "Chair names");
    Put(kQHTypeBHAV, 0x1002, "", "Stand up");
    cJBRefPtr<cIQHTreeTable> table = Load(128);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetTableId(), 128u);
    EXPECT_EQ(table->GetMotiveCount(), 16u);
    ASSERT_EQ(table->GetEntryCount(), 3u);
    const char* expected[] = {"Sit", "Stand up", "?4099"};
    for (uint32_t i = 0; i < 3; ++i) {
        cXKString name;
        table->GetEntry(static_cast<int32_t>(i))->GetName(name);
        EXPECT_STREQ(name.CStr(), expected[i]);
    }
}

TEST_F(TreeTableFiles, SavingWritesTheTableAndTheNamesOfItsEntries) {
    Put(kQHTypeTTAB, 130, TableData(81, {}, ""), "");
    Put(kQHTypeTTAs, 130, Names({"old", "stale", "gone"}), "");
    cJBRefPtr<cIQHTreeTable> table = Load(130);
    ASSERT_TRUE(table && table->AddEntry(0, 0x1001) && table->AddEntry(0, 0x1002));
    table->GetEntry(0)->SetName(cXKString("Sit"));
    table->GetEntry(1)->SetName(cXKString("Nap"));
    table->GetEntry(1)->SetDebugOnly(true);
    table->SetName(cXKString("Couch"));

    const cJBResourceKey key{kQHTypeTTAB, file->GetGroup(), 130, 0};
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(host.system->OpenRecord(key, &record, true));
    EXPECT_TRUE(table->SaveToRecord(record));
    host.system->CloseRecord(key, record);

    cJBRefPtr<cIQHTreeTable> again = Load(130);
    ASSERT_EQ(again->GetEntryCount(), 2u);
    cXKString text;
    again->GetName(text);
    EXPECT_STREQ(text.CStr(), "Couch");
    again->GetEntry(1)->GetName(text);
    EXPECT_STREQ(text.CStr(), "Nap");
    auto names = Make<cIQHStringTable>(&QHCreateStringTable, kJBIID_cIQHStringTable);
    names->SetTableKey({kQHTypeTTAs, file->GetGroup(), 130, 0});
    names->GetComment(text, 2);
    EXPECT_STREQ(text.CStr(), "!");
    names->GetString(text, 3, 0);
    EXPECT_STREQ(text.CStr(), "");
}

}  // namespace treetabletests
