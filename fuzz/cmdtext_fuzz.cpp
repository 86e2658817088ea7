// Whole scripts: line ends, comments, blocks, conditionals, macros, aliases
// and includes (the script may include itself and a small library). Any text
// runs or fails with the language's error; after a failure the parser is
// back outside every block and runs the next line normally.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commandparser/h/JBCommand.h"
#include "fuzz/CmdParserFuzz.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Notes that it ran: after a failed script the next line must run, not be
// swallowed by a block or comment the script left open.
class Probe final : public cJBParserCommand {
public:
    const char* GetName() override { return "zzprobe"; }
    void Execute(cJBArgumentList&) override { ran = true; }
    bool ran = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    k2gfuzz::BudgetParser* parser = k2gfuzz::NewParser(input);
    auto* probe = new Probe;
    probe->AddRef();
    parser->AddCommand(probe);
    std::vector<char> text(input.begin(), input.end());
    text.push_back('\0');
    bool failed = false;
    try {
        parser->ParseText(text.data(), static_cast<int>(size), "/f/input.txt");
    } catch (const nJBCommandParser::cError& e) {
        failed = true;
        k2gfuzz::Check(e.GetMessage() != nullptr);
        k2gfuzz::Check(parser->GetNamespacePrefix()[0] == '\0');
    }
    if (failed && parser->FindCommand("zzprobe", 7) == probe) {
        parser->StartInput();
        parser->ExecuteLine("zzprobe");
        k2gfuzz::Check(probe->ran);
    }
    probe->Release();
    parser->Release();
    return 0;
}
