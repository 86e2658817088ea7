#include "framework/diagnostics/h/JBMemoryReport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/diagnostics/h/XKExceptionReporter.h"
#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatDir.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatModule.h"
#include "platform/h/PlatSysInfo.h"

namespace {

// ---------------------------------------------------------------- bookkeeping heap

std::atomic<uint64_t> gBookkeepingBytes{0};

// The system heap, counted: the report's records must never come from the
// framework heap whose allocations they record.
template <class T>
struct SysAllocator {
    using value_type = T;
    SysAllocator() noexcept = default;
    template <class U>
    SysAllocator(const SysAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* p = std::malloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        gBookkeepingBytes.fetch_add(n * sizeof(T), std::memory_order_relaxed);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        gBookkeepingBytes.fetch_sub(n * sizeof(T), std::memory_order_relaxed);
        std::free(p);
    }
    template <class U>
    bool operator==(const SysAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using SysVector = std::vector<T, SysAllocator<T>>;
using SysString = std::basic_string<char, std::char_traits<char>, SysAllocator<char>>;
template <class K, class V, class H = std::hash<K>>
using SysMap = std::unordered_map<K, V, H, std::equal_to<K>, SysAllocator<std::pair<const K, V>>>;

template <class T, class... A>
T* SysNew(A&&... args) {
    T* p = SysAllocator<T>().allocate(1);
    try {
        return new (p) T(std::forward<A>(args)...);
    } catch (...) {
        SysAllocator<T>().deallocate(p, 1);
        throw;
    }
}
template <class T>
void SysDelete(T* p) {
    if (p) {
        p->~T();
        SysAllocator<T>().deallocate(p, 1);
    }
}

// ---------------------------------------------------------------- records

struct CallStack {
    uint8_t count = 0;
    JBWord frames[cJBMemoryReport::kMaxFrames] = {};
    bool operator==(const CallStack& o) const {
        return count == o.count && std::equal(frames, frames + count, o.frames);
    }
};
struct CallStackHash {
    std::size_t operator()(const CallStack& s) const {
        std::size_t h = 0;
        for (uint32_t i = 0; i < s.count; ++i)
            h += s.frames[i] / 4;
        return h;
    }
};

struct SiteStats {
    int32_t frees = 0;
    int32_t allocs = 0;
    uint64_t totalBytes = 0;
    int32_t id = 0;
    int32_t largestKey = 0;
    int64_t currentBytes = 0;
    int32_t smallest = 2147483647;
    int32_t largest = 0;

    int64_t Live() const { return int64_t{allocs} - frees; }
};

struct ModuleStats {
    int32_t frees = 0;
    int32_t allocs = 0;
    uint64_t totalBytes = 0;
    int64_t currentBytes = 0;
    uint32_t largestBlock = 0;
    int32_t largestKey = 0;

    int64_t Live() const { return int64_t{allocs} - frees; }
};

struct ModuleRecord;
struct CallSite {
    CallStack stack;
    SiteStats current;
    SiteStats delta;
    SiteStats previous;  // as of the previous report
    SiteStats snapshot;  // as of the report being written
    ModuleRecord* module = nullptr;
};

constexpr uint32_t kRecentSites = 16;

struct ModuleRecord {
    SysString name;
    ModuleStats current;
    ModuleStats previous;
    bool stackTracking = false;
    bool application = false;
    SysMap<int32_t, CallSite*> live;
    SysVector<CallSite*> sites;
    SysMap<CallStack, CallSite*, CallStackHash> index;
    CallSite* recent[kRecentSites] = {};
    uint32_t recentNext = 0;
    cXKCriticalSection lock;
    cIJBMemoryObjectDumper* dumper = nullptr;

    ~ModuleRecord() {
        for (CallSite* site : sites)
            SysDelete(site);
    }
};

// The module table grows in blocks of 30 that never move, so recording
// threads read their module without a table lock while others register.
constexpr uint32_t kModuleBlock = 30;
constexpr uint32_t kModuleBlocks = 1024;

struct KindInfo {
    uint32_t bit;
    const char* token;
    const char* name;
    bool currentKind;  // current-bytes family (else totals)
    bool countKind;    // ordered by a count (else by bytes)
};
constexpr KindInfo kKinds[6] = {
    {0x1, "CAB", "CurrentAllocBytes", true, false},
    {0x2, "TAB", "TotalAllocBytes", false, false},
    {0x4, "CABD", "CurrentAllocByteDeltas", true, false},
    {0x8, "TABD", "TotalAllocByteDeltas", false, false},
    {0x10, "CACD", "CurrentAllocCountDeltas", true, true},
    {0x20, "TACD", "TotalAllocCountDeltas", false, true},
};

const char kSeparator[] =
    "----------------------------------------------------------------------------\n";

// Text built in memory, then written as one file.
class Text {
public:
    void Add(const char* text) { mText += text; }
    void Addf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        mText += buffer;
    }
    bool WriteTo(const SysString& path) const {
        plat::FileHandle file = plat::CreateFile(path.c_str(), plat::kGenericWrite, 0, plat::kCreateAlways);
        if (file == plat::kInvalidFileHandle)
            return false;
        uint32_t written = 0;
        const bool ok = plat::WriteFile(file, mText.data(), static_cast<uint32_t>(mText.size()), &written) &&
                        written == mText.size();
        plat::CloseFile(file);
        return ok;
    }
    const SysString& Get() const { return mText; }

private:
    SysString mText;
};

// "%+16.5fMB" of bytes in megabytes.
struct MB {
    explicit MB(double bytes) { std::snprintf(text, sizeof text, "%+16.5fMB", bytes / 1048576.0); }
    char text[64];
};

int32_t Percent(int64_t value, int64_t total) {
    return total == 0 ? 0 : static_cast<int32_t>(value * 100 / total);
}

SysString Lower(const char* text) {
    SysString out(text ? text : "");
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the object

struct cJBMemoryReport::Impl {
    std::atomic<bool> enabled{true};
    std::atomic<bool> busy{false};
    cXKCriticalSection lock;  // registration and report requests
    std::atomic<ModuleRecord*>* blocks[kModuleBlocks] = {};
    std::atomic<int32_t> moduleCount{0};
    SysVector<SysString> filters;
    uint32_t filterChanges = 0;
    int64_t minimumValue = 0;
    int32_t minimumCount = 0;
    int32_t maximumRecords = 0;
    bool applicationStacks = false;
    int32_t reportNumber = 0;
    std::atomic<uint32_t> allocatorFrames{kDefaultAllocatorFrames};
    cXKStackTracer tracer;
    SysMap<JBWord, SysString> descriptions;  // per address, under lock

    ModuleRecord* Module(int32_t slot) const {
        if (slot < 0 || slot >= moduleCount.load(std::memory_order_acquire))
            return nullptr;
        const auto s = static_cast<uint32_t>(slot);
        return blocks[s / kModuleBlock][s % kModuleBlock].load(std::memory_order_acquire);
    }
    // The stack from the frame that returnAddress returns into, skip frames
    // further out. Found by the address itself: how many frames the walker
    // and its interceptors add on top differs between builds.
    uint32_t Capture(CallStack& stack, JBWord returnAddress, uint32_t skip) {
        JBWord frames[kCapturedFrames + 8];
        uint32_t count = kCapturedFrames + 8;
        tracer.CaptureCallStack(frames, count);
        uint32_t first = 0;
        while (first < count && first < 8 && frames[first] != returnAddress)
            ++first;
        if (first == count || first == 8)
            first = 1;  // not found: only the walker's caller is ours
        const uint32_t end = std::min(count, first + kCapturedFrames);
        stack.count = 0;
        for (uint32_t i = first + skip; i < end && stack.count < kMaxFrames; ++i)
            stack.frames[stack.count++] = frames[i];
        return stack.count;
    }
    const SysString& Describe(JBWord address) {
        auto it = descriptions.find(address);
        if (it != descriptions.end())
            return it->second;
        cXKString text;
        tracer.DescribeAddress(text, address, true);
        return descriptions.emplace(address, SysString(text.CStr())).first->second;
    }
    void WriteFrames(Text& out, const CallStack& stack, bool numbered);
    void WriteSites(Text& out, SysVector<CallSite>& sites, const KindInfo& kind, int64_t moduleTotal,
                    bool withStacks);
    void Merge(SysVector<CallSite>& merged, ModuleRecord& module, bool filter);
    void WriteKindFile(const SysString& base, const char* moduleName, const char* kindName,
                       SysVector<CallSite>& sites, const KindInfo& kind, int64_t total, bool stacks,
                       Text* main);
};

cJBMemoryReport::cJBMemoryReport() : mImpl(SysNew<Impl>()) {}

cJBMemoryReport::~cJBMemoryReport() {
    for (uint32_t b = 0; b < kModuleBlocks; ++b) {
        if (!mImpl->blocks[b])
            continue;
        for (uint32_t i = 0; i < kModuleBlock; ++i)
            SysDelete(mImpl->blocks[b][i].load());
        SysAllocator<std::atomic<ModuleRecord*>>().deallocate(mImpl->blocks[b], kModuleBlock);
    }
    SysDelete(mImpl);
}

bool cJBMemoryReport::RegisterModule(const char* name, int32_t* slot, bool stackTracking, bool applicationFlag,
                                     uint32_t hashSize, cIJBMemoryObjectDumper* dumper) {
    if (!name || !slot)
        return false;
    ScopedLock lock(mImpl->lock);
    const auto index = static_cast<uint32_t>(mImpl->moduleCount.load(std::memory_order_relaxed));
    const uint32_t block = index / kModuleBlock;
    if (block >= kModuleBlocks)
        return false;
    if (!mImpl->blocks[block]) {
        auto* fresh = SysAllocator<std::atomic<ModuleRecord*>>().allocate(kModuleBlock);
        for (uint32_t i = 0; i < kModuleBlock; ++i)
            new (&fresh[i]) std::atomic<ModuleRecord*>(nullptr);
        mImpl->blocks[block] = fresh;
    }
    ModuleRecord* record = SysNew<ModuleRecord>();
    record->name = name;
    record->stackTracking = stackTracking;
    record->application = applicationFlag;
    record->dumper = dumper;
    record->live.reserve(hashSize ? hashSize : 1000);
    record->index.reserve(100);
    mImpl->blocks[block][index % kModuleBlock].store(record, std::memory_order_release);
    mImpl->moduleCount.store(static_cast<int32_t>(index + 1), std::memory_order_release);
    *slot = static_cast<int32_t>(index);
    return true;
}

// Not inlined: the return address marks where the caller's frames begin.
__attribute__((noinline)) void cJBMemoryReport::RecordAlloc(int32_t slot, uint32_t size, int32_t key) {
    ModuleRecord* m = mImpl->Module(slot);
    if (!m)
        return;
    CallStack stack;
    // Captured outside the lock: walking is the slow part.
    if (m->stackTracking)
        mImpl->Capture(stack, reinterpret_cast<JBWord>(__builtin_return_address(0)),
                       mImpl->allocatorFrames.load(std::memory_order_relaxed));
    ScopedLock lock(m->lock);
    m->current.allocs += 1;
    m->current.currentBytes += size;
    m->current.totalBytes += size;
    m->current.largestBlock = std::max(m->current.largestBlock, size);
    m->current.largestKey = std::max(m->current.largestKey, key);
    if (!m->stackTracking)
        return;
    try {
        CallSite* site = nullptr;
        for (CallSite* recent : m->recent)
            if (recent && recent->stack == stack) {
                site = recent;
                break;
            }
        if (!site) {
            auto it = m->index.find(stack);
            if (it != m->index.end()) {
                site = it->second;
            } else {
                site = SysNew<CallSite>();
                site->stack = stack;
                site->module = m;
                site->current.id = key;
                m->sites.push_back(site);
                m->index.emplace(stack, site);
            }
            m->recent[m->recentNext] = site;
            m->recentNext = (m->recentNext + 1) % kRecentSites;
        }
        SiteStats& s = site->current;
        s.allocs += 1;
        s.currentBytes += size;
        s.totalBytes += size;
        const auto bytes = static_cast<int32_t>(std::min<uint32_t>(size, 2147483647u));
        s.smallest = std::min(s.smallest, bytes);
        s.largest = std::max(s.largest, bytes);
        s.largestKey = key;
        m->live[key] = site;
    } catch (...) {
        // Out of memory for the records: the allocation stays counted in the
        // module, only its call site is lost.
    }
}

void cJBMemoryReport::RecordFree(int32_t slot, uint32_t size, int32_t key) {
    ModuleRecord* m = mImpl->Module(slot);
    if (!m)
        return;
    ScopedLock lock(m->lock);
    m->current.currentBytes -= size;
    m->current.frees += 1;
    if (!m->stackTracking)
        return;
    auto it = m->live.find(key);
    if (it == m->live.end())
        return;
    CallSite* site = it->second;
    // A key older than the site's first allocation belongs to an earlier
    // life of the site's records.
    if (key >= site->current.id) {
        site->current.currentBytes -= size;
        site->current.frees += 1;
    }
    m->live.erase(it);
}

uint32_t cJBMemoryReport::ParseReportFlags(const char* text) {
    if (!text)
        return 0;
    uint32_t flags = 0;
    const char* p = text;
    while (true) {
        const char* end = std::strchr(p, ';');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        SysString token(p, n);
        while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
            token.pop_back();
        std::size_t start = 0;
        while (start < token.size() && std::isspace(static_cast<unsigned char>(token[start])))
            ++start;
        token.erase(0, start);
        const SysString lower = Lower(token.c_str());
        if (lower == "none")
            flags = 0;
        else if (lower == "all")
            flags |= kJBMemReportAll;
        else if (lower == "appall")
            flags |= kJBMemReportAppAll;
        else if (lower == "objects")
            flags |= kJBMemReportObjects;
        else
            for (uint32_t k = 0; k < 6; ++k) {
                if (lower == Lower(kKinds[k].token))
                    flags |= kKinds[k].bit;
                else if (lower == Lower((SysString("App") + kKinds[k].token).c_str()))
                    flags |= kKinds[k].bit << kJBMemReportAppShift;
            }
        if (!end)
            break;
        p = end + 1;
    }
    return flags;
}

bool cJBMemoryReport::IsEnabled() { return mImpl->enabled.load(std::memory_order_relaxed); }
bool cJBMemoryReport::IsWritingReport() { return mImpl->busy.load(std::memory_order_relaxed); }
void cJBMemoryReport::ClearMemoryReportFlag() { mImpl->enabled.store(false, std::memory_order_relaxed); }
void cJBMemoryReport::SetAllocatorFrames(uint32_t frames) {
    mImpl->allocatorFrames.store(frames, std::memory_order_relaxed);
}
int32_t cJBMemoryReport::GetReportNumber() const {
    ScopedLock lock(mImpl->lock);
    return mImpl->reportNumber;
}
uint64_t cJBMemoryReport::GetBookkeepingBytes() { return gBookkeepingBytes.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- report text

// "file(line): symbol" in three columns: file, line, symbol.
void cJBMemoryReport::Impl::WriteFrames(Text& out, const CallStack& stack, bool numbered) {
    for (uint32_t i = 0; i < stack.count; ++i) {
        const SysString& d = Describe(stack.frames[i]);
        SysString file = d, line, symbol;
        const std::size_t close = d.find("):");
        if (close != SysString::npos) {
            const std::size_t open = d.rfind('(', close);
            file = d.substr(0, open == SysString::npos ? close : open);
            if (open != SysString::npos)
                line = d.substr(open + 1, close - open - 1);
            symbol = d.substr(close + 2);
            while (!symbol.empty() && symbol.front() == ' ')
                symbol.erase(0, 1);
        }
        const std::size_t lineEnd = symbol.find('\n');
        if (lineEnd != SysString::npos)
            symbol.resize(lineEnd);
        if (numbered)
            out.Addf("%2d ", static_cast<int>(i));
        out.Addf("%-60s %6s  %s\n", file.c_str(), line.c_str(), symbol.c_str());
    }
}

namespace {

int64_t SortKey(const CallSite& s, uint32_t bit) {
    switch (bit) {
    case 0x1:
        return s.current.currentBytes + s.current.Live() * cJBMemoryReport::kAllocationOverhead;
    case 0x2:
        return static_cast<int64_t>(s.current.totalBytes);
    case 0x4:
        return s.delta.currentBytes + s.delta.Live() * cJBMemoryReport::kAllocationOverhead;
    case 0x8:
        return static_cast<int64_t>(s.delta.totalBytes);
    case 0x10:
        return s.delta.Live();
    default:
        return s.delta.allocs;
    }
}

void AddStats(SiteStats& into, const SiteStats& from) {
    into.frees += from.frees;
    into.allocs += from.allocs;
    into.totalBytes += from.totalBytes;
    into.currentBytes += from.currentBytes;
    into.largestKey = std::max(into.largestKey, from.largestKey);
    into.smallest = std::min(into.smallest, from.smallest);
    into.largest = std::max(into.largest, from.largest);
}

SiteStats Delta(const SiteStats& now, const SiteStats& before) {
    SiteStats d = now;
    d.frees = now.frees - before.frees;
    d.allocs = now.allocs - before.allocs;
    d.totalBytes = now.totalBytes - before.totalBytes;
    d.currentBytes = now.currentBytes - before.currentBytes;
    return d;
}

}  // namespace

// Call sites whose stacks are equal once the filtered frames are gone count
// as one.
void cJBMemoryReport::Impl::Merge(SysVector<CallSite>& merged, ModuleRecord& module, bool filter) {
    SysMap<CallStack, std::size_t, CallStackHash> at;
    for (std::size_t i = 0; i < merged.size(); ++i)
        at.emplace(merged[i].stack, i);
    ScopedLock lock(module.lock);
    for (CallSite* site : module.sites) {
        CallSite copy = *site;
        if (filter && !filters.empty()) {
            CallStack kept;
            for (uint32_t i = 0; i < site->stack.count && kept.count < kMaxFrames - 1; ++i) {
                const SysString text = Lower(Describe(site->stack.frames[i]).c_str());
                bool drop = false;
                for (const SysString& f : filters)
                    if (!f.empty() && text.find(f) != SysString::npos)
                        drop = true;
                if (!drop)
                    kept.frames[kept.count++] = site->stack.frames[i];
            }
            copy.stack = kept;
        }
        auto found = at.find(copy.stack);
        if (found == at.end()) {
            at.emplace(copy.stack, merged.size());
            merged.push_back(copy);
        } else {
            AddStats(merged[found->second].current, copy.current);
            AddStats(merged[found->second].delta, copy.delta);
        }
    }
}

void cJBMemoryReport::Impl::WriteSites(Text& out, SysVector<CallSite>& sites, const KindInfo& kind,
                                       int64_t moduleTotal, bool withStacks) {
    const int64_t minimum = kind.countKind ? minimumCount : minimumValue;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (maximumRecords > 0 && static_cast<int64_t>(i) >= maximumRecords)
            break;
        const CallSite& site = sites[i];
        if (SortKey(site, kind.bit) < minimum)
            break;
        const SiteStats& s = site.current;
        if (withStacks)
            out.Add(kSeparator);
        int64_t bytes;
        int64_t count;
        if (kind.currentKind) {
            bytes = s.currentBytes + s.Live() * kAllocationOverhead;
            count = s.Live();
        } else {
            bytes = static_cast<int64_t>(s.totalBytes);
            count = s.allocs;
        }
        out.Addf(" #%d %s", static_cast<int>(i + 1), site.module ? site.module->name.c_str() : "");
        out.Addf("%s bytes (%d%% of total, %d allocations) allocated here:\n", MB(static_cast<double>(bytes)).text,
                 Percent(bytes, moduleTotal), static_cast<int>(count));
        out.Addf("id: %d, curBytes: %lld, min/maxBytes: %d %d, curAlloc: %lld, totAlloc: %d, totBytes: %llu\n",
                 s.id, static_cast<long long>(s.currentBytes), s.allocs ? s.smallest : 0, s.largest,
                 static_cast<long long>(s.Live()), s.allocs, static_cast<unsigned long long>(s.totalBytes));
        if (withStacks)
            WriteFrames(out, site.stack, true);
    }
}

void cJBMemoryReport::Impl::WriteKindFile(const SysString& base, const char* moduleName, const char* kindName,
                                          SysVector<CallSite>& sites, const KindInfo& kind, int64_t total,
                                          bool stacks, Text* main) {
    std::stable_sort(sites.begin(), sites.end(), [&](const CallSite& a, const CallSite& b) {
        return SortKey(a, kind.bit) > SortKey(b, kind.bit);
    });
    Text file;
    file.Addf("Module: %s\n", moduleName);
    file.Add(kSeparator);
    WriteSites(file, sites, kind, total, false);
    if (stacks)
        WriteSites(file, sites, kind, total, true);
    file.WriteTo(base + "_" + moduleName + "_" + kindName + ".txt");
    if (main) {
        main->Addf("Module: %s\n", moduleName);
        main->Add(kSeparator);
        WriteSites(*main, sites, kind, total, false);
    }
}

bool cJBMemoryReport::WriteReport(const char* folderPath, uint32_t flags, const char* const* frameFilters,
                                  int64_t minimumValue, int32_t minimumCount, int32_t maximumRecords,
                                  bool applicationStacks, JBMemoryReportRow* extraRows, uint32_t extraRowCount) {
    Impl& im = *mImpl;
    if (!IsEnabled() || im.busy.exchange(true))
        return false;
    struct ClearBusy {
        std::atomic<bool>& busy;
        ~ClearBusy() { busy.store(false); }
    } clearBusy{im.busy};
    try {
        SysString folder(folderPath ? folderPath : "");
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const uint32_t attributes = plat::GetFileAttributes(folder.empty() ? "." : folder.c_str());
        if (attributes == plat::kInvalidFileAttributes || !(attributes & plat::kFileAttributeDirectory))
            return false;

        ScopedLock lock(im.lock);
        const int32_t moduleCount = im.moduleCount.load(std::memory_order_acquire);
        // The changes since the previous report.
        SysVector<ModuleStats> current(static_cast<std::size_t>(moduleCount));
        for (int32_t i = 0; i < moduleCount; ++i) {
            ModuleRecord& m = *im.Module(i);
            ScopedLock moduleLock(m.lock);
            current[static_cast<std::size_t>(i)] = m.current;
            for (CallSite* site : m.sites) {
                site->snapshot = site->current;
                site->delta = Delta(site->snapshot, site->previous);
            }
        }

        SysVector<SysString> filters;
        for (const char* const* f = frameFilters; f && *f; ++f)
            filters.push_back(Lower(*f));
        if (filters != im.filters) {
            im.filters = filters;
            ++im.filterChanges;
        }
        im.minimumValue = minimumValue;
        im.minimumCount = minimumCount;
        im.maximumRecords = maximumRecords;
        im.applicationStacks = applicationStacks;
        const int32_t number = ++im.reportNumber;

        const SysString base = (folder.empty() ? SysString(".") : folder) + "/MemoryReport" +
                               SysString(std::to_string(number).c_str());
        Text report;
        report.Add(kSeparator);
        report.Add("APP\n");
        report.Add(kSeparator);
        report.Add("Module                            Bytes         BytesDelta   Count   BytesAvg         BytesStart\n");
        report.Add(kSeparator);
        int64_t sumBytes = 0, sumDelta = 0, sumCount = 0, sumStart = 0;
        auto row = [&](const char* name, int64_t bytes, int64_t delta, int64_t count, int64_t start) {
            const double average = count > 0 ? static_cast<double>(bytes) / static_cast<double>(count) : 0.0;
            report.Addf("%-20.20s %s %s %7lld %10.1f %s\n", name, MB(static_cast<double>(bytes)).text,
                        MB(static_cast<double>(delta)).text, static_cast<long long>(count), average,
                        MB(static_cast<double>(start)).text);
            sumBytes += bytes;
            sumDelta += delta;
            sumCount += count;
            sumStart += start;
        };
        for (int32_t i = 0; i < moduleCount; ++i) {
            ModuleRecord& m = *im.Module(i);
            const ModuleStats& now = current[static_cast<std::size_t>(i)];
            row(m.name.c_str(), now.currentBytes, now.currentBytes - m.previous.currentBytes, now.Live(),
                m.previous.currentBytes);
        }
        for (uint32_t r = 0; extraRows && r < extraRowCount; ++r) {
            JBMemoryReportRow& extra = extraRows[r];
            row(extra.name ? extra.name : "", extra.bytes, extra.bytes - extra.previousBytes, extra.count, 0);
            extra.previousBytes = extra.bytes;
        }
        report.Add(kSeparator);
        {
            const double average =
                sumCount > 0 ? static_cast<double>(sumBytes) / static_cast<double>(sumCount) : 0.0;
            report.Addf("%-20.20s %s %s %7lld %10.1f %s\n", "Totals:", MB(static_cast<double>(sumBytes)).text,
                        MB(static_cast<double>(sumDelta)).text, static_cast<long long>(sumCount), average,
                        MB(static_cast<double>(sumStart)).text);
        }
        report.Add(kSeparator);

        report.Add("Memory Allocation Deltas\n");
        report.Add(kSeparator);
        report.Add("Module                            Bytes         BytesDelta    Count\n");
        report.Add(kSeparator);
        for (int32_t i = 0; i < moduleCount; ++i) {
            ModuleRecord& m = *im.Module(i);
            const ModuleStats& now = current[static_cast<std::size_t>(i)];
            report.Addf("%-20.20s %s %s %7d %7d\n", m.name.c_str(), MB(static_cast<double>(now.totalBytes)).text,
                        MB(static_cast<double>(static_cast<int64_t>(now.totalBytes - m.previous.totalBytes))).text,
                        now.allocs, now.allocs - m.previous.allocs);
        }

        report.Add(kSeparator);
        report.Add("MACHINE MEMORY\n");
        report.Add(kSeparator);
        const char* firstModule = moduleCount > 0 ? im.Module(0)->name.c_str() : "";
        char figure[64];
        std::snprintf(figure, sizeof figure, " %16.5fMB",
                      static_cast<double>(GetBookkeepingBytes()) / 1048576.0);
        report.Addf("%-20.20s %s (in Module %s)\n", "Debug Mem Used", figure, firstModule);
        {
            std::vector<sXKModuleRecord> modules;
            uint64_t imageBytes = 0;
            if (im.tracer.GetLoadedModules(true, modules))
                for (const sXKModuleRecord& module : modules)
                    imageBytes += module.size;
            if (imageBytes) {
                std::snprintf(figure, sizeof figure, " %16.5fMB", static_cast<double>(imageBytes) / 1048576.0);
                report.Addf("%-20.20s %s\n", "Module Mem Used", figure);
            }
        }
        report.Add(kSeparator);
        sXKProcessMemoryCounters counters;
        cXKProcessMemoryInfo memoryInfo;
        memoryInfo.Update(&counters);
        report.Addf("%-20.20s %16lld\n", "VMem Used", static_cast<long long>(counters.pagefileUsage));
        report.Addf("%-20.20s %16lld\n", "VMem Peak", static_cast<long long>(counters.peakPagefileUsage));
        report.Addf("%-20.20s %16lld\n", "VMem Page Faults", static_cast<long long>(counters.pageFaultCount));
        report.Add(kSeparator);
        uint64_t physicalTotal = 0, physicalAvailable = 0;
        plat::GetPhysicalMemory(physicalTotal, physicalAvailable);
        report.Addf("%-20.20s %16lld\n", "PMem Used", static_cast<long long>(counters.workingSet));
        report.Addf("%-20.20s %16lld\n", "PMem Peak", static_cast<long long>(counters.peakWorkingSet));
        report.Addf("%-20.20s %16lld\n", "PMem Remaining", static_cast<long long>(physicalAvailable));
        report.Addf("%-20.20s %16lld\n", "PMem Total", static_cast<long long>(physicalTotal));

        if (flags & kJBMemReportObjects)
            for (int32_t i = 0; i < moduleCount; ++i)
                if (cIJBMemoryObjectDumper* dumper = im.Module(i)->dumper)
                    dumper->DumpObjects(folder.c_str());

        for (int32_t i = 0; i < moduleCount; ++i) {
            ModuleRecord& m = *im.Module(i);
            if (!m.stackTracking)
                continue;
            for (const KindInfo& kind : kKinds) {
                if (!(flags & kind.bit))
                    continue;
                SysVector<CallSite> sites;
                im.Merge(sites, m, true);
                const ModuleStats& now = current[static_cast<std::size_t>(i)];
                const int64_t total = kind.currentKind ? now.currentBytes + now.Live() * kAllocationOverhead
                                                       : static_cast<int64_t>(now.totalBytes);
                const bool inMain = kind.bit == kJBMemReportCurrentAllocBytes && maximumRecords > 0;
                im.WriteKindFile(base, m.name.c_str(), kind.name, sites, kind, total, true,
                                 inMain ? &report : nullptr);
            }
        }

        for (const KindInfo& kind : kKinds) {
            if (!(flags & (kind.bit << kJBMemReportAppShift)))
                continue;
            SysVector<CallSite> sites;
            int64_t total = 0;
            for (int32_t i = 0; i < moduleCount; ++i) {
                ModuleRecord& m = *im.Module(i);
                if (!m.stackTracking || !m.application)
                    continue;
                im.Merge(sites, m, true);
                const ModuleStats& now = current[static_cast<std::size_t>(i)];
                total += kind.currentKind ? now.currentBytes + now.Live() * kAllocationOverhead
                                          : static_cast<int64_t>(now.totalBytes);
            }
            const SysString kindName = SysString("App_") + kind.name;
            im.WriteKindFile(base, firstModule, kindName.c_str(), sites, kind, total, applicationStacks, nullptr);
        }

        report.WriteTo(base + ".txt");

        // This report's figures are the next one's starting point.
        for (int32_t i = 0; i < moduleCount; ++i) {
            ModuleRecord& m = *im.Module(i);
            ScopedLock moduleLock(m.lock);
            m.previous = current[static_cast<std::size_t>(i)];
            for (CallSite* site : m.sites)
                site->previous = site->snapshot;
        }
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((noinline)) void cJBMemoryReport::FormatCallStack(cIJBString& out, int32_t skip, int32_t count, uint32_t flags) {
    CallStack stack;
    mImpl->Capture(stack, reinterpret_cast<JBWord>(__builtin_return_address(0)),
                   static_cast<uint32_t>(std::max(skip, 0)));
    if (count >= 0 && static_cast<uint32_t>(count) < stack.count)
        stack.count = static_cast<uint8_t>(count);
    Text text;
    {
        ScopedLock lock(mImpl->lock);
        mImpl->WriteFrames(text, stack, (flags & kJBMemFormatNumbered) != 0);
    }
    out.AppendChars(text.Get().data(), static_cast<uint32_t>(text.Get().size()));
}

// ---------------------------------------------------------------- the process's object

namespace {

cJBMemoryReport* ProcessReport() {
    static cJBMemoryReport* report = [] {
        auto* made = new cJBMemoryReport;
        // Modules look the object up by name among the program's exports.
        plat::RegisterProgramExport("__export__GetMemoryReport",
                                    reinterpret_cast<plat::ExportedFunction>(&__export__GetMemoryReport));
        return made;
    }();
    return report;
}

// Made while the program starts, so that it exists before any allocator
// registers.
[[maybe_unused]] cJBMemoryReport* gReportAtStart = ProcessReport();

}  // namespace

extern "C" cJBMemoryReport* __export__GetMemoryReport() { return ProcessReport(); }

cJBMemoryReport* GetMemoryReport() {
    using Getter = cJBMemoryReport* (*)();
    if (plat::ExportedFunction f = plat::GetExport(plat::GetProgramModule(), "__export__GetMemoryReport"))
        return reinterpret_cast<Getter>(f)();
    return ProcessReport();
}
