#include "framework/text/h/JBTextUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(JBNumbers, StrToInt64ChoosesTheBaseAndWraps) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"  -0x1F", -31},
        {"010", 8},
        {"09", 0},  // octal: 9 is no digit
        {"19a", 19},
        {"True", 0},
        {"", 0},
        {"+42", 42},
        {"\t\n 7", 7},
        {"0xfFz", 255},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"18446744073709551617", 1},  // 2^64 + 1 wraps silently
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt64(c.text), c.value) << c.text;
}

TEST(JBNumbers, StrToUInt32FollowsThirtyTwoBitRules) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0X10", 16},
        {" 0x10", 0},  // only an exact leading prefix chooses base 16
        {"  12abc", 12},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"-1", 0xFFFFFFFFu},
        {"-2", 0xFFFFFFFEu},
        {"-4294967296", 0xFFFFFFFFu},
        {"0x0x10", 16},
        {"0x-1", 0xFFFFFFFFu},
        {"0x100000000", 0xFFFFFFFFu},
        {"0xdeadBEEF", 0xDEADBEEFu},
        {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToUInt32(c.text), c.value) << c.text;
}

TEST(JBNumbers, HexReadersStopAfterTheirDigitCount) {
    EXPECT_EQ(ParseHexUInt32("0x123456789"), 0x12345678u);
    EXPECT_EQ(ParseHexUInt32("  ABCdef"), 0xABCDEFu);
    EXPECT_EQ(ParseHexUInt32("0X"), 0u);
    EXPECT_EQ(ParseHexUInt32("-1"), 0u);
    EXPECT_EQ(ParseHexUInt64("0x0123456789abcdef0"), 0x0123456789ABCDEFull);
    EXPECT_EQ(ParseHexUInt64("12\x80" "34"), 0x12u);
    EXPECT_EQ(ParseHexUInt64(" FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
}

TEST(JBNumbers, ParseDoubleLeavesTheEndAtTheFirstUnusedCharacter) {
    const struct {
        const char* text;
        double value;
        std::size_t used;
    } cases[] = {
        {" -1.5e3xyz", -1500.0, 7},
        {"2e10", 2e10, 4},
        {"1e", 1.0, 2},  // an 'e' without digits is still used
        {"1e+x", 1.0, 3},
        {"3.25", 3.25, 4},
        {".5", 0.5, 2},
        {"5.", 5.0, 2},
        {"1e-2", 0.01, 4},
        {"+7,5", 7.0, 2},
        {"abc", 0.0, 0},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(ParseDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used) << c.text;
        EXPECT_DOUBLE_EQ(StrToDouble(c.text), c.value) << c.text;
    }
    const char16_t* wide = u" -1.5e3xyz";
    const char16_t* end = nullptr;
    EXPECT_EQ(ParseDoubleWide(wide, &end), -1500.0);
    EXPECT_EQ(end, wide + 7);
}

TEST(JBNumbers, StrToDoubleCrtReadsOnlyTheDecimalFormCorrectlyRounded) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0x10", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"-infinity", 0.0},
        {"1.5d2", 150.0},
        {"1.5D-1", 0.15},
        {" +2.5E3", 2500.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"-.5", -0.5},
        {".", 0.0},
        {"1,5", 1.0},
        {"0.1", 0.1},
        {"000000000000000000000000000123.456", 123.456},
        {"0.000000000000000000000000000001e30", 1.0},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"9007199254740993", 9007199254740992.0},  // a tie rounds to even
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
        {"1e99999999999999999999", std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToDoubleCrt(c.text), c.value) << c.text;
    EXPECT_TRUE(std::signbit(StrToDoubleCrt("-0")));

    // Just above the tie, but only a digit far beyond the first 800 says so.
    std::string above = "9007199254740993" + std::string(1000, '0') + "1e-1001";
    EXPECT_EQ(StrToDoubleCrt(above.c_str()), 9007199254740994.0);
    std::string exact = "9007199254740993" + std::string(1000, '0') + "e-1000";
    EXPECT_EQ(StrToDoubleCrt(exact.c_str()), 9007199254740992.0);
}

std::string Fixed(double value, int maxFraction, int size = 512, bool* ok = nullptr) {
    char buffer[512];
    std::memset(buffer, 'X', sizeof(buffer));
    const bool result = FormatDoubleFixed(value, buffer, size, maxFraction);
    if (ok)
        *ok = result;
    return buffer;
}

TEST(JBNumbers, FormatDoubleFixedWritesAtMostSeventeenSignificantDigits) {
    const struct {
        double value;
        int maxFraction;
        const char* text;
    } cases[] = {
        {0.0625, 24, "0.0625"},
        {0.25, 24, "0.25"},
        {-3.0, 24, "-3"},
        {0.05, 24, "0.05"},
        {static_cast<double>(0.1f), 24, "0.10000000149011612"},
        {0.1, 24, "0.1"},  // no digits beyond what the double holds
        {0.3, 24, "0.3"},
        {1.0 / 3.0, 24, "0.3333333333333333"},
        {2.0 / 3.0, 24, "0.6666666666666666"},
        {1.0000000000000002, 5, "1"},  // the cut leaves only zeros
        {1.0000000000000002, 24, "1.0000000000000002"},
        {123456789012345678901.0, 24, "123456789012345680000"},
        {99999999999999999999.0, 3, "100000000000000000000"},  // the rounding carries into a new digit
        {1.99, 1, "1.9"},                                        // cut, not rounded
        {0.5, 0, "0"},
        {12.75, -1, "12"},
        {0.001234, 2, "0.0012"},  // leading zeros do not count
        {0.0, 6, "0"},
        {-0.0, 6, "0"},
        {1e-70, 24, "0"},  // beyond the 64 places kept
        {-1e-70, 24, "0"},
        {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(Fixed(c.value, c.maxFraction, 512, &ok), c.text) << c.value;
        EXPECT_TRUE(ok) << c.value;
    }
    const std::string big = Fixed(1e300, 6);
    EXPECT_EQ(big.size(), 301u);
    EXPECT_EQ(big.find_first_not_of('0', 1), std::string::npos);
    EXPECT_EQ(Fixed(1.7976931348623157e308, 0).substr(0, 18), "179769313486231570");
    EXPECT_EQ(Fixed(std::numeric_limits<double>::denorm_min(), 70), "0");
}

TEST(JBNumbers, FormatDoubleFixedCutsToASmallBuffer) {
    bool ok = true;
    EXPECT_EQ(Fixed(1.5, 24, 3, &ok), "1.");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Fixed(-12.5, 24, 6, &ok), "-12.5");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Fixed(-12.5, 24, 1, &ok), "");
    EXPECT_FALSE(ok);
    char untouched = 'X';
    EXPECT_FALSE(FormatDoubleFixed(1.0, &untouched, 0, 2));
    EXPECT_EQ(untouched, 'X');
}

std::string General(double value, int precision, int size = 64, bool* ok = nullptr) {
    char buffer[64];
    std::memset(buffer, 'X', sizeof(buffer));
    const bool result = FormatDoubleGeneral(value, buffer, size, precision);
    if (ok)
        *ok = result;
    return buffer;
}

TEST(JBNumbers, FormatDoubleGeneralSwitchesToScientificOutsideItsRange) {
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {123456.0, 3, "1.23e+5"},
        {0.00001, 6, "1e-5"},
        {1e-300, 6, "1e-300"},
        {0.0001, 6, "0.0001"},
        {1234.5, 6, "1234.5"},
        {0.0, 6, "0"},
        {-2.5e-7, 4, "-2.5e-7"},
        {6.02214076e23, 6, "6.02214e+23"},
        {1e100, 17, "1e+100"},
        {0.1, 6, "0.1"},
        {-1234567.0, 7, "-1234567"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(General(c.value, c.precision, 64, &ok), c.text) << c.value;
        EXPECT_TRUE(ok) << c.value;
    }
    // A subnormal value shows the digits that read back as it, like every
    // other value (no power of ten beyond the double range is involved).
    EXPECT_EQ(General(5e-320, 3), "5e-320");
    EXPECT_EQ(General(-4.9406564584124654e-324, 6), "-5e-324");
}

// Powers of ten and their neighbours, across the whole range: the mantissa
// lies in [1, 10) and carries the value's own digits.
TEST(JBNumbers, FormatDoubleGeneralNearPowersOfTen) {
    for (int k = -307; k <= 308; ++k) {
        if (k >= -4 && k < 6)
            continue;  // written in fixed notation
        SCOPED_TRACE(k);
        const double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        const std::string exponent = (k < 0 ? "e-" : "e+") + std::to_string(k < 0 ? -k : k);
        EXPECT_EQ(General(power, 6), "1" + exponent);
        if (k >= 17) {
            EXPECT_EQ(General(-power, 17), "-1" + exponent);
        }
        EXPECT_EQ(General(std::nextafter(power, HUGE_VAL), 6), "1" + exponent);
        if (k == 6)
            continue;  // 999999.99... is written in fixed notation
        const std::string below = General(std::nextafter(power, 0.0), 6);
        const std::string belowExponent = (k - 1 < 0 ? "e-" : "e+") + std::to_string(k - 1 < 0 ? 1 - k : k - 1);
        EXPECT_EQ(below, "9.99999" + belowExponent);
    }
    EXPECT_EQ(General(1e21, 6), "1e+21");
    EXPECT_EQ(General(std::nextafter(1e21, HUGE_VAL), 17), "1.0000000000000001e+21");
    EXPECT_EQ(General(1e21, 22), "1000000000000000000000");
}

TEST(JBNumbers, FormatDoubleGeneralKeepsRoomForTheExponent) {
    bool ok = true;
    // "1e-300" needs 7 bytes; the mantissa gets what the exponent leaves.
    EXPECT_EQ(General(1e-300, 6, 7, &ok), "1e-300");
    EXPECT_TRUE(ok);
    General(1e-300, 6, 6, &ok);
    EXPECT_FALSE(ok);
    General(1e-300, 6, 3, &ok);
    EXPECT_FALSE(ok);
}

TEST(JBNumbers, HexTextBothWays) {
    const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7C};
    char text[9];
    std::memset(text, 'X', sizeof(text));
    BytesToHexText(bytes, 4, text);
    EXPECT_EQ(std::string(text, 9), std::string("0AFF007C\0", 9));

    unsigned char out[4] = {1, 1, 1, 1};
    EXPECT_TRUE(HexTextToBytes("0aFf", 4, out));
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 1);
    EXPECT_FALSE(HexTextToBytes("0g", 2, out));
    EXPECT_EQ(out[0], 0x00);
    // A bad pair does not stop the rest.
    EXPECT_FALSE(HexTextToBytes("zz41", 4, out));
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x41);
}

TEST(JBNumbers, FillsWriteExactlyTheirElementsAtAnyAlignment) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
        for (std::size_t n : {0u, 1u, 2u, 7u, 33u}) {
            unsigned char buffer[160];
            std::memset(buffer, 0xEE, sizeof(buffer));
            FillUint16(buffer + offset, 0x1234, n);
            for (std::size_t i = 0; i < sizeof(buffer); ++i) {
                const bool inside = i >= offset && i < offset + 2 * n;
                const unsigned char want = !inside ? 0xEE : ((i - offset) % 2 == 0 ? 0x34 : 0x12);
                ASSERT_EQ(buffer[i], want) << "offset " << offset << " n " << n << " byte " << i;
            }
            std::memset(buffer, 0xEE, sizeof(buffer));
            FillWordsCount(buffer + offset, 0xA1B2C3D4u, n);
            const unsigned char word[] = {0xD4, 0xC3, 0xB2, 0xA1};
            for (std::size_t i = 0; i < sizeof(buffer); ++i) {
                const bool inside = i >= offset && i < offset + 4 * n;
                ASSERT_EQ(buffer[i], inside ? word[(i - offset) % 4] : 0xEE)
                    << "offset " << offset << " n " << n << " byte " << i;
            }
        }
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    FillBytes(bytes + 1, 0x5A, 2);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0x5A);
    EXPECT_EQ(bytes[2], 0x5A);
    EXPECT_EQ(bytes[3], 0);
}

}  // namespace
