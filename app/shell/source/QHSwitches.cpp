#include "app/shell/h/QHSwitches.h"

#include <atomic>
#include <climits>
#include <cstdint>

#include "app/shell/h/QHIniContexts.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"

namespace {

std::atomic<QHCheatConsoleFactory> gConsoleFactory{nullptr};
std::atomic<QHLogSettingsRunner> gLogSettingsRunner{nullptr};

constexpr const char* kDebuggerReporter = "AppDebugger";
constexpr const char* kTitleBarReporter = "AppTitleBar";
constexpr const char* kConsoleReporter = "AppConsole";
constexpr const char* kLoadLogReporter = "AppLoadLog";
constexpr const char* kSessionReporters[] = {"AppSessionLoadLog", "AppSessionSaveLog", "AppSessionAllLog"};

// Makes a named output stream and installs it as one of the framework's
// standard streams; the framework keeps the only reference.
void InstallNamedStream(cIJBFrameWork& framework, int32_t kind, const char* name) {
    cJBRefPtr<cXKNamedOStream> stream(new cXKNamedOStream(name));
    framework.SetStdStream(kind, stream.Get());
}

// The cheat console, when a later subsystem supplies one: its output becomes
// a log reporter and its service joins the framework.
void AttachCheatConsole(cIJBFrameWork& framework, cIJBLogSystem& log) {
    QHCheatConsoleFactory factory = gConsoleFactory.load(std::memory_order_relaxed);
    if (!factory)
        return;
    cJBRefPtr<cIJBUnknown> console = cJBRefPtr<cIJBUnknown>::Adopt(factory());
    if (!console)
        return;
    cJBRefPtr<cXKOStream> output;
    if (console->QueryInterface(kJBIID_cXKOStream, output.ReceiveInto()) && output) {
        log.AddStreamReporter(kConsoleReporter, output.Get());
        log.SetReporterLevel(kConsoleReporter, kJBLogNoGroup, kJBLogAlways);
        log.SetFormatterPreset(kConsoleReporter, kJBLogAll, "OldTimestampOff");
        log.SetFormatterPreset(kConsoleReporter, kJBLogError, "NoPreset");
        log.SetFormatterPreset(kConsoleReporter, kJBLogWarning, "NoPreset");
    }
    cJBRefPtr<cIJBSystemService> service;
    if (console->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()) && service)
        framework.RegisterService(service.Get());
}

}  // namespace

void SetCheatConsoleFactory(QHCheatConsoleFactory factory) {
    gConsoleFactory.store(factory, std::memory_order_relaxed);
}

void SetLogSettingsRunner(QHLogSettingsRunner runner) {
    gLogSettingsRunner.store(runner, std::memory_order_relaxed);
}

int32_t AppendIniCommandLine(cIJBCommandLine& commandLine, const char* iniPath) {
    if (!iniPath || !*iniPath || !PathExists(cXKString(iniPath)))
        return 0;
    cXKString value;
    {
        cXKIniFileDerived ini(iniPath, nullptr, &commandLine);
        if (!ini.GetValue(kIniCommandLineSection, kIniCommandLineAppendKey, value))
            return 0;
    }
    // The command line's own splitting: runs of blanks separate arguments and
    // an argument in double quotes keeps its blanks.
    cJBCommandLine::ArgList pieces;
    SplitCommandLine(value.CStr(), value.Length(), pieces);
    int32_t added = 0;
    for (const cXKString& piece : pieces) {
        commandLine.InsertArg(piece.CStr(), commandLine.GetArgCount());
        ++added;
    }
    return added;
}

void AppendIniCommandLine() {
    cIJBFrameWork* framework = GetFrameWork();
    cIJBCommandLine* commandLine = framework ? framework->GetCommandLine() : nullptr;
    if (!commandLine)
        return;
    cXKString path;
    if (!GetUserDirectory(kDirGameIni, &path, 0, 0, kDataSetsAll))
        return;
    AppendIniCommandLine(*commandLine, path.CStr());
}

int32_t ParseDebugLevelSwitch(const char* text) {
    if (!text)
        return -1;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return -1;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX)
            return -1;  // far outside 0..2 either way
    }
    if (negative)
        n = -n;
    return n >= 0 && n <= 2 ? static_cast<int32_t>(n) : -1;
}

void ApplyLogSwitches(cIJBFrameWork& framework, const cIJBCommandLine& commandLine, cIJBLogSystem* log) {
    cXKString value;
    if (commandLine.FindSwitch(kSwitchJBDebugLevel, value, false)) {
        const int32_t level = ParseDebugLevelSwitch(value.CStr());
        if (level >= 0)
            framework.SetDebugLevel(level);
    }

    InstallNamedStream(framework, kJBStdOut, "StdOut");
    InstallNamedStream(framework, kJBStdErr, "StdErr");

    if (log) {
        log->SetReporterLevel(kDebuggerReporter, kJBLogNoGroup, kJBLogInfo);
        log->SetFormatterPreset(kDebuggerReporter, kJBLogAll, "OldTimestampOff");

        cJBRefPtr<cXKLogTitleReporter> titleBar(new cXKLogTitleReporter(kTitleBarReporter));
        log->AddReporter(kTitleBarReporter, titleBar.Get());
        log->SetReporterEnabled(kTitleBarReporter, false);

        AttachCheatConsole(framework, *log);
    }

    if (QHLogSettingsRunner runner = gLogSettingsRunner.load(std::memory_order_relaxed))
        runner();

    if (!log)
        return;
    value.SetCStr("");
    if (commandLine.FindSwitch(kSwitchLogServiceLevel, value, false)) {
        const int32_t level = log->ParseLevel(value.CStr());
        if (level != -1)
            log->SetMaxLevel(level);
    }
    if (commandLine.HasSwitch(kSwitchLoadLog))
        log->SetReporterEnabled(kLoadLogReporter, true);
    if (commandLine.HasSwitch(kSwitchSessionLog))
        for (const char* name : kSessionReporters)
            log->SetReporterEnabled(name, true);
}

void ApplyLogSwitches() {
    cIJBFrameWork* framework = GetFrameWork();
    const cIJBCommandLine* commandLine = framework ? framework->GetCommandLine() : nullptr;
    if (!commandLine)
        return;
    ApplyLogSwitches(*framework, *commandLine, GetLogSystem());
}
