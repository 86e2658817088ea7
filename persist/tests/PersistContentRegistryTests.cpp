#include "persist/game/h/QHContentRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "persist/game/source/QHContentIdIndex.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace contentregistrytests {

using k2gsystem::cSystemHost;
using k2gsystem::Key;
using k2gsystem::WritePackage;

std::string Hex(const uint8_t state[16]) { return ContentIdText(QHContentIdOfCrc(state)); }

TEST(ContentCrc, MatchesTheBitwiseDefinition) {
    uint8_t state[16];
    QHUpdateContentCrc(state, "abc", 3, false);
    EXPECT_EQ(Hex(state), "27c0d34ffffffffffffffffffffe612e");
    QHUpdateContentCrc(state, "", 0, false);
    EXPECT_EQ(Hex(state), "ffffffffffffffffffffffffffffffff");

    std::vector<uint8_t> bytes(700);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    uint8_t table[16], bitwise[16];
    for (std::size_t split : {0u, 1u, 17u, 350u, 700u}) {
        QHUpdateContentCrc(table, bytes.data(), split, false);
        QHUpdateContentCrc(table, bytes.data() + split, bytes.size() - split, true);
        QHUpdateContentCrcBitwise(bitwise, bytes.data(), bytes.size(), false);
        EXPECT_EQ(Hex(table), Hex(bitwise)) << split;
    }
}

// Ids that share their sum land in one run of the index; erasing from the
// middle of runs must keep every other id findable.
TEST(ContentIdIndex, AgreesWithAPlainMapThroughInsertsAndErases) {
    cQHContentIdIndex index;
    std::map<std::vector<uint32_t>, uint32_t> reference;
    uint32_t x = 99;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t a = next() % 64;
        const cQHContentId id{{a, (next() % 4) * 1000 - a, next() % 3, 0}};
        const uint16_t registry = static_cast<uint16_t>(next() % 6);
        const std::vector<uint32_t> words(id.words, id.words + 4);
        if (next() % 3 == 0) {
            index.Erase(registry, id);
            if ((reference[words] &= ~(1u << registry)) == 0)
                reference.erase(words);
        } else {
            index.Insert(registry, id);
            reference[words] |= 1u << registry;
        }
    }
    for (uint32_t a = 0; a < 64; ++a)
        for (uint32_t b = 0; b < 4; ++b)
            for (uint32_t c = 0; c < 3; ++c) {
                const cQHContentId id{{a, b * 1000 - a, c, 0}};
                auto it = reference.find({id.words, id.words + 4});
                uint16_t registry = 99;
                ASSERT_EQ(index.Find(id, registry), it != reference.end());
                if (it != reference.end()) {
                    EXPECT_EQ(registry, __builtin_ctz(it->second));
                }
            }
}

// A framework with the persistence system over a temporary tree: the user
// data folder, data sets 0, 2 and 3, and the registry files' folders.
class ContentRegistry : public ::testing::Test {
public:
    ContentRegistry() {
        host.directories->roots[2] = host.P("data2/");
        host.Set(kQHDirUserContentRegistry, {host.P("user/ContentRegistry")});
        auto& masked = host.directories->masked;
        masked[{kQHDirProductContentRegistry, 1}] = host.P("data0/Res/ContentRegistry");
        masked[{kQHDirProductContentRegistry, 8}] = host.P("data3/Res/ContentRegistry");
        masked[{kQHDirProductContentRegistry, 0xFFFFFFFF}] = host.P("data0/Res/ContentRegistry");
        for (const char* folder : {"data0/Res", "data2", "data3/Res", "user"})
            std::filesystem::create_directories(host.P(folder));
    }
    ~ContentRegistry() override {
        registry.Reset();
        host.Stop();
    }

    void Start() {
        host.Start();
        registry = cJBRefPtr<cIQHContentRegistry>::Adopt(QHCreateContentRegistry());
        ASSERT_TRUE(registry->Init());
    }
    void Restart() {
        ASSERT_TRUE(registry->Shutdown());
        registry = cJBRefPtr<cIQHContentRegistry>::Adopt(QHCreateContentRegistry());
        ASSERT_TRUE(registry->Init());
    }
    // A package file mounted as a segment of the persistence system.
    cIJBPersistDBSegment* Mount(const std::string& rel, const std::map<cJBResourceKey, std::string>& records) {
        WritePackage(host.P(rel), records);
        EXPECT_TRUE(host.system->MountPackageFile(cXKString(host.P(rel).c_str())));
        return host.Mounted(rel);
    }
    // A package opened on its own for reading and writing.
    cJBRefPtr<cIJBPersistDBSegment> Open(const std::string& rel,
                                         const std::map<cJBResourceKey, std::string>& records = {}) {
        WritePackage(host.P(rel), records);
        cJBRefPtr<cIJBPersistDBSegment> package(new cJBDBSegmentPackedFile);
        package->SetPath(cXKString(host.P(rel).c_str()));
        package->Init();
        EXPECT_TRUE(package->Open(true, true));
        return package;
    }

    cSystemHost host;
    cJBRefPtr<cIQHContentRegistry> registry;
};

TEST_F(ContentRegistry, PortablePathsOfUserDataAndDataSets) {
    Start();
    std::string user = host.P("user/Sub/Lot.Package");
    for (char& c : user)
        if (c == '/')
            c = '\\';
    const std::string portable = QHToPortablePath(user.c_str());
    EXPECT_EQ(portable, "%UserDataDir%/sub/lot.package");
    EXPECT_EQ(QHFromPortablePath(portable.c_str()), QHNormaliseContentPath(host.P("user/Sub/Lot.Package").c_str()));
    EXPECT_EQ(QHToPortablePath(host.P("data2/Res/X.package").c_str()), "%GameDataDir002%/res/x.package");
    EXPECT_EQ(QHFromPortablePath("%GameDataDir002%/res/x.package"),
              QHNormaliseContentPath(host.P("data2/res/x.package").c_str()));
    // Only whole components: data22 does not lie in data2.
    EXPECT_EQ(QHToPortablePath(host.P("data22/x.package").c_str()),
              QHNormaliseContentPath(host.P("data22/x.package").c_str()));
    EXPECT_EQ(QHNormaliseContentPath("C:\\A\\B\\"), "c:/a/b");
    EXPECT_EQ(QHFromPortablePath("%GameDataDir001%/x"), "%GameDataDir001%/x");  // not installed
}

TEST_F(ContentRegistry, PackagePropertiesAndContentIds) {
    Start();
    cJBRefPtr<cIJBPersistDBSegment> package = Open("pkg/props.package");
    ASSERT_TRUE(registry->WritePackageProperties(
        package.Get(), {{"crc", "0123456789abcdef0123456789ABCDEF"}, {"", "x"}, {"version", "0"}, {"y", ""}}));
    ASSERT_TRUE(package->Flush());
    uint32_t size = 0;
    std::string bytes(200, '\0');
    size = 200;
    const int32_t n = package->ReadRecord(Key(kQHContentRecordType, 3, 1), bytes.data(), size);
    ASSERT_GT(n, 4);
    EXPECT_EQ(bytes[0], 2);
    QHContentProperties pairs;
    ASSERT_TRUE(registry->ReadPackageProperties(package.Get(), pairs));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"version", "0"}));
    cXKString text;
    ASSERT_TRUE(registry->GetPackageProperty(package.Get(), "CRC", text));
    EXPECT_STREQ(text.CStr(), "0123456789abcdef0123456789ABCDEF");
    EXPECT_FALSE(registry->GetPackageProperty(package.Get(), "none", text));
    cQHContentId id;
    ASSERT_TRUE(registry->ComputeContentId(package.Get(), id));
    EXPECT_EQ(id, (cQHContentId{{0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF}}));
    FormatContentId(id, text, false);
    EXPECT_STREQ(text.CStr(), "0123456789abcdef0123456789abcdef.kyns");
    ASSERT_TRUE(registry->WritePackageProperties(package.Get(), {{"crc", "12"}}));
    ASSERT_TRUE(registry->ComputeContentId(package.Get(), id));
    EXPECT_EQ(id, (cQHContentId{{0x12, 0, 0, 0}}));
    ASSERT_TRUE(registry->GetPackageVersion(package.Get(), text));
    EXPECT_STREQ(text.CStr(), "0");

    // Without "crc": the CRC over the resources in type, group, instance
    // order, whatever order the package keeps them in.
    cJBRefPtr<cIJBPersistDBSegment> plain =
        Open("pkg/plain.package", {{Key(2, 1, 1), "b"}, {Key(1, 9, 9), "a"}, {Key(2, 1, 0), "c"}});
    ASSERT_TRUE(registry->ComputeContentId(plain.Get(), id));
    uint8_t state[16];
    QHUpdateContentCrc(state, "acb", 3, false);
    EXPECT_EQ(id, QHContentIdOfCrc(state));
    cJBRefPtr<cIJBPersistDBSegment> empty = Open("pkg/empty.package");
    EXPECT_FALSE(registry->ComputeContentId(empty.Get(), id));
    EXPECT_FALSE(registry->ComputeContentId(nullptr, id));
    EXPECT_FALSE(registry->ReadPackageProperties(empty.Get(), pairs));

    // A count that the record cannot hold is refused before anything grows.
    ASSERT_TRUE(empty->WriteRecord(Key(kQHContentRecordType, 3, 1), "\xff\xff\xff\x7f\0\0\0\0", 8));
    EXPECT_FALSE(registry->ReadPackageProperties(empty.Get(), pairs));
    EXPECT_FALSE(registry->GetPackageProperty(empty.Get(), "crc", text));
    for (auto* p : {package.Get(), plain.Get(), empty.Get()}) {
        p->Close();
        p->Shutdown();
    }
}

TEST_F(ContentRegistry, RegistersLooksUpSavesAndLoads) {
    Start();
    EXPECT_EQ(registry->GetRegistryCount(), 6);
    cQHContentVersion version;
    EXPECT_FALSE(registry->GetRegistryVersion(0, version));
    EXPECT_FALSE(registry->SaveRegistry(6));

    // A product registry holding one id, made by a rebuild of data set 3.
    cIJBPersistDBSegment* product = Mount("data3/Res/Product.package", {{Key(5, 5, 5), "product"}});
    ASSERT_NE(product, nullptr);
    cQHContentId productId;
    ASSERT_TRUE(registry->ComputeContentId(product, productId));
    ASSERT_TRUE(registry->RebuildRegistry(4, {3, 2, 1}));
    ASSERT_TRUE(std::filesystem::exists(host.P("data3/Res/ContentRegistry")));
    uint16_t index = 99;
    ASSERT_TRUE(registry->FindRegistryOfId(productId, index));
    EXPECT_EQ(index, 4);

    // Registered paths answer by their registry, others by their folder.
    EXPECT_TRUE(registry->IsUserContentPath(host.P("user/Unknown.package").c_str()));
    EXPECT_FALSE(registry->IsUserContentPath(host.P("data3/Res/Product.package").c_str()));
    EXPECT_FALSE(registry->IsUserContentPath(host.P("data3/Res/Other.package").c_str()));

    const std::string userPath = host.P("user/Mine.package");
    ASSERT_TRUE(registry->RegisterUserPath(userPath.c_str(), cQHContentId{{1, 2, 3, 4}}));
    ASSERT_TRUE(registry->RegisterUserPath(host.P("user/Dup.package").c_str(), productId));
    ASSERT_TRUE(registry->FindRegistryOfId(productId, index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(registry->FindRegistryOfPath(userPath.c_str(), index));
    EXPECT_EQ(index, 0);
    cXKString path;
    bool plain = false;
    // A path stored as a bare name is found by the bare name of any path.
    ASSERT_TRUE(registry->RegisterUserPath("Bare", cQHContentId{{5, 6, 7, 8}}));
    ASSERT_TRUE(registry->FindRegistryOfPath("/some/folder/BARE.package", index));
    ASSERT_TRUE(registry->GetPathOfId(cQHContentId{{5, 6, 7, 8}}, path, plain));
    EXPECT_TRUE(plain);
    EXPECT_STREQ(path.CStr(), "bare");
    EXPECT_FALSE(registry->FindRegistryOfPath("/elsewhere/none.package", index));
    plain = true;
    ASSERT_TRUE(registry->GetPathOfId(cQHContentId{{1, 2, 3, 4}}, path, plain));
    EXPECT_FALSE(plain);
    EXPECT_EQ(std::string(path.CStr()), QHNormaliseContentPath(userPath.c_str()));

    ASSERT_TRUE(registry->RebuildRegistry(1, {1, 0, 0}));

    // The user's registry survives a restart; the id shared with the
    // product stays in the product registry after it leaves the user's.
    Restart();
    ASSERT_TRUE(registry->GetRegistryVersion(4, version));
    EXPECT_EQ(version.major, 3u);
    EXPECT_EQ(version.minor, 2);
    EXPECT_EQ(version.build, 1);
    EXPECT_TRUE(registry->IsIdRegistered(cQHContentId{{1, 2, 3, 4}}));
    ASSERT_TRUE(registry->UnregisterUserId(productId));
    ASSERT_TRUE(registry->FindRegistryOfId(productId, index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(registry->UnregisterUserId(productId));  // a product id stays
    EXPECT_TRUE(registry->IsIdRegistered(productId));
    EXPECT_FALSE(registry->UnregisterUserId(cQHContentId{{7, 7, 7, 7}}));
    ASSERT_TRUE(registry->UnregisterUserId(cQHContentId{{1, 2, 3, 4}}));
    EXPECT_FALSE(registry->FindRegistryOfPath(userPath.c_str(), index));
    ASSERT_TRUE(registry->SaveUserRegistry());
    Restart();
    EXPECT_FALSE(registry->IsIdRegistered(cQHContentId{{1, 2, 3, 4}}));

    // A registry that cannot be written reports it and keeps the old file.
    std::filesystem::permissions(host.P("user"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    registry->RegisterUserPath(userPath.c_str(), cQHContentId{{9, 9, 9, 9}});
    if (::geteuid() != 0) {
        EXPECT_FALSE(registry->SaveUserRegistry());
    }
    std::filesystem::permissions(host.P("user"), std::filesystem::perms::owner_all);
    EXPECT_TRUE(registry->SaveUserRegistry());
}

TEST_F(ContentRegistry, BuildsAProductRegistryFromTheMountedPackages) {
    Start();
    Mount("data0/Res/A.package", {{Key(1, 1, 1), "a"}});
    Mount("data0/Res/B.package", {{Key(1, 1, 2), "b"}});
    Mount("user/C.package", {{Key(1, 1, 3), "c"}});
    ASSERT_TRUE(registry->RegisterUserPath(host.P("user/Old.package").c_str(), cQHContentId{{1, 1, 1, 1}}));
    ASSERT_TRUE(registry->BuildProductRegistry({7, 0, 1}));
    EXPECT_EQ(registry->GetRegistryCount(), 2);
    EXPECT_FALSE(registry->IsIdRegistered(cQHContentId{{1, 1, 1, 1}}));
    uint16_t index = 0;
    ASSERT_TRUE(registry->FindRegistryOfPath(host.P("data0/Res/A.package").c_str(), index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(registry->FindRegistryOfPath(host.P("user/C.package").c_str(), index));
    ASSERT_TRUE(registry->FindRegistryOfResource(Key(1, 1, 1), index));
    cXKString path;
    bool plain = false;
    cQHContentId id;
    ASSERT_TRUE(registry->ComputeContentId(host.Mounted("data0/Res/B.package"), id));
    ASSERT_TRUE(registry->GetPathOfId(id, path, plain));
    EXPECT_EQ(std::string(path.CStr()), QHNormaliseContentPath(host.P("data0/Res/B.package").c_str()));
    ASSERT_TRUE(registry->SaveUserRegistry());

    // The file holds the version and both ids under their portable paths.
    Restart();
    cQHContentVersion version;
    ASSERT_TRUE(registry->GetRegistryVersion(1, version));
    EXPECT_EQ(version.major, 7u);
    EXPECT_TRUE(registry->IsIdRegistered(id));
    cJBRefPtr<cIJBPersistDBSegment> file(new cJBDBSegmentPackedFile);
    file->SetPath(cXKString(host.P("data0/Res/ContentRegistry").c_str()));
    file->Init();
    ASSERT_TRUE(file->Open(true, false));
    const std::string ids = k2gsystem::ReadText(*file, Key(kQHContentRecordType, 2, 1));
    EXPECT_NE(ids.find("%GameDataDir000%/res/a.package"), std::string::npos);
    file->Close();
    file->Shutdown();

    // Deleting a package unregisters, drops and deletes it.
    cIJBPersistDBSegment* b = host.Mounted("data0/Res/B.package");
    ASSERT_TRUE(registry->DeletePackage(b));
    EXPECT_FALSE(registry->IsIdRegistered(id));
    EXPECT_FALSE(std::filesystem::exists(host.P("data0/Res/B.package")));
    EXPECT_EQ(host.Mounted("data0/Res/B.package"), nullptr);
}

TEST_F(ContentRegistry, DamagedRegistryFilesLeaveEmptyRegistries) {
    // An ids record whose count the record cannot hold, and a header cut
    // short: neither is read, neither crashes.
    WritePackage(host.P("user/ContentRegistry"),
                 {{Key(kQHContentRecordType, 1, 1), std::string("\1\0\0\0\5\0\0\0", 8)},
                  {Key(kQHContentRecordType, 2, 1), std::string("\1\0\0\0\xff\xff\xff\x0f", 8)}});
    WritePackage(host.P("data0/Res/ContentRegistry"), {{Key(kQHContentRecordType, 1, 1), "\1\0"}});
    Start();
    cQHContentVersion version;
    EXPECT_FALSE(registry->GetRegistryVersion(0, version));
    EXPECT_FALSE(registry->GetRegistryVersion(1, version));
    uint16_t index = 0;
    EXPECT_FALSE(registry->FindRegistryOfId(cQHContentId{{0, 0, 0, 0}}, index));
}

}  // namespace contentregistrytests
