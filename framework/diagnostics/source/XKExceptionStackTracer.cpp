#include <cstdio>
#include <string>
#include <unordered_map>

#include "framework/diagnostics/h/XKExceptionReporter.h"
#include "framework/system/h/XKLock.h"
#include "platform/h/PlatCrash.h"
#include "platform/h/PlatDebug.h"

namespace {

static_assert(sizeof(JBWord) == sizeof(uint64_t), "addresses are 64-bit words");

// Descriptions live for the whole process: a call site seen once is usually
// seen again in the next memory report.
struct DescriptionCache {
    cXKCriticalSection lock;
    std::unordered_map<JBWord, std::string> texts;
};

DescriptionCache& Cache() {
    static DescriptionCache* cache = new DescriptionCache();  // outlives static destructors that report
    return *cache;
}

std::atomic<bool> gModulesLoaded{false};

}  // namespace

// ---------------------------------------------------------------- debug help

cXKDebugHelp& cXKDebugHelp::Get() {
    static cXKDebugHelp helper;
    return helper;
}

bool cXKDebugHelp::Init() {
    // There is no debug-help library to load: no minidump writer, no source
    // lines. The stack tracer works without it.
    mProcessId = plat::CurrentProcessId();
    return false;
}

void cXKDebugHelp::Cleanup() {
    mInitialised = false;
    mModulesLoaded = false;
}

// ---------------------------------------------------------------- stack tracer

__attribute__((noinline)) uint32_t cXKStackTracer::CaptureCallStack(JBWord* addresses, uint32_t& count) {
    constexpr uint32_t kMost = 1024;
    uint64_t frames[kMost + 1];
    const uint32_t want = count < kMost ? count : kMost;
    // The first frame lies in this function.
    const std::size_t got = plat::CrashBacktrace(frames, want + 1);
    uint32_t stored = 0;
    for (std::size_t i = 1; i < got && stored < want; ++i)
        addresses[stored++] = static_cast<JBWord>(frames[i]);
    count = stored;
    return stored;
}

bool cXKStackTracer::EnsureModulesLoaded() {
    if (!gModulesLoaded.exchange(true))
        plat::CrashRefreshModules();
    return true;
}

void cXKStackTracer::DescribeAddress(cIJBString& out, JBWord address, bool /*withSource*/) {
    DescriptionCache& cache = Cache();
    {
        ScopedLock hold(cache.lock);
        auto found = cache.texts.find(address);
        if (found != cache.texts.end()) {
            out.SetChars(found->second.data(), static_cast<uint32_t>(found->second.size()));
            return;
        }
    }
    EnsureModulesLoaded();
    // Without line information every description has the unknown-file form;
    // the symbol comes from the dynamic symbol table where there is one.
    std::string text = "unknown.cpp(?\?): ";
    const char* symbol = nullptr;
    uint64_t displacement = 0;
    if (plat::CrashSymbolName(address, symbol, displacement)) {
        text += plat::DemangleSymbol(symbol);
    } else {
        plat::CrashModuleAddress where;
        if (!plat::CrashLocateAddress(address, where)) {
            // A module loaded since the list was taken.
            plat::CrashRefreshModules();
            plat::CrashLocateAddress(address, where);
        }
        char location[40];
        std::snprintf(location, sizeof(location), "0x%04x:0x%08llx ", where.section,
                      static_cast<unsigned long long>(where.offset));
        text += location;
        text += where.path;
    }
    {
        ScopedLock hold(cache.lock);
        cache.texts.emplace(address, text);
    }
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

bool cXKStackTracer::GetLoadedModules(bool /*loadAtOnce*/, std::vector<sXKModuleRecord>& out) {
    plat::CrashRefreshModules();
    gModulesLoaded.store(true);
    out.clear();
    const std::size_t count = plat::CrashModuleCount();
    for (std::size_t i = 0; i < count; ++i) {
        const char* path = nullptr;
        uint64_t base = 0, size = 0;
        if (!plat::CrashModuleAt(i, path, base, size))
            break;
        sXKModuleRecord record;
        record.path.SetCStr(path);
        const std::string full(path);
        const std::size_t slash = full.find_last_of('/');
        record.name.SetCStr(slash == std::string::npos ? path : path + slash + 1);
        record.base = static_cast<JBWord>(base);
        record.size = static_cast<JBWord>(size);
        out.push_back(record);
    }
    return true;
}

// ---------------------------------------------------------------- process memory

bool cXKProcessMemoryInfo::Update(sXKProcessMemoryCounters* out) {
    plat::ProcessMemoryCounters counters;
    if (!plat::GetProcessMemoryCounters(counters))
        return false;
    mCounters.workingSet = counters.residentBytes;
    mCounters.peakWorkingSet = counters.peakResidentBytes;
    mCounters.pagefileUsage = counters.privateBytes;
    // The system keeps no peak of private bytes; the highest value seen
    // stands in for it.
    if (counters.privateBytes > mCounters.peakPagefileUsage)
        mCounters.peakPagefileUsage = counters.privateBytes;
    mCounters.pageFaultCount =
        counters.pageFaults > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(counters.pageFaults);
    if (out)
        *out = mCounters;
    return true;
}

uint64_t cXKProcessMemoryInfo::GetWorkingSet() {
    if (mCounters.workingSet == 0)
        Update();
    return mCounters.workingSet;
}

uint64_t cXKProcessMemoryInfo::GetPeakWorkingSet() {
    if (mCounters.peakWorkingSet == 0)
        Update();
    return mCounters.peakWorkingSet;
}

uint64_t cXKProcessMemoryInfo::GetPagefileUsage() {
    if (mCounters.pagefileUsage == 0)
        Update();
    return mCounters.pagefileUsage;
}

uint64_t cXKProcessMemoryInfo::GetPeakPagefileUsage() {
    if (mCounters.peakPagefileUsage == 0)
        Update();
    return mCounters.peakPagefileUsage;
}

uint32_t cXKProcessMemoryInfo::GetPageFaultCount() {
    if (mCounters.pageFaultCount == 0)
        Update();
    return mCounters.pageFaultCount;
}
