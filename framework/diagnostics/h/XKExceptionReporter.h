#pragma once
// Crash reports and the stack services they share with the memory reports.
//
// cXKExceptionReporter turns a fatal fault (a signal caught by the platform
// layer) into a plain-text report in its report folder, tells its listeners
// so that they can add lines, and ends the process. Everything the report
// needs is prepared when the reporter is made or changed: at the fault it
// writes from fixed buffers and never allocates or takes one of our locks.
//
// cXKStackTracer captures and describes call stacks of the running thread
// (outside signal context); cXKProcessMemoryInfo reads the process's memory
// counters; cXKDebugHelp is the process-wide record of the symbol services.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cIJBMessage;
class cIJBMessageTarget;
namespace plat {
struct CrashInfo;
}

// Notifications sent to the listeners as framework messages of these ids.
constexpr uint32_t kMsgExceptionReportBegin = 0x0B627AD2;         // before the report is written
constexpr uint32_t kMsgExceptionReportEnd = 0x0B627AD3;           // after the report is closed
constexpr uint32_t kMsgExceptionReportExtraData = 0x0B627AD4;     // after the header lines
constexpr uint32_t kMsgExceptionReportExtraDataEnd = 0x0B627AD5;  // at the end of the report

// Answers of HandleException.
constexpr int32_t kXKExceptionContinueSearch = 0;
constexpr int32_t kXKExceptionExecuteHandler = 1;

// A report that is already this long ends the process unwritten, and the
// call-stack walk stops once the report reaches it.
constexpr uint64_t kXKExceptionReportMaxBytes = 200000;
constexpr uint32_t kXKExceptionMaxFrames = 500;

// The name of a standard exception code ("ACCESS_VIOLATION"), or "" for a
// code without one. Never null.
const char* GetExceptionName(uint32_t code);

class cXKExceptionReporter final {
public:
    // Makes this the process's reporter and installs it. A second reporter
    // while one exists is not installed and never becomes the process's one.
    cXKExceptionReporter();
    ~cXKExceptionReporter();
    cXKExceptionReporter(const cXKExceptionReporter&) = delete;
    cXKExceptionReporter& operator=(const cXKExceptionReporter&) = delete;

    // The process's reporter, or null.
    static cXKExceptionReporter* Get();

    // True installs the fault handlers (keeping the ones they replace), false
    // puts the kept ones back. True.
    bool Install(bool install);
    bool IsInstalled() const;
    // Set: HandleException answers kXKExceptionExecuteHandler after the
    // report (the process still ends: nothing returns into faulting code).
    void SetReturnHandled(bool returnHandled);
    // The folder of the reports; a separator is appended when missing.
    void SetReportDirectory(const cIJBString& path);
    void SetReportDirectory(const char* path);
    // Base names of the text report and the minidump (never written here).
    void SetFileNames(const char* reportBaseName, const char* minidumpBaseName);
    // Appended with a reference; receives the notifications in list order.
    void AddListener(cIJBMessageTarget* listener);
    // Drops the first entry of listener and its reference; false when it is
    // not listening. A listener that owns the reporter calls this before it
    // goes, or the two keep each other alive.
    bool RemoveListener(cIJBMessageTarget* listener);
    // From a listener during a notification: one "name: value" line, the
    // first after each notification preceded by the extra-data heading.
    // Does nothing when no report is being written.
    void WriteExtraData(const char* name, const char* value);

    // Writes the report for the fault and tells the listeners. Without
    // return-handled and without a debugger the process ends here with exit
    // status 255; with a debugger attached the answer is continue-search so
    // that the debugger sees the fault. Safe in a signal handler.
    int32_t HandleException(const plat::CrashInfo& info);

    // Paths of the last report (time-stamped once a fault was handled).
    const char* GetReportPath() const { return mReportPath; }
    const char* GetMinidumpPath() const { return mMinidumpPath; }
    const cXKString& GetReportDirectory() const { return mDirectory; }
    // Pause after the report before the process ends, so that other threads
    // can finish their output; 1000 ms unless set (tests shorten it).
    void SetSettleMilliseconds(uint32_t milliseconds) { mSettleMs.store(milliseconds, std::memory_order_relaxed); }

    // Time-stamps both paths from the local time, creating the folder (with
    // its parents) or falling back to the executable's folder.
    void BuildReportFileNames();

private:
    void PrepareVersionSection();
    void NotifyListeners(uint32_t id);
    void WriteExceptionReport(const plat::CrashInfo& info);
    void WriteExtraDataSection(uint32_t id);
    void WriteRegisters(const plat::CrashInfo& info);
    void WriteFramePointerStack(const plat::CrashInfo& info);
    void WriteLoadedModules();
    void WriteStackData(const plat::CrashInfo& info);
    void WriteInstructionData(const plat::CrashInfo& info);
    void WriteHexDump(uint64_t start, const uint8_t* bytes, uint32_t count, uint32_t groupsPerLine,
                      uint32_t groupSize, uint32_t alignment);
    // The report is written through this fixed buffer: nothing allocates.
    void Put(const char* text);
    void PutChars(const char* text, std::size_t n);
    void PutHex(uint64_t value, int digits, bool upper = false);
    void PutDecimal(int64_t value, int width = 0, char fill = ' ');
    void PutUnsigned(uint64_t value, int width = 0, char fill = ' ');
    void EndLine();  // CR LF
    void Line(const char* text) { Put(text); EndLine(); }
    void Flush();

    cXKString mDirectory;
    cXKString mReportBaseName{"Exception Report"};
    cXKString mMinidumpBaseName{"Minidump"};
    cXKString mExecutableDirectory;
    cXKString mVersionSection;  // the fixed lines of the version section, CR LF ended
    char mReportPath[4096] = {};
    char mMinidumpPath[4096] = {};
    std::atomic<int> mReportFile{-1};
    uint64_t mReportBytes = 0;  // the report's size, flushed or not
    char mOut[4096] = {};
    std::size_t mOutUsed = 0;
    std::atomic<bool> mReturnHandled{false};
    std::atomic<bool> mInstalled{false};
    std::atomic<bool> mExtraDataWritten{false};
    std::atomic<uint32_t> mSettleMs{1000};
    std::vector<cIJBMessageTarget*, JBAllocator<cIJBMessageTarget*>> mListeners;
    cIJBMessage* mMessages[4] = {};  // made in advance: the handler allocates nothing
};

// True when a debugger (any tracer) is attached; asked once, then remembered.
bool IsDebuggerAttached();
// Removes the fault handlers and ends the process at once with status 255.
[[noreturn]] void TerminateNow();

// One loaded module: where it lies and its file.
struct sXKModuleRecord {
    cXKString path;
    cXKString name;
    JBWord base = 0;
    JBWord size = 0;
};

// The symbol services of the process. There is no debug-help library on this
// system: Init answers false, no minidump is written and call stacks come
// from the system's unwinder and dynamic symbols (cXKStackTracer).
class cXKDebugHelp final {
public:
    static cXKDebugHelp& Get();
    bool Init();
    void Cleanup();
    bool IsInitialised() const { return mInitialised; }
    bool HasDetailedSymbols() const { return mDetailedSymbols; }
    uint32_t GetProcessId() const { return mProcessId; }

private:
    uint32_t mProcessId = 0;
    bool mInitialised = false;
    bool mModulesLoaded = false;
    bool mDetailedSymbols = false;
};

// Call stacks of the running thread and readable texts for code addresses.
class cXKStackTracer {
public:
    static constexpr uint32_t kFlagFullSourcePaths = 1;

    explicit cXKStackTracer(uint32_t flags = kFlagFullSourcePaths) : mFlags(flags) {}
    virtual ~cXKStackTracer() = default;

    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }

    // Return addresses of the running thread, innermost first; the first is
    // the one inside the function that called CaptureCallStack (the tracer's
    // own frame is skipped). count gives the room and receives the number
    // stored, which is also returned.
    uint32_t CaptureCallStack(JBWord* addresses, uint32_t& count);
    // "file(line): symbol", "unknown.cpp(??): symbol" or
    // "unknown.cpp(??): 0xSSSS:0xOOOOOOOO module". Remembered per address for
    // the life of the process.
    void DescribeAddress(cIJBString& out, JBWord address, bool withSource);
    // The loaded modules as (name, size). True.
    bool GetLoadedModules(bool loadAtOnce, std::vector<sXKModuleRecord>& out);
    // Refreshes the module list that addresses are looked up in. True.
    bool EnsureModulesLoaded();

private:
    uint32_t mFlags;
};

// The process's memory counters, in bytes (the fault count in faults).
struct sXKProcessMemoryCounters {
    uint64_t workingSet = 0;
    uint64_t peakWorkingSet = 0;
    uint64_t pagefileUsage = 0;
    uint64_t peakPagefileUsage = 0;
    uint32_t pageFaultCount = 0;
};

class cXKProcessMemoryInfo {
public:
    // Reads the counters; copies them to out when given. False when the
    // system does not tell (the values are then left as they were).
    bool Update(sXKProcessMemoryCounters* out = nullptr);
    // Each reads the counters first while its value is still 0.
    uint64_t GetWorkingSet();
    uint64_t GetPeakWorkingSet();
    uint64_t GetPagefileUsage();
    uint64_t GetPeakPagefileUsage();
    uint32_t GetPageFaultCount();

private:
    sXKProcessMemoryCounters mCounters;
};
