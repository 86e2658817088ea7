#pragma once
// Memory reports. Allocators of modules register with the one report object
// of the process and tell it of every allocation and free, with the call
// stack that made it; on request it writes text reports of the memory held
// per module and per call site, with the changes since the previous report,
// and the machine's memory figures.
//
// Every module reaches the same object through the program's export
// "__export__GetMemoryReport". Its own bookkeeping lives on the system heap,
// never on the framework heap, so recording an allocation never allocates
// through the allocator being recorded.

#include <cstdint>

class cIJBString;

// Report kinds: bits of the report flags. Each names its ordering key.
constexpr uint32_t kJBMemReportCurrentAllocBytes = 0x1;         // "CAB"
constexpr uint32_t kJBMemReportTotalAllocBytes = 0x2;           // "TAB"
constexpr uint32_t kJBMemReportCurrentAllocByteDeltas = 0x4;    // "CABD"
constexpr uint32_t kJBMemReportTotalAllocByteDeltas = 0x8;      // "TABD"
constexpr uint32_t kJBMemReportCurrentAllocCountDeltas = 0x10;  // "CACD"
constexpr uint32_t kJBMemReportTotalAllocCountDeltas = 0x20;    // "TACD"
constexpr uint32_t kJBMemReportAll = 0x3F;                      // "ALL"
// The same six kinds over the call sites of all application modules
// together: "AppCAB" 0x400 ... "AppTACD" 0x8000.
constexpr uint32_t kJBMemReportAppShift = 10;
constexpr uint32_t kJBMemReportAppAll = 0xFC00;    // "AppALL"
constexpr uint32_t kJBMemReportObjects = 0x10000;  // "Objects": run the object dumpers first

// FormatCallStack: number the frames.
constexpr uint32_t kJBMemFormatNumbered = 0x1;

// What a module offers so that a report can list its live objects.
class cIJBMemoryObjectDumper {
public:
    // Writes the module's live objects; folderPath is the report's folder.
    virtual void DumpObjects(const char* folderPath) = 0;

protected:
    ~cIJBMemoryObjectDumper() = default;
};

// A row the caller adds to the module table of a report. After the report
// previousBytes holds bytes, so the next report shows the change.
struct JBMemoryReportRow {
    const char* name = "";
    int64_t bytes = 0;
    int32_t count = 0;
    int64_t previousBytes = 0;
};

class cJBMemoryReport {
public:
    // A call stack keeps at most this many return addresses ...
    static constexpr uint32_t kMaxFrames = 48;
    // ... out of this many captured.
    static constexpr uint32_t kCapturedFrames = 56;
    // Frames inside the module's allocator skipped by default.
    static constexpr uint32_t kDefaultAllocatorFrames = 8;
    // Bytes of bookkeeping counted per live allocation in the current-bytes
    // orderings.
    static constexpr int64_t kAllocationOverhead = 36;

    // Enabled. Tests make their own; the program uses the one of
    // GetMemoryReport.
    cJBMemoryReport();
    virtual ~cJBMemoryReport();
    cJBMemoryReport(const cJBMemoryReport&) = delete;
    cJBMemoryReport& operator=(const cJBMemoryReport&) = delete;

    // Adds a module at the end of the table; its slot number goes to slot.
    // hashSize sizes the table of live allocations (0: a default). The
    // dumper (may be null) is kept without ownership. False for a null name
    // or slot.
    virtual bool RegisterModule(const char* name, int32_t* slot, bool stackTracking, bool applicationFlag,
                                uint32_t hashSize, cIJBMemoryObjectDumper* dumper);
    // key identifies the block and grows with every allocation of the
    // module. Unknown slots are ignored. Any thread.
    virtual void RecordAlloc(int32_t slot, uint32_t size, int32_t key);
    virtual void RecordFree(int32_t slot, uint32_t size, int32_t key);
    // The bits of the ";"-separated tokens (case ignored); "NONE" clears the
    // bits gathered so far; unknown tokens are ignored.
    virtual uint32_t ParseReportFlags(const char* text);
    // Writes "MemoryReport<n>.txt" (n counts the reports from 1) and the
    // per-kind files into the folder. frameFilters: null-terminated list of
    // texts; frames whose description holds one (case ignored) are left out
    // of the call sites' stacks. Call sites below minimumValue (byte kinds)
    // or minimumCount (count kinds) and past maximumRecords are not listed.
    // False when disabled, while another report is written, or when the
    // folder does not exist.
    virtual bool WriteReport(const char* folderPath, uint32_t flags, const char* const* frameFilters,
                             int64_t minimumValue, int32_t minimumCount, int32_t maximumRecords,
                             bool applicationStacks, JBMemoryReportRow* extraRows, uint32_t extraRowCount);
    virtual bool IsEnabled();
    // True while a report is being written.
    virtual bool IsWritingReport();
    // Disables reports (start-up does so unless asked for them).
    virtual void ClearMemoryReportFlag();
    // The calling thread's stack, skip frames left out (counted from the
    // caller of this function), at most count frames, one line each.
    virtual void FormatCallStack(cIJBString& out, int32_t skip, int32_t count, uint32_t flags);

    // Frames inside the allocators that call RecordAlloc, skipped when the
    // call site's stack is captured.
    void SetAllocatorFrames(uint32_t frames);
    // The number of the last report written (0 before the first).
    int32_t GetReportNumber() const;
    // Bytes held by the report's own bookkeeping, process-wide.
    static uint64_t GetBookkeepingBytes();

private:
    struct Impl;
    Impl* mImpl;
};

// The process's report object; never destroyed, since allocators may report
// frees while the program's statics go away.
extern "C" __attribute__((visibility("default"))) cJBMemoryReport* __export__GetMemoryReport();

// The report object as modules find it: through the program's export of
// that name, else directly.
cJBMemoryReport* GetMemoryReport();
