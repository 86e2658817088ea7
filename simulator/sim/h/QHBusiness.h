#pragma once
// Owned businesses: the funds history entry a business keeps per period (a
// money ledger that also tracks the lowest and highest value each of its
// three sums reached) and the price helpers: the global discount, the seven
// price levels and their texts, and rounding as prices round.

#include <cstdint>

#include "simulator/sim/h/QHBudget.h"

class cIJBString;

constexpr uint32_t kQHCLSID_cQHFundsHistoryEntry = 0x50AA5F56;
constexpr uint32_t kJBIID_cIQHFundsHistoryEntry = 0x30AA5F4D;

// One period of a business's money (the ledger interface's ten amounts) with
// the range of its three sums: 0 outgoing, 1 incoming, 2 outgoing - incoming.
class cIQHFundsHistoryEntry : public cIJBUnknown {
public:
    virtual int32_t AddToAmount(int32_t index, int32_t delta) = 0;
    virtual int32_t GetAmount(int32_t index) = 0;
    virtual void SetAmount(int32_t index, int32_t value) = 0;
    virtual void Clear() = 0;
    virtual void CopyAmountsFrom(cIQHBudget* other) = 0;
    virtual int32_t Outgoing() = 0;
    virtual int32_t Incoming() = 0;
    // Nothing tracked yet.
    virtual bool IsEmpty() = 0;
    // 0 for k outside 0..2.
    virtual int32_t GetSum(int32_t k) = 0;
    // The empty range's ends (INT32_MAX, INT32_MIN) for k outside 0..2.
    virtual int32_t GetLowest(int32_t k) = 0;
    virtual int32_t GetHighest(int32_t k) = 0;
    // Adds other's amounts (tracking each) and widens the ranges; nothing
    // for null.
    virtual void MergeFrom(cIQHFundsHistoryEntry* other) = 0;
    virtual void MergeFromEntry(cIQHFundsHistoryEntry* other) = 0;

protected:
    virtual ~cIQHFundsHistoryEntry() = default;
};

// A new, empty entry with no reference yet.
cIJBUnknown* QHCreateFundsHistoryEntry();

// Rounds to the nearest integer, ties to even; out-of-range values saturate
// and NaN gives 0.
int32_t QHRoundPrice(double value);
// 1 - entry 0 of the business constants 345 / 100; 1.0 without them.
double QHGetPriceDiscount();
// The discounted amount, at least 1.
int32_t QHApplyPriceDiscount(int32_t amount);
// 1 + entry (level - 1) of the business constants 344 / 100 for levels 1
// to 7 (read once, then kept); 0 for other levels.
double QHGetPriceLevel(int32_t level);
// Forgets the kept levels (the constants were reloaded).
void QHResetPriceLevels();
// The business factor of the lot's owned-business record; 1.0 without one.
double QHGetLotBusinessFactor(int32_t lotId);
int32_t QHGetPriceMarkupPercent(int32_t lotId, int32_t level);
// The first level 1..7 whose price for the base amount is price; 8 when
// none is.
int32_t QHFindPriceLevel(int32_t price, int32_t baseAmount);
// The level's text (table 301 of the business text group) into target;
// false when the text is missing.
bool QHSetPriceLevelText(int32_t price, int32_t baseAmount, cIJBString& target);
