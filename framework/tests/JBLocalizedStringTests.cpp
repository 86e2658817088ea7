#include "framework/text/h/JBLocalizedString.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/tests/FakeResourceManager.h"
#include "framework/tests/FakeUIServices.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBVariant.h"

namespace {

// Text-list entries by key; records the option byte of the last request.
class cFakeResourceManager final : public cFakeResourceManagerBase {
public:
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                     uint32_t) override {
        lastOption = option1;
        auto it = texts.find(Key(key.type, key.group, key.instance));
        if (it == texts.end() || iid != kJBIID_cIJBString)
            return false;
        auto* text = new cXKString(it->second);
        return text->QueryInterface(iid, out);
    }
    bool HasRecord(const cJBResourceKey& key) override {
        return texts.count(Key(key.type, key.group, key.instance)) != 0;
    }
    std::map<Key, std::string> texts;
    uint32_t lastOption = 0;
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

TEST(ValueReaders, AcceptWholeTextsOnly) {
    struct BoolCase {
        const char* text;
        bool ok;
        bool value;
    };
    for (const BoolCase& c : std::initializer_list<BoolCase>{{"true", true, true},
                                                              {" FALSE ", true, false},
                                                              {"Yes", true, true},
                                                              {"off", true, false},
                                                              {"2", true, true},
                                                              {"0", true, false},
                                                              {"truth", false, false},
                                                              {"", false, false}}) {
        bool out = !c.value;
        EXPECT_EQ(JBReadBoolValue(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : !c.value) << c.text;  // untouched on failure
    }

    struct IntCase {
        const char* text;
        bool signedOk;
        int32_t signedValue;
        bool unsignedOk;
        uint32_t unsignedValue;
    };
    for (const IntCase& c : std::initializer_list<IntCase>{
             {"3", true, 3, true, 3},
             {"-2147483648", true, INT32_MIN, false, 0},
             {"2147483648", false, 0, true, 0x80000000u},
             {"4294967295", false, 0, true, 0xFFFFFFFFu},
             {"4294967296", false, 0, false, 0},
             {"0x1F", true, 31, true, 31},
             {"99999999999999999999999", false, 0, false, 0},
             {"3.5", false, 0, false, 0},
             {"-", false, 0, false, 0},
             {"0x", false, 0, false, 0}}) {
        int32_t s = 77;
        uint32_t u = 77;
        EXPECT_EQ(JBReadSint32Value(c.text, s), c.signedOk) << c.text;
        EXPECT_EQ(s, c.signedOk ? c.signedValue : 77) << c.text;
        EXPECT_EQ(JBReadUint32Value(c.text, u), c.unsignedOk) << c.text;
        EXPECT_EQ(u, c.unsignedOk ? c.unsignedValue : 77u) << c.text;
    }

    float f = 0;
    EXPECT_TRUE(JBReadFloatValue(" 1.5 ", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(JBReadFloatValue("1e300", f));  // saturates instead of overflowing
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    f = 7;
    for (const char* bad : {"1,5", "", "nan", "1.5x"})
        EXPECT_FALSE(JBReadFloatValue(bad, f)) << bad;
    EXPECT_EQ(f, 7.0f);
}

// ---------------------------------------------------------------- resource keys

// The segment that holds every key of group 0x6F000001; the persistence
// system gives it the local group id 0x7F000042.
class cFakeManager final : public cFakeResourceManagerBase {
public:
    bool FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) override {
        if (key.group != 0x6F000001u)
            return false;
        *out = segment.Get();
        segment->AddRef();
        return true;
    }
    cJBRefPtr<cFakeSegmentBase> segment{new cFakeSegmentBase};
};

class cFakePersistSystem final : public cFakePersistSystemBase {
public:
    cIJBPersistResourceManager* GetResourceManager() override { return manager.Get(); }
    uint32_t HashGroupNameOfSegment(cIJBPersistDBSegment* asked) override {
        return asked == manager->segment.Get() ? 0x7F000042u : 0x7F0000FFu;
    }
    cJBRefPtr<cFakeManager> manager{new cFakeManager};
};

// The owner of stored keys: a game segment with its own group; as a package
// it may keep no group of its own.
class cFakeKeyContext final : public cJBUnknownImplOf<cIQHPersistDBSegment>, public cIQHPersistDBSegmentPackedFile {
public:
    explicit cFakeKeyContext(cIJBPersistDBSegment* segment) : mSegment(segment) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (isPackage && JBAnswerInterface(static_cast<cIQHPersistDBSegmentPackedFile*>(this), iid, out,
                                           {kJBIID_cIQHPersistDBSegmentPackedFile}))
            return true;
        return JBAnswerInterface(static_cast<cIQHPersistDBSegment*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersistDBSegment});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return mSegment; }
    uint32_t GetDefaultGroup() override { return 0x12345678; }
    void SetDefaultGroup(uint32_t) override {}
    uint32_t GetMountClass() override { return 0; }
    void SetMountClass(uint32_t) override {}
    void AddKeyMapperA(cIQHPersistDBKeyMapper*) override {}
    void AddKeyMapperB(cIQHPersistDBKeyMapper*) override {}
    bool MapKeyB(const cJBResourceKey&, cJBResourceKey&) override { return false; }
    bool MapKeyA(const cJBResourceKey&, cJBResourceKey&) override { return false; }
    bool SetTypeRank(uint32_t, int32_t) override { return false; }
    int32_t GetTypeRank(uint32_t) override { return -1; }
    int32_t GetGroupAssignment() override { return assignment; }
    void SetGroupAssignment(int32_t value) override { assignment = value; }

    bool isPackage = false;
    int32_t assignment = 0;

private:
    cIJBPersistDBSegment* mSegment;
};

class ResourceKeyPropertiesTest : public LocalizedStringTest {
protected:
    void SetUp() override {
        LocalizedStringTest::SetUp();
        mPersist = new cFakePersistSystem;
        ASSERT_TRUE(mFrameWork->RegisterService(mPersist));
    }
    static cJBResourceKey Key(uint32_t type, uint32_t group, uint32_t instance) {
        cJBResourceKey key;
        key.type = type;
        key.group = group;
        key.instance = instance;
        key.instanceHigh = 9;
        return key;
    }
    cFakePersistSystem* mPersist = nullptr;
};

TEST_F(ResourceKeyPropertiesTest, KeysRoundTripUnderAPrefix) {
    cJBPropertySetString properties;
    EXPECT_TRUE(WriteResourceKeyProperties(Key(1, 0x22, 3), "icon", properties));
    ASSERT_TRUE(properties.HasProperty("iconrestypeid"));
    AnyUint32 value;
    ASSERT_TRUE(properties.CopyPropertyTo("icongroupid", value));
    EXPECT_EQ(value.Get(), 0x22u);
    EXPECT_EQ(properties.Count(), 3u);  // the instance-high word is not stored

    cJBResourceKey read = Key(0, 0, 0);
    EXPECT_TRUE(ReadResourceKeyProperties(read, "icon", properties, nullptr));
    EXPECT_EQ(read.type, 1u);
    EXPECT_EQ(read.group, 0x22u);
    EXPECT_EQ(read.instance, 3u);
    EXPECT_EQ(read.instanceHigh, 9u);

    // Missing or mistyped properties leave their words alone.
    cJBResourceKey other = Key(5, 6, 7);
    EXPECT_TRUE(ReadResourceKeyProperties(other, "none", properties, nullptr));
    EXPECT_EQ(other.type, 5u);
    properties.RemoveProperty("iconid");
    properties.SetProperty("iconid", AnyString("3"));
    EXPECT_TRUE(ReadResourceKeyProperties(other, "icon", properties, nullptr));
    EXPECT_EQ(other.type, 1u);
    EXPECT_EQ(other.instance, 7u);

    // A package group is stored as the package's local id; without a package
    // holding the key it is stored as it is.
    WriteResourceKeyProperties(Key(1, 0x6F000001, 3), "", properties);
    ASSERT_TRUE(properties.CopyPropertyTo("groupid", value));
    EXPECT_EQ(value.Get(), 0x7F000042u);
    WriteResourceKeyProperties(Key(1, 0x6F000002, 3), "", properties);
    ASSERT_TRUE(properties.CopyPropertyTo("groupid", value));
    EXPECT_EQ(value.Get(), 0x6F000002u);
}

TEST_F(ResourceKeyPropertiesTest, LocalGroupsResolveAgainstTheContext) {
    struct Case {
        uint32_t stored;
        bool withContext;
        bool packageGaveUpGroup;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, true, false, 0x12345678},  // unset: the context's group
        {0x7F000042, true, false, 0x12345678},  // the package's local id
        {0x7F000043, true, false, 0x7F000043},  // another package's local id
        {0x22, true, false, 0x22},              // a global group
        {0x7F000042, false, false, 0x7F000042}, // nothing to resolve against
        {0xFFFFFFFF, true, true, 0xFFFFFFFF},   // the package has no group
        {0x7F000042, true, true, 0x7F000042},   // nor are its local ids its own
    };
    for (const Case& c : cases) {
        cJBPropertySetString properties;
        properties.SetProperty("groupid", AnyUint32(c.stored));
        cJBRefPtr<cFakeKeyContext> context(new cFakeKeyContext(mPersist->manager->segment.Get()));
        context->isPackage = true;
        context->assignment = c.packageGaveUpGroup ? -1 : 0x7F000042;
        cJBResourceKey key = Key(0, 0, 0);
        EXPECT_TRUE(ReadResourceKeyProperties(key, "", properties,
                                              c.withContext ? static_cast<cIQHPersistDBSegment*>(context.Get()) : nullptr));
        EXPECT_EQ(key.group, c.expected) << std::hex << c.stored;
    }
    // An object that is not a game segment is ignored.
    cJBRefPtr<cFakeSegmentBase> stranger(new cFakeSegmentBase);
    cJBPropertySetString properties;
    properties.SetProperty("groupid", AnyUint32(0xFFFFFFFF));
    cJBResourceKey key = Key(0, 0, 0);
    ReadResourceKeyProperties(key, "", properties, stranger.Get());
    EXPECT_EQ(key.group, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- user data

class cFakeVariableTarget final : public cJBUnknownImplOf<cIJBVariableTarget> {
public:
    bool SetVariable(const char* name, const char* value) override {
        seen.push_back(std::string(name) + "=" + value);
        return true;
    }
    std::vector<std::string> seen;
};

TEST(UserDataVariable, SetOnlyWhenTheDirectoryIsKnown) {
    cJBRefPtr<cFakeVariableTarget> target(new cFakeVariableTarget);
    SetUserDirectoryLookup(nullptr);
    SetUserDataVariable(target.Get());
    SetUserDirectoryLookup([](uint32_t, cIJBString&) { return false; });
    SetUserDataVariable(target.Get());
    EXPECT_TRUE(target->seen.empty());
    SetUserDirectoryLookup([](uint32_t id, cIJBString& out) {
        out.SetCStr(id == kJBUserDataDirectory ? "/data/user" : "wrong");
        return true;
    });
    SetUserDataVariable(target.Get());
    SetUserDataVariable(nullptr);
    SetUserDirectoryLookup(nullptr);
    EXPECT_EQ(target->seen, std::vector<std::string>{"USER_DATA=/data/user"});
}

// ---------------------------------------------------------------- windows

// Answers the game's condition questions from a table and records the
// window messages it hears.
class cFakeGame final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool DoMessage(cIJBMessage* message) override {
        std::string text;
        cIJBString* string = nullptr;
        if (message->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(&string)) && string) {
            text = string->CStr();
            string->Release();
        }
        if (message->GetType() == kJBMsgConditionQuery) {
            auto* value = static_cast<cIJBString*>(static_cast<void*>(message->GetInterface()));
            const auto it = answers.find(text);
            if (it != answers.end() && value && it->second == value->CStr())
                message->SetData1(1);
            return true;
        }
        auto* window = dynamic_cast<cFakeWin*>(static_cast<cIJBWin*>(
            static_cast<void*>(message->GetInterface())));
        char type[16];
        snprintf(type, sizeof type, "%08X", message->GetType());
        heard.push_back(std::string(type) + " " + (window ? window->name : "?") +
                        (text.empty() ? "" : " " + text));
        return true;
    }
    std::map<std::string, std::string> answers;
    std::vector<std::string> heard;
};

class WindowScriptTest : public LocalizedStringTest {
protected:
    void SetUp() override {
        LocalizedStringTest::SetUp();
        mProperties = new cFakeAppProperties;
        ASSERT_TRUE(mFrameWork->RegisterService(mProperties));
        auto& set = mProperties->properties;
        set.SetProperty("showgrid", AnyBoolean(true));
        set.SetProperty("mode", AnySint32(3));
        set.SetProperty("count", AnyUint32(7));
        set.SetProperty("speed", AnyFloat32(1.5f));
        set.SetProperty("name", AnyString("Alice"));
        set.SetProperty("where", AnyVector3());
    }
    void TearDown() override {
        if (mGame && GetMessageServer())
            GetMessageServer()->Unsubscribe(mGame.Get(), 0);
        LocalizedStringTest::TearDown();
    }
    void AddMessageServer() {
        void* server = nullptr;
        ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService,
                                           &server));
        auto service = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(server));
        ASSERT_TRUE(mFrameWork->RegisterService(service.Get()));
        mGame = cJBRefPtr<cFakeGame>(new cFakeGame);
        mGame->answers["season"] = "summer";
        ASSERT_TRUE(GetMessageServer()->Subscribe(mGame.Get(), 0));
    }
    cFakeWin* Win(const char* name, cFakeWin::eKind kind = cFakeWin::eKind::kPlain) {
        mWindows.emplace_back(new cFakeWin(name, kind, log));
        return mWindows.back().Get();
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    cFakeAppProperties* mProperties = nullptr;
    cJBRefPtr<cFakeGame> mGame;
    std::vector<cJBRefPtr<cFakeWin>> mWindows;
};

TEST_F(WindowScriptTest, ConditionsCombineTestsLeftToRight) {
    AddMessageServer();
    struct Case {
        const char* text;
        bool entry;
        bool ok;
        bool result;
    };
    const Case cases[] = {
        {"showGrid=true and mode!=2", false, true, true},
        {"showgrid=false or mode=3", false, true, true},
        {"showgrid=true and mode=2", true, true, false},
        // A leading connective joins the tests with the entry value.
        {"and showgrid=true mode=3", false, true, false},
        {"or mode=2", true, true, true},
        {"name=ALICE", false, true, true},                 // strings ignore case
        {"count=0x7 AND speed=1.5", false, true, true},
        {"speed=1,5", true, true, false},                  // not a number: the test is false
        {"mode=3 xor showgrid=true", false, false, false},
        {"where=1", false, false, false},                  // a vector cannot be compared
        {"season=summer", false, true, true},              // asked of the game
        {"season!=summer", true, true, false},
        {"season=winter", true, true, false},
        {"", true, true, true},                            // no tokens: the entry value
    };
    for (const Case& c : cases) {
        cFakeWin* window = Win("w");
        window->Set(kJBWinPropKeepCondition, c.text);
        bool result = c.entry;
        EXPECT_EQ(EvaluateWindowCondition(kJBWinPropKeepCondition, window, result), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_EQ(result, c.result) << c.text;
        }
    }
    bool result = true;
    EXPECT_FALSE(EvaluateWindowCondition(kJBWinPropKeepCondition, Win("bare"), result));
    EXPECT_FALSE(EvaluateWindowCondition(kJBWinPropKeepCondition, nullptr, result));
}

TEST_F(WindowScriptTest, QuestionsToTheGameFailWithoutAMessageServer) {
    cFakeWin* window = Win("w");
    window->Set(kJBWinPropKeepCondition, "season=summer");
    bool result = true;
    EXPECT_FALSE(EvaluateWindowCondition(kJBWinPropKeepCondition, window, result));
    window->Set(kJBWinPropKeepCondition, "mode=3");
    EXPECT_TRUE(EvaluateWindowCondition(kJBWinPropKeepCondition, window, result));
}

TEST_F(WindowScriptTest, ApplySetsFlagsAndSendsTheText) {
    AddMessageServer();
    cFakeWin* window = Win("w");
    EXPECT_FALSE(ApplyWindowConditions(window));
    window->Set(kJBWinPropFlag1Condition, "mode=3");
    window->Set(kJBWinPropFlag2Condition, "mode=4");
    window->Set(kJBWinPropNotifyText, "hello");
    window->flags = 2;
    EXPECT_TRUE(ApplyWindowConditions(window));
    EXPECT_EQ(window->flags, 1u);
    EXPECT_EQ(mGame->heard, std::vector<std::string>{"0F70F296 w hello"});

    // A condition that fails leaves its flag as it was.
    cFakeWin* other = Win("o");
    other->Set(kJBWinPropFlag1Condition, "mode=3 xor mode=4");
    other->flags = 1;
    EXPECT_FALSE(ApplyWindowConditions(other));
    EXPECT_EQ(other->flags, 1u);
}

TEST_F(WindowScriptTest, CreatesTreesAndPreparesTheirTopWindows) {
    AddMessageServer();
    auto* scripts = new cFakeWinScriptService(log);
    ASSERT_TRUE(mFrameWork->RegisterService(scripts));
    cFakeWin* holder = scripts->AddScript(kJBWindowScriptGroup, 0x55);
    cFakeWin* generic = holder->AddChild(1, Win("gen", cFakeWin::eKind::kGeneric));
    generic->Set(kJBWinPropAnnounce, true);
    cFakeWin* button = holder->AddChild(2, Win("button", cFakeWin::eKind::kButton));
    button->flags = 0x8001;
    cFakeWin* edit = holder->AddChild(3, Win("edit", cFakeWin::eKind::kTextEdit));
    edit->AddChild(0, Win("two", cFakeWin::eKind::kValue))->value = 2;
    edit->AddChild(1, Win("one", cFakeWin::eKind::kValue))->value = 1;
    edit->Set(kJBWinPropFlag1Condition, "showgrid=true");
    cFakeWin* hidden = holder->AddChild(4, Win("hidden", cFakeWin::eKind::kGeneric));
    hidden->Set(kJBWinPropKeepCondition, "mode=2");
    hidden->Set(kJBWinPropFlag1Condition, "showgrid=true");

    auto* owner = reinterpret_cast<cIJBWinProc*>(&log);  // only passed through
    cIJBWinTree* tree = nullptr;
    ASSERT_TRUE(CreateWindowFromScript(0x55, 42, owner, &tree, false));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetTopWindowCount(), 3u);
    tree->Release();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "reader argument 42", "reader option 0", "read 0 A99D8A11 55",
                             "gen option 4 off", "button flag 32768 off", "edit secondary two",
                             "edit primary one", "edit flag 1 on", "hidden option 4 off",
                             "script destroys hidden", "gen owner"}));
    EXPECT_EQ(button->flags, 1u);
    EXPECT_EQ(hidden->flags, 0u);  // a removed window is not configured further
    EXPECT_EQ(generic->owner, owner);
    GetMessageServer()->DeliverPosted();
    EXPECT_EQ(mGame->heard, std::vector<std::string>{"0E9DD622 gen"});

    // Without out the tree is shut; a missing script or reader gives false.
    EXPECT_TRUE(CreateWindowFromScript(0x55, 0, nullptr, nullptr, false));
    EXPECT_EQ(TakeLog().back(), "tree shut 0");
    EXPECT_FALSE(CreateWindowFromScript(0x56, 0, nullptr, &tree, false));
    EXPECT_EQ(tree, nullptr);
    scripts->hasReader = false;
    TakeLog();
    EXPECT_FALSE(CreateWindowFromScript(0x55, 0, nullptr, nullptr, false));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(WindowScriptTest, ScreenSizeScriptsAreUsedWhenTheyExist) {
    EXPECT_FALSE(CreateWindowFromScript(0x55, 0, nullptr, nullptr, true));  // no service

    auto* scripts = new cFakeWinScriptService(log);
    ASSERT_TRUE(mFrameWork->RegisterService(scripts));
    auto* manager = new cFakeWinManager(log);
    ASSERT_TRUE(mFrameWork->RegisterService(manager));
    cFakeResourceManager* resources = AddResources();
    resources->texts[{0, 0x10240768, 0x55}] = "";
    scripts->AddScript(0x10240768, 0x55);
    scripts->AddScript(kJBWindowScriptGroup, 0x55);

    struct Case {
        uint32_t width, height;
        const char* read;
    };
    for (const Case& c : {Case{1024, 768, "read 0 10240768 55"},
                          Case{1280, 1024, "read 0 A99D8A11 55"},  // no such resource
                          Case{1024, 700, "read 0 A99D8A11 55"}})  {  // 800 by 600
        manager->root->width = c.width;
        manager->root->height = c.height;
        TakeLog();
        EXPECT_TRUE(CreateWindowFromScript(0x55, 0, nullptr, nullptr, true));
        EXPECT_EQ(TakeLog().at(2), c.read) << c.width;
    }
    resources->texts[{0, 0x08000600, 0x55}] = "";
    TakeLog();
    EXPECT_FALSE(CreateWindowFromScript(0x55, 0, nullptr, nullptr, true));  // no such script
    EXPECT_EQ(TakeLog().at(2), "read 0 8000600 55");
}

}  // namespace
