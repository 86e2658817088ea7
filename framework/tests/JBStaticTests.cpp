#include "framework/static/h/JBGuid.h"
#include "framework/static/h/JBStatics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

TEST(JBStatics, SharedConstantsHaveTheirExactFloatValues) {
    EXPECT_EQ(kJBRadToAngleUnits, 683565248.0f);
    EXPECT_EQ(kJBAngleUnitsToRad, 1.4629181e-09f);
    EXPECT_EQ(std::bit_cast<uint32_t>(kJBDegreesPerAngleUnit), 0x33B40000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(kJBNearlyZero), 0x2F03126Fu);
    EXPECT_EQ(static_cast<float>(kJBLargestFloatInt), kJBLargestFloatIntF);
    EXPECT_EQ(static_cast<int32_t>(kJBLargestFloatIntF), kJBLargestFloatInt);
    EXPECT_EQ(kJBInvLn2, static_cast<float>(1.0 / std::log(2.0)));
    EXPECT_TRUE(std::isinf(kJBFloatInfinity) && kJBFloatInfinity > 0);
    EXPECT_EQ(std::string(kJBWhitespace), " \t\n\r");
}

TEST(JBStatics, StringVectorFromListKeepsOrderAndDuplicates) {
    const JBNameValue list[] = {{"walk", 1}, {"run", 2}, {"walk", 3}, {"", 0}, {nullptr, 99}, {"after", 4}};
    JBNameValueVector v = StringVectorFromList(list);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], (std::pair<std::string, uint32_t>{"walk", 1}));
    EXPECT_EQ(v[2], (std::pair<std::string, uint32_t>{"walk", 3}));
    EXPECT_EQ(v[3], (std::pair<std::string, uint32_t>{"", 0}));
    EXPECT_TRUE(StringVectorFromList(nullptr).empty());
}

namespace {
int gRegistrations = 0;
void CountRegistration() { ++gRegistrations; }
void OtherRegistration() { gRegistrations += 100; }
}  // namespace

TEST(JBStatics, ExpressionFunctionsRegisterOncePerInstalledRoutine) {
    gRegistrations = 0;
    RegisterExpressionFunctions();  // nothing installed: nothing happens
    EXPECT_FALSE(ExpressionFunctionsRegistered());
    SetExpressionFunctionsRegistrar(CountRegistration);
    RegisterExpressionFunctions();
    RegisterExpressionFunctions();
    EXPECT_EQ(gRegistrations, 1);
    EXPECT_TRUE(ExpressionFunctionsRegistered());
    SetExpressionFunctionsRegistrar(CountRegistration);  // same routine: still done
    RegisterExpressionFunctions();
    EXPECT_EQ(gRegistrations, 1);
    SetExpressionFunctionsRegistrar(OtherRegistration);
    RegisterExpressionFunctions();
    EXPECT_EQ(gRegistrations, 101);
    SetExpressionFunctionsRegistrar(nullptr);
    EXPECT_FALSE(ExpressionFunctionsRegistered());
    UnloadJpegLibrary();  // nothing loaded; harmless at any time
}

TEST(JBGuid, ParseAndFormatRoundTrip) {
    struct Case {
        const char* text;
        JBGuid guid;
        const char* formatted;
    } cases[] = {
        {"6eea47c7-8a35-4be7-9242-dcd082f53b55", {{0x6EEA47C7, 0x8A354BE7, 0x9242DCD0, 0x82F53B55}},
         "6eea47c7-8a35-4be7-9242-dcd082f53b55"},
        {"{6EEA47C7-8A35-4BE7-9242-DCD082F53B55}", {{0x6EEA47C7, 0x8A354BE7, 0x9242DCD0, 0x82F53B55}},
         "6eea47c7-8a35-4be7-9242-dcd082f53b55"},
        {"00000005-0000-0000-0000-000000000000", {{5, 0, 0, 0}}, "00000005-0000-0000-0000-000000000000"},
        // 40 digits: only the first 32 count.
        {"0123456789abcdef0123456789abcdef01234567", {{0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF}},
         "01234567-89ab-cdef-0123-456789abcdef"},
        // An incomplete last group is dropped; unreached words are 0.
        {"11111111-2222-3333-44", {{0x11111111, 0x22223333, 0, 0}}, "11111111-2222-3333-0000-000000000000"},
        {"", {{0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JBGuid g{{9, 9, 9, 9}};
        EXPECT_EQ(&ParseGuidString(g, c.text), &g);
        EXPECT_FALSE(GuidsDiffer(g, c.guid));
        std::string text = "old";
        FormatGuidString(g, text);
        EXPECT_EQ(text, c.formatted);
        JBGuid back{};
        EXPECT_FALSE(GuidsDiffer(ParseGuidString(back, text.c_str()), g));
    }
    JBGuid g{{1, 1, 1, 1}};
    EXPECT_FALSE(GuidsDiffer(ParseGuidString(g, nullptr), *GetNullGuid()));
}

TEST(JBGuid, NullGuidAndDifferences) {
    const JBGuid* null = GetNullGuid();
    EXPECT_EQ(null, GetNullGuid());
    for (uint32_t w : null->words)
        EXPECT_EQ(w, 0u);
    std::string text;
    FormatGuidString(*null, text);
    EXPECT_EQ(text, "00000000-0000-0000-0000-000000000000");

    JBGuid a{{0x6EEA47C7, 0x8A354BE7, 0x9242DCD0, 0x82F53B55}};
    JBGuid b = a;
    EXPECT_FALSE(GuidsDiffer(a, a));
    EXPECT_FALSE(GuidsDiffer(a, b));
    reinterpret_cast<unsigned char*>(&b)[15] ^= 1;  // the last byte only
    EXPECT_TRUE(GuidsDiffer(a, b));
    EXPECT_TRUE(GuidsDiffer(a, *null));
}
