#pragma once
// The expression evaluator of the command language: a recursive-descent
// parser that evaluates while it reads, over small values of one to four
// 32-bit floats. Each command parser holds one evaluator; its table of named
// functions and constants starts with the built-in entries and grows with
// the script-visible functions the parser registers.

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Character classes shared by the command language's readers.
// Blank: TAB, LF, CR and space. Letter: ASCII A-Z, a-z. Digit: 0-9.
enum : uint8_t {
    kJBCharBlank = 1,
    kJBCharLetter = 2,
    kJBCharDigit = 4,
};
extern const uint8_t kJBCharClasses[256];

inline bool JBIsBlank(char c) { return (kJBCharClasses[static_cast<unsigned char>(c)] & kJBCharBlank) != 0; }
inline bool JBIsLetter(char c) { return (kJBCharClasses[static_cast<unsigned char>(c)] & kJBCharLetter) != 0; }
inline bool JBIsDigit(char c) { return (kJBCharClasses[static_cast<unsigned char>(c)] & kJBCharDigit) != 0; }
inline bool JBIsAlnum(char c) {
    return (kJBCharClasses[static_cast<unsigned char>(c)] & (kJBCharLetter | kJBCharDigit)) != 0;
}
inline const char* JBSkipBlanks(const char* p) {
    while (JBIsBlank(*p))
        ++p;
    return p;
}

// ---- Values.
// All four elements always take part in arithmetic; count says how many the
// value carries (1 to 4; 0 only after an empty swizzle).
struct cJBExpressionValue {
    float elements[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t count = 0;

    static cJBExpressionValue Scalar(float value) {
        cJBExpressionValue v;
        v.elements[0] = value;
        v.count = 1;
        return v;
    }
    bool IsScalar() const { return count == 1; }
};

// A piece of text inside the source: not terminated, not owned.
struct cJBTextSpan {
    const char* text = nullptr;
    size_t length = 0;
};

class cJBExpressionParser;

// A named function or constant of the evaluator. Evaluate is called with the
// cursor just behind the name; a function reads its own arguments (normally
// with ParseParenthesised) and leaves the cursor behind them.
class cIJBExpressionFunction {
public:
    virtual void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) = 0;

protected:
    ~cIJBExpressionFunction() = default;
};

class cJBExpressionParser {
public:
    // Deepest nesting of parentheses, unary operators and conditionals; deeper
    // text fails with "expression nested too deeply" instead of exhausting the
    // stack.
    static constexpr int kMaxDepth = 200;

    cJBExpressionParser();
    cJBExpressionParser(const cJBExpressionParser&) = default;
    cJBExpressionParser& operator=(const cJBExpressionParser&) = default;

    // Adds an entry in front of (so shadowing) any entry of the same name. The
    // name and the function must outlive this evaluator's use of them.
    void AddFunction(const char* name, cIJBExpressionFunction* function);
    // Removes every entry that calls function; the number removed.
    size_t RemoveFunction(const cIJBExpressionFunction* function);
    size_t GetFunctionCount() const { return mEntries.size(); }

    // The whole text as one expression; text left over fails.
    cJBExpressionValue EvaluateExpression(const char* text);
    // One expression from the cursor; the cursor ends behind it.
    cJBExpressionValue ParseExpression(const char*& cursor);
    // "(" expression ")".
    cJBExpressionValue ParseParenthesised(const char*& cursor);
    // Skips blanks and consumes c, else fails with "expected 'c'".
    void ExpectChar(const char*& cursor, char c);
    // A double-quoted text without escapes; the span lies in the source.
    cJBTextSpan ParseQuotedString(const char*& cursor);
    // Skips blanks and takes the run of letters and digits (may be empty).
    static cJBTextSpan ReadToken(const char*& cursor);
    // The value must be a scalar; true when it is not 0 (NaN counts as true).
    static bool TruthValue(const cJBExpressionValue& value);

private:
    struct Entry {
        const char* name;
        cIJBExpressionFunction* function;
    };

    cJBExpressionValue ParseConditional(const char*& cursor);
    cJBExpressionValue ParseSequence(const char*& cursor);
    cJBExpressionValue ParseLogical(const char*& cursor);
    cJBExpressionValue ParseComparison(const char*& cursor);
    cJBExpressionValue ParseAdditive(const char*& cursor);
    cJBExpressionValue ParseMultiplicative(const char*& cursor);
    cJBExpressionValue ParseUnary(const char*& cursor);
    cJBExpressionValue ParsePostfix(const char*& cursor);
    cJBExpressionValue ParsePrimary(const char*& cursor);
    const Entry* FindEntry(const char* name, size_t length) const;

    std::vector<Entry> mEntries;
    int mDepth = 0;
};

// The process-wide evaluator holding only the built-in entries, for code that
// evaluates a text without a parser. Built on first use, never destroyed.
cJBExpressionParser& GetSharedExpressionParser();

// EvaluateExpression of the shared evaluator; throws cError as it does.
cJBExpressionValue EvaluateExpression(const char* text);
// The shared evaluator for the framework's text readers: the four components
// and the count. Errors are thrown as cError; the framework catches them.
bool JBEvaluateExpressionComponents(const char* text, float* components, uint32_t& count);
// Hands the shared evaluator and the built-in registration to the framework.
// Runs by itself when this library is linked in; calling it again is harmless.
void InstallExpressionEvaluator();
