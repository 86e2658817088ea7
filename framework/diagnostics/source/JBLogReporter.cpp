// The reporters of the log system and the stream that logs what it is given.

#include "framework/diagnostics/h/JBLogReporter.h"

#include <atomic>
#include <cstdio>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/source/JBLogParts.h"
#include "framework/kernel/h/JBFrameWork.h"

// ---------------------------------------------------------------- reporter

cXKLogReporter::cXKLogReporter() = default;

cXKLogReporter::~cXKLogReporter() {
    if (mStream)
        mStream->Release();
    if (mFilter)
        mFilter->Release();
    if (mFormatter)
        mFormatter->Release();
}

bool cXKLogReporter::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKLogReporter});
}

bool cXKLogReporter::WouldAccept(const cXKLogRecord& record) {
    return mEnabled && mFormatter && (!mFilter || mFilter->WouldAccept(record));
}

bool cXKLogReporter::Accepts(const cXKLogRecord& record) {
    return mEnabled && mFormatter && (!mFilter || mFilter->Accepts(record));
}

cXKLogFormatter* cXKLogReporter::GetFormatter() { return mFormatter; }

void cXKLogReporter::SetFormatter(cXKLogFormatter* formatter) {
    if (formatter)
        formatter->AddRef();
    if (mFormatter)
        mFormatter->Release();
    mFormatter = formatter;
}

cXKLogFilter* cXKLogReporter::GetFilter() { return mFilter; }

void cXKLogReporter::SetFilter(cXKLogFilter* filter) {
    if (filter)
        filter->AddRef();
    if (mFilter)
        mFilter->Release();
    mFilter = filter;
}

void cXKLogReporter::SetName(const char* name) { mName.SetCStr(name ? name : ""); }
const char* cXKLogReporter::GetName() { return mName.CStr(); }
void cXKLogReporter::SetEnabled(bool enabled) { mEnabled = enabled; }
bool cXKLogReporter::IsEnabled() { return mEnabled; }
void cXKLogReporter::SetSynch(bool synch) { mSynch = synch; }
bool cXKLogReporter::IsSynch() { return mSynch; }
void cXKLogReporter::SetFlushInterval(int32_t interval) { mFlushInterval = interval; }
int32_t cXKLogReporter::GetFlushInterval() { return mFlushInterval; }

bool cXKLogReporter::ShouldFlush() {
    const uint32_t interval = mFlushInterval > 1 ? static_cast<uint32_t>(mFlushInterval) : 1;
    return mWriteCount++ % interval == 0;
}

void cXKLogReporter::WriteSettings(cXKOStream& stream) {
    cXKString line;
    line.AppendCStr("logReporterProp ");
    line.AppendCStr(mName.CStr());
    line.AppendCStr(" -formatter ");
    line.AppendCStr(mFormatter ? mFormatter->GetName() : "\"\"");
    line.AppendCStr(" -filter ");
    line.AppendCStr(mFilter ? mFilter->GetName() : "\"\"");
    char tail[64];
    std::snprintf(tail, sizeof tail, " -flush %d -synch %s -enabled %s\n",
                  static_cast<int>(mFlushInterval), mSynch ? "true" : "false",
                  mEnabled ? "true" : "false");
    line.AppendCStr(tail);
    stream.WriteCString(line.CStr());
}

int32_t cXKLogReporter::GetGroupLevel(const char* group) {
    return mFilter ? mFilter->GetGroupLevel(group) : 0;
}

void cXKLogReporter::Flush() {}
uint32_t cXKLogReporter::GetLastTime() { return mLastTime; }
void cXKLogReporter::SetLastTime(uint32_t time) { mLastTime = time; }

// ---------------------------------------------------------------- stream reporter

cXKLogStreamReporter::cXKLogStreamReporter(const char* name, cXKOStream* stream) {
    SetName(name);
    mStream = stream;
    if (mStream)
        mStream->AddRef();
}

void cXKLogStreamReporter::WriteText(const char* text) {
    if (!mStream)
        return;
    if (!mStream->WriteCString(text)) {
        // A sink that fails once (a full disk, a closed pipe) is given up
        // rather than retried on every record.
        mStream->Release();
        mStream = nullptr;
        mEnabled = false;
        return;
    }
    if (ShouldFlush())
        mStream->Flush();
}

void cXKLogStreamReporter::Report(const cXKLogRecord& record) {
    if (mStream && mFormatter)
        WriteText(mFormatter->Format(record));
}

void cXKLogStreamReporter::Flush() {
    if (mStream)
        mStream->Flush();
}

// ---------------------------------------------------------------- file reporter

cXKLogFileReporter::cXKLogFileReporter(const char* name, const char* path, bool append,
                                       bool openOnFirstEntry)
    : cXKLogStreamReporter(name, nullptr),
      mPath(path ? path : ""),
      mAppend(append),
      mOpenOnFirstEntry(openOnFirstEntry) {
    if (!mOpenOnFirstEntry)
        Open();
}

void cXKLogFileReporter::Open() {
    if (mStream)
        mStream->Release();
    mStream = new cXKOFileStream(mPath, false, true, false, mAppend);
    mStream->AddRef();
}

void cXKLogFileReporter::Report(const cXKLogRecord& record) {
    if (mOpenOnFirstEntry && !mStream && mEnabled)
        Open();
    cXKLogStreamReporter::Report(record);
}

void cXKLogFileReporter::Reopen() {
    if (mAppend && mStream)
        return;
    Open();
}

// ---------------------------------------------------------------- title reporter

namespace {
std::atomic<cXKLogTitleReporter::TitleSink> gTitleSink{nullptr};
constexpr uint32_t kTitleLength = 80;
}  // namespace

void cXKLogTitleReporter::SetTitleSink(TitleSink sink) {
    gTitleSink.store(sink, std::memory_order_relaxed);
}

cXKLogTitleReporter::cXKLogTitleReporter(const char* name) { SetName(name); }

void cXKLogTitleReporter::Report(const cXKLogRecord& record) {
    if (!mFormatter)
        return;
    const char* text = mFormatter->Format(record);
    ScopedLock hold(mLock);
    mLastLine.SetCStr("");
    for (uint32_t i = 0; i < kTitleLength && text[i]; ++i) {
        const char c = text[i] == '\n' ? ' ' : text[i];
        mLastLine.AppendChars(&c, 1);
    }
}

void cXKLogTitleReporter::Flush() {
    ScopedLock hold(mLock);
    if (mLastLine.Length() == 0)
        return;
    TitleSink sink = gTitleSink.load(std::memory_order_relaxed);
    cIJBFrameWork* framework = GetFrameWork();
    if (sink && framework) {
        void* face = nullptr;
        if (framework->QueryInterface(kJBIID_cIJBFrameWorkW32, &face)) {
            auto* w32 = static_cast<cIJBFrameWorkW32*>(face);
            if (const JBWord window = w32->GetMainWindow())
                sink(window, mLastLine.CStr());
            w32->Release();
        }
    }
    mLastLine.SetCStr("");
}

cXKString cXKLogTitleReporter::GetLastLine() {
    ScopedLock hold(mLock);
    return mLastLine;
}

// ---------------------------------------------------------------- named stream

cXKNamedOStream::cXKNamedOStream(const char* name) : mName(name ? name : "") {}

bool cXKNamedOStream::Flush() { return true; }

bool cXKNamedOStream::WriteCString(const char* text) {
    cIJBLogSystem* log = GetLogSystem();
    if (!log)
        return false;
    log->LogV(nullptr, 0, mName.CStr(), mError ? kJBLogError : kJBLogAlways, text ? text : "",
              nullptr);
    return true;
}
