// The filter and the formatter of the log system.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/diagnostics/h/XKExceptionReporter.h"
#include "framework/diagnostics/source/JBLogParts.h"
#include "framework/io/h/XKStream.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

void AppendDecimal(cXKString& out, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    out.AppendCStr(text);
}

void AppendDecimal(cXKString& out, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    out.AppendCStr(text);
}

// Frames of the formatting path itself (this token, Format, the reporter's
// Report and LogV) are left out so that the stack starts near the caller.
constexpr uint32_t kCallStackSkip = 4;
constexpr uint32_t kCallStackCount = 57;

void AppendCallStack(cXKString& out) {
    JBWord addresses[kCallStackSkip + kCallStackCount];
    uint32_t count = static_cast<uint32_t>(std::size(addresses));
    cXKStackTracer tracer(0);
    tracer.CaptureCallStack(addresses, count);
    cXKString line;
    for (uint32_t i = kCallStackSkip; i < count; ++i) {
        tracer.DescribeAddress(line, addresses[i], true);
        out.AppendCStr(line.CStr());
        out.AppendCStr("\n");
    }
}

}  // namespace

bool LogNamesEqual(const char* a, const char* b) { return TextEqualsNoCase(a, b); }

// ---------------------------------------------------------------- filter

struct cXKLogFilter::Groups {
    LogTextMap<int32_t> levels;
};

cXKLogFilter::cXKLogFilter() : mGroups(new Groups) {}

cXKLogFilter::~cXKLogFilter() { delete mGroups; }

bool cXKLogFilter::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cXKLogFilter, kJBIID_cXKLogFilterAlt});
}

bool cXKLogFilter::WouldAccept(const cXKLogRecord& record) { return Accepts(record); }

bool cXKLogFilter::Accepts(const cXKLogRecord& record) {
    if (record.GetLevel() > mAnyGroupLevel)
        return false;
    return GetGroupLevel(record.GetGroup()) >= record.GetLevel();
}

void cXKLogFilter::WriteSettings(cXKOStream& stream) {
    cXKString lines;
    auto line = [&](const char* group, int32_t level) {
        lines.AppendCStr("logFilterLevel ");
        lines.AppendCStr(mName.CStr());
        lines.AppendCStr(" ");
        lines.AppendCStr(group);
        lines.AppendCStr(" ");
        lines.AppendCStr(LogLevelName(level));
        lines.AppendCStr("\n");
    };
    lines.AppendCStr("logFilter ");
    lines.AppendCStr(mName.CStr());
    lines.AppendCStr("\n");
    line(kJBLogAnyGroup, mAnyGroupLevel);
    line(kJBLogNoGroup, mNoGroupLevel);
    std::vector<const LogKey*> names;
    for (const auto& entry : mGroups->levels)
        names.push_back(&entry.first);
    std::sort(names.begin(), names.end(), [](const LogKey* a, const LogKey* b) { return *a < *b; });
    for (const LogKey* name : names)
        line(name->c_str(), mGroups->levels[*name]);
    stream.WriteCString(lines.CStr());
}

void cXKLogFilter::SetName(const char* name) { mName.SetCStr(name ? name : ""); }

const char* cXKLogFilter::GetName() { return mName.CStr(); }

cXKLogFilter* cXKLogFilter::Clone() {
    auto* copy = new cXKLogFilter;
    copy->AddRef();
    copy->mNoGroupLevel = mNoGroupLevel;
    copy->mAnyGroupLevel = mAnyGroupLevel;
    copy->mGroups->levels = mGroups->levels;
    return copy;
}

void cXKLogFilter::SetGroupLevel(const char* group, int32_t level) {
    if (!group)
        return;
    if (TextEqualsNoCase(group, kJBLogAnyGroup))
        mAnyGroupLevel = level;
    else if (TextEqualsNoCase(group, kJBLogNoGroup))
        mNoGroupLevel = level;
    else
        mGroups->levels[LogKey(group)] = level;
}

int32_t cXKLogFilter::GetGroupLevel(const char* group) {
    auto it = mGroups->levels.find(LogKey(group ? group : ""));
    return it == mGroups->levels.end() ? mNoGroupLevel : it->second;
}

// ---------------------------------------------------------------- formatter

cXKLogFormatter::cXKLogFormatter(cXKLogPresetTable* presets, cXKLogTimeBase* timeBase)
    : mTimeBase(timeBase), mPresets(presets) {
    mTimeBase->AddRef();
    mPresets->AddRef();
    for (cXKString& name : mPresetName)
        name.SetCStr("NoPreset");
}

cXKLogFormatter::~cXKLogFormatter() {
    mTimeBase->Release();
    mPresets->Release();
}

bool cXKLogFormatter::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKLogFormatter});
}

void cXKLogFormatter::SetPreset(int32_t level, const char* presetName) {
    if (level == kJBLogNone) {
        for (int32_t i = 0; i < kSlots; ++i) {
            mText[i].SetCStr("");
            mPresetName[i].SetCStr("NoPreset");
        }
        return;
    }
    cXKString text;
    if (!mPresets->Get(presetName, text))
        return;
    const int32_t slot = LogLevelSlot(level);
    for (int32_t i = 0; i < kSlots; ++i) {
        if (level == kJBLogAll || i == slot) {
            mText[i] = text;
            mPresetName[i].SetCStr(presetName);
        }
    }
}

const char* cXKLogFormatter::Format(const cXKLogRecord& record) {
    mOutput.SetCStr("");
    const int32_t slot = LogLevelSlot(record.GetLevel());
    if (slot < 0)
        return mOutput.CStr();
    const char* p = mText[slot].CStr();
    while (*p) {
        if (*p == '%') {
            if (!p[1])
                break;
            AppendToken(p[1], record);
            p += 2;
        } else if (*p == '\\') {
            if (!p[1])
                break;
            const char c = p[1] == 'n' ? '\n' : p[1] == 't' ? '\t' : p[1];
            mOutput.AppendChars(&c, 1);
            p += 2;
        } else {
            mOutput.AppendChars(p, 1);
            ++p;
        }
    }
    return mOutput.CStr();
}

void cXKLogFormatter::AppendToken(char token, const cXKLogRecord& record) {
    cXKLogTimeBase::Texts texts;
    char duration[cXKLogTimeBase::kTextSize];
    switch (token) {
        case '%':
            mOutput.AppendCStr("%");
            break;
        case 'r':
            AppendDecimal(mOutput, record.GetRecordNumber());
            break;
        case 'D':
            mTimeBase->GetTexts(record.GetTime(), texts);
            mOutput.AppendCStr(texts.date);
            break;
        case 't':
            mTimeBase->GetTexts(record.GetTime(), texts);
            mOutput.AppendCStr(texts.time);
            break;
        case 'e':
            mTimeBase->GetTexts(record.GetTime(), texts);
            mOutput.AppendCStr(texts.elapsed);
            break;
        case 'c':
            cXKLogTimeBase::FormatDuration(record.GetCpuTime(), duration);
            mOutput.AppendCStr(duration);
            break;
        case 'p':
            cXKLogTimeBase::FormatDuration(record.GetSincePrevious(), duration);
            mOutput.AppendCStr(duration);
            break;
        case 'f':
            AppendDecimal(mOutput, record.GetFrameNumber());
            break;
        case 'C':
            AppendDecimal(mOutput, record.GetReserved());
            break;
        case 'L':
            mOutput.AppendCStr(LogLevelName(record.GetLevel()));
            break;
        case 'G':
            mOutput.AppendCStr(record.GetGroup() ? record.GetGroup() : "");
            break;
        case 'F':
            if (record.GetFile()) {
                mOutput.AppendCStr(record.GetFile());
                mOutput.AppendCStr("(");
                AppendDecimal(mOutput, record.GetLine());
                mOutput.AppendCStr(")");
            }
            break;
        case 'M': {
            const char* message = record.GetMessage() ? record.GetMessage() : "";
            uint32_t n = static_cast<uint32_t>(std::char_traits<char>::length(message));
            if (n > 0 && message[n - 1] == '\n')
                --n;
            mOutput.AppendChars(message, n);
            break;
        }
        case 'N':
            for (const char* m = record.GetMessage(); m && *m; ++m) {
                const char c = *m == '\n' ? ' ' : *m;
                mOutput.AppendChars(&c, 1);
            }
            break;
        case 'R':
            AppendCallStack(mOutput);
            break;
        default:
            break;
    }
}

void cXKLogFormatter::WriteSettings(cXKOStream& stream) {
    static constexpr int32_t kOrder[] = {kJBLogDebug, kJBLogInfo, kJBLogAlways, kJBLogWarning,
                                         kJBLogError};
    cXKString lines;
    lines.AppendCStr("logFormatter ");
    lines.AppendCStr(mName.CStr());
    lines.AppendCStr("\n");
    for (int32_t level : kOrder) {
        lines.AppendCStr("logFormatterPreset ");
        lines.AppendCStr(mName.CStr());
        lines.AppendCStr(" ");
        lines.AppendCStr(mPresetName[LogLevelSlot(level)].CStr());
        lines.AppendCStr(" ");
        lines.AppendCStr(LogLevelName(level));
        lines.AppendCStr("\n");
    }
    stream.WriteCString(lines.CStr());
}

void cXKLogFormatter::SetName(const char* name) { mName.SetCStr(name ? name : ""); }

const char* cXKLogFormatter::GetName() { return mName.CStr(); }

cXKLogFormatter* cXKLogFormatter::Clone() {
    auto* copy = new cXKLogFormatter(mPresets, mTimeBase);
    copy->AddRef();
    for (int32_t i = 0; i < kSlots; ++i) {
        copy->mText[i] = mText[i];
        copy->mPresetName[i] = mPresetName[i];
    }
    return copy;
}
