#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace wanttexttests {

using wantfake::cFakeWantServices;

// A definition with texts 1 to 3 set through a property set's string set
// cannot be made without the text lists, so the tests fill the texts
// through a small definition of their own.
class cTextDefinition final : public cJBUnknownImplOf<cIQHWantDefinition> {
public:
    cTextDefinition(uint32_t id, std::string t1, std::string t2, std::string t3, int32_t multiplier = 1)
        : mId(id), mTexts{"", std::move(t1), std::move(t2), std::move(t3), "four"}, mMultiplier(multiplier) {}
    uint32_t GetID() override { return mId; }
    std::string GetName() override { return "want"; }
    std::string GetCategory() override { return ""; }
    int32_t GetScore() override { return 0; }
    int32_t GetInfluence() override { return 0; }
    bool IsFear() override { return false; }
    int32_t GetLevel() override { return 0; }
    cJBResourceKey GetPrimaryIconKey() override { return {}; }
    cJBResourceKey GetSecondaryIconKey() override { return {}; }
    void GetText(int32_t index, std::string& out) override { out = mTexts[index]; }
    std::string GetCheckTreeName() override { return ""; }
    std::string GetFeedbackTreeName() override { return ""; }
    std::string GetKynArrayTreeName() override { return ""; }
    int32_t GetObjectType() override { return 0; }
    int32_t GetIntegerOperator() override { return 0; }
    int32_t GetIntegerMultiplier() override { return mMultiplier; }
    uint32_t GetGameVersionFlags() override { return 1; }
    void WriteProperties(cXKPropertyHolderBase&) override {}
    void ReadProperties(cXKPropertyHolderBase&) override {}

private:
    uint32_t mId;
    std::string mTexts[5];
    int32_t mMultiplier;
};

TEST(WantText, ReplaceAll) {
    struct Case {
        std::string text;
        const char* token;
        std::string replacement;
        std::string expected;
        bool replaced;
    };
    const Case cases[] = {
        {"a $value b $VALUE", "$Value", "1", "a 1 b 1", true},
        {"$Value", "$Value", "$Value$Value", "$Value$Value", true},  // inserted text is not searched
        {"none", "$Value", "1", "none", false},
        {"$Val", "$Value", "1", "$Val", false},
        {"$Value$Value", "$Value", "", "", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(QHReplaceAll(text, c.token, c.replacement), c.replaced) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(WantText, EachSubjectKind) {
    cFakeWantServices services;
    services.neighbours = {{5, {"Ann $Value", true}}, {6, {"Bob", false}}};
    services.catalog = {{100, {"Sofa", 40}}};
    services.categoryNames = {{{40, 1}, "seat"}, {{40, 2}, "seats"}};
    services.skills = {{3, "Cooking"}};
    services.careers = {{12, "Medicine"}};
    services.badgeTexts = {{{0x505FDBC6, 2}, "Badge two"}};
    struct Case {
        const char* what;
        std::string t1, t2;
        int32_t multiplier;
        int16_t owner;
        sQHWantSubject subject;
        std::string expected;
    };
    const Case cases[] = {
        {"value", "Earn $Money ($value)", "", 1000, 6, {0, 0, 3}, "Earn $3000 (3000)"},
        {"no token shows text 3", "Plain", "", 1, 6, {0, 0, 3}, "three"},
        {"female Kyn", "Hug him", "Hug $Neighbor", 1, 6, {1, 5, 0}, "Hug Ann $Value"},
        {"male Kyn", "Hug $neighbor", "", 1, 6, {1, 6, 0}, "Hug Bob"},
        {"unknown Kyn", "Hug $Neighbor", "", 1, 6, {1, 7, 0}, "three"},
        {"object", "Buy $Object, a $ObjectType of $ObjectTypePlural", "", 1, 6, {2, 100, 0},
         "Buy Sofa, a seat of seats"},
        {"unknown object", "Buy $Object", "", 1, 6, {2, 101, 0}, "three"},
        {"category", "Buy $Value $ObjectTypePlural", "", 1, 6, {3, 40, 2}, "Buy 2 seats"},
        {"category without id", "Buy $ObjectType", "", 1, 6, {3, 0, 2}, "three"},
        {"skill", "$Skill to $Level", "", 10, 6, {4, 3, 4}, "Cooking to 4"},
        {"unnamed skill", "$Skill to $Level", "", 1, 6, {4, 9, 4}, "three"},
        {"career", "$CareerTrack $Level", "", 1, 5, {5, 12, 4}, "Medicine 4"},
        {"career without owner", "$CareerTrack", "", 1, 9, {5, 12, 4}, "three"},
        {"badge", "", "", 1, 6, {6, 0x505FDBC6, 2}, "Badge two"},
        {"badge without text", "", "", 1, 6, {6, 1, 2}, "three"},
        {"unknown kind", "x", "", 1, 6, {8, 1, 2}, "three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cJBRefPtr<cIQHWantDefinition> d(new cTextDefinition(1, c.t1, c.t2, "three", c.multiplier));
        services.Put(d.Get());
        cJBRefPtr<cIQHWantInstance> i(QHNewWantInstance(c.owner, 1, c.subject, nullptr, nullptr));
        std::string out;
        i->GetText(out, false, ' ', ' ');
        EXPECT_EQ(out, c.expected);
        services.Undefine(1);
    }
    cJBRefPtr<cIQHWantInstance> orphan(QHNewWantInstance(1, 2, {0, 0, 0}, nullptr, nullptr));
    std::string out = "x";
    orphan->GetText(out, true, ' ', ' ');
    EXPECT_EQ(out, "");
}

TEST(WantText, PointsAndInfluence) {
    cFakeWantServices services;
    cJBRefPtr<cIQHWantDefinition> d(new cTextDefinition(1, "Nap", "", "three"));
    services.Put(d.Get());
    cJBRefPtr<cIQHWantInstance> i(QHNewWantInstance(1, 1, {0, 0, 0}, nullptr, nullptr));
    std::string out;
    i->GetText(out, true, '|', '/');
    EXPECT_EQ(out, "three");
    i->SetScore(5);
    i->GetText(out, true, '|', '/');
    EXPECT_EQ(out, "three|+5 ");
    i->SetInfluence(-2);
    i->GetText(out, true, '|', '/');
    EXPECT_EQ(out, "three|+5 /-2 ");
    i->SetScore(0);
    services.boundless = 7;
    i->GetText(out, true, '|', '/');
    EXPECT_EQ(out, "three|-2(7) ");
    i->GetText4(out);
    EXPECT_EQ(out, "four");
}

TEST(WantHelpers, CompareAndFindPerson) {
    cFakeWantServices services;
    auto make = [](uint32_t want, sQHWantSubject s) {
        return cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(1, want, s, nullptr, nullptr));
    };
    auto a = make(1, {1, 5, 0});
    auto b = make(1, {1, 5, 9});
    EXPECT_FALSE(QHCompareWantInstances(a.Get(), b.Get()));
    EXPECT_FALSE(QHCompareWantInstances(b.Get(), a.Get()));
    EXPECT_TRUE(QHCompareWantInstances(a.Get(), make(0x80000000u, {0, 0, 0}).Get()));
    EXPECT_TRUE(QHCompareWantInstances(make(1, {0, 9, 0}).Get(), a.Get()));
    EXPECT_TRUE(QHCompareWantInstances(make(1, {1, 0xFFFF, 0}).Get(), a.Get()));  // -1 as 16 bits

    cJBRefPtr<cIJBUnknown> person(new cJBUnknownImpl);
    services.personObjects = {{4, person.Get()}};
    EXPECT_EQ(QHFindPersonObject(4), person.Get());
    EXPECT_EQ(QHFindPersonObject(5), nullptr);
}

// Persons 3 and 7 moved and became 30 and 70; person 4 has no new id.
TEST(WantHelpers, RemapTakesNewPersonIdsFromTheMovesTable) {
    cFakeWantServices services;
    cJBRefPtr<cIJBUnknown> object(QHCreateExchangeManifest());
    cJBRefPtr<cIQHExchangeManifest> map;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIQHExchangeManifest, map.ReceiveInto()));
    for (uint32_t id : {3u, 4u, 7u})
        map->Select(id);
    map->SetSecond(3, 30);
    map->SetSecond(7, 70);

    struct Case {
        int16_t owner;
        sQHWantSubject subject;
        bool changed;
        int16_t newOwner;
        int32_t newSubjectId;
    };
    const Case cases[] = {
        {3, {kQHWantSubjectKyn, 7, 0}, true, 30, 70},
        {4, {kQHWantSubjectKyn, 7, 0}, true, 4, 70},      // the subject alone
        {3, {kQHWantSubjectObject, 7, 0}, true, 30, 7},   // not a person: kept
        {4, {kQHWantSubjectKyn, 4, 0}, false, 4, 4},
        {0, {kQHWantSubjectKyn, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cIQHWantInstance> instance(QHNewWantInstance(c.owner, 1, c.subject, nullptr, nullptr));
        EXPECT_EQ(QHRemapWantInstance(instance.Get(), map.Get()), c.changed) << c.owner << "/" << c.subject.id;
        EXPECT_EQ(instance->GetOwner(), c.newOwner);
        EXPECT_EQ(instance->GetSubject().id, c.newSubjectId);
    }
    cJBRefPtr<cIQHWantInstance> instance(QHNewWantInstance(3, 1, {kQHWantSubjectKyn, 7, 0}, nullptr, nullptr));
    EXPECT_FALSE(QHRemapWantInstance(instance.Get(), nullptr));
    EXPECT_FALSE(QHRemapWantInstance(nullptr, map.Get()));
    EXPECT_EQ(instance->GetOwner(), 3);
}

}  // namespace wanttexttests
