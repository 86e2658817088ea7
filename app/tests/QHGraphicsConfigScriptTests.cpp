// The graphics rules script on one device record: its commands and functions
// with their errors, the preset variables, the hardware facts they come from,
// the capability functions and the vsync cheat.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/source/QHDeviceConfig.h"
#include "app/tests/QHGraphicsConfigTestSupport.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatRegistry.h"

namespace qhgfxscript_test {

using qhgfxtest::Facts;
using qhgfxtest::FakeGraphics;

// A device record of adapter `index`, gathered from the fake machine.
void Gather(cQHDeviceConfig& device, FakeGraphics& graphics, uint32_t index) {
    device.adapter = graphics.GetAdapterDevice(index);
    device.deviceNumber = static_cast<int32_t>(index);
    device.GatherSystemInfo(device.deviceNumber, device.adapter, Facts(), &graphics);
    device.ResetDevice();
    device.BuildDescriptor();
}

class ConfigScript : public ::testing::Test {
protected:
protected:
    void SetUp() override {
        qhgfxtest::ResetFacts();
        QHSetGraphicsQueries(&graphics);
        Gather(device, graphics, 0);
        StartParser();
    }
    void TearDown() override {
        StopParser();
        QHSetGraphicsQueries(nullptr);
    }
    void StartParser(int32_t activeDevice = -1) {
        parser = new cJBCommandParser;
        parser->AddRef();
        ASSERT_TRUE(parser->Init(true));
        SetUpConfigParser(*parser, device, activeDevice, &commandLine);
    }
    void StopParser() {
        parser->Shutdown();
        parser->Release();
    }
    // The error of a script, or "" when it ran through.
    std::string Run(const std::string& script) {
        std::vector<char> text(script.begin(), script.end());
        text.push_back('\0');
        try {
            parser->ParseText(text.data(), static_cast<int>(script.size()), "rules");
        } catch (const nJBCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    std::string Variable(const char* name) {
        const char* value = parser->FindVariable(name);
        return value ? value : "<none>";
    }

    FakeGraphics graphics;
    cQHDeviceConfig device;
    cJBCommandLine commandLine;
    cJBCommandParser* parser = nullptr;
};

TEST_F(ConfigScript, VendorAndCardBlocksRecogniseTheAdapter) {
    struct Case {
        const char* script;
        bool found;
        const char* vendor;
        const char* card;
        const char* matched;
    } cases[] = {
        {"vendor NVIDIA 0x10de\n card 0x0f00 \"GeForce Test 100\"\nend\n", true, "NVIDIA", "GeForce Test 100",
         "NVIDIA"},
        // Any id of the line may match; ids read hexadecimal after 0x, else
        // decimal.
        {"vendor Other 0x1002 0X10DE\n card 3840 Decimal\nend\n", true, "Other", "Decimal", "Other"},
        // The card's id alone is not enough: its vendor block must match.
        {"vendor ATI 0x1002\n card 0x0f00 Wrong\nend\n", false, "", "", ""},
        {"vendor NVIDIA 0x10de\n card 0x0f01 Other\nend\n", false, "NVIDIA", "", "NVIDIA"},
        // The first match stays; later vendor lines only empty the match.
        {"vendor A 0x10de\n card 0xf00 First\nend\nvendor B 0x10de\n card 0xf00 Second\nend\n", true, "A", "First",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        StopParser();
        device.ResetDevice();
        StartParser();
        EXPECT_EQ(Run(c.script), "");
        EXPECT_EQ(device.cardFound, c.found);
        EXPECT_EQ(device.cardVendor, c.vendor);
        EXPECT_EQ(device.cardName, c.card);
        EXPECT_EQ(device.matchedVendor, c.matched);
        EXPECT_EQ(Variable("isCardFound"), c.found ? "1" : "0");
        EXPECT_EQ(Variable("cardName"), c.card);
        EXPECT_EQ(Variable("cardVendor"), c.vendor);
    }
}

TEST_F(ConfigScript, OptionBlocksDeclareLevelsOfTypedSettings) {
    ASSERT_EQ(Run("option Shadows\n"
                  "  setting 3\n"
                  "    uintProp u 2.9\n"
                  "    intProp i 7\n"
                  "    sintProp s -2.9\n"
                  "    floatProp f 0.5\n"
                  "    boolProp b on\n"
                  "  setting 1\n"
                  "    uintProp u 1\n"
                  "end\n"
                  "uintProp outside 4\n"
                  "option Empty\n"
                  "end\n"),
              "");
    ASSERT_EQ(device.options.size(), 2u);
    const cQHConfigOption& shadows = device.options[0];
    EXPECT_EQ(shadows.name, "Shadows");
    // The first setting line names level 3: four levels, three still empty.
    ASSERT_EQ(shadows.levels.size(), 4u);
    EXPECT_TRUE(shadows.levels[0].uints.empty() && shadows.levels[2].bools.empty());
    const cQHOptionLevel& three = shadows.levels[3];
    using U = std::pair<std::string, uint32_t>;
    EXPECT_EQ(three.uints, (std::vector<U>{{"u", 2}, {"i", 7}}));
    EXPECT_EQ(three.sints, (std::vector<std::pair<std::string, int32_t>>{{"s", -2}}));
    EXPECT_EQ(three.floats, (std::vector<std::pair<std::string, float>>{{"f", 0.5f}}));
    EXPECT_EQ(three.bools, (std::vector<std::pair<std::string, bool>>{{"b", true}}));
    EXPECT_EQ(shadows.levels[1].uints, (std::vector<U>{{"u", 1}}));
    EXPECT_TRUE(device.options[1].levels.empty());
    // Outside a block the property commands write the device properties.
    AnyUint32 outside;
    EXPECT_TRUE(device.deviceProperties->CopyPropertyTo("outside", outside));
    EXPECT_EQ(outside.Get(), 4u);
    EXPECT_FALSE(device.deviceProperties->HasProperty("u"));
    EXPECT_EQ(device.currentOption, -1);
}

TEST_F(ConfigScript, SetOptionPicksTheFirstOptionOfTheNameWithoutARangeTest) {
    ASSERT_EQ(Run("option Twice\nsetting 1\nend\noption Twice\nsetting 0\nend\n"
                  "setOption Twice 9\n"),
              "");
    EXPECT_EQ(device.options[0].currentLevel, 9u);
    EXPECT_EQ(device.options[1].currentLevel, 0u);
    EXPECT_EQ(parser->EvaluateFloat("getOption(Twice)"), 9.0f);
    EXPECT_EQ(parser->EvaluateFloat("getOption( \"Twice\" )"), 9.0f);
    EXPECT_EQ(parser->EvaluateFloat("getOption(twice)"), 0.0f);
}

TEST_F(ConfigScript, CommandsFailWithTheirMessages) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"option A\n  boolProp b 1\nend\n", "no setting command specified"},
        {"option A\n  setting 4096\nend\n", "setting level out of range"},
        {"option A\n  setting -1\nend\n", "setting level out of range"},
        {"option A\n  option B\n  end\n  setting 1\nend\n", "no option command specified"},
        {"setting 1\n", "Unknown command"},
        {"card 0x0f00 X\n", "Unknown command"},
        // Command names are case-sensitive in this script.
        {"option A\nsetting 0\nend\nSetOption A 0\n", "Unknown command"},
        {"setOption Missing 1\n", "Unknown option: 'Missing'"},
        {"option\n", "Expecting at least 1 arguments"},
        {"option A B\n", "Expecting at most 1 arguments"},
        {"vendor Alone\n", "Expecting at least 2 arguments"},
        {"setOption A\n", "Expecting at least 2 arguments"},
        {"logSystemInfo a b\n", "Expecting at most 1 arguments"},
        {"option A\n  setting 0\n    floatProp f\nend\n", "Expecting at least 2 arguments"},
        {"option A\n  setting 0\n    uintProp u nothing\nend\n", "Unknown operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        StopParser();
        device.ResetDevice();
        StartParser();
        const std::string error = Run(c.script);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(ConfigScript, CompareDriverBuildComparesFourUnsignedNumbers) {
    device.driverVersion = "6.14.10.5216";
    struct Case {
        const char* expression;
        float result;
        const char* error;
    } cases[] = {
        {"compareDriverBuild(6.14.10.5216)", 0.0f, nullptr},
        {"compareDriverBuild(6.14.10.4520)", -1.0f, nullptr},
        {"compareDriverBuild(6.14.11.0)", 1.0f, nullptr},
        {"compareDriverBuild(7.0.0.0)", 1.0f, nullptr},
        {"compareDriverBuild(\"6.14.10.5216\")", 0.0f, nullptr},
        {"compareDriverBuild( 6.14.10.5217 ) + 1", 2.0f, nullptr},
        // A negative number compares as a large unsigned one; numbers past 32
        // bits saturate.
        {"compareDriverBuild(-1.0.0.0)", 1.0f, nullptr},
        {"compareDriverBuild(6.14.10.99999999999)", 1.0f, nullptr},
        {"compareDriverBuild(6.14)", 0.0f, "invalid driver format - must be of form 6.1.2.4520"},
        {"compareDriverBuild(6.14.10.x)", 0.0f, "invalid driver format - must be of form 6.1.2.4520"},
        {"compareDriverBuild 6.14.10.1", 0.0f, "expected '('"},
        {"compareDriverBuild(6.14.10.1", 0.0f, "expected ')'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        try {
            EXPECT_EQ(parser->EvaluateFloat(c.expression), c.result);
            EXPECT_EQ(c.error, nullptr);
        } catch (const nJBCommandParser::cError& e) {
            ASSERT_NE(c.error, nullptr) << e.GetMessage();
            EXPECT_NE(std::string(e.GetMessage()).find(c.error), std::string::npos) << e.GetMessage();
        }
    }
    // A device whose own version is not four numbers cannot compare either.
    device.driverVersion = "unknown";
    EXPECT_THROW(parser->EvaluateFloat("compareDriverBuild(1.2.3.4)"), nJBCommandParser::cError);
}

TEST_F(ConfigScript, PresetVariablesDescribeTheMachineAndTheAdapter) {
    Facts().userName = "us$er";
    Gather(device, graphics, 0);
    commandLine.InsertArg("-cardConfig:'7'", 0);
    StopParser();
    StartParser(0);
    const std::pair<const char*, const char*> expected[] = {
        {"cardConfig", "7"},
        {"isNewDevice", "0"},
        {"isCardFound", "0"},
        {"cardName", ""},
        {"cardVendor", ""},
        {"configParserErrorCode", "1"},
        {"MMX", "1"},
        {"FPU", "1"},
        {"fixedFunctionHWTnL", "1"},
        {"appControlledAA", "1"},
        {"cpuSpeed", "2800"},
        {"driverBuild", "7693"},
        {"memory", "2048"},
        {"freeMemory", "1024"},
        {"screenWidth", "1280"},
        {"screenHeight", "1024"},
        {"screenBPP", "32"},
        {"screenRefresh", "60"},
        {"deviceNumber", "0"},
        {"monitorAspect", "1.6"},
        {"textureMemory", "512"},
        {"textureStages", "8"},
        {"maxVertexProgramVersionHWMajor", "3"},
        {"maxPixelProgramVersionMinor", "0"},
        // Names reach the script as they are, "$" included.
        {"userName", "us$er"},
        {"osVersion", "Linux 6.1"},
        {"CPU", "AuthenticAMD"},
        {"monitorName", "Wide Monitor"},
        {"monitorAspectString", "<<UNRECOGNIZED>>"},
        {"driverVersion", "6.14.10.7693"},
        {"cardNameText", "GeForce Test 100"},
        {"cardChipset", "Vendor: 10de, Device: 0f00, Board: 12345678, Chipset: 00a1"},
        {"soundDriverName", "Unknown"},
        {"buildType", "ReleaseSRT"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Variable(name), value) << name;

    // Software rendering overrides the card configuration; another device
    // than the one run on last time is new.
    commandLine.InsertArg("/softwareRendering", 1);
    StopParser();
    StartParser(1);
    EXPECT_EQ(Variable("cardConfig"), "1");
    EXPECT_EQ(Variable("isNewDevice"), "1");
}

TEST_F(ConfigScript, CapabilityFunctionsAskTheirDeviceOrTheCurrentOne) {
    // Bound to adapter 0 while adapter 1 is current.
    graphics.current = 1;
    EXPECT_EQ(parser->EvaluateFloat("queryIntegerGraphicsDeviceCap(maxSimultaneousTextures)"), 16.0f);
    EXPECT_EQ(parser->EvaluateFloat("queryBooleanGraphicsDeviceCap(hasFixedFunctionVPHW)"), 1.0f);

    // Unbound functions, as the cheats have them.
    cJBCommandParser cheats;
    cheats.AddRef();
    ASSERT_TRUE(cheats.Init(false));
    AddVsyncCheat(&cheats);
    struct Case {
        int current;
        const char* expression;
        float result;
    } cases[] = {
        {1, "queryIntegerGraphicsDeviceCap(maxSimultaneousTextures)", 8.0f},
        {1, "queryIntegerGraphicsDeviceCap(numSimultaneousRTs)", 0.0f},
        {0, "queryIntegerGraphicsDeviceCap( numSimultaneousRTs )", 4.0f},
        {0, "queryIntegerGraphicsDeviceCap(maxPixelProgramVersionMajor)", 3.0f},
        {1, "queryBooleanGraphicsDeviceCap(hasCubeMapSupport)", 1.0f},
        {1, "queryBooleanGraphicsDeviceCap(hasFixedFunctionVPHW)", 0.0f},
        {0, "queryBooleanGraphicsDeviceCap(hasUByte4VertexType)", 1.0f},
        // Without a current device the capability counts as absent.
        {-1, "queryBooleanGraphicsDeviceCap(hasCubeMapSupport)", 0.0f},
        {-1, "queryIntegerGraphicsDeviceCap(maxSimultaneousTextures)", 0.0f},
    };
    for (const Case& c : cases) {
        graphics.current = c.current;
        EXPECT_EQ(cheats.EvaluateFloat(c.expression), c.result) << c.expression;
    }
    // Unknown names fail first, even without a device; names compare exactly.
    for (const char* expression :
         {"queryBooleanGraphicsDeviceCap(hascubemapsupport)", "queryIntegerGraphicsDeviceCap(hasCubeMapSupport)"}) {
        try {
            cheats.EvaluateFloat(expression);
            ADD_FAILURE() << expression;
        } catch (const nJBCommandParser::cError& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("Unknown enum '"), std::string::npos) << e.GetMessage();
        }
    }
    EXPECT_THROW(cheats.EvaluateFloat("queryBooleanGraphicsDeviceCap hasCubeMapSupport"), nJBCommandParser::cError);
    cheats.Shutdown();
}

TEST_F(ConfigScript, VsyncSetsOrClearsTheCurrentDevicesFlag) {
    cJBCommandParser cheats;
    cheats.AddRef();
    ASSERT_TRUE(cheats.Init(false));
    AddVsyncCheat(&cheats);
    auto line = [&](const char* text) -> std::string {
        try {
            cheats.ExecuteLine(text);
        } catch (const nJBCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    };
    // Without a current device nothing happens.
    EXPECT_EQ(line("vsync on"), "");
    EXPECT_EQ(graphics.applies, 0);

    graphics.current = 0;
    graphics.flags = 0x40;
    struct Case {
        const char* line;
        uint32_t flags;
        const char* error;
    } cases[] = {
        {"vsync on", 0x41, nullptr},
        {"vsync off", 0x40, nullptr},
        {"vsync 1 + 1", 0x40, "Expecting at most 1 arguments"},
        {"vsync (1 + 1)", 0x41, nullptr},
        {"vsync false", 0x40, nullptr},
        {"vsync", 0x40, "Expecting at least 1 arguments"},
        {"vsync on -now", 0x40, "Unhandled switches:"},
    };
    for (const Case& c : cases) {
        const std::string error = line(c.line);
        if (c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
        else
            EXPECT_EQ(error, "") << c.line;
        EXPECT_EQ(graphics.flags, c.flags) << c.line;
    }
    // Settings the device refuses keep the old flags.
    graphics.applyFails = true;
    EXPECT_EQ(line("vsync on"), "");
    EXPECT_EQ(graphics.flags, 0x40u);
    cheats.Shutdown();
}

// ---------------------------------------------------------------- hardware facts

TEST(QHHardwareInfo, TheProcessorClockFollowsTheRegistryAndTheNetBurstRule) {
    struct Case {
        const char* vendor;
        uint32_t brand;
        uint32_t measured;
        uint32_t registry;
        const char* cpu;
        float speed;
    } cases[] = {
        {"AuthenticAMD", 0, 2000, 0, "AuthenticAMD", 2800.0f},
        {"GenuineIntel", 12, 2000, 0, "GenuineIntel (NetBurst)", 2000.0f},
        {"GenuineIntel", 10, 2000, 2400, "GenuineIntel (NetBurst)", 2400.0f},
        {"GenuineIntel", 15, 3000, 0, "GenuineIntel (NetBurst)", 3000.0f},
        {"GenuineIntel", 9, 2000, 0, "GenuineIntel", 2800.0f},
        {"GenuineIntel", 16, 1000, 0, "GenuineIntel", 1400.0f},
        // A larger registry figure wins; a smaller one does not.
        {"AuthenticAMD", 0, 2000, 2500, "AuthenticAMD", 3500.0f},
        {"AuthenticAMD", 0, 2000, 1500, "AuthenticAMD", 2800.0f},
        {"", 12, 1000, 0, "Unknown", 1400.0f},
    };
    FakeGraphics graphics;
    for (const Case& c : cases) {
        qhgfxtest::ResetFacts();
        Facts().cpuVendor = c.vendor;
        Facts().cpuBrandIndex = c.brand;
        Facts().measuredMHz = c.measured;
        Facts().registryMHz = c.registry;
        cQHDeviceConfig device;
        Gather(device, graphics, 0);
        EXPECT_STREQ(device.infoStrings[kInfoCPU].CStr(), c.cpu) << c.vendor << c.brand;
        EXPECT_FLOAT_EQ(device.infoNumbers[kInfoCpuSpeed], c.speed) << c.vendor << c.brand;
    }
}

TEST(QHHardwareInfo, TheSecondAdapterIsDescribedFromItsOwnQueries) {
    qhgfxtest::ResetFacts();
    Facts().cpuFeatures = 1u << 23;  // MMX without the FPU bit
    FakeGraphics graphics;
    cQHDeviceConfig device;
    Gather(device, graphics, 1);
    EXPECT_EQ(device.capabilityFlags, kQHCapMMX | kQHCapAppControlledAA);
    const std::pair<eQHInfoNumber, float> numbers[] = {
        {kInfoScreenWidth, 1024}, {kInfoScreenHeight, 768}, {kInfoScreenBPP, 16}, {kInfoScreenRefresh, 75},
        {kInfoDeviceNumber, 1},   {kInfoTextureMemory, 64}, {kInfoTextureStages, 4}, {kInfoMonitorAspect, 1.3f},
        {kInfoDriverBuild, 4926}, {kInfoMaxPixelProgramVersionMajor, 2}, {kInfoMaxVertexProgramVersionHWMajor, 0},
    };
    for (const auto& [index, value] : numbers)
        EXPECT_FLOAT_EQ(device.infoNumbers[index], value) << kQHInfoNumberNames[index];
    EXPECT_STREQ(device.infoStrings[kInfoMonitorAspectString].CStr(), "4:3");
    EXPECT_STREQ(device.infoStrings[kInfoAppDriverName].CStr(), "igdumd32");
    EXPECT_EQ(device.vendorId, 0x8086u);
    EXPECT_EQ(device.deviceId, 0x2a42u);
    EXPECT_EQ(device.driverVersion, "6.14.10.4926");
    EXPECT_EQ(device.configError, 1u);
    // Semicolons of the card's name would split the stored descriptor list.
    EXPECT_EQ(device.descriptor, "1;Mobile Express Chipset;8086;2a42;4926;6.14.10.4926");
    EXPECT_EQ(graphics.adapters[1].closes, 0);

    // A chipset text of 26 characters or fewer gives no identifiers.
    graphics.adapters[1].texts[kQHDriverTextChipset] = "Vendor: 8086, Device: 2a42";
    Gather(device, graphics, 1);
    EXPECT_EQ(device.vendorId, 0u);
    EXPECT_EQ(device.deviceId, 0u);
}

TEST(QHHardwareInfo, MonitorAspectsAndDriverNumbers) {
    const std::pair<float, const char*> aspects[] = {
        {1.3f, "4:3"},   {1.38f, "4:3"},  {1.28f, "5:4"}, {1.2f, "5:4"},
        {1.75f, "16:9"}, {1.6f, "<<UNRECOGNIZED>>"},     {0.0f, "<<UNRECOGNIZED>>"},
    };
    for (const auto& [aspect, name] : aspects)
        EXPECT_STREQ(MonitorAspectName(aspect), name) << aspect;

    struct Case {
        const char* text;
        int count;
        int32_t numbers[4];
    } cases[] = {
        {"6.14.10.7693", 4, {6, 14, 10, 7693}},
        {" 6.+14.-1.0 trailing", 4, {6, 14, -1, 0}},
        {"6.14", 2, {6, 14, 0, 0}},
        {"6. 14.x.1", 2, {6, 14, 0, 0}},
        {"99999999999.-99999999999.1.2", 4, {INT32_MAX, INT32_MIN, 1, 2}},
        {"", 0, {0, 0, 0, 0}},
        {"v6.1", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int32_t numbers[4] = {0, 0, 0, 0};
        EXPECT_EQ(ReadDottedNumbers(c.text, numbers), c.count) << c.text;
        EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 4), std::vector<int32_t>(c.numbers, c.numbers + 4))
            << c.text;
    }
}

TEST(QHHardwareInfo, TheFrameworkSuppliesTheMachineFacts) {
    plat::ScopedVirtualClock clock;
    plat::RegistryInjectDword(plat::RegistryRoot::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                              "~MHz", 4321);
    sQHMachineFacts facts;
    QHReadMachineFacts(facts);
    plat::RegistryReset();
    EXPECT_EQ(facts.registryMHz, 4321u);
    EXPECT_EQ(facts.measuredMHz, 1000u);  // the clock is virtual
    EXPECT_FALSE(facts.userName.empty());
    EXPECT_FALSE(facts.computerName.empty());
    EXPECT_EQ(facts.cpuVendor.size(), 12u);
    EXPECT_EQ(facts.osVersion.rfind("Linux ", 0), 0u) << facts.osVersion;
    EXPECT_GT(facts.memoryMB, 0u);
    EXPECT_EQ(facts.memoryMB % 4, 0u);
    EXPECT_FALSE(facts.version.empty());
}

}  // namespace qhgfxscript_test
