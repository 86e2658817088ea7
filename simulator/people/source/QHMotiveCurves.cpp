#include "simulator/people/h/QHMotiveCurves.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

// Motives 1, 2, 4, 10, 11 and 12 stay out of the mood averages.
constexpr uint32_t kLeftOutOfMood = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11) | (1u << 12);
// The urgent-motive choice also leaves out Mood.
constexpr uint32_t kLeftOutOfUrgent = kLeftOutOfMood | (1u << 3);
constexpr int32_t kLeftOutCount = 6;
// The room a bound curve keeps for its points.
constexpr int32_t kBoundCurveRoom = 32;

// The person data each advertisement modifier row reads (-1: none), and
// whether the row reads it inverted (1000 - value).
struct sModifierRow {
    int16_t index;
    bool inverted;
};
constexpr sModifierRow kModifierRows[] = {
    {-1, false}, {2, false},  {2, true},   {3, false},  {3, true},   {-1, false}, {-1, true},  {5, false},
    {5, true},   {6, false},  {6, true},   {7, false},  {7, true},   {9, false},  {10, false}, {11, false},
    {12, false}, {13, false}, {14, false}, {15, false}, {16, false}, {17, false}, {18, false},
};

cJBRefPtr<cIQHTuningCurve> NewTuningCurve(int32_t room) {
    cJBRefPtr<cIQHTuningCurve> curve = JBQueryRef<cIQHTuningCurve>(QHCreateTuningCurve(), kJBIID_cIQHTuningCurve);
    if (curve)
        curve->Reserve(room);
    return curve;
}

// A sum or difference of weights as a float: curves may hold any finite
// points, and a result must stay finite.
float Finite(double value) {
    constexpr double kMost = std::numeric_limits<float>::max();
    return static_cast<float>(value > kMost ? kMost : (value < -kMost ? -kMost : value));
}

// A curve keeps a flat copy of its tuning curve's points so that the hot
// evaluation is a binary search over arrays; the copy follows the tuning
// curve whenever its point count changes (points are only ever added; a
// clear replaces the curve).
class cQHMotiveCurve final : public cJBCountedSlotsOf<cQHMotiveCurve, cIQHMotiveCurve> {
public:
    cQHMotiveCurve() { mCurve = NewTuningCurve(0); }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHMotiveCurve*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHMotiveCurve});
    }
    cIQHTuningCurve* GetCurve() override { return mCurve.Get(); }
    void SetIndex(int32_t index) override { mIndex = index; }
    int32_t GetIndex() override { return mIndex; }
    float Evaluate(float x) override {
        if (!mCurve)
            return 0.0f;
        const int32_t count = mCurve->GetCount();
        if (count != static_cast<int32_t>(mX.size()))
            Refresh(count);
        if (mX.empty())
            return 0.0f;
        // The last point strictly left of x, as the tuning curve finds it.
        const auto at = std::lower_bound(mX.begin(), mX.end(), x);
        const std::ptrdiff_t i = (at - mX.begin()) - 1;
        if (i < 0)
            return mY.front();
        if (static_cast<std::size_t>(i) == mX.size() - 1)
            return mY.back();
        // In double precision the result lies between the two points' y
        // values, so it stays finite however close their x values are.
        const double t = (static_cast<double>(x) - mX[i]) / (static_cast<double>(mX[i + 1]) - mX[i]);
        return static_cast<float>(mY[i] + t * (static_cast<double>(mY[i + 1]) - mY[i]));
    }
    void Clear(int32_t room) override {
        mCurve = NewTuningCurve(room);
        mX.clear();
        mY.clear();
    }

private:
    void Refresh(int32_t count) {
        mX.resize(static_cast<std::size_t>(count));
        mY.resize(static_cast<std::size_t>(count));
        for (int32_t k = 0; k < count; ++k)
            mCurve->GetPoint(k, mX[k], mY[k]);
    }

    cJBRefPtr<cIQHTuningCurve> mCurve;
    int32_t mIndex = -1;
    std::vector<float> mX, mY;
};

class cQHMotiveCurveSet final : public cJBCountedSlotsOf<cQHMotiveCurveSet, cIQHMotiveCurveSet> {
public:
    explicit cQHMotiveCurveSet(int32_t count) {
        for (int32_t i = 0; i < std::max(count, 0); ++i)
            mCurves.push_back(cJBRefPtr<cQHMotiveCurve>(new cQHMotiveCurve()));
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHMotiveCurveSet*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHMotiveCurveSet});
    }
    void DumpValues(const char* fileName) override {
        if (!fileName)
            return;
        std::FILE* file = std::fopen(fileName, "w");
        if (!file)
            return;
        std::fputs("Values\t", file);
        for (std::size_t i = 0; i < mCurves.size(); ++i) {
            cXKLocalizedString name(kQHMotiveNameTable, static_cast<uint32_t>(mCurves[i]->GetIndex() + 1),
                                    kQHMotiveNameGroup);
            if (name.Length() > 0)
                std::fprintf(file, "%s\t", name.CStr());
            else
                std::fprintf(file, "%d\t", static_cast<int>(i));
        }
        std::fputs("\n", file);
        for (int32_t x = -100; x <= 100; ++x) {
            std::fprintf(file, "%f\t", static_cast<double>(x));
            for (auto& curve : mCurves)
                std::fprintf(file, "%f\t", static_cast<double>(curve->Evaluate(static_cast<float>(x))));
            std::fputs("\n", file);
        }
        std::fclose(file);
    }
    bool LoadFrom(cIQHObjectType* source, int32_t instance) override {
        if (!source)
            return false;
        return Load({kQHMotiveCurveListType, source->GetGroup(), static_cast<uint32_t>(instance), 0});
    }
    int32_t GetCount() override { return static_cast<int32_t>(mCurves.size()); }
    cIQHMotiveCurve* GetCurve(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mCurves.size() ? mCurves[index].Get() : nullptr;
    }
    void Destroy() override { mCurves.clear(); }
    bool Load(const cJBResourceKey& key) override {
        std::vector<std::string> entries;
        cJBRefPtr<cIQHStringTable> list;
        cIQHPersistSystem* persist = GetPersistSystem();
        // A missing list counts as an empty one: every curve becomes flat.
        if (persist && persist->GetResource(key, kJBIID_cIQHStringTable, list.ReceiveInto(), 0, 0) && list) {
            const int32_t count = list->GetCount(0);
            for (int32_t i = 1; i <= count; ++i) {
                const cIJBString* text = list->GetStringRef(i, 0);
                entries.emplace_back(text ? text->CStr() : "");
            }
        }
        QHFillMotiveCurves(*this, entries);
        return true;
    }

private:
    std::vector<cJBRefPtr<cQHMotiveCurve>> mCurves;
};

class cQHMotiveScorer final : public cJBCountedSlotsOf<cQHMotiveScorer, cIQHMotiveScorer> {
public:
    cQHMotiveScorer() : mSet(new cQHMotiveCurveSet(kQHMotiveCount)) {}
    ~cQHMotiveScorer() { Unbind(); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHMotiveCurveSet)
            return mSet->QueryInterface(iid, out);
        return JBAnswerInterface(static_cast<cIQHMotiveScorer*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHMotiveScorer});
    }
    cIQHMotiveCurveSet* GetCurveSet() override { return mSet.Get(); }
    void BindPerson(cIQHPersonData* person) override {
        Unbind();
        // The person owns its scorer: holding the person would keep both
        // alive for ever, so only the motive set is counted.
        mPerson = person;
        if (person) {
            mMotives = person->GetMotiveSet();
            if (mMotives)
                mMotives->AddRef();
        }
        for (int32_t i = 0, n = mSet->GetCount(); i < n; ++i) {
            cIQHMotiveCurve* curve = mSet->GetCurve(i);
            curve->SetIndex(i);
            curve->Clear(kBoundCurveRoom);
            if (cIQHTuningCurve* points = curve->GetCurve()) {
                points->AddPoint(-100.0f, -100.0f);
                points->AddPoint(100.0f, 100.0f);
            }
        }
    }
    void Unbind() override {
        if (mMotives)
            mMotives->Release();
        mMotives = nullptr;
        mPerson = nullptr;
    }
    float MoodScore() override {
        const int32_t count = Count();
        if (count <= kLeftOutCount)
            return 0.0f;
        double sum = 0.0;
        for (int32_t i = 0; i < count; ++i)
            if (!(kLeftOutOfMood >> i & 1u))
                sum += mSet->GetCurve(i)->Evaluate(mMotives->GetCurrent(i));
        return Finite(sum / (count - kLeftOutCount));
    }
    float AdvertisedMoodScore(cIQHAdvertisementSource* source) override {
        const int32_t count = Count();
        if (count <= kLeftOutCount)
            return 0.0f;
        const int32_t ageClass = mPerson->GetAgeClass();
        double sum = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            if (kLeftOutOfMood >> i & 1u)
                continue;
            const float e = mMotives->GetCurrent(i);
            float delta = 0.0f;
            sQHAdvertisement ad;
            if (source && source->GetAdvertisement(i, ageClass, ad)) {
                if (ad.modifier != 0) {
                    const bool known = ad.modifier > 0 && ad.modifier < static_cast<int16_t>(std::size(kModifierRows));
                    const sModifierRow row = known ? kModifierRows[ad.modifier] : sModifierRow{-1, false};
                    const float p = row.index >= 0 ? static_cast<float>(mPerson->GetPersonData(row.index)) : 0.0f;
                    const float m = row.inverted ? 1000.0f - p : p;
                    delta = (static_cast<float>(ad.amount) * m * 0.001f + static_cast<float>(ad.base)) * 0.001f;
                } else {
                    delta = static_cast<float>(static_cast<int16_t>(ad.amount + ad.base)) * 0.001f;
                }
            }
            sum += mSet->GetCurve(i)->Evaluate(e + delta);
        }
        return Finite(sum / (count - kLeftOutCount));
    }
    uint32_t PickUrgentMotives(const sQHUrgentRequest& request) override {
        const int32_t count = Count();
        int32_t order[kQHMotiveCount];
        float values[kQHMotiveCount];
        int32_t listed = 0;
        for (int32_t i = 0; i < count; ++i) {
            if ((kLeftOutOfUrgent >> i & 1u) || (request.excluded >> i & 1u))
                continue;
            values[i] = mMotives->GetCurrent(i);
            order[listed++] = i;
        }
        std::stable_sort(order, order + listed, [&](int32_t a, int32_t b) { return values[a] < values[b]; });
        uint32_t taken = 0;
        for (int32_t k = 0, n = 0; k < listed && n < request.count; ++k) {
            if (request.wanted[order[k]]) {
                taken |= 1u << order[k];
                ++n;
            }
        }
        return taken;
    }
    int32_t MotiveSlopes(float* out) override {
        const int32_t count = Count();
        if (!out)
            return 0;
        for (int32_t i = 0; i < count; ++i) {
            cIQHMotiveCurve* curve = mSet->GetCurve(i);
            const float m = mMotives->GetCurrent(i);
            out[i] = Finite(static_cast<double>(curve->Evaluate(m + 1.0f)) - curve->Evaluate(m));
        }
        return count;
    }

private:
    // The motives scored: none while unbound, never more than a motive set holds.
    int32_t Count() {
        if (!mPerson || !mMotives)
            return 0;
        return std::min(mSet->GetCount(), kQHMotiveCount);
    }

    cJBRefPtr<cQHMotiveCurveSet> mSet;
    cIQHPersonData* mPerson = nullptr;
    cIQHMotiveVector* mMotives = nullptr;
};

}  // namespace

void QHFillMotiveCurves(cIQHMotiveCurveSet& set, const std::vector<std::string>& entries) {
    const int32_t count = set.GetCount();
    const int32_t filled = std::min(static_cast<int32_t>(entries.size()), count);
    for (int32_t i = 0; i < filled; ++i) {
        cIQHMotiveCurve* curve = set.GetCurve(i);
        curve->Clear(0);
        if (!entries[i].empty())
            if (cIQHTuningCurve* points = curve->GetCurve())
                points->ParseText(entries[i].c_str());
    }
    for (int32_t i = filled; i < count; ++i) {
        cIQHMotiveCurve* curve = set.GetCurve(i);
        curve->Clear(0);
        if (cIQHTuningCurve* points = curve->GetCurve())
            points->AddPoint(0.0f, 1.0f);
    }
}

cIQHMotiveCurveSet* QHCreateMotiveCurveSet(int32_t count) {
    return new cQHMotiveCurveSet(count);
}

cIQHMotiveScorer* QHCreateMotiveScorer() {
    return new cQHMotiveScorer();
}
