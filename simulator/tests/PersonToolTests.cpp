#include "simulator/people/h/QHMotiveCurves.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/people/h/QHActionLogRecords.h"
#include "simulator/people/h/QHFacingSteps.h"
#include "simulator/people/h/QHIdList.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/PersonDataTestBase.h"
#include "testsupport/K2GTestSupport.h"

namespace personcurvetests {

using behaviourtests::Make;

// ---------------------------------------------------------------- facing steps

float Bits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

TEST(FacingSteps, CountsEighthTurnsBeyondTheDeadBand) {
    const float band = Bits(0x3F32B8C2);
    const float pi = Bits(0x40490FDB);
    const float step = 45.0f * Bits(0x3C8EFA35);
    struct Case {
        float first, second;
        int32_t steps;
    } cases[] = {
        {1.0f, 1.0f, 0},
        {0.0f, band, 0},
        {0.0f, std::nextafter(band, 1.0f), 1},
        {0.0f, -band, 0},
        {0.0f, std::nextafter(-band, -1.0f), -1},
        {0.0f, band + step, 1},  // lands on the limit after one step: not two
        {0.0f, pi, 4},           // exactly a half turn is not wrapped
        {0.0f, -pi, -4},
        {0.0f, 3.2f, -4},   // just past a half turn wraps to about -3.083
        {0.0f, 6.27f, 0},   // almost a full turn wraps to about -0.013
        {0.0f, 4.0f * pi + 1.0f, 1},
        {0.0f, 1.5f, 2},
        {0.0f, -2.0f, -2},
        {0.0f, 2.5f, 3},
        {100.0f, 100.0f + 1.0f, 1},
        {0.0f, 1.0e9f, CountFacingSteps(0.0f, std::fmod(1.0e9f, Bits(0x40C90FDB)))},  // reduced first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountFacingSteps(c.first, c.second), c.steps) << c.first << " " << c.second;
        // Swapping the angles negates the count, also on a half turn.
        EXPECT_EQ(CountFacingSteps(c.second, c.first), -c.steps) << c.first << " " << c.second;
    }
}

TEST(FacingSteps, NotANumberOrInfinityGivesZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        EXPECT_EQ(CountFacingSteps(0.0f, bad), 0);
        EXPECT_EQ(CountFacingSteps(bad, 1.0f), 0);
    }
    EXPECT_EQ(CountFacingSteps(inf, inf), 0);
}

// ---------------------------------------------------------------- id list

cJBRefPtr<cIQHIdList> NewIdList() {
    return cJBRefPtr<cIQHIdList>(QHCreateIdList());
}

std::string Saved(cIQHIdList& list) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    EXPECT_TRUE(list.Save(*stream));
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

bool LoadBytes(cIQHIdList& list, const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return list.Load(*stream);
}

std::vector<int16_t> Ids(cIQHIdList& list) {
    std::vector<int16_t> ids;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i));
    return ids;
}

TEST(IdList, KeepsOrderAndDuplicatesAndRemovesTheFirst) {
    auto list = NewIdList();
    void* same = nullptr;
    ASSERT_TRUE(list->QueryInterface(kJBIID_cIQHIdList, &same));
    list->Release();
    list->Add(5);
    list->Add(7);
    list->Add(5);
    list->Remove(5);
    list->Remove(9);
    EXPECT_EQ(Ids(*list), (std::vector<int16_t>{7, 5}));
    EXPECT_EQ(list->GetAt(2), 0);
    EXPECT_EQ(list->GetAt(-1), 0);
}

TEST(IdList, LoadAppendsAndRejectsCountsTheBytesCannotHold) {
    auto source = NewIdList();
    source->Add(3);
    source->Add(-4);
    const std::string bytes = Saved(*source);
    ASSERT_EQ(bytes.size(), 8u);

    auto list = NewIdList();
    list->Add(1);
    EXPECT_TRUE(LoadBytes(*list, bytes));
    EXPECT_EQ(Ids(*list), (std::vector<int16_t>{1, 3, -4}));

    const std::string zero(4, '\0');
    EXPECT_TRUE(LoadBytes(*list, zero));
    EXPECT_EQ(list->GetCount(), 3);

    std::string negative = bytes;
    negative[3] = '\x80';  // a negative count reads nothing
    EXPECT_TRUE(LoadBytes(*list, negative));
    EXPECT_EQ(list->GetCount(), 3);

    std::string huge = bytes;
    huge[2] = '\x7F';  // far more ids than bytes
    EXPECT_FALSE(LoadBytes(*list, huge));
    EXPECT_EQ(list->GetCount(), 3);
}

// ---------------------------------------------------------------- curves

// A person whose motives live in a real motive set.
class cCurvePerson final : public cTestPersonDataBase {
public:
    cCurvePerson() : set(Make<cIQHMotiveVector>(&QHCreateMotiveVector, kJBIID_cIQHMotiveVector)) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    cIQHMotiveVector* GetMotiveSet() override { return set.Get(); }
    int32_t GetAgeClass() override { return ageClass; }
    cJBRefPtr<cIQHMotiveVector> set;
    int32_t ageClass = 0;
    uint32_t refs = 0;
};

class cAds final : public cIQHAdvertisementSource {
public:
    bool GetAdvertisement(int32_t motive, int32_t ageClass, sQHAdvertisement& out) override {
        lastAgeClass = ageClass;
        if (motive != 7)
            return false;
        out = ad;
        return true;
    }
    sQHAdvertisement ad;
    int32_t lastAgeClass = -1;
};

TEST(MotiveCurves, ShortLongAndEmptyListsFillTheCurves) {
    auto set = cJBRefPtr<cIQHMotiveCurveSet>(QHCreateMotiveCurveSet(16));
    std::vector<std::string> entries(12, "(-100;-100)(100;100)");
    entries[3] = "";
    QHFillMotiveCurves(*set, entries);
    EXPECT_EQ(set->GetCurve(0)->Evaluate(40.0f), 40.0f);
    EXPECT_EQ(set->GetCurve(3)->Evaluate(40.0f), 0.0f);  // an empty entry: an empty curve
    for (int32_t i = 12; i < 16; ++i)
        EXPECT_EQ(set->GetCurve(i)->Evaluate(-70.0f), 1.0f) << i;  // flat at 1
    // A longer list than the set: the entries beyond are ignored.
    QHFillMotiveCurves(*set, std::vector<std::string>(18, "(0;2)"));
    EXPECT_EQ(set->GetCurve(15)->Evaluate(5.0f), 2.0f);
    EXPECT_EQ(set->GetCurve(16), nullptr);
    // The flat copy follows points added to the tuning curve behind it.
    set->GetCurve(15)->GetCurve()->AddPoint(10.0f, 4.0f);
    EXPECT_EQ(set->GetCurve(15)->Evaluate(5.0f), 3.0f);
}

TEST(MotiveCurves, DumpWritesAHeaderAndTwoHundredOneRows) {
    auto set = cJBRefPtr<cIQHMotiveCurveSet>(QHCreateMotiveCurveSet(3));
    QHFillMotiveCurves(*set, {"(-100;-100)(100;100)"});
    const std::string path = testing::TempDir() + "person_curves_dump.txt";
    set->DumpValues(path.c_str());
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 202u);
    EXPECT_EQ(lines[0], "Values\t0\t1\t2\t");  // no names: the curve numbers
    EXPECT_EQ(lines[1], "-100.000000\t-100.000000\t1.000000\t1.000000\t");
    EXPECT_EQ(lines[201], "100.000000\t100.000000\t1.000000\t1.000000\t");
    std::remove(path.c_str());
    set->DumpValues("/nonexistent-folder/x.txt");  // cannot open: nothing
}

TEST(MotiveScorer, ScoresMoodAdvertisementsUrgencyAndSlopes) {
    cCurvePerson person;
    auto scorer = cJBRefPtr<cIQHMotiveScorer>(QHCreateMotiveScorer());
    EXPECT_EQ(scorer->MoodScore(), 0.0f);  // unbound
    scorer->BindPerson(&person);
    EXPECT_EQ(person.refs, 0u);  // the person owns its scorer
    const float motives[16] = {10, 99, 99, 20, 99, -30, 40, -50, 60, 0, 99, 99, 99, 5, 15, 25};
    for (int32_t i = 0; i < 16; ++i)
        person.set->SetCurrent(i, motives[i]);
    // Identity curves: the mean of the ten counted motives.
    EXPECT_FLOAT_EQ(scorer->MoodScore(), (10 + 20 - 30 + 40 - 50 + 60 + 0 + 5 + 15 + 25) / 10.0f);

    cAds ads;
    person.ageClass = 3;
    EXPECT_FLOAT_EQ(scorer->AdvertisedMoodScore(&ads), 9.5f);  // amount 0, base 0
    EXPECT_EQ(ads.lastAgeClass, 3);
    ads.ad = {0, 300, 700};  // unmodified: (amount + base) / 1000
    EXPECT_FLOAT_EQ(scorer->AdvertisedMoodScore(&ads), 9.5f + 1.0f / 10);
    person.data[3] = 400;
    ads.ad = {4, 200, 1000};  // row 4: person data 3 inverted, 1000 - 400
    EXPECT_FLOAT_EQ(scorer->AdvertisedMoodScore(&ads), 9.5f + (1000 * 600 * 0.001f + 200) * 0.001f / 10);
    ads.ad = {40, 200, 1000};  // a row beyond the table reads nothing
    EXPECT_FLOAT_EQ(scorer->AdvertisedMoodScore(&ads), 9.5f + 0.2f / 10);

    sQHUrgentRequest request;
    request.count = 2;
    request.wanted[0] = true;
    EXPECT_EQ(scorer->PickUrgentMotives(request), 1u);  // only motive 0 wanted
    for (bool& w : request.wanted)
        w = true;
    EXPECT_EQ(scorer->PickUrgentMotives(request), (1u << 7) | (1u << 5));  // Food -50, Energy -30
    request.excluded = 1u << 7;
    EXPECT_EQ(scorer->PickUrgentMotives(request), (1u << 5) | (1u << 9));

    QHFillMotiveCurves(*scorer->GetCurveSet(), {"(-100;0)(0;0)(100;200)"});
    float slopes[16] = {};
    EXPECT_EQ(scorer->MotiveSlopes(slopes), 16);
    EXPECT_NEAR(slopes[0], 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(slopes[5], 0.0f);
    scorer->Unbind();
    EXPECT_EQ(scorer->MotiveSlopes(slopes), 0);
}

// ---------------------------------------------------------------- action log

TEST(ActionLogRecords, SnapshotsDifferencesAndEntries) {
    cCurvePerson person;
    sQHActionLogMotives none;
    QHActionLogSnapshot(nullptr, none);
    EXPECT_EQ(none.energy, 0.0f);
    EXPECT_EQ(none.personKey, 0);

    person.motives[5] = 70.0f;
    person.motives[0] = 12.0f;
    person.data[160] = 33;
    sQHActionLogMotives stored;
    QHActionLogSnapshot(&person, stored);
    EXPECT_EQ(stored.energy, 70.0f);
    EXPECT_EQ(stored.thirst, 12.0f);
    EXPECT_EQ(stored.data160, 33);
    person.motives[5] = 60.0f;
    person.data[160] = 40;
    QHActionLogDifference(&person, stored);
    EXPECT_EQ(stored.energy, -10.0f);
    EXPECT_EQ(stored.thirst, 0.0f);
    EXPECT_EQ(stored.mood, 0.0f);
    EXPECT_EQ(stored.data160, 33);  // not a motive field: kept
    QHActionLogCopyMotives(&person, stored);
    EXPECT_EQ(stored.energy, 60.0f);

    sQHActionLogEntry entry;
    entry.counters[1] = 9;
    entry.Start(&person, nullptr, 77, 1234);
    EXPECT_EQ(entry.stackKey, 0);
    EXPECT_EQ(entry.stackObjectId, 0);
    EXPECT_EQ(entry.treeId, -1);
    EXPECT_EQ(entry.counters[1], 0);
    EXPECT_EQ(entry.startTick, 1234);
    EXPECT_EQ(entry.motives.energy, 60.0f);
    EXPECT_TRUE(entry.SameContext(nullptr, 5));

    sQHActionLogPersonData copy;
    person.data[198] = -7;
    QHActionLogCopyPersonData(&person, copy);
    EXPECT_EQ(copy.context[0], -1);
    EXPECT_EQ(copy.context[2], -1);
    EXPECT_EQ(copy.data[198], -7);
    EXPECT_EQ(copy.data[160], 40);
}

}  // namespace personcurvetests
