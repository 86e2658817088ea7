#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace wantdefinitiontests {

cJBRefPtr<cIQHWantDefinition> Read(const std::function<void(cJBPropertySetString&)>& fill) {
    cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
    fill(*properties);
    cJBRefPtr<cIQHWantDefinition> definition(QHCreateWantDefinition());
    definition->ReadProperties(*properties);
    return definition;
}

TEST(WantDefinition, DefaultsAndIdentity) {
    auto d = Read([](cJBPropertySetString&) {});
    EXPECT_EQ(d->GetID(), 0u);
    EXPECT_EQ(d->GetFeedbackTreeName(), "CT - Handle Feedback");
    EXPECT_EQ(d->GetCategory(), "Miscellaneous");
    EXPECT_EQ(d->GetGameVersionFlags(), 1u);
    EXPECT_EQ(d->GetIntegerMultiplier(), 1);
    EXPECT_EQ(d->GetPrimaryIconKey(), (cJBResourceKey{kQHWantIconType, kQHWantIconGroup, 0, 0}));
    // Both interfaces are one object under one count.
    cJBRefPtr<cIJBUnknown> resource;
    ASSERT_TRUE(d->QueryInterface(kJBIID_cIJBPersistResource, resource.ReceiveInto()));
    cJBRefPtr<cIQHWantDefinition> back;
    ASSERT_TRUE(resource->QueryInterface(kQHIID_cIQHWantDefinition, back.ReceiveInto()));
    EXPECT_EQ(back.Get(), d.Get());
    void* none = nullptr;
    EXPECT_FALSE(d->QueryInterface(0x12345678, &none));
}

TEST(WantDefinition, PropertiesTable) {
    struct Case {
        const char* what;
        std::function<void(cJBPropertySetString&)> fill;
        std::function<void(cIQHWantDefinition&)> check;
    };
    const Case cases[] = {
        {"negative score is a fear", [](auto& p) { p.SetProperty("score", AnySint32(-5)); },
         [](auto& d) { EXPECT_TRUE(d.IsFear()); EXPECT_EQ(d.GetScore(), -5); }},
        {"isFear false wins over the score",
         [](auto& p) { p.SetProperty("score", AnySint32(-5)); p.SetProperty("isFear", AnyBoolean(false)); },
         [](auto& d) { EXPECT_FALSE(d.IsFear()); }},
        {"score of the wrong type is ignored", [](auto& p) { p.SetProperty("score", AnyUint32(7)); },
         [](auto& d) { EXPECT_EQ(d.GetScore(), 0); }},
        {"Power", [](auto& p) { p.SetProperty("level", AnyString("Power")); },
         [](auto& d) { EXPECT_EQ(d.GetLevel(), 2); }},
        {"Memorable", [](auto& p) { p.SetProperty("level", AnyString("Memorable")); },
         [](auto& d) { EXPECT_EQ(d.GetLevel(), 1); }},
        {"levels are case-sensitive", [](auto& p) { p.SetProperty("level", AnyString("power")); },
         [](auto& d) { EXPECT_EQ(d.GetLevel(), 0); }},
        {"icons", [](auto& p) { p.SetProperty("primaryIcon", AnyUint32(9)); p.SetProperty("secondaryIcon", AnyUint32(10)); },
         [](auto& d) { EXPECT_EQ(d.GetPrimaryIconKey().instance, 9u); EXPECT_EQ(d.GetSecondaryIconKey().instance, 10u); }},
        {"tree names",
         [](auto& p) {
             p.SetProperty("checkTree", AnyString("C"));
             p.SetProperty("feedbackTree", AnyString("F"));
             p.SetProperty("kynArrayTree", AnyString("K"));
         },
         [](auto& d) {
             EXPECT_EQ(d.GetCheckTreeName(), "C");
             EXPECT_EQ(d.GetFeedbackTreeName(), "F");
             EXPECT_EQ(d.GetKynArrayTreeName(), "K");
         }},
        {"both flags give an object",
         [](auto& p) { p.SetProperty("eventRequiresKyn", AnyBoolean(true)); p.SetProperty("eventRequiresObject", AnyBoolean(true)); },
         [](auto& d) { EXPECT_EQ(d.GetObjectType(), 2); }},
        {"the object type text overrides the flags",
         [](auto& p) { p.SetProperty("eventRequiresKyn", AnyBoolean(true)); p.SetProperty("objectType", AnyString("Badge")); },
         [](auto& d) { EXPECT_EQ(d.GetObjectType(), 6); }},
        {"None keeps the flag's type",
         [](auto& p) { p.SetProperty("eventRequiresKyn", AnyBoolean(true)); p.SetProperty("objectType", AnyString("None")); },
         [](auto& d) { EXPECT_EQ(d.GetObjectType(), 1); }},
        {"operators", [](auto& p) { p.SetProperty("integerOperator", AnyString("Greater_Then_Or_Equals")); },
         [](auto& d) { EXPECT_EQ(d.GetIntegerOperator(), 5); }},
        {"unknown operator", [](auto& p) { p.SetProperty("integerOperator", AnyString("equals")); },
         [](auto& d) { EXPECT_EQ(d.GetIntegerOperator(), 0); }},
        {"name falls back to \"name\"", [](auto& p) { p.SetProperty("name", AnyString("Old")); },
         [](auto& d) { EXPECT_EQ(d.GetName(), "Old"); }},
        {"nodeText first",
         [](auto& p) { p.SetProperty("name", AnyString("Old")); p.SetProperty("nodeText", AnyString("New")); },
         [](auto& d) { EXPECT_EQ(d.GetName(), "New"); }},
        {"folder is the category", [](auto& p) { p.SetProperty("folder", AnyString("Fun")); },
         [](auto& d) { EXPECT_EQ(d.GetCategory(), "Fun"); }},
        {"version flags and multiplier",
         [](auto& p) { p.SetProperty("gameVersionFlags", AnyUint32(6)); p.SetProperty("integerMultiplier", AnySint32(1000)); },
         [](auto& d) { EXPECT_EQ(d.GetGameVersionFlags(), 6u); EXPECT_EQ(d.GetIntegerMultiplier(), 1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Read(c.fill);
        c.check(*d);
    }
}

TEST(WantDefinition, UnnamedWantAndTexts) {
    auto d = Read([](auto& p) { p.SetProperty("id", AnyUint32(0xABCD)); });
    EXPECT_EQ(d->GetName(), "<unnamed want 0x0000abcd>");
    std::string text;
    d->GetText(2, text);
    EXPECT_EQ(text, "<<unnamed want 0x0000abcd>>");
    d->GetText(99, text);
    EXPECT_EQ(text, "<<unnamed want 0x0000abcd>>");
}

TEST(WantDefinition, StringSetOutsideTheRangeLoadsNothing) {
    // Without a text service every text that is loaded is empty: 1 to 3
    // become the missing-string note, 4 stays empty.
    for (uint32_t set : {0u, 0x8000u}) {
        auto d = Read([set](auto& p) {
            p.SetProperty("nodeText", AnyString("Hug"));
            p.SetProperty("stringSet", AnyUint32(set));
        });
        std::string text;
        d->GetText(1, text);
        EXPECT_EQ(text, "<Hug>") << set;
    }
    for (uint32_t set : {1u, 0x7FFFu}) {
        auto d = Read([set](auto& p) {
            p.SetProperty("nodeText", AnyString("Hug"));
            p.SetProperty("stringSet", AnyUint32(set));
        });
        std::string text;
        for (int i = 1; i <= 3; ++i) {
            d->GetText(i, text);
            EXPECT_EQ(text, "#### missing string for <Hug>") << set << " " << i;
        }
        d->GetText(4, text);
        EXPECT_EQ(text, "<Hug>");
    }
}

TEST(WantDefinition, WritePropertiesRoundTrip) {
    auto d = Read([](auto& p) {
        p.SetProperty("id", AnyUint32(12));
        p.SetProperty("score", AnySint32(-3));
        p.SetProperty("influence", AnySint32(4));
        p.SetProperty("isFear", AnyBoolean(false));
        p.SetProperty("nodeText", AnyString("Dance"));
        p.SetProperty("level", AnyString("Power"));
        p.SetProperty("checkTree", AnyString("Check"));
    });
    cJBRefPtr<cJBPropertySetString> written(new cJBPropertySetString);
    d->WriteProperties(*written);
    EXPECT_EQ(written->Count(), 5u);
    cJBRefPtr<cIQHWantDefinition> back(QHCreateWantDefinition());
    back->ReadProperties(*written);
    EXPECT_EQ(back->GetID(), 12u);
    EXPECT_EQ(back->GetScore(), -3);
    EXPECT_EQ(back->GetInfluence(), 4);
    EXPECT_FALSE(back->IsFear());
    EXPECT_EQ(back->GetName(), "Dance");
    EXPECT_EQ(back->GetLevel(), 0);
    EXPECT_EQ(back->GetCheckTreeName(), "");
}

}  // namespace wantdefinitiontests
