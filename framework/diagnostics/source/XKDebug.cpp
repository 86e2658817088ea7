#include "framework/diagnostics/h/XKDebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "platform/h/PlatDebug.h"
#include "platform/h/PlatEnv.h"
#include "platform/h/PlatMessageBox.h"
#include "platform/h/PlatProcess.h"

namespace {

// The second button (Retry) is the default answer of the assert box.
constexpr uint32_t kMbDefaultButton2 = 0x100;

std::atomic<int32_t> gDebugLevel{0};
std::atomic<XKWindowOfThisThread> gWindowCheck{nullptr};

// Boxes shown while a framework exists come one at a time. Made during
// static initialisation and never destroyed: a worker thread may still
// assert while the program's statics go away.
cXKCriticalSection& AssertLock() {
    static cXKCriticalSection* lock = new cXKCriticalSection;
    return *lock;
}
[[maybe_unused]] cXKCriticalSection& gAssertLockAtStart = AssertLock();

// The level that Report works at: the framework's while one exists, else
// what JBFRAMEWORK_DEBUG_LEVEL says. A value of 2 in the environment leaves
// the stored level as it is, and so does a value that does not fit.
int32_t RefreshDebugLevel(cIJBFrameWork* framework) {
    if (framework) {
        gDebugLevel.store(framework->GetDebugLevel(), std::memory_order_relaxed);
    } else {
        std::string value;  // short values stay in the string's own buffer
        if (plat::GetEnv("JBFRAMEWORK_DEBUG_LEVEL", value) && !value.empty() && value.size() < 16) {
            const int32_t level = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
            if (level != 2)
                gDebugLevel.store(level, std::memory_order_relaxed);
        }
    }
    return gDebugLevel.load(std::memory_order_relaxed);
}

cXKOStream* StandardStream(cIJBFrameWork* framework, bool first) {
    return first ? framework->GetStdOut() : framework->GetStdErr();
}

void SendAssertMessage(cIJBFrameWork* framework, uint32_t id) {
    void* found = nullptr;
    if (!framework->FindService(kJBSID_MessageServer2, kJBIID_cIJBWinMessageServer, &found) || !found)
        return;
    auto* server = static_cast<cIJBWinMessageServer*>(found);
    struct Release {
        cIJBWinMessageServer* s;
        ~Release() { s->Release(); }
    } release{server};
    cJBWinMessage record;
    record.kind = id;
    server->Send(record);
}

}  // namespace

// ---------------------------------------------------------------- levels

int32_t XKDebugKindLevel(int32_t kind) {
    switch (kind & 0xF) {
    case 0:
    case 1:
    case 2:
    case 6:
        return kJBLogError;
    case 3:
        return kJBLogWarning;
    case 4:
        return kJBLogDebug;
    case 5:
    case 7:
        return kJBLogInfo;
    default:
        return -1;
    }
}

int32_t XKGetDebugLevel() { return gDebugLevel.load(std::memory_order_relaxed); }
void XKSetDebugLevel(int32_t level) { gDebugLevel.store(level, std::memory_order_relaxed); }

void XKSetWindowOfThisThreadCheck(XKWindowOfThisThread check) {
    gWindowCheck.store(check, std::memory_order_relaxed);
}

void XKDebugBreak() { plat::DebugBreak(); }

// ---------------------------------------------------------------- the record

cXKDebugMessage::cXKDebugMessage(int32_t kind, const char* file, int32_t line) : mFile(file), mLine(line) {
    const uint32_t k = static_cast<uint32_t>(kind) & 0xF;
    uint32_t flags = k << 4 | kWriteText | kWithLocation;
    if (k != 8) {
        if (k == 4 || k == 5)
            flags &= ~kWithLocation;
        if (k == 4 || k == 5 || k == 7)
            flags |= kUseFirstStream;
        if (k == 0 || k == 1 || k == 2 || k == 6)
            flags |= kShowBox;
    }
    mFlags.store(flags, std::memory_order_relaxed);
}

int cXKDebugMessage::Printf(const char* format, ...) {
    if (!format)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return Report(text);
}

int cXKDebugMessage::Report(const char* text) {
    const uint32_t flags = GetFlags();
    if (!(flags & (kShowBox | kWriteText)) || !text)
        return kXKAssertContinue;
    int result = kXKAssertContinue;
    try {
        const char* locationFile = (flags & kWithLocation) ? mFile : nullptr;
        const bool firstStream = (flags & kWriteText) && (flags & kUseFirstStream);
        cIJBFrameWork* framework = GetFrameWork();
        const int32_t level = RefreshDebugLevel(framework);
        // Levels below 0 are silent like 0; levels above 2 act like 2.
        if (level <= 0)
            return kXKAssertContinue;
        const bool box = level >= 2 && (flags & kShowBox);
        bool write = (flags & kWriteText) != 0;

        RouteToLogSystem(-1, GetKind(), kXKAssertChannel, text, nullptr, mFile, mLine, write);
        if (write)
            WriteDebugText(framework ? StandardStream(framework, firstStream) : nullptr, text, locationFile, mLine);
        if (box) {
            result = framework ? ShowAssertBoxLocked(framework, text, locationFile, mLine)
                               : ShowAssertBox(0, text, locationFile, mLine);
            if (result == kXKAssertIgnore)
                mFlags.fetch_and(~(kShowBox | kWriteText), std::memory_order_relaxed);
        }
    } catch (...) {
        plat::DebuggerOutput(text);
    }
    return result;
}

int cXKDebugMessage::Log(const char* channel, int32_t level, const char* format, ...) {
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    try {
        bool write = true;
        RouteToLogSystem(level, GetKind(), channel, format, &args, mFile, mLine, write);
        if (write) {
            char text[1024];
            va_list copy;
            va_copy(copy, args);
            std::vsnprintf(text, sizeof text, format, copy);
            va_end(copy);
            cIJBFrameWork* framework = GetFrameWork();
            cXKOStream* stream =
                framework ? StandardStream(framework, (GetFlags() & kUseFirstStream) != 0) : nullptr;
            WriteDebugText(stream, text, mFile, mLine);
        }
    } catch (...) {
        plat::DebuggerOutput(format);
    }
    va_end(args);
    return 0;
}

// ---------------------------------------------------------------- free functions

void WriteDebugText(cXKOStream* stream, const char* text, const char* file, int32_t line) {
    if (!text)
        return;
    char located[1024];
    const char* out = text;
    if (file) {
        // A long text is cut to the buffer, as the output line allows.
        if (std::snprintf(located, sizeof located, "%s (%d): %s", file, static_cast<int>(line), text) >= 0)
            out = located;
    }
    if (stream && stream->WriteCString(out))
        return;
    plat::DebuggerOutput(out);
    plat::AppendDebugOutputFile(out);
}

void RouteToLogSystem(int32_t level, int32_t kind, const char* channel, const char* format, va_list* args,
                      const char* file, int32_t line, bool& write) {
    cIJBFrameWork* framework = GetFrameWork();
    if (!framework)
        return;
    void* found = nullptr;
    if (!framework->FindService(kJBSID_LogSystem, kJBIID_cIJBLogSystem, &found) || !found)
        return;
    auto log = cJBRefPtr<cIJBLogSystem>::Adopt(static_cast<cIJBLogSystem*>(found));
    void* serviceFound = nullptr;
    if (!log->QueryInterface(kJBIID_cIJBSystemService, &serviceFound) || !serviceFound)
        return;
    auto service = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(serviceFound));
    if (!service->IsServiceRunning())
        return;
    if (level == -1)
        level = XKDebugKindLevel(kind);
    if (args) {
        // The caller may still need its list: the log system consumes a copy.
        va_list copy;
        va_copy(copy, *args);
        struct End {
            va_list* l;
            ~End() { va_end(*l); }
        } end{&copy};
        log->LogV(file, line, channel, level, format, &copy);
    } else {
        log->LogV(file, line, channel, level, format, nullptr);
    }
    write = false;
}

int ShowAssertBox(JBWord owner, const char* text, const char* file, int32_t line) {
    char caption[1200];
    std::string exe;
    if (plat::GetExecutablePath(exe))
        std::snprintf(caption, sizeof caption, "Assert failed - %s (process id: %d)", exe.c_str(),
                      static_cast<int>(plat::CurrentProcessId()));
    else
        std::snprintf(caption, sizeof caption, "Assert failed");
    char body[2400];
    const char* t = text ? text : "";
    if (file)
        std::snprintf(body, sizeof body,
                      "%sFailed in %s at line %d\nAbort to break, Retry to continue, Ignore to remove assert", t,
                      file, static_cast<int>(line));
    else
        std::snprintf(body, sizeof body, "%sFailed\nAbort to break, Retry to continue, Ignore to remove assert", t);
    const int32_t answer =
        plat::MessageBox(owner, body, caption,
                         plat::kMbAbortRetryIgnore | plat::kMbIconWarning | kMbDefaultButton2 | plat::kMbTaskModal |
                             plat::kMbTopmost);
    switch (answer) {
    case plat::kIdRetry:
        return kXKAssertContinue;
    case plat::kIdIgnore:
        return kXKAssertIgnore;
    default:
        return kXKAssertAbort;
    }
}

int ShowAssertBoxLocked(cIJBFrameWork* framework, const char* text, const char* file, int32_t line) {
    if (!framework)
        return ShowAssertBox(0, text, file, line);
    ScopedLock lock(AssertLock());
    SendAssertMessage(framework, kMsgAssertBoxOpening);
    JBWord owner = 0;
    void* found = nullptr;
    if (framework->QueryInterface(kJBIID_cIJBFrameWorkW32, &found) && found) {
        auto* windows = static_cast<cIJBFrameWorkW32*>(found);
        const JBWord window = windows->GetMainWindow();
        windows->Release();
        // A box owned by another thread's window would wait on that thread.
        const XKWindowOfThisThread check = gWindowCheck.load(std::memory_order_relaxed);
        if (window && check && check(window))
            owner = window;
    }
    const int result = ShowAssertBox(owner, text, file, line);
    SendAssertMessage(framework, kMsgAssertBoxClosed);
    return result;
}
