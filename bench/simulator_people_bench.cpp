// The person's hot paths. Autonomy scores every candidate through the
// motive scorer (MoodScore, AdvertisedMoodScore, PickUrgentMotives), beside
// a plain function that evaluates the same 16 point arrays by binary search
// and forms the same sums. The person tick without trees (counters, motive
// changes, the upkeep's decay and mood every 60 ticks, the two proximity
// walks) for 8, 32 and 128 persons on one lot, beside a plain loop over flat
// person records doing the same work. The bench's persons are not placed
// (no lot world), so both walks only visit every other person.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/people/h/QHMotiveCurves.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace {

constexpr int32_t kPoints = 32;
constexpr uint32_t kLeftOut = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11) | (1u << 12);

// Curve i: 32 points from -100 to 100, y a bent line that differs per motive.
std::string CurveText(int32_t i) {
    std::string text;
    for (int32_t k = 0; k < kPoints; ++k) {
        const float x = -100.0f + 200.0f * static_cast<float>(k) / (kPoints - 1);
        const float y = x * (1.0f + 0.05f * static_cast<float>(i)) + std::sin(x * 0.1f) * 10.0f;
        text += "(" + std::to_string(x) + ";" + std::to_string(y) + ")";
    }
    return text;
}

struct sPlainCurve {
    float x[kPoints];
    float y[kPoints];
    float Evaluate(float v) const {
        const float* at = std::lower_bound(x, x + kPoints, v);
        const std::ptrdiff_t i = (at - x) - 1;
        if (i < 0)
            return y[0];
        if (i == kPoints - 1)
            return y[kPoints - 1];
        const double t = (static_cast<double>(v) - x[i]) / (static_cast<double>(x[i + 1]) - x[i]);
        return static_cast<float>(y[i] + t * (static_cast<double>(y[i + 1]) - y[i]));
    }
};

std::vector<sPlainCurve> PlainCurves() {
    std::vector<sPlainCurve> curves(16);
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t k = 0; k < kPoints; ++k) {
            curves[i].x[k] = -100.0f + 200.0f * static_cast<float>(k) / (kPoints - 1);
            curves[i].y[k] = std::stof(std::to_string(curves[i].x[k] * (1.0f + 0.05f * static_cast<float>(i)) +
                                                      std::sin(curves[i].x[k] * 0.1f) * 10.0f));
        }
    return curves;
}

class cBenchPerson final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIQHMotiveVector* GetMotiveSet() override { return motives.Get(); }
    cJBRefPtr<cIQHMotiveVector> motives;
};

class cAds final : public cIQHAdvertisementSource {
public:
    bool GetAdvertisement(int32_t motive, int32_t, sQHAdvertisement& out) override {
        if (motive % 3 != 0)
            return false;
        out = {static_cast<int16_t>(motive % 2 ? 3 : 0), 100, 400};
        return true;
    }
};

float Motive(int32_t i) {
    return -90.0f + 11.7f * static_cast<float>(i);
}

struct sScorerFixture {
    sScorerFixture() {
        person.motives = k2gbench::Make<cIQHMotiveVector>(&QHCreateMotiveVector, kJBIID_cIQHMotiveVector);
        for (int32_t i = 0; i < 16; ++i)
            person.motives->SetCurrent(i, Motive(i));
        scorer = cJBRefPtr<cIQHMotiveScorer>(QHCreateMotiveScorer());
        scorer->BindPerson(&person);
        std::vector<std::string> entries;
        for (int32_t i = 0; i < 16; ++i)
            entries.push_back(CurveText(i));
        QHFillMotiveCurves(*scorer->GetCurveSet(), entries);
    }
    cBenchPerson person;
    cJBRefPtr<cIQHMotiveScorer> scorer;
};

void BM_PersonMoodScore(benchmark::State& state) {
    sScorerFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scorer->MoodScore());
}
BENCHMARK(BM_PersonMoodScore);

void BM_PersonAdvertisedMoodScore(benchmark::State& state) {
    sScorerFixture f;
    cAds ads;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scorer->AdvertisedMoodScore(&ads));
}
BENCHMARK(BM_PersonAdvertisedMoodScore);

void BM_PersonPickUrgentMotives(benchmark::State& state) {
    sScorerFixture f;
    sQHUrgentRequest request;
    request.count = 3;
    for (bool& w : request.wanted)
        w = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.scorer->PickUrgentMotives(request));
}
BENCHMARK(BM_PersonPickUrgentMotives);

// The baseline: the same arrays, sums and choice without interfaces.
void BM_PersonScoresBaseline(benchmark::State& state) {
    const std::vector<sPlainCurve> curves = PlainCurves();
    float motives[16];
    for (int32_t i = 0; i < 16; ++i)
        motives[i] = Motive(i);
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t i = 0; i < 16; ++i)
            if (!(kLeftOut >> i & 1u))
                sum += curves[i].Evaluate(motives[i]);
        benchmark::DoNotOptimize(static_cast<float>(sum / 10));
    }
}
BENCHMARK(BM_PersonScoresBaseline);

void BM_PersonUrgentBaseline(benchmark::State& state) {
    float motives[16];
    for (int32_t i = 0; i < 16; ++i)
        motives[i] = Motive(i);
    for (auto _ : state) {
        int32_t order[16], n = 0;
        for (int32_t i = 0; i < 16; ++i)
            if (!((kLeftOut | 8u) >> i & 1u))
                order[n++] = i;
        std::stable_sort(order, order + n, [&](int32_t a, int32_t b) { return motives[a] < motives[b]; });
        uint32_t taken = 0;
        for (int32_t k = 0; k < 3 && k < n; ++k)
            taken |= 1u << order[k];
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_PersonUrgentBaseline);

// ---- the tick

void BM_PersonTick(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    k2gbench::cVMHost host;
    std::vector<cJBRefPtr<cQHPerson>> persons;
    for (int32_t i = 0; i < count; ++i) {
        persons.emplace_back(QHCreatePerson(host.type.Get(), &host.objects));
        cQHPerson* p = persons.back().Get();
        p->SetObjectId(static_cast<int16_t>(i + 1));
        host.objects.Put(static_cast<int16_t>(i + 1), static_cast<cQHObjectInstance*>(p));
        host.objects.persons.push_back(p);
        p->Initialize(0);
        p->SetPersonData(58, 30);
        p->ResetPersonData();
    }
    int32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (auto& p : persons)
            p->Tick(tick, true);
    }
    state.SetItemsProcessed(state.iterations() * count);
    host.objects.persons.clear();
    for (auto& p : persons)
        p->ClearClassData();
    cQHPerson::ReleaseSharedCurveSets();
}
BENCHMARK(BM_PersonTick)->Arg(8)->Arg(32)->Arg(128);

struct sFlatPerson {
    float motives[16];
    float x, y;
    int32_t level;
    float facing;
    int16_t data[199];
    int32_t lastUpkeep;
    std::vector<int16_t> close, visible;
};

void BM_PersonTickBaseline(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<sFlatPerson> persons(static_cast<std::size_t>(count));
    const std::vector<sPlainCurve> curves = PlainCurves();
    for (sFlatPerson& p : persons) {
        std::fill(std::begin(p.motives), std::end(p.motives), 0.0f);
        std::fill(std::begin(p.data), std::end(p.data), static_cast<int16_t>(0));
        p.data[96] = -200;
        p.lastUpkeep = 0;
        p.x = p.y = 0.0f;
        p.level = 0;
        p.facing = 0.0f;
    }
    const bool placed = false;
    int32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (sFlatPerson& p : persons) {
            if (tick >= p.lastUpkeep + 60) {
                p.lastUpkeep = tick;
                if (p.data[29] == 0) {
                    static constexpr int16_t rates[16] = {100, -1, -1, -1, -1, 96, 94, 93, 97, 95, -1, -1, -1, -1, 99, 101};
                    for (int32_t i = 0; i < 16; ++i) {
                        if (rates[i] >= 0)
                            p.motives[i] += p.data[rates[i]] * 0.0013888889f;
                        p.motives[i] = std::clamp(p.motives[i], -100.0f, 100.0f);
                    }
                    float sum = 0.0f, total = 0.0f;
                    for (int32_t i = 0; i < 16; ++i)
                        if (!((kLeftOut & ~16u) >> i & 1u)) {
                            const float w = curves[i].Evaluate(p.motives[i]);
                            sum += w * p.motives[i];
                            total += w;
                        }
                    p.motives[3] = p.data[163] + (total != 0.0f ? sum / total : 0.0f);
                    p.motives[4] = p.motives[3];
                }
            }
            ++p.data[27];
            if (p.data[1] != 0)
                p.data[1] = 0;
            for (int32_t walk = 0; walk < 2; ++walk)
                for (sFlatPerson& other : persons) {
                    if (&other == &p || !placed)
                        continue;
                    const float dx = other.x - p.x, dy = other.y - p.y;
                    benchmark::DoNotOptimize(std::sqrt(dx * dx + dy * dy));
                }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PersonTickBaseline)->Arg(8)->Arg(32)->Arg(128);

}  // namespace
