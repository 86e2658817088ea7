#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/shell/h/QHAppProperties.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/text/h/JBCommandLine.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// A small line format stands in for the property documents here: the
// manager only cares whether a read succeeds and which typed values it gives.
//   name=u:123   an unsigned value     name=s:text   a string
// A line "!" makes the whole file fail to parse.
bool FakeRead(const char* path, cXKPropertyHolderBase& into) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "!")
            return false;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.size() < eq + 3)
            continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 3);
        if (line[eq + 1] == 'u')
            into.SetProperty(name.c_str(), AnyUint32(static_cast<uint32_t>(std::stoul(value))));
        else
            into.SetProperty(name.c_str(), AnyString(value.c_str()));
    }
    return true;
}

bool FakeWrite(const char* path, cXKPropertyHolderBase& from) {
    std::ofstream out(path, std::ios::trunc);
    std::string name;
    Any* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value)) {
        if (value->GetTypeId() == AnyUint32::kTypeId)
            out << name << "=u:" << static_cast<AnyUint32*>(value)->Get() << "\n";
        else if (value->GetTypeId() == AnyString::kTypeId)
            out << name << "=s:" << static_cast<AnyString*>(value)->CStr() << "\n";
    }
    return bool(out);
}

const sQHPropertyDocumentCodec kFakeCodec{&FakeRead, &FakeWrite};

class QHPropertyManager : public ::testing::Test {
protected:
    void SetUp() override {
        SetPropertyDocumentCodec(&kFakeCodec);
        mProps = new cJBPropertySetString();
        mProps->AddRef();
    }
    void TearDown() override {
        SetPropertyDocumentCodec(nullptr);
        mProps->Release();
    }

    // Loads as the application does at start-up.
    cQHPropertyManager& Start(const char* commandLine = "game.exe") {
        mCommandLine = std::make_unique<cJBCommandLine>(commandLine);
        mManager = std::make_unique<cQHPropertyManager>(true, mProps, mCommandLine.get());
        mManager->SetPropertyFolders(T.P("config/"), T.P("user/"), T.P("locale/"));
        mManager->LoadProperties();
        mManager->LoadLocaleGlobalProperties();
        return *mManager;
    }

    std::string Str(const char* name) {
        AnyString v("<none>");
        mProps->CopyPropertyTo(name, v);
        return v.CStr();
    }
    uint32_t Num(const char* name) {
        AnyUint32 v(0xFFFFFFFF);
        mProps->CopyPropertyTo(name, v);
        return v.Get();
    }

    k2gtest::TempFolder T{"k2g-props"};
    cXKPropertyHolderBase* mProps = nullptr;
    std::unique_ptr<cJBCommandLine> mCommandLine;
    std::unique_ptr<cQHPropertyManager> mManager;
};

TEST_F(QHPropertyManager, TheUserFileCountsOnlyWhenItsRevisionMatches) {
    struct Case {
        const char* global;
        const char* user;
        bool applied;
    };
    const Case cases[] = {
        {"propertyRevision=u:3\n", "propertyRevision=u:3\n", true},
        {"propertyRevision=u:3\n", "propertyRevision=u:2\n", false},
        {"propertyRevision=u:3\n", "", false},                       // no revision in the user file
        {"propertyRevision=u:3\n", "propertyRevision=s:3\n", false},  // another type
        {"", "propertyRevision=u:9\n", true},                        // the defaults set none
        {"propertyRevision=s:3\n", "", true},                        // not an unsigned revision
        {"propertyRevision=u:3\n", "propertyRevision=u:3\n!\n", false},  // broken file
    };
    T.Put("config/savedProps.txt", "lastLoadedNeighborhood\n");
    for (const Case& c : cases) {
        mProps->RemoveAll();
        T.Put("config/globalProps.xml", std::string(c.global) + "lastLoadedNeighborhood=s:N001\n");
        T.Put("user/userProps.xml", std::string(c.user) + "lastLoadedNeighborhood=s:N002\n");
        Start();
        EXPECT_EQ(Str("lastLoadedNeighborhood"), c.applied ? "N002" : "N001") << c.global << "|" << c.user;
    }
}

TEST_F(QHPropertyManager, OnlyListedNamesAreLoadedAndSavedWhateverTheirCase) {
    T.Put("config/savedProps.txt", "  # the user's share\n\n\tLastLoadedNeighborhood \n");
    T.Put("config/userSavedProps.txt", "volume\nLASTLOADEDNEIGHBORHOOD\n");
    T.Put("config/globalProps.xml", "lastLoadedNeighborhood=s:N001\nvolume=u:5\nonTickSleepTime=u:10\n");
    T.Put("user/userProps.xml", "lastLoadedNeighborhood=s:N002\nvolume=u:7\nonTickSleepTime=u:99\n");
    cQHPropertyManager& m = Start();
    EXPECT_EQ(m.GetSavedNames().size(), 2u);
    EXPECT_EQ(Str("lastLoadedNeighborhood"), "N002");
    EXPECT_EQ(Num("volume"), 7u);
    EXPECT_EQ(Num("onTickSleepTime"), 10u);  // not listed: the user's value is ignored

    mProps->SetProperty("volume", AnyUint32(8));
    m.SaveProperties();
    const std::string saved = T.Get("user/userProps.xml");
    EXPECT_NE(saved.find("volume=u:8"), std::string::npos);
    EXPECT_NE(saved.find("lastLoadedNeighborhood=s:N002"), std::string::npos);
    EXPECT_EQ(saved.find("onTickSleepTime"), std::string::npos);
}

TEST_F(QHPropertyManager, NamesFilesWithoutNamesLoadAndSaveNothing) {
    T.Put("config/savedProps.txt", "# nothing\n\n   \n");
    T.Put("config/globalProps.xml", "volume=u:5\n");
    T.Put("user/userProps.xml", "volume=u:7\n");
    Start().SaveProperties();
    EXPECT_EQ(Num("volume"), 5u);
    EXPECT_EQ(T.Get("user/userProps.xml"), "volume=u:7\n");
}

TEST_F(QHPropertyManager, SwitchesChooseTheFilesAndStopTheSave) {
    T.Put("config/savedProps.txt", "volume\n");
    T.Put("config/globalProps.xml", "volume=u:5\n");
    T.Put("config/a.xml", "volume=u:1\nonTickSleepTime=u:20\n");
    T.Put("extra/b.xml", "volume=u:2\n");
    T.Put("user/userProps.xml", "volume=u:7\n");

    // A property list replaces the defaults and the user file; later files win.
    Start(("game.exe -propertyList:a.xml;;missing.xml;" + T.P("extra/b.xml")).c_str());
    EXPECT_EQ(Num("volume"), 2u);
    EXPECT_EQ(Num("onTickSleepTime"), 20u);

    struct Case {
        const char* commandLine;
        uint32_t volume;
        bool saves;
    };
    const Case cases[] = {
        {"game.exe", 7, true},
        {"game.exe -cardConfig", 5, false},
        {"game.exe -propsNoLoad", 5, true},
        {"game.exe -propsNoSave", 7, false},
    };
    for (const Case& c : cases) {
        mProps->RemoveAll();
        T.Put("user/userProps.xml", "volume=u:7\n");
        cQHPropertyManager& m = Start(c.commandLine);
        EXPECT_EQ(Num("volume"), c.volume) << c.commandLine;
        mProps->SetProperty("volume", AnyUint32(42));
        m.SaveProperties();
        EXPECT_EQ(T.Get("user/userProps.xml"), c.saves ? "volume=u:42\n" : "volume=u:7\n") << c.commandLine;
    }
}

TEST_F(QHPropertyManager, TheLocaleOverridesEverythingButTheRevision) {
    T.Put("config/savedProps.txt", "volume\n");
    T.Put("config/globalProps.xml", "propertyRevision=u:3\nvolume=u:5\nfont=s:Plain\n");
    T.Put("user/userProps.xml", "propertyRevision=u:3\nvolume=u:7\n");
    T.Put("locale/Config/globalProps.xml", "propertyRevision=u:4\nvolume=u:6\nfont=s:Wide\n");
    cQHPropertyManager& m = Start();
    EXPECT_EQ(Num("propertyRevision"), 3u);
    EXPECT_EQ(Num("volume"), 6u);
    EXPECT_EQ(Str("font"), "Wide");

    cXKPropertyHolderBase* fresh = new cJBPropertySetString();
    fresh->AddRef();
    EXPECT_TRUE(m.LoadGlobalPropertiesInto(*fresh));
    AnyString font;
    EXPECT_TRUE(fresh->CopyPropertyTo("font", font));
    EXPECT_STREQ(font.CStr(), "Plain");
    fresh->Release();
}

// A fresh installation has no user configuration folder: the save makes it,
// with the permissions of the folder it is made in, and a save that still
// cannot write says so.
TEST_F(QHPropertyManager, TheSaveMakesAMissingUserFolder) {
    namespace fs = std::filesystem;
    T.Put("config/savedProps.txt", "volume\n");
    T.Put("home/.keep");
    fs::permissions(T.P("home"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    mCommandLine = std::make_unique<cJBCommandLine>("game.exe");
    mManager = std::make_unique<cQHPropertyManager>(true, mProps, mCommandLine.get());
    mManager->SetPropertyFolders(T.P("config/"), T.P("home/user/Config/"), T.P("locale/"));
    mManager->LoadProperties();
    mProps->SetProperty("volume", AnyUint32(9));
    mManager->SaveProperties();
    EXPECT_EQ(T.Get("home/user/Config/userProps.xml"), "volume=u:9\n");
    EXPECT_EQ(fs::status(T.P("home/user")).permissions(), fs::status(T.P("home")).permissions());
    EXPECT_EQ(fs::status(T.P("home/user/Config")).permissions(), fs::status(T.P("home")).permissions());

    // A file where the folder should be: nothing is written, and the log
    // names the file.
    T.Put("blocked");
    mManager->SetPropertyFolders(T.P("config/"), T.P("blocked/Config/"), T.P("locale/"));
    testing::internal::CaptureStderr();
    mManager->SaveProperties();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cQHPropertyManager::SaveProperties: Could not write " + T.P("blocked/Config/userProps.xml")),
              std::string::npos)
        << errors;
}

TEST_F(QHPropertyManager, AReadOnlyUserFileIsLeftAlone) {
    T.Put("config/savedProps.txt", "volume\n");
    T.Put("user/userProps.xml", "volume=u:7\n");
    std::filesystem::permissions(T.P("user/userProps.xml"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    cQHPropertyManager& m = Start();
    mProps->SetProperty("volume", AnyUint32(1));
    m.SaveProperties();
    EXPECT_EQ(T.Get("user/userProps.xml"), "volume=u:7\n");
}

}  // namespace
