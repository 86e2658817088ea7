#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/glue/h/JBWin.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeWindows.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"

namespace {

// A procedure that records which handler ran with what, and answers with
// its own choice for the second-button and bubble handlers.
class cRecordingProc final : public cJBWinProcBase {
public:
    bool OnButton2Down(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers) override {
        calls.push_back("b2 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(modifiers));
        return cJBWinProcBase::OnButton2Down(window, x, y, modifiers) || handleButton2;
    }
    bool OnBubbledMessage(cIJBWin*, const cJBWinMessage&) override {
        calls.push_back("bubbled");
        return handleBubble;
    }
    bool OnMouseEnter(cIJBWin*, uint32_t other) override {
        calls.push_back("enter " + std::to_string(other));
        return true;
    }
    bool OnA2BF8AD2(cIJBWin*, uint32_t value) override {
        calls.push_back("ad2 " + std::to_string(value));
        return true;
    }
    std::vector<std::string> calls;
    bool handleButton2 = false;
    bool handleBubble = false;
};

cIJBUnknown* AsUnknown(const cJBRefPtr<cFakeGlueWin>& window) { return static_cast<cIJBWin*>(window.Get()); }

TEST(WinProcBase, DefaultsAnswerByKind) {
    cJBRefPtr<cJBWinProcBase> proc(new cJBWinProcBase);
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(7));
    struct Case {
        uint32_t kind, word1;
        bool handled;
    } cases[] = {
        {7, 0, false},           {10, 0, false},         {13, 0, false},         {3, 0, false},
        {5, 0, false},           {6, 0, false},          {0xA2BF8AD0, 0, true},  {0xA2BF8AD1, 0, true},
        {0xA2BF8AD5, 0, true},   {0xA2BF8AD6, 0, true},  {0xA2BF8AD2, 1, false}, {0xA2BF8AD3, 1, false},
        {18, 1, false},          {19, 0, false},         {20, 0, false},         {28, 0, false},
        {0, 0, false},           {0xFFFFFFFF, 0, false}, {0x67D46195, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(proc->DoWinProcMessage(window.Get(), cJBWinMessage{c.kind, c.word1, 0, 0}), c.handled);
    }
    EXPECT_FALSE(proc->DoWinMsg(window.Get(), 7, 0, 0, 0));
    // The bubble found no parent and nothing else reached the window.
    EXPECT_TRUE(window->received.empty());

    void* out = nullptr;
    EXPECT_FALSE(proc->QueryInterface(kJBIID_cIJBWinProc, nullptr));
    EXPECT_FALSE(proc->QueryInterface(0x1234, &out));
    ASSERT_TRUE(proc->QueryInterface(kJBIID_cIJBWinProc, &out));
    EXPECT_EQ(proc->GetRefCount(), 2u);
    static_cast<cIJBWinProc*>(out)->Release();
}

TEST(WinProcBase, DispatchSplitsWordsAndSkipsZeroValues) {
    cJBRefPtr<cRecordingProc> proc(new cRecordingProc);
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(7));
    proc->handleButton2 = true;
    // Coordinates live in the low halves (signed); modifiers in the upper
    // half of word 3.
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), cJBWinMessage{8, 0xABCD0005, 0xFFFE, 0x00030040}));
    EXPECT_FALSE(proc->DoWinProcMessage(window.Get(), cJBWinMessage{0xA2BF8AD2, 0, 0, 0}));
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), cJBWinMessage{0xA2BF8AD2, 9, 0, 0}));
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), cJBWinMessage{19, 42, 0, 0}));
    EXPECT_EQ(proc->calls, (std::vector<std::string>{"b2 5 -2 3", "ad2 9", "enter 42"}));
    EXPECT_TRUE(window->received.empty());
}

TEST(WinProcBase, UnhandledSecondButtonPressBubblesInScreenCoordinates) {
    cJBRefPtr<cRecordingProc> proc(new cRecordingProc);
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(7));
    window->answer = false;  // what the window answers does not matter
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), cJBWinMessage{8, 5, 6, 0}));
    ASSERT_EQ(window->received.size(), 1u);
    EXPECT_EQ(window->received[0], (cJBWinMessage{0x67D46195, 105, 206, 7}));
}

TEST(WinProcBase, BubbledMessageGoesToTheParentUnlessStopped) {
    cJBRefPtr<cRecordingProc> proc(new cRecordingProc);
    cJBRefPtr<cFakeGlueWin> parent(new cFakeGlueWin(1));
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(2));
    window->parent = parent.Get();
    const cJBWinMessage bubbled{0x67D46195, 1, 2, 3};

    parent->answer = true;
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), bubbled));
    ASSERT_EQ(parent->received.size(), 1u);
    EXPECT_EQ(parent->received[0], bubbled);

    proc->handleBubble = true;  // handled here: the parent hears nothing
    EXPECT_TRUE(proc->DoWinProcMessage(window.Get(), bubbled));
    proc->handleBubble = false;
    window->flags = kJBWinFlagStopBubble;
    EXPECT_FALSE(proc->DoWinProcMessage(window.Get(), bubbled));
    EXPECT_EQ(parent->received.size(), 1u);
    EXPECT_EQ(proc->calls.size(), 3u);
}

TEST(WinMessages, SendPostsThroughTheManagerAndDispatchCallsAtOnce) {
    cJBRefPtr<cFakeGlueWinManager> manager(new cFakeGlueWinManager);
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(3));
    EXPECT_FALSE(SendWinMessage(nullptr, 5, 1, 2, 3));
    EXPECT_FALSE(SendWinMessage(window.Get(), 5, 1, 2, 3));  // no manager yet
    window->manager = manager.Get();
    EXPECT_TRUE(SendWinMessage(window.Get(), 5, 1, 2, 3));
    ASSERT_EQ(manager->posted.size(), 1u);
    EXPECT_EQ(manager->posted[0].first, window.Get());
    EXPECT_EQ(manager->posted[0].second, (cJBWinMessage{5, 1, 2, 3}));
    EXPECT_TRUE(window->received.empty());

    EXPECT_FALSE(DispatchWinMessage(nullptr, 5, 1, 2, 3));
    window->answer = true;
    EXPECT_TRUE(DispatchWinMessage(window.Get(), 6, 4, 5, 6));
    ASSERT_EQ(window->received.size(), 1u);
    EXPECT_EQ(window->received[0], (cJBWinMessage{6, 4, 5, 6}));
}

TEST(WinMessages, GenericWindowCalls) {
    cJBRefPtr<cFakeGlueWin> plain(new cFakeGlueWin(4));
    cJBRefPtr<cFakeGlueWin> generic(new cFakeGlueWin(9));
    generic->isGeneric = true;

    EXPECT_FALSE(WinGenSetByteParams(plain.Get(), 1, 2));
    EXPECT_FALSE(WinGenCall6(plain.Get(), 1, 2));
    EXPECT_FALSE(WinGenCall18(nullptr, 1, nullptr));
    EXPECT_FALSE(NotifyWinGenManager(AsUnknown(plain)));

    EXPECT_TRUE(WinGenSetByteParams(generic.Get(), -5, 300));
    EXPECT_TRUE(WinGenCall18(generic.Get(), 3, AsUnknown(plain)));  // true whatever the slot says
    EXPECT_FALSE(WinGenCall6(generic.Get(), 0, 1));            // the slot's own answer
    EXPECT_TRUE(WinGenCall6(generic.Get(), 2, 1));
    EXPECT_EQ(generic->genCalls,
              (std::vector<std::string>{"bytes 0 255", "named 3 object", "option 0 1", "option 2 1"}));

    EXPECT_TRUE(NotifyWinGenManager(AsUnknown(generic)));
    ASSERT_EQ(generic->received.size(), 1u);
    EXPECT_EQ(generic->received[0], (cJBWinMessage{0xA2BF8AD8, 9, 0, 0}));

    cIJBWinGen* gen = nullptr;
    ASSERT_TRUE(QueryWinGen(AsUnknown(generic), &gen));
    uint32_t before = generic->GetRefCount();
    EXPECT_FALSE(QueryWinGen(AsUnknown(plain), &gen));  // releases the held one
    EXPECT_EQ(gen, nullptr);
    EXPECT_EQ(generic->GetRefCount(), before - 1);
}

TEST(WinMessages, UIntPropertyIsUpdatedOrCreated) {
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(1));
    EXPECT_FALSE(SetWinUIntProperty(nullptr, 1, 2));
    EXPECT_TRUE(SetWinUIntProperty(window.Get(), 0x77, 5));
    cJBRefPtr<cIJBVariant> first = window->properties[0x77];
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetValUint32(), 5u);
    EXPECT_TRUE(SetWinUIntProperty(window.Get(), 0x77, 0xFFFFFFFF));
    EXPECT_EQ(window->properties[0x77].Get(), first.Get());  // the same variant, updated
    EXPECT_EQ(first->GetValUint32(), 0xFFFFFFFFu);
}

class WinGlueServices : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        mFrameWork->SetApplication(nullptr);
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cJBFrameWork* mFrameWork = nullptr;
};

TEST_F(WinGlueServices, SubscriptionsFollowTheIdSetInOrder) {
    JBWinMessageIdSet ids;
    EXPECT_TRUE(SetInsert(ids, 30));
    EXPECT_TRUE(SetInsert(ids, 10));
    EXPECT_FALSE(SetInsert(ids, 30));
    cJBRefPtr<cFakeGlueWin> window(new cFakeGlueWin(1));
    EXPECT_FALSE(SubscribeWinToMessages(ids, nullptr, window.Get()));  // no server registered

    cIJBWinMessageServer* server = nullptr;
    cJBRefPtr<cIJBUnknown> object(JBNewWinMessageServerObject());
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBWinMessageServer, reinterpret_cast<void**>(&server)));
    cJBRefPtr<cIJBWinMessageServer> held = cJBRefPtr<cIJBWinMessageServer>::Adopt(server);

    EXPECT_FALSE(SubscribeWinToMessages(ids, server, window.Get()));  // not a message target
    window->isTarget = true;
    EXPECT_FALSE(SubscribeWinToMessages(ids, server, nullptr));
    ASSERT_TRUE(SubscribeWinToMessages(ids, server, window.Get()));
    server->Send(cJBWinMessage{10, 1, 0, 0});
    server->Send(cJBWinMessage{30, 2, 0, 0});
    server->Send(cJBWinMessage{20, 3, 0, 0});
    ASSERT_EQ(window->received.size(), 2u);
    EXPECT_EQ(window->received[1].arg1, 2u);

    ASSERT_TRUE(UnsubscribeWinFromMessages(ids, server, window.Get()));
    server->Send(cJBWinMessage{10, 4, 0, 0});
    EXPECT_EQ(window->received.size(), 2u);
}

TEST_F(WinGlueServices, UserDirectoriesComeFromTheApplication) {
    cXKString path("old");
    EXPECT_FALSE(GetUserDirectory(kJBUserDirectoryMain, &path, 1, 0, 0));  // no application
    EXPECT_FALSE(QueryUserDirectory(kJBUserDirectoryMain));

    cJBRefPtr<cFakeDirectoriesApp> app(new cFakeDirectoriesApp);
    cIJBApplication* iface = nullptr;
    ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
    mFrameWork->SetApplication(iface);
    iface->Release();

    EXPECT_TRUE(QueryUserDirectoryEx(kJBUserDirectoryMain, 0, "/data/main", false, 0));
    EXPECT_TRUE(QueryUserDirectoryEx(kJBUserDirectoryMain, 0, "/data/more", true, 0));
    EXPECT_TRUE(QueryUserDirectory(kJBUserDirectoryMain));
    EXPECT_FALSE(QueryUserDirectory(kJBUserDirectoryAlternate));
    ASSERT_TRUE(GetUserDirectory(kJBUserDirectoryMain, &path, 1, 2, 3));
    EXPECT_STREQ(path.CStr(), "/data/main");
    ASSERT_EQ(app->directories->queries.size(), 1u);
    EXPECT_EQ(app->directories->queries[0].c, 3u);
    JBDirectoryList list;
    ASSERT_TRUE(GetUserDirectoryList(kJBUserDirectoryMain, &list, 0, 0, 0));
    EXPECT_EQ(list, (JBDirectoryList{"/data/main", "/data/more"}));
    EXPECT_FALSE(GetUserDirectoryList(kJBUserDirectoryMain, nullptr, 0, 0, 0));
}

TEST_F(WinGlueServices, ContentPackLookupsPassThrough) {
    void* out = nullptr;
    EXPECT_FALSE(GetContentPackService(1, kJBIID_cIJBUnknown, &out));

    auto* manifest = new cFakeContentPackManifest;
    ASSERT_TRUE(mFrameWork->RegisterService(manifest));
    cJBRefPtr<cFakeGlueWin> entry(new cFakeGlueWin(5));
    manifest->entries[1] = cJBRefPtr<cIJBUnknown>(static_cast<cIJBWin*>(entry.Get()));

    ASSERT_TRUE(GetContentPackService(1, kJBIID_cIJBUnknown, &out));
    static_cast<cIJBUnknown*>(out)->Release();
    EXPECT_FALSE(GetContentPackService(2, kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(GetContentPackServiceB(nullptr, kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(manifest->calls, (std::vector<std::string>{"entry 1 1", "entry 2 1", "object null 1"}));
    manifest->entries.clear();
}

}  // namespace
