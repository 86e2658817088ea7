// The application's part of a crash report, run for real in a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHStartupHooks.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatNamedMutex.h"
#include "testsupport/K2GTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime calls these on every allocation and
// release (not every compiler ships the header that declares them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                          void (*onRelease)(const volatile void*));
#define K2G_ALLOCATION_HOOKS 1
#endif

namespace {

#if K2G_ALLOCATION_HOOKS
// Stands for the heap's lock: while a thread holds it, every allocation and
// every release anywhere waits for it.
std::mutex gHeapLock;
std::atomic<bool> gHeapHeld{false};

void WaitForTheHeap() {
    if (gHeapHeld.load(std::memory_order_acquire)) {
        gHeapLock.lock();
        gHeapLock.unlock();
    }
}
void OnAllocate(const volatile void*, size_t) { WaitForTheHeap(); }
void OnRelease(const volatile void*) { WaitForTheHeap(); }
#endif

__attribute__((noinline)) void FaultHere() {
    volatile uintptr_t bad = 16;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

// The child's standard error goes to a file the test reads afterwards.
void StandardErrorTo(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0)
        _exit(5);
}

class CrashReport : public ::testing::Test, public k2gtest::TempFolder {
protected:
    CrashReport() : k2gtest::TempFolder("crashreport") {}
    void SetUp() override {
        Put("locks/.keep");
        Put("logs/.keep");
        plat::SetNamedObjectFolder(P("locks").c_str());
    }
    void TearDown() override { plat::SetNamedObjectFolder(nullptr); }

    // A fake uploader in the program folder that writes down its arguments.
    void PutUploader() {
        const std::string path = P("prog/" + std::string(kQHCrashUploaderName));
        Put("prog/" + std::string(kQHCrashUploaderName),
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + P("uploaded.txt") + "'\n");
        ASSERT_EQ(0, chmod(path.c_str(), 0755));
    }

    // In the child: the application with its logs and program folders here,
    // ready for a fault, its standard error going to stderr.txt.
    static cQHApplication* PreparedApplication(const char* commandLine, const std::string& folder) {
        StandardErrorTo(folder + "stderr.txt");
        cJBCommandLine line(commandLine);
        auto* directories = new cQHGameDirectories;
        directories->SetDirectory(kDirLogs, 0, (folder + "logs/").c_str(), true, kDataSetsAll);
        directories->SetDirectory(kDirProgram, 0, (folder + "prog/").c_str(), true, kDataSetsAll);
        auto* app = new cQHApplication(kQHCLSID_Application, "The Kyns 2", line, directories);
        app->AddRef();
        app->PrepareCrashReport();
        app->GetCrashReporter().SetSettleMilliseconds(0);
        return app;
    }

    std::string OnlyReport() {
        for (const auto& entry : std::filesystem::directory_iterator(P("logs")))
            if (entry.path().filename().string().rfind("Kyns2Exception ", 0) == 0)
                return Get("logs/" + entry.path().filename().string());
        return std::string();
    }
};

// A fault while another thread holds the heap's lock: the report, the extra
// lines, the crash box and the uploader all happen without allocating, and
// the process ends with the crash status long before the alarm.
TEST_F(CrashReport, AFaultWhileTheHeapIsLockedStillReportsAndEnds) {
#if !K2G_ALLOCATION_HOOKS
    GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#else
    PutUploader();
    const std::string folder = P("");

    EXPECT_EXIT(
        {
            PreparedApplication("Kyns2Game -installUserData", folder);
            plat::CrashSetAlarmSeconds(20);
            // Without the fix the handler would wait for the heap forever:
            // this ends such a child with a status of its own.
            std::thread([] {
                sleep(60);
                _exit(3);
            }).detach();
            __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnRelease);
            std::atomic<bool> held{false};
            std::thread([&held] {
                gHeapLock.lock();
                gHeapHeld.store(true, std::memory_order_release);
                held.store(true, std::memory_order_release);
                for (;;)
                    pause();
            }).detach();
            while (!held.load(std::memory_order_acquire))
                sched_yield();
            FaultHere();
        },
        ::testing::ExitedWithCode(255), "");

    EXPECT_EQ("The Kyns 2: \n", Get("stderr.txt"));
    const std::string report = OnlyReport();
    cXKString host;
    GetComputerNameText(host, nullptr);
    EXPECT_NE(std::string::npos, report.find("Exception code: 0xC0000005")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nExtra Exception Data:\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("Shutdown: 0\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("HostName: " + std::string(host.CStr()) + "\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("MemoryUsage: ")) << report;
    EXPECT_NE(std::string::npos, report.find("Extra Exception Data End:")) << report;
    EXPECT_EQ("-logDir:" + P("logs/") + "\n-noLog\n", Get("uploaded.txt"));
#endif
}

// The crash box line follows the texts it is made of, and "quietCrash" and
// "noExceptionUpload" keep the box and the uploader out of the crash.
TEST_F(CrashReport, QuietCrashesShowNoBoxAndRunNoUploader) {
    PutUploader();
    const std::string folder = P("");
    EXPECT_EXIT(
        {
            cQHApplication* app =
                PreparedApplication("Kyns2Game -installUserData -quietCrash -noExceptionUpload", folder);
            if (std::string(app->GetCrashBoxLine()) != "The Kyns 2: \n")
                _exit(4);
            FaultHere();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_NE(std::string::npos, OnlyReport().find("Extra Exception Data End:"));
    EXPECT_EQ("", Get("stderr.txt"));
    EXPECT_FALSE(std::filesystem::exists(P("uploaded.txt")));
}

}  // namespace
