// A lot's business record: a new record, the period queue and its folding,
// the statistics over limited and unlimited selections, customers and
// employees, pruning, and the stored forms of every version.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/neighborhood/h/QHBusinessInfo.h"
#include "simulator/sim/h/QHBusiness.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace businessinfotests {

cJBRefPtr<cIQHBusinessInfo> NewRecord() {
    return behaviourtests::Make<cIQHBusinessInfo>(&QHCreateBusinessInfo, kJBIID_cIQHBusinessInfo);
}

cIJBStreamable& Streamable(cIQHBusinessInfo* record) {
    cIJBStreamable* s = nullptr;
    EXPECT_TRUE(record->QueryInterface(kJBIID_cIJBStreamable, reinterpret_cast<void**>(&s)));
    s->Release();
    return *s;
}

// Little-endian bytes of the values, as the memory stream writes them.
struct cBytes {
    std::string b;
    cBytes& u32(uint32_t v) { return b.append(reinterpret_cast<const char*>(&v), 4), *this; }
    cBytes& i32(int32_t v) { return b.append(reinterpret_cast<const char*>(&v), 4), *this; }
    cBytes& i16(int16_t v) { return b.append(reinterpret_cast<const char*>(&v), 2), *this; }
    cBytes& raw(const std::string& s) { return b.append(s), *this; }
};

// The saved form of a period record with the amounts.
std::string PeriodBytes(std::initializer_list<std::pair<int32_t, int32_t>> amounts) {
    cJBRefPtr<cIQHFundsHistoryEntry> entry =
        behaviourtests::Make<cIQHFundsHistoryEntry>(&QHCreateFundsHistoryEntry, kJBIID_cIQHFundsHistoryEntry);
    for (auto [category, value] : amounts)
        entry->SetAmount(category, value);
    cJBRefPtr<cIJBStreamable> s;
    EXPECT_TRUE(entry->QueryInterface(kJBIID_cIJBStreamable, s.ReceiveInto()));
    return behaviourtests::WriteBytes(*s);
}

TEST(BusinessInfo, NewRecordHasOnePeriodAndIsWrittenIn112Bytes) {
    auto r = NewRecord();
    EXPECT_EQ(r->IsDirty(), 1);
    EXPECT_EQ(r->GetPeriodCount(), 1);
    ASSERT_NE(r->GetCurrentPeriod(), nullptr);
    EXPECT_EQ(r->GetCurrentPeriod()->hours, 1u);
    EXPECT_EQ(r->GetPeriod(0), r->GetCurrentPeriod());
    EXPECT_EQ(r->GetPeriod(1), nullptr);
    EXPECT_EQ(r->GetPeriod(-1), nullptr);
    EXPECT_FLOAT_EQ(r->GetValues()->wholesaleMultiplier, 1.0f);
    EXPECT_EQ(r->GetValues(), r->GetValuesForEdit());
    cXKString name;
    EXPECT_TRUE(r->GetName(name));
    EXPECT_STREQ(name.CStr(), "BusinessInfo");
    std::vector<int16_t> ids;
    r->GetCustomerIds(ids);
    r->GetEmployeeIds(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Streamable(r.Get()).GetClassId(), 0x104F6A6Eu);
    // Writing leaves the dirty flag; the key operations never touch it.
    const std::string bytes = behaviourtests::WriteBytes(Streamable(r.Get()));
    EXPECT_EQ(bytes.size(), 112u);
    r->SetDirty(0);
    r->SetKey({0x104F6A6E, 0x77, 5, 0});
    EXPECT_EQ(r->GetInstance(), 5u);
    EXPECT_EQ(r->IsDirty(), 0);
    // The saveable and key forms are the same table.
    void* saveable = nullptr;
    ASSERT_TRUE(r->QueryInterface(kJBIID_cIQHSaveableResource, &saveable));
    EXPECT_EQ(saveable, static_cast<void*>(r.Get()));
    r->Release();
}

TEST(BusinessInfo, TheSeventhNewPeriodFoldsTheOldestTwo) {
    auto r = NewRecord();
    for (int i = 0; i < 6; ++i) {
        r->GetCurrentPeriod()->hours = static_cast<uint32_t>(10 + i);
        r->GetCurrentPeriod()->record->SetAmount(1, -(i + 1));  // income 1..6
        r->StartNewPeriod();
    }
    EXPECT_EQ(r->GetPeriodCount(), 7);
    r->GetCurrentPeriod()->record->SetAmount(1, -7);
    r->GetCurrentPeriod()->hours = 16;
    r->SetDirty(0);
    r->StartNewPeriod();
    EXPECT_EQ(r->IsDirty(), 1);
    EXPECT_EQ(r->GetPeriodCount(), 7);
    // Hours 10 and 11 and incomes 1 and 2 are now the oldest entry's.
    EXPECT_EQ(r->GetPeriod(6)->hours, 21u);
    EXPECT_EQ(r->GetPeriod(6)->record->GetSum(0), 3);
    EXPECT_EQ(r->GetPeriod(0)->hours, 1u);

    struct sCase {
        uint32_t periods;
        int32_t total, hours;
    };
    // Newest first: incomes 0 (current), 7, 6, 5, 4, 3, then 1 + 2.
    for (auto c : {sCase{3, 13, 1 + 16 + 15}, {10, 25, 1 + 16 + 15 + 14 + 13 + 12},
                   {kQHAllPeriods, 28, 1 + 16 + 15 + 14 + 13 + 12 + 21}, {0, 0, 0}}) {
        EXPECT_EQ(r->GetTotal(0, c.periods), c.total) << c.periods;
        EXPECT_EQ(r->GetTotalHours(c.periods), c.hours) << c.periods;
    }
    EXPECT_EQ(r->GetMinimum(0, 0), INT32_MAX);
    EXPECT_EQ(r->GetMaximum(0, 0), INT32_MIN);
    EXPECT_EQ(r->GetMaximum(0, 3), 7);
    EXPECT_EQ(r->GetMaximum(0, kQHAllPeriods), 7);
    EXPECT_EQ(r->GetMinimum(2, kQHAllPeriods), 1);
    EXPECT_EQ(r->GetMinimum(5, kQHAllPeriods), INT32_MAX);
}

TEST(BusinessInfo, WithoutFoldingALimitedSelectionReachesEveryPeriod) {
    auto r = NewRecord();
    for (int i = 0; i < 6; ++i) {
        r->GetCurrentPeriod()->record->SetAmount(3, 2);  // expenses 2 each
        r->StartNewPeriod();
    }
    EXPECT_EQ(r->GetTotal(1, 10), 12);
    EXPECT_EQ(r->GetTotal(2, kQHAllPeriods), -12);
}

TEST(BusinessInfo, CustomersAndEmployeesAreKeptByIdAndPruned) {
    auto r = NewRecord();
    r->SetDirty(0);
    sQHCustomerData* c = r->AddCustomer(9);
    c->loyalty = 4;
    EXPECT_EQ(r->IsDirty(), 1);
    r->SetDirty(0);
    EXPECT_EQ(r->AddCustomer(9), c);  // unchanged, still dirty
    EXPECT_EQ(c->loyalty, 4);
    EXPECT_EQ(r->IsDirty(), 1);
    r->AddCustomer(-2);
    r->AddCustomer(3);
    r->AddEmployee(3)->fairWage = 50;
    r->AddEmployee(12);
    std::vector<int16_t> ids;
    r->GetCustomerIds(ids);
    EXPECT_EQ(ids, (std::vector<int16_t>{-2, 3, 9}));
    EXPECT_TRUE(r->IsEmployee(12));
    EXPECT_EQ(r->FindEmployee(3)->fairWage, 50);
    EXPECT_EQ(r->GetCustomer(4), nullptr);
    r->SetDirty(0);
    EXPECT_FALSE(r->RemoveCustomer(4));
    EXPECT_FALSE(r->RemoveEmployee(9));
    EXPECT_EQ(r->IsDirty(), 0);
    EXPECT_TRUE(r->RemoveCustomer(-2));
    EXPECT_EQ(r->IsDirty(), 1);

    r->PruneToIds({3, 7});
    ids.clear();
    r->GetCustomerIds(ids);
    r->GetEmployeeIds(ids);
    EXPECT_EQ(ids, (std::vector<int16_t>{3, 3}));
    r->PruneToIds({});
    EXPECT_FALSE(r->IsCustomer(3));
    EXPECT_FALSE(r->IsEmployee(3));
}

TEST(BusinessInfo, TheCurrentVersionReadsBackWhatWasWritten) {
    auto r = NewRecord();
    *r->GetValuesForEdit() = {3, 5, -2, 1.5f, 0x81};
    sQHCustomerData* c = r->AddCustomer(7);
    c->loyalty = 2;
    c->usedObjects[9] = 0x1234;
    c->usedServices[0] = 77;
    c->nextObjectSlot = 4;
    c->loyaltyStars = 3;
    r->AddEmployee(8)->wageLevel = 2;
    for (int i = 0; i < 7; ++i) {
        r->GetCurrentPeriod()->record->SetAmount(1, -(i + 1));
        r->StartNewPeriod();
    }
    const std::string bytes = behaviourtests::WriteBytes(Streamable(r.Get()));

    auto back = NewRecord();
    ASSERT_TRUE(behaviourtests::ReadBytes(Streamable(back.Get()), bytes));
    EXPECT_EQ(back->IsDirty(), 0);
    EXPECT_EQ(behaviourtests::WriteBytes(Streamable(back.Get())), bytes);
    EXPECT_EQ(back->GetCustomer(7)->usedObjects[9], 0x1234);
    // Version 4 restores the folding count: a limited selection leaves the
    // folded entry out. Version 3 keeps the record's own count (0 here).
    EXPECT_EQ(back->GetTotalHours(10), 6);
    std::string v3 = bytes.substr(0, bytes.size() - 4);
    v3[0] = 3;
    auto old = NewRecord();
    ASSERT_TRUE(behaviourtests::ReadBytes(Streamable(old.Get()), v3));
    EXPECT_EQ(old->GetTotalHours(10), 8);
    EXPECT_EQ(old->GetTotal(1, kQHAllPeriods), back->GetTotal(1, kQHAllPeriods));
}

TEST(BusinessInfo, LegacyLayoutsFillTheLeadingBytesAndSkipTheRest) {
    sQHCustomerData customer;
    customer.loyalty = 6;
    customer.usedObjects[0] = 11;
    customer.loyaltyStars = 2;
    std::string customerBytes(reinterpret_cast<const char*>(&customer), sizeof customer);
    const sQHBusinessValues values{4, 6, 1, 2.0f, 3};
    const std::string valueBytes(reinterpret_cast<const char*>(&values), sizeof values);

    // Version 2: whole records, periods in their own form.
    cBytes v2;
    v2.u32(2).i32(20).raw(valueBytes).i32(1).i32(96).i16(5).raw(customerBytes);
    v2.i32(1).i32(8).i16(6).i32(3).i32(40).i32(1).u32(9).raw(PeriodBytes({{1, -30}}));
    auto r = NewRecord();
    ASSERT_TRUE(behaviourtests::ReadBytes(Streamable(r.Get()), v2.b));
    EXPECT_EQ(r->GetValues()->rank, 4);
    EXPECT_FLOAT_EQ(r->GetValues()->wholesaleMultiplier, 2.0f);
    EXPECT_EQ(r->GetCustomer(5)->usedObjects[0], 11);
    EXPECT_EQ(r->GetCustomer(5)->loyaltyStars, 2);
    EXPECT_EQ(r->GetEmployee(6)->fairWage, 40);
    EXPECT_EQ(r->GetPeriodCount(), 1);
    EXPECT_EQ(r->GetTotalHours(kQHAllPeriods), 9);
    EXPECT_EQ(r->GetTotal(0, kQHAllPeriods), 30);

    // Version 0: short and long records, amounts given one by one; amounts
    // beyond the ten categories are read and dropped.
    cBytes v0;
    v0.u32(0).i32(8).i32(7).i32(8).i32(1).i32(4).i16(2).i32(9);
    v0.i32(1).i32(12).i16(3).i32(1).i32(2).i32(99);
    v0.i32(2).i32(12);
    for (int period = 0; period < 2; ++period) {
        v0.u32(static_cast<uint32_t>(5 + period));
        for (int i = 0; i < 12; ++i)
            v0.i32(i == 1 ? -(period + 1) : i >= 10 ? 1000 : 0);
    }
    auto l = NewRecord();
    ASSERT_TRUE(behaviourtests::ReadBytes(Streamable(l.Get()), v0.b));
    EXPECT_EQ(l->GetValues()->highestRank, 8);
    EXPECT_EQ(l->GetValues()->remoteIncomeDecay, 0);
    EXPECT_FLOAT_EQ(l->GetValues()->wholesaleMultiplier, 1.0f);
    EXPECT_EQ(l->GetCustomer(2)->loyalty, 9);
    EXPECT_EQ(l->GetCustomer(2)->loyaltyStars, 0);
    EXPECT_EQ(l->GetEmployee(3)->fairWage, 2);
    EXPECT_EQ(l->GetTotal(0, kQHAllPeriods), 3);
    EXPECT_EQ(l->GetTotal(1, kQHAllPeriods), 0);
    EXPECT_EQ(l->GetTotalHours(kQHAllPeriods), 11);
}

TEST(BusinessInfo, BadCountsFailWithoutGrowing) {
    const std::string good = behaviourtests::WriteBytes(Streamable(NewRecord().Get()));
    struct sCase {
        const char* name;
        std::string bytes;
    };
    cBytes negative, huge, longList, legacyHuge, legacySize;
    negative.u32(4).i32(0).i32(0).i32(0).i32(0).u32(0).i32(-1);
    huge.u32(4).i32(0).i32(0).i32(0).i32(0).u32(0).i32(0x7FFFFFFF);
    legacyHuge.u32(1).i32(0).i32(1).i32(0x7FFFFFF0);
    legacySize.u32(0).i32(-4);
    // A used list of twelve keeps the first ten.
    longList.u32(4).i32(0).i32(0).i32(0).i32(0).u32(0).i32(1).i16(1).i32(0).i32(12);
    for (int i = 0; i < 12; ++i)
        longList.i32(i + 1);
    longList.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u32(0);
    for (const sCase& c : {sCase{"negative count", negative.b}, {"count beyond the bytes", huge.b},
                           {"legacy records beyond the bytes", legacyHuge.b}, {"negative block", legacySize.b},
                           {"truncated", good.substr(0, good.size() - 1)}}) {
        auto r = NewRecord();
        EXPECT_FALSE(behaviourtests::ReadBytes(Streamable(r.Get()), c.bytes)) << c.name;
        EXPECT_EQ(r->IsDirty(), 0) << c.name;
    }
    auto r = NewRecord();
    ASSERT_TRUE(behaviourtests::ReadBytes(Streamable(r.Get()), longList.b));
    EXPECT_EQ(r->GetCustomer(1)->usedObjects[9], 10);
    EXPECT_EQ(r->GetPeriodCount(), 0);
    EXPECT_EQ(r->GetCurrentPeriod(), nullptr);
}

}  // namespace businessinfotests
