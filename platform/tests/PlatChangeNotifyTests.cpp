#include "platform/h/PlatChangeNotify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/h/PlatCursor.h"
#include "platform/h/PlatModule.h"
#include "testsupport/K2GTestSupport.h"

namespace plat_change_notify_tests {

class PlatChangeNotifyTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PlatChangeNotifyTest() : TempFolder("platnotify") {}

    // True when the handle fires within the time.
    static bool Fires(plat::ChangeNotification* n, uint32_t ms) {
        return plat::WaitForSingle(*plat::GetChangeNotificationHandle(n), ms) == plat::kWaitObject0;
    }
};

TEST_F(PlatChangeNotifyTest, FiltersPickTheChangesTheyAskFor) {
    struct Case {
        uint32_t filter;
        const char* what;  // the change made after the watch starts
        bool fires;
    };
    const Case cases[] = {
        {plat::kNotifySize | plat::kNotifyLastWrite, "write", true},
        {plat::kNotifySize | plat::kNotifyLastWrite, "mkdir", false},
        {plat::kNotifyFileName, "create", true},
        {plat::kNotifyFileName, "mkdir", false},
        {plat::kNotifyDirName, "mkdir", true},
        {plat::kNotifyAttributes, "chmod", true},
        {plat::kNotifySecurity, "chmod", true},
        {plat::kNotifyAttributes, "write", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = P("case" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        Put(dir.substr(Path().size() + 1) + "/old.txt", "x");
        plat::ChangeNotification* watch = plat::FindFirstChangeNotification(dir, false, c.filter);
        ASSERT_NE(watch, nullptr);
        EXPECT_FALSE(Fires(watch, 50));
        const std::string what = c.what;
        if (what == "write")
            Put(dir.substr(Path().size() + 1) + "/old.txt", "more");
        else if (what == "create")
            Put(dir.substr(Path().size() + 1) + "/new.txt");
        else if (what == "mkdir")
            std::filesystem::create_directory(dir + "/sub");
        else
            std::filesystem::permissions(dir + "/old.txt", std::filesystem::perms::owner_read);
        EXPECT_EQ(Fires(watch, c.fires ? 20000 : 200), c.fires);
        EXPECT_TRUE(plat::FindCloseChangeNotification(watch));
    }
}

TEST_F(PlatChangeNotifyTest, SubtreesFollowFoldersMadeLaterAndChangesBetweenWaitsAreKept) {
    Put("top/a/file.txt", "1");
    plat::ChangeNotification* watch =
        plat::FindFirstChangeNotification(Path() + "\\top", true, plat::kNotifySize | plat::kNotifyLastWrite);
    ASSERT_NE(watch, nullptr);
    Put("top/a/file.txt", "22");
    ASSERT_TRUE(Fires(watch, 20000));
    ASSERT_TRUE(plat::FindNextChangeNotification(watch));
    while (Fires(watch, 100)) {
        // The write above truncates and then writes: its second change may
        // come after the first wait ended.
    }
    // A folder made after the start is watched as well, once the helper
    // thread has seen it made (a loaded machine may take a while).
    std::filesystem::create_directories(P("top/b/c"));
    EXPECT_FALSE(Fires(watch, 200));  // making folders writes nothing
    bool seen = false;
    for (int i = 0; i < 40 && !seen; ++i) {
        Put("top/b/c/deep.txt", std::string(static_cast<size_t>(i + 1), 'x'));
        seen = Fires(watch, 500);
    }
    EXPECT_TRUE(seen);
    while (Fires(watch, 100)) {
        // Writes of the loop above still on their way.
    }
    // A change made while nobody waited is reported by the next wait.
    Put("top/a/file.txt", "333");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Fires(watch, 20000));
    EXPECT_TRUE(plat::FindCloseChangeNotification(watch));

    // Without the subtree flag folders below are not watched.
    watch = plat::FindFirstChangeNotification(P("top"), false, plat::kNotifyLastWrite);
    ASSERT_NE(watch, nullptr);
    Put("top/a/file.txt", "4444");
    EXPECT_FALSE(Fires(watch, 200));
    EXPECT_TRUE(plat::FindCloseChangeNotification(watch));
}

TEST_F(PlatChangeNotifyTest, RefusesWhatCannotBeWatched) {
    Put("file.txt");
    EXPECT_EQ(plat::FindFirstChangeNotification(P("missing"), false, plat::kNotifyLastWrite), nullptr);
    EXPECT_EQ(plat::FindFirstChangeNotification(P("file.txt"), false, plat::kNotifyLastWrite), nullptr);
    EXPECT_EQ(plat::FindFirstChangeNotification(Path(), false, 0), nullptr);
    EXPECT_EQ(plat::FindFirstChangeNotification(Path(), false, 0x20), nullptr);
    EXPECT_FALSE(plat::FindNextChangeNotification(nullptr));
    EXPECT_FALSE(plat::FindCloseChangeNotification(nullptr));
    EXPECT_EQ(plat::GetChangeNotificationHandle(nullptr), nullptr);
}

// ---------------------------------------------------------------- module bitmaps and cursors

std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours,
                         const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> out(40, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    out[12] = 1;
    out[14] = static_cast<uint8_t>(bits);
    put32(32, colours);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(PlatModuleBitmaps, SectionsAreBottomUpWithTheirPaletteAndMissingOnesFail) {
    plat::Module* program = plat::GetProgramModule();
    plat::BitmapSection section;
    EXPECT_FALSE(plat::LoadBitmapSection(program, 7001, section));
    EXPECT_EQ(plat::SizeofBitmapResource(program, 7001), 0u);

    // 2 x 2 at 24 bits, stored top-down: rows are turned over.
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    plat::RegisterBitmapResource(program, 7001, Dib(2, -2, 24, 0, rows).data(), 56);
    EXPECT_EQ(plat::SizeofBitmapResource(program, 7001), 56u);
    ASSERT_TRUE(plat::LoadBitmapSection(program, 7001, section));
    EXPECT_EQ(section.width, 2);
    EXPECT_EQ(section.height, 2);
    EXPECT_EQ(section.rowBytes, 8u);
    EXPECT_EQ(section.rows, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));

    // 8 bits with two palette entries; short bytes and compression fail.
    plat::RegisterBitmapResource(program, 7002, Dib(1, 1, 8, 2, {1, 2, 3, 0, 4, 5, 6, 0, 1, 0, 0, 0}).data(), 52);
    ASSERT_TRUE(plat::LoadBitmapSection(program, 7002, section));
    EXPECT_EQ(section.palette, (std::vector<uint32_t>{0x030201, 0x060504}));
    plat::RegisterBitmapResource(program, 7002, Dib(1, 1, 8, 2, {1, 2, 3, 0}).data(), 44);
    EXPECT_FALSE(plat::LoadBitmapSection(program, 7002, section));
    auto rle = Dib(1, 1, 8, 0, std::vector<uint8_t>(1028));
    rle[16] = 1;
    plat::RegisterBitmapResource(program, 7002, rle.data(), rle.size());
    EXPECT_FALSE(plat::LoadBitmapSection(program, 7002, section));
    EXPECT_TRUE(plat::UnregisterBitmapResource(program, 7001));
    EXPECT_TRUE(plat::UnregisterBitmapResource(program, 7002));
    EXPECT_FALSE(plat::UnregisterBitmapResource(program, 7002));
}

TEST(PlatCursorMasks, CursorsFromMasksKeepThemAndOtherHandlesHaveNone) {
    std::vector<uint8_t> andMask(128, 0xFF), xorMask(128, 0);
    andMask[0] = 0x7F;
    xorMask[127] = 1;
    plat::CursorHandle cursor = plat::CreateCursor(3, 4, 32, 32, andMask.data(), xorMask.data());
    ASSERT_NE(cursor, nullptr);
    plat::CursorMasks masks;
    ASSERT_TRUE(plat::GetCursorMasks(cursor, masks));
    EXPECT_EQ(masks.hotX, 3);
    EXPECT_EQ(masks.hotY, 4);
    EXPECT_EQ(masks.andMask, andMask);
    EXPECT_EQ(masks.xorMask, xorMask);
    plat::DestroyCursorHandle(cursor);
    EXPECT_EQ(plat::CreateCursor(0, 0, 33, 32, andMask.data(), xorMask.data()), nullptr);
    EXPECT_EQ(plat::CreateCursor(0, 0, 32, 32, nullptr, xorMask.data()), nullptr);
    EXPECT_FALSE(plat::GetCursorMasks(plat::LoadStandardCursor(1), masks));
    plat::CursorHandle plain = plat::CreateCursorHandle();
    EXPECT_FALSE(plat::GetCursorMasks(plain, masks));
    plat::DestroyCursorHandle(plain);
}

}  // namespace plat_change_notify_tests
