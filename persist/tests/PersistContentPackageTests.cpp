#include "persist/game/h/QHContentPackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace contentpackagetests {

// A package made by hand: header, data offset, manifest, data.
std::string PackageBytes(const std::string& manifest, const std::string& data, int64_t offsetDelta = 0) {
    std::string bytes = "Kyns2 Packager 1.0";
    const uint32_t offset = static_cast<uint32_t>(22 + manifest.size() + offsetDelta);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(offset >> (8 * i));
    return bytes + manifest + data;
}

std::string FileElement(const std::string& inner) { return "<PackagedFile>" + inner + "</PackagedFile>"; }

std::string Manifest(const std::string& inner) {
    return "<?xml version=\"1.0\"?><Kyns2Package>" + inner + "</Kyns2Package>";
}

class ContentPackage : public ::testing::Test, public k2gtest::TempFolder {
public:
    ContentPackage() : TempFolder("contentpackage") {}

    cJBRefPtr<cIQHPackReader> Reader(const std::string& rel, const char* language = nullptr) {
        cJBRefPtr<cIQHPackReader> reader = cJBRefPtr<cIQHPackReader>::Adopt(QHCreatePackReader());
        reader->SetPath(P(rel).c_str());
        if (language)
            reader->SetLanguage(language);
        return reader;
    }
    cJBRefPtr<cIQHPackager> Packager(const std::string& rel) {
        cJBRefPtr<cIQHPackager> packager = cJBRefPtr<cIQHPackager>::Adopt(QHCreatePackager());
        packager->SetPath(P(rel).c_str());
        return packager;
    }
};

TEST_F(ContentPackage, WritesTheManifestTextAndReadsEverythingBack) {
    Put("src/Lot One.dat", "hello");
    Put("src/fam.bin", "0123456789");
    std::filesystem::create_directories(P("out"));
    cJBRefPtr<cIQHPackager> packager = Packager("out/pack");
    EXPECT_STREQ(packager->GetPath(), P("out/pack.Kyns2Pack").c_str());
    EXPECT_STREQ(packager->GetType(), "assets");
    packager->SetType("lots");
    EXPECT_TRUE(packager->AddRequiredPack("EP1"));
    EXPECT_FALSE(packager->AddRequiredPack(""));
    EXPECT_TRUE(packager->SetGameVersion("1.0,2.0"));
    EXPECT_FALSE(packager->SetGameVersion(""));
    ASSERT_TRUE(
        packager->AddFile("Lot", P("src/Lot One.dat").c_str(), cQHContentId{{1, 2, 3, 0xabcdef01}}, "7", "d & <e>"));
    ASSERT_TRUE(packager->AddFile("Family", P("src/fam.bin").c_str(), cQHContentId{{9, 9, 9, 9}}, "1", "]]> inside"));
    EXPECT_FALSE(packager->AddFile("", P("src/fam.bin").c_str(), cQHContentId{{1, 1, 1, 1}}, "1", ""));
    EXPECT_FALSE(packager->AddFile("Lot", P("src/missing.bin").c_str(), cQHContentId{{1, 1, 1, 1}}, "1", ""));
    EXPECT_TRUE(packager->SetLocaleText(cQHContentId{{1, 2, 3, 0xabcdef01}}, "fr", "bonjour"));
    EXPECT_TRUE(packager->SetLocaleText(cQHContentId{{1, 2, 3, 0xabcdef01}}, "de", "hallo"));
    EXPECT_FALSE(packager->SetLocaleText(cQHContentId{{5, 5, 5, 5}}, "fr", "x"));
    ASSERT_TRUE(packager->Save(false));

    const std::string bytes = Get("out/pack.Kyns2Pack");
    ASSERT_GT(bytes.size(), 22u);
    const uint32_t offset = uint8_t(bytes[18]) | uint8_t(bytes[19]) << 8 | uint8_t(bytes[20]) << 16 |
                            uint32_t(uint8_t(bytes[21])) << 24;
    ASSERT_EQ(offset + 15u, bytes.size());
    EXPECT_EQ(bytes.substr(0, 18), "Kyns2 Packager 1.0");
    EXPECT_EQ(bytes.substr(offset), "hello0123456789");
    const std::string file1 =
        "  <PackagedFile>\n"
        "    <Name>Lot One.dat</Name>\n"
        "    <Length>5</Length>\n"
        "    <Type>Lot</Type>\n"
        "    <Identifiers>\n"
        "      <Crc>000000010000000200000003abcdef01</Crc>\n"
        "      <Guid>000000010000000200000003abcdef01</Guid>\n"
        "      <Version>7</Version>\n"
        "    </Identifiers>\n"
        "    <Offset>0</Offset>\n"
        "    <DisplayName><![CDATA[]]></DisplayName>\n"
        "    <Description><![CDATA[d & <e>]]></Description>\n"
        "    <LocaleText language=\"de\"><![CDATA[hallo]]></LocaleText>\n"
        "    <LocaleText language=\"fr\"><![CDATA[bonjour]]></LocaleText>\n"
        "  </PackagedFile>\n";
    const std::string expectedStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Kyns2Package type=\"lots\">\n"
        "  <ArchiveVersion>1</ArchiveVersion>\n"
        "  <RequiredPacks>\n"
        "    <ContentPack>EP1</ContentPack>\n"
        "  </RequiredPacks>\n"
        "  <GameVersion>1.0,2.0</GameVersion>\n"
        "  <CodeVersion>4</CodeVersion>\n" +
        file1;
    const std::string manifest = bytes.substr(22, offset - 22);
    EXPECT_EQ(manifest.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(manifest.find("<Offset>5</Offset>"), std::string::npos);
    EXPECT_EQ(manifest.substr(manifest.size() - 16), "\n</Kyns2Package>");

    cJBRefPtr<cIQHPackReader> reader = Reader("out/pack.Kyns2Pack", "fr");
    uint32_t count = 0;
    ASSERT_TRUE(reader->GetFileCount(count));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(reader->GetType(), "lots");
    EXPECT_EQ(reader->GetArchiveVersion(), 1);
    EXPECT_EQ(reader->GetCodeVersion(), 4);
    cXKString name, type, description, version, text;
    int32_t length = 0;
    bool hasId = false;
    cQHContentId id;
    ASSERT_TRUE(reader->GetFileInfo(0, name, length, type, description, hasId, id, version));
    EXPECT_STREQ(name.CStr(), "Lot One");
    EXPECT_EQ(length, 5);
    EXPECT_STREQ(type.CStr(), "Lot");
    EXPECT_STREQ(description.CStr(), "bonjour");
    EXPECT_TRUE(hasId);
    EXPECT_EQ(id, (cQHContentId{{1, 2, 3, 0xabcdef01}}));
    EXPECT_STREQ(version.CStr(), "7");
    ASSERT_TRUE(reader->GetFileInfo(1, name, length, type, description, hasId, id, version));
    EXPECT_STREQ(description.CStr(), "]]> inside");
    EXPECT_FALSE(reader->GetFileInfo(2, name, length, type, description, hasId, id, version));
    cQHPackFileInfo record;
    record.offset = 77;
    ASSERT_TRUE(reader->GetFileRecord(1, record));
    EXPECT_EQ(record.offset, 77);
    EXPECT_EQ(record.name, "fam.bin");
    ASSERT_TRUE(reader->GetRequiredPackCount(count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(reader->GetRequiredPack(0, text));
    EXPECT_STREQ(text.CStr(), "EP1");
    ASSERT_TRUE(reader->GetGameVersionCount(count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(reader->GetGameVersion(1, text));
    EXPECT_STREQ(text.CStr(), "2.0");

    ASSERT_TRUE(reader->ExtractManifest(P("manifest.bin").c_str()));
    EXPECT_EQ(Get("manifest.bin"), bytes.substr(0, offset));

    // A path with an extension is kept; without overwrite an existing
    // package fails and stays as it was.
    cJBRefPtr<cIQHPackager> again = Packager("out/pack.Kyns2Pack");
    EXPECT_STREQ(again->GetPath(), P("out/pack.Kyns2Pack").c_str());
    ASSERT_TRUE(again->AddFile("Lot", P("src/fam.bin").c_str(), cQHContentId{{1, 1, 1, 1}}, "1", ""));
    EXPECT_FALSE(again->Save(false));
    EXPECT_EQ(Get("out/pack.Kyns2Pack"), bytes);
    ASSERT_TRUE(again->Save(true));
    EXPECT_NE(Get("out/pack.Kyns2Pack"), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("out")), {}), 1);
}

TEST_F(ContentPackage, PackageWithoutFilesSavesButDoesNotRead) {
    cJBRefPtr<cIQHPackager> packager = Packager("empty.pkg");
    ASSERT_TRUE(packager->Save(false));
    cJBRefPtr<cIQHPackReader> reader = Reader("empty.pkg");
    uint32_t count = 0;
    EXPECT_FALSE(reader->GetFileCount(count));
    EXPECT_EQ(reader->GetCodeVersion(), 0);
}

// The reader's rules, one manifest each.
TEST_F(ContentPackage, ReaderRulesOfTheManifest) {
    struct Case {
        const char* what;
        std::string files;    // PackagedFile elements and whatever else
        const char* language;
        std::string expected;  // per file: id words, version, name, display name, description
        std::string extra = "";     // game versions and required packs
    };
    const std::string id30 = "123456789012345678901234567890";
    const std::string id40 = "ffffffff" + std::string("0000000100000002000000030000000a");
    const Case cases[] = {
        {"defaults", FileElement("<Name>a.x</Name>"), nullptr, "0.0.0.0 0 a.x||;"},
        {"crc after guid keeps the guid",
         FileElement("<Identifiers><Guid>1</Guid><Crc>2</Crc></Identifiers>"), nullptr, "0.0.0.1 0 ||;"},
        {"guid after crc replaces it", FileElement("<Crc>2</Crc><Guid>3</Guid>"), nullptr, "0.0.0.3 0 ||;"},
        {"30 digits", FileElement("<Guid>" + id30 + "</Guid>"), nullptr, "123456.78901234.56789012.34567890 0 ||;"},
        {"40 digits", FileElement("<Guid>" + id40 + "</Guid>"), nullptr, "1.2.3.a 0 ||;"},
        {"groups end at a non-digit", FileElement("<Guid>0x1234zz990000000000000000000000ff</Guid>"), nullptr,
         "1234.0.0.ff 0 ||;"},
        {"0x prefix", FileElement("<Guid>0x1z0000000a0000000b0000000c</Guid>"), nullptr, "1.a.b.c 0 ||;"},
        {"first display name and description stay",
         FileElement("<DisplayName>a</DisplayName><DisplayName>b</DisplayName><Description>c</Description>"
                     "<Description>d</Description>"),
         nullptr, "0.0.0.0 0 |a|c;"},
        {"locale text before the description wins",
         FileElement("<LocaleText language=\"fr\">fr text</LocaleText><Description>c</Description>"
                     "<LocaleText language=\"FR\">no</LocaleText>"),
         "fr", "0.0.0.0 0 ||fr text;"},
        {"no language, no locale text", FileElement("<LocaleText language=\"\">x</LocaleText>"), nullptr,
         "0.0.0.0 0 ||;"},
        {"elements in the wrong parent or case are dropped",
         "<Name>top</Name>" + FileElement("<name>lower</name><Unknown><Name>deep</Name></Unknown><AssetId>9</AssetId>"),
         nullptr, "0.0.0.0 0 ||;"},
        {"version and several files",
         FileElement("<Version>2.5</Version><Name>one</Name>") + FileElement("<Name>two</Name>"), nullptr,
         "0.0.0.0 2.5 one||;0.0.0.0 0 two||;"},
        {"game versions", FileElement("") + "<GameVersion>a,,b</GameVersion><GameVersion></GameVersion>", nullptr,
         "0.0.0.0 0 ||;", "a||b|;"},
        {"required packs only in their container",
         FileElement("") + "<ContentPack>loose</ContentPack><RequiredPacks><ContentPack>p1</ContentPack>"
                           "<ContentPack>p2</ContentPack></RequiredPacks>",
         nullptr, "0.0.0.0 0 ||;", ";p1|p2"},
    };
    for (const Case& c : cases) {
        Put("rules.pkg", PackageBytes(Manifest(c.files), ""));
        cJBRefPtr<cIQHPackReader> reader = Reader("rules.pkg", c.language);
        uint32_t count = 0;
        ASSERT_TRUE(reader->GetFileCount(count)) << c.what;
        std::string got;
        for (uint32_t i = 0; i < count; ++i) {
            cQHPackFileInfo f;
            ASSERT_TRUE(reader->GetFileRecord(i, f));
            char words[64];
            std::snprintf(words, sizeof words, "%x.%x.%x.%x", f.id.words[0], f.id.words[1], f.id.words[2],
                          f.id.words[3]);
            got += std::string(words) + " " + f.version + " " + f.name + "|" + f.displayName + "|" + f.description +
                   ";";
        }
        EXPECT_EQ(got, c.expected) << c.what;
        if (!c.extra.empty()) {
            std::string extra;
            cXKString text;
            reader->GetGameVersionCount(count);
            for (uint32_t i = 0; i < count && reader->GetGameVersion(i, text); ++i)
                extra += std::string(i ? "|" : "") + text.CStr();
            extra += ";";
            reader->GetRequiredPackCount(count);
            for (uint32_t i = 0; i < count && reader->GetRequiredPack(i, text); ++i)
                extra += std::string(i ? "|" : "") + text.CStr();
            EXPECT_EQ(extra, c.extra) << c.what;
        }
    }
}

TEST_F(ContentPackage, HostileHeadersOffsetsAndNumbers) {
    const std::string good = Manifest(FileElement("<Name>a.x</Name><Length>3</Length>"));
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"header case", "kyns2" + PackageBytes(good, "abc").substr(5)},
        {"no files", PackageBytes(Manifest("<Name>x</Name>"), "")},
        {"not XML", PackageBytes("<Kyns2Package><PackagedFile>", "")},
        {"empty manifest", PackageBytes("", "abc")},
        {"offset below 22", PackageBytes(good, "abc", -int64_t(good.size()) - 1)},
        {"offset past the end", PackageBytes(good, "abc", 4)},
        {"offset far past the end", PackageBytes(good, "abc", 0x7FFFFFF0)},
        {"short file", std::string("Kyns2 Packager 1.0\x16")},
    };
    for (const Case& c : refused) {
        Put("bad.pkg", c.bytes);
        cJBRefPtr<cIQHPackReader> reader = Reader("bad.pkg");
        uint32_t count = 0;
        EXPECT_FALSE(reader->GetFileCount(count)) << c.what;
        EXPECT_EQ(reader->GetArchiveVersion(), 0) << c.what;
    }

    // Numbers read by hand saturate; offsets and lengths outside the data
    // fail the copy without reading or allocating past the file.
    Put("numbers.pkg",
        PackageBytes(Manifest("<ArchiveVersion>99999999999</ArchiveVersion><CodeVersion> -77x</CodeVersion>" +
                              FileElement("<Name>ok.x</Name><Length>3</Length>") +
                              FileElement("<Name>big.x</Name><Length>2147483647</Length>") +
                              FileElement("<Name>neg.x</Name><Length>2</Length><Offset>-1</Offset>") +
                              FileElement("<Name>far.x</Name><Length>1</Length><Offset>3</Offset>") +
                              FileElement("<Name>huge.x</Name><Length>-99999999999</Length>")),
                     "abc"));
    std::filesystem::create_directories(P("out"));
    cJBRefPtr<cIQHPackReader> reader = Reader("numbers.pkg");
    EXPECT_EQ(reader->GetArchiveVersion(), 2147483647);
    EXPECT_EQ(reader->GetCodeVersion(), -77);
    cQHPackFileInfo f;
    ASSERT_TRUE(reader->GetFileRecord(4, f));
    EXPECT_EQ(f.length, INT32_MIN);
    ASSERT_TRUE(reader->InstallFile(0, P("out/").c_str()));
    EXPECT_EQ(Get("out/ok"), "abc");
    for (uint32_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(reader->InstallFile(i, P("out/").c_str())) << i;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("out")), {}), 1);
}

TEST_F(ContentPackage, InstallsOnlyUnderTheBareNameOfAFile) {
    std::string files;
    const char* names[] = {"../../escape.txt", "sub\\dir\\Win.txt", "..", "./.", ".hidden", "bad&#9;name.x", "", "ok"};
    for (const char* name : names)
        files += FileElement(std::string("<Name>") + name + "</Name><Type>t</Type><Length>1</Length>");
    Put("names.pkg", PackageBytes(Manifest(files), "z"));
    std::filesystem::create_directories(P("inst"));
    cJBRefPtr<cIQHPackReader> reader = Reader("names.pkg");
    const bool expected[] = {true, true, false, false, false, false, false, true};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(reader->InstallFile(i, P("inst/").c_str()), expected[i]) << names[i];
    EXPECT_EQ(Get("inst/escape"), "z");
    EXPECT_EQ(Get("inst/Win"), "z");
    EXPECT_EQ(Get("inst/ok"), "z");
    EXPECT_FALSE(std::filesystem::exists(P("escape")));
    EXPECT_FALSE(std::filesystem::exists(Path() + "/../escape"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("inst")), {}), 3);

    // InstallAll stops at the first name that cannot be installed.
    std::filesystem::create_directories(P("all"));
    ASSERT_TRUE(reader->SetInstallFolder("t", P("all").c_str()));
    EXPECT_FALSE(reader->InstallAll());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("all")), {}), 2);
}

TEST_F(ContentPackage, InstallsToFoldersAndAbsoluteFilePaths) {
    Put("src/Lot.dat", "LOT");
    Put("src/Fam.dat", "FAMILY");
    cJBRefPtr<cIQHPackager> packager = Packager("p.Kyns2Pack");
    packager->AddFile("Lot", P("src/Lot.dat").c_str(), cQHContentId{{1, 1, 1, 1}}, "1", "");
    packager->AddFile("Family", P("src/Fam.dat").c_str(), cQHContentId{{2, 2, 2, 2}}, "1", "");
    ASSERT_TRUE(packager->Save(false));
    std::filesystem::create_directories(P("lots"));
    std::filesystem::create_directories(P("families"));
    std::filesystem::create_directories(P("other"));

    cJBRefPtr<cIQHPackReader> reader = Reader("p.Kyns2Pack");
    ASSERT_TRUE(reader->InstallFile(1, P("exact.bin").c_str()));
    EXPECT_EQ(Get("exact.bin"), "FAMILY");
    ASSERT_TRUE(reader->InstallFile(0, P("lots/").c_str()));
    EXPECT_EQ(Get("lots/Lot"), "LOT");
    // An existing destination counts as done and stays untouched.
    Put("kept.bin", "mine");
    EXPECT_TRUE(reader->InstallFile(0, P("kept.bin").c_str()));
    EXPECT_EQ(Get("kept.bin"), "mine");

    // Every type needs a folder before anything is written.
    cJBRefPtr<cIQHPackReader> all = Reader("p.Kyns2Pack");
    EXPECT_FALSE(all->SetInstallFolder("", P("lots").c_str()));
    EXPECT_FALSE(all->SetInstallFolder("Lot", P("missing").c_str()));
    ASSERT_TRUE(all->SetInstallFolder("Lot", P("other").c_str()));
    EXPECT_FALSE(all->InstallAll());
    EXPECT_TRUE(std::filesystem::is_empty(P("other")));
    EXPECT_TRUE(all->SetInstallFolder("Lot", P("lots").c_str()));  // the first folder stays
    ASSERT_TRUE(all->SetInstallFolder("Family", P("families").c_str()));
    ASSERT_TRUE(all->InstallAll());
    EXPECT_EQ(Get("other/Lot"), "LOT");
    EXPECT_EQ(Get("families/Fam"), "FAMILY");
    // The package is closed by InstallAll and opened again when asked.
    ASSERT_TRUE(all->InstallFile(1, P("again.bin").c_str()));
    EXPECT_EQ(Get("again.bin"), "FAMILY");
}

}  // namespace contentpackagetests
