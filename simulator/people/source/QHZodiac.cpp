#include "simulator/people/h/QHZodiac.h"

#include <algorithm>
#include <array>
#include <string>

#include "framework/text/h/JBLocalizedString.h"

namespace {

constexpr int32_t kSigns = 12;
// The personality columns of a profile, by person-data index.
constexpr int32_t kColumns[5] = {6, 2, 5, 7, 3};
constexpr uint32_t kNameGroup = 0x7FA7DC7C;
constexpr uint32_t kNameList = 164;

struct sSign {
    int8_t profile[5];
    int16_t flag;
    int16_t attracted[2];
    int16_t repelled[2];
};

constexpr sSign kTable[kSigns] = {
    {{8, 3, 3, 5, 6}, 0x10, {3, 2}, {4, 7}},   {{5, 4, 8, 5, 3}, 0x01, {1, 7}, {6, 4}},
    {{7, 3, 3, 4, 8}, 0x04, {12, 6}, {10, 1}}, {{3, 6, 4, 6, 6}, 0x02, {2, 8}, {3, 1}},
    {{10, 3, 4, 4, 4}, 0x10, {9, 4}, {10, 3}}, {{2, 5, 3, 9, 6}, 0x20, {11, 9}, {5, 2}},
    {{8, 7, 6, 2, 2}, 0x01, {6, 4}, {12, 8}},  {{5, 3, 3, 6, 8}, 0x04, {12, 5}, {7, 11}},
    {{3, 4, 7, 2, 9}, 0x20, {12, 10}, {7, 8}}, {{4, 5, 8, 7, 1}, 0x04, {11, 2}, {5, 3}},
    {{4, 6, 7, 4, 4}, 0x02, {10, 9}, {8, 6}},  {{3, 7, 3, 5, 7}, 0x20, {8, 3}, {5, 1}},
};

const sSign& Sign(int32_t sign) {
    return kTable[std::clamp(sign, 1, kSigns) - 1];
}

// Main thread only, like every caller of the person panels. Plain strings:
// the table outlives the framework's heap at exit.
std::array<std::string, kSigns> gNames;
bool gNamesLoaded = false;

void LoadNames() {
    if (gNamesLoaded)
        return;
    gNamesLoaded = true;
    for (int32_t i = 0; i < kSigns; ++i)
        gNames[static_cast<std::size_t>(i)] =
            cXKLocalizedString(kNameList, static_cast<uint32_t>(i + 1), kNameGroup).CStr();
}

}  // namespace

int16_t ComputeZodiacSign(const int16_t* personality) {
    if (!personality)
        return 1;
    float v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = static_cast<float>(personality[kColumns[i]]) * 0.01f;
    int16_t best = 1;
    float bestDistance = 0.0f;
    for (int32_t s = 1; s <= kSigns; ++s) {
        float d = 0.0f;
        for (int i = 0; i < 5; ++i) {
            const float diff = v[i] - static_cast<float>(kTable[s - 1].profile[i]);
            d += diff * diff;
        }
        // A later sign must be strictly nearer.
        if (s == 1 || d < bestDistance) {
            best = static_cast<int16_t>(s);
            bestDistance = d;
        }
    }
    return IsValidZodiacSign(best) ? best : static_cast<int16_t>(1);
}

int16_t GetZodiacSignBit(int32_t sign) {
    return Sign(sign).flag;
}

void ZodiacSignDefaults(int16_t* personality, int32_t sign) {
    if (!personality || !IsValidZodiacSign(sign))
        return;
    for (int i = 0; i < 5; ++i)
        personality[kColumns[i]] =
            static_cast<int16_t>(static_cast<float>(kTable[sign - 1].profile[i]) * 100.0f + 0.5f);
}

bool IsValidZodiacSign(int32_t sign) {
    return sign >= 1 && sign <= kSigns;
}

const std::string& GetZodiacSignName(int32_t sign) {
    LoadNames();
    return gNames[static_cast<std::size_t>(std::clamp(sign, 1, kSigns) - 1)];
}

void GetZodiacAttraction(int32_t sign, int16_t& first, int16_t& second) {
    LoadNames();
    first = Sign(sign).attracted[0];
    second = Sign(sign).attracted[1];
}

void GetZodiacRepulsion(int32_t sign, int16_t& first, int16_t& second) {
    LoadNames();
    first = Sign(sign).repelled[0];
    second = Sign(sign).repelled[1];
}

void ResetZodiacSignNames() {
    gNamesLoaded = false;
    for (std::string& name : gNames)
        name.clear();
}
