// A family's history: at most 256 snapshots, its stored layouts by version,
// and the statistics table written from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"

namespace familyhistorytests {

constexpr uint32_t kFAMh = 0x46414D68;

cJBRefPtr<cIQHFamilyHistory> NewHistory() {
    cJBRefPtr<cIJBUnknown> made(QHCreateFamilyHistory());
    cJBRefPtr<cIQHFamilyHistory> history;
    made->QueryInterface(kJBIID_cIQHFamilyHistory, history.ReceiveInto());
    return history;
}

std::vector<sQHFamilyHistoryRecord> Records(cIQHFamilyHistory* history) {
    std::vector<sQHFamilyHistoryRecord> out;
    history->CopyRecords(out);
    return out;
}

sQHFamilyHistoryRecord Sample(int16_t lot) {
    sQHFamilyHistoryRecord r;
    r.lot = lot;
    r.members = 4;
    r.objectsValue = -70000;
    r.architectureValue = 90000;
    r.income = 1;
    r.misc = -6;
    r.funds = 20000;
    r.maxAspiration = 300;
    r.minAspiration = -200;
    r.freeWillOn = true;
    r.cheatsUsed = {"a", "b"};
    r.friends = 3;
    return r;
}

// The stream header of a stored history of count records.
cJBRefPtr<cXKMemoryStream> Header(uint32_t version, uint32_t count) {
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    s->WriteUInt32(kFAMh);
    s->WriteUInt32(version);
    s->WriteUInt32(0);
    s->WriteUInt8(0);
    s->WriteUInt32(count);
    return s;
}

TEST(FamilyHistory, KeepsTheNewest256) {
    auto history = NewHistory();
    for (int16_t i = 1; i <= 257; ++i)
        history->AddRecord(Sample(i));
    auto records = Records(history.Get());
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().lot, 2);
    EXPECT_EQ(records.back().lot, 257);

    // A stored history of more records keeps its newest 256 too.
    cJBRefPtr<cXKMemoryStream> full = Header(81, 300);
    for (int16_t i = 1; i <= 300; ++i) {
        cJBRefPtr<cXKMemoryStream> one(new cXKMemoryStream);
        auto single = NewHistory();
        single->AddRecord(Sample(i));
        ASSERT_TRUE(single->Write(*one));
        full->Write(one->GetBuffer() + 17, one->GetSize() - 17);
    }
    auto read = NewHistory();
    ASSERT_TRUE(read->Read(*full));
    records = Records(read.Get());
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().lot, 45);
    EXPECT_EQ(records.back().lot, 300);
}

TEST(FamilyHistory, Version81RoundTrips) {
    auto history = NewHistory();
    history->AddRecord(Sample(7));
    history->AddRecord({});
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    ASSERT_TRUE(history->Write(*s));
    EXPECT_EQ(s->GetSize(), 17u + (83u + 4u) + 83u);  // two one-byte names with their length bytes
    auto back = NewHistory();
    ASSERT_TRUE(back->Read(*s));
    auto records = Records(back.Get());
    ASSERT_EQ(records.size(), 2u);
    const sQHFamilyHistoryRecord& r = records[0];
    EXPECT_EQ(r.objectsValue, -70000);
    EXPECT_EQ(r.misc, -6);
    EXPECT_EQ(r.maxAspiration, 300);
    EXPECT_EQ(r.minAspiration, -200);
    EXPECT_TRUE(r.freeWillOn);
    EXPECT_EQ(r.cheatsUsed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.friends, 3);
    EXPECT_TRUE(records[1].cheatsUsed.empty());
}

// The older layouts: narrower values and money, and records that end after
// the friends.
TEST(FamilyHistory, ReadsOlderLayouts) {
    struct Case {
        uint32_t version;
        int32_t objectsValue, income;
    };
    for (const Case& c : {Case{0, -1, -2}, Case{40, -1, 70000}, Case{77, 70000, 70000}}) {
        SCOPED_TRACE(c.version);
        cJBRefPtr<cXKMemoryStream> s = Header(c.version, 1);
        for (int i = 0; i < 8; ++i)
            s->WriteInt16(static_cast<int16_t>(i + 1));
        if (c.version <= 40) {
            s->WriteUInt16(0xFFFF);  // sign-extended
            s->WriteUInt16(0xFFFF);
        } else {
            s->WriteInt32(70000);
            s->WriteInt32(70000);
        }
        s->WriteInt16(30);
        s->WriteInt16(31);
        for (int i = 0; i < 5; ++i)
            s->WriteInt16(0);
        for (int i = 0; i < 6; ++i) {
            if (c.version == 0)
                s->WriteInt16(-2);
            else
                s->WriteInt32(70000);
        }
        s->WriteInt32(8);
        s->WriteInt32(9);
        s->WriteInt16(12);
        const uint32_t size = s->GetSize();
        auto history = NewHistory();
        ASSERT_TRUE(history->Read(*s));
        EXPECT_EQ(s->GetReadPosition(), size);
        auto records = Records(history.Get());
        ASSERT_EQ(records.size(), 1u);
        const sQHFamilyHistoryRecord& r = records[0];
        EXPECT_EQ(r.objects, 8);
        EXPECT_EQ(r.objectsValue, c.objectsValue);
        EXPECT_EQ(r.houseSize, 31);
        EXPECT_EQ(r.income, c.income);
        EXPECT_EQ(r.misc, c.income);
        EXPECT_EQ(r.architecture, 8);
        EXPECT_EQ(r.funds, 9);
        EXPECT_EQ(r.friends, 12);
        EXPECT_EQ(r.maxAspiration, 0);
        EXPECT_TRUE(r.cheatsUsed.empty());
    }
}

TEST(FamilyHistory, BadRecordsFailAndKeepTheHistory) {
    auto history = NewHistory();
    history->AddRecord(Sample(1));
    cJBRefPtr<cXKMemoryStream> full(new cXKMemoryStream);
    ASSERT_TRUE(history->Write(*full));
    struct Case {
        const char* what;
        uint32_t count;
        size_t cut;
    };
    for (const Case& c : {Case{"more records than bytes", 1000, 0}, Case{"a negative count", 0x80000000u, 0},
                          Case{"a cut name", 1, 2}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(full->GetBuffer(), full->GetBuffer() + full->GetSize() - c.cut);
        for (int i = 0; i < 4; ++i)
            bytes[13 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.count >> (8 * i));
        cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
        s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto target = NewHistory();
        target->AddRecord(Sample(9));
        EXPECT_FALSE(target->Read(*s));
        auto records = Records(target.Get());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].lot, 9);
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FamilyHistory, WritesTheStatisticsTable) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "familyhistorytable";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string header =
        "Lot#\t#Members\t#Adult Males\t#Adult Females\t#Kid Males\t#Kid Females\t#Workers\t#Objects\t"
        "Objects Value\tArchitecture Value\tHouse Square Feet\tHouse Size\t$Income\t$Bills\t$Food\t"
        "$Maintenance\t$Objects\t$Misc\t$Arch\t$Funds\t#Friends\tMax Aspiration Score\tMin Aspiration Score\t"
        "Aging Turned On\tFree Will Turned On\tOn Community Lot\tCheats Used\t\n";
    const std::filesystem::path path = folder / "history.xls";
    auto history = NewHistory();
    history->WriteTable(cXKString(path.string()));
    EXPECT_EQ(ReadFile(path), header);  // an empty history: the header alone

    history->AddRecord(Sample(7));
    history->WriteTable(cXKString(path.string()));
    EXPECT_EQ(ReadFile(path), header + "7\t4\t0\t0\t0\t0\t0\t0\t-70000\t90000\t0\t0\t1\t0\t0\t0\t0\t-6\t0\t20000\t3\t"
                                       "300\t-200\t0\t1\t0\ta. b. \t\n");
    // Only the table is left in the folder: it was written beside and moved.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A path that cannot be opened writes nothing.
    history->WriteTable(cXKString((folder / "missing" / "history.xls").string()));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

}  // namespace familyhistorytests
