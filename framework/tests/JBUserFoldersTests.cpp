#include <gtest/gtest.h>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBUserFolders.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeWindows.h"
#include "framework/text/h/JBString.h"

namespace {

class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        mApp = cJBRefPtr<cFakeDirectoriesApp>(new cFakeDirectoriesApp);
        cIJBApplication* iface = nullptr;
        ASSERT_TRUE(mApp->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        mFrameWork->SetApplication(iface);
        iface->Release();
        mApp->directories->first[kJBUserDirectoryMain] = "/u/main/";
        mApp->directories->first[kJBUserDirectoryAlternate] = "/u/alt/";
    }
    void TearDown() override {
        mFrameWork->SetApplication(nullptr);
        mApp.Reset();
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cFakeDirectoriesApp> mApp;
};

TEST_F(UserFolders, BuildersAppendNameAndSubFolder) {
    using CBuilder = bool (*)(const char*, cIJBString*, bool, uint32_t);
    using SBuilder = bool (*)(const cIJBString&, cIJBString*, bool, uint32_t);
    struct Case {
        CBuilder fromC;
        SBuilder fromString;
        const char* name;
        bool mainFolder;
        const char* expected;
    } cases[] = {
        {&MakeUserLotsPath, nullptr, "Hood", true, "/u/main/Hood/Lots/"},
        {nullptr, &MakeUserLotsPathFromString, "Hood", false, "/u/alt/Hood/Lots/"},
        {&MakeUserCharactersPath, nullptr, "N001", true, "/u/main/N001/Characters/"},
        {nullptr, &MakeUserCharactersPathFromString, "N001", true, "/u/main/N001/Characters/"},
        {&MakeUserThumbnailsPath, nullptr, "N001", false, "/u/alt/N001/Thumbnails/"},
        {nullptr, &MakeUserThumbnailsPathFromString, "N001", true, "/u/main/N001/Thumbnails/"},
        {&MakeUserFolderPath, nullptr, "Hood", true, "/u/main/Hood/"},
        {nullptr, &AppendUserDataFolderPath, "Hood", true, "/u/main/Hood/"},
        {nullptr, &MakeUserStorytellingPath, "Hood", true, "/u/main/Hood/Storytelling/"},
        // An empty name keeps its separator.
        {&MakeUserLotsPath, nullptr, "", true, "/u/main//Lots/"},
        {&MakeUserLotsPath, nullptr, nullptr, true, "/u/main//Lots/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        cXKString out("stale text");
        bool ok = c.fromC ? c.fromC(c.name, &out, c.mainFolder, 77)
                          : c.fromString(cXKString(c.name), &out, c.mainFolder, 77);
        EXPECT_TRUE(ok);
        EXPECT_STREQ(out.CStr(), c.expected);
    }
    // Every builder asked for its folder with the documented extra words.
    for (const auto& q : mApp->directories->queries) {
        EXPECT_EQ(q.a, 1u);
        EXPECT_EQ(q.b, 0u);
        EXPECT_EQ(q.c, 77u);
    }
}

TEST_F(UserFolders, NullOutOrUnknownBaseFails) {
    EXPECT_FALSE(MakeUserLotsPath("Hood", nullptr, true, 0));
    EXPECT_FALSE(MakeUserStorytellingPath(cXKString("Hood"), nullptr, true, 0));
    EXPECT_TRUE(mApp->directories->queries.empty());  // no query for a null out

    // Without a base folder nothing relative to the working folder comes out.
    mApp->directories->first.clear();
    cXKString out("stale");
    EXPECT_FALSE(MakeUserFolderPath("Hood", &out, true, 0));
    EXPECT_STREQ(out.CStr(), "");
}

}  // namespace
