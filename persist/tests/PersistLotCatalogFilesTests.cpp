#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "persist/game/h/QHLotCatalogFiles.h"
#include "testsupport/K2GTestSupport.h"

namespace persist_lot_catalog_files_tests {

void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(PersistLotCatalogFiles, LotNumbersParseFromElevenByteNames) {
    struct Case {
        const char* name;
        bool parses;
        int32_t number;
    } cases[] = {
        {"cx_00000001", true, 1},        {"cx_00000012", true, 12},     {"ab_00000007", true, 7},
        {"cx_99999999", true, 99999999}, {"cx_0000001a", false, 0},     {"cx_000000001", false, 0},
        {"cx_0000001", false, 0},        {"cx_-0000001", false, 0},     {"", false, 0},
        {"cx_0000 001", false, 0},
    };
    for (const Case& c : cases) {
        int32_t number = -5;
        EXPECT_EQ(QHParseCatalogLotNumber(c.name, number), c.parses) << c.name;
        EXPECT_EQ(number, c.parses ? c.number : -5) << c.name;
    }
    EXPECT_EQ(QHCatalogLotName(12), "cx_00000012");
}

TEST(PersistLotCatalogFiles, CharacterPackagesAreNamedAndMatchedByLotAndId) {
    EXPECT_EQ(QHCharacterPackageName("cx_00000012", 0x1A2B), "cx_Character_cx_00000012_00001a2b");
    struct Case {
        const char* name;
        bool matches;
        uint32_t id;
    } cases[] = {
        {"cx_Character_cx_00000012_00001a2b", true, 0x1A2B},
        {"cx_Character_cx_00000012_DEADBEEF", true, 0xDEADBEEF},
        {"old_cx_Character_cx_00000012_00000003", true, 3},  // the prefix may stand anywhere
        {"cx_Character_cx_00000012_0001a2b", false, 0},      // seven digits
        {"cx_Character_cx_00000012_000001a2b", false, 0},    // nine
        {"cx_Character_cx_00000012_0000zz2b", false, 0},
        {"cx_Character_cx_00000013_00001a2b", false, 0},     // another lot
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        EXPECT_EQ(QHParseCharacterPackageName(c.name, "cx_00000012", id), c.matches) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST(PersistLotCatalogFiles, FreeNumbersFillGapsAndImportsRenameResidents) {
    k2gtest::TempFolder root("lotcatalog");
    const std::string catalog = root.P("LotCatalog") + "/";
    const std::string imports = root.P("import") + "/";
    std::filesystem::create_directories(catalog);
    std::filesystem::create_directories(imports);

    std::string name;
    int32_t number = 0;
    ASSERT_TRUE(QHFindFreeCatalogNumber(catalog, name, number));
    EXPECT_EQ(number, 1);
    Touch(catalog + "cx_00000001.package");
    Touch(catalog + "cx_00000003.package");
    ASSERT_TRUE(QHFindFreeCatalogNumber(catalog, name, number));
    EXPECT_EQ(name, "cx_00000002");
    EXPECT_EQ(number, 2);
    Touch(catalog + "cx_00000002.package");
    ASSERT_TRUE(QHFindFreeCatalogNumber(catalog, name, number));
    EXPECT_EQ(number, 4);
    std::filesystem::remove(catalog + "cx_00000002.package");
    std::filesystem::remove(catalog + "cx_00000003.package");

    // Lot 5 with two residents (and a stray file that only looks like one)
    // comes in as lot 2, its residents renamed and keeping their ids.
    Touch(imports + "cx_00000005.package", "lot five");
    Touch(imports + "cx_Character_cx_00000005_0000000a.package", "resident a");
    Touch(imports + "cx_Character_cx_00000005_0000beef.package", "resident b");
    Touch(imports + "cx_Character_cx_00000005_beef.package");
    Touch(imports + "notes.txt");
    QHImportCatalogFolder(imports, catalog);
    EXPECT_EQ(Files(catalog), (std::set<std::string>{"cx_00000001.package", "cx_00000002.package",
                                                      "cx_Character_cx_00000002_0000000a.package",
                                                      "cx_Character_cx_00000002_0000beef.package"}));
    std::ifstream copied(catalog + "cx_Character_cx_00000002_0000beef.package");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "resident b");
    // The source stays as it was.
    EXPECT_EQ(Files(imports).size(), 5u);
}

}  // namespace persist_lot_catalog_files_tests
