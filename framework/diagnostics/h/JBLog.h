#pragma once
// The log system: every diagnostic message of the program ends here as a
// record (level, group, text, source location and stamps) and goes to the
// reporters whose filters let it through. The reporter, filter, formatter and
// record classes are in JBLogReporter.h; this header is all that code which
// only logs needs.

#include <cstdarg>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIJBSystemService;
class cXKOStream;
class cXKLogFilter;
class cXKLogReporter;

constexpr uint32_t kJBSID_LogSystem = 0x09B69C4E;
constexpr uint32_t kJBIID_cIJBLogSystem = 0x09B69C46;
// Started and ticked before every other service.
constexpr int32_t kJBLogSystemPriority = 8999999;

// Levels. A record passes a threshold when its level is less than or equal
// to the threshold. Level 1 has no name.
constexpr int32_t kJBLogNone = 0;
constexpr int32_t kJBLogError = 2;
constexpr int32_t kJBLogWarning = 3;
constexpr int32_t kJBLogAlways = 4;
constexpr int32_t kJBLogInfo = 5;
constexpr int32_t kJBLogDebug = 6;
constexpr int32_t kJBLogAll = 7;

// The group names a filter reserves: the ceiling for every group, and the
// level of the groups it does not list.
constexpr const char* kJBLogAnyGroup = "AnyGroup";
constexpr const char* kJBLogNoGroup = "NoGroup";

using JBLogGroupCallback = void (*)(JBWord context, const char* group);

class cIJBLogSystem : public cIJBUnknown {
public:
    // "NONE", "ERROR", "WARNING", "ALWAYS", "INFO", "DEBUG", "ALL"; "" for
    // any other number. Never null.
    virtual const char* GetLevelName(int32_t level) = 0;
    // The first of ERROR, WARNING, ALWAYS, INFO, DEBUG, NONE, ALL found in the
    // text (without regard to case) gives the level; -1 for none or null.
    virtual int32_t ParseLevel(const char* text) = 0;
    // Stores or replaces a preset; a null text does nothing.
    virtual void AddPreset(const char* name, const char* text) = 0;
    // Nothing when a formatter of that name (without regard to case) exists.
    virtual void AddFormatter(const char* name) = 0;
    virtual void SetFormatterPreset(const char* formatterName, int32_t level,
                                    const char* presetName) = 0;
    virtual void SetMaxLevel(int32_t level) = 0;
    // Gives the group the level in every filter whose name matches the
    // wildcard pattern (no case); true when one matched.
    virtual bool SetFilterLevel(const char* filterPattern, const char* group, int32_t level) = 0;
    // The filter of that name, else a new one in the filter list. No
    // reference for the caller: the log system keeps the filter.
    virtual cXKLogFilter* GetOrAddFilter(const char* name) = 0;
    // False when a reporter of that name exists. Otherwise the reporter gets
    // the filter and formatter of its name (made from the "Default" ones when
    // missing), is enabled and joins the list with a reference of its own.
    virtual bool AddReporter(const char* name, cXKLogReporter* reporter) = 0;
    // Adds a reference for the caller.
    virtual bool GetReporter(const char* name, cXKLogReporter** out) = 0;
    virtual bool RemoveReporter(const char* name) = 0;
    virtual void RemoveAllReporters() = 0;
    virtual void SetReporterEnabled(const char* name, bool enabled) = 0;
    // A filter or formatter name that is not found leaves the reporter
    // without one.
    virtual void SetReporterFilter(const char* name, const char* filterName) = 0;
    virtual void SetReporterFormatter(const char* name, const char* formatterName) = 0;
    virtual void SetReporterFlushInterval(const char* name, int32_t interval) = 0;
    virtual void SetReporterSynch(const char* name, bool synch) = 0;
    // As SetFilterLevel, for the filters of the reporters whose names match.
    virtual bool SetReporterLevel(const char* reporterPattern, const char* group,
                                  int32_t level) = 0;
    virtual bool AddStreamReporter(const char* name, cXKOStream* stream) = 0;
    virtual bool AddFileReporter(const char* name, const char* path, bool append,
                                 bool openOnFirstEntry) = 0;
    // "Trace.log" becomes "Trace 2004.09.14 21.07.33.125.log".
    virtual void MakeTimestampedFileName(cIJBString& name) = 0;
    // The whole configuration as lines of the log commands.
    virtual void WriteSettings(cXKOStream& stream) = 0;
    virtual void ForEachGroup(JBWord context, JBLogGroupCallback callback) = 0;
    virtual void SetFrameNumber(uint32_t frame) = 0;
    // Whether a record of that group and level would reach any reporter;
    // cheap enough to ask before formatting anything.
    virtual bool IsEnabled(const char* group, int32_t level) = 0;
    // Logs one record. With args the format is expanded (the list is
    // consumed; a caller holding a va_list parameter passes a va_copy of it);
    // with null args the format text is the message, taken literally. Texts
    // are not copied beyond the call.
    virtual void LogV(const char* file, int32_t line, const char* group, int32_t level,
                      const char* format, va_list* args) = 0;
    virtual void FlushAll() = 0;

    // Conveniences over LogV.
    void Log(const char* file, int32_t line, const char* group, int32_t level, const char* format,
             ...) __attribute__((format(printf, 6, 7))) {
        va_list args;
        va_start(args, format);
        LogV(file, line, group, level, format, &args);
        va_end(args);
    }
    void LogText(const char* file, int32_t line, const char* group, int32_t level,
                 const char* text) {
        LogV(file, line, group, level, text, nullptr);
    }

protected:
    ~cIJBLogSystem() = default;
};

// Makes the log system service (with one reference for the caller) and
// answers its interface iid: kJBIID_cIJBLogSystem, the system-service id or 1.
bool CreateLogSystem(uint32_t iid, void** out);

// The registered log system, or null. No reference for the caller.
cIJBLogSystem* GetLogSystem();
