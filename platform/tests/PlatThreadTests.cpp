#include "platform/h/PlatThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "testsupport/K2GTestSupport.h"

namespace {

using namespace std::chrono_literals;
using k2gtest::Eventually;

// Handed to a started thread through its argument word.
struct Shared {
    plat::Event go{true, false};
    std::atomic<uint32_t> seenId{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> destructorRan{false};
    std::atomic<bool> afterExit{false};
    std::atomic<uint32_t> result{0};
    std::string name;
};

Shared& From(std::uintptr_t argument) { return *reinterpret_cast<Shared*>(argument); }
std::uintptr_t To(Shared& s) { return reinterpret_cast<std::uintptr_t>(&s); }

uint32_t WaitForGoThenReturn77(std::uintptr_t argument) {
    Shared& s = From(argument);
    s.seenId = plat::CurrentThreadId();
    s.ran = true;
    plat::WaitForSingle(s.go, plat::kInfinite);
    return 77;
}

TEST(PlatThread, HandleReportsIdExitCodeAndEnd) {
    Shared s;
    plat::Thread* thread = plat::StartThread(WaitForGoThenReturn77, To(s));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->Id(), 0u);
    EXPECT_NE(thread->Id(), plat::CurrentThreadId());
    ASSERT_TRUE(Eventually([&] { return s.ran.load(); }));
    EXPECT_EQ(s.seenId.load(), thread->Id());
    EXPECT_EQ(thread->ExitCode(), plat::kStillActive);
    EXPECT_EQ(plat::WaitForSingle(*thread, 10), plat::kWaitTimeout);
    EXPECT_FALSE(thread->HasEnded());
    s.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_TRUE(thread->HasEnded());
    EXPECT_EQ(thread->ExitCode(), 77u);
    // An ended thread's handle stays signalled.
    EXPECT_EQ(plat::WaitForSingle(*thread, 0), plat::kWaitObject0);
    thread->Release();
}

TEST(PlatThread, ThreadOutlivesItsReleasedHandle) {
    Shared s;
    plat::Thread* thread = plat::StartThread(WaitForGoThenReturn77, To(s));
    ASSERT_NE(thread, nullptr);
    thread->AddRef();
    plat::Thread* second = thread;
    thread->Release();  // the starter lets go while the thread runs
    s.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*second, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(second->ExitCode(), 77u);
    second->Release();
}

struct SetOnDestroy {
    std::atomic<bool>& flag;
    ~SetOnDestroy() { flag = true; }
};

void ExitFromDeepInside(Shared& s) {
    SetOnDestroy guard{s.destructorRan};
    plat::ExitCurrentThread(5);
}

uint32_t ExitEarly(std::uintptr_t argument) {
    Shared& s = From(argument);
    ExitFromDeepInside(s);
    s.afterExit = true;
    return 1;
}

TEST(PlatThread, ExitCurrentThreadUnwindsAndRecordsTheCode) {
    Shared s;
    plat::Thread* thread = plat::StartThread(ExitEarly, To(s));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(thread->ExitCode(), 5u);
    EXPECT_TRUE(s.destructorRan.load());
    EXPECT_FALSE(s.afterExit.load());
    thread->Release();
}

uint32_t RecordRun(std::uintptr_t argument) {
    From(argument).ran = true;
    return 0;
}

TEST(PlatThread, SuspendedStartWaitsForOneResume) {
    Shared s;
    plat::Thread* thread = plat::StartThread(RecordRun, To(s), true);
    ASSERT_NE(thread, nullptr);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(s.ran.load());
    EXPECT_EQ(plat::ResumeThread(*thread), 1);
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_TRUE(s.ran.load());
    EXPECT_EQ(plat::ResumeThread(*thread), 0);
    thread->Release();
}

uint32_t SuspendSelf(std::uintptr_t argument) {
    Shared& s = From(argument);
    s.ran = true;
    const uint32_t result = plat::SuspendThread(plat::CurrentThread()) == 0 ? 1 : 0;
    s.result = result;
    return result;
}

TEST(PlatThread, SelfSuspensionEndsOnResume) {
    Shared s;
    plat::Thread* thread = plat::StartThread(SuspendSelf, To(s));
    ASSERT_NE(thread, nullptr);
    // Resuming a thread that is not suspended does nothing and answers 0.
    ASSERT_TRUE(Eventually([&] { return plat::ResumeThread(*thread) == 1; }));
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(thread->ExitCode(), 1u);
    thread->Release();
}

std::atomic<uint32_t> gApcRanOn{0};
void NoteApcThread(std::uintptr_t) { gApcRanOn = plat::CurrentThreadId(); }

uint32_t WaitForGoThenSuspend(std::uintptr_t argument) {
    Shared& s = From(argument);
    plat::WaitForSingle(s.go, plat::kInfinite);
    return plat::SuspendCurrentThread();
}

TEST(PlatThread, AProcedureQueuedBeforeTheSuspensionEndsIt) {
    // A waker that resumes and queues a procedure just before the thread
    // suspends itself must not leave it suspended.
    Shared s;
    plat::Thread* thread = plat::StartThread(WaitForGoThenSuspend, To(s));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(plat::ResumeThread(*thread), 0);
    ASSERT_TRUE(plat::QueueAPC(*thread, NoteApcThread, 0));
    s.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(thread->ExitCode(), plat::kWaitIoCompletion);
    EXPECT_EQ(gApcRanOn.load(), thread->Id());
    thread->Release();
}

TEST(PlatThread, SuspendingAnotherThreadIsRefused) {
    Shared s;
    plat::Thread* thread = plat::StartThread(WaitForGoThenReturn77, To(s));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(plat::SuspendThread(*thread), -1);
    s.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    thread->Release();
}

uint32_t SleepAlertably(std::uintptr_t) { return plat::SleepEx(plat::kInfinite, true); }

TEST(PlatThread, SleepEx) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::SleepEx(20, false), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_EQ(plat::SleepEx(0, true), 0u);
    EXPECT_EQ(plat::SleepEx(1, true), 0u);

    plat::Thread* thread = plat::StartThread(SleepAlertably, 0);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(plat::QueueAPC(*thread, NoteApcThread, 0));
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(thread->ExitCode(), plat::kWaitIoCompletion);
    EXPECT_EQ(gApcRanOn.load(), thread->Id());
    thread->Release();
}

uint32_t NameSelf(std::uintptr_t argument) {
    Shared& s = From(argument);
    char name[16] = {};
    if (!plat::SetThreadName(plat::CurrentThread(), s.name.c_str()))
        return 1;
    pthread_getname_np(pthread_self(), name, sizeof name);
    s.name = name;
    return 0;
}

TEST(PlatThread, NamesAreCutToFifteenBytesAtACharacterBoundary) {
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"worker", "worker"},
        {"abcdefghijklmno-tail", "abcdefghijklmno"},
        {"abcdefghijklmn\xC3\xA9z", "abcdefghijklmn"},  // a two-byte letter at 14..15
        {"", ""},
    };
    for (const auto& c : cases) {
        Shared s;
        s.name = c.given;
        plat::Thread* thread = plat::StartThread(NameSelf, To(s));
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
        EXPECT_EQ(thread->ExitCode(), 0u);
        EXPECT_EQ(s.name, c.kept);
        EXPECT_FALSE(plat::SetThreadName(*thread, "late"));  // ended
        thread->Release();
    }
}

TEST(PlatThread, PriorityIsStoredForTheSevenLevelsOnly) {
    Shared s;
    plat::Thread* thread = plat::StartThread(WaitForGoThenReturn77, To(s));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(plat::GetThreadPriority(*thread), plat::kThreadPriorityNormal);
    for (int32_t p : {plat::kThreadPriorityIdle, plat::kThreadPriorityLowest, plat::kThreadPriorityBelowNormal,
                      plat::kThreadPriorityAboveNormal, plat::kThreadPriorityHighest,
                      plat::kThreadPriorityTimeCritical, plat::kThreadPriorityNormal}) {
        EXPECT_TRUE(plat::SetThreadPriority(*thread, p));
        EXPECT_EQ(plat::GetThreadPriority(*thread), p);
    }
    EXPECT_FALSE(plat::SetThreadPriority(*thread, 3));
    EXPECT_EQ(plat::GetThreadPriority(*thread), plat::kThreadPriorityNormal);
    s.go.Set();
    EXPECT_EQ(plat::WaitForSingle(*thread, plat::kInfinite), plat::kWaitObject0);
    EXPECT_FALSE(plat::SetThreadPriority(*thread, plat::kThreadPriorityLowest));
    thread->Release();
}

TEST(PlatThread, ForeignThreadsGetAHandleOnFirstUse) {
    plat::Thread* handle = nullptr;
    uint32_t id = 0;
    std::thread other([&] {
        handle = &plat::CurrentThread();
        handle->AddRef();
        id = static_cast<uint32_t>(gettid());
    });
    other.join();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Id(), id);
    EXPECT_TRUE(handle->HasEnded());
    EXPECT_EQ(plat::WaitForSingle(*handle, 0), plat::kWaitObject0);
    EXPECT_EQ(handle->ExitCode(), 0u);
    handle->Release();

    EXPECT_EQ(plat::CurrentThread().Id(), plat::CurrentThreadId());
    EXPECT_EQ(&plat::CurrentThread(), &plat::CurrentThread());
}

}  // namespace
