#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "platform/h/PlatClock.h"

namespace persist_system_group_tests {

using namespace k2gsystem;
namespace fs = std::filesystem;

constexpr uint32_t kModel = 0xAC4F8687;
constexpr uint32_t kTexture = 0x1C4A276C;

cXKString Text(const std::string& s) { return cXKString(s.c_str()); }

// Sets a file's modification time well in the past, so that a stamp taken
// of it is trusted.
// Ages are counted from one moment per run, so a file aged twice gets the
// same time however long a loaded machine takes between the two calls.
void Age(const std::string& path, int64_t seconds = 100) {
    static const int64_t now = plat::WallSeconds();
    ASSERT_TRUE(SetFileTimeByPath(Text(path), kJBFileTimeModification, now - seconds));
}

class PersistSystemGroups : public ::testing::Test {
protected:
    cIJBPersistDBSegment* Mount(const std::string& rel, const std::map<cJBResourceKey, std::string>& records) {
        WritePackage(host.P(rel), records);
        EXPECT_TRUE(host.system->MountPackageFile(Text(host.P(rel))));
        return host.Mounted(rel.substr(rel.rfind('/') + 1));
    }
    cSystemHost host;
};

TEST_F(PersistSystemGroups, SceneGraphRecordsAreIndexedByTheirTypeToo) {
    host.Start();
    const uint32_t own = host.system->GetLocalGroupId("scene");
    ASSERT_GT(own, kTexture);
    ASSERT_LT(own, kModel);
    cIJBPersistDBSegment* scene =
        Mount("user/scene.package", {{Key(kModel, kSGDefaultGroup, 1), "m"}, {Key(kTexture, kSGDefaultGroup, 2), "t"}});
    auto groups = host.system->IndexSegmentGroups(scene);
    ASSERT_TRUE(groups);
    EXPECT_EQ(*groups, (std::vector<uint32_t>{kSGDefaultGroup, kTexture, own, kModel}));
    // A key of the scene-graph group is searched among the segments of its
    // type.
    EXPECT_TRUE(host.system->HasRecord(Key(kTexture, kSGDefaultGroup, 2)));
    JBResourceKeyList keys;
    EXPECT_EQ(host.system->GetGroupKeysOfType(keys, kSGDefaultGroup, kTexture), 1);
}

TEST_F(PersistSystemGroups, FoldersComeFirstAndGroupKeysAddToWhatWasThere) {
    fs::create_directories(host.P("user/Shared.files"));
    std::ofstream(host.P("user/Shared.files/00000001.STR_")) << "a";
    std::ofstream(host.P("user/Shared.files/00000002.STR_")) << "b";
    host.Start();
    ASSERT_TRUE(host.system->MountFolder(kQHMountClassUserData, Text(host.P("user/")), false, nullptr, nullptr,
                                         nullptr));
    const uint32_t shared = host.system->GetLocalGroupId("shared");
    cIJBPersistDBSegment* package =
        Mount("data0/shared.package", {{Key(1, shared, 1), "1"}, {Key(1, shared, 2), "2"}, {Key(2, shared, 3), "3"},
                                       {Key(1, 99, 1), "other group"}});
    ASSERT_EQ(host.system->GetSegmentByIndex(0), package);  // the package was added later
    JBSegmentList list;
    host.system->GetGroupSegments(shared, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Get(), host.Mounted("Shared.files/"));
    EXPECT_EQ(list[1].Get(), package);

    JBResourceKeyList keys(3);
    EXPECT_EQ(host.system->GetGroupKeys(keys, shared), 8);
    JBResourceKeyList none(3);
    EXPECT_EQ(host.system->GetGroupKeys(none, 0x7E57AAAA), 0);
    EXPECT_EQ(none.size(), 3u);
    JBResourceKeyList ofType;
    EXPECT_EQ(host.system->GetGroupKeysOfType(ofType, shared, 2), 1);
}

TEST_F(PersistSystemGroups, RecordsAreSearchedOnlyAmongTheirGroupsSegments) {
    host.Start();
    const uint32_t own = host.system->GetLocalGroupId("search");
    cIJBPersistDBSegment* segment = Mount("user/search.package", {{Key(1, own, 1), "a"}});
    // Written behind the index's back: the base's walk finds it, the group
    // search does not look outside the group's list.
    ASSERT_TRUE(segment->WriteRecord(Key(1, 0x55, 1), "b", 1));
    EXPECT_TRUE(host.system->cJBPersistService::HasRecord(Key(1, 0x55, 1)));
    EXPECT_FALSE(host.system->HasRecord(Key(1, 0x55, 1)));
    cIJBPersistDBSegment* found = nullptr;
    EXPECT_FALSE(host.system->FindSegmentWithRecord(Key(1, 0x55, 1), &found));
    ASSERT_TRUE(host.system->FindSegmentWithRecord(Key(1, own, 1), &found));
    EXPECT_EQ(found, segment);
    found->Release();
}

TEST_F(PersistSystemGroups, GroupsCacheCarriesGroupListsToTheNextRun) {
    WritePackage(host.P("user/foo.package"), {{Key(1, 5, 1), "five"}});
    Age(host.P("user/foo.package"));
    WritePackage(host.P("user/fresh.package"), {{Key(1, 6, 1), "six"}});  // changed just now
    host.Start();
    ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
    const uint32_t foo = host.system->GetLocalGroupId("foo");
    EXPECT_TRUE(host.system->SegmentHasGroup(host.Mounted("foo.package"), foo));
    host.Stop();
    ASSERT_TRUE(fs::exists(host.P("user/Groups.cache")));

    // The package changes but keeps its time: the next run trusts the cache.
    WritePackage(host.P("user/foo.package"), {{Key(1, 9, 1), "nine"}});
    Age(host.P("user/foo.package"));
    host.Start();
    // Another name takes the first local id in this run; the stored local
    // id comes back as this run's id of "foo".
    const uint32_t bar = host.system->GetLocalGroupId("bar");
    EXPECT_EQ(bar, foo);
    host.system->ReadGroupsCache();
    EXPECT_NE(host.system->GetGroupsCacheStamp("%UserDataDir%/foo.package"), 0u);
    EXPECT_EQ(host.system->GetGroupsCacheStamp("%UserDataDir%/fresh.package"), 0u);  // stamp 1: dropped
    ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
    cIJBPersistDBSegment* segment = host.Mounted("foo.package");
    const uint32_t fooNow = host.system->GetLocalGroupId("foo");
    EXPECT_NE(fooNow, foo);
    EXPECT_TRUE(host.system->SegmentHasGroup(segment, fooNow));
    EXPECT_FALSE(host.system->SegmentHasGroup(segment, foo));
    EXPECT_TRUE(host.system->SegmentHasGroup(segment, 5));
    EXPECT_FALSE(host.system->SegmentHasGroup(segment, 9));
    host.Stop();

    // A damaged cache is ignored and written anew.
    std::ofstream(host.P("user/Groups.cache"), std::ios::binary | std::ios::trunc) << "DBPF garbage";
    host.Start();
    ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
    EXPECT_TRUE(host.system->SegmentHasGroup(host.Mounted("foo.package"), 9));
    host.Stop();
    cJBRefPtr<cJBDBSegmentPackedFile> cache(new cJBDBSegmentPackedFile);
    cache->Init();
    cache->SetPath(Text(host.P("user/Groups.cache")));
    ASSERT_TRUE(cache->Open(true, false));
    EXPECT_TRUE(cache->HasRecord(kQHGroupsCacheKey));
    cache->Shutdown();
}

TEST_F(PersistSystemGroups, OneBackgroundOpenerAtATime) {
    WritePackage(host.P("data0/Res/Objects/game.package"), {{Key(1, 1, 1), "g"}});
    WritePackage(host.P("user/mine.package"), {{Key(1, 2, 1), "m"}});
    host.Start();
    // While the test holds the segment lock the opener cannot begin its pass.
    ASSERT_TRUE(host.system->LockSegmentList());
    EXPECT_TRUE(host.system->StartBackgroundOpen());
    EXPECT_TRUE(host.system->StartBackgroundOpen());
    EXPECT_TRUE(host.system->UnlockSegmentList());
    host.system->WaitForBackgroundOpen();
    const auto* excluded = host.system->GetExcludedFolders(kQHMountUserData);
    ASSERT_NE(excluded, nullptr);
    EXPECT_EQ(*excluded, (std::vector<std::string>{"characters", "lotcatalog", "lots"}));
    EXPECT_NE(host.Mounted("game.package"), nullptr);
    EXPECT_EQ(host.Mounted("mine.package"), nullptr);  // the user data is mounted later
    // Finished, it runs again when asked; shut-down waits for it.
    EXPECT_TRUE(host.system->StartBackgroundOpen());
    host.Stop();
}

TEST_F(PersistSystemGroups, DeletingAGroupDeletesOnlyTheUsersFiles) {
    WritePackage(host.P("data0/Res/Objects/shared.package"), {{Key(1, 1, 1), "game"}});
    WritePackage(host.P("user/shared.package"), {{Key(1, 1, 2), "user"}});
    fs::create_directories(host.P("user/Shared.files/deep"));
    std::ofstream(host.P("user/Shared.files/a.STR_")) << "a";
    WritePackage(host.P("data0/outside/linked.package"), {{Key(1, 1, 3), "linked"}});
    fs::create_directory_symlink(host.P("data0/outside"), host.P("user/Link"));
    host.Start();
    cQHPersistSystem* system = host.system;
    ASSERT_TRUE(system->MountContent(kQHMountObjects | kQHMountUserData));
    const uint32_t shared = system->GetLocalGroupId("shared");
    ASSERT_EQ(system->GetMountedCount(), 3u);

    EXPECT_TRUE(system->DeleteGroup(shared, true));
    EXPECT_FALSE(fs::exists(host.P("user/shared.package")));
    EXPECT_FALSE(fs::exists(host.P("user/Shared.files")));
    EXPECT_TRUE(fs::exists(host.P("data0/Res/Objects/shared.package")));
    EXPECT_EQ(system->GetMountedCount(), 1u);

    // Without the restriction the game's segment leaves the lists, but its
    // file stays: it is not the user's.
    EXPECT_TRUE(system->DeleteGroup(shared, false));
    EXPECT_EQ(system->GetMountedCount(), 0u);
    EXPECT_TRUE(fs::exists(host.P("data0/Res/Objects/shared.package")));
    EXPECT_FALSE(system->DeleteGroup(shared, false));

    // A path into the user data folder through a link is not followed.
    ASSERT_TRUE(system->MountPackageFile(Text(host.P("user/Link/linked.package"))));
    EXPECT_TRUE(system->DeleteGroupOfFile(Text(host.P("user/Link/linked.package")), false));
    EXPECT_TRUE(fs::exists(host.P("data0/outside/linked.package")));
}

TEST_F(PersistSystemGroups, WritableSegments) {
    WritePackage(host.P("user/ro.package"), {{Key(1, 1, 1), "r"}});
    FileAttributeOp(Text(host.P("user/ro.package")), kJBPathWritable, false);
    WritePackage(host.P("user/rw.package"), {{Key(1, 1, 2), "w"}});
    fs::create_directories(host.P("user/empty.files"));
    fs::create_directories(host.P("user/locked.files"));
    std::ofstream(host.P("user/locked.files/a.STR_")) << "a";
    FileAttributeOp(Text(host.P("user/locked.files/a.STR_")), kJBPathWritable, false);
    host.Start();
    ASSERT_TRUE(host.system->MountContent(kQHMountUserData));
    JBSegmentList writable;
    host.system->GetWritableSegments(writable);
    std::vector<std::string> names;
    for (auto& segment : writable) {
        cXKString path;
        segment->GetPath(path);
        names.push_back(QHPathName(path.CStr()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "rw"}));
    host.system->MakeFileGroupWritable(Text(host.P("user/ro.package")));
    EXPECT_TRUE(host.system->IsSegmentWritable(host.Mounted("ro.package")));
}

}  // namespace persist_system_group_tests
