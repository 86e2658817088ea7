#include "framework/system/h/XKThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatNamedMutex.h"
#include "platform/h/PlatSync.h"
#include "platform/h/PlatThread.h"
#include "testsupport/K2GTestSupport.h"

namespace {

using namespace std::chrono_literals;
using k2gtest::Eventually;

int32_t TryLockElsewhere(cXKCriticalSection& lock) {
    int32_t result = -1;
    std::thread([&] {
        result = lock.TryLock();
        if (result)
            lock.Unlock();
    }).join();
    return result;
}

TEST(XKCriticalSection, CountsRecursionAndExcludesOtherThreads) {
    cXKCriticalSection lock;
    EXPECT_TRUE(lock.IsLockable());
    EXPECT_EQ(lock.Lock(), 1);
    EXPECT_EQ(lock.TryLock(), 2);
    EXPECT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(lock.GetLockCount(), 1);
    EXPECT_EQ(TryLockElsewhere(lock), 0);  // still owned
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(TryLockElsewhere(lock), 1);
    EXPECT_EQ(lock.GetLockCount(), 0);

    cXKCriticalSection* onHeap = new cXKCriticalSection;
    EXPECT_EQ(onHeap->Delete(), 0);
}

struct Guarded {
    cXKCriticalSection lock;
    cXKCriticalSection& GetLock() { return lock; }
};

TEST(XKCriticalSection, ScopedLockHoldsForItsScope) {
    Guarded owner;
    {
        ScopedLock outer(owner);
        ScopedLock inner(owner.lock);
        EXPECT_EQ(owner.lock.GetLockCount(), 2);
        EXPECT_EQ(TryLockElsewhere(owner.lock), 0);
    }
    EXPECT_EQ(owner.lock.GetLockCount(), 0);
    EXPECT_EQ(TryLockElsewhere(owner.lock), 1);
}

// What a test thread body gets through its argument word.
struct Body {
    cXKThread* thread = nullptr;
    cXKEvent go{true};
    std::atomic<bool> started{false};
    std::atomic<bool> afterExit{false};
    std::atomic<int32_t> ownWait{-1};
    std::atomic<uint32_t> sleepResult{0};
};

Body& From(JBWord argument) { return *reinterpret_cast<Body*>(argument); }
JBWord To(Body& b) { return reinterpret_cast<JBWord>(&b); }

uint32_t WaitForGo(JBWord argument) {
    Body& b = From(argument);
    b.started = true;
    b.go.Wait(cXKEvent::kForever);
    return 42;
}

TEST(XKThread, RunsOneThreadAtATimeAndKeepsItsExitCode) {
    cXKThread thread;
    uint32_t code = 1, id = 1;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Wait(0), 0);  // never started
    EXPECT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(thread.GetThreadID(id));
    EXPECT_EQ(id, 0u);

    Body b;
    ASSERT_TRUE(thread.Start(WaitForGo, To(b)));
    EXPECT_FALSE(thread.Start(WaitForGo, To(b)));  // still running
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.GetThreadID(id));
    plat::Thread* handle = nullptr;
    EXPECT_TRUE(thread.GetHandle(handle));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(id, handle->Id());
    EXPECT_FALSE(thread.GetExitCode(code));

    b.go.Set();
    EXPECT_EQ(thread.Wait(12345), 1);
    EXPECT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(thread.IsRunning());

    // Once it has ended, the object can run another.
    b.go.Reset();
    ASSERT_TRUE(thread.Start(WaitForGo, To(b)));
    b.go.Set();
    EXPECT_EQ(thread.Wait(0), 1);
}

struct Runner : cIXKRunnable {
    uint32_t Run(cXKThread* thread) override {
        seen = thread;
        return 7;
    }
    std::atomic<cXKThread*> seen{nullptr};
};

TEST(XKThread, RunnableGetsItsThreadObject) {
    cXKThread thread;
    Runner runner;
    ASSERT_TRUE(thread.StartRunnable(&runner));
    EXPECT_EQ(thread.Wait(0), 1);
    EXPECT_EQ(runner.seen.load(), &thread);
    uint32_t code = 0;
    EXPECT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 7u);
}

TEST(XKThread, DeletingTheObjectLeavesItsThreadRunning) {
    Body b;
    cXKThread* thread = new cXKThread;
    ASSERT_TRUE(thread->Start(WaitForGo, To(b)));
    plat::Thread* handle = nullptr;
    thread->GetHandle(handle);
    handle->AddRef();
    EXPECT_EQ(thread->Delete(), 0);
    EXPECT_FALSE(handle->HasEnded());
    b.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*handle, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(handle->ExitCode(), 42u);
    handle->Release();
}

uint32_t ExitEarly(JBWord argument) {
    Body& b = From(argument);
    b.ownWait = b.thread->Wait(0);
    b.thread->ExitThread(9);
    b.afterExit = true;
    return 1;
}

TEST(XKThread, ExitThreadEndsOnlyItsOwnThread) {
    cXKThread thread;
    Body b;
    b.thread = &thread;
    ASSERT_TRUE(thread.Start(ExitEarly, To(b)));
    EXPECT_EQ(thread.Wait(0), 1);
    uint32_t code = 0;
    EXPECT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(b.afterExit.load());
    EXPECT_EQ(b.ownWait.load(), 0);  // a thread does not wait for itself

    // From a stranger it is refused: this thread goes on.
    Body idle;
    ASSERT_TRUE(thread.Start(WaitForGo, To(idle)));
    thread.ExitThread(3);
    idle.go.Set();
    EXPECT_EQ(thread.Wait(0), 1);
    EXPECT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 42u);
}

TEST(XKThread, PriorityLevelIsStoredUntilAThreadExists) {
    cXKThread thread;
    EXPECT_EQ(thread.GetPriority(), 3);
    EXPECT_TRUE(thread.SetPriority(6));
    EXPECT_EQ(thread.GetPriority(), 6);
    EXPECT_FALSE(thread.SetPriority(7));
    EXPECT_FALSE(thread.SetPriority(-1));

    Body b;
    ASSERT_TRUE(thread.Start(WaitForGo, To(b)));
    EXPECT_EQ(thread.GetPriority(), 3);  // the stored level is not applied
    for (int32_t level = 0; level <= 6; ++level) {
        EXPECT_TRUE(thread.SetPriority(level));
        EXPECT_EQ(thread.GetPriority(), level);
    }
    b.go.Set();
    EXPECT_EQ(thread.Wait(0), 1);
}

TEST(XKThread, NameIsGivenOnlyToARunningThread) {
    cXKThread thread;
    EXPECT_FALSE(thread.SetName("cXKCallbackThread"));
    Body b;
    ASSERT_TRUE(thread.Start(WaitForGo, To(b)));
    EXPECT_TRUE(thread.SetName("worker"));
    EXPECT_TRUE(thread.SetName(nullptr));
    b.go.Set();
    EXPECT_EQ(thread.Wait(0), 1);
    EXPECT_FALSE(thread.SetName("late"));
}

uint32_t SuspendWhenIdle(JBWord argument) {
    Body& b = From(argument);
    b.started = true;
    return static_cast<uint32_t>(b.thread->Suspend());
}

TEST(XKThread, OnlyTheThreadItselfSuspends) {
    cXKThread thread;
    EXPECT_EQ(thread.Suspend(), -1);  // no thread
    EXPECT_EQ(thread.Resume(), -1);
    Body b;
    b.thread = &thread;
    ASSERT_TRUE(thread.Start(SuspendWhenIdle, To(b)));
    ASSERT_TRUE(Eventually([&] { return thread.Resume() == 1; }));
    EXPECT_EQ(thread.Wait(0), 1);
    uint32_t code = 1;
    thread.GetExitCode(code);
    EXPECT_EQ(code, 0u);

    Body idle;
    ASSERT_TRUE(thread.Start(WaitForGo, To(idle)));
    EXPECT_EQ(thread.Suspend(), -1);  // another thread: refused
    idle.go.Set();
    EXPECT_EQ(thread.Wait(0), 1);
}

uint32_t SleepLong(JBWord argument) {
    Body& b = From(argument);
    return b.thread->Sleep(10'000'000);
}

TEST(XKThread, QueueAPCCutsAnAlertableSleepShort) {
    cXKThread thread;
    EXPECT_FALSE(thread.QueueAPC());  // no thread
    Body b;
    b.thread = &thread;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(thread.Start(SleepLong, To(b)));
    EXPECT_TRUE(thread.QueueAPC());
    EXPECT_EQ(thread.Wait(0), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    uint32_t code = 0;
    thread.GetExitCode(code);
    EXPECT_EQ(code, plat::kWaitIoCompletion);
}

TEST(XKThread, SleepsRoundUpToWholeMilliseconds) {
    const struct {
        uint32_t microseconds;
        std::chrono::microseconds atLeast;
    } cases[] = {{1, 1ms}, {1500, 2ms}, {0, 0ms}};
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        SleepMicroseconds(c.microseconds);
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast) << c.microseconds;
        cXKThread thread;
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(thread.Sleep(c.microseconds), 0u);
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast) << c.microseconds;
    }
    uint32_t id = 0;
    EXPECT_EQ(GetThreadID(id), plat::CurrentThreadId());
    EXPECT_EQ(id, plat::CurrentThreadId());
}

TEST(XKEvent, SetAndWaitResults) {
    cXKEvent autoEvent(false);
    EXPECT_TRUE(autoEvent.IsValid());
    EXPECT_TRUE(autoEvent.Set());  // nobody waits: nothing is kept
    EXPECT_EQ(autoEvent.Wait(0), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(autoEvent.Wait(1999), 2);  // whole milliseconds, rounded down: 1
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1ms);

    plat::Event* raw = nullptr;
    EXPECT_TRUE(autoEvent.GetHandle(raw));
    std::atomic<int32_t> result{-1};
    std::thread waiter([&] { result = autoEvent.Wait(cXKEvent::kForever); });
    ASSERT_TRUE(Eventually([&] { return raw->WaiterCount() == 1; }));
    EXPECT_TRUE(autoEvent.Set());
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(autoEvent.Wait(0), 2);

    cXKEvent manual(true);
    EXPECT_TRUE(manual.Set());
    EXPECT_EQ(manual.Wait(0), 1);
    EXPECT_EQ(manual.Wait(0), 1);
    EXPECT_TRUE(manual.Reset());
    EXPECT_EQ(manual.Wait(0), 2);
    EXPECT_TRUE(manual.Pulse());
    EXPECT_EQ(manual.Wait(0), 2);

    cXKEvent* onHeap = new cXKEvent(false);
    EXPECT_EQ(onHeap->Delete(), 0);
}

TEST(XKMutex, GuardsOneNameAcrossObjects) {
    k2gtest::TempFolder folder("xkmutex");
    plat::SetNamedObjectFolder(folder.Path().c_str());
    {
        cXKMutex first(cXKString("Kyns2Game"));
        cXKMutex* second = new cXKMutex(cXKString("Kyns2Game"));
        EXPECT_TRUE(first.IsValid());
        EXPECT_TRUE(first.TryLock());
        bool other = true;
        std::thread([&] { other = second->TryLock(); }).join();
        EXPECT_FALSE(other);
        EXPECT_TRUE(first.Unlock());
        EXPECT_FALSE(first.Unlock());
        std::thread([&] {
            other = second->Lock();
            second->Unlock();
        }).join();
        EXPECT_TRUE(other);
        plat::NamedMutex* raw = nullptr;
        EXPECT_TRUE(first.GetHandle(raw));
        EXPECT_NE(raw, nullptr);
        EXPECT_EQ(second->Delete(), 0);
    }
    plat::SetNamedObjectFolder(nullptr);
}

}  // namespace
