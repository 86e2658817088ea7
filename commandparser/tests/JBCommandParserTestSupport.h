#pragma once
// A parser fixture for the command-language tests: an initialised parser
// whose output is captured, and a "rec" command that records what reached it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/io/h/XKStream.h"

namespace cmdtest {

class CaptureStream final : public cXKTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        mText += text ? text : "";
        return true;
    }
    std::string mText;
};

// Records every call: the current line number and the words of the line.
class RecordCommand final : public cJBParserCommand {
public:
    explicit RecordCommand(const char* name = "rec", bool switchCheck = false)
        : mName(name), mSwitchCheck(switchCheck) {}
    const char* GetName() override { return mName.c_str(); }
    bool WantsSwitchCheck() override { return mSwitchCheck; }
    void Execute(cJBArgumentList& args) override {
        std::string words;
        for (uint32_t i = 1; i < args.GetCount(); ++i)
            words += (i > 1 ? " " : "") + std::string(args.GetArgument(i));
        lines.push_back(GetParser()->GetCurrentLine());
        calls.push_back(words);
    }
    std::vector<int> lines;
    std::vector<std::string> calls;

private:
    std::string mName;
    bool mSwitchCheck;
};

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }
    void TearDown() override { Stop(); }

    void Start(bool caseSensitive) {
        parser = new cJBCommandParser;
        parser->AddRef();
        ASSERT_TRUE(parser->Init(caseSensitive));
        out = new CaptureStream;
        out->AddRef();
        parser->SetOutputStream(out);
        rec = new RecordCommand;
        rec->AddRef();
        parser->AddCommand(rec);
    }
    void Stop() {
        if (rec)
            rec->Release();
        if (out)
            out->Release();
        if (parser)
            parser->Release();
        rec = nullptr;
        out = nullptr;
        parser = nullptr;
    }

    // Runs a script text; the error message, or "" when it ran through.
    std::string Run(const std::string& text, const char* source = "test.txt") {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        try {
            parser->ParseText(buffer.data(), static_cast<int>(text.size()), source);
        } catch (const nJBCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    std::string Line(const std::string& line) {
        try {
            parser->ExecuteLine(line.c_str());
        } catch (const nJBCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    std::string Var(const char* name) {
        const char* v = parser->FindVariable(name);
        return v ? v : "<none>";
    }

    cJBCommandParser* parser = nullptr;
    CaptureStream* out = nullptr;
    RecordCommand* rec = nullptr;
};

}  // namespace cmdtest
