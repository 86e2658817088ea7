// Expressions and argument lines come from scripts, cheats and the console:
// any text must evaluate or fail with the language's error, never crash,
// hang or recurse without bound; and the argument counter must agree with
// the argument list wherever both accept a line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commandparser/h/JBArgumentHelpers.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBExpressionParser.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A script-visible function that reads its own arguments, as parser
// functions do.
struct Twice final : cIJBExpressionFunction {
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        value = evaluator.ParseParenthesised(cursor);
        for (float& e : value.elements)
            e *= 2;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Twice twice;
    static cJBExpressionParser* const parser = [] {
        auto* p = new cJBExpressionParser;
        p->AddFunction("twice", &twice);
        p->AddFunction("s", &twice);
        return p;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);

    try {
        const cJBExpressionValue v = parser->EvaluateExpression(text.c_str());
        k2gfuzz::Check(v.count >= 0 && v.count <= 4);
    } catch (const nJBCommandParser::cError& e) {
        k2gfuzz::Check(e.GetMessage() != nullptr);
    }

    int32_t counted = -1;
    try {
        counted = CountArguments(text.c_str());
    } catch (const nJBCommandParser::cError&) {
    }
    cJBArgumentList list;
    try {
        list.Parse(text.c_str(), (size & 1) != 0, (size & 2) != 0);
        k2gfuzz::Check(counted < 0 || static_cast<uint32_t>(counted) == list.GetCount());
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            k2gfuzz::Check(list.GetArgumentLength(i) <= text.size());
        cJBArgumentList copy(list);
        std::vector<std::string> unused;
        copy.GetUnusedSwitches(unused);
        k2gfuzz::Check(unused.size() == list.GetSwitchCount());
        for (const std::string& name : unused)
            (void)copy.IsSwitchPresent(name.c_str());
    } catch (const nJBCommandParser::cError&) {
    }
    return 0;
}
