#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/people/h/QHZodiac.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakeTextLists.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace traitandsigntests {

class cNeighbour final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

class cNeighbours final : public cFakeNeighbourRegistry {
public:
    cIQHPersonData* GetNeighbourPersonData(int16_t id, bool) override { return id == 7 ? &seven : nullptr; }
    cNeighbour seven;
};

class AttractionTraits : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        sQHVMComponents c;
        c.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&current->neighbours); };
        QHSetVMComponents(c);
        traits = JBQueryRef<cIQHAttractionTraits>(QHCreateAttractionTraits(), kJBIID_cIQHAttractionTraits);
        ASSERT_TRUE(traits);
        ASSERT_TRUE(traits->Init());
        Install(true);
    }
    void TearDown() override {
        traits.Reset();
        QHSetVMComponents(sQHVMComponents{});
        SetContentLocationTest(nullptr);
        current = nullptr;
    }
    // The base content, with or without the content of mask 4.
    static void Install(bool withBit2) {
        if (withBit2)
            SetContentLocationTest([](uint32_t bit) { return bit == 0 || bit == 2; });
        else
            SetContentLocationTest([](uint32_t bit) { return bit == 0; });
    }
    static std::vector<std::string> Names(const QHAttractionTraitList& list) {
        std::vector<std::string> out;
        for (const sQHAttractionTrait* t : list)
            out.push_back(t->name);
        return out;
    }

    static inline AttractionTraits* current = nullptr;
    cNeighbours neighbours;
    cJBRefPtr<cIQHAttractionTraits> traits;
};

TEST_F(AttractionTraits, TheListHoldsNineteenTraitsInItsWordsAndBits) {
    struct Case {
        int32_t position;
        const char* name;
        int16_t bit, on, off, id;
        uint32_t text, content;
    } const cases[] = {
        {0, "Cologne", 1, 182, 184, 1, 0x30010001, 4},
        {7, "Vampirism", 8, 182, 184, 8, 0x30010008, 4},
        {9, "Glasses", 10, 182, 184, 10, 0x30010010, 0xFFFFFFFF},
        {12, "Hats", 13, 182, 184, 13, 0x30010013, 0xFFFFFFFF},
        {13, "Blonde Hair", 1, 183, 185, 15, 0x30020001, 0xFFFFFFFF},
        {18, "Grey Hair", 6, 183, 185, 20, 0x30020006, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const sQHAttractionTrait* t = traits->GetTrait(c.position);
        ASSERT_NE(t, nullptr) << c.position;
        EXPECT_EQ(t->position, c.position);
        EXPECT_STREQ(t->name, c.name);
        EXPECT_EQ(t->bit, c.bit) << c.name;
        EXPECT_EQ(t->turnOnWord, c.on) << c.name;
        EXPECT_EQ(t->turnOffWord, c.off) << c.name;
        EXPECT_EQ(t->thirdWord, 225);
        EXPECT_EQ(t->traitId, c.id) << c.name;
        EXPECT_EQ(t->textGroup, 0x7FA7DC7Cu);
        EXPECT_EQ(t->textInstance, c.text) << c.name;
        EXPECT_EQ(t->contentMask, c.content) << c.name;
    }
    EXPECT_EQ(traits->GetTrait(19), nullptr);
    EXPECT_EQ(traits->GetTrait(-1), nullptr);
    EXPECT_TRUE(traits->Clear());
    EXPECT_EQ(traits->GetTrait(0), nullptr);
}

TEST_F(AttractionTraits, TraitsOfContentThatIsNotInstalledAreNeverCollected) {
    // Cologne, Fatness and Vampirism on; Blonde Hair off; Red Hair both.
    neighbours.seven.data[182] = 0x85;
    neighbours.seven.data[183] = 0x2;
    neighbours.seven.data[184] = 0;
    neighbours.seven.data[185] = 0x3;
    QHAttractionTraitList all, on, off;
    traits->CollectAll(all);
    EXPECT_FALSE(traits->CollectTurnOns(7, on));
    EXPECT_FALSE(traits->CollectTurnOffs(7, off));
    EXPECT_EQ(all.size(), 19u);
    EXPECT_EQ(Names(on), (std::vector<std::string>{"Cologne", "Fatness", "Vampirism", "Red Hair"}));
    EXPECT_EQ(Names(off), (std::vector<std::string>{"Blonde Hair", "Red Hair"}));

    Install(false);
    all.clear();
    on.clear();
    traits->CollectAll(all);
    traits->CollectTurnOns(7, on);
    EXPECT_EQ(all.size(), 17u);
    EXPECT_EQ(Names(on), (std::vector<std::string>{"Fatness", "Red Hair"}));
    // No such neighbour: nothing, appended to nothing.
    on.clear();
    traits->CollectTurnOns(8, on);
    EXPECT_TRUE(on.empty());
}

TEST_F(AttractionTraits, CollectByMaskTakesTheWordsTraitsOfItsLowSixteenBits) {
    struct Case {
        int16_t word;
        int32_t bits;
        std::vector<std::string> names;
    } const cases[] = {
        {183, 0xFFFF, {"Blonde Hair", "Red Hair", "Brown Hair", "Black Hair", "Custom Hair", "Grey Hair"}},
        {185, 0x21, {"Blonde Hair", "Grey Hair"}},
        {184, 0x1004, {"Fatness", "Hats"}},
        {182, 0x10000 | 0x2, {"Stink"}},
        {182, 0x10000, {}},
        {182, 0, {}},
        {186, 0xFFFF, {}},
    };
    for (const Case& c : cases) {
        QHAttractionTraitList out;
        traits->CollectByMask(c.word, c.bits, out);
        EXPECT_EQ(Names(out), c.names) << c.word << " " << c.bits;
    }
}

TEST_F(AttractionTraits, AddTraitBitsSetsTheBitOfTheTraitsWord) {
    struct Case {
        int32_t position;
        bool turnOn;
        int16_t a, b;
    } const cases[] = {
        {18, false, 0, 0x20},  // Grey Hair as a turn-off
        {18, true, 0, 0x20},
        {0, true, 0x1, 0},
        {12, false, 0x1000, 0},
    };
    for (const Case& c : cases) {
        int16_t a = 0x4000;
        int16_t b = 0x4000;
        traits->AddTraitBits(traits->GetTrait(c.position), c.turnOn, a, b);
        EXPECT_EQ(a, static_cast<int16_t>(0x4000 | c.a)) << c.position << c.turnOn;
        EXPECT_EQ(b, static_cast<int16_t>(0x4000 | c.b)) << c.position << c.turnOn;
    }
    int16_t a = 0;
    int16_t b = 0;
    traits->AddTraitBits(nullptr, true, a, b);
    EXPECT_EQ(a | b, 0);
}

// Personalities by person-data index.
struct sPersonality {
    int16_t data[200] = {};
    sPersonality() = default;
    // Values of data 6, 2, 5, 7 and 3, in tenths of the scale.
    sPersonality(int a, int b, int c, int d, int e) {
        data[6] = static_cast<int16_t>(a * 100);
        data[2] = static_cast<int16_t>(b * 100);
        data[5] = static_cast<int16_t>(c * 100);
        data[7] = static_cast<int16_t>(d * 100);
        data[3] = static_cast<int16_t>(e * 100);
    }
};

TEST(ZodiacSigns, EachProfileGivesItsSignAndTiesGoToTheLowerSign) {
    for (int32_t sign = 1; sign <= 12; ++sign) {
        sPersonality p;
        ZodiacSignDefaults(p.data, sign);
        EXPECT_EQ(ComputeZodiacSign(p.data), sign);
    }
    sPersonality first;
    ZodiacSignDefaults(first.data, 1);
    EXPECT_EQ((std::vector<int16_t>{first.data[6], first.data[2], first.data[5], first.data[7], first.data[3]}),
              (std::vector<int16_t>{800, 300, 300, 500, 600}));
    EXPECT_EQ(ComputeZodiacSign(sPersonality(10, 3, 4, 4, 4).data), 5);
    // Equally far from signs 1 and 3, and from 3 and 8.
    EXPECT_EQ(ComputeZodiacSign(sPersonality(8, 3, 3, 4, 7).data), 1);
    EXPECT_EQ(ComputeZodiacSign(sPersonality(6, 3, 3, 5, 8).data), 3);
    EXPECT_EQ(ComputeZodiacSign(nullptr), 1);

    // Other signs change nothing.
    for (int32_t sign : {0, 13, -1}) {
        sPersonality p(1, 2, 3, 4, 5);
        ZodiacSignDefaults(p.data, sign);
        EXPECT_EQ(p.data[6], 100) << sign;
        EXPECT_EQ(p.data[3], 500) << sign;
        EXPECT_FALSE(IsValidZodiacSign(sign));
    }
    EXPECT_TRUE(IsValidZodiacSign(1));
    EXPECT_TRUE(IsValidZodiacSign(12));
}

TEST(ZodiacSigns, QueriesClampTheSignIntoOneToTwelve) {
    behaviourtests::cSimHost host;
    host.Start();
    auto* texts = new simfake::cFakeTextLists;
    ASSERT_TRUE(host.frameWork->RegisterService(texts));
    for (uint32_t i = 1; i <= 12; ++i)
        texts->Put(164, i, ("Sign " + std::to_string(i)).c_str(), 0x7FA7DC7C);
    ResetZodiacSignNames();
    struct Case {
        int32_t sign;
        int16_t flag;
        int16_t attracted[2];
        int16_t repelled[2];
        const char* name;
    } const cases[] = {
        {0, 0x10, {3, 2}, {4, 7}, "Sign 1"},     {1, 0x10, {3, 2}, {4, 7}, "Sign 1"},
        {-7, 0x10, {3, 2}, {4, 7}, "Sign 1"},    {6, 0x20, {11, 9}, {5, 2}, "Sign 6"},
        {12, 0x20, {8, 3}, {5, 1}, "Sign 12"},   {13, 0x20, {8, 3}, {5, 1}, "Sign 12"},
        {1000, 0x20, {8, 3}, {5, 1}, "Sign 12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetZodiacSignBit(c.sign), c.flag) << c.sign;
        int16_t a = 0;
        int16_t b = 0;
        GetZodiacAttraction(c.sign, a, b);
        EXPECT_EQ(a, c.attracted[0]) << c.sign;
        EXPECT_EQ(b, c.attracted[1]) << c.sign;
        GetZodiacRepulsion(c.sign, a, b);
        EXPECT_EQ(a, c.repelled[0]) << c.sign;
        EXPECT_EQ(b, c.repelled[1]) << c.sign;
        EXPECT_EQ(GetZodiacSignName(c.sign), c.name) << c.sign;
    }
    // The names are loaded once: a changed text list is not read again.
    texts->Put(164, 1, "Renamed", 0x7FA7DC7C);
    EXPECT_EQ(GetZodiacSignName(1), "Sign 1");
    ResetZodiacSignNames();
    host.Stop();
}

}  // namespace traitandsigntests
