#include "platform/h/PlatTermination.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/h/PlatCrash.h"
#include "platform/h/PlatMessageQueue.h"

namespace plat {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = static_cast<int>(sizeof(kSignals) / sizeof(kSignals[0]));

std::mutex gInstallMutex;
bool gInstalled = false;
struct sigaction gPrevious[kSignalCount];
std::thread gWatcher;
// The pipe the handler writes one byte to; a 0 byte stops the watcher.
std::atomic<int> gPipeRead{-1};
std::atomic<int> gPipeWrite{-1};
std::atomic<int> gRequest{0};
std::atomic<uint32_t> gThreadId{0};
std::atomic<uint32_t> gMessage{0};

PLAT_FAULT_PATH void OnTermination(int signal) {
    int expected = 0;
    if (!gRequest.compare_exchange_strong(expected, signal)) {
        // Asked again while the quit is under way: the user means it.
        CrashExitProcess(128 + signal);
    }
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    const int fd = gPipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    errno = savedErrno;
}

void Watch(int fd) {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return;
        PostThreadMessage(gThreadId.load(std::memory_order_relaxed), gMessage.load(std::memory_order_relaxed),
                          static_cast<std::uintptr_t>(static_cast<unsigned char>(byte)), 0);
    }
}

void ClosePipe() {
    for (std::atomic<int>* end : {&gPipeRead, &gPipeWrite}) {
        const int fd = end->exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }
}

}  // namespace

bool TerminationRequestsInstall(uint32_t threadId, uint32_t message) {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    gThreadId.store(threadId, std::memory_order_relaxed);
    gMessage.store(message, std::memory_order_relaxed);
    if (gInstalled)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    gPipeRead.store(fds[0]);
    gPipeWrite.store(fds[1]);
    gRequest.store(0);
    try {
        gWatcher = std::thread(Watch, fds[0]);
    } catch (...) {
        ClosePipe();
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the request is handled by the pump,
    // not by whatever the main thread was waiting in.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        // A signal the program was started with ignored stays ignored: that
        // is how nohup and a shell's background jobs ask not to be ended.
        sigaction(kSignals[i], nullptr, &gPrevious[i]);
        if (gPrevious[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &action, nullptr);
    }
    gInstalled = true;
    return true;
}

void TerminationRequestsUninstall() {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    if (!gInstalled)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    const char stop = 0;
    const int fd = gPipeWrite.load();
    while (::write(fd, &stop, 1) < 0 && errno == EINTR) {
    }
    if (gWatcher.joinable())
        gWatcher.join();
    ClosePipe();
    gRequest.store(0);
    gInstalled = false;
}

int TerminationRequestSignal() { return gRequest.load(); }

}  // namespace plat
