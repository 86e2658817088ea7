#include "framework/diagnostics/h/XKExceptionReporter.h"

#include <cstring>
#include <string>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/XKSysInfo.h"
#include "platform/h/PlatCrash.h"
#include "platform/h/PlatProcess.h"

namespace {

std::atomic<cXKExceptionReporter*> gReporter{nullptr};

// -1 until asked, then 0 or 1.
std::atomic<int> gDebuggerAttached{-1};

constexpr uint64_t kStackWindow = 384;
constexpr uint64_t kCodeWindow = 128;

int TopLevelFilter(const plat::CrashInfo& info, void*) {
    cXKExceptionReporter* reporter = gReporter.load(std::memory_order_acquire);
    return reporter ? reporter->HandleException(info) : kXKExceptionContinueSearch;
}

// Appends to a fixed, terminated buffer; text that does not fit is cut.
struct FixedText {
    char* buffer;
    std::size_t size;
    std::size_t used = 0;

    FixedText(char* b, std::size_t s) : buffer(b), size(s) { buffer[0] = '\0'; }
    void Add(const char* text) {
        for (; text && *text && used + 1 < size; ++text)
            buffer[used++] = *text;
        buffer[used] = '\0';
    }
    void AddNumber(uint32_t value, int digits) {
        char t[12];
        for (int i = digits - 1; i >= 0; --i) {
            t[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        t[digits] = '\0';
        Add(t);
    }
};

const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

}  // namespace

// ---------------------------------------------------------------- names

const char* GetExceptionName(uint32_t code) {
    struct Entry {
        uint32_t code;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {0x80000001, "GUARD_PAGE"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0x80000003, "BREAKPOINT"},
        {0x80000004, "SINGLE_STEP"},
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "INT_OVERFLOW"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0xC00000FD, "STACK_OVERFLOW"},
        // There is no system message table here; abort() is the one other
        // code the fault handlers produce, so it gets a name of its own.
        {0x40000015, "FATAL_APP_EXIT"},
    };
    for (const Entry& e : kNames)
        if (e.code == code)
            return e.name;
    return "";
}

// ---------------------------------------------------------------- reporter

cXKExceptionReporter::cXKExceptionReporter() {
    std::string exe;
    if (plat::GetExecutablePath(exe)) {
        const std::size_t slash = exe.find_last_of('/');
        mExecutableDirectory = cXKString(exe.substr(0, slash == std::string::npos ? 0 : slash + 1));
    }
    mDirectory = mExecutableDirectory;
    FixedText(mReportPath, sizeof(mReportPath)).Add("Exception Report.txt");
    FixedText(mMinidumpPath, sizeof(mMinidumpPath)).Add("Minidump.mdmp");
    PrepareVersionSection();
    static const uint32_t kIds[4] = {kMsgExceptionReportBegin, kMsgExceptionReportExtraData,
                                     kMsgExceptionReportExtraDataEnd, kMsgExceptionReportEnd};
    for (int i = 0; i < 4; ++i)
        mMessages[i] = JBNewMessage(kIds[i]);
    IsDebuggerAttached();  // asked now, so the handler only reads the answer
    cXKExceptionReporter* expected = nullptr;
    if (gReporter.compare_exchange_strong(expected, this, std::memory_order_acq_rel))
        Install(true);
}

cXKExceptionReporter::~cXKExceptionReporter() {
    if (gReporter.load(std::memory_order_acquire) == this) {
        Install(false);
        gReporter.store(nullptr, std::memory_order_release);
    }
    for (cIJBMessageTarget* listener : mListeners)
        listener->Release();
    for (cIJBMessage*& message : mMessages) {
        if (message)
            message->Release();
        message = nullptr;
    }
}

cXKExceptionReporter* cXKExceptionReporter::Get() { return gReporter.load(std::memory_order_acquire); }

bool cXKExceptionReporter::Install(bool install) {
    if (gReporter.load(std::memory_order_acquire) != this)
        return true;  // only the process's reporter owns the handlers
    if (install && !mInstalled.load()) {
        plat::CrashRefreshTimeZone();
        mInstalled.store(plat::CrashInstall(&TopLevelFilter, nullptr));
    } else if (!install && mInstalled.load()) {
        plat::CrashUninstall();
        mInstalled.store(false);
    }
    return true;
}

bool cXKExceptionReporter::IsInstalled() const { return mInstalled.load(); }

void cXKExceptionReporter::SetReturnHandled(bool returnHandled) { mReturnHandled.store(returnHandled); }

void cXKExceptionReporter::SetReportDirectory(const cIJBString& path) { SetReportDirectory(path.CStr()); }

void cXKExceptionReporter::SetReportDirectory(const char* path) {
    mDirectory.SetCStr(path ? path : "");
    const uint32_t n = mDirectory.Length();
    if (n == 0 || (mDirectory.CStr()[n - 1] != '/' && mDirectory.CStr()[n - 1] != '\\'))
        mDirectory.AppendCStr("/");
    // The zone may have changed since the handlers went in; this is a calm
    // moment to look again.
    plat::CrashRefreshTimeZone();
}

void cXKExceptionReporter::SetFileNames(const char* reportBaseName, const char* minidumpBaseName) {
    if (reportBaseName)
        mReportBaseName.SetCStr(reportBaseName);
    if (minidumpBaseName)
        mMinidumpBaseName.SetCStr(minidumpBaseName);
}

void cXKExceptionReporter::AddListener(cIJBMessageTarget* listener) {
    if (!listener)
        return;
    listener->AddRef();
    mListeners.push_back(listener);
}

bool cXKExceptionReporter::RemoveListener(cIJBMessageTarget* listener) {
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
        if (*it == listener) {
            mListeners.erase(it);
            listener->Release();
            return true;
        }
    }
    return false;
}

void cXKExceptionReporter::WriteExtraData(const char* name, const char* value) {
    if (mReportFile.load() < 0)
        return;
    if (!mExtraDataWritten.exchange(true))
        Line("\r\nExtra Exception Data:\r\n");
    Put(name ? name : "");
    Put(": ");
    Put(value ? value : "");
    EndLine();
}

void cXKExceptionReporter::PrepareVersionSection() {
    cXKString section;
    std::string exe;
    if (plat::GetExecutablePath(exe) && !exe.empty()) {
        section.AppendCStr("Application/module path: ").AppendCStr(exe.c_str()).AppendCStr("\r\n");
    }
    cXKVersionInfo version;
    cXKString value;
    if (version.GetFileDescription(value) && value.Length() > 0)
        section.AppendCStr("Application/module version name: ").AppendCStr(value.CStr()).AppendCStr("\r\n");
    if (version.GetFileVersion(value) && value.Length() > 0)
        section.AppendCStr("Application/module version: ").AppendCStr(value.CStr()).AppendCStr("\r\n");
    if (version.GetDebugVersion(value) && value.Length() > 0)
        section.AppendCStr("Application/module debug version: ").AppendCStr(value.CStr()).AppendCStr("\r\n");
    if (GetOSVersionText(value) && value.Length() > 0)
        section.AppendCStr("System version: ").AppendCStr(value.CStr()).AppendCStr("\r\n");
    mVersionSection = section;
}

void cXKExceptionReporter::BuildReportFileNames() {
    const char* directory = mDirectory.CStr();
    if (!plat::CrashDirectoryExists(directory) && !plat::CrashMakeDirectories(directory))
        directory = mExecutableDirectory.CStr();
    const plat::CrashTime t = plat::CrashLocalTime();
    auto build = [&](char* buffer, std::size_t size, const cXKString& base, const char* extension) {
        FixedText text(buffer, size);
        text.Add(directory);
        text.Add(base.CStr());
        text.Add(" ");
        text.AddNumber(t.year % 10000, 4);
        text.Add(".");
        text.AddNumber(t.month, 2);
        text.Add(".");
        text.AddNumber(t.day, 2);
        text.Add(" ");
        text.AddNumber(t.hour, 2);
        text.Add(".");
        text.AddNumber(t.minute, 2);
        text.Add(".");
        text.AddNumber(t.second, 2);
        text.Add(extension);
    };
    build(mReportPath, sizeof(mReportPath), mReportBaseName, ".txt");
    build(mMinidumpPath, sizeof(mMinidumpPath), mMinidumpBaseName, ".mdmp");
}

void cXKExceptionReporter::NotifyListeners(uint32_t id) {
    cIJBMessage* message = nullptr;
    for (cIJBMessage* m : mMessages)
        if (m && m->GetType() == id)
            message = m;
    if (!message)
        return;
    for (std::size_t i = 0; i < mListeners.size(); ++i) {
        try {
            mListeners[i]->DoMessage(message);
        } catch (...) {
            // A listener that fails must not stop the report.
        }
    }
}

PLAT_FAULT_PATH int32_t cXKExceptionReporter::HandleException(const plat::CrashInfo& info) {
    BuildReportFileNames();
    NotifyListeners(kMsgExceptionReportBegin);
    // No minidump: there is no dump writer on this system.
    WriteExceptionReport(info);
    NotifyListeners(kMsgExceptionReportEnd);
    plat::CrashSleepMilliseconds(mSettleMs.load(std::memory_order_relaxed));
    if (mReturnHandled.load())
        return kXKExceptionExecuteHandler;
    if (!IsDebuggerAttached())
        TerminateNow();
    return kXKExceptionContinueSearch;
}

// ---------------------------------------------------------------- writing

void cXKExceptionReporter::Flush() {
    const int fd = mReportFile.load();
    if (fd >= 0 && mOutUsed > 0)
        plat::CrashWrite(fd, mOut, mOutUsed);
    mOutUsed = 0;
}

void cXKExceptionReporter::PutChars(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (mOutUsed == sizeof(mOut))
            Flush();
        mOut[mOutUsed++] = text[i];
    }
    mReportBytes += n;
}

void cXKExceptionReporter::Put(const char* text) {
    if (text)
        PutChars(text, std::strlen(text));
}

void cXKExceptionReporter::PutHex(uint64_t value, int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char t[17];
    int n = 0;
    do {
        t[n++] = set[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < digits && n < 16)
        t[n++] = '0';
    char out[17];
    for (int i = 0; i < n; ++i)
        out[i] = t[n - 1 - i];
    PutChars(out, static_cast<std::size_t>(n));
}

void cXKExceptionReporter::PutUnsigned(uint64_t value, int width, char fill) {
    char t[24];
    int n = 0;
    do {
        t[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        PutChars(&fill, 1);
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = t[n - 1 - i];
    PutChars(out, static_cast<std::size_t>(n));
}

void cXKExceptionReporter::PutDecimal(int64_t value, int width, char fill) {
    if (value < 0) {
        PutChars("-", 1);
        PutUnsigned(0 - static_cast<uint64_t>(value), width > 0 ? width - 1 : 0, fill);
    } else {
        PutUnsigned(static_cast<uint64_t>(value), width, fill);
    }
}

void cXKExceptionReporter::EndLine() { PutChars("\r\n", 2); }

void cXKExceptionReporter::WriteExtraDataSection(uint32_t id) {
    mExtraDataWritten.store(false);
    Flush();
    NotifyListeners(id);
    if (mExtraDataWritten.load())
        Line("Extra Exception Data End:\r\n");
}

PLAT_FAULT_PATH void cXKExceptionReporter::WriteExceptionReport(const plat::CrashInfo& info) {
    const int fd = plat::CrashOpenFile(mReportPath);
    if (fd < 0)
        return;
    const int64_t existing = plat::CrashFileSize(fd);
    if (existing > static_cast<int64_t>(kXKExceptionReportMaxBytes)) {
        plat::CrashClose(fd);
        TerminateNow();
    }
    mOutUsed = 0;
    mReportBytes = existing > 0 ? static_cast<uint64_t>(existing) : 0;
    mReportFile.store(fd);

    const plat::CrashTime t = plat::CrashLocalTime();
    Put("Exception time: ");
    PutUnsigned(t.month, 2, '0');
    Put("/");
    PutUnsigned(t.day, 2, '0');
    Put("/");
    PutUnsigned(t.year);
    Put(", at ");
    PutUnsigned(t.hour, 2, '0');
    Put(":");
    PutUnsigned(t.minute, 2, '0');
    Put(":");
    PutUnsigned(t.second, 2, '0');
    Line(".");

    Put("Exception code: 0x");
    PutHex(info.code, 8, true);
    Put(" (");
    PutDecimal(static_cast<int32_t>(info.code));
    Put(") ");
    Put(GetExceptionName(info.code));
    Line(".");

    Put("Current thread ID: ");
    PutUnsigned(info.threadId);
    Put(" (0x");
    PutHex(info.threadId, 8);
    Line(").");

    Line("Version information:");
    Put(mVersionSection.CStr());
    uint64_t total = 0, available = 0;
    if (plat::CrashPhysicalMemory(total, available)) {
        Put("System memory: ");
        PutUnsigned(total >> 20);
        Put(" Megabytes total, ");
        PutUnsigned(available >> 20);
        Put(" Megabytes free.\r\n");
    }
    Put("Application/module configuration: ReleaseSRT\r\n");
    EndLine();

    WriteExtraDataSection(kMsgExceptionReportExtraData);

    plat::CrashModuleAddress where;
    plat::CrashLocateAddress(info.address, where);
    Put("Exception module:  ");
    Put(where.path);
    Line(".");
    Put("Exception address: 0x");
    PutHex(info.address, 8);
    Put(". Section:Offset: 0x");
    PutHex(where.section, 2);
    Put(":0x");
    PutHex(where.offset, 8);
    Line(".");

    WriteRegisters(info);
    // No debug-help library: the walk of our own, then the module list that
    // lets the offsets above be resolved later.
    Line("DbgHelp.dll load failed. Attempting manual stack walk...");
    WriteFramePointerStack(info);
    WriteLoadedModules();
    WriteStackData(info);
    WriteInstructionData(info);

    WriteExtraDataSection(kMsgExceptionReportExtraDataEnd);
    Flush();
    mReportFile.store(-1);
    plat::CrashClose(fd);
}

void cXKExceptionReporter::WriteRegisters(const plat::CrashInfo& info) {
    const plat::CrashRegisters& r = info.registers;
    Line("\r\nRegisters");
    const struct {
        const char* name;
        uint64_t value;
    } general[] = {{"RAX", r.rax}, {"RBX", r.rbx}, {"RCX", r.rcx}, {"RDX", r.rdx}, {"RSI", r.rsi},
                   {"RDI", r.rdi}, {"R8", r.r8},   {"R9", r.r9},   {"R10", r.r10}, {"R11", r.r11},
                   {"R12", r.r12}, {"R13", r.r13}, {"R14", r.r14}, {"R15", r.r15}};
    for (const auto& g : general) {
        Put("   ");
        Put(g.name);
        Put(std::strlen(g.name) == 2 ? ":  " : ": ");
        PutHex(g.value, 16);
        EndLine();
    }
    Put("   CS:RIP: ");
    PutHex(r.cs, 4);
    Put(":");
    PutHex(r.rip, 16);
    EndLine();
    Put("   SS:RSP: ");
    PutHex(r.ss, 4);
    Put(":");
    PutHex(r.rsp, 16);
    Put("  RBP:");
    PutHex(r.rbp, 16);
    EndLine();
    Put("   DS:");
    PutHex(r.ds, 4);
    Put("  ES:");
    PutHex(r.es, 4);
    Put("  FS:");
    PutHex(r.fs, 4);
    Put("  GS:");
    PutHex(r.gs, 4);
    EndLine();
    Put("   Flags: ");
    PutHex(r.flags, 8);
    EndLine();
}

void cXKExceptionReporter::WriteFramePointerStack(const plat::CrashInfo& info) {
    Line("Call stack:");
    Line("Address             Frame               Logical addr  Module.");
    auto frameLine = [this](uint64_t address, uint64_t frame) {
        plat::CrashModuleAddress where;
        plat::CrashLocateAddress(address, where);
        Put("0x");
        PutHex(address, 16);
        Put("  0x");
        PutHex(frame, 16);
        Put("  0x");
        PutHex(where.section, 4);
        Put(":0x");
        PutHex(where.offset, 8);
        Put(" ");
        Put(where.path);
        const char* symbol = nullptr;
        uint64_t displacement = 0;
        if (plat::CrashSymbolName(address, symbol, displacement)) {
            Put(" ");
            Put(symbol);
            Put("() + ");
            PutUnsigned(displacement);
        }
        Line(".");
    };
    frameLine(info.address, info.registers.rbp);

    // The system's unwinder sees through the signal frame and needs no frame
    // pointers; its frames start inside the handler, so the faulting
    // address marks where the faulting thread's own frames begin.
    static uint64_t frames[kXKExceptionMaxFrames + 64];
    const std::size_t count = plat::CrashBacktrace(frames, sizeof(frames) / sizeof(frames[0]));
    std::size_t first = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (frames[i] == info.address) {
            first = i + 1;
            break;
        }
    }
    uint32_t written = 1;
    if (first < count) {
        for (std::size_t i = first; i < count && written < kXKExceptionMaxFrames; ++i, ++written) {
            if (mReportBytes >= kXKExceptionReportMaxBytes)
                return;
            frameLine(frames[i], 0);
        }
        return;
    }

    // Otherwise (a record made by hand, or an unwinder that gave up) the
    // saved frame pointers: each frame holds the next frame and the return
    // address, read without trusting them.
    uint64_t frame = info.registers.rbp;
    while (written < kXKExceptionMaxFrames && mReportBytes < kXKExceptionReportMaxBytes) {
        uint64_t words[2];
        if (plat::CrashReadMemory(words, frame, sizeof(words)) != sizeof(words))
            break;
        const uint64_t next = words[0], ret = words[1];
        if (ret == 0)
            break;
        frameLine(ret, next);
        ++written;
        if (next % sizeof(uint64_t) != 0 || next <= frame)
            break;
        frame = next;
    }
}

void cXKExceptionReporter::WriteLoadedModules() {
    Line("\r\nLoaded Modules");
    Line("   Address                    Size Module             Path");
    Put("   ");
    for (int i = 0; i < 102; ++i)
        PutChars("-", 1);
    EndLine();
    const std::size_t count = plat::CrashModuleCount();
    for (std::size_t i = 0; i < count; ++i) {
        const char* path = nullptr;
        uint64_t base = 0, size = 0;
        if (!plat::CrashModuleAt(i, path, base, size))
            break;
        Put("   0x");
        PutHex(base, 16);
        Put(" ");
        PutUnsigned(size, 10);
        Put(" ");
        const char* name = FileNameOf(path);
        std::size_t n = std::strlen(name);
        n = n > 18 ? 18 : n;
        PutChars(name, n);
        for (std::size_t k = n; k < 18; ++k)
            PutChars(" ", 1);
        Put(" ");
        Put(path);
        EndLine();
    }
}

void cXKExceptionReporter::WriteStackData(const plat::CrashInfo& info) {
    const uint64_t rsp = info.registers.rsp;
    Put("\r\nStack data: (RSP is 0x");
    PutHex(rsp, 16);
    Line(")");
    static uint8_t bytes[2 * kStackWindow];
    uint8_t probe = 0;
    if (rsp == 0 || plat::CrashReadMemory(&probe, rsp, 1) != 1) {
        Line("   Stack data is not readable -- invalid range.");
        return;
    }
    // The readable part of the window: pages below the stack pointer may be
    // unmapped (the guard page), the top of the stack ends the window above.
    uint64_t start = rsp >= kStackWindow ? rsp - kStackWindow : 0;
    while (start < rsp && plat::CrashReadMemory(&probe, start, 1) != 1) {
        start = (start / 4096 + 1) * 4096;
        start = start < rsp ? start : rsp;
    }
    const std::size_t got = plat::CrashReadMemory(bytes, start, static_cast<std::size_t>(rsp + kStackWindow - start));
    WriteHexDump(start, bytes, static_cast<uint32_t>(got), 8, 4, 4);
}

void cXKExceptionReporter::WriteInstructionData(const plat::CrashInfo& info) {
    const uint64_t rip = info.address;
    uint8_t probe = 0;
    if (rip == 0 || plat::CrashReadMemory(&probe, rip, 1) != 1) {
        Line("   Instruction data is not readable -- Unable to get the RIP.");
        return;
    }
    Put("\r\nInstruction data: (RIP is 0x");
    PutHex(rip, 16);
    Line(")");
    static uint8_t bytes[2 * kCodeWindow];
    uint64_t start = rip >= kCodeWindow ? rip - kCodeWindow : 0;
    while (start < rip && plat::CrashReadMemory(&probe, start, 1) != 1)
        ++start;
    const std::size_t got = plat::CrashReadMemory(bytes, start, static_cast<std::size_t>(rip + kCodeWindow - start));
    WriteHexDump(start, bytes, static_cast<uint32_t>(got), 32, 1, 1);
}

void cXKExceptionReporter::WriteHexDump(uint64_t start, const uint8_t* bytes, uint32_t count,
                                        uint32_t groupsPerLine, uint32_t groupSize, uint32_t alignment) {
    uint32_t i = 0;
    while (i < count && (start + i) % alignment != 0)
        ++i;
    const uint32_t lineBytes = groupsPerLine * groupSize;
    while (i < count) {
        Put("0x");
        PutHex(start + i, 8);
        Put("   ");
        // The last line may be short when the window was cut; it is written
        // all the same, so that no byte that was read goes missing.
        for (uint32_t k = 0; k < lineBytes && i < count; ++k, ++i) {
            PutHex(bytes[i], 2);
            if ((k + 1) % groupSize == 0)
                Put(" ");
        }
        EndLine();
    }
}

// ---------------------------------------------------------------- free functions

bool IsDebuggerAttached() {
    int known = gDebuggerAttached.load(std::memory_order_acquire);
    if (known < 0) {
        known = plat::IsDebuggerPresent() ? 1 : 0;
        gDebuggerAttached.store(known, std::memory_order_release);
    }
    return known == 1;
}

PLAT_FAULT_PATH void TerminateNow() { plat::CrashTerminate(); }
