// Owned businesses: the funds history entry's sums and ranges, its record,
// and the price helpers' discount, levels and rounding.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/sim/h/QHBusiness.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace businesstests {

cJBRefPtr<cIQHFundsHistoryEntry> NewEntry() {
    cJBRefPtr<cIJBUnknown> made(QHCreateFundsHistoryEntry());
    cJBRefPtr<cIQHFundsHistoryEntry> entry;
    made->QueryInterface(kJBIID_cIQHFundsHistoryEntry, entry.ReceiveInto());
    return entry;
}

std::vector<int32_t> Ranges(cIQHFundsHistoryEntry& e) {
    return {e.GetLowest(0), e.GetLowest(1), e.GetLowest(2), e.GetHighest(0), e.GetHighest(1), e.GetHighest(2)};
}

TEST(FundsHistoryEntry, SumsTrackTheirRange) {
    auto e = NewEntry();
    EXPECT_TRUE(e->IsEmpty());
    e->SetAmount(0, 100);
    EXPECT_EQ(e->Incoming(), 100);
    EXPECT_EQ(e->Outgoing(), 0);
    EXPECT_EQ(e->GetSum(2), -100);
    EXPECT_EQ(Ranges(*e), (std::vector<int32_t>{0, 100, -100, 0, 100, -100}));
    EXPECT_FALSE(e->IsEmpty());

    e->Clear();
    e->SetAmount(7, 500);  // in no sum
    EXPECT_EQ(Ranges(*e), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    e->SetAmount(10, 5);  // outside the ten amounts
    e->AddToAmount(-1, 5);
    EXPECT_EQ(e->GetAmount(10), 0);
    EXPECT_EQ(e->GetLowest(3), INT32_MAX);
    EXPECT_EQ(e->GetHighest(-1), INT32_MIN);

    e->AddToAmount(1, 30);  // outgoing -30
    auto other = NewEntry();
    other->SetAmount(3, 50);
    other->SetAmount(3, -20);  // incoming reached 50 and -20
    e->MergeFrom(nullptr);
    EXPECT_EQ(e->GetAmount(3), 0);
    e->MergeFrom(other.Get());
    EXPECT_EQ(e->GetAmount(3), -20);
    EXPECT_EQ(e->GetLowest(1), -20);
    EXPECT_EQ(e->GetHighest(1), 50);
    // The ledger interface sees the same sums.
    cJBRefPtr<cIQHBudget> ledger;
    ASSERT_TRUE(e->QueryInterface(kJBIID_cIQHBudget, ledger.ReceiveInto()));
    EXPECT_EQ(ledger->GetIncomeTotal(), e->Outgoing());
    EXPECT_EQ(ledger->GetSpendingTotal(), e->Incoming());
}

TEST(FundsHistoryEntry, RecordRoundTripsAndDropsWhatItCannotHold) {
    auto e = NewEntry();
    for (int32_t i = 0; i < 10; ++i)
        e->SetAmount(i, (i + 1) * 7);
    cJBRefPtr<cIJBStreamable> out;
    ASSERT_TRUE(e->QueryInterface(kJBIID_cIJBStreamable, out.ReceiveInto()));
    cJBRefPtr<cXKMemoryStream> s(new cXKMemoryStream);
    ASSERT_TRUE(out->Write(*s));
    EXPECT_EQ(s->GetSize(), 68u);
    auto back = NewEntry();
    cJBRefPtr<cIJBStreamable> in;
    ASSERT_TRUE(back->QueryInterface(kJBIID_cIJBStreamable, in.ReceiveInto()));
    ASSERT_TRUE(in->Read(*s));
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(back->GetAmount(i), e->GetAmount(i));
    EXPECT_EQ(Ranges(*back), Ranges(*e));

    // Eleven amounts and four ranges: the extra ones are read and dropped.
    cJBRefPtr<cXKMemoryStream> wide(new cXKMemoryStream);
    wide->WriteUInt16(1);
    wide->WriteUInt8(11);
    for (int32_t i = 0; i < 11; ++i)
        wide->WriteInt32(i == 10 ? 999 : 0);
    wide->WriteUInt8(4);
    for (int32_t k = 0; k < 4; ++k)
        wide->WriteInt32(-k), wide->WriteInt32(k);
    wide->WriteUInt8(0x5A);
    auto third = NewEntry();
    ASSERT_TRUE(third->QueryInterface(kJBIID_cIJBStreamable, in.ReceiveInto()));
    ASSERT_TRUE(in->Read(*wide));
    EXPECT_EQ(Ranges(*third), (std::vector<int32_t>{0, -1, -2, 0, 1, 2}));
    uint8_t next = 0;
    ASSERT_TRUE(wide->ReadUInt8(&next));
    EXPECT_EQ(next, 0x5A);
    // A cut record fails.
    cJBRefPtr<cXKMemoryStream> cut(new cXKMemoryStream);
    cut->WriteUInt16(1);
    cut->WriteUInt8(10);
    cut->WriteInt32(5);
    EXPECT_FALSE(in->Read(*cut));
}

TEST(BusinessPrices, RoundingTiesToEvenAndSaturates) {
    struct {
        double value;
        int32_t rounded;
    } const cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QHRoundPrice(c.value), c.rounded) << c.value;
}

class BusinessConstants : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        QHResetPriceLevels();
    }
    void TearDown() override {
        QHResetPriceLevels();
        host.Stop();
    }
    void Put(uint32_t instance, std::vector<int16_t> values) {
        cJBRefPtr<cIJBUnknown> made(QHCreateBehaviorConstants());
        cJBRefPtr<cIQHBehaviorConstants> constants;
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHBehaviorConstants, constants.ReceiveInto()));
        for (std::size_t i = 0; i < values.size(); ++i)
            constants->SetValue(static_cast<int32_t>(i), values[i]);
        host.system->Put({kQHTypeBCON, 0x7FD46CD0, instance, 0}, made.Get());
    }
    behaviourtests::cSimHost host;
};

TEST_F(BusinessConstants, WithoutConstantsPricesAreUnchanged) {
    EXPECT_EQ(QHGetPriceDiscount(), 1.0);
    EXPECT_EQ(QHApplyPriceDiscount(0), 1);
    EXPECT_EQ(QHApplyPriceDiscount(40), 40);
    EXPECT_EQ(QHGetPriceLevel(0), 0.0);
    EXPECT_EQ(QHGetPriceLevel(8), 0.0);
    EXPECT_EQ(QHGetPriceLevel(1), 1.0);
    EXPECT_EQ(QHFindPriceLevel(13, 10), 8);  // no level gives 13
}

TEST_F(BusinessConstants, DiscountAndLevelsComeFromTheConstants) {
    Put(345, {20});
    Put(344, {-20, 0, 10, 25, 50, 100, 200});
    EXPECT_DOUBLE_EQ(QHGetPriceDiscount(), 0.8);
    EXPECT_EQ(QHApplyPriceDiscount(7), 6);  // 5.6
    EXPECT_DOUBLE_EQ(QHGetPriceLevel(4), 1.25);
    EXPECT_EQ(QHFindPriceLevel(125, 100), 4);
    EXPECT_EQ(QHFindPriceLevel(300, 100), 7);
    // (1.25 * 0.8 - 1) / 0.8 * 100
    EXPECT_EQ(QHGetPriceMarkupPercent(3, 4), 0);
    EXPECT_EQ(QHGetPriceMarkupPercent(3, 7), 175);
}

}  // namespace businesstests
