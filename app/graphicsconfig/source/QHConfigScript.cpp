// The graphics rules script: the commands that recognise the card, declare
// the options with their levels and pick levels, the two functions it may
// call, its preset variables, and running it on one device record.

#include <cmath>
#include <cstring>
#include <string>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/source/QHDeviceConfig.h"
#include "app/shell/h/QHPropertyCommands.h"
#include "app/shell/h/QHUserDirectories.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "commandparser/h/JBCommandSet.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBParserFunction.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBTextUtils.h"

using nJBCommandParser::cError;

namespace {

// Texts handed to the parser's variable setter are expanded once more; the
// names of cards, users and machines are kept as they are, "$" included.
std::string EscapeDollars(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '$')
            out += '$';
        out += *p;
    }
    return out;
}

void SetVerbatim(cIJBCommandParser* parser, const char* name, const char* value) {
    if (parser)
        parser->SetVariableExpanded(name, EscapeDollars(value).c_str());
}

// A configuration command works on the device record it was handed as its
// context.
class cConfigCommand : public cJBParserCommand {
public:
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        StoreOwner(context);
        return true;
    }
    const char* GetHelp(int) override { return nullptr; }

protected:
    cQHDeviceConfig& Device() {
        cQHDeviceConfig* device = DeviceFromContext(GetOwner());
        if (!device)
            throw cError("no device to configure");
        return *device;
    }
};

// ---------------------------------------------------------------- option

// The option whose block is open.
cQHConfigOption& OpenOption(cQHDeviceConfig& device) {
    if (device.currentOption < 0 || static_cast<size_t>(device.currentOption) >= device.options.size())
        throw cError("no option command specified");
    return device.options[static_cast<size_t>(device.currentOption)];
}

class cSettingCommand final : public cConfigCommand {
public:
    const char* GetName() override { return "setting"; }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(1);
        cQHDeviceConfig& device = Device();
        const uint32_t level = mParser->EvaluateUint(argv[0]);
        // One line must not be able to grow the list without bound.
        if (level >= kQHMaxOptionLevels)
            throw cError("setting level out of range");
        cQHConfigOption& option = OpenOption(device);
        device.currentLevel = static_cast<int32_t>(level);
        if (level >= option.levels.size())
            option.levels.resize(level + 1);
    }
};

enum class eLevelList { kBool, kUint, kSint, kFloat };

// boolProp, uintProp, intProp, sintProp and floatProp inside an option
// block: one setting of the level chosen by the last `setting` line.
class cLevelPropertyCommand final : public cConfigCommand {
public:
    cLevelPropertyCommand(const char* name, eLevelList list, bool signedCheck)
        : mName(name), mList(list), mSignedCheck(signedCheck) {}
    const char* GetName() override { return mName; }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(2);
        cQHDeviceConfig& device = Device();
        if (device.currentLevel < 0)
            throw cError("no setting command specified");
        cQHConfigOption& option = OpenOption(device);
        if (static_cast<size_t>(device.currentLevel) >= option.levels.size())
            throw cError("no setting command specified");
        cQHOptionLevel& level = option.levels[static_cast<size_t>(device.currentLevel)];
        const char* name = argv[0];
        const char* text = argv[1];
        switch (mList) {
            case eLevelList::kBool:
                level.bools.emplace_back(name, mParser->EvaluateBool(text));
                break;
            case eLevelList::kUint:
            case eLevelList::kSint: {
                // The integer reading only checks the text; the value is the
                // float's, cut toward zero.
                if (mSignedCheck)
                    mParser->EvaluateInt(text);
                else
                    mParser->EvaluateUint(text);
                const uint32_t value = TruncateToLow32(mParser->EvaluateFloat(text));
                if (mList == eLevelList::kUint)
                    level.uints.emplace_back(name, value);
                else
                    level.sints.emplace_back(name, static_cast<int32_t>(value));
                break;
            }
            case eLevelList::kFloat:
                level.floats.emplace_back(name, mParser->EvaluateFloat(text));
                break;
        }
    }

private:
    const char* mName;
    eLevelList mList;
    bool mSignedCheck;
};

class cOptionCommandSet final : public cJBCommandSet {
public:
    const char* GetName() override { return "option"; }
    bool Attach(cIJBCommandParser* parser, void* context) override {
        cJBCommandSet::Attach(parser, context);
        AddCommand(new cSettingCommand);
        AddCommand(new cLevelPropertyCommand("boolProp", eLevelList::kBool, false));
        AddCommand(new cLevelPropertyCommand("uintProp", eLevelList::kUint, false));
        // Unsigned as well: the signed list takes only sintProp.
        AddCommand(new cLevelPropertyCommand("intProp", eLevelList::kUint, false));
        AddCommand(new cLevelPropertyCommand("sintProp", eLevelList::kSint, true));
        AddCommand(new cLevelPropertyCommand("floatProp", eLevelList::kFloat, false));
        return true;
    }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(1);
        cQHDeviceConfig* device = DeviceFromContext(GetContext());
        if (!device || !mParser)
            throw cError("no device to configure");
        mParser->PushBlock(this);
        device->options.emplace_back();
        device->options.back().name = argv[0];
        device->currentOption = static_cast<int32_t>(device->options.size() - 1);
        device->currentLevel = -1;
    }
    void EndBlock() override {
        if (cQHDeviceConfig* device = DeviceFromContext(GetContext()))
            device->currentOption = -1;
    }
};

// ---------------------------------------------------------------- vendor and card

class cCardCommand final : public cConfigCommand {
public:
    const char* GetName() override { return "card"; }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(2);
        cQHDeviceConfig& device = Device();
        if (device.matchedVendor.empty() || device.cardFound || StrToUInt32(argv[0]) != device.deviceId)
            return;
        device.cardFound = true;
        device.cardName = argv[1];
        SetVerbatim(mParser, "isCardFound", "1");
        SetVerbatim(mParser, "cardName", argv[1]);
    }
};

class cVendorCommandSet final : public cJBCommandSet {
public:
    const char* GetName() override { return "vendor"; }
    bool Attach(cIJBCommandParser* parser, void* context) override {
        cJBCommandSet::Attach(parser, context);
        AddCommand(new cCardCommand);
        return true;
    }
    void Execute(cJBArgumentList& args) override {
        uint32_t count = 0;
        const char* const* argv = args.GetDefaultArguments(&count, 2, UINT32_MAX);
        cQHDeviceConfig* device = DeviceFromContext(GetContext());
        if (!device || !mParser)
            throw cError("no device to configure");
        mParser->PushBlock(this);
        device->matchedVendor.clear();
        if (device->cardFound)
            return;
        for (uint32_t i = 1; i < count; ++i) {
            if (StrToUInt32(argv[i]) != device->vendorId)
                continue;
            device->matchedVendor = argv[0];
            device->cardVendor = argv[0];
            SetVerbatim(mParser, "cardVendor", argv[0]);
        }
    }
};

// ---------------------------------------------------------------- setOption and logSystemInfo

class cSetOptionCommand final : public cConfigCommand {
public:
    const char* GetName() override { return "setOption"; }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(2);
        cQHDeviceConfig& device = Device();
        const uint32_t level = mParser->EvaluateUint(argv[1]);
        cQHConfigOption* option = device.FindOption(argv[0]);
        if (!option)
            throw cError("Unknown option: '%s'", argv[0]);
        option->currentLevel = level;
    }
};

class cLogSystemInfoCommand final : public cConfigCommand {
public:
    const char* GetName() override { return "logSystemInfo"; }
    void Execute(cJBArgumentList& args) override {
        const char* const* argv = args.GetDefaultArgumentsExactly(1);
        Device().logLines.emplace_back(argv[0]);
    }
};

// ---------------------------------------------------------------- functions

// The text argument of a function: "(" then a quoted text or the bare
// characters up to the closing parenthesis, then ")".
std::string ReadTextArgument(const char*& cursor, cJBExpressionParser& evaluator) {
    evaluator.ExpectChar(cursor, '(');
    cursor = JBSkipBlanks(cursor);
    std::string text;
    if (*cursor == '"') {
        const cJBTextSpan span = evaluator.ParseQuotedString(cursor);
        text.assign(span.text, span.length);
    } else {
        const char* end = cursor;
        while (*end && *end != ')')
            ++end;
        const char* last = end;
        while (last > cursor && JBIsBlank(last[-1]))
            --last;
        text.assign(cursor, static_cast<size_t>(last - cursor));
        cursor = end;
    }
    evaluator.ExpectChar(cursor, ')');
    return text;
}

class cConfigFunction : public cJBParserFunction {
protected:
    cQHDeviceConfig& Device() {
        cQHDeviceConfig* device = DeviceFromContext(GetOwner());
        if (!device)
            throw cError("no device to configure");
        return *device;
    }
};

class cGetOptionFunction final : public cConfigFunction {
public:
    const char* GetName() override { return "getOption"; }
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        const std::string name = ReadTextArgument(cursor, evaluator);
        const cQHConfigOption* option = Device().FindOption(name.c_str());
        value = cJBExpressionValue::Scalar(option ? static_cast<float>(option->currentLevel) : 0.0f);
    }
};

// Unsigned 32-bit comparison, so a negative number counts as a large one.
int CompareBuilds(const int32_t a[4], const int32_t b[4]) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t x = static_cast<uint32_t>(a[i]), y = static_cast<uint32_t>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

class cCompareDriverBuildFunction final : public cConfigFunction {
public:
    const char* GetName() override { return "compareDriverBuild"; }
    const char* GetHelp(int) override {
        return "Compare a driver build string (ex. 6.1.4.5420) to the driver build.  Returns -1 if string less, 0 "
               "if equal, 1 if greater.";
    }
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        const std::string build = ReadTextArgument(cursor, evaluator);
        int32_t given[4] = {}, installed[4] = {};
        if (ReadDottedNumbers(build.c_str(), given) != 4 ||
            ReadDottedNumbers(Device().driverVersion.c_str(), installed) != 4)
            throw cError("invalid driver format - must be of form 6.1.2.4520");
        value = cJBExpressionValue::Scalar(static_cast<float>(CompareBuilds(given, installed)));
    }
};

}  // namespace

void AddConfigCommands(cIJBCommandParser& parser, cQHDeviceConfig& device) {
    parser.SetCommandContext(&device);
    parser.AddCommand(new cOptionCommandSet);
    parser.AddCommand(new cVendorCommandSet);
    parser.AddFunction(new cCompareDriverBuildFunction);
    parser.AddCommand(new cLogSystemInfoCommand);
    parser.AddCommand(new cSetOptionCommand);
    parser.AddFunction(new cGetOptionFunction);
}

void SetUpConfigParser(cIJBCommandParser& parser, cQHDeviceConfig& device, int32_t activeDevice,
                       const cIJBCommandLine* commandLine) {
    AddConfigCommands(parser, device);
    RegisterPropertyCommands(&parser, device.deviceProperties.Get());
    AddGraphicsCapabilityFunctions(&parser, device.adapter);

    cXKString cardConfig("0");
    if (commandLine) {
        cXKString value;
        if (commandLine->FindSwitch("cardConfig", value, true))
            cardConfig = value;
        if (commandLine->HasSwitch("softwareRendering"))
            cardConfig.SetCStr("1");
    }
    SetVerbatim(&parser, "cardConfig", cardConfig.CStr());
    SetVerbatim(&parser, "isNewDevice", device.deviceNumber == activeDevice ? "0" : "1");
    SetVerbatim(&parser, "isCardFound", device.cardFound ? "1" : "0");
    SetVerbatim(&parser, "cardName", device.cardName.c_str());
    SetVerbatim(&parser, "cardVendor", device.cardVendor.c_str());
    SetVerbatim(&parser, "configParserErrorCode", "1");
    for (uint32_t bit = 0; bit < 4; ++bit)
        SetVerbatim(&parser, kQHCapabilityFlagNames[bit], (device.capabilityFlags >> bit) & 1 ? "1" : "0");
    for (uint32_t i = 0; i < kInfoNumberCount; ++i) {
        char number[64];
        FormatDoubleGeneral(device.infoNumbers[i], number, sizeof number, 6);
        SetVerbatim(&parser, kQHInfoNumberNames[i], number);
    }
    for (uint32_t i = 0; i < kInfoStringCount; ++i)
        SetVerbatim(&parser, kQHInfoStringNames[i], device.infoStrings[i].CStr());
}

void RunConfigScript(cQHDeviceConfig& device, int32_t activeDevice) {
    JBDirectoryList paths;
    GetUserDirectoryList(kDirGraphicsRules, &paths, 0, 0, kDataSetsAll);
    const std::string* script = nullptr;
    for (const std::string& path : paths) {
        if (PathExists(cXKString(path.c_str()))) {
            script = &path;
            break;
        }
    }
    if (!script)
        throw cError("configuration script could not be found");

    cIJBFrameWork* framework = GetFrameWork();
    cIJBCOM* com = framework ? framework->GetCOMObject() : nullptr;
    if (!com)
        com = GetCOM();
    cJBRefPtr<cIJBCommandParser> parser;
    if (!com || !com->GetClassObject(kJBCLSID_cJBCommandParser, kJBIID_cIJBCommandParser, parser.ReceiveInto()) ||
        !parser)
        throw cError("configuration parser could not be created");
    parser->Init(true);
    try {
        SetUpConfigParser(*parser, device, activeDevice, framework ? framework->GetCommandLine() : nullptr);
        parser->ParseFile(script->c_str(), 0);
    } catch (...) {
        parser->Shutdown();
        throw;
    }
    parser->Shutdown();
}
