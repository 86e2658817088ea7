#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/people/h/QHAutonomyChoice.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/FakeTextLists.h"
#include "simulator/tests/ObjectModuleTestSupport.h"
#include "simulator/tests/FakeSimulatorSystem.h"
#include "simulator/tests/InteractionTestSupport.h"
#include "simulator/tests/LotWorldStub.h"
#include "testsupport/K2GTestSupport.h"

namespace findbestactiontests {
namespace {

using namespace interactiontests;

constexpr int16_t kPersonId = 1;
constexpr int16_t kX = 2;
constexpr int16_t kY = 3;
constexpr int16_t kActionTree = 0x1001;
constexpr uint32_t kHunger = 1u << 7;
constexpr uint32_t kEnergy = 1u << 5;

// Every tile of this lot is a valid one: objects stand in the world.
class cOpenLot final : public vmbench::cLotWorldStub {
public:
    bool IsValidTile(uint32_t) override { return true; }
};

// One adult with fresh motives (Energy 70, Food -40) and identity curves;
// X advertises Hunger (range 3000), Y Energy (range 2500): with identity
// curves over ten scored motives they score 0.3 and 0.25.
class FindBestAction : public ::testing::Test {
protected:
    void SetUp() override {
        QHResetAutonomyTunables();
        QHSetFindBestActionOption(1);
        w.Start();
        w.vm.UseLotWorld(&lot);
        random.Seed(77);
        w.vm.host.system->random = &random;
        person = w.Person(kPersonId);
        person->GetMotiveScorer()->BindPerson(person);
        x = MakeObject(kX, 7, 3000);
        y = MakeObject(kY, 5, 2500);
        w.vm.simulator.tickCount = 100;
        ASSERT_TRUE(person->PushTree(w.vm.finder.Get(), nullptr, 0, kOpPass, 0, kPersonId, 0, 0));
        frame = person->GetTopFrame();
    }
    void TearDown() override {
        w.vm.host.system->random = nullptr;
        w.vm.host.system->showAllMenus = false;
        w.Stop();
        QHResetAutonomyTunables();
        QHSetFindBestActionOption(1);
    }

    vmbench::cTestObject* MakeObject(int16_t id, int32_t motive, int16_t range, uint32_t flags = 1) {
        vmbench::cTestObject* o = w.Object(id, {{0, id == kX ? "Eat" : "Nap", flags, 0, kActionTree}});
        o->Initialize(0);
        cIQHTreeTableEntry* entry = o->GetTreeTable(0)->GetEntry(0);
        entry->SetAttenuationCode(1);
        entry->SetAutonomyThreshold(0);
        entry->SetAd(motive, {0, 0, range}, person->GetAgeClass());
        return o;
    }
    cIQHTreeTableEntry* Entry(vmbench::cTestObject* o) { return o->GetTreeTable(0)->GetEntry(0); }

    // One search with the motive mask and flags; the chosen object (0 for
    // none).
    int16_t Search(uint16_t mask = kHunger | kEnergy, uint8_t flags = 0) {
        frame->SetStackObjectId(0);
        return person->FindBestAction(frame, mask, flags) ? frame->GetStackObjectId() : int16_t{0};
    }

    cWorld w;
    cOpenLot lot;
    cXKRandom random{77};
    cQHPerson* person = nullptr;
    vmbench::cTestObject* x = nullptr;
    vmbench::cTestObject* y = nullptr;
    cQHTreeStackFrame* frame = nullptr;
};

TEST_F(FindBestAction, AVisitorTakesTheBestOncePerTimeValue) {
    for (int32_t option : {1, 2}) {
        QHSetFindBestActionOption(option);
        person->AutonomyMemory().clear();
        person->SetPersonData(32, 1);
        w.vm.simulator.tickCount += 10;
        const auto t = static_cast<int32_t>(w.vm.simulator.tickCount);
        EXPECT_EQ(Search(), kX) << option;
        EXPECT_EQ(person->GetPersonData(53), kX);
        EXPECT_EQ(person->GetObjectData(20), 0);
        const auto& scored = person->ScoredCandidates();
        ASSERT_EQ(scored.size(), 2u) << option;
        EXPECT_NEAR(scored[0].score, 0.3f, 1e-6);
        EXPECT_NEAR(scored[1].score, 0.25f, 1e-6);
        EXPECT_EQ(scored[1].objectId, kY);
        ASSERT_EQ(person->AutonomyMemory().size(), 1u);
        EXPECT_EQ(person->AutonomyMemory()[0].objectId, kX);
        EXPECT_EQ(person->AutonomyMemory()[0].expiry, t + 3600);
        EXPECT_STREQ(person->LastChoiceName().CStr(), "Eat");

        // Again in the same time value: nothing, and both marks are -1. The
        // first search empties its list first; the second keeps it.
        EXPECT_EQ(Search(), 0);
        EXPECT_EQ(person->GetPersonData(53), -1);
        EXPECT_EQ(person->GetObjectData(20), -1);
        EXPECT_EQ(person->ScoredCandidates().size(), option == 1 ? 0u : 2u);
    }
}

TEST_F(FindBestAction, AFamilyMemberDrawsAmongTheBestWithTheSeededGenerator) {
    std::vector<int16_t> first;
    for (int32_t run = 0; run < 2; ++run) {
        random.Seed(5);
        std::vector<int16_t> chosen;
        for (int32_t i = 0; i < 40; ++i) {
            ++w.vm.simulator.tickCount;
            person->AutonomyMemory().clear();
            chosen.push_back(Search());
        }
        if (run == 0)
            first = chosen;
        else
            EXPECT_EQ(chosen, first);  // the same seed gives the same choices
    }
    EXPECT_NE(std::count(first.begin(), first.end(), kX), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), kY), 0);

}

TEST_F(FindBestAction, GatesMaskAndCurvesDecideWhetherAnythingIsSearched) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        uint16_t mask;
        int16_t chosen;
    };
    const Case cases[] = {
        {"plain", [] {}, kHunger | kEnergy, kX},
        {"only energy asked for", [] {}, kEnergy, kY},
        {"all menus shown", [this] { w.vm.host.system->showAllMenus = true; }, kHunger | kEnergy, 0},
        {"free will off for a family member", [this] {
             person->SetPersonData(158, 1);
             person->SetPersonData(32, 0);
         },
         kHunger | kEnergy, 0},
        {"free will on", [this] {
             person->SetPersonData(158, 1);
             person->SetPersonData(32, 0);
             w.vm.simulator.globals[30] = 1;
         },
         kHunger, kX},
        {"a visitor ignores the flag", [this] {
             person->SetPersonData(158, 1);
             person->SetPersonData(32, 1);
         },
         kHunger | kEnergy, kX},
        {"no curves: every score is 0", [this] { person->GetMotiveScorer()->Unbind(); }, kHunger | kEnergy, 0},
        {"sitting needs more", [this] {
             person->SetPersonData(0, 1);
             QHEditAutonomyTunables().minScoreSitting = 0.31f;
         },
         kHunger | kEnergy, 0},
        {"locked object", [this] {
             x->SetObjectData(25, 1);
             y->SetObjectData(56, 1);
         },
         kHunger | kEnergy, 0},
    };
    for (const Case& c : cases) {
        person->SetPersonData(32, 1);  // the best, without a draw
        c.arrange();
        ++w.vm.simulator.tickCount;
        person->AutonomyMemory().clear();
        EXPECT_EQ(Search(c.mask), c.chosen) << c.what;
        // Undo.
        w.vm.host.system->showAllMenus = false;
        w.vm.simulator.globals[30] = 0;
        for (int32_t data : {0, 32, 158})
            person->SetPersonData(data, 0);
        x->SetObjectData(25, 0);
        y->SetObjectData(56, 0);
        QHResetAutonomyTunables();
        person->GetMotiveScorer()->BindPerson(person);
    }
}

TEST_F(FindBestAction, MemoryWeightsTheSameChoiceUntilItExpires) {
    person->SetPersonData(32, 1);
    Entry(x)->SetMemoryIterativeMultiplier(0.5f);  // 0.3 becomes 0.15, below Y
    const auto t = static_cast<int32_t>(w.vm.simulator.tickCount);
    ASSERT_EQ(Search(), kX);
    const struct {
        int32_t at;
        int16_t chosen;
        std::size_t kept;
    } cases[] = {{t + 3599, kY, 2}, {t + 3600, kX, 2}};
    for (const auto& c : cases) {
        // Only the first entry matters here: forget the second choice.
        person->AutonomyMemory().resize(1);
        w.vm.simulator.tickCount = static_cast<uint32_t>(c.at);
        EXPECT_EQ(Search(), c.chosen) << c.at;
        EXPECT_EQ(person->AutonomyMemory().size(), c.kept) << c.at;
    }
    // Later still, the old entry is dropped at the upkeep.
    person->AutonomyMemory().resize(1);
    w.vm.simulator.tickCount = static_cast<uint32_t>(t + 3601);
    Search();
    ASSERT_EQ(person->AutonomyMemory().size(), 1u);
    EXPECT_EQ(person->AutonomyMemory()[0].expiry, t + 3601 + 3600);
}

TEST_F(FindBestAction, RoundsFollowTheMaskAndTheWorstMotives) {
    person->SetPersonData(32, 1);
    const struct {
        const char* what;
        uint16_t mask;
        uint8_t flags;
        int16_t chosen;
        std::size_t scored;
    } cases[] = {
        {"a kept mask: one round", kEnergy, 0, kY, 1},
        {"the worst motives the lot advertises", 0, 0, kX, 2},
        {"the mask first, then the worst", kEnergy, 1, kX, 2},
        {"nested only, and no current interaction", kHunger, 8, kX, 1},
    };
    for (const auto& c : cases) {
        ++w.vm.simulator.tickCount;
        person->AutonomyMemory().clear();
        EXPECT_EQ(Search(c.mask, c.flags), c.chosen) << c.what;
        EXPECT_EQ(person->ScoredCandidates().size(), c.scored) << c.what;
    }
    // With a budget of one check spent and something scored, no further
    // round runs.
    QHEditAutonomyTunables().maxCheckTrees = 1;
    ++w.vm.simulator.tickCount;
    EXPECT_EQ(Search(kEnergy, 1), kY);
    EXPECT_EQ(person->LastSearchChecks(), 1);
}

TEST_F(FindBestAction, EqualScoresKeepTheirGatheringOrder) {
    person->SetPersonData(32, 1);
    Entry(y)->SetAd(5, {0, 0, 0}, person->GetAgeClass());
    Entry(y)->SetAd(7, {0, 0, 3000}, person->GetAgeClass());
    for (int32_t i = 0; i < 10; ++i) {
        ++w.vm.simulator.tickCount;
        person->AutonomyMemory().clear();
        EXPECT_EQ(Search(kHunger), kX);
    }
}

TEST_F(FindBestAction, TheSecondSearchChecksLazilyAndRestoresTheCache) {
    QHSetFindBestActionOption(2);
    person->SetPersonData(32, 1);
    Entry(x)->SetCheckTree(kOpFail);  // the best fails its check when drawn
    cQHTreeStack* stack = person->GetTreeStack();
    stack->SetCacheEnabled(0);
    EXPECT_EQ(Search(), kY);
    EXPECT_EQ(person->LastSearchChecks(), 2);  // X's fails, Y's passes
    EXPECT_EQ(stack->IsCacheEnabled(), 0);
    QHSetFindBestActionOption(1);
    ++w.vm.simulator.tickCount;
    EXPECT_EQ(Search(), kY);
    EXPECT_EQ(person->ScoredCandidates().size(), 1u);
}

cJBRefPtr<simfake::cFakeObjectFolder> gFolder;

TEST_F(FindBestAction, JobAndLevelTextsComeFromTheObjectsTextList) {
    constexpr uint32_t kJobGuid = 0x4A0B0001;
    constexpr uint32_t kLevelGuid = 0x4A0B0002;
    gFolder = cJBRefPtr<simfake::cFakeObjectFolder>(new simfake::cFakeObjectFolder);
    objmodtests::sType job = objmodtests::NewType(kJobGuid, 1, "job");
    objmodtests::sType levels = objmodtests::NewType(kLevelGuid, 1, "levels");
    gFolder->Add(job.type.Get());
    gFolder->Add(levels.type.Get());
    sQHVMComponents components = QHGetVMComponents();
    components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(gFolder.Get()); };
    QHSetVMComponents(components);
    auto* texts = new simfake::cFakeTextLists;
    ASSERT_TRUE(w.vm.host.frameWork->RegisterService(texts));
    texts->Put(147, 6, "Intern", job.type->GetGroup());
    texts->Put(147, 7, "Interns", job.type->GetGroup());
    texts->Put(147, 4, "Novice", levels.type->GetGroup());

    EXPECT_EQ(person->GetJobText1(), nullptr);  // no job
    EXPECT_EQ(person->GetObject168LevelText(), nullptr);
    person->SetPersonData(89, static_cast<int16_t>(kJobGuid & 0xFFFF));
    person->SetPersonData(90, static_cast<int16_t>(kJobGuid >> 16));
    EXPECT_EQ(person->GetJobText1(), nullptr);  // level 0
    person->SetPersonData(57, 3);
    for (int16_t gender : {0, 1}) {  // without a table 4121 a female reads the same entries
        person->SetPersonData(65, gender);
        ASSERT_NE(person->GetJobText1(), nullptr);
        EXPECT_STREQ(person->GetJobText1()->CStr(), "Intern") << gender;
        EXPECT_STREQ(person->GetJobText2()->CStr(), "Interns") << gender;
    }
    person->SetPersonData(167, static_cast<int16_t>(kLevelGuid & 0xFFFF));
    person->SetPersonData(168, static_cast<int16_t>(kLevelGuid >> 16));
    person->SetPersonData(169, 2);
    ASSERT_NE(person->GetObject168LevelText(), nullptr);
    EXPECT_STREQ(person->GetObject168LevelText()->CStr(), "Novice");
    w.vm.host.frameWork->UnregisterService(texts);
    components.definitionRegistry = nullptr;
    QHSetVMComponents(components);
    gFolder.Reset();
}

// Influences around the target weigh it; the switch turns the bias off.
TEST_F(FindBestAction, SocialBiasFollowsFuryAndTheGroup) {
    cQHPerson* other = w.Person(9);
    other->SetNeighbourId(44);
    person->SetNeighbourId(43);
    person->FuriousPartners().insert(44);
    const uint32_t contentSocial = GetInstalledContentMask() & 4u;
    // Without a hostile definition, or with the bias off, the factor is 1.
    EXPECT_FLOAT_EQ(person->GetAutonomyBiasMultiplier(other, nullptr), 1.0f);
    person->SocialInfluences().push_back(QHMakeInfluence(0.0f, 0.0f, 0, other->GetRoom(), 1.0f, 1.0f, 4.0f, false));
    float px = 0.0f;
    float py = 0.0f;
    int32_t level = 0;
    other->GetLocationVector(&px, &py, &level);
    person->SocialInfluences().back().x = px;
    person->SocialInfluences().back().y = py;
    person->SocialInfluences().back().level = level;
    EXPECT_FLOAT_EQ(person->GetAutonomyBiasMultiplier(other, nullptr), contentSocial ? 16.0f : 1.0f);
    QHEditAutonomyTunables().deactivateBias = 1;
    EXPECT_FLOAT_EQ(person->GetAutonomyBiasMultiplier(other, nullptr), 1.0f);
    QHResetAutonomyTunables();
    EXPECT_TRUE(person->IsFuriousWith(other));
    EXPECT_FALSE(person->IsFuriousWith(x));  // not a person
}

// The dump of the last search, written in the working folder while testing
// cheats are on.
class ScoredDump : public FindBestAction {
protected:
    void SetUp() override {
        FindBestAction::SetUp();
        ASSERT_TRUE(w.vm.host.frameWork->RegisterService(properties.Get()));
        properties->props->SetProperty("testingCheatsEnabled", AnyBoolean(true));
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(before);
        w.vm.host.frameWork->UnregisterService(properties.Get());
        FindBestAction::TearDown();
    }
    // The one dump file's lines.
    std::vector<std::string> Dump() {
        EXPECT_TRUE(person->DumpScoredInteractions());
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            std::filesystem::remove(entry.path());
        }
        return lines;
    }
    static int32_t Count(const std::string& line, const std::string& cell) {
        int32_t n = 0;
        std::stringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');)
            n += c == cell ? 1 : 0;
        return n;
    }

    cJBRefPtr<simfake::cPropertiesService> properties{new simfake::cPropertiesService};
    k2gtest::TempFolder folder{"scoreddump"};
    std::filesystem::path before;
};

TEST_F(ScoredDump, AFailedSearchWritesTheHeadAndTheFailedSection) {
    person->GetMotiveScorer()->Unbind();  // every score 0
    person->SetPersonData(32, 1);
    EXPECT_EQ(Search(), 0);
    const std::vector<std::string> lines = Dump();
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Scored Interactions");
    EXPECT_EQ(lines[6], "Result\tfailed");
    EXPECT_EQ(lines[7], "Check Trees\t2 / 0");
    EXPECT_EQ(lines[10].rfind("Motives at FBA time\t", 0), 0u);
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[14], "Failed Interactions");
    EXPECT_EQ(Count(lines[16], "Score zero or attenuation below minScore"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Motive Ads"), 0);
}

TEST_F(ScoredDump, CandidatesListTheirAdvertisementsAndADeletedObject) {
    person->SetPersonData(32, 1);
    // X's entry keeps three advertisement slots: Thirst, and two more.
    const int32_t group = person->GetAgeClass();
    Entry(x)->Reset(3);
    Entry(x)->SetIndex(0);
    Entry(x)->SetActionTree(kActionTree);
    Entry(x)->SetName(cXKString("Eat"));
    Entry(x)->SetFlags(1);
    Entry(x)->SetAutonomyThreshold(0);
    Entry(x)->SetAd(0, {0, 0, 3000}, group);
    Entry(x)->SetAd(1, {3, 10, 20}, group);
    Entry(x)->SetAd(2, {0, 0, 0}, group);
    ASSERT_EQ(Search(1u | kEnergy), kX);
    // Y's object is gone by the time of the dump.
    y->ChangeStateFlags(kQHStateRemoved, true);
    const std::vector<std::string> lines = Dump();
    EXPECT_EQ(lines[6], "Result\tsucceeded");
    std::vector<std::string> values;
    std::vector<std::string> minima;
    std::vector<std::string> personalities;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1].rfind("Number\t", 0) == 0)
            values.push_back(lines[i]);
        if (lines[i].rfind("Min\t", 0) == 0)
            minima.push_back(lines[i]);
        if (lines[i].rfind("Personality\t", 0) == 0)
            personalities.push_back(lines[i]);
    }
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].rfind("0\t", 0), 0u);
    EXPECT_NE(values[0].find("\tEat\t"), std::string::npos);
    EXPECT_EQ(values[1].rfind("1\t0\t???\tNap\t", 0), 0u);
    ASSERT_EQ(minima.size(), 2u);
    EXPECT_EQ(Count(minima[0], "0.0"), 13);
    EXPECT_EQ(Count(minima[0], "10"), 1);
    EXPECT_NE(personalities[0].find("\tActive, \t"), std::string::npos);
}

// ---------------------------------------------------------------- arithmetic

TEST(AutonomyChoice, ScoresKeepTheMinimumAndRejectBadNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        sQHScoreParts parts;
        float minimum;
        int32_t reason;
    } cases[] = {
        {{0.75f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.25f, 0},  // exactly the minimum
        {{0.000009f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, kQHRejectScore},      // below the floor
        {{0.00001f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 0},
        {{nan, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, -1.0f, kQHRejectScore},
        {{1.0f, 0.0f, inf, 0.0f, 1.0f, 1.0f}, 0.0f, kQHRejectScore},
        {{1.0f, 0.0f, 1.0f, 10.0f, 1.0f, 1.0f}, 10.0f, 0},  // 100 uses: factor 11
    };
    for (const Case& c : cases) {
        float score = 0.0f;
        EXPECT_EQ(QHScoreCandidate(c.parts, c.minimum, false, &score), c.reason) << c.parts.raw;
    }
    float score = 0.0f;
    EXPECT_EQ(QHScoreCandidate({0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.0f, true, &score), kQHRejectSubChoiceScore);
}

TEST(AutonomyChoice, AttenuationRefusesDenominatorsNotAboveZero) {
    const struct {
        float a, d;
        bool capped;
        bool ok;
        float expected;
    } cases[] = {
        {0.5f, 2.0f, false, true, 0.5f}, {0.0f, 0.0f, true, true, 1.0f},  // capped at 1, not 2
        {0.1f, 5.0f, true, true, 1.0f},  {1.0f, 7.0f, true, true, 0.25f},
        {-1.0f, 1.0f, false, false, 0},  {-2.0f, 1.0f, true, false, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, false, false, 0},
    };
    for (const auto& c : cases) {
        float att = -7.0f;
        EXPECT_EQ(QHAttenuation(c.a, c.d, c.capped, 2.0f, &att), c.ok) << c.a << " " << c.d;
        if (c.ok) {
            EXPECT_FLOAT_EQ(att, c.expected);
        }
    }
}

TEST(AutonomyChoice, MemoryUpkeepAndWeight) {
    QHAutonomyMemory memory = {{5, 0, 100, "a"}, {6, 1, 300, "b"}, {7, 2, 99, "old"}, {8, 3, 200, "c"}};
    QHUpkeepAutonomyMemory(memory, 100, 2);
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory[0].label, "b");
    EXPECT_EQ(memory[1].label, "c");
    QHAutonomyMemory kept = {{5, 0, 100, "a"}};
    QHUpkeepAutonomyMemory(kept, 100, 7);
    ASSERT_EQ(kept.size(), 1u);  // expiring now: kept, no longer weighting
    EXPECT_EQ(QHMemoryMultiplier(kept, 100, 5, 0, 0.5f, false), 1.0f);
    EXPECT_EQ(QHMemoryMultiplier(kept, 99, 5, 0, 0.5f, false), 0.5f);
    EXPECT_EQ(QHMemoryMultiplier(kept, 99, 5, 1, 0.5f, false), 1.0f);
    EXPECT_EQ(QHMemoryMultiplier(kept, 99, 5, 0, 0.5f, true), 1.0f);
    EXPECT_EQ(QHMemoryExpiry(0x7FFFFFF0, 3600), 0x7FFFFFFF);
    EXPECT_EQ(QHMemoryExpiry(10, 3600), 3610);
}

TEST(AutonomyChoice, SocialBiasAndInfluences) {
    EXPECT_FLOAT_EQ(QHSocialBias(2.0f, -1.0f, 4.0f, 4.0f), 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(QHSocialBias(2.0f, 1.0f, 4.0f, 4.0f), 32.0f);
    EXPECT_FLOAT_EQ(QHSocialBias(1.0f, -1e9f, 4.0f, 4.0f), 0.0001f);
    const std::vector<sQHSocialInfluence> influences = {
        QHMakeInfluence(0.0f, 0.0f, 1, 3, 1.0f, 0.5f, 4.0f, false),  // start raised to 1
        QHMakeInfluence(0.0f, 0.0f, 1, 3, -0.5f, 2.0f, 1.0f, true),  // end raised to the start
        QHMakeInfluence(0.0f, 0.0f, 1, 4, 9.0f, 1.0f, 4.0f, false),  // another room
    };
    EXPECT_FLOAT_EQ(influences[0].start, 1.0f);
    EXPECT_FLOAT_EQ(influences[1].end, 2.0f);
    const struct {
        float x;
        bool excludeHostile;
        float expected;
    } cases[] = {{1.0f, false, 0.5f}, {2.5f, false, 0.5f}, {2.5f, true, 0.5f}, {4.0f, false, 0.0f},
                 {1.0f, true, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(QHInfluenceAt(influences, c.x, 0.0f, 1, 3, c.excludeHostile), c.expected) << c.x;
}

TEST(AutonomyChoice, TheDrawUsesOnlyTheBestAndTheGenerator) {
    std::vector<sQHScoredCandidate> sorted(15);
    for (int32_t i = 0; i < 15; ++i) {
        sorted[static_cast<std::size_t>(i)].score = static_cast<float>(i % 3);
        sorted[static_cast<std::size_t>(i)].order = i;
    }
    QHSortScored(sorted);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].score == sorted[i - 1].score) {
            EXPECT_LT(sorted[i - 1].order, sorted[i].order);
        }
    cXKRandom random(3);
    for (int32_t i = 0; i < 200; ++i)
        EXPECT_LT(QHDrawChoice(sorted, false, 10, &random), 10);
    EXPECT_EQ(QHDrawChoice(sorted, true, 10, &random), 0);
    sorted.front().takeWhenBest = true;
    EXPECT_EQ(QHDrawChoice(sorted, false, 10, &random), 0);
}

}  // namespace
}  // namespace findbestactiontests
