#include "framework/system/h/XKCursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/tests/FakeUIServices.h"
#include "platform/h/PlatCursor.h"
#include "testsupport/K2GTestSupport.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 2 × 2 cursor with the hotspot (1, 0): top row red and transparent, bottom
// row green and blue; 32-bit or 1-bit (black and white) colour.
std::vector<uint8_t> CursorFile(uint32_t bits) {
    std::vector<uint8_t> image;
    Put32(image, 40);
    Put32(image, 2);
    Put32(image, 4);
    Put16(image, 1);
    Put16(image, bits);
    for (int i = 0; i < 6; ++i)
        Put32(image, 0);
    if (bits == 32) {
        Put32(image, 0x0000FF00);  // bottom row first
        Put32(image, 0x000000FF);
        Put32(image, 0x00FF0000);
        Put32(image, 0x00123456);
    } else {
        Put32(image, 0x000000);  // palette: black, white
        Put32(image, 0xFFFFFF);
        Put32(image, 0x40);  // bottom row: black, white (first byte, high bit first)
        Put32(image, 0x80);  // top row: white, (transparent)
    }
    Put32(image, 0x00000000);  // AND mask, bottom row
    Put32(image, 0x40);  // top row: second pixel transparent
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 2);
    Put16(file, 1);
    file.insert(file.end(), {2, 2, 0, 0});
    Put16(file, 1);
    Put16(file, 0);
    Put32(file, static_cast<uint32_t>(image.size()));
    Put32(file, 22);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

TEST(CursorFile, ReadsColourAndMonochromeImages) {
    sJBCursorImage image;
    const std::vector<uint8_t> colour = CursorFile(32);
    ASSERT_TRUE(JBReadCursorFile(colour.data(), colour.size(), image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.hotX, 1);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFF0000, 0, 0xFF00FF00, 0xFF0000FF}));
    const std::vector<uint8_t> mono = CursorFile(1);
    ASSERT_TRUE(JBReadCursorFile(mono.data(), mono.size(), image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0, 0xFF000000, 0xFFFFFFFF}));
}

TEST(CursorFile, RefusesBrokenFiles) {
    const std::vector<uint8_t> good = CursorFile(32);
    struct Case {
        size_t at;
        uint8_t value;
    };
    const Case edits[] = {
        {0, 1},        // reserved word
        {2, 3},        // neither icon nor cursor
        {4, 0},        // no images
        {18, 0xFF},    // image offset beyond the file
        {22 + 16, 1},  // compressed
        {22 + 14, 7},  // 7 bits per pixel
        {22 + 5, 1},   // width 257
        {22 + 8, 0},   // height 0
    };
    sJBCursorImage image;
    for (const Case& e : edits) {
        std::vector<uint8_t> bad = good;
        bad[e.at] = e.value;
        EXPECT_FALSE(JBReadCursorFile(bad.data(), bad.size(), image)) << e.at;
    }
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(JBReadCursorFile(good.data(), n, image)) << n;
}

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetCursorAndKeysForTest(); }
    void TearDown() override {
        if (mFrameWork) {
            FrameWorkShutDown();
            delete mFrameWork;
            SetGlobalFrameWork(nullptr);
        }
        plat::ResetCursorAndKeysForTest();
    }
    cFakeAppWindowService* StartWindow(bool systemCursors) {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        auto* window = new cFakeAppWindowService;
        window->systemCursors = systemCursors;
        EXPECT_TRUE(mFrameWork->RegisterService(window));
        return window;
    }
    std::string WriteCursor(const k2gtest::TempFolder& folder) {
        const std::string path = folder.Path() + "/arrow.cur";
        const std::vector<uint8_t> bytes = CursorFile(32);
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return path;
    }
    cJBFrameWork* mFrameWork = nullptr;
};

TEST_F(CursorTest, ManagerRegistersPushesAndPops) {
    cJBRefPtr<cXKCursorManager> manager(new cXKCursorManager);
    EXPECT_TRUE(manager->Init());
    cXKCursor* arrow = manager->GetCursor(1);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(manager->GetCurrent(), arrow);
    EXPECT_EQ(plat::GetCursor(), plat::LoadStandardCursor(1));
    for (uint32_t id : {3u, 15u, 16u, 17u})
        EXPECT_EQ(manager->GetCursor(id)->GetHandle(), plat::LoadStandardCursor(id));
    EXPECT_EQ(manager->GetCursor(2), nullptr);

    EXPECT_FALSE(manager->PushCursor(99));
    EXPECT_EQ(manager->GetStackDepth(), 0u);
    EXPECT_EQ(manager->GetCurrent(), arrow);
    EXPECT_TRUE(manager->PushCursor(15));
    EXPECT_EQ(plat::GetCursor(), plat::LoadStandardCursor(15));
    EXPECT_TRUE(manager->PopCursor());
    EXPECT_EQ(manager->GetCurrent(), arrow);
    EXPECT_EQ(plat::GetCursor(), plat::LoadStandardCursor(1));
    EXPECT_FALSE(manager->PopCursor());

    cJBRefPtr<cXKCursor> first(new cXKSystemCursor(2));
    cJBRefPtr<cXKCursor> second(new cXKSystemCursor(5));
    manager->AddCursor(first.Get(), 40);
    EXPECT_EQ(first->AddRef(), 3u);
    first->Release();
    manager->AddCursor(second.Get(), 40);  // the first is released
    EXPECT_EQ(first->AddRef(), 2u);
    first->Release();
    EXPECT_EQ(manager->GetCursor(40), second.Get());
    EXPECT_TRUE(manager->RemoveCursor(40));
    EXPECT_FALSE(manager->RemoveCursor(40));
    EXPECT_FALSE(manager->SetCursorById(40));

    EXPECT_EQ(manager->ForceHideCursor(), -1);
    EXPECT_FALSE(manager->IsCursorShowing());
    EXPECT_EQ(manager->ForceHideCursor(), -1);
    EXPECT_EQ(plat::ShowCursor(true), 0);
    plat::ShowCursor(true);
    plat::ShowCursor(true);
    EXPECT_EQ(manager->ForceShowCursor(), 0);
    EXPECT_EQ(plat::ShowCursor(false), -1);
    EXPECT_EQ(manager->ForceShowCursor(), 0);
    EXPECT_TRUE(manager->IsCursorShowing());

    EXPECT_TRUE(manager->Shutdown());
    EXPECT_EQ(manager->GetCurrent(), nullptr);
    EXPECT_EQ(manager->GetCursor(1), nullptr);
    EXPECT_TRUE(manager->Init());  // a second start after a shutdown
    EXPECT_NE(manager->GetCursor(1), nullptr);
}

TEST_F(CursorTest, FileCursorsBecomeSoftwareImagesOrSystemHandles) {
    k2gtest::TempFolder folder("cursor");
    const std::string path = WriteCursor(folder);
    cFakeAppWindowService* window = StartWindow(false);

    cJBRefPtr<cXKCursor> cursor(new cXKCursor(cXKString(path.c_str())));
    EXPECT_FALSE(cursor->UsesSystemCursor());
    EXPECT_EQ(cursor->GetHandle(), nullptr);
    cIJBSurface* image = cursor->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2);
    ASSERT_TRUE(image->Lock(kJBSurfaceLockDirect));
    const uint32_t* row = reinterpret_cast<const uint32_t*>(image->GetBits());
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[1], 0u);
    image->Unlock(kJBSurfaceLockDirect);
    int16_t x = 0, y = 0;
    cursor->GetHotSpot(x, y);
    EXPECT_EQ(x, 1);
    cursor->Apply(false);
    EXPECT_EQ(window->cursorSets, 0);
    cursor->Apply(true);
    EXPECT_EQ(window->cursorImage, image);
    EXPECT_EQ(window->cursorX, 1);

    cJBRefPtr<cXKCursor> missing(new cXKCursor(cXKString((folder.Path() + "/none.cur").c_str())));
    EXPECT_EQ(missing->GetImage(), nullptr);
    missing->Apply(true);  // an empty software cursor
    EXPECT_EQ(window->cursorImage, nullptr);
    window->refuseSurfaces = true;
    EXPECT_FALSE(missing->LoadFromFile(cXKString(path.c_str())));

    window->systemCursors = true;
    cJBRefPtr<cXKCursor> system(new cXKCursor);
    EXPECT_TRUE(system->UsesSystemCursor());
    EXPECT_TRUE(system->LoadFromFile(cXKString(path.c_str())));
    ASSERT_NE(system->GetHandle(), nullptr);
    system->Apply(true);
    EXPECT_EQ(plat::GetCursor(), system->GetHandle());
    EXPECT_FALSE(system->LoadFromFile(cXKString((folder.Path() + "/none.cur").c_str())));
    EXPECT_EQ(system->GetHandle(), nullptr);
    EXPECT_FALSE(cXKSystemCursor(1).LoadFromFile(cXKString(path.c_str())));
}

TEST_F(CursorTest, KeyboardMarksAndModifiers) {
    cXKKeyboardState keys;
    keys.MarkKeyDown(65);
    keys.MarkKeyDown(65);
    EXPECT_EQ(keys.GetMarkedKeys(), std::vector<uint32_t>{65});
    struct Case {
        std::vector<uint32_t> down;
        uint32_t modifiers;
    };
    const Case cases[] = {{{}, 0}, {{16}, 1}, {{17}, 2}, {{16, 17}, 3}, {{18}, 4}, {{17, 18}, 6}, {{16, 17, 18}, 7}};
    for (const Case& c : cases) {
        for (uint32_t k : {16u, 17u, 18u})
            keys.MarkKeyUp(k);
        for (uint32_t k : c.down)
            keys.MarkKeyDown(k);
        EXPECT_EQ(keys.GetModifiers(), c.modifiers);
        EXPECT_EQ(keys.IsKeyDownWithModifiers(65, c.modifiers), true);
        EXPECT_FALSE(keys.IsKeyDownWithModifiers(65, c.modifiers ^ 1));
    }
    EXPECT_EQ(keys.GetMarkedKeys(), (std::vector<uint32_t>{65, 16, 17, 18}));
    keys.MarkKeyUp(65);
    EXPECT_EQ(keys.IsKeyMarked(65), 0);
    EXPECT_TRUE(keys.IsModifierKey(18));
    EXPECT_FALSE(keys.IsModifierKey(19));
    keys.Reset();
    EXPECT_TRUE(keys.GetMarkedKeys().empty());
    EXPECT_EQ(keys.GetModifiers(), 0u);

    EXPECT_FALSE(IsKeyDown(1));  // headless: every key is up
    EXPECT_FALSE(keys.IsKeyDownNow(65));
    plat::SetKeyDownForTest(2, true);
    EXPECT_FALSE(IsKeyDown(1));
    plat::SetMouseButtonsSwappedForTest(true);
    EXPECT_TRUE(IsKeyDown(1));  // the left button is asked as the right one
    EXPECT_TRUE(IsKeyDown(2));
}

TEST_F(CursorTest, CursorClassComesFromTheFrameworkDirector) {
    void* out = nullptr;
    ASSERT_TRUE(GetFrameWorkClassDirector()->GetClassObject(kJBCLSID_cXKCursor, kJBIID_cXKCursor, &out));
    auto* cursor = static_cast<cXKCursor*>(static_cast<cIJBUnknown*>(out));
    EXPECT_TRUE(cursor->UsesSystemCursor());  // no window service
    EXPECT_EQ(cursor->Release(), 0u);
}

}  // namespace
