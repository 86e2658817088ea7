// Graphics rules scripts: any bytes run as the configuration script of a
// device record from a fake adapter, served from memory, on a parser with the
// configuration commands, the property commands and the capability
// functions. The script runs or fails with an error; nothing crashes, hangs
// or grows without bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/h/QHGraphicsQueries.h"
#include "app/graphicsconfig/source/QHDeviceConfig.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/text/h/JBString.h"
#include "fuzz/CmdParserFuzz.h"
#include "fuzz/FuzzSupport.h"

namespace {

// One adapter that answers every query from constants.
class FixedGraphics final : public cIQHGraphicsQueries {
public:
    uint32_t GetAdapterCount() override { return 1; }
    void* GetAdapterDevice(uint32_t index) override { return index == 0 ? this : nullptr; }
    void GetDriverDescription(void*, cIJBString* const texts[kQHDriverTextCount]) override {
        static const char* const kTexts[kQHDriverTextCount] = {
            "app", "1.2.3.4", "driver.dll", "6.14.10.7693", "Fuzz Card",
            "Vendor: 10de, Device: 0f00, Board: 00000000, Chipset: 0000"};
        for (uint32_t i = 0; i < kQHDriverTextCount; ++i)
            texts[i]->SetCStr(kTexts[i]);
    }
    void GetCurrentMode(void*, sQHDisplayMode& mode) override { mode = {1024, 768, 32, 60.0f}; }
    uint32_t GetIntCap(void*, uint32_t index) override { return index * 3; }
    bool GetBoolCap(void*, uint32_t index) override { return index % 2 == 0; }
    void GetMonitor(void*, cIJBString& name, float& aspect) override {
        name.SetCStr("Monitor");
        aspect = 1.25f;
    }
    cXKPropertyHolderBase* GetDeviceProperties(void*) override { return nullptr; }
    void CloseDevice(void*) override {}
    void* GetCurrentDevice() override { return this; }
    bool ChangeCurrentDeviceFlags(uint32_t, bool) override { return true; }
};

// The command-language harnesses' budget, smaller here, plus one on the
// option levels: a `setting` line may add thousands of them.
class RulesParser final : public cJBCommandParser {
public:
    static constexpr int kMaxLines = 2000;
    static constexpr size_t kMaxLevels = 100000;

    explicit RulesParser(cQHDeviceConfig& device) : mDevice(device) {}
    void ExecuteLine(const char* line) override {
        if (++mLines > kMaxLines)
            throw nJBCommandParser::cError("fuzz budget: too many lines");
        cJBCommandParser::ExecuteLine(line);
        size_t levels = 0;
        for (const cQHConfigOption& option : mDevice.options)
            levels += option.levels.size();
        if (levels > kMaxLevels)
            throw nJBCommandParser::cError("fuzz budget: too many levels");
    }
    void ExpandVariables(cIJBString& line, bool parenthesise) override {
        cJBCommandParser::ExpandVariables(line, parenthesise);
        if (line.Length() > k2gfuzz::BudgetParser::kMaxExpandedLength)
            throw nJBCommandParser::cError("fuzz budget: line too long");
    }

private:
    cQHDeviceConfig& mDevice;
    int mLines = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FixedGraphics graphics;
    QHSetGraphicsQueries(&graphics);
    sQHMachineFacts facts;
    facts.userName = "fuzz";
    facts.computerName = "fuzzbox";
    facts.cpuVendor = "GenuineIntel";
    facts.cpuBrandIndex = 12;
    facts.measuredMHz = 3000;
    facts.memoryMB = 1024;

    cQHDeviceConfig device;
    device.adapter = graphics.GetAdapterDevice(0);
    device.GatherSystemInfo(0, device.adapter, facts, &graphics);
    device.ResetDevice();
    device.BuildDescriptor();

    auto* parser = new RulesParser(device);
    parser->AddRef();
    parser->Init(true);
    SetUpConfigParser(*parser, device, 0, nullptr);
    parser->SetOutputStream(new k2gfuzz::NullText);
    auto* source = new k2gfuzz::MemoryPathSource;
    source->files["/f/rules.kygr"] = std::string(reinterpret_cast<const char*>(data), size);
    source->files["/f/lib.kygr"] = "option Lib\nsetting 1\nuintProp x 1\nend\nsetOption Lib 1\n";
    parser->SetPathSource(source);
    // The wildcard include lists real folders; a fuzzer must not walk them.
    parser->RemoveCommand("wildInclude");
    try {
        parser->ParseFile("/f/rules.kygr", 0);
    } catch (const nJBCommandParser::cError&) {
    }
    parser->Shutdown();
    parser->Release();

    // What a configured device does next with the script's result.
    if (device.configError == 0 || size % 2 == 0) {
        device.ApplyOptions(size % 4 == 0);
        cJBRefPtr<cJBPropertySetString> app(new cJBPropertySetString);
        device.RestoreOptions(*device.optionProperties);
        device.CopyOptionPropertiesTo(*app);
        device.CopyDevicePropertiesTo(*app);
    }
    QHSetGraphicsQueries(nullptr);
    return 0;
}
