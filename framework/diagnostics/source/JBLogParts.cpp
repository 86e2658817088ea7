#include "framework/diagnostics/source/JBLogParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/io/h/XKStream.h"
#include "platform/h/PlatClock.h"

namespace {

struct Preset {
    const char* name;
    const char* text;
};

constexpr Preset kBuiltInPresets[] = {
    {"AllTokens",
     "recordnum %r, date %D, time %t, elapsed %e, cputime %c, framenum %f, level %L, group %G, "
     "fileline %F, message %M, message(single line) %N"},
    {"NoPreset", ""},
    {"OldDebug", "%L: %G\n%M\n"},
    {"OldTimestampOn", "%t %G: %M\n"},
    {"OldTimestampOff", "%G: %M\n"},
    {"DebugFormat", "#%r %t %f %L %G\n%F\n%M\n"},
    {"DebugFormatNoFilename", "#%r %t %f %L %G\n%M\n"},
    {"ServerFormat", "#%r %D %t %f\n%L %G\n%F\n%M\n"},
    {"ServerFormatNoFilename", "#%r %D %t %f\n%L %G\n%M\n"},
    {"SingleLine", "#%r %t %c %f %L %G %N\n"},
    {"ShortTitle", "%L %G %N\n"},
    {"MessageOnly", "%M\n"},
};

// Three digits written as hundreds, tens and units of the value.
void PutThreeDigits(char* out, uint32_t value) {
    out[0] = static_cast<char>('0' + (value / 100) % 10);
    out[1] = static_cast<char>('0' + (value / 10) % 10);
    out[2] = static_cast<char>('0' + value % 10);
    out[3] = '\0';
}

}  // namespace

// ---------------------------------------------------------------- levels

int32_t LogLevelSlot(int32_t level) {
    switch (level) {
        case kJBLogError: return 0;
        case kJBLogWarning: return 1;
        case kJBLogAlways: return 2;
        case kJBLogDebug: return 3;
        case kJBLogInfo: return 4;
        default: return -1;
    }
}

const char* LogLevelName(int32_t level) {
    switch (level) {
        case kJBLogNone: return "NONE";
        case kJBLogError: return "ERROR";
        case kJBLogWarning: return "WARNING";
        case kJBLogAlways: return "ALWAYS";
        case kJBLogInfo: return "INFO";
        case kJBLogDebug: return "DEBUG";
        case kJBLogAll: return "ALL";
        default: return "";
    }
}

void AppendEscaped(cXKString& out, const char* text) {
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n')
            out.AppendCStr("\\n");
        else if (*p == '\t')
            out.AppendCStr("\\t");
        else
            out.AppendChars(p, 1);
    }
}

// ---------------------------------------------------------------- presets

cXKLogPresetTable::cXKLogPresetTable() {
    mPresets.reserve(31);
    for (const Preset& p : kBuiltInPresets)
        mPresets[LogKey(p.name)] = LogKey(p.text);
}

void cXKLogPresetTable::Set(const char* name, const char* text) {
    if (!name || !text)
        return;
    ScopedLock hold(mLock);
    mPresets[LogKey(name)] = LogKey(text);
}

bool cXKLogPresetTable::Get(const char* name, cXKString& out) {
    if (!name)
        return false;
    ScopedLock hold(mLock);
    auto it = mPresets.find(LogKey(name));
    if (it == mPresets.end())
        return false;
    out.SetChars(it->second.data(), static_cast<uint32_t>(it->second.size()));
    return true;
}

void cXKLogPresetTable::WriteSettings(cXKOStream& stream) {
    cXKString lines;
    {
        ScopedLock hold(mLock);
        std::vector<const LogKey*> names;
        names.reserve(mPresets.size());
        for (const auto& entry : mPresets)
            names.push_back(&entry.first);
        std::sort(names.begin(), names.end(), [](const LogKey* a, const LogKey* b) { return *a < *b; });
        for (const LogKey* name : names) {
            lines.AppendCStr("logPreset ");
            lines.AppendChars(name->data(), static_cast<uint32_t>(name->size()));
            lines.AppendCStr(" \"");
            AppendEscaped(lines, mPresets[*name].c_str());
            lines.AppendCStr("\"\n");
        }
    }
    stream.WriteCString(lines.CStr());
}

// ---------------------------------------------------------------- time base

cXKLogTimeBase::cXKLogTimeBase() : mStartWallSeconds(plat::WallSeconds()) {
    mTimer.Start();
    mStartValue = mTimer.GetElapsed();
}

uint32_t cXKLogTimeBase::Now() const {
    // A running timer reads one tick ahead of what it counted; the start
    // value carries the same offset, so differences are exact.
    return mTimer.GetElapsed() - mStartValue;
}

void cXKLogTimeBase::FormatDuration(uint32_t ms, char (&out)[kTextSize]) {
    const uint32_t seconds = ms / 1000;
    std::snprintf(out, sizeof out, "%02u:%02u:%02u:", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    PutThreeDigits(out + std::strlen(out), ms % 1000);
}

void cXKLogTimeBase::MakeTexts(uint32_t t, Texts& out) const {
    std::tm parts{};
    if (!plat::LocalTime(mStartWallSeconds + t / 1000, parts))
        parts = std::tm{};
    // Every field is cut to its width so that the texts always fit.
    auto field = [](int value, unsigned limit) { return static_cast<unsigned>(value) % limit; };
    std::snprintf(out.date, sizeof out.date, "%04u/%02u/%02u", field(parts.tm_year + 1900, 10000),
                  field(parts.tm_mon + 1, 100), field(parts.tm_mday, 100));
    std::snprintf(out.time, sizeof out.time, "%02u:%02u:%02u:", field(parts.tm_hour, 100),
                  field(parts.tm_min, 100), field(parts.tm_sec, 100));
    PutThreeDigits(out.time + std::strlen(out.time), t % 1000);
    FormatDuration(t, out.elapsed);
}

void cXKLogTimeBase::GetTexts(uint32_t t, Texts& out) {
    ScopedLock hold(mLock);
    if (!mHaveTexts || t != mLastTime) {
        MakeTexts(t, mTexts);
        mLastTime = t;
        mHaveTexts = true;
    }
    out = mTexts;
}

// ---------------------------------------------------------------- CPU time

cXKProcessCpuTime::cXKProcessCpuTime()
    : mProcessors(std::max(1u, std::thread::hardware_concurrency())),
      mDivisor(static_cast<uint64_t>(mProcessors) * 10000ull) {
    uint64_t kernel = 0;
    uint64_t user = 0;
    mAvailable = plat::ProcessCpuTimes(kernel, user);
}

uint32_t cXKProcessCpuTime::GetMilliseconds() {
    if (!mAvailable)
        return 0;
    uint64_t kernel = 0;
    uint64_t user = 0;
    if (!plat::ProcessCpuTimes(kernel, user))
        return 0;
    mLastKernel.store(kernel, std::memory_order_relaxed);
    mLastUser.store(user, std::memory_order_relaxed);
    return static_cast<uint32_t>((kernel + user) / mDivisor);
}

// ---------------------------------------------------------------- record

bool cXKLogRecord::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKLogRecord});
}

uint32_t cXKLogRecord::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cXKLogRecord::Release() {
    uint32_t seen = mRefCount.load(std::memory_order_relaxed);
    while (seen != 0 && !mRefCount.compare_exchange_weak(seen, seen - 1, std::memory_order_relaxed)) {
    }
    return seen == 0 ? 0 : seen - 1;
}
