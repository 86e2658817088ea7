#include "commandparser/h/JBArgumentHelpers.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBExpressionParser.h"
#include "framework/maths/h/JBVector.h"
#include "framework/static/h/JBStatics.h"

using nJBCommandParser::cError;

const char* FindTokenSpan(const char* text, size_t& length) {
    length = 0;
    if (!text)
        return nullptr;
    text += std::strspn(text, kJBWhitespace);
    if (*text == '\0')
        return nullptr;
    length = std::strcspn(text, kJBWhitespace);
    return text;
}

int32_t CountArguments(const char* text) {
    int32_t count = 0;
    if (!text)
        return 0;
    const char* p = text;
    for (;;) {
        p = JBSkipBlanks(p);
        if (*p == '\0')
            return count;
        const char* const start = p;
        const char* q = p;
        int depth = 0;
        for (;;) {
            const char c = *q;
            if (c == '"') {
                if (depth == 0 && q != start)
                    break;
                const char* close = std::strchr(q + 1, '"');
                if (!close)
                    throw cError("missing end quote");
                q = close;
                if (depth == 0)
                    break;
                ++q;
            } else if (c == '(') {
                if (q != start && depth == 0)
                    break;
                ++depth;
                ++q;
            } else if (c == ')') {
                if (depth == 0)
                    throw cError("unexpected ')'");
                if (depth == 1)
                    break;
                --depth;
                ++q;
            } else if (c == '\0') {
                // An open group runs to the end of the text and counts as one.
                break;
            } else if (depth == 0 && JBIsBlank(c)) {
                break;
            } else {
                ++q;
            }
        }
        ++count;
        const bool grouped = *start == '"' || *start == '(';
        p = (grouped && *q != '\0') ? q + 1 : q;
    }
}

int32_t JBRoundExpressionInt(float value) {
    // Nearest, ties to even, at every magnitude; NaN gives 0 and values past
    // the 32-bit range saturate, so no conversion is undefined.
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

namespace {

// The variable's value, evaluated; false when there is no parser or variable.
bool EvaluateVariable(cIJBCommandParser* parser, const char* name, cJBExpressionValue& value) {
    if (!parser || !name)
        return false;
    const char* text = parser->FindVariable(name);
    if (!text)
        return false;
    value = parser->GetEvaluator().EvaluateExpression(text);
    return true;
}

}  // namespace

bool ReadVariableBool(cIJBCommandParser* parser, const char* name, bool& value, bool* changed) {
    cJBExpressionValue v;
    if (!EvaluateVariable(parser, name, v) || v.count != 1)
        return false;
    const bool next = v.elements[0] != 0.0f;
    if (changed)
        *changed = next != value;
    value = next;
    return true;
}

bool ReadVariableFloat(cIJBCommandParser* parser, const char* name, float& value, bool* changed) {
    cJBExpressionValue v;
    if (!EvaluateVariable(parser, name, v) || v.count != 1)
        return false;
    const float next = v.elements[0];
    if (changed)
        *changed = !(next == value);
    value = next;
    return true;
}

bool ReadVariableInt(cIJBCommandParser* parser, const char* name, int32_t& value, bool* changed) {
    cJBExpressionValue v;
    if (!EvaluateVariable(parser, name, v) || v.count != 1)
        return false;
    const int32_t next = JBRoundExpressionInt(v.elements[0]);
    if (changed)
        *changed = next != value;
    value = next;
    return true;
}

bool ReadVariableVector3(cIJBCommandParser* parser, const char* name, float* value, bool* changed) {
    cJBExpressionValue v;
    if (!value || !EvaluateVariable(parser, name, v) || (v.count != 3 && v.count != 4))
        return false;
    const cJBVector3 next{v.elements[0], v.elements[1], v.elements[2]};
    if (changed)
        *changed = Vector3DiffersUlp(next, cJBVector3{value[0], value[1], value[2]});
    value[0] = next.x;
    value[1] = next.y;
    value[2] = next.z;
    return true;
}

std::pair<float, float> EvaluateFloatPair(cIJBCommandParser* parser, const char* const* arguments, uint32_t count) {
    nJBCommandParser::ThrowIfNull(parser, "no parser");
    if (count < 1 || !arguments)
        throw cError("Expecting at least %d arguments", 1);
    const float first = parser->EvaluateFloat(arguments[0]);
    const float second = count >= 2 ? parser->EvaluateFloat(arguments[1]) : first;
    return {first, second};
}

float cJBCommandParser::EvaluateFloatInRange(cIJBCommandParser* parser, const char* text, float minimum,
                                             float maximum) {
    nJBCommandParser::ThrowIfNull(parser, "no parser");
    const float value = parser->EvaluateFloat(text);
    if (value < minimum || value > maximum)
        throw cError("argument out of range: expecting [%g..%g], got %g", static_cast<double>(minimum),
                     static_cast<double>(maximum), static_cast<double>(value));
    return value;
}

int32_t cJBCommandParser::EvaluateIntInRange(cIJBCommandParser* parser, const char* text, int32_t minimum,
                                             int32_t maximum) {
    nJBCommandParser::ThrowIfNull(parser, "no parser");
    const int32_t value = parser->EvaluateInt(text);
    if (value < minimum || value > maximum)
        throw cError("argument out of range: expecting [%d..%d], got %d", minimum, maximum, value);
    return value;
}

void cJBCommandParser::EvaluateVector3InRange(cIJBCommandParser* parser, float* out3, const char* text, float minimum,
                                              float maximum) {
    nJBCommandParser::ThrowIfNull(parser, "no parser");
    float v[3] = {};
    parser->EvaluateVector3(v, text, 1);
    for (float c : v)
        if (c < minimum || c > maximum)
            throw cError("argument out of range: expecting components (%g..%g), got (%g, %g, %g)",
                         static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(v[0]),
                         static_cast<double>(v[1]), static_cast<double>(v[2]));
    out3[0] = v[0];
    out3[1] = v[1];
    out3[2] = v[2];
}
