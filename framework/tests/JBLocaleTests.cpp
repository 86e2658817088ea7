#include "framework/text/h/JBLocale.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

const std::string kNbsp = "\xC2\xA0";

// A locale object for one language, released at the end of the scope.
class Locale {
public:
    explicit Locale(uint32_t language) : mLocale(JBCreateLocaleObject(language)) {
        mLocale->AddRef();
    }
    ~Locale() { mLocale->Release(); }
    cIJBLocale* operator->() { return mLocale; }
    cIJBLocale& operator*() { return *mLocale; }

private:
    cIJBLocale* mLocale;
};

std::string S(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

std::string Time(uint32_t language, int h, int m, int s) {
    Locale locale(language);
    cXKString out;
    EXPECT_TRUE(locale->FormatTime(h, m, s, out));
    return S(out);
}

std::string Date(uint32_t language, uint32_t month, uint32_t day, uint32_t year, uint32_t style) {
    Locale locale(language);
    cXKString out;
    EXPECT_TRUE(locale->FormatDate(month, day, year, out, style));
    return S(out);
}

// A locale service that the test owns outright.
class LocaleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(JBCreateLocaleService()->QueryInterface(kJBIID_cIJBLocaleService,
                                                            reinterpret_cast<void**>(&mService)));
    }
    void TearDown() override { mService->Release(); }
    cIJBLocaleService* mService = nullptr;
};

TEST(Locale, FormatTimeClocksAndMissingParts) {
    struct Case {
        uint32_t language;
        int h, m, s;
        const char* expected;
    } cases[] = {
        {1, 0, 5, -1, "12:05 am"},  {1, 13, 5, 9, "1:05:09 pm"}, {1, 25, 61, -1, "1:01 am"},
        {1, 12, 0, 0, "12:00:00 pm"}, {1, 7, -1, 30, "7 am"},    {42, 23, 59, -1, "11:59 pm"},
        {4, 9, -1, -1, "09:00"},    {2, 9, 5, 7, "09:05:07"},    {8, 9, 5, -1, "09.05"},
        {9, 9, 5, 7, "9.05.07"},    {26, 9, 5, 7, "9.05:07"},    {26, 9, -1, -1, "9.00"},
        {15, 18, 3, -1, "18:03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Time(c.language, c.h, c.m, c.s), c.expected) << c.language << " " << c.h;
}

TEST(Locale, FormatDateStylesByLanguageGroup) {
    struct Case {
        uint32_t language, month, day, year, style;
        const char* expected;
    } cases[] = {
        {1, 3, 14, 2004, 0, "3/14/2004"},       {4, 3, 14, 2004, 0, "14.3.2004"},
        {9, 3, 14, 2004, 0, "2004-03-14"},      {1, 3, 14, 2004, 2, "March 14, 2004"},
        {2, 3, 14, 2004, 4, "14 Mar., 2004"},   {1, 3, 14, 5, 0, "3/14/05"},
        {1, 3, 14, 999, 1, "3/999"},            {1, 3, 14, 12345, 3, "March 12345"},
        {7, 3, 14, 2004, 0, "14-3-2004"},       {3, 8, 1, 2004, 2, "1 Août, 2004"},
        {9, 3, 14, 2004, 4, "14 Mar. 2004"},    {15, 3, 14, 2004, 0, "2004/3/14"},
        {15, 3, 14, 2004, 2, "2004.3 月.14"},   {17, 3, 14, 2004, 3, "2004 3月"},
        {1, 3, 14, 2004, 4, "Mar. 14, 2004"},   {1, 3, 14, 2004, 5, "Mar. 2004"},
        {21, 3, 14, 2004, 3, "Untranslated 2004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Date(c.language, c.month, c.day, c.year, c.style), c.expected)
            << c.language << " style " << c.style;

    Locale locale(1);
    cXKString out("kept");
    EXPECT_FALSE(locale->FormatDate(3, 14, 2004, out, 6));
    EXPECT_EQ(S(out), "kept");
}

TEST(Locale, NameTablesAndUntranslated) {
    Locale german(4);
    cXKString out;
    EXPECT_TRUE(german->GetDayName(1, out));
    EXPECT_EQ(S(out), "Montag");
    EXPECT_TRUE(german->GetShortMonthName(3, out));
    EXPECT_EQ(S(out), "Mär");
    EXPECT_TRUE(german->GetMonthName(12, out));
    EXPECT_EQ(S(out), "Dezember");

    Locale japanese(15);
    EXPECT_TRUE(japanese->GetShortMonthName(10, out));
    EXPECT_EQ(S(out), "10 月");

    // A language without names keeps what out held, and fills an empty out.
    Locale hindi(21);
    cXKString kept("kept");
    EXPECT_TRUE(hindi->GetDayName(1, kept));
    EXPECT_EQ(S(kept), "kept");
    cXKString empty;
    EXPECT_FALSE(hindi->GetMonthName(1, empty));
    EXPECT_EQ(S(empty), "Untranslated");
    cXKString outOfRange;
    EXPECT_FALSE(german->GetDayName(8, outOfRange));
    EXPECT_EQ(S(outOfRange), "Untranslated");
}

TEST(Locale, FormatIntegerGroupsDigits) {
    struct Case {
        uint32_t language;
        int64_t value;
        std::string expected;
    } cases[] = {
        {1, -1234567, "-1,234,567"},
        {3, -1234567, "-1" + kNbsp + "234" + kNbsp + "567"},
        {1, 999, "999"},
        {1, 5000000000LL, "5,000,000,000"},
        {4, 1000, "1.000"},
        {1, INT64_MIN, "-9,223,372,036,854,775,808"},
        {1, 0, "0"},
    };
    for (const Case& c : cases) {
        Locale locale(c.language);
        cXKString out;
        EXPECT_TRUE(locale->FormatInteger(c.value, out));
        EXPECT_EQ(S(out), c.expected) << c.value;
    }
}

TEST(Locale, FormatCurrencyPlacesSymbolAndSign) {
    Locale english(1);
    cXKString out;
    EXPECT_TRUE(english->FormatCurrency(1234, out, nullptr));
    EXPECT_EQ(S(out), "$1,234");
    EXPECT_TRUE(english->FormatCurrency(-1234, out, nullptr));
    EXPECT_EQ(S(out), "-$1,234");
    cXKString symbol("§");
    EXPECT_TRUE(english->FormatCurrency(5, out, &symbol));
    EXPECT_EQ(S(out), "§5");

    Locale french(3);
    JBSetLocalCurrency(*french, true);
    EXPECT_TRUE(french->FormatCurrency(1234, out, nullptr));
    EXPECT_EQ(S(out), "1" + kNbsp + "234" + kNbsp + "€");

    Locale danish(8);
    JBSetLocalCurrency(*danish, true);
    EXPECT_TRUE(danish->FormatCurrency(-1234, out, nullptr));
    EXPECT_EQ(S(out), "€" + kNbsp + "-1.234");

    Locale norwegian(10);
    JBSetLocalCurrency(*norwegian, true);
    EXPECT_TRUE(norwegian->FormatCurrency(-1234, out, nullptr));
    EXPECT_EQ(S(out), "-1" + kNbsp + "234€");

    // No symbol known: an empty out becomes "Untranslated".
    Locale latin(31);
    JBSetLocalCurrency(*latin, true);
    cXKString none;
    EXPECT_FALSE(latin->GetCurrencySymbol(none));
    EXPECT_EQ(S(none), "Untranslated");
}

TEST(Locale, FormatCurrencyValueAndNumberUseTheDisplaySeparator) {
    Locale english(1);
    cXKString out;
    EXPECT_TRUE(english->FormatCurrencyValue(1234.5, out, "Total: %.2f%%", nullptr));
    EXPECT_EQ(S(out), "Total: $1,234.50%");
    EXPECT_TRUE(english->FormatCurrencyValue(-1234567.26, out, "%.1f", nullptr));
    EXPECT_EQ(S(out), "-$1,234,567.3");
    EXPECT_TRUE(english->FormatCurrencyValue(12.5, out, "%8.1f", nullptr));
    EXPECT_EQ(S(out), "$    12.5");

    Locale french(3);
    JBSetLocalCurrency(*french, true);
    EXPECT_TRUE(french->FormatCurrencyValue(1234.5, out, "%.2f", nullptr));
    EXPECT_EQ(S(out), "1" + kNbsp + "234,50" + kNbsp + "€");

    // Only one floating-point conversion is accepted; out is left empty.
    for (const char* bad : {"%d", "no conversion", "%s", "%lf", "%*f"}) {
        cXKString refused("x");
        EXPECT_FALSE(english->FormatCurrencyValue(1.0, refused, bad, nullptr)) << bad;
        EXPECT_EQ(S(refused), "") << bad;
    }

    EXPECT_TRUE(french->FormatNumber(1.5, out, "%.1f"));
    EXPECT_EQ(S(out), "1,5");
    EXPECT_TRUE(english->FormatNumber(1.5, out, "%.1f km."));
    EXPECT_EQ(S(out), "1.5 km.");
    EXPECT_TRUE(french->FormatNumber(2.25, out, "100%% = %g."));
    EXPECT_EQ(S(out), "100% = 2,25.");
    EXPECT_FALSE(english->FormatNumber(1.0, out, "%d"));
    EXPECT_FALSE(english->FormatNumber(1.0, out, "%f %f"));
}

TEST(Locale, SeparatorsFlagsAndCodePages) {
    struct Case {
        uint32_t language;
        const char* group;
        bool groupKnown;
        const char* point;
        bool pointKnown;
        int32_t codePage;
    } cases[] = {
        {1, ",", true, ".", true, 1252},          {4, ".", true, ",", true, 1252},
        {13, "\xC2\xA0", true, ",", true, 1250},  {21, ",", false, ".", false, 1252},
        {15, ",", true, ".", true, 932},          {27, ",", false, ".", false, 1253},
        {23, ",", false, ".", false, 1251},       {19, ",", true, ".", true, 874},
    };
    for (const Case& c : cases) {
        Locale locale(c.language);
        cXKString group;
        cXKString point;
        EXPECT_EQ(locale->GetDigitGroupSeparator(group), c.groupKnown) << c.language;
        EXPECT_EQ(S(group), c.group) << c.language;
        EXPECT_EQ(locale->GetDecimalSeparator(point), c.pointKnown) << c.language;
        EXPECT_EQ(S(point), c.point) << c.language;
        EXPECT_EQ(locale->GetDefaultCodePage(), c.codePage) << c.language;
    }
    Locale japanese(15);
    EXPECT_FALSE(japanese->IsLanguageOtherThanUKOrJapanese());
    EXPECT_TRUE(japanese->IsFamilyNameFirst());
    EXPECT_EQ(japanese->GetNameOrder(), 1);
    EXPECT_TRUE(japanese->NeedsExtendedCharacters());
    Locale english(1);
    EXPECT_FALSE(english->NeedsExtendedCharacters());
    EXPECT_FALSE(english->IsCountryOtherThanUS());
    english->SetCountry(53);
    EXPECT_TRUE(english->IsCountryOtherThanUS());
}

TEST(Locale, JoinNamesOrderAndSeparator) {
    struct Case {
        uint32_t language;
        const char* given;
        const char* family;
        const char* expected;
    } cases[] = {
        {1, "Ann", "Lee", "Ann Lee"},     {15, "Ann", "Lee", "Lee Ann"},
        {18, "Ann", "Lee", "LeeAnn"},     {17, "Ann", "Lee", "Lee\xC2\xB7" "Ann"},
        {1, "", "Lee", "Lee"},            {15, "Ann", "", "Ann"},
    };
    for (const Case& c : cases) {
        Locale locale(c.language);
        cXKString out("old");
        locale->JoinNames(cXKString(c.given), cXKString(c.family), out);
        EXPECT_EQ(S(out), c.expected) << c.language;
    }
}

TEST(Locale, CaseMappingAndCompareBeyondAscii) {
    Locale locale(1);
    cXKString out;
    locale->MakeUpper(cXKString("straße, élan, привет, ωμέγα, ký tự"), out);
    EXPECT_EQ(S(out), "STRAßE, ÉLAN, ПРИВЕТ, ΩΜΈΓΑ, KÝ TỰ");
    locale->MakeLower(out, out);
    EXPECT_EQ(S(out), "straße, élan, привет, ωμέγα, ký tự");
    // Bytes that are not UTF-8 pass through unchanged.
    locale->MakeLower(cXKString("A\xFF" "B"), out);
    EXPECT_EQ(S(out), "a\xFF" "b");

    EXPECT_EQ(locale->Compare(cXKString("ÉCOLE"), cXKString("école"), false), 0);
    EXPECT_EQ(locale->Compare(cXKString("ÉCOLE"), cXKString("école"), true), -1);
    EXPECT_EQ(locale->Compare(cXKString("abc"), cXKString("abd"), true), -1);
    EXPECT_EQ(locale->Compare(cXKString("abcd"), cXKString("abc"), true), 1);
    EXPECT_EQ(locale->Compare(cXKString(""), cXKString(""), true), 0);
}

TEST(Locale, CountsReferencesAndAnswersItsIds) {
    cIJBLocale* locale = JBCreateLocaleObject(1);
    void* out = nullptr;
    ASSERT_TRUE(locale->QueryInterface(kJBIID_cIJBLocale, &out));
    EXPECT_EQ(out, locale);
    EXPECT_TRUE(locale->QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(locale->QueryInterface(kJBIID_cIJBLocaleService, &out));
    EXPECT_EQ(locale->Release(), 1u);
    EXPECT_EQ(locale->Release(), 0u);  // destroyed (the sanitizer checks)
}

TEST_F(LocaleServiceTest, LanguageTablesAndLookups) {
    cXKString out;
    EXPECT_TRUE(mService->GetLanguageName(out, 35));
    EXPECT_EQ(S(out), "Brazilian Portuguese");
    EXPECT_FALSE(mService->GetLanguageName(out, 45));
    EXPECT_EQ(S(out), "");
    EXPECT_FALSE(mService->HasLanguageName(out, 0 + 99));
    EXPECT_TRUE(mService->GetLanguageCode(out, 4));
    EXPECT_EQ(S(out), "de");
    EXPECT_TRUE(mService->GetCRTLocaleName(out, 3));
    EXPECT_EQ(S(out), "fra");
    EXPECT_FALSE(mService->GetCRTLocaleName(out, 0xFFFF));

    EXPECT_TRUE(mService->GetLanguageNativeName(out, 3));
    EXPECT_EQ(S(out), "FranÇais");
    EXPECT_TRUE(mService->GetLanguageNativeName(out, 15));
    EXPECT_EQ(S(out), "Untranslated");
    cXKString empty;
    EXPECT_FALSE(mService->GetLanguageNativeName(empty, 22));
    EXPECT_EQ(S(empty), "Untranslated");

    uint32_t id = 0;
    EXPECT_TRUE(mService->FindLanguageByCode(cXKString("DE"), id));
    EXPECT_EQ(id, 4u);
    EXPECT_FALSE(mService->FindLanguageByCode(cXKString("xx"), id));
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(mService->FindLanguageByName(cXKString("swiss GERMAN"), id));
    EXPECT_EQ(id, 39u);
    EXPECT_TRUE(mService->FindLanguageByNativeName(cXKString("español"), id));
    EXPECT_EQ(id, 6u);
    EXPECT_FALSE(mService->FindLanguageByNativeName(cXKString("Untranslated"), id));
    EXPECT_TRUE(mService->IsLanguageName(cXKString("Deutsch"), 4));
    EXPECT_FALSE(mService->IsLanguageName(cXKString("Deutsch"), 3));

    EXPECT_EQ(mService->GetWindowsLanguageId(2), 2057u);
    EXPECT_EQ(mService->GetWindowsLanguageId(24), 1u);
    EXPECT_EQ(mService->LanguageFromWindowsId(0x10000 | 3084), 3u);
    EXPECT_EQ(mService->LanguageFromWindowsId(20490), 6u);
    EXPECT_EQ(mService->LanguageFromWindowsId(2058), 42u);
    EXPECT_EQ(mService->LanguageFromWindowsId(4105), 1u);
    EXPECT_EQ(mService->GetBaseLanguage(25), 13u);
    EXPECT_EQ(mService->GetLanguageCountry(35), 6u);
    EXPECT_EQ(mService->GetLanguageCountry(99), 54u);
}

TEST_F(LocaleServiceTest, CountryTablesAndLookups) {
    cXKString out;
    EXPECT_TRUE(mService->GetCountryName(out, 23));
    EXPECT_EQ(S(out), "Hungray");
    EXPECT_FALSE(mService->GetCountryName(out, 57));
    EXPECT_EQ(S(out), "UnitedStates");
    EXPECT_FALSE(mService->GetCountryCode(out, 21));
    EXPECT_EQ(S(out), "");
    uint32_t id = 0;
    EXPECT_TRUE(mService->FindCountryByCode(cXKString("GB"), id));
    EXPECT_EQ(id, 53u);
    EXPECT_FALSE(mService->FindCountryByCode(cXKString(""), id));
    EXPECT_EQ(id, 54u);
    EXPECT_TRUE(mService->FindCountryByName(cXKString("new zealand"), id));
    EXPECT_EQ(id, 35u);
    EXPECT_EQ(mService->GetCountryLanguage(5), 38u);
    EXPECT_EQ(mService->GetCountryLanguage(17), 0u);

    EXPECT_TRUE(mService->SetCountry(0));
    EXPECT_EQ(mService->GetCountry(), 54u);
    EXPECT_TRUE(mService->SetCountry(19));
    EXPECT_EQ(mService->GetCountry(), 19u);
    EXPECT_TRUE(mService->GetLocaleObject(0)->IsCountryOtherThanUS());
}

TEST_F(LocaleServiceTest, OfferedLanguagesGateSetLanguage) {
    EXPECT_TRUE(mService->SetLanguage(5));  // every language is offered
    EXPECT_EQ(mService->GetLanguage(), 5u);
    EXPECT_FALSE(mService->SetLanguage(45));
    EXPECT_EQ(mService->GetLanguage(), 5u);

    mService->AddLanguage(1);
    mService->AddLanguage(9);
    mService->AddLanguage(45);  // not a language: ignored
    EXPECT_TRUE(mService->SetLanguage(0));
    EXPECT_EQ(mService->GetLanguage(), 1u);
    EXPECT_FALSE(mService->SetLanguage(5));
    EXPECT_EQ(mService->GetLanguage(), 1u);
    EXPECT_TRUE(mService->SetLanguage(9));

    std::vector<uint32_t> ids{77};
    mService->GetLanguageIds(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 9}));

    uint32_t next = 1;
    EXPECT_TRUE(mService->NextLanguage(next));
    EXPECT_EQ(next, 9u);
    EXPECT_FALSE(mService->NextLanguage(next));

    std::list<cXKString> names;
    mService->GetLanguageNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(S(names.front()), "Swedish");

    mService->RemoveLanguage(9);
    mService->RemoveLanguage(1);
    mService->GetLanguageNames(names);
    EXPECT_EQ(names.size(), 43u);  // 2 to 44
    EXPECT_EQ(S(names.back()), "Vietnamese");
}

TEST_F(LocaleServiceTest, EmbeddedAndCreatedLocaleObjects) {
    ASSERT_TRUE(mService->SetLanguage(3));
    cIJBLocale* embedded = mService->GetLocaleObject(0);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(mService->GetLocaleObject(3), embedded);
    EXPECT_EQ(mService->GetLocaleObject(4), nullptr);
    cXKString out;
    embedded->FormatNumber(1.5, out, "%.1f");
    EXPECT_EQ(S(out), "1,5");
    // A holder's reference pair leaves the embedded object alive.
    embedded->AddRef();
    embedded->Release();
    embedded->GetDayName(1, out);
    EXPECT_EQ(S(out), "Lundi");

    cIJBLocale* created = mService->CreateLocale(4);
    created->GetDayName(1, out);
    EXPECT_EQ(S(out), "Montag");
    EXPECT_EQ(created->Release(), 0u);

    void* iface = nullptr;
    ASSERT_TRUE(mService->QueryInterface(kJBIID_cIJBSystemService, &iface));
    auto* service = static_cast<cIJBSystemService*>(iface);
    EXPECT_EQ(service->GetServiceID(), kJBSID_Locale);
    EXPECT_EQ(service->GetServicePriority(), -3000000);
    service->Release();

    int64_t wide = 0;
    int32_t narrow = 0;
    EXPECT_TRUE(mService->ToLocalCurrency64(-5000000000LL, wide));
    EXPECT_EQ(wide, -5000000000LL);
    EXPECT_TRUE(mService->FromLocalCurrency32(-7, narrow));
    EXPECT_EQ(narrow, -7);
    EXPECT_EQ(mService->GetCurrencyRate(3), 1.0f);
}

TEST_F(LocaleServiceTest, SystemLanguageFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        uint32_t expected;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", 4}, {"fr_CA.UTF-8", "de_DE.UTF-8", 3}, {nullptr, "en_GB", 2},
        {nullptr, "pt_BR.utf8", 35}, {nullptr, "zh_TW", 18},              {nullptr, "C", 1},
        {nullptr, nullptr, 1},       {"", "es_MX", 42},
    };
    for (const Case& c : cases) {
        k2gtest::ScopedEnv env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_MESSAGES", nullptr);
        env.Set("LANG", c.lang);
        EXPECT_EQ(mService->GetSystemLanguage(), c.expected) << (c.lang ? c.lang : "-");
    }
}

// The service registered with the framework is what the cached accessor
// finds, three starts in a row.
TEST(LocaleService, FoundThroughTheAccessorAcrossRestarts) {
    for (int run = 0; run < 3; ++run) {
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        cIJBSystemService* service = nullptr;
        ASSERT_TRUE(JBCreateLocaleService()->QueryInterface(kJBIID_cIJBSystemService,
                                                            reinterpret_cast<void**>(&service)));
        ASSERT_TRUE(framework->RegisterService(service));
        cIJBLocaleService* locale = GetLocale();
        ASSERT_NE(locale, nullptr);
        EXPECT_TRUE(locale->SetLanguage(4));
        EXPECT_EQ(GetLocale()->GetLanguage(), 4u);
        service->Release();
        FrameWorkShutDown();
        delete framework;
        SetGlobalFrameWork(nullptr);
        EXPECT_EQ(GetLocale(), nullptr);
    }
}

}  // namespace
