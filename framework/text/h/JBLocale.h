#pragma once
// The locale service: the program's current language and country, the
// languages the installation offers, and how each language writes dates,
// times, numbers, money and people's names. Formatting goes through locale
// objects: the service embeds one for the current language and creates
// independent ones on request.
//
// Language ids run from 1 to 44, country ids from 1 to 56. Wherever an id is
// taken, 0 stands for the current language (or country). Texts are UTF-8.
//
// Stored numbers never follow the language: everything written to
// properties, files and scripts uses '.', and only the display formatters
// (FormatNumber, FormatCurrencyValue) use the language's decimal separator.

#include <cstdint>
#include <list>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cXKString;

constexpr uint32_t kJBIID_cIJBLocaleService = 0x0054B7D5;
constexpr uint32_t kJBIID_cIJBLocale = 0x1054B7D5;
constexpr uint32_t kJBCLSID_cJBLocaleService = 0xA3024279;
constexpr int32_t kJBLocaleServicePriority = -3000000;

constexpr uint32_t kJBLanguageCount = 44;
constexpr uint32_t kJBCountryCount = 56;
constexpr uint32_t kJBLanguageEnglish = 1;
constexpr uint32_t kJBCountryUnitedStates = 54;

class cIJBLocale : public cIJBUnknown {
public:
    // The digit-group text becomes one no-break space again.
    virtual bool ResetDigitGroupText() = 0;
    virtual bool Reserved4() = 0;
    // Name tables (day 1 = Monday, month 1 = January). A language without
    // names leaves out as it is, and turns an empty out into "Untranslated"
    // with the result false.
    virtual bool GetDayName(uint32_t day, cIJBString& out) = 0;
    virtual bool GetShortDayName(uint32_t day, cIJBString& out) = 0;
    virtual bool GetMonthName(uint32_t month, cIJBString& out) = 0;
    virtual bool GetShortMonthName(uint32_t month, cIJBString& out) = 0;
    // A negative minutes or seconds value leaves that part out.
    virtual bool FormatTime(int32_t hours, int32_t minutes, int32_t seconds, cIJBString& out) = 0;
    // Styles 0-5: numeric date, numeric month and year, long date, long
    // month and year, short date, short month and year. Others: false.
    virtual bool FormatDate(uint32_t month, uint32_t day, uint32_t year, cIJBString& out,
                            uint32_t style) = 0;
    virtual bool GetCurrencySymbol(cIJBString& out) = 0;
    virtual bool IsCurrencySymbolFirst() = 0;
    virtual bool IsCurrencySymbolSpaced() = 0;
    virtual bool GetDigitGroupSeparator(cIJBString& out) = 0;
    virtual bool GetDecimalSeparator(cIJBString& out) = 0;
    // symbol null: the language's currency symbol.
    virtual bool FormatCurrency(int64_t amount, cIJBString& out, const cIJBString* symbol) = 0;
    // format holds one floating-point conversion (f, e, g, E, G) with text
    // around it; false for any other conversion or none.
    virtual bool FormatCurrencyValue(double value, cIJBString& out, const char* format,
                                     const cIJBString* symbol) = 0;
    virtual bool FormatInteger(int64_t value, cIJBString& out) = 0;
    // For display: the format's floating-point conversion uses the
    // language's decimal separator. False when the format has a conversion
    // that does not take a double.
    virtual bool FormatNumber(double value, cIJBString& out, const char* format) = 0;
    // Simple Unicode case mapping; source and destination may be the same.
    virtual void MakeLower(const cIJBString& source, cIJBString& destination) = 0;
    virtual void MakeUpper(const cIJBString& source, cIJBString& destination) = 0;
    // -1, 0 or 1 in code-point order; caseSensitive false compares the
    // lower-case forms.
    virtual int Compare(const cIJBString& a, const cIJBString& b, bool caseSensitive) = 0;
    virtual int32_t GetDefaultCodePage() = 0;
    virtual bool IsCodePageOfLanguage(int32_t codePage) = 0;
    virtual bool IsLanguageOtherThanUKOrJapanese() = 0;
    virtual bool IsCountryOtherThanUS() = 0;
    virtual bool IsFamilyNameFirst() = 0;
    virtual void JoinNames(const cIJBString& givenName, const cIJBString& familyName,
                           cIJBString& out) = 0;
    // 1 where the family name comes first, else 0.
    virtual int32_t GetNameOrder() = 0;
    virtual bool NeedsExtendedCharacters() = 0;
    virtual ~cIJBLocale() = default;
    virtual void SetLanguage(uint32_t language) = 0;
    virtual void SetCountry(uint32_t country) = 0;
};

class cIJBLocaleService : public cIJBUnknown {
public:
    virtual bool Reserved3() = 0;
    virtual bool Reserved4() = 0;
    // Ids 1-44 join the offered languages; an empty set offers them all.
    virtual void AddLanguage(uint32_t language) = 0;
    virtual void RemoveLanguage(uint32_t language) = 0;
    virtual uint32_t GetLanguage() = 0;
    // 0 means 1. False for a language that is not offered or not known; the
    // current language then stays.
    virtual bool SetLanguage(uint32_t language) = 0;
    virtual bool IsLanguageAvailable(uint32_t language) = 0;
    // From the environment (LC_ALL, LC_MESSAGES, LANG); 1 when none says.
    virtual uint32_t GetSystemLanguage() = 0;
    virtual uint32_t GetWindowsLanguageId(uint32_t language) = 0;
    virtual uint32_t LanguageFromWindowsId(uint32_t windowsId) = 0;
    virtual bool GetCRTLocaleName(cIJBString& out, uint32_t language) = 0;
    // Moves to the next offered language id; false past the last one.
    virtual bool NextLanguage(uint32_t& language) = 0;
    virtual bool HasLanguageName(cIJBString& out, uint32_t language) = 0;
    virtual bool GetLanguageName(cIJBString& out, uint32_t language) = 0;
    virtual bool GetLanguageNativeName(cIJBString& out, uint32_t language) = 0;
    virtual bool FindLanguageByName(const cIJBString& name, uint32_t& language) = 0;
    virtual bool FindLanguageByNativeName(const cIJBString& name, uint32_t& language) = 0;
    // True when name is the language's English name, native name or code
    // (case ignored).
    virtual bool IsLanguageName(const cIJBString& name, uint32_t language) = 0;
    virtual bool GetLanguageDisplayName(cIJBString& out, uint32_t language) = 0;
    virtual bool GetLanguageNativeDisplayName(cIJBString& out, uint32_t language) = 0;
    virtual uint32_t GetBaseLanguage(uint32_t language) = 0;
    virtual bool GetLanguageCode(cIJBString& out, uint32_t language) = 0;
    virtual bool FindLanguageByCode(const cIJBString& code, uint32_t& language) = 0;
    virtual bool GetCountryCode(cIJBString& out, uint32_t country) = 0;
    virtual bool FindCountryByCode(const cIJBString& code, uint32_t& country) = 0;
    virtual uint32_t GetCountry() = 0;
    virtual bool SetCountry(uint32_t country) = 0;
    virtual uint32_t GetCountryLanguage(uint32_t country) = 0;
    virtual uint32_t GetLanguageCountry(uint32_t language) = 0;
    virtual int32_t GetTimeZoneBias() = 0;
    virtual bool SetOption(uint32_t option) = 0;
    virtual bool GetCountryName(cIJBString& out, uint32_t country) = 0;
    virtual bool GetCountryNativeName(cIJBString& out, uint32_t country) = 0;
    virtual bool FindCountryByName(const cIJBString& name, uint32_t& country) = 0;
    virtual bool FindCountryByNativeName(const cIJBString& name, uint32_t& country) = 0;
    // The embedded locale object when language (0 = current) is the current
    // language, else null. No reference is taken: do not keep it beyond the
    // service's life.
    virtual cIJBLocale* GetLocaleObject(uint32_t language) = 0;
    // A new locale object with one reference.
    virtual cIJBLocale* CreateLocale(uint32_t language) = 0;
    virtual float GetCurrencyRate(uint32_t currency) = 0;
    virtual void SetCurrencyRate(uint32_t currency, float rate) = 0;
    // Currency conversions; every currency is the local one, so values pass
    // unchanged.
    virtual bool ToLocalCurrency64(int64_t value, int64_t& out) = 0;
    virtual bool ToLocalCurrency32(int32_t value, int32_t& out) = 0;
    virtual bool FromLocalCurrency64(int64_t value, int64_t& out) = 0;
    virtual bool FromLocalCurrency32(int32_t value, int32_t& out) = 0;
    // English names of the languages that NextLanguage yields from 1.
    virtual void GetLanguageNames(std::list<cXKString>& names) = 0;
    // The offered set in ascending order.
    virtual void GetLanguageIds(std::vector<uint32_t>& ids) = 0;

protected:
    ~cIJBLocaleService() = default;
};

// The class factory of the locale service (a new service, count 0). The
// application's director registers it under kJBCLSID_cJBLocaleService.
cIJBUnknown* JBCreateLocaleService();

// A locale object for a language, without the service (count 0).
cIJBLocale* JBCreateLocaleObject(uint32_t language);

// Switches a locale object between the language's own currency symbol and
// the dollar sign (the default). Objects of other implementations are left
// alone.
void JBSetLocalCurrency(cIJBLocale& locale, bool on);
