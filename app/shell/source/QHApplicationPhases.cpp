#include "app/shell/h/QHApplicationPhases.h"

#include <atomic>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"

namespace {

std::atomic<cIJBUnknown*> gPhasesApplication{nullptr};

}  // namespace

cIJBUnknown* GetPhasesApplication() { return gPhasesApplication.load(std::memory_order_relaxed); }

int32_t RunApplicationPhases(cJBFrameWork* framework, cIJBUnknown* application,
                             const cIJBCommandLine& commandLine) {
    if (!framework || !application)
        return -1;
    cJBRefPtr<cIJBApplication> app;
    if (!application->QueryInterface(kJBIID_cIJBApplication, app.ReceiveInto()))
        return -1;

    SetGlobalFrameWork(framework);
    SetGlobalApp(app.Get());
    gPhasesApplication.store(application, std::memory_order_relaxed);

    if (FrameWorkStartUp(commandLine, false))
        FrameWorkRun();
    FrameWorkShutDown();

    gPhasesApplication.store(nullptr, std::memory_order_relaxed);
    int32_t exitCode = GetFrameWorkExitCode();
    app.Reset();
    return exitCode;
}
