#include "persist/framework/h/JBResourceName.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/io/h/JBHash.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/text/h/JBString.h"

namespace persist_resource_name_tests {

uint32_t Instance(const char* name) { return HashCRC24(name, true) | 0xFF000000u; }
uint32_t Named(const char* group) { return HashCRC24(group, true) | 0x7F000000u; }

struct ParseCase {
    const char* text;
    uint32_t type;
    const char* groupText;
    cJBResourceKey key;
};

TEST(ResourceNames, NamesGiveKeys) {
    const uint32_t floor = Instance("floor_txmt");
    const uint32_t floorHigh = HashCRC32("floor_txmt", true);
    const uint32_t abc = Instance("abc_cres");
    const uint32_t abcHigh = HashCRC32("abc_cres", true);
    const ParseCase cases[] = {
        {"Floor_txmt", 0, nullptr, {0x49596978, kSGDefaultGroup, floor, floorHigh}},
        {"FLOOR_TXMT", 0, nullptr, {0, kSGDefaultGroup, floor, floorHigh}},  // suffixes are case-sensitive
        {"floor_txmt", 0x1234, nullptr, {0x1234, kSGDefaultGroup, floor, floorHigh}},
        {"!abc_cres", 0, nullptr, {0xE519C933, kSGDefaultGroup, abc, abcHigh}},
        {"#0x00000001!abc_cres", 0, nullptr, {0xE519C933, 1, abc, abcHigh}},
        {"##0x00000001!abc_cres", 0, nullptr, {0xE519C933, 1, abc, abcHigh}},
        {"#17!abc_cres", 0, nullptr, {0xE519C933, 17, abc, abcHigh}},
        {"#0XFF!abc_cres", 0, nullptr, {0xE519C933, 0xFF, abc, abcHigh}},
        {"#1x!abc_cres", 0, nullptr, {0xE519C933, Named("#1x"), abc, abcHigh}},  // no number: a name
        {"house!abc_cres", 0, nullptr, {0xE519C933, Named("house"), abc, abcHigh}},
        {"*!abc_cres", 0, "Lot.Package", {0xE519C933, Named("Lot.Package"), abc, abcHigh}},
        {"*!abc_cres", 0, "", {0xE519C933, Named("*"), abc, abcHigh}},
        {"*!abc_cres", 0, nullptr, {0xE519C933, Named("*"), abc, abcHigh}},
        {"house!", 0, nullptr, {0, Named("house"), 0, 0}},
        {"", 0, nullptr, {0, kSGDefaultGroup, 0, 0}},
        {"a_lght", 0, nullptr, {0, kSGDefaultGroup, Instance("a_lght"), HashCRC32("a_lght", true)}},
        {"aftophalter-dots0_lifo", 0, nullptr, {0xED534136, kSGDefaultGroup, 0x001780DC,
                                                HashCRC32("aftophalter-dots0_lifo", true)}},
        {"AFTOPHALTER-DOTS0_lifo", 0, nullptr, {0xED534136, kSGDefaultGroup, 0x001780DC,
                                                HashCRC32("aftophalter-dots0_lifo", true)}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        cJBResourceKey key{1, 2, 3, 4};
        EXPECT_TRUE(ParseResourceName(key, c.text, c.type, c.groupText));
        EXPECT_EQ(key, c.key);
    }
}

TEST(ResourceNames, EveryLegacyNameKeepsOnlyTheLowBitsOfItsInstance) {
    for (const char* name : {"paintinghorizontallandscape_canvasback_txmt", "aftophalter-dots1_lifo",
                             "afhairmeg_black_txmt", "ambodysuperchef_japanblack_reflected_txmt", "a-teach-see_anim",
                             "o2a-counter-sandwich2tray-door-counter-animation_anim",
                             "o-accessorytoolswrench-maintain-stop-lhand_anim", "afhairhatfirefighter_kinky_red_txmt",
                             "wall-wallpaperwcoffer-bump_txtr", "afhairmeg_blond_txmt",
                             "amhairpgskater_black_alpha3_txmt", "wall-wallpaperwcoffer-bump0_lifo",
                             "wall-wallpaperwcoffer-bump1_lifo"}) {
        SCOPED_TRACE(name);
        cJBResourceKey key;
        ParseResourceName(key, name, 0);
        EXPECT_EQ(key.instance, Instance(name) & 0x00FFFFFFu);
    }
}

TEST(ResourceNames, FormattedNamesReadBackToTheirGroup) {
    const struct {
        const char* name;
        uint32_t group;
        const char* groupText;
        const char* expected;
    } cases[] = {
        {"abc", 0x12345678, nullptr, "#0x12345678!abc"},
        {"abc", kSGDefaultGroup, nullptr, "abc"},
        {"abc", 0, nullptr, "abc"},
        {"grp!abc", 0x12345678, nullptr, "#0x12345678!abc"},
        {"grp!abc", 0, nullptr, "abc"},
        {"##x!y", 5, nullptr, "##x!y"},
        {"a##b!c", 5, nullptr, "#0x00000005!a##b!c"},
        {"", 0x12345678, nullptr, "#0x12345678!"},
        {"", 0, nullptr, ""},
        {"abc", 0, "house", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cXKString out("old");
        EXPECT_TRUE(FormatResourceName(out, c.name, c.group, c.groupText));
        const std::string expected = c.expected ? c.expected : "#0x" + [] {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", Named("house"));
            return std::string(hex);
        }() + "!abc";
        EXPECT_EQ(std::string(out.CStr()), expected);
        if (*c.name && c.name[0] != '#' && c.group != 0) {
            cJBResourceKey key;
            ParseResourceName(key, out.CStr(), 0);
            EXPECT_EQ(key.group, c.groupText ? Named(c.groupText) : c.group);
        }
    }
}

TEST(ResourceNames, IdsAndNamesOrderByInstanceThenNameWithoutCase) {
    EXPECT_EQ(CompareIdAndName({1, "abc"}, {1, "ABC"}), 0);
    EXPECT_LT(CompareIdAndName({1, "zzz"}, {2, "aaa"}), 0);
    EXPECT_GT(CompareIdAndName({2, "a"}, {1, "b"}), 0);
    EXPECT_LT(CompareIdAndName({1, "ab"}, {1, "AC"}), 0);
    EXPECT_LT(CompareIdAndName({1, "ab"}, {1, "abc"}), 0);
}

}  // namespace persist_resource_name_tests
