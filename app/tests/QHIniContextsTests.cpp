#include "app/shell/h/QHIniContexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

const char kDisplayIni[] =
    "[Display]\n"
    "width = 800\n"
    "height = 600\n"
    "[lowmem-Display]\n"
    "width = 640\n"
    "data = %GameDataDir%/x\n"
    "twice = %GameDataDir%;%GameDataDir%\n"
    "[Paths]\n"
    "data = %GameDataDir%/x\n";

bool FakeDataDir(cIJBString& out) {
    out.SetCStr("/games/k2");
    return true;
}

bool NoDataDir(cIJBString&) { return false; }

class QHIniContexts : public ::testing::Test {
protected:
    void SetUp() override {
        mFile = mTmp.P("game.ini");
        mTmp.Put("game.ini", kDisplayIni);
        SetIniGameDataDirProvider(&FakeDataDir);
    }
    void TearDown() override { SetIniGameDataDirProvider(nullptr); }

    std::string Value(cXKIniFileDerived& ini, const char* section, const char* key) {
        cXKString out("<none>");
        return ini.GetValue(section, key, out) ? out.CStr() : "<none>";
    }

    k2gtest::TempFolder mTmp{"k2g-inictx"};
    std::string mFile;
};

TEST_F(QHIniContexts, ContextSectionsOverrideKeyByKeyAndReplaceTheDataFolder) {
    cJBCommandLine commandLine("game.exe -iniContext:lowmem;;test");
    cXKIniFileDerived ini(mFile.c_str(), nullptr, &commandLine);
    EXPECT_EQ(ini.GetContexts(), (std::vector<std::string>{"lowmem", "test"}));

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Display", "width", "640"},
        {"Display", "height", "600"},
        {"display", "WIDTH", "640"},
        {"Display", "data", "/games/k2/x"},
        {"Display", "twice", "/games/k2;/games/k2"},
        // The plain section keeps the placeholder as written.
        {"Paths", "data", "%GameDataDir%/x"},
        {"Display", "missing", "<none>"},
        {"Nowhere", "width", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(ini, c.section, c.key), c.expected) << c.section << "/" << c.key;

    EXPECT_TRUE(ini.HasSectionInContexts("Display"));
    EXPECT_TRUE(ini.HasSectionInContexts("Paths"));
    EXPECT_FALSE(ini.HasSectionInContexts("Sound"));
}

TEST_F(QHIniContexts, EnumerationReadsTheFirstContextSectionOnly) {
    cJBCommandLine commandLine("game.exe");
    std::vector<std::string> keys;
    auto collect = [](const char* key, const char* value, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(std::string(key) + "=" + value);
    };
    {
        cXKIniFileDerived ini(mFile.c_str(), "lowmem", &commandLine);
        ASSERT_TRUE(ini.EnumKeys("Display", collect, &keys));
        // Enumerated values are raw: only GetValue replaces the placeholder.
        EXPECT_EQ(keys, (std::vector<std::string>{"width=640", "data=%GameDataDir%/x",
                                                  "twice=%GameDataDir%;%GameDataDir%"}));
    }
    keys.clear();
    {
        cXKIniFileDerived ini(mFile.c_str(), "other", &commandLine);
        ASSERT_TRUE(ini.EnumKeys("Display", collect, &keys));
        EXPECT_EQ(keys, (std::vector<std::string>{"width=800", "height=600"}));
    }
}

TEST_F(QHIniContexts, AnUnknownDataFolderLeavesThePlaceholder) {
    SetIniGameDataDirProvider(&NoDataDir);
    cJBCommandLine commandLine("game.exe");
    cXKIniFileDerived ini(mFile.c_str(), "lowmem", &commandLine);
    EXPECT_EQ(Value(ini, "Display", "data"), "%GameDataDir%/x");
}

TEST_F(QHIniContexts, AMissingFileHasNoSections) {
    cJBCommandLine commandLine("game.exe -iniContext:lowmem");
    cXKIniFileDerived ini(mTmp.P("absent.ini").c_str(), nullptr, &commandLine);
    EXPECT_FALSE(ini.HasSectionInContexts("Display"));
    EXPECT_EQ(Value(ini, "Display", "width"), "<none>");
}

}  // namespace
