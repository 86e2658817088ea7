#include "commandparser/h/JBArgumentHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "JBCommandParserTestSupport.h"

using nJBCommandParser::cError;

namespace {

class ArgumentHelpers : public cmdtest::ParserTest {
protected:
    template <class F>
    std::string ErrorOf(F&& call) {
        try {
            call();
        } catch (const cError& e) {
            return e.GetMessage();
        }
        return "(no error)";
    }
};

}  // namespace

TEST_F(ArgumentHelpers, ReadVariablesReportValueAndChange) {
    parser->SetVariable("half", "0.5");
    parser->SetVariable("pair", "1, 2");
    parser->SetVariable("three", "1, 2, 3");
    parser->SetVariable("four", "4, 5, 6, 7");
    parser->SetVariable("zero", "0");
    parser->SetVariable("tie", "2.5");
    parser->SetVariable("bad", "1 +");

    float f = 0.5f;
    bool changed = true;
    EXPECT_TRUE(ReadVariableFloat(parser, "half", f, &changed));
    EXPECT_FALSE(changed);
    f = 7.0f;
    EXPECT_FALSE(ReadVariableFloat(parser, "pair", f, &changed));
    EXPECT_FALSE(ReadVariableFloat(parser, "missing", f, &changed));
    EXPECT_FALSE(ReadVariableFloat(nullptr, "half", f, &changed));
    EXPECT_EQ(f, 7.0f);
    EXPECT_FALSE(changed);
    f = std::nanf("");
    EXPECT_TRUE(ReadVariableFloat(parser, "half", f, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(ReadVariableFloat(parser, "half", f));  // the flag is optional

    bool b = true;
    EXPECT_TRUE(ReadVariableBool(parser, "zero", b, &changed));
    EXPECT_FALSE(b);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(ReadVariableBool(parser, "half", b, &changed));
    EXPECT_TRUE(b);

    int32_t i = 2;
    EXPECT_TRUE(ReadVariableInt(parser, "tie", i, &changed));  // 2.5 rounds to even
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(changed);

    float v[3] = {1, 2, 3};
    EXPECT_TRUE(ReadVariableVector3(parser, "three", v, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(ReadVariableVector3(parser, "four", v, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(v[2], 6.0f);
    EXPECT_FALSE(ReadVariableVector3(parser, "pair", v, &changed));
    EXPECT_EQ(v[0], 4.0f);

    // Evaluation errors are not swallowed.
    EXPECT_THROW(ReadVariableFloat(parser, "bad", f), cError);
}

TEST_F(ArgumentHelpers, RangeCheckedEvaluation) {
    EXPECT_EQ(cJBCommandParser::EvaluateIntInRange(parser, "5", 0, 5), 5);
    EXPECT_EQ(ErrorOf([&] { cJBCommandParser::EvaluateIntInRange(parser, "5", 0, 4); }),
              "argument out of range: expecting [0..4], got 5");
    EXPECT_EQ(cJBCommandParser::EvaluateFloatInRange(parser, "0.25", 0, 1), 0.25f);
    EXPECT_EQ(ErrorOf([&] { cJBCommandParser::EvaluateFloatInRange(parser, "-0.5", 0, 1); }),
              "argument out of range: expecting [0..1], got -0.5");

    float out[3] = {9, 9, 9};
    cJBCommandParser::EvaluateVector3InRange(parser, out, "0, 1", 0, 1);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(ErrorOf([&] { cJBCommandParser::EvaluateVector3InRange(parser, out, "0.5, 2, 0", 0, 1); }),
              "argument out of range: expecting components (0..1), got (0.5, 2, 0)");

    const char* one[] = {"3"};
    EXPECT_EQ(EvaluateFloatPair(parser, one, 1), std::make_pair(3.0f, 3.0f));
    const char* two[] = {"1", "2*2"};
    EXPECT_EQ(EvaluateFloatPair(parser, two, 2), std::make_pair(1.0f, 4.0f));
    EXPECT_THROW(EvaluateFloatPair(parser, one, 0), cError);
}
