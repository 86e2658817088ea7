// Motive curves from any string-list entries: a 16-curve set and a scorer
// load them, then score a person whose motives and advertisements come from
// the input. Every result is finite and nothing reads out of bounds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/people/h/QHMotiveCurves.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace {

using k2gfuzz::Check;

class cPerson final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIQHMotiveVector* GetMotiveSet() override { return motives.Get(); }
    int32_t GetAgeClass() override { return ageClass; }
    cJBRefPtr<cIQHMotiveVector> motives;
    int32_t ageClass = 0;
};

class cAds final : public cIQHAdvertisementSource {
public:
    bool GetAdvertisement(int32_t motive, int32_t, sQHAdvertisement& out) override {
        if (bytes.size() < 7 * static_cast<size_t>(motive + 1))
            return false;
        const char* p = bytes.data() + 7 * motive;
        if (!(p[0] & 1))
            return false;
        std::memcpy(&out.modifier, p + 1, 2);
        std::memcpy(&out.base, p + 3, 2);
        std::memcpy(&out.amount, p + 5, 2);
        return true;
    }
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Entries split at NUL; the part after the last separator scores.
    std::vector<std::string> entries;
    size_t start = 0;
    for (size_t at; (at = input.find('\0', start)) != std::string::npos; start = at + 1)
        entries.push_back(input.substr(start, at - start));
    const std::string tail = input.substr(start);

    cJBRefPtr<cIQHMotiveCurveSet> set(QHCreateMotiveCurveSet(16));
    QHFillMotiveCurves(*set, entries);
    for (int32_t i = 0; i < set->GetCount(); ++i)
        for (float x : {-100.0f, 0.0f, 100.0f})
            Check(std::isfinite(set->GetCurve(i)->Evaluate(x)));

    cPerson person;
    cIJBUnknown* made = QHCreateMotiveVector();
    made->QueryInterface(kJBIID_cIQHMotiveVector, person.motives.ReceiveInto());
    person.motives->Reset();
    for (int32_t i = 0; i < 16 && static_cast<size_t>(i) < tail.size(); ++i)
        person.motives->SetCurrent(i, static_cast<float>(static_cast<int8_t>(tail[i])) * 0.8f);
    for (int32_t i = 0; i < kQHPersonDataCount && static_cast<size_t>(16 + i) < tail.size(); ++i)
        person.data[i] = static_cast<int16_t>(static_cast<int8_t>(tail[16 + i]) * 97);
    person.ageClass = tail.empty() ? 0 : tail[0] & 7;

    cJBRefPtr<cIQHMotiveScorer> scorer(QHCreateMotiveScorer());
    scorer->BindPerson(&person);
    QHFillMotiveCurves(*scorer->GetCurveSet(), entries);
    cAds ads;
    ads.bytes = tail;
    Check(std::isfinite(scorer->MoodScore()));
    Check(std::isfinite(scorer->AdvertisedMoodScore(&ads)));
    sQHUrgentRequest request;
    request.count = tail.empty() ? 3 : tail.back() & 15;
    for (int32_t i = 0; i < 16; ++i)
        request.wanted[i] = static_cast<size_t>(i) < tail.size() && (tail[i] & 2);
    const uint32_t taken = scorer->PickUrgentMotives(request);
    Check(__builtin_popcount(taken) <= request.count && (taken & 0x1C1Eu) == 0);
    float slopes[16];
    Check(scorer->MotiveSlopes(slopes) == 16);
    for (float s : slopes)
        Check(std::isfinite(s));
    scorer->Unbind();
    return 0;
}
