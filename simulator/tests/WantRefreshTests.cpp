#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "simulator/tests/WantSimulatorFixture.h"

namespace wantrefreshtests {

using namespace wantsimfixture;

constexpr uint32_t kRootWant = 0x2001;
constexpr uint32_t kChildWant = 0x2002;
constexpr uint32_t kOtherWant = 0x2003;
constexpr uint32_t kFearWant = 0x2004;
constexpr uint32_t kLaterWant = 0x2005;

// A node whose every answer a test sets: the score formula reads nothing
// else of it.
class cScoreNode final : public cJBUnknownImplOf<cIQHWantTreeNode> {
public:
    void Clear() override {}
    void SetTreeID(uint32_t id) override { tree = id; }
    void SetParent(cIQHWantTreeNode*) override {}
    void AddChild(cIQHWantTreeNode*) override {}
    void RemoveChild(cIQHWantTreeNode*) override {}
    void ReadProperties(cXKPropertyHolderBase&) override {}
    uint32_t GetID() override { return id; }
    uint32_t GetTreeID() override { return tree; }
    cIQHWantTreeNode* GetParent() override { return nullptr; }
    const std::vector<cIQHWantTreeNode*>& GetChildren() override { return children; }
    int32_t GetDepth() override { return depth; }
    cIQHWantDefinition* GetWantDefinition() override { return nullptr; }
    int32_t GetSubjectType() override { return 0; }
    uint32_t GetObjectField() override { return 0; }
    uint32_t GetIntegerField() override { return 0; }
    bool IsVisible() override { return true; }
    bool InheritsSubject() override { return false; }
    bool Regenerates() override { return false; }
    int32_t GetLifetime() override { return lifetime; }
    int32_t GetAdFrequency() override { return period; }
    int32_t GetScore() override { return 0; }
    int32_t GetInfluence() override { return 0; }
    void GetScoreRange(int32_t& min, int32_t& max) override {
        min = lo;
        max = hi;
    }
    bool HasAd(int32_t kind) override { return used[kind]; }
    bool GetSuperZero(int32_t kind) override { return required[kind]; }
    int32_t GetAdWeight(int32_t kind) override { return weight[kind]; }
    bool GetAgeFlag(int32_t) override { return ageOk; }
    bool GetAspirationFlag(int32_t) override { return kindOk; }
    bool GetPersonalityFlag(int32_t key) override { return key == personalityTerm; }
    bool GetPersonDataRange(int32_t& min, int32_t& max) override { return Range(data, min, max); }
    bool GetAspirationScoreRange(int32_t& min, int32_t& max) override { return Range(aspiration, min, max); }
    bool GetMoodRange(int32_t& min, int32_t& max) override { return Range(mood, min, max); }
    bool GetRelationshipRange(int32_t& min, int32_t& max) override { return Range(relationship, min, max); }
    int32_t GetPersonDataIndex() override { return dataIndex; }
    bool MatchesEvent(uint32_t, const sQHWantSubject&) override { return false; }
    uint32_t GetWantID() override { return 0; }

    static bool Range(const std::vector<int32_t>& r, int32_t& min, int32_t& max) {
        if (r.size() != 2)
            return false;
        min = r[0];
        max = r[1];
        return true;
    }

    uint32_t id = 1, tree = 1;
    int32_t depth = 0, lifetime = 0, period = 0, lo = 0, hi = 100, dataIndex = 0, personalityTerm = 0;
    bool used[7] = {}, required[7] = {};
    int32_t weight[7] = {};
    bool ageOk = true, kindOk = true;
    std::vector<int32_t> data, aspiration, mood, relationship;
    std::vector<cIQHWantTreeNode*> children;
};

void ReleaseRow(QHWantInstanceList& row) {
    for (cIQHWantInstance* want : row)
        if (want)
            want->Release();
    row.clear();
}

// ---------------------------------------------------------------- trees

std::string U32(const char* key, uint32_t v) {
    return std::string("<AnyUint32 key=\"") + key + "\" type=\"0xeb61e4f7\">" + std::to_string(v) + "</AnyUint32>";
}
std::string S32(const char* key, int32_t v) {
    return std::string("<AnySint32 key=\"") + key + "\" type=\"0x0c264712\">" + std::to_string(v) + "</AnySint32>";
}
std::string Bool(const char* key, bool v) {
    return std::string("<AnyBoolean key=\"") + key + "\" type=\"0xcba908e1\">" + (v ? "true" : "false") +
           "</AnyBoolean>";
}
// A node for a want, with optional extra properties and children.
std::string Node(uint32_t id, uint32_t want, const std::string& extra = "", const std::string& children = "") {
    return "<wantNode><cJBPropertySetString>" + U32("id", id) + U32("wantID", want) + extra +
           "</cJBPropertySetString><children>" + children + "</children></wantNode>";
}
std::string Tree(uint32_t id, const std::string& nodes) {
    return "<tree version=\"1\"><cJBPropertySetString>" + U32("id", id) + "</cJBPropertySetString>" + nodes +
           "</tree>";
}

class WantRefresh : public WantSimulatorBase {
protected:
    void SetUp() override {
        WantSimulatorBase::SetUp();
        for (uint32_t id : {kRootWant, kChildWant, kOtherWant, kLaterWant})
            data->Define(id, {});
        data->Define(kFearWant, {{"isFear", "true"}});
        person.words[kQHWordNeighbourId] = 5;
        person.words[kQHWordAge] = 30;
        person.words[kQHWordAspiration] = 1;
        AddNeighbour(5, "Ann", &person);
    }
    void TearDown() override {
        sim->Shutdown();
        data->ClearTrees();
        WantSimulatorBase::TearDown();
    }
    void ReadTree(const std::string& text) { ASSERT_TRUE(QHReadWantTree(*data, text.data(), text.size())); }
    // A history entry achieved at the personal time stamp.
    void Achieved(int16_t id, uint32_t want, int32_t stamp) {
        cIQHWantInstance* entry = QHNewWantInstance(id, want, {}, nullptr, nullptr);
        entry->SetStamp(stamp);
        sim->GetWantHistory(id)->Add(entry);
    }
    std::vector<uint32_t> WantIds(const QHWantInstanceList& row) {
        std::vector<uint32_t> out;
        for (cIQHWantInstance* want : row)
            out.push_back(want ? want->GetWantID() : 0);
        return out;
    }
    cJBRefPtr<cIQHWantInstance> Held(int16_t owner, uint32_t id, cIQHWantTreeNode* node = nullptr,
                                     sQHWantSubject subject = {}) {
        return cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(owner, id, subject, node, nullptr));
    }
    // Puts a want into a slot (the row holds a reference).
    void Put(QHWantInstanceList& row, size_t slot, cIQHWantInstance* want) {
        want->AddRef();
        if (row[slot])
            row[slot]->Release();
        row[slot] = want;
    }
    void ClearMessages() {
        GetMessageServer()->DeliverPosted();
        messages.recorder->seen.clear();
    }
    int CountSlotMessages(int which) {
        GetMessageServer()->DeliverPosted();
        int n = 0;
        for (auto& message : messages.recorder->seen) {
            if (message->GetType() != kQHMsgWantSlotsChanged)
                continue;
            if ((which == 0 && !message->HasData1() && !message->HasData2()) ||
                (which == 1 && message->HasData1()) || (which == 2 && message->HasData2()))
                ++n;
        }
        return n;
    }

    cFakePersonData person;
};

// ---------------------------------------------------------------- score

TEST_F(WantRefresh, ScoreFormulaCases) {
    const float aspiration = static_cast<float>(sim->GetAspirationScore(&person, true));
    struct Case {
        const char* what;
        void (*setup)(cScoreNode&, cFakePersonData&, int32_t);
        int32_t predecessorAge;  // -1: no predecessor
        float score;
    };
    const Case cases[] = {
        {"all weights 0: the top of the range", [](cScoreNode& n, cFakePersonData&, int32_t) { n.lo = 10; n.hi = 30; },
         -1, 30.0f},
        {"an unused factor marked required excludes",
         [](cScoreNode& n, cFakePersonData&, int32_t) { n.required[kQHWantAdMood] = true; }, -1, 0.0f},
        {"period 100, achieved 250 ago: half", [](cScoreNode& n, cFakePersonData&, int32_t) { n.period = 100; }, 250,
         50.0f},
        {"lifetime 200, achieved 250 ago: nothing",
         [](cScoreNode& n, cFakePersonData&, int32_t) { n.lifetime = 200; }, 250, 0.0f},
        {"lifetime 1000, achieved 250 ago: three quarters",
         [](cScoreNode& n, cFakePersonData&, int32_t) { n.lifetime = 1000; }, 250, 75.0f},
        {"five factors at a half truncate to the bottom",
         [](cScoreNode& n, cFakePersonData& p, int32_t a) {
             n.lo = 10;
             n.hi = 30;
             for (int32_t i = 2; i <= 6; ++i) {
                 n.used[i] = true;
                 n.weight[i] = 1;
             }
             n.mood = {0, 100};
             p.mood = 50;
             n.relationship = {-100, 100};  // no relationship store: 0
             n.aspiration = {a - 10, a + 10};
             n.dataIndex = 11;
             p.words[10] = 50;
             n.data = {0, 100};
             n.personalityTerm = 1;
             p.words[2] = 750;
         },
         -1, 10.0f},
        {"personality 500 gives nothing either way",
         [](cScoreNode& n, cFakePersonData& p, int32_t) {
             n.used[kQHWantAdPersonality] = n.required[kQHWantAdPersonality] = true;
             n.weight[kQHWantAdPersonality] = 1;
             n.personalityTerm = 2;
             p.words[2] = 500;
         },
         -1, 0.0f},
        {"personality 1000: the odd term is whole",
         [](cScoreNode& n, cFakePersonData& p, int32_t) {
             n.used[kQHWantAdPersonality] = true;
             n.weight[kQHWantAdPersonality] = 1;
             n.personalityTerm = 1;
             p.words[2] = 1000;
         },
         -1, 100.0f},
        {"personality 1000: the even term is nothing",
         [](cScoreNode& n, cFakePersonData& p, int32_t) {
             n.used[kQHWantAdPersonality] = n.required[kQHWantAdPersonality] = true;
             n.weight[kQHWantAdPersonality] = 1;
             n.personalityTerm = 2;
             p.words[2] = 1000;
         },
         -1, 0.0f},
        {"a descending mood range", [](cScoreNode& n, cFakePersonData& p, int32_t) {
             n.used[kQHWantAdMood] = true;
             n.weight[kQHWantAdMood] = 4;
             n.mood = {100, 0};
             p.mood = 25;
         },
         -1, 75.0f},
        {"the wrong age, required", [](cScoreNode& n, cFakePersonData&, int32_t) {
             n.ageOk = false;
             n.required[kQHWantAdAge] = true;
         },
         -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> savedWords(person.words, person.words + kQHPersonDataCount);
        cJBRefPtr<cScoreNode> node(new cScoreNode);
        c.setup(*node, person, static_cast<int32_t>(aspiration));
        cJBRefPtr<cIQHWantInstance> predecessor;
        if (c.predecessorAge >= 0) {
            sim->SetPersonalClock(5, 1000);
            predecessor = Held(5, kRootWant);
            predecessor->SetStamp(1000 - c.predecessorAge);
        }
        cJBRefPtr<cIQHWantInstance> want(
            QHNewWantInstance(5, kChildWant, {}, node.Get(), predecessor.Get()));
        EXPECT_FLOAT_EQ(sim->Score(cQHPersonRef(5), want.Get(), nullptr), c.score);
        std::copy(savedWords.begin(), savedWords.end(), person.words);
        person.mood = 0;
    }
}

TEST_F(WantRefresh, ScoreFillsTheFactorVectorUnlessAtTheMidpoint) {
    cJBRefPtr<cScoreNode> node(new cScoreNode);
    node->lo = 10;
    node->hi = 30;
    node->used[kQHWantAdMood] = true;
    node->weight[kQHWantAdMood] = 2;
    node->weight[kQHWantAdAge] = 2;
    node->mood = {0, 100};
    person.mood = 50;
    node->dataIndex = 300;  // out of range: not computed
    node->required[kQHWantAdPersonData] = true;
    cJBRefPtr<cIQHWantInstance> want(QHNewWantInstance(5, kRootWant, {}, node.Get(), nullptr));
    std::vector<float> factors;
    EXPECT_FLOAT_EQ(sim->Score(cQHPersonRef(5), want.Get(), &factors), 0.0f);
    // acc: 2*1 = 2, then 2*0.5 + 2 = 3; average 3/4.
    EXPECT_EQ(factors, (std::vector<float>{1, 1, 0.5f, 0, 0, 0, 0, 300, 1, 0.75f, 25, 1}));

    sim->SetMidpoint(true);
    factors.clear();
    EXPECT_FLOAT_EQ(sim->Score(cQHPersonRef(5), want.Get(), &factors), 20.0f);
    EXPECT_TRUE(factors.empty());
    sim->SetMidpoint(false);
    // No node: nothing at all.
    EXPECT_FLOAT_EQ(sim->Score(cQHPersonRef(5), Held(5, kRootWant).Get(), nullptr), 0.0f);
}

// ---------------------------------------------------------------- placement

TEST_F(WantRefresh, PlaceWantRules) {
    cJBRefPtr<cScoreNode> top(new cScoreNode), deeper(new cScoreNode);
    top->tree = deeper->tree = 9;
    deeper->id = 2;
    deeper->depth = 1;
    const QHWantInstanceList none;

    // A candidate that covers a held want is never placed twice.
    {
        QHWantInstanceList row(4, nullptr);
        Put(row, 1, Held(5, kRootWant, nullptr, {kQHWantSubjectKyn, 7, 0}).Get());
        int32_t filled = 1;
        EXPECT_EQ(sim->PlaceWant(5, Held(5, kRootWant, nullptr, {kQHWantSubjectKyn, 0, 0}).Get(), row, filled, none),
                  -1);
        EXPECT_EQ(filled, 1);
        ReleaseRow(row);
    }
    // A deeper node of the same tree replaces the held want in its slot,
    // unless the held want is shown in the panel.
    for (bool inPanel : {false, true}) {
        QHWantInstanceList row(4, nullptr);
        cJBRefPtr<cIQHWantInstance> held = Held(5, kRootWant, top.Get());
        held->SetFlagA(inPanel);
        Put(row, 2, held.Get());
        int32_t filled = 1;
        cJBRefPtr<cIQHWantInstance> candidate = Held(5, kRootWant, deeper.Get(), {0, 0, 3});
        EXPECT_EQ(sim->PlaceWant(5, candidate.Get(), row, filled, none), inPanel ? -1 : 2);
        EXPECT_EQ(row[2], inPanel ? held.Get() : candidate.Get());
        EXPECT_EQ(filled, 1);
        ReleaseRow(row);
    }
    // A full row counts the overflow.
    {
        QHWantInstanceList row(1, nullptr);
        Put(row, 0, Held(5, kOtherWant).Get());
        int32_t filled = 1;
        EXPECT_EQ(sim->PlaceWant(5, Held(5, kRootWant).Get(), row, filled, none), -1);
        EXPECT_EQ(filled, 2);
        EXPECT_EQ(sim->PlaceWant(5, Held(5, kRootWant).Get(), row, filled, none), -1);  // past full
        EXPECT_EQ(filled, 2);
        ReleaseRow(row);
    }
    // An earlier instance of the same want returns to its old slot; the want
    // there moves to the first empty one.
    {
        QHWantInstanceList previous(3, nullptr), row(3, nullptr);
        cJBRefPtr<cIQHWantInstance> earlier = Held(5, kRootWant, top.Get());
        earlier->SetScore(77);
        Put(previous, 1, earlier.Get());
        cJBRefPtr<cIQHWantInstance> occupant = Held(5, kOtherWant);
        Put(row, 1, occupant.Get());
        int32_t filled = 1;
        EXPECT_EQ(sim->PlaceWant(5, Held(5, kRootWant, top.Get()).Get(), row, filled, previous), 0);
        EXPECT_EQ(row[1], earlier.Get());
        EXPECT_EQ(row[0], occupant.Get());
        EXPECT_EQ(filled, 2);
        ReleaseRow(row);
        ReleaseRow(previous);
    }
}

// ---------------------------------------------------------------- refresh

TEST_F(WantRefresh, PendingModesOnlyDecrease) {
    sim->RequestWantRefresh(5, 3);
    sim->RequestWantRefresh(5, 0);
    EXPECT_EQ(sim->GetPendingRefresh(5), 0);
    sim->RequestWantRefresh(6, 0);
    sim->RequestWantRefresh(6, 3);
    EXPECT_EQ(sim->GetPendingRefresh(6), 0);
    sim->RequestWantRefresh(0, 1);
    EXPECT_EQ(sim->GetPendingRefresh(0), -1);
}

TEST_F(WantRefresh, RefreshOffersRootsAndTheChildrenOfWhatWasAchieved) {
    // Tree 1: an achieved root that does not repeat, two children (one
    // with a lifetime of an hour, one without). Tree 2: a fresh root.
    // Tree 3: a repeating root achieved before. Tree 4: a hidden root.
    ReadTree(Tree(1, Node(1, kRootWant, "", Node(2, kChildWant, S32("lifetime", 1)) + Node(3, kLaterWant))));
    ReadTree(Tree(2, Node(1, kOtherWant)));
    ReadTree(Tree(3, Node(1, kFearWant, Bool("regeneration", true))));
    ReadTree(Tree(4, Node(1, kWantMemorable, Bool("visible", false))));
    sim->SetPersonalClock(5, 100 + 4000);
    Achieved(5, kRootWant, 100);
    Achieved(5, kFearWant, 50);
    sim->SetWantSlotCounts(5, 4, 3);
    sim->RequestWantRefresh(5, 0);
    sim->FlushWantRefresh();
    // The child whose hour ran out is not offered; the root only through
    // its children.
    EXPECT_EQ(WantIds(sim->GetWants(5)), (std::vector<uint32_t>{kLaterWant, kOtherWant, 0, 0}));
    EXPECT_EQ(WantIds(sim->GetFears(5)), (std::vector<uint32_t>{kFearWant, 0, 0}));
    // The continuation's predecessor was let go of after the refresh.
    EXPECT_EQ(sim->GetWants(5)[0]->GetParent(), nullptr);
    EXPECT_EQ(sim->GetRefreshState(), 0);
    EXPECT_TRUE(sim->GetCandidates().empty());

    // Within the hour the child is offered too.
    sim->SetPersonalClock(5, 200);
    sim->RequestWantRefresh(5, 0);
    sim->FlushWantRefresh();
    const std::vector<uint32_t> ids = WantIds(sim->GetWants(5));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kChildWant), 1);
}

TEST_F(WantRefresh, PanelWantsSurviveAndChangedSlotsAreAnnounced) {
    ReadTree(Tree(1, Node(1, kRootWant)));
    ReadTree(Tree(2, Node(1, kOtherWant)));
    sim->SetWantSlotCounts(5, 4, 3);
    sim->FlushWantRefresh();
    ClearMessages();
    QHWantInstanceList& wants = sim->GetWants(5);
    cJBRefPtr<cIQHWantInstance> panel = Held(5, kLaterWant);
    panel->SetFlagA(true);
    Put(wants, 3, panel.Get());

    sim->RequestWantRefresh(5, 0);
    sim->FlushWantRefresh();
    EXPECT_EQ(wants[3], panel.Get());
    EXPECT_EQ(CountSlotMessages(0), 1);
    EXPECT_EQ(CountSlotMessages(1), 0);

    // Mode 1 compares with the snapshot: the earlier instances come back to
    // their slots and the panel want stays, so only the empty slot changed.
    ClearMessages();
    sim->RequestWantRefresh(5, 1);
    sim->FlushWantRefresh();
    EXPECT_EQ(WantIds(wants), (std::vector<uint32_t>{kRootWant, kOtherWant, 0, kLaterWant}));
    EXPECT_EQ(CountSlotMessages(1), 1);
    EXPECT_EQ(CountSlotMessages(2), 3);
}

TEST_F(WantRefresh, AnOffLotPersonIsLoadedAndRefreshedOnce) {
    ReadTree(Tree(1, Node(1, kRootWant)));
    AddNeighbour(6, "Bo");
    sim->RequestWantRefresh(6, 0);
    for (int step = 0; step < 5; ++step)
        sim->StepWantRefresh(100, 0);
    EXPECT_EQ(sim->GetRefreshState(), 0);
    EXPECT_EQ(sim->GetPendingRefresh(6), -1);
    EXPECT_EQ(WantIds(sim->GetWants(6)), (std::vector<uint32_t>{kRootWant, 0, 0, 0}));
    EXPECT_EQ(sim->GetFears(6).size(), 3u);
    EXPECT_EQ(CountSlotMessages(0), 0);  // nobody on the lot to tell
}

TEST_F(WantRefresh, UpdateStepsTheMachineAndLeavesTheClockWithoutASimulation) {
    sim->RequestWantRefresh(5, 0);
    sim->UpdateWants();  // no simulation: the clock stands, the machine steps
    EXPECT_EQ(sim->GetClock(), 0);
    EXPECT_EQ(sim->GetRefreshState(), 1);
    sim->FlushWantRefresh();
    EXPECT_EQ(sim->GetRefreshState(), 0);
}

// ---------------------------------------------------------------- satisfaction and slots

TEST_F(WantRefresh, SatisfyingRemovesEveryMatchingWantAndPaysTheirSum) {
    objects.firstOfGuid[kQHWantControllerGuid] = &controller;
    data->Define(kRootWant, {{"feedbackTree", "Done"}});
    world.ids["Done"] = 0x1300;
    sim->SetWantSlotCounts(5, 4, 3);
    sim->FlushWantRefresh();
    QHWantInstanceList& wants = sim->GetWants(5);
    for (size_t slot : {size_t{0}, size_t{2}}) {
        cJBRefPtr<cIQHWantInstance> want = Held(5, kRootWant);
        want->SetScore(static_cast<int32_t>(100 + slot));
        want->SetInfluence(2);
        Put(wants, slot, want.Get());
    }
    Put(wants, 1, Held(5, kOtherWant).Get());
    ClearMessages();
    EXPECT_TRUE(sim->SatisfyWant(5, kRootWant, {}, 9));
    EXPECT_EQ(WantIds(wants), (std::vector<uint32_t>{0, kOtherWant, 0, 0}));
    EXPECT_EQ(sim->GetPendingRefresh(5), 3);
    ASSERT_EQ(world.runs.size(), 1u);
    const std::vector<int16_t>& p = world.runs[0].second;
    EXPECT_EQ(p[8], 1);    // fulfilled
    EXPECT_EQ(p[9], 202);  // the scores summed
    EXPECT_EQ(p[13], 4);   // and the influence
    EXPECT_EQ(p[14], 9);
    const std::vector<uint32_t> posted = Posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), kQHMsgAspirationChanged), posted.end());
    // The snapshot keeps both, achieved.
    QHWantInstanceList entries;
    sim->GetWantHistory(5)->GetInstances(kRootWant, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->GetScore(), 102);  // the last want's points
    QHReleaseWantInstances(entries);

    // A want matching nothing enters the history and pays nothing.
    world.runs.clear();
    data->Define(kLaterWant, {{"feedbackTree", "Done"}, {"score", "40"}});
    EXPECT_FALSE(sim->SatisfyWant(5, kLaterWant, {}, 0));
    ASSERT_EQ(world.runs.size(), 1u);
    EXPECT_EQ(world.runs[0].second[8], 0);
    EXPECT_EQ(world.runs[0].second[9], 40);
    sim->GetWantHistory(5)->GetInstances(kLaterWant, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->GetScore(), 0);
    QHReleaseWantInstances(entries);
    EXPECT_FALSE(sim->SatisfyWant(5, 0xDEAD, {}, 0));  // unknown definition
}

TEST_F(WantRefresh, SatisfyingFulfilsTheLifetimeGoal) {
    sim->AddLifetimeWantTemplate(kOtherWant, 0, 0);
    sim->ChooseLifetimeGoal(5, false, false);
    cIQHWantInstance* goal = sim->GetLifetimeGoal(5);
    ASSERT_NE(goal, nullptr);
    goal->SetScore(500);
    sim->SetPersonalClock(5, 300);
    EXPECT_TRUE(sim->SatisfyWant(5, kOtherWant, {}, 0));
    EXPECT_TRUE(goal->HasStamp());
    EXPECT_EQ(sim->GetPendingRefresh(5), 3);
}

TEST_F(WantRefresh, SlotCountChanges) {
    sim->SetWantSlotCounts(5, 4, 3);
    sim->FlushWantRefresh();
    ClearMessages();
    Put(sim->GetWants(5), 3, Held(5, kRootWant).Get());

    sim->SetWantSlotCounts(5, 3, 3);  // shrinking requests nothing
    EXPECT_EQ(sim->GetWants(5).size(), 3u);
    EXPECT_EQ(sim->GetPendingRefresh(5), -1);
    sim->SetWantSlotCounts(5, 3, 4);  // growing requests a fill
    EXPECT_EQ(sim->GetPendingRefresh(5), 3);
    sim->SetWantSlotCounts(5, 3, 4);  // no change: no message
    sim->SetWantSlotCounts(5, 99, -1);  // clamped
    EXPECT_EQ(sim->GetWants(5).size(), 16u);
    EXPECT_EQ(sim->GetFears(5).size(), 0u);

    GetMessageServer()->DeliverPosted();
    std::vector<std::pair<JBWord, JBWord>> counts;
    for (auto& m : messages.recorder->seen)
        if (m->GetType() == kQHMsgWantSlotCountsChanged)
            counts.emplace_back(m->GetData1(), m->GetData2());
    EXPECT_EQ(counts, (std::vector<std::pair<JBWord, JBWord>>{{4, 3}, {3, 3}, {3, 4}}));
}

TEST_F(WantRefresh, RecheckKeepsPanelWantsAndReleasesFailingOnes) {
    objects.firstOfGuid[kQHWantControllerGuid] = &controller;
    world.ids["CheckA"] = 0x1100;
    world.answers[0x1100] = false;
    sim->SetWantSlotCounts(5, 4, 3);
    sim->FlushWantRefresh();
    QHWantInstanceList& wants = sim->GetWants(5);
    cJBRefPtr<cIQHWantInstance> shown = Held(5, kWantA);
    shown->SetFlagA(true);
    Put(wants, 0, shown.Get());
    Put(wants, 1, Held(5, kWantA, nullptr, {kQHWantSubjectObject, 3, 0}).Get());
    Put(wants, 2, Held(5, kRootWant).Get());
    sim->RecheckWants(5);
    EXPECT_EQ(WantIds(wants), (std::vector<uint32_t>{kWantA, 0, kRootWant, 0}));
    EXPECT_EQ(sim->GetPendingRefresh(5), 3);
    EXPECT_EQ(sim->GetCheckCacheSize(), 0u);
}

TEST_F(WantRefresh, ResetGivesAFreshHistoryWithItsMarker) {
    Achieved(5, kRootWant, 10);
    sim->RequestWantRefresh(5, 0);
    sim->ResetPersonWants(5);
    EXPECT_EQ(sim->GetPendingRefresh(5), -1);
    QHWantInstanceList all;
    sim->GetWantHistory(5)->Collect(all, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetWantID(), kQHWantHistoryMarker);
    QHReleaseWantInstances(all);
}

}  // namespace wantrefreshtests
