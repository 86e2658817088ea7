// The log system service: the lists of reporters, filters and formatters,
// the record path of LogV, the settings dump and the idle output thread.

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/diagnostics/source/JBLogParts.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKThread.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

constexpr uint32_t kStackMessageBytes = 1024;
constexpr uint32_t kMaxMessageBytes = 65536;

// One LogV at a time per thread: a record logged while the thread is already
// inside LogV (a reporter that logs) is dropped instead of recursing.
thread_local int32_t tLogDepth = 0;

bool IsReservedGroup(const char* group) {
    return LogNamesEqual(group, kJBLogAnyGroup) || LogNamesEqual(group, kJBLogNoGroup);
}

// A message buffer from the heap when the stack buffer is too small.
struct HeapText {
    char* text = nullptr;
    ~HeapText() { JBMemFree(text); }
};

}  // namespace

class cJBLogSystem;

// Stops the output thread when the framework ends the process at once, so
// that no thread of ours runs while static objects are destroyed.
class cJBLogAbortHook final : public cJBAtomicUnknownImplOf<cIJBFrameWorkHook> {
public:
    explicit cJBLogAbortHook(cJBLogSystem* log) : mLog(log) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBFrameWorkHook*>(this), iid, out,
                                 {kJBIID_cIJBFrameWorkHook}) ||
               cJBAtomicUnknownImplOf<cIJBFrameWorkHook>::QueryInterface(iid, out);
    }
    bool OnFrameWorkStarting() override { return true; }
    bool PreAppInit() override { return true; }
    bool OnAppStarted() override { return true; }
    bool OnShutdownBegin() override { return true; }
    bool OnAppShutDown() override { return true; }
    bool OnServicesShutDown() override { return true; }
    bool OnAbortiveQuit() override;
    bool OnUnused() override { return true; }

    void Detach() { mLog.store(nullptr, std::memory_order_release); }

private:
    std::atomic<cJBLogSystem*> mLog;
};

class cJBLogSystem final : public cJBSystemService, public cIJBLogSystem, private cIXKRunnable {
public:
    cJBLogSystem();
    ~cJBLogSystem() override;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    // cIJBSystemService
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    // cIJBLogSystem
    const char* GetLevelName(int32_t level) override { return LogLevelName(level); }
    int32_t ParseLevel(const char* text) override;
    void AddPreset(const char* name, const char* text) override { mPresets->Set(name, text); }
    void AddFormatter(const char* name) override;
    void SetFormatterPreset(const char* formatterName, int32_t level,
                            const char* presetName) override;
    void SetMaxLevel(int32_t level) override { mMaxLevel.store(level, std::memory_order_relaxed); }
    bool SetFilterLevel(const char* filterPattern, const char* group, int32_t level) override;
    cXKLogFilter* GetOrAddFilter(const char* name) override;
    bool AddReporter(const char* name, cXKLogReporter* reporter) override;
    bool GetReporter(const char* name, cXKLogReporter** out) override;
    bool RemoveReporter(const char* name) override;
    void RemoveAllReporters() override;
    void SetReporterEnabled(const char* name, bool enabled) override;
    void SetReporterFilter(const char* name, const char* filterName) override;
    void SetReporterFormatter(const char* name, const char* formatterName) override;
    void SetReporterFlushInterval(const char* name, int32_t interval) override;
    void SetReporterSynch(const char* name, bool synch) override;
    bool SetReporterLevel(const char* reporterPattern, const char* group, int32_t level) override;
    bool AddStreamReporter(const char* name, cXKOStream* stream) override;
    bool AddFileReporter(const char* name, const char* path, bool append,
                         bool openOnFirstEntry) override;
    void MakeTimestampedFileName(cIJBString& name) override;
    void WriteSettings(cXKOStream& stream) override;
    void ForEachGroup(JBWord context, JBLogGroupCallback callback) override;
    void SetFrameNumber(uint32_t frame) override {
        mFrame.store(frame, std::memory_order_relaxed);
    }
    bool IsEnabled(const char* group, int32_t level) override;
    void LogV(const char* file, int32_t line, const char* group, int32_t level, const char* format,
              va_list* args) override;
    void FlushAll() override;

    // Ends the output thread and drops the reference it kept; later calls do
    // nothing.
    void StopOutputThread();

private:
    using ReporterList = std::vector<cJBRefPtr<cXKLogReporter>, JBAllocator<cJBRefPtr<cXKLogReporter>>>;
    using FilterList = std::vector<cJBRefPtr<cXKLogFilter>, JBAllocator<cJBRefPtr<cXKLogFilter>>>;
    using FormatterList =
        std::vector<cJBRefPtr<cXKLogFormatter>, JBAllocator<cJBRefPtr<cXKLogFormatter>>>;
    using GroupSet = std::unordered_set<LogKey, LogTextHash, std::equal_to<LogKey>, JBAllocator<LogKey>>;

    uint32_t Run(cXKThread* thread) override;
    void RegisterGroup(const char* group);
    // Under the list lock.
    cXKLogReporter* FindReporter(const char* name);
    cXKLogFilter* FindFilter(const char* name);
    cXKLogFormatter* FindFormatter(const char* name);

    std::atomic<bool> mRegistered{false};
    std::atomic<int32_t> mMaxLevel{kJBLogAll};
    cXKCriticalSection mGroupLock;
    GroupSet mGroups;
    ReporterList mReporters;
    FilterList mFilters;
    FormatterList mFormatters;
    cJBRefPtr<cXKLogFormatter> mDefaultFormatter;
    cJBRefPtr<cXKLogFilter> mDefaultFilter;
    cXKCriticalSection mListLock;
    uint32_t mCreatingThread = 0;
    std::atomic<uint32_t> mExcludedThread{0};
    cXKCriticalSection mOutputLock;
    cXKEvent mOutputEvent{true};
    cXKThread mOutputThread;
    std::atomic<bool> mOutputRunning{false};
    std::atomic<uint32_t> mFrame{0};
    cXKLogTimeBase* mTimeBase;
    cXKProcessCpuTime mCpuTime;
    std::atomic<uint32_t> mRecordCounter{0};
    bool mAutoRegisterGroups = true;
    cXKLogPresetTable* mPresets;
    cJBRefPtr<cJBLogAbortHook> mAbortHook;
};

bool cJBLogAbortHook::OnAbortiveQuit() {
    if (cJBLogSystem* log = mLog.load(std::memory_order_acquire))
        log->StopOutputThread();
    return true;
}

// ---------------------------------------------------------------- life cycle

cJBLogSystem::cJBLogSystem()
    : cJBSystemService(kJBSID_LogSystem, kJBLogSystemPriority),
      mTimeBase(new cXKLogTimeBase),
      mPresets(new cXKLogPresetTable) {
    mTimeBase->AddRef();
    mPresets->AddRef();
    GetThreadID(mCreatingThread);
    mGroups.reserve(61);

    mDefaultFormatter = cJBRefPtr<cXKLogFormatter>::Adopt(
        [this] {
            auto* f = new cXKLogFormatter(mPresets, mTimeBase);
            f->AddRef();
            return f;
        }());
    mDefaultFormatter->SetName("Default");
    mDefaultFormatter->SetPreset(kJBLogError, "DebugFormat");
    mDefaultFormatter->SetPreset(kJBLogWarning, "DebugFormat");
    mDefaultFormatter->SetPreset(kJBLogAlways, "DebugFormatNoFilename");
    mDefaultFormatter->SetPreset(kJBLogInfo, "DebugFormatNoFilename");
    mDefaultFormatter->SetPreset(kJBLogDebug, "DebugFormatNoFilename");
    mFormatters.push_back(mDefaultFormatter);

    mDefaultFilter = cJBRefPtr<cXKLogFilter>(new cXKLogFilter);
    mDefaultFilter->SetName("Default");
    mFilters.push_back(mDefaultFilter);

    mAbortHook = cJBRefPtr<cJBLogAbortHook>(new cJBLogAbortHook(this));

    // The thread's reference keeps the service alive until it is stopped.
    AddRef();
    mOutputRunning.store(true, std::memory_order_release);
    if (mOutputThread.StartRunnable(this)) {
        mOutputThread.SetName("cJBLogAsynchOutput");
    } else {
        mOutputRunning.store(false, std::memory_order_release);
        RemoveRef();
    }
}

cJBLogSystem::~cJBLogSystem() {
    mAbortHook->Detach();
    mReporters.clear();
    mFilters.clear();
    mFormatters.clear();
    mDefaultFormatter.Reset();
    mDefaultFilter.Reset();
    mTimeBase->Release();
    mPresets->Release();
}

uint32_t cJBLogSystem::Run(cXKThread*) {
    uint32_t self = 0;
    GetThreadID(self);
    mExcludedThread.store(self, std::memory_order_relaxed);
    // Records reach their reporters on the logging thread, inside LogV; this
    // thread only waits until it is told to stop.
    while (mOutputRunning.load(std::memory_order_acquire)) {
        mOutputEvent.Wait(cXKEvent::kForever);
        ScopedLock hold(mOutputLock);
        mOutputEvent.Reset();
    }
    return 0;
}

void cJBLogSystem::StopOutputThread() {
    {
        ScopedLock hold(mOutputLock);
        if (!mOutputRunning.exchange(false, std::memory_order_acq_rel))
            return;
        mOutputEvent.Set();
    }
    mOutputThread.Wait(cXKEvent::kForever);
    FlushAll();
    Release();
}

bool cJBLogSystem::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBLogSystem*>(this), iid, out, {kJBIID_cIJBLogSystem}) ||
           cJBSystemService::QueryInterface(iid, out);
}

bool cJBLogSystem::Init() {
    cIJBFrameWork* framework = GetFrameWork();
    if (framework && !mRegistered.load(std::memory_order_relaxed)) {
        mRegistered.store(framework->AddTickService(this), std::memory_order_relaxed);
        framework->AddHook(mAbortHook.Get());
    }
    return true;
}

bool cJBLogSystem::Shutdown() {
    // Keeps the service alive while the thread's reference is dropped.
    cJBRefPtr<cJBLogSystem> self(this);
    StopOutputThread();
    if (cIJBFrameWork* framework = GetFrameWork()) {
        if (mRegistered.exchange(false, std::memory_order_relaxed))
            framework->RemoveTickService(this);
        framework->RemoveHook(mAbortHook.Get());
    }
    ReporterList reporters;
    FilterList filters;
    FormatterList formatters;
    {
        ScopedLock hold(mListLock);
        reporters.swap(mReporters);
        filters.swap(mFilters);
        formatters.swap(mFormatters);
    }
    // Released outside the lock: a reporter's destructor may close a file.
    return true;
}

bool cJBLogSystem::OnTick(uint32_t tickCount) {
    SetFrameNumber(tickCount);
    FlushAll();
    return true;
}

bool cJBLogSystem::OnIdle(int32_t) { return true; }

// ---------------------------------------------------------------- lookups

cXKLogReporter* cJBLogSystem::FindReporter(const char* name) {
    for (const auto& r : mReporters)
        if (LogNamesEqual(r->GetName(), name ? name : ""))
            return r.Get();
    return nullptr;
}

cXKLogFilter* cJBLogSystem::FindFilter(const char* name) {
    for (const auto& f : mFilters)
        if (LogNamesEqual(f->GetName(), name ? name : ""))
            return f.Get();
    return nullptr;
}

cXKLogFormatter* cJBLogSystem::FindFormatter(const char* name) {
    for (const auto& f : mFormatters)
        if (LogNamesEqual(f->GetName(), name ? name : ""))
            return f.Get();
    return nullptr;
}

void cJBLogSystem::RegisterGroup(const char* group) {
    ScopedLock hold(mGroupLock);
    mGroups.insert(LogKey(group ? group : ""));
}

// ---------------------------------------------------------------- configuration

int32_t cJBLogSystem::ParseLevel(const char* text) {
    if (!text)
        return -1;
    static constexpr struct {
        const char* word;
        int32_t level;
    } kWords[] = {{"ERROR", kJBLogError}, {"WARNING", kJBLogWarning}, {"ALWAYS", kJBLogAlways},
                  {"INFO", kJBLogInfo},   {"DEBUG", kJBLogDebug},     {"NONE", kJBLogNone},
                  {"ALL", kJBLogAll}};
    for (const auto& w : kWords)
        if (StrStrNoCase(text, w.word))
            return w.level;
    return -1;
}

void cJBLogSystem::AddFormatter(const char* name) {
    if (!name)
        return;
    ScopedLock hold(mListLock);
    if (FindFormatter(name))
        return;
    cJBRefPtr<cXKLogFormatter> f(new cXKLogFormatter(mPresets, mTimeBase));
    f->SetName(name);
    mFormatters.push_back(f);
}

void cJBLogSystem::SetFormatterPreset(const char* formatterName, int32_t level,
                                      const char* presetName) {
    ScopedLock hold(mListLock);
    if (cXKLogFormatter* f = FindFormatter(formatterName))
        f->SetPreset(level, presetName);
}

bool cJBLogSystem::SetFilterLevel(const char* filterPattern, const char* group, int32_t level) {
    if (!filterPattern || !group)
        return false;
    if (mAutoRegisterGroups && !IsReservedGroup(group))
        RegisterGroup(group);
    bool matched = false;
    ScopedLock hold(mListLock);
    for (const auto& f : mFilters) {
        if (WildcardMatchMaybeNoCase(f->GetName(), filterPattern, false)) {
            f->SetGroupLevel(group, level);
            matched = true;
        }
    }
    return matched;
}

bool cJBLogSystem::SetReporterLevel(const char* reporterPattern, const char* group, int32_t level) {
    if (!reporterPattern || !group)
        return false;
    if (mAutoRegisterGroups && !IsReservedGroup(group))
        RegisterGroup(group);
    bool matched = false;
    ScopedLock hold(mListLock);
    for (const auto& r : mReporters) {
        if (WildcardMatchMaybeNoCase(r->GetName(), reporterPattern, false)) {
            if (cXKLogFilter* f = r->GetFilter())
                f->SetGroupLevel(group, level);
            matched = true;
        }
    }
    return matched;
}

cXKLogFilter* cJBLogSystem::GetOrAddFilter(const char* name) {
    if (!name)
        return nullptr;
    ScopedLock hold(mListLock);
    if (cXKLogFilter* f = FindFilter(name))
        return f;
    cJBRefPtr<cXKLogFilter> f(new cXKLogFilter);
    f->SetName(name);
    mFilters.push_back(f);
    return f.Get();
}

bool cJBLogSystem::AddReporter(const char* name, cXKLogReporter* reporter) {
    if (!name || !reporter)
        return false;
    cJBRefPtr<cXKLogReporter> keep(reporter);
    ScopedLock hold(mListLock);
    if (FindReporter(name))
        return false;
    cJBRefPtr<cXKLogFilter> filter(reporter->GetFilter());
    if (!filter) {
        filter = FindFilter(name);
        if (!filter) {
            filter = cJBRefPtr<cXKLogFilter>::Adopt(mDefaultFilter->Clone());
            filter->SetName(name);
            mFilters.push_back(filter);
        }
    }
    cJBRefPtr<cXKLogFormatter> formatter(reporter->GetFormatter());
    if (!formatter) {
        formatter = FindFormatter(name);
        if (!formatter) {
            formatter = cJBRefPtr<cXKLogFormatter>::Adopt(mDefaultFormatter->Clone());
            formatter->SetName(name);
            mFormatters.push_back(formatter);
        }
    }
    reporter->SetName(name);
    reporter->SetFormatter(formatter.Get());
    reporter->SetFilter(filter.Get());
    reporter->SetEnabled(true);
    mReporters.push_back(keep);
    return true;
}

bool cJBLogSystem::GetReporter(const char* name, cXKLogReporter** out) {
    if (!out)
        return false;
    ScopedLock hold(mListLock);
    cXKLogReporter* r = FindReporter(name);
    if (!r)
        return false;
    r->AddRef();
    *out = r;
    return true;
}

bool cJBLogSystem::RemoveReporter(const char* name) {
    cJBRefPtr<cXKLogReporter> removed;
    ScopedLock hold(mListLock);
    for (auto it = mReporters.begin(); it != mReporters.end(); ++it) {
        if (LogNamesEqual((*it)->GetName(), name ? name : "")) {
            removed = *it;
            mReporters.erase(it);
            return true;
        }
    }
    return false;
}

void cJBLogSystem::RemoveAllReporters() {
    ReporterList removed;
    ScopedLock hold(mListLock);
    removed.swap(mReporters);
}

void cJBLogSystem::SetReporterEnabled(const char* name, bool enabled) {
    ScopedLock hold(mListLock);
    if (cXKLogReporter* r = FindReporter(name))
        r->SetEnabled(enabled);
}

void cJBLogSystem::SetReporterFilter(const char* name, const char* filterName) {
    ScopedLock hold(mListLock);
    if (cXKLogReporter* r = FindReporter(name))
        r->SetFilter(filterName ? FindFilter(filterName) : nullptr);
}

void cJBLogSystem::SetReporterFormatter(const char* name, const char* formatterName) {
    ScopedLock hold(mListLock);
    if (cXKLogReporter* r = FindReporter(name))
        r->SetFormatter(formatterName ? FindFormatter(formatterName) : nullptr);
}

void cJBLogSystem::SetReporterFlushInterval(const char* name, int32_t interval) {
    ScopedLock hold(mListLock);
    if (cXKLogReporter* r = FindReporter(name))
        r->SetFlushInterval(interval);
}

void cJBLogSystem::SetReporterSynch(const char* name, bool synch) {
    ScopedLock hold(mListLock);
    if (cXKLogReporter* r = FindReporter(name))
        r->SetSynch(synch);
}

bool cJBLogSystem::AddStreamReporter(const char* name, cXKOStream* stream) {
    cJBRefPtr<cXKLogReporter> r(new cXKLogStreamReporter(name, stream));
    return AddReporter(name, r.Get());
}

bool cJBLogSystem::AddFileReporter(const char* name, const char* path, bool append,
                                   bool openOnFirstEntry) {
    if (!name || !path)
        return false;
    {
        // A name in use must not open (and so empty) a file for nothing.
        ScopedLock hold(mListLock);
        if (FindReporter(name))
            return false;
    }
    cJBRefPtr<cXKLogReporter> r(new cXKLogFileReporter(name, path, append, openOnFirstEntry));
    return AddReporter(name, r.Get());
}

void cJBLogSystem::MakeTimestampedFileName(cIJBString& name) {
    cXKLogTimeBase::Texts texts;
    mTimeBase->MakeTexts(mTimeBase->Now(), texts);
    std::replace(std::begin(texts.date), std::end(texts.date), '/', '.');
    std::replace(std::begin(texts.time), std::end(texts.time), ':', '.');

    const char* text = name.CStr();
    const uint32_t length = name.Length();
    // Only a dot of the file name itself starts the extension; one in a
    // folder name does not.
    uint32_t dot = kJBNpos;
    for (uint32_t i = length; i-- > 0;) {
        if (text[i] == '/' || text[i] == '\\')
            break;
        if (text[i] == '.') {
            dot = i;
            break;
        }
    }
    cXKString result;
    if (dot == kJBNpos) {
        result.SetChars(text, length);
    } else {
        result.SetChars(text, dot);
    }
    result.AppendCStr(" ");
    result.AppendCStr(texts.date);
    result.AppendCStr(" ");
    result.AppendCStr(texts.time);
    result.AppendCStr(".");
    if (dot != kJBNpos)
        result.AppendChars(text + dot + 1, length - dot - 1);
    name.SetChars(result.Data(), result.Length());
}

void cJBLogSystem::WriteSettings(cXKOStream& stream) {
    cXKString text("\n# Group Names --------------\n\n");
    {
        ScopedLock hold(mGroupLock);
        std::vector<const LogKey*> names;
        for (const LogKey& g : mGroups)
            names.push_back(&g);
        std::sort(names.begin(), names.end(), [](const LogKey* a, const LogKey* b) { return *a < *b; });
        for (const LogKey* g : names) {
            text.AppendCStr("# ");
            text.AppendChars(g->data(), static_cast<uint32_t>(g->size()));
            text.AppendCStr("\n");
        }
    }
    stream.WriteCString(text.CStr());
    stream.WriteCString("\n# Presets --------------\n\n");
    mPresets->WriteSettings(stream);

    ScopedLock hold(mListLock);
    stream.WriteCString("\n# Formatters --------------\n\n");
    for (const auto& f : mFormatters)
        f->WriteSettings(stream);
    stream.WriteCString("\n# Filters --------------\n\n");
    for (const auto& f : mFilters)
        f->WriteSettings(stream);
    stream.WriteCString("\n# Reporters --------------\n\n");
    for (const auto& r : mReporters)
        r->WriteSettings(stream);
}

void cJBLogSystem::ForEachGroup(JBWord context, JBLogGroupCallback callback) {
    if (!callback)
        return;
    ScopedLock hold(mGroupLock);
    for (const LogKey& g : mGroups)
        callback(context, g.c_str());
}

// ---------------------------------------------------------------- records

bool cJBLogSystem::IsEnabled(const char* group, int32_t level) {
    if (level > mMaxLevel.load(std::memory_order_relaxed))
        return false;
    cXKLogRecord record;
    record.mGroup = group ? group : "";
    record.mLevel = level;
    ScopedLock hold(mListLock);
    for (const auto& r : mReporters) {
        try {
            if (r->WouldAccept(record))
                return true;
        } catch (...) {
        }
    }
    return false;
}

void cJBLogSystem::LogV(const char* file, int32_t line, const char* group, int32_t level,
                        const char* format, va_list* args) {
    if (!IsServiceRunning())
        return;
    if (!group)
        group = "";
    if (!format)
        format = "";
    if (mAutoRegisterGroups)
        RegisterGroup(group);
    if (!IsEnabled(group, level))
        return;
    uint32_t thread = 0;
    GetThreadID(thread);
    if (thread == mExcludedThread.load(std::memory_order_relaxed))
        return;
    if (tLogDepth >= 1)
        return;
    ++tLogDepth;
    try {
        cXKLogRecord record;
        record.mRecordNumber = mRecordCounter.fetch_add(1, std::memory_order_relaxed) + 1;

        char stackText[kStackMessageBytes];
        HeapText heap;
        const char* message = format;
        if (args) {
            // The format is the caller's own text; it is expanded with the
            // caller's arguments and never with anything else.
            va_list first;
            va_copy(first, *args);
            const int n = JBVFormat(stackText, sizeof stackText, format, first);
            va_end(first);
            if (n >= 0 && static_cast<uint32_t>(n) < kStackMessageBytes) {
                message = stackText;
            } else if (n >= 0) {
                const uint32_t size = std::min(static_cast<uint32_t>(n) + 1, kMaxMessageBytes);
                heap.text = static_cast<char*>(JBMemAlloc(size));
                if (heap.text) {
                    va_list second;
                    va_copy(second, *args);
                    JBVFormat(heap.text, size, format, second);
                    va_end(second);
                    message = heap.text;
                } else {
                    message = stackText;
                }
            }
        }

        record.mLevel = level;
        record.mGroup = group;
        record.mMessage = message;
        record.mThreadId = thread;
        record.mCpuTime = mCpuTime.GetMilliseconds();
        record.mFrame = mFrame.load(std::memory_order_relaxed);
        record.mTime = mTimeBase->Now();
        record.mReserved = 0;
        record.mFile = file;
        record.mLine = line;

        {
            ScopedLock hold(mListLock);
            // By index, holding each reporter: a reporter may change the list.
            for (std::size_t i = 0; i < mReporters.size(); ++i) {
                cJBRefPtr<cXKLogReporter> r = mReporters[i];
                try {
                    if (r->Accepts(record)) {
                        const uint32_t previous = r->GetLastTime();
                        record.mSincePrevious = previous ? record.mTime - previous : 0;
                        r->SetLastTime(record.mTime);
                        r->Report(record);
                    }
                } catch (...) {
                }
            }
        }
        if (thread == mCreatingThread)
            FlushAll();
    } catch (...) {
    }
    --tLogDepth;
}

void cJBLogSystem::FlushAll() {
    ScopedLock hold(mListLock);
    for (std::size_t i = 0; i < mReporters.size(); ++i) {
        cJBRefPtr<cXKLogReporter> r = mReporters[i];
        try {
            r->Flush();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------- entry points

bool CreateLogSystem(uint32_t iid, void** out) {
    if (!out)
        return false;
    cJBRefPtr<cJBLogSystem> log(new cJBLogSystem);
    if (log->QueryInterface(iid, out))
        return true;
    log->Shutdown();
    return false;
}

cIJBLogSystem* GetLogSystem() {
    static cJBCachedService cache(kJBSID_LogSystem, kJBIID_cIJBLogSystem);
    return cache.As<cIJBLogSystem>();
}
