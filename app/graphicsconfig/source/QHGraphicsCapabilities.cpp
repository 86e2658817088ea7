// The graphics queries in use, the script functions that ask a graphics
// device for one capability, and the vertical-sync cheat.

#include <atomic>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/h/QHGraphicsQueries.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBExpressionParser.h"
#include "commandparser/h/JBOptionEnum.h"
#include "commandparser/h/JBParserFunction.h"

namespace {

std::atomic<cIQHGraphicsQueries*> gQueries{nullptr};

const cJBOptionEnum& IntegerCaps() {
    static const cJBOptionEnumPair kPairs[] = {
        {"maxVertexProgramVersionMajorHW", 4}, {"maxVertexProgramVersionMinorHW", 5},
        {"maxPixelProgramVersionMajor", 8},    {"maxPixelProgramVersionMinor", 9},
        {"numSimultaneousRTs", 1},             {"maxSimultaneousTextures", 3},
        {nullptr, 0},
    };
    static const cJBOptionEnum table(kPairs);
    return table;
}

const cJBOptionEnum& BooleanCaps() {
    static const cJBOptionEnumPair kPairs[] = {
        {"hasFixedFunctionVPHW", 0}, {"hasProgrammableVPHW", 2}, {"hasUByte4VertexType", 4},
        {"hasCubeMapSupport", 6},    {nullptr, 0},
    };
    static const cJBOptionEnum table(kPairs);
    return table;
}

// queryIntegerGraphicsDeviceCap and queryBooleanGraphicsDeviceCap: name "("
// capability ")". A device of its own, or the current one.
class cCapabilityFunction final : public cJBParserFunction {
public:
    cCapabilityFunction(void* device, bool boolean) : mDevice(device), mBoolean(boolean) {}
    const char* GetName() override {
        return mBoolean ? "queryBooleanGraphicsDeviceCap" : "queryIntegerGraphicsDeviceCap";
    }
    const char* GetHelp(int) override { return nullptr; }
    void Evaluate(cJBExpressionValue& value, const char*& cursor, cJBExpressionParser& evaluator) override {
        evaluator.ExpectChar(cursor, '(');
        const cJBTextSpan name = cJBExpressionParser::ReadToken(cursor);
        evaluator.ExpectChar(cursor, ')');
        const uint32_t index =
            static_cast<uint32_t>((mBoolean ? BooleanCaps() : IntegerCaps()).ValueFromName(name.text, name.length));
        // Without a device the capability counts as absent.
        float result = 0.0f;
        cIQHGraphicsQueries* queries = QHGetGraphicsQueries();
        void* device = mDevice;
        if (!device && queries)
            device = queries->GetCurrentDevice();
        if (queries && device) {
            result = mBoolean ? (queries->GetBoolCap(device, index) ? 1.0f : 0.0f)
                              : static_cast<float>(queries->GetIntCap(device, index));
        }
        value = cJBExpressionValue::Scalar(result);
    }

private:
    void* mDevice;  // not owned
    bool mBoolean;
};

class cVsyncCheat final : public cQHUICheatCommand {
public:
    cVsyncCheat()
        : cQHUICheatCommand("vsync",
                            "[on|off] Enables/disables vertical sync - can improve performance, but will sometimes "
                            "cause visual artifacts if off") {}
    void Execute(cJBArgumentList& args) override {
        args.CheckAllSwitchesUsed();
        const char* const* argv = args.GetDefaultArgumentsExactly(1);
        const bool on = mParser && mParser->EvaluateBool(argv[0]);
        if (cIQHGraphicsQueries* queries = QHGetGraphicsQueries())
            queries->ChangeCurrentDeviceFlags(kQHDeviceFlagVSync, on);
    }
};

}  // namespace

void QHSetGraphicsQueries(cIQHGraphicsQueries* queries) { gQueries.store(queries, std::memory_order_relaxed); }

cIQHGraphicsQueries* QHGetGraphicsQueries() { return gQueries.load(std::memory_order_relaxed); }

void AddGraphicsCapabilityFunctions(cIJBCommandParser* parser, void* device) {
    if (!parser)
        return;
    parser->AddFunction(new cCapabilityFunction(device, false));
    parser->AddFunction(new cCapabilityFunction(device, true));
}

void AddVsyncCheat(cIJBCommandParser* parser) {
    if (!parser)
        return;
    parser->AddCommand(new cVsyncCheat);
    AddGraphicsCapabilityFunctions(parser, nullptr);
}
