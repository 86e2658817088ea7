#include "persist/framework/h/JBPersistDirectoryWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace persist_directory_watcher_tests {

struct sSeen {
    uint32_t type;
    uint32_t data;
    std::string path;
};

class cRecorder final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    std::vector<sSeen> seen;
    bool DoMessage(cIJBMessage* message) override {
        cJBRefPtr<cIJBString> text;
        std::string path;
        if (message->GetString(kJBIID_cIJBString, text.ReceiveInto()) && text)
            path.assign(text->Data(), text->Length());
        seen.push_back({message->GetType(), static_cast<uint32_t>(message->GetData1()), path});
        return true;
    }
};

// A framework with a message server, which the tests tick by hand, and a
// real folder.
class PersistDirectoryWatcher : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    PersistDirectoryWatcher() : TempFolder("persistwatch") {}
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        void* p = nullptr;
        ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &p));
        mService = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
        ASSERT_TRUE(mFrameWork->RegisterService(mService.Get()));
        ASSERT_TRUE(mService->Init());
        mServer = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
        ASSERT_TRUE(mServer);
        ASSERT_TRUE(mServer->Subscribe(mSubscriber.Get(), kJBMsgFolderChanged));
    }
    void TearDown() override {
        mServer->Unsubscribe(mSubscriber.Get(), kJBMsgFolderChanged);
        mServer->CancelPostsTo(mReceiver.Get());
        mServer.Reset();
        mService->Shutdown();
        mFrameWork->UnregisterService(mService.Get());
        mService.Reset();
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }

    cJBRefPtr<cIJBPersistDirectoryWatcher> NewWatcher(const std::string& path, uint32_t filter, uint32_t flags) {
        cJBRefPtr<cIJBPersistDirectoryWatcher> watcher(
            static_cast<cIJBPersistDirectoryWatcher*>(JBCreateDirectoryWatcher()));
        EXPECT_TRUE(watcher->Init());
        watcher->SetMessageData(0x1234);
        watcher->Configure(cXKString(path), filter, flags);
        return watcher;
    }
    // Delivers posted messages until the condition holds or the time runs
    // out (a loaded machine may hold the watcher's thread back for seconds).
    bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            mServer->DeliverPosted();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return done();
    }
    // Writes the file again and again until a message of it arrives: the
    // watcher's thread may start watching only some time after Start.
    bool WriteUntilSeen(const std::string& rel, cRecorder& recorder) {
        const size_t before = recorder.seen.size();
        for (int i = 0; i < 60; ++i) {
            Put(rel, std::string(static_cast<size_t>(i + 2), 'x'));
            if (PumpUntil([&] { return recorder.seen.size() > before; }, 330))
                return true;
        }
        return false;
    }

    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cIJBSystemService> mService;
    cJBRefPtr<cIJBMessageServer> mServer;
    cJBRefPtr<cRecorder> mSubscriber{new cRecorder};
    cJBRefPtr<cRecorder> mReceiver{new cRecorder};
};

TEST_F(PersistDirectoryWatcher, SizeAndWriteChangesArriveAsMessagesUntilStopped) {
    Put("data/a.txt", "1");
    auto watcher = NewWatcher(P("data"), kJBWatchSizes | kJBWatchLastWrites, 0);
    ASSERT_TRUE(watcher->Start());
    EXPECT_TRUE(watcher->IsRunning());
    EXPECT_FALSE(watcher->Start());
    // Configure while running changes nothing.
    watcher->Configure(cXKString(P("other")), kJBWatchFileNames, kJBWatchSubtree);
    cXKString path;
    watcher->GetPath(path);
    EXPECT_EQ(std::string(path.Data(), path.Length()), P("data"));
    EXPECT_EQ(watcher->GetFilter(), kJBWatchSizes | kJBWatchLastWrites);
    EXPECT_EQ(watcher->GetFlags(), 0u);

    ASSERT_TRUE(WriteUntilSeen("data/a.txt", *mSubscriber));
    EXPECT_EQ(mSubscriber->seen[0].type, kJBMsgFolderChanged);
    EXPECT_EQ(mSubscriber->seen[0].data, 0x1234u);
    EXPECT_EQ(mSubscriber->seen[0].path, P("data"));
    // The watch goes on after the first change.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(WriteUntilSeen("data/a.txt", *mSubscriber));

    EXPECT_TRUE(watcher->Stop());
    EXPECT_FALSE(watcher->IsRunning());
    EXPECT_FALSE(watcher->Stop());
    // Stopped, it may be configured and started again.
    watcher->Configure(cXKString(P("data")), kJBWatchFileNames, 0);
    EXPECT_TRUE(watcher->Start());
    EXPECT_TRUE(watcher->Shutdown());
    EXPECT_FALSE(watcher->IsRunning());
}

TEST_F(PersistDirectoryWatcher, TheFirstChangeOnlyFlagEndsTheWatchAfterOneMessageToTheReceiver) {
    Put("data/a.txt", "1");
    auto watcher = NewWatcher(P("data"), kJBWatchSizes | kJBWatchLastWrites, kJBWatchFirstChangeOnly);
    watcher->SetReceiver(mReceiver.Get());
    ASSERT_TRUE(watcher->Start());
    ASSERT_TRUE(WriteUntilSeen("data/a.txt", *mReceiver));
    ASSERT_TRUE(PumpUntil([&] { return !watcher->IsRunning(); }));
    Put("data/a.txt", "333");
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(mReceiver->seen.size(), 1u);
    // A receiver takes the message alone.
    EXPECT_TRUE(mSubscriber->seen.empty());
    EXPECT_FALSE(watcher->Stop());
}

TEST_F(PersistDirectoryWatcher, WhatCannotBeWatchedEndsQuietlyAndIdleWatchersDoNotStop) {
    auto missing = NewWatcher(P("missing"), kJBWatchLastWrites, 0);
    EXPECT_FALSE(missing->Stop());
    ASSERT_TRUE(missing->Start());
    EXPECT_TRUE(PumpUntil([&] { return !missing->IsRunning(); }));
    EXPECT_TRUE(mSubscriber->seen.empty());

    auto noFilter = NewWatcher(Path(), 0, 0);
    EXPECT_FALSE(noFilter->Start());
    auto noPath = NewWatcher("", kJBWatchLastWrites, 0);
    EXPECT_FALSE(noPath->Start());
    // A running watcher that is released stops first.
    auto dropped = NewWatcher(Path(), kJBWatchLastWrites, kJBWatchSubtree);
    ASSERT_TRUE(dropped->Start());
    dropped.Reset();
}

}  // namespace persist_directory_watcher_tests
