#pragma once
// A household's money by category: ten signed totals, income booked as
// negative amounts and spending as positive ones. The simulator keeps one
// for today and five for the days before; the family history copies them.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kQHCLSID_cQHBudget = 0x7A3CE443;
constexpr uint32_t kJBIID_cIQHBudget = 0x7A3DD334;

constexpr int32_t kQHBudgetCategories = 10;

class cIQHBudget : public cIJBUnknown {
public:
    // Categories are 0..9; the record ignores any other (Get gives 0).
    virtual int32_t Add(int32_t category, int32_t amount) = 0;
    virtual int32_t Get(int32_t category) = 0;
    virtual void Set(int32_t category, int32_t value) = 0;
    virtual void Clear() = 0;
    virtual void CopyFrom(cIQHBudget* other) = 0;
    // -(1 + 2 + 8 + 9) and 0 + 3 + 4 + 5 + 6; category 7 counts in neither.
    virtual int32_t GetIncomeTotal() = 0;
    virtual int32_t GetSpendingTotal() = 0;

protected:
    virtual ~cIQHBudget() = default;
};

// A new budget with a count of 0.
cIJBUnknown* QHCreateBudget();
