// The configuration log of a two-adapter run, the switches that keep it from
// being written, and where the manager says to upload it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/QHGraphicsConfigTestSupport.h"
#include "framework/glue/h/QHConfigurationManager.h"
#include "platform/h/PlatClock.h"

namespace qhconfiglog_test {

using qhgfxtest::GraphicsWorld;

constexpr const char* kRules =
    "logSystemInfo \"adapter ${deviceNumber} ${cardNameText}\"\n"
    "vendor N 0x10de\n"
    "  card 0x0f00 G\n"
    "end\n"
    "option Shadows\n"
    "  setting 0\n"
    "    uintProp shadowQuality 0\n"
    "  setting 1\n"
    "    uintProp shadowQuality 1\n"
    "    floatProp shadowScale 0.25\n"
    "    sintProp bias -3\n"
    "    boolProp soft on\n"
    "end\n"
    "setOption Shadows 1\n"
    "if ($isCardFound)\n"
    "  uintProp configParserErrorCode 0\n"
    "endif\n"
    "stringProp tag \"two words\"\n";

class ConfigLog : public GraphicsWorld {
protected:
    void SetUp() override {
        GraphicsWorld::SetUp();
        Script(kRules);
        ASSERT_TRUE(mFrameWork->GetCOMObject()->GetClassObject(
            kJBCLSID_ConfigurationManager, kJBIID_cIQHConfigurationManager, manager.ReceiveInto()));
    }
    void TearDown() override {
        manager.Reset();
        GraphicsWorld::TearDown();
    }
    void Switches(std::initializer_list<const char*> switches) {
        cIJBCommandLine* line = mFrameWork->GetCommandLine();
        while (line->GetArgCount() > 0)
            line->RemoveArg(0);
        for (const char* text : switches)
            AddSwitch(text);
    }
    std::vector<std::string> LogLines(const std::string& name) {
        const std::string text = Get("logs/" + name);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
        return lines;
    }

    cJBRefPtr<cIQHConfigurationManager> manager;
};

TEST_F(ConfigLog, ReportsTheScriptLinesThePropertiesAndEveryAdapter) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualTimeZone(0, false);
    plat::SetVirtualWallSeconds(946684800 + 13 * 3600 + 5 * 60);  // 1 January 2000, 13:05
    cXKPropertyHolderBase& app = AppProperties();
    app.SetProperty("useShaders", AnyBoolean(true));
    app.SetProperty("lastLoaded", AnyString("Alpha"));
    app.SetProperty("camera", AnyVector3(1, 2, 3));  // no line for other types
    app.SetProperty("gamma", AnyFloat32(1.5f));
    app.SetProperty("offset", AnySint32(-2));
    app.SetProperty("count", AnyUint32(4000000000u));
    manager->Configure();

    const std::vector<std::string> expected = {
        "Log generated on 1/1/2000, 13:05",
        "",
        "adapter 0 GeForce Test 100",
        "adapter 1 Mobile;Express Chipset",
        "",
        "Global properties",
        "-----------------",
        "boolProp   useShaders true",
        "stringProp lastLoaded Alpha",
        "floatProp  gamma 1.5",
        "sintProp   offset -2",
        "uintProp   count 4000000000",
        "",
        "",
        "Device 0",
        "--------",
        "",
        "Options",
        "-------",
        "uintProp Shadows 1 #default: 1",
        "",
        "Option properties",
        "-----------------",
        "boolProp   soft true",
        "uintProp   shadowQuality 1",
        "sintProp   bias -3",
        "floatProp  shadowScale 0.25",
        "uintProp   optionShadows 1",
        "sintProp   activeDeviceNum 0",
        "",
        "Device properties",
        "-----------------",
        "uintProp   configParserErrorCode 0",
        "stringProp tag two words",
        "",
        "Device 1",
        "--------",
        "",
        "Options",
        "-------",
        "uintProp Shadows 1 #default: 0",
        "",
        "Option properties",
        "-----------------",
        "",
        "Device properties",
        "-----------------",
        "stringProp tag two words",
        "",
    };
    EXPECT_EQ(LogLines("testbox-config-log.txt"), expected);
    EXPECT_EQ(qhgfxtest::FolderNamesOf(P("logs")), std::vector<std::string>{"testbox-config-log.txt"});
}

TEST_F(ConfigLog, SwitchesAndEmptyMachinesWriteNothing) {
    struct Case {
        std::initializer_list<const char*> switches;
        bool adapters;
        bool written;
    } cases[] = {
        {{"-writeLog:OFF"}, true, false},
        {{"-cardConfig:1"}, true, false},
        {{}, false, false},
        {{"-writeLog:on"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::filesystem::remove_all(P("logs"));
        std::filesystem::create_directories(P("logs"));
        Switches(c.switches);
        QHSetGraphicsQueries(c.adapters ? &graphics : nullptr);
        cJBRefPtr<cIQHConfigurationManager> fresh;
        ASSERT_TRUE(mFrameWork->GetCOMObject()->GetClassObject(
            kJBCLSID_ConfigurationManager, kJBIID_cIQHConfigurationManager, fresh.ReceiveInto()));
        fresh->Configure();
        EXPECT_EQ(std::filesystem::exists(P("logs/testbox-config-log.txt")), c.written);
        // Without a log there is nothing to upload.
        Switches({"-uploadLog:on", "-configLog:ftp.example.org"});
        cXKString host, folder, file;
        EXPECT_EQ(fresh->GetLogUpload(host, folder, file), c.written);
    }
}

TEST_F(ConfigLog, TheComputerNameStaysOneFileName) {
    qhgfxtest::Facts().computerName = "lab/box\\7";
    manager->Configure();
    EXPECT_EQ(qhgfxtest::FolderNamesOf(P("logs")), std::vector<std::string>{"lab_box_7-config-log.txt"});
}

TEST_F(ConfigLog, TheUploadNeedsAWishAndAHostFromTheCommandLine) {
    manager->Configure();
    const std::string log = P("logs/testbox-config-log.txt");
    struct Case {
        std::initializer_list<const char*> switches;
        bool testing;
        bool result;
        const char* host;  // null: outputs left as they were
        const char* folder;
    } cases[] = {
        {{}, false, false, "", ""},
        {{"-uploadLog:yes", "-configLog:h"}, false, false, "", ""},
        // Wanted, but no host is built in.
        {{"-uploadLog:ON"}, false, false, "", ""},
        {{"-uploadLog:on", "-configLog:On"}, false, false, "", ""},
        {{"-uploadLog:on", "-configLog:ftp.example.org"}, false, true, "ftp.example.org", "pub/incoming/configs/"},
        {{"-uploadLog:on", "-configLog:Host/Some/Folder"}, false, true, "Host", "Some/Folder"},
        {{"-uploadLog:on", "-configLog:host/"}, false, true, "host", "pub/incoming/configs/"},
        {{"-uploadLog:on", "-configLog:OFF"}, false, false, nullptr, nullptr},
        {{"-configLog:h"}, true, true, "h", "pub/incoming/configs/"},
        {{"-configLog:off"}, true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Switches(c.switches);
        AppProperties().SetProperty("testingCheatsEnabled", AnyBoolean(c.testing));
        cXKString host("x"), folder("x"), file("x");
        EXPECT_EQ(manager->GetLogUpload(host, folder, file), c.result);
        EXPECT_STREQ(host.CStr(), c.host ? c.host : "x");
        EXPECT_STREQ(folder.CStr(), c.folder ? c.folder : "x");
        EXPECT_STREQ(file.CStr(), !c.host ? "x" : c.result ? log.c_str() : "");
    }
}

}  // namespace qhconfiglog_test
