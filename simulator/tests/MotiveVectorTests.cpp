#include "simulator/behaviour/h/QHMotiveVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace motivevectortests {

using behaviourtests::Make;

// Rates by source index.
class cRates final : public cIQHMotiveRateSource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    int16_t GetRateValue(int32_t index, int32_t selector) override {
        EXPECT_EQ(selector, 1);
        auto it = rates.find(index);
        return it == rates.end() ? static_cast<int16_t>(0) : it->second;
    }
    std::map<int32_t, int16_t> rates;
    uint32_t refs = 0;
};

class cScorer final : public cIQHEnvironmentScorer {
public:
    float ScoreFor(cIJBUnknown*) override { return 55.5f; }
};

TEST(MotiveVector, ResetStartsFromTheDefaults) {
    auto motives = Make<cIQHMotiveVector>(&QHCreateMotiveVector, kJBIID_cIQHMotiveVector);
    motives->SetCurrent(3, 9.0f);
    motives->Reset();
    for (int32_t i = -1; i <= 16; ++i) {
        const float current = i == 5 ? 70.0f : (i == 7 ? -40.0f : 0.0f);
        EXPECT_EQ(motives->GetCurrent(i), current) << i;
        EXPECT_EQ(motives->GetCopied(i), i == 5 ? 70.0f : 0.0f) << i;
    }
    EXPECT_EQ(motives->SetCurrent(16, 1.0f), 16);
    EXPECT_EQ(motives->GetCurrentRef(16), motives->GetCurrentRef(0));
    EXPECT_EQ(motives->GetCount(), 16);
}

TEST(MotiveVector, UpdatesAddTheRatesAndStayWithinTheRange) {
    auto motives = Make<cIQHMotiveVector>(&QHCreateMotiveVector, kJBIID_cIQHMotiveVector);
    motives->Reset();
    motives->Update();  // no source: nothing
    EXPECT_EQ(motives->GetCurrent(5), 70.0f);
    cRates rates;
    rates.rates = {{101, 720}, {93, -1440}, {96, 32767}};
    motives->SetSource(&rates);
    EXPECT_EQ(rates.refs, 1u);
    static cScorer scorer;
    sQHVMComponents components;
    components.environmentScorer = [] { return static_cast<cIQHEnvironmentScorer*>(&scorer); };
    QHSetVMComponents(components);
    motives->SetCurrent(15, 99.5f);
    motives->Update();
    QHSetVMComponents(sQHVMComponents{});
    EXPECT_EQ(motives->GetCurrent(15), 100.0f);  // fun passes no further
    EXPECT_EQ(motives->GetCurrent(7), -42.0f);
    EXPECT_EQ(motives->GetCurrent(5), 100.0f);
    EXPECT_EQ(motives->GetCurrent(13), 55.5f);
    EXPECT_EQ(motives->GetCopied(7), -42.0f);
    motives->Reset();  // lets go of the source
    EXPECT_EQ(rates.refs, 0u);
    EXPECT_EQ(motives->GetSource(), nullptr);
}

}  // namespace motivevectortests
