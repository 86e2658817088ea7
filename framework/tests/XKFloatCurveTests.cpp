#include "framework/maths/h/XKFloatCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/io/h/QHMemorySource.h"

namespace curvetests {

TEST(FloatCurve, EvaluatesBelowBetweenAndAboveTheKeys) {
    cXKFloatCurve curve;
    ASSERT_TRUE(curve.ParseKeys("0,0,10,100"));
    struct {
        float x;
        float y;
    } cases[] = {{5, 50}, {-1, 0}, {20, 100}, {10, 100}, {0, 0}, {2.5f, 25}};
    for (auto c : cases)
        EXPECT_FLOAT_EQ(curve.Evaluate(c.x), c.y) << c.x;

    ASSERT_TRUE(curve.ParseKeys(" 0, 1, 1, 3 , \"2\", 0 "));
    std::vector<std::pair<float, float>> keys;
    curve.GetKeys(keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 2.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(3.0f), 0.0f);
}

TEST(FloatCurve, DropsKeysThatDoNotMoveOnAndRejectsOddCounts) {
    cXKFloatCurve curve;
    ASSERT_TRUE(curve.ParseKeys("0,1,0,5"));
    EXPECT_EQ(curve.GetSegmentCount(), 1u);
    for (float x : {-100.0f, 0.0f, 3.0f, 1e30f})
        EXPECT_FLOAT_EQ(curve.Evaluate(x), 1.0f);

    // A dropped key still counts as the previous key of the next one.
    ASSERT_TRUE(curve.ParseKeys("0,0,5,10,5,20,10,30"));
    EXPECT_EQ(curve.GetSegmentCount(), 3u);
    EXPECT_FLOAT_EQ(curve.Evaluate(7.5f), 25.0f);

    EXPECT_FALSE(curve.ParseKeys("1,2,3"));
    EXPECT_EQ(curve.GetSegmentCount(), 0u);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 0.0f);
    EXPECT_FALSE(curve.ParseKeys(""));
    EXPECT_FALSE(curve.ParseKeys(nullptr));
}

TEST(FloatCurve, KeepsTwentyKeysAtMost) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += std::to_string(i) + "," + std::to_string(i * 2) + ",";
    text.pop_back();
    cXKFloatCurve curve;
    ASSERT_TRUE(curve.ParseKeys(text.c_str()));
    EXPECT_EQ(curve.GetSegmentCount(), 20u);
    EXPECT_FLOAT_EQ(curve.Evaluate(25.0f), 38.0f);
}

TEST(PackBits, DecodesRepeatedAndLiteralRunsAndStopsAtTheEnd) {
    const uint8_t data[] = {0xFE, 9, 0x02, 1, 2, 3, 0x00, 7, 0x81};
    PackBitsReader reader(data, sizeof data);
    std::vector<int> out;
    uint8_t b = 0;
    while (reader.Next(b))
        out.push_back(b);
    EXPECT_EQ(out, (std::vector<int>{9, 9, 9, 1, 2, 3, 7}));
    // The last control byte has no byte to repeat.
    EXPECT_TRUE(reader.HasError());

    const uint8_t cut[] = {0x05, 1, 2};
    PackBitsReader truncated(cut, sizeof cut);
    EXPECT_FALSE(truncated.NextRun(b));
    EXPECT_TRUE(truncated.HasError());

    PackBitsReader run(data, 2);
    ASSERT_TRUE(run.NextRun(b));
    EXPECT_EQ(b, 9);
    EXPECT_EQ(run.RunRemaining(), 2u);
    EXPECT_EQ(run.Step(), 0u);
}

TEST(MemorySource, ReadsWhatIsThereAndFlagsAnUnderflow) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    cQHMemorySource source(data, sizeof data);
    uint8_t out[8] = {};
    ASSERT_TRUE(source.Read(out, 3));
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(source.Remaining(), 2u);
    EXPECT_FALSE(source.Read(out, 3));
    EXPECT_TRUE(source.HasError());
    EXPECT_EQ(source.Remaining(), 2u);
    EXPECT_TRUE(source.Read(out, 2));
    EXPECT_EQ(source.Remaining(), 0u);
}

}  // namespace curvetests
