#pragma once
// Fixed data of the languages and countries the program knows.

#include <cstdint>

namespace jblocale {

struct sLanguage {
    const char* englishName;
    const char* nativeName;   // null: none known
    const char* code;
    const char* crtLocale;
    uint32_t windowsId;       // 1: none
    uint32_t base;
    uint32_t country;
};

struct sCountry {
    const char* code;          // "" : none
    const char* name;
    uint32_t language;         // 0: none
};

// Indexed by id - 1.
extern const sLanguage kLanguages[44];
extern const sCountry kCountries[56];

// Windows language id (low 16 bits) to language id; 1 when not listed.
uint32_t LanguageFromWindowsId(uint32_t windowsId);

// Name tables; null when the language has none.
const char* const* DayNames(uint32_t language);
const char* const* ShortDayNames(uint32_t language);
const char* const* MonthNames(uint32_t language);
const char* const* ShortMonthNames(uint32_t language);

}  // namespace jblocale
