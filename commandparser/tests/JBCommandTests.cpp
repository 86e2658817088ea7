#include "commandparser/h/JBCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBCommandSet.h"
#include "commandparser/h/JBParserFunction.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

class RecordingCommand final : public cJBParserCommand {
public:
    RecordingCommand(const char* name, int* destroyed = nullptr, bool switchCheck = false)
        : mName(name), mDestroyed(destroyed), mSwitchCheck(switchCheck) {}
    ~RecordingCommand() override {
        if (mDestroyed)
            ++*mDestroyed;
    }
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        cJBParserCommand::SetParser(parser, context);
        StoreOwner(context);
        return true;
    }
    void Execute(cJBArgumentList& args) override {
        ++runs;
        words = args.GetCount();
    }
    const char* GetName() override { return mName.c_str(); }
    bool WantsSwitchCheck() override { return mSwitchCheck; }

    int runs = 0;
    uint32_t words = 0;

private:
    std::string mName;
    int* mDestroyed;
    bool mSwitchCheck;
};

class TestMeta final : public cJBMetaCommand {
public:
    explicit TestMeta(int* destroyed) : mDestroyed(destroyed) {}
    ~TestMeta() override { ++*mDestroyed; }
    void Execute(cJBArgumentList&) override {}
    const char* GetName() override { return "meta"; }
    void BeginMetaBlock() override {}
    bool FilterLine(cXKString&, bool active) override { return active; }

private:
    int* mDestroyed;
};

class TestFunction final : public cJBParserFunction {
public:
    explicit TestFunction(int* destroyed) : mDestroyed(destroyed) {}
    ~TestFunction() override { ++*mDestroyed; }
    void Evaluate(cJBExpressionValue& value, const char*&, cJBExpressionParser&) override {
        value = cJBExpressionValue::Scalar(1.0f);
    }
    const char* GetName() override { return "one"; }

private:
    int* mDestroyed;
};

// A set that makes its commands when it is attached, as concrete sets do.
class TestSet final : public cJBCommandSet {
public:
    void Execute(cJBArgumentList&) override {}
    const char* GetName() override { return "testSet"; }
    bool Attach(cIJBCommandParser* parser, void* context) override {
        cJBCommandSet::Attach(parser, context);
        alpha = new RecordingCommand("Alpha");
        checked = new RecordingCommand("checked", nullptr, true);
        AddCommand(alpha);
        AddCommand(checked);
        return true;
    }
    void EndBlock() override { ++ended; }

    RecordingCommand* alpha = nullptr;
    RecordingCommand* checked = nullptr;
    int ended = 0;
};

bool Answers(cIJBUnknown* object, uint32_t iid) {
    void* out = nullptr;
    if (!object->QueryInterface(iid, &out))
        return false;
    static_cast<cIJBUnknown*>(out)->Release();
    return true;
}

struct ParserHolder {
    explicit ParserHolder(bool caseSensitive) : parser(new cJBCommandParser) { parser->Init(caseSensitive); }
    ~ParserHolder() { parser->Shutdown(); }
    cJBRefPtr<cJBCommandParser> parser;
};

std::string RunLine(cJBCommandParser& parser, const char* line) {
    try {
        parser.ExecuteLine(line);
    } catch (const nJBCommandParser::cError& e) {
        return e.GetMessage();
    }
    return "";
}

}  // namespace

TEST(JBCommand, EachKindAnswersItsOwnInterfacesAndCountsFromZero) {
    int destroyed = 0;
    auto* plain = new RecordingCommand("plain", &destroyed);
    auto* meta = new TestMeta(&destroyed);
    auto* set = new TestSet;
    auto* function = new TestFunction(&destroyed);
    cJBRefPtr<cIJBCommand> holdPlain(plain), holdMeta(meta), holdSet(set);
    cJBRefPtr<cIJBParserFunction> holdFunction(function);

    struct Case {
        cIJBUnknown* object;
        bool command, meta, set, function;
    } cases[] = {
        {plain, true, false, false, false},
        {static_cast<cIJBCommand*>(meta), true, true, false, false},
        {static_cast<cIJBCommand*>(set), true, false, true, false},
        {static_cast<cIJBParserFunction*>(function), false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Answers(c.object, kJBIID_cIJBUnknown));
        EXPECT_EQ(Answers(c.object, kJBIID_cIJBCommand), c.command);
        EXPECT_EQ(Answers(c.object, kJBIID_cIJBMetaCommand), c.meta);
        EXPECT_EQ(Answers(c.object, kJBIID_cIJBCommandSet), c.set);
        EXPECT_EQ(Answers(c.object, kJBIID_cIJBParserFunction), c.function);
        EXPECT_FALSE(Answers(c.object, 0x12345678));
    }

    // The meta interface handed out is the object's own.
    void* out = nullptr;
    ASSERT_TRUE(meta->QueryInterface(kJBIID_cIJBMetaCommand, &out));
    EXPECT_EQ(out, static_cast<cIJBMetaCommand*>(meta));
    meta->Release();
    EXPECT_EQ(function->GetEvaluationPart(), static_cast<cIJBExpressionFunction*>(function));

    // Base answers of the optional operations.
    for (cIJBCommand* command : {static_cast<cIJBCommand*>(plain), static_cast<cIJBCommand*>(meta),
                                 static_cast<cIJBCommand*>(set)}) {
        EXPECT_EQ(command->GetHelp(0), nullptr);
        EXPECT_FALSE(command->WantsSwitchCheck());
        EXPECT_EQ(command->GetConditionalShift(), 0);
    }

    // Each holder keeps the only reference: dropping it deletes the object.
    holdPlain.Reset();
    holdMeta.Reset();
    holdFunction.Reset();
    EXPECT_EQ(destroyed, 3);
}

TEST(JBCommand, ContextTagsAreReadFromTheRecordsFirstWord) {
    struct Record {
        uint32_t tag = 0x2D4A3F03;
        int data = 7;
    } record;
    EXPECT_EQ(JBCommandContextTag(&record), 0x2D4A3F03u);
    EXPECT_EQ(JBCommandContextTag(nullptr), 0u);

    int destroyed = 0;
    cJBRefPtr<TestMeta> meta(new TestMeta(&destroyed));
    meta->SetParser(nullptr, &record);
    EXPECT_EQ(meta->GetOwner(), &record);
    cJBRefPtr<TestFunction> function(new TestFunction(&destroyed));
    function->SetParser(nullptr, &record);
    EXPECT_EQ(function->GetOwner(), &record);
}

TEST(JBCommandSet, FoldedNamesReplaceAndLongNamesAreNeverFound) {
    int destroyed = 0;
    int context = 0x1234;
    cJBRefPtr<TestSet> set(new TestSet);
    set->SetParser(nullptr, &context);  // no parser: names fold
    EXPECT_FALSE(set->IsCaseSensitive());
    EXPECT_EQ(set->alpha->GetOwner(), &context);

    auto* first = new RecordingCommand("Beta", &destroyed);
    auto* second = new RecordingCommand("BETA", &destroyed);
    set->AddCommand(first);
    EXPECT_EQ(set->FindCommand("beta", 4), first);
    set->AddCommand(second);
    EXPECT_EQ(destroyed, 1);  // the set held the only reference to the first
    EXPECT_EQ(set->GetCommandCount(), 3u);

    struct Case {
        const char* name;
        uint32_t length;
        cIJBCommand* expected;
    } cases[] = {
        {"beta", 4, second},
        {"bEtA", 4, second},
        {"alpha light", 5, set->alpha},  // the length decides, not the terminator
        {"alp", 3, nullptr},
        {"gamma", 5, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set->FindCommand(c.name, c.length), c.expected) << c.name;

    // A name of 128 characters or more is refused before the table is read,
    // even when a command of that name is registered.
    std::string longName(200, 'x');
    set->AddCommand(new RecordingCommand(longName.c_str(), &destroyed));
    EXPECT_EQ(set->FindCommand(longName.c_str(), 200), nullptr);
    std::string edge(127, 'y');
    set->AddCommand(new RecordingCommand(edge.c_str(), &destroyed));
    EXPECT_NE(set->FindCommand(edge.c_str(), 127), nullptr);

    set.Reset();
    EXPECT_EQ(destroyed, 4);  // releasing the set releases its table
}

TEST(JBCommandSet, CaseSensitiveSetsKeepSpellingsApart) {
    ParserHolder holder(true);
    cJBRefPtr<TestSet> set(new TestSet);
    set->SetParser(holder.parser.Get(), nullptr);
    EXPECT_TRUE(set->IsCaseSensitive());
    EXPECT_EQ(set->alpha->GetParser(), static_cast<cIJBCommandParser*>(holder.parser.Get()));
    auto* lower = new RecordingCommand("alpha");
    set->AddCommand(lower);
    EXPECT_EQ(set->FindCommand("Alpha", 5), set->alpha);
    EXPECT_EQ(set->FindCommand("alpha", 5), lower);
    EXPECT_EQ(set->FindCommand("ALPHA", 5), nullptr);
}

TEST(JBCommandSet, AnOpenBlockMakesItsCommandsVisibleToTheParser) {
    ParserHolder holder(false);
    cJBCommandParser& parser = *holder.parser;
    cJBRefPtr<TestSet> set(new TestSet);
    set->SetParser(&parser, nullptr);

    EXPECT_NE(RunLine(parser, "alpha 1").find("Unknown command"), std::string::npos);
    parser.PushBlock(set.Get());
    EXPECT_EQ(RunLine(parser, "ALPHA 1 -v 2"), "");  // no switch check: the switch is ignored
    EXPECT_EQ(set->alpha->runs, 1);
    EXPECT_EQ(set->alpha->words, 4u);

    // With the check, the command runs and then the line fails.
    std::string message = RunLine(parser, "checked -v");
    EXPECT_EQ(set->checked->runs, 1);
    EXPECT_EQ(message.rfind("Unhandled switches:  v", 0), 0u) << message;
    // The failure reset the parse state: the block is closed.
    EXPECT_NE(RunLine(parser, "alpha").find("Unknown command"), std::string::npos);
    EXPECT_EQ(set->alpha->runs, 1);
}
