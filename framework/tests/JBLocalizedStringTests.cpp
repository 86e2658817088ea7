#include "framework/text/h/JBLocalizedString.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/tests/FakeUIServices.h"
#include "framework/text/h/JBLocale.h"

namespace {

// Text-list entries by key; records the option byte of the last request.
class cFakeResourceManager final : public cFakeService<cIJBResourceManager> {
public:
    cFakeResourceManager() : cFakeService(kJBSID_Persist, kJBIID_cIJBResourceManager) {}
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint8_t option,
                     uint32_t) override {
        lastOption = option;
        auto it = texts.find(Key(key.type, key.group, key.instance));
        if (it == texts.end() || iid != kJBIID_cIJBString)
            return false;
        auto* text = new cXKString(it->second);
        return text->QueryInterface(iid, out);
    }
    bool HasResource(const cJBResourceKey& key) override {
        return texts.count(Key(key.type, key.group, key.instance)) != 0;
    }
    std::map<Key, std::string> texts;
    uint8_t lastOption = 0;
};

constexpr uint32_t kGroup = 0x7F000123;

class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cFakeResourceManager* AddResources() {
        auto* resources = new cFakeResourceManager;
        EXPECT_TRUE(mFrameWork->RegisterService(resources));
        resources->texts[{kJBResourceTypeTextList, kGroup, (3u << 16) | 7}] =
            "Tap\xE2\x80\xA2here\xE2\x80\xA2now";
        return resources;
    }
    cJBFrameWork* mFrameWork = nullptr;
};

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

TEST_F(LocalizedStringTest, LoadsTextListEntriesAndMarksBreaks) {
    cFakeResourceManager* resources = AddResources();
    cXKLocalizedString text(3, 7, kGroup, 5, kJBResourceTypeTextList);
    EXPECT_TRUE(text.IsLoaded());
    EXPECT_EQ(S(text), "Tap\xE2\x80\x8Bhere\xE2\x80\x8Bnow");
    EXPECT_EQ(resources->lastOption, 5);

    // The index keeps only its low 16 bits in the instance.
    cXKLocalizedString same(3, 0x10007, kGroup);
    EXPECT_TRUE(same.IsLoaded());
    cXKLocalizedString byInstance = cXKLocalizedString::FromInstance(kGroup, (3u << 16) | 7);
    EXPECT_EQ(S(byInstance), S(text));

    cXKLocalizedString copy;
    copy = text;
    EXPECT_TRUE(copy.IsLoaded());
    EXPECT_EQ(copy.GetOption(), 5);
    cJBResourceKey key;
    copy.GetKey(key);
    EXPECT_EQ(key.instance, (3u << 16) | 7);
    EXPECT_EQ(key.group, kGroup);

    // A missing key gives an empty string that is not loaded, also on reload.
    cXKLocalizedString missing(3, 8, kGroup);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(S(missing), "");
    resources->texts.clear();
    EXPECT_FALSE(copy.Load());
    EXPECT_FALSE(copy.IsLoaded());
    EXPECT_EQ(S(copy), "");
}

TEST_F(LocalizedStringTest, WithoutResourceManagerNothingLoads) {
    cXKLocalizedString text(3, 7, kGroup);
    EXPECT_FALSE(text.IsLoaded());
    EXPECT_EQ(S(text), "");
    cXKLocalizedString empty;
    EXPECT_FALSE(empty.IsLoaded());
}

TEST_F(LocalizedStringTest, AlreadyRunningMessageFollowsTheLanguage) {
    cXKString english;
    EXPECT_TRUE(GetAlreadyRunningMessage(english));  // no locale service yet
    EXPECT_EQ(S(english),
              "Please make sure that The Kyns 2 and any of its tools are not running before "
              "starting this application.");

    cIJBSystemService* service = nullptr;
    ASSERT_TRUE(JBCreateLocaleService()->QueryInterface(kJBIID_cIJBSystemService,
                                                        reinterpret_cast<void**>(&service)));
    ASSERT_TRUE(mFrameWork->RegisterService(service));
    service->Release();
    for (uint32_t language : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 14u, 15u, 16u, 17u, 18u, 19u,
                              20u, 26u, 28u, 35u}) {
        ASSERT_TRUE(GetLocale()->SetLanguage(language));
        cXKString out;
        EXPECT_TRUE(GetAlreadyRunningMessage(out));
        EXPECT_NE(S(out), S(english)) << language;
        EXPECT_NE(S(out).find("The Kyns 2"), std::string::npos) << language;
    }
    for (uint32_t language : {2u, 13u, 44u}) {
        ASSERT_TRUE(GetLocale()->SetLanguage(language));
        cXKString out;
        GetAlreadyRunningMessage(out);
        EXPECT_EQ(S(out), S(english)) << language;
    }
}

uint32_t gLocationsAsked = 0;

TEST(ContentMask, LocationsAreAskedOnceTheyExist) {
    EXPECT_EQ(BitMask(3), 8u);
    EXPECT_EQ(BitMask(35), 8u);
    SetContentLocationTest(nullptr);
    EXPECT_EQ(GetInstalledContentMask(), 0u);
    EXPECT_TRUE(IsContentInstalled(0));
    EXPECT_FALSE(IsContentInstalled(1));

    gLocationsAsked = 0;
    SetContentLocationTest([](uint32_t location) {
        ++gLocationsAsked;
        return location == 0 || location == 2;
    });
    EXPECT_EQ(GetInstalledContentMask(), 5u);
    EXPECT_EQ(GetInstalledContentMask(), 5u);
    EXPECT_EQ(gLocationsAsked, 5u);  // remembered after the first non-zero answer
    EXPECT_TRUE(IsContentInstalled(BitMask(0) | BitMask(2)));
    EXPECT_FALSE(IsContentInstalled(BitMask(1) | BitMask(2)));
    SetContentLocationTest(nullptr);
}

TEST(ExpressionVectors, OnlyThreeComponentResultsAreAccepted) {
    cJBVector3 v{1, 2, 3};
    SetExpressionEvaluator(nullptr);
    EXPECT_FALSE(EvaluateVector3("[4, 5, 6]", v));

    SetExpressionEvaluator([](const char* text, float* c, uint32_t& count) {
        const std::string t(text);
        if (t == "bad")
            return false;
        if (t == "throw")
            throw std::runtime_error("garbage at end of expression");
        count = t == "vec" ? 3 : 1;
        c[0] = 4;
        c[1] = 5;
        c[2] = 6;
        return true;
    });
    for (const char* refused : {"bad", "throw", "scalar"}) {
        EXPECT_FALSE(EvaluateVector3(refused, v)) << refused;
        EXPECT_EQ(v.x, 1.0f);
    }
    EXPECT_TRUE(EvaluateVector3("vec", v));
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.z, 6.0f);
    SetExpressionEvaluator(nullptr);
}

}  // namespace
