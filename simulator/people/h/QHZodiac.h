#pragma once
// Zodiac signs (1 to 12): the sign whose fixed personality profile lies
// nearest to a person's personality, each sign's flag, name and the signs it
// is drawn to and put off by. Personalities are person-data arrays, read and
// written by person-data index.

#include <cstdint>
#include <string>

// Person data of a person's sign and of the sign's flag.
constexpr int32_t kQHPersonDataZodiacSign = 70;
constexpr int32_t kQHPersonDataZodiacFlag = 46;

int16_t ComputeZodiacSign(const int16_t* personality);
// The flag of the sign, clamped to 1..12.
int16_t GetZodiacSignBit(int32_t sign);
// Fills the five personality values of a sign from 1 to 12; any other sign
// changes nothing.
void ZodiacSignDefaults(int16_t* personality, int32_t sign);
bool IsValidZodiacSign(int32_t sign);
// The sign's localized name (clamped to 1..12); the names are loaded once.
const std::string& GetZodiacSignName(int32_t sign);
void GetZodiacAttraction(int32_t sign, int16_t& first, int16_t& second);
void GetZodiacRepulsion(int32_t sign, int16_t& first, int16_t& second);
// Drops the loaded names, so that the next query loads them again (a new
// language, or a test's own texts).
void ResetZodiacSignNames();
