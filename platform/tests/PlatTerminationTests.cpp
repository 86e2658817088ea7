#include "platform/h/PlatTermination.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/h/PlatMessageQueue.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr uint32_t kRequest = plat::kWmUser + 7;

// Waits for the next message of the calling thread, for a while at most.
bool NextMessage(plat::Message& out, int tries = 200) {
    for (int i = 0; i < tries; ++i) {
        if (plat::PeekMessage(out, 0, 0, 0, plat::kPmRemove))
            return true;
        plat::SleepEx(10, false);
    }
    return false;
}

// Each signal becomes one message to the thread, carrying its number; the
// handlers go again on uninstall and the request is forgotten.
TEST(PlatTermination, TheFirstSignalBecomesAMessage) {
    plat::EnsureMessageQueue();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        ASSERT_TRUE(plat::TerminationRequestsInstall(plat::CurrentThreadId(), kRequest));
        EXPECT_EQ(0, plat::TerminationRequestSignal());
        raise(signal);
        plat::Message message;
        ASSERT_TRUE(NextMessage(message));
        EXPECT_EQ(kRequest, message.message);
        EXPECT_EQ(0u, message.window);
        EXPECT_EQ(static_cast<std::uintptr_t>(signal), message.wParam);
        EXPECT_EQ(signal, plat::TerminationRequestSignal());
        plat::TerminationRequestsUninstall();
        EXPECT_EQ(0, plat::TerminationRequestSignal());
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(reinterpret_cast<void*>(before.sa_handler), reinterpret_cast<void*>(after.sa_handler));
    }
}

// A signal the process was started with ignored (nohup) stays ignored.
TEST(PlatTermination, AnInheritedIgnoreStays) {
    plat::EnsureMessageQueue();
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    ASSERT_TRUE(plat::TerminationRequestsInstall(plat::CurrentThreadId(), kRequest));
    raise(SIGHUP);
    plat::Message message;
    EXPECT_FALSE(NextMessage(message, 30));
    EXPECT_EQ(0, plat::TerminationRequestSignal());
    plat::TerminationRequestsUninstall();
    struct sigaction after {};
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(reinterpret_cast<void*>(SIG_IGN), reinterpret_cast<void*>(after.sa_handler));
}

// Asked twice, the process ends at once with 128 + the signal.
TEST(PlatTermination, ASecondSignalEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            plat::EnsureMessageQueue();
            plat::TerminationRequestsInstall(plat::CurrentThreadId(), kRequest);
            raise(SIGTERM);
            raise(SIGINT);
            plat::SleepEx(5000, false);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
