#include "simulator/sim/h/QHBudget.h"

#include "framework/system/h/JBRefCount.h"

namespace {

class cQHBudget final : public cJBUnknownImplOf<cIQHBudget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHBudget*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHBudget});
    }
    int32_t Add(int32_t category, int32_t amount) override {
        if (Valid(category))
            mTotals[category] = Wrap(int64_t{mTotals[category]} + amount);
        return category;
    }
    int32_t Get(int32_t category) override { return Valid(category) ? mTotals[category] : 0; }
    void Set(int32_t category, int32_t value) override {
        if (Valid(category))
            mTotals[category] = value;
    }
    void Clear() override {
        for (int32_t& total : mTotals)
            total = 0;
    }
    void CopyFrom(cIQHBudget* other) override {
        if (!other)
            return;
        for (int32_t i = 0; i < kQHBudgetCategories; ++i)
            mTotals[i] = other->Get(i);
    }
    int32_t GetIncomeTotal() override {
        return Wrap(-(int64_t{mTotals[1]} + mTotals[2] + mTotals[8] + mTotals[9]));
    }
    int32_t GetSpendingTotal() override {
        return Wrap(int64_t{mTotals[0]} + mTotals[3] + mTotals[4] + mTotals[5] + mTotals[6]);
    }

private:
    static bool Valid(int32_t category) { return category >= 0 && category < kQHBudgetCategories; }
    // Totals are 32-bit and wrap as the game's money arithmetic does.
    static int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
    int32_t mTotals[kQHBudgetCategories] = {};
};

}  // namespace

cIJBUnknown* QHCreateBudget() {
    return static_cast<cIQHBudget*>(new cQHBudget);
}
