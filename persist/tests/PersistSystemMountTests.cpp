#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_system_mount_tests {

using namespace k2gsystem;
namespace fs = std::filesystem;

constexpr uint32_t kSTR = 0x53545223;

cXKString Text(const std::string& s) { return cXKString(s.c_str()); }

class PersistSystemMount : public ::testing::Test {
protected:
    void Package(const std::string& rel, std::map<cJBResourceKey, std::string> records = {{Key(1, 1, 1), "x"}}) {
        WritePackage(host.P(rel), records);
    }
    void Folder(const std::string& rel) { fs::create_directories(host.P(rel)); }
    void File(const std::string& rel, const std::string& bytes = "x") {
        fs::create_directories(fs::path(host.P(rel)).parent_path());
        std::ofstream(host.P(rel), std::ios::binary) << bytes;
    }
    // The kind of the mounted segment: 1 package, 2 folder, 3 scene-graph
    // folder; 0 when nothing of the path is mounted.
    int Kind(const std::string& tail) {
        cIJBPersistDBSegment* segment = host.Mounted(tail);
        if (!segment)
            return 0;
        if (JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment, kJBIID_cIJBPersistDBSegmentPackedFile))
            return 1;
        auto game = JBQueryRef<cIQHPersistDBSegment>(segment, kJBIID_cIQHPersistDBSegment);
        return game && game->GetDefaultGroup() == kSGDefaultGroup ? 3 : 2;
    }
    uint32_t MountClass(const std::string& tail) {
        return JBQueryRef<cIQHPersistDBSegment>(host.Mounted(tail), kJBIID_cIQHPersistDBSegment)->GetMountClass();
    }
    int32_t Assignment(const std::string& tail) {
        return JBQueryRef<cIQHPersistDBSegmentPackedFile>(host.Mounted(tail), kJBIID_cIQHPersistDBSegmentPackedFile)
            ->GetGroupAssignment();
    }
    cSystemHost host;
};

TEST_F(PersistSystemMount, FoldersBecomeSegmentsByTheWalksRules) {
    Package("data0/Res/Objects/a.package");
    File("data0/Res/Objects/b.files/x.STR_");
    Package("data0/Res/Objects/nested.dir/c.package");
    Package("data0/Res/Objects/Textures/t.package");  // walked into by a recursive walk
    File("data0/Res/Objects/Thumbnails/1.6tx");
    Folder("data0/Res/Objects/weird.SGFILES");
    File("data0/Res/Objects/notes.txt");
    Package("data0/Res/Materials/m.package");
    Folder("data0/Res/Materials/Textures");  // a flat walk mounts it
    Package("data0/Res/Materials/sub/d.package");
    Package("data0/Res/Catalog/Bins/bin.package");
    Package("data0/outside/o.package");
    fs::create_directory_symlink(host.P("data0/outside"), host.P("data0/Res/Objects/link"));
    fs::create_directory_symlink(host.P("data0/Res/Objects"), host.P("data0/Res/Objects/loop"));
    host.Start();

    ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
    struct Case {
        const char* tail;
        int kind;
    };
    const Case objects[] = {
        {"Objects/a.package", 1},        {"Objects/b.files/", 2},     {"nested.dir/c.package", 1},
        {"Textures/t.package", 1},       {"Objects/Thumbnails/", 3},  {"Objects/weird.SGFILES/", 3},
        {"notes.txt", 0},                {"o.package", 0},            {"Materials/m.package", 0},
    };
    for (const Case& c : objects)
        EXPECT_EQ(Kind(c.tail), c.kind) << c.tail;
    EXPECT_EQ(MountClass("Objects/a.package"), kQHMountClassGameData);
    // The catalog (with its bins) is in this section too; the link to its
    // own folder was not walked: every package once.
    EXPECT_EQ(Kind("Bins/bin.package"), 1);
    EXPECT_EQ(host.system->GetSegmentCount(), 7u);
    EXPECT_EQ(host.system->GetMountedCount(), 7u);

    // The catalog section alone walks the bins itself.
    fs::remove(host.P("data0/Res/Catalog/Bins/bin.package"));
    Package("data0/Res/Catalog/Bins/new.package");
    ASSERT_TRUE(host.system->MountContent(kQHMountCatalog));
    const Case catalog[] = {{"Bins/new.package", 1},
        {"Materials/m.package", 1}, {"Materials/Textures/", 3}, {"sub/d.package", 0}, {"Bins/bin.package", 1},
    };
    for (const Case& c : catalog)
        EXPECT_EQ(Kind(c.tail), c.kind) << c.tail;
}

TEST_F(PersistSystemMount, UserDataIsWalkedWithoutItsExcludedFolders) {
    Package("user/keep.package");
    Package("user/Characters/x.package");
    Package("user/Deep/CHARACTERS/y.package");
    Package("user/Neighborhoods/N001/n.package");
    host.Start("game.exe -templatedev");
    host.system->AddExcludedFolder(kQHMountUserData, "Characters");
    ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
    EXPECT_EQ(Kind("user/keep.package"), 1);
    EXPECT_EQ(MountClass("user/keep.package"), kQHMountClassUserData);
    EXPECT_EQ(Kind("x.package"), 0);
    EXPECT_EQ(Kind("y.package"), 0);
    // The template walk mounts the neighbourhoods first, once.
    EXPECT_EQ(Kind("N001/n.package"), 1);
    EXPECT_EQ(host.system->GetSegmentCount(), 2u);
    const auto* excluded = host.system->GetExcludedFolders(kQHMountUserData);
    ASSERT_NE(excluded, nullptr);
    EXPECT_EQ(*excluded, (std::vector<std::string>{"characters", "neighborhoods"}));
}

TEST_F(PersistSystemMount, ALaterPassReusesEverySegment) {
    Package("data0/Res/Objects/a.package");
    Package("data0/Res/Objects/b.package");
    // The same folder listed twice: its segments are made once.
    host.Set(kQHDirObjects, {host.P("data0/Res/Objects/"), host.P("data0/Res/Objects/")});
    host.Start();
    ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
    ASSERT_EQ(host.system->GetSegmentCount(), 2u);
    cIJBPersistDBSegment* a = host.Mounted("a.package");
    const uint32_t idA = a->GetSegmentID();
    EXPECT_GE(idA, 5000u);

    fs::remove(host.P("data0/Res/Objects/b.package"));
    Package("data0/Res/Objects/c.package");
    ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
    EXPECT_EQ(host.Mounted("a.package"), a);
    EXPECT_EQ(a->GetSegmentID(), idA);
    EXPECT_NE(host.Mounted("b.package"), nullptr);  // kept though its file went
    EXPECT_NE(host.Mounted("c.package"), nullptr);
    EXPECT_EQ(host.system->GetMountedCount(), 3u);
}

TEST_F(PersistSystemMount, PortablePathsNameTheirFolderByPlaceholder) {
    host.Start();
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string root = QHLower(host.P(""));
    const Case cases[] = {
        {host.P("user/Neighborhoods/N001/"), "%UserDataDir%/neighborhoods/n001"},
        {host.P("user"), "%UserDataDir%"},
        {host.P("user2/x.package"), root + "user2/x.package"},  // only whole components
        {host.P("data0/Res/A.package"), "%GameDataDir%/res/a.package"},
        {host.P("data3/Res/3D/B.package"), "%GameDataDir3%/res/3d/b.package"},
        {"\\Some\\Other\\Place\\", "/some/other/place"},
    };
    for (const Case& c : cases) {
        cXKString out;
        host.system->MakePortablePath(Text(c.in), out);
        EXPECT_EQ(std::string(out.CStr()), c.out) << c.in;
    }
}

TEST_F(PersistSystemMount, ConfigurationGivesGroupsRanksAndExtensions) {
    // An objects package names groups through NREF and GLOB records.
    std::string glob(64, 'n');
    glob += "GlobName";
    glob.push_back('\0');
    std::string unterminated(64, 'n');
    unterminated += "xLastName";  // its last byte is not 0: the name starts one further
    Package("data0/Res/Objects/objects.package",
            {{Key(0x4E524546, 0x12345678, 1), std::string("MyGroup\0junk", 12)},
             {Key(0x474C4F42, 1, 1), glob},
             {Key(0x474C4F42, 1, 2), unterminated},
             {Key(0x474C4F42, 1, 3), "short"}});
    Package("data0/Res/Objects/other.package");
    Package("data0/Res/Text/menus.string.package");
    File("data0/Res/Text/labels.string.files/a.STR_");
    Package("data0/Res/Text/pack.bundle.package");
    Package("data0/Res/Text/loud.BUNDLE.package");
    File("data0/Res/Text/mixed.files/a.STR_");
    File("data0/Res/Text/mixed.files/b.4e524546");
    File("data0/Res/Text/mixed.files/c.wav");
    File("data0/Res/Text/mixed.files/noextension");
    File("data0/Res/Text/Thumbnails/t.5gd");
    host.Start();
    ASSERT_TRUE(host.system->MountContent(kQHMountObjects | kQHMountTextsAndInterface));

    cQHPersistSystem* system = host.system;
    EXPECT_EQ(Assignment("objects.package"), -1);
    EXPECT_EQ(Assignment("other.package"), static_cast<int32_t>(system->GetLocalGroupId("other")));
    EXPECT_EQ(system->GetLocalGroupId("MyGroup"), 0x12345678u);
    EXPECT_EQ(system->GetLocalGroupId("globname"), system->HashGroupName("GlobName"));
    EXPECT_EQ(system->GetLocalGroupId("LastName"), system->HashGroupName("LastName"));
    EXPECT_EQ(system->GetLocalGroupId("PersonGlobals"), system->HashGroupName("PersonGlobals"));
    EXPECT_EQ(system->GetLocalGroupId("short") >> 24, 0x6Fu);  // a GLOB of 64 bytes names nothing

    EXPECT_EQ(Assignment("pack.bundle.package"), -1);
    EXPECT_EQ(Assignment("loud.BUNDLE.package"), static_cast<int32_t>(system->GetLocalGroupId("loud")));

    for (const char* ranked : {"menus.string.package", "labels.string.files/"}) {
        auto game = JBQueryRef<cIQHPersistDBSegment>(host.Mounted(ranked), kJBIID_cIQHPersistDBSegment);
        ASSERT_TRUE(game) << ranked;
        EXPECT_EQ(game->GetTypeRank(kSTR), 2) << ranked;
        EXPECT_EQ(game->GetTypeRank(0x43545353), 3) << ranked;
        EXPECT_EQ(game->GetTypeRank(0x54544173), 3) << ranked;
        EXPECT_EQ(game->GetTypeRank(0xFFFFFFFF), 0) << ranked;
    }
    EXPECT_EQ(JBQueryRef<cIQHPersistDBSegment>(host.Mounted("other.package"), kJBIID_cIQHPersistDBSegment)
                  ->GetTypeRank(kSTR),
              -1);

    auto mixed = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(host.Mounted("mixed.files/"),
                                                             kJBIID_cIJBPersistDBSegmentDirectoryFiles);
    ASSERT_TRUE(mixed);
    struct Extension {
        const char* text;
        uint32_t type;
    };
    for (const Extension& e : {Extension{"STR_", kSTR}, Extension{"4e524546", 0x4E524546},
                               Extension{"wav", 0x00776176}}) {
        uint32_t type = 0;
        EXPECT_TRUE(mixed->GetTypeMap()->FindType(Text(e.text), type)) << e.text;
        EXPECT_EQ(type, e.type) << e.text;
    }
    EXPECT_EQ(mixed->GetDefaultGroup(), system->GetLocalGroupId("mixed"));
    auto scene = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(host.Mounted("Text/Thumbnails/"),
                                                             kJBIID_cIJBPersistDBSegmentDirectoryFiles);
    ASSERT_TRUE(scene);
    uint32_t type = 0;
    EXPECT_TRUE(scene->GetTypeMap()->FindType(Text("5gd"), type));
    EXPECT_EQ(type, 0xAC4F8687u);
    EXPECT_EQ(scene->GetDefaultGroup(), kSGDefaultGroup);
}

TEST_F(PersistSystemMount, OpenSegmentMakesOrFindsTheSegmentOfANameAndKind) {
    host.Start();
    cQHPersistSystem* system = host.system;
    auto open = [&](const std::string& folder, const char* name, int32_t kind, bool append,
                    uint32_t iid = kJBIID_cIJBPersistDBSegment) -> cIJBPersistDBSegment* {
        sQHOpenSegmentRequest request;
        void* out = nullptr;
        request.interfaceId = iid;
        request.out = &out;
        request.folder = folder.c_str();
        request.name = name;
        request.kind = kind;
        request.appendExtension = append;
        if (!system->OpenSegment(request))
            return nullptr;
        auto* segment = static_cast<cIJBPersistDBSegment*>(out);
        segment->Release();  // the system holds it
        return segment;
    };
    // The default kind is a package: a scene-graph folder asked for is one.
    cIJBPersistDBSegment* scene = open(host.P("user/sg/"), "scene", kQHSegmentKindSceneGraphFolder, true);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(fs::is_regular_file(host.P("user/sg/scene.package")));
    EXPECT_EQ(open(host.P("user/sg/"), "scene", kQHSegmentKindSceneGraphFolder, true), scene);
    ASSERT_NE(open(host.P("user/sg/"), "exact", kQHSegmentKindSceneGraphFolder, false), nullptr);
    EXPECT_TRUE(fs::is_regular_file(host.P("user/sg/exact")));

    system->SetDefaultSegmentKind(kQHSegmentKindFolder);
    ASSERT_NE(open(host.P("user/"), "loose", kQHSegmentKindAutomatic, true), nullptr);
    EXPECT_TRUE(fs::is_directory(host.P("user/loose.files")));
    // In the neighbourhoods folder the automatic kind is always a package.
    ASSERT_NE(open(host.P("user/Neighborhoods/N001/"), "N001_Lot1", kQHSegmentKindAutomatic, true), nullptr);
    EXPECT_TRUE(fs::is_regular_file(host.P("user/Neighborhoods/N001/N001_Lot1.package")));
    EXPECT_EQ(open(host.P("user/"), "odd", 7, true), nullptr);
    EXPECT_EQ(open(host.P("user/"), "loose", kQHSegmentKindAutomatic, true, 0x7E57FFFF), nullptr);
}

TEST_F(PersistSystemMount, SingleMountsAndTheirQuestions) {
    Package("user/one.package");
    File("user/two.txt");
    Package("user/tree/a.package", {{Key(1, 5, 1), "x"}, {Key(1, 6, 1), "y"}});
    File("user/tree/b.files/f.STR_");
    host.Start();
    cQHPersistSystem* system = host.system;
    EXPECT_FALSE(system->MountPackageFile(Text(host.P("user/missing.package"))));
    EXPECT_FALSE(system->MountPackageFile(Text(host.P("user/two.txt"))));
    ASSERT_TRUE(system->MountPackageFile(Text(host.P("user/one.package"))));
    const std::string upper = host.P("user/ONE.PACKAGE");  // the same file to a mounted path
    EXPECT_TRUE(system->MountPackageFile(Text(upper)));
    EXPECT_EQ(system->GetMountedCount(), 1u);
    EXPECT_EQ(MountClass("one.package"), kQHMountClassSingle);

    std::set<uint32_t> groups;
    EXPECT_FALSE(system->MountFolderCollectGroups(Text(""), groups));
    EXPECT_FALSE(system->MountFolderCollectGroups(Text(host.P("user/none")), groups));
    ASSERT_TRUE(system->MountFolderCollectGroups(Text(host.P("user/tree")), groups));
    EXPECT_TRUE(groups.count(5) && groups.count(6));

    EXPECT_TRUE(system->IsFolderMounted(host.P("user/tree/b.files").c_str(), "B", kQHSegmentKindFolder));
    EXPECT_TRUE(system->IsFolderMounted("", "b", kQHSegmentKindAutomatic));
    EXPECT_FALSE(system->IsFolderMounted("", "b", kQHSegmentKindPackage));
    EXPECT_FALSE(system->IsFolderMounted(host.P("user/other.files").c_str(), "b", kQHSegmentKindFolder));
    EXPECT_FALSE(system->IsFolderMounted("", "b", 4));
}

TEST_F(PersistSystemMount, AddingAndRemovingKeepTheBookkeeping) {
    Package("user/a.package");
    Package("user/b.package");
    Package("user/Sub/c.package");
    host.Start();
    cQHPersistSystem* system = host.system;
    ASSERT_TRUE(system->MountPackageFile(Text(host.P("user/a.package"))));
    cJBRefPtr<cIJBPersistDBSegment> held(host.Mounted("a.package"));
    cIJBPersistDBSegment* a = held.Get();
    EXPECT_EQ(a->GetSegmentID(), 5000u);
    ASSERT_TRUE(system->MountPackageFile(Text(host.P("user/b.package"))));
    cIJBPersistDBSegment* b = host.Mounted("b.package");
    EXPECT_EQ(b->GetSegmentID(), 5001u);
    EXPECT_EQ(system->GetSegmentByIndex(0), b);
    // Added at the back, it still goes first; added again, it gets a new id.
    EXPECT_TRUE(system->AddSegmentBack(a));
    EXPECT_EQ(system->GetSegmentByIndex(0), a);
    EXPECT_EQ(a->GetSegmentID(), 5002u);
    EXPECT_EQ(system->GetMountedCount(), 2u);

    ASSERT_TRUE(system->MountPackageFile(Text(host.P("user/Sub/c.package"))));
    const std::string lower = QHLower(host.P("user/sub/"));
    system->RemoveSegmentsUnderPath(Text(host.P("user/SUB/")));  // compared byte for byte
    EXPECT_EQ(system->GetMountedCount(), 3u);
    system->RemoveSegmentsUnderPath(Text(lower));
    EXPECT_EQ(host.Mounted("c.package"), nullptr);
    EXPECT_EQ(system->GetMountedCount(), 2u);

    system->UnmountAll();
    EXPECT_EQ(system->GetMountedCount(), 0u);
    EXPECT_EQ(system->GetSegmentCount(), 0u);
    EXPECT_FALSE(system->RemoveSegment(a));
}

}  // namespace persist_system_mount_tests
