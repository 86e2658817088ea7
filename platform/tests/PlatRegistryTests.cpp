#include <gtest/gtest.h>

#include <fstream>

#include "platform/h/PlatRegistry.h"
#include "testsupport/K2GTestSupport.h"

using k2gtest::TempFolder;
using plat::RegistryRoot;

namespace {

class PlatRegistry : public ::testing::Test {
protected:
    void SetUp() override { plat::RegistryReset(); }
    void TearDown() override { plat::RegistryReset(); }
};

TEST_F(PlatRegistry, EmptyUntilValuesAreInjected) {
    std::string text;
    uint32_t n = 0;
    EXPECT_FALSE(plat::RegistryKeyExists(RegistryRoot::LocalMachine, "Software"));
    EXPECT_FALSE(plat::RegistryReadString(RegistryRoot::LocalMachine, "Software\\A", "Path", text));

    plat::RegistryInjectString(RegistryRoot::LocalMachine, "Software\\Vendor\\Game", "Path", "/opt/game");
    plat::RegistryInjectDword(RegistryRoot::LocalMachine, "Software\\Vendor\\Game", "Installed", 1);
    // Key paths and names compare without case; parent keys exist too.
    EXPECT_TRUE(plat::RegistryKeyExists(RegistryRoot::LocalMachine, "software\\vendor"));
    ASSERT_TRUE(plat::RegistryReadString(RegistryRoot::LocalMachine, "SOFTWARE\\Vendor\\game", "path", text));
    EXPECT_EQ(text, "/opt/game");
    ASSERT_TRUE(plat::RegistryReadDword(RegistryRoot::LocalMachine, "Software\\Vendor\\Game", "Installed", n));
    EXPECT_EQ(n, 1u);
    // Kinds and roots are kept apart.
    EXPECT_FALSE(plat::RegistryReadDword(RegistryRoot::LocalMachine, "Software\\Vendor\\Game", "Path", n));
    EXPECT_FALSE(plat::RegistryReadString(RegistryRoot::CurrentUser, "Software\\Vendor\\Game", "Path", text));
}

TEST_F(PlatRegistry, WritesSurviveInTheStoreFileButInjectionsDoNot) {
    TempFolder folder("registry");
    ASSERT_TRUE(plat::RegistrySetStoreFolder(folder.Path()));
    plat::RegistryInjectString(RegistryRoot::LocalMachine, "Injected", "", "x");
    ASSERT_TRUE(plat::RegistryWriteString(RegistryRoot::ClassesRoot, ".Ext\\Shell", "", "a\tb\\c\nd"));
    ASSERT_TRUE(plat::RegistryWriteDword(RegistryRoot::CurrentUser, "Settings", "Count", 7));

    plat::RegistryReset();
    ASSERT_TRUE(plat::RegistrySetStoreFolder(folder.Path()));
    std::string text;
    uint32_t n = 0;
    ASSERT_TRUE(plat::RegistryReadString(RegistryRoot::ClassesRoot, ".ext\\shell", "", text));
    EXPECT_EQ(text, "a\tb\\c\nd");
    ASSERT_TRUE(plat::RegistryReadDword(RegistryRoot::CurrentUser, "Settings", "Count", n));
    EXPECT_EQ(n, 7u);
    EXPECT_FALSE(plat::RegistryReadString(RegistryRoot::LocalMachine, "Injected", "", text));
}

TEST_F(PlatRegistry, DamagedStoreLinesAreSkipped) {
    TempFolder folder("registry");
    std::ofstream(folder.P(plat::kRegistryStoreFileName)) << "garbage\n9\tk\tn\tS\tv\n1\tKey\tName\tS\tgood\n1\tK\tN\tX\t1\n";
    ASSERT_TRUE(plat::RegistrySetStoreFolder(folder.Path()));
    std::string text;
    ASSERT_TRUE(plat::RegistryReadString(RegistryRoot::CurrentUser, "Key", "Name", text));
    EXPECT_EQ(text, "good");
    EXPECT_FALSE(plat::RegistryKeyExists(RegistryRoot::CurrentUser, "K"));
}

}  // namespace
