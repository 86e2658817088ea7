// Typed command arguments come from scripts, cheats and the console: any
// line must parse against a declaration or fail with the language's error,
// never crash or write outside the command's fields; and the help of the
// declaration must stay well formed whatever the last parse left behind.

#include <cstddef>
#include <cstdint>
#include <string>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBOptionSet.h"
#include "framework/maths/h/JBVector.h"
#include "fuzz/FuzzSupport.h"

namespace {

const cJBOptionEnumPair kKinds[] = {{"linear", 0}, {"point", 1}, {"spot", 2}, {nullptr, 0}};

// A declaration that uses every element of the grammar.
struct Fields {
    bool flag = false;
    int32_t count = 0;
    float scale = 0;
    double precise = 0;
    const char* word = nullptr;
    cXKString text;
    float v2[2] = {}, v3[3] = {}, v4[4] = {}, rgb[3] = {}, rgba[4] = {}, argb[4] = {};
    int32_t kind = 0;
    cJBOptionList<int32_t> ints, repeated;
    cJBOptionList<bool> bools;
    cJBOptionList<float> floats;
    cJBOptionList<double> doubles;
    cJBOptionList<const char*> words;
    cJBOptionList<cXKString> texts;
    cJBOptionList<cJBVector2> vectors2;
    cJBOptionList<cJBVector3> vectors3;
    cJBOptionList<cJBVector4> vectors4;
    cJBOptionList<int32_t> kinds;
    int32_t unused = 0;

    int Define(cJBOptionSet& set) {
        return set.Define("Every argument type", ":Kind", kKinds, "%b [%d^ [%f %g]]", &flag, &count, 3, &scale,
                          &scale, "positional\n", "-pre <p:double> <s:cstring> <t:string>", &precise, &word, &text,
                          "strings", "-vec^ <vector2> <vector3> <vector4>", 1, v2, v3, v4, "vectors",
                          "-col <colorRGB> <colorRGBA> <colorARGB>", rgb, rgba, argb, "colours",
                          "-kind <k:Kind>", &kind, "enumeration", "-lists <int[]> <bool[]> <float[]> <double[]>",
                          &ints, &bools, &floats, &doubles, "lists",
                          "-more <cstr[]> <string[]> <vector2[]> <vector3[]> <vector4[]>", &words, &texts,
                          &vectors2, &vectors3, &vectors4, "more lists", "-rgbs <colorRGB[]> <colorARGB[]>",
                          &vectors3, &vectors4, "colour lists", "-kinds <Kind[]>", &kinds, "bad list",
                          "-bad <n:nothing>", &unused, "bad type", "-each <int> ...", &repeated, "repeats",
                          nullptr);
    }
    // Lists only grow; keep a long run bounded.
    void Trim() {
        if (ints.size() + bools.size() + floats.size() + doubles.size() + words.size() + texts.size() +
                vectors2.size() + vectors3.size() + vectors4.size() + kinds.size() + repeated.size() >
            4096)
            *this = Fields();
    }
    Fields() = default;
    Fields& operator=(const Fields&) = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fields fields;
    static cJBOptionSet* const set = [] {
        auto* s = new cJBOptionSet(true);
        k2gfuzz::Check(fields.Define(*s) == 0);
        return s;
    }();
    static cJBCommandParser* const parser = [] {
        auto* p = new cJBCommandParser;
        p->AddRef();
        p->Init(false);
        return p;
    }();
    if (size == 0)
        return 0;
    // The first byte chooses whether expressions are evaluated.
    cIJBCommandParser* evaluator = (data[0] & 1) ? parser : nullptr;
    const std::string line = "cmd " + std::string(reinterpret_cast<const char*>(data + 1), size - 1);

    cJBArgumentList args;
    try {
        args.Parse(line.c_str(), true, false);
        set->ParseArguments(args, evaluator);
    } catch (const nJBCommandParser::cError& e) {
        k2gfuzz::Check(e.GetMessage() != nullptr);
    }
    // cstr fields point into args, which dies here.
    fields.word = nullptr;
    fields.words.clear();
    fields.Trim();
    for (int level = 0; level <= 2; ++level)
        k2gfuzz::Check(set->GetHelpText("cmd", level) != nullptr);
    return 0;
}
