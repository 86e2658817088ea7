#include "app/shell/h/QHResourceConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

class QHResourceConfig : public ::testing::Test {
protected:
    void SetUp() override {
        mService = cJBRefPtr<cIJBSystemService>::Adopt(JBCreateStringMapService());
        ASSERT_TRUE(mService->QueryInterface(kJBIID_cIJBStringMap, mMap.ReceiveInto()));
    }
    void TearDown() override { SetResourceConfigCalls(nullptr); }

    Entries Scheme(const char* scheme) {
        Entries out;
        mMap->EnumerateScheme(
            scheme,
            [](const cIJBString& name, const cIJBString& value, JBWord user) {
                reinterpret_cast<Entries*>(user)->emplace_back(name.CStr(), value.CStr());
            },
            reinterpret_cast<JBWord>(&out));
        return out;
    }

    k2gtest::TempFolder mTmp{"k2g-resconfig"};
    cJBRefPtr<cIJBSystemService> mService;
    cJBRefPtr<cIJBStringMap> mMap;
};

TEST_F(QHResourceConfig, SectionsBecomeNameMapEntriesInFileOrder) {
    mTmp.Put("Default.ini",
             "; resource configuration\n"
             "[DBSegments]\n"
             "BEGIN_GROUP = 1\n"
             "  0x00000001 = 0xCAFE;%DataDirectory%Res/Objects/objects.package  \n"
             "; 2 = 0xCAFE;commented.package\n"
             "3 =\n"
             "= 0xCAFE;nokey.package\n"
             "END_GROUP = 1\n"
             "[Other]\n"
             "9 = 9\n"
             "[resourcefactories]\n"
             "0x10 = 0x20\n"
             "16 = 33\n"
             "[DBSegmentDirectoryFiles]\n"
             "Key = Res/Loose\n");
    EXPECT_EQ(LoadResourceConfigFile(mTmp.P("Default.ini").c_str(), *mMap), 6);
    EXPECT_EQ(Scheme(kSchemeResourceFactories), (Entries{{"0x10", "0x20"}, {"16", "33"}}));
    // Paths keep every folder (the map's own "/" rule would cut them).
    EXPECT_EQ(Scheme(kSchemeDBSegments), (Entries{{"BEGIN_GROUP", "1"},
                                                  {"0x00000001", "0xCAFE;%DataDirectory%Res\\Objects\\objects.package"},
                                                  {"END_GROUP", "1"}}));
    EXPECT_EQ(Scheme(kSchemeDBSegmentDirectoryFiles), (Entries{{"Key", "Res\\Loose"}}));

    EXPECT_EQ(LoadResourceConfigFile(mTmp.P("Missing.ini").c_str(), *mMap), 0);
    EXPECT_EQ(LoadResourceConfigFile(nullptr, *mMap), 0);
}

TEST_F(QHResourceConfig, AReleaseFileOfAnyContentFolderWinsOverTheDefaultFiles) {
    const std::string base = mTmp.P("base/Sys/"), ep1 = mTmp.P("ep1/Sys/");
    mTmp.Put("base/Sys/Default.ini", "x");
    mTmp.Put("ep1/Sys/Default.ini", "x");
    mTmp.Put("ep1/Sys/ReleaseResource.ini", "x");
    const std::vector<std::string> release{base + "ReleaseResource.ini", ep1 + "ReleaseResource.ini"};
    const std::vector<std::string> defaults{mTmp.P("none/Default.ini"), base + "Default.ini", ep1 + "Default.ini"};
    EXPECT_EQ(FindResourceConfigFile(release, defaults), ep1 + "ReleaseResource.ini");
    EXPECT_EQ(FindResourceConfigFile({base + "ReleaseResource.ini"}, defaults), base + "Default.ini");
    EXPECT_EQ(FindResourceConfigFile({}, {mTmp.P("none/Default.ini")}), "");
}

TEST_F(QHResourceConfig, SegmentEntriesSplitIntoKeyClassAndPath) {
    struct Case {
        const char* key;
        const char* value;
        bool opens;
        uint32_t segmentKey, classId;
        const char* path;
    };
    const Case cases[] = {
        {"0x0000001A", "CAFE0001;Res\\a.package", true, 0x1A, 0xCAFE0001, "Res/a.package"},
        {"1a", "0xcafe0001;x;y", true, 0x1A, 0xCAFE0001, "x;y"},
        // Numbers read as far as they can: at most eight digits.
        {"123456789", "12zz;p", true, 0x12345678, 0x12, "p"},
        {"zz", "nothing", true, 0, 0, ""},
        {"BEGIN_GROUP", "1;p", false, 0, 0, ""},
        {"END_GROUP", "1;p", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        uint32_t key = 0xDEAD, classId = 0xDEAD;
        std::string path = "<unset>";
        ASSERT_EQ(ParseSegmentEntry(c.key, c.value, key, classId, path), c.opens);
        if (!c.opens)
            continue;
        EXPECT_EQ(key, c.segmentKey);
        EXPECT_EQ(classId, c.classId);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(QHResourceConfig, PlaceholdersExpandToTheLanguageAndEveryExistingDataFolder) {
    const std::string a = mTmp.P("a/"), b = mTmp.P("b/"), c = mTmp.P("c/");
    mTmp.Put("a/Res/English/x.package", "x");
    mTmp.Put("c/Res/English/x.package", "x");
    mTmp.Put("b/Res/Other.txt", "x");
    const std::vector<std::string> folders{a, b, c};

    EXPECT_EQ(ResolveSegmentPaths("%DataDirectory%Res/%Language%/x.package", "English", folders),
              (std::vector<std::string>{a + "Res/English/x.package", c + "Res/English/x.package"}));
    // Folder segments exist as folders.
    EXPECT_EQ(ResolveSegmentPaths("%DataDirectory%Res", "English", folders),
              (std::vector<std::string>{a + "Res", b + "Res", c + "Res"}));
    // Only the first "%Language%" is replaced; a plain path stays, even missing.
    EXPECT_EQ(ResolveSegmentPaths("/none/%Language%/%Language%.package", "French", folders),
              (std::vector<std::string>{"/none/French/%Language%.package"}));
    EXPECT_TRUE(ResolveSegmentPaths("%DataDirectory%Res/none", "English", folders).empty());
}

struct Calls {
    std::vector<std::pair<uint32_t, uint32_t>> factories;
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> segments;
};
Calls gCalls;

const sQHResourceConfigCalls kRecordingCalls = {
    [](uint32_t factoryClassId, uint32_t resourceType) {
        gCalls.factories.emplace_back(factoryClassId, resourceType);
        return true;
    },
    [](uint32_t classId, uint32_t key, const char* path) {
        gCalls.segments.emplace_back(classId, key, path);
        return false;  // a failed segment must not stop the others
    },
};

TEST_F(QHResourceConfig, HandlersRegisterFactoriesThenOpenSegments) {
    mTmp.Put("data1/Res/Sys.package", "x");
    mTmp.Put("Default.ini",
             "[ResourceFactories]\n"
             "0x0000000A = 0xBEEF\n"
             "10 = 48879\n"
             "[DBSegments]\n"
             "BEGIN_GROUP = x\n"
             "0x1 = 0xCAFE;%DataDirectory%Res/Sys.package\n"
             "2 = D00D;/missing/%Language%.package\n"
             "END_GROUP = x\n");
    ASSERT_EQ(LoadResourceConfigFile(mTmp.P("Default.ini").c_str(), *mMap), 6);

    // Nothing to do the work yet: the walk runs and changes nothing.
    EXPECT_TRUE(RegisterResourceConfigHandlers(*mMap, "English", {mTmp.P("data1/"), mTmp.P("data2/")}));
    EXPECT_FALSE(OpenResourceSegment(1, 2, "p"));

    gCalls = {};
    SetResourceConfigCalls(&kRecordingCalls);
    EXPECT_TRUE(RegisterResourceConfigHandlers(*mMap, "English", {mTmp.P("data1/"), mTmp.P("data2/")}));
    // Hexadecimal and decimal spellings give the same resource type.
    EXPECT_EQ(gCalls.factories, (std::vector<std::pair<uint32_t, uint32_t>>{{0xBEEF, 10}, {0xBEEF, 10}}));
    EXPECT_EQ(gCalls.segments, (std::vector<std::tuple<uint32_t, uint32_t, std::string>>{
                                   {0xCAFE, 1, mTmp.P("data1/") + "Res/Sys.package"},
                                   {0xD00D, 2, "/missing/English.package"}}));
}

}  // namespace
