#include "simulator/sim/h/QHTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace tuningtests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;

struct Bytes {
    std::string s;
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& Text(const std::string& t) {  // base-128 length, then the bytes
        s.push_back(static_cast<char>(t.size()));
        s += t;
        return *this;
    }
    Bytes& Padded(const std::string& t) {  // zero-ended, padded to even
        s += t;
        s.push_back('\0');
        if ((t.size() + 1) % 2)
            s.push_back('\0');
        return *this;
    }
    Bytes& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

cJBRefPtr<cIQHTuningTable> NewTable() { return Make<cIQHTuningTable>(&QHCreateTuningTable, kJBIID_cIQHTuningTable); }

TEST(TuningTable, NamesIgnoreCaseAndOnlyChangesMakeItDirty) {
    auto table = NewTable();
    EXPECT_FLOAT_EQ(table->GetFloat("a", 2.5f, true), 2.5f);
    EXPECT_TRUE(table->IsDirty());
    EXPECT_TRUE(table->Has("A"));
    EXPECT_FLOAT_EQ(table->GetFloat("A", 7.0f, true), 2.5f);
    table->SetDirty(false);
    table->SetFloat("A", 2.5f);
    EXPECT_FALSE(table->IsDirty());
    EXPECT_STREQ(table->GetNameAt(0)->CStr(), "a");
    EXPECT_EQ(table->GetNameAt(1), nullptr);
    EXPECT_EQ(table->GetNameAt(-1), nullptr);
    EXPECT_FLOAT_EQ(table->GetFloat("b", 3.0f, false), 3.0f);
    EXPECT_FALSE(table->Has("b"));
    table->SetText("A", cXKString("why"));
    table->SetText("missing", cXKString("lost"));
    EXPECT_STREQ(table->GetText("a")->CStr(), "why");
    EXPECT_EQ(table->GetText("missing"), nullptr);
    table->SetFloat("b", 1.0f);
    table->SetDirty(false);
    table->Remove("B");
    EXPECT_TRUE(table->IsDirty());
    EXPECT_FALSE(table->Has("b"));
    EXPECT_TRUE(table->Has("a"));
}

TEST(TuningTable, WritesAndReadsItsRecord) {
    auto table = NewTable();
    table->SetFloat("speed", 1.5f);
    table->SetText("speed", cXKString("tiles per tick"));
    table->SetFloat("cost", -2.0f);
    const std::string bytes = WriteBytes(*table);
    const std::string expected = Bytes()
                                     .U32(kQHTypeTuningTable)
                                     .U32(81)
                                     .U32(0)
                                     .U32(2)
                                     .Text("speed")
                                     .F32(1.5f)
                                     .Text("tiles per tick")
                                     .Text("cost")
                                     .F32(-2.0f)
                                     .Text("")
                                     .s;
    EXPECT_EQ(bytes, expected);
    auto back = NewTable();
    back->SetFloat("old", 1.0f);
    ASSERT_TRUE(ReadBytes(*back, bytes));
    EXPECT_FALSE(back->Has("old"));
    EXPECT_FLOAT_EQ(back->GetFloat("cost", 0.0f, false), -2.0f);
    EXPECT_EQ(WriteBytes(*back), bytes);
    // A count the bytes cannot hold, and an entry that breaks off.
    back->SetFloat("kept", 1.0f);
    EXPECT_FALSE(ReadBytes(*back, Bytes().U32(kQHTypeTuningTable).U32(81).U32(0).U32(1000000).s));
    EXPECT_TRUE(back->Has("kept"));
    EXPECT_FALSE(ReadBytes(*back, expected.substr(0, expected.size() - 3)));
}

TEST(TuningTable, OldRecordsNeedTheTextReader) {
    const std::string v40 = Bytes().U32(kQHTypeTuningTable).U32(40).U32(0).U32(1).Padded("walk").F32(4.0f).Padded("x").s;
    const std::string v0 = Bytes().U32(kQHTypeTuningTable).U32(0).U32(0).U32(1).Padded("run").F32(5.0f).s;
    for (const auto& [bytes, name, value, text] :
         {std::tuple{v40, "walk", 4.0f, "x"}, std::tuple{v0, "run", 5.0f, ""}}) {
        cJBRefPtr<cIQHMemoryRecord> record =
            Make<cIQHMemoryRecord>(&QHCreateMemoryRecord, kQHIID_cIQHMemoryRecord);
        record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto table = NewTable();
        ASSERT_TRUE(table->Read(*record->GetInputStream())) << name;
        EXPECT_FLOAT_EQ(table->GetFloat(name, 0.0f, false), value);
        EXPECT_STREQ(table->GetText(name)->CStr(), text);
        // A plain stream has no text reader: the read fails cleanly.
        EXPECT_FALSE(ReadBytes(*table, bytes));
    }
}

TEST(TuningTable, PutsTheStreamsVersionBack) {
    auto table = NewTable();
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    const std::string bytes = WriteBytes(*table);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cXKIStream& in = *stream;
    cQHVersionScope outer(in, 194);
    ASSERT_TRUE(table->Read(in));
    EXPECT_EQ(QHGetStreamVersion(in, -1), 194);
}

cJBRefPtr<cIQHTuningCurve> NewCurve() { return Make<cIQHTuningCurve>(&QHCreateTuningCurve, kJBIID_cIQHTuningCurve); }

TEST(TuningCurve, ParsesPairsAndInterpolates) {
    auto curve = NewCurve();
    EXPECT_FLOAT_EQ(curve->Evaluate(3.0f), 0.0f);
    curve->ParseText("lead (10;100) junk (0;0) (x;1) (5) (3;nan) (1e999;2) ( 2 ; 4) (0;7)");
    ASSERT_EQ(curve->GetCount(), 2);
    float x = -1, y = -1;
    curve->GetPoint(0, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    curve->GetPoint(5, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    const struct {
        float at, value;
    } cases[] = {{5.0f, 50.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 100.0f}, {11.0f, 100.0f}, {2.5f, 25.0f}};
    for (auto c : cases)
        EXPECT_FLOAT_EQ(curve->Evaluate(c.at), c.value) << c.at;
    curve->AddPoint(5.0f, 0.0f);
    EXPECT_FLOAT_EQ(curve->Evaluate(7.5f), 50.0f);
    EXPECT_FLOAT_EQ(curve->Evaluate(2.5f), 0.0f);
    curve->AddPoint(INFINITY, 1.0f);
    EXPECT_EQ(curve->GetCount(), 3);
    auto limited = NewCurve();
    limited->Reserve(2);
    limited->ParseText("(1;1)(2;2)(3;3)");
    EXPECT_EQ(limited->GetCount(), 2);
}

std::string Described(uint32_t version, uint32_t kind, uint32_t required = 1) {
    Bytes b;
    b.U32(version);
    if (version < 2)
        b.Text("old name");
    b.Text("second").U32(7);
    if (version > 3)
        b.U32(kind);
    if (version > 4)
        b.Text("third");
    if (version > 5)
        b.U32(0);
    if (version > 6)
        b.U32(required);
    if (version > 7)
        b.U32(9);
    return b.s;
}

TEST(DescribedRecord, OldVersionsDeriveTheirFlagAndValue) {
    const struct {
        uint32_t version, kind;
        uint32_t flag, valueB;
    } cases[] = {{1, 0, 0, 0}, {3, 3, 0, 0}, {4, 3, 1, 2}, {5, 2, 0, 1}, {6, 3, 0, 2}, {8, 3, 0, 9}};
    for (auto c : cases) {
        auto record = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
        ASSERT_TRUE(ReadBytes(*record, Described(c.version, c.kind))) << c.version;
        EXPECT_EQ(record->GetValueA(), 7);
        EXPECT_EQ(record->GetFlag(), c.flag) << c.version;
        EXPECT_EQ(record->GetValueB(), c.valueB) << c.version;
    }
    // The edge the record's users rely on: version 3 with kind 3 is stored
    // without a kind, so kind 3 comes from a setter.
    auto record = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    record->SetKind(3);
    ASSERT_TRUE(ReadBytes(*record, Described(3, 0)));
    EXPECT_EQ(record->GetFlag(), 1u);
    EXPECT_EQ(record->GetValueB(), 2u);
}

TEST(DescribedRecord, WritesTheRunningContentVersionAndRefusesNewerContent) {
    EXPECT_EQ(QHRunningContentVersion(), 32u - static_cast<uint32_t>(__builtin_clz(GetInstalledContentMask() | 1)));
    auto record = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    record->SetFurtherA("a");
    record->SetFurtherB("b");
    record->SetKind(2);
    const std::string bytes = WriteBytes(*record);
    EXPECT_EQ(bytes, Bytes()
                         .U32(8)
                         .Text("a")
                         .U32(0xFFFFFFFF)
                         .U32(2)
                         .Text("b")
                         .U32(0)
                         .U32(QHRunningContentVersion())
                         .U32(0)
                         .s);
    auto back = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    ASSERT_TRUE(ReadBytes(*back, bytes));
    EXPECT_EQ(WriteBytes(*back), bytes);
    EXPECT_FALSE(ReadBytes(*back, Described(8, 0, QHRunningContentVersion() + 1)));
    EXPECT_EQ(back->GetKind(), 2u);
}

TEST(TextTable137, MapsValuesToEntries) {
    const struct {
        int32_t value, entry;
    } cases[] = {{119, -1}, {124, -1}, {200, 0}, {0, 0},   {5, 0},    {2, 1},    {122, 1},  {3, 2},
                 {4, 3},    {7, 6},    {64, 6},  {17, 16}, {24, 23},  {46, 45},  {75, 50},  {88, 53},
                 {98, 58},  {102, 61}, {28, 63}, {110, 68}, {1, 74},  {84, 85},  {25, 91},  {52, 91},
                 {141, 91}, {30, 29},  {58, 38},  {112, 69},  {116, 72}, {143, 99}, {150, 106}, {151, 0}, {-3, 0}};
    for (auto c : cases)
        EXPECT_EQ(QHTextEntryFor137(c.value), c.entry) << c.value;
}

TEST(SmallRecords, FixedTilesAndLevelMasks) {
    const sQHFixedTile tile = QHFixedTileOf(2, 3);
    EXPECT_EQ(tile.x, 3 << 16);
    EXPECT_EQ(tile.y, 2 << 16);
    sQHLevelMask mask;
    mask.SetBits(0x6, true);
    EXPECT_TRUE(mask.HasAllBits(0x2));
    EXPECT_FALSE(mask.HasAllBits(0x3));
    mask.SetBits(0x2, false);
    EXPECT_EQ(mask.value, 0x4u);
}

}  // namespace tuningtests
