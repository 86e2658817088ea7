#include "simulator/behaviour/h/QHMotiveVector.h"

#include <algorithm>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"

namespace {

enum eMotive : int32_t {
    kShopping = 0,
    kEnergy = 5,
    kComfort = 6,
    kHunger = 7,
    kHygiene = 8,
    kBladder = 9,
    kAlertness = 11,
    kEnvironment = 13,
    kSocial = 14,
    kFun = 15,
};

// Source index of each motive's rate, in the order they are applied. A rate
// is given per 720 updates.
constexpr struct {
    int32_t source;
    int32_t motive;
} kRates[] = {{101, kFun}, {97, kHygiene}, {95, kBladder}, {99, kSocial},
              {93, kHunger}, {96, kEnergy}, {94, kComfort}, {100, kShopping}};
constexpr float kRateDivisor = 720.0f;

class cQHMotiveVector final : public cIQHMotiveVector {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHMotiveVector*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHMotiveVector});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            Destroy();
            return 0;
        }
        return --mRefCount;
    }
    void Reset() override {
        std::fill(std::begin(mCurrent), std::end(mCurrent), 0.0f);
        std::fill(std::begin(mCopied), std::end(mCopied), 0.0f);
        mCurrent[kEnergy] = 70.0f;
        mCopied[kEnergy] = 70.0f;
        mCurrent[kAlertness] = 0.0f;
        mCurrent[kHunger] = -40.0f;
        SetSource(nullptr);
    }
    void Update() override {
        if (!mSource)
            return;
        for (const auto& rate : kRates)
            mCurrent[rate.motive] += static_cast<float>(mSource->GetRateValue(rate.source, 1)) / kRateDivisor;
        if (cIQHEnvironmentScorer* scorer = QHGetEnvironmentScorer())
            mCurrent[kEnvironment] = scorer->ScoreFor(mSource);
        for (int32_t i = 0; i < kQHMotiveCount; ++i) {
            mCurrent[i] = std::clamp(mCurrent[i], -100.0f, 100.0f);
            mCopied[i] = mCurrent[i];
        }
    }
    int32_t GetCount() override { return kQHMotiveCount; }
    cIQHMotiveRateSource* GetSource() override { return mSource; }
    void SetSource(cIQHMotiveRateSource* source) override {
        if (source == mSource)
            return;
        if (source)
            source->AddRef();
        cIQHMotiveRateSource* old = mSource;
        mSource = source;
        if (old)
            old->Release();
    }
    float GetCurrent(int32_t index) override { return Valid(index) ? mCurrent[index] : 0.0f; }
    float GetCopied(int32_t index) override { return Valid(index) ? mCopied[index] : 0.0f; }
    int32_t SetCurrent(int32_t index, float value) override {
        if (Valid(index))
            mCurrent[index] = value;
        return index;
    }
    int32_t SetCopied(int32_t index, float value) override {
        if (Valid(index))
            mCopied[index] = value;
        return index;
    }
    float* GetCurrentRef(int32_t index) override { return &mCurrent[Valid(index) ? index : 0]; }
    float* GetCopiedRef(int32_t index) override { return &mCopied[Valid(index) ? index : 0]; }
    void Destroy() override {
        SetSource(nullptr);
        delete this;
    }

private:
    static bool Valid(int32_t index) { return index >= 0 && index < kQHMotiveCount; }

    uint32_t mRefCount = 0;
    float mCurrent[kQHMotiveCount] = {};
    float mCopied[kQHMotiveCount] = {};
    cIQHMotiveRateSource* mSource = nullptr;  // held
};

}  // namespace

cIJBUnknown* QHCreateMotiveVector() {
    return static_cast<cIQHMotiveVector*>(new cQHMotiveVector);
}
