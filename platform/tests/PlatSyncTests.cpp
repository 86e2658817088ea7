#include "platform/h/PlatSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/h/PlatThread.h"
#include "testsupport/K2GTestSupport.h"

namespace {

using namespace std::chrono_literals;
using k2gtest::Eventually;

TEST(PlatCriticalSection, IsRecursiveAndExcludesOtherThreads) {
    plat::CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());  // the owner may take it again
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    cs.Leave();
    std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);  // still held once
    cs.Leave();
    std::thread([&] {
        otherGotIt = cs.TryEnter();
        if (otherGotIt)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

// Starts n threads that each wait for the event without limit and records
// their results; the threads are joined by Finish.
struct Waiters {
    explicit Waiters(plat::Waitable& object, int n) : results(n) {
        for (int i = 0; i < n; ++i) {
            results[i] = 12345;
            threads.emplace_back([&object, this, i] {
                results[i] = plat::WaitForSingle(object, plat::kInfinite);
                ++returned;
            });
        }
        EXPECT_TRUE(Eventually([&] { return object.WaiterCount() == static_cast<uint32_t>(n); }));
    }
    void Finish() {
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
    ~Waiters() { Finish(); }

    std::vector<std::atomic<uint32_t>> results;
    std::vector<std::thread> threads;
    std::atomic<int> returned{0};
};

TEST(PlatEvent, SignalOperationsReleaseTheRightNumberOfWaiters) {
    struct Case {
        const char* what;
        bool manualReset;
        bool pulse;
        int released;          // of three waiters
        bool stillSignalled;   // afterwards
    };
    const Case cases[] = {
        {"manual set", true, false, 3, true},
        {"manual pulse", true, true, 3, false},
        {"auto set", false, false, 1, false},
        {"auto pulse", false, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::Event event(c.manualReset, false);
        Waiters waiters(event, 3);
        EXPECT_TRUE(c.pulse ? event.Pulse() : event.Set());
        EXPECT_TRUE(Eventually([&] { return waiters.returned.load() == c.released; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(waiters.returned.load(), c.released);
        EXPECT_EQ(event.WaiterCount(), static_cast<uint32_t>(3 - c.released));
        EXPECT_EQ(event.IsSignalled(), c.stillSignalled);
        // Release the rest.
        while (waiters.returned.load() < 3)
            event.Pulse();
        waiters.Finish();
        for (auto& r : waiters.results)
            EXPECT_EQ(r.load(), plat::kWaitObject0);
    }
}

TEST(PlatEvent, WithoutWaitersOnlySetOfAnAutoEventIsKeptForOneWait) {
    plat::Event autoEvent(false, false);
    autoEvent.Pulse();
    EXPECT_EQ(plat::WaitForSingle(autoEvent, 0), plat::kWaitTimeout);
    autoEvent.Set();
    EXPECT_EQ(plat::WaitForSingle(autoEvent, 0), plat::kWaitObject0);
    EXPECT_EQ(plat::WaitForSingle(autoEvent, 0), plat::kWaitTimeout);

    plat::Event manual(true, true);
    EXPECT_EQ(plat::WaitForSingle(manual, 0), plat::kWaitObject0);
    EXPECT_EQ(plat::WaitForSingle(manual, 0), plat::kWaitObject0);
    manual.Reset();
    EXPECT_EQ(plat::WaitForSingle(manual, 0), plat::kWaitTimeout);
    manual.Pulse();
    EXPECT_FALSE(manual.IsSignalled());
}

TEST(PlatWait, TimesOutAfterTheGivenTime) {
    plat::Event event(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::WaitForSingle(event, 30), plat::kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_EQ(event.WaiterCount(), 0u);
}

TEST(PlatWait, WaitForAnyReportsTheLowestSignalledIndex) {
    plat::Event a(true, false), b(true, false), c(false, false);
    plat::Waitable* objects[] = {&a, &b, &c};
    EXPECT_EQ(plat::WaitForMultiple(objects, 3, false, 0), plat::kWaitTimeout);
    c.Set();
    b.Set();
    EXPECT_EQ(plat::WaitForMultiple(objects, 3, false, 0), plat::kWaitObject0 + 1);
    b.Reset();
    EXPECT_EQ(plat::WaitForMultiple(objects, 3, false, 0), plat::kWaitObject0 + 2);
    EXPECT_FALSE(c.IsSignalled());  // the auto-reset event was taken

    // A waiting thread is ended by whichever object is signalled later.
    std::atomic<uint32_t> result{0};
    std::thread waiter([&] { result = plat::WaitForMultiple(objects, 3, false, plat::kInfinite); });
    ASSERT_TRUE(Eventually([&] { return c.WaiterCount() == 1; }));
    c.Set();
    waiter.join();
    EXPECT_EQ(result.load(), plat::kWaitObject0 + 2);
    EXPECT_FALSE(c.IsSignalled());
    EXPECT_EQ(a.WaiterCount() + b.WaiterCount(), 0u);
}

TEST(PlatWait, WaitForAllTakesEverySignalAtOnce) {
    plat::Event first(false, true), second(false, false);
    plat::Waitable* objects[] = {&first, &second};
    // Half the objects signalled: nothing is taken.
    EXPECT_EQ(plat::WaitForMultiple(objects, 2, true, 10), plat::kWaitTimeout);
    EXPECT_TRUE(first.IsSignalled());

    std::atomic<uint32_t> result{12345};
    std::thread waiter([&] { result = plat::WaitForMultiple(objects, 2, true, plat::kInfinite); });
    ASSERT_TRUE(Eventually([&] { return second.WaiterCount() == 1; }));
    EXPECT_EQ(result.load(), 12345u);
    second.Set();
    waiter.join();
    EXPECT_EQ(result.load(), plat::kWaitObject0);
    EXPECT_FALSE(first.IsSignalled());
    EXPECT_FALSE(second.IsSignalled());
}

TEST(PlatWait, BadArgumentsFail) {
    plat::Event event(true, true);
    plat::Waitable* twice[] = {&event, &event};
    plat::Waitable* withNull[] = {&event, nullptr};
    std::vector<plat::Waitable*> tooMany(plat::kMaximumWaitObjects + 1, &event);
    EXPECT_EQ(plat::WaitForMultiple(twice, 0, false, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForMultiple(nullptr, 1, false, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForMultiple(withNull, 2, false, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForMultiple(tooMany.data(), plat::kMaximumWaitObjects + 1, false, 0),
              plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForMultiple(twice, 2, true, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForMultiple(twice, 2, false, 0), plat::kWaitObject0);  // allowed for any
}

std::atomic<uint32_t> gApcThread{0};
std::atomic<int> gApcCalls{0};
void RecordApc(std::uintptr_t argument) {
    gApcThread = plat::CurrentThreadId();
    gApcCalls += static_cast<int>(argument);
}

TEST(PlatWait, AlertableWaitEndsForAQueuedProcedureThatRunsOnTheWaiter) {
    gApcCalls = 0;
    plat::Event event(true, false);
    std::atomic<uint32_t> result{12345}, waiterId{0};
    plat::Thread* handle = nullptr;
    std::thread waiter([&] {
        waiterId = plat::CurrentThreadId();
        plat::Thread& self = plat::CurrentThread();
        self.AddRef();
        handle = &self;
        result = plat::WaitForSingle(event, plat::kInfinite, true);
    });
    ASSERT_TRUE(Eventually([&] { return event.WaiterCount() == 1; }));
    ASSERT_TRUE(plat::QueueAPC(*handle, RecordApc, 5));
    waiter.join();
    EXPECT_EQ(result.load(), plat::kWaitIoCompletion);
    EXPECT_EQ(gApcCalls.load(), 5);
    EXPECT_EQ(gApcThread.load(), waiterId.load());
    EXPECT_EQ(event.WaiterCount(), 0u);
    // The thread has ended: nothing more can be queued to it.
    EXPECT_TRUE(handle->HasEnded());
    EXPECT_FALSE(plat::QueueAPC(*handle, RecordApc, 1));
    handle->Release();
}

TEST(PlatWait, PlainWaitIgnoresQueuedProceduresUntilAnAlertableOne) {
    gApcCalls = 0;
    plat::Event event(true, false);
    plat::Thread& self = plat::CurrentThread();
    ASSERT_TRUE(plat::QueueAPC(self, RecordApc, 1));
    EXPECT_EQ(plat::WaitForSingle(event, 10, false), plat::kWaitTimeout);
    EXPECT_EQ(gApcCalls.load(), 0);
    // Queued before the wait: delivered at once, even when the object is signalled.
    event.Set();
    EXPECT_EQ(plat::WaitForSingle(event, plat::kInfinite, true), plat::kWaitIoCompletion);
    EXPECT_EQ(gApcCalls.load(), 1);
    EXPECT_EQ(plat::WaitForSingle(event, plat::kInfinite, true), plat::kWaitObject0);
}

}  // namespace
