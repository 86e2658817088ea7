// The program's entry point.

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHFailureHooks.h"
#include "app/shell/h/QHFrameWork.h"
#include "app/shell/h/QHGameDirectories.h"
#include "framework/diagnostics/h/JBMemoryReport.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatMessageQueue.h"
#include "platform/h/PlatTermination.h"
#include "platform/h/PlatThread.h"

namespace {

// The two objects of the whole run. The application is released before the
// framework goes, the reverse of their construction.
cQHFrameWork& FrameWorkObject() {
    static cQHFrameWork framework;
    return framework;
}

struct ApplicationHolder {
    cQHApplication* application = nullptr;
    ~ApplicationHolder() {
        if (!application)
            return;
        // The crash reporter inside the application holds the application
        // as its listener; that reference must go before the last one.
        while (application->GetCrashReporter().RemoveListener(application)) {
        }
        application->Release();
    }
};

cQHApplication& ApplicationObject(const cIJBCommandLine& commandLine) {
    static ApplicationHolder holder;
    if (!holder.application) {
        holder.application =
            new cQHApplication(kQHCLSID_Application, GetFatalText(eQHFatalText::kAppTitle), commandLine);
        holder.application->AddRef();
    }
    return *holder.application;
}

}  // namespace

int main(int argc, char** argv) {
    // A failure the program cannot unwind from (an exception escaping, a
    // pure virtual call) becomes a fault that the crash reporter writes up.
    InstallRunTimeFailureHooks();

    // The arguments as the system gave them, with the command line's text
    // rebuilt from them (arguments holding blanks in quotes).
    cJBCommandLine commandLine(argc, argv);

    if (!commandLine.HasSwitch("memoryReport")) {
        if (cJBMemoryReport* report = GetMemoryReport())
            report->ClearMemoryReportFlag();
    }

    // "%GameDataDir%" in INI files resolves through the application's
    // directory table from the first INI file read on.
    QHConnectIniGameDataDir();

    // Ctrl-C, SIGTERM and SIGHUP end the run as a close request does; a
    // second one while it ends ends the process at once.
    plat::EnsureMessageQueue();
    plat::TerminationRequestsInstall(plat::CurrentThreadId(), plat::kWmClose);

    cQHFrameWork& framework = FrameWorkObject();
    cQHApplication& application = ApplicationObject(commandLine);
    const int32_t result =
        RunApplication(&framework, static_cast<cIJBSystemService*>(&application), commandLine);
    plat::TerminationRequestsUninstall();
    // The process status is 8 bits: -1 becomes 255.
    return static_cast<int>(static_cast<uint8_t>(result));
}
