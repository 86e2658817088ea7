#include "simulator/people/h/QHPerson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/tests/FakeInventory.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace personobjecttests {

using primfakes::cFakeInventory;
using primfakes::cFakeInventorySource;
using vmbench::cTestObject;
using vmbench::cVMHost;
using vmbench::ErrorOf;
using vmbench::NewObjectType;
using vmbench::sObjectType;

class Person : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        current = this;
        sQHVMComponents components = QHGetVMComponents();
        components.inventories = [] { return static_cast<cIQHInventorySource*>(&current->inventories); };
        QHSetVMComponents(components);
        type = NewObjectType(vm, {{kQHFieldObjectType, 2}}, nullptr);
    }
    void TearDown() override {
        persons.clear();
        cQHPerson::ReleaseSharedCurveSets();
        vm.Stop();
        current = nullptr;
    }
    cQHPerson* New(int16_t id = 1) {
        persons.emplace_back(QHCreatePerson(type.type.Get(), &vm.objects));
        cQHPerson* person = persons.back().Get();
        person->SetObjectId(id);
        vm.objects.Put(id, static_cast<cQHObjectInstance*>(person));
        person->Initialize(0);
        return person;
    }

    cVMHost vm;
    sObjectType type;
    cFakeInventorySource inventories;
    std::vector<cJBRefPtr<cQHPerson>> persons;
    static inline Person* current = nullptr;
};

TEST_F(Person, AnswersItsInterfacesAndStartsEmpty) {
    cQHPerson* person = New();
    cIQHPersonData* data = nullptr;
    ASSERT_TRUE(person->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)));
    EXPECT_EQ(data, static_cast<cIQHPersonData*>(person));
    data->Release();
    void* self = nullptr;
    ASSERT_TRUE(person->QueryInterface(kJBIID_cQHPerson, &self));
    EXPECT_EQ(self, static_cast<cQHObjectInstance*>(person));
    person->Release();
    EXPECT_EQ(person->GetClassId(), kQHCLSID_cQHPerson);
    EXPECT_EQ(person->GetPerson(), static_cast<cIQHObjectInstance*>(person));

    auto plain = NewObjectType(vm, {}, nullptr);
    cJBRefPtr<cTestObject> object(new cTestObject(plain.type.Get(), &vm.objects));
    EXPECT_FALSE(object->QueryInterface(kJBIID_cIQHPersonData, &self));

    for (int32_t i = 0; i < kQHPersonDataCount; ++i)
        ASSERT_EQ(person->GetPersonData(i), 0) << i;
    EXPECT_EQ(person->GetPersonData(199), 0);
    person->SetPersonData(-1, 5);  // outside: nothing
    EXPECT_EQ(person->GetMotive(5), 70.0f);
    EXPECT_EQ(person->GetMotive(7), -40.0f);
    EXPECT_EQ(person->GetMotive(16), 0.0f);
    EXPECT_NE(person->GetMotiveSet(), nullptr);
    EXPECT_NE(person->GetMotiveScorer(), nullptr);
    person->SetPersonData(121, 33);
    EXPECT_EQ(person->GetMotive(13), 33.0f);
    EXPECT_EQ(person->GetShortA(), -1);
    EXPECT_EQ(person->GetShortC(), 0);
}

TEST_F(Person, AgeBandsKindsAndAvailability) {
    cQHPerson* p = New();
    struct Case {
        int16_t age, kind, youngAdult;
        int32_t ageClass, groupBit, availability;
        bool baby, toddler, child, teen, young, adult, elder, k1young, k1grown;
    } cases[] = {
        {1, 0, 0, 7, 32, 0x10000, true, false, false, false, false, false, false, false, false},
        {2, 0, 0, 2, 1, 512, false, true, false, false, false, false, false, false, false},
        {15, 0, 0, 1, 2, 16, false, false, true, false, false, false, false, false, false},
        {18, 0, 0, 3, 4, 2048, false, false, false, true, false, false, false, false, false},
        {30, 0, 1, 0, 64, 64, false, false, false, false, true, true, false, false, false},
        {50, 0, 0, 0, 8, 64, false, false, false, false, false, true, false, false, false},
        {51, 0, 0, 4, 16, 1024, false, false, false, false, false, false, true, false, false},
        {18, 1, 0, 3, 4, 0, false, false, false, false, false, false, false, true, false},
        {19, 1, 0, 0, 8, 4096, false, false, false, false, false, false, false, false, true},
        {60, 2, 0, 4, 16, 8192, false, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        p->SetPersonData(58, c.age);
        p->SetPersonData(186, c.kind);
        p->SetPersonData(175, c.youngAdult);
        EXPECT_EQ(p->GetAgeClass(), c.ageClass) << c.age;
        EXPECT_EQ(p->GetAgeGroupBit(), c.groupBit) << c.age;
        EXPECT_EQ(p->GetAvailabilityFlag(), c.availability) << c.age << " " << c.kind;
        EXPECT_EQ(p->IsBaby(), c.baby) << c.age;
        EXPECT_EQ(p->IsToddler(), c.toddler) << c.age;
        EXPECT_EQ(p->IsChild(), c.child) << c.age;
        EXPECT_EQ(p->IsTeen(), c.teen) << c.age;
        EXPECT_EQ(p->IsYoungAdult(), c.young) << c.age;
        EXPECT_EQ(p->IsAdult(), c.adult) << c.age;
        EXPECT_EQ(p->IsElder(), c.elder) << c.age;
        EXPECT_EQ(p->IsKind1Young(), c.k1young) << c.age;
        EXPECT_EQ(p->IsKind1Grown(), c.k1grown) << c.age;
        EXPECT_EQ(p->GetKindBit(), c.kind == 1 ? 2 : (c.kind == 2 ? 4 : 1));
    }
    EXPECT_TRUE(p->IsKind2Grown());
    p->SetPersonData(65, 1);
    EXPECT_TRUE(p->IsFemale());
    EXPECT_EQ(p->GetGenderBit(), 1);
}

TEST_F(Person, StageCountersMoodScaleAndShortSlots) {
    cQHPerson* p = New();
    for (auto [value, stage] : {std::pair{0, 1}, {-3, 1}, {5, 5}, {9, 8}}) {
        p->SetPersonData(174, value);
        EXPECT_EQ(p->GetStage(), stage) << value;
    }
    EXPECT_EQ(p->GetHalfStage(), 4);
    p->SetPersonData(173, 0x0100);  // high nibble 1 reversed is 8: selector 9
    EXPECT_EQ(p->GetSelector173(), 9);
    p->SetPersonData(189, 1);
    EXPECT_EQ(p->LowerCounter189(), 0);
    EXPECT_EQ(p->LowerCounter189(), 0);
    p->GetMotiveSet()->SetCurrent(3, 50.0f);
    EXPECT_EQ(p->GetMoodScaled(4), 3);  // 150 / 50
    EXPECT_EQ(p->GetMoodScaled(0), 0);
    EXPECT_EQ(p->GetMoodScaled(201), 0);
    p->SetShortE(3);
    p->SetShortD(-2);
    EXPECT_EQ(p->GetPersonData(176), 3);
    EXPECT_EQ(p->GetPersonData(178), -2);
    // GUID 0: no job, school or definition object; every read gives 0.
    EXPECT_FALSE(p->HasJob());
    EXPECT_EQ(p->GetJobObject(), nullptr);
    EXPECT_EQ(p->GetPay(), 0);
    EXPECT_EQ(p->GetStageValue4099Sum(), 0);
    EXPECT_EQ(p->GetLevelOf4(), 13);  // every missing threshold reads 0
}

TEST_F(Person, MotiveUpkeepChangesAndFreezeLevels) {
    struct Case {
        int16_t freeze;
        float energyAfter, funAfter;
    } cases[] = {{0, 70.0f - 720.0f / 720.0f, 19.8f + 0.5f * 61}, {1, 70.0f, 19.8f + 0.5f * 61}, {2, 70.0f, 19.8f}};
    for (const Case& c : cases) {
        cQHPerson* p = New();
        p->ResetPersonData();
        p->SetPersonData(96, -720);  // Energy decays by 1 per upkeep
        p->SetPersonData(29, c.freeze);
        cIQHMotiveVector* motives = p->GetMotiveSet();
        motives->SetCurrent(15, 19.8f);
        p->Tick(1000, true);  // the first upkeep
        const float energy = motives->GetCurrent(5);
        EXPECT_EQ(energy, c.freeze == 0 ? 69.0f : 70.0f) << c.freeze;
        for (int32_t t = 1001; t <= 1059; ++t)
            p->Tick(t, true);
        EXPECT_EQ(motives->GetCurrent(5), energy) << "no decay before +60";
        p->Tick(1060, true);
        EXPECT_EQ(motives->GetCurrent(5), c.freeze == 0 ? 68.0f : 70.0f) << c.freeze;
        EXPECT_EQ(p->GetPersonData(27), 61);
        (void)c.energyAfter;
        (void)c.funAfter;
    }
}

TEST_F(Person, MotiveChangePrimitive) {
    cQHPerson* p = New();
    // Operand: scope 7 (literal) for amount and target; motive, flags.
    auto operand = [](int16_t amount, int16_t target, uint8_t motive, uint8_t flags) {
        std::vector<uint8_t> o(16, 0);
        o[4] = 7;
        o[5] = 7;
        o[6] = motive;
        o[7] = flags;
        o[8] = static_cast<uint8_t>(amount);
        o[9] = static_cast<uint8_t>(amount >> 8);
        o[10] = static_cast<uint8_t>(target);
        o[11] = static_cast<uint8_t>(target >> 8);
        return o;
    };
    for (uint8_t motive : {1, 2, 3, 4, 10, 11, 12, 13, 16})
        EXPECT_EQ(ErrorOf([&] { p->AddMotiveChange(operand(900, 20, motive, 0).data()); }), 26) << int(motive);
    p->SetPersonData(101, -100);
    p->GetMotiveSet()->SetCurrent(15, 19.8f);
    EXPECT_EQ(p->AddMotiveChange(operand(900, 20, 15, 2).data()), kPrimitiveTrue);
    EXPECT_EQ(p->GetPersonData(101), 0);  // flag bit 1 zeroes the rate
    EXPECT_EQ(p->MotiveChangeCount(), 1);
    p->Tick(1, true);  // 0.5 per tick: 20.3 is past the target
    EXPECT_EQ(p->GetMotiveSet()->GetCurrent(15), 20.0f);
    p->Tick(2, true);
    EXPECT_EQ(p->GetMotiveSet()->GetCurrent(15), 20.0f);
    p->Tick(3, false);  // not running: nothing moves
    EXPECT_EQ(p->AddMotiveChange(operand(0, 0, 0, 1).data()), kPrimitiveTrue);
    EXPECT_EQ(p->MotiveChangeCount(), 0);
}

TEST_F(Person, MoodCountsTheWeighedMotivesAndTheOffset) {
    cQHPerson* p = New();
    p->SetPersonData(58, 30);
    cIQHMotiveVector* m = p->GetMotiveSet();
    for (int32_t i = 0; i < 16; ++i)
        m->SetCurrent(i, 0.0f);
    m->SetCurrent(0, 30.0f);
    m->SetCurrent(1, 99.0f);  // never counted
    m->SetCurrent(15, 60.0f);
    // No curve resources: every curve is flat at 1, so the mood is the mean
    // of the counted motives (Mood and MetaMood included, at 0).
    p->RecomputeMood();
    EXPECT_FLOAT_EQ(m->GetCurrent(3), 90.0f / 11);
    EXPECT_EQ(m->GetCurrent(4), m->GetCurrent(3));
    for (int32_t i = 0; i < 16; ++i)
        m->SetCurrent(i, i == 0 ? 30.0f : 0.0f);
    p->SetPersonData(118, 1);  // motive 0 left out
    p->SetPersonData(163, 7);
    p->RecomputeMood();
    EXPECT_FLOAT_EQ(m->GetCurrent(3), 7.0f);
}

TEST_F(Person, MemoriesDecayAndScore) {
    cQHPerson* p = New();
    p->SetNeighbourId(12);
    cFakeInventory record;
    inventories.inventories[{3, 12}] = &record;
    // Properties 0-11: kind, -, -, -, -, id low, id high, start, end, step,
    // current, categories.
    record.Put(0x111, 3, {4, 0, 0, 0, 0, 5, 6, 50, 0, 20, 50, 0});
    p->FinishClassLoad(0);  // one load: one step
    ASSERT_EQ(p->MemorySummary().size(), 1u);
    EXPECT_EQ(p->MemorySummary()[0].current, 30);
    EXPECT_EQ(p->MemorySummary()[0].eventId, 6 << 16 | 5);
    for (int32_t expected : {10, 0, 0}) {
        p->FinishClassLoad(0);
        EXPECT_EQ(p->MemorySummary()[0].current, expected);
    }
    EXPECT_EQ(p->GetPersonData(54), 0);  // one record at 0: no weight

    record.ClearSingular(false);
    record.Put(0x222, 3, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0});
    std::vector<sQHMemoryRecord> summary;
    p->FinishClassLoad(0);
    EXPECT_EQ(p->GetPersonData(54), 40);  // no start values: no adjustment
    record.Put(0x333, 3, {4, 0, 0, 0, 0, 0, 0, 100, 0, 0, -20, 8});
    p->SetPersonData(46, 8);  // the second matches the category: weight 1.2
    p->FinishClassLoad(0);
    // (40 - 1.2 * 20) / 1.2, then moved toward 100 by S = 200: s (100 - s) / 700.
    const double score = (40.0 - 24.0) / 1.2;
    EXPECT_EQ(p->GetPersonData(54), static_cast<int16_t>(score + 200.0 * (100.0 - score) / 700.0));
    EXPECT_TRUE(p->RequestMemorySummary(summary));
    EXPECT_EQ(summary.size(), 2u);
}

TEST_F(Person, PruningLeavesTheNewestHundred) {
    cQHPerson* p = New();
    p->SetNeighbourId(3);
    cFakeInventory record;
    inventories.inventories[{3, 3}] = &record;
    // Faded: decaying, not shown, current equal to its end.
    for (int32_t i = 0; i < 1001; ++i)
        record.Put(0x1000u + static_cast<uint32_t>(i), 2, {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0});
    p->FinishClassLoad(0);
    int32_t faded = 0;
    for (cIQHInventoryToken* token : record.singular)
        faded += token->HasFlags(4) ? 1 : 0;
    EXPECT_EQ(faded, 901);
    EXPECT_FALSE(record.singular.back()->HasFlags(4));
}

TEST_F(Person, ResetKeepsMarksAndSetsDefaultRates) {
    cQHPerson* p = New();
    p->SetPersonData(32, 2);
    p->SetPersonData(88, 9);
    p->SetPersonData(5, 5);
    p->ResetPersonData();
    EXPECT_EQ(p->GetPersonData(32), 2);
    EXPECT_EQ(p->GetPersonData(88), 9);
    EXPECT_EQ(p->GetPersonData(5), 0);
    EXPECT_EQ(p->GetPersonData(93), -400);
    EXPECT_EQ(p->GetPersonData(101), -100);
    EXPECT_EQ(p->GetPersonData(43), 9900);
    EXPECT_TRUE(p->NotifiesProximity());
    EXPECT_FALSE(p->IsSelectable());  // a visitor
    p->SetPersonData(96, -7);
    p->ResetPersonData();
    EXPECT_EQ(p->GetPersonData(96), -200);  // the reset clears every rate first
}

TEST_F(Person, PersonOnlyDataReferences) {
    cQHPerson* p = New();
    p->SetPersonData(198, 44);
    EXPECT_EQ(p->EvaluateAnyOperand(18, 198, nullptr, nullptr, false, true), 44);
    EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(18, 199, nullptr, nullptr, false, true); }), 33);
    p->SetTemp(2, 198);
    EXPECT_EQ(p->EvaluateAnyOperand(30, 2, nullptr, nullptr, false, true), 44);
    EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(30, 8, nullptr, nullptr, false, true); }), 2);
    p->SetTemp(2, 199);
    EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(30, 2, nullptr, nullptr, false, true); }), 33);
    EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(12, 0, nullptr, nullptr, false, true); }), 26);
    // 12, 28 and 29 read the advertisement of the definition under check for
    // the person's age group: personality, minimum, range.
    p->SetPersonData(58, 30);
    cIQHTreeTableEntry* checked = QHGetScratchDefinition();
    cQHAdRecord ad;
    ad.personality = 3;
    ad.min = -40;
    ad.range = 2500;
    checked->SetAd(1, ad, p->GetAgeClass());
    EXPECT_EQ(p->EvaluateAnyOperand(12, 1, nullptr, nullptr, false, true), 3);
    EXPECT_EQ(p->EvaluateAnyOperand(29, 1, nullptr, nullptr, false, true), 2500);
    cQHShortVarRef ref;
    EXPECT_EQ(p->EvaluateAnyOperand(28, 1, &ref, nullptr, false, false), -40);
    EXPECT_TRUE(ref.SetIfInRange(7));
    EXPECT_EQ(checked->GetAd(1, p->GetAgeClass(), false)->min, 7);
    for (int16_t index : {-1, 2})
        EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(28, index, nullptr, nullptr, false, true); }), 26) << index;
    // A baby's group holds no advertisements.
    p->SetPersonData(58, 1);
    checked->SetAd(1, ad, p->GetAgeClass());
    EXPECT_EQ(ErrorOf([&] { p->EvaluateAnyOperand(12, 1, nullptr, nullptr, false, true); }), 26);
    QHResetInteractionMenuState();
    auto plain = NewObjectType(vm, {}, nullptr);
    cJBRefPtr<cTestObject> object(new cTestObject(plain.type.Get(), &vm.objects));
    EXPECT_EQ(ErrorOf([&] { object->EvaluateAnyOperand(18, 0, nullptr, nullptr, false, true); }), 28);
}

TEST_F(Person, SharedCurvesLoadOncePerRunAndFollowTheLifeStage) {
    cQHPerson* first = New(1);
    cIQHMotiveCurveSet* adult = cQHPerson::SharedCurveSet(1);
    ASSERT_NE(adult, nullptr);
    New(2);  // a second person does not reload the sets
    EXPECT_EQ(cQHPerson::SharedCurveSet(1), adult);
    struct Case {
        int16_t age, kind, youngAdult;
        int32_t row;
    } cases[] = {{30, 0, 1, 1}, {60, 0, 0, 0}, {17, 0, 0, 2}, {8, 0, 0, 3}, {2, 0, 0, 4},
                 {0, 0, 0, 5},  {25, 1, 0, 6}, {25, 2, 0, 7}, {10, 1, 0, 1}, {10, 2, 0, 1}};
    for (const Case& c : cases) {
        first->SetPersonData(58, c.age);
        first->SetPersonData(186, c.kind);
        first->SetPersonData(175, c.youngAdult);
        EXPECT_EQ(first->GetLifeStageRecord(), cQHPerson::SharedCurveSet(c.row)) << c.age << " " << c.kind;
    }
}

TEST_F(Person, InterpolatesTheRatingAndClamps) {
    cQHPerson* p = New();
    int16_t out = -1;
    EXPECT_FALSE(p->InterpolateRating(0.0f, 10.0f, 5.0f, &out));  // x = 0 without a rating record
    cFakeInventory record;
    p->SetNeighbourId(4);
    inventories.inventories[{3, 4}] = &record;
    record.Put(0xAE82B295u, 0);
    EXPECT_TRUE(p->InterpolateRating(0.0f, 10.0f, 5.0f, &out));
    EXPECT_EQ(out, 50);  // the knee row reads 0: x = 0 lies on the knee
    p->SetPersonData(83, 500);
    // No definition object: the knee row reads 0, so x lies past the knee.
    EXPECT_TRUE(p->InterpolateRating(0.0f, 10.0f, 5.0f, &out));
    EXPECT_EQ(out, 75);
    // Low above high with the knee outside: the straight line, rounded up.
    EXPECT_TRUE(p->InterpolateRating(10.0f, 0.0f, 20.0f, &out));
    EXPECT_EQ(out, 50);
    p->SetPersonData(83, 3000);  // beyond the scale: clamped to high
    EXPECT_TRUE(p->InterpolateRating(0.0f, 10.0f, 20.0f, &out));
    EXPECT_EQ(out, 100);
}

TEST_F(Person, ThreeRunsMakeAndTearDownPersons) {
    for (int32_t run = 0; run < 3; ++run) {
        vm.Stop();
        vm.Start();
        QHReleasePersonCurves();  // what the simulator's director does at a start
        cQHPerson* a = New(1);
        cIQHMotiveCurveSet* loaded = cQHPerson::SharedCurveSet(1);
        ASSERT_NE(loaded, nullptr);
        New(2);
        EXPECT_EQ(cQHPerson::SharedCurveSet(1), loaded) << run;  // once per run
        a->Tick(60, true);
        for (auto& person : persons)
            person->Shutdown();
        persons.clear();
    }
}

}  // namespace personobjecttests
