#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHTuning.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantFolders.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

#include "simulator/tests/WantSimulatorFixture.h"

namespace wantsimulatortests {

using namespace wantsimfixture;
using WantSimulator = WantSimulatorBase;

// ---------------------------------------------------------------- the data document

const char* const kSample = R"doc(<wantSimulator>
  <influence><influenceTuning curve="(1;15)(2;30)(5;100)"/></influence>
  <levels>
    <age name="Adult">
      <threshold name="rock bottom" score="-2000"/><threshold name="severe failure" score="-1000"/>
      <threshold name="neutral" score="0"/><threshold name="bronze" score="1000"/>
      <threshold name="silver" score="2000"/><threshold name="gold" score="3000"/>
      <threshold name="perfect" score="4000"/>
    </age>
    <age name="Teen"><threshold name="perfect" score="0x100"/></age>
  </levels>
  <lifetimeGoals>
    <aspiration name="Romance"><want guid="0x1001"/><want guid="1002"/></aspiration>
    <aspiration name="Knowledge"><want guid="0x0000BEEF"/><want guid="0x1004"/></aspiration>
  </lifetimeGoals>
  <lifetimeWants>
    <want guid="0x1003" object="0x5" number="010"/><want guid="0"/><want guid="0x1001" object="0xAB"/>
  </lifetimeWants>
  <categories>
    <category id="5" primaryIcon="0x10" secondaryIcon="17"/>
    <category id="6" stringSet="40" primaryIcon="1"/>
  </categories>
  <skills><skill id="9" name="Cooking"/></skills>
</wantSimulator>)doc";

TEST_F(WantSimulator, ReadsTheSampleDocument) {
    sim->ReadWantSimulatorData(kSample, std::strlen(kSample));
    EXPECT_EQ(*sim->GetThresholds(0), (std::vector<int32_t>{-2000, -1000, 0, 1000, 2000, 3000, 4000}));
    // Thresholds that were never given rise one above the one before.
    EXPECT_EQ(*sim->GetThresholds(3), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 256}));
    EXPECT_EQ(sim->GetThresholds(1), nullptr);

    ASSERT_NE(sim->GetInfluenceCurve(), nullptr);
    EXPECT_FLOAT_EQ(sim->GetInfluenceCurve()->Evaluate(2), 30.0f);
    EXPECT_FLOAT_EQ(sim->GetInverseInfluenceCurve()->Evaluate(100), 5.0f);

    // Goals whose definition is unknown are dropped; "1002" is hexadecimal.
    ASSERT_EQ(sim->GetLifetimeGoals(1).size(), 2u);
    EXPECT_EQ(sim->GetLifetimeGoals(1)[1]->GetWantID(), kWantB);
    EXPECT_EQ(sim->GetLifetimeGoals(1)[1]->GetSubject().kind, kQHWantSubjectKyn);
    ASSERT_EQ(sim->GetLifetimeGoals(32).size(), 1u);
    EXPECT_EQ(sim->GetLifetimeGoals(32)[0]->GetOwner(), -1);

    const QHWantInstanceList& wants = sim->GetLifetimeWantTemplates();
    ASSERT_EQ(wants.size(), 2u);
    EXPECT_EQ(wants[0]->GetWantID(), kWantCategory);
    EXPECT_EQ(wants[0]->GetSubject().id, 5);
    EXPECT_EQ(wants[0]->GetSubject().value, 10);  // decimal, not octal
    EXPECT_EQ(wants[1]->GetSubject().id, 0xAB);

    EXPECT_EQ(sim->GetCategoryPrimaryIcon(5).instance, 0x10u);
    EXPECT_EQ(sim->GetCategorySecondaryIcon(5).instance, 17u);
    EXPECT_EQ(sim->Categories()[5].stringSet, 5u);
    EXPECT_EQ(sim->Categories()[6].stringSet, 40u);
}

TEST_F(WantSimulator, DocumentEdgeCases) {
    struct Case {
        const char* name;
        const char* document;
        std::function<void(cQHWantSimulator&)> check;
    };
    const Case cases[] = {
        {"aspiration names share bits",
         "<x><lifetimeGoals><aspiration name='Fortune'/><want guid='1001'/><aspiration name='Popularity'/>"
         "<want guid='1002'/><aspiration name='Nope'/><want guid='1004'/></lifetimeGoals></x>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ(s.GetLifetimeGoals(4).size(), 1u);
             EXPECT_EQ(s.GetLifetimeGoals(16).size(), 2u);  // unknown names keep the last
             EXPECT_TRUE(s.GetLifetimeGoals(8).empty());
         }},
        {"goals before any aspiration and outside the lists are ignored",
         "<x><lifetimeGoals><want guid='1001'/></lifetimeGoals><aspiration name='Family'/><want guid='1001'/></x>",
         [](cQHWantSimulator& s) { EXPECT_TRUE(s.GetLifetimeGoals(2).empty()); }},
        {"threshold defaults and clamps",
         "<x><age name='Elder'><threshold name='neutral'/><threshold name='perfect' score='400000'/>"
         "<threshold score='5'/><threshold name='gold' score='-999999'/></age></x>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ(*s.GetThresholds(4),
                       (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 327670}));
         }},
        {"raw values before the age closes",
         "<x><age name='Elder'><threshold name='neutral'/><threshold name='perfect' score='400000'/>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ(*s.GetThresholds(4), (std::vector<int32_t>{0, 0, -327680, 0, 0, 0, 327670}));
         }},
        {"seven zero thresholds become 0 to 6",
         "<x><age name='Child'><threshold name='rock bottom' score='0'/><threshold name='perfect' score='0'/></age></x>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ(*s.GetThresholds(1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
         }},
        {"a threshold before any age is ignored; an unknown age resizes the current one",
         "<x><threshold name='gold' score='9'/><age name='Baby'/><age name='Martian'>"
         "<threshold name='gold' score='9'/></age></x>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ((*s.GetThresholds(7))[5], 9);
             EXPECT_EQ(s.Thresholds().size(), 1u);
         }},
        {"category string sets and ids",
         "<x><category stringSet='7' id='3'/><category id='4' stringSet='9'/><category id='0' primaryIcon='1'/>"
         "<category id='0x18000' primaryIcon='1'/><category id='-2'/></x>",
         [](cQHWantSimulator& s) {
             EXPECT_EQ(s.Categories()[3].stringSet, 7u);
             EXPECT_EQ(s.Categories()[4].stringSet, 9u);
             EXPECT_EQ(s.Categories().size(), 2u);
         }},
        {"a repeated x keeps the first point; the inverse swaps",
         "<x><influenceTuning curve='(0;10)(1;20)(1;30)'/></x>",
         [](cQHWantSimulator& s) {
             ASSERT_EQ(s.GetInfluenceCurve()->GetCount(), 2);
             ASSERT_EQ(s.GetInverseInfluenceCurve()->GetCount(), 2);
             float x = 0, y = 0;
             s.GetInverseInfluenceCurve()->GetPoint(1, x, y);
             EXPECT_EQ(x, 20.0f);
             EXPECT_EQ(y, 1.0f);
         }},
        {"broken text keeps what was read", "<x><age name='Teen'><threshold name='gold' score='12'/><age",
         [](cQHWantSimulator& s) { EXPECT_EQ((*s.GetThresholds(3))[5], 12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->SetInfluenceCurves(nullptr, nullptr);
        sim->ReadWantSimulatorData(c.document, std::strlen(c.document));
        c.check(*sim);
    }
}

TEST_F(WantSimulator, MissingDataInstallsTheDefaults) {
    sim->ReadWantSimulatorData(kSample, std::strlen(kSample));
    sim->LoadWantSimulatorData();  // no resource manager: no record
    EXPECT_EQ(sim->Thresholds().size(), 6u);
    for (int32_t stage : {0, 1, 2, 3, 4, 7})
        EXPECT_EQ(*sim->GetThresholds(stage), (std::vector<int32_t>{-1000, -500, 0, 4000, 8000, 12000, 16000}));
    EXPECT_TRUE(sim->GetLifetimeWantTemplates().empty());
    EXPECT_TRUE(sim->GetLifetimeGoals(1).empty());
}

// The document as the game finds it: a record of an opened package.
TEST(WantSimulatorData, ReadsItsRecordThroughTheResourceManager) {
    k2gsystem::cSystemHost host;
    constexpr uint32_t kDir = 0x4DD1E035;
    host.Set(kDir, {host.P("wants/")});
    const std::string text = "<wantSimulator><age name='Adult'><threshold name='gold' score='99'/></age>"
                             "<category id='3' primaryIcon='7'/></wantSimulator>";
    k2gsystem::WritePackage(host.P("wants/Data.package"),
                            {{{0, kQHWantSimulatorDataGroup, kQHCLSID_cQHWantSimulator, 0}, text}});
    host.Start();
    QHWantSegmentList segments;
    ASSERT_TRUE(QHOpenWantPackage(kDir, "Data.package", segments));
    cJBRefPtr<cQHWantSimulator> sim(new cQHWantSimulator);
    sim->LoadWantSimulatorData();
    ASSERT_EQ(sim->Thresholds().size(), 1u);
    EXPECT_EQ(*sim->GetThresholds(0), (std::vector<int32_t>{0, 1, 2, 3, 4, 99, 100}));
    EXPECT_EQ(sim->GetCategoryPrimaryIcon(3).instance, 7u);
    QHCloseWantSegments(segments);
    // Without the record: the defaults, and nothing of the document.
    sim->LoadWantSimulatorData();
    EXPECT_EQ(sim->Thresholds().size(), 6u);
}

TEST_F(WantSimulator, ParsesNumbersByHand) {
    struct Case {
        const char* text;
        int32_t signedValue;
        uint32_t unsignedValue;
        uint32_t hex;
    };
    const Case cases[] = {
        {"42", 42, 42, 0x42},          {"0x1F", 31, 31, 0x1F},
        {"010", 8, 8, 0x10},           {"-5", -5, 0xFFFFFFFBu, 0},
        {"99999999999", INT32_MAX, 0xFFFFFFFFu, 0x99999999},
        {"-99999999999", INT32_MIN, 1, 0},
        {"12abc", 12, 12, 0x12ABC},    {"", 0, 0, 0},
        {"zz", 0, 0, 0},               {"  0XfF", 255, 255, 0xFF},
        {"0x", 0, 0, 0},               {"123456789A", 123456789, 123456789, 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QHParseWantInt(c.text), c.signedValue);
        EXPECT_EQ(QHParseWantUInt(c.text), c.unsignedValue);
        EXPECT_EQ(QHParseWantHex(c.text), c.hex);
    }
}

// ---------------------------------------------------------------- scaling

TEST_F(WantSimulator, ScalesScoresWithTheDefaults) {
    const struct {
        int32_t raw, normalised;
    } normalise[] = {{4000, 25}, {6000, 38}, {-1001, -100}, {-400000, -100}, {16001, 100},
                     {-500, -50}, {0, 0},    {14000, 88},   {10000, 62}};
    for (const auto& c : normalise)
        EXPECT_EQ(sim->NormalizeAspirationScore(0, c.raw), c.normalised) << c.raw;
    const struct {
        int32_t normalised, raw;
    } denormalise[] = {{38, 6080}, {-100, -1000}, {100, 16000}, {250, 16000}, {-75, -750}, {25, 4000}};
    for (const auto& c : denormalise)
        EXPECT_EQ(sim->DenormalizeAspirationScore(0, c.normalised), c.raw) << c.normalised;

    // A stage without thresholds.
    EXPECT_EQ(sim->NormalizeAspirationScore(5, 9000), 0);
    EXPECT_EQ(sim->DenormalizeAspirationScore(5, 50), 0);
    EXPECT_EQ(sim->DenormalizeAspirationScore(5, -100), 0);

    cFakePersonData& person = NewPerson();
    person.words[kQHWordAspirationScore] = 400;  // 4000
    EXPECT_EQ(sim->GetAspirationLevel(&person), 3);
    sim->SetAspirationLevel(&person, 3);
    EXPECT_EQ(person.words[kQHWordAspirationScore], 600);
    EXPECT_EQ(person.words[kQHWordAspirationMeter], 38);
    sim->SetAspirationLevel(&person, 9);  // clamped to 5: (12000 + 16000) / 2
    EXPECT_EQ(person.words[kQHWordAspirationScore], 1400);

    sim->Thresholds().erase(0);
    EXPECT_EQ(sim->GetAspirationLevel(&person), 2);
    EXPECT_EQ(sim->GetAspirationScore(&person, true), 0);
    sim->SetAspirationLevel(&person, 0);  // nothing without thresholds
    EXPECT_EQ(person.words[kQHWordAspirationScore], 1400);
}

TEST_F(WantSimulator, ThresholdsThatNeverRoseDoNotDivideByZero) {
    sim->Thresholds()[0] = {0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sim->NormalizeAspirationScore(0, -1), -100);
    EXPECT_EQ(sim->NormalizeAspirationScore(0, 0), 100);
    EXPECT_EQ(sim->DenormalizeAspirationScore(0, 60), 0);
}

// ---------------------------------------------------------------- aspiration

TEST_F(WantSimulator, SetsAspirationWithinTheWord) {
    cFakePersonData& person = NewPerson();
    const struct {
        int32_t value;
        bool isMeter;
        int16_t score, meter;
    } cases[] = {{250, true, 1600, 100},         {-250, true, -100, -100},  {400000, false, 32767, 100},
                 {-400000, false, -32768, -100}, {-15, false, -1, -2},       {38, true, 608, 38}};
    for (const auto& c : cases) {
        sim->SetAspiration(&person, c.value, c.isMeter);
        EXPECT_EQ(person.words[kQHWordAspirationScore], c.score) << c.value;
        EXPECT_EQ(person.words[kQHWordAspirationMeter], c.meter) << c.value;
    }
    EXPECT_EQ(sim->GetAspirationScore(&person, false), 6080);
    EXPECT_EQ(Posted().size(), std::size(cases));
    ASSERT_FALSE(messages.recorder->seen.empty());
    EXPECT_EQ(messages.recorder->seen[0]->GetInterface(), &person);

    person.words[kQHWordAspirationLock] = 1;
    sim->SetAspiration(&person, 0, false);
    EXPECT_EQ(person.words[kQHWordAspirationScore], 608);
    sim->SetAspiration(nullptr, 0, false);
    EXPECT_EQ(Posted().size(), std::size(cases));
}

TEST_F(WantSimulator, LocksHoldOnlyForPersonsOnTheLot) {
    cFakePersonData& onLot = NewPerson();
    onLot.words[kQHWordAspirationLock] = 1;
    cIQHPersonDescription* present = AddNeighbour(3, "Ann", &onLot);
    cIQHPersonDescription* away = AddNeighbour(4, "Bob");
    away->SetData(kQHWordAspirationLock, 1);
    away->SetData(kQHWordAge, 30);
    sim->SetNeighborAspiration(present, 5000, false);
    sim->SetNeighborAspiration(away, 5000, false);
    EXPECT_EQ(present->GetData(kQHWordAspirationScore), 0);
    EXPECT_EQ(away->GetData(kQHWordAspirationScore), 500);
    EXPECT_EQ(away->GetData(kQHWordAspirationMeter), 31);
    EXPECT_EQ(sim->GetNeighborAspirationScore(away, true), 31);
    EXPECT_EQ(sim->GetRecordAspirationLevel(away), 3);
    EXPECT_TRUE(Posted().empty());  // records post nothing
}

TEST_F(WantSimulator, InfluenceAndRewardPoints) {
    cFakePersonData& person = NewPerson();
    const std::pair<int, int> percents[] = {{30, 40}, {75, 100}, {90, 100}, {-5, 0}};
    for (auto [points, percent] : percents) {
        person.words[kQHWordInfluencePoints] = static_cast<int16_t>(points);
        EXPECT_EQ(sim->GetInfluencePercent(&person, true), percent) << points;
        EXPECT_EQ(sim->GetInfluencePercent(&person, false), points);
    }
    const std::pair<int, int> levels[] = {{7, 4}, {-1, 0}, {2, 2}};
    for (auto [stored, level] : levels) {
        person.words[kQHWordInfluenceLevel] = static_cast<int16_t>(stored);
        EXPECT_EQ(sim->GetInfluenceLevel(&person), level);
    }
    person.words[kQHWordRewardPoints] = -3;
    EXPECT_EQ(sim->GetRewardPoints(&person), 0);
    person.words[kQHWordRewardPoints] = 10;
    sim->SpendRewardPoints(&person, 25);
    EXPECT_EQ(person.words[kQHWordRewardPoints], 8);
    sim->SpendRewardPoints(&person, 500);
    EXPECT_EQ(person.words[kQHWordRewardPoints], 0);

    // The cap without a curve at level 4 is 75; the floor lifts the points.
    person.words[kQHWordInfluenceLevel] = 4;
    person.words[kQHWordInfluencePoints] = 200;
    sim->RecomputeInfluence(&person);
    EXPECT_EQ(person.words[kQHWordInfluencePoints], 75);
    person.words[kQHWordInfluenceLevel] = 1;
    person.words[kQHWordInfluencePoints] = 2;
    person.words[kQHWordInfluenceFloor] = 12;
    sim->RecomputeInfluence(&person);
    EXPECT_EQ(person.words[kQHWordInfluencePoints], 12);
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kQHMsgRewardPointsChanged, kQHMsgRewardPointsChanged,
                                                kQHMsgInfluenceRecomputed, kQHMsgInfluenceRecomputed}));

    // With curves: the cap is the curve at level + 1, the meter reads the inverse.
    const char* doc = "<x><influenceTuning curve='(1;10)(2;20)(3;40)(4;60)(5;90)'/></x>";
    sim->ReadWantSimulatorData(doc, std::strlen(doc));
    sim->InstallDefaultThresholds();
    person.words[kQHWordInfluenceLevel] = 2;
    person.words[kQHWordInfluencePoints] = 100;
    person.words[kQHWordInfluenceFloor] = 0;
    sim->RecomputeInfluence(&person);
    EXPECT_EQ(person.words[kQHWordInfluencePoints], 40);
    EXPECT_EQ(sim->GetInfluencePercent(&person, true), 60);  // inverse(40) = 3, × 0.2
}

TEST_F(WantSimulator, AppliesRewards) {
    cFakePersonData& person = NewPerson();
    AddNeighbour(6, "Cy", &person);
    person.words[kQHWordAspirationScore] = 1590;  // 15900
    person.words[kQHWordRewardPoints] = 5;
    person.words[kQHWordInfluenceLevel] = 4;
    person.words[kQHWordInfluencePoints] = 10;
    world.boundless[6] = 3;
    sim->ApplyAspirationReward(cQHPersonRef(6), 500, 20);
    EXPECT_EQ(person.words[kQHWordAspirationScore], 1600);  // raised no higher than t6
    EXPECT_EQ(person.words[kQHWordAspirationMeter], 100);
    EXPECT_EQ(person.words[kQHWordRewardPoints], 55);
    EXPECT_EQ(person.words[kQHWordInfluencePoints], 70);  // 10 + 20 × 3

    // A negative delta is never multiplied; a lock keeps the score only.
    person.words[kQHWordAspirationLock] = 1;
    sim->ApplyAspirationReward(cQHPersonRef(6), -200, -30);
    EXPECT_EQ(person.words[kQHWordAspirationScore], 1600);
    EXPECT_EQ(person.words[kQHWordRewardPoints], 35);
    EXPECT_EQ(person.words[kQHWordInfluencePoints], 40);

    // Off the lot: the record, without a lock test.
    cIQHPersonDescription* away = AddNeighbour(7, "Di");
    away->SetData(kQHWordAspirationLock, 1);
    away->SetData(kQHWordInfluenceLevel, 0);
    sim->ApplyAspirationReward(cQHPersonRef(7), -3000, 100);
    EXPECT_EQ(away->GetData(kQHWordAspirationScore), -100);  // lowered no further than t0
    EXPECT_EQ(away->GetData(kQHWordAspirationMeter), -100);
    EXPECT_EQ(away->GetData(kQHWordInfluencePoints), 15);  // capped at level 0
}

// ---------------------------------------------------------------- cheats

TEST_F(WantSimulator, AspirationCheatsActOnTheSelectedPerson) {
    cFakePersonData& person = NewPerson();
    std::vector<const char*> none;
    sim->CheatAspiration(0, none.data());  // nobody selected, nothing to do
    objects.selectedPerson = &person;

    const struct {
        std::vector<const char*> args;
        int16_t score, meter, points;
    } cases[] = {
        {{"meter"}, 0, 0, 0},              {{"Meter", "10"}, 0, 0, 0},
        {{"meter", "250"}, 1600, 100, 0}, {{"score", "-15"}, -1, -2, 0},
        {{"reward", "50"}, -1, -2, 5},     {{"reward"}, -1, -2, 5},
        {{"score", "0x1F40"}, 800, 50, 5},
    };
    for (const auto& c : cases) {
        sim->CheatAspiration(static_cast<int32_t>(c.args.size()), c.args.data());
        EXPECT_EQ(person.words[kQHWordAspirationScore], c.score) << c.args[0];
        EXPECT_EQ(person.words[kQHWordAspirationMeter], c.meter) << c.args[0];
        EXPECT_EQ(person.words[kQHWordRewardPoints], c.points) << c.args[0];
    }

    sim->CheatAspirationPoints("25");
    EXPECT_EQ(person.words[kQHWordRewardPoints], 7);
    sim->CheatAspirationPoints("-1000");
    EXPECT_EQ(person.words[kQHWordRewardPoints], -93);  // not clamped

    const std::pair<const char*, int> levels[] = {{"platinum", 1400}, {"PLATINUM", 1400}, {"3", 600},
                                                  {"Plat", -75},      {"gold", 1000},      {"failure", -75}};
    for (auto [arg, score] : levels) {
        person.words[kQHWordAspirationScore] = 1;
        sim->CheatAspirationLevel(arg);
        EXPECT_EQ(person.words[kQHWordAspirationScore], score) << arg;
    }
}

// ---------------------------------------------------------------- availability and trees

TEST_F(WantSimulator, AvailabilityFollowsContentAndCategoryCeilings) {
    auto definition = [](int32_t category, int32_t value, int32_t field39) {
        auto made = behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        made->SetField(47, category);
        made->SetField(39, field39);
        made->SetField(69, 1);
        made->SetField(18, value);
        return made;
    };
    auto a = definition(5, 300, 1), b = definition(5, 800, 1), c = definition(5, 2000, 0), d = definition(6, 500, 1);
    d->SetField(69, 0);
    d->SetField(40, 1);
    d->SetField(94, 1);
    catalog.items = {a.Get(), nullptr, b.Get(), c.Get(), d.Get()};
    sim->BuildCategoryCeilings();
    int32_t ceiling = 0;
    ASSERT_TRUE(sim->GetCategoryCeiling(5, ceiling));
    EXPECT_EQ(ceiling, 800);
    ASSERT_TRUE(sim->GetCategoryCeiling(6, ceiling));
    EXPECT_EQ(ceiling, 500);
    EXPECT_FALSE(sim->GetCategoryCeiling(7, ceiling));

    data->Define(0x2001, {{"objectType", "Category"}, {"integerOperator", "Greater_Then_Or_Equals"}});
    data->Define(0x2002, {{"objectType", "Category"}, {"integerOperator", "Equals"}});
    const struct {
        uint32_t want;
        int32_t category, number;
        bool available;
    } cases[] = {{kWantCategory, 6, 499, true}, {kWantCategory, 6, 500, false}, {0x2001, 6, 500, true},
                 {0x2001, 6, 501, false},       {0x2002, 6, 9999, true},        {0x2002, 9, 1, false},
                 {kWantA, 9, 1, true},          {0x7777, 0, 0, false}};
    for (const auto& c : cases) {
        auto want = Want(1, c.want, {kQHWantSubjectCategory, c.category, c.number});
        if (c.want == kWantA)
            want = Want(1, c.want, {kQHWantSubjectObject, 9, 1});
        EXPECT_EQ(sim->IsWantAvailable(want.Get()), c.available) << std::hex << c.want << " " << c.number;
    }
    EXPECT_FALSE(sim->IsWantAvailable(nullptr));
    data->Define(0x2003, {{"gameVersionFlags", "6"}});
    EXPECT_FALSE(sim->IsWantAvailable(Want(1, 0x2003).Get()));
    sim->SetContentMask(4);
    EXPECT_TRUE(sim->IsWantAvailable(Want(1, 0x2003).Get()));
}

TEST_F(WantSimulator, RunsCheckTreesOnceAndHonoursTheSkipSwitch) {
    auto want = Want(3, kWantA, {kQHWantSubjectObject, 0x12345678, 9});
    // No controller: every want passes and the manager hears of it.
    EXPECT_TRUE(sim->CheckWantTree(3, want.Get()));
    EXPECT_EQ(gNotified, 1);

    objects.firstOfGuid[kQHWantControllerGuid] = &controller;
    world.ids["CheckA"] = 0x1100;
    world.answers[0x1100] = false;
    EXPECT_FALSE(sim->CheckWantTree(3, want.Get()));
    ASSERT_EQ(world.runs.size(), 1u);
    EXPECT_EQ(world.runs[0].second, (std::vector<int16_t>{3, 0x1001, 0, 0, 0x5678, 0x1234, 0x5678, 9}));
    EXPECT_EQ(want->GetState(), 2);

    // Cached by want and key; a person takes no part.
    world.answers[0x1100] = true;
    EXPECT_FALSE(sim->CheckWantTree(4, Want(4, kWantA, {kQHWantSubjectObject, 0x12345678, 9}).Get()));
    EXPECT_EQ(world.runs.size(), 1u);
    sim->RecheckWants(3);
    EXPECT_TRUE(sim->CheckWantTree(3, want.Get()));
    EXPECT_EQ(want->GetState(), 1);

    auto kyn = Want(3, kWantA, {kQHWantSubjectKyn, 21, 2});
    sim->CheckWantTree(3, kyn.Get());
    EXPECT_EQ(world.runs.back().second, (std::vector<int16_t>{3, 0x1001, 0, 21, 0, 0, 21, 2}));

    EXPECT_TRUE(sim->ToggleSkipCheckTree());
    world.answers[0x1100] = false;
    sim->RecheckWants(3);
    const size_t runs = world.runs.size();
    EXPECT_TRUE(sim->CheckWantTree(3, want.Get()));
    EXPECT_EQ(world.runs.size(), runs);
    EXPECT_EQ(sim->GetCheckCacheSize(), 0u);
    EXPECT_FALSE(sim->ToggleSkipCheckTree());

    // No check tree, or an unknown one: true, nothing cached.
    EXPECT_TRUE(sim->CheckWantTree(3, Want(3, kWantB).Get()));
    data->Define(0x2004, {{"checkTree", "Missing"}});
    EXPECT_TRUE(sim->CheckWantTree(3, Want(3, 0x2004).Get()));
    EXPECT_EQ(sim->GetCheckCacheSize(), 0u);
}

TEST_F(WantSimulator, SatisfactionAndPersonSelectionTrees) {
    objects.firstOfGuid[kQHWantControllerGuid] = &controller;
    cFakePersonData& person = NewPerson();
    person.words[kQHWordAspirationScore] = 600;
    AddNeighbour(8, "Eve", &person);
    world.ids["SatisfyA"] = 0x1200;
    auto want = Want(8, kWantA, {kQHWantSubjectObject, 0x00010002, 3});
    sim->RunSatisfactionTree(cQHPersonRef(8), want.Get(), true, 2000, 7, 9);
    ASSERT_EQ(world.runs.size(), 1u);
    EXPECT_EQ(world.runs[0].second,
              (std::vector<int16_t>{8, 0x1001, 0, 0, 2, 1, 2, 3, 1, 2000, 0, 400, 25, 7, 9}));
    sim->RunSatisfactionTree(cQHPersonRef(8), want.Get(), false, 2000, 0, 0);
    EXPECT_EQ(world.runs[1].second[11], 600);
    EXPECT_EQ(world.runs[1].second[12], 38);
    sim->RunSatisfactionTree(cQHPersonRef(99), want.Get(), true, 0, 0, 0);  // no person data
    EXPECT_EQ(world.runs.size(), 2u);

    cArrayHolder holder;
    holder.values = {5, 6, 7};
    objects.Put(12, &holder);
    world.ids["Pick"] = 0x1300;
    world.answers[0x1300] = true;
    controller.temp0 = 12;
    std::vector<int16_t> list{1};
    sim->RunPersonSelectionTree("Pick", 44, list);
    EXPECT_EQ(world.runs.back().second, (std::vector<int16_t>{44, 0, 0, 0}));
    EXPECT_EQ(list, (std::vector<int16_t>{5, 6, 7}));
    world.answers[0x1300] = false;
    list = {1};
    sim->RunPersonSelectionTree("Pick", 44, list);
    EXPECT_EQ(list, (std::vector<int16_t>{1}));
    sim->RunPersonSelectionTree("", 44, list);
    sim->RunPersonSelectionTree("Nothing", 44, list);
    EXPECT_EQ(list, (std::vector<int16_t>{1}));
}

// ---------------------------------------------------------------- histories and goals

TEST_F(WantSimulator, PurgesInTwoStagesAndUnpurges) {
    cIQHWantStore* history = sim->GetWantHistory(5);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(sim->GetWantHistory(5), history);
    auto kept = Want(5, kWantA), lost = Want(5, kWantB), memorable = Want(5, kWantMemorable);
    for (auto* w : {kept.Get(), lost.Get(), memorable.Get()})
        history->Add(w);
    // An open predecessor whose chain reaches the entry kept.
    auto open = cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(5, kWantB, {}, nullptr, kept.Get()));
    std::map<cIQHWantInstance*, cIQHWantInstance*> entries{{kept.Get(), kept.Get()}};
    std::vector<QHWantInstanceList> groups{{open.Get()}};

    sim->Purge(5, groups, entries);
    EXPECT_FALSE(kept->GetFlagB());
    EXPECT_TRUE(lost->GetFlagB());
    EXPECT_FALSE(lost->IsRemoved());
    EXPECT_FALSE(memorable->GetFlagB());

    // Reached again in between: unmarked.
    std::map<cIQHWantInstance*, cIQHWantInstance*> both{{kept.Get(), kept.Get()}, {open.Get(), lost.Get()}};
    sim->Purge(5, groups, both);
    EXPECT_FALSE(lost->GetFlagB());
    sim->Purge(5, groups, entries);
    sim->Purge(5, groups, entries);
    EXPECT_TRUE(lost->IsRemoved());
    EXPECT_FALSE(kept->IsRemoved() || memorable->IsRemoved());
    QHWantInstanceList markers;
    history->GetInstances(kQHWantHistoryMarker, markers);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_FALSE(markers[0]->GetFlagB() || markers[0]->IsRemoved());
    EXPECT_EQ(markers[0]->GetOwner(), 5);
    QHReleaseWantInstances(markers);

    EXPECT_TRUE(sim->IsPurgeOn());
    sim->Unpurge(5);
    EXPECT_FALSE(lost->IsRemoved() || lost->GetFlagB());
    EXPECT_FALSE(sim->IsPurgeOn());
    sim->Unpurge(5);
    EXPECT_TRUE(sim->IsPurgeOn());
}

TEST_F(WantSimulator, LatestPredecessorPerSubjectDecidesTheKeepSet) {
    cIQHWantStore* history = sim->GetWantHistory(5);
    auto early = Want(5, kWantA), late = Want(5, kWantB);
    history->Add(early.Get());
    history->Add(late.Get());
    auto first = cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(5, kWantB, {}, nullptr, nullptr));
    auto second = cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(5, kWantB, {}, nullptr, nullptr));
    first->SetStamp(4);
    second->SetStamp(4);  // equal times: the later in the group
    std::map<cIQHWantInstance*, cIQHWantInstance*> entries{{first.Get(), early.Get()}, {second.Get(), late.Get()}};
    sim->Purge(5, {{first.Get(), second.Get()}}, entries);
    EXPECT_TRUE(early->GetFlagB());
    EXPECT_FALSE(late->GetFlagB());
}

TEST_F(WantSimulator, ClocksAndCounters) {
    sim->SetClock(100);
    cIQHWantStore* history = sim->GetWantHistory(2);
    EXPECT_EQ(history->GetCounter(), 1);  // the marker's stamp
    sim->SetPersonalClock(2, 50);
    sim->SetClock(130);
    sim->AdvancePersonalClock(2, 5);
    sim->ResetClock(true);
    EXPECT_EQ(history->GetCounter(), 85);
    EXPECT_EQ(history->GetLastTime(), 0);
    sim->SetClock(40);
    sim->ResetClock(false);  // time not read before the reset is not counted
    EXPECT_EQ(history->GetCounter(), 85);

    cFakePersonData& person = NewPerson();
    AddNeighbour(2, "Flo", &person);
    int32_t count = 0;
    EXPECT_TRUE(sim->GetWantCounter(2, count));
    EXPECT_EQ(count, 1);
    sim->SetWantCounter(2, 1);
    sim->SetWantCounter(2, 4);
    sim->SetWantCounter(2, 4);
    EXPECT_TRUE(sim->GetWantCounter(2, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Posted(), (std::vector<uint32_t>{kQHMsgWantCounterChanged}));
    EXPECT_EQ(messages.recorder->seen[0]->GetInterface(), &person);
    EXPECT_EQ(messages.recorder->seen[0]->GetData1(), 1u);

    // A person without saved wants loads with the default rows.
    int32_t wants = -1, fears = -1;
    EXPECT_TRUE(sim->GetWantSlotCounts(2, &wants, &fears));
    EXPECT_EQ(wants, 4);
    EXPECT_EQ(fears, 3);
    EXPECT_TRUE(sim->GetWantSlotCounts(2, nullptr, nullptr));
}

TEST_F(WantSimulator, ChoosesLifetimeGoalsInTurn) {
    const char* doc =
        "<x><lifetimeWants><want guid='1001' object='1'/><want guid='1002'/><want guid='1003' object='9'/>"
        "<want guid='1001' object='2'/></lifetimeWants></x>";
    sim->ReadWantSimulatorData(doc, std::strlen(doc));
    sim->ChooseLifetimeGoal(9, false, false);  // no such neighbour
    EXPECT_EQ(sim->GetLifetimeGoal(9), nullptr);

    AddNeighbour(9, "Gus");
    std::vector<int32_t> chosen;
    for (int i = 0; i < 4; ++i) {
        sim->ChooseLifetimeGoal(9, false, false);
        cIQHWantInstance* goal = sim->GetLifetimeGoal(9);
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->GetOwner(), 9);
        chosen.push_back(static_cast<int32_t>(goal->GetWantID() & 0xF) * 10 + goal->GetSubject().id);
    }
    // The category want has no ceiling: never a candidate.
    EXPECT_EQ(chosen, (std::vector<int32_t>{11, 20, 12, 11}));

    sim->ChooseLifetimeGoal(9, false, true);
    EXPECT_NE(sim->GetLifetimeGoal(9), nullptr);

    // Trees that refuse every candidate clear the goal.
    objects.firstOfGuid[kQHWantControllerGuid] = &controller;
    world.ids["CheckA"] = 0x1100;
    data->Define(kWantB, {{"checkTree", "CheckA"}, {"objectType", "Kyn"}});
    sim->ChooseLifetimeGoal(9, true, false);
    EXPECT_EQ(sim->GetLifetimeGoal(9), nullptr);
    EXPECT_EQ(sim->GetCheckCacheSize(), 0u);

    EXPECT_EQ(&sim->GetLifetimeGoals(8), &sim->GetLifetimeGoals(0));
    EXPECT_TRUE(sim->GetLifetimeGoals(8).empty());
    EXPECT_TRUE(sim->GetLifetimeGoals(64).empty());
}

TEST_F(WantSimulator, MakesKeysFromNodesAndPredecessors) {
    auto chainEnd = Want(1, kWantA, {kQHWantSubjectObject, 0x777, 0});
    auto kyn = cJBRefPtr<cIQHWantInstance>(
        QHNewWantInstance(1, kWantB, {kQHWantSubjectKyn, 0x10023, 0}, nullptr, chainEnd.Get()));
    auto skill = cJBRefPtr<cIQHWantInstance>(
        QHNewWantInstance(1, kWantB, {kQHWantSubjectSkill, 0x20009, 0}, nullptr, kyn.Get()));

    struct Case {
        int32_t kind;
        bool inherit;
        uint32_t own, number;
        sQHWantSubject expected;
    };
    const Case cases[] = {
        {0, true, 5, 3, {0, 0, 3}},
        {1, true, 5, 2, {1, 0x23, 2}},
        {1, false, 5, 2, {1, 0, 2}},
        {4, true, 0, 0, {4, 9, 0}},
        {4, true, 12, 0, {4, 12, 0}},
        {2, true, 0, 1, {2, 0x777, 1}},
        {2, true, 0x888, 1, {2, 0x888, 1}},
        {5, true, 0, 0, {5, 0, 0}},
        {5, false, 0x99, 0, {5, 0x99, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.inherit ? " inherits" : ""));
        auto u32 = [](const char* key, uint32_t v) {
            return std::string("<AnyUint32 key=\"") + key + "\" type=\"0xeb61e4f7\">" + std::to_string(v) +
                   "</AnyUint32>";
        };
        const std::string text =
            "<tree><cJBPropertySetString>" + u32("id", 1) + "</cJBPropertySetString><wantNode><cJBPropertySetString>" +
            u32("id", 2) + u32("wantID", kWantA) + u32("subjectType", static_cast<uint32_t>(c.kind)) +
            "<AnyBoolean key=\"inheritSubject\" type=\"0xcba908e1\">" + (c.inherit ? "true" : "false") +
            "</AnyBoolean>" + u32("objectField", c.own) + u32("integerField", c.number) +
            "</cJBPropertySetString></wantNode></tree>";
        cJBRefPtr<cIQHWantDataManager> manager(QHCreateWantDataManager());
        ASSERT_TRUE(QHReadWantTree(*manager, text.data(), text.size()));
        cIQHWantTreeNode* node = manager->GetTree(1);
        ASSERT_NE(node, nullptr);
        const sQHWantSubject key = sim->MakeWantKey(skill.Get(), node);
        EXPECT_EQ(key.kind, c.expected.kind);
        EXPECT_EQ(key.id, c.expected.id);
        EXPECT_EQ(key.value, c.expected.value);
    }
}

// ---------------------------------------------------------------- lookups

TEST_F(WantSimulator, Lookups) {
    std::string name;
    sim->GetCategoryName(12, 1, name);
    EXPECT_EQ(name, "<unnammed wantable object category 12>");
    const cJBResourceKey icon = sim->GetCategoryPrimaryIcon(12);
    EXPECT_EQ(icon.type, kQHWantIconType);
    EXPECT_EQ(icon.group, kQHWantIconGroup);
    EXPECT_EQ(icon.instance, 0u);
    EXPECT_EQ(sim->GetCategorySecondaryIcon(12).instance, 0u);
    EXPECT_EQ(QHGetWantSkillName(13), "");
    EXPECT_EQ(sim->GetWantDefinition(kWantA), data->FindDefinition(kWantA));
    EXPECT_EQ(sim->GetWantDefinitions(), &data->GetDefinitionMap());
    EXPECT_EQ(&QHGetWantServices(), static_cast<cIQHWantServices*>(sim));

    AddNeighbour(0x1F, "Hal");
    AddNeighbour(0x20, "Ida Mae");
    const struct {
        const char* text;
        int16_t id;
    } finds[] = {{"0x1F", 0x1F}, {"31", 0x1F}, {"0x21", 0}, {"ida mae", 0x20}, {"Ida", 0}, {"0", 0},
                 {"0x10000", 0}};
    for (const auto& f : finds)
        EXPECT_EQ(QHFindWantPerson(f.text), f.id) << f.text;

    auto a = Want(1, kWantA), b = Want(1, kWantA), c = Want(1, kWantB);
    EXPECT_TRUE(QHSameWantRows({}, {}));
    EXPECT_TRUE(QHSameWantRows({a.Get(), nullptr}, {b.Get(), nullptr}));
    EXPECT_FALSE(QHSameWantRows({a.Get()}, {c.Get()}));
    EXPECT_FALSE(QHSameWantRows({a.Get()}, {a.Get(), a.Get()}));
    b->SetFlagA(true);
    EXPECT_FALSE(QHSameWantRows({a.Get()}, {b.Get()}));
}

TEST_F(WantSimulator, WritesASkeletonTheReaderAccepts) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("wantskeleton" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    sim->WriteWantSimulatorSkeleton();
    std::filesystem::current_path(previous);
    std::ifstream in(folder / "WantSimulator_2d7ee26b.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove_all(folder);
    const std::string written = text.str();
    EXPECT_EQ(written.rfind("<wantSimulator>\r\n\t<skills>\r\n\t\t<skill id=\"9\" name=\"\"/>\r\n", 0), 0u);
    EXPECT_NE(written.find("\t</skills>\r\n\r\n\t<careers>\r\n\t</careers>\r\n</wantSimulator>\r\n"),
              std::string::npos);
    sim->ReadWantSimulatorData(written.data(), written.size());
    EXPECT_TRUE(sim->Thresholds().empty());
}

}  // namespace wantsimulatortests
