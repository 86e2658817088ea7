#include "simulator/sim/h/QHBusiness.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <mutex>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/sim/h/QHObjectModuleHelpers.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr int32_t kAmounts = 10;
constexpr int32_t kSums = 3;
constexpr uint16_t kEntryVersion = 1;
constexpr uint32_t kDiscountConstants = 345;
constexpr uint32_t kLevelConstants = 344;
constexpr uint32_t kBusinessTextGroup = 0x7FA7DC7C;
constexpr uint32_t kLevelTextTable = 301;

int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

class cQHFundsHistoryEntry final : public cJBUnknownImplOf<cIQHBudget>,
                                   public cIQHFundsHistoryEntry,
                                   public cIJBStreamable {
public:
    cQHFundsHistoryEntry() { Clear(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHBudget*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHBudget}) ||
               JBAnswerInterface(static_cast<cIQHFundsHistoryEntry*>(this), iid, out,
                                 {kJBIID_cIQHFundsHistoryEntry}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    // ------------------------------------------------------------ ledger
    int32_t Add(int32_t index, int32_t delta) override { return AddToAmount(index, delta); }
    int32_t Get(int32_t index) override { return GetAmount(index); }
    void Set(int32_t index, int32_t value) override { SetAmount(index, value); }
    void CopyFrom(cIQHBudget* other) override { CopyAmountsFrom(other); }
    int32_t GetIncomeTotal() override { return Outgoing(); }
    int32_t GetSpendingTotal() override { return Incoming(); }

    // ------------------------------------------------------------ entry
    int32_t AddToAmount(int32_t index, int32_t delta) override {
        if (Valid(index)) {
            mAmounts[index] = Wrap(int64_t{mAmounts[index]} + delta);
            Track();
        }
        return index;
    }
    int32_t GetAmount(int32_t index) override { return Valid(index) ? mAmounts[index] : 0; }
    void SetAmount(int32_t index, int32_t value) override {
        if (Valid(index)) {
            mAmounts[index] = value;
            Track();
        }
    }
    void Clear() override {
        mAmounts.fill(0);
        mLowest.fill(INT32_MAX);
        mHighest.fill(INT32_MIN);
    }
    void CopyAmountsFrom(cIQHBudget* other) override {
        if (other)
            for (int32_t i = 0; i < kAmounts; ++i)
                mAmounts[i] = other->Get(i);
    }
    int32_t Outgoing() override {
        return Wrap(-(int64_t{mAmounts[1]} + mAmounts[2] + mAmounts[8] + mAmounts[9]));
    }
    int32_t Incoming() override {
        return Wrap(int64_t{mAmounts[0]} + mAmounts[3] + mAmounts[4] + mAmounts[5] + mAmounts[6]);
    }
    bool IsEmpty() override { return mLowest[0] > mHighest[0]; }
    int32_t GetSum(int32_t k) override {
        switch (k) {
        case 0: return Outgoing();
        case 1: return Incoming();
        case 2: return Wrap(int64_t{Outgoing()} - Incoming());
        default: return 0;
        }
    }
    int32_t GetLowest(int32_t k) override { return k >= 0 && k < kSums ? mLowest[k] : INT32_MAX; }
    int32_t GetHighest(int32_t k) override { return k >= 0 && k < kSums ? mHighest[k] : INT32_MIN; }
    void MergeFrom(cIQHFundsHistoryEntry* other) override {
        if (other)
            MergeFromEntry(other);
    }
    void MergeFromEntry(cIQHFundsHistoryEntry* other) override {
        if (!other)
            return;
        for (int32_t i = 0; i < kAmounts; ++i)
            AddToAmount(i, other->GetAmount(i));
        for (int32_t k = 0; k < kSums; ++k) {
            mLowest[k] = std::min(mLowest[k], other->GetLowest(k));
            mHighest[k] = std::max(mHighest[k], other->GetHighest(k));
        }
    }

    // ------------------------------------------------------------ stream
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt16(kEntryVersion) && s.WriteUInt8(kAmounts);
        for (int32_t i = 0; ok && i < kAmounts; ++i)
            ok = s.WriteInt32(mAmounts[i]);
        ok = ok && s.WriteUInt8(kSums);
        for (int32_t k = 0; ok && k < kSums; ++k)
            ok = s.WriteInt32(mLowest[k]) && s.WriteInt32(mHighest[k]);
        return ok;
    }
    // Amounts arrive through SetAmount, so the ranges track them; the stored
    // ranges then replace what tracking gave. What lies beyond ten amounts
    // and three ranges is read and dropped.
    bool Read(cXKIStream& s) override {
        uint16_t version = 0;
        uint8_t count = 0;
        if (!s.ReadUInt16(&version) || !s.ReadUInt8(&count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t value = 0;
            if (!s.ReadInt32(&value))
                return false;
            SetAmount(i, value);
        }
        if (!s.ReadUInt8(&count))
            return false;
        for (int32_t k = 0; k < count; ++k) {
            int32_t low = 0, high = 0;
            if (!s.ReadInt32(&low) || !s.ReadInt32(&high))
                return false;
            if (k < kSums) {
                mLowest[k] = low;
                mHighest[k] = high;
            }
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHFundsHistoryEntry; }

private:
    static bool Valid(int32_t index) { return index >= 0 && index < kAmounts; }
    void Track() {
        for (int32_t k = 0; k < kSums; ++k) {
            const int32_t sum = GetSum(k);
            mLowest[k] = std::min(mLowest[k], sum);
            mHighest[k] = std::max(mHighest[k], sum);
        }
    }

    std::array<int32_t, kAmounts> mAmounts{};
    std::array<int32_t, kSums> mLowest{};
    std::array<int32_t, kSums> mHighest{};
};

// The business constants of the instance; null without them.
cJBRefPtr<cIQHBehaviorConstants> Constants(uint32_t instance) {
    cJBRefPtr<cIQHBehaviorConstants> constants;
    QHReadGlobalConstants(instance, kJBIID_cIQHBehaviorConstants, constants.ReceiveInto());
    return constants;
}

std::mutex gLevelsLock;
bool gLevelsBuilt = false;
std::array<double, 7> gLevels{};

}  // namespace

cIJBUnknown* QHCreateFundsHistoryEntry() {
    return static_cast<cIQHBudget*>(new cQHFundsHistoryEntry);
}

int32_t QHRoundPrice(double value) {
    if (std::isnan(value))
        return 0;
    // Rounded once, on the exact product, ties to even (the default mode).
    const double rounded = std::nearbyint(value);
    if (rounded >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (rounded <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

double QHGetPriceDiscount() {
    cJBRefPtr<cIQHBehaviorConstants> constants = Constants(kDiscountConstants);
    return constants ? 1.0 - constants->GetValue(0) * 0.01 : 1.0;
}

int32_t QHApplyPriceDiscount(int32_t amount) {
    return std::max(1, QHRoundPrice(QHGetPriceDiscount() * amount));
}

double QHGetPriceLevel(int32_t level) {
    if (level < 1 || level > 7)
        return 0.0;
    std::lock_guard<std::mutex> guard(gLevelsLock);
    if (!gLevelsBuilt) {
        cJBRefPtr<cIQHBehaviorConstants> constants = Constants(kLevelConstants);
        for (int32_t i = 0; i < 7; ++i)
            gLevels[static_cast<std::size_t>(i)] = 1.0 + (constants ? constants->GetValue(i) : 0) * 0.01;
        gLevelsBuilt = true;
    }
    return gLevels[static_cast<std::size_t>(level - 1)];
}

void QHResetPriceLevels() {
    std::lock_guard<std::mutex> guard(gLevelsLock);
    gLevelsBuilt = false;
}

// No owned-business record exists yet, so every lot prices at the plain
// factor.
double QHGetLotBusinessFactor(int32_t) {
    return 1.0;
}

int32_t QHGetPriceMarkupPercent(int32_t lotId, int32_t level) {
    const double discount = QHGetPriceDiscount();
    if (discount == 0.0)
        return 0;
    return QHRoundPrice((QHGetPriceLevel(level) * discount - QHGetLotBusinessFactor(lotId)) / discount * 100.0);
}

int32_t QHFindPriceLevel(int32_t price, int32_t baseAmount) {
    for (int32_t level = 1; level <= 7; ++level)
        if (QHRoundPrice(QHGetPriceLevel(level) * baseAmount) == price)
            return level;
    return 8;
}

bool QHSetPriceLevelText(int32_t price, int32_t baseAmount, cIJBString& target) {
    const int32_t level = QHFindPriceLevel(price, baseAmount);
    cIJBPersistResourceManager* resources = GetPersistServiceShared();
    cJBRefPtr<cIJBString> text;
    const cJBResourceKey key{kJBResourceTypeTextList, kBusinessTextGroup,
                             static_cast<uint32_t>(kLevelTextTable * 65536 + level), 0};
    if (!resources || !resources->GetResource(key, kJBIID_cIJBString, text.ReceiveInto(), 0, 0) || !text)
        return false;
    target.AssignString(*text);
    return true;
}
