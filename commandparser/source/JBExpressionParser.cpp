#include "commandparser/h/JBExpressionParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commandparser/h/JBCommandParserError.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/static/h/JBStatics.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBTextUtils.h"

using nJBCommandParser::cError;

namespace {

constexpr uint8_t MakeClass(int c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
        return kJBCharBlank;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return kJBCharLetter;
    if (c >= '0' && c <= '9')
        return kJBCharDigit;
    return 0;
}

struct CharClassTable {
    uint8_t classes[256];
    constexpr CharClassTable() : classes() {
        for (int c = 0; c < 256; ++c)
            classes[c] = MakeClass(c);
    }
};
constexpr CharClassTable kClassTable;

}  // namespace

const uint8_t kJBCharClasses[256] = {
#define K2G_ROW(base)                                                                                              \
    kClassTable.classes[base + 0], kClassTable.classes[base + 1], kClassTable.classes[base + 2],                    \
        kClassTable.classes[base + 3], kClassTable.classes[base + 4], kClassTable.classes[base + 5],                \
        kClassTable.classes[base + 6], kClassTable.classes[base + 7], kClassTable.classes[base + 8],                \
        kClassTable.classes[base + 9], kClassTable.classes[base + 10], kClassTable.classes[base + 11],              \
        kClassTable.classes[base + 12], kClassTable.classes[base + 13], kClassTable.classes[base + 14],             \
        kClassTable.classes[base + 15]
    K2G_ROW(0),   K2G_ROW(16),  K2G_ROW(32),  K2G_ROW(48),  K2G_ROW(64),  K2G_ROW(80),  K2G_ROW(96),  K2G_ROW(112),
    K2G_ROW(128), K2G_ROW(144), K2G_ROW(160), K2G_ROW(176), K2G_ROW(192), K2G_ROW(208), K2G_ROW(224), K2G_ROW(240),
#undef K2G_ROW
};

namespace {

// Keeps the recursion of nested parentheses, conditionals and unary operators
// within a fixed depth, so hostile text fails instead of exhausting the stack.
class DepthGuard {
public:
    DepthGuard(int& depth, int limit) : mDepth(depth) {
        if (++mDepth > limit) {
            --mDepth;
            throw cError("expression nested too deeply");
        }
    }
    ~DepthGuard() { --mDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& mDepth;
};

// A keyword counts only as a whole word.
bool TakeKeyword(const char*& p, const char* word, size_t length) {
    if (std::strncmp(p, word, length) != 0 || JBIsAlnum(p[length]))
        return false;
    p += length;
    return true;
}

cJBExpressionValue Flag(bool value) { return cJBExpressionValue::Scalar(value ? 1.0f : 0.0f); }

// ---- Built-in entries.

class ConstantFunction final : public cIJBExpressionFunction {
public:
    constexpr ConstantFunction(float value, bool fillAll) : mValue(value), mFillAll(fillAll) {}
    void Evaluate(cJBExpressionValue& value, const char*&, cJBExpressionParser&) override {
        value = cJBExpressionValue::Scalar(mValue);
        if (mFillAll)
            value.elements[1] = value.elements[2] = value.elements[3] = mValue;
    }

private:
    float mValue;
    bool mFillAll;
};

using ElementFn = float (*)(float);

class ElementwiseFunction final : public cIJBExpressionFunction {
public:
    constexpr explicit ElementwiseFunction(ElementFn fn) : mFn(fn) {}
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        value = evaluator.ParseParenthesised(cursor);
        for (int32_t i = 0; i < value.count && i < 4; ++i)
            value.elements[i] = mFn(value.elements[i]);
    }

private:
    ElementFn mFn;
};

using PairFn = float (*)(float, float);

class PairFunction final : public cIJBExpressionFunction {
public:
    constexpr explicit PairFunction(PairFn fn) : mFn(fn) {}
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        const cJBExpressionValue args = evaluator.ParseParenthesised(cursor);
        value = cJBExpressionValue::Scalar(mFn(args.elements[0], args.elements[1]));
    }

private:
    PairFn mFn;
};

using TextPairFn = float (*)(const cJBTextSpan&, const cJBTextSpan&);

class TextPairFunction final : public cIJBExpressionFunction {
public:
    constexpr explicit TextPairFunction(TextPairFn fn) : mFn(fn) {}
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        evaluator.ExpectChar(cursor, '(');
        const cJBTextSpan a = evaluator.ParseQuotedString(cursor);
        evaluator.ExpectChar(cursor, ',');
        const cJBTextSpan b = evaluator.ParseQuotedString(cursor);
        evaluator.ExpectChar(cursor, ')');
        value = cJBExpressionValue::Scalar(mFn(a, b));
    }

private:
    TextPairFn mFn;
};

cXKRandom& SharedRandom() {
    // Lives until exit; seeded from the time and the clock at the first "rnd".
    static cXKRandom* const random = new cXKRandom(-1);
    return *random;
}

float Rnd(float a, float b) { return static_cast<float>(SharedRandom().RandomFloatInRange(a, b)); }

float StrCmp(const cJBTextSpan& a, const cJBTextSpan& b) {
    const size_t shorter = std::min(a.length, b.length);
    const int c = shorter ? std::memcmp(a.text, b.text, shorter) : 0;
    if (c != 0)
        return c < 0 ? -1.0f : 1.0f;
    if (a.length == b.length)
        return 0.0f;
    return a.length < b.length ? -1.0f : 1.0f;
}

unsigned char FoldAscii(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

// Whether b occurs in a without its first character, ignoring ASCII case. An
// empty first text has nothing to search: only an empty b occurs in it.
float StrStr(const cJBTextSpan& a, const cJBTextSpan& b) {
    if (b.length == 0)
        return 1.0f;
    if (a.length < 1 + b.length)
        return 0.0f;
    for (size_t start = 1; start + b.length <= a.length; ++start) {
        size_t i = 0;
        while (i < b.length && FoldAscii(a.text[start + i]) == FoldAscii(b.text[i]))
            ++i;
        if (i == b.length)
            return 1.0f;
    }
    return 0.0f;
}

float Sqr(float x) { return x * x; }
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float Log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float Abs(float x) { return std::fabs(x); }
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float Ceil(float x) { return std::ceil(x); }
float Floor(float x) { return std::floor(x); }
float Asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float Atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float Pow(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }
float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float Rad2Turn(float x) { return x * (1.0f / kJBTwoPi); }
float Deg2Turn(float x) { return x * (1.0f / 360.0f); }
float Rad2Deg(float x) { return x * 57.295776f; }
float Deg2Rad(float x) { return x * 0.017453292f; }

struct BuiltinEntry {
    const char* name;
    cIJBExpressionFunction* function;
};

// The 27 built-in names, sorted in byte order. Filled once; every evaluator
// copies it.
const std::vector<BuiltinEntry>& BuiltinEntries() {
    static ConstantFunction trueValue(1.0f, false), falseValue(0.0f, false), piValue(kJBPi, true);
    static PairFunction rnd(Rnd), pow(Pow), atan2(Atan2);
    static TextPairFunction strcmp(StrCmp), strstr(StrStr);
    static ElementwiseFunction exp(Exp), log(Log), abs(Abs), sin(Sin), cos(Cos), tan(Tan), sqrt(Sqrt), ceil(Ceil),
        floor(Floor), asin(Asin), acos(Acos), atan(Atan), sqr(Sqr), rad2turn(Rad2Turn), deg2turn(Deg2Turn),
        rad2deg(Rad2Deg), deg2rad(Deg2Rad);
    static const std::vector<BuiltinEntry>* const entries = [] {
        auto* table = new std::vector<BuiltinEntry>{
            {"true", &trueValue},   {"on", &trueValue},       {"false", &falseValue},   {"off", &falseValue},
            {"pi", &piValue},       {"rnd", &rnd},            {"exp", &exp},            {"log", &log},
            {"abs", &abs},          {"sin", &sin},            {"cos", &cos},            {"tan", &tan},
            {"sqrt", &sqrt},        {"ceil", &ceil},          {"floor", &floor},        {"asin", &asin},
            {"acos", &acos},        {"atan", &atan},          {"sqr", &sqr},            {"pow", &pow},
            {"atan2", &atan2},      {"strcmp", &strcmp},      {"strstr", &strstr},      {"rad2turn", &rad2turn},
            {"deg2turn", &deg2turn}, {"rad2deg", &rad2deg},   {"deg2rad", &deg2rad},
        };
        std::stable_sort(table->begin(), table->end(), [](const BuiltinEntry& a, const BuiltinEntry& b) {
            return std::strcmp(a.name, b.name) < 0;
        });
        return table;
    }();
    return *entries;
}

void RegisterBuiltins() { (void)BuiltinEntries(); }

}  // namespace

// ---- cJBExpressionParser

cJBExpressionParser::cJBExpressionParser() {
    const std::vector<BuiltinEntry>& builtins = BuiltinEntries();
    mEntries.reserve(builtins.size() + 8);
    for (const BuiltinEntry& e : builtins)
        mEntries.push_back(Entry{e.name, e.function});
}

void cJBExpressionParser::AddFunction(const char* name, cIJBExpressionFunction* function) {
    if (!name || !function)
        return;
    auto at = std::lower_bound(mEntries.begin(), mEntries.end(), name,
                               [](const Entry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
    mEntries.insert(at, Entry{name, function});
}

size_t cJBExpressionParser::RemoveFunction(const cIJBExpressionFunction* function) {
    const size_t before = mEntries.size();
    std::erase_if(mEntries, [function](const Entry& e) { return e.function == function; });
    return before - mEntries.size();
}

const cJBExpressionParser::Entry* cJBExpressionParser::FindEntry(const char* name, size_t length) const {
    // The entries that begin with the written name are one run of the sorted
    // table; its first entry is the one meant.
    auto at = std::lower_bound(mEntries.begin(), mEntries.end(), name, [length](const Entry& e, const char* n) {
        return std::strncmp(e.name, n, length) < 0;
    });
    if (at == mEntries.end() || std::strncmp(at->name, name, length) != 0)
        return nullptr;
    return &*at;
}

cJBExpressionValue cJBExpressionParser::EvaluateExpression(const char* text) {
    if (!text)
        text = "";
    const char* p = text;
    cJBExpressionValue value = ParseExpression(p);
    p = JBSkipBlanks(p);
    if (*p != '\0')
        throw cError("garbage at end of expression:'%s'", p);
    return value;
}

cJBExpressionValue cJBExpressionParser::ParseExpression(const char*& cursor) {
    DepthGuard guard(mDepth, kMaxDepth);
    cursor = JBSkipBlanks(cursor);
    const char c = *cursor;
    if (!JBIsAlnum(c) && c != '.' && c != '-' && c != '+' && c != '(')
        throw cError("bad numerical expression '%s'", cursor);
    return ParseConditional(cursor);
}

cJBExpressionValue cJBExpressionParser::ParseParenthesised(const char*& cursor) {
    ExpectChar(cursor, '(');
    cJBExpressionValue value = ParseExpression(cursor);
    ExpectChar(cursor, ')');
    return value;
}

void cJBExpressionParser::ExpectChar(const char*& cursor, char c) {
    cursor = JBSkipBlanks(cursor);
    if (*cursor != c)
        throw cError("expected '%c'", c);
    ++cursor;
}

cJBTextSpan cJBExpressionParser::ParseQuotedString(const char*& cursor) {
    ExpectChar(cursor, '"');
    const char* close = std::strchr(cursor, '"');
    if (!close)
        throw cError("missing '\"'");
    cJBTextSpan span{cursor, static_cast<size_t>(close - cursor)};
    cursor = close + 1;
    return span;
}

cJBTextSpan cJBExpressionParser::ReadToken(const char*& cursor) {
    cursor = JBSkipBlanks(cursor);
    const char* start = cursor;
    while (JBIsAlnum(*cursor))
        ++cursor;
    return cJBTextSpan{start, static_cast<size_t>(cursor - start)};
}

bool cJBExpressionParser::TruthValue(const cJBExpressionValue& value) {
    if (value.count != 1)
        throw cError("not a scalar expression");
    return value.elements[0] != 0.0f;
}

cJBExpressionValue cJBExpressionParser::ParseConditional(const char*& cursor) {
    const cJBExpressionValue condition = ParseSequence(cursor);
    cursor = JBSkipBlanks(cursor);
    if (*cursor != '?')
        return condition;
    ++cursor;
    // Both branches are read and evaluated whatever the condition says.
    const cJBExpressionValue first = ParseExpression(cursor);
    ExpectChar(cursor, ':');
    const cJBExpressionValue second = ParseExpression(cursor);
    return TruthValue(condition) ? first : second;
}

cJBExpressionValue cJBExpressionParser::ParseSequence(const char*& cursor) {
    cJBExpressionValue value = ParseLogical(cursor);
    for (;;) {
        cursor = JBSkipBlanks(cursor);
        if (*cursor != ',')
            return value;
        ++cursor;
        const cJBExpressionValue next = ParseLogical(cursor);
        if (value.count + next.count > 4)
            throw cError("too many elements in sequence");
        for (int32_t i = 0; i < next.count; ++i)
            value.elements[value.count + i] = next.elements[i];
        value.count += next.count;
    }
}

cJBExpressionValue cJBExpressionParser::ParseLogical(const char*& cursor) {
    cJBExpressionValue value = ParseComparison(cursor);
    for (;;) {
        cursor = JBSkipBlanks(cursor);
        bool isAnd;
        if (TakeKeyword(cursor, "and", 3))
            isAnd = true;
        else if (TakeKeyword(cursor, "or", 2))
            isAnd = false;
        else
            return value;
        const bool left = TruthValue(value);
        const bool right = TruthValue(ParseComparison(cursor));
        value = Flag(isAnd ? (left && right) : (left || right));
    }
}

namespace {

int CompareValues(const cJBExpressionValue& a, const cJBExpressionValue& b) {
    const int32_t shorter = std::min(a.count, b.count);
    for (int32_t i = 0; i < shorter && i < 4; ++i) {
        if (a.elements[i] < b.elements[i])
            return -1;
        if (a.elements[i] > b.elements[i])
            return 1;
    }
    if (a.count == b.count)
        return 0;
    return a.count < b.count ? -1 : 1;
}

}  // namespace

cJBExpressionValue cJBExpressionParser::ParseComparison(const char*& cursor) {
    cJBExpressionValue value = ParseAdditive(cursor);
    for (;;) {
        cursor = JBSkipBlanks(cursor);
        enum { kEq, kNe, kLt, kLe, kGt, kGe } op;
        const char c = *cursor;
        if (c == '=') {
            op = kEq;
            ++cursor;
        } else if (c == '!') {
            if (cursor[1] != '=')
                throw cError("expected '='");
            op = kNe;
            cursor += 2;
        } else if (c == '<' || c == '>') {
            const bool orEqual = cursor[1] == '=';
            op = c == '<' ? (orEqual ? kLe : kLt) : (orEqual ? kGe : kGt);
            cursor += orEqual ? 2 : 1;
        } else {
            return value;
        }
        const int order = CompareValues(value, ParseAdditive(cursor));
        bool result = false;
        switch (op) {
            case kEq: result = order == 0; break;
            case kNe: result = order != 0; break;
            case kLt: result = order < 0; break;
            case kLe: result = order <= 0; break;
            case kGt: result = order > 0; break;
            case kGe: result = order >= 0; break;
        }
        value = Flag(result);
    }
}

cJBExpressionValue cJBExpressionParser::ParseAdditive(const char*& cursor) {
    cJBExpressionValue value = ParseMultiplicative(cursor);
    for (;;) {
        cursor = JBSkipBlanks(cursor);
        const char c = *cursor;
        if (c != '+' && c != '-')
            return value;
        ++cursor;
        const cJBExpressionValue right = ParseMultiplicative(cursor);
        for (int i = 0; i < 4; ++i)
            value.elements[i] = c == '+' ? value.elements[i] + right.elements[i] : value.elements[i] - right.elements[i];
        value.count = std::max(value.count, right.count);
    }
}

cJBExpressionValue cJBExpressionParser::ParseMultiplicative(const char*& cursor) {
    cJBExpressionValue value = ParseUnary(cursor);
    for (;;) {
        cursor = JBSkipBlanks(cursor);
        const char c = *cursor;
        if (c != '*' && c != '/' && c != '%')
            return value;
        ++cursor;
        const cJBExpressionValue right = ParseUnary(cursor);
        const int32_t count = std::max(value.count, right.count);
        if (c == '*') {
            for (int i = 0; i < 4; ++i)
                value.elements[i] *= right.elements[i];
        } else {
            for (int32_t i = 0; i < right.count && i < 4; ++i)
                if (std::fabs(right.elements[i]) <= kJBNearlyZero)
                    throw cError("division by zero");
            // Only the divisor's own elements are checked: a shorter divisor
            // divides the rest of a longer value by its stored zeros.
            for (int32_t i = 0; i < count && i < 4; ++i)
                value.elements[i] = c == '/' ? value.elements[i] / right.elements[i]
                                             : std::fmod(value.elements[i], right.elements[i]);
        }
        value.count = count;
    }
}

cJBExpressionValue cJBExpressionParser::ParseUnary(const char*& cursor) {
    DepthGuard guard(mDepth, kMaxDepth);
    cursor = JBSkipBlanks(cursor);
    const char c = *cursor;
    if (c == '+') {
        ++cursor;
        return ParseUnary(cursor);
    }
    if (c == '-') {
        ++cursor;
        cJBExpressionValue value = ParseUnary(cursor);
        for (float& e : value.elements)
            e = -e;
        return value;
    }
    if (TakeKeyword(cursor, "not", 3)) {
        const cJBExpressionValue operand = ParseUnary(cursor);
        TruthValue(operand);
        return Flag(operand.elements[0] == 0.0f);
    }
    return ParsePostfix(cursor);
}

cJBExpressionValue cJBExpressionParser::ParsePostfix(const char*& cursor) {
    const cJBExpressionValue value = ParsePrimary(cursor);
    cursor = JBSkipBlanks(cursor);
    if (*cursor != '.')
        return value;
    ++cursor;
    cJBExpressionValue result;
    for (;; ++cursor) {
        int channel;
        switch (*cursor) {
            case 'x': channel = 0; break;
            case 'y': channel = 1; break;
            case 'z': channel = 2; break;
            case 'w': channel = 3; break;
            default: return result;
        }
        if (result.count == 4)
            throw cError("too many elements in sequence");
        result.elements[result.count++] = value.elements[channel];
    }
}

cJBExpressionValue cJBExpressionParser::ParsePrimary(const char*& cursor) {
    cursor = JBSkipBlanks(cursor);
    const char c = *cursor;
    if (JBIsDigit(c) || c == '.') {
        const char* end = cursor;
        const double number = ParseDouble(cursor, &end);
        if (end == cursor)
            throw cError("invalid constant");
        cursor = end;
        return cJBExpressionValue::Scalar(static_cast<float>(number));
    }
    if (JBIsLetter(c)) {
        const char* name = cursor;
        while (JBIsAlnum(*cursor))
            ++cursor;
        const size_t length = static_cast<size_t>(cursor - name);
        const Entry* entry = FindEntry(name, length);
        if (!entry) {
            const std::string written(name, length);
            throw cError("Unknown operand: %s", written.c_str());
        }
        cJBExpressionValue value;
        entry->function->Evaluate(value, cursor, *this);
        return value;
    }
    return ParseParenthesised(cursor);
}

// ---- The shared evaluator and the framework's hooks.

cJBExpressionParser& GetSharedExpressionParser() {
    // Never destroyed, so clean-up code of other statics may still evaluate.
    static cJBExpressionParser* const shared = new cJBExpressionParser;
    return *shared;
}

cJBExpressionValue EvaluateExpression(const char* text) { return GetSharedExpressionParser().EvaluateExpression(text); }

bool JBEvaluateExpressionComponents(const char* text, float* components, uint32_t& count) {
    const cJBExpressionValue value = EvaluateExpression(text);
    for (int i = 0; i < 4; ++i)
        components[i] = value.elements[i];
    count = static_cast<uint32_t>(value.count);
    return true;
}

void InstallExpressionEvaluator() {
    SetExpressionFunctionsRegistrar(&RegisterBuiltins);
    SetExpressionEvaluator(&JBEvaluateExpressionComponents);
}

namespace {
// Whoever links the evaluator gets the framework's hooks filled.
const bool gInstalled = (InstallExpressionEvaluator(), true);
}  // namespace
