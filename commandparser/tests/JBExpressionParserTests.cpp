#include "commandparser/h/JBExpressionParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commandparser/h/JBCommandParserError.h"
#include "framework/maths/h/JBVector.h"
#include "framework/static/h/JBStatics.h"
#include "framework/text/h/JBLocalizedString.h"

using nJBCommandParser::cError;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159274f;

std::string ErrorOf(cJBExpressionParser& parser, const char* text) {
    try {
        parser.EvaluateExpression(text);
    } catch (const cError& e) {
        return e.GetMessage();
    }
    return "(no error)";
}

void ExpectValue(const cJBExpressionValue& v, std::vector<float> expected) {
    ASSERT_EQ(v.count, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(v.elements[i], expected[i]) << "element " << i;
}

}  // namespace

TEST(JBExpressionParser, EvaluatesOperatorsSequencesAndSwizzles) {
    cJBExpressionParser parser;
    struct Case {
        const char* text;
        std::vector<float> value;
    } cases[] = {
        {" 1 + 2 * 3 ", {7}},
        {"-2*3", {-6}},
        {"10 - 4 - 3", {3}},
        {"7 % 4", {3}},
        {"(1,2),(3,4)", {1, 2, 3, 4}},
        {"(1,2,3).zyx", {3, 2, 1}},
        {"(1,2).xxxx", {1, 1, 1, 1}},
        {"(1,2).z", {0}},
        {"pi.w", {kPi}},
        {"2 * (1,2)", {2, 0}},
        {"(1,2) * pi", {kPi, 2 * kPi}},
        {"(4,6) / 2", {2, kInf}},
        {"1 / 1e-9", {1e9f}},
        {"(1,2) + 1", {2, 2}},
        {"(1,2) < (1,2,0)", {1}},
        {"(1,2) = (1,2)", {1}},
        {"(1,3) > (1,2,9)", {1}},
        {"1 != 1", {0}},
        {"2 >= 2", {1}},
        {"1 < 2 < 1", {0}},  // a chain compares the previous result: 1 < 1
        {"not 0 + 1", {2}},
        {"0 or 1 and 0", {0}},
        {"1 or 0 and 1", {1}},
        {"1 ? 2 : 3", {2}},
        {"0 ? 2 : 0 ? 3 : 4", {4}},
        {"on + true + off + false", {2}},
        {".5", {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectValue(parser.EvaluateExpression(c.text), c.value);
    }
    // pi fills every element; numbers and flags leave the rest at zero.
    const cJBExpressionValue pi = parser.EvaluateExpression("pi");
    EXPECT_EQ(pi.elements[3], kPi);
    const cJBExpressionValue one = parser.EvaluateExpression("1");
    EXPECT_EQ(one.elements[1], 0.0f);
}

TEST(JBExpressionParser, FunctionsAndPrefixNames) {
    cJBExpressionParser parser;
    struct Case {
        const char* text;
        std::vector<float> value;
    } cases[] = {
        {"s(0)", {0}},  // a prefix selects the first name it begins: sin
        {"sq(3)", {9}},
        {"sqrt(16, 9)", {4, 3}},
        {"abs(-2, 3, -4)", {2, 3, 4}},
        {"floor(1.5) + ceil(1.5)", {3}},
        {"pow(2, 10)", {1024}},
        {"atan2(1, 1) * 4", {kPi}},
        {"rad2deg(pi)", {180}},
        {"deg2rad(180)", {kPi}},
        {"deg2turn(90)", {0.25f}},
        {"rad2turn(pi)", {0.5f}},
        {"exp(0) + log(1)", {1}},
        {"rnd(5, 5)", {5}},
        {"strcmp(\"ab\", \"abc\")", {-1}},
        {"strcmp( \"b\" , \"abc\" )", {1}},
        {"strcmp(\"a b\", \"a b\")", {0}},
        {"strstr(\"xHello\", \"hell\")", {1}},
        {"strstr(\"hello\", \"hell\")", {0}},
        {"strstr(\"hello\", \"\")", {1}},
        {"strstr(\"\", \"\")", {1}},
        {"strstr(\"\", \"a\")", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectValue(parser.EvaluateExpression(c.text), c.value);
    }
    const float r = parser.EvaluateExpression("rnd(2, 3)").elements[0];
    EXPECT_GE(r, 2.0f);
    EXPECT_LT(r, 3.0f);
}

TEST(JBExpressionParser, ErrorsCarryTheirMessages) {
    cJBExpressionParser parser;
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "bad numerical expression ''"},
        {"  *2", "bad numerical expression '*2'"},
        {"1 2", "garbage at end of expression:'2'"},
        {"2.x", "garbage at end of expression:'x'"},
        {"1, 2, 3, 4, 5", "too many elements in sequence"},
        {"(1,2).xyzwx", "too many elements in sequence"},
        {"1 / 0", "division by zero"},
        {"5 % 1e-11", "division by zero"},
        {"(1,2) / (1,0)", "division by zero"},
        {"1 == 1", "expected '('"},
        {"1 ! 2", "expected '='"},
        {"1 ? 2 : 1/0", "division by zero"},
        {"1 or 1/0", "division by zero"},
        {"(1,2) ? 3 : 4", "not a scalar expression"},
        {"(1,2) and 1", "not a scalar expression"},
        {"1 and (1,2)", "not a scalar expression"},
        {"not (1,2)", "not a scalar expression"},
        {"qq", "Unknown operand: qq"},
        {"sin(1", "expected ')'"},
        {"1 ? 2", "expected ':'"},
        {"strcmp(\"a\", 1)", "expected '\"'"},
        {"strcmp(\"a\", \"b)", "missing '\"'"},
        {"1 + \"a\"", "expected '('"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(parser, c.text), c.message);
    }
}

TEST(JBExpressionParser, DeepNestingFailsInsteadOfOverflowing) {
    cJBExpressionParser parser;
    std::string ok = std::string(50, '(') + "1" + std::string(50, ')');
    ExpectValue(parser.EvaluateExpression(ok.c_str()), {1});
    for (const std::string& deep : {std::string(100000, '('), std::string(100000, '-') + "1",
                                    std::string(50000, '(') + std::string(50000, ')')}) {
        EXPECT_EQ(ErrorOf(parser, deep.c_str()), "expression nested too deeply");
    }
    // The depth is back to zero after the failure.
    ExpectValue(parser.EvaluateExpression(ok.c_str()), {1});
}

namespace {

struct Twice final : cIJBExpressionFunction {
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        value = evaluator.ParseParenthesised(cursor);
        for (float& e : value.elements)
            e *= 2;
    }
};

struct Constant final : cIJBExpressionFunction {
    explicit Constant(float v) : value(v) {}
    void Evaluate(cJBExpressionValue& out, const char*&, cJBExpressionParser&) override {
        out = cJBExpressionValue::Scalar(value);
    }
    float value;
};

}  // namespace

TEST(JBExpressionParser, AddedFunctionsShadowBuiltinsInTheirOwnEvaluatorOnly) {
    cJBExpressionParser parser, other;
    Twice twice;
    Constant seven(7);
    const size_t builtins = parser.GetFunctionCount();
    EXPECT_EQ(builtins, 27u);
    parser.AddFunction("twice", &twice);
    parser.AddFunction("sin", &seven);
    ExpectValue(parser.EvaluateExpression("twice(1, 2)"), {2, 4});
    ExpectValue(parser.EvaluateExpression("sin"), {7});
    ExpectValue(parser.EvaluateExpression("s"), {7});  // the new entry stands first
    ExpectValue(other.EvaluateExpression("sin(0)"), {0});
    EXPECT_EQ(ErrorOf(other, "twice(1)"), "Unknown operand: twice");

    EXPECT_EQ(parser.RemoveFunction(&seven), 1u);
    EXPECT_EQ(parser.RemoveFunction(&twice), 1u);
    EXPECT_EQ(parser.GetFunctionCount(), builtins);
    ExpectValue(parser.EvaluateExpression("sin(0)"), {0});
}

TEST(JBExpressionParser, CursorHelpers) {
    cJBExpressionParser parser;
    const char* text = "  abc12 rest";
    cJBTextSpan token = cJBExpressionParser::ReadToken(text);
    EXPECT_EQ(std::string(token.text, token.length), "abc12");
    EXPECT_EQ(std::string(text), " rest");
    const char* none = "  +x";
    EXPECT_EQ(cJBExpressionParser::ReadToken(none).length, 0u);

    const char* quoted = " \"a (b\" tail";
    cJBTextSpan span = parser.ParseQuotedString(quoted);
    EXPECT_EQ(std::string(span.text, span.length), "a (b");
    EXPECT_STREQ(quoted, " tail");

    // ParseExpression stops behind one expression for languages that embed it.
    const char* embedded = "1 + 2 ; next";
    ExpectValue(parser.ParseExpression(embedded), {3});
    EXPECT_STREQ(embedded, "; next");

    EXPECT_TRUE(cJBExpressionParser::TruthValue(cJBExpressionValue::Scalar(std::nanf(""))));
    EXPECT_FALSE(cJBExpressionParser::TruthValue(cJBExpressionValue::Scalar(0.0f)));
}

TEST(JBExpressionParser, SharedEvaluatorServesTheFramework) {
    // Linking the evaluator installs it for the framework's vector reader.
    cJBVector3 v{9, 9, 9};
    EXPECT_TRUE(EvaluateVector3("1, 2, 1+2", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_FALSE(EvaluateVector3("1, 2", v));
    EXPECT_FALSE(EvaluateVector3("1, )", v));
    EXPECT_EQ(v.y, 2.0f);
    RegisterExpressionFunctions();
    EXPECT_TRUE(ExpressionFunctionsRegistered());
    ExpectValue(EvaluateExpression("deg2rad(90) * 2"), {kPi});
    EXPECT_THROW(EvaluateExpression("1 +"), cError);
}

TEST(JBCommandParserError, FormatsThroughABoundedBuffer) {
    const std::string longText(5000, 'x');
    cError formatted("value %d of %s", 3, "x");
    EXPECT_STREQ(formatted.GetMessage(), "value 3 of x");
    cError cut("%s", longText.c_str());
    EXPECT_EQ(std::string(cut.GetMessage()).size(), 2047u);
    // Texts thrown again are never read as formats.
    cError plain(cError::PlainText{}, "100% %s %n");
    EXPECT_STREQ(plain.GetMessage(), "100% %s %n");
    cError plainLong(cError::PlainText{}, longText.c_str());
    EXPECT_EQ(std::string(plainLong.GetMessage()).size(), 2047u);

    cError init;
    InitFormattedError(init, "bad %s", "thing");
    EXPECT_STREQ(init.GetMessage(), "bad thing");
    const cIJBExceptionBase& base = init;
    EXPECT_STREQ(base.GetMessage(), "bad thing");

    EXPECT_NO_THROW(nJBCommandParser::ThrowUnless(true, "never"));
    EXPECT_NO_THROW(nJBCommandParser::ThrowIfNull(&init, "never"));
    try {
        nJBCommandParser::ThrowIfNull(nullptr, "no %s", "object");
        FAIL();
    } catch (const cIJBExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "no object");
    }
    EXPECT_THROW(nJBCommandParser::ThrowUnless(false, "fails"), cError);
}
