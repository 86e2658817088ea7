// Single command lines, as the cheat console and "eval" hand them over: any
// line runs or fails with the language's error; nothing crashes, hangs or
// grows without bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/CmdParserFuzz.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    k2gfuzz::BudgetParser* parser = k2gfuzz::NewParser("");
    // Every NUL-separated piece is one line, run in order on the same parser
    // so that a line can use what an earlier one defined.
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        try {
            parser->ExecuteLine(line.c_str());
        } catch (const nJBCommandParser::cError& e) {
            k2gfuzz::Check(e.GetMessage() != nullptr);
            k2gfuzz::Check(parser->GetErrorMessage()[0] != '\0');
        }
        start = end + 1;
    }
    parser->Release();
    return 0;
}
