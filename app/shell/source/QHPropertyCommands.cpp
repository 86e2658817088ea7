#include "app/shell/h/QHPropertyCommands.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "app/shell/h/QHAppProperties.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBParserFunction.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"

using nJBCommandParser::cError;

uint32_t TruncateToLow32(float value) {
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(static_cast<double>(value));
    int64_t whole;
    if (t >= 9223372036854775807.0)
        whole = INT64_MAX;
    else if (t <= -9223372036854775808.0)
        whole = INT64_MIN;
    else
        whole = static_cast<int64_t>(t);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

namespace {

enum class Kind { kBool, kUint, kSint, kFloat, kString };

class PropertyCommand : public cJBParserCommand {
public:
    PropertyCommand(cXKPropertyHolderBase* properties, const char* name, const char* help)
        : mProperties(properties), mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }

protected:
    cXKPropertyHolderBase* mProperties;  // not owned: outlives the parser

private:
    const char* mName;
    const char* mHelp;
};

class SetPropertyCommand final : public PropertyCommand {
public:
    SetPropertyCommand(cXKPropertyHolderBase* properties, const char* name, const char* help, Kind kind)
        : PropertyCommand(properties, name, help), mKind(kind) {}

    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(2);
        if (!mProperties || !mParser)
            return;
        const char* name = argv[0];
        const char* text = argv[1];
        // A property of another type refuses the value; that is not an error.
        switch (mKind) {
            case Kind::kBool:
                mProperties->SetProperty(name, AnyBoolean(mParser->EvaluateBool(text)));
                break;
            case Kind::kUint:
                mProperties->SetProperty(name, AnyUint32(TruncateToLow32(mParser->EvaluateFloat(text))));
                break;
            case Kind::kSint:
                mProperties->SetProperty(
                    name, AnySint32(static_cast<int32_t>(TruncateToLow32(mParser->EvaluateFloat(text)))));
                break;
            case Kind::kFloat:
                mProperties->SetProperty(name, AnyFloat32(mParser->EvaluateFloat(text)));
                break;
            case Kind::kString:
                mProperties->SetProperty(name, AnyString(text));
                break;
        }
    }

private:
    Kind mKind;
};

// Walks every property. Nothing is written: the listings exist so that
// scripts written for them still run.
void WalkProperties(cXKPropertyHolderBase* properties) {
    std::string name;
    Any* value = nullptr;
    for (bool more = properties->First(&name, &value); more; more = properties->Next(&name, &value)) {
    }
}

class ListPropsCommand final : public PropertyCommand {
public:
    using PropertyCommand::PropertyCommand;
    void Execute(cJBArgumentList& args) override {
        args.GetDefaultArguments(nullptr, 0, 1);
        for (const char* kind : {"ints", "floats", "bools", "strings"})
            args.HasSwitch(kind);
        if (mProperties)
            WalkProperties(mProperties);
    }
};

class ListPropNamesCommand final : public PropertyCommand {
public:
    using PropertyCommand::PropertyCommand;
    void Execute(cJBArgumentList&) override {
        if (mProperties)
            WalkProperties(mProperties);
    }
};

constexpr char kGetterHelp[] = "*<name:string>  returns value of named property";

class PropertyFunction final : public cJBParserFunction {
public:
    enum class Getter { kBool, kUint, kSint, kFloat, kExists };

    PropertyFunction(cXKPropertyHolderBase* properties, const char* name, const char* help, Getter getter)
        : mProperties(properties), mName(name), mHelp(help), mGetter(getter) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }

    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        // Only letters and digits can name a property here.
        evaluator.ExpectChar(cursor, '(');
        const cJBTextSpan token = cJBExpressionParser::ReadToken(cursor);
        evaluator.ExpectChar(cursor, ')');
        const std::string name(token.text, token.length);
        if (!mProperties)
            throw cError("no property set");
        if (mGetter == Getter::kExists) {
            value = cJBExpressionValue::Scalar(mProperties->HasProperty(name.c_str()) ? 1.0f : 0.0f);
            return;
        }
        if (!mProperties->GetProperty(name.c_str()))
            throw cError("no such property '%s'", name.c_str());
        switch (mGetter) {
            case Getter::kBool: {
                AnyBoolean v;
                if (!mProperties->CopyPropertyTo(name.c_str(), v))
                    throw cError("not a bool property '%s'", name.c_str());
                value = cJBExpressionValue::Scalar(v.Get() ? 1.0f : 0.0f);
                break;
            }
            case Getter::kUint: {
                AnyUint32 v;
                if (!mProperties->CopyPropertyTo(name.c_str(), v))
                    throw cError("not an int property '%s'", name.c_str());
                value = cJBExpressionValue::Scalar(static_cast<float>(v.Get()));
                break;
            }
            case Getter::kSint: {
                AnySint32 v;
                if (!mProperties->CopyPropertyTo(name.c_str(), v))
                    throw cError("not an int property '%s'", name.c_str());
                value = cJBExpressionValue::Scalar(static_cast<float>(v.Get()));
                break;
            }
            case Getter::kFloat: {
                AnyFloat32 v;
                if (!mProperties->CopyPropertyTo(name.c_str(), v))
                    throw cError("not a float property '%s'", name.c_str());
                value = cJBExpressionValue::Scalar(v.Get());
                break;
            }
            case Getter::kExists:
                break;
        }
    }

private:
    cXKPropertyHolderBase* mProperties;  // not owned: outlives the parser
    const char* mName;
    const char* mHelp;
    Getter mGetter;
};

}  // namespace

void RegisterPropertyCommands(cIJBCommandParser* parser, cXKPropertyHolderBase* properties) {
    if (!parser || !properties)
        return;
    // Registration takes each object's first reference.
    parser->AddCommand(new SetPropertyCommand(properties, "boolProp", "*<name:string> <value:bool>", Kind::kBool));
    parser->AddCommand(new SetPropertyCommand(properties, "intProp", "*<name:string> <value:uint>", Kind::kUint));
    parser->AddCommand(new SetPropertyCommand(properties, "uintProp", "*<name:string> <value:uint>", Kind::kUint));
    parser->AddCommand(new SetPropertyCommand(properties, "sintProp", "*<name:string> <value:sint>", Kind::kSint));
    parser->AddCommand(
        new SetPropertyCommand(properties, "floatProp", "*<name:string> <value:float>", Kind::kFloat));
    parser->AddCommand(
        new SetPropertyCommand(properties, "stringProp", "*<name:string> <value:string>", Kind::kString));
    parser->AddCommand(new ListPropsCommand(
        properties, "listProps",
        "*[<wildcard pattern:string>] [-ints][-floats][-bools][-strings] List all or some subset of properties."));
    parser->AddCommand(new ListPropNamesCommand(properties, "listPropNames", "*List all the property string keys."));

    using Getter = PropertyFunction::Getter;
    parser->AddFunction(new PropertyFunction(properties, "boolProp", kGetterHelp, Getter::kBool));
    parser->AddFunction(new PropertyFunction(properties, "intProp", kGetterHelp, Getter::kUint));
    parser->AddFunction(new PropertyFunction(properties, "uintProp", kGetterHelp, Getter::kUint));
    parser->AddFunction(new PropertyFunction(properties, "sintProp", kGetterHelp, Getter::kSint));
    parser->AddFunction(new PropertyFunction(properties, "floatProp", kGetterHelp, Getter::kFloat));
    parser->AddFunction(new PropertyFunction(properties, "propExists",
                                             "<name:string>  returns true if named property exists", Getter::kExists));
}

void RegisterAppPropertyCommands(cIJBCommandParser* parser) {
    cIJBFrameWork* framework = GetFrameWork();
    if (!parser || !framework)
        return;
    cXKPropertyHolderBase* properties = nullptr;
    if (!framework->FindService(kQHServiceID_Properties, kJBIID_cXKPropertyHolderBase,
                                reinterpret_cast<void**>(&properties)) ||
        !properties)
        return;
    RegisterPropertyCommands(parser, properties);
    properties->Release();
}
