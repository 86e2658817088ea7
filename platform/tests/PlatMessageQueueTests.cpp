#include "platform/h/PlatMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/h/PlatError.h"
#include "platform/h/PlatThread.h"

namespace {

using namespace std::chrono_literals;

// Each test runs its queue on a thread of its own, so no queue outlives it.
template <class Body>
void OnFreshThread(Body body) {
    std::thread(body).join();
}

std::vector<uint32_t> DrainNumbers(std::uintptr_t window, uint32_t lo, uint32_t hi) {
    std::vector<uint32_t> seen;
    plat::Message m;
    while (plat::PeekMessage(m, window, lo, hi, plat::kPmRemove)) {
        seen.push_back(m.message);
        if (m.message == plat::kWmQuit)
            break;
    }
    return seen;
}

TEST(PlatMessageQueue, PostedMessagesComeInOrderAndQuitComesAfterThem) {
    OnFreshThread([] {
        const uint32_t self = plat::CurrentThreadId();
        ASSERT_TRUE(plat::PostThreadMessage(self, plat::kWmUser + 1, 10, 20));
        ASSERT_TRUE(plat::PostThreadMessage(self, plat::kWmUser + 2, 0, 0));
        plat::PostQuitMessage(3);
        plat::PostQuitMessage(7);  // the last code wins
        // Posted after the quit request, yet still delivered before it.
        ASSERT_TRUE(plat::PostThreadMessage(self, plat::kWmUser + 3, 0, 0));
        EXPECT_EQ(plat::PendingMessageCount(), 3u);

        plat::Message m;
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmNoRemove));
        EXPECT_EQ(m.message, plat::kWmUser + 1);
        EXPECT_EQ(m.wParam, 10u);
        EXPECT_EQ(m.lParam, 20u);
        EXPECT_EQ(plat::GetMessage(m, 0, 0, 0), 1);
        EXPECT_EQ(m.message, plat::kWmUser + 1);  // peeking left it there

        EXPECT_EQ(DrainNumbers(0, 0, 0),
                  (std::vector<uint32_t>{plat::kWmUser + 2, plat::kWmUser + 3, plat::kWmQuit}));
        EXPECT_FALSE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));

        plat::PostQuitMessage(-1);
        EXPECT_EQ(plat::GetMessage(m, 0, 0, 0), 0);
        EXPECT_EQ(static_cast<int32_t>(m.wParam), -1);
    });
}

TEST(PlatMessageQueue, FiltersByWindowAndNumber) {
    OnFreshThread([] {
        const uint32_t self = plat::CurrentThreadId();
        const std::uintptr_t kWindowA = 0x1000, kWindowB = 0x2000;
        plat::Message m;
        m.window = kWindowA;
        m.message = 0x100;
        ASSERT_TRUE(plat::PostQueueMessage(self, m));
        m.window = kWindowB;
        m.message = 0x200;
        ASSERT_TRUE(plat::PostQueueMessage(self, m));
        ASSERT_TRUE(plat::PostThreadMessage(self, 0x300, 0, 0));
        plat::PostQuitMessage(0);

        struct Case {
            std::uintptr_t window;
            uint32_t lo, hi;
            std::vector<uint32_t> expected;
        };
        // Each case peeks without removing, so all see the same queue.
        const Case cases[] = {
            {0, 0, 0, {0x100}},
            {kWindowB, 0, 0, {0x200}},
            {plat::kThreadMessagesOnly, 0, 0, {0x300}},
            {0, 0x150, 0x250, {0x200}},
            // Nothing admitted: the quit request still comes through a range.
            {0, 0x400, 0x500, {plat::kWmQuit}},
            // ... but never through a window filter.
            {0x3000, 0, 0, {}},
        };
        for (const Case& c : cases) {
            std::vector<uint32_t> seen;
            plat::Message out;
            if (plat::PeekMessage(out, c.window, c.lo, c.hi, plat::kPmNoRemove))
                seen.push_back(out.message);
            EXPECT_EQ(seen, c.expected) << "window " << c.window << " range " << c.lo;
        }
        EXPECT_EQ(DrainNumbers(kWindowB, 0, 0), (std::vector<uint32_t>{0x200}));
        EXPECT_EQ(DrainNumbers(0, 0, 0), (std::vector<uint32_t>{0x100, 0x300, plat::kWmQuit}));
    });
}

TEST(PlatMessageQueue, PostsReachOnlyThreadsThatHaveAQueue) {
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> go{false}, ready{false};
    std::vector<plat::Message> received;
    std::thread worker([&] {
        tid = plat::CurrentThreadId();
        while (!go)
            std::this_thread::yield();
        plat::EnsureMessageQueue();
        ready = true;
        plat::Message m;
        while (plat::GetMessage(m, 0, 0, 0) != 0)
            received.push_back(m);
    });
    while (tid == 0)
        std::this_thread::yield();
    // Until the worker makes its queue, a post is refused.
    EXPECT_FALSE(plat::HasMessageQueue(tid));
    plat::SetLastError(0);
    EXPECT_FALSE(plat::PostThreadMessage(tid, plat::kWmUser, 0, 0));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidThreadId);
    go = true;
    while (!ready)
        std::this_thread::yield();
    // The worker blocks in GetMessage; each post wakes it.
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(plat::PostThreadMessage(tid, plat::kWmApp, i, 0));
    ASSERT_TRUE(plat::PostThreadMessage(tid, plat::kWmQuit, 0, 0));
    const uint32_t workerId = tid;
    worker.join();
    ASSERT_EQ(received.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(received[i].wParam, i);
    // An ended thread's queue is gone.
    EXPECT_FALSE(plat::HasMessageQueue(workerId));
    EXPECT_FALSE(plat::PostThreadMessage(workerId, plat::kWmUser, 0, 0));
}

TEST(PlatMessageQueue, WaitsEndOnObjectsOrNewInput) {
    OnFreshThread([] {
        const uint32_t self = plat::CurrentThreadId();
        plat::Event event(true, false);
        plat::Waitable* objects[] = {&event};

        EXPECT_EQ(plat::MsgWaitForMultiple(objects, 1, 10), plat::kWaitTimeout);
        ASSERT_TRUE(plat::PostThreadMessage(self, plat::kWmUser, 0, 0));
        EXPECT_EQ(plat::MsgWaitForMultiple(objects, 1, 0), plat::kWaitObject0 + 1);

        // Once looked at, the queued message is no longer new input...
        plat::Message m;
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmNoRemove));
        EXPECT_EQ(plat::MsgWaitForMultiple(objects, 1, 10), plat::kWaitTimeout);
        // ... unless the caller asks whether any input is there.
        EXPECT_EQ(plat::MsgWaitForMultiple(objects, 1, 0, false, true), plat::kWaitObject0 + 1);

        event.Set();
        EXPECT_EQ(plat::MsgWaitForMultiple(objects, 1, 0), plat::kWaitObject0);

        // Another thread's post ends a blocked wait.
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));
        std::thread poster([self] {
            std::this_thread::sleep_for(20ms);
            plat::PostThreadMessage(self, plat::kWmUser + 9, 0, 0);
        });
        plat::WaitMessage();
        poster.join();
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));
        EXPECT_EQ(m.message, plat::kWmUser + 9);

        EXPECT_TRUE(plat::WakeMessageQueue(self));
        EXPECT_EQ(plat::MsgWaitForMultiple(nullptr, 0, 0), plat::kWaitObject0);
        EXPECT_EQ(plat::MsgWaitForMultiple(objects, plat::kMaximumWaitObjects, 0), plat::kWaitFailed);
    });
}

// The late source stands in for paint and timer messages: asked only when
// neither posted messages nor a quit request are there.
std::atomic<int> gLateCalls{0};
bool LateSource(plat::Message& out, std::uintptr_t, uint32_t, uint32_t, bool remove) {
    ++gLateCalls;
    if (!remove)
        return false;
    out = plat::Message{};
    out.message = 0x000F;
    return true;
}

TEST(PlatMessageQueue, LateSourceComesAfterPostedAndQuit) {
    gLateCalls = 0;
    plat::SetLateMessageSource(&LateSource);
    OnFreshThread([] {
        const uint32_t self = plat::CurrentThreadId();
        plat::PostThreadMessage(self, plat::kWmUser, 0, 0);
        plat::PostQuitMessage(0);
        plat::Message m;
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));
        EXPECT_EQ(m.message, plat::kWmUser);
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));
        EXPECT_EQ(m.message, plat::kWmQuit);
        EXPECT_EQ(gLateCalls, 0);
        EXPECT_FALSE(plat::PeekMessage(m, 0, 0, 0, plat::kPmNoRemove));
        ASSERT_TRUE(plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove));
        EXPECT_EQ(m.message, 0x000Fu);
        EXPECT_EQ(gLateCalls, 2);
    });
    plat::SetLateMessageSource(nullptr);
}

}  // namespace
