// The graphics configuration manager on a machine with two adapters: the
// whole configuration run, the choice of the adapter run on last time, the
// restored option levels, and the option operations of the options pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/graphicsconfig/source/QHConfigurationManagerImpl.h"
#include "app/tests/QHGraphicsConfigTestSupport.h"
#include "framework/glue/h/QHConfigurationManager.h"

namespace qhconfigmanager_test {

using qhgfxtest::GraphicsWorld;

constexpr const char* kDescriptor0 = "0;GeForce Test 100;10de;0f00;7693;6.14.10.7693";
constexpr const char* kDescriptor1 = "1;Mobile Express Chipset;8086;2a42;4926;6.14.10.4926";

// Recognises adapter 0 only; on adapter 1 the script fails half-way.
constexpr const char* kRules =
    "vendor NVIDIA 0x10de\n"
    "  card 0x0f00 \"GeForce Test 100\"\n"
    "end\n"
    "option Shadows\n"
    "  setting 0\n    uintProp shadowQuality 0\n    floatProp shadowScale 0.5\n"
    "  setting 1\n    uintProp shadowQuality 1\n    floatProp shadowScale 1\n"
    "  setting 2\n    uintProp shadowQuality 2\n    floatProp shadowScale 2\n"
    "end\n"
    "option Empty\n"
    "end\n"
    "option Twice\n  setting 1\n    uintProp twice 1\nend\n"
    "option Twice\n  setting 2\n    uintProp twice 2\nend\n"
    "setOption Shadows 2\n"
    "setOption Twice 5\n"
    "logSystemInfo \"device ${deviceNumber}\"\n"
    "if ($deviceNumber = 1)\n"
    "  noSuchCommand\n"
    "endif\n"
    "if ($isCardFound)\n"
    "  uintProp configParserErrorCode 0\n"
    "  boolProp activeDeviceUseSoftwareRasterizer false\n"
    "endif\n";

class Manager : public GraphicsWorld {
protected:
    void SetUp() override {
        GraphicsWorld::SetUp();
        Script(kRules);
        cIJBCOM* com = mFrameWork->GetCOMObject();
        ASSERT_TRUE(com->GetClassObject(kJBCLSID_ConfigurationManager, kJBIID_cIQHConfigurationManager,
                                        manager.ReceiveInto()));
    }
    void TearDown() override {
        manager.Reset();
        GraphicsWorld::TearDown();
    }
    ConfigurationManager& Impl() { return static_cast<ConfigurationManager&>(*manager); }
    const cQHDeviceConfig& Device(size_t i) { return *Impl().Devices().at(i); }
    uint32_t Uint(cXKPropertyHolderBase& set, const char* name) {
        AnyUint32 value(0xDEAD);
        EXPECT_TRUE(set.CopyPropertyTo(name, value)) << name;
        return value.Get();
    }

    cJBRefPtr<cIQHConfigurationManager> manager;
};

TEST_F(Manager, ConfigureRecognisesOneAdapterWhileTheOthersScriptFails) {
    cJBRefPtr<cIJBUnknown> base;
    EXPECT_TRUE(manager->QueryInterface(kJBIID_cIJBUnknown, base.ReceiveInto()));
    manager->Configure();

    ASSERT_EQ(Impl().Devices().size(), 2u);
    EXPECT_EQ(Device(0).descriptor, kDescriptor0);
    EXPECT_EQ(Device(1).descriptor, kDescriptor1);
    EXPECT_TRUE(manager->IsDeviceConfigured(0));
    EXPECT_FALSE(manager->IsDeviceConfigured(1));
    EXPECT_FALSE(manager->IsDeviceConfigured(2));
    EXPECT_FALSE(manager->IsDeviceConfigured(-1));
    EXPECT_EQ(manager->GetActiveDevice(), -1);
    // The second script ran up to its failing line.
    EXPECT_EQ(Device(1).logLines, std::vector<std::string>{"device 1"});
    EXPECT_EQ(Device(1).options.size(), 4u);

    // The script's levels became the defaults and reached the option
    // properties; the device properties reached the adapter's own set.
    uint32_t level = 9;
    manager->GetOptionDefault("Shadows", level);
    EXPECT_EQ(level, 2u);
    cXKPropertyHolderBase& options = *Device(0).optionProperties;
    EXPECT_EQ(Uint(options, "shadowQuality"), 2u);
    EXPECT_EQ(Uint(options, "optionShadows"), 2u);
    EXPECT_EQ(Uint(options, "optionEmpty"), 0u);
    AnySint32 number(-5);
    EXPECT_TRUE(options.CopyPropertyTo("activeDeviceNum", number));
    EXPECT_EQ(number.Get(), 0);
    cXKPropertyHolderBase& own0 = *graphics.adapters[0].properties;
    EXPECT_EQ(Uint(own0, "configParserErrorCode"), 0u);
    EXPECT_EQ(graphics.adapters[1].properties->Count(), 0u);
    EXPECT_EQ(Device(1).optionProperties->Count(), 0u);
    // Each adapter is closed after its queries and after its script.
    EXPECT_EQ(graphics.adapters[0].closes, 2);
    EXPECT_EQ(graphics.adapters[1].closes, 2);
    EXPECT_TRUE(std::filesystem::exists(P("logs/testbox-config-log.txt")));

    EXPECT_TRUE(manager->Clear());
    EXPECT_TRUE(Impl().Devices().empty());
}

TEST_F(Manager, WithoutGraphicsOrScriptNothingIsConfigured) {
    QHSetGraphicsQueries(nullptr);
    manager->Configure();
    EXPECT_TRUE(Impl().Devices().empty());
    EXPECT_FALSE(manager->IsDeviceConfigured(0));
    EXPECT_EQ(manager->GetActiveDevice(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(P("logs")));

    QHSetGraphicsQueries(&graphics);
    std::filesystem::remove(P("game/Config/Graphics Rules.kygr"));
    manager->Configure();
    ASSERT_EQ(Impl().Devices().size(), 2u);
    EXPECT_FALSE(manager->IsDeviceConfigured(0));
    EXPECT_FALSE(manager->IsDeviceConfigured(1));
    EXPECT_TRUE(Device(0).options.empty());
    // The run is still reported.
    EXPECT_TRUE(std::filesystem::exists(P("logs/testbox-config-log.txt")));
}

TEST_F(Manager, TheRecordedAdapterIsFoundAgainAfterDriverUpdatesAndSlotChanges) {
    manager->Configure();
    manager->RecordActiveDevice(graphics.GetAdapterDevice(1));
    cXKPropertyHolderBase& app = AppProperties();
    AnyString list;
    ASSERT_TRUE(app.CopyPropertyTo("activeDeviceList", list));
    EXPECT_EQ(std::string(list.CStr()), std::string("2;") + kDescriptor0 + ";" + kDescriptor1 + ";");
    AnySint32 number;
    ASSERT_TRUE(app.CopyPropertyTo("activeDeviceNum", number));
    EXPECT_EQ(number.Get(), 1);
    AnyBoolean software(false);
    ASSERT_TRUE(app.CopyPropertyTo("activeDeviceUseSoftwareRasterizer", software));
    EXPECT_TRUE(software.Get());  // the adapter's set has no say: true
    manager->Configure();
    EXPECT_EQ(manager->GetActiveDevice(), 1);

    const std::string d0 = kDescriptor0, d1 = kDescriptor1;
    struct Case {
        const char* label;
        int32_t number;
        std::string list;
        int32_t expected;
    } cases[] = {
        {"exact", 0, "2;" + d0 + ";" + d1 + ";", 0},
        {"driver update", 1, "2;" + d0 + ";1;Mobile Express Chipset;8086;2a42;4000;6.14.10.4000;", 1},
        // The card that was in slot 1 is in slot 0 now.
        {"slot change", 0, "2;1;GeForce Test 100;10de;0f00;7693;6.14.10.7693;0;x;1;2;3;4;", 0},
        {"number only", 0, "2;0;Other Card;1;2;3;4;" + d1 + ";", 0},
        {"name without number", 1, "2;" + d0 + ";x;GeForce Test 100;1;2;3;4;", 0},
        {"nothing fits", 1, "2;" + d0 + ";7;Other Card;1;2;3;4;", -1},
        {"count 0", 0, "0;" + d0 + ";", -1},
        {"count not a number", 0, "x;" + d0 + ";", -1},
        // Too few ";" for the stored number: no stored descriptor at all.
        {"too few", 5, "2;" + d0 + ";" + d1 + ";", -1},
        {"negative number", -1, "2;" + d0 + ";" + d1 + ";", -1},
        {"one adapter then", 0, "1;" + d1 + ";", 1},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cJBPropertySetString> stored(new cJBPropertySetString);
        stored->SetProperty("activeDeviceNum", AnySint32(c.number));
        stored->SetProperty("activeDeviceList", AnyString(c.list.c_str()));
        Impl().SelectActiveDevice(stored.Get());
        EXPECT_EQ(manager->GetActiveDevice(), c.expected) << c.label;
    }
    // Either property missing, or of another type: none.
    for (bool withNumber : {false, true}) {
        cJBRefPtr<cJBPropertySetString> stored(new cJBPropertySetString);
        if (withNumber)
            stored->SetProperty("activeDeviceNum", AnySint32(0));
        else
            stored->SetProperty("activeDeviceList", AnyString(("2;" + d0 + ";" + d1 + ";").c_str()));
        stored->SetProperty(withNumber ? "activeDeviceList" : "activeDeviceNum", AnyUint32(0));
        Impl().SelectActiveDevice(stored.Get());
        EXPECT_EQ(manager->GetActiveDevice(), -1);
    }
}

TEST_F(Manager, StoredLevelsReturnOnlyWithTheSameRasteriserChoice) {
    struct Case {
        const char* label;
        const char* stored;  // null: not stored
        const char* device;  // null: the script sets nothing
        bool restored;
    } cases[] = {
        {"not stored", nullptr, nullptr, false},
        {"stored true, device silent", "true", nullptr, true},
        {"stored false, device silent", "false", nullptr, false},
        {"both false", "false", "false", true},
        {"stored true, device false", "true", "false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        manager->Clear();
        Restart();
        std::string script = "vendor N 0x10de\ncard 0x0f00 G\nend\noption Shadows\nsetting 0\nsetting 1\nsetting 2\n"
                             "uintProp shadowQuality 2\nend\nsetOption Shadows 2\n"
                             "uintProp configParserErrorCode 0\n";
        if (c.device)
            script += std::string("boolProp activeDeviceUseSoftwareRasterizer ") + c.device + "\n";
        Script(script);
        cXKPropertyHolderBase& app = AppProperties();
        app.SetProperty("activeDeviceNum", AnySint32(0));
        app.SetProperty("activeDeviceList",
                        AnyString((std::string("2;") + kDescriptor0 + ";" + kDescriptor1 + ";").c_str()));
        app.SetProperty("optionShadows", AnyUint32(1));
        app.SetProperty("OPTIONunknown", AnyUint32(1));
        if (c.stored)
            app.SetProperty("activeDeviceUseSoftwareRasterizer", AnyBoolean(std::string(c.stored) == "true"));
        manager->Configure();
        ASSERT_EQ(manager->GetActiveDevice(), 0);
        uint32_t level = 9, defaultLevel = 9;
        manager->SetCurrentDevice(0);
        manager->GetOptionValue("Shadows", level);
        manager->GetOptionDefault("Shadows", defaultLevel);
        EXPECT_EQ(level, c.restored ? 1u : 2u);
        EXPECT_EQ(defaultLevel, 2u);
        EXPECT_EQ(Uint(*Device(0).optionProperties, "optionShadows"), level);
    }
}

TEST_F(Manager, OptionOperationsAddressTheCurrentDevice) {
    manager->Configure();
    cXKPropertyHolderBase& app = AppProperties();
    manager->SetCurrentDevice(0);
    uint32_t level = 9;

    // An option without levels answers 0 even after setOption; the first of
    // two options of one name is the one found.
    manager->GetOptionValue("Empty", level);
    EXPECT_EQ(level, 0u);
    manager->GetOptionValue("Twice", level);
    EXPECT_EQ(level, 5u);
    manager->GetOptionValue("shadows", level);
    EXPECT_EQ(level, 0u);

    // A level at or past the option's count changes nothing.
    manager->SetOptionValue("Shadows", 3);
    EXPECT_FALSE(app.HasProperty("optionShadows"));
    manager->SetOptionValue("Shadows", 1);
    EXPECT_EQ(Uint(app, "optionShadows"), 1u);
    EXPECT_EQ(Uint(app, "shadowQuality"), 1u);
    EXPECT_EQ(Uint(*Device(0).deviceProperties, "optionShadows"), 1u);
    manager->GetOptionValue("Shadows", level);
    EXPECT_EQ(level, 1u);

    // A level that fits both options of the name sets both.
    manager->SetOptionValue("Twice", 1);
    EXPECT_EQ(Device(0).options[2].currentLevel, 1u);
    EXPECT_EQ(Device(0).options[3].currentLevel, 1u);
    manager->SetOptionValue("Twice", 2);
    EXPECT_EQ(Device(0).options[2].currentLevel, 1u);
    EXPECT_EQ(Device(0).options[3].currentLevel, 2u);

    AnyFloat32 scale;
    EXPECT_TRUE(manager->GetOptionProperty("Shadows", "shadowScale", scale));
    EXPECT_EQ(scale.Get(), 1.0f);
    AnyUint32 wrongType;
    EXPECT_FALSE(manager->GetOptionProperty("Shadows", "shadowScale", wrongType));
    EXPECT_FALSE(manager->GetOptionProperty("Shadows", "missing", scale));
    EXPECT_FALSE(manager->GetOptionProperty("Missing", "shadowScale", scale));

    // Another device, and one that does not exist.
    manager->SetCurrentDevice(1);
    manager->GetOptionValue("Shadows", level);
    EXPECT_EQ(level, 2u);  // the failed script's choice stands
    manager->SetCurrentDevice(7);
    manager->SetOptionValue("Shadows", 0);
    manager->GetOptionValue("Shadows", level);
    EXPECT_EQ(level, 0u);
    EXPECT_FALSE(manager->GetOptionProperty("Shadows", "shadowScale", scale));
    EXPECT_EQ(Uint(app, "optionShadows"), 1u);
}

TEST_F(Manager, OutOfRangeLevelsApplyNothing) {
    // setOption tests no range: level 5 of an option with levels 0 and 1.
    manager->Configure();
    manager->SetCurrentDevice(0);
    AnyUint32 twice;
    EXPECT_FALSE(manager->GetOptionProperty("Twice", "twice", twice));
    uint32_t level = 0;
    manager->GetOptionValue("Twice", level);
    EXPECT_EQ(level, 5u);
    EXPECT_FALSE(Device(0).optionProperties->HasProperty("twice"));
}

TEST_F(Manager, DeviceAndDefaultSettingsReachTheApplicationProperties) {
    manager->Configure();
    cXKPropertyHolderBase& app = AppProperties();
    manager->SetCurrentDevice(0);
    manager->SetOptionValue("Shadows", 0);
    app.RemoveProperty("shadowQuality");

    manager->ApplyDefaultSettings(0);
    EXPECT_EQ(Uint(app, "shadowQuality"), 2u);  // the default level's setting
    EXPECT_EQ(Uint(app, "optionShadows"), 0u);  // but the current level
    EXPECT_FALSE(app.HasProperty("configParserErrorCode"));

    manager->ApplyDeviceSettings(0);
    EXPECT_EQ(Uint(app, "shadowQuality"), 0u);
    EXPECT_EQ(Uint(app, "configParserErrorCode"), 0u);

    // An unconfigured device hands over its option properties only, and has
    // none; indexes that name no device do nothing.
    const uint32_t count = app.Count();
    manager->ApplyDeviceSettings(1);
    manager->ApplyDefaultSettings(1);
    manager->ApplyDeviceSettings(2);
    manager->ApplyDefaultSettings(-1);
    EXPECT_EQ(app.Count(), count);
}

TEST_F(Manager, AuxiliaryPropertiesAreReadThroughTheManager) {
    cJBRefPtr<cJBPropertySetString> aux(new cJBPropertySetString);
    aux->SetProperty("gamma", AnyFloat32(1.5f));
    AnyFloat32 value(0.0f);
    manager->ReadAuxiliaryProperty("gamma", value);
    EXPECT_EQ(value.Get(), 0.0f);
    manager->SetAuxiliaryProperties(aux.Get());
    manager->ReadAuxiliaryProperty("gamma", value);
    EXPECT_EQ(value.Get(), 1.5f);
    manager->SetAuxiliaryProperties(nullptr);
    value.Set(0.0f);
    manager->ReadAuxiliaryProperty("gamma", value);
    EXPECT_EQ(value.Get(), 0.0f);
}

// The rules shipped with the sample data know both fake cards and choose by
// their memory, programs and drivers.
TEST_F(Manager, TheShippedRulesConfigureBothAdapters) {
    mDirectories->folders[kDirGraphicsRules] = {std::string(K2G_SAMPLE_DATA_DIR) +
                                                "QHData/Res/Config/Graphics Rules.kygr"};
    manager->Configure();
    ASSERT_TRUE(manager->IsDeviceConfigured(0));
    ASSERT_TRUE(manager->IsDeviceConfigured(1));
    struct Case {
        int32_t device;
        const char* option;
        uint32_t level;
    } cases[] = {
        {0, "MaterialDetail", 2}, {0, "Shadows", 2},         {0, "ObjectDetail", 1}, {0, "ObjectHiding", 0},
        {0, "Reflection", 1},     {0, "ScreenModeResolution", 2}, {0, "OpaqueUI", 0},
        {1, "MaterialDetail", 0}, {1, "Shadows", 0},         {1, "Reflection", 0},   {1, "LightingQuality", 0},
        {1, "EffectsQuality", 0}, {1, "ScreenModeResolution", 0},
    };
    for (const Case& c : cases) {
        manager->SetCurrentDevice(c.device);
        uint32_t level = 99;
        manager->GetOptionDefault(c.option, level);
        EXPECT_EQ(level, c.level) << c.device << " " << c.option;
    }
    manager->SetCurrentDevice(0);
    for (const auto& [name, value] : {std::pair{"defaultResWidth", 1280u}, std::pair{"defaultResHeight", 1024u},
                                      std::pair{"maxResWidth", 2560u}, std::pair{"maxResHeight", 1600u}}) {
        AnyUint32 read;
        EXPECT_TRUE(manager->GetOptionProperty("ScreenModeResolution", name, read)) << name;
        EXPECT_EQ(read.Get(), value) << name;
    }
    EXPECT_EQ(Device(0).cardName, "GeForce Test 100");
    EXPECT_EQ(Device(1).cardVendor, "Intel");
    EXPECT_GE(Device(0).logLines.size(), 5u);
}

TEST(QHConfigurationManager, NeedsTheApplicationProperties) {
    cJBRefPtr<ConfigurationManager> manager(new ConfigurationManager);
    EXPECT_FALSE(manager->AcquireProperties());
    manager->Configure();
    EXPECT_EQ(manager->GetActiveDevice(), -1);
    manager->RecordActiveDevice(nullptr);
}

}  // namespace qhconfigmanager_test
